// Draws the application skin's pictures, its icon and busy animations, and the problem report's
// logo at build time.
//
//   make_shell_art <skin folder> <misc folder>
//
// The animations are zip archives of numbered PNG frames, stored without compression.
#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas.h"
#include "frame_archive.h"

namespace {

using art::Canvas;
using art::Colour;
using art::kClear;
using art::mix;

// Builds each picture from simple shapes on a Canvas, then saves it as a file or as one frame of
// an animation archive. The drawing functions return a finished canvas, except the emblem, which
// is painted onto a canvas that already has its ground. Later shapes cover earlier ones, so the
// order of calls decides what seems to lie in front. main collects animation frames in one vector
// and hands it to writeAnimation. A failed save doesn't end the run, but it turns the exit status
// into 1.
constexpr Colour kSlate{153, 162, 171, 255};
constexpr Colour kLight{238, 239, 241, 255};
constexpr Colour kDark{60, 60, 60, 255};
constexpr Colour kNight{24, 26, 30, 255};
constexpr Colour kGreen{114, 190, 84, 255};
constexpr Colour kWhite{255, 255, 255, 255};
constexpr Colour kAmber{240, 180, 60, 255};
constexpr Colour kSky{96, 150, 210, 255};

// A zip archive of the frames "1.png", "2.png", ... stored as they are.
bool writeAnimation(const std::string& path, const std::vector<Canvas>& frames)
{
    // Splits at the last slash, so "out/skin/burndone.anm" becomes the folder "out/skin" and the
    // name "burndone.anm". The path must contain a slash, which main ensures by adding one to the
    // skin folder.
    const std::size_t slash = path.rfind('/');
    return art::saveFrameArchive(frames, path.substr(0, slash), path.substr(slash + 1), "make_shell_art");
}

// A strip of film frames on a dark ground, the program's emblem.
void emblem(Canvas& c, int x, int y, int size)
{
    c.rounded(x, y, size, size, size / 6, kNight);
    // Four cells of 3/16 of the size follow a margin of 1/8, which centres the row of holes. For
    // size 48 the cells are 9 wide and the 4-pixel holes start at 8, 17, 26 and 35. The max keeps
    // a hole visible below size 10.
    const int hole = std::max(1, size / 10);
    for (int i = 0; i < 4; ++i) {
        const int hx = x + size / 8 + i * (size * 3 / 16) + (size * 3 / 16 - hole) / 2;
        c.fill(hx, y + size / 12, hole, hole, kLight);
        c.fill(hx, y + size - size / 12 - hole, hole, hole, kLight);
    }
    c.fill(x + size / 6, y + size / 4, size * 2 / 3, size / 2, kSky);
    c.triangle(x + size / 6, y + size * 3 / 4, x + size * 0.4, y + size * 0.42, x + size * 0.62, y + size * 3 / 4,
               kGreen);
    c.disc(x + size * 0.66, y + size * 0.38, size / 12.0 + 0.5, kAmber);
}

// Big picture with a gradient, the emblem and a light band; text is drawn by the windows.
Canvas banner(int w, int h)
{
    Canvas c(w, h);
    c.verticalGradient(0, 0, w, h, kSlate, kDark);
    c.fill(0, h * 2 / 3, w, std::max(2, h / 40), mix(kSlate, kWhite, 0.5));
    // The emblem takes a third of the shorter side and is centred in the height above the light
    // band: at 480 by 300 the band starts at row 200 and the emblem, 100 wide, at row 50.
    const int size = std::min(w, h) / 3;
    emblem(c, w / 12, (h * 2 / 3 - size) / 2, size);
    c.frame(0, 0, w, h, kNight);
    return c;
}

// Perforated band of the film strip.
Canvas perforation(int w, int h, bool top)
{
    Canvas c(w, h, kNight);
    const int hole = std::max(2, h / 2);
    // Only whole holes are drawn, two hole widths apart. At 64 by 8 they start at 3, 11 and so on
    // to 59; the next would be 67, which is 3 in a second copy alongside, so the spacing carries
    // on across the seam.
    for (int x = 3; x + hole <= w; x += hole * 2)
        c.rounded(x, (h - hole) / 2, hole, hole, 1, kLight);
    // The dark line is on the side facing the frames: the last row of the upper band, the first
    // row of the lower one.
    c.fill(0, top ? h - 1 : 0, w, 1, kDark);
    return c;
}

Canvas stripMiddle(int w, int h)
{
    Canvas c(w, h, kNight);
    c.fill(1, 1, w - 2, h - 2, mix(kNight, kSlate, 0.35));
    return c;
}

// The end pieces: a closed edge on the left or the right; marks add a green line.
Canvas stripEnd(int h, bool left, bool mark, bool band, bool top)
{
    const int w = 6;
    Canvas c(w, h, kNight);
    if (band) {
        const int hole = std::max(2, h / 2);
        // The hole leaves room for the edge and the mark. On the left the edge is column 0, the
        // mark column 1 and the hole columns 2 to 4; on the right these are 5, 4 and 1 to 3.
        c.fill(left ? 2 : 1, (h - hole) / 2, 3, hole, kLight);
        c.fill(0, top ? h - 1 : 0, w, 1, kDark);
    }
    c.fill(left ? 0 : w - 1, 0, 1, h, kDark);
    if (mark)
        c.fill(left ? 1 : w - 2, 0, 1, h, kGreen);
    return c;
}

// A folder with a sheet rising out of it (open) or an arrow rising (upload).
Canvas fileFrame(int size, int frame, int frames, bool upload)
{
    Canvas c(size, size);
    const double t = double(frame) / frames;
    c.rounded(size / 8, size * 3 / 8, size * 3 / 4, size / 2, 3, kSlate);
    c.fill(size / 8, size * 5 / 16, size / 3, size / 8, kSlate);
    const int rise = static_cast<int>(std::lround(t * size / 4));
    if (upload) {
        // tip is the height where the arrowhead meets the shaft; the point itself lies size / 6
        // higher.
        const double tip = size * 0.55 - rise;
        c.triangle(size / 2.0, tip - size / 6.0, size / 2.0 - size / 6.0, tip, size / 2.0 + size / 6.0, tip, kGreen);
        c.fill(size / 2 - size / 16, static_cast<int>(tip), size / 8, size / 5, kGreen);
    } else {
        c.fill(size / 4, size / 4 - rise + size / 8, size / 2, size / 3, kWhite);
        c.frame(size / 4, size / 4 - rise + size / 8, size / 2, size / 3, kDark);
    }
    // The folder's front goes on last, to hide whatever part of the sheet or arrow is still behind
    // it.
    c.rounded(size / 8, size / 2, size * 3 / 4, size * 3 / 8, 3, mix(kSlate, kDark, 0.3));
    return c;
}

// A disc sliding into a drive.
Canvas discFrame(int size, int frame, int frames)
{
    Canvas c(size, size);
    const double t = double(frame) / frames;
    // Half a sine wave moves the disc down and up again: for size 120 the centre is at 45.6 in
    // frame 0, 75.6 in frame 6 and 53.4 in frame 11. t = 1 would give frame 0 again, so stopping
    // short of it avoids a doubled picture when the frames repeat.
    const double cx = size / 2.0, cy = size * (0.38 + 0.25 * std::sin(M_PI * t));
    c.disc(cx, cy, size * 0.3, mix(kLight, kSky, 0.25));
    c.ring(cx, cy, size * 0.3, size * 0.28, kSlate);
    c.disc(cx, cy, size * 0.07, kClear);
    c.ring(cx, cy, size * 0.09, size * 0.07, kSlate);
    c.rounded(size / 10, size * 7 / 10, size * 4 / 5, size / 5, 4, kDark);
    c.fill(size / 5, size * 7 / 10 + size / 14, size * 3 / 5, 2, kNight);
    c.disc(size * 0.8, size * 0.8, size / 30.0 + 0.5, frame % 4 < 2 ? kGreen : kDark);
    return c;
}

// A written disc under a mark that pulses in: a tick when burning succeeded, a cross when it failed.
Canvas burnResultFrame(int size, int frame, int frames, bool done)
{
    Canvas c(size, size);
    // frame + 1 lets the last frame reach full size: with six frames t runs from about 0.58 to 1,
    // and r at size 120 from 15.4 to 26.4.
    const double cx = size / 2.0, cy = size * 0.45, t = 0.5 + 0.5 * double(frame + 1) / frames;
    c.disc(cx, cy, size * 0.3, mix(kLight, kSky, 0.25));
    c.ring(cx, cy, size * 0.3, size * 0.28, kSlate);
    c.disc(cx, cy, size * 0.07, kClear);
    const Colour mark = done ? kGreen : Colour{200, 40, 40, 255};
    const double r = size * 0.22 * t;
    for (double w = -2.5; w <= 2.5; w += 0.5) {
        if (done) {
            c.line(cx - r, cy + w, cx - r / 3, cy + r / 1.5 + w, mark);
            c.line(cx - r / 3, cy + r / 1.5 + w, cx + r, cy - r / 1.5 + w, mark);
        } else {
            c.line(cx - r + w, cy - r, cx + r + w, cy + r, mark);
            c.line(cx + r + w, cy - r, cx - r + w, cy + r, mark);
        }
    }
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_shell_art <skin folder> <misc folder>\n");
        return 2;
    }
    FreeImage_Initialise(FALSE);
    const std::string skin = std::string(argv[1]) + "/", misc = std::string(argv[2]) + "/";
    // Results are joined with &=, because && would skip the drawing and saving on its right once
    // ok is false.
    bool ok = true;

