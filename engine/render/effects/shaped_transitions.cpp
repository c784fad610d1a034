// The transitions drawn by shapes and motion: dissolve, slide, iris, zoom, clock, blinds, checker and turn.
#include "engine/render/effects/builtin_effects.h"

#include "engine/media/kernels.h"
#include "engine/render/effects/coverage_blend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace kestrel::render {

namespace {

using media::CBgraFrame;

// Eases p: 0 stays 0 and 1 stays 1, with zero slope at both ends, so motion starts and stops
// gently. For example, 0.25 gives 0.0625 * 2.5 = 0.15625.
double smoothstep(double p)
{
    return p * p * (3.0 - 2.0 * p);
}

double unit(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

// Takes the size from dst, so src must be at least as large. Going through row() lets the two
// frames have different strides.
void copyFrame(CBgraFrame& dst, const CBgraFrame& src)
{
    for (int y = 0; y < dst.height(); ++y)
        std::memcpy(dst.row(y), src.row(y), static_cast<size_t>(dst.width()) * 4);
}

// dst = A where the coverage of B is 0, B where it is 1, mixed in between.
template <class Coverage>
void blendByCoverage(CBgraFrame& dst, const CBgraFrame& a, const CBgraFrame& b, Coverage coverage)
{
    for (int y = 0; y < dst.height(); ++y) {
        uint8_t* out = dst.row(y);
        const uint8_t* pa = a.row(y);
        const uint8_t* pb = b.row(y);
        for (int x = 0; x < dst.width(); ++x) {
            // The coverage callback runs once per pixel and its weight serves all four channels,
            // so alpha is mixed exactly like colour.
            const int w = media::kernels::weight256(coverage(x, y));
            // Adding 128 rounds to nearest. Weight 0 returns A's byte unchanged and 256 returns
            // B's, so uncovered and fully covered pixels lose nothing to rounding.
            for (int c = x * 4; c < x * 4 + 4; ++c)
                out[c] = static_cast<uint8_t>((pa[c] * (256 - w) + pb[c] * w + 128) >> 8);
        }
    }
}

// Bilinear sample at (sx, sy) in pixel-centre coordinates; transparent outside the frame.
void sample(const CBgraFrame& src, double sx, double sy, uint32_t out[4])
{
    // floor, not a plain cast, keeps the fraction positive left of and above the frame: sx = -0.25
    // gives x0 = -1 and fx = 192.
    const int x0 = static_cast<int>(std::floor(sx));
    const int y0 = static_cast<int>(std::floor(sy));
    // Rounding can bring the fraction up to 256, which puts the whole weight on the next pixel;
    // 256 - fx is then 0 and does not wrap.
    const uint32_t fx = static_cast<uint32_t>(std::lround((sx - x0) * 256.0));
    const uint32_t fy = static_cast<uint32_t>(std::lround((sy - y0) * 256.0));
    // Taps outside the frame count as 0 in alpha too, so a moved picture fades out over its last
    // pixel instead of smearing its border.
    const auto at = [&](int x, int y, int c) -> uint32_t {
        return x < 0 || y < 0 || x >= src.width() || y >= src.height() ? 0u : src.row(y)[x * 4 + c];
    };
    for (int c = 0; c < 4; ++c) {
        const uint32_t top = at(x0, y0, c) * (256 - fx) + at(x0 + 1, y0, c) * fx;
        const uint32_t bottom = at(x0, y0 + 1, c) * (256 - fx) + at(x0 + 1, y0 + 1, c) * fx;
        // The two weights multiply to 65536 in total, hence the shift by 16 with half of that
        // added for rounding. The largest sum, 255 * 65536 + 32768, still fits 32 bits.
        out[c] = (top * (256 - fy) + bottom * fy + 32768) >> 16;
    }
}

// Premultiplied `layer` (already scaled by `opacity` of 0..256) over the pixel `under`.
void over(uint8_t* out, const uint32_t layer[4], const uint8_t* under, uint32_t opacity = 256)
{
    const uint32_t alpha = (layer[3] * opacity + 128) >> 8;
    for (int c = 0; c < 4; ++c) {
        const uint32_t top = (layer[c] * opacity + 128) >> 8;
        // Both terms are rounded separately, so the sum is capped at 255 before narrowing. A layer
        // of zeros returns `under` exactly, and an alpha of 255 hides it completely.
        out[c] = static_cast<uint8_t>(std::min<uint32_t>(255, top + (under[c] * (255 - alpha) + 127) / 255));
    }
}

// Base that settles direction and end points once. transition() is final: it clamps p, swaps the
// pictures for a backwards run and reaches draw() through apply(), so a subclass only has to draw
// the in-between states.
class CShapedTransition : public IEffectInstance
{
public:
    explicit CShapedTransition(const CParams& params) : m_forward(params.integer("forward", 1) != 0) {}

    void transition(CBgraFrame& dst, const CBgraFrame& a, const CBgraFrame& b, double p) const final
    {
        p = unit(p);
        if (!m_forward) {
            // Backwards, p = 0.25 becomes B to A at 0.75. At p = 0 this is apply(b, a, 1), which
            // copies A, so the result still starts at A and ends at B.
            apply(dst, b, a, 1.0 - p);
            return;
        }
        apply(dst, a, b, p);
    }

protected:
    // Must write all of dst. p is strictly between 0 and 1 here, which CZoom relies on when it
    // divides by the eased p; a and b may already be swapped, so a subclass must not look at the
    // direction itself.
    virtual void draw(CBgraFrame& dst, const CBgraFrame& a, const CBgraFrame& b, double p) const = 0;

private:
    // The ends are the pictures themselves, whatever a shape's anti-aliasing would leave at its rim.
    void apply(CBgraFrame& dst, const CBgraFrame& a, const CBgraFrame& b, double p) const
    {
        if (p <= 0.0)
            copyFrame(dst, a);
        else if (p >= 1.0)
            copyFrame(dst, b);
        else
            draw(dst, a, b, p);
    }

    bool m_forward;
};

// Gives each block of pixels a fixed threshold and shows B once p passes it. Thresholds do not
// depend on p, so a block that has turned to B stays B as p grows.
class CDissolve final : public CShapedTransition
{
public:
    // A grain below 1 is raised to 1, because draw() divides by it.
    explicit CDissolve(const CParams& params)
        : CShapedTransition(params), m_grain(std::max(1, params.integer("size", 1)))
    {}

    // A fixed integer hash, so every render of a frame is the same.
    static double hash(uint32_t x, uint32_t y)
    {
        // Unsigned products wrap by definition, so the result is the same on any machine. The
        // offset added to y keeps block (0, 0) from being 0 here, which the shifts and products
        // below would leave at 0.
        uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        // The top 24 bits over 2^24 give a value from 0 up to but not including 1.
        return (h >> 8) / 16777216.0;
    }

    void draw(CBgraFrame& dst, const CBgraFrame& a, const CBgraFrame& b, double p) const override
    {
        blendByCoverage(dst, a, b, [&](int x, int y) {
            // Integer division groups the pixels: with a grain of 4, columns 0 to 3 share one hash
            // and 4 to 7 the next. Coverage is 0 or 1, so nothing is mixed.
            return hash(static_cast<uint32_t>(x / m_grain), static_cast<uint32_t>(y / m_grain)) < p ? 1.0 : 0.0;
        });
    }

private:
    int m_grain;
};

// Reads how far to travel, in frame widths and heights, without normalising. Two zeros would mean
// no movement at all, so they become one width to the right.
void travel(const CParams& params, double& fx, double& fy)
{
    fx = params.number("factorX", 1.0);
    fy = params.number("factorY", 0.0);
    if (fx == 0.0 && fy == 0.0)
        fx = 1.0;
}

class CSlide final : public CShapedTransition
{
public:
    explicit CSlide(const CParams& params) : CShapedTransition(params) { travel(params, m_fx, m_fy); }

    void draw(CBgraFrame& dst, const CBgraFrame& a, const CBgraFrame& b, double p) const override
    {
        // Runs from -1 to 0, so B starts a full travel away and comes to rest in place while A
        // stays still. At p = 0.5 on a 1920 wide frame with factorX 1, dx is -960: column 0 reads
        // B's column 960, and columns from 960 on fall outside B and show A.
        const double shift = smoothstep(p) - 1.0;
        const double dx = shift * dst.width() * m_fx;
        const double dy = shift * dst.height() * m_fy;
        uint32_t value[4];
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x) {
                sample(b, x - dx, y - dy, value);
                over(dst.row(y) + x * 4, value, a.row(y) + x * 4);
            }
    }

private:
    double m_fx = 1.0;
    double m_fy = 0.0;
};

// A point in pixels measured from the frame's corner, so pixel x has its centre at x + 0.5.
struct Centre
{
    double x;
    double y;
};

Centre centreOf(const CParams& params, const CBgraFrame& frame)
{
    // The offsets are shares of the frame, held to 0..1 so the point cannot leave it; 0.5 of 1920
    // is 960. The frame size is known only while drawing, which is why users of this keep their
    // parameters.
    return {unit(params.number("OffsetX", 0.5)) * frame.width(), unit(params.number("OffsetY", 0.5)) * frame.height()};
}

// Shows B within a growing radius around a chosen point. The shape is set purely by how distance()
// measures, so the radius logic is shared by circle, rectangle and diamond.
class CIris final : public CShapedTransition
{
public:
    explicit CIris(const CParams& params) : CShapedTransition(params), m_params(params), m_shape(params.integer("size", 1))
    {}

