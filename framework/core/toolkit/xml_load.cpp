#include "framework/core/toolkit/xml_load.h"

#include <memory>
#include <string>
#include <string_view>

#include <wx/mstream.h>

#include "framework/core/text/xml_nesting.h"
#include "framework/core/toolkit/file_input.h"

namespace peru {

bool loadXmlWithinNesting(wxXmlDocument& document, wxInputStream& in, const wxString& encoding)
{
    std::string bytes;
    char buffer[65536];
    while (in.IsOk() && !in.Eof()) {
        in.Read(buffer, sizeof buffer);
        const std::size_t got = in.LastRead();
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    if (!isXmlNestingWithin(bytes))
        return false;
    wxMemoryInputStream memory(bytes.data(), bytes.size());
    return document.Load(memory, encoding);
}

bool loadXmlFileWithinNesting(wxXmlDocument& document, const wxString& path, const wxString& encoding)
{
    const std::unique_ptr<wxInputStream> in = openRegularFileInput(path);
    return in && loadXmlWithinNesting(document, *in, encoding);
}

bool isXmlTextWithinNesting(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return isXmlNestingWithin(std::string_view(utf8.data(), utf8.length()));
}

} // namespace peru
