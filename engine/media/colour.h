// Colour matrix and range of YUV pictures.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace kestrel::media {

enum class EColorMatrix { Unspecified, Bt601, Bt709 };
enum class EColorRange { Unspecified, Limited, Full };

struct ColorInfo
{
    EColorMatrix matrix = EColorMatrix::Unspecified;
    EColorRange range = EColorRange::Unspecified;
};

// The matrix players assume when a file cannot say: BT.709 above 576 lines or from 1280 wide on.
EColorMatrix matrixForSize(int width, int height);

// What a decoded picture says about itself (yuvj formats are full range).
ColorInfo colorOf(const AVFrame* frame);
// The same with the gaps filled: the size rule for the matrix, limited range.
ColorInfo resolvedColorOf(const AVFrame* frame);

// The plain pixel format for a deprecated full-range "yuvj" one, else `format` itself.
AVPixelFormat withoutJpegRange(AVPixelFormat format);
bool isRgbFormat(AVPixelFormat format);

const char* matrixName(EColorMatrix matrix); // "bt601", "bt709" or nullptr
const char* rangeName(EColorRange range);    // "limited", "full" or nullptr

} // namespace kestrel::media
