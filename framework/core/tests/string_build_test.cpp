/*
 * Checks the operations that build a new string out of an existing one: replacing a range,
 * replacing matches of texts, characters or character sets, changing case and appending. The
 * parameterized tests repeat their tables for the encodings the fixture supplies, pass arguments
 * as string objects and as raw pointers, and compare results by text. Most calls write to an out
 * handle that the next call overwrites, and a replacement that finds no match puts the receiver
 * itself there. The tests at the end fix one encoding at a time to show what happens when a result
 * does not fit it: Latin-1 writes "?", while the code page gives way to UTF-8.
 */
#include "string_test_encodings.h"

namespace {

using peru::CharRange;
using peru::IString;
using peru::P;
using peru::String;
using peru::StringPosition;
using peru::TextList;

// GoogleTest groups parameterized tests by fixture class, so this empty subclass gives the tests
// here a suite of their own, which the macro after them sets up.
class StringBuild : public stringtest::InEncoding
{
};

TEST_P(StringBuild, ReplaceRangeTable)
{
    struct Case
    {
        const char16_t* text;
        std::int32_t from;
        // Number of characters to remove: -1 runs to the end of the text, so "abcd" from 1 keeps
        // just "a", and 0 inserts without removing.
        std::int32_t count;
        const char16_t* inserted;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"abcd", 1, -1, u"XY", u"aXY"},
        {u"abcd", 1, 0, u"XY", u"aXYbcd"},
        {u"abcd", 0, 4, u"", u""},
        {u"abcd", 4, 0, u"\u00E9", u"abcd\u00E9"},
        {u"abcd", 2, 99, u"Z", u"abZ"}, // a count past the end is clamped
        {u"\u00E9\u00E9\u00E9", 1, 1, u"-", u"\u00E9-\u00E9"},
        {u"", 0, -1, u"x", u"x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << String(c.text).str() << " at " << c.from << " count " << c.count);
        const String s = make(c.text);
        const String inserted = make(c.inserted);
        // Narrow arguments are read as Latin-1, so the inserted text is converted first. This
        // handle must outlive the raw pointer taken from it below.
        const String latin1 = peru::toLatin1String(String(c.inserted));
        P<IString> out;
        s->replaceRange(out, c.from, c.count, *inserted.get());
        EXPECT_EQ(String(out), String(c.expected));
        EXPECT_EQ(out->getEncodingId(), s->getEncodingId());
        EXPECT_TRUE(out->isNullTerminated());
        // A range replacement yields a new object in these cases, unlike the calls further down
        // that find nothing to replace.
        EXPECT_NE(out.get(), s.get());
        // The same edit with a position in place of the character index and a wide pointer in
        // place of the string object must give the same text.
        s->replaceRange(out, s->positionOf(c.from), c.count, c.inserted);
        EXPECT_EQ(String(out), String(c.expected));
        s->replaceRange(out, c.from, c.count, static_cast<const char*>(latin1->data()));
        EXPECT_EQ(String(out), String(c.expected));
        // Length counts characters, so U+00E9 adds one even in UTF-8, where it takes two bytes.
        EXPECT_EQ(out->length(), String(c.expected).length());
    }
}

TEST_P(StringBuild, ReplaceAllTable)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* what;
        const char16_t* with;
        const char16_t* expected;
        const char16_t* ignoringCase;
    };
    // Matches are taken from the left and do not overlap: "aaaaa" holds "aa" at 0 and 2, and the
    // last "a" is left over, hence "bba".
    const Case cases[] = {
        {u"aaaaa", u"aa", u"b", u"bba", u"bba"},
        {u"abAbab", u"AB", u"x", u"abAbab", u"xxx"},
        {u"a.b.c", u".", u"\u00E9\u00E9", u"a\u00E9\u00E9b\u00E9\u00E9c", u"a\u00E9\u00E9b\u00E9\u00E9c"},
        {u"abc", u"abc", u"", u"", u""},
        {u"\u00C9t\u00E9", u"\u00E9", u"e", u"\u00C9te", u"ete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << String(c.text).str() << ": " << String(c.what).str());
        const String s = make(c.text);
        const String what = make(c.what);
        const String with = make(c.with);
        P<IString> out;
        s->replaceAll(out, *what.get(), *with.get());
        EXPECT_EQ(String(out), String(c.expected));
        EXPECT_EQ(out->getEncodingId(), s->getEncodingId());
        EXPECT_EQ(out->length(), String(c.expected).length());
        s->replaceAll(out, c.what, c.with);
        EXPECT_EQ(String(out), String(c.expected));
        s->replaceAllIgnoreCase(out, *what.get(), *with.get());
        EXPECT_EQ(String(out), String(c.ignoringCase));
        s->replaceAllIgnoreCase(out, c.what, c.with);
        EXPECT_EQ(String(out), String(c.ignoringCase));
    }
}

