/*
 * Checks the UTF-8 kernels with literal byte sequences, a sweep over the whole code point range
 * and random damaged text. The kernels work on byte offsets: a decoder returns the offset after
 * the character, or the character's start when it walks backwards, and -1 when it finds none.
 * Strict functions judge only the bytes at the given position, while skipping ones go on to the
 * next valid character. Surrogate code points count as ordinary three-byte characters here, but
 * overlong forms and values above 0x10FFFF are refused.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/core/text/utf8_kernels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Utf8Kernels, EncodesEachLengthAndRefusesWhatDoesNotFit)
{
    struct Case
    {
        std::uint32_t cp;
        Bytes bytes;
    };
    const Case cases[] = {
        {0x00, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0x20AC, {0xE2, 0x82, 0xAC}},
        {0xD800, {0xED, 0xA0, 0x80}},
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x10000, {0xF0, 0x90, 0x80, 0x80}},
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
        {0x110000, {}},
        {0xFFFFFFFF, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        // Six bytes hold the start offset 1, the longest sequence of four bytes and one guard byte
        // behind it.
        Bytes buf(6, 0xEE);
        const auto n = static_cast<std::int32_t>(c.bytes.size());
        EXPECT_EQ(peru::utf8EncodedLength(c.cp), n);
        // For 0x20AC the result is 1 + 3 = 4. A code point without an encoding has n = 0, so the
        // position must come back unchanged as 1.
        EXPECT_EQ(peru::utf8Encode(c.cp, buf.data(), 6, 1), 1 + n);
        EXPECT_EQ(Bytes(buf.begin() + 1, buf.begin() + 1 + n), c.bytes);
        EXPECT_EQ(buf[1 + n], 0xEE);
        if (n > 0) {
            // One byte short: nothing written.
            Bytes small(n, 0xEE);
            // For a one-byte character the capacity is 0 here, so a buffer without any room is
            // covered too.
            EXPECT_EQ(peru::utf8Encode(c.cp, small.data(), n - 1, 0), 0);
            EXPECT_EQ(small, Bytes(n, 0xEE));
        }
    }
}

TEST(Utf8Kernels, DecodesValidAndRejectsInvalidSequences)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::int32_t end; // -1: invalid
        std::uint32_t cp;
    };
    // The expected values follow from the payload bits: 0xE0 0xA4 0x85 gives (0x24 << 6) | 0x05 =
    // 0x0905. Each overlong row spells a value that fits a shorter sequence.
    const Case cases[] = {
        {"ascii", {0x41}, 1, 0x41},
        {"two bytes", {0xC3, 0xA9}, 2, 0xE9},
        {"three bytes", {0xE0, 0xA4, 0x85}, 3, 0x0905},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, 4, 0x1F600},
        {"high surrogate", {0xED, 0xA0, 0x80}, 3, 0xD800},
        {"low surrogate", {0xED, 0xBF, 0xBF}, 3, 0xDFFF},
        {"largest", {0xF4, 0x8F, 0xBF, 0xBF}, 4, 0x10FFFF},
        {"trailing byte ignored", {0x41, 0x80}, 1, 0x41},
        {"overlong nul", {0xC0, 0x80}, -1, 0},
        {"overlong two", {0xC1, 0x81}, -1, 0},
        {"overlong three", {0xE0, 0x80, 0x80}, -1, 0},
        {"overlong four", {0xF0, 0x80, 0x80, 0x80}, -1, 0},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, -1, 0},
        {"lone continuation", {0x80}, -1, 0},
        {"cut off", {0xE2, 0x82}, -1, 0},
        {"cut off four", {0xF0, 0x9F, 0x98}, -1, 0},
        {"bad continuation", {0xE2, 0x28, 0xA1}, -1, 0},
        {"five-byte lead", {0xF8, 0x88, 0x80, 0x80, 0x80}, -1, 0},
        {"ff", {0xFF}, -1, 0},
        {"empty", {}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto size = static_cast<std::int32_t>(c.bytes.size());
        std::uint32_t cp = 0;
        EXPECT_EQ(peru::utf8Decode(cp, c.bytes.data(), size, 0), c.end);
        // What a failed decode leaves in cp is not part of the contract, so it is compared only on
        // success.
        if (c.end >= 0) {
            EXPECT_EQ(cp, c.cp);
        }
        // Decoding starts at offset 0, so the length of the sequence equals its end offset.
        EXPECT_EQ(peru::utf8ValidLengthAt(c.bytes.data(), size, 0), c.end);
    }
    // The size bounds the read even when more bytes follow in memory.
    const Bytes euro = {0xE2, 0x82, 0xAC};
    std::uint32_t cp = 0;
    EXPECT_EQ(peru::utf8Decode(cp, euro.data(), 2, 0), -1);
    // A position equal to the size is the end of the text and holds no character.
    EXPECT_EQ(peru::utf8Decode(cp, euro.data(), 3, 3), -1);
}

// The lead byte alone decides the length here. 0xC0 and 0xF7 therefore get a length although no
// valid sequence starts with them; refusing those is left to the decoder.
TEST(Utf8Kernels, SequenceLengthFromLeadByte)
{
    EXPECT_EQ(peru::utf8SequenceLength(0x00), 1);
    EXPECT_EQ(peru::utf8SequenceLength(0x7F), 1);
    EXPECT_EQ(peru::utf8SequenceLength(0x80), -1);
    EXPECT_EQ(peru::utf8SequenceLength(0xBF), -1);
    EXPECT_EQ(peru::utf8SequenceLength(0xC0), 2);
    EXPECT_EQ(peru::utf8SequenceLength(0xDF), 2);
    EXPECT_EQ(peru::utf8SequenceLength(0xE0), 3);
    EXPECT_EQ(peru::utf8SequenceLength(0xF7), 4);
    EXPECT_EQ(peru::utf8SequenceLength(0xF8), -1);
    EXPECT_EQ(peru::utf8SequenceLength(0xFF), -1);
}

TEST(Utf8Kernels, EveryCodePointRoundTrips)
{
    std::uint8_t buf[4];
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        const std::int32_t n = peru::utf8Encode(cp, buf, 4, 0);
        // The start value lies outside the code point range, so a decoder that reports success
        // without writing is noticed.
        std::uint32_t back = 0xFFFFFFFF;
        // The backward decode writes to the same variable, so the value is compared after each
        // direction. A plain condition with FAIL ends the test at the first bad code point instead
        // of reporting up to 1,114,112 of them.
        if (n != peru::utf8EncodedLength(cp) || peru::utf8SequenceLength(buf[0]) != n ||
            peru::utf8Decode(back, buf, 4, 0) != n || back != cp || peru::utf8DecodeBefore(back, buf, n) != 0 ||
            back != cp) {
            FAIL() << "code point " << cp;
        }
    }
}

TEST(Utf8Kernels, ForwardSkippingPassesOverDamagedBytes)
{
    // By offset: 0 is "A", 1 is damaged, 2 is "B", 3 to 5 are U+2080, and 6 is a lead byte whose
    // continuation is cut off.
    const Bytes data = {0x41, 0xFF, 0x42, 0xE2, 0x82, 0x80, 0xC3};
    const auto size = static_cast<std::int32_t>(data.size());
    std::uint32_t cp = 0;
    EXPECT_EQ(peru::utf8DecodeSkipping(cp, data.data(), size, 1), 3);
    EXPECT_EQ(cp, 0x42u);
    EXPECT_EQ(peru::utf8DecodeSkipping(cp, data.data(), size, 3), 6);
    EXPECT_EQ(cp, 0x2080u);
    EXPECT_EQ(peru::utf8DecodeSkipping(cp, data.data(), size, 6), -1);
    EXPECT_EQ(peru::utf8NextValidStart(data.data(), size, 1), 2);
    // Offsets 4 and 5 are continuation bytes and 6 is cut off, so no character starts from here
    // on.
    EXPECT_EQ(peru::utf8NextValidStart(data.data(), size, 4), -1);
    EXPECT_EQ(peru::utf8NextValidStart(data.data(), size, 6), -1);

    const Bytes abc = {0x41, 0xFF, 0x42};
    EXPECT_EQ(peru::utf8SkipChars(abc.data(), 3, 0), 0);
    // The result is the offset right after the last character passed, so the damaged byte at 1 is
    // not skipped yet. It is passed on the way to the second character, which ends at 3.
    EXPECT_EQ(peru::utf8SkipChars(abc.data(), 3, 1), 1);
    EXPECT_EQ(peru::utf8SkipChars(abc.data(), 3, 2), 3);
    EXPECT_EQ(peru::utf8SkipChars(abc.data(), 3, 3), -1);
}

TEST(Utf8Kernels, BackwardDecoding)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::int32_t pos;
        // Start of the character that ends exactly at pos, or -1 if the bytes before pos do not
        // form one.
        std::int32_t strictStart;  // utf8DecodeBefore
        std::int32_t lenientStart; // utf8DecodeBeforeSkipping and utf8LastValidStart
        std::uint32_t lenientCp;
    };
    // In "inside the euro" pos 3 leaves only 0xE2 0x82 before it. The strict decoder gives up, and
    // the lenient one goes back past both bytes to the "A" at 0.
    const Case cases[] = {
        {"euro at end", {0x41, 0xE2, 0x82, 0xAC}, 4, 1, 1, 0x20AC},
        {"inside the euro", {0x41, 0xE2, 0x82, 0xAC}, 3, -1, 0, 0x41},
        {"after ascii", {0x41, 0xE2, 0x82, 0xAC}, 1, 0, 0, 0x41},
        {"at start", {0x41}, 0, -1, -1, 0},
        {"stray continuation after ascii", {0x41, 0x80}, 2, -1, 0, 0x41},
        {"stray continuation after sequence", {0xE2, 0x82, 0xAC, 0x80}, 4, -1, 0, 0x20AC},
        {"overlong before", {0x42, 0xC0, 0x80}, 3, -1, 0, 0x42},
        {"only continuations", {0x80, 0x80}, 2, -1, -1, 0},
        {"surrogate", {0xED, 0xA0, 0x80}, 3, 0, 0, 0xD800},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, 4, 0, 0, 0x1F600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t cp = 0;
        EXPECT_EQ(peru::utf8DecodeBefore(cp, c.bytes.data(), c.pos), c.strictStart);
        // When the strict decoder succeeds, both must find the same character, so one expected
        // value serves for both.
        if (c.strictStart >= 0) {
            EXPECT_EQ(cp, c.lenientCp);
        }
        // Cleared so that a value left by the strict decoder cannot pass for the lenient one's
        // result.
        cp = 0;
        EXPECT_EQ(peru::utf8DecodeBeforeSkipping(cp, c.bytes.data(), c.pos), c.lenientStart);
        if (c.lenientStart >= 0) {
            EXPECT_EQ(cp, c.lenientCp);
        }
        EXPECT_EQ(peru::utf8LastValidStart(c.bytes.data(), c.pos), c.lenientStart);
    }
}

// Walking a damaged text backwards must find exactly the characters the forward walk finds.
TEST(Utf8Kernels, BackwardWalkMatchesForwardWalkOnDamagedText)
{
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a reported
    // round number leads to the same text on every run.
    std::mt19937 random(20130417);
    // Whole characters are mixed with fragments, and neighbours may join: 0xED 0xA0 followed by
    // the piece 0x80 becomes the valid sequence for U+D800.
    const std::uint8_t pieces[][4] = {
        {0x41},       {0xC3, 0xA9}, {0xE2, 0x82, 0xAC}, {0xF0, 0x9F, 0x98, 0x80}, {0x80}, {0xC0},
        {0xED, 0xA0}, {0xFF},       {0xF4, 0x90, 0x80}};
    // The rows are padded with zeros to four bytes. Without the true lengths the padding would be
    // copied as extra NUL characters.
    const int pieceLengths[] = {1, 2, 3, 4, 1, 1, 2, 1, 3};
    for (int round = 0; round < 200; ++round) {
        Bytes data;
        for (int i = 0; i < 20; ++i) {
            const auto k = random() % 9;
            data.insert(data.end(), pieces[k], pieces[k] + pieceLengths[k]);
        }
        const auto size = static_cast<std::int32_t>(data.size());
        std::vector<std::pair<std::int32_t, std::uint32_t>> forward, backward;
        std::uint32_t cp = 0;
        // The condition moves pos to the next valid start and the body moves it behind that
        // character, so each pass makes progress until -1 ends the loop.
        for (std::int32_t pos = 0; (pos = peru::utf8NextValidStart(data.data(), size, pos)) >= 0;) {
            const std::int32_t start = pos;
            pos = peru::utf8Decode(cp, data.data(), size, pos);
            forward.emplace_back(start, cp);
        }
        // The start of the character found becomes the next upper bound. Each entry goes to the
        // front, so both lists end up in ascending order.
        for (std::int32_t pos = size; (pos = peru::utf8DecodeBeforeSkipping(cp, data.data(), pos)) >= 0;)
            backward.emplace(backward.begin(), pos, cp);
        ASSERT_EQ(forward, backward) << "round " << round;
    }
}

} // namespace
