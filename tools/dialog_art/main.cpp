// Draws the common dialogs' art at build time.
//
//   make_dialog_art pictures <source file>   the about box's date pictures, as C++ arrays
//   make_dialog_art flags <folder>           the flag tiles of the language choice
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

// Runs in one of two modes chosen by the first argument. In "pictures" mode four canvases of this
// size are drawn and printed as byte arrays into a C++ source file, together with a function that
// finds the array for a month and day. In "flags" mode two small tiles are drawn and saved as PNG
// files through FreeImage, which main starts and stops around that work. Both paths return a bool
// that main turns into the exit code.
constexpr int kWidth = 150;
constexpr int kHeight = 73;

// 2 January: fireworks over the night.
Canvas fireworks()
{
    Canvas c(kWidth, kHeight, Colour{0, 0, 0, 255});
    c.verticalGradient(Colour{12, 16, 48, 255}, Colour{40, 30, 80, 255});
    const struct
    {
        double x, y, r;
        Colour colour;
    } bursts[] = {
        {35, 28, 18, {250, 210, 80, 255}}, {80, 20, 14, {240, 90, 120, 255}}, {118, 34, 20, {110, 220, 250, 255}}};
    for (const auto& b : bursts)
        for (int ray = 0; ray < 16; ++ray) {
            // Sixteen rays stand 22.5 degrees apart. Each starts at 30 percent of the radius, so a
            // burst of radius 18 keeps its inner 5.4 pixels dark.
            const double a = ray * 3.14159265358979 / 8;
            c.line(b.x + std::cos(a) * b.r * 0.3, b.y + std::sin(a) * b.r * 0.3, b.x + std::cos(a) * b.r,
                   b.y + std::sin(a) * b.r, b.colour);
        }
    return c;
}

// 16 February: hearts.
Canvas hearts()
{
    Canvas c(kWidth, kHeight, Colour{255, 240, 244, 255});
    c.heart(45, 38, 18, Colour{210, 40, 70, 255});
    c.heart(95, 30, 13, Colour{240, 110, 140, 255});
    c.heart(125, 50, 9, Colour{190, 30, 60, 255});
    return c;
}

// 9 March: a meadow of flowers.
Canvas flowers()
{
    Canvas c(kWidth, kHeight, Colour{0, 0, 0, 255});
    c.verticalGradient(Colour{170, 215, 250, 255}, Colour{225, 240, 250, 255});
    c.fill(0, 55, kWidth, 18, Colour{90, 170, 70, 255});
    const Colour petals[] = {{250, 200, 40, 255}, {235, 90, 150, 255}, {250, 250, 250, 255}, {150, 110, 230, 255}};
    for (int i = 0; i < 6; ++i) {
        // Flowers stand at x 15 to 135 in steps of 24, with heads alternating between y 38 and 44.
        // The stalk ends at 60, inside the meadow that begins at 55.
        const double x = 15 + i * 24, y = 38 + (i % 2) * 6;
        c.line(x, y, x, 60, Colour{50, 130, 50, 255});
        for (int p = 0; p < 5; ++p) {
            const double a = p * 2 * 3.14159265358979 / 5;
            // Four colours serve six flowers, so the last two repeat the first two.
            c.disc(x + std::cos(a) * 5, y + std::sin(a) * 5, 4, petals[i % 4]);
        }
        // Drawn after the petals, which would otherwise cover the middle.
        c.disc(x, y, 3, Colour{240, 160, 30, 255});
    }
    return c;
}

// 28 August: the sun over the sea.
Canvas summer()
{
    Canvas c(kWidth, kHeight, Colour{0, 0, 0, 255});
    c.verticalGradient(Colour{250, 180, 90, 255}, Colour{250, 230, 170, 255});
    c.disc(75, 48, 22, Colour{250, 120, 40, 255});
    // The sea is painted over the sun's lower half, so the sun seems to set. Blue rises by 3 a row
    // from 140 to 212 at y 72; a taller picture must keep this sum within 255.
    for (int y = 48; y < kHeight; ++y)
        c.fill(0, y, kWidth, 1, Colour{40, 90, static_cast<std::uint8_t>(140 + (y - 48) * 3), 255});
    for (int y = 52; y < kHeight; y += 5)
        c.line(55 + (y % 3) * 3, y, 95 - (y % 3) * 3, y, Colour{250, 160, 80, 255});
    return c;
}

