// Pixel kernels on 8-bit premultiplied BGRA. Each fast kernel (fixed point, written so the compiler can
// vectorise it) has a plain scalar reference beside it (suffix `Ref`, floating point) that the tests hold it to.
#pragma once

#include "engine/media/bgra_frame.h"
#include "engine/media/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrel::media::kernels {

struct ImageView
{
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    // Part of a larger picture: pixel (0, 0) here is its pixel (x0, y0), and it is wholeWidth x wholeHeight (zero: this
    // is the whole picture). The view filter reads such a part as the whole picture, where its taps fall inside the
    // part; x0 and y0 are even, and each side ends either on an even coordinate or at the whole picture's edge, so
    // that halving the part gives the part of the whole picture halved.
    int x0 = 0;
    int y0 = 0;
    int wholeWidth = 0;
    int wholeHeight = 0;

    ImageView() = default;
    ImageView(const uint8_t* d, int w, int h, int s) : data(d), width(w), height(h), stride(s) {}
    ImageView(const CBgraFrame& f) : data(f.data()), width(f.width()), height(f.height()), stride(f.stride()) {}
    const uint8_t* row(int y) const { return data + static_cast<ptrdiff_t>(y) * stride; }
    int fullWidth() const { return wholeWidth > 0 ? wholeWidth : width; }
    int fullHeight() const { return wholeHeight > 0 ? wholeHeight : height; }
};

// round(clamp(fraction, 0, 1) x 256), exactly as std::lround rounds it, without a library call: the weight of
// a pixel in a per-pixel blend.
inline int weight256(double fraction)
{
    const double x = std::clamp(fraction, 0.0, 1.0) * 256.0;
    if (!(x >= 0.0))
        return static_cast<int>(std::lround(x)); // not a number
    const int whole = static_cast<int>(x);
    return whole + (x - whole >= 0.5 ? 1 : 0);
}

// --- blending -----------------------------------------------------------------------------------------------

// dst = src * o + dst * (1 - srcA * o), o = opacity / 255 (premultiplied "over").
void over(uint8_t* dst, const uint8_t* src, int pixels, int opacity = 255);
void overRef(uint8_t* dst, const uint8_t* src, int pixels, int opacity = 255);

// dst = a + (b - a) * weight / 256 per byte, weight 0..256.
void lerp(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, int weight);
void lerpRef(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, int weight);

// --- sampling -----------------------------------------------------------------------------------------------
// Coordinates are continuous: pixel i covers [i, i + 1); a sample at i + 0.5 returns pixel i exactly.
// Points outside the picture take the nearest edge pixel.

// One output row of `count` pixels: sample k is taken at (u + k du, v + k dv), in 16.16 fixed point.
void sampleBilinear(uint8_t* dst, const ImageView& src, int32_t u, int32_t v, int32_t du, int32_t dv, int count);
void sampleBilinearRef(uint8_t* dst, const ImageView& src, double u, double v, double du, double dv, int count);
// `rows` rows of `count` pixels at once (row r at dst + r x dstStride), each exactly sampleBilinear(row, src, u,
// rowV[r], du, 0, count): each source row is interpolated across once for all the rows that read it.
void sampleBilinearRows(uint8_t* dst, int dstStride, const ImageView& src, int32_t u, int32_t du, int count,
                        const int32_t* rowV, int rows);

// A [1 2 1] pyramid: level k + 1 is level k filtered by [1 2 1] x [1 2 1] / 16 and taken at every other
// pixel ((w + 1) / 2 by (h + 1) / 2). Level 0 is `base` itself (shared). Stops at 1 x 1 or `maxLevels`.
std::vector<CBgraFrame> buildPyramid(const CBgraFrame& base, int maxLevels = 16, CFramePool* pool = nullptr);
std::vector<CBgraFrame> buildPyramidRef(const CBgraFrame& base, int maxLevels = 16);

// Samples at a mip level, with (u, v, du, dv) in level-0 coordinates (each level is centred where the
// [1 2 1] decimation puts it: u_k = (u_0 + (2^k - 1) / 2) / 2^k).
void sampleLevel(uint8_t* dst, const std::vector<CBgraFrame>& pyramid, int level, double u, double v, double du,
                 double dv, int count);
void sampleLevelRef(uint8_t* dst, const std::vector<CBgraFrame>& pyramid, int level, double u, double v, double du,
                    double dv, int count);

