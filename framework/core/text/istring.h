/*
 * Declares the contract for immutable text objects as pure virtual methods, together with the
 * ordering contract they extend. Work on a text usually starts with a position, obtained from an
 * index or from a search. The stepping and token methods then move that position, and the reading,
 * comparing and cutting methods take it as their start. A position holds a byte offset, so it
 * means something only for the string it was made from and must not be carried over to a result.
 * Methods that build text leave this object as it was and hand the result back through a
 * P<IString>. The storage queries at the end expose the raw bytes, which can only be read
 * correctly together with the encoding and the byte length.
 */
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

// A forward declaration is enough here because the type appears only as the argument of P in one
// return type. Code that calls methods on the returned encoding must include the full definition
// itself.
struct ICharEncoding;

// The ordering contract for objects of possibly different types. IBase is a virtual base, so a
// class that reaches it through several interfaces which also inherit it virtually holds a single
// IBase part. The price is that static_cast cannot go from an IBase reference down to a derived
// type, so an implementation of compareTo has to find out what the other object is at run time.
struct IComparable : virtual IBase
{
    // Strings compare by code point; any other object orders by run-time type, never equal.
    virtual std::int32_t compareTo(const IBase& other) const = 0;
};

// The full set of text operations. Offsets count bytes while indices and lengths count characters:
// in UTF-8 "héllo" has length 5 and byte length 6, positionOf(2) has offset 3 because é takes two
// bytes, positionOf(5) has offset 6, and positionOf(6) has offset -1. Most names are overloaded,
// and in C++ a class that declares just one overload of a name hides the inherited others from
// calls made through its own type. An implementation therefore needs the whole group, or a using
// declaration.
struct IString : IComparable
{
    // Positions and single characters.

    // The offset is the byte length for index == length() and -1 beyond; index -1 gives none.
    virtual StringPosition positionOf(std::int32_t index) const = 0;
    // The position n characters on; forward, the offset is -1 when fewer than n follow.
    virtual StringPosition advance(StringPosition pos, std::int32_t n) const = 0;
    // Tells whether the encoding can be read backwards. Ask this before calling previousChar on a
    // string of unknown encoding, since that call raises where backward reading is impossible,
    // whereas nextChar has no such condition.
    virtual bool canStepBack() const = 0;
    // The character at pos (invalid units passed over); pos moves after it. 0 at the end.
    virtual std::uint32_t nextChar(StringPosition& pos) const = 0;
    // The character before pos; pos moves to its start. 0 at the start. Raises where the
    // encoding cannot read backwards.
    virtual std::uint32_t previousChar(StringPosition& pos) const = 0;
    // Unchecked: the index or position must name a character of this string.
    virtual std::uint32_t charAt(std::int32_t index) const = 0;
    // Saves the step from index to offset, which matters in loops over encodings with characters
    // of varying width. The end position is valid for a position but not for this call: on a
    // string of length 5, positionOf(5) exists yet names no character.
    virtual std::uint32_t charAt(StringPosition pos) const = 0;
    // 0 outside the string.
    virtual std::uint32_t checkedCharAt(std::int32_t index) const = 0;
    // For places that have not been checked beforehand. The result 0 is also the code point
    // U+0000, so where a text may contain that character, compare the place with the length
    // instead of relying on the result.
    virtual std::uint32_t checkedCharAt(StringPosition pos) const = 0;
    // 31 bits over the code points, so equal texts in different encodings hash alike.
    virtual std::int32_t hashCode() const = 0;

    // Comparison: -1, 0 or 1 by code point from `from`; count -1 compares to the ends.
    virtual std::int32_t compare(const char16_t* text, StringPosition from, std::int32_t count) const = 0;
    // Here `from` is a place in this string, while the other text is read from its own start. With
    // "abcdef", from 2 and count 2, the text "cd" gives 0. With count -1 the rest "cdef" is
    // compared with "cd" and gives 1, because the longer text comes after its own prefix.
    virtual std::int32_t compare(const char16_t* text, std::int32_t from, std::int32_t count) const = 0;
    // The char text is read as Latin-1, one byte for one character. Bytes in UTF-8 would be
    // misread: é, stored as C3 A9, would count as the two characters U+00C3 and U+00A9 and not
    // match a real é. Text in UTF-8 has to be passed as a string object.
    virtual std::int32_t compare(const char* text, StringPosition from, std::int32_t count) const = 0;
    virtual std::int32_t compare(const char* text, std::int32_t from, std::int32_t count) const = 0;
    // The two strings may have different encodings, since the comparison works on code points and
    // not on bytes. The same text in Latin-1 and in UTF-8 therefore gives 0, in line with
    // hashCode, which gives both the same value.
    virtual std::int32_t compare(const IString& text, StringPosition from, std::int32_t count) const = 0;
    virtual std::int32_t compare(const IString& text, std::int32_t from, std::int32_t count) const = 0;
    virtual std::int32_t compareIgnoreCase(const char16_t* text, StringPosition from, std::int32_t count) const = 0;
    virtual std::int32_t compareIgnoreCase(const char16_t* text, std::int32_t from, std::int32_t count) const = 0;
    virtual std::int32_t compareIgnoreCase(const char* text, StringPosition from, std::int32_t count) const = 0;
    virtual std::int32_t compareIgnoreCase(const char* text, std::int32_t from, std::int32_t count) const = 0;
    virtual std::int32_t compareIgnoreCase(const IString& text, StringPosition from, std::int32_t count) const = 0;
    virtual std::int32_t compareIgnoreCase(const IString& text, std::int32_t from, std::int32_t count) const = 0;

