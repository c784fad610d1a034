/*
 * Checks the random generator against known outputs, and natural name order, where digit runs
 * count as numbers, against a table and against prepared keys. The table fixes what the comparer
 * must answer. The last test then takes the comparer as the measure for CNaturalOrderKey, over
 * names put together with a seeded generator, so a failure in the table is the one to look at
 * first.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "framework/core/util/random.h"

using namespace peru;

TEST(MersenneTwister, MatchesTheReferenceSequence)
{
    CMersenneTwisterRandomNumberGenerator a(5489), b(5489);
    // The first outputs and the 10000th check value of the published generator.
    EXPECT_EQ(a.nextInt(), 3499211612u);
    EXPECT_EQ(a.nextInt(), 581869302u);
    std::uint32_t last = 0;
    // Two outputs are already taken, so counting from 3 to 10000 leaves the 10000th in last.
    for (int i = 3; i <= 10000; ++i)
        last = a.nextInt();
    EXPECT_EQ(last, 4123659995u);
    for (int i = 0; i < 10000; ++i)
        b.nextInt();
    // Both generators have drawn 10000 numbers by now; seeding them alike must give them the same
    // sequence from here on.
    a.seed(42);
    b.seed(42);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.nextInt(), b.nextInt());
}

TEST(MersenneTwister, CreatorSeedsFromTheClockAndSingletonDraws)
{
    P<CMersenneTwisterRandomNumberGenerator> g;
    med::createRandomNumberGenerator(g);
    ASSERT_TRUE(g);
    g->nextInt();
    ASSERT_TRUE(getRandomNumberGenerator());
    // Two successive numbers may be equal by chance, so one equal pair is accepted. The second
    // pair is drawn only in that case, and the check fails if it is equal as well.
    EXPECT_NE(nextUniqueNameNumber() == nextUniqueNameNumber() && nextUniqueNameNumber() == nextUniqueNameNumber(),
              true);
}

namespace {
// Reduces a comparison result to -1, 0 or 1, because only its direction matters here, not its
// size.
int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}
} // namespace

TEST(NaturalOrder, Table)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool caseInsensitive;
        int expected;
    } cases[] = {
        {"file9", "file10", true, -1},
        {"file10", "file10a", true, -1},
        {"a", "1", true, -1},
        {"x2y", "x10", true, -1},
        {"File2", "file2", true, 0},
        {"File2", "file10", true, -1},
        {"File2", "file2", false, -1},
        {"img007", "img7", true, 0},
        {"", "a", true, -1},
        {"", "", true, 0},
        {"b", "a", false, 1},
        // Digit runs beyond 32 bits: 14-digit date-time names.
        {"20130101120000", "20121231235959", true, 1},
        {"IMG_20130101120000", "IMG_20130101120001", true, -1},
        {"99999999999999999999", "100000000000000000000", true, -1},
        {"007", "7", true, 0},
        {"08", "9", true, -1},
    };
    CNumericBasedStringComparer sensitive(false), insensitive(true);
    for (const Case& c : cases) {
        IStringComparer& cmp = c.caseInsensitive ? static_cast<IStringComparer&>(insensitive) : sensitive;
        EXPECT_EQ(sign(cmp.compare(String(c.a), String(c.b))), c.expected) << c.a << " vs " << c.b;
        // Swapped operands must turn the sign: file9 against file10 gives -1 and file10 against
        // file9 gives 1, while img007 and img7 give 0 both ways.
        EXPECT_EQ(sign(cmp.compare(String(c.b), String(c.a))), -c.expected) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(getNaturalNoCaseComparer().compare(String("File2"), String("file2")), 0);
    EXPECT_LT(getNaturalNoCaseComparer().compare(String("file9"), String("FILE10")), 0);
}

// A key made once answers as the comparer does, over names of letters of both cases (some beyond ASCII), digit runs
// with leading zeros, and other characters.
TEST(NaturalOrder, KeysAnswerAsTheComparer)
{
    const char* const pieces[] = {"a",    "B",        "b",        "0", "00", "1", "9",
                                  "10",   "\xc3\xa4", "\xc3\x84", "_", ".",  " ", "\xf0\x9f\x98\x80",
                                  "IMG_", "img"};
    CMersenneTwisterRandomNumberGenerator random(7);
    // The fixed names guarantee pairs that differ only in case or in leading zeros, whatever the
    // generator adds.
    std::vector<String> texts = {String(""), String("File2"), String("file2"), String("img007"), String("img7")};
    for (int i = 0; i < 400; ++i) {
        std::string text;
        // The count is drawn once, from 0 to 6 pieces, so empty names can occur too.
        for (std::uint32_t n = random.nextInt() % 7; n > 0; --n)
            text += pieces[random.nextInt() % std::size(pieces)];
        texts.push_back(String::fromUTF8(text.data(), static_cast<std::int32_t>(text.size())));
    }
    for (const bool caseInsensitive : {true, false}) {
        CNumericBasedStringComparer comparer(caseInsensitive);
        std::vector<CNaturalOrderKey> keys;
        for (const String& text : texts)
            keys.emplace_back(text, caseInsensitive);
        // The 405 names are paired in both directions and each with itself, 164025 comparisons for
        // each case setting.
        for (std::size_t a = 0; a < texts.size(); ++a)
            for (std::size_t b = 0; b < texts.size(); ++b)
                ASSERT_EQ(sign(keys[a].compare(keys[b])), sign(comparer.compare(texts[a], texts[b])))
                    << texts[a].str() << " vs " << texts[b].str() << (caseInsensitive ? " ignoring case" : "");
    }
}
