#pragma once
// The framework's text value: a one-pointer handle on a shared, immutable string object. Copying
// shares the object; every operation that changes text makes a new object. The handle never
// holds a null pointer: absence is one of the shared null strings, which differ from the empty
// string (String() is empty, String(null) is null; isEmpty() is true for both).
//
// A plain 8-bit text is Latin-1 and a char16_t text UTF-16; constructors from such pointers refer
// to the text without copying it, so they are for literals and texts that outlive every string
// made from them. Keep narrow literals ASCII; write other characters as u"" literals or build the
// string from UTF-8. A std::string or std::string_view is taken as UTF-8 and copied.
//
// This header stays light because every object's toString() returns a String: the string
// interface and the storage classes live in istring.h and string_storage.h.
#include <cstdint>
#include <string>
#include <string_view>

namespace peru {

struct IString;
template <class T> class P;
struct StringPosition;

struct Null
{
};
inline constexpr Null null{};

class String
{
public:
    // The shared empty string.
    String() noexcept;
    // The shared null UTF-8 string.
    String(Null) noexcept;
    // Latin-1, referred to up to the zero byte; a null pointer gives the null UTF-8 string.
    String(const char* text);
    // UTF-16, referred to up to the zero unit; a null pointer gives the null UTF-16 string.
    String(const char16_t* text);
    // Copies length bytes (-1: up to the zero byte) as Latin-1; null gives the null Latin-1 string.
    String(const char* text, std::int32_t length);
    // Copies length units (-1: up to the zero unit); a surrogate pair counts as one character.
    String(const char16_t* text, std::int32_t length);
    // UTF-8, copied.
    explicit String(const std::string& utf8);
    explicit String(std::string_view utf8);
    // Shares the object; null gives the null UTF-8 string.
    String(IString* object) noexcept;
    String(const P<IString>& object) noexcept;
    // Takes the reference over and clears the source.
    String(P<IString>&& object) noexcept;
    String(const String& other) noexcept;
    ~String();

    String& operator=(const String& other) noexcept;
    String& operator=(IString* object) noexcept;
    String& operator=(P<IString>&& object) noexcept;
    // Makes this handle share other's object.
    void assignShared(const String& other) noexcept { *this = other; }

    // The factories; a null pointer gives the null string of the encoding named.
    static String copyLatin1(const char* text);
    static String copyWChar(const char16_t* text);
    static String copyUTF32(const std::uint32_t* text);
    static String fromUTF8(const char* bytes, std::int32_t length);
    static String fromUTF32(const std::uint32_t* text, std::int32_t length);
    static String fromCodePage(const char* bytes, std::int32_t length);
    // Refers to length units (no terminator, characters not counted: a pair counts twice).
    static String referWChar(const char16_t* text, std::int32_t length);
    // Take over zero-terminated buffers from ::operator new; no null check.
    static String adoptWCharBuffer(char16_t* buffer);
    static String adoptLatin1Buffer(char* buffer);
    // Shorthand for String(peru::null).
    static String null() noexcept { return String(peru::null); }

    IString* get() const noexcept { return m_string; }
    IString* operator->() const noexcept { return m_string; }
    P<IString> getP() const;

    bool isNull() const;
    bool isEmpty() const;
    std::int32_t length() const;

    // The text as UTF-8 bytes.
    std::string str() const;

    void concatTo(String& out, const String& text) const;
    void concatCStringTo(String& out, const char* latin1) const;
    void concatWideTo(String& out, const char16_t* utf16) const;
    void prependCStringTo(String& out, const char* latin1) const;
    void prependWideTo(String& out, const char16_t* utf16) const;

    // Slices of this string (indices clamped to 0..length; positions of this string).
    String subString(std::int32_t from, std::int32_t to) const;
    String subStringAt(const StringPosition& from, const StringPosition& to) const;
    // count characters at `from` (-1: up to the end) replaced by the text.
    void replaceRangeTo(String& out, const StringPosition& from, std::int32_t count, const String& text) const;
    void replaceRangeWideTo(String& out, const StringPosition& from, std::int32_t count, const char16_t* utf16) const;
    String replaceAt(const StringPosition& from, std::int32_t count, const char* latin1) const;
    // Every occurrence of `what` replaced, case-sensitive.
    void replaceTo(String& out, const String& what, const String& by) const;
    void replaceCStringTo(String& out, const char* what, const char* by) const;
    void replaceWideTo(String& out, const char16_t* what, const char16_t* by) const;
    String toLowerCase() const;
    bool startsWithCString(const char* latin1, const StringPosition& from) const;

    String operator+(const String& text) const;
    String operator+(const char* latin1) const;
    String operator+(const char16_t* utf16) const;
    friend String operator+(const char* latin1, const String& s);
    friend String operator+(const char16_t* utf16, const String& s);
    // Other handles that shared the old object keep the old text.
    String& operator+=(const String& text);
    String& operator+=(const char* latin1);
    String& operator+=(const char16_t* utf16);

    // Same characters and the same nullness, whatever the encodings: a null string differs from
    // an empty one.
    friend bool operator==(const String& a, const String& b);

private:
    IString* m_string;
};

// Orders by code point (not by locale): the ordering of maps keyed by String.
bool lessString(const String& a, const String& b);
inline bool operator<(const String& a, const String& b)
{
    return lessString(a, b);
}

// Decodes UTF-8 into a new UTF-16 string; a null pointer gives an empty string, not a null one.
String fromUTF8Bytes(const char* bytes, std::int32_t length);

// The conversions answer the source itself when it already has the encoding and is terminated,
// and a null string of the target encoding for a null source.
String toWCharString(const String& s);
String toCPString(const String& s);
String toUTF8String(const String& s);
String toLatin1String(const String& s);
// UTF-8 for readers of data() and byteLength() only: any UTF-8 source is answered as it is.
String toUTF8Text(const String& s);

// Code points as wide characters and back, for the toolkit boundary (wchar_t is 32-bit here).
std::wstring toWideText(const String& s);
String fromWideText(const wchar_t* text, std::size_t length);

// The shared strings; immortal, so statics and late destructors may still use them.
IString* nullLatin1String() noexcept;
IString* nullWCharString() noexcept;
IString* nullCPString() noexcept;
IString* nullUTF8String() noexcept;
IString* nullUTF32String() noexcept;
IString* emptyString() noexcept;

} // namespace peru