    void draw(CBgraFrame& dst, const CBgraFrame& a, const CBgraFrame& b, double p) const override
    {
        const Centre c = centreOf(m_params, dst);
        const double aspect = static_cast<double>(dst.width()) / std::max(1, dst.height());
        // Distances in pixels along x; a rectangle keeps the frame's shape.
        const auto distance = [&](double dx, double dy) {
            dx = std::abs(dx);
            dy = std::abs(dy);
            switch (m_shape) {
            // Scaling dy by the aspect makes the sides arrive together: at 1920 x 1080, a dy of
            // 540 counts as 960, the same as half the width.
            case 2: return std::max(dx, dy * aspect);
            case 3: return dx + dy;
            default: return std::sqrt(dx * dx + dy * dy); // frame-sized distances need none of hypot's (slow) care for overflow
            }
        };
        // All three measures grow with |dx| and |dy|, so the farthest point of the frame is a
        // corner. Taking that as the full radius covers the whole frame wherever the centre lies.
        double farthest = 0.0;
        for (const double x : {0.0, static_cast<double>(dst.width())})
            for (const double y : {0.0, static_cast<double>(dst.height())})
                farthest = std::max(farthest, distance(x - c.x, y - c.y));
        const double radius = smoothstep(p) * farthest;
        // Along a row the distance falls to the centre's column and rises after it: two monotonic spans.
        const int w = dst.width();
        // First column whose pixel centre is not left of c.x: for 960, ceil(959.5) = 960. The
        // loops below then correct it with the same expression weightAt uses, should rounding have
        // put it one off.
        int centre = std::clamp(static_cast<int>(std::ceil(c.x - 0.5)), 0, w);
        while (centre > 0 && centre - 1 + 0.5 - c.x >= 0)
            --centre;
        while (centre < w && centre + 0.5 - c.x < 0)
            ++centre;
        for (int y = 0; y < dst.height(); ++y) {
            const auto weightAt = [&](int x) {
                // The added 0.5 gives a pixel centred right on the radius half coverage, making
                // the rim a ramp one pixel wide.
                return media::kernels::weight256(radius - distance(x + 0.5 - c.x, y + 0.5 - c.y) + 0.5);
            };
            // Weights rise up to the split and fall after it, so the row needs two calls. Either
            // span is empty when the centre lies on that side's frame edge.
            blendMonotoneSpan(dst.row(y), a.row(y), b.row(y), 0, centre, weightAt);
            blendMonotoneSpan(dst.row(y), a.row(y), b.row(y), centre, w, weightAt);
        }
    }

private:
    CParams m_params;
    int m_shape;
};

class CZoom final : public CShapedTransition
{
public:
    explicit CZoom(const CParams& params)
        : CShapedTransition(params), m_params(params), m_fade(params.flag("fadein", false))
    {}

