/*
 * Fixes the rules by which strings are ordered and matched. Comparison goes by code point and
 * yields -1, 0 or 1, its case-ignoring form folds both sides first, and collation goes by UTF-16
 * unit, which gives another order once surrogate pairs occur. The parameterized tables send the
 * same row through string, wide and narrow arguments and through index and position starts, so the
 * overloads have to agree. The later tests mix encodings and check that the encoding of a text
 * affects neither its order nor its equality.
 */
#include <clocale>
#include <string>

#include "string_test_encodings.h"

namespace {

using peru::IString;
using peru::P;
using peru::String;
using peru::StringPosition;

// Adds nothing to its base; it names the suite under which GoogleTest runs the parameterized tests
// below.
class StringCompare : public stringtest::InEncoding
{
};

TEST_P(StringCompare, CompareTableWithEveryArgumentKind)
{
    struct Case
    {
        const char16_t* self;
        const char16_t* text;
        std::int32_t from;
        // Limits how many characters are compared on both sides, with -1 meaning all. "abcdef" and
        // "abcxyz" are equal for 3 characters, but with 4 the "d" sorts before the "x".
        std::int32_t count;
        int expected;
        int ignoringCase;
    };
    // A start beyond the end leaves an empty remainder instead of failing, so "abc" from 5 sorts
    // before "c". "B" and "a" change order when case is ignored, as 0x42 is below 0x61 but "b" is
    // above "a".
    const Case cases[] = {
        {u"abc", u"abd", 0, -1, -1, -1},
        {u"abd", u"abc", 0, -1, 1, 1},
        {u"ab", u"abc", 0, -1, -1, -1},
        {u"abc", u"ab", 0, -1, 1, 1},
        {u"", u"", 0, -1, 0, 0},
        {u"abcdef", u"abcxyz", 0, 3, 0, 0},
        {u"abcdef", u"abcxyz", 0, 4, -1, -1},
        {u"ab", u"abc", 0, 2, 0, 0},
        {u"xAbC", u"abc", 1, -1, -1, 0},
        {u"abc", u"ABC", 0, -1, 1, 0},
        {u"B", u"a", 0, -1, -1, 1},
        {u"abc", u"", 3, -1, 0, 0},
        {u"abc", u"c", 5, -1, -1, -1},
        {u"a\u00E9", u"A\u00C9", 0, -1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(String(c.self).str()) << " / " << String(c.text).str()
                                        << " from " << c.from << " count " << c.count);
        const String self = make(c.self);
        const String text = make(c.text);
        const String latin1 = peru::toLatin1String(String(c.text));
        // Points into the Latin-1 copy, which has to stay alive until the last narrow call of this
        // row.
        const char* narrow = static_cast<const char*>(latin1->data());
        EXPECT_EQ(self->compare(*text.get(), c.from, c.count), c.expected);
        EXPECT_EQ(self->compare(c.text, c.from, c.count), c.expected);
        EXPECT_EQ(self->compare(narrow, self->positionOf(c.from), c.count), c.expected);
        EXPECT_EQ(self->compareIgnoreCase(*text.get(), c.from, c.count), c.ignoringCase);
        EXPECT_EQ(self->compareIgnoreCase(c.text, c.from, c.count), c.ignoringCase);
        EXPECT_EQ(self->compareIgnoreCase(narrow, c.from, c.count), c.ignoringCase);
        // A region match must agree with a comparison result of 0 in each row, including rows
        // where one side is shorter.
        EXPECT_EQ(self->regionMatches(*text.get(), c.from, c.count), c.expected == 0);
        EXPECT_EQ(self->regionMatchesIgnoreCase(c.text, c.from, c.count), c.ignoringCase == 0);
    }
}

TEST_P(StringCompare, PrefixAndSuffixTable)
{
    struct Case
    {
        const char16_t* self;
        const char16_t* text;
        // Applies to the prefix checks; the suffix checks take no start.
        std::int32_t from;
        bool starts;
        bool startsIgnoringCase;
        bool ends;
        bool endsIgnoringCase;
    };
    // An empty text is a prefix at the given start and also a suffix, while a text longer than the
    // string is neither.
    const Case cases[] = {
        {u"abcdef", u"abc", 0, true, true, false, false},
        {u"abcdef", u"cD", 2, false, true, false, false},
        {u"abcdef", u"", 4, true, true, true, true},
        {u"abcdef", u"DEF", 3, false, true, false, true},
        {u"abcdef", u"def", 3, true, true, true, true},
        {u"ab", u"abc", 0, false, false, false, false},
        {u"", u"", 0, true, true, true, true},
        {u"xabc", u"xabc", 0, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << String(c.self).str() << " / " << String(c.text).str());
        const String self = make(c.self);
        const String text = make(c.text);
        const StringPosition from = self->positionOf(c.from);
        EXPECT_EQ(self->startsWith(*text.get(), from), c.starts);
        EXPECT_EQ(self->startsWith(c.text, c.from), c.starts);
        EXPECT_EQ(self->startsWithIgnoreCase(*text.get(), c.from), c.startsIgnoringCase);
        EXPECT_EQ(self->endsWith(*text.get()), c.ends);
        EXPECT_EQ(self->endsWith(c.text), c.ends);
        EXPECT_EQ(self->endsWithIgnoreCase(c.text), c.endsIgnoringCase);
    }
}

TEST_P(StringCompare, RegionMatchBeyondTheEndIsFalseForEveryKind)
{
    const String abc = make(u"abc");
    // One character is left from index 2, so "cd" runs over the end and fails; limiting the count
    // to 1 below compares just the "c".
    EXPECT_FALSE(abc->regionMatches("cd", 2, -1));
    EXPECT_FALSE(abc->regionMatches(u"cd", 2, -1));
    EXPECT_TRUE(abc->regionMatches(u"c", 2, -1));
    EXPECT_TRUE(abc->regionMatches("cd", 2, 1));
}

TEST_P(StringCompare, HashDependsOnlyOnTheCodePoints)
{
    EXPECT_EQ(make(u"")->hashCode(), 0);
    // Literal values catch a change of the hash itself, which comparing two encodings with each
    // other would miss.
    EXPECT_EQ(make(u"a")->hashCode(), 0x61);
    EXPECT_EQ(make(u"AB")->hashCode(), 602);
    EXPECT_EQ(make(u"Zo\u00EB")->hashCode(), String(u"Zo\u00EB")->hashCode());
}

TEST_P(StringCompare, CollationUsesUtf16UnitsEvenUnderAnotherLocale)
{
    const String a = make(u"a");
    const String upperB = make(u"B");
    // 0x61 is above 0x42, so "a" sorts after "B"; with case ignored "a" comes before "b".
    EXPECT_EQ(a->collate(*upperB.get()), 1);
    EXPECT_EQ(a->collate("B"), 1);
    EXPECT_EQ(a->collate(u"B"), 1);
    EXPECT_EQ(a->collateIgnoreCase(*upperB.get()), -1);
    EXPECT_EQ(a->collateIgnoreCase("B"), -1);
    EXPECT_EQ(make(u"abc")->collate(u"abc"), 0);
    EXPECT_EQ(make(u"ab")->collate(u"abc"), -1);

    // A locale whose collation would put "a" before "B" changes nothing.
    const std::string saved = std::setlocale(LC_COLLATE, nullptr);
    // Which locales are installed depends on the machine, so the check is skipped when neither can
    // be set.
    if (std::setlocale(LC_COLLATE, "en_US.UTF-8") || std::setlocale(LC_COLLATE, "C.UTF-8")) {
        EXPECT_EQ(a->collate(*upperB.get()), 1);
        EXPECT_EQ(a->collateIgnoreCase(u"B"), -1);
    }
    // The locale belongs to the whole process, so it has to be put back for later tests. The name
    // was copied into a string because later setlocale calls may overwrite the returned buffer.
    std::setlocale(LC_COLLATE, saved.c_str());
}

STRING_TEST_IN_ENCODINGS(StringCompare);

TEST(StringCompareAcrossEncodings, SupplementaryCharacters)
{
    // U+10000 is above every BMP code point, but its first UTF-16 unit is below U+FFFF's.
    const std::uint32_t utf32[] = {0x10000, 0};
    const String high = String(u"\U00010000");
    const String low = String(u"\uFFFF");
    for (const String& h : {high, peru::toUTF8String(high), String::copyUTF32(utf32)}) {
        EXPECT_EQ(h->compare(*low.get(), 0, -1), 1);
        EXPECT_EQ(h->compare(u"\uFFFF", 0, -1), 1);
        EXPECT_EQ(low->compare(*h.get(), 0, -1), -1);
        // The first unit of the pair is 0xD800, below 0xFFFF, so collation reverses the order that
        // the code points give.
        EXPECT_EQ(h->collate(*low.get()), -1);
    }
}

TEST(StringCompareAcrossEncodings, SharpSFoldsToItself)
{
    const String strasse = peru::toLatin1String(String(u"Stra\u00DFe"));
    // U+00DF is not expanded to "ss", so this spelling stays different even with case ignored.
    EXPECT_NE(strasse->compareIgnoreCase("STRASSE", 0, -1), 0);
    EXPECT_EQ(strasse->compareIgnoreCase(u"STRA\u00DFE", 0, -1), 0);
}

TEST(StringCompareAcrossEncodings, TitleCaseFoldsToLowerCase)
{
    // U+01C5 (Dz with caron, title case) and U+01C4 both fold to U+01C6.
    EXPECT_EQ(String(u"\u01C5")->compareIgnoreCase(u"\u01C4", 0, -1), 0);
    // Without folding the plain code points decide, and 0x1C5 is one above 0x1C4.
    EXPECT_EQ(peru::toUTF8String(String(u"\u01C5"))->compare(u"\u01C4", 0, -1), 1);
}

TEST(StringCompareAcrossEncodings, CompareToOrdersStringsAndOtherObjects)
{
    const String a = String(u"abc");
    const String b = peru::toLatin1String(String(u"abd"));
    EXPECT_EQ(a->compareTo(*b.get()), -1);
    EXPECT_EQ(b->compareTo(*a.get()), 1);
    EXPECT_EQ(a->compareTo(*peru::toUTF8String(a).get()), 0);
    const P<peru::ICharEncoding> other = a->getEncoding();
    // An object that is not a string still gets a non-zero order. Either sign is accepted, so
    // callers must not rely on which comes first.
    const std::int32_t order = a->compareTo(*other);
    EXPECT_TRUE(order == -1 || order == 1);
}

TEST(StringCompareAcrossEncodings, HandleOrderAndEquality)
{
    EXPECT_TRUE(String("B") < String("a"));
    // Equal texts in different encodings are not less than one another, as a sorted container
    // needs.
    EXPECT_FALSE(String("abc") < peru::toWCharString(String("abc")));
    EXPECT_TRUE(String("ab") < String(u"abc"));
    EXPECT_EQ(String("abc"), peru::toUTF8String(String(u"abc")));
    EXPECT_FALSE(String("") == String::null());
}

} // namespace
