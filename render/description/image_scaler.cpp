/*
 * Maps the first and last source pixels onto the first and last destination pixels and blends the
 * output from four source neighbours. Positions are fixed-point numbers with 20 fraction bits:
 * stepFor gives the distance between two samples, and the scaling loops move whole pixels into the
 * pointers and keep the fraction as the blend weight.
 */
#include "render/description/image_scaler.h"

namespace kestrel {

namespace {

constexpr int kPositionBits = 20;
constexpr std::int64_t kFractionMask = (std::int64_t(1) << kPositionBits) - 1;
// Weights keep 7 bits of a position's fraction.
constexpr int kWeightShift = kPositionBits - 7;

// Steps are 64-bit: a source wider than 2048 pixels scaled down to 2 would overflow 32 bits.
std::int64_t stepFor(std::int32_t sourceSize, std::int32_t destSize)
{
    // A single destination pixel has no distance to a next one; step 0 keeps it on the first
    // source pixel and avoids dividing by zero.
    if (destSize <= 1)
        return 0;
    // Counts gaps, not pixels: 5 source pixels onto 3 give 4 / 2 = 2, so pixels 0, 2 and 4 are
    // sampled. Rounding down keeps the last sample from passing the source's last pixel.
    return (std::int64_t(sourceSize - 1) << kPositionBits) / (destSize - 1);
}

inline void blend(std::uint8_t* out, const std::uint8_t* b, const std::uint8_t* b1, const std::uint8_t* c,
                  const std::uint8_t* c1, std::int32_t wx1, std::int32_t wy1)
{
    const std::int32_t wx0 = 128 - wx1;
    const std::int32_t wy0 = 128 - wy1;
    // The four weights add up to 128 * 128 = 16384, which the shift by 14 divides out again, so a
    // result stays within 0 to 255.
    const std::int32_t w00 = wx0 * wy0, w10 = wx1 * wy0, w01 = wx0 * wy1, w11 = wx1 * wy1;
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<std::uint8_t>((b[k] * w00 + b1[k] * w10 + c[k] * w01 + c1[k] * w11) >> 14);
}

} // namespace

void scaleImageBilinear(const std::uint8_t* source, std::int32_t sourceWidth, std::int32_t sourceHeight,
                        std::int32_t sourceStride, std::uint8_t* dest, std::int32_t destX, std::int32_t destY,
                        std::int32_t destWidth, std::int32_t destHeight, std::int32_t destStride)
{
    if (destHeight <= 0 || destWidth <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const std::int64_t xstep = stepFor(sourceWidth, destWidth);
    const std::int64_t ystep = stepFor(sourceHeight, destHeight);
    // With a one-pixel-wide source the right neighbour is the pixel itself, so nothing beside it
    // is read.
    const std::ptrdiff_t right = sourceWidth > 1 ? 4 : 0;
    const std::ptrdiff_t lastColumn = std::ptrdiff_t(sourceWidth - 1) * 4;
    const std::uint8_t* lastRow = source + std::ptrdiff_t(sourceHeight - 1) * sourceStride;

    const std::uint8_t* row = source;
    std::int64_t m = 0;
    std::uint8_t* destRow = dest + std::ptrdiff_t(destY) * destStride + std::ptrdiff_t(destX) * 4;
    for (std::int32_t y = 0; y < destHeight; ++y) {
        const std::uint8_t* next = row + sourceStride;
        // The last row has no row after it and is blended with itself. The comparison turns round
        // for a negative stride, where later rows lie at lower addresses.
        if ((sourceStride > 0 && next > lastRow) || (sourceStride <= 0 && next < lastRow))
            next = lastRow;
        const auto wy1 = static_cast<std::int32_t>(m >> kWeightShift);

        std::int64_t d = 0;
        const std::uint8_t* b = row;
        const std::uint8_t* c = next;
        std::uint8_t* out = destRow;
        for (std::int32_t x = 0; x + 1 < destWidth; ++x, out += 4) {
            blend(out, b, b + right, c, c + right, static_cast<std::int32_t>(d >> kWeightShift), wy1);
            d += xstep;
            const std::ptrdiff_t advance = std::ptrdiff_t(d >> kPositionBits) * 4;
            b += advance;
            c += advance;
            d &= kFractionMask;
        }
        // The last pixel stands outside the loop because b may already be the last column, where b
        // + right would read past the row. For 3 pixels onto 4 the step is 699050, the fraction
        // here 1048574 and the weight 127 of 128, so rounding leaves a trace of the middle pixel.
        blend(out, b, row + lastColumn, c, next + lastColumn, static_cast<std::int32_t>(d >> kWeightShift), wy1);

        m += ystep;
        row += std::ptrdiff_t(m >> kPositionBits) * sourceStride;
        m &= kFractionMask;
        destRow += destStride;
    }
}

} // namespace kestrel

extern "C" void kestrel_scaleImageBilinear(const std::uint8_t* source, std::int32_t sourceWidth,
                                           std::int32_t sourceHeight, std::int32_t sourceStride, std::uint8_t* dest,
                                           std::int32_t destX, std::int32_t destY, std::int32_t destWidth,
                                           std::int32_t destHeight, std::int32_t destStride)
{
    kestrel::scaleImageBilinear(source, sourceWidth, sourceHeight, sourceStride, dest, destX, destY, destWidth,
                                destHeight, destStride);
}
