#include "engine/media/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

using namespace kestrel::media;
using namespace kestrel::media::kernels;

namespace {

CBgraFrame randomFrame(int w, int h, uint32_t seed, bool premultiplied = true)
{
    std::mt19937 rng(seed);
    CBgraFrame f = CBgraFrame::allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = f.row(y) + x * 4;
            const int a = rng() % 256;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(premultiplied ? rng() % (a + 1) : rng() % 256);
            p[3] = static_cast<uint8_t>(a);
        }
    return f;
}

int maxDifference(const uint8_t* a, const uint8_t* b, size_t n)
{
    int worst = 0;
    for (size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

int maxDifference(const CBgraFrame& a, const CBgraFrame& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        worst = std::max(worst, maxDifference(a.row(y), b.row(y), static_cast<size_t>(a.width()) * 4));
    return worst;
}

TEST(Kernels, OverMatchesTheFloatReferenceWithinOneLsb)
{
    const int n = 4096;
    CBgraFrame src = randomFrame(n, 1, 1);
    CBgraFrame dstBase = randomFrame(n, 1, 2);
    for (int opacity : {255, 200, 128, 1, 0}) {
        std::vector<uint8_t> fast(dstBase.row(0), dstBase.row(0) + n * 4);
        std::vector<uint8_t> ref = fast;
        over(fast.data(), src.row(0), n, opacity);
        overRef(ref.data(), src.row(0), n, opacity);
        EXPECT_LE(maxDifference(fast.data(), ref.data(), fast.size()), 1) << "opacity " << opacity;
    }
    // Opaque source replaces, transparent source keeps.
    uint8_t d[8] = {10, 20, 30, 40, 10, 20, 30, 40};
    const uint8_t s[8] = {1, 2, 3, 255, 0, 0, 0, 0};
    over(d, s, 2);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 8), (std::vector<uint8_t>{1, 2, 3, 255, 10, 20, 30, 40}));
}

// Exact under both vector widths, for lengths that are no multiple of the vector, and written over either input.
TEST(Kernels, LerpIsExact)
{
    const bool wideHere = useWideVectors(true);
    CBgraFrame a = randomFrame(1024, 1, 3, false), b = randomFrame(1024, 1, 4, false);
    for (const bool wide : {true, false}) {
        useWideVectors(wide);
        for (int w : {0, 1, 77, 128, 255, 256})
            for (int bytes : {4096, 4093, 31, 1}) {
                std::vector<uint8_t> fast(static_cast<size_t>(bytes)), ref(static_cast<size_t>(bytes));
                lerp(fast.data(), a.row(0), b.row(0), bytes, w);
                lerpRef(ref.data(), a.row(0), b.row(0), bytes, w);
                EXPECT_EQ(fast, ref) << "weight " << w << ", " << bytes << " bytes" << (wide ? " wide" : "");
                std::vector<uint8_t> overA(a.row(0), a.row(0) + bytes), overB(b.row(0), b.row(0) + bytes);
                lerp(overA.data(), overA.data(), b.row(0), bytes, w);
                lerp(overB.data(), a.row(0), overB.data(), bytes, w);
                EXPECT_EQ(overA, ref) << "over a, weight " << w;
                EXPECT_EQ(overB, ref) << "over b, weight " << w;
            }
    }
    useWideVectors(true);
    if (!wideHere)
        GTEST_SKIP() << "no 256-bit vectors here: only the 128-bit way was tried";
}

