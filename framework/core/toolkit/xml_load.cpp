#include "framework/core/toolkit/xml_load.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <wx/mstream.h>

#include <expat.h>
#include <wx/strconv.h>
#include <wx/wfstream.h>

#include "framework/core/text/xml_nesting.h"
#include "framework/core/toolkit/file_input.h"

namespace peru {

namespace {

// What the gathered text may keep of its storage between texts.
constexpr std::size_t kKeptTextCapacity = 1 << 20;
// A progress question costs a look at the parser's place: asked once in this many of its calls.
constexpr std::size_t kTicksBetweenProgress = 256;

// The parser hands over well-formed UTF-8 only. Decoded straight into the string's one allocation: the toolkit's
// own conversion holds the text twice on the way.
wxString fromParser(const char* text, std::size_t size)
{
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = in + size;
    std::size_t count = 0;
    for (const unsigned char* p = in; p < end; ++p)
        count += (*p & 0xC0) != 0x80;
    wxString out;
    out.reserve(count);
    wchar_t piece[4096];
    std::size_t used = 0;
    while (in < end) {
        char32_t c = *in++;
        const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0xFF;
        for (int i = 0; i < more && in < end; ++i)
            c = (c << 6) | (*in++ & 0x3F);
        piece[used++] = wchar_t(c);
        if (used == std::size(piece)) {
            out.append(piece, used);
            used = 0;
        }
    }
    out.append(piece, used);
    return out;
}

wxString fromParser(const char* text)
{
    return fromParser(text, std::strlen(text));
}

// The toolkit's own reader feeds the parser a kilobyte at a time, and the parser scans a token that is not
// complete yet from its start again with every piece: one long comment, attribute or text took time growing with
// the square of its length. Here the parser gets the whole text at once and builds the same tree as the
// toolkit's reader, with each text gathered as bytes and turned into the toolkit's string once.
class CXmlTreeBuilder
{
public:
    CXmlTreeBuilder(wxXmlDocument& document, int flags, XmlParseProgress progress = {})
        : m_document(document), m_flags(flags), m_keepWhitespace((flags & wxXMLDOC_KEEP_WHITESPACE_NODES) != 0),
          m_progress(std::move(progress)), m_root(new wxXmlNode(wxXML_DOCUMENT_NODE, wxEmptyString)), m_node(m_root)
    {}

    ~CXmlTreeBuilder()
    {
        delete m_root;
        if (m_parser)
            XML_ParserFree(m_parser);
    }

    // encoding, when given, is the text's own whatever it declares.
    bool build(std::string_view text, const char* encoding = nullptr)
    {
        if (text.size() > std::size_t(INT_MAX))
            return false;
        m_parser = XML_ParserCreate(encoding);
        if (!m_parser)
            return false;
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &CXmlTreeBuilder::onStart, &CXmlTreeBuilder::onEnd);
        XML_SetCharacterDataHandler(m_parser, &CXmlTreeBuilder::onText);
        XML_SetCdataSectionHandler(m_parser, &CXmlTreeBuilder::onCdataStart, &CXmlTreeBuilder::onCdataEnd);
        // Without a handler of their own, comments go to the default handler below as they stand in the text.
        if ((m_flags & kXmlLeaveOutComments) == 0)
            XML_SetCommentHandler(m_parser, &CXmlTreeBuilder::onComment);
        XML_SetProcessingInstructionHandler(m_parser, &CXmlTreeBuilder::onInstruction);
        XML_SetDoctypeDeclHandler(m_parser, &CXmlTreeBuilder::onDoctype, nullptr);
        XML_SetXmlDeclHandler(m_parser, &CXmlTreeBuilder::onDeclaration);
        // As in the toolkit's reader, a default handler keeps references to entities the document declares itself
        // from being expanded: they are dropped.
        XML_SetDefaultHandler(m_parser, &CXmlTreeBuilder::onOther);
        XML_SetUnknownEncodingHandler(m_parser, &CXmlTreeBuilder::onUnknownEncoding, nullptr);
        if (XML_Parse(m_parser, text.data(), int(text.size()), XML_TRUE) != XML_STATUS_OK || m_failed)
            return false;
        flushText();
        m_document.SetVersion(m_version);
        m_document.SetFileEncoding(m_encoding);
        m_document.SetDocumentNode(m_root);
        m_root = nullptr;
        return true;
    }

private:
    static CXmlTreeBuilder& of(void* user) { return *static_cast<CXmlTreeBuilder*>(user); }
    static wxString wx(const char* text) { return fromParser(text); }
    // The tree's nodes copy what they are given, and the toolkit's strings do not move: a long text is swapped into
    // the string a node already holds (its own, not a constant one) rather than held twice.
    static void into(const wxString& member, wxString& text) { const_cast<wxString&>(member).swap(text); }

