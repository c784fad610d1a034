// Draws the clip editor's on-screen button icons at build time: the rotate arrows and the drop-down mark into
// the application skin folder, the insert icons into the graphics skin folder.
//
//   make_clip_editor_art <application skin folder> <graphics skin folder>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kWhite{250, 250, 250, 255};
constexpr Colour kInk{40, 40, 50, 255};
constexpr Colour kBlue{70, 130, 210, 255};
constexpr Colour kGreen{80, 170, 90, 255};
constexpr Colour kAmber{240, 170, 50, 255};

// Three quarters of a circle with an arrow head at its open end; left turns counter-clockwise.
Canvas rotateArrow(bool left)
{
    Canvas c(24, 24);
    c.ring(12, 12, 9, 6, kWhite);
    // Open the ring at the top on the side the arrow points from.
    c.fill(left ? 12 : 3, 0, 9, 11, art::kClear);
    if (left)
        c.triangle(12, 0, 12, 12, 4, 6, kWhite);
    else
        c.triangle(12, 0, 12, 12, 20, 6, kWhite);
    return c;
}

Canvas dropdownMark()
{
    Canvas c(16, 16);
    c.triangle(3, 6, 13, 6, 8, 11, kWhite);
    return c;
}

Canvas textIcon()
{
    Canvas c(24, 24);
    c.rounded(1, 1, 22, 22, 4, kWhite);
    c.fill(5, 5, 14, 3, kInk);
    c.fill(10, 5, 4, 14, kInk);
    return c;
}

Canvas imageIcon()
{
    Canvas c(24, 24);
    c.fill(1, 3, 22, 18, kWhite);
    c.verticalGradient(3, 5, 18, 14, kBlue, kGreen);
    c.disc(16, 9, 2.5, kAmber);
    c.triangle(3, 19, 10, 10, 16, 19, kInk);
    return c;
}

Canvas shapeIcon()
{
    Canvas c(24, 24);
    c.fill(2, 2, 12, 12, kBlue);
    c.frame(2, 2, 12, 12, kWhite);
    c.smoothDisc(15, 15, 7, kAmber);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_clip_editor_art <application skin folder> <graphics skin folder>\n");
        return 2;
    }
    const std::string application = argv[1];
    const std::string graphics = argv[2];
    bool ok = true;
    const std::pair<Canvas, const char*> applicationArt[] = {
        {rotateArrow(true), "rotate_left.png"},
        {rotateArrow(false), "rotate_right.png"},
        {dropdownMark(), "16x16_dropdown.png"},
    };
    for (const auto& [canvas, name] : applicationArt)
        ok = art::saveInto(canvas, application, name, "make_clip_editor_art") && ok;
    const std::pair<Canvas, const char*> graphicsArt[] = {
        {textIcon(), "TextButton.png"},
        {imageIcon(), "imagebutton.png"},
        {shapeIcon(), "ShapeButton.png"},
    };
    for (const auto& [canvas, name] : graphicsArt)
        ok = art::saveInto(canvas, graphics, name, "make_clip_editor_art") && ok;
    return ok ? 0 : 1;
}