TEST(Kernels, BilinearMatchesReference)
{
    CBgraFrame src = randomFrame(37, 23, 5);
    std::mt19937 rng(6);
    for (int row = 0; row < 50; ++row) {
        // Starts and steps in 16.16, including points outside the picture.
        const int32_t u = static_cast<int32_t>(rng() % (50 << 16)) - (5 << 16);
        const int32_t v = static_cast<int32_t>(rng() % (35 << 16)) - (5 << 16);
        const int32_t du = static_cast<int32_t>(rng() % (3 << 16)) - (1 << 16);
        const int32_t dv = static_cast<int32_t>(rng() % (1 << 16)) - (1 << 15);
        std::vector<uint8_t> fast(64 * 4), ref(64 * 4);
        sampleBilinear(fast.data(), ImageView(src), u, v, du, dv, 64);
        sampleBilinearRef(ref.data(), ImageView(src), u / 65536.0, v / 65536.0, du / 65536.0, dv / 65536.0, 64);
        ASSERT_LE(maxDifference(fast.data(), ref.data(), fast.size()), 1) << "row " << row;
    }
    // Pixel centres return the pixels themselves.
    std::vector<uint8_t> out(4 * 3);
    sampleBilinear(out.data(), ImageView(src), (2 << 16) + 32768, (4 << 16) + 32768, 1 << 16, 0, 3);
    EXPECT_EQ(maxDifference(out.data(), src.row(4) + 8, 12), 0);
}

// The rows at once are the rows one by one, byte for byte, under both vector widths: columns inside the picture and
// past either edge, steps forwards and backwards, and rows in any order, repeated, or past the top and bottom (where
// both taps clamp onto one row).
TEST(Kernels, BilinearRowsAreEachRowSampledAlone)
{
    const CBgraFrame src = randomFrame(53, 29, 12);
    const struct
    {
        double u, du;
        std::vector<double> rows;
    } cases[] = {
        {0.44, 0.9, {0.5, 1.38, 2.26, 3.14, 4.02, 4.9, 5.78, 6.66}}, // an enlargement, rows in order
        {-3.0, 1.7, {28.7, 29.9, 31.0, -2.0, -0.1, 0.49}},           // past every edge
        {60.2, -1.3, {20.0, 19.2, 19.2, 7.51, 7.5, 3.0}},            // backwards, rows falling and repeated
        {0.5, 1.0, {0.5, 1.5, 2.5}},                                 // pixel centres: the pixels themselves
    };
    const bool wideHere = useWideVectors(true);
    for (const bool wide : {true, false}) {
        useWideVectors(wide);
        for (const auto& c : cases) {
            const int count = 61;
            const auto fixed = [](double x) { return static_cast<int32_t>(std::lround(x * 65536.0)); };
            std::vector<int32_t> rowV;
            for (const double v : c.rows)
                rowV.push_back(fixed(v));
            const int stride = count * 4 + 12;
            std::vector<uint8_t> rows(static_cast<size_t>(stride) * rowV.size(), 0xAB);
            sampleBilinearRows(rows.data(), stride, ImageView(src), fixed(c.u), fixed(c.du), count, rowV.data(),
                               static_cast<int>(rowV.size()));
            for (size_t r = 0; r < rowV.size(); ++r) {
                std::vector<uint8_t> one(static_cast<size_t>(count) * 4);
                sampleBilinear(one.data(), ImageView(src), fixed(c.u), rowV[r], fixed(c.du), 0, count);
                ASSERT_EQ(std::vector<uint8_t>(rows.begin() + static_cast<ptrdiff_t>(r) * stride,
                                               rows.begin() + static_cast<ptrdiff_t>(r) * stride + count * 4),
                          one)
                    << "u " << c.u << " du " << c.du << " row " << c.rows[r] << (wide ? " wide" : " narrow");
                EXPECT_EQ(rows[r * stride + count * 4], 0xAB) << "nothing written past the row";
            }
        }
    }
    useWideVectors(true);
    std::vector<uint8_t> centres(3 * 4);
    const int32_t v = (4 << 16) + 32768;
    sampleBilinearRows(centres.data(), 12, ImageView(src), (2 << 16) + 32768, 1 << 16, 3, &v, 1);
    EXPECT_EQ(maxDifference(centres.data(), src.row(4) + 8, 12), 0);
    if (!wideHere)
        GTEST_SKIP() << "no 256-bit vectors here: only the 128-bit way was tried";
}

