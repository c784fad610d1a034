#pragma once
// Bilinear resampling of 4-byte pixels in integer arithmetic, for drawing every displayed video frame: no
// allocation and no floating point. Each byte is blended on its own, so the channel order does not matter.
#include <cstddef>
#include <cstdint>

namespace kestrel {

// Scales the whole source into the destination rectangle at (destX, destY). Strides are in bytes; the source
// stride may be negative (rows stored bottom-up, pixels pointing at the top row) or 0. The source is at least
// 1 x 1 and both buffers hold their rectangles; a destination height of 0 or less writes nothing.
void scaleImageBilinear(const std::uint8_t* source, std::int32_t sourceWidth, std::int32_t sourceHeight,
                        std::int32_t sourceStride, std::uint8_t* dest, std::int32_t destX, std::int32_t destY,
                        std::int32_t destWidth, std::int32_t destHeight, std::int32_t destStride);

} // namespace kestrel

extern "C" {
// The same scaler for callers that bind by C name.
void kestrel_scaleImageBilinear(const std::uint8_t* source, std::int32_t sourceWidth, std::int32_t sourceHeight,
                                std::int32_t sourceStride, std::uint8_t* dest, std::int32_t destX, std::int32_t destY,
                                std::int32_t destWidth, std::int32_t destHeight, std::int32_t destStride);
}
