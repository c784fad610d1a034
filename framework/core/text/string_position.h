#pragma once
// Places in a string and the character iterator every string algorithm walks with. A position
// carries both the character index and the byte offset, so an algorithm that has one never
// decodes again to find it. The iterator decodes 16 characters at a time into arrays of its own:
// comparing or searching allocates nothing and never converts the texts it looks at.
#include <cstdint>

namespace peru {

struct ICharEncoding;
struct IString;

struct StringPosition
{
    std::int32_t charIndex = 0;
    // Byte offset of the character in the encoded text.
    std::int32_t unitOffset = 0;

    // Passed in it means the end; handed back it means nothing there.
    static constexpr StringPosition none() { return {-1, -1}; }
    static constexpr StringPosition start() { return {0, 0}; }
    bool isNone() const { return charIndex == -1; }

    friend bool operator==(const StringPosition&, const StringPosition&) = default;
};

// A set of characters given as units: char is Latin-1, char16_t UTF-16, std::uint32_t code points.
// A count of -1 is measured up to the first zero unit on first use and written back.
template <class T> struct CharRange
{
    const T* units = nullptr;
    std::int32_t count = -1;

    std::int32_t measure()
    {
        if (count < 0) {
            count = 0;
            while (units && units[count] != 0)
                ++count;
        }
        return count;
    }
};

// A list of texts: const char* (Latin-1), const char16_t* (UTF-16) or const IString*. A count of
// -1 is measured up to the first null entry on first use and written back.
template <class T> struct TextList
{
    const T* entries = nullptr;
    std::int32_t count = -1;

    std::int32_t measure()
    {
        if (count < 0) {
            count = 0;
            while (entries && entries[count] != nullptr)
                ++count;
        }
        return count;
    }
};

class CharIterator
{
public:
    static constexpr int kBlockSize = 16;

    // Walks s from `from` (the start when null; {-1, ...} is the end). A length of -1 takes the
    // string's character count.
    explicit CharIterator(const IString& s, std::int32_t length = -1, const StringPosition* from = nullptr,
                          bool forward = true);
    // The argument kinds of the string operations, each forward from its start. An 8-bit text is
    // always Latin-1, whatever the system's code page.
    explicit CharIterator(const char* latin1);
    explicit CharIterator(const char16_t* utf16);
    explicit CharIterator(CharRange<char>& range);
    explicit CharIterator(CharRange<char16_t>& range);
    explicit CharIterator(CharRange<std::uint32_t>& range);

    bool next();
    // The code point under the cursor, valid after a successful next().
    std::uint32_t current() const { return m_codes[m_cursor]; }
    // None when the cursor stands outside the block (before the first next() or when exhausted).
    StringPosition position() const;
    // Restarts at p in the same direction; a charIndex of -1 is the end. Forward, next() then
    // yields the character at p; backward, the one before it.
    void seek(StringPosition p);
    void reset() { seek(m_start); }
    // Characters from the start to the end of the iteration direction.
    std::int32_t count();
    std::int32_t totalLength();
    // The length without measuring: -1 for a wide text not yet walked to its end.
    std::int32_t knownLength() const { return m_length; }
    bool isForward() const { return m_forward; }

private:
    void init(const void* data, std::int32_t size, ICharEncoding* encoding, std::int32_t length);
    bool refill();

    const void* m_data = nullptr;
    std::int32_t m_size = 0;
    ICharEncoding* m_encoding = nullptr;
    StringPosition m_start{};
    std::int32_t m_length = -1;
    std::int32_t m_remaining = -1;
    bool m_forward = true;
    std::int32_t m_cursor = -1;
    std::int32_t m_blockCount = 0;
    std::uint32_t m_codes[kBlockSize] = {};
    std::int32_t m_offsets[kBlockSize + 1] = {};
    // Forward: index just after the block; backward: index of its last decoded character.
    std::int32_t m_blockIndex = 0;
    std::int32_t m_nextOffset = 0;
};

} // namespace peru
