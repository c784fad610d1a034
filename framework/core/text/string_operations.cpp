// The comparison, search, piece, replacement and case operations of every string. They walk
// both texts with CharIterator, so the string and its argument may have different encodings.
#include <cassert>
#include <cstring>
#include <utility>

#include "framework/core/text/string_storage.h"
#include "framework/core/text/unicode_case.h"

namespace peru {

namespace {

// Maps one character at a time, so folding never changes the number of characters. Both sides of a
// comparison must go through the same mapping; callers that fold one side in advance rely on it.
std::uint32_t fold(std::uint32_t c, bool ignoreCase)
{
    return ignoreCase ? unicodeToLower(c) : c;
}

// The plain test comes first, so the lower-case mapping runs only for characters that differ.
// Equality under ignoreCase means equal lower-case forms, the same rule that fold() and
// compareAt() apply.
bool sameChar(std::uint32_t a, std::uint32_t b, bool ignoreCase)
{
    return a == b || (ignoreCase && unicodeToLower(a) == unicodeToLower(b));
}

// The position just past the last character: character count together with byte count. It serves
// as the exclusive end of slices and as the starting point for iterating backwards.
StringPosition endOf(const IString& s)
{
    return {s.length(), s.byteLength()};
}

// Iterators over the argument kinds; a null list entry reads as an empty text.
CharIterator entryIterator(const char* entry)
{
    // Overloads for the three entry types let findInList() be written once for every kind of list.
    return CharIterator(entry);
}

CharIterator entryIterator(const char16_t* entry)
{
    return CharIterator(entry);
}

// The typed null selects the const char* constructor, so a missing string object is read just like
// a null C text.
CharIterator entryIterator(const IString* entry)
{
    return entry ? CharIterator(*entry) : CharIterator(static_cast<const char*>(nullptr));
}

// ---- Comparison ----

std::int32_t compareAt(const IString& self, CharIterator& other, StringPosition from, std::int32_t count,
                       bool prefixOnly, bool ignoreCase)
{
    // The iterator over self starts at from, while other is read from wherever it stands. Callers
    // must therefore hand over an iterator that is at the start of its text.
    CharIterator it(self, -1, &from);
    // A negative count means no limit. With a count, the loop ends as equal after that many
    // matching characters, whatever follows: "abcd" against "abx" with count 2 gives 0.
    for (std::int32_t n = 0; count < 0 || n < count; ++n) {
        // The argument is stepped before self on purpose. When both end together, a prefix test
        // must succeed without asking self for another character; this is also why an empty prefix
        // matches at any position, even at the end.
        if (!other.next()) {
            if (prefixOnly)
                return 0;
            // The argument ended first: self is greater if it has a character left and equal if it
            // ended too. "abc" against "ab" gives 1.
            return it.next() ? 1 : 0;
        }
        if (!it.next())
            return -1;
        std::uint32_t a = it.current();
        std::uint32_t b = other.current();
        // Folding happens only on a difference, and the folded values also decide the order. "B"
        // against "a" gives -1 with case (66 < 97) but 1 without it (98 > 97).
        if (a != b && ignoreCase) {
            a = unicodeToLower(a);
            b = unicodeToLower(b);
        }
        if (a != b)
            return a < b ? -1 : 1;
    }
    // Reached only when count characters were compared without a difference; an unlimited
    // comparison always leaves from inside the loop.
    return 0;
}

// Adapts any argument type that CharIterator accepts to compareAt(). The iterator is created here,
// so each comparison reads the text from its first character.
template <class T>
std::int32_t compareText(const IString& self, const T& text, StringPosition from, std::int32_t count, bool ignoreCase)
{
    CharIterator other(text);
    return compareAt(self, other, from, count, false, ignoreCase);
}

// Equality form of compareAt(). With a count, at most that many characters decide: "hello" from 1
// against "elf" with count 2 matches, because only "el" is looked at.
template <class T>
bool regionMatchesText(const IString& self, const T& text, StringPosition from, std::int32_t count, bool ignoreCase)
{
    CharIterator other(text);
    // A quick refusal without decoding: without a count, fewer characters remaining than the text
    // holds can never match. A negative knownLength() means the length is not available cheaply,
    // and then the comparison itself has to find out.
    if (count == -1 && other.knownLength() >= 0 && self.length() - from.charIndex < other.knownLength())
        return false;
    return compareAt(self, other, from, count, false, ignoreCase) == 0;
}

// Passes prefixOnly, so characters of self after the text are ignored. If self runs out first,
// compareAt() returns -1 and the answer is false.
template <class T> bool startsWithText(const IString& self, const T& text, StringPosition from, bool ignoreCase)
{
    CharIterator other(text);
    return compareAt(self, other, from, -1, true, ignoreCase) == 0;
}

// Compares the last n characters of self with the whole text, where n counts characters and not
// bytes, since the encodings may differ. For "report.txt" and ".txt" that is 10 - 4, so the
// comparison starts at character 6.
template <class T> bool endsWithText(const IString& self, const T& text, bool ignoreCase)
{
    CharIterator other(text);
    const std::int32_t n = other.totalLength();
    const std::int32_t length = self.length();
    // Without this test length - n would be a negative index for positionOf().
    if (length < n)
        return false;
    // compareAt() needs the iterator at the start of the text, so it is rewound after the length
    // has been taken.
    other.reset();
    return compareAt(self, other, self.positionOf(length - n), n, false, ignoreCase) == 0;
}

// String takes a pointer to non-const, hence the cast; collateText() only reads through the
// result. The overloads below give collateText() one call for every argument type.
String asString(const CString& self)
{
    return String(const_cast<CString*>(&self));
}

String asString(const IString& text)
{
    return String(const_cast<IString*>(&text));
}

// A null pointer becomes the empty string, so collation sorts it before every text that has
// characters.
String asString(const char* text)
{
    return String(text ? text : "");
}

String asString(const char16_t* text)
{
    return String(text ? text : u"");
}

// Runs the string's own toLowerCase(), so collation ignoring case follows convertCase(), including
// its change to UTF-8 when the encoding cannot hold a mapped character.
String lowered(const String& s)
{
    P<IString> out;
    s->toLowerCase(out);
    return String(std::move(out));
}

// Orders like wcscmp over UTF-16 units, so the result never depends on the C library's locale.
template <class T> std::int32_t collateText(const CString& self, const T& text, bool ignoreCase)
{
    String a = asString(self);
    String b = asString(text);
    // Lower-casing comes before the conversion to UTF-16, so the units compared below are those of
    // the mapped text.
    if (ignoreCase) {
        a = lowered(a);
        b = lowered(b);
    }
    // Both sides are brought to UTF-16 first, because raw units can be compared only in a common
    // form. The order differs from compare() beyond U+FFFF: U+10000 starts with the unit 0xD800
    // and so sorts before U+FF5E, though its code is larger.
    a = toWCharString(a);
    b = toWCharString(b);
    // These pointers refer to the data of a and b, so neither may be reassigned until the loop is
    // done.
    const auto* left = static_cast<const char16_t*>(a->data());
    const auto* right = static_cast<const char16_t*>(b->data());
    // Sizes are in 16-bit units, two bytes each, so a character beyond U+FFFF counts as two.
    const std::int32_t leftSize = a->byteLength() / 2;
    const std::int32_t rightSize = b->byteLength() / 2;
    for (std::int32_t i = 0; i < leftSize && i < rightSize; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    // All common units are equal, so the shorter text goes first: "ab" against "abc" has sizes 2
    // and 3 and gives -1.
    return leftSize == rightSize ? 0 : (leftSize < rightSize ? -1 : 1);
}

// ---- Search ----

StringPosition findIn(const IString& self, CharIterator& text, StringPosition from, bool ignoreCase)
{
    // If the text's length is known without walking it, a remainder that is too short is refused
    // before any decoding.
    const std::int32_t known = text.knownLength();
    if (known >= 0 && self.length() - from.charIndex < known)
        return StringPosition::none();
    text.reset();
    // An empty text matches right where the search starts. Callers that loop over matches must
    // exclude empty texts or advance by themselves, as this result makes no progress.
    if (!text.next())
        return from;
    // The first character is folded once and used as a filter, so the full comparison below starts
    // only at places that can match.
    const std::uint32_t first = fold(text.current(), ignoreCase);
    CharIterator it(self, -1, &from);
    while (it.next()) {
        if (fold(it.current(), ignoreCase) != first)
            continue;
        const StringPosition start = it.position();
        // A second iterator checks the candidate, so that the outer one keeps its place and can go
        // on with the next character after a mismatch. In "aab", searching "ab", the candidate at
        // 0 fails on its second character and the one at 1 matches.
        CharIterator probe(self, -1, &start);
        // Both iterators step over the first character, which the filter has already matched. The
        // text iterator is rewound for every candidate, since the previous attempt left it
        // somewhere inside the text.
        probe.next();
        text.reset();
        text.next();
        for (;;) {
            if (!text.next())
                return start;
            // Self ended while the text still had characters. Any later start has even fewer
            // characters left, so the whole search can stop, not just this candidate.
            if (!probe.next())
                return StringPosition::none();
            if (!sameChar(probe.current(), text.current(), ignoreCase))
                break;
        }
    }
    return StringPosition::none();
}

// Builds the iterator for a single search. Loops that search the same text repeatedly call
// findIn() directly and keep one iterator, which findIn() rewinds itself.
template <class T> StringPosition findText(const IString& self, const T& text, StringPosition from, bool ignoreCase)
{
    CharIterator it(text);
    return findIn(self, it, from, ignoreCase);
}

StringPosition findLastIn(const IString& self, CharIterator& text, StringPosition from, bool ignoreCase)
{
    const std::int32_t length = self.length();
    // The largest index at which a match can start. A given from lowers it but never raises it:
    // from limits where the match begins, not where it ends. For length 6, a text of 3 and from 5,
    // last stays 3.
    std::int32_t last = length - text.totalLength();
    if (from.charIndex != -1 && from.charIndex < last)
        last = from.charIndex;
    // The text is longer than the string, so no start is possible.
    if (last < 0)
        return StringPosition::none();
    // last can equal the length only for an empty text without a lower limit, and that text is
    // found at the very end.
    if (last == length)
        return endOf(self);
    // Searches forwards and keeps the latest hit that does not start beyond last. In "ababa",
    // "aba" allows last = 2: the first search finds 0, the next one starts at 1 and finds 2, and
    // the loop stops there.
    StringPosition found = StringPosition::none();
    StringPosition p = StringPosition::start();
    for (;;) {
        const StringPosition q = findIn(self, text, p, ignoreCase);
        if (q.isNone() || q.charIndex > last)
            break;
        found = q;
        // Nothing later could qualify, so a further search is spared. It also ends the loop for an
        // empty text, which is found at each p in turn until last is reached.
        if (q.charIndex >= last)
            break;
        // Matches may overlap: the next attempt starts one character on.
        p = self.advance(q, 1);
    }
    return found;
}

// The backward counterpart of findText(); a from with character index -1 sets no limit on where
// the match may start.
template <class T> StringPosition findLastText(const IString& self, const T& text, StringPosition from, bool ignoreCase)
{
    CharIterator it(text);
    return findLastIn(self, it, from, ignoreCase);
}

// The first character at or after `from` for which match() gives an index (>= 0).
template <class Match>
StringPosition scanForward(const IString& self, StringPosition from, Match&& match, std::int32_t* which)
{
    // match() follows one contract in all scans: a value >= 0 is a hit and is handed out through
    // which, a negative value is a miss. The character at from is examined too.
    CharIterator it(self, -1, &from);
    while (it.next()) {
        const std::int32_t w = match(it.current());
        if (w >= 0) {
            // which may be null for callers that do not care. On a miss it is set to -1, so it
            // never keeps a value from an earlier call.
            if (which)
                *which = w;
            return it.position();
        }
    }
    if (which)
        *which = -1;
    return StringPosition::none();
}

// The last such character at or before `from` (-1: anywhere).
template <class Match>
StringPosition scanBackward(const IString& self, StringPosition from, Match&& match, std::int32_t* which)
{
    const std::int32_t length = self.length();
    std::int32_t w = -1;
    StringPosition found = StringPosition::none();
    // Some encodings can be read backwards and some cannot. Both branches give the same result;
    // the first stops at the first hit from the end, the second has to read from the beginning.
    if (self.canStepBack()) {
        // A backward iterator starts from an exclusive end, so the position one past from is
        // needed to include the character at from. In "a,b,c" with from 3, after is 4 and the
        // first character read is the comma at 3.
        const StringPosition after =
            from.charIndex < 0 || from.charIndex >= length ? endOf(self) : self.advance(from, 1);
        CharIterator it(self, -1, &after, false);
        while (it.next()) {
            w = match(it.current());
            if (w >= 0) {
                found = it.position();
                break;
            }
        }
    } else {
        // The same limit as a character index. An empty string gives -1, but its loop body never
        // runs.
        const std::int32_t limit = from.charIndex < 0 ? length - 1 : from.charIndex;
        CharIterator it(self);
        while (it.next()) {
            const StringPosition p = it.position();
            if (p.charIndex > limit)
                break;
            // Kept apart from w, because the scan goes on after a hit: a later miss must not
            // overwrite the index that belongs to found. In "a,b,c" with limit 3, found becomes 1,
            // then 3, and the loop breaks at 4.
            const std::int32_t m = match(it.current());
            if (m >= 0) {
                w = m;
                found = p;
            }
        }
    }
    // In the backward branch w holds -1 after a final miss, while the forward branch keeps the
    // last hit. Testing found covers both cases.
    if (which)
        *which = found.isNone() ? -1 : w;
    return found;
}

// Produces a matcher for the scan functions: index 0 for a hit, since a single character has no
// list to index, and -1 for a miss.
auto charMatcher(std::uint32_t c, bool ignoreCase)
{
    return [c, ignoreCase](std::uint32_t x) { return sameChar(x, c, ignoreCase) ? 0 : -1; };
}

// Index of the first set character equal to c; the set is walked from its start every time
// (reset() stays within the decoded block for sets of up to 16 characters).
template <class U> auto setMatcher(CharRange<U>& set, bool ignoreCase)
{
    // The lambda owns its iterator and moves it on every call, so it must be mutable. Each copy of
    // the matcher has a separate iterator, and a call does not depend on earlier ones because it
    // rewinds first.
    return [it = CharIterator(set), ignoreCase](std::uint32_t c) mutable {
        c = fold(c, ignoreCase);
        it.reset();
        for (std::int32_t i = 0; it.next(); ++i) {
            // The first equal entry wins, so a character listed twice always reports its lower
            // index. Ignoring case, a set "aA" reports 0 for both letters.
            if (fold(it.current(), ignoreCase) == c)
                return i;
        }
        return -1;
    };
}

// A single-character search needs no text iterator and no candidate check, only one pass through
// scanForward().
StringPosition findCharAt(const IString& self, std::uint32_t c, StringPosition from, bool ignoreCase)
{
    return scanForward(self, from, charMatcher(c, ignoreCase), nullptr);
}

// Uses scanBackward(), so a limit with character index -1 covers the whole string and otherwise
// the character at from is included.
StringPosition findLastCharAt(const IString& self, std::uint32_t c, StringPosition from, bool ignoreCase)
{
    return scanBackward(self, from, charMatcher(c, ignoreCase), nullptr);
}

// which receives the index within the set, not within the string. An empty set matches nothing and
// gives none and -1.
template <class U>
StringPosition findFirstOfSet(const IString& self, CharRange<U>& set, StringPosition from, std::int32_t* which,
                              bool ignoreCase)
{
    return scanForward(self, from, setMatcher(set, ignoreCase), which);
}

// The latest position in the string decides, not the order of the set; the set's order matters
// only for the index reported when a character is listed more than once.
template <class U>
StringPosition findLastOfSet(const IString& self, CharRange<U>& set, StringPosition from, std::int32_t* which,
                             bool ignoreCase)
{
    return scanBackward(self, from, setMatcher(set, ignoreCase), which);
}

// One hit of a list search. The defaults mean that nothing matched. The length is in characters of
// the entry, which is what advance() needs to step past the match whatever encoding the entry has.
struct ListMatch
{
    StringPosition position = StringPosition::none();
    std::int32_t which = -1;
    std::int32_t length = 0;
};

// The earliest (or, backwards, the latest) match of any entry; ties go to the entry listed first.
// The counting, replacing and token operations skip empty entries, which would never advance.
template <class E>
ListMatch findInList(const IString& self, TextList<E>& list, StringPosition from, bool ignoreCase, bool backward,
                     bool skipEmpty)
{
    ListMatch best;
    // The number of entries is taken from measure() before the list is indexed.
    const std::int32_t n = list.measure();
    for (std::int32_t i = 0; i < n; ++i) {
        CharIterator entry = entryIterator(list.entries[i]);
        if (skipEmpty && entry.totalLength() == 0)
            continue;
        // Every entry is searched separately from the same place, so the cost grows with the
        // number of entries and a distant match of one does not shorten the search for the next.
        const StringPosition q =
            backward ? findLastIn(self, entry, from, ignoreCase) : findIn(self, entry, from, ignoreCase);
        if (q.isNone())
            continue;
        // The strict comparison lets the earlier entry keep a tie. For "abc" and the entries "a",
        // "ab", both match at 0 and "a" is taken, so a longer entry must be listed before its own
        // prefix to be recognised.
        if (best.position.isNone() ||
            (backward ? q.charIndex > best.position.charIndex : q.charIndex < best.position.charIndex))
            best = {q, i, entry.totalLength()};
    }
    return best;
}

// Empty entries are not skipped here: a lone search cannot loop, and such an entry matches at
// from, which no other entry can beat.
template <class E>
StringPosition findAnyText(const IString& self, TextList<E>& list, StringPosition from, std::int32_t* which,
                           bool ignoreCase)
{
    const ListMatch m = findInList(self, list, from, ignoreCase, false, false);
    if (which)
        *which = m.which;
    return m.position;
}

// Each entry is limited by from as in findLastIn(), and the match with the greatest start is
// chosen. An empty entry without a limit matches at the end of the string and so wins over every
// entry with characters.
template <class E>
StringPosition findLastAnyText(const IString& self, TextList<E>& list, StringPosition from, std::int32_t* which,
                               bool ignoreCase)
{
    const ListMatch m = findInList(self, list, from, ignoreCase, true, false);
    if (which)
        *which = m.which;
    return m.position;
}

// ---- Counting ----

template <class T> std::int32_t countText(const IString& self, const T& text, bool ignoreCase)
{
    CharIterator it(text);
    const std::int32_t length = it.totalLength();
    // findIn() would report an empty text at the same place for ever, so it counts as no
    // occurrence.
    if (length == 0)
        return 0;
    std::int32_t n = 0;
    StringPosition p = StringPosition::start();
    for (;;) {
        const StringPosition q = findIn(self, it, p, ignoreCase);
        if (q.isNone())
            return n;
        // Steps over the whole match, so matches do not overlap: "aa" occurs twice in "aaaa", at 0
        // and 2. The step is in characters of self, because the byte size of the text may belong
        // to another encoding.
        p = self.advance(q, length);
        ++n;
    }
}

// Takes the same matchers as the scans, but only the sign of the result matters, so a character is
// counted once even if the set lists it twice.
template <class Match> std::int32_t countMatching(const IString& self, Match&& match)
{
    std::int32_t n = 0;
    CharIterator it(self);
    while (it.next()) {
        if (match(it.current()) >= 0)
            ++n;
    }
    return n;
}

std::int32_t countChar(const IString& self, std::uint32_t c, bool ignoreCase)
{
    return countMatching(self, charMatcher(c, ignoreCase));
}

template <class U> std::int32_t countOfSet(const IString& self, CharRange<U>& set, bool ignoreCase)
{
    return countMatching(self, setMatcher(set, ignoreCase));
}

// The list order influences the count through ties. In "aab" the entries "aa", "a" give 1, as "aa"
// takes both characters; in the order "a", "aa" they give 2.
template <class E> std::int32_t countAnyText(const IString& self, TextList<E>& list, bool ignoreCase)
{
    std::int32_t n = 0;
    StringPosition p = StringPosition::start();
    for (;;) {
        // Skipping empty entries guarantees that m.length is positive, so p moves forward on every
        // round.
        const ListMatch m = findInList(self, list, p, ignoreCase, false, true);
        if (m.position.isNone())
            return n;
        p = self.advance(m.position, m.length);
        ++n;
    }
}

// ---- Pieces ----

void nullResult(P<IString>& out)
{
    // The null string tells the caller that there are no more tokens. It must stay distinct from
    // an empty token, which is a valid piece between two delimiters.
    out = nullUTF8String();
}

// The token from pos up to the match (or the end); pos moves past the match or becomes none.
void takeToken(const CString& self, P<IString>& out, StringPosition& pos, StringPosition match,
               std::int32_t matchLength)
{
    // The piece must be cut before pos is moved, since pos is its start. For "a,b" the calls give
    // "a" with pos 2, then "b" with pos none, and a third call gives the null string.
    self.subString(out, pos, match.isNone() ? endOf(self) : match);
    // A match at the very end leaves pos at the end and not none, so "a," yields "a" and then an
    // empty token before the null string.
    pos = match.isNone() ? StringPosition::none() : self.advance(match, matchLength);
}

// pos is both input and output: it carries the whole state of the tokenising, and the string
// itself keeps nothing between calls.
template <class T>
void nextTokenText(const CString& self, P<IString>& out, StringPosition& pos, const T& delimiter, bool ignoreCase)
{
    if (pos.charIndex == -1)
        return nullResult(out);
    CharIterator it(delimiter);
    const StringPosition q = findIn(self, it, pos, ignoreCase);
    // The delimiter's length in characters, by which takeToken() moves pos past it.
    const std::int32_t length = it.totalLength();
    // A caller looping until the null string would never finish.
    assert(length > 0 && "nextToken with an empty delimiter");
    takeToken(self, out, pos, q, length);
}

// The delimiter is exactly one character, so the step past the match is 1 and no empty delimiter
// can occur.
void nextTokenChar(const CString& self, P<IString>& out, StringPosition& pos, std::uint32_t delimiter, bool ignoreCase)
{
    if (pos.charIndex == -1)
        return nullResult(out);
    takeToken(self, out, pos, findCharAt(self, delimiter, pos, ignoreCase), 1);
}

// Like nextTokenText(), but the earliest match of any entry ends the token. Empty entries are
// skipped, so if no entry has characters the rest of the string is returned as the last token.
template <class E>
void nextTokenList(const CString& self, P<IString>& out, StringPosition& pos, TextList<E>& list, std::int32_t* which,
                   bool ignoreCase)
{
    // Set before the early return, so that which is defined even when the tokens are already
    // exhausted.
    if (which)
        *which = -1;
    if (pos.charIndex == -1)
        return nullResult(out);
    const ListMatch m = findInList(self, list, pos, ignoreCase, false, true);
    if (which)
        *which = m.which;
    // Without a match m has a none position and length 0; takeToken() then takes the rest and does
    // not use the length.
    takeToken(self, out, pos, m.position, m.length);
}

// Every character of the set is a delimiter by itself, so neighbouring ones enclose empty tokens:
// "a,;b" with the set ",;" gives "a", an empty token and "b".
template <class U>
void nextTokenSet(const CString& self, P<IString>& out, StringPosition& pos, CharRange<U>& set, std::int32_t* which,
                  bool ignoreCase)
{
    if (which)
        *which = -1;
    if (pos.charIndex == -1)
        return nullResult(out);
    // Overwrites the -1 stored above with the index of the delimiter, or with -1 again for the
    // last token.
    const StringPosition q = findFirstOfSet(self, set, pos, which, ignoreCase);
    takeToken(self, out, pos, q, 1);
}

// trimmed(c) says whether a character goes.
template <class Trimmed> void trimWith(const CString& self, P<IString>& out, bool left, bool right, Trimmed&& trimmed)
{
    // Turns the question round for the scan functions: a character to be trimmed is a miss and one
    // to be kept is a hit, so a scan stops at the first character that stays.
    const auto kept = [&trimmed](std::uint32_t c) { return trimmed(c) ? -1 : 0; };
    StringPosition begin = StringPosition::start();
    StringPosition end = endOf(self);
    if (left) {
        // For "  ab " the first kept character is at 2, the last at 3, and the slice runs from 2
        // to 4.
        begin = scanForward(self, begin, kept, nullptr);
        // Nothing is kept, so the result is empty and the right side need not be scanned.
        // Referring to the literal is possible because it has static storage.
        if (begin.isNone())
            return createInto<CLatin1String>(out, "", 0, StringStorage::refer);
    }
    if (right) {
        const StringPosition last = scanBackward(self, StringPosition::none(), kept, nullptr);
        // Can happen only when the left side was not trimmed; otherwise the scan above has already
        // found a character that stays.
        if (last.isNone())
            return createInto<CLatin1String>(out, "", 0, StringStorage::refer);
        // The last kept character belongs to the result, so the exclusive end is one character
        // after it.
        end = self.advance(last, 1);
    }
    // The result is a slice of self, made by subString() without copying characters.
    self.subString(out, begin, end);
}

// Wraps the one-character test for trimWith(); left and right choose the sides independently.
void trimChar(const CString& self, P<IString>& out, std::uint32_t c, bool left, bool right, bool ignoreCase)
{
    trimWith(self, out, left, right, [c, ignoreCase](std::uint32_t x) { return sameChar(x, c, ignoreCase); });
}

template <class U>
void trimSet(const CString& self, P<IString>& out, CharRange<U>& set, bool left, bool right, bool ignoreCase)
{
    // The matcher moves its iterator on every call, so one instance is created here and used by
    // reference during both scans. An empty set trims nothing, because it never matches.
    auto inSet = setMatcher(set, ignoreCase);
    trimWith(self, out, left, right, [&inSet](std::uint32_t x) { return inSet(x) >= 0; });
}

// ---- New texts ----

// Asserts in debug builds; a release build clamps to the string.
StringPosition clampedPosition(const IString& self, std::int32_t index)
{
    // An index of 9 in a string of 5 characters ends up as 5 in a release build, so the
    // replacement is placed at the end. Clamping comes before positionOf(), which therefore
    // receives only indexes inside the string.
    assert(index >= 0 && index <= self.length() && "character index outside the string");
    if (index < 0)
        index = 0;
    if (index > self.length())
        index = self.length();
    return self.positionOf(index);
}

template <class T>
void replaceRangeText(const CString& self, P<IString>& out, StringPosition from, std::int32_t count, const T& text)
{
    // Index and offset are checked separately against their ranges. Whether they denote the same
    // place cannot be seen here, so the position must come from this very string.
    assert(from.charIndex >= 0 && from.charIndex <= self.length() && from.unitOffset >= 0 &&
           from.unitOffset <= self.byteLength() && "position outside the string");
    if (from.charIndex < 0 || from.charIndex > self.length() || from.unitOffset < 0 ||
        from.unitOffset > self.byteLength())
        from = endOf(self);
    // Characters available after from. A negative count stands for all of them; with length 10,
    // from 7 and count 5, left is 3 and count becomes 3. A count of 0 gives an empty span, so text
    // is inserted without replacing anything.
    const std::int32_t left = self.length() - from.charIndex;
    // More than remain is clamped to the end.
    if (count < 0 || count > left)
        count = left;
    CharIterator inserted(text);
    self.assemble(out, from, self.advance(from, count), inserted);
}

// A half-open stretch of the string to be replaced. The default, with both ends none, means that
// there is no further match.
struct Span
{
    StringPosition from = StringPosition::none();
    StringPosition to = StringPosition::none();
};

// Replaces every span that find(self, p) reports at or after p by the characters of `with`.
// Spans never overlap and are never empty. Sizes are counted first, so one buffer is allocated.
template <class Find> void replaceSpans(const CString& self, P<IString>& out, Find&& find, CharIterator& with)
{
    // The first pass only measures. find() runs again in the second pass and must give the same
    // spans for the same p, because the buffer is sized from these totals.
    std::int32_t n = 0;
    std::int32_t removedChars = 0;
    std::int32_t removedBytes = 0;
    for (StringPosition p = StringPosition::start();;) {
        const Span span = find(self, p);
        // An empty span would leave p where it is and the loop would not end, so it is treated
        // like the end of the matches.
        if (span.from.isNone() || span.to == span.from)
            break;
        ++n;
        removedChars += span.to.charIndex - span.from.charIndex;
        removedBytes += span.to.unitOffset - span.from.unitOffset;
        p = span.to;
    }
    // With no match the result is the string itself, not a copy. Leaving here also avoids
    // converting a string just because an unused replacement does not fit its encoding.
    if (n == 0) {
        out = const_cast<CString*>(&self);
        return;
    }
    const P<ICharEncoding> encoding = self.getEncoding();
    std::int32_t withBytes = 0;
    std::int32_t withChars = 0;
    with.reset();
    while (with.next()) {
        const std::int32_t size = encoding->encodedSize(with.current());
        // A size of 0 means that the encoding cannot represent the character. In UTF-8 there is no
        // wider encoding to move to, so the character is left out of the totals.
        if (size == 0) {
            if (encoding->getId() == kUTF8EncodingId)
                continue;
            // The replacement does not fit this encoding: the whole result is made in UTF-8.
            P<IString> copy;
            // Everything starts over on the UTF-8 copy, since the byte offsets found so far are
            // those of the old encoding. The recursion is one level deep: for UTF-8 the branch
            // above continues instead.
            createConvertedString(copy, self, getUTF8Encoding());
            return replaceSpans(static_cast<const CString&>(*copy), out, find, with);
        }
        withBytes += size;
        ++withChars;
    }
    const auto* text = static_cast<const std::uint8_t*>(self.data());
    // Replacing "-" by "::" in the Latin-1 text "a-b-c" gives n = 2, withBytes = 2 and
    // removedBytes = 2, so 5 + 4 - 2 = 7 bytes for "a::b::c".
    const std::int32_t total = self.byteLength() + n * withBytes - removedBytes;
    // The terminator is a zero character in the string's own encoding, two bytes for UTF-16. It is
    // allocated but not part of total.
    const std::int32_t terminatorSize = encoding->encodedSize(0);
    std::uint8_t* buffer = allocateStorage(total + terminatorSize);
    std::int32_t written = 0;
    StringPosition p = StringPosition::start();
    for (std::int32_t i = 0; i < n; ++i) {
        // Second pass: the spans are found again instead of being stored, which saves a list of
        // matches at the price of a second search.
        const Span span = find(self, p);
        const std::int32_t gap = span.from.unitOffset - p.unitOffset;
        // Text between matches is copied as raw bytes, since source and result share the encoding.
        // Only the replacement has to be encoded character by character.
        std::memcpy(buffer + written, text + p.unitOffset, static_cast<std::size_t>(gap));
        written += gap;
        // The replacement may come in another encoding and is written once for every span, so its
        // iterator is rewound each time. encode() returns the offset at which the next write goes.
        with.reset();
        while (with.next())
            written = encoding->encode(with.current(), buffer, total, written);
        p = span.to;
    }
    // The rest after the last span; with it the written bytes reach total, where the terminator
    // follows.
    std::memcpy(buffer + written, text + p.unitOffset, static_cast<std::size_t>(self.byteLength() - p.unitOffset));
    // The limit is raised by the terminator's size for this single write, whereas the replacement
    // characters were limited to total.
    encoding->encode(0, buffer, total + terminatorSize, total);
    const std::int32_t chars = self.length() + n * withChars - removedChars;
    // The new string adopts the buffer, so it must not be freed or used here afterwards.
    createString(out, buffer, total, chars, true, encoding.get(), StringStorage::adopt);
}

// Presents a single character as a text of length 1. Both arguments are references because their
// addresses matter: the range points at c, so the character and the range must stay alive in the
// caller as long as the iterator is used.
CharIterator codePointIterator(const std::uint32_t& c, CharRange<std::uint32_t>& range)
{
    range = {&c, 1};
    return CharIterator(range);
}

// Search text and replacement have the same type, but either may differ in encoding from self. The
// replacement is never searched again, so replacing "a" by "aa" in "aba" ends with "aabaa".
template <class T>
void replaceAllText(const CString& self, P<IString>& out, const T& what, const T& with, bool ignoreCase)
{
    CharIterator whatIt(what);
    const std::int32_t length = whatIt.totalLength();
    // An empty search text would match everywhere without advancing; the string is returned
    // unchanged instead.
    if (length == 0) {
        out = const_cast<CString*>(&self);
        return;
    }
    CharIterator withIt(with);
    replaceSpans(
        self, out,
        [&whatIt, length, ignoreCase](const CString& s, StringPosition p) {
            const StringPosition q = findIn(s, whatIt, p, ignoreCase);
            return q.isNone() ? Span{} : Span{q, s.advance(q, length)};
        },
        withIt);
}

// One-character matches: find(s, p) gives the position of the next matching character.
template <class FindChar> auto characterSpans(FindChar&& findChar)
{
    // Every span is exactly one character wide, so neighbouring matches are replaced one by one.
    // The lambda is mutable because a set matcher inside findChar moves its iterator.
    return [findChar](const CString& s, StringPosition p) mutable {
        const StringPosition q = findChar(s, p);
        return q.isNone() ? Span{} : Span{q, s.advance(q, 1)};
    };
}

// range and the parameter with live on this stack frame until replaceSpans() returns, as
// codePointIterator() requires.
void replaceAllChar(const CString& self, P<IString>& out, std::uint32_t what, std::uint32_t with, bool ignoreCase)
{
    CharRange<std::uint32_t> range;
    CharIterator withIt = codePointIterator(with, range);
    replaceSpans(self, out, characterSpans([what, ignoreCase](const CString& s, StringPosition p) {
                     return findCharAt(s, what, p, ignoreCase);
                 }),
                 withIt);
}

// All entries share one replacement and are searched in a single sweep, so an inserted replacement
// cannot be matched by another entry.
template <class E, class T>
void replaceAnyText(const CString& self, P<IString>& out, TextList<E>& list, const T& with, bool ignoreCase)
{
    CharIterator withIt(with);
    replaceSpans(
        self, out,
        [&list, ignoreCase](const CString& s, StringPosition p) {
            // Skipping empty entries keeps every span non-empty, as replaceSpans() needs.
            const ListMatch m = findInList(s, list, p, ignoreCase, false, true);
            return m.position.isNone() ? Span{} : Span{m.position, s.advance(m.position, m.length)};
        },
        withIt);
}

// Common part of the two replaceAnyOfSet() overloads, which differ only in how the replacement
// iterator is made. The matcher is moved into the lambda, so its iterator lives as long as the
// search does.
template <class U>
void replaceAnyOfIn(const CString& self, P<IString>& out, CharRange<U>& set, CharIterator& with, bool ignoreCase)
{
    replaceSpans(self, out,
                 characterSpans([matcher = setMatcher(set, ignoreCase)](const CString& s, StringPosition p) mutable {
                     return scanForward(s, p, matcher, nullptr);
                 }),
                 with);
}

template <class U>
void replaceAnyOfSet(const CString& self, P<IString>& out, CharRange<U>& set, const IString& with, bool ignoreCase)
{
    CharIterator withIt(with);
    replaceAnyOfIn(self, out, set, withIt, ignoreCase);
}

// Replacement by one character; range has to stay in this frame while withIt is in use.
template <class U>
void replaceAnyOfSet(const CString& self, P<IString>& out, CharRange<U>& set, std::uint32_t with, bool ignoreCase)
{
    CharRange<std::uint32_t> range;
    CharIterator withIt = codePointIterator(with, range);
    replaceAnyOfIn(self, out, set, withIt, ignoreCase);
}

void convertCase(const CString& self, P<IString>& out, bool upper)
{
    // Both functions map one character to one character, so the case change cannot turn one letter
    // into several.
    const auto map = upper ? unicodeToUpper : unicodeToLower;
    const P<ICharEncoding> encoding = self.getEncoding();
    std::int32_t total = 0;
    bool changed = false;
    bool fits = true;
    CharIterator it(self);
    // The first pass finds the result's byte size, whether anything changes and whether every
    // mapped character fits. The size has to be measured, because a letter and its counterpart may
    // take different numbers of bytes in UTF-8.
    while (it.next()) {
        const std::uint32_t mapped = map(it.current());
        changed = changed || mapped != it.current();
        const std::int32_t size = encoding->encodedSize(mapped);
        fits = fits && size > 0;
        total += size;
    }
    // Nothing to map, so the string itself is returned and no buffer is allocated.
    if (!changed) {
        out = const_cast<CString*>(&self);
        return;
    }
    // In UTF-8 there is nothing to fall back on, so the test on the id keeps the recursion to one
    // level.
    if (!fits && encoding->getId() != kUTF8EncodingId) {
        // A code page that cannot hold a mapped character (the upper case of U+00FF) would
        // lose it: as when assembling, the result is made in UTF-8 instead.
        P<IString> copy;
        createConvertedString(copy, self, getUTF8Encoding());
        return convertCase(static_cast<const CString&>(*copy), out, upper);
    }
    const std::int32_t terminatorSize = encoding->encodedSize(0);
    std::uint8_t* buffer = allocateStorage(total + terminatorSize);
    std::int32_t written = 0;
    std::int32_t chars = 0;
    // The second pass repeats the mapping and writes. Its decisions must agree with the first one,
    // or written would not end at total.
    it.reset();
    while (it.next()) {
        const std::uint32_t mapped = map(it.current());
        // Left out here just as it added 0 bytes to total. chars counts only what is written, so
        // the character count matches the buffer.
        if (encoding->encodedSize(mapped) == 0)
            continue;
        written = encoding->encode(mapped, buffer, total, written);
        ++chars;
    }
    encoding->encode(0, buffer, total + terminatorSize, total);
    createString(out, buffer, total, chars, true, encoding.get(), StringStorage::adopt);
}

} // namespace

// ---- Slices ----

CStringSlice::CStringSlice(const CString& owner, StringPosition from, StringPosition to)
    : CString(static_cast<const std::uint8_t*>(owner.data()) + from.unitOffset, to.unitOffset - from.unitOffset,
              to.charIndex - from.charIndex, false, owner.getEncoding().get(), StringStorage::refer),
      m_owner(const_cast<CString*>(&owner))
{}

// Makes a slice that shares this string's storage; m_owner in CStringSlice holds the owner so that
// the data stays available. A none end means the end of the string.
void CString::subString(P<IString>& out, StringPosition from, StringPosition to) const
{
    const StringPosition end = endOf(*this);
    if (to.isNone())
        to = end;
    // Both parts of a position are tested for their range only. That they belong together, and
    // that the offset lies on a character boundary, is up to the caller.
    const auto valid = [this](StringPosition p) {
        return p.charIndex >= 0 && p.charIndex <= length() && p.unitOffset >= 0 && p.unitOffset <= byteLength();
    };
    assert(valid(from) && valid(to) && from.charIndex <= to.charIndex && "positions outside the string");
    // A release build makes an empty slice rather than read outside the text.
    if (!valid(from))
        from = end;
    // An end that is invalid or before the start gives an empty slice at from; the offsets are
    // compared as well, because the byte length of the slice is their difference.
    if (!valid(to) || to.charIndex < from.charIndex || to.unitOffset < from.unitOffset)
        to = from;
    createInto<CStringSlice>(out, *this, from, to);
}

// Clamps quietly instead of asserting. On "hello", (1, 3) gives "el", (1, 99) gives "ello" and (4,
// 2) gives an empty slice.
void CString::subString(P<IString>& out, std::int32_t from, std::int32_t to) const
{
    const std::int32_t n = length();
    from = from < 0 ? 0 : (from > n ? n : from);
    to = to < from ? from : (to > n ? n : to);
    const StringPosition begin = positionOf(from);
    // The end is reached from begin and not from the start of the string, so the characters before
    // from are not passed over twice.
    subString(out, begin, advance(begin, to - from));
}

// ---- Forwarding forms ----

std::int32_t CString::compare(const char16_t* text, StringPosition from, std::int32_t count) const
{
    return compareText(*this, text, from, count, false);
}

// The index forms turn a character index into a position and call the position form of the same
// name, so the behaviour is defined in one place. A caller who already has a position saves the
// conversion.
std::int32_t CString::compare(const char16_t* text, std::int32_t from, std::int32_t count) const
{
    return compare(text, positionOf(from), count);
}

std::int32_t CString::compare(const char* text, StringPosition from, std::int32_t count) const
{
    return compareText(*this, text, from, count, false);
}

std::int32_t CString::compare(const char* text, std::int32_t from, std::int32_t count) const
{
    return compare(text, positionOf(from), count);
}

std::int32_t CString::compare(const IString& text, StringPosition from, std::int32_t count) const
{
    return compareText(*this, text, from, count, false);
}

std::int32_t CString::compare(const IString& text, std::int32_t from, std::int32_t count) const
{
    return compare(text, positionOf(from), count);
}

// Orders by lower-case codes, which also affects characters between the two letter ranges: "_"
// (95) sorts after "A" (65) in compare(), but before it here, where "a" is 97.
std::int32_t CString::compareIgnoreCase(const char16_t* text, StringPosition from, std::int32_t count) const
{
    return compareText(*this, text, from, count, true);
}

std::int32_t CString::compareIgnoreCase(const char16_t* text, std::int32_t from, std::int32_t count) const
{
    return compareIgnoreCase(text, positionOf(from), count);
}

std::int32_t CString::compareIgnoreCase(const char* text, StringPosition from, std::int32_t count) const
{
    return compareText(*this, text, from, count, true);
}

std::int32_t CString::compareIgnoreCase(const char* text, std::int32_t from, std::int32_t count) const
{
    return compareIgnoreCase(text, positionOf(from), count);
}

std::int32_t CString::compareIgnoreCase(const IString& text, StringPosition from, std::int32_t count) const
{
    return compareText(*this, text, from, count, true);
}

std::int32_t CString::compareIgnoreCase(const IString& text, std::int32_t from, std::int32_t count) const
{
    return compareIgnoreCase(text, positionOf(from), count);
}

// Works on whole strings and converts both to UTF-16 first, so it costs more than compare(), which
// decodes only up to the first difference.
std::int32_t CString::collate(const char16_t* text) const
{
    return collateText(*this, text, false);
}

std::int32_t CString::collate(const char* text) const
{
    return collateText(*this, text, false);
}

std::int32_t CString::collate(const IString& text) const
{
    return collateText(*this, text, false);
}

// Lower-cases both complete strings before comparing, whereas compareIgnoreCase() folds single
// characters when they differ.
std::int32_t CString::collateIgnoreCase(const char16_t* text) const
{
    return collateText(*this, text, true);
}

std::int32_t CString::collateIgnoreCase(const char* text) const
{
    return collateText(*this, text, true);
}

std::int32_t CString::collateIgnoreCase(const IString& text) const
{
    return collateText(*this, text, true);
}

// Tests the characters from the given position on against text; use count to limit how many take
// part.
bool CString::regionMatches(const char16_t* text, StringPosition from, std::int32_t count) const
{
    return regionMatchesText(*this, text, from, count, false);
}

bool CString::regionMatches(const char16_t* text, std::int32_t from, std::int32_t count) const
{
    return regionMatches(text, positionOf(from), count);
}

bool CString::regionMatches(const char* text, StringPosition from, std::int32_t count) const
{
    return regionMatchesText(*this, text, from, count, false);
}

bool CString::regionMatches(const char* text, std::int32_t from, std::int32_t count) const
{
    return regionMatches(text, positionOf(from), count);
}

bool CString::regionMatches(const IString& text, StringPosition from, std::int32_t count) const
{
    return regionMatchesText(*this, text, from, count, false);
}

bool CString::regionMatches(const IString& text, std::int32_t from, std::int32_t count) const
{
    return regionMatches(text, positionOf(from), count);
}

// The early length test in regionMatchesText() remains valid here, because folding maps one
// character to one.
bool CString::regionMatchesIgnoreCase(const char16_t* text, StringPosition from, std::int32_t count) const
{
    return regionMatchesText(*this, text, from, count, true);
}

bool CString::regionMatchesIgnoreCase(const char16_t* text, std::int32_t from, std::int32_t count) const
{
    return regionMatchesIgnoreCase(text, positionOf(from), count);
}

bool CString::regionMatchesIgnoreCase(const char* text, StringPosition from, std::int32_t count) const
{
    return regionMatchesText(*this, text, from, count, true);
}

bool CString::regionMatchesIgnoreCase(const char* text, std::int32_t from, std::int32_t count) const
{
    return regionMatchesIgnoreCase(text, positionOf(from), count);
}

bool CString::regionMatchesIgnoreCase(const IString& text, StringPosition from, std::int32_t count) const
{
    return regionMatchesText(*this, text, from, count, true);
}

bool CString::regionMatchesIgnoreCase(const IString& text, std::int32_t from, std::int32_t count) const
{
    return regionMatchesIgnoreCase(text, positionOf(from), count);
}

// Anchored at from, not at the start of the string: "hello" starts with "ll" from 2. A text longer
// than what remains gives false.
bool CString::startsWith(const char16_t* text, StringPosition from) const
{
    return startsWithText(*this, text, from, false);
}

bool CString::startsWith(const char16_t* text, std::int32_t from) const
{
    return startsWith(text, positionOf(from));
}

bool CString::startsWith(const char* text, StringPosition from) const
{
    return startsWithText(*this, text, from, false);
}

bool CString::startsWith(const char* text, std::int32_t from) const
{
    return startsWith(text, positionOf(from));
}

bool CString::startsWith(const IString& text, StringPosition from) const
{
    return startsWithText(*this, text, from, false);
}

bool CString::startsWith(const IString& text, std::int32_t from) const
{
    return startsWith(text, positionOf(from));
}

// Compares the same way as startsWith(), folding both characters wherever they differ.
bool CString::startsWithIgnoreCase(const char16_t* text, StringPosition from) const
{
    return startsWithText(*this, text, from, true);
}

bool CString::startsWithIgnoreCase(const char16_t* text, std::int32_t from) const
{
    return startsWithIgnoreCase(text, positionOf(from));
}

bool CString::startsWithIgnoreCase(const char* text, StringPosition from) const
{
    return startsWithText(*this, text, from, true);
}

bool CString::startsWithIgnoreCase(const char* text, std::int32_t from) const
{
    return startsWithIgnoreCase(text, positionOf(from));
}

bool CString::startsWithIgnoreCase(const IString& text, StringPosition from) const
{
    return startsWithText(*this, text, from, true);
}

bool CString::startsWithIgnoreCase(const IString& text, std::int32_t from) const
{
    return startsWithIgnoreCase(text, positionOf(from));
}

// Always refers to the end of the whole string, so there is no from. An empty text gives true.
bool CString::endsWith(const char16_t* text) const
{
    return endsWithText(*this, text, false);
}

bool CString::endsWith(const char* text) const
{
    return endsWithText(*this, text, false);
}

bool CString::endsWith(const IString& text) const
{
    return endsWithText(*this, text, false);
}

// The number of characters compared is the unfolded length of the text, which folding leaves
// unchanged.
bool CString::endsWithIgnoreCase(const char16_t* text) const
{
    return endsWithText(*this, text, true);
}

bool CString::endsWithIgnoreCase(const char* text) const
{
    return endsWithText(*this, text, true);
}

bool CString::endsWithIgnoreCase(const IString& text) const
{
    return endsWithText(*this, text, true);
}

// Gives the first position at or after from, or none. The result can be handed back to the other
// position forms of this string without converting an index.
StringPosition CString::findChar(std::uint32_t c, StringPosition from) const
{
    return findCharAt(*this, c, from, false);
}

StringPosition CString::findChar(std::uint32_t c, std::int32_t from) const
{
    return findChar(c, positionOf(from));
}

// An empty text is found at from itself. To continue after a match, advance by the text's length,
// or by one character if overlapping matches are wanted.
StringPosition CString::find(const char16_t* text, StringPosition from) const
{
    return findText(*this, text, from, false);
}

StringPosition CString::find(const char16_t* text, std::int32_t from) const
{
    return find(text, positionOf(from));
}

StringPosition CString::find(const char* text, StringPosition from) const
{
    return findText(*this, text, from, false);
}

StringPosition CString::find(const char* text, std::int32_t from) const
{
    return find(text, positionOf(from));
}

// The argument may have another encoding; the returned offset is always that of this string.
StringPosition CString::find(const IString& text, StringPosition from) const
{
    return findText(*this, text, from, false);
}

StringPosition CString::find(const IString& text, std::int32_t from) const
{
    return find(text, positionOf(from));
}

StringPosition CString::findCharIgnoreCase(std::uint32_t c, StringPosition from) const
{
    return findCharAt(*this, c, from, true);
}

StringPosition CString::findCharIgnoreCase(std::uint32_t c, std::int32_t from) const
{
    return findCharIgnoreCase(c, positionOf(from));
}

// Same search as find(), with the first character folded in advance as a filter and the others
// compared by sameChar().
StringPosition CString::findIgnoreCase(const char16_t* text, StringPosition from) const
{
    return findText(*this, text, from, true);
}

StringPosition CString::findIgnoreCase(const char16_t* text, std::int32_t from) const
{
    return findIgnoreCase(text, positionOf(from));
}

StringPosition CString::findIgnoreCase(const char* text, StringPosition from) const
{
    return findText(*this, text, from, true);
}

StringPosition CString::findIgnoreCase(const char* text, std::int32_t from) const
{
    return findIgnoreCase(text, positionOf(from));
}

StringPosition CString::findIgnoreCase(const IString& text, StringPosition from) const
{
    return findText(*this, text, from, true);
}

StringPosition CString::findIgnoreCase(const IString& text, std::int32_t from) const
{
    return findIgnoreCase(text, positionOf(from));
}

// The earliest match in the string wins, and which, if not null, receives the index of its entry
// or -1. The order of the list matters only for matches at the same place.
StringPosition CString::findAny(TextList<const char16_t*>& list, StringPosition from, std::int32_t* which) const
{
    return findAnyText(*this, list, from, which, false);
}

StringPosition CString::findAny(TextList<const char16_t*>& list, std::int32_t from, std::int32_t* which) const
{
    return findAny(list, positionOf(from), which);
}

StringPosition CString::findAny(TextList<const char*>& list, StringPosition from, std::int32_t* which) const
{
    return findAnyText(*this, list, from, which, false);
}

StringPosition CString::findAny(TextList<const char*>& list, std::int32_t from, std::int32_t* which) const
{
    return findAny(list, positionOf(from), which);
}

StringPosition CString::findAny(TextList<const IString*>& list, StringPosition from, std::int32_t* which) const
{
    return findAnyText(*this, list, from, which, false);
}

StringPosition CString::findAny(TextList<const IString*>& list, std::int32_t from, std::int32_t* which) const
{
    return findAny(list, positionOf(from), which);
}

// Looks for single characters of the set, not for texts as findAny() does. It reads the string
// once and stops at the first hit, while findAny() searches once per entry.
StringPosition CString::findFirstOf(CharRange<char16_t>& list, StringPosition from, std::int32_t* which) const
{
    return findFirstOfSet(*this, list, from, which, false);
}

StringPosition CString::findFirstOf(CharRange<char16_t>& list, std::int32_t from, std::int32_t* which) const
{
    return findFirstOf(list, positionOf(from), which);
}

StringPosition CString::findFirstOf(CharRange<char>& list, StringPosition from, std::int32_t* which) const
{
    return findFirstOfSet(*this, list, from, which, false);
}

StringPosition CString::findFirstOf(CharRange<char>& list, std::int32_t from, std::int32_t* which) const
{
    return findFirstOf(list, positionOf(from), which);
}

StringPosition CString::findFirstOf(CharRange<std::uint32_t>& list, StringPosition from, std::int32_t* which) const
{
    return findFirstOfSet(*this, list, from, which, false);
}

StringPosition CString::findFirstOf(CharRange<std::uint32_t>& list, std::int32_t from, std::int32_t* which) const
{
    return findFirstOf(list, positionOf(from), which);
}

// Entries that differ only in case match at the same places here, so the later one of them is
// never reported.
StringPosition CString::findAnyIgnoreCase(TextList<const char16_t*>& list, StringPosition from,
                                          std::int32_t* which) const
{
    return findAnyText(*this, list, from, which, true);
}

StringPosition CString::findAnyIgnoreCase(TextList<const char16_t*>& list, std::int32_t from, std::int32_t* which) const
{
    return findAnyIgnoreCase(list, positionOf(from), which);
}

StringPosition CString::findAnyIgnoreCase(TextList<const char*>& list, StringPosition from, std::int32_t* which) const
{
    return findAnyText(*this, list, from, which, true);
}

StringPosition CString::findAnyIgnoreCase(TextList<const char*>& list, std::int32_t from, std::int32_t* which) const
{
    return findAnyIgnoreCase(list, positionOf(from), which);
}

StringPosition CString::findAnyIgnoreCase(TextList<const IString*>& list, StringPosition from,
                                          std::int32_t* which) const
{
    return findAnyText(*this, list, from, which, true);
}

StringPosition CString::findAnyIgnoreCase(TextList<const IString*>& list, std::int32_t from, std::int32_t* which) const
{
    return findAnyIgnoreCase(list, positionOf(from), which);
}

// which is the index of the first set character with the same lower-case form, even if an exact
// match is listed further on.
StringPosition CString::findFirstOfIgnoreCase(CharRange<char16_t>& list, StringPosition from, std::int32_t* which) const
{
    return findFirstOfSet(*this, list, from, which, true);
}

StringPosition CString::findFirstOfIgnoreCase(CharRange<char16_t>& list, std::int32_t from, std::int32_t* which) const
{
    return findFirstOfIgnoreCase(list, positionOf(from), which);
}

StringPosition CString::findFirstOfIgnoreCase(CharRange<char>& list, StringPosition from, std::int32_t* which) const
{
    return findFirstOfSet(*this, list, from, which, true);
}

StringPosition CString::findFirstOfIgnoreCase(CharRange<char>& list, std::int32_t from, std::int32_t* which) const
{
    return findFirstOfIgnoreCase(list, positionOf(from), which);
}

StringPosition CString::findFirstOfIgnoreCase(CharRange<std::uint32_t>& list, StringPosition from,
                                              std::int32_t* which) const
{
    return findFirstOfSet(*this, list, from, which, true);
}

StringPosition CString::findFirstOfIgnoreCase(CharRange<std::uint32_t>& list, std::int32_t from,
                                              std::int32_t* which) const
{
    return findFirstOfIgnoreCase(list, positionOf(from), which);
}

// from is the last place where the match may begin; the match may extend beyond it. In "abcabc",
// "abc" with from 3 is found at 3 although it ends after it.
StringPosition CString::findLast(const char16_t* text, StringPosition from) const
{
    return findLastText(*this, text, from, false);
}

StringPosition CString::findLast(const char16_t* text, std::int32_t from) const
{
    return findLast(text, positionOf(from));
}

StringPosition CString::findLast(const char* text, StringPosition from) const
{
    return findLastText(*this, text, from, false);
}

StringPosition CString::findLast(const char* text, std::int32_t from) const
{
    return findLast(text, positionOf(from));
}

StringPosition CString::findLast(const IString& text, StringPosition from) const
{
    return findLastText(*this, text, from, false);
}

StringPosition CString::findLast(const IString& text, std::int32_t from) const
{
    return findLast(text, positionOf(from));
}

// Unlike findLast(), which searches from the front, this reads backwards from the limit if the
// encoding permits it.
StringPosition CString::findLastChar(std::uint32_t c, StringPosition from) const
{
    return findLastCharAt(*this, c, from, false);
}

StringPosition CString::findLastChar(std::uint32_t c, std::int32_t from) const
{
    return findLastChar(c, positionOf(from));
}

StringPosition CString::findLastIgnoreCase(const char16_t* text, StringPosition from) const
{
    return findLastText(*this, text, from, true);
}

StringPosition CString::findLastIgnoreCase(const char16_t* text, std::int32_t from) const
{
    return findLastIgnoreCase(text, positionOf(from));
}

StringPosition CString::findLastIgnoreCase(const char* text, StringPosition from) const
{
    return findLastText(*this, text, from, true);
}

StringPosition CString::findLastIgnoreCase(const char* text, std::int32_t from) const
{
    return findLastIgnoreCase(text, positionOf(from));
}

StringPosition CString::findLastIgnoreCase(const IString& text, StringPosition from) const
{
    return findLastText(*this, text, from, true);
}

StringPosition CString::findLastIgnoreCase(const IString& text, std::int32_t from) const
{
    return findLastIgnoreCase(text, positionOf(from));
}

// The character at from is included, as in findLastChar().
StringPosition CString::findLastCharIgnoreCase(std::uint32_t c, StringPosition from) const
{
    return findLastCharAt(*this, c, from, true);
}

StringPosition CString::findLastCharIgnoreCase(std::uint32_t c, std::int32_t from) const
{
    return findLastCharIgnoreCase(c, positionOf(from));
}

// Chooses the entry whose match starts latest, not the one that ends latest. In "abc" with "bc"
// and "c", the "c" at 2 wins over the "bc" at 1.
StringPosition CString::findLastAny(TextList<const char16_t*>& list, StringPosition from, std::int32_t* which) const
{
    return findLastAnyText(*this, list, from, which, false);
}

StringPosition CString::findLastAny(TextList<const char16_t*>& list, std::int32_t from, std::int32_t* which) const
{
    return findLastAny(list, positionOf(from), which);
}

StringPosition CString::findLastAny(TextList<const char*>& list, StringPosition from, std::int32_t* which) const
{
    return findLastAnyText(*this, list, from, which, false);
}

StringPosition CString::findLastAny(TextList<const char*>& list, std::int32_t from, std::int32_t* which) const
{
    return findLastAny(list, positionOf(from), which);
}

StringPosition CString::findLastAny(TextList<const IString*>& list, StringPosition from, std::int32_t* which) const
{
    return findLastAnyText(*this, list, from, which, false);
}

StringPosition CString::findLastAny(TextList<const IString*>& list, std::int32_t from, std::int32_t* which) const
{
    return findLastAny(list, positionOf(from), which);
}

// which names the set character found at the resulting position, or is -1 if none of them occurs
// up to from.
StringPosition CString::findLastOf(CharRange<char16_t>& list, StringPosition from, std::int32_t* which) const
{
    return findLastOfSet(*this, list, from, which, false);
}

StringPosition CString::findLastOf(CharRange<char16_t>& list, std::int32_t from, std::int32_t* which) const
{
    return findLastOf(list, positionOf(from), which);
}

StringPosition CString::findLastOf(CharRange<char>& list, StringPosition from, std::int32_t* which) const
{
    return findLastOfSet(*this, list, from, which, false);
}

StringPosition CString::findLastOf(CharRange<char>& list, std::int32_t from, std::int32_t* which) const
{
    return findLastOf(list, positionOf(from), which);
}

StringPosition CString::findLastOf(CharRange<std::uint32_t>& list, StringPosition from, std::int32_t* which) const
{
    return findLastOfSet(*this, list, from, which, false);
}

StringPosition CString::findLastOf(CharRange<std::uint32_t>& list, std::int32_t from, std::int32_t* which) const
{
    return findLastOf(list, positionOf(from), which);
}

// Case is ignored for the matching only; the choice among entries is made by position and list
// order as in findLastAny().
StringPosition CString::findLastAnyIgnoreCase(TextList<const char16_t*>& list, StringPosition from,
                                              std::int32_t* which) const
{
    return findLastAnyText(*this, list, from, which, true);
}

StringPosition CString::findLastAnyIgnoreCase(TextList<const char16_t*>& list, std::int32_t from,
                                              std::int32_t* which) const
{
    return findLastAnyIgnoreCase(list, positionOf(from), which);
}

StringPosition CString::findLastAnyIgnoreCase(TextList<const char*>& list, StringPosition from,
                                              std::int32_t* which) const
{
    return findLastAnyText(*this, list, from, which, true);
}

StringPosition CString::findLastAnyIgnoreCase(TextList<const char*>& list, std::int32_t from, std::int32_t* which) const
{
    return findLastAnyIgnoreCase(list, positionOf(from), which);
}

StringPosition CString::findLastAnyIgnoreCase(TextList<const IString*>& list, StringPosition from,
                                              std::int32_t* which) const
{
    return findLastAnyText(*this, list, from, which, true);
}

StringPosition CString::findLastAnyIgnoreCase(TextList<const IString*>& list, std::int32_t from,
                                              std::int32_t* which) const
{
    return findLastAnyIgnoreCase(list, positionOf(from), which);
}

StringPosition CString::findLastOfIgnoreCase(CharRange<char16_t>& list, StringPosition from, std::int32_t* which) const
{
    return findLastOfSet(*this, list, from, which, true);
}

StringPosition CString::findLastOfIgnoreCase(CharRange<char16_t>& list, std::int32_t from, std::int32_t* which) const
{
    return findLastOfIgnoreCase(list, positionOf(from), which);
}

StringPosition CString::findLastOfIgnoreCase(CharRange<char>& list, StringPosition from, std::int32_t* which) const
{
    return findLastOfSet(*this, list, from, which, true);
}

StringPosition CString::findLastOfIgnoreCase(CharRange<char>& list, std::int32_t from, std::int32_t* which) const
{
    return findLastOfIgnoreCase(list, positionOf(from), which);
}

StringPosition CString::findLastOfIgnoreCase(CharRange<std::uint32_t>& list, StringPosition from,
                                             std::int32_t* which) const
{
    return findLastOfSet(*this, list, from, which, true);
}

StringPosition CString::findLastOfIgnoreCase(CharRange<std::uint32_t>& list, std::int32_t from,
                                             std::int32_t* which) const
{
    return findLastOfIgnoreCase(list, positionOf(from), which);
}

// Replaces count characters starting at from. The position form moves an invalid position to the
// end of the string in a release build.
void CString::replaceRange(P<IString>& out, StringPosition from, std::int32_t count, const char16_t* text) const
{
    replaceRangeText(*this, out, from, count, text);
}

// Unlike the index forms of the searches, this goes through clampedPosition(), which asserts that
// the index lies in the string before converting it.
void CString::replaceRange(P<IString>& out, std::int32_t from, std::int32_t count, const char16_t* text) const
{
    replaceRange(out, clampedPosition(*this, from), count, text);
}

void CString::replaceRange(P<IString>& out, StringPosition from, std::int32_t count, const char* text) const
{
    replaceRangeText(*this, out, from, count, text);
}

void CString::replaceRange(P<IString>& out, std::int32_t from, std::int32_t count, const char* text) const
{
    replaceRange(out, clampedPosition(*this, from), count, text);
}

void CString::replaceRange(P<IString>& out, StringPosition from, std::int32_t count, const IString& text) const
{
    replaceRangeText(*this, out, from, count, text);
}

void CString::replaceRange(P<IString>& out, std::int32_t from, std::int32_t count, const IString& text) const
{
    replaceRange(out, clampedPosition(*this, from), count, text);
}

// Start with pos at the beginning and call until out is the null string. pos becomes none together
// with the last token, which must still be used, so testing pos before handling out would lose it.
void CString::nextToken(P<IString>& out, StringPosition& pos, const char16_t* delimiter) const
{
    nextTokenText(*this, out, pos, delimiter, false);
}

void CString::nextToken(P<IString>& out, StringPosition& pos, const char* delimiter) const
{
    nextTokenText(*this, out, pos, delimiter, false);
}

void CString::nextToken(P<IString>& out, StringPosition& pos, const IString& delimiter) const
{
    nextTokenText(*this, out, pos, delimiter, false);
}

// The one-character form has no text to measure and always makes progress.
void CString::nextToken(P<IString>& out, StringPosition& pos, std::uint32_t delimiter) const
{
    nextTokenChar(*this, out, pos, delimiter, false);
}

// Only the delimiter is matched without regard to case; the tokens keep the case they have in the
// string.
void CString::nextTokenIgnoreCase(P<IString>& out, StringPosition& pos, const char16_t* delimiter) const
{
    nextTokenText(*this, out, pos, delimiter, true);
}

void CString::nextTokenIgnoreCase(P<IString>& out, StringPosition& pos, const char* delimiter) const
{
    nextTokenText(*this, out, pos, delimiter, true);
}

void CString::nextTokenIgnoreCase(P<IString>& out, StringPosition& pos, const IString& delimiter) const
{
    nextTokenText(*this, out, pos, delimiter, true);
}

void CString::nextTokenIgnoreCase(P<IString>& out, StringPosition& pos, std::uint32_t delimiter) const
{
    nextTokenChar(*this, out, pos, delimiter, true);
}

// which tells what ended the token and is -1 for the last one. If one delimiter is the beginning
// of another, list the longer first, or the shorter one takes the match at the same place.
void CString::nextTokenAny(P<IString>& out, StringPosition& pos, TextList<const char16_t*>& list,
                           std::int32_t* which) const
{
    nextTokenList(*this, out, pos, list, which, false);
}

void CString::nextTokenAny(P<IString>& out, StringPosition& pos, TextList<const char*>& list, std::int32_t* which) const
{
    nextTokenList(*this, out, pos, list, which, false);
}

void CString::nextTokenAny(P<IString>& out, StringPosition& pos, TextList<const IString*>& list,
                           std::int32_t* which) const
{
    nextTokenList(*this, out, pos, list, which, false);
}

// Splits at single characters. Runs of delimiters are not merged, so callers who want words have
// to skip the empty tokens.
void CString::nextTokenOf(P<IString>& out, StringPosition& pos, CharRange<char16_t>& list, std::int32_t* which) const
{
    nextTokenSet(*this, out, pos, list, which, false);
}

void CString::nextTokenOf(P<IString>& out, StringPosition& pos, CharRange<char>& list, std::int32_t* which) const
{
    nextTokenSet(*this, out, pos, list, which, false);
}

void CString::nextTokenOf(P<IString>& out, StringPosition& pos, CharRange<std::uint32_t>& list,
                          std::int32_t* which) const
{
    nextTokenSet(*this, out, pos, list, which, false);
}

void CString::nextTokenAnyIgnoreCase(P<IString>& out, StringPosition& pos, TextList<const char16_t*>& list,
                                     std::int32_t* which) const
{
    nextTokenList(*this, out, pos, list, which, true);
}

void CString::nextTokenAnyIgnoreCase(P<IString>& out, StringPosition& pos, TextList<const char*>& list,
                                     std::int32_t* which) const
{
    nextTokenList(*this, out, pos, list, which, true);
}

void CString::nextTokenAnyIgnoreCase(P<IString>& out, StringPosition& pos, TextList<const IString*>& list,
                                     std::int32_t* which) const
{
    nextTokenList(*this, out, pos, list, which, true);
}

void CString::nextTokenOfIgnoreCase(P<IString>& out, StringPosition& pos, CharRange<char16_t>& list,
                                    std::int32_t* which) const
{
    nextTokenSet(*this, out, pos, list, which, true);
}

void CString::nextTokenOfIgnoreCase(P<IString>& out, StringPosition& pos, CharRange<char>& list,
                                    std::int32_t* which) const
{
    nextTokenSet(*this, out, pos, list, which, true);
}

void CString::nextTokenOfIgnoreCase(P<IString>& out, StringPosition& pos, CharRange<std::uint32_t>& list,
                                    std::int32_t* which) const
{
    nextTokenSet(*this, out, pos, list, which, true);
}

// Counts matches that do not overlap, the same ones that replaceAll() would replace. An empty or
// null text counts 0.
std::int32_t CString::count(const char16_t* text) const
{
    return countText(*this, text, false);
}

std::int32_t CString::count(const char* text) const
{
    return countText(*this, text, false);
}

std::int32_t CString::count(const IString& text) const
{
    return countText(*this, text, false);
}

// One pass over the string that decodes each character once.
std::int32_t CString::count(std::uint32_t c) const
{
    return countChar(*this, c, false);
}

std::int32_t CString::countIgnoreCase(const char16_t* text) const
{
    return countText(*this, text, true);
}

std::int32_t CString::countIgnoreCase(const char* text) const
{
    return countText(*this, text, true);
}

std::int32_t CString::countIgnoreCase(const IString& text) const
{
    return countText(*this, text, true);
}

std::int32_t CString::countIgnoreCase(std::uint32_t c) const
{
    return countChar(*this, c, true);
}

// Counts the matches of all entries together in one sweep, so characters used by one match are not
// counted again for another entry.
std::int32_t CString::countAny(TextList<const char16_t*>& list) const
{
    return countAnyText(*this, list, false);
}

std::int32_t CString::countAny(TextList<const char*>& list) const
{
    return countAnyText(*this, list, false);
}

std::int32_t CString::countAny(TextList<const IString*>& list) const
{
    return countAnyText(*this, list, false);
}

// The number of characters of the string that belong to the set; an empty set gives 0.
std::int32_t CString::countOf(CharRange<char16_t>& list) const
{
    return countOfSet(*this, list, false);
}

std::int32_t CString::countOf(CharRange<char>& list) const
{
    return countOfSet(*this, list, false);
}

std::int32_t CString::countOf(CharRange<std::uint32_t>& list) const
{
    return countOfSet(*this, list, false);
}

std::int32_t CString::countAnyIgnoreCase(TextList<const char16_t*>& list) const
{
    return countAnyText(*this, list, true);
}

std::int32_t CString::countAnyIgnoreCase(TextList<const char*>& list) const
{
    return countAnyText(*this, list, true);
}

std::int32_t CString::countAnyIgnoreCase(TextList<const IString*>& list) const
{
    return countAnyText(*this, list, true);
}

std::int32_t CString::countOfIgnoreCase(CharRange<char16_t>& list) const
{
    return countOfSet(*this, list, true);
}

std::int32_t CString::countOfIgnoreCase(CharRange<char>& list) const
{
    return countOfSet(*this, list, true);
}

std::int32_t CString::countOfIgnoreCase(CharRange<std::uint32_t>& list) const
{
    return countOfSet(*this, list, true);
}

// The two flags passed on select the left and the right side. The result shares this string's
// storage, and trimming a string that consists only of c gives an empty string.
void CString::trim(P<IString>& out, std::uint32_t c) const
{
    trimChar(*this, out, c, true, true, false);
}

void CString::trimIgnoreCase(P<IString>& out, std::uint32_t c) const
{
    trimChar(*this, out, c, true, true, true);
}

// Scans from the front only and keeps everything from the first character that differs from c,
// including any c inside or at the end.
void CString::trimLeft(P<IString>& out, std::uint32_t c) const
{
    trimChar(*this, out, c, true, false, false);
}

void CString::trimLeftIgnoreCase(P<IString>& out, std::uint32_t c) const
{
    trimChar(*this, out, c, true, false, true);
}

// Where the encoding can be read backwards, only the end of the string is decoded, up to the first
// character that stays.
void CString::trimRight(P<IString>& out, std::uint32_t c) const
{
    trimChar(*this, out, c, false, true, false);
}

void CString::trimRightIgnoreCase(P<IString>& out, std::uint32_t c) const
{
    trimChar(*this, out, c, false, true, true);
}

// Removes any mixture of the set's characters from both ends: "-=a=-" with the set "-=" leaves
// "a". Characters inside the text are not touched.
void CString::trimOf(P<IString>& out, CharRange<char16_t>& set) const
{
    trimSet(*this, out, set, true, true, false);
}

void CString::trimOf(P<IString>& out, CharRange<char>& set) const
{
    trimSet(*this, out, set, true, true, false);
}

void CString::trimOf(P<IString>& out, CharRange<std::uint32_t>& set) const
{
    trimSet(*this, out, set, true, true, false);
}

void CString::trimOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set) const
{
    trimSet(*this, out, set, true, true, true);
}

void CString::trimOfIgnoreCase(P<IString>& out, CharRange<char>& set) const
{
    trimSet(*this, out, set, true, true, true);
}

void CString::trimOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set) const
{
    trimSet(*this, out, set, true, true, true);
}

