#include "engine/media/kernels.h"

#include "engine/media/media_error.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kestrel::media::kernels {
namespace {

// Wide vectors (AVX2) and the widest (AVX-512 with byte permutes and word dot products) where the processor has
// them: the same integer arithmetic as the narrower paths, so results are identical byte for byte.
// ZVK_VECTOR_BITS (128 or 256) keeps them narrower, as on a processor without the wider ones: to measure those ways
// on a machine that has more.
int processorVectorBits()
{
    int bits = 128;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init(); // this runs among the static initialisers, maybe before the compiler's own
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni"))
        bits = 512;
    else if (__builtin_cpu_supports("avx2"))
        bits = 256;
#endif
    if (const char* cap = std::getenv("ZVK_VECTOR_BITS")) {
        const int most = std::atoi(cap);
        if (most == 128 || most == 256 || most == 512)
            bits = std::min(bits, most);
    }
    return bits;
}

const int g_processorBits = processorVectorBits();
std::atomic<int> g_bits{g_processorBits};

bool wideOn()
{
    return g_bits.load(std::memory_order_relaxed) >= 256;
}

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

// Whether 16 bytes are all zero.
inline bool allZero16(const uint8_t* p)
{
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    return (a | b) == 0;
}

// Whether the four pixels of 16 bytes are all solid (alpha 255).
inline bool allSolid16(const uint8_t* p)
{
    constexpr uint64_t kAlpha = 0xFF000000FF000000ULL;
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    return (a & b & kAlpha) == kAlpha;
}

} // namespace

void over(uint8_t* dst, const uint8_t* src, int pixels, int opacity)
{
    const uint32_t o = static_cast<uint32_t>(clampInt(opacity, 0, 255));
    if (o == 255) {
        for (int i = 0; i < pixels; ++i) {
            // Layers are mostly clear or solid: a clear premultiplied pixel leaves dst as it is (the sum below
            // gives dst exactly), a solid one replaces it.
            uint32_t pixel;
            std::memcpy(&pixel, src + i * 4, 4);
            if (pixel == 0) {
                int run = i + 1;
                while (run + 4 <= pixels && allZero16(src + run * 4))
                    run += 4;
                i = run - 1;
                continue;
            }
            if (src[i * 4 + 3] == 255) {
                // A picture drawn over its background is solid throughout: its rows go over in runs.
                int run = i + 1;
                while (run + 4 <= pixels && allSolid16(src + run * 4))
                    run += 4;
                std::memmove(dst + i * 4, src + i * 4, static_cast<size_t>(run - i) * 4);
                i = run - 1;
                continue;
            }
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

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Thirty-two bytes a step; each step reads its bytes of a and b before it writes dst, so dst may be a or b.
__attribute__((target("avx2"))) int lerpWide(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, uint32_t w)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wb = _mm256_set1_epi16(static_cast<short>(w));
    const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - w));
    const __m256i round = _mm256_set1_epi16(128);
    int i = 0;
    // a (256 - w) + b w + 128 is at most 255 x 256 + 128: it fits 16 bits.
    for (; i + 32 <= bytes; i += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i lo =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(va, zero), wa),
                                                                _mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, zero), wb)),
                                               round),
                              8);
        const __m256i hi =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(va, zero), wa),
                                                                _mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, zero), wb)),
                                               round),
                              8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}
#endif

} // namespace

void lerp(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, int weight)
{
    const uint32_t w = static_cast<uint32_t>(clampInt(weight, 0, 256));
    const uint32_t iw = 256 - w;
    int i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (wideOn())
        i = lerpWide(dst, a, b, bytes, w);
#endif
    for (; i < bytes; ++i)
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

namespace {

// One source row interpolated across for sampleBilinearRows: per pixel and channel r[xa] (256 - wx) + r[xb] wx, which
// is at most 255 x 256 and so fits 16 bits.
void bilinearAcross(const uint8_t* r, uint16_t* out, int count, const int* xa, const int* xb, const uint32_t* pair,
                    bool wide, int interiorBegin, int interiorEnd);

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step where both taps of each are neighbours inside the row: one 64-bit load holds a pixel's two taps,
// each channel's two values side by side as 16-bit lanes, multiplied by (256 - wx, wx) and summed in pairs.
__attribute__((target("avx2"))) int bilinearAcrossWide(const uint8_t* r, uint16_t* out, const int* xa,
                                                       const uint32_t* pair, int begin, int end)
{
    const __m256i takeAB = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, //
                                            0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i takeCD = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, //
                                            8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const __m256i firstAndThird = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i secondAndFourth = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    int k = begin;
    for (; k + 4 <= end; k += 4) {
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xa + k));
        // Pixels k, k + 1 in the low half, k + 2, k + 3 in the high half, each with its right neighbour.
        const __m256i x = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(r), at, 1);
        const __m256i w = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pair + k)));
        const __m256i ab =
            _mm256_madd_epi16(_mm256_shuffle_epi8(x, takeAB), _mm256_permutevar8x32_epi32(w, firstAndThird));
        const __m256i cd =
            _mm256_madd_epi16(_mm256_shuffle_epi8(x, takeCD), _mm256_permutevar8x32_epi32(w, secondAndFourth));
        // Per half: its first pixel's four values, then its second's.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k * 4), _mm256_packus_epi32(ab, cd));
    }
    return k;
}

// Eight values a step: (top (256 - wy) + bottom wy + 32768) >> 16.
__attribute__((target("avx2"))) int bilinearDownWide(const uint16_t* top, const uint16_t* bottom, uint8_t* out,
                                                     int values, uint32_t wy)
{
    const __m256i wTop = _mm256_set1_epi32(static_cast<int>(256 - wy));
    const __m256i wBottom = _mm256_set1_epi32(static_cast<int>(wy));
    const __m256i round = _mm256_set1_epi32(32768);
    int i = 0;
    for (; i + 8 <= values; i += 8) {
        const __m256i t = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i)));
        const __m256i b = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i)));
        const __m256i sum = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(t, wTop), _mm256_mullo_epi32(b, wBottom)), round), 16);
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    return i;
}
#endif

void bilinearAcross(const uint8_t* r, uint16_t* out, int count, const int* xa, const int* xb, const uint32_t* pair,
                    bool wide, int interiorBegin, int interiorEnd)
{
    const auto narrow = [&](int from, int to) {
        for (int k = from; k < to; ++k) {
            const uint32_t wx = pair[k] >> 16;
            for (int c = 0; c < 4; ++c)
                out[k * 4 + c] = static_cast<uint16_t>(r[xa[k] + c] * (256 - wx) + r[xb[k] + c] * wx);
        }
    };
#if defined(__x86_64__) || defined(__i386__)
    if (wide && interiorBegin < interiorEnd) {
        narrow(0, interiorBegin);
        const int done = bilinearAcrossWide(r, out, xa, pair, interiorBegin, interiorEnd);
        narrow(done, count);
        return;
    }
#else
    (void)interiorBegin;
    (void)interiorEnd;
    (void)wide;
#endif
    narrow(0, count);
}

} // namespace

