#include <gtest/gtest.h>

#include <string>

#include "framework/core/io/base64.h"

namespace {

std::string encoded(const std::string& bytes)
{
    return peru::base64Encode(bytes.data(), std::int32_t(bytes.size())).str();
}

std::string decoded(const std::string& text)
{
    auto block = peru::base64Decode(text.data(), std::int32_t(text.size()));
    return std::string(static_cast<const char*>(block->getData()), std::size_t(block->getSize()));
}

// The test vectors of the Base64 standard, and the text forms used in the program's files.
TEST(Base64Test, StandardVectorsBothWays)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"a", "YQ=="},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(encoded(bytes), text);
        EXPECT_EQ(decoded(text), bytes);
    }
    EXPECT_FALSE(peru::base64Encode("", 0).isNull());
}

TEST(Base64Test, AllByteValuesRoundTrip)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    const std::string text = encoded(bytes);
    EXPECT_EQ(text.size(), 344u);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(decoded(text), bytes);
    EXPECT_EQ(encoded("\xfb\xff"), "+/8=");
}

TEST(Base64Test, DecoderEdgeCases)
{
    // Characters after the last full group are ignored.
    EXPECT_EQ(decoded("YWJjZ"), "abc");
    EXPECT_EQ(decoded("YWJ"), "");
    // Nothing is rejected: a line break still takes its place in the group, so the group's bytes
    // are meaningless but the count stays that of four characters.
    EXPECT_EQ(decoded("YW\nj").size(), 3u);
    // Each group lands at its own offset, whatever a padded group before it yielded: the block
    // is cut to the sum of the yields, so "YQ==YWJj" keeps the first four of its six bytes.
    EXPECT_EQ(decoded("YQ==YWJj"), std::string("a\0\0a", 4));
    EXPECT_EQ(peru::base64Decode(nullptr, 0)->getSize(), 0);
}

} // namespace
