#include "framework/core/error/uri_error.h"

#include "framework/core/error/error_hooks.h"

namespace peru {

namespace {
P<IURI> uriErrorCopyOf(const P<IURI>& uri)
{
    return uri ? uri->clone() : P<IURI>();
}

String uriDescription(const String& text, IURI* uri)
{
    if (text.isNull())
        return text;
    return replacePlaceholder(text, "%URI%", uri ? uriToText(uri) : String("<uri unknown>"));
}
} // namespace

CURIError::CURIError(const String& text, const P<IURI>& uri)
    : CError(String::null(), String::null()), m_uri(uriErrorCopyOf(uri))
{
    if (!text.isNull())
        setText(uriDescription(text, m_uri.get()));
}

P<CException> CURIError::clone() const
{
    return adoptPtr<CException>(new CURIError(*this));
}

CFileError::CFileError(const String& text, const P<IURI>& uri) : CURIError(text, uri) {}

P<CException> CFileError::clone() const
{
    return adoptPtr<CException>(new CFileError(*this));
}

CFileNotFoundError::CFileNotFoundError(const P<IURI>& uri) : CFileError(String::null(), uri)
{
    if (IURI* own = getURI().get())
        setText(replacePlaceholder(localize("peru.CFileNotFoundError.Desc", "The file '%FILE%' was not found."),
                                   "%FILE%", uriToText(own)));
    else
        setText(localize("peru.CFileNotFoundError.GeneralDesc", "The file was not found."));
}

P<CException> CFileNotFoundError::clone() const
{
    return adoptPtr<CException>(new CFileNotFoundError(*this));
}

CURITypeNotSupportedError::CURITypeNotSupportedError(const P<IURI>& uri) : CURIError(String::null(), uri)
{
    if (IURI* own = getURI().get())
        setText(replacePlaceholder(
            localize("peru.CURITypeNotSupportedError.Desc", "This type of URI ('%URI%') is not supported."), "%URI%",
            own->toString()));
    else
        setText(localize("peru.CURITypeNotSupportedError.GeneralDesc", "This type URI is not supported."));
}

P<CException> CURITypeNotSupportedError::clone() const
{
    return adoptPtr<CException>(new CURITypeNotSupportedError(*this));
}

CURIFormatError::CURIFormatError(const P<IURI>& uri) : CURIError(String::null(), uri)
{
    if (IURI* own = getURI().get())
        setText(replacePlaceholder(localize("peru.CURIFormatError.Desc", "The URI ('%URI%') has an invalid format."),
                                   "%URI%", own->toString()));
    else
        setText(localize("peru.CURIFormatError.GeneralDesc", "The URI has an invalid format."));
}

P<CException> CURIFormatError::clone() const
{
    return adoptPtr<CException>(new CURIFormatError(*this));
}

} // namespace peru