    // UTF-16 code-unit order, whatever the C library's locale.
    virtual std::int32_t collate(const char16_t* text) const = 0;
    // This order can differ from that of compare once characters above U+FFFF are involved.
    // U+10000 is written in UTF-16 as D800 DC00, so here it sorts before U+FFFD because D800 is
    // less than FFFD, while compare puts it after because 10000 is greater than FFFD. A sorted
    // list must be searched with the same method that sorted it.
    virtual std::int32_t collate(const char* text) const = 0;
    virtual std::int32_t collate(const IString& text) const = 0;
    virtual std::int32_t collateIgnoreCase(const char16_t* text) const = 0;
    virtual std::int32_t collateIgnoreCase(const char* text) const = 0;
    virtual std::int32_t collateIgnoreCase(const IString& text) const = 0;
    // Takes the same arguments as compare but answers only whether the stretch is equal, without
    // saying which side comes first.
    virtual bool regionMatches(const char16_t* text, StringPosition from, std::int32_t count) const = 0;
    virtual bool regionMatches(const char16_t* text, std::int32_t from, std::int32_t count) const = 0;
    virtual bool regionMatches(const char* text, StringPosition from, std::int32_t count) const = 0;
    virtual bool regionMatches(const char* text, std::int32_t from, std::int32_t count) const = 0;
    virtual bool regionMatches(const IString& text, StringPosition from, std::int32_t count) const = 0;
    virtual bool regionMatches(const IString& text, std::int32_t from, std::int32_t count) const = 0;
    virtual bool regionMatchesIgnoreCase(const char16_t* text, StringPosition from, std::int32_t count) const = 0;
    virtual bool regionMatchesIgnoreCase(const char16_t* text, std::int32_t from, std::int32_t count) const = 0;
    virtual bool regionMatchesIgnoreCase(const char* text, StringPosition from, std::int32_t count) const = 0;
    virtual bool regionMatchesIgnoreCase(const char* text, std::int32_t from, std::int32_t count) const = 0;
    virtual bool regionMatchesIgnoreCase(const IString& text, StringPosition from, std::int32_t count) const = 0;
    virtual bool regionMatchesIgnoreCase(const IString& text, std::int32_t from, std::int32_t count) const = 0;
    // The test is made at `from`, which need not be the start of the string: "key=value" starts
    // with "value" from index 4. This lets a parser check for a word at its current place without
    // cutting out a piece first.
    virtual bool startsWith(const char16_t* text, StringPosition from) const = 0;
    virtual bool startsWith(const char16_t* text, std::int32_t from) const = 0;
    virtual bool startsWith(const char* text, StringPosition from) const = 0;
    virtual bool startsWith(const char* text, std::int32_t from) const = 0;
    virtual bool startsWith(const IString& text, StringPosition from) const = 0;
    virtual bool startsWith(const IString& text, std::int32_t from) const = 0;
    virtual bool startsWithIgnoreCase(const char16_t* text, StringPosition from) const = 0;
    virtual bool startsWithIgnoreCase(const char16_t* text, std::int32_t from) const = 0;
    virtual bool startsWithIgnoreCase(const char* text, StringPosition from) const = 0;
    virtual bool startsWithIgnoreCase(const char* text, std::int32_t from) const = 0;
    virtual bool startsWithIgnoreCase(const IString& text, StringPosition from) const = 0;
    virtual bool startsWithIgnoreCase(const IString& text, std::int32_t from) const = 0;
    // No place is passed because the end of the string fixes where the text must lie.
    virtual bool endsWith(const char16_t* text) const = 0;
    virtual bool endsWith(const char* text) const = 0;
    virtual bool endsWith(const IString& text) const = 0;
    virtual bool endsWithIgnoreCase(const char16_t* text) const = 0;
    virtual bool endsWithIgnoreCase(const char* text) const = 0;
    virtual bool endsWithIgnoreCase(const IString& text) const = 0;

