// Draws the text editor's menu and tool pictures at build time into the graphics skin folder.
//
//   make_text_editor_art <folder>
#include <FreeImage.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kInk{60, 60, 70, 255};
constexpr Colour kBlue{40, 90, 200, 255};
constexpr Colour kClear{0, 0, 0, 0};

// Lines of text in one alignment: 0 left, 1 centre, 2 right.
void alignedLines(Canvas& c, int alignment)
{
    const int widths[] = {14, 9, 12, 7};
    for (int i = 0; i < 4; ++i) {
        const int w = widths[i];
        const int x = alignment == 0 ? 1 : alignment == 1 ? 8 - w / 2 : 15 - w;
        c.fill(x, 2 + i * 4, w, 2, kInk);
    }
}

// Text lines pushed right, with an arrow that points the way of the indent.
void indentIcon(Canvas& c, bool more)
{
    for (int i = 0; i < 4; ++i)
        c.fill(i == 0 || i == 3 ? 1 : 7, 2 + i * 4, i == 0 || i == 3 ? 14 : 8, 2, kInk);
    if (more)
        c.triangle(1, 5, 1, 11, 5, 8, kBlue);
    else
        c.triangle(5, 5, 5, 11, 1, 8, kBlue);
}

// A letter drawn from strokes: B, I, U or the font's A.
void letterB(Canvas& c)
{
    c.fill(4, 2, 3, 12, kInk);
    c.fill(4, 2, 7, 2, kInk);
    c.fill(4, 7, 7, 2, kInk);
    c.fill(4, 12, 8, 2, kInk);
    c.fill(10, 3, 2, 4, kInk);
    c.fill(11, 8, 2, 5, kInk);
}

void letterI(Canvas& c)
{
    c.line(10, 2, 6, 13, kInk);
    c.line(11, 2, 7, 13, kInk);
    c.fill(7, 2, 6, 1, kInk);
    c.fill(4, 13, 6, 1, kInk);
}

void letterU(Canvas& c)
{
    c.fill(4, 1, 2, 9, kInk);
    c.fill(10, 1, 2, 9, kInk);
    c.fill(5, 10, 6, 2, kInk);
    c.fill(3, 14, 10, 1, kInk);
}

void letterA(Canvas& c)
{
    c.line(2, 14, 7, 2, kInk);
    c.line(3, 14, 8, 2, kInk);
    c.line(8, 2, 13, 14, kInk);
    c.line(9, 2, 14, 14, kInk);
    c.fill(5, 9, 7, 2, kInk);
}

// An omega-like symbol sign.
void symbolIcon(Canvas& c)
{
    c.ring(8, 7, 6, 4, kBlue);
    c.fill(6, 10, 4, 4, kClear);
    c.fill(2, 12, 5, 2, kBlue);
    c.fill(9, 12, 5, 2, kBlue);
}

// Two chain links under an underline, as a link looks in the text.
void urlIcon(Canvas& c)
{
    c.ring(5, 7, 4, 2.5, kBlue);
    c.ring(11, 7, 4, 2.5, kBlue);
    c.fill(1, 13, 14, 1, kBlue);
}

// Text lines bowed upward over a ring's top half.
void convexIcon(Canvas& c)
{
    c.ring(8, 9, 7, 5, kInk);
    c.fill(0, 9, 16, 7, kClear);
    c.fill(3, 11, 10, 2, kInk);
    c.fill(5, 14, 6, 2, kInk);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_text_editor_art <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    struct Picture
    {
        const char* name;
        std::function<void(Canvas&)> draw;
    };
    const std::vector<Picture> pictures{
        {"16x16_bold.png", letterB},
        {"16x16_italic.png", letterI},
        {"16x16_underline.png", letterU},
        {"16x16_font.png", letterA},
        {"16x16_align_left.png", [](Canvas& c) { alignedLines(c, 0); }},
        {"16x16_align_center.png", [](Canvas& c) { alignedLines(c, 1); }},
        {"16x16_align_right.png", [](Canvas& c) { alignedLines(c, 2); }},
        {"16x16_indent_more.png", [](Canvas& c) { indentIcon(c, true); }},
        {"16x16_indent_less.png", [](Canvas& c) { indentIcon(c, false); }},
        {"16x16_Symbol.png", symbolIcon},
        {"16x16_url.png", urlIcon},
        {"16x16_Convex.png", convexIcon},
    };
    FreeImage_Initialise(FALSE);
    bool ok = true;
    for (const Picture& picture : pictures) {
        Canvas canvas(16, 16);
        picture.draw(canvas);
        ok = art::saveInto(canvas, folder, picture.name, "make_text_editor_art") && ok;
    }
    FreeImage_DeInitialise();
    return ok ? 0 : 1;
}