// The end of the string stays in place, so a string made up entirely of set characters is the only
// one with characters that becomes empty.
void CString::trimLeftOf(P<IString>& out, CharRange<char16_t>& set) const
{
    trimSet(*this, out, set, true, false, false);
}

void CString::trimLeftOf(P<IString>& out, CharRange<char>& set) const
{
    trimSet(*this, out, set, true, false, false);
}

void CString::trimLeftOf(P<IString>& out, CharRange<std::uint32_t>& set) const
{
    trimSet(*this, out, set, true, false, false);
}

void CString::trimLeftOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set) const
{
    trimSet(*this, out, set, true, false, true);
}

void CString::trimLeftOfIgnoreCase(P<IString>& out, CharRange<char>& set) const
{
    trimSet(*this, out, set, true, false, true);
}

void CString::trimLeftOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set) const
{
    trimSet(*this, out, set, true, false, true);
}

// The start stays fixed at the first character and only the end moves.
void CString::trimRightOf(P<IString>& out, CharRange<char16_t>& set) const
{
    trimSet(*this, out, set, false, true, false);
}

void CString::trimRightOf(P<IString>& out, CharRange<char>& set) const
{
    trimSet(*this, out, set, false, true, false);
}

void CString::trimRightOf(P<IString>& out, CharRange<std::uint32_t>& set) const
{
    trimSet(*this, out, set, false, true, false);
}

