// Draws the finished-production dialog's picture buttons (normal, hover and pressed) and the disc
// status dialog's phase animations at build time.
//
//   make_finished_dialog_art <skin folder>
#include <FreeImage.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "canvas.h"
#include "frame_archive.h"

namespace {

using art::Canvas;
using art::Colour;
using art::mix;

// Paints two kinds of art into one folder. For the buttons, saveButton calls a drawing function
// three times with a different brightness and saves each result, while the drawing functions pass
// their colours through lit to follow that brightness. For the animations, a plain disc is drawn
// afresh for each frame, marked by orbit or arc according to the frame's share of a turn, and the
// list goes to saveFrameArchive. Failures are gathered in a bool, so one bad file does not stop
// the rest.
constexpr const char* kTool = "make_finished_dialog_art";
constexpr double kPi = 3.14159265358979323846;

constexpr Colour kWhite{255, 255, 255, 255};
constexpr Colour kBlack{0, 0, 0, 255};
constexpr Colour kBlue{52, 118, 196, 255};
constexpr Colour kAmber{236, 176, 58, 255};
constexpr Colour kTeal{40, 160, 150, 255};
constexpr Colour kPaper{246, 246, 242, 255};
constexpr Colour kEdge{120, 126, 134, 255};
constexpr Colour kGreen{96, 178, 74, 255};
constexpr Colour kSilver{196, 202, 210, 255};
constexpr Colour kGrey{150, 154, 160, 255};
constexpr Colour kRed{210, 70, 50, 255};

// The three states of a picture button: the hover picture is lighter, the pressed one darker and one
// pixel lower.
bool saveButton(const std::string& folder, const std::string& name, const std::function<void(Canvas&, double)>& draw)
{
    bool ok = true;
    struct State
    {
        const char* suffix;
        double light;
        int shift;
    };
    // A negative light darkens; the last number is the shift down in pixels.
    for (const State& state : {State{"", 0.0, 0}, State{"_hover", 0.25, 0}, State{"_pressed", -0.2, 1}}) {
        Canvas c(72, 72);
        draw(c, state.light);
        if (state.shift) {
            // A second canvas is needed: copying downwards within one would spread row 0 over all
            // the rows below. The bottom row falls off the edge.
            Canvas moved(72, 72);
            for (int y = 0; y + state.shift < 72; ++y)
                for (int x = 0; x < 72; ++x)
                    moved.put(x, y + state.shift, c.at(x, y));
            c = moved;
        }
        // The save stands left of the && so that it still runs after an earlier failure; the same
        // order is used for the calls further down.
        ok = art::saveInto(c, folder, name + state.suffix + ".png", kTool) && ok;
    }
    return ok;
}

// The sign picks white or black and the size is the share mixed in: 0.25 goes a quarter towards
// white, -0.2 a fifth towards black.
Colour lit(Colour c, double light)
{
    return light >= 0 ? mix(c, kWhite, light) : mix(c, kBlack, -light);
}

void playPicture(Canvas& c, double light)
{
    c.smoothDisc(36, 36, 32, lit(kBlue, light));
    // The corners average to about (36, 36), which centres the triangle's weight on the disc. Its
    // white bypasses lit and stays the same in all three states.
    c.triangle(27, 20, 27, 52, 53, 36, kWhite);
}

void folderPicture(Canvas& c, double light)
{
    c.rounded(6, 14, 26, 12, 3, lit(mix(kAmber, kBlack, 0.15), light));
    // The body covers the lower part of the tab, so just the tab's top rows show.
    c.rounded(6, 20, 60, 40, 4, lit(kAmber, light));
    c.fill(10, 26, 52, 2, lit(mix(kAmber, kWhite, 0.4), light));
}

void webPicture(Canvas& c, double light)
{
    const Colour sea = lit(kTeal, light);
    c.smoothDisc(36, 36, 31, sea);
    // Derived from the already lit sea, so the grid follows the button's state without another
    // lit.
    const Colour line = mix(sea, kWhite, 0.7);
    c.ring(36, 36, 31, 29.5, line);
    c.line(5, 36, 67, 36, line);
    c.line(36, 5, 36, 67, line);
    // These rows lie 16 pixels from the centre, where the disc of radius 31 is about 26.5 wide to
    // each side; 10 to 62 just stays inside.
    for (const double y : {20.0, 52.0})
        c.line(10, y, 62, y, line);
    // The meridians as two narrow ellipses.
    for (int i = 0; i < 360; ++i) {
        // One degree moves the point by at most 0.54 pixels, so the curve has no gaps.
        const double a = i * kPi / 180;
        c.put(static_cast<int>(std::lround(36 + 14 * std::cos(a))),
              static_cast<int>(std::lround(36 + 31 * std::sin(a))), line);
    }
}

void pagePicture(Canvas& c, double light)
{
    c.fill(14, 6, 44, 60, lit(kEdge, light));
    c.fill(16, 8, 40, 56, lit(kPaper, light));
    // The text lines stop at y 30 because the badges of both project pictures begin at y 38.
    for (int y = 18; y <= 30; y += 6)
        c.fill(22, y, 28, 2, lit(kSilver, light));
}

void newProjectPicture(Canvas& c, double light)
{
    pagePicture(c, light);
    c.smoothDisc(52, 52, 14, lit(kGreen, light));
    c.fill(45, 50, 14, 4, kWhite);
    c.fill(50, 45, 4, 14, kWhite);
}

void openProjectPicture(Canvas& c, double light)
{
    pagePicture(c, light);
    c.smoothDisc(52, 52, 14, lit(kBlue, light));
    c.triangle(44, 54, 60, 54, 52, 43, kWhite);
    // Overlaps the arrow head's base by a row so that no gap shows between head and shaft.
    c.fill(49, 53, 6, 7, kWhite);
}

// A disc seen from above on a clear ground, with a highlight that moves with the frame.
Canvas discFrame(int size, Colour rim, Colour face)
{
    Canvas c(size, size);
    const double centre = size / 2.0;
    // Each disc lies on the one before, so they must go from large to small. At size 120 the radii
    // are 54, 51.6, 14.4 and 7.2.
    c.smoothDisc(centre, centre, size * 0.45, rim);
    c.smoothDisc(centre, centre, size * 0.43, face);
    c.smoothDisc(centre, centre, size * 0.12, rim);
    c.smoothDisc(centre, centre, size * 0.06, art::kClear);
    return c;
}

// A point circling the disc's edge, at the frame's share of a turn.
void orbit(Canvas& c, double share, double radius, double dot, Colour colour)
{
    // The quarter turn taken off puts share 0 at the top. As y grows downwards, larger shares run
    // clockwise: 0.25 is at the right.
    const double centre = c.w() / 2.0, a = 2 * kPi * share - kPi / 2;
    c.smoothDisc(centre + radius * std::cos(a), centre + radius * std::sin(a), dot, colour);
}

// An arc of the ring between the radii, from the top clockwise over the share of a turn.
void arc(Canvas& c, double share, double outer, double inner, Colour colour)
{
    const double centre = c.w() / 2.0;
    for (int y = 0; y < c.h(); ++y)
        for (int x = 0; x < c.w(); ++x) {
            // Measures from the pixel's middle, hence the added half.
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre, d = std::hypot(dx, dy);
            // Swapping the arguments makes up zero and clockwise positive. The left half comes out
            // negative and is lifted by a full turn: straight left gives -0.25, then 0.75.
            double a = std::atan2(dx, -dy) / (2 * kPi);
            if (a < 0)
                a += 1;
            if (d <= outer && d >= inner && a <= share)
                c.put(x, y, colour);
        }
}

bool animations(const std::string& folder)
{
    const int size = 120, steps = 8;
    bool ok = true;
    std::vector<Canvas> frames;
    // At rest: a grey disc whose highlight breathes slowly.
    for (int i = 0; i < 4; ++i) {
        Canvas c = discFrame(size, kGrey, mix(kSilver, kWhite, 0.1 * i));
        frames.push_back(c);
    }
    ok = art::saveFrameArchive(frames, folder, "inactive.anm", kTool) && ok;
    // Emptied before each animation, because the archive numbers its entries by position in this
    // list.
    frames.clear();
    for (int i = 0; i < steps; ++i) {
        Canvas c = discFrame(size, kEdge, kSilver);
        // The last frame stands at 7/8, one step short of the start, so going back to the first
        // frame keeps the pace.
        orbit(c, double(i) / steps, size * 0.32, 7, kBlue);
        frames.push_back(c);
    }
    ok = art::saveFrameArchive(frames, folder, "preparing.anm", kTool) && ok;
    frames.clear();
    for (int i = 0; i < steps; ++i) {
        Canvas c = discFrame(size, kEdge, kSilver);
        // Counts from 1/8 to a full ring. The radii 50.4 and 19.2 keep the arc on the disc's face,
        // clear of rim and hub.
        arc(c, double(i + 1) / steps, size * 0.42, size * 0.16, kRed);
        frames.push_back(c);
    }
    ok = art::saveFrameArchive(frames, folder, "burn.anm", kTool) && ok;
    frames.clear();
    for (int i = 0; i < steps; ++i) {
        Canvas c = discFrame(size, kEdge, kSilver);
        // Runs the other way, from a full ring down to 1/8, so no frame is without an arc.
        arc(c, 1.0 - double(i) / steps, size * 0.42, size * 0.16, kAmber);
        frames.push_back(c);
    }
    ok = art::saveFrameArchive(frames, folder, "erase_disc.anm", kTool) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <skin folder>\n", kTool);
        return 2;
    }
    // FreeImage stays started until the last button and animation have been saved.
    FreeImage_Initialise();
    const std::string folder = argv[1];
    bool ok = true;
    ok = saveButton(folder, "72x72_finishedEncoding_play", playPicture) && ok;
    ok = saveButton(folder, "72x72_openfolder", folderPicture) && ok;
    ok = saveButton(folder, "72x72_openweb", webPicture) && ok;
    ok = saveButton(folder, "72x72_newProject", newProjectPicture) && ok;
    ok = saveButton(folder, "72x72_openProject", openProjectPicture) && ok;
    ok = animations(folder) && ok;
    FreeImage_DeInitialise();
    return ok ? 0 : 1;
}