    int line() const { return int(XML_GetCurrentLineNumber(m_parser)); }

    // Every few hundred of the parser's calls: how far it is, and whether to go on.
    void tick()
    {
        if (!m_progress || m_failed || ++m_ticks % kTicksBetweenProgress != 0)
            return;
        const XML_Index at = XML_GetCurrentByteIndex(m_parser);
        if (!m_progress(at > 0 ? std::size_t(at) : 0)) {
            m_failed = true;
            XML_StopParser(m_parser, XML_FALSE);
        }
    }

    void append(wxXmlNode* child)
    {
        m_node->InsertChildAfter(child, m_lastChild);
        m_lastChild = child;
    }

    // A text, or a CDATA section, becomes a node once it is complete; a text of white space only is left out
    // unless asked for.
    void flushText()
    {
        if (!m_inText)
            return;
        m_inText = false;
        const bool whitespace = !m_inCdata && m_text.find_first_not_of(" \t\r\n") == std::string::npos;
        if (m_inCdata || m_keepWhitespace || !whitespace) {
            auto* node = new wxXmlNode(m_inCdata ? wxXML_CDATA_SECTION_NODE : wxXML_TEXT_NODE,
                                       m_inCdata ? wxS("cdata") : wxS("text"), wxEmptyString, m_textLine);
            wxString content = fromParser(m_text.data(), m_text.size());
            into(node->GetContent(), content);
            append(node);
        }
        m_text.clear();
        if (m_text.capacity() > kKeptTextCapacity)
            m_text.shrink_to_fit();
        clearSpace();
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // White space that begins a text is kept as runs while nothing else follows it, each byte a run of up to 63 of
    // one of the four characters: a text of white space only is left out, and padding of any length then costs next
    // to nothing on the way. Spelled out once something else follows it.
    void addSpace(std::string_view piece)
    {
        for (const char c : piece) {
            const unsigned code = c == ' ' ? 0 : c == '\t' ? 1 : c == '\r' ? 2 : 3;
            if (!m_space.empty()) {
                const auto last = static_cast<unsigned char>(m_space.back());
                if ((last >> 6) == code && (last & 63) < 63) {
                    m_space.back() = char(last + 1);
                    continue;
                }
            }
            m_space.push_back(char((code << 6) | 1));
        }
    }

    void spellOutSpace()
    {
        static constexpr char kSpaces[] = {' ', '\t', '\r', '\n'};
        for (const char run : m_space) {
            const auto r = static_cast<unsigned char>(run);
            m_text.append(r & 63, kSpaces[r >> 6]);
        }
        clearSpace();
    }

    void clearSpace()
    {
        m_space.clear();
        if (m_space.capacity() > kKeptTextCapacity)
            m_space.shrink_to_fit();
    }

    static void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        CXmlTreeBuilder& b = of(user);
        b.tick();
        b.flushText();
        if (++b.m_depth > kMaxXmlNesting) {
            b.m_failed = true;
            XML_StopParser(b.m_parser, XML_FALSE);
            return;
        }
        auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, wxEmptyString, wxEmptyString, b.line());
        wxString elementName = wx(name);
        into(element->GetName(), elementName);
        // Linked in order here: adding them one by one walks the list each time.
        wxXmlAttribute* first = nullptr;
        wxXmlAttribute* last = nullptr;
        for (const XML_Char** a = attributes; a[0] && a[1]; a += 2) {
            auto* attribute = new wxXmlAttribute(wx(a[0]), wxEmptyString);
            wxString value = wx(a[1]);
            into(attribute->GetValue(), value);
            if (last)
                last->SetNext(attribute);
            else
                first = attribute;
            last = attribute;
        }
        element->SetAttributes(first);
        b.append(element);
        b.m_node = element;
        b.m_lastChild = nullptr;
    }

    static void XMLCALL onEnd(void* user, const XML_Char*)
    {
        CXmlTreeBuilder& b = of(user);
        b.tick();
        b.flushText();
        --b.m_depth;
        b.m_lastChild = b.m_node;
        b.m_node = b.m_node->GetParent();
    }

    static void XMLCALL onText(void* user, const XML_Char* text, int length)
    {
        CXmlTreeBuilder& b = of(user);
        b.tick();
        if (!b.m_inText) {
            b.m_inText = true;
            b.m_textLine = b.line();
        }
        const std::string_view piece(text, std::size_t(length));
        if (!b.m_keepWhitespace && !b.m_inCdata && b.m_text.empty() &&
            std::all_of(piece.begin(), piece.end(), isSpace)) {
            b.addSpace(piece);
            return;
        }
        b.spellOutSpace();
        b.m_text.append(piece);
    }

