#include "render/description/node_text.h"

#include <cstring>

#include "framework/core/text/istring.h"
#include "render/description/disc_menu_error.h"

namespace kestrel::infilexml {

std::string writeNodeAsBytes(const IInfileXmlNode& node, const char* elementName)
{
    TiXmlElement element(elementName);
    node.write(element);
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    printer.SetLineBreak("\n");
    element.Accept(&printer);
    return printer.Str();
}

peru::String writeNodeAsText(const IInfileXmlNode& node, const peru::String& elementName)
{
    const std::string name = elementName.str();
    const std::string bytes = writeNodeAsBytes(node, name.c_str());
    return peru::String(bytes.data(), std::int32_t(bytes.size()));
}

std::string textBytes(const peru::String& text)
{
    const peru::String latin1 = peru::toLatin1String(text);
    const peru::IString* string = latin1.get();
    if (string->isNull() || string->byteLength() <= 0)
        return std::string();
    return std::string(static_cast<const char*>(string->data()), std::size_t(string->byteLength()));
}

namespace {

// Follows the parser's own reading of markup (TinyXML 2.6): where it sees an element start, a
// closing tag, a comment, a CDATA section, a declaration or an unknown tag, and how far each runs.
// Once the parser would stop with an error nothing deeper is read, so only the part before that
// point has to agree.
class CDepthScanner
{
public:
    CDepthScanner(const char* text, std::size_t length) : m_text(text), m_length(length) {}

