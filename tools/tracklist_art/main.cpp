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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_tracklist_art <folder>\n");
        return 2;
    }
    const std::string skin = std::string(argv[1]) + "/";
    bool ok = timelineRowBackground().save(skin + "timelinerow_background.png");
    return ok ? 0 : 1;
}
