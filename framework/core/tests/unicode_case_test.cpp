/*
 * Checks the decoder for run-length packed 16-bit values and the lookups for case mappings and
 * general categories. The decoder tests feed it byte streams together with the number of entries
 * expected, and a stream that yields more or fewer is refused. The lookup tests take code points
 * from within the tables, at their edges and far beyond, where a mapping returns its input and a
 * category is 0x00.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/text/unicode_case.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(UnicodeRunLength, DecodesHandMadeStreams)
{
    struct Case
    {
        const char* what;
        Bytes stream;
        int valueBytes;
        std::vector<std::uint16_t> expected;
    };
    std::vector<std::uint16_t> long65(65, 7);
    std::vector<std::uint16_t> mixed = {1, 9, 9, 9, 2};
    mixed.insert(mixed.end(), 300, 0x7F);
    std::vector<std::uint16_t> deltas = {0x1234, 0x7FFF, 0x7FFF, 0x0001};
    // A first byte below 0x80 starts a literal. From 0xC0 on it is a short run of (byte & 0x3F) +
    // 1 entries, so 0xC2 repeats its value three times. From 0x80 to 0xBF it heads a long run of
    // (byte & 0x3F) * 256 + next byte + 65 entries, so 0x80, 235 gives 300. A one-byte value of
    // 0x80 or more would read as a header, hence the run of one for 0xF0.
    const Case cases[] = {
        {"literals", {0x05, 0x00, 0x7F}, 1, {5, 0, 0x7F}},
        {"short run", {0xC2, 0x09}, 1, {9, 9, 9}},
        {"run of one with a high value", {0xC0, 0xF0}, 1, {0xF0}},
        {"longest short run", {0xFF, 0x03}, 1, std::vector<std::uint16_t>(64, 3)},
        {"shortest long run", {0x80, 0x00, 0x07}, 1, long65},
        {"mixed", {0x01, 0xC2, 0x09, 0x02, 0x80, 235, 0x7F}, 1, mixed},
        {"two-byte values big-endian", {0x12, 0x34, 0xC1, 0x7F, 0xFF, 0x00, 0x01}, 2, deltas},
        {"empty", {}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One entry more than needed gives the empty case a real buffer; it is dropped again
        // because vector equality compares sizes too.
        std::vector<std::uint16_t> out(c.expected.size() + 1, 0xEEEE);
        EXPECT_TRUE(
            peru::decodeRunLength(c.stream.data(), c.stream.size(), c.valueBytes, out.data(), c.expected.size()));
        out.pop_back();
        EXPECT_EQ(out, c.expected);
    }

    // The longest long run: 0x3F * 256 + 0xFF + 65 entries.
    const Bytes longest = {0xBF, 0xFF, 0x04};
    std::vector<std::uint16_t> out(16448);
    EXPECT_TRUE(peru::decodeRunLength(longest.data(), longest.size(), 1, out.data(), out.size()));
    EXPECT_EQ(out.back(), 4);
}

TEST(UnicodeRunLength, RejectsDamagedStreams)
{
    struct Case
    {
        const char* what;
        Bytes stream;
        int valueBytes;
        std::size_t expectedCount;
    };
    // The counts leave one fault to decide the result: 0x01, 0x80 needs at least 1 + 65 entries
    // and the count is 66, so what fails is the missing length byte.
    const Case cases[] = {
        {"ends inside a long header", {0x01, 0x80}, 1, 66}, {"ends before a run's value", {0xC2}, 1, 3},
        {"ends inside a two-byte value", {0x12}, 2, 1},     {"ends inside a run's two-byte value", {0xC1, 0x12}, 2, 2},
        {"run exceeds the count", {0xC3, 0x01}, 1, 3},      {"literal exceeds the count", {0x01, 0x02}, 1, 1},
        {"ends short of the count", {0xC1, 0x01}, 1, 3},    {"empty but entries expected", {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The spare entries keep a write just past the count within the vector; what a refused
        // stream leaves there is not checked.
        std::vector<std::uint16_t> out(c.expectedCount + 8);
        EXPECT_FALSE(
            peru::decodeRunLength(c.stream.data(), c.stream.size(), c.valueBytes, out.data(), c.expectedCount));
    }
}

TEST(UnicodeCase, TablesCoverTheRepertoire)
{
    // The limit is one past the last code point covered: 0x2FA1D still has a category below,
    // 0x2FA1E has none.
    EXPECT_EQ(peru::unicodeTableLimit(), 0x2FA1Eu);
}

TEST(UnicodeCase, SimpleMappings)
{
    struct Case
    {
        std::uint32_t c, lower, upper, title;
    };
    // Mappings need not reverse: 0x03C2 goes up to 0x03A3, which comes down to 0x03C3. Title case
    // differs from upper case for characters such as 0x01C4, whose title form is 0x01C5.
    const Case cases[] = {
        {'A', 'a', 'A', 'A'},
        {'a', 'a', 'A', 'A'},
        {'1', '1', '1', '1'},
        {0x00DF, 0x00DF, 0x00DF, 0x00DF}, // sharp s has no simple upper case
        {0x00FF, 0x00FF, 0x0178, 0x0178},
        {0x0130, 0x0069, 0x0130, 0x0130}, // dotted capital I
        {0x0131, 0x0131, 0x0049, 0x0049}, // dotless small i
        {0x01C4, 0x01C6, 0x01C4, 0x01C5},
        {0x01C5, 0x01C6, 0x01C4, 0x01C5},
        {0x01C6, 0x01C6, 0x01C4, 0x01C5},
        {0x03A3, 0x03C3, 0x03A3, 0x03A3},
        {0x03C2, 0x03C2, 0x03A3, 0x03A3}, // final sigma
        {0x0410, 0x0430, 0x0410, 0x0410},
        {0x1F80, 0x1F80, 0x1F88, 0x1F88},
        {0x212A, 0x006B, 0x212A, 0x212A}, // Kelvin sign
        {0x2126, 0x03C9, 0x2126, 0x2126}, // Ohm sign
        {0xFF21, 0xFF41, 0xFF21, 0xFF21},
        {0x10400, 0x10428, 0x10400, 0x10400}, // Deseret
        {0x10428, 0x10428, 0x10400, 0x10400},
        // Added after 4.0, or mapped only to characters added later: no mapping.
        {0x0237, 0x0237, 0x0237, 0x0237},
        {0x2C00, 0x2C00, 0x2C00, 0x2C00},
        {0x1E9E, 0x1E9E, 0x1E9E, 0x1E9E},
        {0x0180, 0x0180, 0x0180, 0x0180},
        {0x0250, 0x0250, 0x0250, 0x0250},
        // Outside the table.
        {0x2FA1E, 0x2FA1E, 0x2FA1E, 0x2FA1E},
        {0x10FFFF, 0x10FFFF, 0x10FFFF, 0x10FFFF},
        {0x80000000, 0x80000000, 0x80000000, 0x80000000},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << c.c);
        EXPECT_EQ(peru::unicodeToLower(c.c), c.lower);
        EXPECT_EQ(peru::unicodeToUpper(c.c), c.upper);
        EXPECT_EQ(peru::unicodeToTitle(c.c), c.title);
    }
}

TEST(UnicodeCase, GeneralCategories)
{
    struct Case
    {
        std::uint32_t c;
        std::uint8_t category;
    };
    // The high hex digit groups the categories, 1 for letters, 2 for marks, 3 for numbers, and the
    // low digit divides the group, as 0x11 for upper and 0x12 for lower case. 0x4E01 inside a
    // range reads 0x00 just like the unassigned 0x0378, so this value alone cannot tell them
    // apart.
    const Case cases[] = {
        {'A', 0x11},
        {'a', 0x12},
        {'0', 0x31},
        {' ', 0x61},
        {0x0000, 0x71},
        {0x00AD, 0x72},
        {0x01C5, 0x13},
        {0x02B0, 0x14},
        {0x0300, 0x21},
        {0x20AC, 0x52},
        {'+', 0x51},
        {'_', 0x41},
        {'-', 0x42},
        {'(', 0x43},
        {')', 0x44},
        {0x00AB, 0x45},
        {0x00BB, 0x46},
        {'^', 0x53},
        {0x00A9, 0x50},
        {0x2028, 0x62},
        {0x2029, 0x63},
        {0x2160, 0x30},
        {0x00B2, 0x30},
        {0x0903, 0x22},
        {0x20DD, 0x23},
        // Ranges carry their category only at their ends; they end where 4.0 ended them.
        {0x4E00, 0x10},
        {0x4E01, 0x00},
        {0x9FA5, 0x10},
        {0x9FA6, 0x00},
        {0x3400, 0x10},
        {0x4DB5, 0x10},
        {0xAC00, 0x10},
        {0xD7A3, 0x10},
        {0xD800, 0x73},
        {0xD801, 0x00},
        {0xDFFF, 0x73},
        {0xE000, 0x74},
        {0xF8FF, 0x74},
        {0x20000, 0x10},
        {0x2A6D6, 0x10},
        {0x2A6D7, 0x00},
        {0x2FA1D, 0x10},
        {0x0237, 0x00},
        {0x0378, 0x00},
        {0x2FA1E, 0x00},
        {0xFFFFFFFF, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << c.c);
        EXPECT_EQ(peru::unicodeCategory(c.c), c.category);
    }
}

} // namespace
