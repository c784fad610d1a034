#include "engine/include/kestrel_xml_depth.h"

#include <algorithm>
#include <cstddef>

namespace kestrel::common {

namespace {

// Follows the reader's own reading of markup: where it sees an element start, a closing tag, a comment, a CDATA
// section, a declaration or an unknown tag, and how far each runs; in text and quoted values it steps one character
// at a time as it does: a character reference runs to the next ";" when everything back from there to the
// nearest "x" (or "#") is a digit, and a UTF-8 lead byte takes as many bytes as it announces, both of which may step
// over markup and quotes. Once the reader would stop with an error nothing deeper is read, so only the part before
// that point has to agree.
class CTinyXmlDepth
{
public:
    CTinyXmlDepth(std::string_view text, int limit, bool utf8) : m_text(text), m_limit(limit), m_utf8(utf8) {}

    int run()
    {
        while (m_pos < m_text.size() && m_deepest <= m_limit) {
            const char c = m_text[m_pos];
            if (c == '\0')
                break;
            if (c != '<') {
                if (!step())
                    break;
                continue;
            }
            if (startsWith("<?xml", true)) {
                declaration();
            } else if (startsWith("<!--", false)) {
                skipBytesPast(4, "-->");
            } else if (startsWith("<![CDATA[", false)) {
                skipBytesPast(9, "]]>");
            } else if (startsWith("</", false)) {
                if (m_depth > 0)
                    --m_depth;
                skipBytesPast(2, ">");
            } else if (m_pos + 1 < m_text.size() && isNameStart(m_text[m_pos + 1])) {
                startTag();
            } else {
                // "<!" and any other "<" run to the first ">".
                skipBytesPast(1, ">");
            }
        }
        return std::min(m_deepest, m_limit + 1);
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    static bool isNameStart(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    static bool isNameChar(char c)
    {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    }

    char at(std::size_t i) const { return i < m_text.size() ? m_text[i] : '\0'; }
    void stop() { m_pos = m_text.size(); }

    bool startsWith(std::string_view prefix, bool ignoreCase) const
    {
        if (m_text.size() - m_pos < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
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

    // Comments, CDATA sections and unknown tags are read byte by byte, from after their opening up to their end;
    // the reader gives up where the text ends first.
    void skipBytesPast(std::size_t opening, std::string_view end)
    {
        for (std::size_t i = m_pos + opening; i < m_text.size() && m_text[i] != '\0'; ++i)
            if (m_text.substr(i, end.size()) == end) {
                m_pos = i + end.size();
                return;
            }
        stop();
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size()) {
            if (m_utf8 && static_cast<unsigned char>(at(m_pos)) == 0xEF) {
                const auto b1 = static_cast<unsigned char>(at(m_pos + 1));
                const auto b2 = static_cast<unsigned char>(at(m_pos + 2));
                if ((b1 == 0xBB && b2 == 0xBF) || (b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF))) {
                    m_pos += 3;
                    continue;
                }
            }
            if (!isBlank(m_text[m_pos]))
                break;
            ++m_pos;
        }
    }

    // The length of the character at the position as the reader takes it: a UTF-8 lead byte announces 2 to 4.
    std::size_t characterLength() const
    {
        if (!m_utf8)
            return 1;
        const auto byte = static_cast<unsigned char>(m_text[m_pos]);
        if (byte >= 0xC2 && byte <= 0xDF)
            return 2;
        if (byte >= 0xE0 && byte <= 0xEF)
            return 3;
        if (byte >= 0xF0 && byte <= 0xF4)
            return 4;
        return 1;
    }

    // One character of text, a comment or a quoted value; false where the reader fails.
    bool step()
    {
        const std::size_t length = characterLength();
        if (length == 1 && m_text[m_pos] == '&')
            return skipEntity();
        m_pos += length;
        return true;
    }

    // Character references: "&#x" (or "&#") runs to the next ";" when everything back from there to the nearest
    // "x" (or "#") is a digit. False where the reader fails.
    bool skipEntity()
    {
        if (at(m_pos + 1) != '#' || at(m_pos + 2) == '\0') {
            ++m_pos;
            return true;
        }
        const bool hex = at(m_pos + 2) == 'x';
        std::size_t end = m_pos + (hex ? 3 : 2);
        if (at(end) == '\0')
            return false;
        while (at(end) != ';') {
            if (at(end) == '\0')
                return false;
            ++end;
        }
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

    // A quoted value character by character up to its quote, past it; the reader gives up where the text ends
    // first.
    bool readTo(std::string_view end)
    {
        while (m_pos < m_text.size() && m_text[m_pos] != '\0') {
            if (m_text.substr(m_pos, end.size()) == end) {
                m_pos += end.size();
                return true;
            }
            if (!step())
                break;
        }
        stop();
        return false;
    }

    // A quoted value runs to the same quote; an unquoted one to a blank, "/" or ">". False where the reader fails.
    bool skipAttributeValue()
    {
        const char quote = m_text[m_pos];
        if (quote == '"' || quote == '\'') {
            ++m_pos;
            return readTo(std::string_view(&quote, 1));
        }
        while (m_pos < m_text.size() && !isBlank(m_text[m_pos]) && m_text[m_pos] != '/' && m_text[m_pos] != '>') {
            if (m_text[m_pos] == '"' || m_text[m_pos] == '\'' || m_text[m_pos] == '\0')
                return false;
            ++m_pos;
        }
        return true;
    }

    // name blanks "=" blanks value; false where the reader fails.
    bool skipAttribute()
    {
        skipBlanks();
        if (m_pos >= m_text.size() || !isNameStart(m_text[m_pos]))
            return false;
        while (m_pos < m_text.size() && isNameChar(m_text[m_pos]))
            ++m_pos;
        skipBlanks();
        if (at(m_pos) != '=')
            return false;
        ++m_pos;
        skipBlanks();
        return m_pos < m_text.size() && at(m_pos) != '\0' && skipAttributeValue();
    }

    // The reader reads "version", "encoding" and "standalone" as attributes and steps over anything else up to a
    // blank or ">".
    void declaration()
    {
        m_pos += 5;
        while (m_pos < m_text.size() && m_text[m_pos] != '\0') {
            if (m_text[m_pos] == '>') {
                ++m_pos;
                return;
            }
            skipBlanks();
            if (startsWith("version", true) || startsWith("encoding", true) || startsWith("standalone", true)) {
                if (!skipAttribute())
                    return stop();
            } else {
                while (m_pos < m_text.size() && m_text[m_pos] != '>' && m_text[m_pos] != '\0' &&
                       !isBlank(m_text[m_pos]))
                    ++m_pos;
            }
        }
        stop();
    }

    void startTag()
    {
        ++m_pos;
        while (m_pos < m_text.size() && isNameChar(m_text[m_pos]))
            ++m_pos;
        m_deepest = std::max(m_deepest, m_depth + 1);
        while (true) {
            skipBlanks();
            if (m_pos >= m_text.size())
                return;
            const char c = m_text[m_pos];
            if (c == '/') {
                // "/>" closes an empty element; anything else after "/" is an error.
                if (at(m_pos + 1) == '>')
                    m_pos += 2;
                else
                    stop();
                return;
            }
            if (c == '>') {
                ++m_pos;
                ++m_depth;
                return;
            }
            if (!skipAttribute())
                return stop();
        }
    }

    std::string_view m_text;
    int m_limit;
    bool m_utf8;
    std::size_t m_pos = 0;
    int m_depth = 0;
    int m_deepest = 0;
};

} // namespace

int tinyXmlDepth(std::string_view text, int limit, bool utf8)
{
    return CTinyXmlDepth(text, limit, utf8).run();
}

} // namespace kestrel::common
