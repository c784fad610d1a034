/*
 * Copies the engine's pixels row by row into an image created black, so what the copy does not
 * reach stays black.
 */
#include "render/enginelink/kestrel_image.h"

#include <algorithm>
#include <cstddef>

namespace med {

CWXKestrelImage::CWXKestrelImage(const KestrelImage* picture, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0 || !Create(width, height, true))
        return;
    if (!picture || !picture->bgra || picture->stride <= 0)
        return;
    const std::int32_t w = std::min(width, picture->width);
    const std::int32_t h = std::min(height, picture->height);
    unsigned char* rgb = GetData();
    for (std::int32_t y = 0; y < h; ++y) {
        // Rows are found by the stride, which may exceed 4 x width: with a stride of 400, row 2
        // starts at byte 800.
        const std::uint8_t* row = picture->bgra + static_cast<std::ptrdiff_t>(y) * picture->stride;
        unsigned char* out = rgb + static_cast<std::size_t>(y) * width * 3;
        for (std::int32_t x = 0; x < w; ++x) {
            out[3 * x] = row[4 * x + 2];
            out[3 * x + 1] = row[4 * x + 1];
            out[3 * x + 2] = row[4 * x];
        }
    }
}

} // namespace med
