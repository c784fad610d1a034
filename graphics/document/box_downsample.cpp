/*
 * Scales 32-bit pixels by area averaging in two passes that share weights worked out beforehand.
 * The source cells under each destination column and row are listed once. Then, for each
 * destination row, its source rows are blended into one line of doubles, and that line is averaged
 * column by column. Values become bytes only at the very end, so the first pass loses nothing to
 * rounding to bytes.
 */
#include "graphics/document/box_downsample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace graphics {

namespace {

struct Span
{
    // weights[i] belongs to source cell first + i.
    int first = 0;
    std::vector<double> weights;
};

// The source cells under each destination cell, with the share of each (summing to 1).
std::vector<Span> spans(int sourceSize, int destinationSize)
{
    std::vector<Span> result(static_cast<std::size_t>(destinationSize));
    // Shrinking 5 cells to 2 gives a step of 2.5: the first span takes cells 0 to 2 with weights
    // 0.4, 0.4 and 0.2, the second cells 2 to 4 with 0.2, 0.4 and 0.4.
    const double step = static_cast<double>(sourceSize) / destinationSize;
    for (int d = 0; d < destinationSize; ++d) {
        const double begin = d * step;
        const double end = std::min<double>(sourceSize, (d + 1) * step);
        Span& span = result[static_cast<std::size_t>(d)];
        span.first = std::min(sourceSize - 1, static_cast<int>(std::floor(begin)));
        for (int s = span.first; s < sourceSize && s < end; ++s) {
            const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
            span.weights.push_back(covered / step);
        }
        // Should rounding leave no cell at all, the first one counts whole, so that the pixel does
        // not come out zero.
        if (span.weights.empty())
            span.weights.push_back(1.0);
    }
    return result;
}

} // namespace

void BoxDownsampleRows(const std::uint8_t* source, int sourceWidth, int sourceHeight, int sourceStride,
                       std::uint8_t* destination, int x, int y, int width, int height, int destinationStride)
{
    if (!source || !destination || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0)
        return;
    const std::vector<Span> columns = spans(sourceWidth, width);
    const std::vector<Span> rows = spans(sourceHeight, height);
    std::vector<double> line(static_cast<std::size_t>(sourceWidth) * 4);
    for (int dy = 0; dy < height; ++dy) {
        // The covered source rows blended into one line first, then the line's columns.
        std::fill(line.begin(), line.end(), 0.0);
        const Span& rowSpan = rows[static_cast<std::size_t>(dy)];
        for (std::size_t i = 0; i < rowSpan.weights.size(); ++i) {
            const std::uint8_t* row =
                source + static_cast<std::ptrdiff_t>(rowSpan.first + static_cast<int>(i)) * sourceStride;
            const double weight = rowSpan.weights[i];
            for (int b = 0; b < sourceWidth * 4; ++b)
                line[static_cast<std::size_t>(b)] += row[b] * weight;
        }
        std::uint8_t* out =
            destination + static_cast<std::ptrdiff_t>(y + dy) * destinationStride + static_cast<std::ptrdiff_t>(x) * 4;
        for (int dx = 0; dx < width; ++dx) {
            const Span& columnSpan = columns[static_cast<std::size_t>(dx)];
            double sum[4] = {};
            for (std::size_t i = 0; i < columnSpan.weights.size(); ++i) {
                const double* pixel = &line[static_cast<std::size_t>(columnSpan.first + static_cast<int>(i)) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += pixel[c] * columnSpan.weights[i];
            }
            // Rounded to the nearest: the weights over a plain 255 area may sum to slightly less
            // than 1, and cutting off would give 254.
            for (int c = 0; c < 4; ++c)
                out[dx * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
        }
    }
}

} // namespace graphics
