#pragma once
// File names on this system are bytes, and most but not all of them are UTF-8 (an old camera or
// archive may have written Latin-1). In the program's text a byte that is no part of valid UTF-8
// stands as the private-use code point U+100000 + byte, the form the toolkit's file-name
// conversion gives such names too, so a name read from the system goes back to it as the exact
// bytes it came from. Every path that reaches the system crosses here.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/text/string.h"

namespace peru {

inline constexpr std::uint32_t kRawByteCodeBase = 0x100000;

// Whether cp stands for a raw byte of a file name.
inline bool isRawByteCode(std::uint32_t cp)
{
    return cp >= kRawByteCodeBase && cp < kRawByteCodeBase + 0x100;
}

// Appends the bytes of one code point of a path: a raw byte as itself, anything else as UTF-8.
void appendNativePathBytes(std::string& out, std::uint32_t cp);
// The code points of native bytes: valid UTF-8 as itself; every other byte, and every byte of a
// sequence that encodes a raw-byte code point or a surrogate, as its raw-byte code point.
std::u32string nativePathCodePoints(std::string_view bytes);

// The bytes the system knows the path by; empty for a null path.
std::string toNativePath(const String& path);
// The program's text of native bytes (UTF-16; never null).
String fromNativePath(std::string_view bytes);

} // namespace peru
