#pragma once
// The one crossing between our UTF-16 text and the toolkit's strings, whose wide characters are
// 32-bit code points here: pairs are combined on the way out and split on the way in. Include it
// only from code that links the toolkit.
#include <wx/string.h>

#include "framework/core/text/native_path.h"
#include "framework/core/text/string.h"

namespace peru {

// A null string becomes an empty wxString.
inline wxString toWxString(const String& s)
{
    return wxString(toWideText(s));
}

// Always a UTF-16 string; never null.
inline String fromWxString(const wxString& s)
{
    const std::wstring wide = s.ToStdWstring();
    return fromWideText(wide.data(), wide.size());
}

// Zero-terminated UTF-8 from C interfaces and errors' what(); a null pointer becomes an empty wxString.
inline wxString utf8ToWxString(const char* text)
{
    return text ? wxString::FromUTF8(text) : wxString();
}

// The bytes the system knows a toolkit path by: a raw-byte code point as its byte, the rest as
// UTF-8 (native_path.h). The toolkit's own file functions agree once useNativePathConversion()
// has set its file-name conversion.
inline std::string toNativePathWx(const wxString& path)
{
    std::string out;
    for (const wxUniChar c : path)
        appendNativePathBytes(out, static_cast<std::uint32_t>(c.GetValue()));
    return out;
}

inline wxString fromNativePathWx(std::string_view bytes)
{
    const std::u32string codes = nativePathCodePoints(bytes);
    wxString out;
    out.reserve(codes.size());
    for (const char32_t cp : codes)
        out.append(1, wxUniChar(static_cast<wxUint32>(cp)));
    return out;
}

} // namespace peru
