// Draws the small art of the graphic editors (arrows, element-kind icons, placeholder icons, zoom
// commands, play/stop overlays) at build time into the graphics skin folder.
//
//   make_skin_art <folder>
#include <FreeImage.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kInk{60, 60, 70, 255};
constexpr Colour kPaper{250, 250, 250, 255};
constexpr Colour kBlue{70, 120, 200, 255};
constexpr Colour kGreen{70, 150, 80, 255};
constexpr Colour kSun{240, 200, 60, 255};

void landscape(Canvas& c, int x, int y, int w, int h)
{
    c.fill(x, y, w, h, Colour{200, 225, 250, 255});
    c.disc(x + w * 0.7, y + h * 0.3, h * 0.18, kSun);
    c.triangle(x, y + h, x + w * 0.4, y + h * 0.35, x + w * 0.8, y + h, kGreen);
    c.frame(x, y, w, h, kInk);
}

void grid(Canvas& c, int x, int y, int w, int h, int columns, int rows)
{
    c.fill(x, y, w, h, kPaper);
    c.fill(x, y, w, (h - 1) / rows + 1, Colour{190, 210, 240, 255});
    for (int i = 0; i <= columns; ++i)
        c.fill(x + i * (w - 1) / columns, y, 1, h, kInk);
    for (int j = 0; j <= rows; ++j)
        c.fill(x, y + j * (h - 1) / rows, w, 1, kInk);
}

void textLines(Canvas& c, int x, int y, int w, int lines, int spacing)
{
    for (int i = 0; i < lines; ++i)
        c.fill(x, y + i * spacing, i == lines - 1 ? w * 2 / 3 : w, 2, kInk);
}

// A lens with its handle down to the right; the sign goes inside the lens.
void magnifier(Canvas& c)
{
    c.disc(6.5, 6.5, 5.5, kInk);
    c.disc(6.5, 6.5, 4.3, kPaper);
    for (int i = 0; i < 5; ++i)
        c.fill(10 + i, 10 + i, 2, 2, kInk);
}

// The play/stop buttons laid over a selected animation: a dark round plate, lighter when hovered.
void overlay(Canvas& c, bool stop, bool hover)
{
    c.disc(30, 30, 28, hover ? Colour{70, 120, 200, 230} : Colour{30, 30, 40, 170});
    c.ring(30, 30, 28, 26, kPaper);
    if (stop)
        c.fill(20, 20, 20, 20, kPaper);
    else
        c.triangle(23, 17, 23, 43, 44, 30, kPaper);
}

struct Art
{
    const char* name;
    int size;
    std::function<void(Canvas&)> draw;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_skin_art <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<Art> arts = {
        {"arrows_left.png", 16, [](Canvas& c) { c.triangle(3, 8, 12, 2, 12, 14, kInk); }},
        {"arrows_top.png", 16, [](Canvas& c) { c.triangle(8, 3, 14, 12, 2, 12, kInk); }},
        {"arrows_right.png", 16, [](Canvas& c) { c.triangle(13, 8, 4, 14, 4, 2, kInk); }},
        {"arrows_bottom.png", 16, [](Canvas& c) { c.triangle(8, 13, 2, 4, 14, 4, kInk); }},
        {"16x16_imagebutton.png", 16,
         [](Canvas& c) {
             c.fill(0, 2, 16, 12, Colour{210, 210, 215, 255});
             c.frame(0, 2, 16, 12, kInk);
             landscape(c, 3, 4, 10, 8);
         }},
        {"16x16_TextButton.png", 16,
         [](Canvas& c) {
             c.fill(0, 3, 16, 10, Colour{210, 210, 215, 255});
             c.frame(0, 3, 16, 10, kInk);
             c.fill(5, 5, 6, 2, kInk);
             c.fill(7, 5, 2, 6, kInk);
         }},
        {"16x16_Table.png", 16, [](Canvas& c) { grid(c, 1, 2, 14, 12, 3, 3); }},
        {"16x16_Rectangle.png", 16,
         [](Canvas& c) {
             c.fill(2, 3, 12, 10, kBlue);
             c.frame(2, 3, 12, 10, kInk);
         }},
        {"16x16_Animation.png", 16,
         [](Canvas& c) {
             c.fill(1, 2, 14, 12, kInk);
             for (int x = 2; x < 15; x += 3) {
                 c.fill(x, 3, 2, 1, kPaper);
                 c.fill(x, 12, 2, 1, kPaper);
             }
             c.fill(3, 5, 4, 6, kBlue);
             c.fill(9, 5, 4, 6, kSun);
         }},
        {"16x16_MirrorForSelection.png", 16,
         [](Canvas& c) {
             c.triangle(7, 3, 7, 13, 1, 13, kBlue);
             c.triangle(9, 3, 9, 13, 15, 13, Colour{170, 190, 225, 255});
             for (int y = 1; y < 16; y += 2)
                 c.put(8, y, kInk);
         }},
        {"16x16_Fit.png", 16,
         [](Canvas& c) {
             c.frame(1, 1, 14, 14, kInk);
             c.fill(4, 4, 8, 8, kBlue);
         }},
        {"22x22_ClickImage.png", 22, [](Canvas& c) { landscape(c, 1, 3, 20, 16); }},
        {"22x22_ClickText.png", 22,
         [](Canvas& c) {
             c.fill(2, 1, 18, 20, kPaper);
             c.frame(2, 1, 18, 20, kInk);
             textLines(c, 5, 5, 12, 4, 4);
         }},
        {"22x22_ClickTable.png", 22, [](Canvas& c) { grid(c, 1, 3, 20, 16, 3, 4); }},
        {"16x16_Zoom_Plus.png", 16,
         [](Canvas& c) {
             magnifier(c);
             c.fill(4, 6, 6, 1, kBlue);
             c.fill(6, 4, 1, 6, kBlue);
         }},
        {"16x16_Zoom_Minus.png", 16,
         [](Canvas& c) {
             magnifier(c);
             c.fill(4, 6, 6, 1, kBlue);
         }},
        {"16x16_Zoom_All.png", 16,
         [](Canvas& c) {
             magnifier(c);
             c.frame(4, 4, 6, 6, kBlue);
         }},
        {"play_overlay_normal.png", 60, [](Canvas& c) { overlay(c, false, false); }},
        {"play_overlay_hover.png", 60, [](Canvas& c) { overlay(c, false, true); }},
        {"stop_overlay_normal.png", 60, [](Canvas& c) { overlay(c, true, false); }},
        {"stop_overlay_hover.png", 60, [](Canvas& c) { overlay(c, true, true); }},
    };
    FreeImage_Initialise(FALSE);
    int failures = 0;
    for (const Art& art : arts) {
        Canvas canvas(art.size, art.size);
        art.draw(canvas);
        if (!canvas.save(folder + "/" + art.name)) {
            std::fprintf(stderr, "make_skin_art: cannot write %s/%s\n", folder.c_str(), art.name);
            ++failures;
        }
    }
    FreeImage_DeInitialise();
    return failures ? 1 : 0;
}
