#pragma once
// Base64 with the standard alphabet and "=" padding, without line breaks.
#include <cstdint>

#include "framework/core/data/memory_block.h"

namespace peru {

// A Latin-1 text of 4 characters for every started group of 3 bytes.
String base64Encode(const void* bytes, std::int32_t length);

// Decodes every full group of four characters; a rest shorter than four is ignored. Nothing is
// rejected: a character outside the alphabet (a blank or a line break too) still takes its
// place in its group, whose bytes are then meaningless.
P<IMemoryBlock> base64Decode(const char* text, std::int32_t length);

} // namespace peru