void sampleBilinearRows(uint8_t* dst, int dstStride, const ImageView& src, int32_t u, int32_t du, int count,
                        const int32_t* rowV, int rows)
{
    if (count <= 0 || rows <= 0 || src.width <= 0 || src.height <= 0)
        return;
    const int maxX = src.width - 1;
    const int maxY = src.height - 1;
    struct Scratch
    {
        std::vector<int> xa, xb;
        std::vector<uint32_t> pair; // (256 - wx) | wx << 16
        std::vector<uint16_t> across[2];
        int acrossRow[2] = {-1, -1};
    };
    thread_local Scratch s;
    s.xa.resize(static_cast<size_t>(count) + 4);
    s.xb.resize(static_cast<size_t>(count) + 4);
    s.pair.resize(static_cast<size_t>(count) + 4);
    // The columns as sampleBilinear steps through them (u advanced by du, wrapping as its 32-bit sum does).
    int interiorBegin = count, interiorEnd = 0;
    for (int k = 0; k < count; ++k) {
        const int32_t fx =
            static_cast<int32_t>(static_cast<uint32_t>(u) + static_cast<uint32_t>(k) * static_cast<uint32_t>(du)) -
            32768;
        const int x0 = fx >> 16;
        const uint32_t wx = ((fx & 0xFFFF) + 128) >> 8;
        s.xa[static_cast<size_t>(k)] = clampInt(x0, 0, maxX) * 4;
        s.xb[static_cast<size_t>(k)] = clampInt(x0 + 1, 0, maxX) * 4;
        s.pair[static_cast<size_t>(k)] = (256 - wx) | wx << 16;
        // Both taps inside as neighbours (where the 64-bit loads of the wide way stay within the row).
        if (x0 >= 0 && x0 + 1 <= maxX) {
            interiorBegin = std::min(interiorBegin, k);
            interiorEnd = k + 1;
        }
    }
    // The wide way takes one run of such pixels; columns stepping backwards or wrapping go the narrow way.
    for (int k = interiorBegin; k < interiorEnd; ++k)
        if (s.xb[static_cast<size_t>(k)] != s.xa[static_cast<size_t>(k)] + 4) {
            interiorBegin = count;
            interiorEnd = 0;
            break;
        }
    const bool wide = wideOn();
    for (auto& a : s.across)
        a.resize(static_cast<size_t>(count) * 4 + 16);
    s.acrossRow[0] = s.acrossRow[1] = -1;
    // The source row y interpolated across, keeping the row `keep` if it is held.
    const auto acrossOf = [&](int y, int keep) -> const uint16_t* {
        for (int slot = 0; slot < 2; ++slot)
            if (s.acrossRow[slot] == y)
                return s.across[slot].data();
        const int slot = s.acrossRow[0] == keep ? 1 : 0;
        s.acrossRow[slot] = y;
        bilinearAcross(src.row(y), s.across[slot].data(), count, s.xa.data(), s.xb.data(), s.pair.data(), wide,
                       interiorBegin, interiorEnd);
        return s.across[slot].data();
    };
    const int values = count * 4;
    for (int r = 0; r < rows; ++r) {
        const int32_t fy = rowV[r] - 32768;
        const int y0 = fy >> 16;
        const uint32_t wy = ((fy & 0xFFFF) + 128) >> 8;
        const int ya = clampInt(y0, 0, maxY);
        const int yb = clampInt(y0 + 1, 0, maxY);
        const uint16_t* top = acrossOf(ya, yb);
        const uint16_t* bottom = acrossOf(yb, ya);
        uint8_t* out = dst + static_cast<ptrdiff_t>(r) * dstStride;
        int i = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (wide)
            i = bilinearDownWide(top, bottom, out, values, wy);
#endif
        for (; i < values; ++i)
            out[i] = static_cast<uint8_t>((top[i] * (256 - wy) + bottom[i] * wy + 32768) >> 16);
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

namespace {
constexpr double kMaxFootprint = 64.0;
constexpr double kMaxCentre = 1e9;
} // namespace

namespace {

// The footprint of a view's step: its Gaussian's sigma, and room for the taps of any one output pixel.
struct Footprint
{
    double sigma;
    int capacity;
    // What every output pixel's taps share: 1 / (2 sigma^2), and the factor by which the ratio of neighbouring taps
    // changes from one tap to the next (worked out once for the axis, the same value each pixel worked out).
    double k;
    double change;
};

Footprint footprintOf(double step)
{
    const double s = std::isnan(step) ? 1.0 : std::clamp(std::fabs(step), 1.0, kMaxFootprint);
    const double sigma = 0.5 * s;
    const double k = 1.0 / (2 * sigma * sigma);
    return {sigma, static_cast<int>(std::ceil(6.0 * sigma)) + 3, k, std::exp(-2 * k)};
}

// The taps of one output pixel centred at `centre` into `weights` (room for `capacity` of the footprint), summing to
// 1: returns their number, the first one's source index in `first`.
int gaussianTaps(double centre, const Footprint& footprint, double* weights, int& first)
{
    // A Gaussian of sigma s / 2 (s = the footprint, in output pixels sigma 1/2): it keeps 29 % of the amplitude
    // at the output's Nyquist frequency and under 1 % at its sampling frequency (what would fold onto the
    // picture's coarse detail), and has no negative lobes to ring or clip at picture edges. It is lowered by its
    // value at 3 sigma, so taps enter and leave the footprint with zero weight as the view moves.
    // Footprints beyond 64 source pixels (a view far wider than its frame) are held there, so that no view
    // can make a frame cost more than 64 x 64 taps per pixel.
    // A view comes from outside input and can put the centre anywhere, or nowhere: tap indices must stay
    // integers, and a billion source pixels out every tap lands on the picture's edge anyway.
    if (!std::isfinite(centre))
        centre = 0;
    centre = std::clamp(centre, -kMaxCentre, kMaxCentre);
    const double sigma = footprint.sigma;
    const double radius = 3.0 * sigma;
    const double floor = std::exp(-4.5);
    first = static_cast<int>(std::floor(centre - radius - 0.5));
    const int last = static_cast<int>(std::ceil(centre + radius - 0.5));
    int count = 0;
    double sum = 0;
    // exp(-d^2 / 2 sigma^2) from tap to tap by two running factors: the ratio of neighbouring taps changes by a
    // constant factor, so three exponentials serve the whole footprint (one of them the whole axis).
    const double k = footprint.k;
    const double d0 = first + 0.5 - centre;
    double g = std::exp(-d0 * d0 * k);
    double ratio = std::exp(-(2 * d0 + 1) * k);
    const double change = footprint.change;
    for (int m = first; m <= last && count < footprint.capacity; ++m) {
        const double w = std::max(0.0, g - floor);
        weights[count++] = w;
        sum += w;
        g *= ratio;
        ratio *= change;
    }
    // Zero weights at the ends (a footprint ending on a pixel boundary) cost taps and add nothing.
    while (count > 1 && weights[count - 1] <= 0)
        --count;
    int lead = 0;
    while (lead + 1 < count && weights[lead] <= 0)
        ++lead;
    if (lead > 0) {
        std::memmove(weights, weights + lead, static_cast<size_t>(count - lead) * sizeof(double));
        count -= lead;
        first += lead;
    }
    for (int t = 0; t < count; ++t)
        weights[t] /= sum;
    return count;
}

} // namespace

ResampleTaps resampleTaps(double centre, double step)
{
    const Footprint footprint = footprintOf(step);
    ResampleTaps taps;
    taps.weights.resize(static_cast<size_t>(footprint.capacity));
    taps.weights.resize(static_cast<size_t>(gaussianTaps(centre, footprint, taps.weights.data(), taps.first)));
    return taps;
}

namespace {

constexpr int kTapBits = 14;

// round(x) for 0 <= x <= 1 << kTapBits, exactly as std::lround rounds it (halves away from zero), without a library
// call: a frame's axes round a few thousand taps each.
inline uint32_t roundedWeight(double x)
{
    if (!(x >= 0.0))
        return 0;
    const auto whole = static_cast<uint32_t>(x);
    return whole + (x - whole >= 0.5 ? 1u : 0u);
}

// One axis of a view in fixed point: for each output pixel, `count` taps of clamped source indices and weights
// summing to 1 << kTapBits (padded with zero weights to the longest footprint).
struct AxisTaps
{
    int count = 0;
    std::vector<int> index;
    std::vector<uint32_t> weight;
    // Scratch of the footprints, kept with the axis so that a frame's axes allocate nothing once warm.
    std::vector<double> taps;
    std::vector<int> first;
    std::vector<int> length;
};

// Outputs first .. first + outputs - 1 of the axis (a band of rows needs only its own) into `axis`: centres `step`
// apart, each filtered with the footprint of `footprintStep`.
// Indices are of a part of the axis that begins at `origin` and holds `held` samples (-1: all of it): taps that fall
// outside the part (which whoever made it made wide enough not to happen) are held to its edge.
void axisTaps(AxisTaps& axis, int outputs, int size, double start, double step, double footprintStep, int first = 0,
              int origin = 0, int held = -1)
{
    const Footprint footprint = footprintOf(footprintStep);
    const size_t n = static_cast<size_t>(std::max(outputs, 0));
    axis.taps.resize(n * static_cast<size_t>(footprint.capacity));
    axis.first.resize(n);
    axis.length.resize(n);
    axis.count = 0;
    for (size_t i = 0; i < n; ++i) {
        axis.length[i] = gaussianTaps(start + (first + static_cast<double>(i)) * step, footprint,
                                      &axis.taps[i * static_cast<size_t>(footprint.capacity)], axis.first[i]);
        axis.count = std::max(axis.count, axis.length[i]);
    }
    axis.index.assign(n * static_cast<size_t>(axis.count), 0);
    axis.weight.assign(n * static_cast<size_t>(axis.count), 0);
    for (size_t i = 0; i < n; ++i) {
        const double* taps = &axis.taps[i * static_cast<size_t>(footprint.capacity)];
        const int length = axis.length[i];
        int* index = &axis.index[i * static_cast<size_t>(axis.count)];
        uint32_t* weight = &axis.weight[i * static_cast<size_t>(axis.count)];
        int64_t total = 0;
        int largest = 0;
        for (int t = 0; t < length; ++t) {
            weight[t] = roundedWeight(taps[t] * (1 << kTapBits));
            total += weight[t];
            if (weight[t] > weight[largest])
                largest = t;
        }
        weight[largest] = static_cast<uint32_t>(weight[largest] + ((1 << kTapBits) - total));
        for (int t = 0; t < axis.count; ++t)
            index[t] = clampInt(axis.first[i] + std::min(t, length - 1), 0, size - 1);
        if (origin != 0 || held >= 0)
            for (int t = 0; t < axis.count; ++t)
                index[t] = clampInt(index[t] - origin, 0, (held >= 0 ? held : size) - 1);
    }
}

} // namespace

void resampleView(uint8_t* dst, int dstStride, int width, int height, const ImageView& src, double u, double v,
                  double du, double dv, const ImageView* halved)
{
    resampleViewRows(dst, dstStride, width, height, src, u, v, du, dv, 0, height, halved);
}

namespace {

// Rows filtered across hold value x 256 - 32768 as signed 16-bit lanes (the top bit of value x 256 flipped), so
// that the pass down can multiply and add two rows at once with signed 16-bit multiplies; the weights of a pixel
// sum to exactly 1 << kTapBits, so the bias comes off as one constant.
constexpr int32_t kRowBiasSum = 32768 << kTapBits;

// Four neighbouring output pixels of the pass across whose taps all lie in one 64-byte window of the row: the byte
// offset of the window (-1: the group goes the narrow way) and, as four bytes, where each pixel's first tap lies in
// it, times four.
struct AcrossGroup
{
    int base = -1;
    uint32_t first = 0;
};

// One pixel of a row filtered across (value x 256, biased as above): `weight` holds `pairs` tap pairs of 16-bit
// weights, `at` the byte offsets of 2 x pairs taps, and `run` the byte offset of four-aligned neighbouring taps or -1.
inline void filterPixel(const uint8_t* in, uint16_t* out, const int* at, const uint32_t* weight, int run, int quads,
                        int pairs)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    if (run >= 0) {
        const uint8_t* p = in + run;
        for (int q = 0; q < quads; ++q) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q));
            const __m128i lo = _mm_unpacklo_epi8(x, zero);                         // a0 a1 a2 a3 b0 b1 b2 b3
            const __m128i hi = _mm_unpackhi_epi8(x, zero);                         // c0 .. d3
            const __m128i ab = _mm_unpacklo_epi16(lo, _mm_unpackhi_epi64(lo, lo)); // a0 b0 a1 b1 ..
            const __m128i cd = _mm_unpacklo_epi16(hi, _mm_unpackhi_epi64(hi, hi));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(ab, _mm_set1_epi32(static_cast<int>(weight[2 * q]))));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(cd, _mm_set1_epi32(static_cast<int>(weight[2 * q + 1]))));
        }
    } else {
        for (int t = 0; t < pairs; ++t) {
            uint32_t a, b;
            std::memcpy(&a, in + at[2 * t], 4);
            std::memcpy(&b, in + at[2 * t + 1], 4);
            // a0 b0 a1 b1 a2 b2 a3 b3 as 16-bit lanes, times (wa, wb) and summed in pairs.
            const __m128i ab = _mm_unpacklo_epi8(
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b))),
                zero);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(ab, _mm_set1_epi32(static_cast<int>(weight[t]))));
        }
    }
    acc = _mm_srli_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (kTapBits - 9))), kTapBits - 8);
    // Values up to 255 x 256 do not fit a signed 16-bit pack: shifted down by 32768, as the rows are kept.
    const __m128i bias = _mm_set1_epi32(32768);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(_mm_sub_epi32(acc, bias), zero));
#else
    (void)run;
    (void)quads;
    uint32_t acc[4] = {0, 0, 0, 0};
    for (int t = 0; t < pairs * 2; ++t) {
        const uint8_t* p = in + at[t];
        const uint32_t w = t % 2 ? weight[t / 2] >> 16 : weight[t / 2] & 0xFFFF;
        for (int c = 0; c < 4; ++c)
            acc[c] += p[c] * w;
    }
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<uint16_t>(((acc[c] + (1 << (kTapBits - 9))) >> (kTapBits - 8)) ^ 0x8000u); // biased
#endif
}

