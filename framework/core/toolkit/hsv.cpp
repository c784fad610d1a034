/*
 * Converts colours between 8-bit red, green and blue and fractional hue, saturation and value.
 * Both ways divide the hue circle by which channel is largest, and neither keeps any state.
 */
#include "framework/core/toolkit/hsv.h"

#include <algorithm>

namespace graphics {

bool RgbToHsv(std::uint8_t red, std::uint8_t green, std::uint8_t blue, double& hue, double& saturation,
              double& value)
{
    const double r = red / 255.0;
    const double g = green / 255.0;
    const double b = blue / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    value = max;
    // A grey has no hue, and leaving here also keeps black from dividing by a max of 0.
    if (delta == 0) {
        hue = 0;
        saturation = 0;
        return true;
    }
    saturation = delta / max;
    const double dr = ((max - r) / 6 + delta / 2) / delta;
    const double dg = ((max - g) / 6 + delta / 2) / delta;
    const double db = ((max - b) / 6 + delta / 2) / delta;
    if (r == max)
        hue = db - dg;
    else if (g == max)
        hue = 1.0 / 3 + dr - db;
    else
        hue = 2.0 / 3 + dg - dr;
    // Magenta (255, 0, 255) gives db - dg = 1/2 - 2/3 = -1/6, which wraps to 5/6.
    if (hue < 0)
        hue += 1;
    if (hue > 1)
        hue -= 1;
    return true;
}

void HsvToRgb(double hue, double saturation, double value, std::uint8_t& red, std::uint8_t& green,
              std::uint8_t& blue)
{
    // Truncates rather than rounds: 0.5 gives 127.
    const auto toByte = [](double v) { return static_cast<std::uint8_t>(v * 255); };
    if (saturation == 0) {
        red = green = blue = toByte(value);
        return;
    }
    double x = hue * 6;
    // Hue 1 is hue 0 again; left at 6, full red would fall to the default case and come out
    // magenta.
    if (x == 6)
        x = 0;
    const int i = static_cast<int>(x);
    const double f = x - i;
    const double p = value * (1 - saturation);
    const double q = value * (1 - saturation * f);
    const double t = value * (1 - saturation * (1 - f));
    double r, g, b;
    switch (i) {
    case 0: r = value, g = t, b = p; break;
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = t; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = t, g = p, b = value; break;
    default: r = value, g = p, b = q; break;
    }
    red = toByte(r);
    green = toByte(g);
    blue = toByte(b);
}

} // namespace graphics