void CString::trimRightOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set) const
{
    trimSet(*this, out, set, false, true, true);
}

void CString::trimRightOfIgnoreCase(P<IString>& out, CharRange<char>& set) const
{
    trimSet(*this, out, set, false, true, true);
}

void CString::trimRightOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set) const
{
    trimSet(*this, out, set, false, true, true);
}

// Matches are taken from left to right without overlap: replacing "aa" by "b" in "aaa" gives "ba".
// An empty replacement deletes the matches, and with no match out receives this very string.
void CString::replaceAll(P<IString>& out, const char16_t* what, const char16_t* with) const
{
    replaceAllText(*this, out, what, with, false);
}

void CString::replaceAll(P<IString>& out, const char* what, const char* with) const
{
    replaceAllText(*this, out, what, with, false);
}

void CString::replaceAll(P<IString>& out, const IString& what, const IString& with) const
{
    replaceAllText(*this, out, what, with, false);
}

// Replaces one character by another. If the new one does not fit the string's encoding, the whole
// result is UTF-8.
void CString::replaceAll(P<IString>& out, std::uint32_t what, std::uint32_t with) const
{
    replaceAllChar(*this, out, what, with, false);
}

// The replacement is inserted as given; it does not take over the case of the text it replaces.
void CString::replaceAllIgnoreCase(P<IString>& out, const char16_t* what, const char16_t* with) const
{
    replaceAllText(*this, out, what, with, true);
}

