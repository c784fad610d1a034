#include "engine/render/input_text.h"

#include "engine/common/text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

namespace kestrel::render {
namespace {

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

namespace {

// The element depth is measured by the rules of the XML reader that parses descriptions (TinyXML 2.6), so
// that nothing the scan steps over is read as elements: a measure by the rules of standard XML ends a "<?"
// at "?>", where this reader ends it at the first ">", and what lies between became elements unmeasured.
class CDepthScan
{
public:
    CDepthScan(std::string_view xml, int limit) : m_xml(xml), m_limit(limit) {}

    int run()
    {
        const size_t n = m_xml.size();
        while (m_at < n && m_deepest <= m_limit) {
            if (m_xml[m_at] != '<') {
                ++m_at;
                continue;
            }
            if (startsWith("</")) {
                skipPast(">", 2);
                if (m_depth > 0)
                    --m_depth;
            } else if (startsWith("<?xml", true)) {
                declaration();
            } else if (startsWith("<!--")) {
                skipPast("-->", 4);
            } else if (startsWith("<![CDATA[")) {
                skipPast("]]>", 9);
            } else if (m_at + 1 < n && nameStart(m_xml[m_at + 1])) {
                element();
            } else {
                // "<!", "<?" and any other "<" are read up to the first ">", whatever they hold.
                skipPast(">", 1);
            }
        }
        return m_deepest;
    }

private:
    static bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    // Letters by the C locale; every byte from 127 up may start or continue a name.
    static bool nameStart(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    static bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':'; }

    bool startsWith(std::string_view prefix, bool anyCase = false) const
    {
        if (m_xml.size() - m_at < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            char c = m_xml[m_at + i];
            if (anyCase && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i])
                return false;
        }
        return true;
    }

    // The end is looked for after the opening: "<!-->" does not end its own comment.
    void skipPast(std::string_view end, size_t opening)
    {
        const size_t at = m_xml.find(end, m_at + opening);
        m_at = at == std::string_view::npos ? m_xml.size() : at + end.size();
    }

    // The reader's white space also takes the byte-order marks it skips.
    void skipWhite()
    {
        const size_t n = m_xml.size();
        while (m_at < n) {
            if (m_at + 2 < n && static_cast<unsigned char>(m_xml[m_at]) == 0xEF) {
                const auto b1 = static_cast<unsigned char>(m_xml[m_at + 1]);
                const auto b2 = static_cast<unsigned char>(m_xml[m_at + 2]);
                if ((b1 == 0xBB && b2 == 0xBF) || (b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF))) {
                    m_at += 3;
                    continue;
                }
            }
            if (!white(m_xml[m_at]))
                break;
            ++m_at;
        }
    }

    // Where the reader gives up, it reads nothing further.
    void stop() { m_at = m_xml.size(); }

    // name = "value" | 'value' | value
    void attribute()
    {
        const size_t n = m_xml.size();
        skipWhite();
        if (m_at >= n || !nameStart(m_xml[m_at]))
            return stop();
        while (m_at < n && nameChar(m_xml[m_at]))
            ++m_at;
        skipWhite();
        if (m_at >= n || m_xml[m_at] != '=')
            return stop();
        ++m_at;
        skipWhite();
        if (m_at >= n)
            return stop();
        const char quote = m_xml[m_at];
        if (quote == '"' || quote == '\'') {
            const size_t close = m_xml.find(quote, m_at + 1);
            if (close == std::string_view::npos)
                return stop();
            m_at = close + 1;
            return;
        }
        for (; m_at < n && !white(m_xml[m_at]) && m_xml[m_at] != '/' && m_xml[m_at] != '>'; ++m_at)
            if (m_xml[m_at] == '"' || m_xml[m_at] == '\'')
                return stop();
    }

    // "<?xml" up to its first ">" outside the values of its version, encoding and standalone.
    void declaration()
    {
        const size_t n = m_xml.size();
        m_at += 5;
        while (m_at < n) {
            if (m_xml[m_at] == '>') {
                ++m_at;
                return;
            }
            skipWhite();
            if (startsWith("version", true) || startsWith("encoding", true) || startsWith("standalone", true)) {
                attribute();
            } else {
                while (m_at < n && m_xml[m_at] != '>' && !white(m_xml[m_at]))
                    ++m_at;
            }
        }
    }

    // A start tag up to its ">" outside quoted values; "/>" closes it at once.
    void element()
    {
        const size_t n = m_xml.size();
        ++m_at;
        char quote = 0;
        bool selfClosing = false;
        while (m_at < n) {
            const char c = m_xml[m_at++];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                selfClosing = m_xml[m_at - 2] == '/';
                break;
            }
        }
        m_deepest = std::max(m_deepest, m_depth + 1);
        if (!selfClosing)
            ++m_depth;
    }

    std::string_view m_xml;
    int m_limit;
    size_t m_at = 0;
    int m_depth = 0;
    int m_deepest = 0;
};

} // namespace

int elementDepth(std::string_view xml, int limit)
{
    return CDepthScan(xml, limit).run();
}

std::string utf8OrLatin1(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = common::utf8SequenceLength(bytes, i, true);
        if (length > 0) {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[i++]);
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::optional<std::string> decodeBase64(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int count = 0; // sextets in `bits`
    int padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = base64Value(c);
        if (value < 0 || padding > 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // A tail of one sextet is no encoder's output; padding, when written, fills the last quartet exactly.
    if (count == 1 || padding > 2 || (padding > 0 && count + padding != 4))
        return std::nullopt;
    if (count == 2) {
        out += static_cast<char>(bits >> 4);
    } else if (count == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>((bits >> 2) & 0xFF);
    }
    return out;
}

std::optional<std::string> decodeDocumentPayload(std::string_view payload)
{
    const std::string_view body = trimmed(payload);
    if (body.starts_with("<"))
        return std::string(payload);
    const auto bytes = decodeBase64(body);
    if (!bytes)
        return std::nullopt;
    return utf8OrLatin1(*bytes);
}

std::optional<double> parseDecimal(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;
    std::string copy(text);
    for (char& c : copy)
        if (c == ',')
            c = '.';
    const char* begin = copy.data();
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [end, error] = std::from_chars(begin, copy.data() + copy.size(), value);
    // Infinities and NaN would poison every time computed from them.
    if (error != std::errc() || end != copy.data() + copy.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> parseInteger(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace kestrel::render