TEST(Kernels, PyramidIsExactAndHalvesEachLevel)
{
    CBgraFrame base = randomFrame(45, 30, 7);
    const auto fast = buildPyramid(base);
    const auto ref = buildPyramidRef(base);
    ASSERT_EQ(fast.size(), ref.size());
    ASSERT_EQ(fast.size(), 7u); // 45x30, 23x15, 12x8, 6x4, 3x2, 2x1, 1x1
    for (size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i].width(), ref[i].width());
        ASSERT_EQ(fast[i].height(), ref[i].height());
        EXPECT_EQ(maxDifference(fast[i], ref[i]), 0) << "level " << i;
    }
    EXPECT_EQ(fast[1].width(), 23);
    EXPECT_EQ(fast.back().width(), 1);
    // A flat picture stays flat on every level.
    CBgraFrame flat = CBgraFrame::allocate(16, 16);
    flat.fill(0xFF405060u);
    for (const CBgraFrame& level : buildPyramid(flat))
        EXPECT_EQ(level.pixel(0, 0), 0xFF405060u);
}

TEST(Kernels, LevelAndTrilinearSamplingMatchReference)
{
    CBgraFrame base = randomFrame(64, 48, 8);
    const auto pyramid = buildPyramid(base);
    struct Case
    {
        double level, u, v, du, dv;
    };
    const Case cases[] = {{0.0, 3.2, 4.7, 1.0, 0.0}, {1.0, 0.3, 10.1, 2.0, 0.1}, {1.5, 5.5, 5.5, 2.8, 0.0},
                          {2.25, -3, 20, 4.5, 0.5},  {3.9, 10, 40, 15.0, -0.2},  {9.0, 1, 1, 1, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> fast(40 * 4), ref(40 * 4);
        sampleTrilinear(fast.data(), pyramid, c.level, c.u, c.v, c.du, c.dv, 40);
        sampleTrilinearRef(ref.data(), pyramid, c.level, c.u, c.v, c.du, c.dv, 40);
        EXPECT_LE(maxDifference(fast.data(), ref.data(), fast.size()), 2) << "level " << c.level;
        sampleLevel(fast.data(), pyramid, static_cast<int>(c.level), c.u, c.v, c.du, c.dv, 40);
        sampleLevelRef(ref.data(), pyramid, static_cast<int>(c.level), c.u, c.v, c.du, c.dv, 40);
        EXPECT_LE(maxDifference(fast.data(), ref.data(), fast.size()), 1) << "level " << c.level;
    }
    // Level 1 sampled at level-0 coordinates lands on its own pixel centres: pixel x of level 1 sits at 2x + 0.5.
    std::vector<uint8_t> one(4);
    sampleLevel(one.data(), pyramid, 1, 2 * 5 + 0.5, 2 * 7 + 0.5, 0, 0, 1);
    EXPECT_EQ(maxDifference(one.data(), pyramid[1].row(7) + 5 * 4, 4), 0);
}

TEST(Kernels, TapsOfAViewFarOutsideOrUndefinedStayFiniteAndSumToOne)
{
    // Pan-and-zoom values come from render descriptions: any number, also one no picture could hold.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double centre, step;
    } cases[] = {{7.6e88, 1.0}, {-7.6e88, 3.0}, {1e12, 1e88}, {nan, 2.0}, {inf, 1.0}, {-inf, nan}, {12.5, inf}};
    for (const auto& c : cases) {
        const ResampleTaps taps = resampleTaps(c.centre, c.step);
        ASSERT_FALSE(taps.weights.empty()) << c.centre << " " << c.step;
        EXPECT_LE(taps.weights.size(), 200u);
        EXPECT_GE(taps.first, -1'000'000'200);
        EXPECT_LE(taps.first, 1'000'000'000);
        double sum = 0;
        for (const double w : taps.weights)
            sum += w;
        EXPECT_NEAR(sum, 1.0, 1e-9) << c.centre << " " << c.step;
    }

    // A whole view that far out samples the picture's edge pixels.
    std::vector<uint8_t> picture(4 * 4 * 4, 0);
    for (int i = 0; i < 16; ++i)
        picture[static_cast<size_t>(i) * 4 + 2] = static_cast<uint8_t>(16 * i + 15);
    const ImageView view(picture.data(), 4, 4, 4 * 4);
    std::vector<uint8_t> out(2 * 2 * 4, 0);
    resampleView(out.data(), 2 * 4, 2, 2, view, 7.6e88, 7.6e88, 1e88, 1e88);
    // Such a view reduces the picture far more than twice, so it samples the picture halved: its bottom-right
    // pixel is the mean of the bottom-right 2 x 2 block.
    const int corner = picture[10 * 4 + 2] + picture[11 * 4 + 2] + picture[14 * 4 + 2] + picture[15 * 4 + 2];
    EXPECT_EQ(out[2], (corner + 2) / 4) << "the bottom-right pixel";
}

// A view that reduces its source 2.4 times or more filters from the source halved; it must still look like the
// filter over the whole source: the picture is grain from one pixel to many, where a misplaced or mis-weighted halved
// tap shows.
TEST(Kernels, AHalvingViewDrawsAsTheWholeSourceFilter)
{
    const int W = 64, H = 40;
    CBgraFrame source = CBgraFrame::allocate(400, 260);
    std::mt19937 rng(3);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            // Grain on top of blobs: fine detail and coarse detail together.
            const int coarse = 128 + static_cast<int>(90 * std::sin(x / 9.0) * std::cos(y / 13.0));
            for (int c = 0; c < 3; ++c)
                source.row(y)[x * 4 + c] =
                    static_cast<uint8_t>(std::clamp(coarse + static_cast<int>(rng() % 61) - 30, 0, 255));
            source.row(y)[x * 4 + 3] = 255;
        }
    for (const double step : {2.3, 2.4, 3.0, 4.0, 5.5}) {
        EXPECT_EQ(resampleHalves(step, step), step >= 2.4) << step;
        CBgraFrame fast = CBgraFrame::allocate(W, H);
        const double u = 7.3, v = 5.9;
        resampleView(fast.data(), fast.stride(), W, H, ImageView(source), u, v, step, step);
        double error = 0;
        for (int j = 0; j < H; ++j) {
            const ResampleTaps down = resampleTaps(v + j * step, step);
            for (int i = 0; i < W; ++i) {
                const ResampleTaps across = resampleTaps(u + i * step, step);
                for (int c = 0; c < 3; ++c) {
                    double sum = 0;
                    for (size_t b = 0; b < down.weights.size(); ++b)
                        for (size_t a = 0; a < across.weights.size(); ++a)
                            sum += down.weights[b] * across.weights[a] *
                                   source.row(std::clamp(down.first + static_cast<int>(b), 0, source.height() - 1))
                                       [std::clamp(across.first + static_cast<int>(a), 0, source.width() - 1) * 4 + c];
                    const double d = fast.row(j)[i * 4 + c] - sum;
                    error += d * d;
                }
            }
        }
        const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(error / (W * H * 3), 1e-9));
        EXPECT_GT(psnr, 40.0) << "step " << step;
    }
}

