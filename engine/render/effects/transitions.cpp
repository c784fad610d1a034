// The first transitions: cut, crossfade, fadeblack, wipe and push.
#include "engine/media/kernels.h"
#include "engine/render/effects/builtin_effects.h"
#include "engine/render/effects/coverage_blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kestrel::render {

namespace kernels = media::kernels;

namespace {

double smoothstep(double p)
{
    return p * p * (3.0 - 2.0 * p);
}

int weightOf(double fraction)
{
    return kernels::weight256(fraction);
}

// dst sets the number of rows and bytes, so src must be at least as large.
void copyFrame(media::CBgraFrame& dst, const media::CBgraFrame& src)
{
    for (int y = 0; y < dst.height(); ++y)
        std::memcpy(dst.row(y), src.row(y), static_cast<size_t>(dst.width()) * 4);
}

// `forward` 0 runs the effect backwards in time: B and A change places and p becomes 1 - p.
class CTransition : public IEffectInstance
{
public:
    // A missing "forward" means forwards; any value but 0 does too.
    explicit CTransition(const CParams& params) : m_forward(params.integer("forward", 1) != 0) {}

    void transition(media::CBgraFrame& dst, const media::CBgraFrame& a, const media::CBgraFrame& b,
                    double p) const final
    {
        // Clamping comes before the swap, so 1 - p is in 0..1 as well and apply() needs no range
        // checks.
        p = std::clamp(p, 0.0, 1.0);
        if (m_forward)
            apply(dst, a, b, p);
        else
            apply(dst, b, a, 1.0 - p);
    }

    // Row-range counterpart of transition(), with the same clamp and swap so both give the same
    // picture. Each stride travels with its pointer when A and B change places. A false result
    // means the transition has no row version and nothing was written.
    bool transitionRows(uint8_t* dst, int dstStride, const uint8_t* a, int aStride, const uint8_t* b, int bStride,
                        int width, int height, int rowBegin, int rowEnd, double p) const final
    {
        p = std::clamp(p, 0.0, 1.0);
        const Rows rows{dst, dstStride, width, height, rowBegin, rowEnd};
        return m_forward ? applyRows(rows, a, aStride, b, bStride, p)
                         : applyRows(rows, b, bStride, a, aStride, 1.0 - p);
    }

protected:
    // Receives p from 0 to 1 with both ends included, so each transition must itself yield pure A
    // at 0 and pure B at 1.
    virtual void apply(media::CBgraFrame& dst, const media::CBgraFrame& a, const media::CBgraFrame& b,
                       double p) const = 0;

