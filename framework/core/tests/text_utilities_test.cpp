/*
 * Pins down hex coding, line splitting and caseless comparison on small literal inputs. The hex
 * checks reuse one memory block, so they also show how a decode resizes a block that already holds
 * data. The splitter is driven by hasNext() and then nextLine(), whose result can still be null.
 */
#include <gtest/gtest.h>

#include "framework/core/error/error.h"
#include "framework/core/util/text_utilities.h"

using namespace peru;

TEST(Hex, EncodeAndDecode)
{
    const std::uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    EXPECT_EQ(hexEncode(bytes, 3).str(), "00ab7f");
    EXPECT_TRUE(hexEncode(bytes, 0).isEmpty());

    P<CMemoryBlock> block = adoptPtr(new CMemoryBlock());
    // The third argument is the offset of the first decoded byte: 2 plus the three bytes from six
    // digits makes a size of 5.
    hexDecode(String("00AB7f"), *block, 2);
    ASSERT_EQ(block->getSize(), 5);
    const auto* data = static_cast<const std::uint8_t*>(block->getData());
    EXPECT_EQ(data[2], 0x00);
    EXPECT_EQ(data[3], 0xAB);
    EXPECT_EQ(data[4], 0x7F);

    // An odd last digit is dropped, and the block shrinks from 5 bytes to 1.
    hexDecode(String("abc"), *block, 0);
    ASSERT_EQ(block->getSize(), 1);
    EXPECT_EQ(static_cast<const std::uint8_t*>(block->getData())[0], 0xAB);

    // The block gets its size from the text length even when the decode fails, and the pair ahead
    // of the bad one is already written.
    EXPECT_THROW(hexDecode(String("12x?56"), *block, 0), CParseError);
    EXPECT_EQ(block->getSize(), 3);
    EXPECT_EQ(static_cast<const std::uint8_t*>(block->getData())[0], 0x12);
    try {
        hexDecode(String("1?"), *block, 0);
        FAIL() << "no parse error";
    } catch (const CParseError& e) {
        EXPECT_NE(std::string(e.what()).find("Error parsing hex data."), std::string::npos);
    }
}

TEST(LineSplitter, Table)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\n\r\nb", {"a", "b"}},
        {"\nfirst\nsecond\n", {"first", "second"}},
        {"one\rtwo", {"one", "two"}},
        {"single", {"single"}},
    };
    for (const Case& c : cases) {
        CStringLineTokenizerEnum lines{String(c.text)};
        std::vector<std::string> got;
        while (lines.hasNext()) {
            P<IString> line = lines.nextLine();
            ASSERT_TRUE(line) << c.text;
            got.push_back(String(line).str());
        }
        EXPECT_EQ(got, c.lines) << c.text;
    }
    // With nothing but breaks hasNext() still answers true once; the null line tells the caller
    // that no text was left.
    CStringLineTokenizerEnum breaksOnly{String("\r\n\n")};
    EXPECT_TRUE(breaksOnly.hasNext());
    EXPECT_FALSE(breaksOnly.nextLine());
    EXPECT_FALSE(breaksOnly.hasNext());

    // Its own copy: the source may change afterwards.
    String source("x\ny");
    CStringLineTokenizerEnum copy(source);
    source = String("changed");
    EXPECT_EQ(String(copy.nextLine()).str(), "x");
}

TEST(TextHelpers, Comparisons)
{
    EXPECT_EQ(compareNoCaseAscii(u"Path", u"pATH"), 0);
    EXPECT_EQ(compareNoCaseAscii(u"a", u"ab"), -1);
    EXPECT_EQ(compareNoCaseAscii(u"ab", u"a"), 1);
    // Beyond ASCII the code units are compared as they are, so 0xC9 sorts before 0xE9.
    EXPECT_EQ(compareNoCaseAscii(u"\u00C9", u"\u00E9"), -1);
    EXPECT_EQ(compareNoCaseUnicode(u"caf\u00C9", u"caf\u00E9"), 0);
    EXPECT_EQ(compareNoCaseUnicode(u"a", u"b"), -1);
    EXPECT_EQ(compareNoCaseUnicode(u"", u""), 0);
    EXPECT_EQ(cStringLength("abc"), 3);
    // Only A-Z fold: the bytes of a UTF-8 capital stay, whatever the C library's locale.
    EXPECT_EQ(lowerAscii("Movie.MP4"), "movie.mp4");
    EXPECT_EQ(lowerAscii("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");
    EXPECT_EQ(lowerAscii(""), "");
}
