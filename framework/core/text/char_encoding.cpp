/*
 * Implements five text encodings behind one interface that works on byte ranges and byte offsets.
 * Forward decoders return the offset after the character, backward ones the offset of its start,
 * and both return -1 when they find none; encoders return the position unchanged when they write
 * nothing. decodeAt and decodeBefore look only at the given position, while decodeNext and
 * decodePrevious may pass over damaged input. Counting and bulk decoding in the base class are
 * built on these single steps, and encodings with a fixed character size replace the counting with
 * arithmetic. A getter for each encoding hands out its one shared instance.
 */
#include "framework/core/text/char_encoding.h"

#include <cstring>

#include "framework/core/error/error.h"
#include "framework/core/text/utf8_kernels.h"

namespace peru {

namespace {

const std::uint8_t* bytes(const void* data)
{
    return static_cast<const std::uint8_t*>(data);
}

// The text must end with a zero byte, which is not counted.
std::int32_t measureBytes(const void* data)
{
    return static_cast<std::int32_t>(std::strlen(static_cast<const char*>(data)));
}

} // namespace

// Counts the valid characters from pos on and leaves damaged bytes out. For the UTF-8 bytes 0x41
// 0xFF 0x42 the result is 2.
std::int32_t CCharEncodingBase::countChars(const void* data, std::int32_t len, std::int32_t pos) const
{
    std::int32_t count = 0;
    while (pos < len) {
        std::int32_t size = charSizeAt(data, len, pos);
        if (size < 0) {
            pos = nextCharStart(data, len, pos);
            if (pos < 0)
                break;
            // This size cannot be negative, because nextCharStart returns only positions where a
            // character begins. Otherwise pos would move backwards.
            size = charSizeAt(data, len, pos);
        }
        pos += size;
        ++count;
    }
    return count;
}

// Decodes up to n characters and returns the offset after the last one. cps, and offsets if given,
// need room for n entries; count tells how many are filled.
std::int32_t CCharEncodingBase::decodeForward(std::uint32_t* cps, std::int32_t n, std::int32_t& count, const void* data,
                                              std::int32_t len, std::int32_t pos, std::int32_t* offsets) const
{
    // Set before the early return, so the caller also reads 0 when n is below 1.
    count = 0;
    if (n < 1)
        return pos;
    for (;;) {
        // This is the position where decoding starts, before damaged bytes are skipped. For 0xFF
        // 0x41 in UTF-8 the entry is 0 although the character is at 1.
        if (offsets)
            offsets[count] = pos;
        const std::int32_t next = decodeNext(cps[count], data, len, pos);
        // Damaged or cut-off bytes at the end are not consumed: the returned position still points
        // to them, right after the last character decoded.
        if (next < 0)
            return pos;
        pos = next;
        if (++count >= n)
            return pos;
    }
}

// Decodes up to n characters that end at or before pos, nearest first, so cps holds them in
// reverse text order. Unlike the forward version, offsets receives the true start of each
// character. The result is the start of the last one decoded, or pos if there was none.
std::int32_t CCharEncodingBase::decodeBackward(std::uint32_t* cps, std::int32_t n, std::int32_t& count,
                                               const void* data, std::int32_t len, std::int32_t pos,
                                               std::int32_t* offsets) const
{
    count = 0;
    while (count < n) {
        const std::int32_t start = decodePrevious(cps[count], data, len, pos);
        if (start < 0)
            break;
        if (offsets)
            offsets[count] = start;
        ++count;
        pos = start;
    }
    return pos;
}

// What the two one-byte encodings share: every byte is one character.
class CSingleByteCharEncoding : public CCharEncodingBase
{
public:
    std::int32_t maxCharSize() const override { return 1; }
    std::int32_t charSizeAt(const void*, std::int32_t len, std::int32_t pos) const override
    {
        return pos >= 0 && pos < len ? 1 : -1;
    }
    // A negative pos counts from 0, although charSizeAt refuses it. A pos at or behind the end
    // gives 0.
    std::int32_t countChars(const void*, std::int32_t len, std::int32_t pos) const override
    {
        return pos < len ? len - (pos < 0 ? 0 : pos) : 0;
    }
    std::int32_t measure(const void* data) const override { return measureBytes(data); }
    // Characters and bytes have the same index here. n equal to len is allowed and gives the end
    // of the text.
    std::int32_t offsetOfChar(const void*, std::int32_t len, std::int32_t n) const override
    {
        return n >= 0 && n <= len ? n : -1;
    }
    std::int32_t nextCharStart(const void*, std::int32_t len, std::int32_t pos) const override
    {
        return pos >= 0 && pos < len ? pos : -1;
    }
    std::int32_t decodeAt(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        if (pos < 0 || pos >= len)
            return -1;
        cp = bytes(data)[pos];
        return pos + 1;
    }
    // No byte can be damaged, so there is nothing to skip and the strict decoder does the work.
    std::int32_t decodeNext(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        return decodeAt(cp, data, len, pos);
    }
    bool canDecodeBackward() const override { return true; }
    std::int32_t previousCharStart(const void*, std::int32_t len, std::int32_t pos) const override
    {
        // pos may equal len, which is where a backward walk starts. Position 0 has nothing before
        // it.
        return pos > 0 && pos <= len ? pos - 1 : -1;
    }
    std::int32_t decodeBefore(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        if (pos <= 0 || pos > len)
            return -1;
        cp = bytes(data)[pos - 1];
        return pos - 1;
    }
    std::int32_t decodePrevious(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        return decodeBefore(cp, data, len, pos);
    }
};

// One byte per code point 0-255; anything else becomes "?".
class CLatin1CharEncoding final : public CSingleByteCharEncoding
{
public:
    std::uint32_t getId() const override { return kLatin1EncodingId; }
    const char* getName() const override { return "Latin-1"; }
    std::int32_t encode(std::uint32_t cp, void* buffer, std::int32_t bufferLen, std::int32_t pos) const override
    {
        if (pos < 0 || pos >= bufferLen)
            return pos;
        // The replacement also takes one byte, so encodedSize can be 1 for any code point. 0x20AC
        // is written as "?".
        static_cast<std::uint8_t*>(buffer)[pos] = cp <= 0xFF ? static_cast<std::uint8_t>(cp) : '?';
        return pos + 1;
    }
    std::int32_t encodedSize(std::uint32_t) const override { return 1; }
};

// The program never changes the C locale, and GTK does; so the code page is the fixed mapping of
// bytes 0-255 to the code points of equal value rather than the C library's multibyte functions.
// Code points above 255 cannot be written, and it does not walk backwards.
class CCPCharEncoding final : public CSingleByteCharEncoding
{
public:
    std::uint32_t getId() const override { return kCodePageEncodingId; }
    const char* getName() const override { return "CodePage"; }
    // Writes nothing for a code point above 0xFF and returns pos, which agrees with the size 0
    // that encodedSize reports.
    std::int32_t encode(std::uint32_t cp, void* buffer, std::int32_t bufferLen, std::int32_t pos) const override
    {
        if (cp > 0xFF || pos < 0 || pos >= bufferLen)
            return pos;
        static_cast<std::uint8_t*>(buffer)[pos] = static_cast<std::uint8_t>(cp);
        return pos + 1;
    }
    std::int32_t encodedSize(std::uint32_t cp) const override { return cp <= 0xFF ? 1 : 0; }
    // Callers must ask this before they walk backwards, because the backward methods below throw.
    bool canDecodeBackward() const override { return false; }
    std::int32_t previousCharStart(const void*, std::int32_t, std::int32_t) const override
    {
        throwMethodNotImplemented();
    }
    std::int32_t decodeBefore(std::uint32_t&, const void*, std::int32_t, std::int32_t) const override
    {
        throwMethodNotImplemented();
    }
    std::int32_t decodePrevious(std::uint32_t&, const void*, std::int32_t, std::int32_t) const override
    {
        throwMethodNotImplemented();
    }
    // Overridden so that the call throws for any n; the base version would quietly return when n
    // is below 1. count is cleared first, so the caller finds no old value after the exception.
    std::int32_t decodeBackward(std::uint32_t*, std::int32_t, std::int32_t& count, const void*, std::int32_t,
                                std::int32_t, std::int32_t*) const override
    {
        count = 0;
        throwMethodNotImplemented();
    }
};

// Adapts the UTF-8 kernels to the interface. Validity is decided by the kernels alone, so
// surrogates encoded in three bytes pass as characters, unlike in the UTF-16 class below.
class CUTF8CharEncoding final : public CCharEncodingBase
{
public:
    std::uint32_t getId() const override { return kUTF8EncodingId; }
    const char* getName() const override { return "UTF-8"; }
    std::int32_t maxCharSize() const override { return 4; }
    std::int32_t encode(std::uint32_t cp, void* buffer, std::int32_t bufferLen, std::int32_t pos) const override
    {
        return utf8Encode(cp, static_cast<std::uint8_t*>(buffer), bufferLen, pos);
    }
    std::int32_t encodedSize(std::uint32_t cp) const override { return utf8EncodedLength(cp); }
    // Gives a size only if the whole sequence is valid and lies within len, not just by its lead
    // byte.
    std::int32_t charSizeAt(const void* data, std::int32_t len, std::int32_t pos) const override
    {
        return utf8ValidLengthAt(bytes(data), len, pos);
    }
    std::int32_t measure(const void* data) const override { return measureBytes(data); }
    std::int32_t offsetOfChar(const void* data, std::int32_t len, std::int32_t n) const override
    {
        return utf8SkipChars(bytes(data), len, n);
    }
    std::int32_t nextCharStart(const void* data, std::int32_t len, std::int32_t pos) const override
    {
        return utf8NextValidStart(bytes(data), len, pos);
    }
    std::int32_t decodeAt(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        return utf8Decode(cp, bytes(data), len, pos);
    }
    std::int32_t decodeNext(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        return utf8DecodeSkipping(cp, bytes(data), len, pos);
    }
    bool canDecodeBackward() const override { return true; }
    std::int32_t previousCharStart(const void* data, std::int32_t len, std::int32_t pos) const override
    {
        // The backward kernels take pos as the end of the data and do not know len. A pos behind
        // the end must be stopped here, or they would read outside the range.
        return pos <= len ? utf8LastValidStart(bytes(data), pos) : -1;
    }
    std::int32_t decodeBefore(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        return pos <= len ? utf8DecodeBefore(cp, bytes(data), pos) : -1;
    }
    std::int32_t decodePrevious(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        return pos <= len ? utf8DecodeBeforeSkipping(cp, bytes(data), pos) : -1;
    }
};

// Units of 16 bits; a character is a unit that is not a surrogate or a high surrogate directly
// followed by a low one.
class CUTF16CharEncoding final : public CCharEncodingBase
{
public:
    std::uint32_t getId() const override { return kUTF16EncodingId; }
    const char* getName() const override { return "UTF-16"; }
    std::int32_t maxCharSize() const override { return 4; }
    std::int32_t encode(std::uint32_t cp, void* buffer, std::int32_t bufferLen, std::int32_t pos) const override
    {
        const std::int32_t size = encodedSize(cp);
        // Size 0 stands for a surrogate or a value above 0x10FFFF. The range tests on pos come
        // first, so the subtraction cannot overflow as pos + size could.
        if (size == 0 || pos < 0 || pos > bufferLen || bufferLen - pos < size)
            return pos;
        auto* out = static_cast<std::uint8_t*>(buffer) + pos;
        if (size == 2) {
            put(out, static_cast<char16_t>(cp));
        } else {
            // The 20 bits left after subtracting 0x10000 are split in two halves. 0x10FFFF leaves
            // 0xFFFFF, which gives 0xDBFF and 0xDFFF.
            put(out, static_cast<char16_t>(0xD800 | ((cp - 0x10000) >> 10)));
            // The low ten bits are the same with or without the subtraction, so cp is used
            // directly.
            put(out + 2, static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        }
        return pos + size;
    }
    std::int32_t encodedSize(std::uint32_t cp) const override
    {
        if (cp <= 0xFFFF)
            return isSurrogate(cp) ? 0 : 2;
        return cp <= 0x10FFFF ? 4 : 0;
    }
    std::int32_t charSizeAt(const void* data, std::int32_t len, std::int32_t pos) const override
    {
        if (pos < 0 || len - pos < 2)
            return -1;
        const char16_t u = unit(data, pos);
        if (!isSurrogate(u))
            return 2;
        // The length test must come before the second unit is read. A high surrogate at the very
        // end, one without a low partner and a lone low one all give -1.
        return isHigh(u) && len - pos >= 4 && isLow(unit(data, pos + 2)) ? 4 : -1;
    }
    // Returns bytes, not units, up to the first zero unit, which must exist. Surrogates are not
    // checked.
    std::int32_t measure(const void* data) const override
    {
        std::int32_t units = 0;
        while (unit(data, 2 * units) != 0)
            ++units;
        return 2 * units;
    }
    // Returns the offset right after n valid characters. Damaged units are skipped before a
    // character but not after the last one, so n = 0 gives 0 even if the text begins with damage.
    std::int32_t offsetOfChar(const void* data, std::int32_t len, std::int32_t n) const override
    {
        if (n < 0)
            return -1;
        std::int32_t pos = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            pos = nextCharStart(data, len, pos);
            if (pos < 0)
                return -1;
            pos += charSizeAt(data, len, pos);
        }
        return pos;
    }
    std::int32_t nextCharStart(const void* data, std::int32_t len, std::int32_t pos) const override
    {
        // A negative pos starts at 0. Steps of two bytes keep to unit boundaries as long as pos is
        // on one. From the middle of a pair the low half is passed over as unpaired.
        for (std::int32_t p = pos < 0 ? 0 : pos; len - p >= 2; p += 2) {
            if (charSizeAt(data, len, p) > 0)
                return p;
        }
        return -1;
    }
    std::int32_t decodeAt(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        const std::int32_t size = charSizeAt(data, len, pos);
        if (size < 0)
            return -1;
        cp = size == 2 ? unit(data, pos) : combine(unit(data, pos), unit(data, pos + 2));
        return pos + size;
    }
    std::int32_t decodeNext(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        const std::int32_t start = nextCharStart(data, len, pos);
        return start < 0 ? -1 : decodeAt(cp, data, len, start);
    }
    bool canDecodeBackward() const override { return true; }
    // Steps back over low surrogates that have no high one before them. An unpaired high surrogate
    // counts as a start, as it does in decodeBefore, whereas decodePrevious skips it.
    std::int32_t previousCharStart(const void* data, std::int32_t len, std::int32_t pos) const override
    {
        if (pos > len)
            return -1;
        for (std::int32_t p = pos; p >= 2; p -= 2) {
            if (!isLow(unit(data, p - 2)))
                return p - 2;
            if (p >= 4 && isHigh(unit(data, p - 4)))
                return p - 4;
        }
        return -1;
    }
    std::int32_t decodeBefore(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        if (pos < 2 || pos > len)
            return -1;
        const char16_t last = unit(data, pos - 2);
        if (!isLow(last)) {
            // An unpaired high surrogate comes back as a character of its own value.
            cp = last;
            return pos - 2;
        }
        // The low surrogate before pos needs a high one in front of it. This strict version does
        // not search further back when it is missing.
        if (pos < 4 || !isHigh(unit(data, pos - 4)))
            return -1;
        cp = combine(unit(data, pos - 4), last);
        return pos - 4;
    }
    std::int32_t decodePrevious(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        if (pos > len)
            return -1;
        // A unit that neither stands alone nor completes a pair is passed over. For the units "x",
        // 0xDC00 and pos 4 the first pass finds no partner, and the second returns offset 0 with
        // "x".
        for (std::int32_t p = pos; p >= 2; p -= 2) {
            const char16_t u = unit(data, p - 2);
            if (!isSurrogate(u)) {
                cp = u;
                return p - 2;
            }
            // p must be at least 4 before the unit in front is read, or the read would begin
            // before the data.
            if (isLow(u) && p >= 4 && isHigh(unit(data, p - 4))) {
                cp = combine(unit(data, p - 4), u);
                return p - 4;
            }
        }
        return -1;
    }

private:
    // Takes 32 bits so that encodedSize can pass a whole code point without cutting it to a unit.
    static bool isSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }
    static bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
    static bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
    static std::uint32_t combine(char16_t high, char16_t low)
    {
        // Reverses the split in encode: 0xD83D and 0xDE00 give (0x3D << 10) + 0x200 + 0x10000 =
        // 0x1F600.
        return ((high & 0x3FFu) << 10) + (low & 0x3FFu) + 0x10000;
    }
    // Byte ranges carry no alignment promise.
    static char16_t unit(const void* data, std::int32_t pos)
    {
        char16_t u;
        std::memcpy(&u, bytes(data) + pos, sizeof u);
        return u;
    }
    // Like unit, this copies in the machine's byte order, so the encoded text follows the host and
    // carries no byte order mark.
    static void put(std::uint8_t* out, char16_t u) { std::memcpy(out, &u, sizeof u); }
};