TEST(Kernels, BoxBlurIsExact)
{
    for (int radius : {1, 3, 8}) {
        CBgraFrame fast = randomFrame(40, 25, 9);
        CBgraFrame ref = CBgraFrame::allocate(40, 25);
        for (int y = 0; y < 25; ++y)
            std::copy(fast.row(y), fast.row(y) + 160, ref.row(y));
        boxBlur(fast, radius);
        boxBlurRef(ref, radius);
        EXPECT_EQ(maxDifference(fast, ref), 0) << "radius " << radius;
    }
}

TEST(Kernels, TintedGradientRunsFromTheColourToBlack)
{
    CBgraFrame f = CBgraFrame::allocate(4, 256);
    fillTintedGradient(f, 0x80FF40);
    EXPECT_EQ(f.pixel(0, 0), 0xFF7FFE3Fu); // colour * 255 / 256
    EXPECT_EQ(f.pixel(3, 255), 0xFF000000u);
    EXPECT_EQ(gradientGrey(127, 256), 128);
    const uint32_t mid = f.pixel(2, 127);
    EXPECT_EQ((mid >> 16) & 0xFF, 0x80u * 128 / 256);
    EXPECT_EQ(gradientGrey(0, 1), 255);
}

struct Planes
{
    std::vector<uint8_t> y, u, v;
    YuvPlanes view;
    Planes(int w, int h) : y(size_t(w) * h), u(size_t((w + 1) / 2) * ((h + 1) / 2)), v(u.size())
    {
        view = YuvPlanes{y.data(), u.data(), v.data(), w, (w + 1) / 2, (w + 1) / 2};
    }
};

