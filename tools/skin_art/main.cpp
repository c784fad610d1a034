// Draws the small art of the graphic editors (arrows, element-kind icons, placeholder icons, zoom
// and editing commands, play/stop overlays) at build time into the graphics skin folder.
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

// Draws each small picture with a function from a table and saves it under the name that stands
// beside it. main walks the table in order, gives every entry a new square canvas, runs the
// entry's function on it and passes the result to saveInto. The helpers above the table hold
// shapes used by the entries; those that take no rectangle use pixel positions fixed for one
// canvas size. Failed saves are counted, and the rest of the table is still drawn.
constexpr Colour kInk{60, 60, 70, 255};
constexpr Colour kPaper{250, 250, 250, 255};
constexpr Colour kBlue{70, 120, 200, 255};
constexpr Colour kGreen{70, 150, 80, 255};
constexpr Colour kSun{240, 200, 60, 255};

// Places the sun and the hill by proportion, so the scene fits boxes from 10 by 8 to 20 by 16. In
// the largest, at 1, 3, the sun's centre is 15, 7.8 and the hilltop 9, 8.6. The frame comes last
// to lie over the hill's corners.
void landscape(Canvas& c, int x, int y, int w, int h)
{
    c.fill(x, y, w, h, Colour{200, 225, 250, 255});
    c.disc(x + w * 0.7, y + h * 0.3, h * 0.18, kSun);
    c.triangle(x, y + h, x + w * 0.4, y + h * 0.35, x + w * 0.8, y + h, kGreen);
    c.frame(x, y, w, h, kInk);
}

// Dividing w - 1 and h - 1 puts the last line inside the box, and multiplying first keeps rounding
// errors from adding up: 14 wide with 3 columns gives offsets 0, 4, 8 and 13, where steps of 13 /
// 3 would end at 12. Both counts are divisors and must not be zero.
void grid(Canvas& c, int x, int y, int w, int h, int columns, int rows)
{
    c.fill(x, y, w, h, kPaper);
    // The tinted heading reaches to the first inner line: 12 high with 3 rows gives 11 / 3 + 1 = 4
    // pixel rows, the last of them under the line at offset 3.
    c.fill(x, y, w, (h - 1) / rows + 1, Colour{190, 210, 240, 255});
    for (int i = 0; i <= columns; ++i)
        c.fill(x + i * (w - 1) / columns, y, 1, h, kInk);
    for (int j = 0; j <= rows; ++j)
        c.fill(x, y + j * (h - 1) / rows, w, 1, kInk);
}

// The last line is cut to two thirds, like the end of a paragraph: width 12 gives 8. Lines are 2
// pixels thick, so the spacing must be at least 3 to leave a gap.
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
    // An alpha below 255 keeps the plate partly transparent, more so at 170 than at the 230 used
    // when hovered. The positions assume a 60-pixel canvas, whose middle is 30.
    c.disc(30, 30, 28, hover ? Colour{70, 120, 200, 230} : Colour{30, 30, 40, 170});
    c.ring(30, 30, 28, 26, kPaper);
    // The square spans 20 to 39 about the middle. The triangle looks shifted to the right, but its
    // centre of gravity is (23 + 23 + 44) / 3 = 30, so it sits balanced on the plate.
    if (stop)
        c.fill(20, 20, 20, 20, kPaper);
    else
        c.triangle(23, 17, 23, 43, 44, 30, kPaper);
}

// A curved arrow turning left (or, mirrored, right) for undo, redo and the quarter turns.
void turnArrow(Canvas& c, bool right)
{
    // The ring is opened by clearing its lower right quarter, or the lower left one when right is
    // set, and the head goes at the top on the other side. The two heads mirror each other about x
    // = 8: 6 becomes 10, and 1 becomes 15.
    c.ring(8, 9, 6, 4, kBlue);
    c.fill(right ? 1 : 8, 9, 8, 7, Colour{0, 0, 0, 0});
    if (right)
        c.triangle(10, 0, 15, 6, 9, 8, kBlue);
    else
        c.triangle(6, 0, 1, 6, 7, 8, kBlue);
}

