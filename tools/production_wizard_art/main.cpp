// Draws the production wizard's page icons and the output formats' badges at build time into the
// application skin folder.
//
//   make_production_wizard_art <folder>
#include <cstdio>
#include <string>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kInk{60, 60, 70, 255};
constexpr Colour kPaper{250, 250, 250, 255};
constexpr Colour kFilm{45, 45, 55, 255};
constexpr Colour kFrame{150, 190, 230, 255};
constexpr Colour kAccent{230, 150, 40, 255};

// A strip of film with three frames, the middle one marked: the choice of what kind of video comes out.
Canvas selectTargetFormat()
{
    Canvas c(32, 32);
    c.fill(2, 6, 28, 20, kFilm);
    for (int x = 4; x < 30; x += 5) {
        c.fill(x, 7, 2, 2, kPaper);
        c.fill(x, 23, 2, 2, kPaper);
    }
    for (int i = 0; i < 3; ++i)
        c.fill(4 + i * 9, 11, 7, 10, i == 1 ? kAccent : kFrame);
    return c;
}

// A gauge over a stack of bars: the quality and the size of the file.
Canvas selectFileSize()
{
    Canvas c(32, 32);
    const Colour bars[] = {{200, 0, 0, 255}, {230, 170, 0, 255}, {0, 180, 60, 255}};
    for (int i = 0; i < 3; ++i)
        c.fill(4 + i * 9, 24 - i * 8, 7, 6 + i * 8, bars[i]);
    c.frame(2, 2, 28, 28, kInk);
    return c;
}

// A sheet with a folded corner and an arrow into it: the file the video is written to.
Canvas chooseOutputFilename()
{
    Canvas c(32, 32);
    c.fill(9, 2, 20, 28, kPaper);
    c.frame(9, 2, 20, 28, kInk);
    c.triangle(23, 2, 29, 2, 29, 8, kInk);
    c.fill(1, 14, 12, 4, kAccent);
    c.triangle(12, 9, 20, 16, 12, 23, kAccent);
    return c;
}

// A badge in the format's colour with a film frame: shown at the top right of every page.
Canvas formatBadge(Colour colour, int marks)
{
    Canvas c(48, 32);
    c.rounded(1, 1, 46, 30, 6, colour);
    c.fill(8, 8, 32, 16, kPaper);
    c.frame(8, 8, 32, 16, kInk);
    for (int i = 0; i < marks; ++i)
        c.fill(11 + i * 6, 13, 4, 6, colour);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_production_wizard_art <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    auto save = [&](const Canvas& canvas, const std::string& name) {
        return art::saveInto(canvas, folder, name, "make_production_wizard_art");
    };
    bool ok = save(selectTargetFormat(), "32x32_select_target_format.png");
    ok = save(selectFileSize(), "32x32_select_filesize.png") && ok;
    ok = save(chooseOutputFilename(), "32x32_choose_output_filename.png") && ok;
    ok = save(formatBadge({40, 110, 200, 255}, 1), "48x32_format_wmv.png") && ok;
    ok = save(formatBadge({120, 70, 170, 255}, 2), "48x32_format_avi.png") && ok;
    ok = save(formatBadge({40, 150, 90, 255}, 3), "48x32_format_mpeg.png") && ok;
    ok = save(formatBadge({200, 110, 30, 255}, 4), "48x32_format_mpeg2.png") && ok;
    ok = save(formatBadge({190, 50, 60, 255}, 5), "48x32_format_m2ts.png") && ok;
    return ok ? 0 : 1;
}