    // Rows rowBegin .. rowEnd - 1 of a width x height transition, row rowBegin at dst (and at a and b).
    struct Rows
    {
        uint8_t* dst;
        int stride;
        int width, height, begin, end;
        // y counts from the top of the whole frame, so begin is taken off first: with begin = 270,
        // row(270) is dst itself. Widening before the product keeps large offsets from overflowing
        // int.
        uint8_t* row(int y) const { return dst + static_cast<ptrdiff_t>(y - begin) * stride; }
    };
    // Default for transitions without a row version, here cut, wipe and push. An override must
    // return true once its rows are written.
    virtual bool applyRows(const Rows&, const uint8_t*, int, const uint8_t*, int, double) const { return false; }

private:
    bool m_forward;
};

class CCut final : public CTransition
{
public:
    using CTransition::CTransition;
    void apply(media::CBgraFrame& dst, const media::CBgraFrame& a, const media::CBgraFrame& b, double p) const override
    {
        // Exactly halfway counts as the second picture: B when running forwards, A when running
        // backwards.
        copyFrame(dst, p < 0.5 ? a : b);
    }
};

class CCrossfade final : public CTransition
{
public:
    using CTransition::CTransition;
    // Row y of the result reads only row y of A and B, so a dst that shares memory with one of
    // them overwrites no row still to be read.
    bool blendsInPlace() const override { return true; }
    void apply(media::CBgraFrame& dst, const media::CBgraFrame& a, const media::CBgraFrame& b, double p) const override
    {
        // One weight serves the whole frame, and width * 4 bytes sends alpha through the same mix
        // as colour. applyRows() must derive its weight the same way, or strips would not match a
        // whole frame.
        const int weight = weightOf(p);
        for (int y = 0; y < dst.height(); ++y)
            kernels::lerp(dst.row(y), a.row(y), b.row(y), dst.width() * 4, weight);
    }
    bool applyRows(const Rows& rows, const uint8_t* a, int aStride, const uint8_t* b, int bStride,
                   double p) const override
    {
        const int weight = weightOf(p);
        // a and b already point at row rowBegin, so the offset is y - begin, just as in
        // Rows::row().
        for (int y = rows.begin; y < rows.end; ++y)
            kernels::lerp(rows.row(y), a + static_cast<ptrdiff_t>(y - rows.begin) * aStride,
                          b + static_cast<ptrdiff_t>(y - rows.begin) * bStride, rows.width * 4, weight);
        return true;
    }
};

class CFadeBlack final : public CTransition
{
public:
    using CTransition::CTransition;
    bool blendsInPlace() const override { return true; }
    void apply(media::CBgraFrame& dst, const media::CBgraFrame& a, const media::CBgraFrame& b, double p) const override
    {
        // The first half takes A down to black, the second brings B up from it.
        const media::CBgraFrame& from = p < 0.5 ? a : b;
        // The weight is the picture's share over black: p = 0.25 gives half of A, 0.5 gives 0 and
        // so plain black, 0.75 gives half of B. Both halves meet at black, which hides the change
        // of picture.
        const int weight = weightOf(p < 0.5 ? 1.0 - 2.0 * p : 2.0 * p - 1.0);
        const std::vector<uint8_t> black = blackRow(dst.width());
        for (int y = 0; y < dst.height(); ++y)
            kernels::lerp(dst.row(y), black.data(), from.row(y), dst.width() * 4, weight);
    }
    bool applyRows(const Rows& rows, const uint8_t* a, int aStride, const uint8_t* b, int bStride,
                   double p) const override
    {
        // The pointer and its stride must be picked by the same test, since A and B may have
        // different strides.
        const uint8_t* from = p < 0.5 ? a : b;
        const int stride = p < 0.5 ? aStride : bStride;
        const int weight = weightOf(p < 0.5 ? 1.0 - 2.0 * p : 2.0 * p - 1.0);
        const std::vector<uint8_t> black = blackRow(rows.width);
        for (int y = rows.begin; y < rows.end; ++y)
            kernels::lerp(rows.row(y), black.data(), from + static_cast<ptrdiff_t>(y - rows.begin) * stride,
                          rows.width * 4, weight);
        return true;
    }

private:
    // One black row, built once per call and reused for all rows. Its alpha is 255, so opaque
    // pictures darken without turning transparent.
    static std::vector<uint8_t> blackRow(int width)
    {
        std::vector<uint8_t> row(static_cast<size_t>(width) * 4, 0);
        for (int x = 0; x < width; ++x)
            row[static_cast<size_t>(x) * 4 + 3] = 255;
        return row;
    }
};

// The direction B travels, as a unit vector (right when none is given).
void direction(const CParams& params, double& dx, double& dy)
{
    dx = params.number("factorX", 1.0);
    dy = params.number("factorY", 0.0);
    const double length = std::hypot(dx, dy);
    // Written as a negation so that a NaN length also falls back to the right, and so that the
    // division below never sees a length near 0.
    if (!(length > 1e-9)) {
        dx = 1.0;
        dy = 0.0;
        return;
    }
    // Unit length makes positions along the direction count in pixels, whatever the size of the
    // factors: (1, 1) and (5, 5) both become about (0.707, 0.707).
    dx /= length;
    dy /= length;
}

class CWipe final : public CTransition
{
public:
    // Softness is a share of the frame's shorter side: the default 0.04 at 1080 rows is a band of
    // 43.2 pixels.
    explicit CWipe(const CParams& params) : CTransition(params), m_softness(params.number("softness", 0.04))
    {
        direction(params, m_dx, m_dy);
    }
    bool blendsInPlace() const override { return true; }

