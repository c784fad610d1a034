#include "framework/core/io/base64.h"

#include <array>
#include <string>

namespace peru {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet count as 0.
constexpr std::array<std::uint8_t, 256> makeIndexes()
{
    std::array<std::uint8_t, 256> indexes{};
    for (std::uint8_t i = 0; i < 64; ++i)
        indexes[static_cast<unsigned char>(kAlphabet[i])] = i;
    return indexes;
}
constexpr std::array<std::uint8_t, 256> kIndexes = makeIndexes();
} // namespace

String base64Encode(const void* bytes, std::int32_t length)
{
    if (length <= 0)
        return String("", 0);
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(static_cast<std::size_t>((length + 2) / 3) * 4);
    std::int32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        out += kAlphabet[b2 & 63];
    }
    if (length - i == 1) {
        const unsigned b0 = in[i];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[(b0 & 3) << 4];
        out += "==";
    } else if (length - i == 2) {
        const unsigned b0 = in[i], b1 = in[i + 1];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += kAlphabet[(b1 & 15) << 2];
        out += '=';
    }
    return String(out.data(), static_cast<std::int32_t>(out.size()));
}

P<IMemoryBlock> base64Decode(const char* text, std::int32_t length)
{
    const std::int32_t groups = length > 0 ? length / 4 : 0;
    P<IMemoryBlock> block = newMemoryBlock(groups * 3);
    block->fill(0);
    auto* out = static_cast<unsigned char*>(block->getData());
    std::int32_t size = 0;
    for (std::int32_t g = 0; g < groups; ++g) {
        const auto* c = reinterpret_cast<const unsigned char*>(text) + 4 * g;
        const unsigned a = kIndexes[c[0]], b = kIndexes[c[1]], cc = kIndexes[c[2]], d = kIndexes[c[3]];
        // Each group lands at its own place whatever the groups before it yielded.
        unsigned char* at = out + 3 * g;
        at[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
        if (c[2] == '=') {
            at[1] = static_cast<unsigned char>(b << 4);
            size += 1;
        } else if (c[3] == '=') {
            at[1] = static_cast<unsigned char>((b << 4) | (cc >> 2));
            at[2] = static_cast<unsigned char>(cc << 6);
            size += 2;
        } else {
            at[1] = static_cast<unsigned char>((b << 4) | (cc >> 2));
            at[2] = static_cast<unsigned char>((cc << 6) | d);
            size += 3;
        }
    }
    block->setSize(size);
    return block;
}

} // namespace peru
