/*
 * Finds the dimensions of PNG, BMP, icon, JPEG and GIF pictures from their raw bytes, without
 * decoding any pixels, and measures such dimensions against the pixel budget. The header readers
 * check the remaining length before they touch a field, since the data may be cut off anywhere.
 * The budget functions work on plain numbers, so a caller reads the size or the GIF layout first
 * and then asks whether it fits.
 */
#include "graphics/document/pixel_budget.h"

#include <algorithm>
#include <cstring>

namespace graphics {

namespace {

std::uint32_t bigEndian(const unsigned char* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

std::int32_t littleEndian32(const unsigned char* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

// Width and height from the picture's header; false when there is no header to read.
bool headerSize(const unsigned char* d, std::size_t n, std::uint64_t& width, std::uint64_t& height)
{
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 24 bytes hold the signature (8), the first chunk's length and name (8) and the two sizes (4
    // each).
    if (n >= 24 && std::equal(png, png + 8, d)) {
        width = bigEndian(d + 16, 4);
        height = bigEndian(d + 20, 4);
        return true;
    }
    if (n >= 26 && d[0] == 'B' && d[1] == 'M') {
        // A BMP height is negative when its rows run from the top down. Widening to 64 bits first
        // lets even the lowest 32-bit value be negated without overflow.
        const std::int64_t w = littleEndian32(d + 18), h = littleEndian32(d + 22);
        width = static_cast<std::uint64_t>(w < 0 ? -w : w);
        height = static_cast<std::uint64_t>(h < 0 ? -h : h);
        return true;
    }
    // Icons: the largest image of the directory, looking inside images stored as PNG.
    if (n >= 22 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0) {
        const std::size_t count = bigEndian(d + 5, 1) << 8 | bigEndian(d + 4, 1);
        // The whole directory must be present before its entries are read: two images need 6 + 32
        // = 38 bytes.
        if (count == 0 || 6 + 16 * count > n)
            return false;
        width = height = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* entry = d + 6 + 16 * i;
            // A directory entry has one byte for each side, and 0 stands for 256.
            std::uint64_t w = entry[0] ? entry[0] : 256, h = entry[1] ? entry[1] : 256;
            // Going through the unsigned type keeps an offset with its top bit set a large number,
            // which the check against n then turns away.
            const std::uint64_t offset = static_cast<std::uint32_t>(littleEndian32(entry + 12));
            if (offset < n) {
                std::uint64_t iw = 0, ih = 0;
                if (n - offset >= 8 && std::equal(png, png + 8, d + offset)) {
                    // This recurses one level at most: data that starts with the PNG signature
                    // either ends in the PNG branch or, when too short for it, matches no other.
                    if (!headerSize(d + offset, n - offset, iw, ih))
                        return false;
                    w = std::max(w, iw);
                    h = std::max(h, ih);
                }
            }
            width = std::max(width, w);
            height = std::max(height, h);
        }
        return true;
    }
    if (n >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
        std::size_t i = 2;
        while (i + 4 <= n) {
            // Bytes outside a marker are stepped over one at a time until the next 0xFF; a run of
            // 0xFF is fill before a marker, so its last one counts.
            if (d[i] != 0xFF) {
                ++i;
                continue;
            }
            const unsigned char marker = d[i + 1];
            if (marker == 0xFF) {
                ++i;
                continue;
            }
            const std::size_t length = bigEndian(d + i + 2, 2);
            // The markers C0 to CF start a frame, except C4 (Huffman tables), C8 (reserved) and CC
            // (arithmetic coding).
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                if (i + 9 > n)
                    return false;
                height = bigEndian(d + i + 5, 2);
                width = bigEndian(d + i + 7, 2);
                return true;
            }
            // The length counts its own two bytes but not the marker's: a segment at 2 with length
            // 16 puts the next marker at 20.
            i += 2 + length;
        }
    }
    return false;
}

} // namespace

bool ReadPictureHeaderSize(const unsigned char* data, std::size_t size, std::uint64_t& width, std::uint64_t& height)
{
    return headerSize(data, size, width, height);
}

bool IsWithinPixelBudget(std::uint64_t width, std::uint64_t height, std::uint64_t frames)
{
    if (width == 0 || height == 0 || frames == 0)
        return true;
    // Each factor is held to the budget before anything is multiplied, which keeps huge header
    // values from wrapping round to a small product.
    if (width > kMaxDecodedPixels || height > kMaxDecodedPixels || frames > kMaxDecodedPixels)
        return false;
    const std::uint64_t picture = width * height;
    return picture <= kMaxDecodedPixels && picture * frames <= kMaxDecodedPixels;
}

// The smallest of the reductions 1, 2, 4 and 8 that fits the budget, or 0 when even an eighth does
// not. Sides are rounded up, so 1001 at a half counts as 501.
int JpegBudgetDenominator(std::uint64_t width, std::uint64_t height)
{
    for (int d = 1; d <= 8; d *= 2)
        if (IsWithinPixelBudget((width + d - 1) / d, (height + d - 1) / d))
            return d;
    return 0;
}

bool CGifLayout::IsWithinBudget() const
{
    // The frames' own areas are summed apart from the canvas, because a frame states its own size
    // and may be larger than the canvas.
    return IsWithinPixelBudget(canvasWidth, canvasHeight, frames) && framePixels <= kMaxDecodedPixels;
}

// Walks the blocks of a GIF and counts its frames. Data cut off or broken after the 13-byte header
// still gives true, with the frames counted up to there; on false the layout is left untouched.
bool ReadGifLayout(const unsigned char* data, std::size_t size, CGifLayout& layout)
{
    if (size < 13 || std::memcmp(data, "GIF", 3) != 0)
        return false;
    CGifLayout result;
    result.canvasWidth = data[6] | data[7] << 8;
    result.canvasHeight = data[8] | data[9] << 8;
    std::size_t at = 13;
    // The low three bits give the palette's size at three bytes a colour: 7 means 3 << 8 = 768
    // bytes, or 256 colours.
    if (data[10] & 0x80)
        at += std::size_t{3} << ((data[10] & 7) + 1);
    // Sub-blocks up to an empty one; false when the data ends first.
    auto skipSubBlocks = [&] {
        while (at < size) {
            const std::size_t length = data[at++];
            if (length == 0)
                return true;
            // This may step past the end of the data; the loop's condition is tested before the
            // next byte is read.
            at += length;
        }
        return false;
    };
    while (at < size && data[at] != 0x3B) {
        const unsigned char introducer = data[at++];
        if (introducer == 0x21) {
            ++at; // the label
            if (!skipSubBlocks())
                break;
        } else if (introducer == 0x2C) {
            // The position is at most size here, so the subtraction cannot wrap.
            if (size - at < 9)
                break;
            const std::uint64_t w = data[at + 4] | data[at + 5] << 8, h = data[at + 6] | data[at + 7] << 8;
            const unsigned char flags = data[at + 8];
            at += 9;
            if (flags & 0x80)
                at += std::size_t{3} << ((flags & 7) + 1);
            if (result.frames == 0) {
                result.firstWidth = w;
                result.firstHeight = h;
            }
            ++result.frames;
            result.framePixels += w * h; // at most 2^32 a frame, and frames take bytes of their own
            ++at; // the LZW code size
            if (!skipSubBlocks())
                break;
        } else {
            break;
        }
    }
    layout = result;
    return true;
}

} // namespace graphics
