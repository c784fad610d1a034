// Draws the background template of the application skin at build time: grey, white in the first row and black
// in the last, each row r(y) = round(255 * (1 - y / (h - 1))). The editors tint it; the renderer uses the same rows.
//
//   make_skin_gradient <gradient.png>
#include <FreeImage.h>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_skin_gradient <gradient.png>\n");
        return 2;
    }
    constexpr int kWidth = 16;
    constexpr int kHeight = 256;
    FreeImage_Initialise(FALSE);
    FIBITMAP* bitmap = FreeImage_Allocate(kWidth, kHeight, 24);
    if (!bitmap)
        return 1;
    for (int y = 0; y < kHeight; ++y) {
        const auto value = static_cast<BYTE>(std::lround(255.0 * (1.0 - static_cast<double>(y) / (kHeight - 1))));
        // FreeImage keeps the bottom row first.
        BYTE* row = FreeImage_GetScanLine(bitmap, kHeight - 1 - y);
        for (int x = 0; x < kWidth; ++x) {
            row[x * 3 + FI_RGBA_RED] = value;
            row[x * 3 + FI_RGBA_GREEN] = value;
            row[x * 3 + FI_RGBA_BLUE] = value;
        }
    }
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, argv[1], 0);
    FreeImage_Unload(bitmap);
    FreeImage_DeInitialise();
    if (!saved) {
        std::fprintf(stderr, "make_skin_gradient: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
