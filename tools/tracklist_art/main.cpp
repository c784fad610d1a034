// Draws the track list's skin pictures at build time into the application skin folder.
//
//   make_tracklist_art <folder>
#include <cstdio>
#include <string>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

// The ruler's background: dark, so that its white ticks and labels stand out; the track list stretches it.
Canvas timelineRowBackground()
{
    Canvas c(64, 24);
    c.verticalGradient(Colour{74, 80, 90, 255}, Colour{38, 42, 48, 255});
    c.fill(0, 0, 64, 1, Colour{110, 118, 130, 255});
    return c;
}

// The credits row's item background: a grey template the program tints, its rounded corners inside the
// nine-part margins of 8 pixels.
Canvas subtitleBackground()
{
    Canvas c(24, 24);
    c.rounded(0, 0, 24, 24, 6, Colour{150, 150, 150, 255});
    c.rounded(1, 1, 22, 22, 5, Colour{235, 235, 235, 255});
    c.verticalGradient(2, 4, 20, 16, Colour{255, 255, 255, 255}, Colour{200, 200, 200, 255});
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_tracklist_art <folder>\n");
        return 2;
    }
    const std::string skin = std::string(argv[1]) + "/";
    bool ok = timelineRowBackground().save(skin + "timelinerow_background.png");
    ok = subtitleBackground().save(skin + "subtitle.png") && ok;
    return ok ? 0 : 1;
}