// Trilinear: the two levels around `level` (a fractional level, log2 of the minification) blended by its
// fraction. Levels beyond the pyramid use its last level.
void sampleTrilinear(uint8_t* dst, const std::vector<CBgraFrame>& pyramid, double level, double u, double v, double du,
                     double dv, int count);
void sampleTrilinearRef(uint8_t* dst, const std::vector<CBgraFrame>& pyramid, double level, double u, double v,
                        double du, double dv, int count);

// Scale-aware resampling of an axis-aligned view: output pixel (i, j) of the width x height result is centred
// on the source point (u + i du, v + j dv) (du, dv > 0) and is the source filtered there by a separable Gaussian
// whose footprint follows the scale: sigma = max(du, 1) / 2 across and max(dv, 1) / 2 down (footprints held at
// 64). The weights are continuous in position and scale, so a moving or zooming view has no level to switch and
// no sub-pixel phase to pulse with. Points outside the source take the nearest edge pixel. Weights are computed
// in double per output column and row; the fast kernel applies them in fixed point (14-bit weights, two passes).
// A view that reduces the source 2.4 times or more on both axes (resampleHalves) is filtered from the source halved
// on both axes (2 x 2 means, rounded), with the footprint narrowed by the mean's own spread (halvedFootprint), so
// that sharpness stays continuous where the view starts or stops halving, at a quarter of the taps.
// `halved`, when given, is `src` halved as halveImage makes it: a halving view reads it instead of halving the rows
// it needs again (the same bytes), so that views of one source that halve share one halving. A halving view then
// takes only the size of `src`, whose pixels may be gone (data null).
void resampleView(uint8_t* dst, int dstStride, int width, int height, const ImageView& src, double u, double v,
                  double du, double dv, const ImageView* halved = nullptr);
bool resampleHalves(double du, double dv);
// The source halved on both axes as a halving view reads it: each pixel the rounded mean of a 2 x 2 block, the last
// column and row repeated where the size is odd, (width + 1) / 2 by (height + 1) / 2. Rows rowBegin .. rowEnd - 1
// of it, written at `dst` + y x dstStride (dst: its row 0), so that bands may be halved on several threads.
void halveImage(const ImageView& src, uint8_t* dst, int dstStride, int rowBegin, int rowEnd);
// The footprint step, in halved source pixels, of a halved view of `step`.
double halvedFootprint(double step);
// Rows rowBegin .. rowEnd - 1 of the same result (row 0 at dst), byte for byte as resampleView makes them: bands
// of one view may be resampled on several threads.
void resampleViewRows(uint8_t* dst, int dstStride, int width, int height, const ImageView& src, double u, double v,
                      double du, double dv, int rowBegin, int rowEnd, const ImageView* halved = nullptr);
void resampleViewRef(uint8_t* dst, int dstStride, int width, int height, const ImageView& src, double u, double v,
                     double du, double dv);

// The pass across of resampleView kept for several views that share (u, du) and the output width: every row of the
// source filtered across once, so that each such view costs only its pass down. A view resampled from it is byte for
// byte the view resampleView makes, for views that do not halve (resampleHalves). Bands of rows may be filtered on
// several threads after `prepare`.
// Where the source is a part of a larger picture (ImageView::x0), the rows kept are those of the part, and views are
// resampled from them as from the whole picture's.
class AcrossRows
{
public:
    void prepare(const ImageView& src, int width, double u, double du);
    // Rows rowBegin .. rowEnd - 1 of src (the one given to prepare).
    void filter(const ImageView& src, int rowBegin, int rowEnd);
    int width() const { return m_width; }
    int rows() const { return m_rows; }           // the rows kept
    int wholeRows() const { return m_wholeRows; } // the rows of the whole picture
    int firstRow() const { return m_firstRow; }   // the whole picture's row that row(0) is
    double u() const { return m_u; }
    double du() const { return m_du; }
    const uint16_t* row(int y) const { return reinterpret_cast<const uint16_t*>(m_values.row(y)); }

private:
    int m_width = 0;
    int m_rows = 0;
    int m_wholeRows = 0;
    int m_firstRow = 0;
    int m_sourceWidth = 0; // the whole picture's
    int m_firstColumn = 0; // of the part
    int m_heldColumns = 0;
    double m_u = 0;
    double m_du = 0;
    CBgraFrame m_values; // the filtered rows in the internal fixed-point form, four 16-bit values a pixel
};
// Rows rowBegin .. rowEnd - 1 of a view of `height` rows resampled from rows filtered across (row rowBegin at dst).
void resampleViewRows(uint8_t* dst, int dstStride, int height, const AcrossRows& across, double v, double dv,
                      int rowBegin, int rowEnd);

