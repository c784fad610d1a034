// Draws the icons of the editor panel's new-element buttons at build time into the skin folder.
//
//   make_element_button_art <folder>
#include <cstdio>
#include <string>
#include <utility>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kInk{240, 240, 245, 255};
constexpr Colour kShade{40, 40, 50, 255};
constexpr Colour kSky{110, 160, 220, 255};
constexpr Colour kHill{80, 160, 90, 255};
constexpr Colour kSun{250, 210, 70, 255};
constexpr Colour kShapeFill{230, 120, 60, 255};

// A capital T over a text line: a new text.
Canvas textButton()
{
    Canvas c(24, 24);
    c.fill(4, 3, 16, 4, kShade);
    c.fill(10, 3, 4, 16, kShade);
    c.fill(3, 2, 16, 4, kInk);
    c.fill(9, 2, 4, 16, kInk);
    c.fill(3, 20, 18, 2, kInk);
    return c;
}

// A framed landscape with a sun: a new picture.
Canvas imageButton()
{
    Canvas c(24, 24);
    c.fill(1, 3, 22, 18, kInk);
    c.verticalGradient(3, 5, 18, 14, kSky, Colour{170, 205, 240, 255});
    c.triangle(3, 19, 10, 10, 17, 19, kHill);
    c.triangle(10, 19, 16, 13, 21, 19, Colour{60, 130, 70, 255});
    c.smoothDisc(17, 9, 2.5, kSun);
    return c;
}

// A square behind a disc: a new shape.
Canvas shapeButton()
{
    Canvas c(24, 24);
    c.fill(2, 2, 13, 13, kInk);
    c.frame(2, 2, 13, 13, kShade);
    c.smoothDisc(15, 15, 7.5, kShapeFill);
    c.ring(15, 15, 7.5, 6.5, kShade);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_element_button_art <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    const std::pair<Canvas, const char*> icons[] = {
        {textButton(), "TextButton.png"},
        {imageButton(), "Imagebutton.png"},
        {shapeButton(), "Shapebutton.png"},
    };
    for (const auto& [canvas, name] : icons)
        ok = art::saveInto(canvas, folder, name, "make_element_button_art") && ok;
    return ok ? 0 : 1;
}
