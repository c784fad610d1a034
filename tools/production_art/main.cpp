// Draws the production dialogs' icons at build time into the application skin folder.
//
//   make_production_art <folder>
#include <cstdio>
#include <string>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kInk{60, 60, 70, 255};
constexpr Colour kPaper{250, 250, 250, 255};
constexpr Colour kBlue{70, 120, 200, 255};

// Three sheets of falling length beside an arrow pointing down: files put in order.
Canvas selectFileOrder()
{
    Canvas c(32, 32);
    const int lengths[] = {18, 13, 8};
    for (int i = 0; i < 3; ++i) {
        const int y = 3 + i * 9;
        c.fill(2, y, lengths[i] + 2, 7, kPaper);
        c.frame(2, y, lengths[i] + 2, 7, kInk);
        c.fill(4, y + 3, lengths[i] - 2, 1, kBlue);
    }
    c.fill(26, 3, 2, 20, kBlue);
    c.triangle(22, 22, 32, 22, 27, 29, kBlue);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_production_art <folder>\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/32x32_selectfileorder.png";
    if (!selectFileOrder().save(path)) {
        std::fprintf(stderr, "make_production_art: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