void filterRow(const uint8_t* in, uint16_t* out, int width, const int* offset, const uint32_t* pairWeight,
               const int* run, int quads, int pairs)
{
    for (int i = 0; i < width; ++i)
        filterPixel(in, out + i * 4, offset + static_cast<ptrdiff_t>(i) * pairs * 2,
                    pairWeight + static_cast<ptrdiff_t>(i) * pairs, run[i], quads, pairs);
}

// Rows of filtered values (x 256, biased) weighted down into bytes, from byte `k` on.
void sumRows(uint8_t* out, int k, int bytes, const uint16_t* const* tapRow, const uint32_t* tapWeight, size_t taps)
{
#if defined(__SSE2__)
    // Two rows at a time: their values interleaved as 16-bit pairs, times the two weights and summed in pairs.
    const __m128i round = _mm_set1_epi32(kRowBiasSum + (1 << (kTapBits + 7)));
    const __m128i zero = _mm_setzero_si128();
    for (; k + 8 <= bytes; k += 8) {
        __m128i lo = zero;
        __m128i hi = zero;
        for (size_t t = 0; t < taps; t += 2) {
            const bool single = t + 1 == taps;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tapRow[t] + k));
            const __m128i b = single ? zero : _mm_loadu_si128(reinterpret_cast<const __m128i*>(tapRow[t + 1] + k));
            const __m128i w = _mm_set1_epi32(static_cast<int>(tapWeight[t] | (single ? 0 : tapWeight[t + 1] << 16)));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        lo = _mm_srai_epi32(_mm_add_epi32(lo, round), kTapBits + 8);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, round), kTapBits + 8);
        const __m128i words = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(words, words));
    }
#endif
    for (; k < bytes; ++k) {
        int32_t sum = kRowBiasSum + (1 << (kTapBits + 7));
        for (size_t t = 0; t < taps; ++t)
            sum += static_cast<int16_t>(tapRow[t][k]) * static_cast<int32_t>(tapWeight[t]);
        out[k] = static_cast<uint8_t>(sum >> (kTapBits + 8));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four taps of two pixels, one in each half of the register (from p0 and p1), times the weights of their first pair
// and, if `second`, of their second, added to `acc`.
__attribute__((target("avx2"))) inline void wideQuad(__m256i& acc, const uint8_t* p0, const uint8_t* p1, __m256i takeAB,
                                                     __m256i takeCD, __m256i weightAB, __m256i weightCD, bool second)
{
    const __m256i x = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p1), reinterpret_cast<const __m128i*>(p0));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(x, takeAB), weightAB));
    if (second)
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(x, takeCD), weightCD));
}

// Four neighbouring output pixels a step, two in each register (one in each 128-bit half), each computing exactly what
// filterPixel does, in R rows (one or two) at once, which share the pixels' taps and weights. A pixel's taps are taken
// as `pairs` tap pairs that carry weight: those of its run of taps, without the zero padding of its last quad.
// `laneWeight` holds them in blocks of four pairs, for two neighbouring pixels at a time (the first's four, then the
// second's; pairs past `pairs` zero), so that one load gives a block of both. A group with a pixel whose taps are not
// one run goes the narrow way. P: `pairs` when known at compile time (the loops unrolled), else 0.
template <int P, int R>
__attribute__((target("avx2"))) void filterRowsWideN(const uint8_t* const* in, uint16_t* const* out, int width,
                                                     const uint32_t* laneWeight, int anyPairs, const int* offset,
                                                     const uint32_t* pairWeight, const int* run, int quads, int pairs)
{
    const int lanePairs = P > 0 ? P : anyPairs;
    const int blocks = (lanePairs + 3) / 4;
    // One 16-byte load holds four taps of a pixel: the first two taps' channels side by side as 16-bit lanes,
    // a0 b0 a1 b1 a2 b2 a3 b3, then the last two's.
    const __m256i takeAB = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, //
                                            0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i takeCD = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, //
                                            8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    // filterPixel's rounding, less its bias of 32768 in the units before the shift: one arithmetic shift then gives
    // the kept value (the sum of products is never negative, and the bias is a multiple of the shift's unit).
    const __m256i start = _mm256_set1_epi32((1 << (kTapBits - 9)) - (32768 << (kTapBits - 8)));
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        const __m128i runs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i));
        if (_mm_movemask_ps(_mm_castsi128_ps(runs)) != 0) {
            for (int r = 0; r < R; ++r)
                filterRow(in[r], out[r] + i * 4, 4, offset + static_cast<ptrdiff_t>(i) * pairs * 2,
                          pairWeight + static_cast<ptrdiff_t>(i) * pairs, run + i, quads, pairs);
            continue;
        }
        const int at0 = run[i], at1 = run[i + 1], at2 = run[i + 2], at3 = run[i + 3];
        const uint32_t* w01 = laneWeight + static_cast<ptrdiff_t>(i / 2) * blocks * 8;
        const uint32_t* w23 = w01 + blocks * 8;
        __m256i acc01[R], acc23[R];
        for (int r = 0; r < R; ++r)
            acc01[r] = acc23[r] = start;
        for (int b = 0; b < blocks; ++b) {
            // Each pair's weight in all four lanes of its pixel's half, for the block's (up to) four pairs.
            const __m256i block01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w01 + 8 * b));
            const __m256i block23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w23 + 8 * b));
            const __m256i p01[4] = {_mm256_shuffle_epi32(block01, 0x00), _mm256_shuffle_epi32(block01, 0x55),
                                    _mm256_shuffle_epi32(block01, 0xAA), _mm256_shuffle_epi32(block01, 0xFF)};
            const __m256i p23[4] = {_mm256_shuffle_epi32(block23, 0x00), _mm256_shuffle_epi32(block23, 0x55),
                                    _mm256_shuffle_epi32(block23, 0xAA), _mm256_shuffle_epi32(block23, 0xFF)};
            const int left = lanePairs - 4 * b; // pairs of this block and on
            for (int r = 0; r < R; ++r) {
                wideQuad(acc01[r], in[r] + at0 + 32 * b, in[r] + at1 + 32 * b, takeAB, takeCD, p01[0], p01[1],
                         left > 1);
                wideQuad(acc23[r], in[r] + at2 + 32 * b, in[r] + at3 + 32 * b, takeAB, takeCD, p23[0], p23[1],
                         left > 1);
                if (left > 2) {
                    wideQuad(acc01[r], in[r] + at0 + 32 * b + 16, in[r] + at1 + 32 * b + 16, takeAB, takeCD, p01[2],
                             p01[3], left > 3);
                    wideQuad(acc23[r], in[r] + at2 + 32 * b + 16, in[r] + at3 + 32 * b + 16, takeAB, takeCD, p23[2],
                             p23[3], left > 3);
                }
            }
        }
        for (int r = 0; r < R; ++r) {
            // Per half: its pixel of the first register, then of the second; the quarters into order.
            const __m256i packed = _mm256_packs_epi32(_mm256_srai_epi32(acc01[r], kTapBits - 8),
                                                      _mm256_srai_epi32(acc23[r], kTapBits - 8));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[r] + i * 4), _mm256_permute4x64_epi64(packed, 0xD8));
        }
    }
    for (int r = 0; r < R; ++r)
        filterRow(in[r], out[r] + i * 4, width - i, offset + static_cast<ptrdiff_t>(i) * pairs * 2,
                  pairWeight + static_cast<ptrdiff_t>(i) * pairs, run + i, quads, pairs);
}

template <int R>
void filterRowsWide(int lanePairs, const uint8_t* const* in, uint16_t* const* out, int width,
                    const uint32_t* laneWeight, const int* offset, const uint32_t* pairWeight, const int* run,
                    int quads, int pairs)
{
    switch (lanePairs) { // views from 1:1 to about 3:1
    case 1:
        return filterRowsWideN<1, R>(in, out, width, laneWeight, 1, offset, pairWeight, run, quads, pairs);
    case 2:
        return filterRowsWideN<2, R>(in, out, width, laneWeight, 2, offset, pairWeight, run, quads, pairs);
    case 3:
        return filterRowsWideN<3, R>(in, out, width, laneWeight, 3, offset, pairWeight, run, quads, pairs);
    case 4:
        return filterRowsWideN<4, R>(in, out, width, laneWeight, 4, offset, pairWeight, run, quads, pairs);
    case 5:
        return filterRowsWideN<5, R>(in, out, width, laneWeight, 5, offset, pairWeight, run, quads, pairs);
    case 6:
        return filterRowsWideN<6, R>(in, out, width, laneWeight, 6, offset, pairWeight, run, quads, pairs);
    default:
        return filterRowsWideN<0, R>(in, out, width, laneWeight, lanePairs, offset, pairWeight, run, quads, pairs);
    }
}

// Thirty-two bytes of sumRows a step, two rows of taps at a time: their values interleaved as 16-bit pairs, times the
// two weights and summed in pairs. P: the tap pairs when known at compile time (pointers and weights held in registers
// for the whole row), else 0. An odd last tap is paired with its own row at zero weight.
template <int P>
__attribute__((target("avx2"))) int sumRowsWideN(uint8_t* out, int bytes, const uint16_t* const* rowA,
                                                 const uint16_t* const* rowB, const __m256i* weight, int anyPairs)
{
    const int pairs = P > 0 ? P : anyPairs;
    const __m256i round = _mm256_set1_epi32(kRowBiasSum + (1 << (kTapBits + 7)));
    int k = 0;
    for (; k + 32 <= bytes; k += 32) {
        __m256i lo0 = round, hi0 = round, lo1 = round, hi1 = round;
        for (int t = 0; t < pairs; ++t) {
            const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowA[t] + k));
            const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowA[t] + k + 16));
            const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowB[t] + k));
            const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowB[t] + k + 16));
            lo0 = _mm256_add_epi32(lo0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), weight[t]));
            hi0 = _mm256_add_epi32(hi0, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), weight[t]));
            lo1 = _mm256_add_epi32(lo1, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), weight[t]));
            hi1 = _mm256_add_epi32(hi1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), weight[t]));
        }
        lo0 = _mm256_srai_epi32(lo0, kTapBits + 8);
        hi0 = _mm256_srai_epi32(hi0, kTapBits + 8);
        lo1 = _mm256_srai_epi32(lo1, kTapBits + 8);
        hi1 = _mm256_srai_epi32(hi1, kTapBits + 8);
        // Per half its eight values in order as words, both to bytes in one pack, the quarters into order.
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(lo0, hi0), _mm256_packs_epi32(lo1, hi1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return k;
}

