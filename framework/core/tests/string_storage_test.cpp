/*
 * Checks how strings hold their bytes and what conversion between encodings does to them.
 * Conversions are compared byte by byte, along with the character count and the terminator behind
 * the text. Other tests compare object pointers, because converting a string that already fits
 * returns the same object, and a null string converts to the one null object of the target
 * encoding. The storage tests contrast refer mode, which points at the caller's buffer, with copy
 * mode. The last test covers ordering.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/core/text/string_storage.h"
#include "tests/support/text_values.h"

namespace {

using peru::IString;
using peru::P;
using peru::String;
using Bytes = std::vector<std::uint8_t>;

// The result covers byteLength bytes and so leaves out the terminator, which terminatorFollows
// checks separately.
Bytes bytesOf(const String& s)
{
    const auto* data = static_cast<const std::uint8_t*>(s->data());
    return Bytes(data, data + s->byteLength());
}

// The terminator of the encoding follows the text.
bool terminatorFollows(const String& s)
{
    // The terminator is as wide as an encoded zero, for example two bytes in UTF-16. The loop
    // reads behind byteLength, so this may only be called for strings whose buffer extends that
    // far.
    const std::int32_t size = s->getEncoding()->encodedSize(0);
    const auto* end = static_cast<const std::uint8_t*>(s->data()) + s->byteLength();
    for (std::int32_t i = 0; i < size; ++i) {
        if (end[i] != 0)
            return false;
    }
    return true;
}

TEST(StringStorage, ConversionTable)
{
    // A, e acute, a CJK character, and in the UTF-16 source an unpaired high surrogate too.
    static const char16_t mixed[] = u"A\u00E9\u4E2D";
    static const char16_t damaged[] = {u'A', 0xD800, u'B', 0};
    struct Case
    {
        const char* name;
        String (*convert)(const String&);
        // The constructor argument decides the source encoding: char16_t literals give UTF-16,
        // char literals Latin-1 and std::string UTF-8. That is why the row with four UTF-8 bytes
        // wraps its literal in std::string.
        String source;
        std::uint32_t encoding;
        Bytes bytes;
        // Counts characters, not bytes or units: the pair D83D DE00 is four bytes but has length
        // 1.
        std::int32_t length;
    };
    // The first two rows differ only in the target. Latin-1 puts 0x3F in place of the CJK
    // character and keeps length 3, while the code page leaves it out and the length falls to 2.
    const Case cases[] = {
        {"to Latin-1: ? for what it cannot hold",
         peru::toLatin1String,
         String(mixed),
         peru::kLatin1EncodingId,
         {0x41, 0xE9, 0x3F},
         3},
        {"to code page: dropped", peru::toCPString, String(mixed), peru::kCodePageEncodingId, {0x41, 0xE9}, 2},
        {"to UTF-8", peru::toUTF8String, String(mixed), peru::kUTF8EncodingId, {0x41, 0xC3, 0xA9, 0xE4, 0xB8, 0xAD}, 3},
        {"unpaired surrogate left out", peru::toUTF8String, String(damaged), peru::kUTF8EncodingId, {0x41, 0x42}, 2},
        {"UTF-8 to UTF-16 pairs", peru::toWCharString, String(std::string("\xF0\x9F\x98\x80")), peru::kUTF16EncodingId,
         testsupport::units16({0xD83D, 0xDE00}), 1},
        {"Latin-1 to UTF-16", peru::toWCharString, String("\xE9"), peru::kUTF16EncodingId, testsupport::units16({0xE9}),
         1},
        {"UTF-16 pair to UTF-8",
         peru::toUTF8String,
         String(u"\U0001F600"),
         peru::kUTF8EncodingId,
         {0xF0, 0x9F, 0x98, 0x80},
         1},
        {"code page to Latin-1",
         peru::toLatin1String,
         String::fromCodePage("\xFF", 1),
         peru::kLatin1EncodingId,
         {0xFF},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const String result = c.convert(c.source);
        // Every row changes the encoding, so the source object itself can never be the answer.
        EXPECT_NE(result.get(), c.source.get());
        EXPECT_EQ(result->getEncodingId(), c.encoding);
        EXPECT_EQ(bytesOf(result), c.bytes);
        EXPECT_EQ(result.length(), c.length);
        EXPECT_TRUE(result->isNullTerminated());
        EXPECT_TRUE(terminatorFollows(result));
    }
    const std::uint32_t wide[] = {0x41, 0x1F600, 0};
    EXPECT_EQ(bytesOf(peru::toWCharString(String::copyUTF32(wide))), testsupport::units16({0x41, 0xD83D, 0xDE00}));
    P<IString> back;
    // createConvertedString takes the target encoding as an argument and delivers the result
    // through its first parameter.
    peru::createConvertedString(back, *String(u"A\U0001F600").get(), peru::getUTF32Encoding());
    EXPECT_EQ(bytesOf(String(back)), testsupport::units32({0x41, 0x1F600}));
}

TEST(StringStorage, ConversionsReturnTheSourceWhenNothingChanges)
{
    const String wide(u"abc");
    // Comparing pointers shows that no copy was made; comparing the texts would also accept an
    // equal copy.
    EXPECT_EQ(peru::toWCharString(wide).get(), wide.get());
    const String latin1("abc");
    EXPECT_EQ(peru::toLatin1String(latin1).get(), latin1.get());
    const String utf8(std::string("abc"));
    EXPECT_EQ(peru::toUTF8String(utf8).get(), utf8.get());
    const String cp = String::fromCodePage("abc", 3);
    EXPECT_EQ(peru::toCPString(cp).get(), cp.get());

    // Same encoding but not terminated: a terminated copy.
    static const char16_t units[] = u"abcd";
    // The string covers only a and b, and the unit behind them is c, so a terminated version needs
    // a buffer of its own.
    const String referred = String::referWChar(units, 2);
    const String copy = peru::toWCharString(referred);
    EXPECT_NE(copy.get(), referred.get());
    EXPECT_TRUE(copy->isNullTerminated());
    EXPECT_TRUE(copy == String(u"ab"));

    // toUTF8Text answers any UTF-8 source as it is, terminated or not.
    static const unsigned char text[] = "abcdef";
    // Three bytes of a longer text, again without a terminator behind them. toUTF8Text accepts
    // that, while toUTF8String has to copy; str() must stop at the length and not run on into d.
    const String slice(peru::adoptPtr<IString>(new peru::CUTF8String(text, 3, -1, peru::StringStorage::refer)));
    EXPECT_EQ(peru::toUTF8Text(slice).get(), slice.get());
    EXPECT_NE(peru::toUTF8String(slice).get(), slice.get());
    EXPECT_EQ(slice.str(), "abc");
}

TEST(StringStorage, NullnessSurvivesConversion)
{
    struct Case
    {
        const char* name;
        String (*convert)(const String&);
        IString* null;
    };
    const Case cases[] = {
        {"UTF-16", peru::toWCharString, peru::nullWCharString()},
        {"code page", peru::toCPString, peru::nullCPString()},
        {"UTF-8", peru::toUTF8String, peru::nullUTF8String()},
        {"Latin-1", peru::toLatin1String, peru::nullLatin1String()},
    };
    // Each conversion is tried on all five null strings, including UTF-32, which is not a target
    // in the table above.
    const String nulls[] = {String(peru::nullLatin1String()), String(peru::nullWCharString()),
                            String(peru::nullCPString()), String(peru::nullUTF8String()),
                            String(peru::nullUTF32String())};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const String& n : nulls)
            EXPECT_EQ(c.convert(n).get(), c.null);
        // Empty but present stays present.
        const String converted = c.convert(String(""));
        EXPECT_FALSE(converted.isNull());
        EXPECT_TRUE(converted.isEmpty());
    }
    for (const String& n : nulls) {
        EXPECT_TRUE(n.isNull());
        EXPECT_TRUE(n->isNullTerminated());
        // Even a null string has readable data with a terminator, so code that reads its text
        // needs no special case.
        EXPECT_TRUE(terminatorFollows(n));
        // The result of the cast is used directly, so this relies on each null string being a
        // CString.
        EXPECT_TRUE(dynamic_cast<const peru::CString*>(n.get())->ownsText());
    }
    // Each encoding has one null string, and null strings are shared.
    EXPECT_EQ(String(static_cast<const char*>(nullptr)).get(), String::null().get());
}

TEST(StringStorage, StorageModes)
{
    static const char text[] = "abc";
    P<IString> s;
    // The two -1 arguments leave the byte length and the character count to be measured. Equal
    // data pointers show that the text was not copied.
    peru::createString(s, text, -1, -1, false, peru::getLatin1Encoding(), peru::StringStorage::refer);
    EXPECT_EQ(s->data(), text);
    EXPECT_EQ(s->byteLength(), 3);
    EXPECT_EQ(s->length(), 3);
    EXPECT_FALSE(s->isNullTerminated()); // refer mode keeps the creator's flag

    // A refer-mode Latin-1 string with an explicit length is not terminated, even though a zero
    // byte happens to follow.
    const String explicitLength(peru::adoptPtr<IString>(new peru::CLatin1String(text, 3, peru::StringStorage::refer)));
    EXPECT_FALSE(explicitLength->isNullTerminated());
    // With -1 the constructor has found the zero itself and so knows that the text is terminated.
    const String measured(peru::adoptPtr<IString>(new peru::CLatin1String(text, -1, peru::StringStorage::refer)));
    EXPECT_TRUE(measured->isNullTerminated());

    // A string already marked as terminated is returned as it is. The other is copied to a new
    // buffer, because the decision rests on its flag and not on the byte that follows.
    P<IString> same;
    measured->toNullTerminated(same);
    EXPECT_EQ(same.get(), measured.get());
    P<IString> copy;
    explicitLength->toNullTerminated(copy);
    EXPECT_NE(copy.get(), explicitLength.get());
    EXPECT_NE(copy->data(), text);
    EXPECT_TRUE(copy->isNullTerminated());
    EXPECT_TRUE(String(copy) == String("abc"));

    // Copy mode always terminates and owns; the character count given is kept as given.
    peru::createString(s, u"\U0001F600", 4, 1, false, peru::getUTF16Encoding(), peru::StringStorage::copy);
    EXPECT_TRUE(s->isNullTerminated());
    EXPECT_EQ(s->length(), 1);
    EXPECT_TRUE(terminatorFollows(String(s)));
}

TEST(StringStorage, CompareToOrdersStringsByCodePointAndOthersByType)
{
    const String a(u"abc");
    // Equal code points compare as 0 across UTF-16 and UTF-8. The results are exactly -1 and 1,
    // and a text sorts after its own prefix, as "abc" does after "ab".
    EXPECT_EQ(a->compareTo(*String(std::string("abc")).get()), 0);
    EXPECT_EQ(a->compareTo(*String("abd").get()), -1);
    EXPECT_EQ(a->compareTo(*String("ab").get()), 1);
    // An encoding is comparable too but is not a string. Only inequality is expected, so the order
    // between the two types stays open.
    P<peru::ICharEncoding> notAString = a->getEncoding();
    EXPECT_NE(a->compareTo(*notAString), 0);
}

} // namespace