    void run()
    {
        while (m_pos < m_length) {
            if (m_text[m_pos] == '&') {
                if (!skipEntity())
                    return;
                continue;
            }
            if (m_text[m_pos] != '<') {
                ++m_pos;
                continue;
            }
            if (startsWith("<?xml", true)) {
                if (!skipDeclaration())
                    return;
            } else if (startsWith("<!--", false)) {
                skipPast("-->");
            } else if (startsWith("<![CDATA[", false)) {
                skipPast("]]>");
            } else if (startsWith("<!", false)) {
                skipPast(">");
            } else if (startsWith("</", false)) {
                if (m_depth > 0)
                    --m_depth;
                skipPast(">");
            } else if (m_pos + 1 < m_length && isNameStart(m_text[m_pos + 1])) {
                startTag();
            } else {
                skipPast(">");
            }
        }
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    static bool isAlpha(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 127 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    }
    static bool isNameStart(char c) { return isAlpha(c) || c == '_'; }
    static bool isNameChar(char c)
    {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    }

    bool startsWith(const char* prefix, bool ignoreCase) const
    {
        const std::size_t n = std::strlen(prefix);
        if (m_length - m_pos < n)
            return false;
        for (std::size_t i = 0; i < n; ++i) {
            char a = m_text[m_pos + i];
            char b = prefix[i];
            if (ignoreCase) {
                a = char(a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a);
                b = char(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
            }
            if (a != b)
                return false;
        }
        return true;
    }

    void skipPast(const char* end)
    {
        const std::size_t n = std::strlen(end);
        while (m_pos < m_length) {
            if (m_length - m_pos >= n && std::memcmp(m_text + m_pos, end, n) == 0) {
                m_pos += n;
                return;
            }
            ++m_pos;
        }
    }

    void skipBlanks()
    {
        while (m_pos < m_length && isBlank(m_text[m_pos]))
            ++m_pos;
    }

    // Character references in text and quoted values: "&#x" (or "&#") runs to the next ";" when
    // everything back from there to the nearest "x" (or "#") is a digit, which may step over
    // markup and quotes. False where the parser fails.
    bool skipEntity()
    {
        if (m_pos + 2 >= m_length || m_text[m_pos + 1] != '#' || m_text[m_pos + 2] == '\0') {
            ++m_pos;
            return true;
        }
        const bool hex = m_text[m_pos + 2] == 'x';
        std::size_t end = m_pos + (hex ? 3 : 2);
        if (end >= m_length || m_text[end] == '\0')
            return false;
        while (end < m_length && m_text[end] != ';') {
            if (m_text[end] == '\0')
                return false;
            ++end;
        }
        if (end >= m_length)
            return false;
        const char stop = hex ? 'x' : '#';
        for (std::size_t q = end - 1; m_text[q] != stop; --q) {
            const char c = m_text[q];
            const bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
            if (!digit)
                return false;
        }
        m_pos = end + 1;
        return true;
    }

    // A quoted value runs to the same quote; an unquoted one to a blank, "/" or ">".
    // False where the parser fails.
    bool skipAttributeValue()
    {
        const char quote = m_text[m_pos];
        if (quote == '"' || quote == '\'') {
            ++m_pos;
            while (m_pos < m_length && m_text[m_pos] != quote) {
                if (m_text[m_pos] == '&') {
                    if (!skipEntity())
                        return false;
                } else {
                    ++m_pos;
                }
            }
            if (m_pos < m_length)
                ++m_pos;
            return true;
        }
        while (m_pos < m_length && !isBlank(m_text[m_pos]) && m_text[m_pos] != '/' && m_text[m_pos] != '>') {
            if (m_text[m_pos] == '"' || m_text[m_pos] == '\'')
                return false;
            ++m_pos;
        }
        return true;
    }

    // name blanks "=" blanks value; false where the parser fails.
    bool skipAttribute()
    {
        skipBlanks();
        if (m_pos >= m_length || !isNameStart(m_text[m_pos]))
            return false;
        while (m_pos < m_length && isNameChar(m_text[m_pos]))
            ++m_pos;
        skipBlanks();
        if (m_pos >= m_length || m_text[m_pos] != '=')
            return false;
        ++m_pos;
        skipBlanks();
        return m_pos < m_length && skipAttributeValue();
    }

    // The parser reads "version", "encoding" and "standalone" as attributes and steps over
    // anything else up to a blank or ">".
    bool skipDeclaration()
    {
        m_pos += 5;
        while (m_pos < m_length) {
            if (m_text[m_pos] == '>') {
                ++m_pos;
                return true;
            }
            skipBlanks();
            if (startsWith("version", true) || startsWith("encoding", true) || startsWith("standalone", true)) {
                if (!skipAttribute())
                    return false;
            } else {
                while (m_pos < m_length && m_text[m_pos] != '>' && !isBlank(m_text[m_pos]))
                    ++m_pos;
            }
        }
        return false;
    }

    void startTag()
    {
        ++m_pos;
        while (m_pos < m_length && isNameChar(m_text[m_pos]))
            ++m_pos;
        while (true) {
            skipBlanks();
            if (m_pos >= m_length)
                return;
            const char c = m_text[m_pos];
            if (c == '/') {
                // "/>" closes an empty element; anything else after "/" is an error.
                if (m_pos + 1 < m_length && m_text[m_pos + 1] == '>')
                    m_pos += 2;
                else
                    m_pos = m_length;
                return;
            }
            if (c == '>') {
                ++m_pos;
                if (++m_depth > std::size_t(kMaxNestingDepth))
                    throw brm::discmenuxml::CDiscMenuError("render description nested deeper than 256 elements");
                return;
            }
            if (!skipAttribute()) {
                m_pos = m_length;
                return;
            }
        }
    }

    const char* m_text;
    std::size_t m_length;
    std::size_t m_pos = 0;
    std::size_t m_depth = 0;
};

} // namespace

void checkTextNestingDepth(const char* bytes, std::size_t length)
{
    CDepthScanner(bytes, length).run();
}

void parseDescription(TiXmlDocument& document, const std::string& bytes)
{
    checkTextNestingDepth(bytes.data(), bytes.size());
    document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (document.Error()) {
        std::string message = "render description does not parse: ";
        message += document.ErrorDesc() ? document.ErrorDesc() : "";
        throw brm::discmenuxml::CDiscMenuError(peru::String(message));
    }
}

} // namespace kestrel::infilexml
