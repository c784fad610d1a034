// Plain floating-point forms of the kernels, kept as the definition the fast kernels are tested against.
#include "engine/media/kernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel::media::kernels {
namespace {

// Rounds half up, then clamps, so 127.5 gives 128, -3.2 gives 0 and 260 gives 255. The clamp has
// to come before the cast, because converting an out-of-range double to uint8_t is undefined.
uint8_t toByte(double value)
{
    return static_cast<uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// Repeats the edge texel for positions outside the image. size must be at least 1, since
// std::clamp is undefined when its upper bound lies below its lower one.
int clampIndex(int value, int size)
{
    return std::clamp(value, 0, size - 1);
}

// The four channels blended from the texels around (fx, fy), texel centres at whole numbers, edges clamped.
void bilinear(double* out, const ImageView& src, double fx, double fy)
{
    // floor, not a cast, keeps the weights within 0 to 1 left of the image: fx = -0.25 gives x0 =
    // -1 and wx = 0.75, where truncation would give wx = -0.25.
    const double x0 = std::floor(fx);
    const double y0 = std::floor(fy);
    const double wx = fx - x0;
    const double wy = fy - y0;
    const int xa = clampIndex(static_cast<int>(x0), src.width);
    // Clamped separately from xa, so past an edge both columns name the same texel and the weights
    // still add up to one.
    const int xb = clampIndex(static_cast<int>(x0) + 1, src.width);
    const int ya = clampIndex(static_cast<int>(y0), src.height);
    const int yb = clampIndex(static_cast<int>(y0) + 1, src.height);
    for (int c = 0; c < 4; ++c) {
        const double top = src.row(ya)[xa * 4 + c] * (1 - wx) + src.row(ya)[xb * 4 + c] * wx;
        const double bottom = src.row(yb)[xa * 4 + c] * (1 - wx) + src.row(yb)[xb * 4 + c] * wx;
        out[c] = top * (1 - wy) + bottom * wy;
    }
}

void bilinearAt(uint8_t* out, const ImageView& src, double u, double v)
{
    double sample[4];
    // Here texel edges lie at whole numbers, so u = 0.5 is the centre of column 0, which bilinear
    // calls 0.
    bilinear(sample, src, u - 0.5, v - 0.5);
    for (int c = 0; c < 4; ++c)
        out[c] = toByte(sample[c]);
}

// Leaves the samples unrounded, so that callers can blend two levels and round only once. The
// pyramid must hold at least one level.
void levelSamples(std::vector<double>& out, const std::vector<CBgraFrame>& pyramid, int level, double u, double v,
                  double du, double dv, int count)
{
    level = std::clamp(level, 0, static_cast<int>(pyramid.size()) - 1);
    const double scale = std::ldexp(1.0, level);
    const ImageView src(pyramid[level]);
    out.resize(static_cast<size_t>(count) * 4);
    for (int k = 0; k < count; ++k) {
        // Texel x of a level is centred on base texel x * scale, because buildPyramidRef centres
        // its filter on even texels; the (scale - 1) / 2 term accounts for that. At level 1, u =
        // 4.5 (the centre of base texel 4) gives (4.5 + 0.5) / 2 - 0.5 = 2. At level 0 the term
        // vanishes.
        const double fx = (u + k * du + (scale - 1) * 0.5) / scale - 0.5;
        const double fy = (v + k * dv + (scale - 1) * 0.5) / scale - 0.5;
        bilinear(&out[static_cast<size_t>(k) * 4], src, fx, fy);
    }
}

} // namespace

void overRef(uint8_t* dst, const uint8_t* src, int pixels, int opacity)
{
    const double o = std::clamp(opacity, 0, 255) / 255.0;
    for (int i = 0; i < pixels; ++i) {
        // Only the destination is weighted by alpha; the source is scaled by opacity alone, so its
        // colours must already be premultiplied. With opacity 255, source colour 100 and alpha 128
        // over 200 give 100 + 200 * (1 - 128 / 255) = 199.6, stored as 200.
        const double alpha = src[i * 4 + 3] * o / 255.0;
        for (int c = 0; c < 4; ++c)
            dst[i * 4 + c] = toByte(src[i * 4 + c] * o + dst[i * 4 + c] * (1.0 - alpha));
    }
}

void lerpRef(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, int weight)
{
    // The full weight is 256, not 255: 0 yields a, 128 the midpoint and 256 exactly b.
    const double w = std::clamp(weight, 0, 256) / 256.0;
    for (int i = 0; i < bytes; ++i)
        dst[i] = toByte(a[i] + (b[i] - a[i]) * w);
}

void sampleBilinearRef(uint8_t* dst, const ImageView& src, double u, double v, double du, double dv, int count)
{
    for (int k = 0; k < count; ++k)
        bilinearAt(dst + k * 4, src, u + k * du, v + k * dv);
}

std::vector<CBgraFrame> buildPyramidRef(const CBgraFrame& base, int maxLevels)
{
    static const double kWeights[3] = {1, 2, 1};
    std::vector<CBgraFrame> levels;
    levels.push_back(base.share());
    while (static_cast<int>(levels.size()) < maxLevels) {
        // This reference points into levels and dangles once push_back reallocates, so nothing may
        // use it after the push.
        const CBgraFrame& prev = levels.back();
        const int w = prev.width();
        const int h = prev.height();
        // A 1 x 1 level halves to 1 x 1 again, so without this stop the loop would add copies of
        // it up to maxLevels.
        if (w <= 1 && h <= 1)
            break;
        // Rounds up, so a width of 5 goes to 3, 2 and 1, and a side that reaches 1 stays there
        // while the other shrinks.
        CBgraFrame next = CBgraFrame::allocate((w + 1) / 2, (h + 1) / 2);
        for (int y = 0; y < next.height(); ++y)
            for (int x = 0; x < next.width(); ++x)
                for (int c = 0; c < 4; ++c) {
                    double sum = 0;
                    for (int j = -1; j <= 1; ++j)
                        for (int i = -1; i <= 1; ++i)
                            sum += kWeights[i + 1] * kWeights[j + 1] *
                                   prev.row(clampIndex(2 * y + j, h))[clampIndex(2 * x + i, w) * 4 + c];
                    // The nine weight products add up to 16. At the left edge the clamped column 0
                    // counts 1 + 2 and column 1 counts 1, so flat areas keep their value.
                    next.row(y)[x * 4 + c] = toByte(sum / 16.0);
                }
        levels.push_back(std::move(next));
    }
    return levels;
}

void sampleLevelRef(uint8_t* dst, const std::vector<CBgraFrame>& pyramid, int level, double u, double v, double du,
                    double dv, int count)
{
    std::vector<double> values;
    levelSamples(values, pyramid, level, u, v, du, dv, count);
    for (size_t i = 0; i < values.size(); ++i)
        dst[i] = toByte(values[i]);
}

void sampleTrilinearRef(uint8_t* dst, const std::vector<CBgraFrame>& pyramid, double level, double u, double v,
                        double du, double dv, int count)
{
    const int last = static_cast<int>(pyramid.size()) - 1;
    level = std::clamp(level, 0.0, static_cast<double>(last));
    const int low = static_cast<int>(std::floor(level));
    // Level 1.25 takes 0.75 of level 1 and 0.25 of level 2. At the last level f is 0 and both
    // sample sets come from that same level.
    const double f = level - low;
    std::vector<double> a, b;
    levelSamples(a, pyramid, low, u, v, du, dv, count);
    levelSamples(b, pyramid, std::min(low + 1, last), u, v, du, dv, count);
    for (size_t i = 0; i < a.size(); ++i)
        dst[i] = toByte(a[i] * (1 - f) + b[i] * f);
}

void resampleViewRef(uint8_t* dst, int dstStride, int width, int height, const ImageView& src, double u, double v,
                     double du, double dv)
{
    // A halving view: the source halved by 2 x 2 means, sampled at halved coordinates with the halved footprint.
    std::vector<uint8_t> halved;
    // May later point into halved, which is therefore declared outside the branch and must not be
    // resized once the view is made.
    ImageView from = src;
    double stepAcross = du, stepDown = dv;
    if (resampleHalves(du, dv)) {
        const int hw = (src.width + 1) / 2;
        const int hh = (src.height + 1) / 2;
        halved.resize(static_cast<size_t>(hw) * hh * 4);
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < hw; ++x)
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            sum += src.row(clampIndex(2 * y + dy, src.height))[clampIndex(2 * x + dx, src.width) * 4 + c];
                    // Adding 2 rounds the mean half up: 10, 11, 11 and 10 sum to 42 and give 11.
                    // Four values of 255 give 255, so the cast cannot overflow.
                    halved[(static_cast<size_t>(y) * hw + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
                }
        from = ImageView(halved.data(), hw, hh, hw * 4);
        // No half-texel shift is needed, unlike in levelSamples: halved texel 1 covers source 2 to
        // 4, whose centre 3 maps to 1.5, its own centre.
        u /= 2;
        v /= 2;
        du /= 2;
        dv /= 2;
        // du was halved just above, so doubling it hands over the original step. The footprint
        // stays separate from du, which still spaces the samples.
        stepAcross = halvedFootprint(2 * du);
        stepDown = halvedFootprint(2 * dv);
    }
    for (int j = 0; j < height; ++j) {
        const ResampleTaps down = resampleTaps(v + j * dv, stepDown);
        for (int i = 0; i < width; ++i) {
            const ResampleTaps across = resampleTaps(u + i * du, stepAcross);
            double sum[4] = {0, 0, 0, 0};
            for (size_t b = 0; b < down.weights.size(); ++b) {
                // Taps may reach past the image; clamping repeats the edge there and keeps every
                // weight in the sum.
                const uint8_t* row = from.row(clampIndex(down.first + static_cast<int>(b), from.height));
                for (size_t a = 0; a < across.weights.size(); ++a) {
                    const uint8_t* p = row + clampIndex(across.first + static_cast<int>(a), from.width) * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c] * across.weights[a] * down.weights[b];
                }
            }
            for (int c = 0; c < 4; ++c)
                dst[static_cast<ptrdiff_t>(j) * dstStride + i * 4 + c] = toByte(sum[c]);
        }
    }
}

