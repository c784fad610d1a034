// swscale behind a cached context, with the colour matrix and range always set explicitly
// (sws_scale_frame of FFmpeg 5.1 ignores the frames' colour fields).
#pragma once

#include "engine/media/av_ptr.h"
#include "engine/media/bgra_frame.h"
#include "engine/media/colour.h"

namespace kestrel::media {

class CScaler
{
public:
    // Converts and scales `src` into `dst` (allocated by the caller: format, width, height, planes).
    // The YUV side uses `srcColor` or `dstColor` (resolved: no Unspecified), RGB sides are full range.
    void scale(const AVFrame* src, ColorInfo srcColor, AVFrame* dst, ColorInfo dstColor, int flags = SWS_BICUBIC);

    // A decoded picture into BGRA at dst's size, honouring the picture's own matrix and range.
    void toBgra(const AVFrame* src, CBgraFrame& dst, int flags = SWS_BICUBIC);

private:
    void prepare(int srcW, int srcH, AVPixelFormat srcFormat, ColorInfo srcColor, int dstW, int dstH,
                 AVPixelFormat dstFormat, ColorInfo dstColor, int flags);

    SwsContextPtr m_context;
    int m_table[4] = {-1, -1, -1, -1};             // last colour details, to skip re-initialising tables
    int m_shape[7] = {-1, -1, -1, -1, -1, -1, -1}; // sizes, formats and flags the context was made for
};

} // namespace kestrel::media
