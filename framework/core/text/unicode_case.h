#pragma once
// The simple case mappings and general categories of Unicode 4.0, built once on first use from
// run-length coded constant streams and never freed. Code points outside the table (from
// unicodeTableLimit() up, which includes values negative as signed numbers) map to themselves
// and have category 0.
#include <cstddef>
#include <cstdint>

namespace peru {

std::uint32_t unicodeToLower(std::uint32_t c);
std::uint32_t unicodeToUpper(std::uint32_t c);
// The title-case mapping, or the upper-case one where a character has none.
std::uint32_t unicodeToTitle(std::uint32_t c);

// General category: major class in the high nibble (1 letter, 2 mark, 3 number, 4 punctuation,
// 5 symbol, 6 separator, 7 other), sub-class in the low one; 0 for unassigned code points and for
// the inside of the large ranges (only their first and last code point carry the category).
std::uint8_t unicodeCategory(std::uint32_t c);

// Number of code points covered; 0 if the tables could not be built (all mappings identity).
std::uint32_t unicodeTableLimit();

// Decodes one run-length stream of entries of valueBytes (1, or 2 big-endian) bytes into out.
// True only when the stream ends exactly after expectedCount entries; a truncated stream or one
// with too many entries fails (out is then partly written).
bool decodeRunLength(const std::uint8_t* stream, std::size_t streamSize, int valueBytes, std::uint16_t* out,
                     std::size_t expectedCount);

} // namespace peru