    static void XMLCALL onCdataStart(void* user)
    {
        CXmlTreeBuilder& b = of(user);
        b.flushText();
        b.m_inCdata = true;
        b.m_inText = true;
        b.m_textLine = b.line();
    }

    static void XMLCALL onCdataEnd(void* user)
    {
        CXmlTreeBuilder& b = of(user);
        b.flushText();
        b.m_inCdata = false;
    }

    static void XMLCALL onComment(void* user, const XML_Char* text)
    {
        CXmlTreeBuilder& b = of(user);
        b.flushText();
        auto* comment = new wxXmlNode(wxXML_COMMENT_NODE, wxS("comment"), wxEmptyString, b.line());
        wxString content = wx(text);
        into(comment->GetContent(), content);
        b.append(comment);
    }

    static void XMLCALL onInstruction(void* user, const XML_Char* target, const XML_Char* data)
    {
        CXmlTreeBuilder& b = of(user);
        b.flushText();
        b.append(new wxXmlNode(wxXML_PI_NODE, wx(target), wx(data), b.line()));
    }

    static void XMLCALL onDoctype(void* user, const XML_Char* name, const XML_Char* systemId, const XML_Char* publicId,
                                  int)
    {
        of(user).m_document.SetDoctype(
            wxXmlDoctype(wx(name), systemId ? wx(systemId) : wxString(), publicId ? wx(publicId) : wxString()));
    }

    static void XMLCALL onDeclaration(void* user, const XML_Char* version, const XML_Char* encoding, int)
    {
        CXmlTreeBuilder& b = of(user);
        if (version)
            b.m_version = wx(version);
        if (encoding)
            b.m_encoding = wx(encoding);
    }

    static void XMLCALL onOther(void* user, const XML_Char*, int) { of(user).tick(); }

    // A one-byte encoding the parser does not know itself, through the toolkit's conversions.
    static int XMLCALL onUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
    {
        wxCSConv conversion(wx(name));
        if (!conversion.IsOk())
            return XML_STATUS_ERROR;
        info->map[0] = 0;
        for (int byte = 1; byte < 256; ++byte) {
            const char in[2] = {char(byte), 0};
            wchar_t out[4] = {};
            info->map[byte] = conversion.ToWChar(out, 4, in, 1) == 1 ? int(out[0]) : -1;
        }
        info->data = nullptr;
        info->convert = nullptr;
        info->release = nullptr;
        return XML_STATUS_OK;
    }

    wxXmlDocument& m_document;
    const int m_flags;
    const bool m_keepWhitespace;
    const XmlParseProgress m_progress;
    std::size_t m_ticks = 0;
    XML_Parser m_parser = nullptr;
    wxXmlNode* m_root;
    wxXmlNode* m_node;
    wxXmlNode* m_lastChild = nullptr;
    std::size_t m_depth = 0;
    bool m_failed = false;
    std::string m_text;
    std::string m_space;
    bool m_inText = false;
    bool m_inCdata = false;
    int m_textLine = 0;
    wxString m_version = wxS("1.0");
    wxString m_encoding = wxS("UTF-8");
};

} // namespace

bool loadXmlText(wxXmlDocument& document, std::string_view text, int flags)
{
    CXmlTreeBuilder builder(document, flags);
    return builder.build(text);
}

bool loadDecodedXmlText(wxXmlDocument& document, std::string_view utf8, int flags, const XmlParseProgress& progress)
{
    CXmlTreeBuilder builder(document, flags, progress);
    return builder.build(utf8, "UTF-8");
}

namespace {

// How far into the bytes the XML declaration is looked for.
constexpr std::size_t kDeclarationWindow = 1024;

// The value of the declaration's encoding, read from bytes of an ASCII-compatible encoding; empty when the text
// starts with no declaration or the declaration names none.
std::string declaredXmlEncoding(std::string_view bytes)
{
    bytes = bytes.substr(0, kDeclarationWindow);
    if (bytes.substr(0, 5) != "<?xml")
        return {};
    const std::size_t end = bytes.find("?>");
    const std::string_view declaration = bytes.substr(0, end);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at += 8;
    const auto skipBlanks = [&] {
        while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t' ||
                                           declaration[at] == '\r' || declaration[at] == '\n'))
            ++at;
    };
    skipBlanks();
    if (at >= declaration.size() || declaration[at] != '=')
        return {};
    ++at;
    skipBlanks();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return {};
    const char quote = declaration[at++];
    const std::size_t close = declaration.find(quote, at);
    if (close == std::string_view::npos)
        return {};
    return std::string(declaration.substr(at, close - at));
}