    void draw(CBgraFrame& dst, const CBgraFrame& a, const CBgraFrame& b, double p) const override
    {
        const double e = smoothstep(p);
        const Centre c = centreOf(m_params, dst);
        // Reaches 256 at full size; without the fade B is drawn at full strength from the start.
        const uint32_t opacity = m_fade ? static_cast<uint32_t>(std::lround(e * 256.0)) : 256u;
        uint32_t value[4];
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x) {
                // Maps each output pixel back into B by dividing its distance from the centre by
                // the scale; the final -0.5 returns to sample()'s coordinates. With c.x = 960 and
                // e = 0.5, column 480 reads 0.5 and column 479 reads -1.5, outside B, so A shows
                // there.
                sample(b, c.x + (x + 0.5 - c.x) / e - 0.5, c.y + (y + 0.5 - c.y) / e - 0.5, value);
                over(dst.row(y) + x * 4, value, a.row(y) + x * 4, opacity);
            }
    }

private:
    CParams m_params;
    bool m_fade;
};

class CClock final : public CShapedTransition
{
public:
    // Only the sign of the factor matters; 0 counts as clockwise.
    explicit CClock(const CParams& params)
        : CShapedTransition(params), m_params(params), m_clockwise(params.number("factor_clockwise", 1.0) >= 0.0)
    {}

