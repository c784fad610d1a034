// Texts that the engine's shared objects write the same way: log level names and XML escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrel::common {

// "error", "warning", "info" or "debug" for an NVX_LOG_* level.
const char* logLevelName(int32_t level);

// The entity that stands for c in XML text or an attribute value, or nullptr when c is written as it is.
const char* xmlEntity(char c);

// Length of the well-formed UTF-8 sequence that starts at s[i] (shortest form, no surrogates, at most
// U+10FFFF), or 0 when the bytes there are not one. U+FFFE and U+FFFF count as malformed unless
// allowNonCharacters: XML text must not carry them.
size_t utf8SequenceLength(std::string_view s, size_t i, bool allowNonCharacters);

} // namespace kestrel::common
