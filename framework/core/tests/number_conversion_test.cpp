/*
 * Checks conversions between text and numbers in both directions. The parse functions must use up
 * the whole text or throw, while the scan functions read a leading number and report how many
 * characters it took. Most checks sit in one routine that runs under the process's locale and
 * again under a German one, where the decimal separator is a comma, so that a conversion leaning
 * on the C locale would show up as a failure.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <string>

#include "framework/core/error/error.h"
#include "framework/core/text/number_conversion.h"

namespace {

using peru::String;

struct IntCase
{
    const char* text;
    bool ok;
    // Not looked at when ok is false, as the parse then has to throw.
    std::int64_t value;
};

struct DoubleCase
{
    const char* text;
    bool ok;
    double value;
};

// Each row goes through both parseInt and parseInt64, so accepted values have to fit in 32 bits.
// One sign is allowed, but it needs a digit after it, and blanks on either side are refused.
const IntCase kParseInt[] = {
    {"-12", true, -12}, {"+7", true, 7},   {"0", true, 0},   {"2147483647", true, 2147483647},
    {"12a", false, 0},  {"a12", false, 0}, {"", false, 0},   {"-", false, 0},
    {"+", false, 0},    {" 1", false, 0},  {"1 ", false, 0}, {"--1", false, 0},
};

// The grammar differs from that of strtod: leading blanks, inf, nan and hexadecimal are refused,
// and d works as an exponent mark, so "1d2" is 1 * 10^2 = 100. An exponent mark with no digits
// after it is accepted and ignored, which makes "1e" equal to 1.
const DoubleCase kParseDouble[] = {
    {"1.5", true, 1.5},   {"-.5", true, -0.5}, {"1.", true, 1.0},    {"1e", true, 1.0}, {"1e+3", true, 1000.0},
    {"2E-2", true, 0.02}, {"+3", true, 3.0},   {"1d2", true, 100.0}, {"0", true, 0.0},  {" 1", false, 0},
    {"\t1", false, 0},    {".", false, 0},     {"1,5", false, 0},    {"", false, 0},    {"-", false, 0},
    {"e5", false, 0},     {"1.5x", false, 0},  {"inf", false, 0},    {"nan", false, 0}, {"0x10", false, 0},
};

// The whole table; run once as the process starts and once more under a German thread locale.
void checkNumberTable()
{
    for (const IntCase& c : kParseInt) {
        SCOPED_TRACE(c.text);
        if (c.ok) {
            EXPECT_EQ(peru::parseInt(c.text, 10), c.value);
            EXPECT_EQ(peru::parseInt64(c.text, 10), c.value);
        } else {
            EXPECT_THROW(peru::parseInt(c.text, 10), peru::CParseError);
            EXPECT_THROW(peru::parseInt64(c.text, 10), peru::CParseError);
        }
    }
    for (const DoubleCase& c : kParseDouble) {
        SCOPED_TRACE(c.text);
        if (c.ok)
            EXPECT_DOUBLE_EQ(peru::parseDouble(c.text), c.value);
        else
            EXPECT_THROW(peru::parseDouble(c.text), peru::CParseError);
    }

    // Starts at a value no scan can report, so the first check proves that the count was written.
    std::int32_t count = -1;
    EXPECT_EQ(peru::scanInt("42 apples", &count, 10), 42);
    EXPECT_EQ(count, 2);
    // The sign is part of the count: "-42" takes 3 characters.
    EXPECT_EQ(peru::scanInt("-42x", &count, 10), -42);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(peru::scanUInt("ff", &count, 16), 255u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(peru::scanUInt("FFz", &count, 16), 255u);
    EXPECT_EQ(count, 2);
    // In base 2 the scan stops at the digit 2, leaving the value 1. A null count pointer is
    // allowed.
    EXPECT_EQ(peru::scanUInt("129", nullptr, 2), 1u);
    // 4294967296 is 2^32, one past the 32-bit range; the value wraps to 0 and no error is raised.
    EXPECT_EQ(peru::parseUIntRadix("4294967296", 10), 0u);
    EXPECT_EQ(peru::parseUInt64Radix("18446744073709551615", 10), std::numeric_limits<std::uint64_t>::max());
    // The magnitude is one more than the largest positive 64-bit value, so reading it as a
    // positive number and negating it afterwards would overflow.
    EXPECT_EQ(peru::parseInt64("-9223372036854775808", 10), std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(peru::parseUIntRadix("-1", 10), peru::CParseError);
    EXPECT_THROW(peru::scanUInt("", &count, 10), peru::CParseError);

    EXPECT_DOUBLE_EQ(peru::scanDouble("2.5kg", &count), 2.5);
    EXPECT_EQ(count, 3);
    EXPECT_DOUBLE_EQ(peru::scanDouble("-1.25e2 m", &count), -125.0);
    EXPECT_EQ(count, 7);
    EXPECT_DOUBLE_EQ(peru::scanDouble("1,5", &count), 1.0);
    EXPECT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(peru::scanDouble("7", nullptr), 7.0);

    EXPECT_EQ(peru::doubleToString(0.1), String("0.1"));
    EXPECT_EQ(peru::doubleToString(2.5), String("2.5"));
    EXPECT_EQ(peru::doubleToString(-0.5), String("-0.5"));
    // The text keeps six significant digits, so large values do not survive a round trip: 1234567
    // comes back as 1234570.
    EXPECT_EQ(peru::doubleToString(1234567.0), String("1.23457e+06"));
    EXPECT_DOUBLE_EQ(peru::parseDouble(peru::doubleToString(1234567.0)), 1234570.0);
    EXPECT_EQ(peru::intToString(std::numeric_limits<std::int32_t>::min()), String("-2147483648"));
    EXPECT_EQ(peru::intToString(0), String("0"));
    EXPECT_EQ(peru::int64ToString(std::numeric_limits<std::int64_t>::min()), String("-9223372036854775808"));
}

TEST(NumberConversion, Table)
{
    checkNumberTable();
}

TEST(NumberConversion, TableUnderGermanNumericConventions)
{
    const locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (!german)
        GTEST_SKIP() << "the system has no de_DE.UTF-8 locale";
    // Switches the calling thread alone; setlocale would change the whole process.
    const locale_t previous = uselocale(german);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 1.5);
    // An EXPECT rather than an ASSERT, because an early return here would leave the thread in the
    // German locale for the tests that follow.
    EXPECT_STREQ(probe, "1,5") << "the German conventions are not in effect";
    checkNumberTable();
    // The old locale must be back before the German one is freed, since a locale still in use by a
    // thread may not be freed.
    uselocale(previous);
    freelocale(german);
}

TEST(NumberConversion, ErrorTexts)
{
    try {
        peru::parseInt("x", 10);
        FAIL();
    } catch (const peru::CParseError& e) {
        EXPECT_EQ(e.getType(), String("Parse error"));
        EXPECT_EQ(e.getText(), String("Error parsing integer."));
    }
    try {
        peru::parseDouble("x");
        FAIL();
    } catch (const peru::CParseError& e) {
        EXPECT_EQ(e.getText(), String("Error parsing floating point value."));
    }
}

TEST(NumberConversion, WideAndUtf8Texts)
{
    EXPECT_EQ(peru::parseInt(String(u"-815"), 10), -815);
    EXPECT_DOUBLE_EQ(peru::parseDouble(String(u"0.25")), 0.25);
    // A non-ASCII character ends the number rather than being read as part of it.
    std::int32_t count = 0;
    EXPECT_DOUBLE_EQ(peru::scanDouble(String(std::string("3.5\xC2\xB0")), &count), 3.5);
    EXPECT_EQ(count, 3);
    // U+0661 is a decimal digit in Unicode, but digits outside ASCII are not accepted.
    EXPECT_THROW(peru::parseInt(String(u"1\u0661"), 10), peru::CParseError);
}

} // namespace
