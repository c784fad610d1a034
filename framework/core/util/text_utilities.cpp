/*
 * Converts bytes to hexadecimal text and back, splits a text into its non-empty lines and compares
 * zero-terminated 16-bit strings without regard to case. The line splitter works on a private
 * buffer that ends in a zero, and its scans stop at that zero instead of at a stored length. Its
 * methods share one position, which nextLine leaves on the start of the following line or on the
 * final zero. The other functions keep no state between calls.
 */
#include "framework/core/util/text_utilities.h"

#include <cstring>
#include <string>

#include "framework/core/error/error.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/unicode_case.h"

namespace peru {

String hexEncode(const void* bytes, std::int32_t n)
{
    static const char digits[] = "0123456789abcdef";
    if (n <= 0)
        return String();
    // Two characters per byte and a closing zero, so 3 bytes need 7.
    char* buffer = static_cast<char*>(::operator new(static_cast<std::size_t>(n) * 2 + 1));
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    for (std::int32_t i = 0; i < n; ++i) {
        buffer[2 * i] = digits[in[i] >> 4];
        buffer[2 * i + 1] = digits[in[i] & 15];
    }
    buffer[2 * n] = 0;
    return String::adoptLatin1Buffer(buffer);
}

namespace {
int hexDigit(wchar_t c)
{
    // Accepts both letter cases; anything else raises the error, so callers get no marker value to
    // check for.
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    throw CParseError(String("Error parsing hex data."));
}
} // namespace

void hexDecode(const String& text, IMemoryBlock& block, std::int32_t offset)
{
    const std::wstring wide = toWideText(text);
    const auto pairs = static_cast<std::int32_t>(wide.size() / 2);
    // Resizing comes before getData, so the pointer refers to the storage in its new size.
    block.setSize(offset + pairs);
    auto* out = static_cast<std::uint8_t*>(block.getData()) + offset;
    for (std::int32_t i = 0; i < pairs; ++i) {
        // Both digits are parsed before the byte is stored, so a bad second digit leaves this byte
        // unwritten.
        const int high = hexDigit(wide[2 * i]);
        out[i] = static_cast<std::uint8_t>((high << 4) | hexDigit(wide[2 * i + 1]));
    }
}

CStringLineTokenizerEnum::CStringLineTokenizerEnum(const String& text)
{
    const std::wstring wide = toWideText(text);
    // UTF-16 units, so that surrogate pairs pass through unchanged.
    std::u16string units;
    for (wchar_t c : wide) {
        auto cp = static_cast<std::uint32_t>(c);
        // For 0x1F600 the remainder is 0xF600; its upper bits give 0xD83D and its low ten bits
        // 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else
            units.push_back(static_cast<char16_t>(cp));
    }
    m_buffer.assign(units.begin(), units.end());
    // The scans in nextLine have no other bound than this zero.
    m_buffer.push_back(0);
}

bool CStringLineTokenizerEnum::hasNext()
{
    // A text made only of line breaks answers true before the first nextLine, which then returns
    // null, so callers must check for null.
    return m_buffer[m_position] != 0;
}

P<IString> CStringLineTokenizerEnum::nextLine()
{
    auto isBreak = [](char16_t c) { return c == u'\r' || c == u'\n'; };
    while (isBreak(m_buffer[m_position]))
        ++m_position;
    const std::size_t start = m_position;
    while (m_buffer[m_position] != 0 && !isBreak(m_buffer[m_position]))
        ++m_position;
    const std::size_t end = m_position;
    // Swallowing the breaks behind the line lets hasNext tell whether a further line exists:
    // "a\r\n\nb" gives "a", then "b", then false.
    while (isBreak(m_buffer[m_position]))
        ++m_position;
    if (end == start)
        return nullptr;
    return String(m_buffer.data() + start, static_cast<std::int32_t>(end - start)).getP();
}

void CStringLineTokenizerEnum::next(P<IBase>& out)
{
    P<IString> line = nextLine();
    out = P<IBase>(line.get());
}

void CStringLineTokenizerEnum::next(PC<IBase>& out)
{
    P<IString> line = nextLine();
    out = PC<IBase>(line.get());
}

std::int32_t compareNoCaseAscii(const char16_t* a, const char16_t* b)
{
    // No length is passed, so both strings need their closing zero. A string that is a prefix of
    // the other sorts first.
    for (;; ++a, ++b) {
        if (*a == 0)
            return *b == 0 ? 0 : -1;
        if (*b == 0)
            return 1;
        auto fold = [](char16_t c) {
            const char16_t l = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
            // The signed byte puts values from 0x80 up before ASCII: 0xE9 becomes -23 and sorts
            // ahead of 'a'.
            return static_cast<std::int8_t>(l & 0xFF);
        };
        const std::int8_t x = fold(*a), y = fold(*b);
        if (x != y)
            return x < y ? -1 : 1;
    }
}

std::int32_t compareNoCaseUnicode(const char16_t* a, const char16_t* b)
{
    for (;; ++a, ++b) {
        if (*a == 0)
            return *b == 0 ? 0 : -1;
        if (*b == 0)
            return 1;
        auto fold = [](char16_t c) {
            // Units at or beyond the table limit are compared as they are.
            return c < unicodeTableLimit() ? static_cast<std::uint16_t>(unicodeToLower(c))
                                           : static_cast<std::uint16_t>(c);
        };
        const std::uint16_t x = fold(*a), y = fold(*b);
        if (x != y)
            return x < y ? -1 : 1;
    }
}

std::int32_t cStringLength(const char* text)
{
    return static_cast<std::int32_t>(std::strlen(text));
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace peru
