/*
 * Converts and scales pictures with one swscale context that is kept from call to call. Both
 * public methods go through prepare, which renews the context when sizes, formats or flags change
 * and sets the colour details when they differ from the last ones, and then run sws_scale over the
 * whole source height.
 */
#include "engine/media/scaler.h"

#include "engine/media/media_error.h"

#include <algorithm>

namespace kestrel::media {
namespace {
// Every value other than Bt709 is treated as BT.601.
int swsMatrix(EColorMatrix matrix)
{
    return matrix == EColorMatrix::Bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
}
} // namespace

void CScaler::prepare(int srcW, int srcH, AVPixelFormat srcFormat, ColorInfo srcColor, int dstW, int dstH,
                      AVPixelFormat dstFormat, ColorInfo dstColor, int flags)
{
    // sws_getCachedContext frees the old context when it does not fit, so ownership is released
    // first and whatever comes back is taken over below.
    SwsContext* context = sws_getCachedContext(m_context.release(), srcW, srcH, withoutJpegRange(srcFormat), dstW, dstH,
                                               withoutJpegRange(dstFormat), flags, nullptr, nullptr, nullptr);
    m_context.reset(context);
    // Other geometry or formats make a new context with swscale's default colour details (its address may
    // well be the old one's, so compare what it was made for).
    const int shape[7] = {srcW, srcH, withoutJpegRange(srcFormat), dstW, dstH, withoutJpegRange(dstFormat), flags};
    if (!std::equal(shape, shape + 7, m_shape)) {
        std::copy(shape, shape + 7, m_shape);
        m_table[0] = -1;
    }
    if (!context) {
        // m_shape already holds this shape, so only the -1 makes a later success with it set the
        // colours again.
        m_table[0] = -1;
        throw CMediaError("cannot convert pictures from " + std::to_string(srcFormat) + " to " +
                          std::to_string(dstFormat));
    }
    const bool srcRgb = isRgbFormat(srcFormat);
    const bool dstRgb = isRgbFormat(dstFormat);
    // For YUV->RGB swscale reads `inv_table`, for RGB->YUV `table`; both come from the YUV side.
    const EColorMatrix matrix = srcRgb ? dstColor.matrix : srcColor.matrix;
    const int srcRange = srcRgb || srcColor.range == EColorRange::Full ? 1 : 0;
    const int dstRange = dstRgb || dstColor.range == EColorRange::Full ? 1 : 0;
    // From BT.709 YUV to BGRA both matrices are BT.709; between two YUV formats each side keeps
    // its own.
    const int dstMatrix = dstRgb ? swsMatrix(matrix) : swsMatrix(dstColor.matrix);
    const int wanted[4] = {swsMatrix(matrix), srcRange, dstMatrix, dstRange};
    if (std::equal(wanted, wanted + 4, m_table))
        return;
    // Brightness 0, with contrast and saturation at 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(context, sws_getCoefficients(wanted[0]), srcRange, sws_getCoefficients(dstMatrix),
                             dstRange, 0, 1 << 16, 1 << 16);
    std::copy(wanted, wanted + 4, m_table);
}

void CScaler::scale(const AVFrame* src, ColorInfo srcColor, AVFrame* dst, ColorInfo dstColor, int flags)
{
    prepare(src->width, src->height, static_cast<AVPixelFormat>(src->format), srcColor, dst->width, dst->height,
            static_cast<AVPixelFormat>(dst->format), dstColor, flags);
    sws_scale(m_context.get(), src->data, src->linesize, 0, src->height, dst->data, dst->linesize);
}

void CScaler::toBgra(const AVFrame* src, CBgraFrame& dst, int flags)
{
    const ColorInfo color = resolvedColorOf(src);
    // The target takes the source's matrix, so only the range and the pixel format change.
    prepare(src->width, src->height, static_cast<AVPixelFormat>(src->format), color, dst.width(), dst.height(),
            AV_PIX_FMT_BGRA, ColorInfo{color.matrix, EColorRange::Full}, flags);
    uint8_t* planes[4] = {dst.data(), nullptr, nullptr, nullptr};
    int strides[4] = {dst.stride(), 0, 0, 0};
    sws_scale(m_context.get(), src->data, src->linesize, 0, src->height, planes, strides);
}

} // namespace kestrel::media
