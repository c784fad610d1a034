#pragma once
// Box-average scaling of 32-bit pictures into a rectangle of another 32-bit picture.
#include <cstdint>

namespace graphics {

// Every destination pixel is the area-weighted mean of the source pixels it covers, per byte
// channel. Strides are in bytes; pixels of the destination outside the rectangle stay as they are.
void BoxDownsampleRows(const std::uint8_t* source, int sourceWidth, int sourceHeight, int sourceStride,
                       std::uint8_t* destination, int x, int y, int width, int height, int destinationStride);

} // namespace graphics