void boxBlurRef(CBgraFrame& frame, int radius)
{
    if (radius <= 0 || frame.empty())
        return;
    const int w = frame.width();
    const int h = frame.height();
    const double n = 2 * radius + 1;
    // The blur writes into the frame itself, so each pass reads from a tightly packed copy;
    // otherwise it would average pixels it had already blurred.
    std::vector<uint8_t> copy(static_cast<size_t>(w) * h * 4);
    auto at = [&](int x, int y) { return &copy[(static_cast<size_t>(y) * w + x) * 4]; };
    for (int y = 0; y < h; ++y)
        std::copy(frame.row(y), frame.row(y) + w * 4, at(0, y));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += at(clampIndex(x + i, w), y)[c];
                frame.row(y)[x * 4 + c] = toByte(sum / n);
            }
    // The vertical pass must start from the horizontal result, already rounded to bytes. That
    // rounding between the passes is part of the defined output.
    for (int y = 0; y < h; ++y)
        std::copy(frame.row(y), frame.row(y) + w * 4, at(0, y));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int j = -radius; j <= radius; ++j)
                    sum += at(x, clampIndex(y + j, h))[c];
                frame.row(y)[x * 4 + c] = toByte(sum / n);
            }
}

void bgraToYuv420pRef(const ImageView& src, const YuvPlanes& dst, EColorMatrix matrix)
{
    const double kr = matrix == EColorMatrix::Bt709 ? 0.2126 : 0.299;
    const double kb = matrix == EColorMatrix::Bt709 ? 0.0722 : 0.114;
    // Derived so that the three weights add up to one, which makes the chroma of any grey exactly
    // 128.
    const double kg = 1.0 - kr - kb;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            const uint8_t* p = src.row(y) + x * 4;
            // Pixels are stored B, G, R, A. Luma spans 16 to 235: black gives 16 and white 16 +
            // 219.
            dst.y[y * dst.strideY + x] = toByte(16.0 + 219.0 / 255.0 * (kr * p[2] + kg * p[1] + kb * p[0]));
        }
    for (int y = 0; y < (src.height + 1) / 2; ++y)
        for (int x = 0; x < (src.width + 1) / 2; ++x) {
            double r = 0, g = 0, b = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    // With an odd width or height the last column or row is counted twice, so the
                    // division by 4 always holds.
                    const uint8_t* p =
                        src.row(std::min(2 * y + j, src.height - 1)) + std::min(2 * x + i, src.width - 1) * 4;
                    r += p[2] / 4.0;
                    g += p[1] / 4.0;
                    b += p[0] / 4.0;
                }
            const double luma = kr * r + kg * g + kb * b;
            // b - luma reaches at most 255 * (1 - kb), so the divisor limits the swing to 112
            // either way: pure blue gives 240 and pure yellow 16.
            dst.u[y * dst.strideU + x] = toByte(128.0 + 224.0 / 255.0 * (b - luma) / (2.0 * (1.0 - kb)));
            dst.v[y * dst.strideV + x] = toByte(128.0 + 224.0 / 255.0 * (r - luma) / (2.0 * (1.0 - kr)));
        }
}

} // namespace kestrel::media::kernels
