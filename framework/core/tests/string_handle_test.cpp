/*
 * Covers the string handle: the object, encoding and null state that its constructors and
 * factories give, whether the text is copied or referred to, and how handles share an object. Two
 * helpers look behind the handle for the reference count and the ownership of the text. Copying a
 * handle shares the object and raises its count, while appending gives the handle a new text and
 * leaves the other sharers alone. The remaining tests cover concatenation, conversion to UTF-8 and
 * use as a map key, where texts are equal whatever their encodings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>

#include "framework/core/text/string_storage.h"

namespace {

using peru::IString;
using peru::P;
using peru::String;

// Casts from the interface to the class that keeps the count. A pointer cast gives null on a
// mismatch, so the string's object must derive from that class.
std::int32_t refCount(const String& s)
{
    return dynamic_cast<const peru::CObject*>(s.get())->getRefCount();
}

bool ownsText(const String& s)
{
    return dynamic_cast<const peru::CString*>(s.get())->ownsText();
}

TEST(StringHandle, NullVersusEmpty)
{
    // The variables give each null a type, which picks the constructor; a bare nullptr would fit
    // several of them.
    const char* noText = nullptr;
    const char16_t* noWide = nullptr;
    const std::uint32_t* noUTF32 = nullptr;
    struct Case
    {
        const char* name;
        String s;
        bool isNull;
        std::uint32_t encoding;
    };
    // A null source gives a null string even with a length of 3 or 4, except in fromUTF8Bytes,
    // which gives a present, empty one. A real pointer with length 0 and the default constructor
    // also give empty strings that are not null.
    const Case cases[] = {
        {"default", String(), false, peru::kUTF8EncodingId},
        {"null tag", String(peru::null), true, peru::kUTF8EncodingId},
        {"String::null()", String::null(), true, peru::kUTF8EncodingId},
        {"null 8-bit pointer", String(noText), true, peru::kUTF8EncodingId},
        {"null wide pointer", String(noWide), true, peru::kUTF16EncodingId},
        {"empty 8-bit literal", String(""), false, peru::kLatin1EncodingId},
        {"empty wide literal", String(u""), false, peru::kUTF16EncodingId},
        {"null 8-bit copy", String(noText, 3), true, peru::kLatin1EncodingId},
        {"null wide copy", String(noWide, 3), true, peru::kUTF16EncodingId},
        {"zero-length copy", String("abc", 0), false, peru::kLatin1EncodingId},
        {"copyLatin1(null)", String::copyLatin1(nullptr), true, peru::kLatin1EncodingId},
        {"copyWChar(null)", String::copyWChar(nullptr), true, peru::kUTF16EncodingId},
        {"copyUTF32(null)", String::copyUTF32(noUTF32), true, peru::kUTF32EncodingId},
        {"fromUTF8(null)", String::fromUTF8(nullptr, 4), true, peru::kUTF8EncodingId},
        {"fromUTF32(null)", String::fromUTF32(noUTF32, 4), true, peru::kUTF32EncodingId},
        {"fromCodePage(null)", String::fromCodePage(nullptr, 4), true, peru::kCodePageEncodingId},
        {"fromUTF8Bytes(null)", peru::fromUTF8Bytes(nullptr, 4), false, peru::kUTF16EncodingId},
        {"empty std::string", String(std::string()), false, peru::kUTF8EncodingId},
        {"null IString*", String(static_cast<IString*>(nullptr)), true, peru::kUTF8EncodingId},
        {"null P<IString>", String(P<IString>()), true, peru::kUTF8EncodingId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Even a null string refers to an object, which is why the calls below can go through the
        // handle without a check.
        ASSERT_NE(c.s.get(), nullptr);
        EXPECT_EQ(c.s.isNull(), c.isNull);
        EXPECT_TRUE(c.s.isEmpty());
        EXPECT_EQ(c.s.length(), 0);
        EXPECT_EQ(c.s->getEncodingId(), c.encoding);
        EXPECT_EQ(c.s.str(), "");
    }
    // Default and null handles refer to shared objects, with a separate null object for wide text.
    EXPECT_EQ(String().get(), peru::emptyString());
    EXPECT_EQ(String(peru::null).get(), peru::nullUTF8String());
    EXPECT_EQ(String(noWide).get(), peru::nullWCharString());
    // A present empty value is not an absent one.
    EXPECT_FALSE(String() == String::null());
    EXPECT_TRUE(String("") == String(u""));
    // A non-null text of length 0 still owns a buffer holding the terminator.
    const String zero("abc", 0);
    EXPECT_TRUE(ownsText(zero));
    EXPECT_TRUE(zero->isNullTerminated());
    EXPECT_EQ(*static_cast<const char*>(zero->data()), '\0');
}

TEST(StringHandle, LiteralsAreReferredToAndCopiesAreOwned)
{
    static const char narrow[] = "caf\xE9";
    static const char16_t wide[] = u"\u4E2D\u6587";
    const String a(narrow);
    const String b(wide);
    // Same address means no copy was made, so the array has to outlive the handle; static storage
    // takes care of that here.
    EXPECT_EQ(a->data(), narrow);
    EXPECT_EQ(b->data(), wide);
    EXPECT_FALSE(ownsText(a));
    EXPECT_EQ(a.length(), 4);
    EXPECT_EQ(a->charAt(3), 0xE9u); // narrow texts are Latin-1
    EXPECT_EQ(b.length(), 2);

    // Passing a length selects the copying constructor, so this handle no longer depends on the
    // array.
    const String copy(narrow, 2);
    EXPECT_NE(copy->data(), narrow);
    EXPECT_TRUE(ownsText(copy));
    EXPECT_TRUE(copy == String("ca"));
}

TEST(StringHandle, SurrogatePairCountsOnceExceptInReferWChar)
{
    static const char16_t pair[] = {0xD83D, 0xDE00, 0};
    const String copied(pair, 2);
    EXPECT_EQ(copied.length(), 1);
    EXPECT_EQ(copied->charAt(0), 0x1F600u);
    // Keeps the pointer and counts units without joining surrogates, so the pair has length 2 and
    // takes 4 bytes, where the copy above has length 1. The text is also not reported as
    // terminated, although a 0 follows it in the array.
    const String referred = String::referWChar(pair, 2);
    EXPECT_EQ(referred.length(), 2);
    EXPECT_EQ(referred->byteLength(), 4);
    EXPECT_FALSE(referred->isNullTerminated());
    EXPECT_EQ(referred->data(), pair);
}

TEST(StringHandle, FactoriesDecodeTheirEncodings)
{
    const std::uint32_t utf32[] = {0x41, 0x1F600, 0};
    struct Case
    {
        const char* name;
        String s;
        std::uint32_t encoding;
        std::int32_t length;
        std::uint32_t last;
    };
    // The adopting factories take the buffer over, so it is not freed here. Three units hold "ab"
    // and the terminator that the factory needs to find the length.
    char16_t* wideBuffer = static_cast<char16_t*>(::operator new(3 * sizeof(char16_t)));
    std::memcpy(wideBuffer, u"ab", 3 * sizeof(char16_t));
    char* narrowBuffer = static_cast<char*>(::operator new(3));
    std::memcpy(narrowBuffer, "xy", 3);
    // The code page row passes length 1, so the "z" is dropped. The fromUTF8Bytes row turns 2 + 4
    // bytes into two characters stored as UTF-16.
    const Case cases[] = {
        {"fromUTF8", String::fromUTF8("a\xF0\x9F\x98\x80", -1), peru::kUTF8EncodingId, 2, 0x1F600},
        {"std::string is UTF-8", String(std::string("\xC3\xA9")), peru::kUTF8EncodingId, 1, 0xE9},
        {"fromUTF32", String::fromUTF32(utf32, 2), peru::kUTF32EncodingId, 2, 0x1F600},
        {"copyUTF32", String::copyUTF32(utf32), peru::kUTF32EncodingId, 2, 0x1F600},
        {"fromCodePage", String::fromCodePage("\xE9z", 1), peru::kCodePageEncodingId, 1, 0xE9},
        {"fromUTF8Bytes", peru::fromUTF8Bytes("\xC3\xA9\xF0\x9F\x98\x80", 6), peru::kUTF16EncodingId, 2, 0x1F600},
        {"adoptWCharBuffer", String::adoptWCharBuffer(wideBuffer), peru::kUTF16EncodingId, 2, 'b'},
        {"adoptLatin1Buffer", String::adoptLatin1Buffer(narrowBuffer), peru::kLatin1EncodingId, 2, 'y'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.s.isNull());
        EXPECT_EQ(c.s->getEncodingId(), c.encoding);
        EXPECT_EQ(c.s.length(), c.length);
        EXPECT_EQ(c.s->charAt(c.length - 1), c.last);
        EXPECT_TRUE(c.s->isNullTerminated());
        EXPECT_TRUE(ownsText(c.s));
    }
}

TEST(StringHandle, AssignmentKeepsCountsRight)
{
    String a(std::string("text"));
    const std::int32_t before = refCount(a);
    String& self = a;
    // Self-assignment through an alias: dropping the old reference before taking the new one could
    // destroy the object being assigned.
    a = self;
    EXPECT_EQ(refCount(a), before);
    a.assignShared(self);
    EXPECT_EQ(refCount(a), before);

    String b = a;
    EXPECT_EQ(b.get(), a.get());
    EXPECT_EQ(refCount(a), before + 1);
    // Assigning a null pointer makes b a null string and gives back its share, so the count
    // returns to its earlier value.
    b = static_cast<IString*>(nullptr);
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(refCount(a), before);

    P<IString> p = a.getP();
    b = std::move(p);
    // Moving hands the reference over and leaves the source pointer null.
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(b.get(), a.get());
}

TEST(StringHandle, AppendingLeavesSharersWithTheOldText)
{
    String a("ab");
    const String shared = a;
    // The object is shared at this point, so appending must give a its own text instead of writing
    // into the common one.
    a += "cd";
    a += u"\u00E9";
    a += String(std::string("!"));
    EXPECT_TRUE(shared == String("ab"));
    EXPECT_TRUE(a == String(u"abcd\u00E9!"));
    EXPECT_EQ(a->getEncodingId(), peru::kLatin1EncodingId);
}

TEST(StringHandle, ConcatenationKeepsTheEncodingWhenItCan)
{
    struct Case
    {
        const char* name;
        String result;
        std::uint32_t encoding;
        String expected;
    };
    // The string operand sets the encoding of the result, and the left one does when both are
    // strings. A raw text in front therefore adapts to the string behind it.
    const Case cases[] = {
        // Latin-1 sizes everything as one byte, so what it cannot hold arrives as "?".
        {"Latin-1 + CJK", String("a") + u"\u4E2D", peru::kLatin1EncodingId, String("a?")},
        // The code page cannot size U+0100 at all: the whole result becomes UTF-8.
        {"code page + U+0100", String::fromCodePage("\xE9", 1) + u"\u0100", peru::kUTF8EncodingId,
         String(u"\u00E9\u0100")},
        {"prepend 8-bit", "x" + String(u"\U0001F600"), peru::kUTF16EncodingId, String(u"x\U0001F600")},
        {"prepend wide", u"\u4E2D" + String(std::string("b")), peru::kUTF8EncodingId, String(u"\u4E2Db")},
        {"two strings", String(u"a") + String(std::string("\xF0\x9F\x98\x80")), peru::kUTF16EncodingId,
         String(u"a\U0001F600")},
        {"null + empty is empty, not null", String::null() + "", peru::kUTF8EncodingId, String()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result->getEncodingId(), c.encoding);
        EXPECT_TRUE(c.result == c.expected) << c.result.str();
        EXPECT_TRUE(c.result->isNullTerminated());
        EXPECT_EQ(c.result->length(), c.expected.length());
    }
}

TEST(StringHandle, StrGivesUTF8AndOrderingIsByCodePoint)
{
    // The surrogate pair must be joined before conversion: U+1F600 becomes one sequence of four
    // bytes.
    EXPECT_EQ(String(u"\u00E9\U0001F600").str(), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(String("caf\xE9").str(), "caf\xC3\xA9");
    EXPECT_TRUE(peru::lessString(String("B"), String("a")));
    EXPECT_FALSE(peru::lessString(String("a"), String("B")));
    EXPECT_TRUE(String("ab") < String(u"abc"));
    // Ordering by UTF-16 unit would give the opposite answer, since the pair for U+10000 starts
    // with 0xD800.
    EXPECT_TRUE(String(u"\uFFFF") < String(u"\U00010000"));

    // The keys differ in encoding, yet "a" sorts first although it was listed second, so the first
    // value is 1.
    std::map<String, int> byName{{String("b"), 2}, {String(u"a"), 1}};
    EXPECT_EQ(byName.begin()->second, 1);
    // A UTF-8 key finds the entry stored under a Latin-1 key, because lookup depends on the text
    // and not on its encoding.
    EXPECT_EQ(byName.count(String(std::string("b"))), 1u);
}

} // namespace
