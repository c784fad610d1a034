// Texts written into the engine's XML answers.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::engine {

// Escaped for an attribute value or element text. Bytes that are not valid UTF-8 (file names on Linux may hold
// any) become U+FFFD and control characters become '?', so that the answer always parses.
std::string xmlEscape(std::string_view text);

} // namespace kestrel::engine
