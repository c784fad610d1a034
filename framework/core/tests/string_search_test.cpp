/*
 * Checks searching and counting in strings, for whole texts, single characters, lists of texts and
 * sets of characters, with and without regard to case. The TEST_P tests run once per encoding
 * parameter: make builds the strings from UTF-16 literals, and results are compared with positions
 * computed by the searched string itself, since byte offsets depend on the encoding. List and set
 * searches also report which entry matched. The last two tests fix the encoding themselves, to
 * cover a code page that cannot be read backwards and text with surrogate pairs.
 */
#include "string_test_encodings.h"

namespace {

using peru::CharRange;
using peru::IString;
using peru::String;
using peru::StringPosition;
using peru::TextList;

class StringSearch : public stringtest::InEncoding
{
protected:
    // The position of character index i, checked against the string's own offsets.
    StringPosition at(const String& s, std::int32_t i) const
    {
        // An expected index of -1 in the tables stands for no match.
        return i < 0 ? StringPosition::none() : s->positionOf(i);
    }
};

TEST_P(StringSearch, FindAndFindLastTable)
{
    struct Case
    {
        const char16_t* self;
        const char16_t* text;
        std::int32_t from;
        std::int32_t first;   // find, case-sensitive
        std::int32_t firstIc; // findIgnoreCase
        std::int32_t last;    // findLast from `from`
        std::int32_t lastIc;
    };
    // For backward searches, from limits where a match may begin, not where it ends: in "aaaa"
    // from 0, "aa" is found at 0. In "aaab", "aab" begins at 1, so the backward search from 0
    // misses it. The forward search in that row fails at 0 on the third character and must try
    // again at 1, not after the characters already compared.
    const Case cases[] = {
        {u"aaab", u"aab", 0, 1, 1, -1, -1},
        {u"aaaa", u"aa", -1, -1, -1, 2, 2},
        {u"aaaa", u"aa", 0, 0, 0, 0, 0},
        {u"aaaa", u"a", 1, 1, 1, 1, 1},
        {u"abc", u"abcd", 0, -1, -1, -1, -1},
        {u"", u"x", 0, -1, -1, -1, -1},
        {u"xAbab", u"ab", 0, 3, 1, -1, -1},
        {u"xAbab", u"ab", -1, -1, -1, 3, 3},
        {u"\u00E9t\u00C9", u"\u00E9", 1, -1, 2, 0, 0},
        {u"abc", u"c", 2, 2, 2, 2, 2},
        {u"abc", u"x", 0, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << String(c.self).str() << " / " << String(c.text).str() << " from " << c.from);
        const String self = make(c.self);
        const String text = make(c.text);
        const StringPosition from = c.from < 0 ? StringPosition::none() : self->positionOf(c.from);
        // Rows that start at none skip the forward searches, so their first and firstIc values are
        // not compared. Forward searches from none are checked in the next test.
        if (c.from >= 0) {
            EXPECT_EQ(self->find(*text.get(), from), at(self, c.first));
            EXPECT_EQ(self->find(c.text, c.from), at(self, c.first));
            EXPECT_EQ(self->findIgnoreCase(*text.get(), c.from), at(self, c.firstIc));
            EXPECT_EQ(self->findIgnoreCase(c.text, from), at(self, c.firstIc));
        }
        // Across these calls the text is given as a string object or a literal, and the start as a
        // position or an index; a start of -1 means the same as none.
        EXPECT_EQ(self->findLast(*text.get(), from), at(self, c.last));
        EXPECT_EQ(self->findLast(c.text, c.from), at(self, c.last));
        EXPECT_EQ(self->findLastIgnoreCase(*text.get(), c.from), at(self, c.lastIc));
    }
}

TEST_P(StringSearch, EmptyTextsAndPlacesOutsideTheString)
{
    const String abc = make(u"abc");
    // An empty text matches wherever the search starts, here at 2. From none a forward search has
    // no place left to look, so even the empty text is not found.
    EXPECT_EQ(abc->find("", 2), abc->positionOf(2));
    EXPECT_EQ(abc->find(u"", StringPosition::none()), StringPosition::none());
    EXPECT_EQ(abc->find("a", StringPosition::none()), StringPosition::none());
    EXPECT_EQ(abc->findChar('a', StringPosition::none()), StringPosition::none());
    EXPECT_EQ(abc->find("a", 7), StringPosition::none());
    EXPECT_EQ(abc->find(u"a", 7), StringPosition::none());
    // The end offset is taken from byteLength because three characters take more bytes in some
    // encodings than in others. Searching backwards, the empty text matches behind the last
    // character.
    const StringPosition end{3, abc->byteLength()};
    EXPECT_EQ(abc->findLast("", -1), end);
    EXPECT_EQ(abc->findLast(u"", 1), abc->positionOf(1));
}

TEST_P(StringSearch, CharactersForwardAndBackward)
{
    const String s = make(u"a\u00E9bA\u00C9b");
    EXPECT_EQ(s->findChar(0xE9, 0), s->positionOf(1));
    EXPECT_EQ(s->findChar(0xE9, 2), StringPosition::none());
    EXPECT_EQ(s->findCharIgnoreCase(0xE9, 2), s->positionOf(4));
    EXPECT_EQ(s->findLastChar('b', -1), s->positionOf(5));
    // The b at 5 lies after the start index 4, so the one at 2 is the last that counts.
    EXPECT_EQ(s->findLastChar('b', 4), s->positionOf(2));
    EXPECT_EQ(s->findLastChar('a', s->positionOf(5)), s->positionOf(0));
    EXPECT_EQ(s->findLastCharIgnoreCase('a', 5), s->positionOf(3));
    EXPECT_EQ(s->findLastChar('z', -1), StringPosition::none());
}

TEST_P(StringSearch, ListsAndSetsReportWhichEntryMatched)
{
    const String xab = make(u"xab");
    const char* narrow[] = {"b", "ab", nullptr};
    TextList<const char*> list{narrow, -1};
    // -2 is neither an entry index nor the -1 that reports no match, so a which left unwritten
    // would show.
    std::int32_t which = -2;
    // The earliest place in the string wins, not the first entry: "ab" matches at 1 and "b" only
    // at 2, so which is 1.
    EXPECT_EQ(xab->findAny(list, 0, &which), xab->positionOf(1));
    EXPECT_EQ(which, 1);
    EXPECT_EQ(list.count, 2);

    // The array has no closing null pointer, so its count must be given. Both entries match at 1,
    // and such a tie goes to the lower index.
    const char16_t* wide[] = {u"ab", u"a"};
    TextList<const char16_t*> tie{wide, 2};
    EXPECT_EQ(xab->findAny(tie, StringPosition::start(), &which), xab->positionOf(1));
    EXPECT_EQ(which, 0);

    // The list holds plain pointers, so upperB has to stay alive as long as objects is used.
    const String upperB = make(u"B");
    const IString* strings[] = {upperB.get()};
    TextList<const IString*> objects{strings, 1};
    EXPECT_EQ(xab->findAny(objects, 0, &which), StringPosition::none());
    EXPECT_EQ(which, -1);
    EXPECT_EQ(xab->findAnyIgnoreCase(objects, 0, &which), xab->positionOf(2));
    EXPECT_EQ(which, 0);

    const String abab = make(u"abab");
    const char* last[] = {"b", "ab"};
    TextList<const char*> lastList{last, 2};
    // Backwards, the entry that begins furthest right wins. From the end that is "b" at 3; from 2
    // that b is out of reach, and "ab" at 2 beats "b" at 1.
    EXPECT_EQ(abab->findLastAny(lastList, -1, &which), abab->positionOf(3));
    EXPECT_EQ(which, 0);
    EXPECT_EQ(abab->findLastAny(lastList, 2, &which), abab->positionOf(2));
    EXPECT_EQ(which, 1);

    const String s = make(u"a;b,c");
    CharRange<char> narrowSet{",;", -1};
    // which is the index within the set. The semicolon comes first in the string but second in the
    // set, so the result is 1.
    EXPECT_EQ(s->findFirstOf(narrowSet, 0, &which), s->positionOf(1));
    EXPECT_EQ(which, 1);
    EXPECT_EQ(narrowSet.count, 2);
    CharRange<char16_t> wideSet{u",;", 2};
    EXPECT_EQ(s->findLastOf(wideSet, -1, &which), s->positionOf(3));
    EXPECT_EQ(which, 0);
    const std::uint32_t points[] = {'C', 'B'};
    CharRange<std::uint32_t> pointSet{points, 2};
    EXPECT_EQ(s->findFirstOf(pointSet, 0, &which), StringPosition::none());
    EXPECT_EQ(which, -1);
    EXPECT_EQ(s->findFirstOfIgnoreCase(pointSet, 0, &which), s->positionOf(2));
    EXPECT_EQ(which, 1);
    // From 3 the c at index 4 is out of reach, which leaves the b at 2.
    EXPECT_EQ(s->findLastOfIgnoreCase(pointSet, 3, &which), s->positionOf(2));
    EXPECT_EQ(which, 1);
}

TEST_P(StringSearch, CountTable)
{
    struct Case
    {
        const char16_t* self;
        const char16_t* text;
        std::int32_t count;
        std::int32_t countIc;
    };
    // Matches do not overlap: "aaaa" holds "aa" at 0 and at 2, which makes 2 and not 3.
    const Case cases[] = {
        {u"aaaa", u"aa", 2, 2}, {u"aAa", u"A", 1, 3},
        {u"abc", u"x", 0, 0},   {u"abc", u"", 0, 0}, // an empty text would never advance
        {u"", u"", 0, 0},       {u"\u00E9\u00C9", u"\u00C9", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << String(c.self).str() << " / " << String(c.text).str());
        const String self = make(c.self);
        const String text = make(c.text);
        EXPECT_EQ(self->count(*text.get()), c.count);
        EXPECT_EQ(self->count(c.text), c.count);
        EXPECT_EQ(self->countIgnoreCase(*text.get()), c.countIc);
        EXPECT_EQ(self->countIgnoreCase(c.text), c.countIc);
    }
    // The cast makes the argument a code point rather than a char.
    EXPECT_EQ(make(u"aAa")->count(std::uint32_t('a')), 2);
    EXPECT_EQ(make(u"aAa")->countIgnoreCase(std::uint32_t('A')), 3);
}

TEST_P(StringSearch, CountAnySkipsEmptyEntries)
{
    const String s = make(u"a,b;;c");
    // The empty entry contributes nothing; the comma and the two semicolons make 3.
    const char* entries[] = {"", ";", ","};
    TextList<const char*> list{entries, 3};
    EXPECT_EQ(s->countAny(list), 3);
    const char* onlyEmpty[] = {""};
    TextList<const char*> empty{onlyEmpty, 1};
    EXPECT_EQ(s->countAny(empty), 0);
    // Without regard to case, "A" matches at 0 and "B;" at 2.
    const char16_t* upper[] = {u"A", u"B;"};
    TextList<const char16_t*> ic{upper, 2};
    EXPECT_EQ(s->countAny(ic), 0);
    EXPECT_EQ(s->countAnyIgnoreCase(ic), 2);
    CharRange<char> set{",;", -1};
    EXPECT_EQ(s->countOf(set), 3);
    CharRange<char16_t> letters{u"AC", -1};
    EXPECT_EQ(s->countOf(letters), 0);
    EXPECT_EQ(s->countOfIgnoreCase(letters), 2);
}

STRING_TEST_IN_ENCODINGS(StringSearch);

TEST(StringSearchCodePage, BackwardSearchesScanForwards)
{
    // The code page cannot be read backwards; the backward searches must still work.
    const String s = peru::toCPString(String(u"xa\u00E9a"));
    // The searches below only exercise the forward scan if this holds, so the test stops here
    // otherwise.
    ASSERT_FALSE(s->canStepBack());
    EXPECT_EQ(s->findLastChar('a', -1), s->positionOf(3));
    EXPECT_EQ(s->findLastChar('a', 2), s->positionOf(1));
    CharRange<char16_t> set{u"\u00C9x", -1};
    std::int32_t which = -2;
    EXPECT_EQ(s->findLastOfIgnoreCase(set, -1, &which), s->positionOf(2));
    EXPECT_EQ(which, 0);
    EXPECT_EQ(s->findLast("a", -1), s->positionOf(3));
}

TEST(StringSearchCodePage, SupplementaryCharactersCountAsOne)
{
    // Each pair counts as one character, so b has index 2 although it is the fourth unit.
    const String s = String(u"a\U0001F600b\U0001F600");
    EXPECT_EQ(s->find(u"b", 0).charIndex, 2);
    EXPECT_EQ(s->findLastChar(0x1F600, -1).charIndex, 3);
    EXPECT_EQ(peru::toUTF8String(s)->count(u"\U0001F600"), 2);
}

} // namespace
