/*
 * Encodes and decodes single UTF-8 characters in byte buffers addressed by 32-bit offsets.
 * utf8Decode holds the strict rules, and the functions that search forwards or backwards apply it
 * to candidate starts, so they agree on what a valid character is. The backward ones pass pos as
 * the size, which makes a character running past pos count as cut off. Nothing is kept between
 * calls.
 */
#include "framework/core/text/utf8_kernels.h"

namespace peru {

namespace {

bool isContinuation(std::uint8_t b)
{
    return (b & 0xC0) == 0x80;
}

} // namespace

std::int32_t utf8EncodedLength(std::uint32_t cp)
{
    if (cp <= 0x7F)
        return 1;
    if (cp <= 0x7FF)
        return 2;
    if (cp <= 0xFFFF)
        return 3;
    if (cp <= 0x10FFFF)
        return 4;
    return 0;
}

std::int32_t utf8Encode(std::uint32_t cp, std::uint8_t* buf, std::int32_t capacity, std::int32_t pos)
{
    const std::int32_t n = utf8EncodedLength(cp);
    // The range tests on pos come first, so the subtraction cannot overflow as pos + n could. An
    // unchanged pos is the only sign of failure, and nothing has been written then.
    if (n == 0 || pos < 0 || pos > capacity || capacity - pos < n)
        return pos;
    std::uint8_t* out = buf + pos;
    switch (n) {
    case 1:
        out[0] = static_cast<std::uint8_t>(cp);
        break;
    case 2:
        out[0] = static_cast<std::uint8_t>(0xC0 | (cp >> 6));
        out[1] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        break;
    case 3:
        // U+20AC gives 0xE0 | 2 = E2, then 0x80 | 0x02 = 82, then 0x80 | 0x2C = AC.
        out[0] = static_cast<std::uint8_t>(0xE0 | (cp >> 12));
        out[1] = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        break;
    default:
        out[0] = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
        out[1] = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        break;
    }
    return pos + n;
}

std::int32_t utf8SequenceLength(std::uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return -1;
}

std::int32_t utf8Decode(std::uint32_t& cp, const std::uint8_t* data, std::int32_t size, std::int32_t pos)
{
    if (pos < 0 || pos >= size)
        return -1;
    const std::uint8_t lead = data[pos];
    // Set before the checks: after a failure at a pos within range, cp holds the raw lead byte, so
    // callers must go by the return value.
    cp = lead;
    const std::int32_t n = utf8SequenceLength(lead);
    if (n == 1)
        return pos + 1;
    if (n < 0 || size - pos < n)
        return -1;
    static constexpr std::uint8_t kPayloadMask[5] = {0, 0, 0x1F, 0x0F, 0x07};
    // The smallest value that needs each sequence length. C1 81 decodes to (1 << 6) | 1 = 0x41,
    // below 0x80, and is refused as over-long.
    static constexpr std::uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    std::uint32_t value = lead & kPayloadMask[n];
    for (std::int32_t i = 1; i < n; ++i) {
        const std::uint8_t b = data[pos + i];
        if (!isContinuation(b))
            return -1;
        value = (value << 6) | (b & 0x3F);
    }
    if (value < kMinimum[n] || value > 0x10FFFF)
        return -1;
    cp = value;
    return pos + n;
}

std::int32_t utf8ValidLengthAt(const std::uint8_t* data, std::int32_t size, std::int32_t pos)
{
    std::uint32_t cp;
    const std::int32_t end = utf8Decode(cp, data, size, pos);
    return end < 0 ? -1 : end - pos;
}

std::int32_t utf8DecodeSkipping(std::uint32_t& cp, const std::uint8_t* data, std::int32_t size, std::int32_t pos)
{
    // A failure moves on by one byte, not by a whole sequence, so a character right behind a
    // broken one is found: in E2 82 41 the tries at E2 and 82 fail and 41 is decoded.
    for (std::int32_t p = pos < 0 ? 0 : pos; p < size; ++p) {
        const std::int32_t end = utf8Decode(cp, data, size, p);
        if (end >= 0)
            return end;
    }
    return -1;
}

std::int32_t utf8NextValidStart(const std::uint8_t* data, std::int32_t size, std::int32_t pos)
{
    std::uint32_t cp;
    for (std::int32_t p = pos < 0 ? 0 : pos; p < size; ++p) {
        if (utf8Decode(cp, data, size, p) >= 0)
            return p;
    }
    return -1;
}

std::int32_t utf8SkipChars(const std::uint8_t* data, std::int32_t size, std::int32_t n)
{
    if (n < 0)
        return -1;
    std::int32_t pos = 0;
    std::uint32_t cp;
    // With n = 0 the answer is 0, even for empty data.
    for (std::int32_t i = 0; i < n; ++i) {
        pos = utf8DecodeSkipping(cp, data, size, pos);
        if (pos < 0)
            return -1;
    }
    return pos;
}

std::int32_t utf8DecodeBefore(std::uint32_t& cp, const std::uint8_t* data, std::int32_t pos)
{
    std::int32_t p = pos - 1;
    while (p >= 0 && isContinuation(data[p]))
        --p;
    if (p < 0)
        return -1;
    if (data[p] < 0x80) {
        // Continuation bytes after a plain byte belong to no character: nothing ends at pos.
        if (p != pos - 1)
            return -1;
        cp = data[p];
        return p;
    }
    // The end must meet pos exactly. For C3 A9 A9 and pos 3 the decode at 0 ends at 2, so the
    // surplus byte makes this fail.
    return utf8Decode(cp, data, pos, p) == pos ? p : -1;
}

std::int32_t utf8DecodeBeforeSkipping(std::uint32_t& cp, const std::uint8_t* data, std::int32_t pos)
{
    for (std::int32_t p = pos - 1; p >= 0; --p) {
        const std::uint8_t b = data[p];
        if (b < 0x80) {
            cp = b;
            return p;
        }
        // Here the end may lie before pos, so the same C3 A9 A9 gives start 0.
        if (!isContinuation(b) && utf8Decode(cp, data, pos, p) >= 0)
            return p;
    }
    return -1;
}

std::int32_t utf8LastValidStart(const std::uint8_t* data, std::int32_t pos)
{
    std::uint32_t cp;
    return utf8DecodeBeforeSkipping(cp, data, pos);
}

} // namespace peru