    ok &= banner(480, 300).save(skin + "splash.png");
    ok &= banner(420, 160).save(skin + "aboutdialog.png");
    {
        Canvas c(420, 64);
        c.verticalGradient(0, 0, 420, 64, kSlate, mix(kSlate, kDark, 0.5));
        emblem(c, 12, 8, 48);
        ok &= c.save(skin + "SelectLanguageTitle.png");
    }
    {
        Canvas c(32, 32);
        c.disc(16, 16, 12, kSlate);
        for (int i = 0; i < 8; ++i) {
            const double a = 2 * M_PI * i / 8;
            c.disc(16 + 12 * std::cos(a), 16 + 12 * std::sin(a), 3.2, kSlate);
        }
        // Has to follow the body and teeth, which would otherwise paint over the hole; the ring
        // then covers the cut edge.
        c.disc(16, 16, 5, kClear);
        c.ring(16, 16, 5.5, 4.5, kDark);
        ok &= c.save(skin + "32x32_movieeditor_settings.png");
    }
    {
        Canvas c(160, 120);
        c.verticalGradient(0, 0, 160, 120, kLight, kSlate);
        c.frame(0, 0, 160, 120, kSlate);
        ok &= c.save(skin + "theme_thumb_background.png");
    }
    {
        Canvas c(160, 128);
        c.rounded(0, 0, 160, 108, 6, kDark);
        c.fill(8, 8, 144, 92, kNight);
        c.fill(70, 108, 20, 10, kDark);
        c.rounded(44, 118, 72, 10, 3, kDark);
        ok &= c.save(skin + "monitor.png");
    }

