/*
 * Checks the printf-like formatter CStringFormat from the outside: the constructor takes a
 * pattern, the arguments are pushed in the order in which the fields need them, and getResult()
 * hands back the text. Most patterns run through one table and one helper. Separate tests cover
 * the thread's locale, the encoding of the result, lone surrogates and the errors, including
 * whether a fault shows up in the constructor, in a push or only in getResult().
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <locale.h>
#include <string>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/text/char_encoding.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/string_format.h"

namespace {

using peru::CStringFormat;
using peru::String;

// One argument of a case: an integer (signed or not) or a text.
struct Arg
{
    enum Kind { Signed, Unsigned, Text } kind;
    // Unsigned arguments are kept here too, as the same 64 bits; kind tells format() how they are
    // to be read.
    std::int64_t value = 0;
    const char16_t* text = nullptr;
};

Arg s(std::int64_t v)
{
    return {Arg::Signed, v, nullptr};
}
Arg u(std::uint64_t v)
{
    // Above INT64_MAX the stored number turns negative: UINT64_MAX becomes -1. No bit is lost, and
    // as format() pushes it with false for signed, %d still prints 18446744073709551615.
    return {Arg::Unsigned, static_cast<std::int64_t>(v), nullptr};
}
Arg t(const char16_t* text)
{
    return {Arg::Text, 0, text};
}

String format(const char16_t* pattern, const std::vector<Arg>& args)
{
    // The order of the pushes matters because a star in the pattern takes an argument of its own
    // ahead of the value: for %*d, s(4) sets the width and s(7) is the number, which gives three
    // spaces and a 7.
    CStringFormat f(pattern);
    for (const Arg& a : args) {
        if (a.kind == Arg::Text)
            f.pushString(a.text);
        else
            f.pushInt(a.value, a.kind == Arg::Signed);
    }
    return f.getResult();
}

struct FormatCase
{
    const char16_t* pattern;
    std::vector<Arg> args;
    const char16_t* expected;
};

// Several rows expect something other than C's printf gives, so its rules are no guide when a row
// fails. A minus sign does not count towards the width: %5d with -42 gives three spaces and -42,
// six characters in all. The 0x prefix does count: %#06X with 255 gives 0X00FF. Zero keeps its
// prefix with %#x, and the width -3 taken from a star neither pads nor aligns.
TEST(StringFormat, Table)
{
    // The pushed flag, not the conversion letter, decides the sign of a decimal number: %u with
    // s(-1) gives -1. %x shows all 64 bits, so -1 becomes sixteen f digits. For texts, the 0 flag
    // pads with zeros even on the right, as in ab000, and the text cut by %5.1s stays unpadded.
    const FormatCase cases[] = {
        {u"%d%%", {s(5)}, u"5%"},
        {u"100%%", {}, u"100%"},
        {u"plain text", {}, u"plain text"},
        {u"", {}, u""},
        {u"%05d", {s(-42)}, u"-00042"},
        {u"%5d", {s(-42)}, u"   -42"},
        {u"%-5d|", {s(42)}, u"42   |"},
        {u"%+d", {s(7)}, u"+7"},
        {u"% d", {s(7)}, u" 7"},
        {u"%+u", {u(7)}, u"7"},
        {u"%#x", {s(255)}, u"0xff"},
        {u"%#06X", {s(255)}, u"0X00FF"},
        {u"%#x", {s(0)}, u"0x0"},
        {u"%#o", {s(8)}, u"010"},
        {u"%.0d", {s(0)}, u""},
        {u"%.3d", {s(7)}, u"007"},
        {u"%x", {s(-1)}, u"ffffffffffffffff"},
        {u"%X", {u(0xABCDEF)}, u"ABCDEF"},
        {u"%u", {s(-1)}, u"-1"},
        {u"%d", {u(UINT64_MAX)}, u"18446744073709551615"},
        {u"%d", {s(INT64_MIN)}, u"-9223372036854775808"},
        {u"%*d", {s(4), s(7)}, u"   7"},
        {u"%*d", {s(-3), s(7)}, u"7"},
        {u"%.*d", {s(3), s(7)}, u"007"},
        {u"%5s", {t(u"ab")}, u"   ab"},
        {u"%-5s|", {t(u"ab")}, u"ab   |"},
        {u"%05s", {t(u"ab")}, u"000ab"},
        {u"%-05s", {t(u"ab")}, u"ab000"},
        {u"%.1s", {t(u"ab")}, u"a"},
        {u"%5.1s", {t(u"ab")}, u"a"},
        {u"%*s", {s(3), t(u"\u00e9")}, u"  \u00e9"},
        {u"%s and %s", {t(u"\U0001F600"), t(u"")}, u"\U0001F600 and "},
        {u"%c", {s(65)}, u"A"},
        {u"%3c", {s(65)}, u"  A"},
        {u"%c", {s(0x263A)}, u"\u263A"},
        {u"%-3c|", {s(0x263A)}, u"\u263A  |"},
        {u"%I64d %lld %hd %zu %ls", {s(1), s(2), s(3), u(4), t(u"x")}, u"1 2 3 4 x"},
        {u"%f", {s(2)}, u"2.000000"},
        {u"%.2f", {s(-1)}, u"-1.00"},
        {u"%g", {u(1234567)}, u"1.23457e+06"},
        {u"%08.3f|%-8.1e|", {s(3), s(12345)}, u"0003.000|1.2e+04 |"},
        {u"\u00e4%d\u00f6", {s(1)}, u"\u00e41\u00f6"},
    };
    for (const FormatCase& c : cases) {
        // Names the pattern in a failure message, since the rows share one check.
        SCOPED_TRACE(String(c.pattern).str());
        EXPECT_EQ(format(c.pattern, c.args).str(), String(c.expected).str());
    }
}

TEST(StringFormat, FloatFieldsIgnoreTheThreadLocale)
{
    // German uses a decimal comma, so number formatting that followed the thread's locale would
    // give 2,0 here.
    const locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (!german)
        GTEST_SKIP() << "the system has no de_DE.UTF-8 locale";
    const locale_t previous = uselocale(german);
    CStringFormat f(u"%.1f %e");
    f.pushInt(2, true);
    f.pushInt(-3, true);
    const String result = f.getResult();
    // Put back before the handle is freed, as a locale still in use must not be freed, and before
    // the check, so that a failure can't leave the thread in German.
    uselocale(previous);
    freelocale(german);
    EXPECT_EQ(result.str(), "2.0 -3.000000e+00");
}

TEST(StringFormat, ResultIsWideWhateverTheInputs)
{
    CStringFormat f("latin-1 %s");
    // Three UTF-8 bytes that form one character, U+263A. Widening them byte by byte would give
    // three wrong characters.
    f.pushString(String(std::string("utf-8 \xE2\x98\xBA")));
    const String result = f.getResult();
    EXPECT_EQ(result->getEncodingId(), peru::kUTF16EncodingId);
    EXPECT_EQ(result.str(), "latin-1 utf-8 \xE2\x98\xBA");
    EXPECT_EQ(f.toString(), result);
}

// The code points of a String, walked with its own positions.
std::vector<std::uint32_t> codePoints(const String& text)
{
    std::vector<std::uint32_t> out;
    peru::StringPosition pos = peru::StringPosition::start();
    // length() counts characters, not UTF-16 units, and nextChar() moves pos on by one character,
    // so the count and the position stay in step.
    for (std::int32_t i = 0; i < text.length(); ++i)
        out.push_back(text->nextChar(pos));
    return out;
}

TEST(StringFormat, SurrogateCodePointsStayWholeCharacters)
{
    // "x", U+D800, U+DC00, "y" in UTF-8: two lone surrogates, which must not pair up.
    const char bytes[] = "x\xED\xA0\x80\xED\xB0\x80y";
    CStringFormat text(u"%s|");
    // The minus one leaves out the terminating zero. The 8 bytes left make four characters: 1 + 3
    // + 3 + 1.
    text.pushString(String::fromUTF8(bytes, sizeof bytes - 1));
    const String fromText = text.getResult();
    // Four characters and the bar. Had the surrogates been joined into U+10000, the length would
    // be 4.
    EXPECT_EQ(fromText.length(), 5);
    EXPECT_EQ(codePoints(fromText), (std::vector<std::uint32_t>{'x', 0xD800, 0xDC00, 'y', '|'}));

    CStringFormat character(u"<%c>");
    character.pushInt(0xD800, false);
    EXPECT_EQ(codePoints(character.getResult()), (std::vector<std::uint32_t>{'<', 0xD800, '>'}));

    // A character outside the BMP is one character, and the result is the same String each time.
    for (const char16_t* pattern : {u"%s!", u"\U0001F600%s"}) {
        CStringFormat wide(pattern);
        wide.pushString(u"\U0001F601");
        const String first = wide.getResult();
        // Two characters, although the first pattern's result fills three UTF-16 units and the
        // second's four.
        EXPECT_EQ(first.length(), 2);
        EXPECT_EQ(first->getEncodingId(), peru::kUTF16EncodingId);
        EXPECT_EQ(first.get(), wide.getResult().get());
        EXPECT_EQ(first.get(), wide.toString().get());
    }
    EXPECT_EQ(fromText.get(), text.getResult().get());
}

// The message the error carries, to tell the errors apart.
template <class Error, class Action> std::string failure(Action action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.getText().str();
    }
    // Contains none of the expected messages, so a missing throw fails the check.
    return "no error";
}

bool mentions(const std::string& text, const char* message)
{
    return text.find(message) != std::string::npos;
}

TEST(StringFormat, Errors)
{
    const char* invalid = "CStringFormat: invalid format string.";
    const char* mismatch = "CStringFormat: argument does not match the field's format specification.";
    using peru::CInvalidArgError;

    // The constructor already reads as far as the first field, so a fault there needs no push to
    // appear.
    EXPECT_TRUE(mentions(failure<CInvalidArgError>([] { CStringFormat f(u"100%"); }), invalid));
    EXPECT_TRUE(mentions(failure<CInvalidArgError>([] { CStringFormat f(u"%I32d"); }), invalid));
    EXPECT_TRUE(mentions(failure<CInvalidArgError>([] { CStringFormat f(u"%q"); }), invalid));
    EXPECT_TRUE(mentions(failure<CInvalidArgError>([] { CStringFormat f(u"% -+#0 d"); }),
                         "CStringFormat: too many field flags specified."));
    // Five different flags are accepted; the second space in the pattern above is the sixth and
    // one too many.
    EXPECT_EQ(failure<CInvalidArgError>([] { CStringFormat f(u"% -+#0d"); }), "no error");

    // A bad later field is found by the push that completes the field before it.
    EXPECT_TRUE(mentions(failure<CInvalidArgError>([] {
                             CStringFormat f(u"%d %y");
                             f.pushInt(1, true);
                         }),
                         invalid));

    EXPECT_TRUE(mentions(failure<CInvalidArgError>([] {
                             CStringFormat f(u"%s");
                             f.pushInt(1, true);
                         }),
                         mismatch));
    EXPECT_TRUE(mentions(failure<CInvalidArgError>([] {
                             CStringFormat f(u"%d");
                             f.pushString(u"x");
                         }),
                         mismatch));
    EXPECT_TRUE(mentions(failure<CInvalidArgError>([] {
                             CStringFormat f(u"%d");
                             f.pushInt(1, true);
                             f.pushInt(2, true);
                         }),
                         mismatch));
    // A text pushed where a star waits for a number gets a message of its own, not the general
    // mismatch, even though the field itself is %s.
    EXPECT_TRUE(mentions(failure<CInvalidArgError>([] {
                             CStringFormat f(u"%*s");
                             f.pushString(u"x");
                         }),
                         "CStringFormat: expected integer value (field width)."));
    EXPECT_TRUE(mentions(failure<CInvalidArgError>([] {
                             CStringFormat f(u"%.*s");
                             f.pushString(u"x");
                         }),
                         "CStringFormat: expected integer value (field precision)."));

    const char* notAll = "CStringFormat: not all parameters have been pushed in yet.";
    // Too few arguments raise a different error type from wrong ones, and only when the result is
    // asked for.
    EXPECT_TRUE(mentions(failure<peru::CInvalidObjectStateError>([] {
                             CStringFormat f(u"%d %d");
                             f.pushInt(1, true);
                             f.getResult();
                         }),
                         notAll));
    EXPECT_TRUE(mentions(failure<peru::CInvalidObjectStateError>([] {
                             CStringFormat f(u"%*d");
                             f.getResult();
                         }),
                         notAll));
}

} // namespace
