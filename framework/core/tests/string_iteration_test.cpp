/*
 * Checks how text is walked, addressed and hashed one code point at a time, whichever encoding
 * stores it. A long sample is built as code points and converted to UTF-32, UTF-16 and UTF-8; each
 * copy is iterated in both directions, sought, and compared with what positionOf gives. The other
 * tests use short strings to pin down positions at and past the ends, single-character reads and
 * the kinds of argument an iterator takes. A position pairs a character index with a byte offset,
 * so one index has different offsets in different encodings.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "framework/core/text/string_storage.h"

namespace {

using peru::CharIterator;
using peru::IString;
using peru::P;
using peru::String;
using peru::StringPosition;

using CodePoints = std::vector<std::uint32_t>;

// 40 characters with pairs spread over block boundaries: more than two blocks of 16.
CodePoints longText()
{
    CodePoints cps;
    // Index 3 gives the pair 0x1F603, index 4 gives 'e' and index 5 gives 0xE5. The pair test
    // comes first, so index 10 is a pair although it also divides by 5. In UTF-8 these kinds take
    // four, one and two bytes, which keeps byte offsets and indices apart.
    for (std::uint32_t i = 0; i < 40; ++i)
        cps.push_back(i % 7 == 3 ? 0x1F600 + i : (i % 5 == 0 ? 0xE0 + i : 'a' + i % 26));
    return cps;
}

// The same text in every encoding that holds it.
std::vector<String> inEveryEncoding(const CodePoints& cps)
{
    CodePoints terminated = cps;
    // copyUTF32 receives only a pointer, so a zero has to mark the end. It goes onto a copy, which
    // leaves the caller's vector at 40 entries.
    terminated.push_back(0);
    const String utf32 = String::copyUTF32(terminated.data());
    return {utf32, peru::toWCharString(utf32), peru::toUTF8String(utf32)};
}

struct Step
{
    std::uint32_t cp;
    StringPosition pos;
};

// walk reads current() and position() only after next() has returned true, and it leaves the
// iterator exhausted. The iterator is passed by reference so that the caller can go on to test
// that state.
std::vector<Step> walk(CharIterator& it)
{
    std::vector<Step> steps;
    while (it.next())
        steps.push_back({it.current(), it.position()});
    return steps;
}

TEST(StringIteration, ForwardAndBackwardOverSeveralBlocks)
{
    const CodePoints cps = longText();
    for (const String& s : inEveryEncoding(cps)) {
        SCOPED_TRACE(s->getEncoding()->getName());
        // Six of the 40 characters are pairs, so counting UTF-16 units instead of characters would
        // give 46.
        ASSERT_EQ(s.length(), 40);
        CharIterator forward(*s.get());
        EXPECT_EQ(forward.count(), 40);
        const std::vector<Step> steps = walk(forward);
        ASSERT_EQ(steps.size(), cps.size());
        for (std::int32_t i = 0; i < 40; ++i) {
            EXPECT_EQ(steps[i].cp, cps[i]) << i;
            EXPECT_EQ(steps[i].pos, s->positionOf(i)) << i;
        }
        EXPECT_FALSE(forward.next()); // stays exhausted
        EXPECT_TRUE(forward.position().isNone());

        // For a backward iterator, starting at none means starting at the end of the text. The
        // last constructor argument selects the direction.
        StringPosition end = StringPosition::none();
        CharIterator backward(*s.get(), -1, &end, false);
        EXPECT_EQ(backward.count(), 40);
        const std::vector<Step> back = walk(backward);
        ASSERT_EQ(back.size(), cps.size());
        for (std::int32_t i = 0; i < 40; ++i) {
            EXPECT_EQ(back[i].cp, cps[39 - i]) << i;
            EXPECT_EQ(back[i].pos, s->positionOf(39 - i)) << i;
        }

        // Backward from the middle yields the characters before the position.
        const StringPosition middle = s->positionOf(20);
        CharIterator fromMiddle(*s.get(), -1, &middle, false);
        EXPECT_EQ(fromMiddle.count(), 20);
        ASSERT_TRUE(fromMiddle.next());
        EXPECT_EQ(fromMiddle.current(), cps[19]);
    }
}

TEST(StringIteration, SeekGivesWhatAFreshStartGives)
{
    const CodePoints cps = longText();
    for (const String& s : inEveryEncoding(cps)) {
        SCOPED_TRACE(s->getEncoding()->getName());
        CharIterator it(*s.get());
        // Five steps put the cursor behind index 4, so the first seek, to index 2, goes backwards
        // within the first 16 characters.
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(it.next());
        // Inside the current block, before and after the cursor; outside it; the end; after
        // exhaustion.
        for (std::int32_t index : {2, 0, 9, 15, 16, 33, 1, 39}) {
            SCOPED_TRACE(index);
            it.seek(s->positionOf(index));
            ASSERT_TRUE(it.next());
            EXPECT_EQ(it.current(), cps[index]);
            EXPECT_EQ(it.position(), s->positionOf(index));
            // next() has to be the left operand: it then runs for index 39 too, where it returns
            // false and leaves the iterator exhausted.
            ASSERT_TRUE(it.next() || index == 39);
            if (index < 39) {
                EXPECT_EQ(it.current(), cps[index + 1]);
            }
        }
        // Seeking a forward iterator to none puts it at the end, with nothing left to read.
        // reset() brings it back to its start, and all 40 characters follow again.
        it.seek(StringPosition::none());
        EXPECT_FALSE(it.next());
        it.reset();
        EXPECT_EQ(walk(it).size(), 40u);

        StringPosition end = StringPosition::none();
        CharIterator backward(*s.get(), -1, &end, false);
        // A position marks the gap before its character. Going backwards from 17, the next
        // character is therefore 16, and position() reports where that character begins.
        backward.seek(s->positionOf(17));
        ASSERT_TRUE(backward.next());
        EXPECT_EQ(backward.current(), cps[16]);
        EXPECT_EQ(backward.position(), s->positionOf(16));
        backward.seek(StringPosition::none());
        ASSERT_TRUE(backward.next());
        EXPECT_EQ(backward.current(), cps[39]);
    }
}

TEST(StringIteration, EdgesOfTheStartAndEnd)
{
    const String empty("");
    CharIterator none(*empty.get());
    EXPECT_FALSE(none.next());
    EXPECT_EQ(none.count(), 0);

    const String abc(u"abc");
    StringPosition end = StringPosition::none();
    CharIterator forwardFromEnd(*abc.get(), -1, &end);
    EXPECT_FALSE(forwardFromEnd.next());
    EXPECT_EQ(forwardFromEnd.count(), 0);

    // count() covers only what lies ahead of the start, here b and c, not the whole text.
    const StringPosition one = abc->positionOf(1);
    CharIterator limited(*abc.get(), -1, &one);
    EXPECT_EQ(limited.count(), 2);
    ASSERT_TRUE(limited.next());
    EXPECT_EQ(limited.current(), u'b');
}

TEST(StringIteration, ArgumentKinds)
{
    // A wide text measures its characters only while it is walked; pairs count once.
    CharIterator wide(u"a\U0001F600b\U00010000");
    std::vector<Step> steps = walk(wide);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[1].cp, 0x1F600u);
    // One unit for a and two for the pair come before b, so its offset is 3 * 2 = 6 bytes.
    EXPECT_EQ(steps[2].pos, (StringPosition{2, 6}));
    EXPECT_EQ(wide.totalLength(), 4);

    // Calling count() before any next() makes the iterator measure the text first. Two pairs are
    // four units but two characters.
    CharIterator measuredFirst(u"\U0001F600\U0001F600");
    EXPECT_EQ(measuredFirst.count(), 2);

    // 8-bit texts are Latin-1 whatever the system's code page.
    CharIterator narrow("\xE9");
    ASSERT_TRUE(narrow.next());
    EXPECT_EQ(narrow.current(), 0xE9u);

    // A count of -1 asks for the text to be measured up to its zero. The range is a named variable
    // because the result is stored in it.
    peru::CharRange<char16_t> range{u"x\U0001F600", -1};
    CharIterator overRange(range);
    EXPECT_EQ(range.count, 3); // units, written back
    EXPECT_EQ(overRange.count(), 2);

    const std::uint32_t values[] = {0x10FFFF, 0x41, 0};
    peru::CharRange<std::uint32_t> range32{values, -1};
    CharIterator overRange32(range32);
    EXPECT_EQ(range32.count, 2);
    EXPECT_EQ(walk(overRange32).front().cp, 0x10FFFFu);

    // The null pointer ends a list as the zero ends a text; it is not counted.
    const char* entries[] = {"a", "b", nullptr};
    peru::TextList<const char*> list{entries, -1};
    EXPECT_EQ(list.measure(), 2);
    EXPECT_EQ(list.count, 2);
}

TEST(StringPositions, PositionOfAndAdvance)
{
    // a, a pair (4 bytes), e acute (2 bytes in UTF-8, 2 in UTF-16)
    const String utf16(u"a\U0001F600\u00E9");
    const String utf8 = peru::toUTF8String(utf16);
    struct Case
    {
        const String& s;
        std::int32_t index;
        StringPosition expected;
    };
    // In UTF-16 the characters start at bytes 0, 2 and 6 and the text ends at 8; in UTF-8 they
    // start at 0, 1 and 5 and it ends at 7. Index 3 equals the length and is still a real place
    // with an offset. Indices outside 0 to 3 come back unchanged with the offset -1, as in {9,
    // -1}.
    const Case positions[] = {
        {utf16, 0, {0, 0}},    {utf16, 1, {1, 2}}, {utf16, 2, {2, 6}}, {utf16, 3, {3, 8}}, {utf16, 4, {4, -1}},
        {utf16, -1, {-1, -1}}, {utf8, 1, {1, 1}},  {utf8, 2, {2, 5}},  {utf8, 3, {3, 7}},  {utf8, 9, {9, -1}},
    };
    for (const Case& c : positions)
        EXPECT_EQ(c.s->positionOf(c.index), c.expected) << c.index;

    struct Move
    {
        StringPosition from;
        std::int32_t n;
        StringPosition expected;
    };
    // Steps are characters, not units. From {1, 2}, two steps pass the pair and the accented
    // letter and reach the end at {3, 8}; a third gives {4, -1}. Two steps back from there
    // overshoot the start and give {-1, -1}.
    const Move moves[] = {
        {{0, 0}, 0, {0, 0}},  {{0, 0}, 2, {2, 6}},  {{1, 2}, 2, {3, 8}},    {{1, 2}, 3, {4, -1}},
        {{3, 8}, -1, {2, 6}}, {{3, 8}, -3, {0, 0}}, {{1, 2}, -2, {-1, -1}},
    };
    for (const Move& m : moves)
        EXPECT_EQ(utf16->advance(m.from, m.n), m.expected) << m.from.charIndex << " by " << m.n;

    const String one("x");
    EXPECT_EQ(one->advance({0, 0}, 2).unitOffset, -1);
    EXPECT_EQ(one->advance({1, 1}, -1), one->positionOf(0));
}

TEST(StringPositions, SingleCharacters)
{
    const String s(u"a\U0001F600b");
    StringPosition p = StringPosition::start();
    EXPECT_EQ(s->nextChar(p), u'a');
    EXPECT_EQ(s->nextChar(p), 0x1F600u);
    EXPECT_EQ(p, (StringPosition{2, 6}));
    EXPECT_EQ(s->nextChar(p), u'b');
    // At the end nextChar returns 0 and leaves p alone, so the backward reads can begin from it.
    // previousChar moves p first and returns the character it lands on; at the start it too
    // returns 0 without moving.
    const StringPosition end = p;
    EXPECT_EQ(s->nextChar(p), 0u);
    EXPECT_EQ(p, end);
    EXPECT_EQ(s->previousChar(p), u'b');
    EXPECT_EQ(s->previousChar(p), 0x1F600u);
    EXPECT_EQ(p, (StringPosition{1, 2}));
    EXPECT_EQ(s->previousChar(p), u'a');
    EXPECT_EQ(s->previousChar(p), 0u);
    EXPECT_EQ(p, StringPosition::start());

    EXPECT_EQ(s->charAt(1), 0x1F600u);
    EXPECT_EQ(s->charAt(StringPosition{2, 6}), u'b');
    // checkedCharAt answers 0 for an index outside the text. With three characters, 3 is the first
    // such index.
    EXPECT_EQ(s->checkedCharAt(3), 0u);
    EXPECT_EQ(s->checkedCharAt(-1), 0u);
    EXPECT_EQ(s->checkedCharAt(2), u'b');
    EXPECT_TRUE(s->canStepBack());

    // The code page cannot read backwards; at index 0 there is nothing to read, so no error.
    const String cp = String::fromCodePage("ab", 2);
    EXPECT_FALSE(cp->canStepBack());
    StringPosition atStart = StringPosition::start();
    EXPECT_EQ(cp->previousChar(atStart), 0u);
    StringPosition afterA{1, 1};
    EXPECT_ANY_THROW(cp->previousChar(afterA));
}

TEST(StringHash, DependsOnlyOnCodePoints)
{
    EXPECT_EQ(String("")->hashCode(), 0);
    EXPECT_EQ(String("A")->hashCode(), 65);
    EXPECT_EQ(String("AB")->hashCode(), 602); // 66 ^ (65 >> 2) ^ (65 << 3)
    EXPECT_EQ(String("a")->hashCode(), 0x61);

    // Long enough for the left shift to wrap: the result stays in 31 bits and matches the
    // unsigned reference in every encoding.
    const CodePoints cps = longText();
    // The mask is applied in every round, because the next right shift would otherwise bring bit
    // 31 back into the result. It also keeps the value non-negative after the cast to a signed
    // integer.
    std::uint32_t expected = 0;
    for (std::uint32_t c : cps)
        expected = (c ^ (expected >> 2) ^ (expected << 3)) & 0x7FFFFFFFu;
    for (const String& s : inEveryEncoding(cps)) {
        SCOPED_TRACE(s->getEncoding()->getName());
        EXPECT_EQ(s->hashCode(), static_cast<std::int32_t>(expected));
        EXPECT_GE(s->hashCode(), 0);
    }
}

} // namespace