__attribute__((target("avx2"))) void sumRowsWide(uint8_t* out, int bytes, const uint16_t* const* tapRow,
                                                 const uint32_t* tapWeight, size_t taps)
{
    // Footprints are held at 64 pixels: at most 195 taps.
    constexpr size_t kMostPairs = 128;
    const size_t pairs = (taps + 1) / 2;
    if (pairs == 0 || pairs > kMostPairs) {
        sumRows(out, 0, bytes, tapRow, tapWeight, taps);
        return;
    }
    const uint16_t* rowA[kMostPairs];
    const uint16_t* rowB[kMostPairs];
    __m256i weight[kMostPairs];
    for (size_t t = 0; t < pairs; ++t) {
        const bool single = 2 * t + 1 == taps;
        rowA[t] = tapRow[2 * t];
        rowB[t] = single ? tapRow[2 * t] : tapRow[2 * t + 1];
        weight[t] = _mm256_set1_epi32(static_cast<int>(tapWeight[2 * t] | (single ? 0 : tapWeight[2 * t + 1] << 16)));
    }
    int k;
    switch (pairs) { // footprints down to 4:1
    case 1:
        k = sumRowsWideN<1>(out, bytes, rowA, rowB, weight, 1);
        break;
    case 2:
        k = sumRowsWideN<2>(out, bytes, rowA, rowB, weight, 2);
        break;
    case 3:
        k = sumRowsWideN<3>(out, bytes, rowA, rowB, weight, 3);
        break;
    case 4:
        k = sumRowsWideN<4>(out, bytes, rowA, rowB, weight, 4);
        break;
    default:
        k = sumRowsWideN<0>(out, bytes, rowA, rowB, weight, static_cast<int>(pairs));
        break;
    }
    // The last few bytes of the row the narrower way.
    sumRows(out, k, bytes, tapRow, tapWeight, taps);
}

#define KESTREL_WIDEST __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vnni")))
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 intrinsics pass an "undefined" vector that it then warns of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// One tap pair of the four pixels of a group in R rows, and the byte offsets moved on to the next pair.
template <int R> KESTREL_WIDEST inline void widestPair(__m512i* acc, const __m512i* window, __m512i& at, __m512i weight)
{
    constexpr __mmask64 kLowBytes = 0x5555555555555555ULL;
    for (int r = 0; r < R; ++r)
        acc[r] = _mm512_dpwssd_epi32(acc[r], _mm512_maskz_permutexvar_epi8(kLowBytes, at, window[r]), weight);
    at = _mm512_add_epi8(at, _mm512_set1_epi8(8));
}

// Four output pixels a step, one in each 128-bit lane, each lane computing exactly what filterPixel does: one load
// takes the window of the four, and a byte permute takes each tap pair's channels for all four from it. `laneWeight`
// holds four tap-pair weights for each pixel (the pairs past P zero). P: the tap pairs that carry weight. R rows (one
// or two) at once, which share the group's taps and weights.
template <int P, int R>
KESTREL_WIDEST void filterRowsWidestN(const uint8_t* const* in, uint16_t* const* out, int width,
                                      const AcrossGroup* group, const uint32_t* laneWeight, const int* offset,
                                      const uint32_t* pairWeight, const int* run, int quads, int pairs)
{
    // Byte k of the group's first taps to every byte of lane k.
    alignas(64) static constexpr uint8_t kSpread[64] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, //
                                                        2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, //
                                                        3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    // The first tap pair's channels as words of each lane, a0 b0 a1 b1 a2 b2 a3 b3 (the high bytes are zeroed).
    alignas(64) static constexpr uint8_t kPair[64] = {0, 0, 4, 0, 1, 0, 5, 0, 2, 0, 6, 0, 3, 0, 7, 0, //
                                                      0, 0, 4, 0, 1, 0, 5, 0, 2, 0, 6, 0, 3, 0, 7, 0, //
                                                      0, 0, 4, 0, 1, 0, 5, 0, 2, 0, 6, 0, 3, 0, 7, 0, //
                                                      0, 0, 4, 0, 1, 0, 5, 0, 2, 0, 6, 0, 3, 0, 7, 0};
    const __m512i spread = _mm512_load_si512(kSpread);
    const __m512i pair = _mm512_load_si512(kPair);
    const __m512i round = _mm512_set1_epi32(1 << (kTapBits - 9));
    const __m512i bias = _mm512_set1_epi32(32768);
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        const AcrossGroup g = group[i / 4];
        if (g.base < 0) {
            for (int r = 0; r < R; ++r)
                filterRow(in[r], out[r] + i * 4, 4, offset + static_cast<ptrdiff_t>(i) * pairs * 2,
                          pairWeight + static_cast<ptrdiff_t>(i) * pairs, run + i, quads, pairs);
            continue;
        }
        __m512i window[R];
        __m512i acc[R];
        for (int r = 0; r < R; ++r) {
            _mm_prefetch(reinterpret_cast<const char*>(in[r] + g.base + 1024), _MM_HINT_T0);
            window[r] = _mm512_loadu_si512(in[r] + g.base);
            acc[r] = round;
        }
        const __m512i w = _mm512_loadu_si512(laneWeight + static_cast<ptrdiff_t>(i) * 4);
        __m512i at = _mm512_add_epi8(_mm512_shuffle_epi8(_mm512_set1_epi32(static_cast<int>(g.first)), spread), pair);
        widestPair<R>(acc, window, at, _mm512_shuffle_epi32(w, _MM_PERM_AAAA));
        if constexpr (P > 1)
            widestPair<R>(acc, window, at, _mm512_shuffle_epi32(w, _MM_PERM_BBBB));
        if constexpr (P > 2)
            widestPair<R>(acc, window, at, _mm512_shuffle_epi32(w, _MM_PERM_CCCC));
        if constexpr (P > 3)
            widestPair<R>(acc, window, at, _mm512_shuffle_epi32(w, _MM_PERM_DDDD));
        for (int r = 0; r < R; ++r)
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(out[r] + i * 4),
                _mm512_cvtsepi32_epi16(_mm512_sub_epi32(_mm512_srli_epi32(acc[r], kTapBits - 8), bias)));
    }
    for (int r = 0; r < R; ++r)
        filterRow(in[r], out[r] + i * 4, width - i, offset + static_cast<ptrdiff_t>(i) * pairs * 2,
                  pairWeight + static_cast<ptrdiff_t>(i) * pairs, run + i, quads, pairs);
}

template <int R>
void filterRowsWidest(int windowPairs, const uint8_t* const* in, uint16_t* const* out, int width,
                      const AcrossGroup* group, const uint32_t* laneWeight, const int* offset,
                      const uint32_t* pairWeight, const int* run, int quads, int pairs)
{
    switch (windowPairs) {
    case 1:
        return filterRowsWidestN<1, R>(in, out, width, group, laneWeight, offset, pairWeight, run, quads, pairs);
    case 2:
        return filterRowsWidestN<2, R>(in, out, width, group, laneWeight, offset, pairWeight, run, quads, pairs);
    case 3:
        return filterRowsWidestN<3, R>(in, out, width, group, laneWeight, offset, pairWeight, run, quads, pairs);
    default:
        return filterRowsWidestN<4, R>(in, out, width, group, laneWeight, offset, pairWeight, run, quads, pairs);
    }
}

// sumRowsWide sixty-four bytes a step, each tap pair's products added by one dot-product instruction.
KESTREL_WIDEST void sumRowsWidest(uint8_t* out, int bytes, const uint16_t* const* tapRow, const uint32_t* tapWeight,
                                  size_t taps)
{
    const __m512i round = _mm512_set1_epi32(kRowBiasSum + (1 << (kTapBits + 7)));
    const __m512i zero = _mm512_setzero_si512();
    // Each lane packs its part of the first and of the second half: quarters back into order.
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    int k = 0;
    for (; k + 64 <= bytes; k += 64) {
        __m512i lo0 = round, hi0 = round, lo1 = round, hi1 = round;
        for (size_t t = 0; t < taps; t += 2) {
            const bool single = t + 1 == taps;
            const uint16_t* rowA = tapRow[t] + k;
            const __m512i w = _mm512_set1_epi32(static_cast<int>(tapWeight[t] | (single ? 0 : tapWeight[t + 1] << 16)));
            const __m512i a0 = _mm512_loadu_si512(rowA);
            const __m512i a1 = _mm512_loadu_si512(rowA + 32);
            __m512i b0 = zero, b1 = zero;
            if (!single) {
                const uint16_t* rowB = tapRow[t + 1] + k;
                b0 = _mm512_loadu_si512(rowB);
                b1 = _mm512_loadu_si512(rowB + 32);
            }
            lo0 = _mm512_dpwssd_epi32(lo0, _mm512_unpacklo_epi16(a0, b0), w);
            hi0 = _mm512_dpwssd_epi32(hi0, _mm512_unpackhi_epi16(a0, b0), w);
            lo1 = _mm512_dpwssd_epi32(lo1, _mm512_unpacklo_epi16(a1, b1), w);
            hi1 = _mm512_dpwssd_epi32(hi1, _mm512_unpackhi_epi16(a1, b1), w);
        }
        lo0 = _mm512_srai_epi32(lo0, kTapBits + 8);
        hi0 = _mm512_srai_epi32(hi0, kTapBits + 8);
        lo1 = _mm512_srai_epi32(lo1, kTapBits + 8);
        hi1 = _mm512_srai_epi32(hi1, kTapBits + 8);
        const __m512i packed = _mm512_packus_epi16(_mm512_packs_epi32(lo0, hi0), _mm512_packs_epi32(lo1, hi1));
        _mm512_storeu_si512(out + k, _mm512_permutexvar_epi64(order, packed));
    }
    // The last few bytes of the row the narrower way.
    sumRows(out, k, bytes, tapRow, tapWeight, taps);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

} // namespace

bool wideVectors()
{
    return wideOn();
}

bool useWideVectors(bool on)
{
    useVectorBits(on ? 512 : 128);
    return wideOn();
}

int vectorBits()
{
    return g_bits.load();
}

int useVectorBits(int bits)
{
    g_bits = std::min(bits >= 512 ? 512 : bits >= 256 ? 256 : 128, g_processorBits);
    return g_bits.load();
}

namespace {

// The pass across of one view: for each output pixel its taps as byte offsets and 16-bit weight pairs, padded with
// zero weights to a multiple of four, so that one multiply-add takes two taps of all four channels. Where the taps
// are four-aligned runs of neighbouring pixels inside the row (all but the edges), four of them come with one load.
struct AcrossPlan
{
    int width = 0;
    int quads = 0;
    int pairs = 0;
    int bits = 128; // the vector width the plan was made for
    bool wide = false;
    std::vector<int> offset;
    std::vector<uint32_t> pairWeight;
    std::vector<int> run;
    // The wide and widest ways: the tap pairs that carry weight and their weights in blocks of four for two pixels at a
    // time (as filterRowsWideN takes them; for at most four pairs, four for each pixel in turn), and the groups of four
    // output pixels of the widest way, which takes views of at most four pairs (`widest`).
    int lanePairs = 0;
    bool widest = false;
    std::vector<AcrossGroup> groups;
    std::vector<uint32_t> laneWeight;
    // The wide way over values filtered down: for each pixel, its tap pairs two by two, each of the two pairs' weights
    // in all four lanes of one half (eight 32-bit words for four taps).
    int valueQuads = 0;
    std::vector<uint32_t> valueWeight;
    AxisTaps cols;
    int lowest = 0, highest = -1; // the source pixels the pass reads