// Writes a complete source file: arrays in an unnamed namespace, then the one function that gives
// them out. Changing its signature means changing the included header as well.
bool writePictures(const char* path)
{
    FILE* out = std::fopen(path, "w");
    if (!out)
        return false;
    std::fprintf(out, "// Drawn by make_dialog_art at build time.\n#include \"app/core/dialogs/date_pictures.h\"\n\n"
                      "namespace common::dialog::wx {\n\nnamespace {\n\n");
    // One table feeds both the arrays and the date tests, so a new picture needs just one more row
    // here. The names must be distinct C++ identifiers.
    const struct
    {
        const char* name;
        int month, day;
        Canvas canvas;
    } pictures[] = {{"kJanuary2", 1, 2, fireworks()},
                    {"kFebruary16", 2, 16, hearts()},
                    {"kMarch9", 3, 9, flowers()},
                    {"kAugust28", 8, 28, summer()}};
    for (const auto& picture : pictures) {
        std::fprintf(out, "const unsigned char %s[] = {", picture.name);
        int column = 0;
        for (const Colour& p : picture.canvas.pixels()) {
            // Breaks the line before pixels 0, 8, 16 and so on. The comma after the last value is
            // allowed in an initialiser.
            if (column++ % 8 == 0)
                std::fprintf(out, "\n   ");
            std::fprintf(out, " %u,%u,%u,%u,", p.r, p.g, p.b, p.a);
        }
        std::fprintf(out, "\n};\n\n");
    }
    std::fprintf(out, "} // namespace\n\nconst unsigned char* datePicturePixels(int month, int day)\n{\n");
    for (const auto& picture : pictures)
        std::fprintf(out, "    if (month == %d && day == %d)\n        return %s;\n", picture.month, picture.day,
                     picture.name);
    // A date without a picture yields a null pointer, which callers of the generated function must
    // expect.
    std::fprintf(out, "    return nullptr;\n}\n\n} // namespace common::dialog::wx\n");
    return std::fclose(out) == 0;
}

// Copies a canvas into a 32-bit FreeImage bitmap and saves that; the bitmap is released whether or
// not saving worked.
bool savePng(const Canvas& canvas, const std::string& path)
{
    FIBITMAP* bitmap = FreeImage_Allocate(canvas.w(), canvas.h(), 32);
    if (!bitmap)
        return false;
    for (int y = 0; y < canvas.h(); ++y) {
        // FreeImage counts scan lines from the bottom, so canvas row 0 goes to the last line;
        // without the flip the picture would stand on its head.
        BYTE* line = FreeImage_GetScanLine(bitmap, canvas.h() - 1 - y);
        for (int x = 0; x < canvas.w(); ++x) {
            const Colour p = canvas.at(x, y);
            // The channel offsets come from FreeImage because the byte order within a pixel
            // depends on the platform.
            line[x * 4 + FI_RGBA_RED] = p.r;
            line[x * 4 + FI_RGBA_GREEN] = p.g;
            line[x * 4 + FI_RGBA_BLUE] = p.b;
            line[x * 4 + FI_RGBA_ALPHA] = p.a;
        }
    }
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), PNG_DEFAULT);
    FreeImage_Unload(bitmap);
    return saved;
}

bool writeFlags(const std::string& folder)
{
    // 16 x 16 tiles with a transparent rim, as the language list's image list expects.
    Canvas unknown(16, 16, Colour{0, 0, 0, 0});
    // The darker block shows as a one pixel border around the lighter one laid on it; the last two
    // fills form an exclamation mark.
    unknown.fill(1, 3, 14, 10, Colour{120, 120, 120, 255});
    unknown.fill(2, 4, 12, 8, Colour{210, 210, 210, 255});
    unknown.fill(7, 5, 2, 4, Colour{90, 90, 90, 255});
    unknown.fill(7, 10, 2, 1, Colour{90, 90, 90, 255});

    // Stripes and a canton, in the colours of the United States flag.
    Canvas english(16, 16, Colour{0, 0, 0, 0});
    // Five stripes of two rows fill y 3 to 12, red first and last. The canton follows, as it has
    // to cover the left end of the upper three.
    for (int stripe = 0; stripe < 5; ++stripe)
        english.fill(1, 3 + stripe * 2, 14, 2, stripe % 2 ? Colour{250, 250, 250, 255} : Colour{190, 30, 45, 255});
    english.fill(1, 3, 7, 6, Colour{40, 55, 120, 255});
    // Puts six dots on the canton, at x 2, 4 and 6 in rows 4 and 6.
    for (int y = 4; y < 8; y += 2)
        for (int x = 2; x < 7; x += 2)
            english.put(x, y, Colour{250, 250, 250, 255});
    // A failure on the first tile skips the second.
    return savePng(unknown, folder + "/unknown.png") && savePng(english, folder + "/en-US.png");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_dialog_art pictures <source file> | flags <folder>\n");
        return 2;
    }
    const std::string mode = argv[1];
    // Stays false for a mode that matches neither name, so the tool then ends with 1; a wrong
    // argument count ends with 2.
    bool done = false;
    if (mode == "pictures") {
        done = writePictures(argv[2]);
    } else if (mode == "flags") {
        FreeImage_Initialise();
        done = writeFlags(argv[2]);
        FreeImage_DeInitialise();
    }
    if (!done)
        std::fprintf(stderr, "make_dialog_art: cannot write %s\n", argv[2]);
    return done ? 0 : 1;
}