    void draw(CBgraFrame& dst, const CBgraFrame& a, const CBgraFrame& b, double p) const override
    {
        constexpr double kTurn = 2.0 * std::numbers::pi;
        const Centre c = centreOf(m_params, dst);
        const double sweep = kTurn * p;
        blendByCoverage(dst, a, b, [&](int x, int y) {
            const double dx = x + 0.5 - c.x;
            const double dy = y + 0.5 - c.y;
            // At the pivot itself the arc lengths would be 0 and coverage would stick at one half,
            // so the radius never drops below half a pixel.
            const double r = std::max(0.5, std::hypot(dx, dy));
            // The angle from 12 o'clock in the direction of travel (y points down, so clockwise is +x first).
            double angle = std::atan2(m_clockwise ? dx : -dx, -dy);
            // atan2 gives negative angles for the second half of the turn; adding a turn makes 9
            // o'clock 3/4 of a turn clockwise instead of -1/4.
            if (angle < 0)
                angle += kTurn;
            // Coverage by the arc distance to both edges, with the angle also taken just before 12 o'clock.
            double best = 0.0;
            // The second candidate softens the starting edge. At r = 100, a pixel 0.002 radians
            // before 12 o'clock has t = -0.002 and gets 0.3 coverage once the sweep is well under
            // way, where the first candidate alone would give 0.
            for (const double t : {angle, angle - kTurn})
                best = std::max(best, std::min(unit((sweep - t) * r + 0.5), unit(t * r + 0.5)));
            return best;
        });
    }

private:
    CParams m_params;
    bool m_clockwise;
};

// The share of the pixel span [from, from + 1) that lies in [low, high).
double overlap(double from, double low, double high)
{
    // Spans that do not meet give a negative length, which unit() turns into 0. Pixel 3 against
    // [0, 3.25) gives 0.25.
    return unit(std::min(from + 1.0, high) - std::max(from, low));
}

class CBlinds final : public CShapedTransition
{
public:
    // The count is a divisor in draw(), so it is at least 1. Any orientation other than "v" gives
    // horizontal strips.
    explicit CBlinds(const CParams& params)
        : CShapedTransition(params), m_count(std::max(1, params.integer("countofitems", 8))),
          m_vertical(params.text("orientation", "h") == "v")
    {}

    void draw(CBgraFrame& dst, const CBgraFrame& a, const CBgraFrame& b, double p) const override
    {
        const double e = smoothstep(p);
        const double band = (m_vertical ? dst.width() : dst.height()) / static_cast<double>(m_count);
        blendByCoverage(dst, a, b, [&](int x, int y) {
            const int along = m_vertical ? x : y;
            // The pixel's centre picks its band, and min() keeps the last pixel in the last band
            // if the division rounds up to m_count.
            const int index = std::min(m_count - 1, static_cast<int>((along + 0.5) / band));
            // All bands open together from their top or left edge. With 135 pixel bands and e =
            // 0.5, band 2 covers rows 270 to 337.5, so row 337 is half B.
            return overlap(along, index * band, (index + e) * band);
        });
    }

private:
    int m_count;
    bool m_vertical;
};

