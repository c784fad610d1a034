/*
 * Works out how large a scan will be and turns its frames into one RGB picture. The size functions
 * need only the frame parameters, so they can be asked before any sample is read.
 * SaneFramesToImage checks all frames before it allocates the picture, and convertFrame relies on
 * those checks, as it tests no bounds itself. Nothing is kept between calls.
 */
#include "graphics/dialogs/acquire/sane_frames.h"

#include <sane/sane.h>

#include <climits>
#include <cstring>

#include "graphics/dialogs/acquire/acquire_limits.h"

namespace graphics::components {

namespace {

bool isColourPass(int format)
{
    return format == SANE_FRAME_RED || format == SANE_FRAME_GREEN || format == SANE_FRAME_BLUE;
}

int channelsOf(int format)
{
    return format == SANE_FRAME_RGB ? 3 : 1;
}

// A frame we can read: a known format and depth, a size, and lines long enough for their samples.
bool isReadable(const CSaneFrameParameters& p)
{
    if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB && !isColourPass(p.format))
        return false;
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        return false;
    // This also refuses the -1 of an unknown height, so the real line count must be filled in
    // first.
    if (p.pixelsPerLine <= 0 || p.bytesPerLine <= 0 || p.lines <= 0)
        return false;
    // Ten 1-bit grey pixels need 10 bits: 2 bytes per line pass, 1 byte does not. Longer, padded
    // lines are fine.
    const std::uint64_t bits = std::uint64_t(p.pixelsPerLine) * channelsOf(p.format) * p.depth;
    return std::uint64_t(p.bytesPerLine) * 8 >= bits;
}

template <int Depth> std::uint8_t sampleAt(const std::uint8_t* row, std::size_t index)
{
    if constexpr (Depth == 1) {
        // The leftmost pixel is the highest bit: index 10 reads byte 1, shifted right by 5.
        return ((row[index >> 3] >> (7 - (index & 7))) & 1) ? 255 : 0;
    } else if constexpr (Depth == 8) {
        return row[index];
    } else {
        std::uint16_t value;
        // Copied because a row may start at an odd address, where a direct 16-bit read is not
        // allowed. Only the high byte is kept: 0x1234 becomes 0x12.
        std::memcpy(&value, row + index * 2, sizeof value);
        return static_cast<std::uint8_t>(value >> 8);
    }
}

// Writes one frame's samples into the picture's RGB bytes: into every channel for grey, all three for colour,
// one channel for a pass of a three-pass scan.
template <int Depth> void convertFrame(const CSaneFrame& frame, std::uint8_t* out)
{
    const CSaneFrameParameters& p = frame.parameters;
    const std::size_t width = static_cast<std::size_t>(p.pixelsPerLine);
    for (int y = 0; y < p.lines; ++y) {
        // Source rows advance by bytesPerLine, which may include padding, while the picture's rows
        // are packed at three bytes a pixel.
        const std::uint8_t* row = frame.bytes.data() + std::size_t(y) * std::size_t(p.bytesPerLine);
        std::uint8_t* target = out + std::size_t(y) * width * 3;
        if (p.format == SANE_FRAME_GRAY) {
            for (std::size_t x = 0; x < width; ++x) {
                std::uint8_t value = sampleAt<Depth>(row, x);
                // Line art: a set bit is black.
                if constexpr (Depth == 1)
                    value = static_cast<std::uint8_t>(255 - value);
                target[x * 3] = target[x * 3 + 1] = target[x * 3 + 2] = value;
            }
        } else if (p.format == SANE_FRAME_RGB) {
            for (std::size_t i = 0; i < width * 3; ++i)
                target[i] = sampleAt<Depth>(row, i);
        } else {
            // Relies on SANE numbering red, green and blue in sequence, which gives channels 0, 1
            // and 2.
            const int channel = p.format - SANE_FRAME_RED;
            for (std::size_t x = 0; x < width; ++x)
                target[x * 3 + channel] = sampleAt<Depth>(row, x);
        }
    }
}

} // namespace

