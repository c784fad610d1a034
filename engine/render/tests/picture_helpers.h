// Helpers of the picture and pan-and-zoom tests.
#pragma once

#include "engine/media/kernels.h"
#include "engine/render/renderer.h"
#include "engine/render/tests/test_effects.h"
#include "engine/tests/media_gen/media_gen.h"

#include <FreeImage.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace kestrel::render::test {

namespace testgen = media::testgen;
namespace kernels = media::kernels;

// A failed ASSERT_TRUE marks the test as failed but returns from this helper only, so the caller
// carries on.
inline void savePng(const media::CBgraFrame& frame, const std::string& path)
{
    // FreeImage keeps its rows bottom up; the final TRUE tells it that the first row given is the
    // top one. The pixels are copied, so the bitmap has to be unloaded separately from the frame.
    FIBITMAP* bitmap =
        FreeImage_ConvertFromRawBits(const_cast<uint8_t*>(frame.data()), frame.width(), frame.height(), frame.stride(),
                                     32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE);
    ASSERT_TRUE(bitmap);
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0));
    FreeImage_Unload(bitmap);
}

// The static is set on the first call, so the tests of one run share a folder and a reused file
// name means the same file.
inline std::string folder()
{
    static const std::string path = testgen::makeTempFolder("render-pictures");
    return path;
}

struct Shot
{
    std::string file;
    double rotation = 0;
    const char* colour = "#8090A0";
    bool shadow = false;
    // Both triples are x, y and z in that order, and are written to the track only when moving is
    // set.
    double start[3] = {0, 0, 0};
    double end[3] = {0, 0, 0};
    bool moving = false;
    double duration = 4;
    double at = 0; // the track's start
};

inline std::string pictureTrack(const Shot& shot)
{
    char params[512];
    // %.17g carries a double through text unchanged, so 1.5708 and pi/2 stay different rotations.
    std::snprintf(params, sizeof params,
                  "<boolean name=\"enableshadow\" value=\"%d\"/><float name=\"rotation\" value=\"%.17g\"/>"
                  "<string name=\"color\" value=\"%s\"/><uri name=\"first\" value=\"file://%s\"/>",
                  shot.shadow ? 1 : 0, shot.rotation, shot.colour, shot.file.c_str());
    std::string text = params;
    if (shot.moving) {
        const char* names[] = {"startx", "starty", "startz", "endx", "endy", "endz"};
        for (int i = 0; i < 6; ++i) {
            char value[96];
            // Indexes 3 to 5 wrap to the end triple: i = 4 writes endy from end[1].
            std::snprintf(value, sizeof value, "<float name=\"%s\" value=\"%.17g\"/>", names[i],
                          i < 3 ? shot.start[i] : shot.end[i - 3]);
            text += value;
        }
    }
    return filterTrack(shot.at, shot.duration, -100000, shot.moving ? "kenburns\\kenburns.kseq" : "still\\still.kseq",
                       text);
}

inline std::unique_ptr<CRenderer> renderer(const Shot& shot, int width, int height)
{
    return makeRenderer(show(pictureTrack(shot)), width, height);
}

// Scales each colour channel by the row's grey over 256, rounding down: 0x80 under a grey of 200
// gives 100. Alpha is always opaque.
inline uint32_t tint(uint32_t rgb, int y, int height)
{
    const uint32_t grey = kernels::gradientGrey(y, height);
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= ((rgb >> shift & 0xFF) * grey / 256) << shift;
    return out;
}

// The largest difference of the three colour channels, ignoring alpha: 0x102030 against 0x112530
// gives 5.
inline int channelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    // The casts to int come before the subtraction, which would wrap in unsigned arithmetic.
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
    return worst;
}

inline bool sameBytes(const media::CBgraFrame& a, const media::CBgraFrame& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    // Going row by row leaves any stride padding out of the comparison; alpha counts.
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<size_t>(a.width()) * 4) != 0)
            return false;
    return true;
}

// Rec. 601 weights, which add up to 1, so the result runs from 0 to 255.
inline double luma(uint32_t p)
{
    return 0.299 * (p >> 16 & 0xFF) + 0.587 * (p >> 8 & 0xFF) + 0.114 * (p & 0xFF);
}

} // namespace kestrel::render::test
