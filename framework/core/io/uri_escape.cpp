#include <cstring>

#include "framework/core/io/uri_text.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/native_path.h"
#include "framework/core/text/string_position.h"
#include "framework/core/text/utf8_kernels.h"

namespace peru::uri {

namespace {
int hexValue(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return -1;
}

// The byte of a "%xx" escape at pos, or -1.
int escapedByte(const Text& text, std::size_t pos)
{
    // The bound is tested before the text is read, since unescape also asks about positions past
    // the end. A cut-off "%4" is no escape and stays as written.
    if (pos + 2 >= text.size() || text[pos] != U'%')
        return -1;
    const int high = hexValue(text[pos + 1]);
    const int low = hexValue(text[pos + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The unreserved set of RFC 2396, ASCII only. These characters stay plain in each component, so
// the allowed sets need not list them; "." being here keeps dot segments visible after escape.
bool isUnreserved(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
        return true;
    return c == U'-' || c == U'_' || c == U'.' || c == U'!' || c == U'~' || c == U'*' || c == U'\'' || c == U'(' ||
           c == U')';
}

void appendEscaped(Text& out, unsigned byte)
{
    static constexpr char digits[] = "0123456789abcdef";
    out.push_back(U'%');
    out.push_back(static_cast<char32_t>(digits[(byte >> 4) & 0xF]));
    out.push_back(static_cast<char32_t>(digits[byte & 0xF]));
}

// Whether a whole "." or ".." segment starts at pos: at the start or after "/", and followed by
// "/" or the end.
bool isDotSegmentAt(const Text& path, std::size_t pos, std::size_t dots)
{
    if (pos + dots > path.size())
        return false;
    for (std::size_t i = 0; i < dots; ++i)
        if (path[pos + i] != U'.')
            return false;
    if (pos > 0 && path[pos - 1] != U'/')
        return false;
    // This test keeps a search for "." from matching the first dot of ".." or the start of
    // ".name".
    return pos + dots == path.size() || path[pos + dots] == U'/';
}

std::size_t findDotSegment(const Text& path, std::size_t from, std::size_t dots)
{
    for (std::size_t pos = from; pos + dots <= path.size(); ++pos)
        if (isDotSegmentAt(path, pos, dots))
            return pos;
    return Text::npos;
}
} // namespace

Text toText(const String& s)
{
    Text out;
    // Null and empty look the same from here on; toOptText keeps them apart.
    if (s.isNull())
        return out;
    out.reserve(static_cast<std::size_t>(s.length()));
    CharIterator it(*s.get());
    while (it.next())
        out.push_back(static_cast<char32_t>(it.current()));
    return out;
}

OptText toOptText(const String& s)
{
    if (s.isNull())
        return std::nullopt;
    return toText(s);
}

String toString(const Text& text)
{
    std::u16string units;
    units.reserve(text.size());
    for (char32_t c : text) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits
            // give 0xD83D and lower ten bits 0xDE00. Values past 0x10FFFF are dropped.
            const char32_t v = c - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else if (c < 0x10000) {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return String(units.c_str(), static_cast<std::int32_t>(units.size()));
}

String toString(const OptText& text)
{
    return text ? toString(*text) : String::null();
}

Text unescape(const Text& text, std::uint32_t minimum)
{
    Text out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const int lead = escapedByte(text, pos);
        if (lead < 0) {
            out.push_back(text[pos++]);
            continue;
        }
        // The Latin-1 reading holds unless a whole UTF-8 sequence decodes below. "%c3%a9" gives
        // U+00E9 with a span of 6; a lone "%e9" has no continuation escapes and gives the same
        // character with a span of 3.
        char32_t decoded = static_cast<char32_t>(lead);
        std::size_t span = 3;
        if (lead >= 0x80) {
            const std::int32_t length = utf8SequenceLength(static_cast<std::uint8_t>(lead));
            if (length > 1) {
                std::uint8_t bytes[4] = {static_cast<std::uint8_t>(lead)};
                bool complete = true;
                for (std::int32_t i = 1; i < length && complete; ++i) {
                    const int next = escapedByte(text, pos + 3 * static_cast<std::size_t>(i));
                    complete = next >= 0;
                    bytes[i] = static_cast<std::uint8_t>(next);
                }
                std::uint32_t cp = 0;
                if (complete && utf8Decode(cp, bytes, length, 0) == length) {
                    decoded = static_cast<char32_t>(cp);
                    span = 3 * static_cast<std::size_t>(length);
                }
            }
        }
        if (decoded >= minimum) {
            out.push_back(decoded);
            pos += span;
        } else {
            // Only the "%" is copied; the next rounds copy its two digits as ordinary characters.
            // With a minimum of 128, "%2f" therefore stays "%2f".
            out.push_back(U'%');
            ++pos;
        }
    }
    return out;
}

String unescape(const String& s, std::uint32_t minimum)
{
    if (s.isNull())
        return s;
    return toString(unescape(toText(s), minimum));
}

Text escape(const Text& text, const char* allowed)
{
    Text out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // A name may hold U+FFFE or U+FFFF, which no XML text can: a project that names such a file escapes them.
        const bool xmlHolds = c != 0xFFFE && c != 0xFFFF;
        // "%" is escaped even if allowed, so that unescape gives the same text back: "a b%"
        // becomes "a%20b%25". The test for 0 is needed because strchr also finds the terminator of
        // allowed.
        const bool plain = (c >= 0x80 && xmlHolds) || isUnreserved(c) ||
                           (c != U'%' && c != 0 && std::strchr(allowed, static_cast<int>(c)) != nullptr);
        if (plain) {
            out.push_back(c);
        } else if (c >= 0x80) {
            std::uint8_t bytes[4];
            const std::int32_t end = utf8Encode(static_cast<std::uint32_t>(c), bytes, 4, 0);
            for (std::int32_t i = 0; i < end; ++i)
                appendEscaped(out, bytes[i]);
        } else {
            appendEscaped(out, static_cast<unsigned>(c));
        }
    }
    return out;
}

Text escapeNonASCII(const Text& text)
{
    Text out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // ASCII passes untouched, "%" included, so escapes already in the text are not escaped
        // twice.
        if (c <= 0x7F) {
            out.push_back(c);
            continue;
        }
        // A file-name byte that is no UTF-8 is written as itself.
        if (isRawByteCode(static_cast<std::uint32_t>(c))) {
            appendEscaped(out, static_cast<unsigned>(c - kRawByteCodeBase));
            continue;
        }
        std::uint8_t bytes[4];
        const std::int32_t end = utf8Encode(static_cast<std::uint32_t>(c), bytes, 4, 0);
        for (std::int32_t i = 0; i < end; ++i)
            appendEscaped(out, bytes[i]);
    }
    return out;
}

Text rawByteEscapesAsStandIns(const Text& text)
{
    Text out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::string bytes;
        std::size_t end = pos;
        // Collects a whole run of neighbouring escapes, since UTF-8 can only be judged over all
        // bytes of a character. An ASCII escape such as "%20" or any plain character ends the run.
        for (int byte; (byte = escapedByte(text, end)) >= 0x80; end += 3)
            bytes.push_back(static_cast<char>(byte));
        if (bytes.empty()) {
            out.push_back(text[pos++]);
            continue;
        }
        for (const char32_t cp : nativePathCodePoints(bytes)) {
            if (isRawByteCode(static_cast<std::uint32_t>(cp))) {
                out.push_back(cp);
                continue;
            }
            std::uint8_t encoded[4];
            const std::int32_t length = utf8Encode(static_cast<std::uint32_t>(cp), encoded, 4, 0);
            for (std::int32_t i = 0; i < length; ++i)
                appendEscaped(out, encoded[i]);
        }
        pos = end;
    }
    return out;
}

Text removeDotSegments(const Text& input)
{
    Text path = input;
    // "." segments, searched from the start each time.
    for (std::size_t pos; (pos = findDotSegment(path, 0, 1)) != Text::npos;) {
        // The "/" after the dot goes too, so "a/./b" becomes "a/b"; a final dot has none, and
        // "/a/." becomes "/a/".
        if (pos + 1 == path.size())
            path.erase(pos, 1);
        else
            path.erase(pos, 2);
    }
    // ".." segments with the segment before each; those without one to remove stay.
    std::size_t mark = 0;
    for (std::size_t pos; (pos = findDotSegment(path, mark, 2)) != Text::npos;) {
        // No segment is left to remove here, so this ".." is kept and mark moves behind it, which
        // stops later ones from consuming it. In "../../a/../b" mark goes to 2, then 5, and the
        // last ".." removes only "a/", giving "../../b".
        if (pos == mark || (pos == mark + 1 && path[mark] == U'/')) {
            mark = pos + 2;
            continue;
        }
        const std::size_t slash = pos - 1;
        std::size_t start = mark;
        for (std::size_t i = slash; i > mark;) {
            --i;
            if (path[i] == U'/') {
                start = i + 1;
                break;
            }
        }
        // The "/" after ".." is erased but the one before the removed segment stays: "/a/b/../c"
        // becomes "/a/c" and "/a/b/.." becomes "/a/". The search then resumes at the same mark, so
        // "a/b/../../c" shrinks to "a/../c" and then "c".
        std::size_t end = pos + 2;
        if (end < path.size())
            ++end;
        path.erase(start, end - start);
    }
    return path;
}

} // namespace peru::uri
