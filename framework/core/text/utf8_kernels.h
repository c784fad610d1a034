#pragma once
// UTF-8 after RFC 3629, one character at a time, forwards and backwards, strictly or skipping
// damaged bytes. Surrogate code points are ordinary values here, so any UTF-16 text (paired or
// not) survives a round trip. Offsets are byte offsets into data; -1 means no position. No
// function reads at or beyond size, nor before offset 0.
#include <cstdint>

namespace peru {

// Writes cp at buf + pos; returns the position after it, or pos when it does not fit into
// capacity or cp is above U+10FFFF.
std::int32_t utf8Encode(std::uint32_t cp, std::uint8_t* buf, std::int32_t capacity, std::int32_t pos);
// 1 to 4; 0 above U+10FFFF.
std::int32_t utf8EncodedLength(std::uint32_t cp);
// From the lead byte alone: 1 to 4, or -1 for a continuation byte or 11111xxx.
std::int32_t utf8SequenceLength(std::uint8_t lead);

// Strict: the character at pos; returns the offset after it, or -1 (invalid, over-long, above
// U+10FFFF, cut off, or pos out of range).
std::int32_t utf8Decode(std::uint32_t& cp, const std::uint8_t* data, std::int32_t size, std::int32_t pos);
std::int32_t utf8ValidLengthAt(const std::uint8_t* data, std::int32_t size, std::int32_t pos);
// Lenient: the first valid character at or after pos.
std::int32_t utf8DecodeSkipping(std::uint32_t& cp, const std::uint8_t* data, std::int32_t size, std::int32_t pos);
std::int32_t utf8NextValidStart(const std::uint8_t* data, std::int32_t size, std::int32_t pos);
// Offset after the first n valid characters, invalid bytes skipped; -1 when the data ends first.
std::int32_t utf8SkipChars(const std::uint8_t* data, std::int32_t size, std::int32_t n);

// Strict: the character that ends exactly at pos; returns its start, or -1.
std::int32_t utf8DecodeBefore(std::uint32_t& cp, const std::uint8_t* data, std::int32_t pos);
// Lenient: the nearest valid character that starts before pos and ends at or before it.
std::int32_t utf8DecodeBeforeSkipping(std::uint32_t& cp, const std::uint8_t* data, std::int32_t pos);
std::int32_t utf8LastValidStart(const std::uint8_t* data, std::int32_t pos);

} // namespace peru
