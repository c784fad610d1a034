/*
 * Pins down how text becomes numbers and how numbers are forced into range. The checked parsers
 * take a whole text or give an empty optional, while the leading-integer parser reads as far as it
 * can and saturates. The functions in number_rule take numbers that are already parsed and clamp
 * them, wrap them, replace them with a fallback or refuse them. Most tests walk a table of inputs
 * and expected results, and print the input on failure so that the row can be found.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>

#include "framework/core/text/checked_number.h"

namespace checked_number_test {

using peru::toCheckedDouble;
using peru::toCheckedInt32;
using peru::toCheckedInt64;
using peru::toCheckedUInt32;
using peru::toCheckedUInt64;
using peru::toLeadingInt32;
namespace rule = peru::number_rule;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An empty value means that the text must be refused. The 64-bit type lets one table type hold
// both int32 limits without a narrowing literal.
struct IntCase
{
    const char* text;
    std::optional<std::int64_t> value;
};

// Blanks around the number and a single plus sign are accepted. Anything left over, such as the
// "a" in "12a", refuses the whole text, and 2147483648 is refused rather than clamped because it
// is one above the int32 maximum.
TEST(CheckedNumberTest, Int32TakesTheWholeTextInRangeOnly)
{
    const IntCase cases[] = {
        {"12", 12},
        {" -12 ", -12},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const IntCase& c : cases) {
        const std::optional<std::int32_t> got = toCheckedInt32(c.text);
        // ASSERT leaves the test on a mismatch, so the dereference of c.value below is reached
        // only when both sides hold a value.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (got) {
            EXPECT_EQ(*got, *c.value) << '"' << c.text << '"';
        }
    }
}

// Parsing stops at the first character that does not fit, so "12px" gives 12, and text without
// digits gives 0. Out-of-range values stick to the nearest int32 limit, where the checked form
// would refuse them.
TEST(CheckedNumberTest, LeadingIntReadsLikeAtoiButSaturates)
{
    const IntCase cases[] = {
        {"12px", 12},
        {"  -7", -7},
        {"+3x", 3},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999999", 2147483647},
        {"-2147483648", -2147483648LL},
        {"-99999999999999999999999", -2147483648LL},
    };
    // Each row of this table holds a value, since this parser has no refusal to report; that makes
    // the dereference valid.
    for (const IntCase& c : cases)
        EXPECT_EQ(toLeadingInt32(c.text), *c.value) << '"' << c.text << '"';
}

TEST(CheckedNumberTest, UnsignedAndRadixForms)
{
    EXPECT_EQ(toCheckedUInt32("ff", 16), 255u);
    EXPECT_EQ(toCheckedUInt32("FFFFFFFF", 16), 0xFFFFFFFFu);
    // Nine hex digits, 2 to the power of 32, is the first value that no longer fits into 32 bits.
    EXPECT_FALSE(toCheckedUInt32("100000000", 16));
    // A minus sign is refused instead of wrapping round to 4294967295.
    EXPECT_FALSE(toCheckedUInt32("-1"));
    EXPECT_EQ(toCheckedUInt64("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(toCheckedUInt64("99999999999999999999999", 16));
    EXPECT_EQ(toCheckedInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(toCheckedInt64("9223372036854775808"));
    // A radix must lie between 2 and 36; outside that range the digit "1" is refused too.
    EXPECT_FALSE(toCheckedInt32("1", 1));
    EXPECT_FALSE(toCheckedInt32("1", 37));
}

struct DoubleCase
{
    const char* text;
    std::optional<double> value;
};

// Overflow such as 1e400 is refused rather than returned as infinity, and the spelled-out forms of
// nan and infinity are refused too. Hexadecimal floats, a decimal comma and an exponent without
// digits before it do not count as numbers.
TEST(CheckedNumberTest, DoubleIsFiniteAndWhole)
{
    const DoubleCase cases[] = {
        {"1.5", 1.5},
        {" -0.25", -0.25},
        {"+3", 3.0},
        {"1e12", 1e12},
        {"1E-3", 0.001},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"1,5", std::nullopt},
        {"1.5s", std::nullopt},
        {"", std::nullopt},
        {"0x1p3", std::nullopt},
        {"+-1", std::nullopt},
        {"e5", std::nullopt},
    };
    for (const DoubleCase& c : cases) {
        const std::optional<double> got = toCheckedDouble(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.value) << '"' << c.text << '"';
        }
    }
}

TEST(CheckedNumberTest, DoubleIgnoresTheProcessLocale)
{
    // A null argument only queries the current name. A later setlocale call may overwrite the
    // returned buffer, hence the copy into a string.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // German writes a decimal comma, so a parser that followed the locale would swap the two
    // results below. Where that locale is not installed, the checks run under "C".
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(toCheckedDouble("2.5"), 2.5);
    EXPECT_FALSE(toCheckedDouble("2,5"));
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

struct RuleCase
{
    double in;
    double expected;
};

// Finite values that are too long are clamped to the maximum, while negative, NaN and infinite
// ones give the fallback, here 30. So 1.7e308 becomes the maximum but infinity becomes 30.
TEST(CheckedNumberTest, DurationsKeepRangeClampLongAndRefuseTheRest)
{
    const RuleCase cases[] = {
        {0, 0},
        {4.5, 4.5},
        {rule::kMaxItemSeconds, rule::kMaxItemSeconds},
        {1e12, rule::kMaxItemSeconds},
        {1.7e308, rule::kMaxItemSeconds},
        {-5, 30},
        {kNaN, 30},
        {kInf, 30},
        {-kInf, 30},
    };
    for (const RuleCase& c : cases)
        EXPECT_EQ(rule::duration(c.in, 30), c.expected) << c.in;
    EXPECT_EQ(rule::timePosition(1e12, -1), rule::kMaxTimeSeconds);
    EXPECT_EQ(rule::timePosition(3600, -1), 3600);
    EXPECT_EQ(rule::timePosition(-2, -1), -1);
    EXPECT_EQ(rule::timePosition(kNaN, -1), -1);
}

// Degrees end up in the range from 0 up to but not including 360: -90 gives 270, and 1e13 leaves a
// remainder of 280. Input that is not finite gives 0.
TEST(CheckedNumberTest, AnglesWrapAtOnceWhateverTheirSize)
{
    const RuleCase degrees[] = {
        {0, 0},    {90, 90},     {359, 359},  {360, 0},  {370, 10}, {-90, 270},
        {-360, 0}, {720.5, 0.5}, {1e13, 280}, {kNaN, 0}, {kInf, 0}, {-kInf, 0},
    };
    for (const RuleCase& c : degrees)
        EXPECT_NEAR(rule::degrees(c.in), c.expected, 1e-9) << c.in;
    // The tiny negative value is the awkward one: adding 360 to -1e-300 rounds to exactly 360,
    // which lies outside the range.
    for (const double big : {1e20, 1e308, -1e308, -1e-300}) {
        const double wrapped = rule::degrees(big);
        EXPECT_GE(wrapped, 0) << big;
        EXPECT_LT(wrapped, 360) << big;
    }

    // Radians use a half-open range too, but centred on zero and closed at the top: -pi becomes
    // pi, and 3*pi/2 becomes -pi/2.
    constexpr double pi = std::numbers::pi;
    const RuleCase radians[] = {
        {0, 0}, {pi / 2, pi / 2}, {pi, pi}, {-pi, pi}, {3 * pi / 2, -pi / 2}, {2 * pi, 0}, {kNaN, 0}, {kInf, 0},
    };
    for (const RuleCase& c : radians)
        EXPECT_NEAR(rule::radians(c.in), c.expected, 1e-9) << c.in;
    for (const double big : {1e20, -1e20, 1e308}) {
        const double wrapped = rule::radians(big);
        EXPECT_GT(wrapped, -pi) << big;
        EXPECT_LE(wrapped, pi) << big;
    }
}

// Extents keep their sign and are clamped on both sides, and only non-finite input gives the
// fallback. Counts and colour channels are clamped, with a negative limit giving a count of 0. An
// index is never clamped: one outside the list, or any index into an empty list, gives no value.
TEST(CheckedNumberTest, ExtentsCountsIndexesAndColours)
{
    EXPECT_EQ(rule::extent(12.5, 0), 12.5);
    EXPECT_EQ(rule::extent(-3, 0), -3);
    EXPECT_EQ(rule::extent(1e300, 0), rule::kMaxExtent);
    EXPECT_EQ(rule::extent(-1e300, 0), -rule::kMaxExtent);
    EXPECT_EQ(rule::extent(kNaN, 7), 7);
    EXPECT_EQ(rule::extent(-kInf, 7), 7);

    EXPECT_EQ(rule::count(5, 10), 5);
    EXPECT_EQ(rule::count(-5, 10), 0);
    EXPECT_EQ(rule::count(std::numeric_limits<std::int64_t>::max(), 10), 10);
    EXPECT_EQ(rule::count(5, -1), 0);

    EXPECT_EQ(rule::index(0, 3), 0);
    EXPECT_EQ(rule::index(2, 3), 2);
    EXPECT_FALSE(rule::index(3, 3));
    EXPECT_FALSE(rule::index(-1, 3));
    EXPECT_FALSE(rule::index(0, 0));

    EXPECT_EQ(rule::colourChannel(0), 0);
    EXPECT_EQ(rule::colourChannel(128), 128);
    EXPECT_EQ(rule::colourChannel(255), 255);
    EXPECT_EQ(rule::colourChannel(256), 255);
    EXPECT_EQ(rule::colourChannel(-1), 0);
    EXPECT_EQ(rule::colourChannel(std::numeric_limits<std::int64_t>::min()), 0);
}

// Font sizes drop their fraction, so 12.7 gives 12, and large finite sizes are clamped; zero,
// negative and non-finite ones give the fallback of 9. For autosave, 0 is a valid result and
// negative input ends there.
TEST(CheckedNumberTest, FontSizesAutosaveAndVersions)
{
    EXPECT_EQ(rule::fontPoints(12, 9), 12);
    EXPECT_EQ(rule::fontPoints(12.7, 9), 12);
    EXPECT_EQ(rule::fontPoints(rule::kMaxFontPoints, 9), rule::kMaxFontPoints);
    EXPECT_EQ(rule::fontPoints(2147483647.0, 9), rule::kMaxFontPoints);
    EXPECT_EQ(rule::fontPoints(kInf, 9), 9);
    EXPECT_EQ(rule::fontPoints(0, 9), 9);
    EXPECT_EQ(rule::fontPoints(-4, 9), 9);
    EXPECT_EQ(rule::fontPoints(kNaN, 9), 9);
    EXPECT_EQ(rule::fontPoints(-kInf, 9), 9);

    EXPECT_EQ(rule::autosaveMinutes(10), 10);
    EXPECT_EQ(rule::autosaveMinutes(0), 0);
    EXPECT_EQ(rule::autosaveMinutes(-3), 0);
    EXPECT_EQ(rule::autosaveMinutes(std::numeric_limits<std::int32_t>::max()), rule::kMaxAutosaveMinutes);
    // The timer's interval in milliseconds stays inside an int.
    EXPECT_LE(std::int64_t(rule::kMaxAutosaveMinutes) * 60000, std::numeric_limits<std::int32_t>::max());

    EXPECT_EQ(rule::versionOrOrder(2), 2);
    EXPECT_EQ(rule::versionOrOrder(0), 0);
    EXPECT_FALSE(rule::versionOrOrder(-1));
    // Two to the power of 40 does not fit into 32 bits; it must be refused, not cut down to its
    // low bits, which are 0.
    EXPECT_FALSE(rule::versionOrOrder(std::int64_t(1) << 40));
}

} // namespace checked_number_test
