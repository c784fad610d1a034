// Draws the icons of the element duration dialog and of the title dialog, at build time into the
// application skin folder.
//
//   make_duration_dialog_art <folder>
#include <cstdio>
#include <string>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kDurationInk{60, 60, 70, 255};
constexpr Colour kDurationPaper{250, 250, 250, 255};
constexpr Colour kDurationBlue{70, 120, 200, 255};
constexpr Colour kDurationOrange{235, 140, 40, 255};

// A picture with a caption bar and a stopwatch: how long an overlay is shown.
Canvas graphicElementIcon()
{
    Canvas c(32, 32);
    c.fill(1, 3, 24, 18, kDurationBlue);
    c.frame(1, 3, 24, 18, kDurationInk);
    c.fill(4, 15, 18, 4, kDurationPaper);
    c.smoothDisc(23, 23, 8, kDurationPaper);
    c.ring(23, 23, 8, 6.5, kDurationInk);
    c.line(23, 23, 23, 18, kDurationInk);
    c.line(23, 23, 27, 23, kDurationOrange);
    return c;
}

// A large "T" on a page: a title.
Canvas titleIcon()
{
    Canvas c(32, 32);
    c.fill(3, 2, 26, 28, kDurationPaper);
    c.frame(3, 2, 26, 28, kDurationInk);
    c.fill(8, 7, 16, 4, kDurationOrange);
    c.fill(14, 7, 4, 16, kDurationOrange);
    c.fill(8, 25, 16, 2, kDurationBlue);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_duration_dialog_art <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const char* tool = "make_duration_dialog_art";
    bool ok = art::saveInto(graphicElementIcon(), folder, "32x32_edit_graphical_element.png", tool);
    ok = art::saveInto(titleIcon(), folder, "32x32_edit_title.png", tool) && ok;
    return ok ? 0 : 1;
}