    void apply(media::CBgraFrame& dst, const media::CBgraFrame& a, const media::CBgraFrame& b, double p) const override
    {
        const int w = dst.width();
        const int h = dst.height();
        // Positions along the direction; B covers everything behind the moving edge, which starts half a band
        // before the first corner and ends half a band past the last, so p = 0 and 1 are pure A and B.
        double lowest = 0.0;
        double highest = 0.0;
        // The extremes of a straight-line measure lie at the corners. Corner (0, 0) measures 0, so
        // starting both values at 0 is right; travelling left at width 1920 gives -1920 to 0.
        for (const double cx : {0.0, static_cast<double>(w)})
            for (const double cy : {0.0, static_cast<double>(h)}) {
                lowest = std::min(lowest, cx * m_dx + cy * m_dy);
                highest = std::max(highest, cx * m_dx + cy * m_dy);
            }
        // At least one pixel wide, which keeps the edge smooth at softness 0 and avoids dividing
        // by 0 below.
        const double band = std::max(1.0, m_softness * std::min(w, h));
        // Rightwards at width 1920 with a band of 43.2, the edge moves from -21.6 to 1941.6.
        const double edge = lowest - band / 2 + smoothstep(p) * (highest - lowest + band);
        for (int y = 0; y < h; ++y)
            blendMonotoneSpan(dst.row(y), a.row(y), b.row(y), 0, w, [&](int x) {
                // t is linear in x, so along a row the weight only rises or only falls, which the
                // span call depends on. A pixel on the edge gets one half, one half a band behind
                // it gets all of B.
                const double t = (x + 0.5) * m_dx + (y + 0.5) * m_dy;
                return weightOf((edge - t) / band + 0.5);
            });
    }

private:
    double m_softness;
    double m_dx = 1.0;
    double m_dy = 0.0;
};

// Bytes of dst += the bilinear mix of two source rows (upper, lower; each byte with the one a pixel before it).
inline __attribute__((always_inline)) void addMixedRun(uint8_t* __restrict out, const uint8_t* __restrict upper,
                                                       const uint8_t* __restrict lower, int bytes, uint32_t wx,
                                                       uint32_t wy)
{
    for (int k = 0; k < bytes; ++k) {
        // Reads the four bytes before each row pointer, so the caller must start at least one
        // pixel into the source row.
        const uint32_t top = upper[k] * (256 - wx) + upper[k - 4] * wx;
        const uint32_t bottom = lower[k] * (256 - wx) + lower[k - 4] * wx;
        const uint32_t value = (top * (256 - wy) + bottom * wy + 32768) >> 16;
        // Adds to what is already in dst and stops at 255, where a plain byte sum would wrap round
        // to dark.
        out[k] = static_cast<uint8_t>(std::min<uint32_t>(255, out[k] + value));
    }
}

// The same, compiled for AVX2 (whose 32-bit products take one instruction) for processors that have it.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void addMixedRunWide(uint8_t* out, const uint8_t* upper, const uint8_t* lower,
                                                     int bytes, uint32_t wx, uint32_t wy)
{
    // The forced inlining compiles the loop again with AVX2 allowed. Call this only after checking
    // the processor, since one without AVX2 cannot run it.
    addMixedRun(out, upper, lower, bytes, wx, wy);
}
#endif

