/*
 * Gives text in several encodings one read-only object type, so that a string can be compared,
 * searched and joined with text in another encoding. The constructors fix the text, its encoding
 * and who frees it; const methods then read it, carrying byte offsets from call to call in a
 * StringPosition. Methods that yield text put it in `out`, which may receive a new string, a slice
 * sharing this string's data, or this very string. Callers should therefore ask the result for its
 * encoding and termination and not assume those of the source.
 */
#pragma once
// The string objects behind every String: CString holds a run of encoded units with its encoding
// and implements the whole of IString; the five subclasses only fix the encoding; TNullString is
// the class of the shared null strings.
#include <cstdint>

#include "framework/core/text/char_encoding.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/string.h"

namespace peru {

// The mode settles who frees the text and whether the terminated argument counts. In refer mode
// the caller must keep the text unchanged as well as alive, because its bytes and characters are
// counted once, at construction.
enum class StringStorage : std::int32_t {
    // A new buffer holding the text and a terminator.
    copy = 0,
    // The caller's buffer from ::operator new, freed with ::operator delete when the string dies.
    adopt = 1,
    // The caller's text, which must outlive the string (literals, static texts, slices).
    refer = 2,
};

// A buffer of the given size for StringStorage::adopt.
std::uint8_t* allocateStorage(std::int32_t bytes);

// The pointer, byte length, character count and encoding describe one text and must agree, as
// nothing recomputes them after construction. Since the public methods are const and leave the
// text alone, a string can be handed out as its own result, which toNullTerminated() does.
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
    // Not copyable, because two objects owning one buffer would both free it. Strings are shared
    // through P<IString> instead.
    CString(const CString&) = delete;
    CString& operator=(const CString&) = delete;
    ~CString() override;

    // Two strings are compared by code point, so the same characters in different encodings give
    // 0.
    std::int32_t compareTo(const IBase& other) const override;

    // Turns a character index into a position. For "aéb" in UTF-8, index 2 gives {2, 3} because é
    // takes two bytes, and index 3 gives the end {3, 4}. Index 5 gives {5, -1}, and a negative
    // index gives the none position.
    StringPosition positionOf(std::int32_t index) const override;
    // Moves by n characters, not bytes. In the same text {1, 1} moved by 1 is {2, 3}. A none
    // position stays none, and a move past the end keeps the index but has offset -1, so the
    // offset should be checked before it is used.
    StringPosition advance(StringPosition pos, std::int32_t n) const override;
    // To be asked before previousChar(), which does not support encodings that decode only
    // forward.
    bool canStepBack() const override;
    // Returns the character at pos and moves pos behind it. The return value 0 is ambiguous: it
    // can be a zero character in the text or the end. Only a zero character moves pos, so
    // comparing pos before and after tells them apart.
    std::uint32_t nextChar(StringPosition& pos) const override;
    // Returns the character before pos and moves pos onto it, so starting from the end position
    // yields the last character first. At the start and for the none position it returns 0 and
    // leaves pos alone.
    std::uint32_t previousChar(StringPosition& pos) const override;
    // The offset is worked out anew for each index, so a loop over a long text is better written
    // with nextChar() or a CharIterator, which carry the offset along.
    std::uint32_t charAt(std::int32_t index) const override;
    // Looks only at the byte offset and ignores charIndex. The offset must stand on the first byte
    // of a character; one inside a multi-byte character would be decoded from the middle.
    std::uint32_t charAt(StringPosition pos) const override;
    std::uint32_t checkedCharAt(std::int32_t index) const override;
    // Tests charIndex against the length before reading, so the end position and the none position
    // both give 0 without a decode.
    std::uint32_t checkedCharAt(StringPosition pos) const override;
    // Suitable for finding equal texts across encodings, but not for ignoring case: "A" and "a"
    // hash differently.
    std::int32_t hashCode() const override;