    // The film strip: perforated bands above and below, a tall or a short frame area between.
    const int stripWidth = 64, band = 8, middle = 48, small = 24;
    ok &= perforation(stripWidth, band, true).save(skin + "strip_movie_top.png");
    ok &= perforation(stripWidth, band, false).save(skin + "strip_movie_bottom.png");
    ok &= stripMiddle(stripWidth, middle).save(skin + "strip_movie_middle.png");
    ok &= stripMiddle(stripWidth, small).save(skin + "strip_movie_middle_small.png");
    for (const bool left : {true, false})
        for (const bool mark : {false, true}) {
            const std::string prefix =
                std::string("strip_movie_") + (left ? "left" : "right") + "_end" + (mark ? "_mark" : "");
            ok &= stripEnd(band, left, mark, true, true).save(skin + prefix + "_top.png");
            ok &= stripEnd(middle, left, mark, false, false).save(skin + prefix + "_middle.png");
            ok &= stripEnd(small, left, mark, false, false).save(skin + prefix + "_middle_small.png");
            ok &= stripEnd(band, left, mark, true, false).save(skin + prefix + "_bottom.png");
        }

    {
        Canvas c(16, 16);
        emblem(c, 0, 0, 16);
        ok &= c.save(skin + "lumetta2013.ico", FIF_ICO);
    }

    std::vector<Canvas> frames;
    for (int i = 0; i < 12; ++i)
        frames.push_back(fileFrame(48, i, 12, false));
    ok &= writeAnimation(skin + "fileopenanimation.anm", frames);
    // The vector is reused, so without this the next archive would also hold the frames of the
    // previous one.
    frames.clear();
    for (int i = 0; i < 12; ++i)
        frames.push_back(fileFrame(48, i, 12, true));
    ok &= writeAnimation(skin + "fileuploadanimation.anm", frames);
    frames.clear();
    for (int i = 0; i < 12; ++i)
        frames.push_back(discFrame(120, i, 12));
    ok &= writeAnimation(skin + "insert_disc.anm", frames);
    for (const bool done : {true, false}) {
        frames.clear();
        for (int i = 0; i < 6; ++i)
            frames.push_back(burnResultFrame(120, i, 6, done));
        ok &= writeAnimation(skin + (done ? "burndone.anm" : "burnfailed.anm"), frames);
    }

    {
        Canvas c(200, 56);
        emblem(c, 4, 4, 48);
        c.fill(64, 14, 128, 6, kDark);
        c.fill(64, 28, 96, 4, kSlate);
        c.fill(64, 38, 112, 4, kSlate);
        ok &= c.save(misc + "tarvolenLogo.png");
    }

    FreeImage_DeInitialise();
    return ok ? 0 : 1;
}