    // Search: the none position when nothing is found; `which` (may be null) receives the index of
    // the list entry or set character that matched, or -1.
    virtual StringPosition findChar(std::uint32_t c, StringPosition from) const = 0;
    // The character is a whole code point, not a byte. A plain char above 127 must go through
    // unsigned char first: where char is signed, the Latin-1 byte E9 would otherwise widen to
    // FFFFFFE9, which is no code point, instead of E9.
    virtual StringPosition findChar(std::uint32_t c, std::int32_t from) const = 0;
    // The result is the place where the match starts. To look for the next match without overlap,
    // advance that position by the number of characters in the text before searching again;
    // searching from the unchanged position would find the same match once more.
    virtual StringPosition find(const char16_t* text, StringPosition from) const = 0;
    virtual StringPosition find(const char16_t* text, std::int32_t from) const = 0;
    virtual StringPosition find(const char* text, StringPosition from) const = 0;
    virtual StringPosition find(const char* text, std::int32_t from) const = 0;
    virtual StringPosition find(const IString& text, StringPosition from) const = 0;
    virtual StringPosition find(const IString& text, std::int32_t from) const = 0;
    virtual StringPosition findCharIgnoreCase(std::uint32_t c, StringPosition from) const = 0;
    virtual StringPosition findCharIgnoreCase(std::uint32_t c, std::int32_t from) const = 0;
    virtual StringPosition findIgnoreCase(const char16_t* text, StringPosition from) const = 0;
    virtual StringPosition findIgnoreCase(const char16_t* text, std::int32_t from) const = 0;
    virtual StringPosition findIgnoreCase(const char* text, StringPosition from) const = 0;
    virtual StringPosition findIgnoreCase(const char* text, std::int32_t from) const = 0;
    virtual StringPosition findIgnoreCase(const IString& text, StringPosition from) const = 0;
    virtual StringPosition findIgnoreCase(const IString& text, std::int32_t from) const = 0;
    // The list is a non-const reference, so neither a temporary nor a const list can be passed,
    // and the signature allows the search to change the list object. Do not count on its state
    // being the same after the call, and do not share one list between threads without a lock.
    virtual StringPosition findAny(TextList<const char16_t*>& list, StringPosition from, std::int32_t* which) const = 0;
    virtual StringPosition findAny(TextList<const char16_t*>& list, std::int32_t from, std::int32_t* which) const = 0;
    virtual StringPosition findAny(TextList<const char*>& list, StringPosition from, std::int32_t* which) const = 0;
    virtual StringPosition findAny(TextList<const char*>& list, std::int32_t from, std::int32_t* which) const = 0;
    // The entries are plain pointers and own nothing, so the caller must keep each listed string
    // alive until the call returns.
    virtual StringPosition findAny(TextList<const IString*>& list, StringPosition from, std::int32_t* which) const = 0;
    virtual StringPosition findAny(TextList<const IString*>& list, std::int32_t from, std::int32_t* which) const = 0;
    // The set is a collection of single characters and not a text to be found as a whole. With the
    // set ",;" the string "ab;c" gives the position of index 2, and `which` receives 1 because the
    // semicolon is the second character of the set.
    virtual StringPosition findFirstOf(CharRange<char16_t>& list, StringPosition from, std::int32_t* which) const = 0;
    virtual StringPosition findFirstOf(CharRange<char16_t>& list, std::int32_t from, std::int32_t* which) const = 0;
    virtual StringPosition findFirstOf(CharRange<char>& list, StringPosition from, std::int32_t* which) const = 0;
    virtual StringPosition findFirstOf(CharRange<char>& list, std::int32_t from, std::int32_t* which) const = 0;
    virtual StringPosition findFirstOf(CharRange<std::uint32_t>& list, StringPosition from,
                                       std::int32_t* which) const = 0;
    virtual StringPosition findFirstOf(CharRange<std::uint32_t>& list, std::int32_t from,
                                       std::int32_t* which) const = 0;
    virtual StringPosition findAnyIgnoreCase(TextList<const char16_t*>& list, StringPosition from,
                                             std::int32_t* which) const = 0;
    virtual StringPosition findAnyIgnoreCase(TextList<const char16_t*>& list, std::int32_t from,
                                             std::int32_t* which) const = 0;
    virtual StringPosition findAnyIgnoreCase(TextList<const char*>& list, StringPosition from,
                                             std::int32_t* which) const = 0;
    virtual StringPosition findAnyIgnoreCase(TextList<const char*>& list, std::int32_t from,
                                             std::int32_t* which) const = 0;
    virtual StringPosition findAnyIgnoreCase(TextList<const IString*>& list, StringPosition from,
                                             std::int32_t* which) const = 0;
    virtual StringPosition findAnyIgnoreCase(TextList<const IString*>& list, std::int32_t from,
                                             std::int32_t* which) const = 0;
    virtual StringPosition findFirstOfIgnoreCase(CharRange<char16_t>& list, StringPosition from,
                                                 std::int32_t* which) const = 0;
    virtual StringPosition findFirstOfIgnoreCase(CharRange<char16_t>& list, std::int32_t from,
                                                 std::int32_t* which) const = 0;
    virtual StringPosition findFirstOfIgnoreCase(CharRange<char>& list, StringPosition from,
                                                 std::int32_t* which) const = 0;
    virtual StringPosition findFirstOfIgnoreCase(CharRange<char>& list, std::int32_t from,
                                                 std::int32_t* which) const = 0;
    virtual StringPosition findFirstOfIgnoreCase(CharRange<std::uint32_t>& list, StringPosition from,
                                                 std::int32_t* which) const = 0;
    virtual StringPosition findFirstOfIgnoreCase(CharRange<std::uint32_t>& list, std::int32_t from,
                                                 std::int32_t* which) const = 0;

