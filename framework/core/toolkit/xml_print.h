#pragma once
// A toolkit XML tree printed straight into bytes. The toolkit's own Save converts every name, value and
// indentation through the system's character conversion into a growing stream: for a project of ten thousand
// pictures that was most of a second, and the stream's copies came on top of the text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <wx/xml/xml.h>

namespace peru {

// Appends nodes as the toolkit's Save writes them at their depth (indent: the spaces before a line of that depth),
// for a document printed in parts.
class CXmlBytesPrinter
{
public:
    CXmlBytesPrinter(std::string& out, int indentStep, const wxString& eol);

    // True once something could not be written as the toolkit's Save writes it; the bytes are then of no use.
    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }
    int indentStep() const { return m_step; }
    const wxString& eol() const { return m_eol; }

    // The node and all under it.
    void node(const wxXmlNode& node, int indent);
    // "<name" and the attributes of an element.
    void openTag(const wxXmlNode& element);
    // "</name>".
    void closeTag(const wxXmlNode& element);
    // The line end and the spaces before a line of that depth, as Save writes them before an element.
    void indentation(int indent);
    void markup(const char* ascii) { m_out += ascii; }
    // Text as it stands, converted as Save converts it.
    void text(const wxString& piece);
    // ` name="value"` as openTag prints an attribute of an ASCII name; asciiValue is printed as it stands (a number).
    void attribute(const char* name, const wxString& value);
    void asciiAttribute(const char* name, std::string_view asciiValue);
    void bytes(const std::string& printed) { m_out += printed; }
    void bytes(std::string_view printed) { m_out.append(printed); }
    // Text given as UTF-8 (another tree's names and values), written as text() and escaped() write it; bytes that
    // are no UTF-8 fail the print.
    void utf8Text(std::string_view piece);
    void utf8Escaped(std::string_view piece, bool attribute);
    // Characters XML cannot carry in any form (control characters but tab and the line ends, the two
    // non-characters at the end of the first plane) fail the print: its bytes must read back.
    void setXmlCharactersOnly(bool only) { m_xmlOnly = only; }
    // Asked for every element before it is written: true when it appended the element itself.
    std::function<bool(const wxXmlNode& element, int indent, CXmlBytesPrinter& printer)> printsItself;

private:
    void escaped(const wxString& piece, bool attribute);
    void escapedCharacter(std::uint32_t c, bool attribute);
    void character(std::uint32_t c);
    // The characters of UTF-8 bytes; false when they are none.
    template <typename Use> bool eachUtf8Character(std::string_view piece, Use&& use);
    void element(const wxXmlNode& element, int indent);

    std::string& m_out;
    const int m_step;
    const wxString m_eol;
    bool m_failed = false;
    bool m_xmlOnly = false;
};

// The bytes wxXmlDocument::Save(stream, indentStep) writes for the document, byte for byte. Nothing where the
// toolkit's Save has to write it: a document that is not UTF-8 or has a doctype, text marked to be written without
// conversion, a node kind Save does not write, or a character UTF-8 cannot carry (there the toolkit's Save fails).
// printsItself, when given, is the printer's (see there).
std::optional<std::string>
printXmlDocument(const wxXmlDocument& document, int indentStep,
                 const std::function<bool(const wxXmlNode&, int, CXmlBytesPrinter&)>& printsItself = {});

} // namespace peru
