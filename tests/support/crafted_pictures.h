#pragma once
// Crafted picture files for the tests of the pixel budgets: small files whose headers claim huge pictures, made
// in memory without ever holding the pictures, and the memory a piece of work takes, measured apart.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A complete PNG of width x height black pixels (colour type 0 grey, 2 RGB or 6 RGBA, 8 bits): a few hundred
// kilobytes to a few megabytes that decode to the whole picture.
std::string blackPng(int width, int height, int colourType);

// A PNG of a header that claims width x height RGBA pixels and no picture data: a few dozen bytes.
std::string headerOnlyPng(int width, int height);

// A GIF89a of `frames` one-pixel images on a width x height canvas, a few bytes each.
std::string tinyFramesGif(int width, int height, int frames);

// A GIF89a of `frames` images that each fill the width x height canvas with one colour, red and blue by turns, in
// real compressed data: about 2 KB a frame of a million pixels, which a decoder holding every frame holds whole.
std::string solidFramesGif(int width, int height, int frames);

// A 3 x 2 RGB Photoshop picture (8 bits; rows red-ish, green-ish, blue-ish per plane), its planes stored raw or
// packed in runs, with `resources` as its image resources section (the blocks, without the section's length).
std::string photoshopBytes(bool packed, const std::string& resources = {});
// The same picture in another shape: a large document (version 2: its lengths of layers and of packed rows twice as
// wide), 16 bits a channel, or a fourth channel of opaque alpha; its top left pixel stays red 200, green 20, blue 60.
// overrunRow, counted over every channel's rows, names a packed row whose first run claims 61 bytes.
struct PhotoshopShape
{
    bool packed = false;
    std::string resources = {};
    int version = 1;
    int depth = 8;
    int channels = 3;
    int overrunRow = -1;
};
std::string photoshopBytes(const PhotoshopShape& shape);
// One image resource block of a Photoshop picture: its type, id, an empty name and the data, padded to even.
std::string photoshopResource(int id, const std::string& data);

// A PCX of width x height pixels in one colour (0xRRGGBB), each row of each plane padded to an even count of bytes:
// 8 bits a plane in three planes (a row of red, one of green, one of blue) or in one (indices into the table of 256
// colours at the end), or 1 bit in one plane (colour 1 of the header's table). Rows are packed in runs unless
// `packed` is false.
std::string pcxBytes(int width, int height, int planes, std::uint32_t rgb, int bits = 8, bool packed = true);

// PCX files of the shapes the checks meet, with the size and colour they load at (0 x 0: refused before they are
// decoded):
// three planes and one, packed and raw, odd widths, windows that do not start at 0, 0; and headers that state rows
// longer or shorter than the width needs, a window that ends before it starts, or more rows than the packed data
// could fill, in one plane and in three.
struct CraftedPcx
{
    const char* name;
    std::string bytes;
    int width = 0, height = 0;
    std::uint32_t rgb = 0xC8143C;
};
std::vector<CraftedPcx> pcxPicturesOfEveryShape();

// An icon of one image stored as a PNG, its directory stating 16 x 16 pixels whatever the PNG's header says.
std::string iconOfPng(const std::string& png);

// Files whose headers claim more pixels than the budget allows, by name: a 16384 x 16384 RGBA PNG, a 30000 x 30000
// RGB one, an icon whose directory states 16 x 16 pixels for a 16384 x 16384 RGBA PNG, a GIF whose first
// image claims 20000 x 20000 pixels in a few bytes, and GIFs whose frames together are beyond it (200 frames of
// 1000 x 1000, and 8 one-pixel frames on a 4096 x 4096 canvas).
struct CraftedPicture
{
    const char* name;
    std::string bytes;
};
std::vector<CraftedPicture> picturesBeyondThePixelBudget();

// Writes a flat baseline JPEG of width x height in one colour (0xRRGGBB, grey unless given) a row at a time.
void writeFlatJpeg(const std::string& path, int width, int height, std::uint32_t rgb = 0x808080);

// Writes bytes to a file; throws std::runtime_error when it cannot.
void writeBytes(const std::string& path, const std::string& bytes);

// The peak resident memory of this process, in KiB, since the last reset (or its start); -1 when it cannot be read.
// For work that must run in this process, such as work in its windows.
long residentPeakKiB(bool reset);

// How far the peak resident memory grows, in KiB, while `work` runs in a child process (forked, so nothing it
// allocates, throws or breaks reaches the caller); -1 when the child crashed.
long peakMemoryGrowthKiB(const std::function<void()>& work);

} // namespace testsupport
