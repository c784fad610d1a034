#pragma once
// The URI classes' text work, on plain code-point texts: escaping, unescaping and dot-segment
// removal. Not for use outside framework/core/io.
#include <cstdint>
#include <optional>
#include <string>

#include "framework/core/text/string.h"

namespace peru::uri {

using Text = std::u32string;
// An absent component is nullopt; a present one may be empty.
using OptText = std::optional<Text>;

Text toText(const String& s);
OptText toOptText(const String& s);
String toString(const Text& text);
String toString(const OptText& text);

// The allowed sets of the components besides the unreserved characters.
inline constexpr char kUserInfoAllowed[] = ";:,&=+$";
inline constexpr char kPathAllowed[] = ";:,/@&=+$";
inline constexpr char kQueryAllowed[] = ";:,/?@&=+$";

// Decodes every escape whose character is at least minimum (0 or 128); an escape of a
// non-ASCII lead byte takes its UTF-8 continuation escapes with it when they decode.
Text unescape(const Text& text, std::uint32_t minimum);
// Every ASCII character that is neither unreserved nor allowed as "%" and two lowercase digits, and U+FFFE and
// U+FFFF as their UTF-8 bytes so.
Text escape(const Text& text, const char* allowed);
// Every non-ASCII character as its UTF-8 bytes, each "%" and two lowercase digits; a raw file-name
// byte (native_path.h) as that byte.
Text escapeNonASCII(const Text& text);
// Every run of escaped bytes above 0x7F that is no UTF-8 as stand-in characters of raw bytes
// (native_path.h); the escapes of valid UTF-8 stay.
Text rawByteEscapesAsStandIns(const Text& text);
// Removes "." and ".." segments; ".." segments that reach above the start stay.
Text removeDotSegments(const Text& path);

// Convenience over Strings; null stays null.
String unescape(const String& s, std::uint32_t minimum);

} // namespace peru::uri