TEST(Kernels, RedToYuvFollowsTheMatrixOfTheSize)
{
    struct Case
    {
        int w, h, y, cb, cr;
    };
    const Case cases[] = {{1280, 720, 63, 102, 240}, {720, 576, 81, 90, 240}};
    for (const Case& c : cases) {
        CBgraFrame red = CBgraFrame::allocate(c.w, c.h);
        red.fill(0xFFFF0000u);
        const EColorMatrix matrix = matrixForSize(c.w, c.h);
        Planes fast(c.w, c.h), ref(c.w, c.h);
        bgraToYuv420p(ImageView(red), fast.view, matrix);
        bgraToYuv420pRef(ImageView(red), ref.view, matrix);
        for (Planes* p : {&fast, &ref}) {
            EXPECT_EQ(p->y[c.w * (c.h - 1) + 5], c.y) << c.w;
            EXPECT_EQ(p->u[7], c.cb) << c.w;
            EXPECT_EQ(p->v.back(), c.cr) << c.w;
        }
    }
}

TEST(Kernels, YuvMatchesReferenceAndSplitsByRows)
{
    for (EColorMatrix matrix : {EColorMatrix::Bt601, EColorMatrix::Bt709}) {
        for (auto [w, h] : {std::pair{64, 48}, std::pair{33, 17}}) {
            CBgraFrame src = randomFrame(w, h, 10, false);
            Planes fast(w, h), split(w, h), ref(w, h);
            bgraToYuv420p(ImageView(src), fast.view, matrix);
            bgraToYuv420pRef(ImageView(src), ref.view, matrix);
            EXPECT_LE(maxDifference(fast.y.data(), ref.y.data(), fast.y.size()), 1);
            EXPECT_LE(maxDifference(fast.u.data(), ref.u.data(), fast.u.size()), 1);
            EXPECT_LE(maxDifference(fast.v.data(), ref.v.data(), fast.v.size()), 1);
            // Two threads' halves give the same picture as one pass.
            const int middle = (h / 2) & ~1;
            bgraToYuv420p(ImageView(src), split.view, matrix, 0, middle);
            bgraToYuv420p(ImageView(src), split.view, matrix, middle, -1);
            EXPECT_EQ(split.y, fast.y);
            EXPECT_EQ(split.u, fast.u);
            EXPECT_EQ(split.v, fast.v);
        }
        // White and black land on the limited-range ends with neutral chroma.
        CBgraFrame grey = CBgraFrame::allocate(2, 2);
        Planes p(2, 2);
        grey.fill(0xFFFFFFFFu);
        bgraToYuv420p(ImageView(grey), p.view, matrix);
        EXPECT_EQ(p.y[0], 235);
        EXPECT_EQ(p.u[0], 128);
        EXPECT_EQ(p.v[0], 128);
        grey.fill(0xFF000000u);
        bgraToYuv420p(ImageView(grey), p.view, matrix);
        EXPECT_EQ(p.y[3], 16);
    }
}

