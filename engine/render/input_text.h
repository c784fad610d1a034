// Reading the texts of a render description: nesting limit, encodings, Base64 and numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::render {

// The deepest element nesting a description may have; deeper text is refused before the XML reader sees it.
constexpr int kMaxElementDepth = 256;

// The deepest element nesting the XML reader reaches in UTF-8 text (kestrel_xml_depth.h), counting no further than
// `limit` + 1.
int elementDepth(std::string_view xml, int limit = kMaxElementDepth);

// The text as UTF-8: valid UTF-8 sequences are kept, every other byte is read as Latin-1 (texts of the
// system's code page arrive that way). NUL bytes end nothing here; the caller passes the text's length.
std::string utf8OrLatin1(std::string_view bytes);

// Standard Base64 with or without "=" padding; blanks and line breaks are skipped. nullopt when the text holds
// another character, padding in the middle, or a length no encoder writes.
std::optional<std::string> decodeBase64(std::string_view text);

// The XML of a graphic-document payload: text whose first non-blank character is '<' is the XML itself,
// anything else Base64 of it (with or without padding). nullopt when the Base64 does not decode.
std::optional<std::string> decodeDocumentPayload(std::string_view payload);

// A decimal in the C locale, also with ',' as the decimal mark; the whole text (blanks around allowed) must be
// the number. nullopt otherwise.
std::optional<double> parseDecimal(std::string_view text);
// A decimal integer in 32 bits (blanks around allowed).
std::optional<int> parseInteger(std::string_view text);

} // namespace kestrel::render
