// Draws the preview's skin at build time: the picture-area backgrounds, the bottom strip and player panel, the play,
// pause and stop buttons with their hover forms, and the pieces of the timeline and volume sliders.
//
//   make_preview_skin <skin folder>
#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;
using art::kClear;
using art::mix;

constexpr Colour kInk{18, 20, 26, 255};
constexpr Colour kDusk{38, 44, 58, 255};
constexpr Colour kPanel{30, 34, 44, 230};
// kTrack to kTrackEdge shades the empty slider track, kFill to kFillDeep the filled part.
// kTrackEdge also draws the thin lines along both.
constexpr Colour kTrack{70, 76, 90, 255};
constexpr Colour kTrackEdge{44, 48, 58, 255};
constexpr Colour kFill{26, 182, 255, 255};
constexpr Colour kFillDeep{0, 110, 200, 255};
constexpr Colour kWhite{245, 247, 250, 255};
constexpr Colour kGlow{170, 225, 255, 255};

enum class Glyph { play, pause, stop };

// A round button: a dark disc with a light ring and the glyph; the hover form glows.
Canvas button(int size, Glyph glyph, bool hover)
{
    Canvas c(size, size);
    // Leaves one pixel free around the disc for its softened rim.
    const double centre = size / 2.0, radius = size / 2.0 - 1;
    c.smoothDisc(centre, centre, radius, hover ? kGlow : Colour{200, 205, 215, 255});
    // The ring is what remains visible of the larger disc, so this smaller one must come second.
    // The ring is 6 pixels wide at size 96 and 2 at size 32; the floor of 1.5 matters below size
    // 24.
    c.smoothDisc(centre, centre, radius - std::max(1.5, size / 16.0), hover ? Colour{20, 90, 150, 240} : kPanel);
    const Colour ink = hover ? kWhite : Colour{225, 228, 235, 255};
    // The glyph's half height, about 21 pixels at size 96 and 7 at size 32. All glyph measures
    // below are shares of it.
    const double g = size * 0.22;
    switch (glyph) {
    case Glyph::play:
        // The tip reaches further from the centre than the flat side does, g against 0.7 g, which
        // brings the triangle's centre of mass close to the middle of the disc.
        c.triangle(centre - g * 0.7, centre - g, centre - g * 0.7, centre + g, centre + g, centre, ink);
        break;
    case Glyph::pause:
        // The casts cut fractions off and the + 1 makes up for it. At size 32 the bars take
        // columns 10 to 13 and 17 to 20, rows 8 to 22.
        c.fill(int(centre - g * 0.8), int(centre - g), int(g * 0.55) + 1, int(2 * g) + 1, ink);
        c.fill(int(centre + g * 0.25), int(centre - g), int(g * 0.55) + 1, int(2 * g) + 1, ink);
        break;
    case Glyph::stop:
        // At size 32 this is a 12 pixel square from 10 to 21, exactly centred.
        c.fill(int(centre - g * 0.8), int(centre - g * 0.8), int(g * 1.6) + 1, int(g * 1.6) + 1, ink);
        break;
    }
    return c;
}

// A track piece 12 pixels high: a rounded end where asked, a flat middle otherwise.
Canvas trackPiece(int w, int h, Colour top, Colour bottom, int roundedSide)
{
    Canvas c(w, h);
    // Three rows at the top and bottom stay unpainted. With the height of 14 passed below, the
    // band is rows 3 to 10 and the edge lines lie on rows 3 and 10.
    c.verticalGradient(0, 3, w, h - 6, top, bottom);
    c.fill(0, 3, w, 1, kTrackEdge);
    c.fill(0, h - 4, w, 1, kTrackEdge);
    // Negative means the left end, positive the right end. With 0 every column is the same, so the
    // middle piece can be stretched sideways without a visible change.
    if (roundedSide != 0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((roundedSide < 0 ? x < w - (h / 2 - 3) : x >= h / 2 - 3))
                    c.put(x, y, kClear);
        c.smoothDisc(roundedSide < 0 ? w : 0, h / 2.0, h / 2.0 - 3, mix(top, bottom, 0.5));
    }
    return c;
}

