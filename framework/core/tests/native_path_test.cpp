#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/core/io/uri.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/native_path.h"

namespace {

using peru::String;

std::string hexOf(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
        out += ' ';
    }
    return out;
}

std::u32string codesOf(const String& text)
{
    std::u32string out;
    peru::CharIterator it(*text.get());
    while (it.next())
        out.push_back(static_cast<char32_t>(it.current()));
    return out;
}

struct NameCase
{
    const char* label;
    std::string bytes;
    std::u32string codes;
    // Whether the bytes, held undecoded in a UTF-8 string, still read as themselves: not when they
    // spell a stand-in, which such a string takes as text.
    bool undecodedKeepsBytes = true;
};

// Names as the system may hold them, and the text the program keeps of each.
const std::vector<NameCase> kNameCases = {
    {"ASCII", "/tmp/a b.jpg", U"/tmp/a b.jpg"},
    {"UTF-8", "/tmp/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.jpg", U"/tmp/caf\u00e9 \u20ac \U0001F600.jpg"},
    {"a Latin-1 byte", "/tmp/caf\xe9.jpg", U"/tmp/caf\U001000E9.jpg"},
    {"a cut-off sequence at the end", "/tmp/x\xc3", U"/tmp/x\U001000C3"},
    {"a lead byte before ASCII", "\xc3\x41", U"\U001000C3A"},
    {"an over-long slash", "\xc0\xaf", U"\U001000C0\U001000AF"},
    {"an encoded surrogate", "\xed\xa0\x80", U"\U001000ED\U001000A0\U00100080"},
    // The stand-in code points themselves, validly encoded, are bytes too: a name never maps onto another.
    {"an encoded stand-in", "\xf4\x80\x83\xa9", U"\U001000F4\U00100080\U00100083\U001000A9", false},
    {"the last byte values", "\xff\xfe\x80", U"\U001000FF\U001000FE\U00100080"},
};

TEST(NativePath, NamesBecomeTextAndComeBackAsTheSameBytes)
{
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(peru::nativePathCodePoints(c.bytes), c.codes);
        const String text = peru::fromNativePath(c.bytes);
        EXPECT_EQ(codesOf(text), c.codes);
        EXPECT_EQ(hexOf(peru::toNativePath(text)), hexOf(c.bytes));
        // The same through a UTF-8 copy of the text (as an XML value reads it) and through the raw bytes
        // held undecoded, as a string made straight from a system answer holds them.
        EXPECT_EQ(hexOf(peru::toNativePath(String(text.str()))), hexOf(c.bytes));
        if (c.undecodedKeepsBytes) {
            EXPECT_EQ(hexOf(peru::toNativePath(String(c.bytes))), hexOf(c.bytes));
        }
    }
    EXPECT_TRUE(peru::toNativePath(String::null()).empty());
    EXPECT_TRUE(peru::fromNativePath("").isEmpty());
    EXPECT_FALSE(peru::fromNativePath("").isNull());
}

TEST(NativePath, AFileUriCarriesTheByteEscapedAndKeepsTheTextUnescaped)
{
    const String path = peru::fromNativePath("/tmp/caf\xe9 1.jpg");
    // As the platform's path conversion makes it.
    const peru::P<peru::IURI> uri =
        peru::createURI("file", path, String(), String::null(), String::null(), String::null(), String::null());
    ASSERT_TRUE(uri);
    // The ASCII form is what the engine and the worker get: the byte itself, escaped.
    EXPECT_EQ(uri->toASCIIString().str(), "file:///tmp/caf%e9%201.jpg");
    // The text form (as projects store it) parses back to the same path.
    const peru::P<peru::IURI> again = peru::parseURI(uri->toString());
    EXPECT_EQ(hexOf(peru::toNativePath(again->getPath())), hexOf("/tmp/caf\xe9 1.jpg"));
}

TEST(NativePath, TheAsciiFormOfAFileUriReadsBackToTheSameBytes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"file:///tmp/caf%e9%201.jpg", "/tmp/caf\xe9 1.jpg"},
        {"file:///tmp/caf%C3%A9.jpg", "/tmp/caf\xc3\xa9.jpg"},         // UTF-8 escapes decode as before
        {"file:///tmp/%c3%a9%e9%c3.jpg", "/tmp/\xc3\xa9\xe9\xc3.jpg"}, // text and bytes mixed
        {"file:///tmp/%f4%80%83%a9.jpg", "/tmp/\xf4\x80\x83\xa9.jpg"}, // the bytes of a stand-in are bytes
        {"file:///tmp/100%25%e9", "/tmp/100%\xe9"},
    };
    for (const auto& [text, path] : cases) {
        SCOPED_TRACE(text);
        const peru::P<peru::IURI> uri = peru::parseFileURIText(String(text));
        EXPECT_EQ(hexOf(peru::toNativePath(uri->getPath())), hexOf(path));
        EXPECT_EQ(peru::parseURI(uri->toASCIIString())->getPath(), peru::parseURI(String(text))->getPath());
    }
    // Other URI texts keep the general reading, Latin-1 for a lone byte.
    EXPECT_EQ(peru::parseURI(String("file:///tmp/caf%e9"))->getPath().str(), "/tmp/caf\xc3\xa9");
}

} // namespace