// Two overlapping sheets; the upper one filled when it stands in front.
void sheets(Canvas& c, bool front)
{
    const Colour back{170, 180, 200, 255};
    c.fill(1, 1, 9, 9, front ? back : kBlue);
    c.frame(1, 1, 9, 9, kInk);
    c.fill(6, 6, 9, 9, front ? kBlue : back);
    c.frame(6, 6, 9, 9, kInk);
    // Here the second sheet has just covered the overlap from 6 to 9, so the first one is painted
    // again to bring it forward. The blue sheet thus ends up on top in both cases.
    if (!front) {
        c.fill(1, 1, 9, 9, kBlue);
        c.frame(1, 1, 9, 9, kInk);
    }
}

// A shape and its mirror image about the middle line.
void mirrorIcon(Canvas& c, bool horizontalAxis)
{
    // Opposite positions add up to 15 (5 and 10, 1 and 14), which puts the mirror line in the
    // middle of pixel 7. The other branch does the same with x and y exchanged.
    if (horizontalAxis) {
        c.fill(1, 7, 14, 1, kInk);
        c.triangle(3, 5, 13, 5, 8, 1, kBlue);
        c.triangle(3, 10, 13, 10, 8, 14, Colour{170, 190, 220, 255});
    } else {
        c.fill(7, 1, 1, 14, kInk);
        c.triangle(5, 3, 5, 13, 1, 8, kBlue);
        c.triangle(10, 3, 10, 13, 14, 8, Colour{170, 190, 220, 255});
    }
}

// Crosses out the landscape when background is set and an empty frame otherwise. The cross is
// drawn last so that it lies over either.
void eraser(Canvas& c, bool background)
{
    if (background)
        landscape(c, 1, 2, 14, 12);
    else
        c.frame(1, 2, 14, 12, kInk);
    c.line(3, 13, 13, 3, Colour{200, 40, 40, 255});
    c.line(3, 3, 13, 13, Colour{200, 40, 40, 255});
}