    // Backward searches: from -1 (or the none position) searches the whole string.
    virtual StringPosition findLast(const char16_t* text, StringPosition from) const = 0;
    // Here -1 has the opposite effect to what it has in positionOf: it stands for the whole string
    // and not for nowhere. A loop that walks backwards from match to match must stop as soon as it
    // gets the none position. Passing that result back in as `from` would begin the search again
    // over the whole string, and the loop would not end.
    virtual StringPosition findLast(const char16_t* text, std::int32_t from) const = 0;
    virtual StringPosition findLast(const char* text, StringPosition from) const = 0;
    virtual StringPosition findLast(const char* text, std::int32_t from) const = 0;
    virtual StringPosition findLast(const IString& text, StringPosition from) const = 0;
    virtual StringPosition findLast(const IString& text, std::int32_t from) const = 0;
    virtual StringPosition findLastChar(std::uint32_t c, StringPosition from) const = 0;
    virtual StringPosition findLastChar(std::uint32_t c, std::int32_t from) const = 0;
    virtual StringPosition findLastIgnoreCase(const char16_t* text, StringPosition from) const = 0;
    virtual StringPosition findLastIgnoreCase(const char16_t* text, std::int32_t from) const = 0;
    virtual StringPosition findLastIgnoreCase(const char* text, StringPosition from) const = 0;
    virtual StringPosition findLastIgnoreCase(const char* text, std::int32_t from) const = 0;
    virtual StringPosition findLastIgnoreCase(const IString& text, StringPosition from) const = 0;
    virtual StringPosition findLastIgnoreCase(const IString& text, std::int32_t from) const = 0;
    virtual StringPosition findLastCharIgnoreCase(std::uint32_t c, StringPosition from) const = 0;
    virtual StringPosition findLastCharIgnoreCase(std::uint32_t c, std::int32_t from) const = 0;
    virtual StringPosition findLastAny(TextList<const char16_t*>& list, StringPosition from,
                                       std::int32_t* which) const = 0;
    // As in the forward search, `which` refers to the order of the list and not to a place in the
    // string, so the list must be kept in the same order if the caller uses the number to look up
    // something of its own.
    virtual StringPosition findLastAny(TextList<const char16_t*>& list, std::int32_t from,
                                       std::int32_t* which) const = 0;
    virtual StringPosition findLastAny(TextList<const char*>& list, StringPosition from, std::int32_t* which) const = 0;
    virtual StringPosition findLastAny(TextList<const char*>& list, std::int32_t from, std::int32_t* which) const = 0;
    virtual StringPosition findLastAny(TextList<const IString*>& list, StringPosition from,
                                       std::int32_t* which) const = 0;
    virtual StringPosition findLastAny(TextList<const IString*>& list, std::int32_t from,
                                       std::int32_t* which) const = 0;
    // Finds a single character out of the set, searching backwards. With the set "/\\" this gives
    // the last separator of a path of either style, and `which` tells the two apart.
    virtual StringPosition findLastOf(CharRange<char16_t>& list, StringPosition from, std::int32_t* which) const = 0;
    virtual StringPosition findLastOf(CharRange<char16_t>& list, std::int32_t from, std::int32_t* which) const = 0;
    virtual StringPosition findLastOf(CharRange<char>& list, StringPosition from, std::int32_t* which) const = 0;
    virtual StringPosition findLastOf(CharRange<char>& list, std::int32_t from, std::int32_t* which) const = 0;
    virtual StringPosition findLastOf(CharRange<std::uint32_t>& list, StringPosition from,
                                      std::int32_t* which) const = 0;
    virtual StringPosition findLastOf(CharRange<std::uint32_t>& list, std::int32_t from, std::int32_t* which) const = 0;
    virtual StringPosition findLastAnyIgnoreCase(TextList<const char16_t*>& list, StringPosition from,
                                                 std::int32_t* which) const = 0;
    virtual StringPosition findLastAnyIgnoreCase(TextList<const char16_t*>& list, std::int32_t from,
                                                 std::int32_t* which) const = 0;
    virtual StringPosition findLastAnyIgnoreCase(TextList<const char*>& list, StringPosition from,
                                                 std::int32_t* which) const = 0;
    virtual StringPosition findLastAnyIgnoreCase(TextList<const char*>& list, std::int32_t from,
                                                 std::int32_t* which) const = 0;
    virtual StringPosition findLastAnyIgnoreCase(TextList<const IString*>& list, StringPosition from,
                                                 std::int32_t* which) const = 0;
    virtual StringPosition findLastAnyIgnoreCase(TextList<const IString*>& list, std::int32_t from,
                                                 std::int32_t* which) const = 0;
    virtual StringPosition findLastOfIgnoreCase(CharRange<char16_t>& list, StringPosition from,
                                                std::int32_t* which) const = 0;
    virtual StringPosition findLastOfIgnoreCase(CharRange<char16_t>& list, std::int32_t from,
                                                std::int32_t* which) const = 0;
    virtual StringPosition findLastOfIgnoreCase(CharRange<char>& list, StringPosition from,
                                                std::int32_t* which) const = 0;
    virtual StringPosition findLastOfIgnoreCase(CharRange<char>& list, std::int32_t from,
                                                std::int32_t* which) const = 0;
    virtual StringPosition findLastOfIgnoreCase(CharRange<std::uint32_t>& list, StringPosition from,
                                                std::int32_t* which) const = 0;
    virtual StringPosition findLastOfIgnoreCase(CharRange<std::uint32_t>& list, std::int32_t from,
                                                std::int32_t* which) const = 0;

