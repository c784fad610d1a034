// Draws the new-project wizard's icons at build time into the application skin folder.
//
//   make_new_project_art <folder>
#include <cstdio>
#include <string>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kInk{60, 60, 70, 255};
constexpr Colour kPaper{250, 250, 250, 255};
constexpr Colour kGreen{60, 170, 80, 255};
constexpr Colour kSky{150, 190, 230, 255};
constexpr Colour kMeadow{90, 150, 90, 255};

// A sheet with a folded corner and a green plus: a project made anew.
Canvas createNewProject()
{
    Canvas c(32, 32);
    c.fill(5, 2, 18, 26, kPaper);
    c.frame(5, 2, 18, 26, kInk);
    c.triangle(17, 2, 23, 2, 23, 8, kInk);
    c.disc(23, 23, 7.5, kGreen);
    c.fill(19, 22, 9, 3, kPaper);
    c.fill(22, 19, 3, 9, kPaper);
    return c;
}

// A wide and a narrow frame over one another: the choice of the picture's proportions.
Canvas selectAspectRatio()
{
    Canvas c(32, 32);
    c.fill(1, 8, 30, 17, kSky);
    c.frame(1, 8, 30, 17, kInk);
    c.frame(7, 4, 18, 25, Colour{200, 60, 60, 255});
    c.frame(8, 5, 16, 23, Colour{200, 60, 60, 255});
    return c;
}

// A screen of the given proportions with a small landscape on it.
Canvas aspectScreen(int width, int height)
{
    Canvas c(width, height);
    c.verticalGradient(1, 1, width - 2, height - 2, kSky, kMeadow);
    c.disc(width * 0.75, height * 0.3, height * 0.12, Colour{250, 220, 90, 255});
    c.frame(0, 0, width, height, kInk);
    c.frame(1, 1, width - 2, height - 2, kInk);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_new_project_art <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    auto save = [&](const Canvas& canvas, const std::string& name) { return art::saveInto(canvas, folder, name, "make_new_project_art"); };
    bool ok = save(createNewProject(), "32x32_create_new_project.png");
    ok = save(selectAspectRatio(), "32x32_select_aspect_ratio.png") && ok;
    ok = save(aspectScreen(96, 54), "16_9_icon.png") && ok;
    ok = save(aspectScreen(72, 54), "4_3_icon.png") && ok;
    return ok ? 0 : 1;
}
