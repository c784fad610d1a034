/*
 * Works out which YUV matrix and range a decoded picture uses, in two stages: colorOf takes only
 * what the frame states, and resolvedColorOf fills what is still Unspecified, the matrix from the
 * picture size and the range as limited. A yuvj pixel format counts as a statement of full range,
 * and withoutJpegRange serves both to detect one and to give its plain counterpart.
 */
#include "engine/media/colour.h"

#include <cstring>
#include <type_traits>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace kestrel::media {

EColorMatrix matrixForSize(int width, int height)
{
    // Either limit is enough: 1280x536 gives BT.709 by its width, while 720x576 stays BT.601
    // because the height must exceed 576.
    return height > 576 || width >= 1280 ? EColorMatrix::Bt709 : EColorMatrix::Bt601;
}

AVPixelFormat withoutJpegRange(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

bool isRgbFormat(AVPixelFormat format)
{
    // The descriptor is null for a format libavutil does not know, which then counts as not RGB.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
}

namespace {

// A decoder copies what the stream says into its frame's enumerations, whatever value that is: they are read as the
// numbers they hold, never as values of their enumeration.
template <class Enum> std::underlying_type_t<Enum> numberIn(const Enum& field)
{
    std::underlying_type_t<Enum> number;
    // Loading an enumeration that holds a value outside its range is undefined in C++; copying its
    // bytes is not.
    std::memcpy(&number, &field, sizeof number);
    return number;
}

} // namespace

ColorInfo colorOf(const AVFrame* frame)
{
    ColorInfo info;
    // A matrix without a case here stays Unspecified, so resolvedColorOf chooses by size for it.
    switch (numberIn(frame->colorspace)) {
    case AVCOL_SPC_BT709:
        info.matrix = EColorMatrix::Bt709;
        break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        info.matrix = EColorMatrix::Bt601;
        break;
    default:
        break;
    }
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    const auto range = numberIn(frame->color_range);
    // The yuvj format outweighs the tag: a yuvj420p frame tagged AVCOL_RANGE_MPEG still gives
    // Full.
    if (withoutJpegRange(format) != format || range == AVCOL_RANGE_JPEG)
        info.range = EColorRange::Full;
    else if (range == AVCOL_RANGE_MPEG)
        info.range = EColorRange::Limited;
    return info;
}

ColorInfo resolvedColorOf(const AVFrame* frame)
{
    ColorInfo info = colorOf(frame);
    if (info.matrix == EColorMatrix::Unspecified)
        info.matrix = matrixForSize(frame->width, frame->height);
    if (info.range == EColorRange::Unspecified)
        info.range = EColorRange::Limited;
    return info;
}

const char* matrixName(EColorMatrix matrix)
{
    switch (matrix) {
    case EColorMatrix::Bt601:
        return "bt601";
    case EColorMatrix::Bt709:
        return "bt709";
    default:
        return nullptr;
    }
}

const char* rangeName(EColorRange range)
{
    switch (range) {
    case EColorRange::Limited:
        return "limited";
    case EColorRange::Full:
        return "full";
    default:
        return nullptr;
    }
}

} // namespace kestrel::media
