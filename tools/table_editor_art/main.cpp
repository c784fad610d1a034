// Draws the table editor's menu and tool pictures at build time into the graphics skin folder.
//
//   make_table_editor_art <folder>
#include <FreeImage.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kGrid{70, 80, 95, 255};
constexpr Colour kPaper{255, 255, 255, 255};
constexpr Colour kMark{60, 160, 70, 255};
constexpr Colour kRemove{200, 50, 45, 255};
constexpr Colour kArrow{40, 90, 200, 255};

// A 3 x 3 grid of cells filling the picture.
void grid(Canvas& c)
{
    c.fill(1, 1, 14, 14, kPaper);
    // Lines fall on pixels 1, 5, 9 and 14. The extra pixel for the last one moves it from 13 to
    // the paper's edge, which makes the last cells 4 pixels wide instead of 3.
    for (int i = 0; i < 4; ++i) {
        c.fill(1 + i * 4 + (i == 3 ? 1 : 0), 1, 1, 14, kGrid);
        c.fill(1, 1 + i * 4 + (i == 3 ? 1 : 0), 14, 1, kGrid);
    }
}

// Covers 7 x 7 pixels centred on (x, y), with arms 3 pixels thick.
void plus(Canvas& c, int x, int y, Colour colour)
{
    c.fill(x - 3, y - 1, 7, 3, colour);
    c.fill(x - 1, y - 3, 3, 7, colour);
}

void cross(Canvas& c, int x, int y)
{
    // The 2 x 2 blocks reach from x - 3 to x + 4, so a cross at (11, 11) ends on pixel 15, the
    // last one of a 16 pixel canvas.
    for (int d = -3; d <= 3; ++d) {
        c.fill(x + d, y + d, 2, 2, kRemove);
        c.fill(x + d, y - d, 2, 2, kRemove);
    }
}

// The middle column or row picked out, with the sign of what happens to it.
void columnIcon(Canvas& c, bool insert)
{
    grid(c);
    // Columns 6 to 8 are the inside of the middle cells, between the grid lines at 5 and 9. The
    // sign is drawn afterwards because it overlaps the grid.
    c.fill(6, 2, 3, 12, insert ? kMark : kRemove);
    if (insert)
        plus(c, 12, 4, kMark);
    else
        cross(c, 11, 11);
}

void rowIcon(Canvas& c, bool insert)
{
    grid(c);
    c.fill(2, 6, 12, 3, insert ? kMark : kRemove);
    if (insert)
        plus(c, 12, 4, kMark);
    else
        cross(c, 11, 11);
}

// A new row below the grid's last one.
void addRowIcon(Canvas& c)
{
    // The paper stops at row 9, leaving two rows of cells and space below for the plus, which
    // covers rows 9 to 15 and so touches the last grid line.
    c.fill(1, 1, 14, 9, kPaper);
    for (int i = 0; i < 4; ++i)
        c.fill(1 + i * 4 + (i == 3 ? 1 : 0), 1, 1, 9, kGrid);
    c.fill(1, 1, 14, 1, kGrid);
    c.fill(1, 5, 14, 1, kGrid);
    c.fill(1, 9, 14, 1, kGrid);
    plus(c, 8, 12, kMark);
}

void arrow(Canvas& c, bool up)
{
    // The shaft overlaps the triangle's base at row 8, so no gap opens between them: it covers
    // rows 7 to 13 for up and 2 to 8 for down.
    c.fill(6, up ? 7 : 2, 4, 7, kArrow);
    if (up)
        c.triangle(1, 8, 15, 8, 8, 1, kArrow);
    else
        c.triangle(1, 8, 15, 8, 8, 15, kArrow);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_table_editor_art <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    struct Picture
    {
        const char* name;
        std::function<void(Canvas&)> draw;
    };
    const std::vector<Picture> pictures{
        {"16x16_insert_col.png", [](Canvas& c) { columnIcon(c, true); }},
        {"16x16_insert_row.png", [](Canvas& c) { rowIcon(c, true); }},
        {"16x16_add_row.png", addRowIcon},
        {"16x16_delete_col.png", [](Canvas& c) { columnIcon(c, false); }},
        {"16x16_delete_row.png", [](Canvas& c) { rowIcon(c, false); }},
        {"16x16_up.png", [](Canvas& c) { arrow(c, true); }},
        {"16x16_Down.png", [](Canvas& c) { arrow(c, false); }},
    };
    FreeImage_Initialise(FALSE);
    bool ok = true;
    // Each picture gets a fresh canvas. The save stands before the && so that one failure does not
    // keep the remaining pictures from being tried, yet still makes the exit code 1.
    for (const Picture& picture : pictures) {
        Canvas canvas(16, 16);
        picture.draw(canvas);
        ok = art::saveInto(canvas, folder, picture.name, "make_table_editor_art") && ok;
    }
    FreeImage_DeInitialise();
    return ok ? 0 : 1;
}