// One picture to make: name is the file name within the output folder and size the side of the
// square canvas. draw has to use positions that suit this size, as main does no scaling.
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
             // The lens must come before the sign, which its paper-coloured disc would otherwise
             // cover.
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
        {"16x16_Undo.png", 16, [](Canvas& c) { turnArrow(c, false); }},
        {"16x16_Redo.png", 16, [](Canvas& c) { turnArrow(c, true); }},
        {"16x16_RotateLeft.png", 16,
         [](Canvas& c) {
             c.fill(5, 8, 8, 6, kPaper);
             c.frame(5, 8, 8, 6, kInk);
             turnArrow(c, false);
         }},
        {"16x16_RotateRight.png", 16,
         [](Canvas& c) {
             c.fill(3, 8, 8, 6, kPaper);
             c.frame(3, 8, 8, 6, kInk);
             turnArrow(c, true);
         }},
        {"16x16_Cut.png", 16,
         [](Canvas& c) {
             // The blades cross on x = 8 and end within the bands of the finger rings: from 10, 10
             // to the ring centre 11, 12 is about 2.2, between the radii 1.8 and 3.
             c.line(4, 1, 10, 10, kInk);
             c.line(12, 1, 6, 10, kInk);
             c.ring(5, 12, 3, 1.8, kInk);
             c.ring(11, 12, 3, 1.8, kInk);
         }},
        {"16x16_Copy.png", 16,
         [](Canvas& c) {
             c.fill(1, 1, 9, 11, kPaper);
             c.frame(1, 1, 9, 11, kInk);
             c.fill(6, 4, 9, 11, kPaper);
             c.frame(6, 4, 9, 11, kInk);
             textLines(c, 8, 7, 5, 3, 3);
         }},
        {"16x16_Paste from Clipboard.png", 16,
         [](Canvas& c) {
             c.fill(2, 2, 11, 13, Colour{190, 150, 90, 255});
             c.frame(2, 2, 11, 13, kInk);
             c.fill(5, 1, 5, 3, kInk);
             c.fill(7, 6, 8, 9, kPaper);
             c.frame(7, 6, 8, 9, kInk);
         }},
        {"16x16_duplicate.png", 16,
         [](Canvas& c) {
             c.fill(1, 1, 9, 9, kBlue);
             c.frame(1, 1, 9, 9, kInk);
             c.fill(6, 6, 9, 9, kBlue);
             c.frame(6, 6, 9, 9, kInk);
         }},
        {"16x16_Remove (Delete).png", 16,
         [](Canvas& c) {
             const Colour red{210, 40, 40, 255};
             for (int i = 0; i < 2; ++i) {
                 c.line(2 + i, 2, 13 + i, 13, red);
                 c.line(13 + i, 2, 2 + i, 13, red);
             }
         }},
        {"16x16_SelectAll.png", 16,
         [](Canvas& c) {
             for (int i = 0; i < 16; i += 3) {
                 c.fill(i, 0, 2, 1, kInk);
                 c.fill(i, 15, 2, 1, kInk);
                 c.fill(0, i, 1, 2, kInk);
                 c.fill(15, i, 1, 2, kInk);
             }
             c.fill(4, 4, 8, 8, kBlue);
         }},
        {"16x16_acquire.png", 16,
         [](Canvas& c) {
             c.rounded(1, 4, 14, 10, 2, kInk);
             c.fill(5, 2, 6, 3, kInk);
             c.disc(8, 9, 3.5, kPaper);
             c.disc(8, 9, 2, kBlue);
         }},
        {"16x16_background.png", 16, [](Canvas& c) { landscape(c, 0, 1, 16, 14); }},
        {"16x16_clear_background.png", 16, [](Canvas& c) { eraser(c, true); }},
        {"16x16_clear_content.png", 16, [](Canvas& c) { eraser(c, false); }},
        {"16x16_edit.png", 16,
         [](Canvas& c) {
             c.line(3, 13, 12, 4, kSun);
             c.line(4, 13, 13, 4, kSun);
             c.line(4, 14, 13, 5, kInk);
             c.triangle(1, 15, 3, 11, 5, 13, kInk);
         }},
        {"16x16_play_normal.png", 16, [](Canvas& c) { c.triangle(4, 2, 4, 14, 13, 8, kGreen); }},
        {"16x16_stop_normal.png", 16,
         [](Canvas& c) {
             c.fill(3, 3, 10, 10, Colour{200, 50, 50, 255});
         }},
        {"16_16_frontbutton.png", 16, [](Canvas& c) { sheets(c, true); }},
        {"16x16_backbutton.png", 16, [](Canvas& c) { sheets(c, false); }},
        {"16x16_mirror_x.png", 16, [](Canvas& c) { mirrorIcon(c, true); }},
        {"16x16_mirror_y.png", 16, [](Canvas& c) { mirrorIcon(c, false); }},
        {"16x16_Zoom_Selection.png", 16,
         [](Canvas& c) {
             magnifier(c);
             c.fill(4, 4, 5, 5, kBlue);
         }},
        {"16x16_Concav.png", 16,
         [](Canvas& c) {
             c.ring(8, 8, 7, 5, kInk);
             // Clearing the lower half leaves an arch. It has to happen before the text lines are
             // drawn, since they lie in rows 11 to 15 and would be wiped too.
             c.fill(0, 8, 16, 8, Colour{0, 0, 0, 0});
             textLines(c, 3, 11, 10, 2, 3);
         }},
    };
    FreeImage_Initialise(FALSE);
    int failures = 0;
    for (const Art& art : arts) {
        // The canvas lives for one pass only, so the last one is gone before FreeImage is shut
        // down below.
        Canvas canvas(art.size, art.size);
        art.draw(canvas);
        if (!art::saveInto(canvas, folder, art.name, "make_skin_art"))
            ++failures;
    }
    FreeImage_DeInitialise();
    return failures ? 1 : 0;
}
