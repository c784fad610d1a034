#pragma once
// Loading XML that comes from outside the program (projects, documents, credits, templates,
// themes, skins) into the toolkit's tree. The toolkit's tree frees and copies itself one call
// per level, so a text nested deeper than peru::kMaxXmlNesting is refused before it is parsed:
// such a load fails like one of text that does not parse.
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include <wx/strconv.h>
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

// The conversion of an XML file's bytes into text by the encoding they carry: a byte order mark (UTF-8, UTF-16 in
// either order), else the encoding the XML declaration names (ISO-8859-1, windows-1252, ... as the system's
// conversions know them), else UTF-8. The mark is not part of the text. Bytes that are not of their encoding, and
// an encoding the system does not know, fail as any conversion does. Text back to bytes is UTF-8.
const wxMBConv& xmlTextConversion();
// The bytes of an XML file as they are, less a UTF-8 mark, when xmlTextConversion would read them as UTF-8; nothing
// when they are of another encoding and must be decoded first.
std::optional<std::string_view> xmlBytesAsUtf8(std::string_view bytes);
// The bytes of an XML file as text through xmlTextConversion; false when they cannot be converted.
bool decodeXmlText(std::string_view bytes, wxString& text);
// Asked now and then while a text is parsed, with how many of its bytes are parsed; false stops the parse, which then
// fails as a text that does not parse.
using XmlParseProgress = std::function<bool(std::size_t parsedBytes)>;
// loadXmlText of text whose bytes are UTF-8 whatever its declaration says, such as a decoded text turned back into
// UTF-8 (its declaration still names the encoding of the file it came from).
bool loadDecodedXmlText(wxXmlDocument& document, std::string_view utf8, int flags = 0,
                        const XmlParseProgress& progress = {});

} // namespace peru