// Each width of wide vectors (512 and 256 bits), against 128. A width the processor lacks is reported as skipped, so
// that a run says which kernels it did not try (ZVK_VECTOR_BITS makes the processor answer so).
class VectorWidth : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (useVectorBits(GetParam()) != GetParam())
            GTEST_SKIP() << GetParam() << "-bit vectors: not on this processor, or kept narrower by ZVK_VECTOR_BITS; "
                         << "their kernels were not tried";
    }
    void TearDown() override { useWideVectors(true); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, VectorWidth, ::testing::Values(512, 256),
                         [](const ::testing::TestParamInfo<int>& info) { return "Bits" + std::to_string(info.param); });

// Wide vectors change the speed of the view filter and the YUV conversion, never a byte: odd widths (a last pixel
// alone), views reaching past the edges (taps that are not one run), magnification and minification up to the held
// footprint; rows not a multiple of the vector's pixels, an odd last row. Nor does filtering a view in two bands of
// rows, nor resampling it from its source rows filtered across beforehand (in two bands, under both vector widths) and
// kept, as views that share their pass across do; nor reading a halving view from its source halved beforehand (in two
// bands, under both vector widths); nor reading a view from the part of its source that holds its taps (whole, halved
// or kept across).
TEST_P(VectorWidth, WideVectorsAndBandsChangeNoByte)
{
    const CBgraFrame source = randomFrame(203, 117, 11);
    const int bits = GetParam();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> position(-30.0, 150.0);
    std::uniform_real_distribution<double> step(0.3, 9.0);
    for (int n = 0; n < 60; ++n) {
        const int w = 1 + static_cast<int>(rng() % 77);
        const int h = 1 + static_cast<int>(rng() % 41);
        const double u = position(rng), v = position(rng), du = n == 0 ? 70.0 : step(rng), dv = step(rng);
        CBgraFrame wide = CBgraFrame::allocate(w, h);
        CBgraFrame narrow = CBgraFrame::allocate(w, h);
        resampleView(wide.data(), wide.stride(), w, h, ImageView(source), u, v, du, dv);
        useVectorBits(128);
        resampleView(narrow.data(), narrow.stride(), w, h, ImageView(source), u, v, du, dv);
        useVectorBits(bits);
        CBgraFrame banded = CBgraFrame::allocate(w, h);
        const int split = h / 3;
        resampleViewRows(banded.data(), banded.stride(), w, h, ImageView(source), u, v, du, dv, 0, split);
        resampleViewRows(banded.row(split), banded.stride(), w, h, ImageView(source), u, v, du, dv, split, h);
        ASSERT_EQ(maxDifference(banded, wide), 0) << "bands split at row " << split;
        // The part of the source the view's taps fall in (with room to spare), read as the whole source.
        const auto span = [](double start, double step, int count, int size) {
            const double reach = 3 * std::max(step, 1.0) + 10;
            int from = static_cast<int>(std::floor(std::min(start, start + (count - 1) * step) - reach)) & ~1;
            int to = static_cast<int>(std::ceil(std::max(start, start + (count - 1) * step) + reach)) + 1;
            from = std::clamp(from, 0, size);
            to = std::clamp(to + (to & 1), from, size);
            return std::pair{from, to};
        };
        const auto [px0, px1] = span(u, du, w, source.width());
        const auto [py0, py1] = span(v, dv, h, source.height());
        if (px1 > px0 && py1 > py0) {
            ImageView part(source.row(py0) + px0 * 4, px1 - px0, py1 - py0, source.stride());
            part.x0 = px0;
            part.y0 = py0;
            part.wholeWidth = source.width();
            part.wholeHeight = source.height();
            CBgraFrame fromPart = CBgraFrame::allocate(w, h);
            resampleView(fromPart.data(), fromPart.stride(), w, h, part, u, v, du, dv);
            ASSERT_EQ(maxDifference(fromPart, wide), 0) << "read from a part of the source";
            if (resampleHalves(du, dv)) {
                CBgraFrame halvedPart = CBgraFrame::allocate((part.width + 1) / 2, (part.height + 1) / 2);
                halveImage(part, halvedPart.data(), halvedPart.stride(), 0, halvedPart.height());
                ImageView given(halvedPart);
                given.x0 = px0 / 2;
                given.y0 = py0 / 2;
                given.wholeWidth = (source.width() + 1) / 2;
                given.wholeHeight = (source.height() + 1) / 2;
                resampleView(fromPart.data(), fromPart.stride(), w, h, part, u, v, du, dv, &given);
                ASSERT_EQ(maxDifference(fromPart, wide), 0) << "read from a part of the source halved";
            } else {
                AcrossRows across;
                across.prepare(part, w, u, du);
                across.filter(part, 0, part.height);
                resampleViewRows(fromPart.data(), fromPart.stride(), h, across, v, dv, 0, h);
                ASSERT_EQ(maxDifference(fromPart, wide), 0) << "from the part's rows filtered across beforehand";
            }
        }
        if (resampleHalves(du, dv)) {
            CBgraFrame halved = CBgraFrame::allocate((source.width() + 1) / 2, (source.height() + 1) / 2);
            const int middle = halved.height() / 2;
            useVectorBits(128);
            halveImage(ImageView(source), halved.data(), halved.stride(), 0, middle);
            useVectorBits(bits);
            halveImage(ImageView(source), halved.data(), halved.stride(), middle, halved.height());
            const ImageView given(halved);
            CBgraFrame fromHalved = CBgraFrame::allocate(w, h);
            resampleView(fromHalved.data(), fromHalved.stride(), w, h, ImageView(source), u, v, du, dv, &given);
            ASSERT_EQ(maxDifference(fromHalved, wide), 0) << "read from the source halved beforehand";
        }
        for (const bool wideAcross : {true, false}) {
            if (resampleHalves(du, dv))
                break; // rows kept at full size serve only views that do not halve
            AcrossRows across;
            across.prepare(ImageView(source), w, u, du);
            useVectorBits(wideAcross ? bits : 128);
            across.filter(ImageView(source), 0, source.height() / 2);
            useVectorBits(wideAcross ? 128 : bits);
            across.filter(ImageView(source), source.height() / 2, source.height());
            useVectorBits(bits);
            CBgraFrame kept = CBgraFrame::allocate(w, h);
            resampleViewRows(kept.data(), kept.stride(), h, across, v, dv, 0, split);
            resampleViewRows(kept.row(split), kept.stride(), h, across, v, dv, split, h);
            ASSERT_EQ(maxDifference(kept, wide), 0) << "from rows filtered across beforehand";
        }
        ASSERT_EQ(maxDifference(wide, narrow), 0)
            << w << "x" << h << " at " << u << "," << v << " step " << du << "," << dv;
    }
    // Views of one to four tap pairs across, each wide enough for many groups of four pixels, from past the left
    // edge to past the right one.
    for (const double du : {0.45, 0.9, 1.3, 1.75, 2.1, 2.35}) {
        const int w = 160, h = 9;
        CBgraFrame wide = CBgraFrame::allocate(w, h);
        CBgraFrame narrow = CBgraFrame::allocate(w, h);
        resampleView(wide.data(), wide.stride(), w, h, ImageView(source), 0.5 * du - 3.0, 20.25, du, 1.1);
        useVectorBits(128);
        resampleView(narrow.data(), narrow.stride(), w, h, ImageView(source), 0.5 * du - 3.0, 20.25, du, 1.1);
        useVectorBits(bits);
        ASSERT_EQ(maxDifference(wide, narrow), 0) << "step " << du;
    }
    for (EColorMatrix matrix : {EColorMatrix::Bt601, EColorMatrix::Bt709})
        for (auto [w, h] : {std::pair{1280, 720}, std::pair{47, 9}, std::pair{16, 2}, std::pair{1, 1}}) {
            const CBgraFrame src = randomFrame(w, h, 3, false);
            Planes wide(w, h), narrow(w, h);
            bgraToYuv420p(ImageView(src), wide.view, matrix);
            useVectorBits(128);
            bgraToYuv420p(ImageView(src), narrow.view, matrix);
            useVectorBits(bits);
            EXPECT_TRUE(wide.y == narrow.y && wide.u == narrow.u && wide.v == narrow.v) << w << "x" << h;
        }
}