    // Pieces: slices of this string's data that keep it alive. Indices are clamped to 0..length;
    // positions must belong to this string, `from` not after `to` ({-1, -1} as `to` is the end).
    virtual void subString(P<IString>& out, StringPosition from, StringPosition to) const = 0;
    // The character at `to` is not included: "hello" from 1 to 3 gives "el", and from 1 to 99
    // gives "ello" after clamping. As a slice shares the data of its source, a short piece kept
    // for long also keeps the whole source text in memory. In this example the byte after "el" is
    // the next "l" and not a zero, so a slice must not be handed on as terminated text without
    // asking isNullTerminated.
    virtual void subString(P<IString>& out, std::int32_t from, std::int32_t to) const = 0;

    // New texts. The result keeps this string's encoding when it can hold every inserted
    // character, otherwise the whole result is UTF-8.
    virtual void concat(P<IString>& out, const char16_t* text) const = 0;
    // A change of encoding affects the old part of the text too. If a Latin-1 string with an é
    // gets a character that Latin-1 lacks, the result is UTF-8 and the é grows from one byte to
    // two, so later offsets shift. Take new positions from the result. A bare nullptr as the text
    // does not compile, as it fits both pointer overloads equally well.
    virtual void concat(P<IString>& out, const char* text) const = 0;
    virtual void concat(P<IString>& out, const IString& text) const = 0;
    // The given text comes first in the result, but the encoding is still chosen from this string
    // and not from the text in front.
    virtual void prepend(P<IString>& out, const char16_t* text) const = 0;
    virtual void prepend(P<IString>& out, const char* text) const = 0;
    virtual void prepend(P<IString>& out, const IString& text) const = 0;

    // Replaces count characters at `from` (-1 or more than remain: up to the end) by the text.
    virtual void replaceRange(P<IString>& out, StringPosition from, std::int32_t count, const char16_t* text) const = 0;
    // The count refers to characters of this string and is independent of the length of the new
    // text. On "hello" from 1, count 3 with "a" gives "hao", count -1 with "i" gives "hi", and
    // count 0 removes nothing, so the text is simply inserted at that place.
    virtual void replaceRange(P<IString>& out, std::int32_t from, std::int32_t count, const char16_t* text) const = 0;
    virtual void replaceRange(P<IString>& out, StringPosition from, std::int32_t count, const char* text) const = 0;
    virtual void replaceRange(P<IString>& out, std::int32_t from, std::int32_t count, const char* text) const = 0;
    virtual void replaceRange(P<IString>& out, StringPosition from, std::int32_t count, const IString& text) const = 0;
    virtual void replaceRange(P<IString>& out, std::int32_t from, std::int32_t count, const IString& text) const = 0;