TEST_P(StringBuild, NothingToReplaceReturnsTheSameObject)
{
    const String s = make(u"abc");
    P<IString> out;
    s->replaceAll(out, "z", "y");
    // Comparing pointers instead of texts shows that no copy was built.
    EXPECT_EQ(out.get(), s.get());
    s->replaceAll(out, "", "y"); // an empty text would never advance
    EXPECT_EQ(out.get(), s.get());
    s->replaceAll(out, u"", u"y");
    EXPECT_EQ(out.get(), s.get());
    s->replaceAll(out, std::uint32_t('z'), std::uint32_t('y'));
    EXPECT_EQ(out.get(), s.get());
    const char* onlyEmpty[] = {""};
    TextList<const char*> empty{onlyEmpty, 1};
    // A list holding nothing but an empty text counts as nothing to find.
    s->replaceAny(out, empty, "y");
    EXPECT_EQ(out.get(), s.get());
}

TEST_P(StringBuild, ReplaceCharactersListsAndSets)
{
    const String s = make(u"a-b_c-d");
    P<IString> out;
    // The replacement may be wider than what it replaces: "-" takes one byte in UTF-8 and U+00E9
    // takes two, so the result can need more room than the source.
    s->replaceAll(out, std::uint32_t('-'), std::uint32_t(0xE9));
    EXPECT_EQ(String(out), String(u"a\u00E9b_c\u00E9d"));
    make(u"aAa")->replaceAllIgnoreCase(out, std::uint32_t('a'), std::uint32_t('x'));
    EXPECT_EQ(String(out), String("xxx"));

    const char* entries[] = {"", "-", "b_", nullptr};
    TextList<const char*> list{entries, -1};
    // "-" matches at 1, "b_" as a whole at 2 and "-" again at 5, so three pieces turn into "+".
    s->replaceAny(out, list, "+");
    EXPECT_EQ(String(out), String("a++c+d")); // the empty entry never matches
    // The count of -1 has been resolved to the entries before the null pointer, the empty one
    // included.
    EXPECT_EQ(list.count, 3);
    const char16_t* upper[] = {u"B_", u"D"};
    TextList<const char16_t*> wide{upper, 2};
    s->replaceAnyIgnoreCase(out, wide, u"#");
    EXPECT_EQ(String(out), String("a-#c-#"));
    const String star = make(u"*");
    const IString* strings[] = {star.get()};
    TextList<const IString*> objects{strings, 1};
    make(u"*a*")->replaceAny(out, objects, *make(u"").get());
    EXPECT_EQ(String(out), String("a"));

    CharRange<char> set{"-_", -1};
    // Characters of a set match one by one, so "_" is replaced on its own here, whereas the list
    // above needed "b_" together.
    s->replaceAnyOf(out, set, *make(u"..").get());
    EXPECT_EQ(String(out), String("a..b..c..d"));
    CharRange<char16_t> letters{u"AC", -1};
    s->replaceAnyOfIgnoreCase(out, letters, std::uint32_t('?'));
    EXPECT_EQ(String(out), String("?-b_?-d"));
    // With case respected, neither "A" nor "C" occurs in the text, so the receiver comes back.
    s->replaceAnyOf(out, letters, std::uint32_t('?'));
    EXPECT_EQ(out.get(), s.get());
}