// A view filtered down first, from columns filtered down beforehand as views that share their pass down keep them: the
// same bytes whatever the vector width of either pass, in any bands of rows, and from the part of the source that
// holds its taps; within one of the view filtered across first (the same filter, rounded in the other order).
TEST_P(VectorWidth, ViewsFilteredDownFirstAreTheSameOnEveryWidth)
{
    const CBgraFrame source = randomFrame(211, 97, 13);
    const int bits = GetParam();
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> position(-30.0, 150.0);
    std::uniform_real_distribution<double> step(0.3, 2.39);
    for (int n = 0; n < 40; ++n) {
        // Wide views test the wide way's groups of four pixels, narrow ones its last few.
        const int w = n % 2 ? 1 + static_cast<int>(rng() % 11) : 90 + static_cast<int>(rng() % 77);
        const int h = 1 + static_cast<int>(rng() % 31);
        const double u = position(rng), v = position(rng), du = step(rng), dv = step(rng);
        SCOPED_TRACE(testing::Message() << w << "x" << h << " at " << u << "," << v << " step " << du << "," << dv);
        CBgraFrame acrossFirst = CBgraFrame::allocate(w, h);
        resampleView(acrossFirst.data(), acrossFirst.stride(), w, h, ImageView(source), u, v, du, dv);
        // The source whole, and the part of it its taps fall in read as the whole.
        const int x0 = std::clamp(static_cast<int>(std::floor(u - 3 * du - 8)) & ~1, 0, source.width());
        const int x1 = std::clamp(static_cast<int>(std::ceil(u + (w - 1) * du + 3 * du + 8)), x0, source.width());
        ImageView part(source.row(0) + x0 * 4, x1 - x0, source.height(), source.stride());
        part.x0 = x0;
        part.wholeWidth = source.width();
        part.wholeHeight = source.height();
        CBgraFrame first;
        for (const ImageView& src : {ImageView(source), part}) {
            if (src.width <= 0)
                continue;
            DownRows down;
            down.prepare(src, h, v, dv);
            useVectorBits(128);
            down.filter(src, 0, h / 2);
            useVectorBits(bits);
            down.filter(src, h / 2, h);
            CBgraFrame wide = CBgraFrame::allocate(w, h);
            CBgraFrame narrow = CBgraFrame::allocate(w, h);
            const int split = h / 3;
            resampleViewRows(wide.data(), wide.stride(), w, down, u, du, 0, split);
            resampleViewRows(wide.row(split), wide.stride(), w, down, u, du, split, h);
            useVectorBits(128);
            resampleViewRows(narrow.data(), narrow.stride(), w, down, u, du, 0, h);
            useVectorBits(bits);
            ASSERT_EQ(maxDifference(wide, narrow), 0);
            EXPECT_LE(maxDifference(wide, acrossFirst), 1);
            if (first.empty())
                first = std::move(wide);
            else
                ASSERT_EQ(maxDifference(wide, first), 0) << "read from the part of the source";
        }
    }
}

// The per-pixel weight rounds as std::lround does, halves away from zero and the doubles just below them.
TEST(Kernels, WeightRoundsAsTheLibraryDoes)
{
    const double below = std::nextafter(0.5, 0.0);
    for (const double f : {-3.0, 0.0, 1.0, 2.5, 0.5 / 256, below / 256, 1.5 / 256, 127.5 / 256, 255.49 / 256,
                           255.5 / 256, std::nextafter(255.5, 0.0) / 256, 7.0, 1e300})
        EXPECT_EQ(weight256(f), std::lround(std::clamp(f, 0.0, 1.0) * 256.0)) << f;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> any(-0.1, 1.1);
    for (int n = 0; n < 100000; ++n) {
        const double f = any(rng);
        ASSERT_EQ(weight256(f), std::lround(std::clamp(f, 0.0, 1.0) * 256.0)) << f;
    }
}

} // namespace
