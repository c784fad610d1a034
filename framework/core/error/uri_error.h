#pragma once
// Errors about a URI. Each keeps its own copy of the URI, so the caller's object may change or
// die; texts show the URI through the error hooks (the native path of a local file).
#include "framework/core/error/error.h"
#include "framework/core/io/uri.h"

namespace peru {

class CURIError : public CError
{
public:
    // Every "%URI%" in text becomes the URI's text, or "<uri unknown>" without a URI.
    CURIError(const String& text, const P<IURI>& uri);
    P<CException> clone() const override;
    // The error's own copy; null when the error is about no URI.
    virtual P<IURI> getURI() const { return m_uri; }

private:
    P<IURI> m_uri;
};

class CFileError : public CURIError
{
public:
    CFileError(const String& text, const P<IURI>& uri);
    P<CException> clone() const override;
};

class CFileNotFoundError : public CFileError
{
public:
    explicit CFileNotFoundError(const P<IURI>& uri = nullptr);
    P<CException> clone() const override;
};

class CURITypeNotSupportedError : public CURIError
{
public:
    explicit CURITypeNotSupportedError(const P<IURI>& uri);
    P<CException> clone() const override;
};

class CURIFormatError : public CURIError
{
public:
    explicit CURIFormatError(const P<IURI>& uri);
    P<CException> clone() const override;
};

} // namespace peru
