/*
 * Frees an FFmpeg input together with the watch and file view attached to it, and allocates
 * frames, packets and codec contexts, throwing CMediaError where FFmpeg returns null.
 */
#include "engine/media/av_ptr.h"

#include "engine/media/file_view.h"
#include "engine/media/input_watch.h"
#include "engine/media/media_error.h"

namespace kestrel::media {

void AvInputDeleter::operator()(AVFormatContext* p) const noexcept
{
    CInputWatch* watch = CInputWatch::of(p);
    // The input does not close a view it reads through (our own AVIOContext): it is ours.
    AVIOContext* view = p && (p->flags & AVFMT_FLAG_CUSTOM_IO) ? p->pb : nullptr;
    // Frees the context and nulls p, so watch and view are fetched beforehand. The view is closed
    // only once the input reading through it is gone.
    avformat_close_input(&p);
    closeFileView(view);
    delete watch;
}

AvFramePtr allocFrame()
{
    AvFramePtr frame(av_frame_alloc());
    if (!frame)
        throw CMediaError("out of memory (frame)", AVERROR(ENOMEM));
    return frame;
}

AvPacketPtr allocPacket()
{
    AvPacketPtr packet(av_packet_alloc());
    if (!packet)
        throw CMediaError("out of memory (packet)", AVERROR(ENOMEM));
    return packet;
}

AvCodecContextPtr allocCodecContext(const AVCodec* codec)
{
    AvCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        throw CMediaError("out of memory (codec context)", AVERROR(ENOMEM));
    return context;
}

} // namespace kestrel::media