    // Tokens: the text from pos up to the next delimiter; pos moves past it, or becomes the none
    // position after the last token. A none pos gives a null string. An empty delimiter text gives
    // an empty token and leaves pos where it was; empty list entries never match.
    virtual void nextToken(P<IString>& out, StringPosition& pos, const char16_t* delimiter) const = 0;
    // Start with the position of index 0 and call until the result is a null string. For "a,b,"
    // and a comma, the calls give "a" with pos at offset 2, "b" with pos at 4, then an empty token
    // with pos set to none, and after that the null string. Stopping at the first empty token
    // would be wrong, since "a,,b" has one in the middle. An empty delimiter must be ruled out
    // before such a loop: pos would stay put and the loop would run forever.
    virtual void nextToken(P<IString>& out, StringPosition& pos, const char* delimiter) const = 0;
    virtual void nextToken(P<IString>& out, StringPosition& pos, const IString& delimiter) const = 0;
    // A single code point as the delimiter. Unlike a text it cannot be empty, so a loop over the
    // tokens moves on with each call.
    virtual void nextToken(P<IString>& out, StringPosition& pos, std::uint32_t delimiter) const = 0;
    virtual void nextTokenIgnoreCase(P<IString>& out, StringPosition& pos, const char16_t* delimiter) const = 0;
    virtual void nextTokenIgnoreCase(P<IString>& out, StringPosition& pos, const char* delimiter) const = 0;
    virtual void nextTokenIgnoreCase(P<IString>& out, StringPosition& pos, const IString& delimiter) const = 0;
    virtual void nextTokenIgnoreCase(P<IString>& out, StringPosition& pos, std::uint32_t delimiter) const = 0;
    // `which` tells which delimiter ended the token, and -1 means that none did, so the token
    // reaches the end of the string. Empty entries are passed over here, whereas an empty single
    // delimiter gives an empty token: a list with nothing but empty entries returns the whole rest
    // as the last token.
    virtual void nextTokenAny(P<IString>& out, StringPosition& pos, TextList<const char16_t*>& list,
                              std::int32_t* which) const = 0;
    virtual void nextTokenAny(P<IString>& out, StringPosition& pos, TextList<const char*>& list,
                              std::int32_t* which) const = 0;
    virtual void nextTokenAny(P<IString>& out, StringPosition& pos, TextList<const IString*>& list,
                              std::int32_t* which) const = 0;
    // Each character of the set is a delimiter by itself. With the set ", " the text "a, b" gives
    // "a", an empty token between the comma and the space, and then "b"; neighbouring delimiters
    // are not merged.
    virtual void nextTokenOf(P<IString>& out, StringPosition& pos, CharRange<char16_t>& list,
                             std::int32_t* which) const = 0;
    virtual void nextTokenOf(P<IString>& out, StringPosition& pos, CharRange<char>& list,
                             std::int32_t* which) const = 0;
    virtual void nextTokenOf(P<IString>& out, StringPosition& pos, CharRange<std::uint32_t>& list,
                             std::int32_t* which) const = 0;
    virtual void nextTokenAnyIgnoreCase(P<IString>& out, StringPosition& pos, TextList<const char16_t*>& list,
                                        std::int32_t* which) const = 0;
    virtual void nextTokenAnyIgnoreCase(P<IString>& out, StringPosition& pos, TextList<const char*>& list,
                                        std::int32_t* which) const = 0;
    virtual void nextTokenAnyIgnoreCase(P<IString>& out, StringPosition& pos, TextList<const IString*>& list,
                                        std::int32_t* which) const = 0;
    virtual void nextTokenOfIgnoreCase(P<IString>& out, StringPosition& pos, CharRange<char16_t>& list,
                                       std::int32_t* which) const = 0;
    virtual void nextTokenOfIgnoreCase(P<IString>& out, StringPosition& pos, CharRange<char>& list,
                                       std::int32_t* which) const = 0;
    virtual void nextTokenOfIgnoreCase(P<IString>& out, StringPosition& pos, CharRange<std::uint32_t>& list,
                                       std::int32_t* which) const = 0;

