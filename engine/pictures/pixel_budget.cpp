#include "engine/include/kestrel_pictures.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kestrel::pictures {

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
    if (n >= 24 && std::equal(png, png + 8, d)) {
        width = bigEndian(d + 16, 4);
        height = bigEndian(d + 20, 4);
        return true;
    }
    if (n >= 26 && d[0] == 'B' && d[1] == 'M') {
        const std::int64_t w = littleEndian32(d + 18), h = littleEndian32(d + 22);
        width = static_cast<std::uint64_t>(w < 0 ? -w : w);
        height = static_cast<std::uint64_t>(h < 0 ? -h : h);
        return true;
    }
    // Icons: the largest image of the directory, looking inside each image (stored as PNG or as a bitmap whose own
    // header gives its size, which is what a decoder takes).
    if (n >= 22 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0) {
        const std::size_t count = bigEndian(d + 5, 1) << 8 | bigEndian(d + 4, 1);
        if (count == 0 || 6 + 16 * count > n)
            return false;
        width = height = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* entry = d + 6 + 16 * i;
            std::uint64_t w = entry[0] ? entry[0] : 256, h = entry[1] ? entry[1] : 256;
            const std::uint64_t offset = static_cast<std::uint32_t>(littleEndian32(entry + 12));
            // An image outside the file, or whose header is cut short, leaves a decoder's header unread: it then
            // sizes its picture from whatever memory held.
            if (offset >= n)
                return false;
            std::uint64_t iw = 0, ih = 0;
            if (n - offset >= 8 && std::equal(png, png + 8, d + offset)) {
                if (!headerSize(d + offset, n - offset, iw, ih))
                    return false;
                w = std::max(w, iw);
                h = std::max(h, ih);
            } else {
                if (n - offset < 40)
                    return false;
                // An icon's bitmap is stored bottom-up with its mask: a width or height below one is no icon. The
                // decoders size their picture from its magnitude but read rows by its sign, past what they sized;
                // they size it at eight bits for a depth no bitmap has, and read its rows at that depth.
                const std::int64_t bw = littleEndian32(d + offset + 4), bh = littleEndian32(d + offset + 8);
                const unsigned depth = d[offset + 14] | unsigned(d[offset + 15]) << 8;
                if (bw <= 0 || bh <= 0 ||
                    (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32))
                    return false;
                w = std::max(w, static_cast<std::uint64_t>(bw));
                h = std::max(h, static_cast<std::uint64_t>(bh));
            }
            width = std::max(width, w);
            height = std::max(height, h);
        }
        return true;
    }
    if (n >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
        std::size_t i = 2;
        while (i + 4 <= n) {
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
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                if (i + 9 > n)
                    return false;
                height = bigEndian(d + i + 5, 2);
                width = bigEndian(d + i + 7, 2);
                return true;
            }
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

bool ReadPcxHeaderSize(const unsigned char* header, std::uint64_t fileSize, std::uint64_t& width, std::uint64_t& height)
{
    const auto word = [&](int at) { return std::uint64_t{header[at]} | std::uint64_t{header[at + 1]} << 8; };
    const unsigned encoding = header[2], bits = header[3], planes = header[65];
    if (fileSize < 128 || header[0] != 0x0A || encoding > 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8) ||
        planes < 1 || planes > 4 || word(8) < word(4) || word(10) < word(6))
        return false;
    width = word(8) - word(4) + 1;
    height = word(10) - word(6) + 1;
    // A row takes its width's bytes, padded to an even count; a little more slack than that is tolerated.
    const std::uint64_t least = (width * bits + 7) / 8, stated = word(66);
    if (stated < least || stated > least + 4)
        return false;
    // A run of up to 63 bytes takes two bytes of the file.
    return encoding == 0 || (fileSize - 128) * 63 / 2 >= stated * planes * height;
}

