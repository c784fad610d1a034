/*
 * Turns an XML tree into UTF-8 bytes appended to one string. printXmlDocument refuses documents it
 * may not print, writes the declaration, then hands each top-level node to a printer, where node
 * and element call each other down the tree. Names and text end in the character encoder, directly
 * or through the escaping step, with plain ASCII runs copied past it. Failure is a flag that stays
 * set: most steps go on appending after it, so callers have to ask failed() before using the
 * bytes.
 */
#include "framework/core/toolkit/xml_print.h"

namespace peru {

// The printer keeps a reference to out and only appends to it, so the string must outlive the
// printer and may already hold earlier parts of a document. The line end is copied.
CXmlBytesPrinter::CXmlBytesPrinter(std::string& out, int indentStep, const wxString& eol)
    : m_out(out), m_step(indentStep), m_eol(eol)
{}

// As the toolkit converts a piece: UTF-8, and a character it cannot convert fails the whole print.
namespace {

// Written as the byte it is: printable ASCII.
bool isPrintableAscii(std::uint32_t c)
{
    return c >= 0x20 && c < 0x7F;
}

} // namespace

void CXmlBytesPrinter::text(const wxString& piece)
{
    // Each unit of the string is taken as a whole character. Where wide characters have 16 bits,
    // both halves of a surrogate pair therefore reach character() as surrogates and fail the
    // print.
    const wxStringCharType* c = piece.wx_str();
    for (const wxStringCharType* end = c + piece.length(); c < end; ++c)
        character(static_cast<std::uint32_t>(*c));
}

namespace {

// Written as it stands, escaped or not: printable ASCII but the markup characters.
bool isPlainXmlCharacter(std::uint32_t c)
{
    return c >= 0x20 && c < 0x7F && c != '<' && c != '>' && c != '&' && c != '"';
}

} // namespace

void CXmlBytesPrinter::escaped(const wxString& piece, bool attribute)
{
    const wxStringCharType* c = piece.wx_str();
    const wxStringCharType* const end = c + piece.length();
    while (c < end) {
        // Runs of plain characters go in at once: a long project is mostly them.
        const wxStringCharType* run = c;
        while (run < end && isPlainXmlCharacter(static_cast<std::uint32_t>(*run)))
            ++run;
        if (run != c) {
            // The string grows first and the pointer is taken afterwards, because resizing may
            // move the buffer. The copy loop also moves c to the end of the run, which is why the
            // outer loop starts over and tests for the end again.
            const std::size_t at = m_out.size();
            m_out.resize(at + std::size_t(run - c));
            for (char* out = m_out.data() + at; c < run; ++c)
                *out++ = static_cast<char>(*c);
            continue;
        }
        escapedCharacter(static_cast<std::uint32_t>(*c), attribute);
        ++c;
    }
}

// A reader turns a bare tab or line end inside an attribute value into a space, and a bare
// carriage return anywhere into a line feed, so these go out as references. For example a"b
// followed by a line feed becomes a&quot;b&#xA; in an attribute but stays as it is in element
// text.
void CXmlBytesPrinter::escapedCharacter(std::uint32_t c, bool attribute)
{
    switch (c) {
    case '<':
        m_out += "&lt;";
        break;
    case '>':
        m_out += "&gt;";
        break;
    case '&':
        m_out += "&amp;";
        break;
    case '\r':
        m_out += "&#xD;";
        break;
    case '"':
        m_out += attribute ? "&quot;" : "\"";
        break;
    case '\t':
        m_out += attribute ? "&#x9;" : "\t";
        break;
    case '\n':
        m_out += attribute ? "&#xA;" : "\n";
        break;
    default:
        character(c);
    }
}

// The lead byte gives the top bits and the number of bytes to follow, and each of those adds six
// bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC. Characters ahead of a bad sequence have
// already been passed to use when false comes back, so the caller must fail the print.
template <typename Use> bool CXmlBytesPrinter::eachUtf8Character(std::string_view piece, Use&& use)
{
    for (std::size_t i = 0; i < piece.size();) {
        const auto lead = static_cast<unsigned char>(piece[i]);
        std::uint32_t c = lead;
        std::size_t more = 0;
        if (lead >= 0xF0 && lead <= 0xF4) {
            c = lead & 0x07;
            more = 3;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            c = lead & 0x0F;
            more = 2;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            c = lead & 0x1F;
            more = 1;
        } else if (lead >= 0x80) {
            // A continuation byte with no lead, C0 and C1 (which could only begin overlong forms),
            // and F5 upwards.
            return false;
        }
        // The sequence needs more + 1 bytes; one cut short by the end of the piece is refused
        // before anything past the end is read.
        if (piece.size() - i <= more)
            return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(piece[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms and surrogates are no UTF-8.
        if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        use(c);
        i += more + 1;
    }
    return true;
}

void CXmlBytesPrinter::utf8Text(std::string_view piece)
{
    // Names are printable ASCII: they go in at once, not a character at a time.
    std::size_t plain = 0;
    while (plain < piece.size() && isPrintableAscii(static_cast<unsigned char>(piece[plain])))
        ++plain;
    m_out.append(piece.substr(0, plain));
    if (!eachUtf8Character(piece.substr(plain), [this](std::uint32_t c) { character(c); }))
        m_failed = true;
}

void CXmlBytesPrinter::utf8Escaped(std::string_view piece, bool attribute)
{
    while (!piece.empty()) {
        std::size_t plain = 0;
        while (plain < piece.size() && isPlainXmlCharacter(static_cast<unsigned char>(piece[plain])))
            ++plain;
        m_out.append(piece.substr(0, plain));
        piece.remove_prefix(plain);
        // Up to the next plain character, character by character.
        std::size_t other = 0;
        // Bytes of 0x80 and above are not plain, so this cut cannot split a valid sequence. A lone
        // C3 before the letter a is passed on as a one-byte piece and refused as incomplete.
        while (other < piece.size() && !isPlainXmlCharacter(static_cast<unsigned char>(piece[other])))
            ++other;
        if (!eachUtf8Character(piece.substr(0, other),
                               [this, attribute](std::uint32_t c) { escapedCharacter(c, attribute); })) {
            m_failed = true;
            return;
        }
        piece.remove_prefix(other);
    }
}

// Encodes one character in one to four bytes: 0xE9 gives C3 A9, and 0x1F600 gives F0 9F 98 80. A
// refused character appends nothing and only sets the flag.
void CXmlBytesPrinter::character(std::uint32_t c)
{
    if (m_xmlOnly && c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        m_failed = true;
    } else if (c < 0x80 && c != 0) {
        m_out += static_cast<char>(c);
    } else if (c < 0x800 && c != 0) {
        m_out += static_cast<char>(0xC0 | (c >> 6));
        m_out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0x800 && c <= 0xFFFD && (c < 0xD800 || c > 0xDFFF)) {
        m_out += static_cast<char>(0xE0 | (c >> 12));
        m_out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        m_out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
        m_out += static_cast<char>(0xF0 | (c >> 18));
        m_out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        m_out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        m_out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // NUL, surrogates, the two non-characters at the end of the first plane and beyond: the toolkit's
        // conversion decides what becomes of them.
        m_failed = true;
    }
}

// indent must not be negative, as the cast would make it a huge count. With a negative step the
// depths passed down do go below zero, but element() then skips this call.
void CXmlBytesPrinter::indentation(int indent)
{
    text(m_eol);
    m_out.append(static_cast<std::size_t>(indent), ' ');
}

// The tag is left open, so a caller can add further attributes before writing the closing bracket
// itself.
void CXmlBytesPrinter::openTag(const wxXmlNode& element)
{
    markup("<");
    text(element.GetName());
    for (const wxXmlAttribute* attribute = element.GetAttributes(); attribute; attribute = attribute->GetNext()) {
        markup(" ");
        text(attribute->GetName());
        markup("=\"");
        escaped(attribute->GetValue(), true);
        markup("\"");
    }
}

void CXmlBytesPrinter::attribute(const char* name, const wxString& value)
{
    markup(" ");
    markup(name);
    markup("=\"");
    escaped(value, true);
    markup("\"");
}

void CXmlBytesPrinter::asciiAttribute(const char* name, std::string_view asciiValue)
{
    markup(" ");
    markup(name);
    markup("=\"");
    m_out.append(asciiValue);
    markup("\"");
}

void CXmlBytesPrinter::closeTag(const wxXmlNode& element)
{
    markup("</");
    text(element.GetName());
    markup(">");
}

void CXmlBytesPrinter::node(const wxXmlNode& node, int indent)
{
    switch (node.GetType()) {
    case wxXML_CDATA_SECTION_NODE:
        markup("<![CDATA[");
        text(node.GetContent());
        markup("]]>");
        break;
    case wxXML_TEXT_NODE:
        if (node.GetNoConversion())
            m_failed = true;
        else
            escaped(node.GetContent(), false);
        break;
    case wxXML_ELEMENT_NODE:
        // A hook returning true must have written the whole element, children included. One
        // returning false must have appended nothing, or the element appears on top of those
        // bytes.
        if (!printsItself || !printsItself(node, indent, *this))
            element(node, indent);
        break;
    case wxXML_COMMENT_NODE:
        markup("<!--");
        text(node.GetContent());
        markup("-->");
        break;
    case wxXML_PI_NODE:
        markup("<?");
        text(node.GetName());
        markup(" ");
        text(node.GetContent());
        markup("?>");
        break;
    default:
        m_failed = true;
    }
}

// Line breaks go before children that are not text, and before the closing tag unless the last
// child is text, so no spaces are added next to trailing text. With step 2, an a holding x and
// then an empty b prints x right after the opening tag, b on a new line after two spaces, and the
// closing tag on its own line. A negative step adds no breaks.
void CXmlBytesPrinter::element(const wxXmlNode& element, int indent)
{
    openTag(element);
    if (!element.GetChildren()) {
        markup("/>");
        return;
    }
    markup(">");
    const wxXmlNode* previous = nullptr;
    for (const wxXmlNode* child = element.GetChildren(); child && !m_failed; child = child->GetNext()) {
        if (m_step >= 0 && child->GetType() != wxXML_TEXT_NODE)
            indentation(indent + m_step);
        node(*child, indent + m_step);
        previous = child;
    }
    if (m_step >= 0 && previous && previous->GetType() != wxXML_TEXT_NODE)
        indentation(indent);
    closeTag(element);
}

std::optional<std::string>
printXmlDocument(const wxXmlDocument& document, int indentStep,
                 const std::function<bool(const wxXmlNode&, int, CXmlBytesPrinter&)>& printsItself)
{
    // IsOk is asked first because the loop below follows the document node without testing it. The
    // encoding's case does not matter here, and the declaration repeats it as the document spells
    // it.
    if (!document.IsOk() || document.GetFileEncoding().CmpNoCase(wxS("UTF-8")) != 0 ||
        !document.GetDoctype().GetFullString().empty())
        return std::nullopt;
    std::string out;
    CXmlBytesPrinter printer(out, indentStep, document.GetEOL());
    printer.printsItself = printsItself;
    printer.text(wxS("<?xml version=\"") + document.GetVersion() + wxS("\" encoding=\"") + document.GetFileEncoding() +
                 wxS("\"?>") + document.GetEOL());
    // The document node's children are the root element and any comments or instructions beside
    // it. Each is followed by a line end, so the text ends with one too.
    for (const wxXmlNode* node = document.GetDocumentNode()->GetChildren(); node && !printer.failed();
         node = node->GetNext()) {
        printer.node(*node, 0);
        printer.text(document.GetEOL());
    }
    if (printer.failed())
        return std::nullopt;
    return out;
}

} // namespace peru
