#pragma once
// The preview's error: its type text names its code, its text is the message.
#include <cstdint>

#include <wx/string.h>

#include "framework/core/error/error.h"

namespace kestrel::wx::preview {

// Marks every error the preview raises, so a handler can tell them from others.
struct IwxPreviewError : virtual peru::IBase
{
};

class CwxPreviewError : public peru::CError, public virtual IwxPreviewError
{
public:
    enum Code : std::int32_t {
        undefinedError = 0,
        kestrelerror = 1,
        invalidSkinManagerPath = 2,
        invalidSkinFile = 3,
        noAudioFormat = 4,
        XMLError = 5,
        CouldNotCreateExtractor = 6,
        KestrelError = 7,
    };

    CwxPreviewError(std::int32_t code, const wxString& message);
    peru::P<peru::CException> clone() const override;

    std::int32_t getCode() const { return m_code; }
    // "undefined code <n>" for a code without a name of its own.
    static wxString codeName(std::int32_t code);

private:
    std::int32_t m_code;
};

} // namespace kestrel::wx::preview
