#pragma once
// Numbers as text and back. Every conversion uses the "C" conventions whatever the process
// locale is, so files and descriptions always carry "." as the decimal point. The parse forms
// take the whole text; the scan forms read a number from the start of the text and report how
// many characters they used. Failures raise CParseError.
#include <cstdint>

#include "framework/core/text/string.h"

namespace peru {

String intToString(std::int32_t value);
String int64ToString(std::int64_t value);
// "%g": six significant digits, exponent form for very large or small values.
String doubleToString(double value);

// Unsigned scans accept no sign and wrap silently on overflow (modulo 2^32 or 2^64).
std::uint32_t scanUInt(const String& text, std::int32_t* count, std::int32_t radix = 10);
std::int32_t scanInt(const String& text, std::int32_t* count, std::int32_t radix = 10);
std::uint32_t parseUIntRadix(const String& text, std::int32_t radix = 10);
std::int32_t parseInt(const String& text, std::int32_t radix = 10);
std::uint64_t scanUInt64(const String& text, std::int32_t* count, std::int32_t radix = 10);
std::int64_t scanInt64(const String& text, std::int32_t* count, std::int32_t radix = 10);
std::uint64_t parseUInt64Radix(const String& text, std::int32_t radix = 10);
std::int64_t parseInt64(const String& text, std::int32_t radix = 10);

// Only "." is a decimal point; a leading blank or tab fails.
double scanDouble(const String& text, std::int32_t* count);
double parseDouble(const String& text);

} // namespace peru
