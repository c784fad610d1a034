/*
 * Creates, converts, reads and joins encoded strings. A string is built either by store(), which
 * copies, takes over or points at given text, or by decoding another string and encoding its
 * characters anew in two passes. After that the text, its byte length, its character count and its
 * encoding stay fixed, and the readers only move positions over them. concat() and prepend() meet
 * in assemble(), which fills a new buffer and may switch the result to UTF-8. The conversion
 * functions at the end choose between handing back the source, a shared null string and a new
 * object.
 */
#include "framework/core/text/string_storage.h"

#include <cstring>
#include <new>
#include <typeinfo>

#include "framework/core/error/error.h"

namespace peru {

namespace {

// Writes code point 0 after the text; the caller allocated byteLength plus its size.
void terminate(ICharEncoding* encoding, std::uint8_t* buffer, std::int32_t byteLength, std::int32_t terminatorSize)
{
    // The size passed includes the terminator while the write offset is byteLength, so the
    // terminator lands just behind the text. The byte length kept in a string does not count it.
    encoding->encode(0, buffer, byteLength + terminatorSize, byteLength);
}

} // namespace

// Must stay paired with the ::operator delete in ~CString(). Failure arrives as std::bad_alloc, so
// callers do not test for null.
std::uint8_t* allocateStorage(std::int32_t bytes)
{
    return static_cast<std::uint8_t*>(::operator new(static_cast<std::size_t>(bytes)));
}

// ---- CString ----

CString::CString(const void* text, std::int32_t byteLength, std::int32_t charCount, bool terminated,
                 ICharEncoding* encoding, StringStorage mode)
{
    store(text, byteLength, charCount, terminated, encoding, mode);
}

CString::CString(const IString& source, ICharEncoding* target)
{
    // Two passes over the source, so the buffer is allocated once and never grows.
    CharIterator it(source);
    std::int32_t total = 0;
    std::int32_t count = 0;
    while (it.next()) {
        // A size of 0 means the target cannot hold the character. It is left out of both sums, so
        // the result can have fewer characters than the source.
        const std::int32_t size = target->encodedSize(it.current());
        if (size > 0) {
            total += size;
            ++count;
        }
    }
    const std::int32_t terminatorSize = target->encodedSize(0);
    std::uint8_t* buffer = allocateStorage(total + terminatorSize);
    it.reset();
    std::int32_t pos = 0;
    // Dropped characters are passed to encode() as well. This relies on encode() returning pos
    // unchanged for them; otherwise the text would not end at total, where the terminator goes.
    while (it.next())
        pos = target->encode(it.current(), buffer, total, pos);
    terminate(target, buffer, total, terminatorSize);
    m_text = buffer;
    m_byteLength = total;
    m_owns = true;
    m_terminated = true;
    m_encoding = target;
    m_charCount = count;
}

CString::~CString()
{
    // Text held in refer mode belongs to someone else, such as a literal, and must not be freed
    // here.
    if (m_owns)
        ::operator delete(const_cast<std::uint8_t*>(m_text));
}

// Shared by the constructors that start from raw text. The length is settled first, then the
// buffer, and the characters are counted last, because counting reads through m_text.
void CString::store(const void* text, std::int32_t byteLength, std::int32_t charCount, bool terminated,
                    ICharEncoding* encoding, StringStorage mode)
{
    // Measuring reads up to a zero character, so a negative length may only be given for
    // terminated text.
    if (byteLength < 0)
        byteLength = encoding->measure(text);
    if (mode == StringStorage::adopt || mode == StringStorage::refer) {
        m_text = static_cast<const std::uint8_t*>(text);
        m_owns = mode == StringStorage::adopt;
        // The flag is recorded as given. It has to be right, since toNullTerminated() hands this
        // string back on the strength of it.
        m_terminated = terminated;
    } else {
        // The terminator is as wide as the encoding's zero character: two UTF-16 units of text
        // take 4 bytes, and the buffer gets 4 + 2 = 6.
        const std::int32_t terminatorSize = encoding->encodedSize(0);
        std::uint8_t* buffer = allocateStorage(byteLength + terminatorSize);
        // With a length of 0 the source pointer is not touched, so it may be null when the length
        // is given explicitly.
        if (byteLength > 0)
            std::memcpy(buffer, text, static_cast<std::size_t>(byteLength));
        terminate(encoding, buffer, byteLength, terminatorSize);
        m_text = buffer;
        m_owns = true;
        m_terminated = true;
    }
    m_byteLength = byteLength;
    m_encoding = encoding;
    // A count passed in saves a walk over the whole text but is not compared with it; positionOf()
    // and the bounds checks then depend on it.
    m_charCount = charCount >= 0 ? charCount : encoding->countChars(m_text, byteLength, 0);
}

std::int32_t CString::compareTo(const IBase& other) const
{
    if (const IString* text = interfaceCast<IString>(&other))
        return compare(*text, StringPosition::start(), -1);
    // Something that is not a string is ordered by dynamic type. The result is never 0, so a
    // string does not count as equal to another kind of object.
    return typeid(*this).before(typeid(other)) ? -1 : 1;
}

StringPosition CString::positionOf(std::int32_t index) const
{
    if (index < 0)
        return StringPosition::none();
    // The end needs no scan, because its byte offset is the byte length.
    if (index == m_charCount)
        return {index, m_byteLength};
    // Past the end the index is kept and only the offset is -1, so isNone() is false for this
    // result.
    if (index > m_charCount)
        return {index, -1};
    return {index, m_encoding->offsetOfChar(m_text, m_byteLength, index)};
}

StringPosition CString::advance(StringPosition pos, std::int32_t n) const
{
    if (n == 0)
        return pos;
    if (pos.charIndex < 0)
        return StringPosition::none();
    // Going back is done by index from the start of the text, which also works for encodings that
    // cannot be decoded backward. Stepping before the first character gives the none position.
    if (n < 0)
        return positionOf(pos.charIndex + n);
    if (pos.unitOffset < 0 || pos.unitOffset > m_byteLength)
        return {pos.charIndex + n, -1};
    // Only the part behind pos is scanned, so the offset that comes back is relative to pos and
    // has to be added to it.
    const std::int32_t skipped = m_encoding->offsetOfChar(m_text + pos.unitOffset, m_byteLength - pos.unitOffset, n);
    return {pos.charIndex + n, skipped < 0 ? -1 : pos.unitOffset + skipped};
}

bool CString::canStepBack() const
{
    return m_encoding->canDecodeBackward();
}

std::uint32_t CString::nextChar(StringPosition& pos) const
{
    if (pos.charIndex < 0 || pos.charIndex >= m_charCount || pos.unitOffset < 0)
        return 0;
    std::uint32_t cp = 0;
    const std::int32_t after = m_encoding->decodeNext(cp, m_text, m_byteLength, pos.unitOffset);
    // pos is written only after a successful decode, so a failed call leaves the caller where it
    // was.
    if (after < 0)
        return 0;
    pos = {pos.charIndex + 1, after};
    return cp;
}

std::uint32_t CString::previousChar(StringPosition& pos) const
{
    if (pos.charIndex <= 0)
        return 0;
    // Needed before decodePrevious(), which is meant only for encodings that can be read backward.
    if (!m_encoding->canDecodeBackward())
        throwMethodNotImplemented();
    std::uint32_t cp = 0;
    const std::int32_t start = m_encoding->decodePrevious(cp, m_text, m_byteLength, pos.unitOffset);
    // Nothing could be decoded before pos. Moving to the start makes a backward loop end at the
    // charIndex test on its next call.
    if (start < 0) {
        pos = StringPosition::start();
        return 0;
    }
    pos = {pos.charIndex - 1, start};
    return cp;
}

std::uint32_t CString::charAt(std::int32_t index) const
{
    return charAt(positionOf(index));
}

std::uint32_t CString::charAt(StringPosition pos) const
{
    // Not a check of the caller's argument: a bad offset must not read outside the text.
    if (pos.unitOffset < 0)
        return 0;
    std::uint32_t cp = 0;
    return m_encoding->decodeNext(cp, m_text, m_byteLength, pos.unitOffset) < 0 ? 0 : cp;
}

std::uint32_t CString::checkedCharAt(std::int32_t index) const
{
    return checkedCharAt(positionOf(index));
}

std::uint32_t CString::checkedCharAt(StringPosition pos) const
{
    if (pos.charIndex < 0 || pos.charIndex >= m_charCount)
        return 0;
    return charAt(pos);
}

// Hashes code points, not bytes, so the same text gives the same value in different encodings. For
// "ab" the first step gives 97 and the second 98 ^ 24 ^ 776 = 882. The mask keeps the result
// non-negative, and an empty text gives 0.
std::int32_t CString::hashCode() const
{
    // Unsigned, so the left shift wraps instead of overflowing.
    std::uint32_t h = 0;
    CharIterator it(*this);
    while (it.next())
        h = (it.current() ^ (h >> 2) ^ (h << 3)) & 0x7FFFFFFFu;
    return static_cast<std::int32_t>(h);
}

// Works in two passes over the inserted text: the first sums its size, the second writes it
// between the kept head and tail. from and to need valid byte offsets in this string, with from
// not after to; equal positions make a pure insertion.
void CString::assemble(P<IString>& out, StringPosition from, StringPosition to, CharIterator& inserted) const
{
    std::int32_t insertedBytes = 0;
    std::int32_t insertedChars = 0;
    while (inserted.next()) {
        const std::int32_t size = m_encoding->encodedSize(inserted.current());
        if (size == 0) {
            // Beyond what UTF-8 holds at all: dropped, as a conversion drops it.
            if (m_encoding->getId() == kUTF8EncodingId)
                continue;
            // This encoding cannot hold the text: the whole result is made in UTF-8. Positions
            // carry over by index; their offsets mean nothing in the copy.
            P<IString> copy;
            createConvertedString(copy, *this, getUTF8Encoding());
            const CString& utf8 = static_cast<const CString&>(*copy);
            // The first pass stopped in the middle of the inserted text, and the nested call must
            // see it from its beginning. That call cannot nest further, because the copy is UTF-8
            // and takes the dropping branch above.
            inserted.reset();
            utf8.assemble(out, utf8.positionOf(from.charIndex), utf8.positionOf(to.charIndex), inserted);
            return;
        }
        insertedBytes += size;
        ++insertedChars;
    }
    // Replacing characters 1 to 3 of "hello" by "XYZ" in UTF-8 takes 1 + 3 + (5 - 3) = 6 bytes and
    // gives "hXYZlo".
    const std::int32_t total = from.unitOffset + insertedBytes + (m_byteLength - to.unitOffset);
    const std::int32_t terminatorSize = m_encoding->encodedSize(0);
    std::uint8_t* buffer = allocateStorage(total + terminatorSize);
    std::memcpy(buffer, m_text, static_cast<std::size_t>(from.unitOffset));
    std::int32_t pos = from.unitOffset;
    inserted.reset();
    while (inserted.next())
        pos = m_encoding->encode(inserted.current(), buffer, total, pos);
    // The tail goes where encoding stopped. pos has to equal from.unitOffset + insertedBytes here,
    // or the tail would miss the end of the text.
    std::memcpy(buffer + pos, m_text + to.unitOffset, static_cast<std::size_t>(m_byteLength - to.unitOffset));
    terminate(m_encoding.get(), buffer, total, terminatorSize);
    // The same example in characters: 5 - (3 - 1) + 3 = 6. Passing the count on saves
    // createString() from counting again.
    const std::int32_t chars = m_charCount - (to.charIndex - from.charIndex) + insertedChars;
    // Ownership of the buffer passes to the new string, which frees it in its destructor.
    createString(out, buffer, total, chars, true, m_encoding.get(), StringStorage::adopt);
}

// Appending replaces the empty range at the end. Both parts of that position are already known, so
// nothing is scanned to find it.
void CString::concat(P<IString>& out, const char16_t* text) const
{
    CharIterator it(text);
    assemble(out, {m_charCount, m_byteLength}, {m_charCount, m_byteLength}, it);
}

void CString::concat(P<IString>& out, const char* text) const
{
    CharIterator it(text);
    assemble(out, {m_charCount, m_byteLength}, {m_charCount, m_byteLength}, it);
}

void CString::concat(P<IString>& out, const IString& text) const
{
    CharIterator it(text);
    assemble(out, {m_charCount, m_byteLength}, {m_charCount, m_byteLength}, it);
}

void CString::prepend(P<IString>& out, const char16_t* text) const
{
    CharIterator it(text);
    assemble(out, StringPosition::start(), StringPosition::start(), it);
}

void CString::prepend(P<IString>& out, const char* text) const
{
    CharIterator it(text);
    assemble(out, StringPosition::start(), StringPosition::start(), it);
}

void CString::prepend(P<IString>& out, const IString& text) const
{
    CharIterator it(text);
    assemble(out, StringPosition::start(), StringPosition::start(), it);
}

bool CString::isNull() const
{
    return false;
}

std::uint32_t CString::getEncodingId() const
{
    return m_encoding->getId();
}

bool CString::hasEncoding(std::uint32_t id) const
{
    return m_encoding->getId() == id;
}

P<ICharEncoding> CString::getEncoding() const
{
    return m_encoding;
}

std::int32_t CString::length() const
{
    return m_charCount;
}

bool CString::isEmpty() const
{
    return m_charCount == 0;
}

bool CString::isNullTerminated() const
{
    return m_terminated;
}

void CString::toNullTerminated(P<IString>& out) const
{
    if (m_terminated) {
        // The result is this same object, not a copy; the cast only removes const so that the
        // pointer can hold it.
        out = const_cast<CString*>(this);
        return;
    }
    createString(out, m_text, m_byteLength, m_charCount, true, m_encoding.get(), StringStorage::copy);
}

const void* CString::data() const
{
    return m_text;
}

std::int32_t CString::byteLength() const
{
    return m_byteLength;
}

// ---- The encoding classes ----

CLatin1String::CLatin1String(const char* text, std::int32_t length, StringStorage mode)
    : CString(text, length, length, length < 0, getLatin1Encoding(), mode)
{}

CLatin1String::CLatin1String(const IString& source) : CString(source, getLatin1Encoding()) {}

// A negative length means the text was measured up to its zero unit, so it is known to be
// terminated. With an explicit length the string counts as unterminated, even if a zero happens to
// follow.
CWCharString::CWCharString(const char16_t* text, std::int32_t byteLength, std::int32_t charCount, StringStorage mode)
    : CString(text, byteLength, charCount, byteLength < 0, getUTF16Encoding(), mode)
{}

CWCharString::CWCharString(const IString& source) : CString(source, getUTF16Encoding()) {}

CCPString::CCPString(const unsigned char* text, std::int32_t byteLength, std::int32_t charCount, StringStorage mode)
    : CString(text, byteLength, charCount, byteLength < 0, getCodePageEncoding(), mode)
{}

CCPString::CCPString(const IString& source) : CString(source, getCodePageEncoding()) {}

CUTF8String::CUTF8String(const unsigned char* text, std::int32_t byteLength, std::int32_t charCount, StringStorage mode)
    : CString(text, byteLength, charCount, byteLength < 0, getUTF8Encoding(), mode)
{}

CUTF8String::CUTF8String(const IString& source) : CString(source, getUTF8Encoding()) {}

// The length is in code points and is turned into bytes here: 3 becomes 12, with 3 passed on as
// the character count. A negative length must stay negative so that store() measures the text.
CUTF32String::CUTF32String(const std::uint32_t* text, std::int32_t length, StringStorage mode)
    : CString(text, length < 0 ? -1 : 4 * length, length, length < 0, getUTF32Encoding(), mode)
{}

CUTF32String::CUTF32String(const IString& source) : CString(source, getUTF32Encoding()) {}

// ---- The shared strings ----

namespace {

// Needed because a U"" literal consists of char32_t, which does not convert to a pointer to
// std::uint32_t.
const std::uint32_t kEmptyUTF32[1] = {0};

// Supplies text in the unit type that the constructor of each string class expects. It has to be
// defined before the TNullString constructors below use it.
template <class StringT> struct NullText;
template <> struct NullText<CLatin1String>
{
    static const char* text() { return ""; }
};
template <> struct NullText<CWCharString>
{
    static const char16_t* text() { return u""; }
};
template <> struct NullText<CCPString>
{
    static const unsigned char* text() { return reinterpret_cast<const unsigned char*>(""); }
};
template <> struct NullText<CUTF8String>
{
    static const unsigned char* text() { return reinterpret_cast<const unsigned char*>(""); }
};
template <> struct NullText<CUTF32String>
{
    static const std::uint32_t* text() { return kEmptyUTF32; }
};

} // namespace

// The constructor is specialised per class because the base constructors differ in their
// parameters: some take a character count besides the length, others do not.
template <>
TNullString<char, CLatin1String>::TNullString()
    : CLatin1String(NullText<CLatin1String>::text(), -1, StringStorage::copy)
{}
template <>
TNullString<char16_t, CWCharString>::TNullString()
    : CWCharString(NullText<CWCharString>::text(), -1, -1, StringStorage::copy)
{}
template <>
TNullString<unsigned char, CCPString>::TNullString()
    : CCPString(NullText<CCPString>::text(), -1, -1, StringStorage::copy)
{}
template <>
TNullString<unsigned char, CUTF8String>::TNullString()
    : CUTF8String(NullText<CUTF8String>::text(), -1, -1, StringStorage::copy)
{}
template <>
TNullString<std::uint32_t, CUTF32String>::TNullString()
    : CUTF32String(NullText<CUTF32String>::text(), -1, StringStorage::copy)
{}

// Never released: strings in statics and late destructors may still reach them at exit.
IString* nullLatin1String() noexcept
{
    // A local static is initialised once, on first use, even with several threads calling. As the
    // function is noexcept, a failed allocation ends the program.
    static IString* const instance = new TNullString<char, CLatin1String>;
    return instance;
}

IString* nullWCharString() noexcept
{
    static IString* const instance = new TNullString<char16_t, CWCharString>;
    return instance;
}

IString* nullCPString() noexcept
{
    static IString* const instance = new TNullString<unsigned char, CCPString>;
    return instance;
}

IString* nullUTF8String() noexcept
{
    static IString* const instance = new TNullString<unsigned char, CUTF8String>;
    return instance;
}

IString* nullUTF32String() noexcept
{
    static IString* const instance = new TNullString<std::uint32_t, CUTF32String>;
    return instance;
}

// An ordinary string, unlike the null strings above: isNull() is false. Refer mode suits it, since
// a literal lives as long as the program.
IString* emptyString() noexcept
{
    static IString* const instance =
        new CUTF8String(reinterpret_cast<const unsigned char*>(""), -1, -1, StringStorage::refer);
    return instance;
}

// ---- Factories and conversions ----

void createString(P<IString>& out, const void* text, std::int32_t byteLength, std::int32_t charCount, bool terminated,
                  ICharEncoding* encoding, StringStorage mode)
{
    // The object made is a plain CString whatever the encoding, so code that needs to know the
    // encoding must ask hasEncoding() and not test for a subclass.
    createInto<CString>(out, text, byteLength, charCount, terminated, encoding, mode);
}

void createConvertedString(P<IString>& out, const IString& source, ICharEncoding* target)
{
    createInto<CString>(out, source, target);
}

namespace {

// Gives a terminated string in the target encoding with as little work as possible: the source
// itself, a terminated copy, the target's null string or a converted object, tried in that order.
template <class StringT> String convert(const String& source, std::uint32_t targetId, IString* targetNull)
{
    IString& s = *source.get();
    if (s.hasEncoding(targetId)) {
        if (s.isNullTerminated())
            return source;
        P<IString> copy;
        s.toNullTerminated(copy);
        return String(std::move(copy));
    }
    // Must come before the conversion, which would turn a null string into an ordinary one with
    // isNull() false.
    if (s.isNull())
        return String(targetNull);
    return String(adoptPtr<IString>(new StringT(s)));
}

} // namespace

String toWCharString(const String& s)
{
    return convert<CWCharString>(s, kUTF16EncodingId, nullWCharString());
}

String toCPString(const String& s)
{
    return convert<CCPString>(s, kCodePageEncodingId, nullCPString());
}

String toUTF8String(const String& s)
{
    return convert<CUTF8String>(s, kUTF8EncodingId, nullUTF8String());
}

String toLatin1String(const String& s)
{
    return convert<CLatin1String>(s, kLatin1EncodingId, nullLatin1String());
}

// Unlike toUTF8String(), this returns UTF-8 text as it is, even when unterminated. The result must
// be read with byteLength(), not up to a zero byte.
String toUTF8Text(const String& s)
{
    return s->hasEncoding(kUTF8EncodingId) ? s : toUTF8String(s);
}

} // namespace peru
