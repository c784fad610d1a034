#pragma once
// Loading XML that comes from outside the program (projects, documents, credits, templates,
// themes, skins) into the toolkit's tree. The toolkit's tree frees and copies itself one call
// per level, so a text nested deeper than peru::kMaxXmlNesting is refused before it is parsed:
// such a load fails like one of text that does not parse.
#include <string_view>

#include <wx/stream.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

namespace peru {

// A flag of loadXmlText beside the toolkit's: comments are left out of the tree (and never copied), for readers
// to which they mean nothing.
inline constexpr int kXmlLeaveOutComments = 0x10000;

// The tree of a whole XML text (UTF-8, or the encoding it declares), as the toolkit's reader builds it, in time
// and memory that grow with the text's length alone, however long one comment, attribute or text in it is.
// Elements nested deeper than peru::kMaxXmlNesting fail the load. flags are the toolkit's (wxXMLDOC_...).
bool loadXmlText(wxXmlDocument& document, std::string_view text, int flags = 0);

// The whole stream through loadXmlText, once its nesting is measured. The encoding is the one the text
// declares; the argument is kept for the callers' sake.
bool loadXmlWithinNesting(wxXmlDocument& document, wxInputStream& in, const wxString& encoding = "UTF-8");
// A file by its path.
bool loadXmlFileWithinNesting(wxXmlDocument& document, const wxString& path, const wxString& encoding = "UTF-8");
// Whether the text nests no deeper than peru::kMaxXmlNesting.
bool isXmlTextWithinNesting(const wxString& text);

} // namespace peru