bool IsWithinPixelBudget(std::uint64_t width, std::uint64_t height, std::uint64_t frames)
{
    if (width == 0 || height == 0 || frames == 0)
        return true;
    if (width > kMaxDecodedPixels || height > kMaxDecodedPixels || frames > kMaxDecodedPixels)
        return false;
    const std::uint64_t picture = width * height;
    return picture <= kMaxDecodedPixels && picture * frames <= kMaxDecodedPixels;
}

int JpegBudgetDenominator(std::uint64_t width, std::uint64_t height)
{
    for (int d = 1; d <= 8; d *= 2)
        if (IsWithinPixelBudget((width + d - 1) / d, (height + d - 1) / d))
            return d;
    return 0;
}

bool CGifLayout::IsWithinBudget() const
{
    // A GIF without images still has its canvas.
    return IsWithinPixelBudget(std::max(canvasWidth, firstWidth), std::max(canvasHeight, firstHeight),
                               std::max<std::uint64_t>(frames, 1)) &&
           framePixels <= kMaxDecodedPixels;
}

namespace {

// LZW tables hold 4096 codes: a code size of 12 or more fills them before the first code.
constexpr unsigned kMaxGifCodeSize = 11;
constexpr int kLzwEntries = 4096 + 1;

enum class EImageData
{
    Read,     // the decoder stops inside the file; the blocks go on where it stops
    AtTheEnd, // a block came short: the decoder stops at the end of the file
    Refused,  // the decoder would read past its buffers, or from table entries it never wrote
};

// Reads an image's data as the toolkit's decoder consumes it, without making its pixels: whole sub-blocks, one code
// after another, until an end code, an empty sub-block, or the last pixel of the image. Where it stops decides
// where the decoder looks for the next block, and the bytes left of a sub-block it stopped in are taken for blocks
// of their own. The decoder reads the length of a sub-block at the end of the file as 255-and-more bytes to read
// into its 256-byte buffer, and walks entries of its tables it never wrote when a code refers to them: such data is
// refused.
EImageData ReadImageData(IByteReader& bytes, unsigned codeSize, std::uint64_t pixels)
{
    const int clear = 1 << codeSize, end = clear + 1;
    std::vector<int> prefix(kLzwEntries, 0);
    std::vector<bool> written(kLzwEntries, false);
    unsigned char block[256];
    int blockLeft = 0, blockAt = 0;
    int restBits = 0;
    unsigned lastByte = 0;
    bool shortBlock = false;
    // The next code of `bits` bits, or `end` where the decoder takes one.
    const auto nextCode = [&](int bits, bool& pastTheEnd) {
        unsigned code = (lastByte >> (8 - restBits)) & ((1u << bits) - 1);
        while (bits > restBits) {
            if (blockLeft == 0) {
                unsigned char length = 0;
                if (bytes.Read(&length, 1) != 1) {
                    pastTheEnd = true;
                    return end;
                }
                if (length == 0)
                    return end;
                if (bytes.Read(block, length) != length) {
                    shortBlock = true;
                    return end;
                }
                blockLeft = length;
                blockAt = 0;
            }
            lastByte = block[blockAt++];
            code += (lastByte & ((1u << (bits - restBits)) - 1)) << restBits;
            --blockLeft;
            restBits += 8;
        }
        restBits -= bits;
        return static_cast<int>(code);
    };
    int bits = static_cast<int>(codeSize) + 1, free = clear + 2, max = (1 << bits) - 1, last = -1;
    std::uint64_t made = 0;
    for (;;) {
        bool pastTheEnd = false;
        const int read = nextCode(bits, pastTheEnd);
        if (pastTheEnd)
            return EImageData::Refused;
        if (read == end)
            return shortBlock ? EImageData::AtTheEnd : EImageData::Read;
        if (read == clear) {
            bits = static_cast<int>(codeSize) + 1;
            free = clear + 2;
            max = (1 << bits) - 1;
            last = -1;
            continue;
        }
        int code = read, length = 0;
        if (code >= free) {
            code = last;
            ++length;
        }
        while (code > clear) {
            if (!written[static_cast<std::size_t>(code)])
                return EImageData::Refused;
            ++length;
            code = prefix[static_cast<std::size_t>(code)];
            if (length >= kLzwEntries)
                return EImageData::Refused; // the decoder gives up on the image, and on the file with it
        }
        if (last != -1 && free <= max) {
            prefix[static_cast<std::size_t>(free)] = last;
            written[static_cast<std::size_t>(free)] = true;
            if (++free > max && bits < 12)
                max = (1 << ++bits) - 1;
        }
        made += static_cast<std::uint64_t>(length) + 1;
        if (made >= pixels)
            return EImageData::Read;
        last = read;
    }
}

} // namespace