    void prepare(int outputs, int sourceWidth, double u, double du) { prepare(outputs, sourceWidth, u, du, du); }

    // The source row may be a part of the whole row (`sourceWidth` pixels) that begins at `origin` and holds `held`
    // pixels (-1: all of them); offsets are into the part.
    void prepare(int outputs, int sourceWidth, double u, double du, double footprintStep, int origin = 0, int held = -1)
    {
        // The bands of one view, and views that share their pass across, ask for the same plan again.
        const Key key{outputs, sourceWidth, origin, held, g_bits.load(std::memory_order_relaxed), u, du, footprintStep};
        if (key == m_key)
            return;
        m_key = key;
        axisTaps(cols, outputs, sourceWidth, u, du, footprintStep, 0, origin, held);
        if (held < 0)
            held = sourceWidth;
        width = outputs;
        quads = (cols.count + 3) / 4;
        pairs = quads * 2;
        offset.resize(static_cast<size_t>(width) * pairs * 2);
        pairWeight.resize(static_cast<size_t>(width) * pairs);
        run.resize(static_cast<size_t>(width));
        for (int i = 0; i < width; ++i) {
            const int* index = &cols.index[static_cast<size_t>(i) * cols.count];
            bool contiguous = index[0] + pairs * 2 <= held;
            for (int t = 0; t < pairs * 2; ++t) {
                const int from = std::min(t, cols.count - 1);
                const uint32_t w = t < cols.count ? cols.weight[static_cast<size_t>(i) * cols.count + from] : 0;
                // Taps of zero weight (a pixel with fewer taps than the longest footprint) may read any pixel.
                contiguous = contiguous && (w == 0 || index[from] == index[0] + t);
                offset[static_cast<size_t>(i) * pairs * 2 + t] = index[from] * 4;
                uint32_t& pair = pairWeight[static_cast<size_t>(i) * pairs + t / 2];
                pair = t % 2 ? pair | w << 16 : w;
            }
            run[static_cast<size_t>(i)] = contiguous ? index[0] * 4 : -1;
            const int* read = &offset[static_cast<size_t>(i) * pairs * 2];
            const int first = contiguous ? index[0] : *std::min_element(read, read + pairs * 2) / 4;
            const int last = contiguous ? index[0] + pairs * 2 - 1 : *std::max_element(read, read + pairs * 2) / 4;
            lowest = i == 0 ? first : std::min(lowest, first);
            highest = i == 0 ? last : std::max(highest, last);
        }
        bits = g_bits.load(std::memory_order_relaxed);
        wide = bits >= 256;
        lanePairs = wide ? (cols.count + 1) / 2 : 0;
        widest = bits >= 512 && lanePairs <= 4;
        if (wide) {
            const int blocks = (lanePairs + 3) / 4;
            laneWeight.assign(static_cast<size_t>(width + 1) / 2 * blocks * 8, 0);
            for (int i = 0; i < width; ++i)
                for (int t = 0; t < lanePairs; ++t)
                    laneWeight[(static_cast<size_t>(i / 2) * blocks + t / 4) * 8 + (i % 2) * 4 + t % 4] =
                        pairWeight[static_cast<size_t>(i) * pairs + t];
        }
        if (widest)
            prepareWindows(held);
        valueQuads = wide ? (lanePairs + 1) / 2 : 0;
        valueWeight.assign(static_cast<size_t>(width) * valueQuads * 8, 0);
        for (int i = 0; i < width; ++i)
            for (int q = 0; q < valueQuads; ++q)
                for (int lane = 0; lane < 8; ++lane)
                    valueWeight[(static_cast<size_t>(i) * valueQuads + q) * 8 + lane] =
                        pairWeight[static_cast<size_t>(i) * pairs + 2 * q + lane / 4];
    }

    struct Key
    {
        int outputs = -1, sourceWidth = 0, origin = 0, held = 0, bits = 0;
        double u = 0, du = 0, footprintStep = 0;
        bool operator==(const Key&) const = default;
    };
    Key m_key; // what the plan was made for

    // The groups of the widest way: four pixels whose taps of weight are neighbours from their first on and, with the
    // taps of their last pair, lie in the 64 bytes from the group's first tap, within the row's `held` pixels.
    void prepareWindows(int held)
    {
        const int taps = 2 * lanePairs;
        groups.assign(static_cast<size_t>(width / 4), AcrossGroup{});
        for (size_t g = 0; g < groups.size(); ++g) {
            const int start = cols.index[g * 4 * cols.count];
            bool fits = start + 16 <= held;
            uint32_t first = 0;
            for (int k = 0; k < 4 && fits; ++k) {
                const size_t pixel = g * 4 + static_cast<size_t>(k);
                const int* index = &cols.index[pixel * cols.count];
                const uint32_t* weight = &cols.weight[pixel * cols.count];
                const int at = index[0] - start;
                fits = at >= 0 && at + taps <= 16;
                for (int t = 0; t < cols.count && fits; ++t)
                    fits = weight[t] == 0 || index[t] == index[0] + t;
                first |= static_cast<uint32_t>(at * 4) << (8 * k);
            }
            if (fits)
                groups[g] = {start * 4, first};
        }
    }

    // One source row filtered across into `out` (width x 4 values).
    void filter(const uint8_t* in, uint16_t* out) const
    {
#if defined(__x86_64__) || defined(__i386__)
        if (widest) {
            filterRowsWidest<1>(lanePairs, &in, &out, width, groups.data(), laneWeight.data(), offset.data(),
                                pairWeight.data(), run.data(), quads, pairs);
            return;
        }
        if (wide) {
            filterRowsWide<1>(lanePairs, &in, &out, width, laneWeight.data(), offset.data(), pairWeight.data(),
                              run.data(), quads, pairs);
            return;
        }
#endif
        filterRow(in, out, width, offset.data(), pairWeight.data(), run.data(), quads, pairs);
    }

    // Two source rows, as filter() filters each: the wide ways take them together, sharing their taps and weights.
    void filter(const uint8_t* in0, const uint8_t* in1, uint16_t* out0, uint16_t* out1) const
    {
#if defined(__x86_64__) || defined(__i386__)
        if (wide) {
            const uint8_t* in[2] = {in0, in1};
            uint16_t* out[2] = {out0, out1};
            if (widest)
                filterRowsWidest<2>(lanePairs, in, out, width, groups.data(), laneWeight.data(), offset.data(),
                                    pairWeight.data(), run.data(), quads, pairs);
            else
                filterRowsWide<2>(lanePairs, in, out, width, laneWeight.data(), offset.data(), pairWeight.data(),
                                  run.data(), quads, pairs);
            return;
        }
#endif
        filter(in0, out0);
        filter(in1, out1);
    }
};

// Two source rows of `width` pixels halved on both axes into pixels from .. to of `out` (at most (width + 1) / 2 - 1):
// each pixel the rounded mean of a 2 x 2 block, the last column repeated where the width is odd.
void halveRowsNarrow(const uint8_t* a, const uint8_t* b, int width, uint8_t* out, int from, int to)
{
    for (int i = from; i <= to; ++i) {
        const int x0 = 2 * i * 4;
        const int x1 = std::min(2 * i + 1, width - 1) * 4;
        for (int c = 0; c < 4; ++c)
            out[i * 4 + c] = static_cast<uint8_t>((a[x0 + c] + a[x1 + c] + b[x0 + c] + b[x1 + c] + 2) >> 2);
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void halveRowsWide(const uint8_t* a, const uint8_t* b, int width, uint8_t* out,
                                                   int from, int to)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i two = _mm256_set1_epi16(2);
    int i = from; // the next output pixel
    // Eight source pixels (32 bytes) of each row a step, four output pixels.
    for (; 2 * i + 8 <= width && i + 3 <= to; i += 4) {
        const __m256i ra = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 8 * i));
        const __m256i rb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 8 * i));
        // Per 128-bit half: lo = pixels 0, 1 (4, 5) as words, hi = pixels 2, 3 (6, 7); the rows added.
        const __m256i lo = _mm256_add_epi16(_mm256_unpacklo_epi8(ra, zero), _mm256_unpacklo_epi8(rb, zero));
        const __m256i hi = _mm256_add_epi16(_mm256_unpackhi_epi8(ra, zero), _mm256_unpackhi_epi8(rb, zero));
        // Neighbouring pixels added: the low 64 bits of each half hold the pair's sum.
        const __m256i pairLo = _mm256_add_epi16(lo, _mm256_srli_si256(lo, 8));
        const __m256i pairHi = _mm256_add_epi16(hi, _mm256_srli_si256(hi, 8));
        const __m256i sums = _mm256_unpacklo_epi64(pairLo, pairHi); // per half: out pixels 0, 1 (2, 3)
        const __m256i means = _mm256_srli_epi16(_mm256_add_epi16(sums, two), 2);
        const __m256i bytes = _mm256_packus_epi16(means, means); // per half: its 8 bytes twice
        const __m256i order = _mm256_permute4x64_epi64(bytes, 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm256_castsi256_si128(order));
    }
    halveRowsNarrow(a, b, width, out, i, to);
}
#endif

void halveRows(const uint8_t* a, const uint8_t* b, int width, uint8_t* out, int from, int to, bool wide)
{
#if defined(__x86_64__) || defined(__i386__)
    if (wide) {
        halveRowsWide(a, b, width, out, from, to);
        return;
    }
#else
    (void)wide;
#endif
    halveRowsNarrow(a, b, width, out, from, to);
}

constexpr double kHalvingStep = 2.4;
// 4 x the variance the mean adds, as measured against this filter: detail fades as steadily across the step where a
// zooming view starts to halve as on either side of it (1, the mean's variance in theory, leaves it visibly softer).
constexpr double kHalvingSpread = 1.08;

