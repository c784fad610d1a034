/*
 * Carries file names between the system's bytes and the program's text without losing a byte.
 * fromNativePath decodes the bytes with nativePathCodePoints and hands the code points on to
 * become a UTF-16 string. toNativePath goes the other way, walking a UTF-8 string by its bytes and
 * other encodings by character, and appendNativePathBytes writes the code points it finds.
 */
#include "framework/core/text/native_path.h"

#include "framework/core/text/char_encoding.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/string_position.h"
#include "framework/core/text/utf8_kernels.h"

namespace peru {

void appendNativePathBytes(std::string& out, std::uint32_t cp)
{
    if (isRawByteCode(cp)) {
        // U+1000E9 goes out as the single byte 0xE9.
        out.push_back(static_cast<char>(cp - kRawByteCodeBase));
        return;
    }
    std::uint8_t bytes[4];
    const std::int32_t end = utf8Encode(cp, bytes, 4, 0);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end));
}

std::u32string nativePathCodePoints(std::string_view bytes)
{
    std::u32string out;
    // A code point takes at least one byte, so this is an upper bound.
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto size = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t pos = 0; pos < size;) {
        std::uint32_t cp = 0;
        const std::int32_t next = utf8Decode(cp, data, size, pos);
        // A valid sequence for a raw-byte code is split into its bytes too, or toNativePath would
        // shrink it to one byte: F4 80 83 A9 encodes U+1000E9 and becomes four codes here.
        if (next > pos && !isRawByteCode(cp) && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(static_cast<char32_t>(cp));
            pos = next;
        } else {
            out.push_back(static_cast<char32_t>(kRawByteCodeBase + data[pos]));
            ++pos;
        }
    }
    return out;
}

std::string toNativePath(const String& path)
{
    std::string out;
    // Not isEmpty(): undecoded bytes that are no UTF-8 count as no characters.
    if (path.isNull())
        return out;
    if (path->hasEncoding(kUTF8EncodingId)) {
        // Text, whose stand-ins give their bytes; bytes taken straight from the system may stand
        // here undecoded, and those that are no UTF-8 keep their value.
        const auto* data = static_cast<const std::uint8_t*>(path->data());
        const std::int32_t size = path->byteLength();
        for (std::int32_t pos = 0; pos < size;) {
            std::uint32_t cp = 0;
            const std::int32_t next = utf8Decode(cp, data, size, pos);
            // Raw-byte codes are let through, unlike in nativePathCodePoints, because
            // appendNativePathBytes turns them into their bytes.
            if (next > pos && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                appendNativePathBytes(out, cp);
                pos = next;
            } else {
                out.push_back(static_cast<char>(data[pos++]));
            }
        }
        return out;
    }
    CharIterator it(*path.get());
    while (it.next())
        appendNativePathBytes(out, it.current());
    return out;
}

String fromNativePath(std::string_view bytes)
{
    const std::u32string codes = nativePathCodePoints(bytes);
    static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide characters hold code points");
    return fromWideText(reinterpret_cast<const wchar_t*>(codes.data()), codes.size());
}

} // namespace peru
