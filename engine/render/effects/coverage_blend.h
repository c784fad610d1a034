// Blending two frames by a weight per pixel, where along a row the weight changes monotonically (a moving edge):
// the runs that keep the span's first and last weights are found by bisection and blended whole, so the weight
// is worked out only near the edge. The bytes are those of blending each pixel by its own weight.
#pragma once

#include "engine/media/kernels.h"

#include <cstdint>

namespace kestrel::render {

// out = (a (256 - w) + b w + 128) / 256 for the pixels x in [from, to) of one row, w = weightAt(x) in 0..256,
// monotonic (never rising or never falling) over the span.
template <class WeightAt>
void blendMonotoneSpan(uint8_t* out, const uint8_t* a, const uint8_t* b, int from, int to, WeightAt weightAt)
{
    namespace kernels = media::kernels;
    if (from >= to)
        return;
    const int first = weightAt(from);
    const int last = weightAt(to - 1);
    // [from, firstEnd) has the first weight: bisect between a pixel that has it and one that has not.
    int firstEnd = to;
    if (first != last) {
        int has = from;
        int hasNot = to - 1;
        while (hasNot - has > 1) {
            const int mid = has + (hasNot - has) / 2;
            (weightAt(mid) == first ? has : hasNot) = mid;
        }
        firstEnd = hasNot;
    }
    kernels::lerp(out + from * 4, a + from * 4, b + from * 4, (firstEnd - from) * 4, first);
    if (firstEnd == to)
        return;
    // [lastBegin, to) has the last weight.
    int lastBegin = firstEnd;
    if (weightAt(lastBegin) != last) {
        int hasNot = lastBegin;
        int has = to - 1;
        while (has - hasNot > 1) {
            const int mid = hasNot + (has - hasNot) / 2;
            (weightAt(mid) == last ? has : hasNot) = mid;
        }
        lastBegin = has;
    }
    for (int x = firstEnd; x < lastBegin; ++x)
        kernels::lerp(out + x * 4, a + x * 4, b + x * 4, 4, weightAt(x));
    kernels::lerp(out + lastBegin * 4, a + lastBegin * 4, b + lastBegin * 4, (to - lastBegin) * 4, last);
}

} // namespace kestrel::render