// Rows j = rowBegin .. rowEnd - 1 of the pass down, each from the filtered rows `rowAt(y)` gives (row 0 at dst).
template <typename RowAt>
void sumDown(uint8_t* dst, int dstStride, int width, const AxisTaps& rows, int rowBegin, int rowEnd, int bits,
             std::vector<const uint16_t*>& tapRow, std::vector<uint32_t>& tapWeight, RowAt&& rowAt)
{
    const int bytes = width * 4;
    for (int j = rowBegin; j < rowEnd; ++j) {
        const int* index = &rows.index[static_cast<size_t>(j - rowBegin) * rows.count];
        const uint32_t* weight = &rows.weight[static_cast<size_t>(j - rowBegin) * rows.count];
        tapRow.clear();
        tapWeight.clear();
        for (int t = 0; t < rows.count; ++t)
            if (weight[t] != 0) {
                tapRow.push_back(rowAt(index[t]));
                tapWeight.push_back(weight[t]);
            }
        uint8_t* out = dst + static_cast<ptrdiff_t>(j - rowBegin) * dstStride;
#if defined(__x86_64__) || defined(__i386__)
        if (bits >= 512) {
            sumRowsWidest(out, bytes, tapRow.data(), tapWeight.data(), tapRow.size());
            continue;
        }
        if (bits >= 256) {
            sumRowsWide(out, bytes, tapRow.data(), tapWeight.data(), tapRow.size());
            continue;
        }
#else
        (void)bits;
#endif
        sumRows(out, 0, bytes, tapRow.data(), tapWeight.data(), tapRow.size());
    }
}

} // namespace

bool resampleHalves(double du, double dv)
{
    return std::isfinite(du) && std::isfinite(dv) && std::fabs(du) >= kHalvingStep && std::fabs(dv) >= kHalvingStep;
}

double halvedFootprint(double step)
{
    // The 2 x 2 mean spreads each axis by about a variance of 1/4 source pixel squared; the Gaussian on the halved
    // source gives up as much, so the whole footprint keeps its sigma of step / 2 (in halved pixels step' / 2, with
    // step'^2 = (step^2 - spread) / 4). From steps of 2.4 on it stays above the narrowest footprint.
    return std::sqrt(std::max(step * step - kHalvingSpread, 4.0)) / 2.0;
}

void halveImage(const ImageView& src, uint8_t* dst, int dstStride, int rowBegin, int rowEnd)
{
    const int rows = (src.height + 1) / 2;
    const int columns = (src.width + 1) / 2;
    const bool wide = wideOn();
    for (int y = std::max(rowBegin, 0); y < std::min(rowEnd, rows); ++y)
        halveRows(src.row(2 * y), src.row(std::min(2 * y + 1, src.height - 1)), src.width,
                  dst + static_cast<ptrdiff_t>(y) * dstStride, 0, columns - 1, wide);
}

void resampleViewRows(uint8_t* dst, int dstStride, int width, int height, const ImageView& src, double u, double v,
                      double du, double dv, int rowBegin, int rowEnd, const ImageView* halved)
{
    rowBegin = std::max(rowBegin, 0);
    rowEnd = std::min(rowEnd, height);
    if (width <= 0 || height <= 0 || rowBegin >= rowEnd || src.width <= 0 || src.height <= 0)
        return;
    // Scratch kept per thread; bound once here, since each use of a thread-local in a shared object is a call.
    struct Scratch
    {
        AxisTaps rows;
        AcrossPlan across;
        std::vector<uint16_t> ring;
        std::vector<int> ringRow;
        std::vector<const uint16_t*> tapRow;
        std::vector<uint32_t> tapWeight;
        std::vector<uint8_t> halved[2];
    };
    thread_local Scratch scratch;
    Scratch& s = scratch;
    // A view that reduces the source more than 2.4 times on both axes is filtered from the source halved on both
    // (each row pair meaned as it is needed): a quarter of the taps for the same footprint. A halved pixel at i
    // covers source pixels 2i and 2i + 1, so source coordinates halve too.
    // Taps are worked out on the whole source and read from the part of it that src (and halved) hold.
    const bool halves = resampleHalves(du, dv);
    const int rowsOf = halves ? (src.fullHeight() + 1) / 2 : src.fullHeight();
    const int columnsOf = halves ? (src.fullWidth() + 1) / 2 : src.fullWidth();
    const int originX = halves ? src.x0 / 2 : src.x0;
    const int originY = halves ? src.y0 / 2 : src.y0;
    const int heldColumns = halves ? (src.width + 1) / 2 : src.width;
    const int heldRows = halves ? (src.height + 1) / 2 : src.height;
    if (halves) {
        axisTaps(s.rows, rowEnd - rowBegin, rowsOf, v / 2, dv / 2, halvedFootprint(dv), rowBegin, originY, heldRows);
        s.across.prepare(width, columnsOf, u / 2, du / 2, halvedFootprint(du), originX, heldColumns);
        for (auto& h : s.halved)
            h.resize(static_cast<size_t>(heldColumns) * 4 + 32);
    } else {
        axisTaps(s.rows, rowEnd - rowBegin, rowsOf, v, dv, dv, rowBegin, originY, heldRows);
        s.across.prepare(width, columnsOf, u, du, du, originX, heldColumns);
    }
    const AxisTaps& rows = s.rows;
    const bool halvedGiven = halves && halved && halved->data && halved->width == heldColumns &&
                             halved->height == heldRows && halved->x0 == originX && halved->y0 == originY &&
                             halved->fullWidth() == columnsOf && halved->fullHeight() == rowsOf;
    if (!halvedGiven && !src.data)
        return;
    // Source rows filtered across, value x 256, in a ring that holds a whole vertical footprint. Rows come in
    // order: the one after a row filtered now is filtered with it where the band reads it, since two rows share the
    // work of their taps. It takes the slot of a row that no output row from the present one on reads.
    const int ringSize = rows.count + 1;
    s.ring.resize(static_cast<size_t>(ringSize) * width * 4 + 16);
    s.ringRow.assign(static_cast<size_t>(ringSize), -1);
    const int lastRow = rows.index.empty() ? -1 : *std::max_element(rows.index.begin(), rows.index.end());
    const auto sourceRow = [&](int y, int k) -> const uint8_t* {
        if (halvedGiven)
            return halved->row(y);
        if (!halves)
            return src.row(y);
        // Only the columns the pass across reads.
        halveRows(src.row(2 * y), src.row(std::min(2 * y + 1, src.height - 1)), src.width, s.halved[k].data(),
                  s.across.lowest, s.across.highest, s.across.wide);
        return s.halved[k].data();
    };
    const auto ringOf = [&](int y) { return &s.ring[static_cast<size_t>(y % ringSize) * width * 4]; };
    sumDown(dst, dstStride, width, rows, rowBegin, rowEnd, s.across.bits, s.tapRow, s.tapWeight,
            [&](int y) -> const uint16_t* {
                uint16_t* out = ringOf(y);
                if (s.ringRow[static_cast<size_t>(y % ringSize)] == y)
                    return out;
                s.ringRow[static_cast<size_t>(y % ringSize)] = y;
                const int next = y + 1;
                if (next <= lastRow && s.ringRow[static_cast<size_t>(next % ringSize)] != next) {
                    s.ringRow[static_cast<size_t>(next % ringSize)] = next;
                    s.across.filter(sourceRow(y, 0), sourceRow(next, 1), out, ringOf(next));
                } else {
                    s.across.filter(sourceRow(y, 0), out);
                }
                return out;
            });
}

void AcrossRows::prepare(const ImageView& src, int width, double u, double du)
{
    m_width = std::max(width, 0);
    m_rows = m_width > 0 ? std::max(src.height, 0) : 0;
    m_wholeRows = src.fullHeight();
    m_firstRow = src.y0;
    m_sourceWidth = src.fullWidth();
    m_firstColumn = src.x0;
    m_heldColumns = src.width;
    m_u = u;
    m_du = du;
    // Four 16-bit values a pixel are two BGRA pixels' worth: a block that large pictures recycle, not fresh pages.
    m_values = m_rows > 0 ? CBgraFrame::allocate(2 * m_width, m_rows) : CBgraFrame();
}

void AcrossRows::filter(const ImageView& src, int rowBegin, int rowEnd)
{
    rowBegin = std::max(rowBegin, 0);
    rowEnd = std::min({rowEnd, m_rows, src.height});
    if (rowBegin >= rowEnd || src.width <= 0)
        return;
    thread_local AcrossPlan plan;
    plan.prepare(m_width, m_sourceWidth, m_u, m_du, m_du, m_firstColumn, m_heldColumns);
    const auto out = [&](int y) { return reinterpret_cast<uint16_t*>(m_values.row(y)); };
    int y = rowBegin;
    for (; y + 2 <= rowEnd; y += 2)
        plan.filter(src.row(y), src.row(y + 1), out(y), out(y + 1));
    if (y < rowEnd)
        plan.filter(src.row(y), out(y));
}

void resampleViewRows(uint8_t* dst, int dstStride, int height, const AcrossRows& across, double v, double dv,
                      int rowBegin, int rowEnd)
{
    rowBegin = std::max(rowBegin, 0);
    rowEnd = std::min(rowEnd, height);
    if (across.width() <= 0 || across.rows() <= 0 || height <= 0 || rowBegin >= rowEnd)
        return;
    thread_local AxisTaps rows;
    axisTaps(rows, rowEnd - rowBegin, across.wholeRows(), v, dv, dv, rowBegin, across.firstRow(), across.rows());
    thread_local std::vector<const uint16_t*> tapRow;
    thread_local std::vector<uint32_t> tapWeight;
    sumDown(dst, dstStride, across.width(), rows, rowBegin, rowEnd, g_bits.load(std::memory_order_relaxed), tapRow,
            tapWeight, [&](int y) { return across.row(y); });
}

namespace {

// One row of the pass down: taps rows of bytes weighted into values x 256, biased as the pass across keeps its rows,
// with the pass across's rounding. Two rows at a time, their bytes interleaved and widened into 16-bit pairs.
void downRow(uint16_t* out, int bytes, const uint8_t* const* tapRow, const uint32_t* tapWeight, size_t taps)
{
    int k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kTapBits - 9));
    const __m128i bias = _mm_set1_epi32(32768);
    for (; k + 16 <= bytes; k += 16) {
        __m128i acc[4] = {round, round, round, round};
        for (size_t t = 0; t < taps; t += 2) {
            const bool single = t + 1 == taps;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tapRow[t] + k));
            const __m128i b = single ? zero : _mm_loadu_si128(reinterpret_cast<const __m128i*>(tapRow[t + 1] + k));
            const __m128i w = _mm_set1_epi32(static_cast<int>(tapWeight[t] | (single ? 0 : tapWeight[t + 1] << 16)));
            const __m128i lo = _mm_unpacklo_epi8(a, b);
            const __m128i hi = _mm_unpackhi_epi8(a, b);
            acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
            acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
            acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
            acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
        }
        for (__m128i& a : acc)
            a = _mm_sub_epi32(_mm_srli_epi32(a, kTapBits - 8), bias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(acc[0], acc[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8), _mm_packs_epi32(acc[2], acc[3]));
    }
#endif
    for (; k < bytes; ++k) {
        uint32_t acc = 1 << (kTapBits - 9);
        for (size_t t = 0; t < taps; ++t)
            acc += tapRow[t][k] * tapWeight[t];
        out[k] = static_cast<uint16_t>((acc >> (kTapBits - 8)) ^ 0x8000u); // biased
    }
}

