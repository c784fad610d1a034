#include "engine/media/kernels.h"

#include "engine/media/media_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrel::media::kernels {
namespace {

// x / 255 rounded, exact for 0 <= x <= 255 * 255 + 127.
inline uint32_t div255(uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline int clampInt(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

inline int32_t toFixed(double value)
{
    return static_cast<int32_t>(std::lround(value * 65536.0));
}

// Level-k coordinate of a level-0 coordinate (see buildPyramid).
inline double levelCoordinate(double u0, int level)
{
    const double scale = std::ldexp(1.0, level);
    return (u0 + (scale - 1.0) * 0.5) / scale;
}

struct YuvCoefficients
{
    int yr, yg, yb, ur, ug, ub, vr, vg, vb;
};

YuvCoefficients coefficientsFor(EColorMatrix matrix)
{
    const double kr = matrix == EColorMatrix::Bt709 ? 0.2126 : 0.299;
    const double kb = matrix == EColorMatrix::Bt709 ? 0.0722 : 0.114;
    const double ys = 219.0 / 255.0 * 65536.0;
    const double cs = 224.0 / 255.0 * 65536.0;
    YuvCoefficients c{};
    c.yr = static_cast<int>(std::lround(ys * kr));
    c.yb = static_cast<int>(std::lround(ys * kb));
    c.yg = static_cast<int>(std::lround(ys)) - c.yr - c.yb; // white maps to 235 exactly
    c.ub = static_cast<int>(std::lround(cs * 0.5));
    c.ur = static_cast<int>(std::lround(cs * -kr / (2.0 * (1.0 - kb))));
    c.ug = -c.ub - c.ur; // greys keep chroma 128 exactly
    c.vr = static_cast<int>(std::lround(cs * 0.5));
    c.vb = static_cast<int>(std::lround(cs * -kb / (2.0 * (1.0 - kr))));
    c.vg = -c.vr - c.vb;
    return c;
}

} // namespace

void over(uint8_t* dst, const uint8_t* src, int pixels, int opacity)
{
    const uint32_t o = static_cast<uint32_t>(clampInt(opacity, 0, 255));
    if (o == 255) {
        for (int i = 0; i < pixels; ++i) {
            const uint32_t inv = 255 - src[i * 4 + 3];
            for (int c = 0; c < 4; ++c) {
                const uint32_t value = src[i * 4 + c] + div255(dst[i * 4 + c] * inv);
                dst[i * 4 + c] = static_cast<uint8_t>(value > 255 ? 255 : value);
            }
        }
        return;
    }
    for (int i = 0; i < pixels; ++i) {
        const uint32_t inv = 255 - div255(src[i * 4 + 3] * o);
        for (int c = 0; c < 4; ++c) {
            const uint32_t value = div255(src[i * 4 + c] * o) + div255(dst[i * 4 + c] * inv);
            dst[i * 4 + c] = static_cast<uint8_t>(value > 255 ? 255 : value);
        }
    }
}

void lerp(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, int weight)
{
    const uint32_t w = static_cast<uint32_t>(clampInt(weight, 0, 256));
    const uint32_t iw = 256 - w;
    for (int i = 0; i < bytes; ++i)
        dst[i] = static_cast<uint8_t>((a[i] * iw + b[i] * w + 128) >> 8);
}

void sampleBilinear(uint8_t* dst, const ImageView& src, int32_t u, int32_t v, int32_t du, int32_t dv, int count)
{
    const int maxX = src.width - 1;
    const int maxY = src.height - 1;
    for (int k = 0; k < count; ++k, u += du, v += dv) {
        const int32_t fx = u - 32768;
        const int32_t fy = v - 32768;
        const int x0 = fx >> 16;
        const int y0 = fy >> 16;
        const uint32_t wx = ((fx & 0xFFFF) + 128) >> 8; // 0..256
        const uint32_t wy = ((fy & 0xFFFF) + 128) >> 8;
        const uint8_t* r0 = src.row(clampInt(y0, 0, maxY));
        const uint8_t* r1 = src.row(clampInt(y0 + 1, 0, maxY));
        const int xa = clampInt(x0, 0, maxX) * 4;
        const int xb = clampInt(x0 + 1, 0, maxX) * 4;
        for (int c = 0; c < 4; ++c) {
            const uint32_t top = r0[xa + c] * (256 - wx) + r0[xb + c] * wx;
            const uint32_t bottom = r1[xa + c] * (256 - wx) + r1[xb + c] * wx;
            dst[k * 4 + c] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
        }
    }
}

std::vector<CBgraFrame> buildPyramid(const CBgraFrame& base, int maxLevels, CFramePool* pool)
{
    std::vector<CBgraFrame> levels;
    levels.push_back(base.share());
    std::vector<uint16_t> rows[3];
    while (static_cast<int>(levels.size()) < maxLevels) {
        const CBgraFrame& prev = levels.back();
        const int w = prev.width();
        const int h = prev.height();
        if (w <= 1 && h <= 1)
            break;
        const int w2 = (w + 1) / 2;
        const int h2 = (h + 1) / 2;
        CBgraFrame next = pool ? pool->acquire(w2, h2) : CBgraFrame::allocate(w2, h2);
        for (auto& row : rows)
            row.resize(static_cast<size_t>(w2) * 4);
        // Horizontal [1 2 1] at every other pixel of one input row, kept unrounded (x4).
        auto filterRow = [&](int y, std::vector<uint16_t>& out) {
            const uint8_t* r = prev.row(clampInt(y, 0, h - 1));
            for (int x = 0; x < w2; ++x) {
                const int l = clampInt(2 * x - 1, 0, w - 1) * 4;
                const int m = clampInt(2 * x, 0, w - 1) * 4;
                const int rr = clampInt(2 * x + 1, 0, w - 1) * 4;
                for (int c = 0; c < 4; ++c)
                    out[x * 4 + c] = static_cast<uint16_t>(r[l + c] + 2 * r[m + c] + r[rr + c]);
            }
        };
        for (int y = 0; y < h2; ++y) {
            filterRow(2 * y - 1, rows[0]);
            filterRow(2 * y, rows[1]);
            filterRow(2 * y + 1, rows[2]);
            uint8_t* d = next.row(y);
            for (int i = 0; i < w2 * 4; ++i)
                d[i] = static_cast<uint8_t>((rows[0][i] + 2 * rows[1][i] + rows[2][i] + 8) >> 4);
        }
        levels.push_back(std::move(next));
    }
    return levels;
}

void sampleLevel(uint8_t* dst, const std::vector<CBgraFrame>& pyramid, int level, double u, double v, double du,
                 double dv, int count)
{
    level = clampInt(level, 0, static_cast<int>(pyramid.size()) - 1);
    const double scale = std::ldexp(1.0, -level);
    sampleBilinear(dst, ImageView(pyramid[level]), toFixed(levelCoordinate(u, level)),
                   toFixed(levelCoordinate(v, level)), toFixed(du * scale), toFixed(dv * scale), count);
}

void sampleTrilinear(uint8_t* dst, const std::vector<CBgraFrame>& pyramid, double level, double u, double v, double du,
                     double dv, int count)
{
    const int last = static_cast<int>(pyramid.size()) - 1;
    level = std::clamp(level, 0.0, static_cast<double>(last));
    const int low = static_cast<int>(std::floor(level));
    const int weight = static_cast<int>(std::lround((level - low) * 256.0));
    if (low >= last || weight == 0) {
        sampleLevel(dst, pyramid, low, u, v, du, dv, count);
        return;
    }
    thread_local std::vector<uint8_t> upper;
    upper.resize(static_cast<size_t>(count) * 4);
    sampleLevel(dst, pyramid, low, u, v, du, dv, count);
    sampleLevel(upper.data(), pyramid, low + 1, u, v, du, dv, count);
    lerp(dst, dst, upper.data(), count * 4, weight);
}

void boxBlur(CBgraFrame& frame, int radius)
{
    if (radius <= 0 || frame.empty())
        return;
    const int w = frame.width();
    const int h = frame.height();
    const uint32_t n = 2 * radius + 1;
    const uint32_t half = n / 2;
    thread_local std::vector<uint8_t> line;
    thread_local std::vector<uint32_t> sums;
    // Horizontal: running sum over the clamped window.
    line.resize(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = frame.row(y);
        std::memcpy(line.data(), row, line.size());
        uint32_t sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i)
            for (int c = 0; c < 4; ++c)
                sum[c] += line[clampInt(i, 0, w - 1) * 4 + c];
        for (int x = 0; x < w; ++x) {
            const int add = clampInt(x + radius + 1, 0, w - 1) * 4;
            const int sub = clampInt(x - radius, 0, w - 1) * 4;
            for (int c = 0; c < 4; ++c) {
                row[x * 4 + c] = static_cast<uint8_t>((sum[c] + half) / n);
                sum[c] += line[add + c] - line[sub + c];
            }
        }
    }
    // Vertical: running column sums over a copy of the rows still needed.
    thread_local std::vector<uint8_t> copy;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    copy.resize(rowBytes * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(copy.data() + rowBytes * y, frame.row(y), rowBytes);
    auto src = [&](int y) { return copy.data() + rowBytes * clampInt(y, 0, h - 1); };
    sums.assign(rowBytes, 0);
    for (int i = -radius; i <= radius; ++i) {
        const uint8_t* r = src(i);
        for (size_t k = 0; k < rowBytes; ++k)
            sums[k] += r[k];
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* out = frame.row(y);
        const uint8_t* add = src(y + radius + 1);
        const uint8_t* sub = src(y - radius);
        for (size_t k = 0; k < rowBytes; ++k) {
            out[k] = static_cast<uint8_t>((sums[k] + half) / n);
            sums[k] += add[k] - sub[k];
        }
    }
}

uint8_t gradientGrey(int y, int height)
{
    if (height <= 1)
        return 255;
    return static_cast<uint8_t>(std::lround(255.0 * (1.0 - static_cast<double>(y) / (height - 1))));
}

void fillTintedGradient(CBgraFrame& frame, uint32_t rgb)
{
    const uint32_t r = (rgb >> 16) & 0xFF;
    const uint32_t g = (rgb >> 8) & 0xFF;
    const uint32_t b = rgb & 0xFF;
    for (int y = 0; y < frame.height(); ++y) {
        const uint32_t grey = gradientGrey(y, frame.height());
        const uint32_t pixel = 0xFF000000u | ((r * grey / 256) << 16) | ((g * grey / 256) << 8) | (b * grey / 256);
        uint32_t* row = reinterpret_cast<uint32_t*>(frame.row(y));
        std::fill(row, row + frame.width(), pixel);
    }
}

void bgraToYuv420p(const ImageView& src, const YuvPlanes& dst, EColorMatrix matrix, int rowBegin, int rowEnd)
{
    if (rowBegin % 2)
        throw CMediaError("YUV conversion must start on an even row");
    if (rowEnd < 0 || rowEnd > src.height)
        rowEnd = src.height;
    const YuvCoefficients k = coefficientsFor(matrix == EColorMatrix::Bt709 ? matrix : EColorMatrix::Bt601);
    const int w = src.width;
    const int cw = (w + 1) / 2;
    for (int y = rowBegin; y < rowEnd; y += 2) {
        const uint8_t* r0 = src.row(y);
        const uint8_t* r1 = src.row(std::min(y + 1, src.height - 1));
        uint8_t* y0 = dst.y + static_cast<ptrdiff_t>(y) * dst.strideY;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = r0 + x * 4;
            y0[x] = static_cast<uint8_t>((k.yr * p[2] + k.yg * p[1] + k.yb * p[0] + (16 << 16) + (1 << 15)) >> 16);
        }
        if (y + 1 < src.height) {
            uint8_t* y1 = y0 + dst.strideY;
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = r1 + x * 4;
                y1[x] = static_cast<uint8_t>((k.yr * p[2] + k.yg * p[1] + k.yb * p[0] + (16 << 16) + (1 << 15)) >> 16);
            }
        }
        uint8_t* u = dst.u + static_cast<ptrdiff_t>(y / 2) * dst.strideU;
        uint8_t* v = dst.v + static_cast<ptrdiff_t>(y / 2) * dst.strideV;
        for (int x = 0; x < cw; ++x) {
            const int a = 2 * x * 4;
            const int b = std::min(2 * x + 1, w - 1) * 4;
            const int sb = r0[a] + r0[b] + r1[a] + r1[b];
            const int sg = r0[a + 1] + r0[b + 1] + r1[a + 1] + r1[b + 1];
            const int sr = r0[a + 2] + r0[b + 2] + r1[a + 2] + r1[b + 2];
            u[x] = static_cast<uint8_t>((k.ur * sr + k.ug * sg + k.ub * sb + (128 << 18) + (1 << 17)) >> 18);
            v[x] = static_cast<uint8_t>((k.vr * sr + k.vg * sg + k.vb * sb + (128 << 18) + (1 << 17)) >> 18);
        }
    }
}

} // namespace kestrel::media::kernels
