/*
 * Checks the bilinear scaler's pixels exactly, on small images whose results can be worked out by
 * hand. Image holds tightly packed pixels of four bytes, ramp() fills one with a varied pattern,
 * and scale() runs the scaler over a whole source into a whole new image. Tests that need a
 * negative stride, a target rectangle inside a larger image or the C entry point call the scaler
 * directly and use scale() as the reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/description/image_scaler.h"

namespace {

using Pixel = std::array<std::uint8_t, 4>;

struct Image
{
    std::int32_t width, height;
    std::vector<std::uint8_t> bytes;

    // The byte count is computed in 32 bits before the cast, so w * h * 4 has to fit there; the
    // largest images here take 16000 bytes.
    Image(std::int32_t w, std::int32_t h, std::uint8_t fill = 0)
        : width(w), height(h), bytes(std::size_t(w * h * 4), fill)
    {}
    std::int32_t stride() const { return width * 4; }
    Pixel at(std::int32_t x, std::int32_t y) const
    {
        // Coordinates are not checked; callers stay within width and height.
        const std::uint8_t* p = &bytes[std::size_t((y * width + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }
    void set(std::int32_t x, std::int32_t y, Pixel value)
    {
        std::uint8_t* p = &bytes[std::size_t((y * width + x) * 4)];
        for (int k = 0; k < 4; ++k)
            p[k] = value[k];
    }
};

Image scale(const Image& source, std::int32_t w, std::int32_t h)
{
    Image out(w, h);
    kestrel::scaleImageBilinear(source.bytes.data(), source.width, source.height, source.stride(), out.bytes.data(), 0,
                                0, w, h, out.stride());
    return out;
}

// Each channel follows its own formula, so swapped channels, rows or columns show up as
// differences. Values wrap at 256: in a 7 by 5 image the last red value is 6 * 37 + 4 * 11 = 266,
// stored as 10.
Image ramp(std::int32_t w, std::int32_t h)
{
    Image image(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            image.set(x, y,
                      {std::uint8_t(x * 37 + y * 11), std::uint8_t(255 - x * 5), std::uint8_t(y * 29 + 3),
                       std::uint8_t((x * y) % 251)});
    return image;
}

// The outer pixels of source and result coincide, so three result columns fall on source positions
// 0, 0.5 and 1. Fractions are cut off, not rounded: the second channel of the centre is 350 / 4 =
// 87.5 and must come out as 87.
TEST(ImageScalerTest, CornersStayAndTheCentreIsTheTruncatedMean)
{
    Image source(2, 2);
    source.set(0, 0, {10, 200, 0, 255});
    source.set(1, 0, {21, 100, 3, 255});
    source.set(0, 1, {30, 50, 0, 0});
    source.set(1, 1, {40, 0, 0, 1});
    const Image out = scale(source, 3, 3);
    EXPECT_EQ(out.at(0, 0), source.at(0, 0));
    EXPECT_EQ(out.at(2, 0), source.at(1, 0));
    EXPECT_EQ(out.at(0, 2), source.at(0, 1));
    EXPECT_EQ(out.at(2, 2), source.at(1, 1));
    // (10 + 21 + 30 + 40) / 4 = 25.25, (3) / 4 = 0.75, (255 + 255 + 1) / 4 = 127.75
    EXPECT_EQ(out.at(1, 1), (Pixel{25, 87, 0, 127}));
    // Edge midpoints blend two pixels with weight 64 each.
    EXPECT_EQ(out.at(1, 0), (Pixel{15, 150, 1, 255}));
}

// A side of one pixel leaves no distance to step over and no neighbour to blend with. A 1 by 1
// result takes the top left pixel, and a source one pixel wide or high is repeated along that
// side.
TEST(ImageScalerTest, DegenerateSizesCopy)
{
    const Image source = ramp(5, 4);
    EXPECT_EQ(scale(source, 1, 1).at(0, 0), source.at(0, 0));

    const Image column = ramp(1, 3);
    const Image wide = scale(column, 4, 3);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(wide.at(x, y), column.at(0, y)) << x << "," << y;

    const Image row = ramp(4, 1);
    const Image tall = scale(row, 4, 3);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(tall.at(x, y), row.at(x, 0)) << x << "," << y;
}

TEST(ImageScalerTest, BottomUpSourceScalesLikeItsTopDownCopy)
{
    const Image source = ramp(7, 5);
    // Rows stored last to first; the pointer addresses the top row, which is stored last.
    std::vector<std::uint8_t> bottomUp(source.bytes.size());
    for (std::int32_t y = 0; y < source.height; ++y)
        std::copy_n(&source.bytes[std::size_t(y * source.stride())], source.stride(),
                    &bottomUp[std::size_t((source.height - 1 - y) * source.stride())]);
    for (const auto& [w, h] : {std::pair{13, 9}, std::pair{3, 2}, std::pair{7, 11}}) {
        Image out(w, h);
        // The stride is negative, so stepping down one image row moves back in memory. The start
        // is the last stored row, 4 * 28 = 112 bytes in, and a start at the front of the buffer
        // would step out of it.
        kestrel::scaleImageBilinear(&bottomUp[std::size_t((source.height - 1) * source.stride())], source.width,
                                    source.height, -source.stride(), out.bytes.data(), 0, 0, w, h, out.stride());
        EXPECT_EQ(out.bytes, scale(source, w, h).bytes) << w << "x" << h;
    }
}

TEST(ImageScalerTest, LastColumnOfAnEnlargementIsNotDarkened)
{
    // In a uniform image any weights that add up to the whole give back the same colour, so a
    // value below 200 would mean that part of the weight was lost.
    Image source(3, 2);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 3; ++x)
            source.set(x, y, {200, 200, 200, 255});
    // 8 columns do not divide the source evenly: the last one falls just short of the right edge.
    const Image out = scale(source, 8, 5);
    for (std::int32_t y = 0; y < 5; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(out.at(x, y), (Pixel{200, 200, 200, 255})) << x << "," << y;
}

// The target is 8 by 6 at (10, 5), so columns 10 to 17 and rows 5 to 10 change. The rest must keep
// the fill byte, and the inside must equal the same scaling done into an image of its own,
// whatever the destination stride.
TEST(ImageScalerTest, OnlyTheDestinationRectangleIsWritten)
{
    const Image source = ramp(4, 3);
    Image dest(30, 20, 0xAB);
    kestrel::scaleImageBilinear(source.bytes.data(), source.width, source.height, source.stride(), dest.bytes.data(),
                                10, 5, 8, 6, dest.stride());
    const Image alone = scale(source, 8, 6);
    for (std::int32_t y = 0; y < 20; ++y)
        for (std::int32_t x = 0; x < 30; ++x) {
            const bool inside = x >= 10 && x < 18 && y >= 5 && y < 11;
            EXPECT_EQ(dest.at(x, y), inside ? alone.at(x - 10, y - 5) : (Pixel{0xAB, 0xAB, 0xAB, 0xAB}))
                << x << "," << y;
        }

    // A height of 0 is accepted and writes nothing: all 4 * 4 * 4 = 64 bytes keep their fill.
    Image untouched(4, 4, 0x11);
    kestrel::scaleImageBilinear(source.bytes.data(), source.width, source.height, source.stride(),
                                untouched.bytes.data(), 0, 0, 4, 0, untouched.stride());
    EXPECT_EQ(untouched.bytes, std::vector<std::uint8_t>(64, 0x11));
}

TEST(ImageScalerTest, LargeSourcesScaleDownWithoutOverflow)
{
    Image wide(4000, 1);
    // Each pixel stores its own column number in two bytes, so the result shows which column was
    // read: 3999 is 0x0F9F and gives 0x9F and 0x0F. A position that overflowed would show up as
    // the wrong column.
    for (std::int32_t x = 0; x < 4000; ++x)
        wide.set(x, 0, {std::uint8_t(x & 0xFF), std::uint8_t(x >> 8), 7, 9});
    const Image two = scale(wide, 2, 1);
    EXPECT_EQ(two.at(0, 0), wide.at(0, 0));
    EXPECT_EQ(two.at(1, 0), wide.at(3999, 0));
    // The middle of three lies halfway between columns 1999 and 2000.
    const Image three = scale(wide, 3, 1);
    // Column 1999 is 0x07CF and 2000 is 0x07D0, so the low bytes 207 and 208 average to 207.5, cut
    // to 207, and the high byte is 7 in both.
    EXPECT_EQ(three.at(1, 0), (Pixel{std::uint8_t((0xCF + 0xD0) / 2), 7, 7, 9}));
    EXPECT_EQ(three.at(2, 0), wide.at(3999, 0));

    // The same check along the other axis, with the row number stored in the pixels.
    Image tall(1, 4000);
    for (std::int32_t y = 0; y < 4000; ++y)
        tall.set(0, y, {std::uint8_t(y & 0xFF), std::uint8_t(y >> 8), 1, 2});
    const Image down = scale(tall, 1, 2);
    EXPECT_EQ(down.at(0, 0), tall.at(0, 0));
    EXPECT_EQ(down.at(0, 1), tall.at(0, 3999));

    // The C entry point gives the same result.
    Image viaC(2, 1);
    kestrel_scaleImageBilinear(wide.bytes.data(), 4000, 1, wide.stride(), viaC.bytes.data(), 0, 0, 2, 1, viaC.stride());
    EXPECT_EQ(viaC.bytes, two.bytes);
}

} // namespace
