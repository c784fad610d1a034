// Draws the acquire-image dialog's pictures at build time into the graphics skin folder.
//
//   make_acquire_image_art <folder>
#include <FreeImage.h>

#include <cstdio>
#include <string>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kFolder{232, 184, 72, 255};
constexpr Colour kFolderDark{176, 128, 40, 255};
constexpr Colour kPaper{250, 250, 250, 255};
constexpr Colour kArrow{40, 110, 200, 255};

// An open folder with a sheet in it and an arrow coming down into it: something arrives.
Canvas openIcon()
{
    Canvas c(24, 24);
    c.fill(2, 8, 9, 3, kFolderDark);
    c.fill(2, 10, 20, 12, kFolderDark);
    c.fill(5, 6, 14, 11, kPaper);
    c.frame(5, 6, 14, 11, Colour{150, 150, 150, 255});
    for (int i = 0; i < 10; ++i)
        c.fill(2 + i / 3, 13 + i / 10, 20 - 2 * (i / 3), 1, kFolder);
    c.fill(3, 14, 19, 8, kFolder);
    c.frame(2, 13, 20, 9, kFolderDark);
    c.fill(11, 0, 3, 7, kArrow);
    c.triangle(7.5, 6, 17.5, 6, 12.5, 11, kArrow);
    return c;
}

// 128 x 96: a clear outer ring, a grey frame line, a light inside for the thumbnail (at most 124 x 92,
// centred) to sit on.
Canvas templateBackground()
{
    Canvas c(128, 96);
    c.fill(1, 1, 126, 94, Colour{120, 120, 128, 255});
    c.verticalGradient(2, 2, 124, 92, Colour{248, 248, 250, 255}, Colour{222, 224, 230, 255});
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_acquire_image_art <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    FreeImage_Initialise(FALSE);
    bool ok = art::saveInto(openIcon(), folder, "24x24_Open.png", "make_acquire_image_art");
    ok = art::saveInto(templateBackground(), folder, "template_background.png", "make_acquire_image_art") && ok;
    FreeImage_DeInitialise();
    return ok ? 0 : 1;
}
