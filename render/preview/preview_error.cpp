/*
 * Builds the preview's error from a code and a message, passing the code's name to the base class
 * as its second text.
 */
#include "render/preview/preview_error.h"

#include "framework/core/text/wx_string.h"

namespace kestrel::wx::preview {

CwxPreviewError::CwxPreviewError(std::int32_t code, const wxString& message)
    : peru::CError(peru::fromWxString(message), peru::fromWxString(codeName(code))), m_code(code)
{}

// Copies the whole object, so the clone keeps its code and can still be caught as IwxPreviewError.
peru::P<peru::CException> CwxPreviewError::clone() const
{
    return peru::adoptPtr<peru::CException>(new CwxPreviewError(*this));
}

wxString CwxPreviewError::codeName(std::int32_t code)
{
    switch (code) {
    case undefinedError:
        return "undefinedError";
    case kestrelerror:
        return "kestrelerror";
    case invalidSkinManagerPath:
        return "invalidSkinManagerPath";
    case invalidSkinFile:
        return "invalidSkinFile";
    case XMLError:
        return "XMLError";
    case CouldNotCreateExtractor:
        return "CouldNotCreateExtractor";
    case KestrelError:
        return "KestrelError";
    default:
        // The number stays readable: 99 gives "undefined code 99".
        return wxString::Format("undefined code %d", code);
    }
}

} // namespace kestrel::wx::preview
