// Draws the transition and settings dialogs' icons and the two sample pictures between which the
// transition preview plays, at build time into the application skin folder.
//
//   make_effect_dialog_art <folder>
#include <cstdio>
#include <string>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kInk{60, 60, 70, 255};
constexpr Colour kPaper{250, 250, 250, 255};
constexpr Colour kBlue{70, 120, 200, 255};
constexpr Colour kOrange{235, 140, 40, 255};

// Two overlapping pictures, the front one half faded in: one transition.
Canvas transitionSettings()
{
    Canvas c(32, 32);
    c.fill(2, 4, 20, 16, kBlue);
    c.frame(2, 4, 20, 16, kInk);
    c.fill(10, 12, 20, 16, Colour{235, 140, 40, 170});
    c.frame(10, 12, 20, 16, kInk);
    return c;
}

// A film strip with a stopwatch: the slideshow's timing and transitions.
Canvas slideshowSettings()
{
    Canvas c(32, 32);
    c.fill(1, 6, 22, 20, kInk);
    for (int y = 8; y < 26; y += 5) {
        c.fill(2, y, 2, 2, kPaper);
        c.fill(20, y, 2, 2, kPaper);
    }
    c.fill(5, 9, 14, 14, kBlue);
    c.smoothDisc(24, 22, 7.5, kPaper);
    c.ring(24, 22, 7.5, 6, kInk);
    c.line(24, 22, 24, 17, kInk);
    c.line(24, 22, 28, 22, kOrange);
    return c;
}

// A sample picture: a sky-to-meadow gradient with a sun, or a dusk with a moon.
Canvas samplePicture(bool second)
{
    Canvas c(400, 225);
    if (!second) {
        c.verticalGradient(0, 0, 400, 140, Colour{110, 170, 235, 255}, Colour{200, 225, 250, 255});
        c.verticalGradient(0, 140, 400, 85, Colour{100, 170, 80, 255}, Colour{50, 110, 40, 255});
        c.smoothDisc(310, 60, 30, Colour{255, 215, 70, 255});
    } else {
        c.verticalGradient(0, 0, 400, 160, Colour{40, 30, 90, 255}, Colour{230, 120, 80, 255});
        c.verticalGradient(0, 160, 400, 65, Colour{60, 50, 60, 255}, Colour{25, 20, 30, 255});
        c.smoothDisc(90, 55, 22, Colour{245, 240, 220, 255});
        c.triangle(180, 160, 260, 80, 340, 160, Colour{70, 60, 80, 255});
    }
    return c;
}

// JPEG holds no alpha: the picture goes out as 24-bit colour.
bool saveJpeg(const Canvas& canvas, const std::string& path)
{
    FIBITMAP* colour = FreeImage_Allocate(canvas.w(), canvas.h(), 24);
    if (!colour)
        return false;
    for (int y = 0; y < canvas.h(); ++y) {
        BYTE* row = FreeImage_GetScanLine(colour, canvas.h() - 1 - y);
        for (int x = 0; x < canvas.w(); ++x) {
            const Colour p = canvas.at(x, y);
            row[x * 3 + FI_RGBA_RED] = p.r;
            row[x * 3 + FI_RGBA_GREEN] = p.g;
            row[x * 3 + FI_RGBA_BLUE] = p.b;
        }
    }
    const bool ok = FreeImage_Save(FIF_JPEG, colour, path.c_str(), JPEG_QUALITYGOOD) != 0;
    FreeImage_Unload(colour);
    if (!ok)
        std::fprintf(stderr, "make_effect_dialog_art: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_effect_dialog_art <folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = transitionSettings().save(folder + "32x32_transition_settings.png");
    ok = slideshowSettings().save(folder + "32x32_slideshow_settings.png") && ok;
    ok = saveJpeg(samplePicture(false), folder + "preview_transition_first_image.jpg") && ok;
    ok = saveJpeg(samplePicture(true), folder + "preview_transition_second_image.jpg") && ok;
    return ok ? 0 : 1;
}