// The pass down kept for several views that share (v, dv) and the output height, as AcrossRows keeps the pass across
// for views that share (u, du): every column of the source filtered down once into the view's `height` rows, so that
// each such view costs only its pass across. Views resampled from it are filtered down first, then across: the same
// filter, its rounding taken in the other order, so a byte may differ by one from resampleView's. Such a view is the
// same byte for byte at every vector width and in any bands, and reads the rows of a halving view's source as they
// are (views that halve are not drawn from it). Bands of rows may be filtered on several threads after `prepare`.
class DownRows
{
public:
    void prepare(const ImageView& src, int height, double v, double dv);
    // Rows rowBegin .. rowEnd - 1 of the `height` rows, from src (the one given to prepare).
    void filter(const ImageView& src, int rowBegin, int rowEnd);
    int height() const { return m_height; }
    int columns() const { return m_columns; }           // the columns kept
    int wholeColumns() const { return m_wholeColumns; } // the columns of the whole picture
    int firstColumn() const { return m_firstColumn; }   // the whole picture's column that column 0 is
    double v() const { return m_v; }
    double dv() const { return m_dv; }
    const uint16_t* row(int y) const { return reinterpret_cast<const uint16_t*>(m_values.row(y)); }

private:
    int m_height = 0;
    int m_columns = 0;
    int m_wholeColumns = 0;
    int m_firstColumn = 0;
    int m_wholeRows = 0;
    int m_firstRow = 0;
    int m_heldRows = 0;
    double m_v = 0;
    double m_dv = 0;
    CBgraFrame m_values; // the filtered rows in the internal fixed-point form, four 16-bit values a pixel
};
// Rows rowBegin .. rowEnd - 1 of a view `width` pixels wide resampled from columns filtered down (row rowBegin at dst).
void resampleViewRows(uint8_t* dst, int dstStride, int width, const DownRows& down, double u, double du, int rowBegin,
                      int rowEnd);

// The kernels use 256-bit vectors where the processor has them (AVX2), and the view filter 512-bit ones where it has
// AVX-512 with byte permutes and word dot products, with the same results byte for byte. `useVectorBits` keeps them
// to at most 128, 256 or 512 bits (to compare the ways) and answers the width now used; `useWideVectors(false)` keeps
// them to 128 bits, `useWideVectors(true)` lets them use all the processor has, and both answer whether 256 bits or
// more are used. The environment variable ZVK_VECTOR_BITS (128 or 256), read once as the engine loads, takes what
// the processor has to that width, as a processor without the wider vectors would.
bool wideVectors();
bool useWideVectors(bool on);
int vectorBits();
int useVectorBits(int bits);

// The weights of one output pixel along one axis, centred on the source coordinate `centre` with the source
// pixel step `step`: source pixels first .. first + weights.size() - 1 (unclamped), summing to 1.
struct ResampleTaps
{
    int first = 0;
    std::vector<double> weights;
};
ResampleTaps resampleTaps(double centre, double step);

// --- filters ------------------------------------------------------------------------------------------------

// Box blur of (2 radius + 1) pixels, horizontal then vertical, each pass rounded; edges clamp. In place.
void boxBlur(CBgraFrame& frame, int radius);
void boxBlurRef(CBgraFrame& frame, int radius);

// The background template tinted by a colour: row y of h has the grey r(y) = round(255 (1 - y / (h - 1))),
// and each channel is colour * r / 256 (integer), so the colour at the top runs to black at the bottom.
// Opaque. `rgb` is 0xRRGGBB.
void fillTintedGradient(CBgraFrame& frame, uint32_t rgb);
uint8_t gradientGrey(int y, int height);

// --- colour conversion --------------------------------------------------------------------------------------

struct YuvPlanes
{
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int strideY = 0;
    int strideU = 0;
    int strideV = 0;
};

// Opaque BGRA to limited-range yuv420p with the given matrix (Bt601 or Bt709); chroma is the mean of each
// 2 x 2 block (edge pixels repeat on odd sizes). The fast kernel converts rows [rowBegin, rowEnd) (even
// rowBegin; rowEnd -1 = all) so several threads can share one picture.
void bgraToYuv420p(const ImageView& src, const YuvPlanes& dst, EColorMatrix matrix, int rowBegin = 0, int rowEnd = -1);
void bgraToYuv420pRef(const ImageView& src, const YuvPlanes& dst, EColorMatrix matrix);

} // namespace kestrel::media::kernels
