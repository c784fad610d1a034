/*
 * Two switch lookups that return string literals, so no caller frees a result, and a decoder that
 * measures one UTF-8 sequence. None of them allocates or keeps state.
 */
#include "engine/common/text.h"

#include "engine/include/nvx.h"

namespace kestrel::common {

const char* logLevelName(int32_t level)
{
    switch (level) {
    case NVX_LOG_ERROR:
        return "error";
    case NVX_LOG_WARNING:
        return "warning";
    case NVX_LOG_INFO:
        return "info";
    default:
        return "debug";
    }
}

const char* xmlEntity(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&apos;";
    default:
        return nullptr;
    }
}

// i must be below s.size(), because the lead byte is read before any length check.
size_t utf8SequenceLength(std::string_view s, size_t i, bool allowNonCharacters)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    size_t n;
    unsigned minimum;
    unsigned value;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        minimum = 0x80;
        value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        minimum = 0x800;
        value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        minimum = 0x10000;
        value = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the view counts as malformed; no byte past it is read.
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 passes the bit tests but decodes to 0, below 0x80,
    // so the result is 0, not 2.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    if (!allowNonCharacters && (value == 0xFFFE || value == 0xFFFF))
        return 0;
    return n;
}

} // namespace kestrel::common
