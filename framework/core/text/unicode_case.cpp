/*
 * Maps code points to lower, upper and title case and to a category byte through two-level tables
 * unpacked from run-length streams. The first lookup builds the tables once; later ones only read
 * them. A code point's high bits pick a block pointer and its low bits an entry, so ranges with
 * equal contents can share one block. Case entries are signed deltas added to the code point. If
 * unpacking fails, the limit stays 0 and every mapping returns its input.
 */
#include "framework/core/text/unicode_case.h"

#include <memory>

namespace peru {

namespace {

#include "framework/core/text/unicode_case_tables.inc"

constexpr std::size_t kCategoryEntries = kCategoryBlockCount * kCategoryBlockSize;
constexpr std::size_t kDeltaEntries = kDeltaBlockCount * kDeltaBlockSize;

// Trivially destructible on purpose: the function-local instance is never torn down, so late
// destructors and other statics can still map case.
struct UnicodeTables
{
    // Stays 0 until build() has fully succeeded, so the bounds check in each lookup also keeps
    // callers away from null index pointers.
    std::uint32_t limit = 0;
    // This and the three delta indexes point into the block arrays of this same object, so a copy
    // would still refer to the original.
    const std::uint8_t* categoryIndex[kCategoryIndexCount] = {};
    const std::int16_t* lowerIndex[kDeltaIndexCount] = {};
    const std::int16_t* upperIndex[kDeltaIndexCount] = {};
    const std::int16_t* titleIndex[kDeltaIndexCount] = {};
    std::uint8_t categoryBlocks[kCategoryEntries] = {};
    // Sign-extended when filled: a stored 0x7FE0 becomes -32, the step from 'a' to 'A'.
    std::int16_t deltaBlocks[kDeltaEntries] = {};

    UnicodeTables() { build(); }

    template <std::size_t N>
    static bool decode(const std::uint8_t (&stream)[N], int valueBytes, std::uint16_t* out, std::size_t count)
    {
        return decodeRunLength(stream, N, valueBytes, out, count);
    }

    // Turns block numbers into block addresses, rejecting any number past the last block. Only
    // addresses are taken, so the blocks may be filled afterwards.
    template <class T>
    static bool point(const std::uint16_t* numbers, std::size_t count, T* blocks, std::size_t blockCount,
                      std::size_t blockSize, const T** index)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (numbers[i] >= blockCount)
                return false;
            index[i] = blocks + numbers[i] * blockSize;
        }
        return true;
    }

    void build()
    {
        auto categories = std::make_unique<std::uint16_t[]>(kCategoryEntries);
        auto deltas = std::make_unique<std::uint16_t[]>(kDeltaEntries);
        auto categoryNumbers = std::make_unique<std::uint16_t[]>(kCategoryIndexCount);
        auto deltaNumbers = std::make_unique<std::uint16_t[]>(3 * kDeltaIndexCount);
        // One allocation holds the three delta indexes back to back.
        std::uint16_t* lowerNumbers = deltaNumbers.get();
        std::uint16_t* upperNumbers = lowerNumbers + kDeltaIndexCount;
        std::uint16_t* titleNumbers = upperNumbers + kDeltaIndexCount;
        bool ok = decode(kCategoryBlocksStream, 1, categories.get(), kCategoryEntries) &&
                  decode(kDeltaBlocksStream, 2, deltas.get(), kDeltaEntries) &&
                  decode(kCategoryIndexStream, 1, categoryNumbers.get(), kCategoryIndexCount) &&
                  decode(kLowerIndexStream, 1, lowerNumbers, kDeltaIndexCount) &&
                  decode(kUpperIndexStream, 1, upperNumbers, kDeltaIndexCount) &&
                  decode(kTitleIndexStream, 1, titleNumbers, kDeltaIndexCount);
        if (ok) {
            ok = point<std::uint8_t>(categoryNumbers.get(), kCategoryIndexCount, categoryBlocks, kCategoryBlockCount,
                                     kCategoryBlockSize, categoryIndex) &&
                 point<std::int16_t>(lowerNumbers, kDeltaIndexCount, deltaBlocks, kDeltaBlockCount, kDeltaBlockSize,
                                     lowerIndex) &&
                 point<std::int16_t>(upperNumbers, kDeltaIndexCount, deltaBlocks, kDeltaBlockCount, kDeltaBlockSize,
                                     upperIndex) &&
                 point<std::int16_t>(titleNumbers, kDeltaIndexCount, deltaBlocks, kDeltaBlockCount, kDeltaBlockSize,
                                     titleIndex);
        }
        if (!ok)
            return;
        for (std::size_t i = 0; i < kCategoryEntries; ++i)
            categoryBlocks[i] = static_cast<std::uint8_t>(categories[i]);
        // Deltas are stored as 15-bit two's complement.
        for (std::size_t i = 0; i < kDeltaEntries; ++i)
            deltaBlocks[i] =
                static_cast<std::int16_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(deltas[i]) << 17) >> 17);
        // Must come last, since a nonzero limit opens the tables to lookups.
        limit = kUnicodeLimit;
    }
};