bool ReadGifLayout(IByteReader& bytes, CGifLayout& layout)
{
    unsigned char header[13];
    if (bytes.Read(header, sizeof header) != sizeof header || std::memcmp(header, "GIF", 3) != 0)
        return false;
    // Before 89a the toolkit's reader takes the first image only.
    const bool animated = std::memcmp(header + 3, "89a", 3) >= 0;
    CGifLayout result;
    result.canvasWidth = header[6] | header[7] << 8;
    result.canvasHeight = header[8] | header[9] << 8;
    const auto next = [&bytes](unsigned& value) {
        unsigned char byte = 0;
        if (bytes.Read(&byte, 1) != 1)
            return false;
        value = byte;
        return true;
    };
    // Sub-blocks up to an empty one; false when the data ends first.
    const auto skipSubBlocks = [&] {
        for (unsigned length = 0;;) {
            if (!next(length))
                return false;
            if (length == 0)
                return true;
            if (!bytes.Skip(length))
                return false;
        }
    };
    bool more = !(header[10] & 0x80) || bytes.Skip(std::uint64_t{3} << ((header[10] & 7) + 1));
    for (unsigned introducer = 0; more && next(introducer) && introducer != 0x3B;) {
        if (introducer == 0x21) {
            unsigned label = 0;
            // The toolkit's reader takes a graphic control block as six bytes, whatever its size byte says, and
            // reads on from there: so does this count, to see the frames the toolkit will decode.
            more = next(label) && (label == 0xF9 ? bytes.Skip(6) : skipSubBlocks());
        } else if (introducer == 0x2C) {
            unsigned char descriptor[9];
            if (bytes.Read(descriptor, sizeof descriptor) != sizeof descriptor)
                break;
            const std::uint64_t w = descriptor[4] | descriptor[5] << 8, h = descriptor[6] | descriptor[7] << 8;
            const unsigned char flags = descriptor[8];
            // The toolkit's decoder makes no picture of an empty frame and stops at an assertion instead.
            if (w == 0 || h == 0)
                return false;
            if (result.frames == 0) {
                result.firstWidth = w;
                result.firstHeight = h;
            }
            ++result.frames;
            result.framePixels += w * h; // at most 2^32 a frame, and frames take bytes of their own
            // Whatever follows cannot bring the frames back within the budget.
            if (!result.IsWithinBudget())
                break;
            // Toolkit decoders take a missing or oversized code size as given and read past their tables.
            unsigned codeSize = 0;
            if ((flags & 0x80 && !bytes.Skip(std::uint64_t{3} << ((flags & 7) + 1))) || !next(codeSize) ||
                codeSize == 0 || codeSize > kMaxGifCodeSize)
                return false;
            const EImageData data = ReadImageData(bytes, codeSize, w * h);
            if (data == EImageData::Refused)
                return false;
            if (result.frames == 1) {
                result.firstImageEnd = bytes.Offset();
                result.firstImageCutShort = data == EImageData::AtTheEnd;
            }
            more = data == EImageData::Read && animated;
        }
        // Any other byte is passed over, as the toolkit's reader does while it looks for the next block.
    }
    layout = result;
    return true;
}

} // namespace kestrel::pictures
