// Draws the main window's header pictures and menu icons at build time into the application skin folder.
//
//   make_main_frame_art <folder>
#include <cstdio>
#include <string>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

// Paints eleven small pictures from one shared palette and saves each under a fixed file name. The
// drawing functions take no outside state and return a finished canvas, which main hands straight
// to a small save helper. Two icons start from the same blank sheet, and the two header pictures
// share one gradient. The exit code is 0 if all saves worked, 1 if one failed and 2 for a wrong
// argument count.
constexpr Colour kInk{50, 55, 65, 255};
constexpr Colour kPaper{250, 250, 250, 255};
constexpr Colour kBlue{60, 110, 190, 255};
constexpr Colour kLightBlue{150, 185, 230, 255};
constexpr Colour kGreen{60, 170, 80, 255};
constexpr Colour kRed{200, 60, 60, 255};
constexpr Colour kYellow{235, 190, 60, 255};
constexpr Colour kGrey{150, 150, 155, 255};

// The header's left end: a dark band with a film-frame mark; the fill continues its gradient.
Canvas titleFixed()
{
    Canvas c(240, 48);
    // Height and both colours must match titleFill, or a seam shows where the two pictures meet.
    c.verticalGradient(Colour{70, 80, 100, 255}, Colour{35, 40, 50, 255});
    c.rounded(10, 8, 44, 32, 5, kLightBlue);
    c.fill(16, 14, 32, 20, kBlue);
    c.triangle(27, 18, 27, 30, 37, 24, kPaper);
    return c;
}

Canvas titleFill()
{
    Canvas c(8, 48);
    c.verticalGradient(Colour{70, 80, 100, 255}, Colour{35, 40, 50, 255});
    return c;
}

// Returned by value, so newIcon and editElementIcon each draw on a sheet of their own.
Canvas sheet()
{
    Canvas c(16, 16);
    c.fill(3, 1, 10, 14, kPaper);
    c.frame(3, 1, 10, 14, kInk);
    return c;
}

Canvas newIcon()
{
    Canvas c = sheet();
    c.disc(12, 12, 3.5, kGreen);
    return c;
}

Canvas openIcon()
{
    Canvas c(16, 16);
    c.fill(1, 4, 14, 10, kYellow);
    c.frame(1, 4, 14, 10, kInk);
    // Drawn after the frame on purpose: the tab covers y 2 to 4 and so wipes the outline at y 4,
    // joining tab and body.
    c.fill(1, 2, 6, 3, kYellow);
    return c;
}

Canvas saveIcon(bool as)
{
    Canvas c(16, 16);
    c.fill(1, 1, 14, 14, kBlue);
    c.frame(1, 1, 14, 14, kInk);
    c.fill(4, 2, 8, 5, kPaper);
    c.fill(4, 10, 8, 5, kGrey);
    // The red stroke is the sole difference between the "Save" and "Save As" icons.
    if (as)
        c.line(9, 14, 15, 8, kRed);
    return c;
}

Canvas closeIcon()
{
    Canvas c(16, 16);
    // A 16 pixel tile has its middle between pixels 7 and 8, hence 7.5; the strokes from 4 to 11
    // are even about it.
    c.disc(7.5, 7.5, 7, kRed);
    c.line(4, 4, 11, 11, kPaper);
    c.line(11, 4, 4, 11, kPaper);
    return c;
}

Canvas settingsIcon()
{
    Canvas c(16, 16);
    c.ring(7.5, 7.5, 7, 3, kGrey);
    // Comes second so that the dark outline lies over the grey ring's outer edge.
    c.ring(7.5, 7.5, 7.5, 6.5, kInk);
    return c;
}

Canvas languageIcon()
{
    Canvas c(16, 16);
    c.disc(7.5, 7.5, 7, kLightBlue);
    c.ring(7.5, 7.5, 7.5, 6.5, kInk);
    c.line(0, 7.5, 15, 7.5, kInk);
    c.line(7.5, 0, 7.5, 15, kInk);
    return c;
}

Canvas aboutIcon()
{
    Canvas c(16, 16);
    c.disc(7.5, 7.5, 7, kBlue);
    c.fill(7, 3, 2, 2, kPaper);
    // Row 5 stays blue between dot and stem, which makes the letter "i" readable.
    c.fill(7, 6, 2, 7, kPaper);
    return c;
}

Canvas editElementIcon()
{
    Canvas c = sheet();
    c.line(6, 12, 14, 4, kRed);
    // The same stroke one pixel to the right, to make the line thicker.
    c.line(7, 12, 15, 4, kRed);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_main_frame_art <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    auto save = [&](const Canvas& canvas, const std::string& name) {
        return art::saveInto(canvas, folder, name, "make_main_frame_art");
    };
    bool ok = save(titleFixed(), "title_fixed.png");
    // Saving comes before the && so that a failed picture does not keep the later ones from being
    // written.
    ok = save(titleFill(), "title.png") && ok;
    ok = save(newIcon(), "16x16_New.png") && ok;
    ok = save(openIcon(), "16x16_Open.png") && ok;
    ok = save(saveIcon(false), "16x16_Save.png") && ok;
    ok = save(saveIcon(true), "16x16_Save As.png") && ok;
    ok = save(closeIcon(), "16x16_close.png") && ok;
    ok = save(settingsIcon(), "16x16_movieeditor_settings.png") && ok;
    ok = save(languageIcon(), "16x16_language_id_tool.png") && ok;
    ok = save(aboutIcon(), "16x16_about.png") && ok;
    ok = save(editElementIcon(), "16x16_edit_graphical_element.png") && ok;
    return ok ? 0 : 1;
}