TEST_P(StringBuild, CaseConversionTable)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* lower;
        const char16_t* upper;
    };
    // Case mapping here is one character to one character: U+00DF stays as it is in upper case
    // instead of becoming "SS", so the length does not change.
    const Case cases[] = {
        {u"Stra\u00DFe", u"stra\u00DFe", u"STRA\u00DFE"},
        {u"\u00C9t\u00E9 42", u"\u00E9t\u00E9 42", u"\u00C9T\u00C9 42"},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).str());
        const String s = make(c.text);
        P<IString> out;
        s->toLowerCase(out);
        EXPECT_EQ(String(out), String(c.lower));
        EXPECT_EQ(out->getEncodingId(), s->getEncodingId());
        s->toUpperCase(out);
        EXPECT_EQ(String(out), String(c.upper));
        EXPECT_EQ(s.toLowerCase(), String(c.lower));
    }
    const String lower = make(u"abc");
    // Text that is already in lower case comes back as the same object, not as an equal copy.
    EXPECT_EQ(lower.toLowerCase().get(), lower.get());
    P<IString> out;
    make(u"")->toUpperCase(out);
    EXPECT_TRUE(out->isEmpty());
}

TEST_P(StringBuild, HandleOperations)
{
    const String s = make(u"one two two");
    String out;
    s.replaceTo(out, String("two"), make(u"2"));
    EXPECT_EQ(out, String("one 2 2"));
    s.replaceCStringTo(out, "one", "1");
    EXPECT_EQ(out, String("1 two two"));
    s.replaceWideTo(out, u"o", u"0");
    EXPECT_EQ(out, String("0ne tw0 tw0"));
    // The first "two" starts at character 4; the calls below reuse this position, which stays
    // valid because s itself is not changed.
    const StringPosition two = s->find("two", 0);
    s.replaceRangeTo(out, two, 3, String("2"));
    EXPECT_EQ(out, String("one 2 two"));
    s.replaceRangeWideTo(out, two, -1, u"\u00E9");
    EXPECT_EQ(out, String(u"one \u00E9"));
    // A count of 0 removes nothing, so the text is inserted in front of the first "two".
    EXPECT_EQ(s.replaceAt(two, 0, "\r\n "), String("one \r\n two two"));
    // The receiver still reads as it did at the start, because the calls above wrote to out or
    // returned a new handle.
    EXPECT_EQ(s, String("one two two"));
    EXPECT_TRUE(s.startsWithCString("two", two));
    EXPECT_FALSE(s.startsWithCString("two", StringPosition::start()));
    // The end position is exclusive: characters 4 up to 7 give "two".
    EXPECT_EQ(s.subStringAt(two, s->positionOf(7)), String("two"));
}

STRING_TEST_IN_ENCODINGS(StringBuild);

TEST(StringBuildEncodings, Latin1WritesAQuestionMarkForWhatItCannotHold)
{
    const String latin1 = peru::toLatin1String(String("ab"));
    // U+0100 lies just past the Latin-1 range, which ends at U+00FF. The result keeps the encoding
    // of the left operand and loses the character.
    const String joined = latin1 + u"\u0100";
    EXPECT_EQ(joined->getEncodingId(), peru::kLatin1EncodingId);
    EXPECT_EQ(joined, String("ab?"));
    P<IString> out;
    // The upper case of U+00FF is U+0178, so a character that Latin-1 holds can still map to one
    // that it cannot.
    peru::toLatin1String(String(u"\u00FF"))->toUpperCase(out);
    EXPECT_EQ(out->getEncodingId(), peru::kLatin1EncodingId);
    EXPECT_EQ(String(out), String("?"));
}

