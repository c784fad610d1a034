/*
 * Checks the conversion between the framework's strings and wxString in both directions. On the
 * way out, text in different encodings must give the same characters; on the way in, the result is
 * UTF-16.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/text/char_encoding.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/wx_string.h"

namespace {

using peru::String;

TEST(StringToolkitBoundary, PairsAreCombinedOnTheWayOut)
{
    struct Case
    {
        const char* name;
        String s;
    };
    // The same three characters in three encodings; outside the BMP in the middle.
    const Case cases[] = {
        {"UTF-16", String(u"a\U0001F600\u00E9")},
        {"UTF-8", String(std::string("a\xF0\x9F\x98\x80\xC3\xA9"))},
        {"UTF-32", peru::toUTF8String(String(u"a\U0001F600\u00E9"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString w = peru::toWxString(c.s);
        // One element per character relies on a wchar_t of 32 bits; with 16 bits the middle one
        // would take two.
        ASSERT_EQ(w.length(), 3u);
        EXPECT_EQ(static_cast<wxUniChar::value_type>(w[1].GetValue()), 0x1F600u);
        EXPECT_EQ(static_cast<wxUniChar::value_type>(w[2].GetValue()), 0xE9u);
        EXPECT_EQ(w.utf8_string(), "a\xF0\x9F\x98\x80\xC3\xA9");
    }
    EXPECT_TRUE(peru::toWxString(String::null()).empty());
    // What UTF-16 cannot pair does not reach the toolkit.
    static const char16_t damaged[] = {u'x', 0xDC00, 0};
    // The low surrogate has no high one before it and is dropped, which leaves "x".
    EXPECT_EQ(peru::toWxString(String(damaged)), wxString(L"x"));
}

TEST(StringToolkitBoundary, CodePointsAreSplitOnTheWayIn)
{
    const String s = peru::fromWxString(wxString(L"a\U0001F600\U0010FFFF"));
    EXPECT_FALSE(s.isNull());
    EXPECT_EQ(s->getEncodingId(), peru::kUTF16EncodingId);
    EXPECT_EQ(s.length(), 3);
    // Three characters take 1 + 2 + 2 = 5 units of two bytes. The terminator checked below is not
    // part of the length.
    ASSERT_EQ(s->byteLength(), 10);
    const char16_t expected[] = {u'a', 0xD83D, 0xDE00, 0xDBFF, 0xDFFF};
    EXPECT_EQ(std::memcmp(s->data(), expected, sizeof expected), 0);
    EXPECT_TRUE(s->isNullTerminated());

    const String empty = peru::fromWxString(wxString());
    // An empty wxString becomes an empty string, not null. As null leaves as an empty wxString,
    // null does not survive a round trip.
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());

    // A round trip keeps every character.
    const String back = peru::fromWxString(peru::toWxString(String(u"\u4E2D\U0001F600z")));
    EXPECT_TRUE(back == String(u"\u4E2D\U0001F600z"));
}

} // namespace