const UnicodeTables& tables()
{
    static const UnicodeTables instance;
    return instance;
}

// Requires c below the limit. Blocks span 512 code points: 0x0410 reads entry 0x10 of the block at
// index 2.
std::uint32_t shift(std::uint32_t c, const std::int16_t* const* index)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(c) + index[c >> 9][c & 0x1FF]);
}

} // namespace

// Succeeds only if the stream yields exactly expectedCount values; on failure, out may be partly
// written. With one-byte values, C2 05 gives 5, 5, 5.
bool decodeRunLength(const std::uint8_t* stream, std::size_t streamSize, int valueBytes, std::uint16_t* out,
                     std::size_t expectedCount)
{
    std::size_t in = 0;
    std::size_t count = 0;
    while (in < streamSize) {
        std::size_t run = 1;
        const std::uint8_t h = stream[in];
        if ((h & 0xC0) == 0xC0) {
            run = (h & 0x3F) + 1u;
            ++in;
        } else if ((h & 0xC0) == 0x80) {
            if (streamSize - in < 2)
                return false;
            // Long runs start where short ones end, at 65, and reach 16448.
            run = (h & 0x3Fu) * 256u + stream[in + 1] + 65u;
            in += 2;
        }
        if (streamSize - in < static_cast<std::size_t>(valueBytes))
            return false;
        // Without a run header, h itself is the value's first byte, so a lone value must start
        // below 0x80. That is why two-byte values are limited to 15 bits.
        std::uint16_t value = stream[in];
        if (valueBytes == 2)
            value = static_cast<std::uint16_t>(value << 8 | stream[in + 1]);
        in += static_cast<std::size_t>(valueBytes);
        // count never exceeds expectedCount, so the subtraction cannot wrap.
        if (run > expectedCount - count)
            return false;
        for (std::size_t i = 0; i < run; ++i)
            out[count++] = value;
    }
    return count == expectedCount;
}

std::uint32_t unicodeToLower(std::uint32_t c)
{
    const UnicodeTables& t = tables();
    return c < t.limit ? shift(c, t.lowerIndex) : c;
}

std::uint32_t unicodeToUpper(std::uint32_t c)
{
    const UnicodeTables& t = tables();
    return c < t.limit ? shift(c, t.upperIndex) : c;
}

std::uint32_t unicodeToTitle(std::uint32_t c)
{
    const UnicodeTables& t = tables();
    return c < t.limit ? shift(c, t.titleIndex) : c;
}

std::uint8_t unicodeCategory(std::uint32_t c)
{
    const UnicodeTables& t = tables();
    // Category blocks span 128 code points, not 512: 0x0410 reads entry 0x10 at index 8.
    return c < t.limit ? t.categoryIndex[c >> 7][c & 0x7F] : 0;
}

// Builds the tables if needed; 0 means they could not be unpacked.
std::uint32_t unicodeTableLimit()
{
    return tables().limit;
}

} // namespace peru
