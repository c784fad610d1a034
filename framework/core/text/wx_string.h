#pragma once
// The one crossing between our UTF-16 text and the toolkit's strings, whose wide characters are
// 32-bit code points here: pairs are combined on the way out and split on the way in. Include it
// only from code that links the toolkit.
#include <wx/string.h>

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

} // namespace peru
