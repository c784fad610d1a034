#pragma once
// The one way a failed system call becomes a framework error. Failures are described by Windows
// error codes, which callers may test; the native platform layer maps its own error numbers to
// them (framework/platform/system_error.h) and supplies the bodies of these functions.
#include <cstdint>

#include "framework/core/object/object.h"

namespace peru {

// Codes 2 and 3 (file or path not found) raise CFileNotFoundError, for the context when it is a
// URI. Any other code raises CError: with a null or empty text the system's text for the code,
// else the text with every "%ERRORDESC%" replaced by it.
[[noreturn]] void throwSystemError(std::uint32_t code, const String& text, IBase* context);

// The system's message for the code, without a trailing line break; empty when there is none.
String systemErrorText(std::uint32_t code);

namespace win32 {
// The names the platform services use for the same two helpers.
[[noreturn]] inline void throwLastError(std::uint32_t code, const String& text, IBase* context)
{
    throwSystemError(code, text, context);
}
inline String getErrorText(std::uint32_t code)
{
    return systemErrorText(code);
}
} // namespace win32

} // namespace peru
