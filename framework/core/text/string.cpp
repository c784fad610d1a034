/*
 * Implements the string handle as one counted reference to a string object, which the destructor
 * gives back. Constructors either keep the count a new object starts with or add one to an object
 * that is already shared, falling back to a shared null string so that m_string is never a null
 * pointer. Assignments secure the new reference before they drop the old one. The text operations
 * are forwarded to the object, which leaves its result in a local P<IString>; that reference then
 * moves into a String without touching the count.
 */
#include "framework/core/text/string.h"

#include "framework/core/text/string_storage.h"

namespace peru {

namespace {

void retain(const IString* s) noexcept
{
    s->addRef();
}

void drop(const IString* s) noexcept
{
    s->release();
}

// Holds a newly created object (count 1) as it is.
IString* created(IString* s) noexcept
{
    return s;
}

// Adds a reference for the handle that is about to hold the object. A null fallback is allowed
// only where s cannot be null, since the chosen pointer is used at once.
IString* shared(IString* s, IString* fallback) noexcept
{
    IString* held = s ? s : fallback;
    retain(held);
    return held;
}

} // namespace

String::String() noexcept : m_string(shared(emptyString(), nullptr)) {}

String::String(Null) noexcept : m_string(shared(nullUTF8String(), nullptr)) {}

// The two branches differ in ownership: a new object already carries the handle's reference, while
// the shared null string needs one added. Using the wrong helper would leak the object or release
// it too early.
String::String(const char* text)
    : m_string(text ? created(new CLatin1String(text, -1, StringStorage::refer)) : shared(nullUTF8String(), nullptr))
{}

String::String(const char16_t* text)
    : m_string(text ? created(new CWCharString(text, -1, -1, StringStorage::refer))
                    : shared(nullWCharString(), nullptr))
{}

String::String(const char* text, std::int32_t length)
    : m_string(text ? created(new CLatin1String(text, length, StringStorage::copy))
                    : shared(nullLatin1String(), nullptr))
{}

// The storage class takes its size in bytes, hence 2 * length: 3 units make 6 bytes. A negative
// length is passed on as -1 rather than doubled, because -2 would not be the marker for
// zero-terminated text.
String::String(const char16_t* text, std::int32_t length)
    : m_string(text ? created(new CWCharString(text, length < 0 ? -1 : 2 * length, -1, StringStorage::copy))
                    : shared(nullWCharString(), nullptr))
{}

String::String(const std::string& utf8) : String(std::string_view(utf8)) {}

// A default-constructed view has a null data pointer; it is swapped for a valid address so that
// the storage class is not handed a null one.
String::String(std::string_view utf8)
    : m_string(created(new CUTF8String(reinterpret_cast<const unsigned char*>(utf8.data() ? utf8.data() : ""),
                                       static_cast<std::int32_t>(utf8.size()), -1, StringStorage::copy)))
{}

String::String(IString* object) noexcept : m_string(shared(object, nullUTF8String())) {}

String::String(const P<IString>& object) noexcept : m_string(shared(object.get(), nullUTF8String())) {}

String::String(P<IString>&& object) noexcept
{
    // detach hands over the reference that object held, so nothing is added for it. Only the
    // fallback needs a reference of its own.
    IString* taken = object.detach();
    m_string = taken ? taken : shared(nullUTF8String(), nullptr);
}

String::String(const String& other) noexcept : m_string(other.m_string)
{
    retain(m_string);
}

String::~String()
{
    drop(m_string);
}

// Forwards to the pointer overload, whose order of steps also covers self-assignment.
String& String::operator=(const String& other) noexcept
{
    return *this = other.m_string;
}

String& String::operator=(IString* object) noexcept
{
    IString* old = m_string;
    // The new reference is taken before the old one is dropped. If both are the same object with a
    // count of 1, the count goes 1, 2, 1; the other order would reach 0 and destroy the object
    // still to be held.
    m_string = shared(object, nullUTF8String());
    drop(old);
    return *this;
}

String& String::operator=(P<IString>&& object) noexcept
{
    IString* taken = object.detach();
    IString* old = m_string;
    // The reference from object is moved in as it is, and the old one is dropped only once
    // m_string is valid again.
    m_string = taken ? taken : shared(nullUTF8String(), nullptr);
    drop(old);
    return *this;
}

String String::copyLatin1(const char* text)
{
    // The constructor with a length copies; the one without would merely refer to text.
    return String(text, -1);
}

String String::copyWChar(const char16_t* text)
{
    return String(text, -1);
}

String String::copyUTF32(const std::uint32_t* text)
{
    return fromUTF32(text, -1);
}

String String::fromUTF8(const char* bytes, std::int32_t length)
{
    if (!bytes)
        return String(nullUTF8String());
    // adoptPtr takes the new object's first reference and the String takes it from there, so the
    // count stays 1. Passing the raw pointer to String would add a second reference that nobody
    // releases.
    return String(adoptPtr<IString>(
        new CUTF8String(reinterpret_cast<const unsigned char*>(bytes), length, -1, StringStorage::copy)));
}

String String::fromUTF32(const std::uint32_t* text, std::int32_t length)
{
    if (!text)
        return String(nullUTF32String());
    return String(adoptPtr<IString>(new CUTF32String(text, length, StringStorage::copy)));
}

String String::fromCodePage(const char* bytes, std::int32_t length)
{
    if (!bytes)
        return String(nullCPString());
    return String(adoptPtr<IString>(
        new CCPString(reinterpret_cast<const unsigned char*>(bytes), length, -1, StringStorage::copy)));
}

String String::referWChar(const char16_t* text, std::int32_t length)
{
    // The size goes in as bytes and the character count as given, so 4 units are passed as 8 and 4
    // even if two of them form a pair.
    return String(adoptPtr<IString>(new CWCharString(text, 2 * length, length, StringStorage::refer)));
}

String String::adoptWCharBuffer(char16_t* buffer)
{
    // Ownership of the buffer passes to the string, so the caller must not free it or go on using
    // it.
    return String(adoptPtr<IString>(new CWCharString(buffer, -1, -1, StringStorage::adopt)));
}

String String::adoptLatin1Buffer(char* buffer)
{
    return String(adoptPtr<IString>(new CLatin1String(buffer, -1, StringStorage::adopt)));
}

P<IString> String::getP() const
{
    return P<IString>(m_string);
}

bool String::isNull() const
{
    return m_string->isNull();
}

bool String::isEmpty() const
{
    return m_string->isEmpty();
}

std::int32_t String::length() const
{
    return m_string->length();
}

std::string String::str() const
{
    // Held in a local so that the bytes stay alive while they are copied. The length comes from
    // byteLength, so zero bytes inside the text do not cut it short.
    const String utf8 = toUTF8Text(*this);
    return std::string(static_cast<const char*>(utf8->data()), static_cast<std::size_t>(utf8->byteLength()));
}

void String::concatTo(String& out, const String& text) const
{
    // The result is built in a local and moved to out last, so out may be this string or the
    // argument. The other functions here that write to out work the same way.
    P<IString> result;
    m_string->concat(result, *text.m_string);
    out = std::move(result);
}

void String::concatCStringTo(String& out, const char* latin1) const
{
    P<IString> result;
    m_string->concat(result, latin1);
    out = std::move(result);
}

void String::concatWideTo(String& out, const char16_t* utf16) const
{
    P<IString> result;
    m_string->concat(result, utf16);
    out = std::move(result);
}

void String::prependCStringTo(String& out, const char* latin1) const
{
    P<IString> result;
    m_string->prepend(result, latin1);
    out = std::move(result);
}

void String::prependWideTo(String& out, const char16_t* utf16) const
{
    P<IString> result;
    m_string->prepend(result, utf16);
    out = std::move(result);
}

String String::subString(std::int32_t from, std::int32_t to) const
{
    P<IString> result;
    m_string->subString(result, from, to);
    return String(std::move(result));
}

String String::subStringAt(const StringPosition& from, const StringPosition& to) const
{
    P<IString> result;
    m_string->subString(result, from, to);
    return String(std::move(result));
}

void String::replaceRangeTo(String& out, const StringPosition& from, std::int32_t count, const String& text) const
{
    P<IString> result;
    // from must be a position in this string, while count is in characters.
    m_string->replaceRange(result, from, count, *text.m_string);
    out = std::move(result);
}

void String::replaceRangeWideTo(String& out, const StringPosition& from, std::int32_t count,
                                const char16_t* utf16) const
{
    P<IString> result;
    m_string->replaceRange(result, from, count, utf16);
    out = std::move(result);
}

String String::replaceAt(const StringPosition& from, std::int32_t count, const char* latin1) const
{
    P<IString> result;
    m_string->replaceRange(result, from, count, latin1);
    return String(std::move(result));
}

void String::replaceTo(String& out, const String& what, const String& by) const
{
    P<IString> result;
    m_string->replaceAll(result, *what.m_string, *by.m_string);
    out = std::move(result);
}

void String::replaceCStringTo(String& out, const char* what, const char* by) const
{
    P<IString> result;
    m_string->replaceAll(result, what, by);
    out = std::move(result);
}

void String::replaceWideTo(String& out, const char16_t* what, const char16_t* by) const
{
    P<IString> result;
    m_string->replaceAll(result, what, by);
    out = std::move(result);
}

String String::toLowerCase() const
{
    P<IString> result;
    m_string->toLowerCase(result);
    return String(std::move(result));
}

bool String::startsWithCString(const char* latin1, const StringPosition& from) const
{
    return m_string->startsWith(latin1, from);
}

String String::operator+(const String& text) const
{
    // This empty string is only a place for the result; concatTo replaces its object.
    String out;
    concatTo(out, text);
    return out;
}

String String::operator+(const char* latin1) const
{
    String out;
    concatCStringTo(out, latin1);
    return out;
}

String String::operator+(const char16_t* utf16) const
{
    String out;
    concatWideTo(out, utf16);
    return out;
}

String operator+(const char* latin1, const String& s)
{
    String out;
    // The left operand has no handle, so the String on the right does the work by prepending.
    s.prependCStringTo(out, latin1);
    return out;
}

String operator+(const char16_t* utf16, const String& s)
{
    String out;
    s.prependWideTo(out, utf16);
    return out;
}

String& String::operator+=(const String& text)
{
    String result;
    concatTo(result, text);
    // The handle is switched to the new object; the old one is left untouched for the handles that
    // still share it.
    return *this = result;
}

String& String::operator+=(const char* latin1)
{
    String result;
    concatCStringTo(result, latin1);
    return *this = result;
}

String& String::operator+=(const char16_t* utf16)
{
    String result;
    concatWideTo(result, utf16);
    return *this = result;
}

bool operator==(const String& a, const String& b)
{
    // Handles often share one object, and then nothing has to be read.
    if (a.m_string == b.m_string)
        return true;
    // Cheap checks come first: nullness, which keeps a null string apart from an empty one, then
    // length, and the characters only if both agree.
    return a.isNull() == b.isNull() && a.length() == b.length() &&
           a.m_string->compare(*b.m_string, StringPosition::start(), -1) == 0;
}

bool lessString(const String& a, const String& b)
{
    // Only the sign of the comparison counts, taken from the first character to the end.
    return a.get()->compare(*b.get(), StringPosition::start(), -1) < 0;
}

String fromUTF8Bytes(const char* bytes, std::int32_t length)
{
    if (!bytes)
        return String(u"", -1);
    // A temporary on the stack that refers to the caller's bytes; it serves only as the source for
    // the UTF-16 string.
    const CUTF8String source(reinterpret_cast<const unsigned char*>(bytes), length, -1, StringStorage::refer);
    return String(adoptPtr<IString>(new CWCharString(source)));
}

std::wstring toWideText(const String& s)
{
    static_assert(sizeof(wchar_t) == 4, "the toolkit's wide characters hold code points");
    std::wstring out;
    // One wide character per character of s, so the length is exact and a pair in a UTF-16 source
    // takes one place.
    out.reserve(static_cast<std::size_t>(s.length()));
    CharIterator it(*s.get());
    while (it.next())
        out.push_back(static_cast<wchar_t>(it.current()));
    return out;
}

String fromWideText(const wchar_t* text, std::size_t length)
{
    // Gives a null text a valid address to go with length 0, so the result is an empty string, not
    // a null one.
    static const std::uint32_t empty[1] = {0};
    // The code points are read in place; the conversion splits those above U+FFFF into pairs
    // and drops what UTF-16 cannot hold.
    const CUTF32String source(text ? reinterpret_cast<const std::uint32_t*>(text) : empty,
                              text ? static_cast<std::int32_t>(length) : 0, StringStorage::refer);
    return String(adoptPtr<IString>(new CWCharString(source)));
}

} // namespace peru