    // Comparison: -1, 0 or 1 by code point from `from`; count -1 compares to the ends.
    std::int32_t compare(const char16_t* text, StringPosition from, std::int32_t count) const override;
    // A bare index has no byte offset, so a caller that already holds a position should prefer the
    // StringPosition overload.
    std::int32_t compare(const char16_t* text, std::int32_t from, std::int32_t count) const override;
    // const char* means Latin-1 here, one character per byte. UTF-8 bytes must not be passed this
    // way: é, stored as C3 A9, would be read as two characters. Such text belongs in a CUTF8String
    // and the IString overload.
    std::int32_t compare(const char* text, StringPosition from, std::int32_t count) const override;
    std::int32_t compare(const char* text, std::int32_t from, std::int32_t count) const override;
    // The text may have a different encoding from this string; both sides are read as code points.
    std::int32_t compare(const IString& text, StringPosition from, std::int32_t count) const override;
    std::int32_t compare(const IString& text, std::int32_t from, std::int32_t count) const override;
    std::int32_t compareIgnoreCase(const char16_t* text, StringPosition from, std::int32_t count) const override;
    std::int32_t compareIgnoreCase(const char16_t* text, std::int32_t from, std::int32_t count) const override;
    std::int32_t compareIgnoreCase(const char* text, StringPosition from, std::int32_t count) const override;
    std::int32_t compareIgnoreCase(const char* text, std::int32_t from, std::int32_t count) const override;
    std::int32_t compareIgnoreCase(const IString& text, StringPosition from, std::int32_t count) const override;
    std::int32_t compareIgnoreCase(const IString& text, std::int32_t from, std::int32_t count) const override;

    // UTF-16 code-unit order, whatever the C library's locale.
    std::int32_t collate(const char16_t* text) const override;
    // The order can differ from compare(). U+FFFD is below U+1F600 by code point, but in UTF-16
    // the latter starts with the unit D83D, which is below FFFD. A list sorted with one method
    // must therefore not be searched with the other.
    std::int32_t collate(const char* text) const override;
    std::int32_t collate(const IString& text) const override;
    std::int32_t collateIgnoreCase(const char16_t* text) const override;
    std::int32_t collateIgnoreCase(const char* text) const override;
    std::int32_t collateIgnoreCase(const IString& text) const override;
    bool regionMatches(const char16_t* text, StringPosition from, std::int32_t count) const override;
    // `from` is a place in this string, not in the text passed. Positions must not be carried from
    // one string to another, even with equal characters: in "é!" the character at index 1 is at
    // byte 2 in UTF-8 but at byte 1 in Latin-1.
    bool regionMatches(const char16_t* text, std::int32_t from, std::int32_t count) const override;
    bool regionMatches(const char* text, StringPosition from, std::int32_t count) const override;
    bool regionMatches(const char* text, std::int32_t from, std::int32_t count) const override;
    bool regionMatches(const IString& text, StringPosition from, std::int32_t count) const override;
    bool regionMatches(const IString& text, std::int32_t from, std::int32_t count) const override;
    bool regionMatchesIgnoreCase(const char16_t* text, StringPosition from, std::int32_t count) const override;
    bool regionMatchesIgnoreCase(const char16_t* text, std::int32_t from, std::int32_t count) const override;
    bool regionMatchesIgnoreCase(const char* text, StringPosition from, std::int32_t count) const override;
    bool regionMatchesIgnoreCase(const char* text, std::int32_t from, std::int32_t count) const override;
    bool regionMatchesIgnoreCase(const IString& text, StringPosition from, std::int32_t count) const override;
    bool regionMatchesIgnoreCase(const IString& text, std::int32_t from, std::int32_t count) const override;
    bool startsWith(const char16_t* text, StringPosition from) const override;
    bool startsWith(const char16_t* text, std::int32_t from) const override;
    bool startsWith(const char* text, StringPosition from) const override;
    bool startsWith(const char* text, std::int32_t from) const override;
    bool startsWith(const IString& text, StringPosition from) const override;
    bool startsWith(const IString& text, std::int32_t from) const override;
    bool startsWithIgnoreCase(const char16_t* text, StringPosition from) const override;
    bool startsWithIgnoreCase(const char16_t* text, std::int32_t from) const override;
    bool startsWithIgnoreCase(const char* text, StringPosition from) const override;
    bool startsWithIgnoreCase(const char* text, std::int32_t from) const override;
    bool startsWithIgnoreCase(const IString& text, StringPosition from) const override;
    bool startsWithIgnoreCase(const IString& text, std::int32_t from) const override;
    bool endsWith(const char16_t* text) const override;
    bool endsWith(const char* text) const override;
    bool endsWith(const IString& text) const override;
    bool endsWithIgnoreCase(const char16_t* text) const override;
    bool endsWithIgnoreCase(const char* text) const override;
    bool endsWithIgnoreCase(const IString& text) const override;