// The name without case, "-" or "_": "utf-8", "UTF8" and "Utf_8" are one. Bytes beyond ASCII stay as they are:
// they name no encoding.
std::string encodingKey(const std::string& name)
{
    std::string key;
    for (const char c : name)
        if (c != '-' && c != '_')
            key += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    return key;
}

// Whether the declared name is one an XML declaration may hold (ASCII letters, digits, ".", "_", "-").
bool isEncodingName(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

} // namespace

std::optional<std::string_view> xmlBytesAsUtf8(std::string_view bytes)
{
    const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (starts("\xEF\xBB\xBF"))
        return bytes.substr(3);
    if (starts(std::string_view("\xFF\xFE", 2)) || starts(std::string_view("\xFE\xFF", 2)) ||
        starts(std::string_view("<\0?\0", 4)) || starts(std::string_view("\0<\0?", 4)))
        return std::nullopt;
    const std::string declared = declaredXmlEncoding(bytes);
    // Text of sixteen bits cannot be held in bytes that read "<?xml" as ASCII: a declaration of UTF-16 there is
    // taken for the UTF-8 the bytes are.
    if (declared.empty() || encodingKey(declared) == "UTF8" || encodingKey(declared).rfind("UTF16", 0) == 0)
        return bytes;
    return std::nullopt;
}

namespace {

class CXmlTextConversion : public wxMBConv
{
public:
    // The toolkit's UTF-16 decoders pair any two surrogates, so two low ones make a character beyond Unicode that no
    // text can be written in again (as UTF-8 for the parser, or into a file): such text cannot be decoded.
    size_t ToWChar(wchar_t* out, size_t outLength, const char* in, size_t inLength = wxNO_LEN) const override
    {
        const size_t length = decode(out, outLength, in, inLength);
        if (length == wxCONV_FAILED || !out)
            return length;
        for (size_t i = 0; i < length; ++i) {
            const auto c = static_cast<std::uint32_t>(out[i]);
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                return wxCONV_FAILED;
        }
        return length;
    }

    size_t FromWChar(char* out, size_t outLength, const wchar_t* in, size_t inLength = wxNO_LEN) const override
    {
        return wxConvUTF8.FromWChar(out, outLength, in, inLength);
    }

    wxMBConv* Clone() const override { return new CXmlTextConversion(); }

private:
    static size_t decode(wchar_t* out, size_t outLength, const char* in, size_t inLength)
    {
        if (!in)
            return wxCONV_FAILED;
        if (inLength == wxNO_LEN)
            inLength = std::strlen(in);
        const std::string_view bytes(in, inLength);
        if (const std::optional<std::string_view> utf8 = xmlBytesAsUtf8(bytes))
            return wxConvUTF8.ToWChar(out, outLength, utf8->data(), utf8->size());
        const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
        // A mark of UTF-16, or "<?" in it, which names the order of the bytes as well.
        if (starts(std::string_view("\xFF\xFE", 2)))
            return wxMBConvUTF16LE().ToWChar(out, outLength, in + 2, inLength - 2);
        if (starts(std::string_view("\xFE\xFF", 2)))
            return wxMBConvUTF16BE().ToWChar(out, outLength, in + 2, inLength - 2);
        if (starts(std::string_view("<\0?\0", 4)))
            return wxMBConvUTF16LE().ToWChar(out, outLength, in, inLength);
        if (starts(std::string_view("\0<\0?", 4)))
            return wxMBConvUTF16BE().ToWChar(out, outLength, in, inLength);
        const std::string declared = declaredXmlEncoding(bytes);
        if (!isEncodingName(declared))
            return wxCONV_FAILED;
        const wxCSConv declaredConversion(wxString::FromAscii(declared.c_str()));
        if (!declaredConversion.IsOk())
            return wxCONV_FAILED;
        return declaredConversion.ToWChar(out, outLength, in, inLength);
    }
};

} // namespace

const wxMBConv& xmlTextConversion()
{
    static const CXmlTextConversion conversion;
    return conversion;
}

bool decodeXmlText(std::string_view bytes, wxString& text)
{
    text = wxString(bytes.data(), xmlTextConversion(), bytes.size());
    return !text.empty() || bytes.empty();
}

bool loadXmlWithinNesting(wxXmlDocument& document, wxInputStream& in, const wxString&)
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
    return isXmlNestingWithin(bytes) && loadXmlText(document, bytes);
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
