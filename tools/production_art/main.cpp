// Draws the production dialogs' icons at build time into the application skin folder.
//
//   make_production_art <folder>
#include <cstdio>
#include <string>

#include "canvas.h"

namespace {

using art::Canvas;
using art::Colour;

constexpr Colour kInk{60, 60, 70, 255};
constexpr Colour kPaper{250, 250, 250, 255};
constexpr Colour kBlue{70, 120, 200, 255};

// Three sheets of falling length beside an arrow pointing down: files put in order.
Canvas selectFileOrder()
{
    Canvas c(32, 32);
    const int lengths[] = {18, 13, 8};
    for (int i = 0; i < 3; ++i) {
        const int y = 3 + i * 9;
        c.fill(2, y, lengths[i] + 2, 7, kPaper);
        c.frame(2, y, lengths[i] + 2, 7, kInk);
        c.fill(4, y + 3, lengths[i] - 2, 1, kBlue);
    }
    c.fill(26, 3, 2, 20, kBlue);
    c.triangle(22, 22, 32, 22, 27, 29, kBlue);
    return c;
}

// A 48 x 48 picture with the motion's start (green) and end (red) frames; zoom shrinks a frame, the
// offsets move it as the motion does.
struct KenBurnsIcon
{
    const char* name;
    double sx, sy, sz, ex, ey, ez;
};

void kenBurnsFrame(Canvas& c, double x, double y, double z, Colour colour)
{
    const double w = 44 * (1 - z / 0.55), h = w * 3 / 4;
    const double cx = 24 - 0.5 * x * 44, cy = 24 + y * 33;
    c.frame(static_cast<int>(cx - w / 2 + 0.5), static_cast<int>(cy - h / 2 + 0.5), static_cast<int>(w + 0.5),
            static_cast<int>(h + 0.5), colour);
}

Canvas kenBurns(const KenBurnsIcon& icon)
{
    Canvas c(48, 48);
    c.verticalGradient(2, 7, 44, 34, Colour{150, 190, 230, 255}, Colour{90, 150, 90, 255});
    kenBurnsFrame(c, icon.sx, icon.sy, icon.sz, Colour{0, 200, 0, 255});
    kenBurnsFrame(c, icon.ex, icon.ey, icon.ez, Colour{220, 0, 0, 255});
    return c;
}

// A sheet with a star: the user's own template.
Canvas kenBurnsUserTemplate()
{
    Canvas c(48, 48);
    c.fill(6, 4, 36, 40, kPaper);
    c.frame(6, 4, 36, 40, kInk);
    c.frame(12, 12, 24, 18, Colour{0, 200, 0, 255});
    c.frame(18, 16, 12, 9, Colour{220, 0, 0, 255});
    c.smoothDisc(36, 38, 6, kBlue);
    return c;
}

// Two nested frames: the motion settings.
Canvas kenBurnsSettings()
{
    Canvas c(32, 32);
    c.fill(1, 5, 30, 22, kPaper);
    c.frame(1, 5, 30, 22, kInk);
    c.frame(4, 8, 24, 16, Colour{0, 200, 0, 255});
    c.frame(11, 13, 10, 7, Colour{220, 0, 0, 255});
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_production_art <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    auto save = [&](const Canvas& canvas, const std::string& name) {
        return art::saveInto(canvas, folder, name, "make_production_art");
    };
    // The motions of kenburns_effects.xml; the zoom in from a corner goes on to the next step of zoom.
    constexpr double X = 0.1, Y = 0.1, Z = 0.15, Z2 = 0.25;
    const KenBurnsIcon motions[] = {
        {"zoomin_lowerright", -X, Y, Z, 0, 0, Z2},   {"zoomout_lowerright", -X, Y, Z, 0, 0, 0},
        {"zoomin_to_lowerright", 0, 0, 0, -X, Y, Z}, {"zoomout_bottom", 0, Y, Z, 0, 0, 0},
        {"zoomout_lowerleft", X, Y, Z, 0, 0, 0},     {"zoomout_right", -X, 0, Z, 0, 0, 0},
        {"zoomout_centre", 0, 0, Z, 0, 0, 0},        {"zoomout_left", X, 0, Z, 0, 0, 0},
        {"zoomout_upperright", -X, -Y, Z, 0, 0, 0},  {"zoomout_top", 0, -Y, Z, 0, 0, 0},
        {"zoomout_upperleft", X, -Y, Z, 0, 0, 0},    {"zoomin_upperleft", 0, 0, 0, X, -Y, Z},
        {"zoomin_top", 0, 0, 0, 0, -Y, Z},           {"zoomin_upperright", 0, 0, 0, -X, -Y, Z},
        {"zoomin_left", 0, 0, 0, X, 0, Z},           {"zoomin_centre", 0, 0, 0, 0, 0, Z},
        {"zoomin_right", 0, 0, 0, -X, 0, Z},         {"zoomin_lowerleft", 0, 0, 0, X, Y, Z},
        {"zoomin_bottom", 0, 0, 0, 0, Y, Z},         {"pan_lefttoright", X, 0, Z, -X, 0, Z},
        {"pan_righttoleft", -X, 0, Z, X, 0, Z},      {"pan_toptobottom", 0, -Y, Z, 0, Y, Z},
        {"pan_bottomtotop", 0, Y, Z, 0, -Y, Z},
    };
    bool ok = save(selectFileOrder(), "32x32_selectfileorder.png");
    for (const KenBurnsIcon& motion : motions)
        ok = save(kenBurns(motion), std::string("48x48_kenburns_") + motion.name + ".png") && ok;
    ok = save(kenBurnsUserTemplate(), "48x48_kenburns_usertemplate.png") && ok;
    ok = save(kenBurnsSettings(), "32x32_kenburns_settings.png") && ok;
    return ok ? 0 : 1;
}