    // Counting non-overlapping occurrences; an empty text or list entry counts nothing.
    virtual std::int32_t count(const char16_t* text) const = 0;
    // After a match the count goes on behind it, so "aaaa" holds "aa" two times and not three.
    virtual std::int32_t count(const char* text) const = 0;
    virtual std::int32_t count(const IString& text) const = 0;
    // A literal 0 as the argument does not compile, because it converts equally well to the
    // character type and to a null pointer of either text type. Give the value the type
    // std::uint32_t to count U+0000.
    virtual std::int32_t count(std::uint32_t c) const = 0;
    virtual std::int32_t countIgnoreCase(const char16_t* text) const = 0;
    virtual std::int32_t countIgnoreCase(const char* text) const = 0;
    virtual std::int32_t countIgnoreCase(const IString& text) const = 0;
    virtual std::int32_t countIgnoreCase(std::uint32_t c) const = 0;
    // Gives one total for the whole list. To learn how often each entry occurs, count the entries
    // one at a time or step through the matches with findAny and its `which`.
    virtual std::int32_t countAny(TextList<const char16_t*>& list) const = 0;
    virtual std::int32_t countAny(TextList<const char*>& list) const = 0;
    virtual std::int32_t countAny(TextList<const IString*>& list) const = 0;
    virtual std::int32_t countOf(CharRange<char16_t>& list) const = 0;
    virtual std::int32_t countOf(CharRange<char>& list) const = 0;
    virtual std::int32_t countOf(CharRange<std::uint32_t>& list) const = 0;
    virtual std::int32_t countAnyIgnoreCase(TextList<const char16_t*>& list) const = 0;
    virtual std::int32_t countAnyIgnoreCase(TextList<const char*>& list) const = 0;
    virtual std::int32_t countAnyIgnoreCase(TextList<const IString*>& list) const = 0;
    virtual std::int32_t countOfIgnoreCase(CharRange<char16_t>& list) const = 0;
    virtual std::int32_t countOfIgnoreCase(CharRange<char>& list) const = 0;
    virtual std::int32_t countOfIgnoreCase(CharRange<std::uint32_t>& list) const = 0;

