#pragma once
// The interface of every string object. Strings never change: an operation that makes text writes
// a new string object into the out pointer given first. Characters are code points, whatever the
// encoding. Text arguments come as W (zero-terminated UTF-16), C (zero-terminated Latin-1) or S
// (another string in its own encoding). Operations that take a place come with a StringPosition
// (the fast form) and with a character index, which is turned into a position first.
#include <cstdint>

#include "framework/core/object/object.h"
#include "framework/core/text/string_position.h"

namespace peru {

struct ICharEncoding;

struct IComparable : virtual IBase
{
    // Strings compare by code point; any other object orders by run-time type, never equal.
    virtual std::int32_t compareTo(const IBase& other) const = 0;
};

struct IString : IComparable
{
    // Positions and single characters.

    // The offset is the byte length for index == length() and -1 beyond; index -1 gives none.
    virtual StringPosition positionOf(std::int32_t index) const = 0;
    // The position n characters on; forward, the offset is -1 when fewer than n follow.
    virtual StringPosition advance(StringPosition pos, std::int32_t n) const = 0;
    virtual bool canStepBack() const = 0;
    // The character at pos (invalid units passed over); pos moves after it. 0 at the end.
    virtual std::uint32_t nextChar(StringPosition& pos) const = 0;
    // The character before pos; pos moves to its start. 0 at the start. Raises where the
    // encoding cannot read backwards.
    virtual std::uint32_t previousChar(StringPosition& pos) const = 0;
    // Unchecked: the index or position must name a character of this string.
    virtual std::uint32_t charAt(std::int32_t index) const = 0;
    virtual std::uint32_t charAt(StringPosition pos) const = 0;
    // 0 outside the string.
    virtual std::uint32_t checkedCharAt(std::int32_t index) const = 0;
    virtual std::uint32_t checkedCharAt(StringPosition pos) const = 0;
    // 31 bits over the code points, so equal texts in different encodings hash alike.
    virtual std::int32_t hashCode() const = 0;

    // New texts. The result keeps this string's encoding when it can hold every inserted
    // character, otherwise the whole result is UTF-8.
    virtual void concat(P<IString>& out, const char16_t* text) const = 0;
    virtual void concat(P<IString>& out, const char* text) const = 0;
    virtual void concat(P<IString>& out, const IString& text) const = 0;
    virtual void prepend(P<IString>& out, const char16_t* text) const = 0;
    virtual void prepend(P<IString>& out, const char* text) const = 0;
    virtual void prepend(P<IString>& out, const IString& text) const = 0;

    // Storage queries, constant time.

    // True only for the shared null strings: an absent value rather than an empty one.
    virtual bool isNull() const = 0;
    virtual std::uint32_t getEncodingId() const = 0;
    virtual bool hasEncoding(std::uint32_t id) const = 0;
    virtual P<ICharEncoding> getEncoding() const = 0;
    virtual std::int32_t length() const = 0;
    virtual bool isEmpty() const = 0;
    // Whether the encoding's zero character follows the text in memory.
    virtual bool isNullTerminated() const = 0;
    // This string when terminated, else a terminated copy in the same encoding.
    virtual void toNullTerminated(P<IString>& out) const = 0;
    virtual const void* data() const = 0;
    // Terminator excluded.
    virtual std::int32_t byteLength() const = 0;
};

} // namespace peru