// One output pixel of the pass across over values filtered down (x 256, biased), into bytes with the pass down's
// rounding: `pairs` tap pairs of `weight`, at the value offsets `at` (two a pair) or, where `run` is not -1, the taps
// from there on.
inline void acrossValuesPixel(const uint16_t* in, uint8_t* out, const int* at, const uint32_t* weight, int run,
                              int pairs)
{
#if defined(__SSE2__)
    if (run >= 0) {
        __m128i acc = _mm_set1_epi32(kRowBiasSum + (1 << (kTapBits + 7)));
        for (int t = 0; t < pairs; ++t) {
            // Two taps' four values, a0 a1 a2 a3 b0 b1 b2 b3, as a0 b0 a1 b1 a2 b2 a3 b3.
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + run + 8 * t));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(x, _mm_unpackhi_epi64(x, x)),
                                                    _mm_set1_epi32(static_cast<int>(weight[t]))));
        }
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(acc, kTapBits + 8), acc);
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out, &bytes, 4);
        return;
    }
#endif
    for (int c = 0; c < 4; ++c) {
        int32_t sum = kRowBiasSum + (1 << (kTapBits + 7));
        for (int t = 0; t < pairs * 2; ++t) {
            const uint32_t w = t % 2 ? weight[t / 2] >> 16 : weight[t / 2] & 0xFFFF;
            sum += static_cast<int16_t>(in[at[t] + c]) * static_cast<int32_t>(w);
        }
        out[c] = static_cast<uint8_t>(sum >> (kTapBits + 8));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four taps of one pixel, their values interleaved in pairs (the first two in one half, the last two in the other),
// times their weights, added to acc.
__attribute__((target("avx2"))) inline void valueQuad(__m256i& acc, const uint16_t* p, __m256i take, __m256i weight)
{
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(x, take), weight));
}

// Four neighbouring output pixels a step in R rows (one or two) at once, which share the pixels' taps and weights, each
// pixel computing exactly what acrossValuesPixel does: one load takes four of its taps' values, a pair in each half,
// whose sums the halves add at the end. A group with a pixel whose taps are not one run goes the narrow way.
// Q: `anyQuads` when known at compile time (the loops unrolled), else 0.
template <int Q, int R>
__attribute__((target("avx2"))) void acrossValuesWideN(const uint16_t* const* in, uint8_t* const* out, int width,
                                                       int anyQuads, const uint32_t* valueWeight, const int* offset,
                                                       const uint32_t* pairWeight, const int* run, int pairs)
{
    const int quads = Q > 0 ? Q : anyQuads;
    // Within each half: a0 a1 a2 a3 b0 b1 b2 b3 as a0 b0 a1 b1 a2 b2 a3 b3.
    const __m256i take = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, //
                                          0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i round = _mm256_set1_epi32(kRowBiasSum + (1 << (kTapBits + 7)));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        if (run[i] < 0 || run[i + 1] < 0 || run[i + 2] < 0 || run[i + 3] < 0) {
            for (int r = 0; r < R; ++r)
                for (int k = i; k < i + 4; ++k)
                    acrossValuesPixel(in[r], out[r] + k * 4, offset + static_cast<ptrdiff_t>(k) * pairs * 2,
                                      pairWeight + static_cast<ptrdiff_t>(k) * pairs, run[k], pairs);
            continue;
        }
        __m256i acc[R][4];
        for (int r = 0; r < R; ++r)
            for (__m256i& a : acc[r])
                a = _mm256_setzero_si256();
        for (int q = 0; q < quads; ++q)
            for (int k = 0; k < 4; ++k) {
                const __m256i weight = _mm256_loadu_si256(
                    reinterpret_cast<const __m256i*>(valueWeight + (static_cast<ptrdiff_t>(i + k) * quads + q) * 8));
                for (int r = 0; r < R; ++r)
                    valueQuad(acc[r][k], in[r] + run[i + k] + 16 * q, take, weight);
            }
        for (int r = 0; r < R; ++r) {
            // Each pixel's two halves added: pixels 0 and 1 in one register, 2 and 3 in the other, one in each half.
            const __m256i sum01 = _mm256_add_epi32(_mm256_permute2x128_si256(acc[r][0], acc[r][1], 0x20),
                                                   _mm256_permute2x128_si256(acc[r][0], acc[r][1], 0x31));
            const __m256i sum23 = _mm256_add_epi32(_mm256_permute2x128_si256(acc[r][2], acc[r][3], 0x20),
                                                   _mm256_permute2x128_si256(acc[r][2], acc[r][3], 0x31));
            // Per half: its pixel of the first register, then of the second; into bytes, the pixels into order.
            const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(sum01, round), kTapBits + 8),
                                                     _mm256_srai_epi32(_mm256_add_epi32(sum23, round), kTapBits + 8));
            const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[r] + i * 4), _mm256_castsi256_si128(bytes));
        }
    }
    for (int r = 0; r < R; ++r)
        for (int k = i; k < width; ++k)
            acrossValuesPixel(in[r], out[r] + k * 4, offset + static_cast<ptrdiff_t>(k) * pairs * 2,
                              pairWeight + static_cast<ptrdiff_t>(k) * pairs, run[k], pairs);
}

template <int R>
void acrossValuesWide(const uint16_t* const* in, uint8_t* const* out, int width, int quads, const uint32_t* valueWeight,
                      const int* offset, const uint32_t* pairWeight, const int* run, int pairs)
{
    switch (quads) { // views from 1:1 to about 3:1
    case 1:
        return acrossValuesWideN<1, R>(in, out, width, 1, valueWeight, offset, pairWeight, run, pairs);
    case 2:
        return acrossValuesWideN<2, R>(in, out, width, 2, valueWeight, offset, pairWeight, run, pairs);
    default:
        return acrossValuesWideN<0, R>(in, out, width, quads, valueWeight, offset, pairWeight, run, pairs);
    }
}
#endif

} // namespace

void DownRows::prepare(const ImageView& src, int height, double v, double dv)
{
    m_height = std::max(height, 0);
    m_columns = m_height > 0 ? std::max(src.width, 0) : 0;
    m_wholeColumns = src.fullWidth();
    m_firstColumn = src.x0;
    m_wholeRows = src.fullHeight();
    m_firstRow = src.y0;
    m_heldRows = src.height;
    m_v = v;
    m_dv = dv;
    // Four 16-bit values a pixel are two BGRA pixels' worth: a block that large pictures recycle, not fresh pages.
    m_values = m_columns > 0 ? CBgraFrame::allocate(2 * m_columns, m_height) : CBgraFrame();
}

void DownRows::filter(const ImageView& src, int rowBegin, int rowEnd)
{
    rowBegin = std::max(rowBegin, 0);
    rowEnd = std::min(rowEnd, m_height);
    if (rowBegin >= rowEnd || m_columns <= 0 || src.height <= 0 || src.width != m_columns)
        return;
    thread_local AxisTaps rows;
    axisTaps(rows, rowEnd - rowBegin, m_wholeRows, m_v, m_dv, m_dv, rowBegin, m_firstRow, m_heldRows);
    thread_local std::vector<const uint8_t*> tapRow;
    thread_local std::vector<uint32_t> tapWeight;
    for (int j = rowBegin; j < rowEnd; ++j) {
        const int* index = &rows.index[static_cast<size_t>(j - rowBegin) * rows.count];
        const uint32_t* weight = &rows.weight[static_cast<size_t>(j - rowBegin) * rows.count];
        tapRow.clear();
        tapWeight.clear();
        for (int t = 0; t < rows.count; ++t)
            if (weight[t] != 0) {
                tapRow.push_back(src.row(index[t]));
                tapWeight.push_back(weight[t]);
            }
        downRow(reinterpret_cast<uint16_t*>(m_values.row(j)), m_columns * 4, tapRow.data(), tapWeight.data(),
                tapRow.size());
    }
}

void resampleViewRows(uint8_t* dst, int dstStride, int width, const DownRows& down, double u, double du, int rowBegin,
                      int rowEnd)
{
    rowBegin = std::max(rowBegin, 0);
    rowEnd = std::min(rowEnd, down.height());
    if (width <= 0 || down.columns() <= 0 || rowBegin >= rowEnd)
        return;
    thread_local AcrossPlan plan;
    plan.prepare(width, down.wholeColumns(), u, du, du, down.firstColumn(), down.columns());
    const auto outRow = [&](int j) { return dst + static_cast<ptrdiff_t>(j - rowBegin) * dstStride; };
    int j = rowBegin;
#if defined(__x86_64__) || defined(__i386__)
    if (plan.wide) {
        // Two rows at a time: they share every pixel's taps and weights.
        for (; j + 2 <= rowEnd; j += 2) {
            const uint16_t* in[2] = {down.row(j), down.row(j + 1)};
            uint8_t* out[2] = {outRow(j), outRow(j + 1)};
            acrossValuesWide<2>(in, out, width, plan.valueQuads, plan.valueWeight.data(), plan.offset.data(),
                                plan.pairWeight.data(), plan.run.data(), plan.pairs);
        }
        if (j < rowEnd) {
            const uint16_t* in[1] = {down.row(j)};
            uint8_t* out[1] = {outRow(j)};
            acrossValuesWide<1>(in, out, width, plan.valueQuads, plan.valueWeight.data(), plan.offset.data(),
                                plan.pairWeight.data(), plan.run.data(), plan.pairs);
        }
        return;
    }
#endif
    for (; j < rowEnd; ++j)
        for (int i = 0; i < width; ++i)
            acrossValuesPixel(down.row(j), outRow(j) + i * 4,
                              plan.offset.data() + static_cast<ptrdiff_t>(i) * plan.pairs * 2,
                              plan.pairWeight.data() + static_cast<ptrdiff_t>(i) * plan.pairs, plan.run[i], plan.pairs);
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

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The conversion's coefficients as 16-bit multipliers of word products: the matrices' green weight of luma is above
// the largest signed word, so luma takes it less 65536 and adds the green back after the shift, which is exact (its
// 65536 multiples leave the sum's fraction as it is). False where a coefficient fits neither way.
bool wordCoefficients(const YuvCoefficients& k)
{
    const auto word = [](int c) { return c >= -32768 && c <= 32767; };
    return word(k.yr) && word(k.yb) && k.yg > 32767 && k.yg <= 65535 && word(k.ur) && word(k.ug) && word(k.ub) &&
           word(k.vr) && word(k.vg) && word(k.vb);
}

// Sixteen pixels of luma per step; answers how many pixels it did. Luma lies within 16 .. 235: no saturation.
__attribute__((target("avx2"))) int lumaWide(const uint8_t* row, uint8_t* y, int width, const YuvCoefficients& k)
{
    if (!wordCoefficients(k))
        return 0;
    // Each pixel's blue and red as the words of its 32-bit lane, and its green and alpha: one multiply-add each.
    const __m256i blueRed = _mm256_set1_epi32(static_cast<int>(
        static_cast<uint32_t>(static_cast<uint16_t>(k.yb)) | static_cast<uint32_t>(static_cast<uint16_t>(k.yr)) << 16));
    const __m256i green = _mm256_set1_epi32(static_cast<uint16_t>(k.yg - 65536));
    const __m256i words = _mm256_set1_epi32(0x00FF00FF);
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i bias = _mm256_set1_epi32((16 << 16) + (1 << 15));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i luma[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + (x + 8 * h) * 4));
            const __m256i br = _mm256_and_si256(p, words);
            const __m256i ga = _mm256_and_si256(_mm256_srli_epi32(p, 8), words);
            const __m256i sum =
                _mm256_add_epi32(_mm256_madd_epi16(br, blueRed), _mm256_add_epi32(_mm256_madd_epi16(ga, green), bias));
            luma[h] = _mm256_add_epi32(_mm256_srai_epi32(sum, 16), _mm256_and_si256(ga, low));
        }
        // Per half: pixels 0 .. 3 and 8 .. 11 (4 .. 7 and 12 .. 15) as bytes, twice; the four-byte groups into order.
        const __m256i packed = _mm256_packs_epi32(luma[0], luma[1]);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(packed, packed), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), _mm256_castsi256_si128(bytes));
    }
    return x;
}

