#pragma once
// A picture that shows which way it faces, and the side it faces in what a window or a file shows of it. Header
// only: the toolkit comes with the test program that includes it.
#include <cmath>
#include <cstddef>
#include <functional>

#include <wx/colour.h>
#include <wx/image.h>

namespace testsupport {

// Blue, with its upper half yellow: the yellow side is where the picture's top went. A view that crops or zooms it
// (a pan and zoom) still shows both halves around its middle.
inline wxImage arrowPicture(int width, int height)
{
    wxImage picture(width, height);
    picture.SetRGB(wxRect(0, 0, width, height), 0x20, 0x50, 0xC0);
    picture.SetRGB(wxRect(0, 0, width, height / 2), 0xF0, 0xE0, 0x20);
    return picture;
}

// The side the picture's top faces: 'u', 'r', 'd' or 'l', '?' when none is clear. The middle of the yellow pixels is
// measured against the middle of the blue ones; the small icons a window draws over the picture count for little.
inline char arrowSide(int width, int height, const std::function<wxColour(int, int)>& pixel)
{
    const auto blue = [](const wxColour& c) { return c.Blue() > 120 && c.Red() < 110 && c.Green() < 140; };
    const auto yellow = [](const wxColour& c) { return c.Red() > 150 && c.Green() > 140 && c.Blue() < 120; };
    double blueX = 0, blueY = 0, yellowX = 0, yellowY = 0;
    int blues = 0, yellows = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const wxColour c = pixel(x, y);
            if (blue(c)) {
                blueX += x;
                blueY += y;
                ++blues;
            } else if (yellow(c)) {
                yellowX += x;
                yellowY += y;
                ++yellows;
            }
        }
    // Both halves in sight, each a fair share of the picture.
    if (blues < 100 || yellows < 100 || blues > 4 * yellows || yellows > 4 * blues)
        return '?';
    const double dx = yellowX / yellows - blueX / blues;
    const double dy = yellowY / yellows - blueY / blues;
    if (std::abs(dx) > 3 * std::abs(dy))
        return dx > 0 ? 'r' : 'l';
    if (std::abs(dy) > 3 * std::abs(dx))
        return dy > 0 ? 'd' : 'u';
    return '?';
}

inline char arrowSide(const wxImage& image)
{
    if (!image.IsOk())
        return '?';
    return arrowSide(image.GetWidth(), image.GetHeight(), [&](int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    });
}

// The side in a decoded RGB picture, rows top down.
inline char arrowSide(int width, int height, const unsigned char* rgb)
{
    return arrowSide(width, height, [&](int x, int y) {
        const unsigned char* p = rgb + (static_cast<std::size_t>(y) * width + x) * 3;
        return wxColour(p[0], p[1], p[2]);
    });
}

} // namespace testsupport