void CString::replaceAllIgnoreCase(P<IString>& out, const char* what, const char* with) const
{
    replaceAllText(*this, out, what, with, true);
}

void CString::replaceAllIgnoreCase(P<IString>& out, const IString& what, const IString& with) const
{
    replaceAllText(*this, out, what, with, true);
}

void CString::replaceAllIgnoreCase(P<IString>& out, std::uint32_t what, std::uint32_t with) const
{
    replaceAllChar(*this, out, what, with, true);
}

// At each step the earliest match of any entry is replaced, which differs from calling
// replaceAll() once per entry: there, a later call could also match text inserted by an earlier
// one.
void CString::replaceAny(P<IString>& out, TextList<const char16_t*>& list, const char16_t* with) const
{
    replaceAnyText(*this, out, list, with, false);
}

void CString::replaceAny(P<IString>& out, TextList<const char*>& list, const char* with) const
{
    replaceAnyText(*this, out, list, with, false);
}

void CString::replaceAny(P<IString>& out, TextList<const IString*>& list, const IString& with) const
{
    replaceAnyText(*this, out, list, with, false);
}

// Each character of the set is replaced separately, so two neighbouring ones produce two copies of
// the replacement: "a,;b" with the set ",;" and "+" gives "a++b".
void CString::replaceAnyOf(P<IString>& out, CharRange<char16_t>& set, const IString& with) const
{
    replaceAnyOfSet(*this, out, set, with, false);
}

