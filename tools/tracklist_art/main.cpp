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

// The drag scroll arrow at the list's left border; its width is the border in which a drag scrolls.
Canvas stripArrowsLeft()
{
    Canvas c(16, 32);
    c.triangle(12, 6, 12, 26, 3, 16, Colour{255, 255, 255, 200});
    return c;
}

// The drag scroll arrows of the other three borders, pointing the way the view scrolls.
Canvas stripArrows(char side)
{
    const Colour white{255, 255, 255, 200};
    if (side == 'r') {
        Canvas c(16, 32);
        c.triangle(4, 6, 4, 26, 13, 16, white);
        return c;
    }
    Canvas c(32, 16);
    if (side == 't')
        c.triangle(6, 12, 26, 12, 16, 3, white);
    else
        c.triangle(6, 4, 26, 4, 16, 13, white);
    return c;
}

// Where dropped items will go: a green wedge above the strip pointing down, one below pointing up.
Canvas stripMovieMarking(bool top)
{
    Canvas c(16, 12);
    const Colour green{40, 220, 70, 255};
    if (top)
        c.triangle(0, 0, 16, 0, 8, 11, green);
    else
        c.triangle(0, 11, 16, 11, 8, 0, green);
    return c;
}

// The hovered time's tab on the ruler, left of the line; its point touches the line on the right.
Canvas timelineMarkingSelect()
{
    Canvas c(48, 18);
    const Colour face{30, 170, 210, 255};
    c.rounded(0, 0, 42, 18, 3, face);
    c.triangle(40, 0, 48, 0, 40, 18, face);
    return c;
}

// A marker's head above its line: a downward triangle in the marker's colour.
Canvas timelineMarking(Colour colour)
{
    Canvas c(16, 16);
    c.triangle(1, 2, 15, 2, 8, 14, colour);
    c.fill(7, 2, 2, 14, colour);
    return c;
}

// A round zoom button with a plus or a minus; the hovered one is brighter.
Canvas zoomButton(bool plus, bool hover)
{
    Canvas c(24, 24);
    const Colour face = hover ? Colour{120, 160, 220, 255} : Colour{80, 90, 105, 230};
    c.smoothDisc(12, 12, 11, face);
    c.fill(6, 11, 12, 2, Colour{255, 255, 255, 255});
    if (plus)
        c.fill(11, 6, 2, 12, Colour{255, 255, 255, 255});
    return c;
}

// Menu icons of the track list's context menu.
Canvas videoAdd()
{
    Canvas c(16, 16);
    c.rounded(1, 3, 11, 10, 2, Colour{70, 110, 170, 255});
    c.fill(11, 8, 5, 2, Colour{40, 160, 60, 255});
    c.fill(12, 7, 2, 5, Colour{40, 160, 60, 255});
    return c;
}

Canvas videoBeginEnd()
{
    Canvas c(16, 16);
    c.rounded(2, 3, 12, 10, 2, Colour{70, 110, 170, 255});
    c.fill(3, 5, 1, 6, Colour{255, 255, 255, 255});
    c.fill(12, 5, 1, 6, Colour{255, 255, 255, 255});
    return c;
}

Canvas transitionSettings()
{
    Canvas c(16, 16);
    c.fill(1, 3, 7, 10, Colour{200, 90, 60, 255});
    c.fill(8, 3, 7, 10, Colour{60, 120, 200, 255});
    c.line(5, 13, 11, 3, Colour{255, 255, 255, 255});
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
    const std::string folder(argv[1]);
    const char* tool = "make_tracklist_art";
    ok = art::saveInto(stripArrowsLeft(), folder, "strip_arrows_left.png", tool) && ok;
    ok = art::saveInto(timelineMarking(Colour{255, 160, 0, 255}), folder, "timeline_marking_edit.png", tool) && ok;
    ok = art::saveInto(timelineMarking(Colour{230, 30, 30, 255}), folder, "timeline_marking_play.png", tool) && ok;
    ok = art::saveInto(stripArrows('r'), folder, "strip_arrows_right.png", tool) && ok;
    ok = art::saveInto(stripArrows('t'), folder, "strip_arrows_top.png", tool) && ok;
    ok = art::saveInto(stripArrows('b'), folder, "strip_arrows_bottom.png", tool) && ok;
    ok = art::saveInto(stripMovieMarking(true), folder, "strip_movie_marking_top.png", tool) && ok;
    ok = art::saveInto(stripMovieMarking(false), folder, "strip_movie_marking_bottom.png", tool) && ok;
    ok = art::saveInto(timelineMarkingSelect(), folder, "timeline_marking_select.png", tool) && ok;
    ok = art::saveInto(zoomButton(true, false), folder, "Zoom_in_normal.png", tool) && ok;
    ok = art::saveInto(zoomButton(true, true), folder, "Zoom_in_hover.png", tool) && ok;
    ok = art::saveInto(zoomButton(false, false), folder, "Zoom_out_normal.png", tool) && ok;
    ok = art::saveInto(zoomButton(false, true), folder, "Zoom_out_hover.png", tool) && ok;
    ok = art::saveInto(videoAdd(), folder, "16x16_video_add.png", tool) && ok;
    ok = art::saveInto(videoBeginEnd(), folder, "16x16_video_beginend.png", tool) && ok;
    ok = art::saveInto(transitionSettings(), folder, "16x16_transition_settings.png", tool) && ok;
    return ok ? 0 : 1;
}
