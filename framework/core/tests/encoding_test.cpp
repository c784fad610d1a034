/*
 * Checks five character encodings through the one ICharEncoding interface they share, mostly with
 * tables that run the same calls on each of them. Positions and lengths are in bytes; a decode
 * returns the position it reached, and a refused encode returns the position it was given. The
 * strict calls, such as decodeAt and charSizeAt, answer -1 at a damaged unit, while the lenient
 * ones, such as decodeNext and nextCharStart, go on to the next good character. A change in how
 * one call treats damage therefore has to be matched in the calls it is compared with here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/core/text/char_encoding.h"
#include "tests/support/text_values.h"

namespace {

using peru::ICharEncoding;
using Bytes = std::vector<std::uint8_t>;

// What an encoding must report about itself, one row per encoding.
struct EncodingInfo
{
    // A getter and not the object, so that the test can call it twice and compare the two results.
    ICharEncoding* (*get)();
    // Exactly four characters; their bytes in memory are the expected id.
    const char* idText;
    const char* name;
    // In bytes, so UTF-16 has 4: a surrogate pair takes two units of 2.
    std::int32_t maxCharSize;
    // Bytes that the zero character takes, which is one whole unit of the encoding.
    std::int32_t terminatorSize;
};

const EncodingInfo kEncodings[] = {
    {peru::getCodePageEncoding, "CDPG", "CodePage", 1, 1}, {peru::getUTF8Encoding, "UTF8", "UTF-8", 4, 1},
    {peru::getLatin1Encoding, "LAT1", "Latin-1", 1, 1},    {peru::getUTF16Encoding, "UF16", "UTF-16", 4, 2},
    {peru::getUTF32Encoding, "UF32", "UTF-32", 4, 4},
};

// Lengths and offsets are signed 32-bit in the interface, where -1 means failure, so the unsigned
// size is cast once here.
std::int32_t size(const Bytes& b)
{
    return static_cast<std::int32_t>(b.size());
}

TEST(CharEncoding, IdentityOfTheFiveEncodings)
{
    for (const EncodingInfo& info : kEncodings) {
        SCOPED_TRACE(info.name);
        ICharEncoding* e = info.get();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e, info.get()); // one instance per process
        std::uint32_t id = 0;
        // Copying the bytes makes the expected id follow the machine's byte order: "UTF8" gives
        // 0x38465455 on a little-endian one.
        std::memcpy(&id, info.idText, 4);
        EXPECT_EQ(e->getId(), id);
        EXPECT_STREQ(e->getName(), info.name);
        EXPECT_EQ(e->maxCharSize(), info.maxCharSize);
        EXPECT_EQ(e->encodedSize(0), info.terminatorSize);
        // True for four of the five; callers have to ask this first, because the code page
        // encoding throws from its backward calls.
        EXPECT_EQ(e->canDecodeBackward(), e != peru::getCodePageEncoding());
        // Immortal: references taken and dropped never destroy it.
        peru::P<ICharEncoding> held(e);
        held.reset();
        EXPECT_EQ(e->getId(), id);
    }
}

// Size, writing and reading back of sample code points in every encoding; 0 = cannot be held.
TEST(CharEncoding, EncodeDecodeTable)
{
    // Mostly the edges of ranges: 0xFF and 0x100 around the end of Latin-1, 0xD800 a surrogate,
    // 0xFFFF the last value in one UTF-16 unit, 0x10FFFF the last Unicode code point and 0x110000
    // the first value past it.
    const std::uint32_t samples[] = {'A', 0xE9, 0xFF, 0x100, 0x20AC, 0xD800, 0xFFFF, 0x1F600, 0x10FFFF, 0x110000};
    struct Row
    {
        ICharEncoding* (*get)();
        // Runs parallel to samples: sizes[i] is the byte count for samples[i], so a new sample
        // needs a new column in every row and a new loop bound.
        std::int32_t sizes[10];
    };
    // The encodings differ in what they refuse. Latin-1 has 1 throughout because it writes a
    // question mark instead, the code page refuses everything above 0xFF, and the surrogate 0xD800
    // is refused by UTF-16 but takes three bytes in UTF-8 and four in UTF-32.
    const Row rows[] = {
        {peru::getCodePageEncoding, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {peru::getUTF8Encoding, {1, 2, 2, 2, 3, 3, 3, 4, 4, 0}},
        {peru::getLatin1Encoding, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {peru::getUTF16Encoding, {2, 2, 2, 2, 2, 0, 2, 4, 4, 0}},
        {peru::getUTF32Encoding, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
    };
    for (const Row& row : rows) {
        ICharEncoding* e = row.get();
        for (int i = 0; i < 10; ++i) {
            const std::uint32_t cp = samples[i];
            const std::int32_t n = row.sizes[i];
            SCOPED_TRACE(testing::Message() << e->getName() << " U+" << std::hex << cp);
            EXPECT_EQ(e->encodedSize(cp), n);
            // The filler 0xEE makes a stray write visible when the whole buffer is compared.
            Bytes buf(8, 0xEE);
            // Starting at 2 shows that the result is a position and not a size: U+20AC in UTF-8
            // ends at 5. For UTF-32 it also means a start that is no multiple of its unit.
            const std::int32_t end = e->encode(cp, buf.data(), 8, 2);
            EXPECT_EQ(end, 2 + n);
            if (n == 0) {
                EXPECT_EQ(buf, Bytes(8, 0xEE));
                continue;
            }
            std::uint32_t back = 0;
            // The length passed is the end of the character, so decoding must manage without a
            // single byte beyond it.
            EXPECT_EQ(e->decodeAt(back, buf.data(), end, 2), end);
            const bool replaced = e == peru::getLatin1Encoding() && cp > 0xFF;
            EXPECT_EQ(back, replaced ? std::uint32_t('?') : cp);
            EXPECT_EQ(e->charSizeAt(buf.data(), end, 2), n);
            if (e->canDecodeBackward() && !(e == peru::getUTF16Encoding() && cp == 0xD800)) {
                // Going backwards, the position returned is where the character starts, here
                // always 2.
                EXPECT_EQ(e->decodeBefore(back, buf.data(), end, end), 2);
                EXPECT_EQ(back, replaced ? std::uint32_t('?') : cp);
            }
            // One byte short of room: nothing written, position unchanged.
            Bytes small(8, 0xEE);
            // For a one-byte character the length equals the position, so there is no room at all;
            // for a four-byte one there is room for three, and no part of it may be written.
            EXPECT_EQ(e->encode(cp, small.data(), 2 + n - 1, 2), 2);
            EXPECT_EQ(small, Bytes(8, 0xEE));
        }
    }
}

TEST(CharEncoding, Latin1WritesQuestionMarkForWhatItCannotHold)
{
    ICharEncoding* e = peru::getLatin1Encoding();
    std::uint8_t buf[1] = {0};
    EXPECT_EQ(e->encode(0x20AC, buf, 1, 0), 1);
    EXPECT_EQ(buf[0], 0x3F);
    // Cleared so that the question mark from the first call cannot pass for one written by the
    // second.
    buf[0] = 0;
    // The replacement needs room like any other character, so a length of 0 is refused.
    EXPECT_EQ(e->encode(0x20AC, buf, 0, 0), 0);
    EXPECT_EQ(buf[0], 0);
}

TEST(CharEncoding, UTF16SurrogatePairs)
{
    ICharEncoding* e = peru::getUTF16Encoding();
    char16_t units[2] = {};
    // 0x1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    EXPECT_EQ(e->encode(0x1F600, units, 4, 0), 4);
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);
    // Three bytes would hold the high surrogate, but a pair is written whole or not at all.
    EXPECT_EQ(e->encode(0x1F600, units, 3, 0), 0);

    // An unpaired low surrogate is invalid going forwards and not counted.
    const Bytes lone = testsupport::units16({0x41, 0xDC00, 0x42});
    std::uint32_t cp = 0;
    EXPECT_EQ(e->countChars(lone.data(), 6, 0), 2);
    EXPECT_EQ(e->decodeAt(cp, lone.data(), 6, 2), -1);
    EXPECT_EQ(e->charSizeAt(lone.data(), 6, 2), -1);
    EXPECT_EQ(e->nextCharStart(lone.data(), 6, 2), 4);
    // Starting on the damaged unit at 2, this reads the 'B' at 4 and returns the position after
    // it.
    EXPECT_EQ(e->decodeNext(cp, lone.data(), 6, 2), 6);
    EXPECT_EQ(cp, 0x42u);
    // An index equal to the character count gives the end of the text, so 2 is valid although the
    // last character has index 1.
    EXPECT_EQ(e->offsetOfChar(lone.data(), 6, 2), 6);
    EXPECT_EQ(e->previousCharStart(lone.data(), 6, 4), 0); // the lone low surrogate is passed over
    EXPECT_EQ(e->decodeBefore(cp, lone.data(), 6, 4), -1);
    EXPECT_EQ(e->decodePrevious(cp, lone.data(), 6, 4), 0);
    EXPECT_EQ(cp, 0x41u);

    // An unpaired high surrogate: strict backwards returns it, lenient backwards skips it.
    const Bytes high = testsupport::units16({0x41, 0xD800});
    EXPECT_EQ(e->decodeBefore(cp, high.data(), 4, 4), 2);
    EXPECT_EQ(cp, 0xD800u);
    // This still reports the lone high surrogate at 2, while decodePrevious in the next line
    // passes over it to the 'A'. The two calls answer differently for this unit.
    EXPECT_EQ(e->previousCharStart(high.data(), 4, 4), 2);
    EXPECT_EQ(e->decodePrevious(cp, high.data(), 4, 4), 0);
    EXPECT_EQ(cp, 0x41u);
    EXPECT_EQ(e->decodeAt(cp, high.data(), 4, 2), -1); // no low surrogate follows within len
    EXPECT_EQ(e->countChars(high.data(), 4, 0), 1);

    // A pair read both ways; a pair cut by len is not a character.
    const Bytes pair = testsupport::units16({0xD83D, 0xDE00});
    EXPECT_EQ(e->decodeAt(cp, pair.data(), 4, 0), 4);
    EXPECT_EQ(cp, 0x1F600u);
    EXPECT_EQ(e->decodeAt(cp, pair.data(), 2, 0), -1);
    EXPECT_EQ(e->previousCharStart(pair.data(), 4, 4), 0);
    EXPECT_EQ(e->decodeBefore(cp, pair.data(), 4, 4), 0);
    EXPECT_EQ(cp, 0x1F600u);
    // Only one byte lies before position 1, less than a unit.
    EXPECT_EQ(e->decodeBefore(cp, pair.data(), 4, 1), -1);
    EXPECT_EQ(e->charSizeAt(pair.data(), 3, 2), -1); // half a unit
}

TEST(CharEncoding, UTF32HoldsAnyValue)
{
    ICharEncoding* e = peru::getUTF32Encoding();
    const Bytes data = testsupport::units32({0x7FFFFFFF, 0x41});
    std::uint32_t cp = 0;
    // UTF-32 does no range check here: a value far beyond 0x10FFFF is read back as it is.
    EXPECT_EQ(e->decodeAt(cp, data.data(), 8, 0), 4);
    EXPECT_EQ(cp, 0x7FFFFFFFu);
    // Three bytes remain from 4 to 7, so the second value is incomplete, and countChars below
    // leaves it out.
    EXPECT_EQ(e->decodeAt(cp, data.data(), 7, 4), -1);
    EXPECT_EQ(e->countChars(data.data(), 7, 0), 1);
    EXPECT_EQ(e->previousCharStart(data.data(), 8, 3), -1);
}

TEST(CharEncoding, CodePageIsLatin1WithoutBackwardDecoding)
{
    ICharEncoding* e = peru::getCodePageEncoding();
    const Bytes data = {0x00, 0x80, 0xE9, 0xFF};
    std::uint32_t cps[4] = {};
    std::int32_t count = 0;
    // The last argument, the array for offsets, may be null.
    EXPECT_EQ(e->decodeForward(cps, 4, count, data.data(), 4, 0, nullptr), 4);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(cps[0], 0u);
    EXPECT_EQ(cps[1], 0x80u);
    EXPECT_EQ(cps[2], 0xE9u);
    EXPECT_EQ(cps[3], 0xFFu);
    std::uint32_t cp = 0;
    // Each of the four backward calls has to throw, in keeping with canDecodeBackward() being
    // false.
    EXPECT_ANY_THROW(e->decodeBefore(cp, data.data(), 4, 4));
    EXPECT_ANY_THROW(e->previousCharStart(data.data(), 4, 4));
    EXPECT_ANY_THROW(e->decodePrevious(cp, data.data(), 4, 4));
    EXPECT_ANY_THROW(e->decodeBackward(cps, 4, count, data.data(), 4, 4, nullptr));
}

// One text per encoding, with a damaged unit where the encoding has any: counting, offsets and
// block decoding agree with each other and in both directions.
TEST(CharEncoding, WalkTable)
{
    struct Row
    {
        ICharEncoding* (*get)();
        Bytes text;
        std::vector<std::uint32_t> chars;
        // Byte offset of each good character in chars; damaged units have no entry.
        std::vector<std::int32_t> starts;
    };
    // In the UTF-8 row 0xFF at 1 and the stray continuation byte at 5 are damage, which leaves
    // starts 0, 2 and 6. In the UTF-16 row 0xDC00 at 2 has no high surrogate before it, and 0xD800
    // at 6 is followed by another high one, so both are passed over.
    const Row rows[] = {
        {peru::getCodePageEncoding, {0x41, 0xE9, 0x42}, {0x41, 0xE9, 0x42}, {0, 1, 2}},
        {peru::getLatin1Encoding, {0x41, 0xE9, 0x42}, {0x41, 0xE9, 0x42}, {0, 1, 2}},
        {peru::getUTF8Encoding,
         {0x41, 0xFF, 0xE2, 0x82, 0xAC, 0x80, 0xF0, 0x9F, 0x98, 0x80},
         {0x41, 0x20AC, 0x1F600},
         {0, 2, 6}},
        {peru::getUTF16Encoding,
         testsupport::units16({0x41, 0xDC00, 0x20AC, 0xD800, 0xD83D, 0xDE00}),
         {0x41, 0x20AC, 0x1F600},
         {0, 4, 8}},
        {peru::getUTF32Encoding, testsupport::units32({0x41, 0x20AC, 0x1F600}), {0x41, 0x20AC, 0x1F600}, {0, 4, 8}},
    };
    for (const Row& row : rows) {
        ICharEncoding* e = row.get();
        SCOPED_TRACE(e->getName());
        const std::int32_t len = size(row.text);
        const auto n = static_cast<std::int32_t>(row.chars.size());
        EXPECT_EQ(e->countChars(row.text.data(), len, 0), n);
        EXPECT_EQ(e->offsetOfChar(row.text.data(), len, 0), 0);
        EXPECT_EQ(e->offsetOfChar(row.text.data(), len, n), len);
        EXPECT_EQ(e->offsetOfChar(row.text.data(), len, n + 1), -1);
        EXPECT_EQ(e->offsetOfChar(row.text.data(), len, -1), -1);

        // Forward: offsets are where each decode started, before damaged units.
        std::vector<std::uint32_t> cps(n + 2);
        // Two slots more than there are characters, so decoding stops because the text ends and
        // offsets[n] exists; -7 marks slots that were not written.
        std::vector<std::int32_t> offsets(n + 2, -7);
        std::int32_t count = -1;
        EXPECT_EQ(e->decodeForward(cps.data(), n + 2, count, row.text.data(), len, 0, offsets.data()), len);
        EXPECT_EQ(count, n);
        EXPECT_EQ(std::vector<std::uint32_t>(cps.begin(), cps.begin() + n), row.chars);
        EXPECT_EQ(offsets[0], 0);
        EXPECT_EQ(offsets[n], len); // the failed last attempt is recorded too
        // With room for no characters the start comes back unchanged, even though 1 lies inside a
        // UTF-16 or UTF-32 unit.
        EXPECT_EQ(e->decodeForward(cps.data(), 0, count, row.text.data(), len, 1, nullptr), 1);
        EXPECT_EQ(count, 0);
        // In the UTF-8 row a damaged byte follows the second character, so both calls must agree
        // on which side of it they stop.
        EXPECT_EQ(e->decodeForward(cps.data(), 2, count, row.text.data(), len, 0, nullptr),
                  e->offsetOfChar(row.text.data(), len, 2));
        EXPECT_EQ(count, 2);

        // Steps from the end of one character to the start of the next. In UTF-8 the first ends at
        // 1 and the next starts at 2; that one ends at 5 and the last starts at 6.
        for (std::int32_t i = 1; i < n; ++i) {
            const std::int32_t after = row.starts[i - 1] + e->charSizeAt(row.text.data(), len, row.starts[i - 1]);
            EXPECT_EQ(e->nextCharStart(row.text.data(), len, after), row.starts[i]);
        }

        if (!e->canDecodeBackward())
            continue;
        // Refilled so that offsets left from the forward run cannot satisfy the backward checks.
        std::fill(offsets.begin(), offsets.end(), -7);
        EXPECT_EQ(e->decodeBackward(cps.data(), n + 2, count, row.text.data(), len, len, offsets.data()), 0);
        EXPECT_EQ(count, n);
        for (std::int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(cps[i], row.chars[n - 1 - i]);
            // Backwards, an offset is the start of the character itself, with the last character
            // first: 6, 2, 0 for UTF-8.
            EXPECT_EQ(offsets[i], row.starts[n - 1 - i]);
        }
        EXPECT_EQ(e->decodeBackward(cps.data(), 1, count, row.text.data(), len, len, nullptr), row.starts[n - 1]);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(e->decodeBackward(cps.data(), 0, count, row.text.data(), len, len, nullptr), len);
        EXPECT_EQ(count, 0);
        std::uint32_t cp = 0;
        EXPECT_EQ(e->decodePrevious(cp, row.text.data(), len, 0), -1);
        EXPECT_EQ(e->previousCharStart(row.text.data(), len, 0), -1);
        EXPECT_EQ(e->previousCharStart(row.text.data(), len, len), row.starts[n - 1]);
    }
}

// measure() takes no length, so its text must contain a zero character; the result is in bytes and
// leaves that zero out.
TEST(CharEncoding, MeasureStopsAtTheEncodingsZeroCharacter)
{
    const Bytes narrow = {0x41, 0xC3, 0xA9, 0x00, 0x42};
    EXPECT_EQ(peru::getUTF8Encoding()->measure(narrow.data()), 3);
    EXPECT_EQ(peru::getLatin1Encoding()->measure(narrow.data()), 3);
    EXPECT_EQ(peru::getCodePageEncoding()->measure(narrow.data()), 3);
    // Both 0x0041 and 0x0100 contain a zero byte, so a search by bytes would stop too early; the
    // zero unit is at byte 4.
    const Bytes wide = testsupport::units16({0x0041, 0x0100, 0x0000, 0x0042});
    EXPECT_EQ(peru::getUTF16Encoding()->measure(wide.data()), 4);
    // 0x00010000 has a zero half, so a search by 16-bit units would stop early as well.
    const Bytes values = testsupport::units32({0x00000100, 0x00010000, 0, 5});
    EXPECT_EQ(peru::getUTF32Encoding()->measure(values.data()), 8);
}

} // namespace
