/*
 * Checks cutting strings into substrings, tokens and trimmed parts, and compares the results by
 * content with literals. The token tests share one loop, which keeps calling a nextToken variant
 * on the same StringPosition; each call returns the text up to the next delimiter and moves the
 * position on, until a null string reports the end. An empty token is therefore a real result and
 * must stay distinct from null. The TEST_P tests run once per encoding parameter, and the last
 * test covers a code page string.
 */
#include <vector>

#include "string_test_encodings.h"

namespace {

using peru::CharRange;
using peru::IString;
using peru::P;
using peru::String;
using peru::StringPosition;
using peru::TextList;

// TEST_P takes the suite name from the class, so these tests need a class of their own although it
// adds nothing to the base.
class StringSlice : public stringtest::InEncoding
{
};

// Every token until the null string; `limit` stops a loop that would not end.
template <class Next> std::vector<String> tokens(Next&& next, int limit = 10)
{
    // Each round starts with a fresh token. The call that returns null is made as well, so a
    // lambda that records something per call records one entry more than there are tokens.
    std::vector<String> out;
    for (;;) {
        P<IString> token;
        next(token);
        const String t(std::move(token));
        if (t.isNull() || static_cast<int>(out.size()) == limit)
            return out;
        out.push_back(t);
    }
}

std::vector<String> texts(std::initializer_list<const char16_t*> list)
{
    std::vector<String> out;
    for (const char16_t* t : list)
        out.emplace_back(t);
    return out;
}

TEST_P(StringSlice, SubStringIsASliceThatOutlivesItsSource)
{
    String slice;
    String inner;
    {
        String source = make(u"pr\u00E9fix-body");
        // The slice leaves out the p, and inner takes indices 1 to 4 of the slice, as the end
        // index 5 is exclusive. Both are read after source has left its scope, so neither may
        // depend on that variable still existing.
        slice = source.subStringAt(source->positionOf(1), StringPosition::none());
        inner = slice.subString(1, 5);
        EXPECT_EQ(source.subString(0, source.length()), source);
        EXPECT_EQ(slice->getEncodingId(), source->getEncodingId());
    }
    EXPECT_EQ(slice, String(u"r\u00E9fix-body"));
    EXPECT_EQ(inner, String(u"\u00E9fix"));
    EXPECT_FALSE(slice->isNull());
    EXPECT_FALSE(inner->isNullTerminated());
    // In the original text inner is followed by "-body" and not by a terminator, so
    // toNullTerminated has to deliver a different object with the same content.
    P<IString> terminated;
    inner->toNullTerminated(terminated);
    EXPECT_NE(terminated.get(), inner.get());
    EXPECT_TRUE(terminated->isNullTerminated());
    EXPECT_EQ(String(terminated), inner);
}

TEST_P(StringSlice, IndicesAreClamped)
{
    const String s = make(u"abcd");
    // A negative start counts as 0 and an end past the text as 4. An end before the start gives an
    // empty string, which is still not null.
    EXPECT_EQ(s.subString(-3, 2), String("ab"));
    EXPECT_EQ(s.subString(2, 99), String("cd"));
    EXPECT_EQ(s.subString(3, 1), String(""));
    EXPECT_EQ(s.subString(9, 12), String(""));
    EXPECT_FALSE(s.subString(3, 1).isNull());
}

TEST_P(StringSlice, TokenTable)
{
    struct Case
    {
        const char16_t* text;
        std::vector<String> expected;
    };
    // Every delimiter separates two tokens, so n delimiters give n + 1 tokens: "a," ends with an
    // empty one, and the empty text is itself one empty token.
    const Case cases[] = {
        {u"a,,b", texts({u"a", u"", u"b"})},
        {u"a,", texts({u"a", u""})},
        {u"", texts({u""})},
        {u"\u00E9,x y", texts({u"\u00E9", u"x y"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).str());
        const String s = make(c.text);
        const String comma = make(u",");
        // A default position is the start of the text. Each loop uses its position up, so the four
        // kinds of delimiter get one each.
        StringPosition a, b, d, e;
        EXPECT_EQ(tokens([&](P<IString>& t) { s->nextToken(t, a, ","); }), c.expected);
        EXPECT_EQ(tokens([&](P<IString>& t) { s->nextToken(t, b, u","); }), c.expected);
        EXPECT_EQ(tokens([&](P<IString>& t) { s->nextToken(t, d, *comma.get()); }), c.expected);
        EXPECT_EQ(tokens([&](P<IString>& t) { s->nextToken(t, e, std::uint32_t(',')); }), c.expected);
    }
    const String s = make(u"aXbxc");
    StringPosition p;
    EXPECT_EQ(tokens([&](P<IString>& t) { s->nextTokenIgnoreCase(t, p, "x"); }), texts({u"a", u"b", u"c"}));
    // After a finished loop p stands for the end and would give only null, so it is set back
    // before each reuse.
    p = {};
    EXPECT_EQ(tokens([&](P<IString>& t) { s->nextTokenIgnoreCase(t, p, std::uint32_t('X')); }),
              texts({u"a", u"b", u"c"}));
    p = {};
    // With case respected, the X stays inside the first token and only the x splits.
    EXPECT_EQ(tokens([&](P<IString>& t) { s->nextToken(t, p, "x"); }), texts({u"aXb", u"c"}));
}

TEST_P(StringSlice, TokensOfSetsAndListsReportTheDelimiter)
{
    const String s = make(u"k=v;x");
    CharRange<char> set{"=;", -1};
    StringPosition p;
    std::vector<std::int32_t> whiches;
    const auto ofSet = tokens([&](P<IString>& t) {
        std::int32_t which = -2;
        s->nextTokenOf(t, p, set, &which);
        whiches.push_back(which);
    });
    EXPECT_EQ(ofSet, texts({u"k", u"v", u"x"}));
    // 0 and 1 are the set indices of = and ;. The first -1 belongs to x, which no delimiter
    // follows, and the second to the closing call that returns null.
    EXPECT_EQ(whiches, (std::vector<std::int32_t>{0, 1, -1, -1}));

    // The empty entry never matches, so the loop ends.
    const String list = make(u"a=>b->c");
    const char16_t* arrows[] = {u"", u"->", u"=>"};
    TextList<const char16_t*> entries{arrows, 3};
    p = {};
    whiches.clear();
    // which counts the empty entry too, so => is reported as 2 and -> as 1.
    const auto ofList = tokens([&](P<IString>& t) {
        std::int32_t which = -2;
        list->nextTokenAny(t, p, entries, &which);
        whiches.push_back(which);
    });
    EXPECT_EQ(ofList, texts({u"a", u"b", u"c"}));
    EXPECT_EQ(whiches, (std::vector<std::int32_t>{2, 1, -1, -1}));

    const String upper = make(u"aXb");
    const char* x[] = {"x"};
    TextList<const char*> xs{x, 1};
    p = {};
    EXPECT_EQ(tokens([&](P<IString>& t) { upper->nextTokenAnyIgnoreCase(t, p, xs, nullptr); }), texts({u"a", u"b"}));
    // With no delimiters at all, the whole text is one token.
    CharRange<std::uint32_t> none{nullptr, 0};
    p = {};
    EXPECT_EQ(tokens([&](P<IString>& t) { upper->nextTokenOfIgnoreCase(t, p, none, nullptr); }), texts({u"aXb"}));
}

TEST_P(StringSlice, EmptyDelimiterGivesAnEmptyTokenInPlace)
{
    const String s = make(u"ab");
    StringPosition p = s->positionOf(1);
    P<IString> token;
    // In a debug build the statement runs in a child process that dies, so token and p stay
    // unchanged here. With NDEBUG it runs in this process, and only then can its results be
    // checked.
    EXPECT_DEBUG_DEATH(s->nextToken(token, p, ""), "empty delimiter");
#ifdef NDEBUG
    EXPECT_EQ(String(token), String(""));
    EXPECT_EQ(p, s->positionOf(1));
#endif
}

TEST_P(StringSlice, TrimTable)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* both;
        const char16_t* left;
        const char16_t* right;
    };
    // A text of blanks only must come out empty from all three, whichever side the trimming starts
    // on.
    const Case cases[] = {
        {u"  ab  ", u"ab", u"ab  ", u"  ab"},
        {u"    ", u"", u"", u""},
        {u"", u"", u"", u""},
        {u"a b", u"a b", u"a b", u"a b"},
        {u" \u00E9 ", u"\u00E9", u"\u00E9 ", u" \u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).str());
        const String s = make(c.text);
        P<IString> both, left, right;
        s->trim(both, ' ');
        s->trimLeft(left, ' ');
        s->trimRight(right, ' ');
        EXPECT_EQ(String(both), String(c.both));
        EXPECT_EQ(String(left), String(c.left));
        EXPECT_EQ(String(right), String(c.right));
        CharRange<char16_t> space{u" ", -1};
        // This overwrites both, so the set form has to give the same result as the single
        // character.
        s->trimOf(both, space);
        EXPECT_EQ(String(both), String(c.both));
    }
    const String x = make(u"XxaXx");
    P<IString> out;
    x->trimIgnoreCase(out, 'x');
    EXPECT_EQ(String(out), String("a"));
    // With case respected, the left side stops at once on X, and the right side loses one x before
    // it meets X.
    x->trim(out, 'x');
    EXPECT_EQ(String(out), String("XxaX"));
    x->trimLeftIgnoreCase(out, 'X');
    EXPECT_EQ(String(out), String("aXx"));
    x->trimRightIgnoreCase(out, 'X');
    EXPECT_EQ(String(out), String("Xxa"));
    const String padded = make(u"\t- a -\n");
    // The order within the set does not matter: from the left, the tab, the dash and the blank go
    // in turn until a is reached.
    CharRange<char> blanks{" \t\n-", -1};
    padded->trimOf(out, blanks);
    EXPECT_EQ(String(out), String("a"));
    padded->trimLeftOf(out, blanks);
    EXPECT_EQ(String(out), String("a -\n"));
    padded->trimRightOf(out, blanks);
    EXPECT_EQ(String(out), String("\t- a"));
    const std::uint32_t upper[] = {'X'};
    CharRange<std::uint32_t> xs{upper, 1};
    x->trimOfIgnoreCase(out, xs);
    EXPECT_EQ(String(out), String("a"));
}

STRING_TEST_IN_ENCODINGS(StringSlice);

TEST(StringSliceCodePage, TrimmingTheRightScansForwards)
{
    const String s = peru::toCPString(String(u" \u00E9 "));
    P<IString> out;
    s->trimRight(out, ' ');
    EXPECT_EQ(String(out), String(u" \u00E9"));
    s->trim(out, ' ');
    EXPECT_EQ(String(out), String(u"\u00E9"));
    // Trimming keeps the encoding of its source.
    EXPECT_EQ(out->getEncodingId(), peru::kCodePageEncodingId);
}

} // namespace
