/*
 * Builds the texts of the stream errors and the copies that clone hands out. The closed and
 * end-of-stream errors first give their base a null text with the URI, then set the final text
 * from the URI the base now holds.
 */
#include "framework/core/io/stream_error.h"

namespace peru {

namespace {
// The URI's own text, not the native path: these texts are for the log.
String describe(const char* plain, const char* withUri, IURI* uri)
{
    if (!uri)
        return String(plain);
    // withUri ends in an open quote, which the tail closes.
    return String(withUri) + uri->toString() + "').";
}
} // namespace

CStreamError::CStreamError(const String& text, const P<IURI>& uri) : CURIError(text, uri) {}

P<CException> CStreamError::clone() const
{
    // Each class clones itself, so a copy keeps its type for the handlers that catch it.
    return adoptPtr<CException>(new CStreamError(*this));
}

CStreamClosedError::CStreamClosedError(const P<IURI>& uri) : CStreamError(String::null(), uri)
{
    setText(describe("The stream has been closed.", "The stream has been closed (uri: '", getURI().get()));
}

P<CException> CStreamClosedError::clone() const
{
    return adoptPtr<CException>(new CStreamClosedError(*this));
}

CEndOfStreamError::CEndOfStreamError(const P<IURI>& uri) : CStreamError(String::null(), uri)
{
    setText(describe("Unexpected end of data stream.", "Unexpected end of data stream (uri: '", getURI().get()));
}

P<CException> CEndOfStreamError::clone() const
{
    return adoptPtr<CException>(new CEndOfStreamError(*this));
}

} // namespace peru