void CString::replaceAnyOf(P<IString>& out, CharRange<char>& set, const IString& with) const
{
    replaceAnyOfSet(*this, out, set, with, false);
}

void CString::replaceAnyOf(P<IString>& out, CharRange<std::uint32_t>& set, const IString& with) const
{
    replaceAnyOfSet(*this, out, set, with, false);
}

// Goes by way of the overload that wraps the character in a CharRange on its stack; apart from
// that it behaves like the string form.
void CString::replaceAnyOf(P<IString>& out, CharRange<char16_t>& set, std::uint32_t with) const
{
    replaceAnyOfSet(*this, out, set, with, false);
}

void CString::replaceAnyOf(P<IString>& out, CharRange<char>& set, std::uint32_t with) const
{
    replaceAnyOfSet(*this, out, set, with, false);
}

void CString::replaceAnyOf(P<IString>& out, CharRange<std::uint32_t>& set, std::uint32_t with) const
{
    replaceAnyOfSet(*this, out, set, with, false);
}

// The entries are matched by lower-case forms, and the unmatched text is copied with its case
// unchanged.
void CString::replaceAnyIgnoreCase(P<IString>& out, TextList<const char16_t*>& list, const char16_t* with) const
{
    replaceAnyText(*this, out, list, with, true);
}