class CChecker final : public CShapedTransition
{
public:
    explicit CChecker(const CParams& params)
        : CShapedTransition(params), m_count(std::max(1, params.integer("countofitems", 8)))
    {}

    // Cell (i, j) has slot i + j of 2n - 1; within its slot it is wiped from its left edge.
    void draw(CBgraFrame& dst, const CBgraFrame& a, const CBgraFrame& b, double p) const override
    {
        const double cw = dst.width() / static_cast<double>(m_count);
        const double ch = dst.height() / static_cast<double>(m_count);
        const double slots = 2.0 * m_count - 1.0;
        blendByCoverage(dst, a, b, [&](int x, int y) {
            const int i = std::min(m_count - 1, static_cast<int>((x + 0.5) / cw));
            const int j = std::min(m_count - 1, static_cast<int>((y + 0.5) / ch));
            // With n = 8 there are 15 slots; at p = 0.5 the value is 7.5 - (i + j), so diagonals
            // up to 6 are finished, diagonal 7 is half wiped and the rest still show A.
            const double local = unit(p * slots - (i + j));
            return overlap(x, i * cw, (i + local) * cw);
        });
    }

private:
    int m_count;
};

class CTurn final : public CShapedTransition
{
public:
    explicit CTurn(const CParams& params)
        : CShapedTransition(params), m_horizontal(params.number("factor_horizontal", 1.0) != 0.0)
    {}

    void draw(CBgraFrame& dst, const CBgraFrame& a, const CBgraFrame& b, double p) const override
    {
        const double e = smoothstep(p);
        // Falls from 1 through 0 to -1; its sign picks the picture and its size is the squeeze, so
        // the switch from A to B happens when the picture has no width.
        const double scale = std::cos(std::numbers::pi * e);
        const CBgraFrame& layer = scale >= 0.0 ? a : b;
        // Seen edge-on without perspective, a turn either way squeezes alike, and B on the back ends upright.
        const double s = std::abs(scale);
        const double cx = dst.width() / 2.0;
        const double cy = dst.height() / 2.0;
        static const uint8_t black[4] = {0, 0, 0, 255};
        uint32_t value[4];
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x) {
                // Edge-on, the division by s below would blow up, so the frame is simply black.
                if (s < 1e-6) {
                    std::memcpy(dst.row(y) + x * 4, black, 4);
                    continue;
                }
                // Only the turning axis is stretched; the other keeps whole coordinates and so is
                // not blurred. At s = 0.5 on 1920 columns, column 480 reads 0.5.
                const double sx = m_horizontal ? cx + (x + 0.5 - cx) / s - 0.5 : x;
                const double sy = m_horizontal ? y : cy + (y + 0.5 - cy) / s - 0.5;
                sample(layer, sx, sy, value);
                // Laying the picture over opaque black fills the uncovered sides and keeps the
                // output alpha at 255.
                over(dst.row(y) + x * 4, value, black);
            }
    }

private:
    bool m_horizontal;
};

// Binds an id to a transition class; prepare() builds a new instance from the parameters. The id
// is kept as a bare pointer, so it must outlive the effect, as the string literals below do.
template <class T> class CShapedEffect final : public IEffect
{
public:
    explicit CShapedEffect(const char* id) : m_id(id) {}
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

std::vector<std::shared_ptr<const IEffect>> shapedTransitions()
{
    return {std::make_shared<CShapedEffect<CDissolve>>("dissolve"), std::make_shared<CShapedEffect<CSlide>>("slide"),
            std::make_shared<CShapedEffect<CIris>>("iris"),         std::make_shared<CShapedEffect<CZoom>>("zoom"),
            std::make_shared<CShapedEffect<CClock>>("clock"),       std::make_shared<CShapedEffect<CBlinds>>("blinds"),
            std::make_shared<CShapedEffect<CChecker>>("checker"),   std::make_shared<CShapedEffect<CTurn>>("turn")};
}

} // namespace kestrel::render
