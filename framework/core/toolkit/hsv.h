#pragma once
// Hue, saturation and value as fractions 0..1 against 8-bit red, green and blue.
#include <cstdint>

namespace graphics {

// Always true; the result keeps the shape callers test for a failed conversion.
bool RgbToHsv(std::uint8_t red, std::uint8_t green, std::uint8_t blue, double& hue, double& saturation,
              double& value);
void HsvToRgb(double hue, double saturation, double value, std::uint8_t& red, std::uint8_t& green,
              std::uint8_t& blue);

} // namespace graphics