    // Search: the none position when nothing is found; `which` (may be null) receives the index of
    // the list entry or set character that matched, or -1.
    StringPosition findChar(std::uint32_t c, StringPosition from) const override;
    // c is a code point. A plain char above 127 must be cast to unsigned char first where char is
    // signed: the byte E9 would otherwise arrive as 0xFFFFFFE9 and not as U+00E9.
    StringPosition findChar(std::uint32_t c, std::int32_t from) const override;
    StringPosition find(const char16_t* text, StringPosition from) const override;
    // The position found carries its byte offset, so it can go straight into advance(), nextChar()
    // or subString() without another scan.
    StringPosition find(const char16_t* text, std::int32_t from) const override;
    StringPosition find(const char* text, StringPosition from) const override;
    StringPosition find(const char* text, std::int32_t from) const override;
    StringPosition find(const IString& text, StringPosition from) const override;
    StringPosition find(const IString& text, std::int32_t from) const override;
    StringPosition findCharIgnoreCase(std::uint32_t c, StringPosition from) const override;
    StringPosition findCharIgnoreCase(std::uint32_t c, std::int32_t from) const override;
    StringPosition findIgnoreCase(const char16_t* text, StringPosition from) const override;
    StringPosition findIgnoreCase(const char16_t* text, std::int32_t from) const override;
    StringPosition findIgnoreCase(const char* text, StringPosition from) const override;
    StringPosition findIgnoreCase(const char* text, std::int32_t from) const override;
    StringPosition findIgnoreCase(const IString& text, StringPosition from) const override;
    StringPosition findIgnoreCase(const IString& text, std::int32_t from) const override;
    // The list is not const because measuring writes its count back. Searching "hotdog" for
    // {"cat", "dog"} finds index 3 and sets which to 1. When a list object is pointed at other
    // entries, its count must be set again, or to -1 for a new measurement.
    StringPosition findAny(TextList<const char16_t*>& list, StringPosition from, std::int32_t* which) const override;
    StringPosition findAny(TextList<const char16_t*>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findAny(TextList<const char*>& list, StringPosition from, std::int32_t* which) const override;
    StringPosition findAny(TextList<const char*>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findAny(TextList<const IString*>& list, StringPosition from, std::int32_t* which) const override;
    StringPosition findAny(TextList<const IString*>& list, std::int32_t from, std::int32_t* which) const override;
    // Here the units are single characters to look for, not one text. In "say" the set "xyz" is
    // first met at index 2, with which set to 1 for the y. A set that contains the zero character
    // needs an explicit count, since measuring stops there.
    StringPosition findFirstOf(CharRange<char16_t>& list, StringPosition from, std::int32_t* which) const override;
    StringPosition findFirstOf(CharRange<char16_t>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findFirstOf(CharRange<char>& list, StringPosition from, std::int32_t* which) const override;
    StringPosition findFirstOf(CharRange<char>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findFirstOf(CharRange<std::uint32_t>& list, StringPosition from, std::int32_t* which) const override;
    StringPosition findFirstOf(CharRange<std::uint32_t>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findAnyIgnoreCase(TextList<const char16_t*>& list, StringPosition from,
                                     std::int32_t* which) const override;
    StringPosition findAnyIgnoreCase(TextList<const char16_t*>& list, std::int32_t from,
                                     std::int32_t* which) const override;
    StringPosition findAnyIgnoreCase(TextList<const char*>& list, StringPosition from,
                                     std::int32_t* which) const override;
    StringPosition findAnyIgnoreCase(TextList<const char*>& list, std::int32_t from,
                                     std::int32_t* which) const override;
    StringPosition findAnyIgnoreCase(TextList<const IString*>& list, StringPosition from,
                                     std::int32_t* which) const override;
    StringPosition findAnyIgnoreCase(TextList<const IString*>& list, std::int32_t from,
                                     std::int32_t* which) const override;
    StringPosition findFirstOfIgnoreCase(CharRange<char16_t>& list, StringPosition from,
                                         std::int32_t* which) const override;
    StringPosition findFirstOfIgnoreCase(CharRange<char16_t>& list, std::int32_t from,
                                         std::int32_t* which) const override;
    StringPosition findFirstOfIgnoreCase(CharRange<char>& list, StringPosition from,
                                         std::int32_t* which) const override;
    StringPosition findFirstOfIgnoreCase(CharRange<char>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findFirstOfIgnoreCase(CharRange<std::uint32_t>& list, StringPosition from,
                                         std::int32_t* which) const override;
    StringPosition findFirstOfIgnoreCase(CharRange<std::uint32_t>& list, std::int32_t from,
                                         std::int32_t* which) const override;

    // Backward searches: from -1 (or the none position) searches the whole string.
    StringPosition findLast(const char16_t* text, StringPosition from) const override;
    // The none position means the end when passed in and nothing found when handed back. A loop
    // must test isNone() before using a result as the next `from`, or it would begin again at the
    // end of the string.
    StringPosition findLast(const char16_t* text, std::int32_t from) const override;
    StringPosition findLast(const char* text, StringPosition from) const override;
    StringPosition findLast(const char* text, std::int32_t from) const override;
    StringPosition findLast(const IString& text, StringPosition from) const override;
    StringPosition findLast(const IString& text, std::int32_t from) const override;
    StringPosition findLastChar(std::uint32_t c, StringPosition from) const override;
    StringPosition findLastChar(std::uint32_t c, std::int32_t from) const override;
    StringPosition findLastIgnoreCase(const char16_t* text, StringPosition from) const override;
    StringPosition findLastIgnoreCase(const char16_t* text, std::int32_t from) const override;
    StringPosition findLastIgnoreCase(const char* text, StringPosition from) const override;
    StringPosition findLastIgnoreCase(const char* text, std::int32_t from) const override;
    StringPosition findLastIgnoreCase(const IString& text, StringPosition from) const override;
    StringPosition findLastIgnoreCase(const IString& text, std::int32_t from) const override;
    StringPosition findLastCharIgnoreCase(std::uint32_t c, StringPosition from) const override;
    StringPosition findLastCharIgnoreCase(std::uint32_t c, std::int32_t from) const override;
    StringPosition findLastAny(TextList<const char16_t*>& list, StringPosition from,
                               std::int32_t* which) const override;
    StringPosition findLastAny(TextList<const char16_t*>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findLastAny(TextList<const char*>& list, StringPosition from, std::int32_t* which) const override;
    StringPosition findLastAny(TextList<const char*>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findLastAny(TextList<const IString*>& list, StringPosition from, std::int32_t* which) const override;
    StringPosition findLastAny(TextList<const IString*>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findLastOf(CharRange<char16_t>& list, StringPosition from, std::int32_t* which) const override;
    StringPosition findLastOf(CharRange<char16_t>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findLastOf(CharRange<char>& list, StringPosition from, std::int32_t* which) const override;
    StringPosition findLastOf(CharRange<char>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findLastOf(CharRange<std::uint32_t>& list, StringPosition from, std::int32_t* which) const override;
    StringPosition findLastOf(CharRange<std::uint32_t>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findLastAnyIgnoreCase(TextList<const char16_t*>& list, StringPosition from,
                                         std::int32_t* which) const override;
    StringPosition findLastAnyIgnoreCase(TextList<const char16_t*>& list, std::int32_t from,
                                         std::int32_t* which) const override;
    StringPosition findLastAnyIgnoreCase(TextList<const char*>& list, StringPosition from,
                                         std::int32_t* which) const override;
    StringPosition findLastAnyIgnoreCase(TextList<const char*>& list, std::int32_t from,
                                         std::int32_t* which) const override;
    StringPosition findLastAnyIgnoreCase(TextList<const IString*>& list, StringPosition from,
                                         std::int32_t* which) const override;
    StringPosition findLastAnyIgnoreCase(TextList<const IString*>& list, std::int32_t from,
                                         std::int32_t* which) const override;
    StringPosition findLastOfIgnoreCase(CharRange<char16_t>& list, StringPosition from,
                                        std::int32_t* which) const override;
    StringPosition findLastOfIgnoreCase(CharRange<char16_t>& list, std::int32_t from,
                                        std::int32_t* which) const override;
    StringPosition findLastOfIgnoreCase(CharRange<char>& list, StringPosition from, std::int32_t* which) const override;
    StringPosition findLastOfIgnoreCase(CharRange<char>& list, std::int32_t from, std::int32_t* which) const override;
    StringPosition findLastOfIgnoreCase(CharRange<std::uint32_t>& list, StringPosition from,
                                        std::int32_t* which) const override;
    StringPosition findLastOfIgnoreCase(CharRange<std::uint32_t>& list, std::int32_t from,
                                        std::int32_t* which) const override;

    // Pieces: slices of this string's data that keep it alive. Indices are clamped to 0..length;
    // positions must belong to this string, `from` not after `to` ({-1, -1} as `to` is the end).
    void subString(P<IString>& out, StringPosition from, StringPosition to) const override;
    // With a text of 5 characters, 3 to 99 is clamped to 3 to 5. The piece points into this
    // string's data, so it is not terminated and has to go through toNullTerminated() before its
    // data() is used as a C string.
    void subString(P<IString>& out, std::int32_t from, std::int32_t to) const override;

    // The result is a new string even when the text is empty. It keeps this string's encoding,
    // unless a character does not fit there and the whole result is made in UTF-8.
    void concat(P<IString>& out, const char16_t* text) const override;
    void concat(P<IString>& out, const char* text) const override;
    // Joining onto a null string gives an ordinary one: the result's isNull() is false, even if
    // nothing was added.
    void concat(P<IString>& out, const IString& text) const override;
    void prepend(P<IString>& out, const char16_t* text) const override;
    void prepend(P<IString>& out, const char* text) const override;
    void prepend(P<IString>& out, const IString& text) const override;

    // Replaces count characters at `from` (-1 or more than remain: up to the end) by the text.
    void replaceRange(P<IString>& out, StringPosition from, std::int32_t count, const char16_t* text) const override;
    // count is in characters, so in UTF-8 the number of bytes removed can be larger. A count of 0
    // removes nothing and makes this an insertion at `from`.
    void replaceRange(P<IString>& out, std::int32_t from, std::int32_t count, const char16_t* text) const override;
    void replaceRange(P<IString>& out, StringPosition from, std::int32_t count, const char* text) const override;
    void replaceRange(P<IString>& out, std::int32_t from, std::int32_t count, const char* text) const override;
    void replaceRange(P<IString>& out, StringPosition from, std::int32_t count, const IString& text) const override;
    void replaceRange(P<IString>& out, std::int32_t from, std::int32_t count, const IString& text) const override;

    // Tokens: the text from pos up to the next delimiter; pos moves past it, or becomes the none
    // position after the last token. A none pos gives a null string. An empty delimiter text gives
    // an empty token and leaves pos where it was; empty list entries never match.
    void nextToken(P<IString>& out, StringPosition& pos, const char16_t* delimiter) const override;
    // For "a,b" and ",", the first call gives "a" and moves pos to index 2, the second gives "b"
    // and sets pos to none, and a third gives a null string. A loop that runs until pos is none
    // must not pass an empty delimiter, because pos would then never move.
    void nextToken(P<IString>& out, StringPosition& pos, const char* delimiter) const override;
    void nextToken(P<IString>& out, StringPosition& pos, const IString& delimiter) const override;
    void nextToken(P<IString>& out, StringPosition& pos, std::uint32_t delimiter) const override;
    void nextTokenIgnoreCase(P<IString>& out, StringPosition& pos, const char16_t* delimiter) const override;
    void nextTokenIgnoreCase(P<IString>& out, StringPosition& pos, const char* delimiter) const override;
    void nextTokenIgnoreCase(P<IString>& out, StringPosition& pos, const IString& delimiter) const override;
    void nextTokenIgnoreCase(P<IString>& out, StringPosition& pos, std::uint32_t delimiter) const override;
    void nextTokenAny(P<IString>& out, StringPosition& pos, TextList<const char16_t*>& list,
                      std::int32_t* which) const override;
    void nextTokenAny(P<IString>& out, StringPosition& pos, TextList<const char*>& list,
                      std::int32_t* which) const override;
    void nextTokenAny(P<IString>& out, StringPosition& pos, TextList<const IString*>& list,
                      std::int32_t* which) const override;
    // Each character of the set ends a token by itself, so neighbouring delimiters give empty
    // tokens: "a,;b" with the set ",;" yields "a", an empty token and "b".
    void nextTokenOf(P<IString>& out, StringPosition& pos, CharRange<char16_t>& list,
                     std::int32_t* which) const override;
    void nextTokenOf(P<IString>& out, StringPosition& pos, CharRange<char>& list, std::int32_t* which) const override;
    void nextTokenOf(P<IString>& out, StringPosition& pos, CharRange<std::uint32_t>& list,
                     std::int32_t* which) const override;
    void nextTokenAnyIgnoreCase(P<IString>& out, StringPosition& pos, TextList<const char16_t*>& list,
                                std::int32_t* which) const override;
    void nextTokenAnyIgnoreCase(P<IString>& out, StringPosition& pos, TextList<const char*>& list,
                                std::int32_t* which) const override;
    void nextTokenAnyIgnoreCase(P<IString>& out, StringPosition& pos, TextList<const IString*>& list,
                                std::int32_t* which) const override;
    void nextTokenOfIgnoreCase(P<IString>& out, StringPosition& pos, CharRange<char16_t>& list,
                               std::int32_t* which) const override;
    void nextTokenOfIgnoreCase(P<IString>& out, StringPosition& pos, CharRange<char>& list,
                               std::int32_t* which) const override;
    void nextTokenOfIgnoreCase(P<IString>& out, StringPosition& pos, CharRange<std::uint32_t>& list,
                               std::int32_t* which) const override;

    // Counting non-overlapping occurrences; an empty text or list entry counts nothing.
    std::int32_t count(const char16_t* text) const override;
    // Occurrences do not share characters: "aa" is counted once in "aaa" and twice in "aaaa".
    std::int32_t count(const char* text) const override;
    std::int32_t count(const IString& text) const override;
    std::int32_t count(std::uint32_t c) const override;
    std::int32_t countIgnoreCase(const char16_t* text) const override;
    std::int32_t countIgnoreCase(const char* text) const override;
    std::int32_t countIgnoreCase(const IString& text) const override;
    std::int32_t countIgnoreCase(std::uint32_t c) const override;
    std::int32_t countAny(TextList<const char16_t*>& list) const override;
    std::int32_t countAny(TextList<const char*>& list) const override;
    std::int32_t countAny(TextList<const IString*>& list) const override;
    // Counts the characters that belong to the set. "banana" with the set "an" gives 5, while
    // count() with the text "an" gives 2.
    std::int32_t countOf(CharRange<char16_t>& list) const override;
    std::int32_t countOf(CharRange<char>& list) const override;
    std::int32_t countOf(CharRange<std::uint32_t>& list) const override;
    std::int32_t countAnyIgnoreCase(TextList<const char16_t*>& list) const override;
    std::int32_t countAnyIgnoreCase(TextList<const char*>& list) const override;
    std::int32_t countAnyIgnoreCase(TextList<const IString*>& list) const override;
    std::int32_t countOfIgnoreCase(CharRange<char16_t>& list) const override;
    std::int32_t countOfIgnoreCase(CharRange<char>& list) const override;
    std::int32_t countOfIgnoreCase(CharRange<std::uint32_t>& list) const override;

    // Trimming: a slice of this string, or an empty string when everything is trimmed away.
    void trim(P<IString>& out, std::uint32_t c) const override;
    // A trimmed result that is a slice keeps the whole original alive. To hold a few characters of
    // a large text for long, take a copy with toNullTerminated().
    void trimIgnoreCase(P<IString>& out, std::uint32_t c) const override;
    void trimLeft(P<IString>& out, std::uint32_t c) const override;
    void trimLeftIgnoreCase(P<IString>& out, std::uint32_t c) const override;
    void trimRight(P<IString>& out, std::uint32_t c) const override;
    void trimRightIgnoreCase(P<IString>& out, std::uint32_t c) const override;
    // The units are a set, so their order does not matter: trimming "xyabyx" with "xy" leaves
    // "ab".
    void trimOf(P<IString>& out, CharRange<char16_t>& set) const override;
    void trimOf(P<IString>& out, CharRange<char>& set) const override;
    void trimOf(P<IString>& out, CharRange<std::uint32_t>& set) const override;
    void trimOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set) const override;
    void trimOfIgnoreCase(P<IString>& out, CharRange<char>& set) const override;
    void trimOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set) const override;
    void trimLeftOf(P<IString>& out, CharRange<char16_t>& set) const override;
    void trimLeftOf(P<IString>& out, CharRange<char>& set) const override;
    void trimLeftOf(P<IString>& out, CharRange<std::uint32_t>& set) const override;
    void trimLeftOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set) const override;
    void trimLeftOfIgnoreCase(P<IString>& out, CharRange<char>& set) const override;
    void trimLeftOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set) const override;
    void trimRightOf(P<IString>& out, CharRange<char16_t>& set) const override;
    void trimRightOf(P<IString>& out, CharRange<char>& set) const override;
    void trimRightOf(P<IString>& out, CharRange<std::uint32_t>& set) const override;
    void trimRightOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set) const override;
    void trimRightOfIgnoreCase(P<IString>& out, CharRange<char>& set) const override;
    void trimRightOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set) const override;

    // Replacing every occurrence; this string itself when nothing matches or `what` is empty.
    void replaceAll(P<IString>& out, const char16_t* what, const char16_t* with) const override;
    // Getting this string itself back means that the result can share its identity, encoding and
    // termination, so callers must not count on a fresh object.
    void replaceAll(P<IString>& out, const char* what, const char* with) const override;
    void replaceAll(P<IString>& out, const IString& what, const IString& with) const override;
    void replaceAll(P<IString>& out, std::uint32_t what, std::uint32_t with) const override;
    void replaceAllIgnoreCase(P<IString>& out, const char16_t* what, const char16_t* with) const override;
    void replaceAllIgnoreCase(P<IString>& out, const char* what, const char* with) const override;
    void replaceAllIgnoreCase(P<IString>& out, const IString& what, const IString& with) const override;
    void replaceAllIgnoreCase(P<IString>& out, std::uint32_t what, std::uint32_t with) const override;
    void replaceAny(P<IString>& out, TextList<const char16_t*>& list, const char16_t* with) const override;
    void replaceAny(P<IString>& out, TextList<const char*>& list, const char* with) const override;
    void replaceAny(P<IString>& out, TextList<const IString*>& list, const IString& with) const override;
    void replaceAnyOf(P<IString>& out, CharRange<char16_t>& set, const IString& with) const override;
    void replaceAnyOf(P<IString>& out, CharRange<char>& set, const IString& with) const override;
    void replaceAnyOf(P<IString>& out, CharRange<std::uint32_t>& set, const IString& with) const override;
    // The replacement is a code point here. Passing a pointer or a text object selects another
    // overload, whereas a plain char converts silently and needs the same cast to unsigned char as
    // in findChar().
    void replaceAnyOf(P<IString>& out, CharRange<char16_t>& set, std::uint32_t with) const override;
    void replaceAnyOf(P<IString>& out, CharRange<char>& set, std::uint32_t with) const override;
    void replaceAnyOf(P<IString>& out, CharRange<std::uint32_t>& set, std::uint32_t with) const override;
    void replaceAnyIgnoreCase(P<IString>& out, TextList<const char16_t*>& list, const char16_t* with) const override;
    void replaceAnyIgnoreCase(P<IString>& out, TextList<const char*>& list, const char* with) const override;
    void replaceAnyIgnoreCase(P<IString>& out, TextList<const IString*>& list, const IString& with) const override;
    void replaceAnyOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set, const IString& with) const override;
    void replaceAnyOfIgnoreCase(P<IString>& out, CharRange<char>& set, const IString& with) const override;
    void replaceAnyOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set, const IString& with) const override;
    void replaceAnyOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set, std::uint32_t with) const override;
    void replaceAnyOfIgnoreCase(P<IString>& out, CharRange<char>& set, std::uint32_t with) const override;
    void replaceAnyOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set, std::uint32_t with) const override;

    // Case conversion, one code point to one; this string itself when nothing changes.
    void toLowerCase(P<IString>& out) const override;
    // One-to-one mapping keeps the number of characters, so ß cannot become SS. The byte length
    // may still change, and byte offsets taken from this string must not be used in the result.
    void toUpperCase(P<IString>& out) const override;

    // Distinguishes a missing text from an empty one. isEmpty() cannot do this, as it looks only
    // at the character count, which is 0 for both.
    bool isNull() const override;
    std::uint32_t getEncodingId() const override;
    // The way to test for an encoding: strings made by createString() are plain CStrings, so their
    // class says nothing about it.
    bool hasEncoding(std::uint32_t id) const override;
    P<ICharEncoding> getEncoding() const override;
    // Counts characters, not bytes or UTF-16 units: a single U+1F600 has length 1 but byteLength()
    // 4 in UTF-16. Buffers must be sized with byteLength().
    std::int32_t length() const override;
    bool isEmpty() const override;
    bool isNullTerminated() const override;
    // When the string is already terminated, `out` receives this object itself. Otherwise it gets
    // an independent copy, which also frees a slice from its owner.
    void toNullTerminated(P<IString>& out) const override;
    // Raw units in the string's own encoding, valid only while the string lives. Without
    // isNullTerminated() the reader must stop after byteLength() bytes.
    const void* data() const override;
    std::int32_t byteLength() const override;

    // Whether this string owns its buffer (copy and adopt modes).
    bool ownsText() const { return m_owns; }

    // Builds the text made of [0, from) of this string, the inserted characters and [to, end);
    // every insertion and range replacement goes through here.
    void assemble(P<IString>& out, StringPosition from, StringPosition to, CharIterator& inserted) const;

private:
    // Called once, from the constructor, with the fields still at their defaults. It frees
    // nothing, so a second call would lose an owned buffer.
    void store(const void* text, std::int32_t byteLength, std::int32_t charCount, bool terminated,
               ICharEncoding* encoding, StringStorage mode);

    // Start of the text: an owned buffer, the caller's text or a place inside another string's
    // data. It is const because the units are not changed once they are in place.
    const std::uint8_t* m_text = nullptr;
    // Size of the text without the terminator.
    std::int32_t m_byteLength = 0;
    // True only if a zero character of the encoding directly follows the text. A copied or
    // converted string has it set; otherwise it is what the creator stated.
    bool m_terminated = false;
    // Decides whether the destructor frees m_text. It must be true for exactly one string per
    // buffer.
    bool m_owns = false;
    // Tells how the bytes are to be read. It is set during construction and used without a null
    // test by the methods, so an encoding must be supplied.
    P<ICharEncoding> m_encoding;
    // Number of characters, stored so that length() and the bounds checks need no scan. It equals
    // the byte length only where each character takes one byte.
    std::int32_t m_charCount = 0;
};

// One byte is one character, so a single length serves as byte length and character count.
class CLatin1String : public CString
{
public:
    // length in bytes; -1 up to the zero byte, which also marks the string terminated.
    CLatin1String(const char* text, std::int32_t length, StringStorage mode);
    // Unlike other targets, this conversion keeps the number of characters when something does not
    // fit, because a "?" takes its place.
    explicit CLatin1String(const IString& source);
};

// UTF-16 in char16_t units.
class CWCharString : public CString
{
public:
    // byteLength is in bytes although text points to two-byte units: u"ab" is 4, not 2. A
    // surrogate pair is one character, so byteLength / 2 is not a substitute for charCount; pass
    // -1 to have the characters counted.
    CWCharString(const char16_t* text, std::int32_t byteLength, std::int32_t charCount, StringStorage mode);
    explicit CWCharString(const IString& source);
};

// Text in the encoding that getCodePageEncoding() supplies. The byte length and the character
// count are separate arguments because one need not follow from the other.
class CCPString : public CString
{
public:
    CCPString(const unsigned char* text, std::int32_t byteLength, std::int32_t charCount, StringStorage mode);
    explicit CCPString(const IString& source);
};

// Byte length and character count differ as soon as a character lies outside ASCII: "aé" is 3
// bytes and 2 characters.
class CUTF8String : public CString
{
public:
    // With a byteLength of -1 the text must end in a zero byte. With an explicit length, charCount
    // may still be -1 and is then counted from the bytes.
    CUTF8String(const unsigned char* text, std::int32_t byteLength, std::int32_t charCount, StringStorage mode);
    explicit CUTF8String(const IString& source);
};

// Four bytes per code point, so the byte length follows from the length and no separate count is
// asked for.
class CUTF32String : public CString
{
public:
    // length in code points; -1 up to a zero value.
    CUTF32String(const std::uint32_t* text, std::int32_t length, StringStorage mode);
    explicit CUTF32String(const IString& source);
};

// A string showing [from, to) of another string's data without copying it; it keeps that string
// alive. It is never terminated, so toNullTerminated() copies.
class CStringSlice : public CString
{
public:
    // Both positions must come from owner itself and carry valid byte offsets, since the slice
    // begins and ends at those bytes.
    CStringSlice(const CString& owner, StringPosition from, StringPosition to);

private:
    // Keeps the shared text valid. As a member of the derived class it is released before
    // ~CString() runs, which works only because a slice does not own its text and the base
    // destructor then leaves the bytes alone.
    P<IString> m_owner;
};

// The shared null strings: empty, owning a buffer that holds only the terminator, and the only
// strings whose isNull() is true.
template <class charT, class StringT> class TNullString : public StringT
{
public:
    // Has no general definition, only specialisations for the five string classes in
    // string_storage.cpp. Another combination of arguments would compile but fail to link.
    TNullString();
    bool isNull() const override { return true; }
};

// Makes any CString from the six storage parameters, or converts any string into an encoding.
void createString(P<IString>& out, const void* text, std::int32_t byteLength, std::int32_t charCount, bool terminated,
                  ICharEncoding* encoding, StringStorage mode);
// Makes a new, terminated string even if source already has the target encoding. toUTF8String()
// and its siblings avoid that work and also preserve null strings, which this function turns into
// ordinary ones.
void createConvertedString(P<IString>& out, const IString& source, ICharEncoding* target);

} // namespace peru
