// Texts that the engine's shared objects write the same way: log level names and XML escapes.
#pragma once

#include <cstdint>

namespace kestrel::common {

// "error", "warning", "info" or "debug" for an NVX_LOG_* level.
const char* logLevelName(int32_t level);

// The entity that stands for c in XML text or an attribute value, or nullptr when c is written as it is.
const char* xmlEntity(char c);

} // namespace kestrel::common