// Every four bytes are one code point, whatever its value.
class CUTF32CharEncoding final : public CCharEncodingBase
{
public:
    std::uint32_t getId() const override { return kUTF32EncodingId; }
    const char* getName() const override { return "UTF-32"; }
    std::int32_t maxCharSize() const override { return 4; }
    // Any 32-bit value is written as it is, including surrogates and values above 0x10FFFF, and
    // always takes four bytes in the machine's byte order.
    std::int32_t encode(std::uint32_t cp, void* buffer, std::int32_t bufferLen, std::int32_t pos) const override
    {
        if (pos < 0 || pos > bufferLen || bufferLen - pos < 4)
            return pos;
        std::memcpy(static_cast<std::uint8_t*>(buffer) + pos, &cp, 4);
        return pos + 4;
    }
    std::int32_t encodedSize(std::uint32_t) const override { return 4; }
    std::int32_t charSizeAt(const void*, std::int32_t len, std::int32_t pos) const override
    {
        // Comparing with len - 4 avoids an overflow of pos + 4. For a len below 4 the bound is
        // negative, so no position passes.
        return pos >= 0 && pos <= len - 4 ? 4 : -1;
    }
    std::int32_t countChars(const void*, std::int32_t len, std::int32_t pos) const override
    {
        // The division drops an incomplete value at the end: ten bytes from position 0 count as 2.
        return pos < len ? (len - (pos < 0 ? 0 : pos)) / 4 : 0;
    }
    // Returns the bytes before the first value of zero. That value must exist and be four bytes
    // wide; a single zero byte does not end the text.
    std::int32_t measure(const void* data) const override
    {
        std::int32_t n = 0;
        while (value(data, 4 * n) != 0)
            ++n;
        return 4 * n;
    }
    std::int32_t offsetOfChar(const void*, std::int32_t len, std::int32_t n) const override
    {
        // Limiting n to len / 4 also keeps 4 * n from overflowing. With ten bytes, n = 2 gives 8
        // and n = 3 gives -1.
        return n >= 0 && n <= len / 4 ? 4 * n : -1;
    }
    std::int32_t nextCharStart(const void* data, std::int32_t len, std::int32_t pos) const override
    {
        // No value counts as damaged, so there is nothing to search for. Unlike in UTF-16, a
        // negative pos is refused and not moved to 0.
        return charSizeAt(data, len, pos) > 0 ? pos : -1;
    }
    std::int32_t decodeAt(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        if (charSizeAt(data, len, pos) < 0)
            return -1;
        cp = value(data, pos);
        return pos + 4;
    }
    std::int32_t decodeNext(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        return decodeAt(cp, data, len, pos);
    }
    bool canDecodeBackward() const override { return true; }
    std::int32_t previousCharStart(const void*, std::int32_t len, std::int32_t pos) const override
    {
        // Goes back four bytes from wherever pos is, so a pos that is not on a character boundary
        // stays off it.
        return pos > 3 && pos <= len ? pos - 4 : -1;
    }
    std::int32_t decodeBefore(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        if (pos < 4 || pos > len)
            return -1;
        cp = value(data, pos - 4);
        return pos - 4;
    }
    std::int32_t decodePrevious(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const override
    {
        return decodeBefore(cp, data, len, pos);
    }

private:
    static std::uint32_t value(const void* data, std::int32_t pos)
    {
        std::uint32_t v;
        // Copied for the same reason as a UTF-16 unit: the address need not be a multiple of four.
        std::memcpy(&v, bytes(data) + pos, sizeof v);
        return v;
    }
};

// Immortal: strings in statics and late destructors may still reach their encoding at exit.
ICharEncoding* getCodePageEncoding()
{
    // A static local is initialised once, even when the first calls come from several threads.
    // Only the pointer is static, so no destructor of the object runs at exit.
    static ICharEncoding* const instance = new CCPCharEncoding;
    return instance;
}

ICharEncoding* getUTF8Encoding()
{
    static ICharEncoding* const instance = new CUTF8CharEncoding;
    return instance;
}

ICharEncoding* getLatin1Encoding()
{
    static ICharEncoding* const instance = new CLatin1CharEncoding;
    return instance;
}

ICharEncoding* getUTF16Encoding()
{
    static ICharEncoding* const instance = new CUTF16CharEncoding;
    return instance;
}

ICharEncoding* getUTF32Encoding()
{
    // Each call returns the same pointer, as with the other getters, so callers can tell encodings
    // apart by address and must not delete them.
    static ICharEncoding* const instance = new CUTF32CharEncoding;
    return instance;
}

} // namespace peru