// dst += src moved by (dx, dy) pixels, bilinear for the fraction, transparent outside src.
void addShifted(media::CBgraFrame& dst, const media::CBgraFrame& src, double dx, double dy)
{
    const int w = dst.width();
    const int h = dst.height();
    // floor keeps the fraction between 0 and 1 for moves to the left too: dx = -2.25 gives ix = -3
    // and a fraction of 0.75, so column x takes 0.25 of source column x + 3 and 0.75 of x + 2.
    const int ix = static_cast<int>(std::floor(dx));
    const int iy = static_cast<int>(std::floor(dy));
    const uint32_t wx = static_cast<uint32_t>(weightOf(dx - ix)); // share of the pixel one further back
    const uint32_t wy = static_cast<uint32_t>(weightOf(dy - iy));
    [[maybe_unused]] const bool wide = kernels::wideVectors();
    const auto at = [&](int x, int y, int c) -> uint32_t {
        return x < 0 || y < 0 || x >= src.width() || y >= src.height() ? 0u : src.row(y)[x * 4 + c];
    };
    // Careful version for the rim, where some of the four source pixels may lie outside and count
    // as 0. Its sums must stay equal to addMixedRun's, or a seam would show where the two meet.
    const auto edge = [&](uint8_t* out, int sy, int from, int to) {
        for (int x = from; x < to; ++x) {
            const int sx = x - ix;
            if (sx + 1 < 0 || sx - 1 >= src.width())
                continue;
            for (int c = 0; c < 4; ++c) {
                const uint32_t top = at(sx, sy, c) * (256 - wx) + at(sx - 1, sy, c) * wx;
                const uint32_t bottom = at(sx, sy - 1, c) * (256 - wx) + at(sx - 1, sy - 1, c) * wx;
                const uint32_t value = (top * (256 - wy) + bottom * wy + 32768) >> 16;
                out[x * 4 + c] = static_cast<uint8_t>(std::min<uint32_t>(255, out[x * 4 + c] + value));
            }
        }
    };
    for (int y = 0; y < h; ++y) {
        const int sy = y - iy;
        // Rows too far from src to receive anything are left as they are.
        if (sy + 1 < 0 || sy - 1 >= src.height())
            continue;
        uint8_t* out = dst.row(y);
        // Where both source rows and both columns lie inside, the same sums without the bounds checks.
        int from = w, to = w;
        if (sy - 1 >= 0 && sy < src.height()) {
            // Both columns are inside when sx is from 1 to width - 1. With ix = 100 and 1920
            // columns, the fast span is 101 to 1919, and edge() handles column 100, which mixes in
            // the outside.
            from = std::clamp(ix + 1, 0, w);
            to = std::clamp(ix + src.width(), from, w);
        }
        edge(out, sy, 0, from);
        if (from < to) {
            // from - ix is at least 1 here, so the look back by one pixel stays within the row.
            const uint8_t* upper = src.row(sy) + (from - ix) * 4;
            const uint8_t* lower = src.row(sy - 1) + (from - ix) * 4;
#if defined(__x86_64__) || defined(__i386__)
            if (wide)
                addMixedRunWide(out + from * 4, upper, lower, (to - from) * 4, wx, wy);
            else
#endif
                addMixedRun(out + from * 4, upper, lower, (to - from) * 4, wx, wy);
        }
        edge(out, sy, to, w);
    }
}

// Moves both pictures together, B following A by the full travel distance.
class CPush final : public CTransition
{
public:
    explicit CPush(const CParams& params)
        : CTransition(params), m_fx(params.number("factorX", 1.0)), m_fy(params.number("factorY", 0.0))
    {
        // With both factors 0 the pictures would lie still on top of each other and be summed, so
        // it moves right instead.
        if (m_fx == 0.0 && m_fy == 0.0)
            m_fx = 1.0;
    }

    void apply(media::CBgraFrame& dst, const media::CBgraFrame& a, const media::CBgraFrame& b, double p) const override
    {
        const double e = smoothstep(p);
        const double w = dst.width();
        const double h = dst.height();
        // addShifted() only adds, so dst must start at 0. This also means dst must not be A or B,
        // which would be erased before being read.
        dst.fill(0);
        // At e = 0.25 on 1920 columns, A sits at 480 and B at -1440, so B's right edge meets A's
        // left. Between pixels, each adds its share to the seam column and the shares make up a
        // full pixel. With both factors set, corners that neither picture reaches stay
        // transparent.
        addShifted(dst, a, e * w * m_fx, e * h * m_fy);
        addShifted(dst, b, (e - 1.0) * w * m_fx, (e - 1.0) * h * m_fy);
    }

private:
    double m_fx;
    double m_fy;
};

// prepare() makes a separate instance for each call from its parameters; the effect itself holds
// only the id pointer, which must stay valid as long as the effect does.
template <class T> class CTransitionEffect final : public IEffect
{
public:
    explicit CTransitionEffect(const char* id) : m_id(id) {}
    std::string_view id() const override { return m_id; }
    ERole role(const CParams&) const override { return ERole::Transition; }
    std::shared_ptr<IEffectInstance> prepare(const CParams& params, const PrepareContext&) const override
    {
        return std::make_shared<T>(params);
    }

private:
    const char* m_id;
};

} // namespace

// The template argument decides the behaviour and the string is the id the effect reports, so the
// two must be kept paired.
std::vector<std::shared_ptr<const IEffect>> firstTransitions()
{
    return {std::make_shared<CTransitionEffect<CCut>>("cut"),
            std::make_shared<CTransitionEffect<CCrossfade>>("crossfade"),
            std::make_shared<CTransitionEffect<CFadeBlack>>("fadeblack"),
            std::make_shared<CTransitionEffect<CWipe>>("wipe"), std::make_shared<CTransitionEffect<CPush>>("push")};
}

} // namespace kestrel::render