std::uint64_t SaneAnnouncedBytes(const CSaneFrameParameters& parameters)
{
    if (parameters.bytesPerLine <= 0 || parameters.lines <= 0)
        return 0;
    // Widened before multiplying, since an int product could overflow; even three times the
    // largest product fits in 64 bits.
    std::uint64_t bytes = std::uint64_t(parameters.bytesPerLine) * std::uint64_t(parameters.lines);
    if (isColourPass(parameters.format))
        bytes *= 3;
    return bytes;
}

std::uint64_t SanePictureBytes(const CSaneFrameParameters& parameters)
{
    if (parameters.pixelsPerLine <= 0 || parameters.lines <= 0)
        return 0;
    return std::uint64_t(parameters.pixelsPerLine) * std::uint64_t(parameters.lines) * 3;
}

std::uint64_t SaneMostLines(const CSaneFrameParameters& parameters)
{
    if (parameters.pixelsPerLine <= 0)
        return 0;
    // Rounded down: a width of 2550 takes 7650 bytes a line, so 52428800 allows 6853 lines.
    return std::uint64_t(kMaxAcquiredImageBytes) / (std::uint64_t(parameters.pixelsPerLine) * 3);
}

bool SaneExceedsLimit(const CSaneFrameParameters& parameters)
{
    // Either size can be the larger. Line art of 10000 x 5000 sends 6,250,000 bytes but makes
    // 150,000,000; 16-bit colour of 3000 x 4000 sends 72,000,000 but makes 36,000,000.
    return SaneAnnouncedBytes(parameters) > std::uint64_t(kMaxAcquiredImageBytes) ||
           SanePictureBytes(parameters) > std::uint64_t(kMaxAcquiredImageBytes);
}

wxImage SaneFramesToImage(const std::vector<CSaneFrame>& frames)
{
    if (frames.empty())
        return wxImage();
    const CSaneFrameParameters& first = frames.front().parameters;
    const bool threePass = isColourPass(first.format);
    if (frames.size() != (threePass ? 3u : 1u))
        return wxImage();
    // Three passes without a repeat must be red, green and blue, so each byte of the picture gets
    // written.
    bool channelSeen[3] = {false, false, false};
    for (const CSaneFrame& frame : frames) {
        const CSaneFrameParameters& p = frame.parameters;
        if (!isReadable(p) || p.pixelsPerLine != first.pixelsPerLine || p.lines != first.lines ||
            p.depth != first.depth || isColourPass(p.format) != threePass)
            return wxImage();
        // isReadable has already shown both factors to be positive, so the casts are sound.
        // Surplus bytes are ignored.
        if (frame.bytes.size() < std::uint64_t(p.bytesPerLine) * std::uint64_t(p.lines))
            return wxImage();
        if (threePass) {
            bool& seen = channelSeen[p.format - SANE_FRAME_RED];
            if (seen)
                return wxImage();
            seen = true;
        }
    }
    // The toolkit sizes its buffer in an int.
    if (std::uint64_t(first.pixelsPerLine) * std::uint64_t(first.lines) * 3 > std::uint64_t(INT_MAX))
        return wxImage();
    wxImage image;
    // The false skips clearing the pixels, which is fine because the frames accepted above fill
    // them all.
    if (!image.Create(first.pixelsPerLine, first.lines, false) || !image.GetData())
        return wxImage();
    for (const CSaneFrame& frame : frames) {
        // One depth serves all frames, as they were compared with the first; the default case can
        // only be 16.
        switch (first.depth) {
        case 1:
            convertFrame<1>(frame, image.GetData());
            break;
        case 8:
            convertFrame<8>(frame, image.GetData());
            break;
        default:
            convertFrame<16>(frame, image.GetData());
            break;
        }
    }
    return image;
}

} // namespace graphics::components
