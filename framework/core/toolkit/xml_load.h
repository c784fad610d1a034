#pragma once
// Loading XML that comes from outside the program (projects, documents, credits, templates,
// themes, skins) with the toolkit's reader. The toolkit's tree frees and copies itself one call
// per level, so a text nested deeper than peru::kMaxXmlNesting is refused before it is parsed:
// such a load fails like one of text that does not parse.
#include <wx/stream.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

namespace peru {

bool loadXmlWithinNesting(wxXmlDocument& document, wxInputStream& in, const wxString& encoding = "UTF-8");
// A file by its path.
bool loadXmlFileWithinNesting(wxXmlDocument& document, const wxString& path, const wxString& encoding = "UTF-8");
// Whether the text nests no deeper than peru::kMaxXmlNesting.
bool isXmlTextWithinNesting(const wxString& text);

} // namespace peru
