/*
 * Turns what an encoder yields into tables, and reads stream headers back out of them. Both
 * builders wrap FFmpeg memory in an NVXData with a free callback: until nvx_wrapData succeeds the
 * function must free that memory itself, afterwards releasing the data does it. They return null
 * when a table can't be built, and no half-filled table gets out.
 */
#include "engine/ffmpeg_support/packets.h"

#include "engine/ffmpeg_support/support.h"
#include "engine/media/media_error.h"

namespace zvk {

namespace {

void freeParameters(void* p) noexcept
{
    auto* params = static_cast<AVCodecParameters*>(p);
    avcodec_parameters_free(&params);
}

void freePacket(void* p) noexcept
{
    auto* packet = static_cast<AVPacket*>(p);
    av_packet_free(&packet);
}

} // namespace

NVXTable newStreamHeader(NVXContext ctx, const AVCodecContext* codec)
{
    AVCodecParameters* params = avcodec_parameters_alloc();
    // Running out of memory here throws, while the failures further down return null, so a caller
    // has to handle both.
    if (!params)
        throw kestrel::media::CMediaError("out of memory (codec parameters)", AVERROR(ENOMEM));
    if (avcodec_parameters_from_context(params, codec) < 0) {
        avcodec_parameters_free(&params);
        return nullptr;
    }
    NVXData data = nvx_wrapData(ctx, params, sizeof *params, freeParameters, params);
    if (!data) {
        avcodec_parameters_free(&params);
        return nullptr;
    }
    NVXTable t = nvx_newTable(ctx);
    const bool ok = t && nvx_tableSetInt(t, "streamheader", 1) && nvx_tableSetData(t, "codecparameters", data) &&
                    nvx_tableSetFract(t, "timebase", 0, codec->time_base.num, codec->time_base.den) &&
                    nvx_tableSetString(t, "mediatype", codec->codec_type == AVMEDIA_TYPE_VIDEO ? "video" : "audio") &&
                    nvx_tableSetInt(t, "rc.maxrate", codec->rc_max_rate) &&
                    nvx_tableSetInt(t, "rc.minrate", codec->rc_min_rate) &&
                    nvx_tableSetInt(t, "rc.buffersize", codec->rc_buffer_size);
    nvx_release(data);
    if (!ok) {
        nvx_release(t);
        return nullptr;
    }
    return t;
}

// Takes the packet over on every path, so a caller can't retry with it after null.
NVXTable newPacketTable(NVXContext ctx, kestrel::media::AvPacketPtr packet, AVRational timeBase)
{
    NVXTable t = nvx_newTable(ctx);
    if (!t)
        return nullptr;
    AVPacket* raw = packet.release();
    NVXData data = nvx_wrapData(ctx, raw->data, static_cast<size_t>(raw->size), freePacket, raw);
    if (!data) {
        av_packet_free(&raw);
        nvx_release(t);
        return nullptr;
    }
    const bool ok = nvx_tableSetInt(t, "packet", 1) && nvx_tableSetData(t, "data", data) &&
                    nvx_tableSetInt(t, "pts", raw->pts) && nvx_tableSetInt(t, "dts", raw->dts) &&
                    nvx_tableSetInt(t, "duration", raw->duration) &&
                    nvx_tableSetFract(t, "timebase", 0, timeBase.num, timeBase.den) &&
                    nvx_tableSetInt(t, "keyframe", (raw->flags & AV_PKT_FLAG_KEY) ? 1 : 0);
    // raw is read before this release, because when storing the data failed ours may be the last
    // reference and the packet goes with it.
    nvx_release(data);
    if (!ok) {
        nvx_release(t);
        return nullptr;
    }
    return t;
}

bool isStreamHeader(NVXTable t)
{
    return tableInt(t, "streamheader", 0) != 0;
}

const AVCodecParameters* headerParameters(NVXTable t)
{
    const uint8_t* p = nullptr;
    size_t size = 0;
    // The size must match what newStreamHeader wrapped, as the bytes are read as a struct in
    // place.
    if (!nvx_tableGetData(t, "codecparameters", &p, &size) || size != sizeof(AVCodecParameters))
        return nullptr;
    return reinterpret_cast<const AVCodecParameters*>(p);
}

AVRational tableTimeBase(NVXTable t)
{
    int64_t num = 0, den = 0;
    // tableFract refuses fractions of zero or below, so a numerator of 0 in the result can only
    // mean that no usable time base was found.
    if (!tableFract(t, "timebase", num, den))
        return AVRational{0, 1};
    return AVRational{static_cast<int>(num), static_cast<int>(den)};
}

} // namespace zvk