Canvas thumb(int size, bool highlight)
{
    Canvas c(size, size);
    // The same ring method as in button: at size 14 the discs have radii 6.5 and 4, leaving a ring
    // of 2.5 pixels.
    c.smoothDisc(size / 2.0, size / 2.0, size / 2.0 - 0.5, highlight ? kGlow : Colour{210, 214, 222, 255});
    c.smoothDisc(size / 2.0, size / 2.0, size / 2.0 - 3, highlight ? kFill : Colour{150, 156, 168, 255});
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_preview_skin <skin folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const auto out = [&folder](const char* name) { return folder + "/" + name; };
    // FreeImage has to be started before the first save and shut down after the last one.
    FreeImage_Initialise(FALSE);
    // Results are gathered with &=, which still runs its right side after a failure, so one bad
    // file does not keep the others from being written.
    bool ok = true;

    // The picture area behind a sound-only show and around a letterboxed one.
    Canvas background(640, 360);
    background.verticalGradient(0, 0, 640, 360, kDusk, kInk);
    // Faint upright lines every 32 pixels, drawn after the gradient so that it does not cover
    // them.
    for (int x = 0; x < 640; x += 32)
        background.fill(x, 0, 1, 360, Colour{44, 50, 66, 255});
    ok &= background.save(out("background.png"));
    Canvas border(64, 64);
    border.verticalGradient(0, 0, 64, 64, Colour{24, 26, 32, 255}, Colour{14, 15, 19, 255});
    ok &= border.save(out("borderbackground.png"));

    Canvas strip(16, 48);
    // Partly transparent, from alpha 200 at the top to 235 at the bottom, so what lies behind can
    // show through.
    strip.verticalGradient(0, 0, 16, 48, Colour{40, 44, 54, 200}, Colour{16, 18, 22, 235});
    strip.fill(0, 0, 16, 1, Colour{90, 96, 110, 220});
    ok &= strip.save(out("bottom_strip.png"));
    Canvas panel(360, 44, kClear);
    panel.verticalGradient(6, 0, 348, 44, Colour{52, 58, 72, 230}, Colour{26, 29, 36, 240});
    for (int i = 0; i < 6; ++i) {
        // Softened ends.
        panel.fill(i, i, 1, 44 - i, kClear);
        panel.fill(359 - i, i, 1, 44 - i, kClear);
    }
    ok &= panel.save(out("bg_playerpanel.png"));

    ok &= button(96, Glyph::play, false).save(out("big_play_button.png"));
    ok &= button(96, Glyph::play, true).save(out("big_play_button_hover.png"));
    ok &= button(32, Glyph::play, false).save(out("small_play_button.png"));
    ok &= button(32, Glyph::play, true).save(out("small_play_button_hover.png"));
    ok &= button(32, Glyph::pause, false).save(out("small_pause_button.png"));
    ok &= button(32, Glyph::pause, true).save(out("small_pause_button_hover.png"));
    ok &= button(32, Glyph::stop, false).save(out("small_stop_button.png"));
    ok &= button(32, Glyph::stop, true).save(out("small_stop_button_hover.png"));

    // Both sliders get identical pictures under their own name prefix. The filled part has a left
    // and a middle piece but no right one.
    for (const char* kind : {"slider", "volume"}) {
        const std::string k = kind;
        // The joined name is a temporary that lives until the whole statement ends, so the pointer
        // from c_str() stays valid during the save.
        ok &= trackPiece(6, 14, kTrack, kTrackEdge, -1).save(out((k + "_left.png").c_str()));
        ok &= trackPiece(4, 14, kTrack, kTrackEdge, 0).save(out((k + "_middle.png").c_str()));
        ok &= trackPiece(6, 14, kTrack, kTrackEdge, 1).save(out((k + "_right.png").c_str()));
        ok &= trackPiece(6, 14, kFill, kFillDeep, -1).save(out((k + "_fill_left.png").c_str()));
        ok &= trackPiece(4, 14, kFill, kFillDeep, 0).save(out((k + "_fill_middle.png").c_str()));
        ok &= thumb(14, false).save(out((k + "_thumb.png").c_str()));
    }
    // These two are the same picture, but their name endings differ, which keeps them out of the
    // loop.
    ok &= thumb(14, true).save(out("slider_thumb_highlight.png"));
    ok &= thumb(14, true).save(out("volume_thumb_hover.png"));

    FreeImage_DeInitialise();
    return ok ? 0 : 1;
}