    // Trimming: a slice of this string, or an empty string when everything is trimmed away.
    virtual void trim(P<IString>& out, std::uint32_t c) const = 0;
    // Only the given character is removed, and only at the two ends: trimming x from "XxaxbX"
    // leaves "axb", with the inner x untouched. Other blanks or line ends stay unless a set is
    // used.
    virtual void trimIgnoreCase(P<IString>& out, std::uint32_t c) const = 0;
    // Works on the start alone; the end of the text is kept even if it holds the same character.
    virtual void trimLeft(P<IString>& out, std::uint32_t c) const = 0;
    virtual void trimLeftIgnoreCase(P<IString>& out, std::uint32_t c) const = 0;
    virtual void trimRight(P<IString>& out, std::uint32_t c) const = 0;
    virtual void trimRightIgnoreCase(P<IString>& out, std::uint32_t c) const = 0;
    // Removes characters from both ends for as long as they belong to the set, in whatever order
    // they come: "-=x=-" with the set "=-" leaves "x". The set is not matched as a text.
    virtual void trimOf(P<IString>& out, CharRange<char16_t>& set) const = 0;
    virtual void trimOf(P<IString>& out, CharRange<char>& set) const = 0;
    virtual void trimOf(P<IString>& out, CharRange<std::uint32_t>& set) const = 0;
    virtual void trimOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set) const = 0;
    virtual void trimOfIgnoreCase(P<IString>& out, CharRange<char>& set) const = 0;
    virtual void trimOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set) const = 0;
    virtual void trimLeftOf(P<IString>& out, CharRange<char16_t>& set) const = 0;
    virtual void trimLeftOf(P<IString>& out, CharRange<char>& set) const = 0;
    virtual void trimLeftOf(P<IString>& out, CharRange<std::uint32_t>& set) const = 0;
    virtual void trimLeftOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set) const = 0;
    virtual void trimLeftOfIgnoreCase(P<IString>& out, CharRange<char>& set) const = 0;
    virtual void trimLeftOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set) const = 0;
    virtual void trimRightOf(P<IString>& out, CharRange<char16_t>& set) const = 0;
    virtual void trimRightOf(P<IString>& out, CharRange<char>& set) const = 0;
    virtual void trimRightOf(P<IString>& out, CharRange<std::uint32_t>& set) const = 0;
    virtual void trimRightOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set) const = 0;
    virtual void trimRightOfIgnoreCase(P<IString>& out, CharRange<char>& set) const = 0;
    virtual void trimRightOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set) const = 0;

    // Replacing every occurrence; this string itself when nothing matches or `what` is empty.
    virtual void replaceAll(P<IString>& out, const char16_t* what, const char16_t* with) const = 0;
    // When nothing matches, `out` refers to this very object, so a caller must not expect a
    // separate copy. That sharing does no harm to the text, as strings do not change. An empty
    // `with` removes the matches: replacing "l" in "hello" by an empty text gives "heo".
    virtual void replaceAll(P<IString>& out, const char* what, const char* with) const = 0;
    virtual void replaceAll(P<IString>& out, const IString& what, const IString& with) const = 0;
    // Puts one character in place of one, so the length in characters stays the same, though the
    // number of bytes may not. To delete a character, use an overload that takes an empty text.
    virtual void replaceAll(P<IString>& out, std::uint32_t what, std::uint32_t with) const = 0;
    virtual void replaceAllIgnoreCase(P<IString>& out, const char16_t* what, const char16_t* with) const = 0;
    virtual void replaceAllIgnoreCase(P<IString>& out, const char* what, const char* with) const = 0;
    virtual void replaceAllIgnoreCase(P<IString>& out, const IString& what, const IString& with) const = 0;
    virtual void replaceAllIgnoreCase(P<IString>& out, std::uint32_t what, std::uint32_t with) const = 0;
    // The entries share one replacement. If each entry needs its own, a chain of replaceAll calls
    // is not quite the same, because a later call also sees the text put in by an earlier one.
    virtual void replaceAny(P<IString>& out, TextList<const char16_t*>& list, const char16_t* with) const = 0;
    virtual void replaceAny(P<IString>& out, TextList<const char*>& list, const char* with) const = 0;
    virtual void replaceAny(P<IString>& out, TextList<const IString*>& list, const IString& with) const = 0;
    // Each matching character is replaced on its own, so a run of three gives three copies of the
    // replacement and not one: "a--b" with the set "-" and the text "+" becomes "a++b".
    virtual void replaceAnyOf(P<IString>& out, CharRange<char16_t>& set, const IString& with) const = 0;
    virtual void replaceAnyOf(P<IString>& out, CharRange<char>& set, const IString& with) const = 0;
    virtual void replaceAnyOf(P<IString>& out, CharRange<std::uint32_t>& set, const IString& with) const = 0;
    // With a character as the replacement the result has as many characters as this string, so
    // indices remain usable in it. Byte offsets may not, since the two characters can differ in
    // width.
    virtual void replaceAnyOf(P<IString>& out, CharRange<char16_t>& set, std::uint32_t with) const = 0;
    virtual void replaceAnyOf(P<IString>& out, CharRange<char>& set, std::uint32_t with) const = 0;
    virtual void replaceAnyOf(P<IString>& out, CharRange<std::uint32_t>& set, std::uint32_t with) const = 0;
    virtual void replaceAnyIgnoreCase(P<IString>& out, TextList<const char16_t*>& list, const char16_t* with) const = 0;
    virtual void replaceAnyIgnoreCase(P<IString>& out, TextList<const char*>& list, const char* with) const = 0;
    virtual void replaceAnyIgnoreCase(P<IString>& out, TextList<const IString*>& list, const IString& with) const = 0;
    virtual void replaceAnyOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set, const IString& with) const = 0;
    virtual void replaceAnyOfIgnoreCase(P<IString>& out, CharRange<char>& set, const IString& with) const = 0;
    virtual void replaceAnyOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set, const IString& with) const = 0;
    virtual void replaceAnyOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set, std::uint32_t with) const = 0;
    virtual void replaceAnyOfIgnoreCase(P<IString>& out, CharRange<char>& set, std::uint32_t with) const = 0;
    virtual void replaceAnyOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set, std::uint32_t with) const = 0;

    // Case conversion, one code point to one; this string itself when nothing changes.
    virtual void toLowerCase(P<IString>& out) const = 0;
    virtual void toUpperCase(P<IString>& out) const = 0;

    // Storage queries, constant time.

    // True only for the shared null strings: an absent value rather than an empty one.
    virtual bool isNull() const = 0;
    // Needed to make sense of the bytes from data, since two strings with the same text may store
    // it differently.
    virtual std::uint32_t getEncodingId() const = 0;
    virtual bool hasEncoding(std::uint32_t id) const = 0;
    virtual P<ICharEncoding> getEncoding() const = 0;
    // Counts code points, so a character that needs two UTF-16 units counts once. Never use this
    // to size a buffer or to bound a walk over the raw bytes; byteLength is meant for that.
    virtual std::int32_t length() const = 0;
    // Not a substitute for isNull: an empty string is an existing value of length 0, such as an
    // empty token, and isNull is false for it.
    virtual bool isEmpty() const = 0;
    // Whether the encoding's zero character follows the text in memory.
    virtual bool isNullTerminated() const = 0;
    // This string when terminated, else a terminated copy in the same encoding.
    virtual void toNullTerminated(P<IString>& out) const = 0;
    // Points to the raw bytes in this string's own encoding. Read no more than byteLength bytes,
    // or call toNullTerminated first when a zero is needed at the end. In that case take the
    // pointer from the result and hold on to the result while the pointer is in use, because it
    // may be a fresh copy that nothing else keeps alive.
    virtual const void* data() const = 0;
    // Terminator excluded.
    virtual std::int32_t byteLength() const = 0;
};

} // namespace peru
