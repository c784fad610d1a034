// Draws the credits wizard's pictures: the choice pictures of the position and type pages, the frame
// drawn over an edited credits page (nine slices with a 64 pixel band at the bottom) and the page icons.
#include <cstdio>
#include <string>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kCreditsShow{70, 120, 190, 255};
constexpr Colour kCreditsCard{30, 30, 40, 255};
constexpr Colour kCreditsText{235, 235, 235, 255};
constexpr Colour kCreditsEdge{90, 90, 100, 255};

// A film strip of three frames; the credits card stands first or last.
Canvas creditsStrip(bool creditsFirst)
{
    Canvas c(120, 60, art::kClear);
    for (int i = 0; i < 3; ++i) {
        const int x = 4 + i * 38;
        const bool card = creditsFirst ? i == 0 : i == 2;
        c.fill(x, 12, 36, 36, card ? kCreditsCard : kCreditsShow);
        c.frame(x, 12, 36, 36, kCreditsEdge);
        if (card)
            for (int row = 0; row < 4; ++row)
                c.fill(x + 8, 20 + row * 6, 20 - (row % 2) * 6, 2, kCreditsText);
    }
    return c;
}

// Lines of text moving up (scrolling) or two cards one over the other (fading).
Canvas creditsKind(bool scrolling)
{
    Canvas c(120, 60, art::kClear);
    if (scrolling) {
        c.fill(30, 4, 60, 52, kCreditsCard);
        c.frame(30, 4, 60, 52, kCreditsEdge);
        for (int row = 0; row < 6; ++row)
            c.fill(42, 10 + row * 7, 36 - (row % 3) * 8, 2, kCreditsText);
        c.line(100, 48, 100, 12, kCreditsText);
        c.line(100, 12, 96, 18, kCreditsText);
        c.line(100, 12, 104, 18, kCreditsText);
    } else {
        c.fill(20, 6, 56, 40, Colour{60, 60, 80, 160});
        c.fill(44, 16, 56, 40, kCreditsCard);
        c.frame(44, 16, 56, 40, kCreditsEdge);
        for (int row = 0; row < 3; ++row)
            c.fill(54, 26 + row * 8, 36 - row * 8, 2, kCreditsText);
    }
    return c;
}

// The frame around the edited page: 20 pixel edges, a 64 pixel band below, the middle left clear.
Canvas creditsOverlay()
{
    Canvas c(104, 148, art::kClear);
    const Colour edge{20, 20, 24, 230};
    c.fill(0, 0, 104, 20, edge);
    c.fill(0, 0, 20, 148, edge);
    c.fill(84, 0, 20, 148, edge);
    c.verticalGradient(0, 84, 104, 64, Colour{20, 20, 24, 230}, Colour{50, 50, 60, 240});
    c.frame(19, 19, 66, 66, Colour{200, 200, 200, 255});
    return c;
}

Canvas creditsIcon(int kind)
{
    Canvas c(32, 32, art::kClear);
    c.fill(2, 2, 28, 28, Colour{240, 240, 245, 255});
    c.frame(2, 2, 28, 28, kCreditsEdge);
    switch (kind) {
    case 0: // position: a marker before a strip
        c.fill(6, 10, 6, 12, kCreditsCard);
        c.fill(14, 10, 12, 12, kCreditsShow);
        break;
    case 1: // type: lines with an arrow
        for (int row = 0; row < 4; ++row)
            c.fill(6, 7 + row * 5, 14, 2, kCreditsCard);
        c.line(25, 26, 25, 6, kCreditsShow);
        break;
    case 2: // background: a gradient block
        c.verticalGradient(6, 6, 20, 20, kCreditsShow, kCreditsCard);
        break;
    default: // editing: a page with a pen
        c.fill(6, 6, 16, 20, kCreditsCard);
        c.line(12, 26, 27, 9, Colour{230, 160, 30, 255});
        break;
    }
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_credits_wizard_art <folder>\n");
        return 2;
    }
    const std::string folder(argv[1]);
    const char* tool = "make_credits_wizard_art";
    bool ok = art::saveInto(creditsStrip(true), folder, "credits_beginning.png", tool);
    ok = art::saveInto(creditsStrip(false), folder, "credits_ending.png", tool) && ok;
    ok = art::saveInto(creditsKind(true), folder, "credits_scrolling.png", tool) && ok;
    ok = art::saveInto(creditsKind(false), folder, "credits_fading.png", tool) && ok;
    ok = art::saveInto(creditsOverlay(), folder, "creditsoverlay.png", tool) && ok;
    const char* icons[] = {"32x32_creditswizard_selectposition.png", "32x32_creditswizard_selecttype.png",
                           "32x32_creditswizard_selectbackground.png", "32x32_creditswizard_editscrolling.png"};
    for (int i = 0; i < 4; ++i)
        ok = art::saveInto(creditsIcon(i), folder, icons[i], tool) && ok;
    return ok ? 0 : 1;
}