// Four chroma samples' sums of their 2 x 2 pixels as words B G R A, per half two of them: a, b eight pixels of the
// upper and the lower row.
__attribute__((target("avx2"))) inline __m256i blockSums(__m256i a, __m256i b)
{
    const __m256i zero = _mm256_setzero_si256();
    // Per half: pixels 0, 1 (4, 5) of both rows added, and 2, 3 (6, 7); then each pair of neighbours.
    const __m256i lo = _mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero));
    const __m256i hi = _mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero));
    return _mm256_unpacklo_epi64(_mm256_add_epi16(lo, _mm256_srli_si256(lo, 8)),
                                 _mm256_add_epi16(hi, _mm256_srli_si256(hi, 8)));
}

// Eight chroma samples of one plane from their block sums (samples 0 .. 3 in `first`, 4 .. 7 in `second`), before
// the narrowing: the products of each sample summed, in order.
__attribute__((target("avx2"))) inline __m256i chromaValues(__m256i first, __m256i second, __m256i weights)
{
    const __m256i bias = _mm256_set1_epi32((128 << 18) + (1 << 17));
    // Per half: samples 0, 1, 4, 5 (2, 3, 6, 7); the 64-bit quarters into order.
    const __m256i sums = _mm256_hadd_epi32(_mm256_madd_epi16(first, weights), _mm256_madd_epi16(second, weights));
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_permute4x64_epi64(sums, 0xD8), bias), 18);
}

// Eight chroma samples (sixteen pixels of two rows) per step, where no sample reaches past the row's end;
// answers how many samples it did. Chroma lies within 16 .. 240: no saturation.
__attribute__((target("avx2"))) int chromaWide(const uint8_t* r0, const uint8_t* r1, uint8_t* u, uint8_t* v, int width,
                                               const YuvCoefficients& k)
{
    if (!wordCoefficients(k))
        return 0;
    const auto weightsOf = [](int cr, int cg, int cb) {
        return static_cast<long long>((static_cast<uint64_t>(static_cast<uint16_t>(cr)) << 32) |
                                      (static_cast<uint64_t>(static_cast<uint16_t>(cg)) << 16) |
                                      static_cast<uint16_t>(cb));
    };
    const __m256i uWeights = _mm256_set1_epi64x(weightsOf(k.ur, k.ug, k.ub));
    const __m256i vWeights = _mm256_set1_epi64x(weightsOf(k.vr, k.vg, k.vb));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; 2 * x + 16 <= width; x += 8) {
        const __m256i first = blockSums(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + 8 * x)),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + 8 * x)));
        const __m256i second = blockSums(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + 8 * x + 32)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + 8 * x + 32)));
        // Per half: u 0 .. 3 and v 0 .. 3 (u and v 4 .. 7) as bytes, twice; the four-byte groups into order.
        const __m256i words =
            _mm256_packs_epi32(chromaValues(first, second, uWeights), chromaValues(first, second, vWeights));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x), _mm256_castsi256_si128(bytes));
        _mm_storeh_pd(reinterpret_cast<double*>(v + x), _mm_castsi128_pd(_mm256_castsi256_si128(bytes)));
    }
    return x;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// lumaWide sixteen pixels a step. Luma lies within 16 .. 235, so narrowing to bytes never saturates.
KESTREL_WIDEST int lumaWidest(const uint8_t* row, uint8_t* y, int width, const YuvCoefficients& k)
{
    const __m512i mask = _mm512_set1_epi32(0xFF);
    const __m512i cr = _mm512_set1_epi32(k.yr), cg = _mm512_set1_epi32(k.yg), cb = _mm512_set1_epi32(k.yb);
    const __m512i bias = _mm512_set1_epi32((16 << 16) + (1 << 15));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m512i p = _mm512_loadu_si512(row + x * 4);
        const __m512i b = _mm512_and_si512(p, mask);
        const __m512i g = _mm512_and_si512(_mm512_srli_epi32(p, 8), mask);
        const __m512i r = _mm512_and_si512(_mm512_srli_epi32(p, 16), mask);
        const __m512i sum = _mm512_add_epi32(_mm512_add_epi32(_mm512_mullo_epi32(r, cr), _mm512_mullo_epi32(g, cg)),
                                             _mm512_add_epi32(_mm512_mullo_epi32(b, cb), bias));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), _mm512_cvtusepi32_epi8(_mm512_srli_epi32(sum, 16)));
    }
    return x;
}

// The 2 x 2 sums of one channel (bits shift .. shift + 7) for sixteen chroma samples, in order: a0, a1 the
// thirty-two pixels of the upper row, b0, b1 of the lower.
KESTREL_WIDEST inline __m512i channelSumsWidest(__m512i a0, __m512i a1, __m512i b0, __m512i b1, int shift)
{
    const __m512i mask = _mm512_set1_epi32(0xFF);
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i first = _mm512_add_epi32(_mm512_and_si512(_mm512_srli_epi32(a0, shift), mask),
                                           _mm512_and_si512(_mm512_srli_epi32(b0, shift), mask));
    const __m512i second = _mm512_add_epi32(_mm512_and_si512(_mm512_srli_epi32(a1, shift), mask),
                                            _mm512_and_si512(_mm512_srli_epi32(b1, shift), mask));
    return _mm512_add_epi32(_mm512_permutex2var_epi32(first, even, second),
                            _mm512_permutex2var_epi32(first, odd, second));
}

// Sixteen chroma values from the channel sums, stored as bytes. Chroma lies within 16 .. 240: no saturation.
KESTREL_WIDEST inline void storeChromaWidest(uint8_t* out, __m512i sr, __m512i sg, __m512i sb, int kr, int kg, int kb)
{
    const __m512i bias = _mm512_set1_epi32((128 << 18) + (1 << 17));
    const __m512i sum = _mm512_add_epi32(
        _mm512_add_epi32(_mm512_mullo_epi32(sr, _mm512_set1_epi32(kr)), _mm512_mullo_epi32(sg, _mm512_set1_epi32(kg))),
        _mm512_add_epi32(_mm512_mullo_epi32(sb, _mm512_set1_epi32(kb)), bias));
    const __m512i value = _mm512_max_epi32(_mm512_srai_epi32(sum, 18), _mm512_setzero_si512());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtusepi32_epi8(value));
}

// chromaWide sixteen samples (thirty-two pixels of two rows) a step.
KESTREL_WIDEST int chromaWidest(const uint8_t* r0, const uint8_t* r1, uint8_t* u, uint8_t* v, int width,
                                const YuvCoefficients& k)
{
    int x = 0;
    for (; 2 * x + 32 <= width; x += 16) {
        const __m512i a0 = _mm512_loadu_si512(r0 + 8 * x);
        const __m512i a1 = _mm512_loadu_si512(r0 + 8 * x + 64);
        const __m512i b0 = _mm512_loadu_si512(r1 + 8 * x);
        const __m512i b1 = _mm512_loadu_si512(r1 + 8 * x + 64);
        const __m512i sb = channelSumsWidest(a0, a1, b0, b1, 0);
        const __m512i sg = channelSumsWidest(a0, a1, b0, b1, 8);
        const __m512i sr = channelSumsWidest(a0, a1, b0, b1, 16);
        storeChromaWidest(u + x, sr, sg, sb, k.ur, k.ug, k.ub);
        storeChromaWidest(v + x, sr, sg, sb, k.vr, k.vg, k.vb);
    }
    return x;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

} // namespace

void bgraToYuv420p(const ImageView& src, const YuvPlanes& dst, EColorMatrix matrix, int rowBegin, int rowEnd)
{
    if (rowBegin % 2)
        throw CMediaError("YUV conversion must start on an even row");
    if (rowEnd < 0 || rowEnd > src.height)
        rowEnd = src.height;
    const YuvCoefficients k = coefficientsFor(matrix == EColorMatrix::Bt709 ? matrix : EColorMatrix::Bt601);
    const int w = src.width;
    const int cw = (w + 1) / 2;
    const int bits = g_bits.load(std::memory_order_relaxed);
    const auto luma = [&](const uint8_t* row, uint8_t* y) {
        int x = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (bits >= 512)
            x = lumaWidest(row, y, w, k);
        if (bits >= 256)
            x += lumaWide(row + x * 4, y + x, w - x, k);
#endif
        for (; x < w; ++x) {
            const uint8_t* p = row + x * 4;
            y[x] = static_cast<uint8_t>((k.yr * p[2] + k.yg * p[1] + k.yb * p[0] + (16 << 16) + (1 << 15)) >> 16);
        }
    };
    for (int y = rowBegin; y < rowEnd; y += 2) {
        const uint8_t* r0 = src.row(y);
        const uint8_t* r1 = src.row(std::min(y + 1, src.height - 1));
        uint8_t* y0 = dst.y + static_cast<ptrdiff_t>(y) * dst.strideY;
        luma(r0, y0);
        if (y + 1 < src.height)
            luma(r1, y0 + dst.strideY);
        uint8_t* u = dst.u + static_cast<ptrdiff_t>(y / 2) * dst.strideU;
        uint8_t* v = dst.v + static_cast<ptrdiff_t>(y / 2) * dst.strideV;
        int x = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (bits >= 512)
            x = chromaWidest(r0, r1, u, v, w, k);
        if (bits >= 256)
            x += chromaWide(r0 + 8 * x, r1 + 8 * x, u + x, v + x, w - 2 * x, k);
#endif
        for (; x < cw; ++x) {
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
