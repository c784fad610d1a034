#pragma once
// The string objects behind every String: CString holds a run of encoded units with its encoding
// and implements the whole of IString; the five subclasses only fix the encoding; TNullString is
// the class of the shared null strings.
#include <cstdint>

#include "framework/core/text/char_encoding.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/string.h"

namespace peru {

enum class StringStorage : std::int32_t {
    // A new buffer holding the text and a terminator.
    copy = 0,
    // The caller's buffer from ::operator new, freed with ::operator delete when the string dies.
    adopt = 1,
    // The caller's text, which must outlive the string (literals, static texts, slices).
    refer = 2,
};

class CString : public CObject, public IString
{
public:
    // byteLength -1: measured up to the encoding's zero character; charCount -1: counted.
    // terminated is ignored in copy mode, which always terminates.
    CString(const void* text, std::int32_t byteLength, std::int32_t charCount, bool terminated, ICharEncoding* encoding,
            StringStorage mode);
    // Converts source into target. Characters the target cannot hold are dropped, except that
    // Latin-1 writes "?" for them.
    CString(const IString& source, ICharEncoding* target);
    CString(const CString&) = delete;
    CString& operator=(const CString&) = delete;
    ~CString() override;

    std::int32_t compareTo(const IBase& other) const override;

    StringPosition positionOf(std::int32_t index) const override;
    StringPosition advance(StringPosition pos, std::int32_t n) const override;
    bool canStepBack() const override;
    std::uint32_t nextChar(StringPosition& pos) const override;
    std::uint32_t previousChar(StringPosition& pos) const override;
    std::uint32_t charAt(std::int32_t index) const override;
    std::uint32_t charAt(StringPosition pos) const override;
    std::uint32_t checkedCharAt(std::int32_t index) const override;
    std::uint32_t checkedCharAt(StringPosition pos) const override;
    std::int32_t hashCode() const override;

    void concat(P<IString>& out, const char16_t* text) const override;
    void concat(P<IString>& out, const char* text) const override;
    void concat(P<IString>& out, const IString& text) const override;
    void prepend(P<IString>& out, const char16_t* text) const override;
    void prepend(P<IString>& out, const char* text) const override;
    void prepend(P<IString>& out, const IString& text) const override;

    bool isNull() const override;
    std::uint32_t getEncodingId() const override;
    bool hasEncoding(std::uint32_t id) const override;
    P<ICharEncoding> getEncoding() const override;
    std::int32_t length() const override;
    bool isEmpty() const override;
    bool isNullTerminated() const override;
    void toNullTerminated(P<IString>& out) const override;
    const void* data() const override;
    std::int32_t byteLength() const override;

    // Whether this string owns its buffer (copy and adopt modes).
    bool ownsText() const { return m_owns; }

protected:
    // Builds the text made of [0, from) of this string, the inserted characters and [to, end);
    // every insertion and replacement goes through here.
    void assemble(P<IString>& out, StringPosition from, StringPosition to, CharIterator& inserted) const;

private:
    void store(const void* text, std::int32_t byteLength, std::int32_t charCount, bool terminated,
               ICharEncoding* encoding, StringStorage mode);

    const std::uint8_t* m_text = nullptr;
    std::int32_t m_byteLength = 0;
    bool m_terminated = false;
    bool m_owns = false;
    P<ICharEncoding> m_encoding;
    std::int32_t m_charCount = 0;
};

class CLatin1String : public CString
{
public:
    // length in bytes; -1 up to the zero byte, which also marks the string terminated.
    CLatin1String(const char* text, std::int32_t length, StringStorage mode);
    explicit CLatin1String(const IString& source);
};

// UTF-16 in char16_t units.
class CWCharString : public CString
{
public:
    CWCharString(const char16_t* text, std::int32_t byteLength, std::int32_t charCount, StringStorage mode);
    explicit CWCharString(const IString& source);
};

class CCPString : public CString
{
public:
    CCPString(const unsigned char* text, std::int32_t byteLength, std::int32_t charCount, StringStorage mode);
    explicit CCPString(const IString& source);
};

class CUTF8String : public CString
{
public:
    CUTF8String(const unsigned char* text, std::int32_t byteLength, std::int32_t charCount, StringStorage mode);
    explicit CUTF8String(const IString& source);
};

class CUTF32String : public CString
{
public:
    // length in code points; -1 up to a zero value.
    CUTF32String(const std::uint32_t* text, std::int32_t length, StringStorage mode);
    explicit CUTF32String(const IString& source);
};

// The shared null strings: empty, owning a buffer that holds only the terminator, and the only
// strings whose isNull() is true.
template <class charT, class StringT> class TNullString : public StringT
{
public:
    TNullString();
    bool isNull() const override { return true; }
};

// Makes any CString from the six storage parameters, or converts any string into an encoding.
void createString(P<IString>& out, const void* text, std::int32_t byteLength, std::int32_t charCount, bool terminated,
                  ICharEncoding* encoding, StringStorage mode);
void createConvertedString(P<IString>& out, const IString& source, ICharEncoding* target);

// -1, 0 or 1 by code point over the whole of both texts; the shorter of two equal runs is smaller.
std::int32_t compareStrings(const IString& a, const IString& b);

} // namespace peru