void CString::replaceAnyIgnoreCase(P<IString>& out, TextList<const char*>& list, const char* with) const
{
    replaceAnyText(*this, out, list, with, true);
}

void CString::replaceAnyIgnoreCase(P<IString>& out, TextList<const IString*>& list, const IString& with) const
{
    replaceAnyText(*this, out, list, with, true);
}

// A set needs to list a letter only once to cover both cases.
void CString::replaceAnyOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set, const IString& with) const
{
    replaceAnyOfSet(*this, out, set, with, true);
}

void CString::replaceAnyOfIgnoreCase(P<IString>& out, CharRange<char>& set, const IString& with) const
{
    replaceAnyOfSet(*this, out, set, with, true);
}

void CString::replaceAnyOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set, const IString& with) const
{
    replaceAnyOfSet(*this, out, set, with, true);
}

void CString::replaceAnyOfIgnoreCase(P<IString>& out, CharRange<char16_t>& set, std::uint32_t with) const
{
    replaceAnyOfSet(*this, out, set, with, true);
}

void CString::replaceAnyOfIgnoreCase(P<IString>& out, CharRange<char>& set, std::uint32_t with) const
{
    replaceAnyOfSet(*this, out, set, with, true);
}

void CString::replaceAnyOfIgnoreCase(P<IString>& out, CharRange<std::uint32_t>& set, std::uint32_t with) const
{
    replaceAnyOfSet(*this, out, set, with, true);
}

// May return this same object when no character changes, so callers must not assume that the
// result is a separate string.
void CString::toLowerCase(P<IString>& out) const
{
    convertCase(*this, out, false);
}

// The encoding of the result can differ from this string's: a code page without the upper-case
// form of one of the characters yields UTF-8.
void CString::toUpperCase(P<IString>& out) const
{
    convertCase(*this, out, true);
}

} // namespace peru
