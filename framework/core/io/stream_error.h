#pragma once
// The errors every stream raises. Their texts are fixed English: they report programming or
// data faults rather than anything a translator would phrase for the user.
#include "framework/core/error/uri_error.h"

namespace peru {

class CStreamError : public CURIError
{
public:
    CStreamError(const String& text, const P<IURI>& uri);
    P<CException> clone() const override;
};

// Any operation on a stream after close().
class CStreamClosedError : public CStreamError
{
public:
    explicit CStreamClosedError(const P<IURI>& uri = nullptr);
    P<CException> clone() const override;
};

// A read or skip that must deliver a fixed number of bytes met the end.
class CEndOfStreamError : public CStreamError
{
public:
    explicit CEndOfStreamError(const P<IURI>& uri = nullptr);
    P<CException> clone() const override;
};

} // namespace peru
