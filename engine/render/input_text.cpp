/*
 * Turns the raw text of a render description into usable values, keeping no state between calls. A
 * document payload is trimmed and then either passed through as XML or decoded from Base64, with
 * the decoded bytes going on to the UTF-8 repair. The number parsers share the same trimming and
 * accept a value only if parsing consumes the whole text. Malformed Base64 and numbers come back
 * as nullopt, not as exceptions.
 */
#include "engine/render/input_text.h"

#include "engine/common/text.h"
#include "engine/include/kestrel_xml_depth.h"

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

int elementDepth(std::string_view xml, int limit)
{
    return common::tinyXmlDepth(xml, limit, true);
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
        // Only one byte is consumed here, so the next one is tested afresh as the start of a
        // sequence. Latin-1 values equal their code points, so two UTF-8 bytes suffice: 0xE9
        // becomes 0xC3 0xA9.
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
        // Once a '=' has been seen, only blanks and further '=' may follow.
        if (value < 0 || padding > 0)
            return std::nullopt;
        // Four sextets make 24 bits, that is three bytes: "TWFu" gives 0x4D616E, "Man".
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
    // Two sextets carry 12 bits: one byte and four spare bits, which are dropped unchecked. "QQ"
    // gives 1040, and 1040 >> 4 is 65, 'A'.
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
    // '<' is outside the Base64 alphabet, so no valid Base64 is taken for XML. The XML is returned
    // untrimmed and its bytes are not converted.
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
    // from_chars knows only '.' as the mark. "1,5" reads as 1.5, while "1,234.5" becomes
    // "1.234.5", stops at the second point and is refused.
    for (char& c : copy)
        if (c == ',')
            c = '.';
    const char* begin = copy.data();
    // from_chars does not accept a leading '+'.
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
    // Parsing in 64 bits lets 2147483648 be read and then refused by the range test; still longer
    // numbers fail in from_chars itself.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace kestrel::render