TEST(StringBuildEncodings, CodePageFallsBackToUtf8WhenAnInsertDoesNotFit)
{
    const String cp = peru::toCPString(String(u"\u00E9"));
    ASSERT_EQ(cp->getEncodingId(), peru::kCodePageEncodingId);
    const String joined = cp + u"\u0100";
    EXPECT_EQ(joined->getEncodingId(), peru::kUTF8EncodingId);
    EXPECT_EQ(joined, String(u"\u00E9\u0100"));
    // Both characters take two bytes in UTF-8, so the text has been converted as a whole and not
    // just the added part.
    EXPECT_EQ(joined->byteLength(), 4);

    const String cpText = peru::toCPString(String(u"\u00E9x\u00E9"));
    P<IString> out;
    // The kept characters on both sides of the range must be re-encoded as well, since their code
    // page bytes would not be valid UTF-8.
    cpText->replaceRange(out, cpText->positionOf(1), 1, u"\u0100");
    EXPECT_EQ(out->getEncodingId(), peru::kUTF8EncodingId);
    EXPECT_EQ(String(out), String(u"\u00E9\u0100\u00E9"));
    cpText->replaceAll(out, u"x", u"\u4E2D");
    EXPECT_EQ(out->getEncodingId(), peru::kUTF8EncodingId);
    EXPECT_EQ(String(out), String(u"\u00E9\u4E2D\u00E9"));
    EXPECT_EQ(out->length(), 3);
    // A replacement that fits keeps the code page, so the switch depends on the characters
    // inserted and not on the wide argument type.
    cpText->replaceAll(out, u"x", u"y");
    EXPECT_EQ(out->getEncodingId(), peru::kCodePageEncodingId);
    CharRange<char> set{"x", -1};
    // Replacing by character set takes the same way out to UTF-8 as replacing by text.
    cpText->replaceAnyOf(out, set, std::uint32_t(0x100));
    EXPECT_EQ(String(out), String(u"\u00E9\u0100\u00E9"));
}

TEST(StringBuildEncodings, CodePageCaseConversionFallsBackToUtf8)
{
    // The upper case of U+00FF and U+00B5 lies outside the code page.
    const String cp = peru::toCPString(String(u"a\u00FF\u00B5"));
    P<IString> out;
    cp->toUpperCase(out);
    EXPECT_EQ(out->getEncodingId(), peru::kUTF8EncodingId);
    EXPECT_EQ(String(out), String(u"A\u0178\u039C"));
    EXPECT_EQ(out->length(), 3);
    // Both characters have lower-case forms inside the code page, so no switch takes place.
    peru::toCPString(String(u"\u00C9a"))->toLowerCase(out);
    EXPECT_EQ(out->getEncodingId(), peru::kCodePageEncodingId);
    EXPECT_EQ(String(out), String(u"\u00E9a"));
}

TEST(StringBuildEncodings, CaseMappingsBeyondLatin1)
{
    P<IString> out;
    // U+01C5 is a title-case letter, neither upper nor lower case, and still has a lower-case
    // form.
    String(u"\u01C5")->toLowerCase(out);
    EXPECT_EQ(String(out), String(u"\u01C6"));
    // U+10400 is already upper case and stays, while the Cyrillic letters around it change.
    peru::toUTF8String(String(u"\u0434\u0430 \U00010400"))->toUpperCase(out);
    EXPECT_EQ(String(out), String(u"\u0414\u0410 \U00010400"));
    // The mapping must work on whole code points: taken as two UTF-16 halves, U+10400 would have
    // no lower-case form.
    peru::toUTF8String(String(u"\U00010400"))->toLowerCase(out);
    EXPECT_EQ(String(out), String(u"\U00010428"));
}

} // namespace
