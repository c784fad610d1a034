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
    // The lowest x in (no, yes] where `holds` does, given it does not at `no`, does at `yes`, and changes once.
    const auto bisect = [](int no, int yes, auto holds) {
        while (yes - no > 1) {
            const int mid = no + (yes - no) / 2;
            (holds(mid) ? yes : no) = mid;
        }
        return yes;
    };
    // [from, firstEnd) has the first weight, [lastBegin, to) the last.
    const int firstEnd = first == last ? to : bisect(from, to - 1, [&](int x) { return weightAt(x) != first; });
    kernels::lerp(out + from * 4, a + from * 4, b + from * 4, (firstEnd - from) * 4, first);
    if (firstEnd == to)
        return;
    const int lastBegin =
        weightAt(firstEnd) == last ? firstEnd : bisect(firstEnd, to - 1, [&](int x) { return weightAt(x) == last; });
    for (int x = firstEnd; x < lastBegin; ++x)
        kernels::lerp(out + x * 4, a + x * 4, b + x * 4, 4, weightAt(x));
    kernels::lerp(out + lastBegin * 4, a + lastBegin * 4, b + lastBegin * 4, (to - lastBegin) * 4, last);
}

} // namespace kestrel::render
