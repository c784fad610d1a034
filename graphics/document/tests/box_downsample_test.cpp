#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/document/box_downsample.h"

using namespace graphics;

namespace {

std::vector<std::uint8_t> picture(int w, int h, std::uint8_t fill)
{
    return std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), fill);
}

TEST(BoxDownsample, CheckerIntoHalfGivesTheMeans)
{
    // 4 x 4: a checker of single pixels, one channel each, so each 2 x 2 block has its own mean.
    std::vector<std::uint8_t> source = picture(4, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = &source[static_cast<std::size_t>((y * 4 + x) * 4)];
            const bool on = (x + y) % 2 == 0;
            p[0] = on ? 200 : 0;
            p[1] = on ? 0 : 100;
            p[2] = static_cast<std::uint8_t>(x < 2 ? 40 : 80);
            p[3] = 255;
        }
    // A 4 x 3 destination with a border: the 2 x 2 lands at (1, 1).
    std::vector<std::uint8_t> destination = picture(4, 3, 7);
    BoxDownsampleRows(source.data(), 4, 4, 16, destination.data(), 1, 1, 2, 2, 16);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t* p = &destination[static_cast<std::size_t>((y * 4 + x) * 4)];
            if (x >= 1 && x <= 2 && y >= 1) {
                EXPECT_EQ(p[0], 100) << x << "," << y;
                EXPECT_EQ(p[1], 50) << x << "," << y;
                EXPECT_EQ(p[2], x == 1 ? 40 : 80) << x << "," << y;
                EXPECT_EQ(p[3], 255);
            } else {
                EXPECT_EQ(p[0], 7) << "outside the rectangle at " << x << "," << y;
            }
        }
}

TEST(BoxDownsample, UnevenRatiosWeighByArea)
{
    // 3 pixels into 2: the middle one is shared half and half.
    std::vector<std::uint8_t> source = {0, 0, 0, 0, 90, 90, 90, 90, 180, 180, 180, 180};
    std::vector<std::uint8_t> destination = picture(2, 1, 0);
    BoxDownsampleRows(source.data(), 3, 1, 12, destination.data(), 0, 0, 2, 1, 8);
    EXPECT_EQ(destination[0], 30);  // (0 * 1 + 90 * 0.5) / 1.5
    EXPECT_EQ(destination[4], 150); // (90 * 0.5 + 180) / 1.5
    // Same size copies unchanged.
    std::vector<std::uint8_t> copy = picture(3, 1, 0);
    BoxDownsampleRows(source.data(), 3, 1, 12, copy.data(), 0, 0, 3, 1, 12);
    EXPECT_EQ(copy, source);
}

} // namespace
