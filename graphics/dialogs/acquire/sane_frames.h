#pragma once
// What a SANE device delivers, made into one picture: the frame parameters it announces, the size check against
// the acquisition limit, and the conversion of the frames' samples. No device and no window here.
#include <cstdint>
#include <vector>

#include <wx/image.h>

namespace graphics::components {

// SANE_Parameters in our own types; format holds the SANE_Frame value.
struct CSaneFrameParameters
{
    int format = 0;
    bool lastFrame = true;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    // -1 while the device does not know the height (hand scanners).
    int lines = 0;
    int depth = 0;
};

struct CSaneFrame
{
    CSaneFrameParameters parameters;
    std::vector<std::uint8_t> bytes;
};

// The bytes of pixel data the parameters announce for the whole picture: bytes per line times lines, three
// times that for a frame of a three-pass colour scan. 0 when the height is unknown or the parameters are no
// picture.
std::uint64_t SaneAnnouncedBytes(const CSaneFrameParameters& parameters);
// The bytes of the picture the parameters make: three a pixel, whatever the depth and format the device sends (a
// line-art scan makes a picture 24 times its data). 0 when the height is unknown or there is no width.
std::uint64_t SanePictureBytes(const CSaneFrameParameters& parameters);
// The lines of this width whose picture stays within the acquisition limit; 0 without a width.
std::uint64_t SaneMostLines(const CSaneFrameParameters& parameters);
// The announced data, or the picture it makes, is larger than the acquisition limit. A picture of unknown height
// passes: its reading is bounded by the limit instead (SaneMostLines).
bool SaneExceedsLimit(const CSaneFrameParameters& parameters);

// One picture from the frames of a scan: one grey or colour frame, or a red, a green and a blue frame of the
// same size in any order. Depths 1, 8 and 16 (16-bit samples in the machine's byte order); in a 1-bit grey
// frame a set bit is black. Each frame holds bytes per line times lines bytes. Invalid when the frames make
// no such picture or its memory cannot be had.
wxImage SaneFramesToImage(const std::vector<CSaneFrame>& frames);

} // namespace graphics::components
