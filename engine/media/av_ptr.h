// Owning handles for FFmpeg objects; nothing from FFmpeg is held naked.
#pragma once

#include <memory>

// FFmpeg counts buffer references with atomics inside libavutil, which is not built for ThreadSanitizer: a buffer a
// pool hands to another thread would look unsynchronised with its last user. Under ThreadSanitizer every drop of a
// reference releases the buffer's memory and every take from a pool acquires it, which is the order the atomics give.
#if defined(__SANITIZE_THREAD__)
#define KESTREL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTREL_TSAN 1
#endif
#endif
#ifdef KESTREL_TSAN
#include <sanitizer/tsan_interface.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kestrel::media {

// Closes the input and lets its watch go (input_watch.h), and the view of the file it read through (file_view.h).
struct AvInputDeleter
{
    void operator()(AVFormatContext* p) const noexcept;
};
// An output context owns its AVIOContext as well (closed without writing a trailer).
struct AvOutputDeleter
{
    void operator()(AVFormatContext* p) const noexcept
    {
        if (p && p->pb && !(p->oformat->flags & AVFMT_NOFILE))
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
struct AvCodecContextDeleter
{
    void operator()(AVCodecContext* p) const noexcept { avcodec_free_context(&p); }
};
struct AvFrameDeleter
{
    void operator()(AVFrame* p) const noexcept { av_frame_free(&p); }
};
struct AvPacketDeleter
{
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct SwsContextDeleter
{
    void operator()(SwsContext* p) const noexcept { sws_freeContext(p); }
};
struct SwrContextDeleter
{
    void operator()(SwrContext* p) const noexcept { swr_free(&p); }
};
struct AvBufferDeleter
{
    void operator()(AVBufferRef* p) const noexcept
    {
#ifdef KESTREL_TSAN
        if (p)
            __tsan_release(p->data);
#endif
        av_buffer_unref(&p);
    }
};
struct AvBufferPoolDeleter
{
    void operator()(AVBufferPool* p) const noexcept { av_buffer_pool_uninit(&p); }
};
struct AvDictionaryDeleter
{
    void operator()(AVDictionary* p) const noexcept { av_dict_free(&p); }
};

using AvInputPtr = std::unique_ptr<AVFormatContext, AvInputDeleter>;
using AvOutputPtr = std::unique_ptr<AVFormatContext, AvOutputDeleter>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using AvBufferPtr = std::unique_ptr<AVBufferRef, AvBufferDeleter>;
using AvBufferPoolPtr = std::unique_ptr<AVBufferPool, AvBufferPoolDeleter>;

// Allocating helpers that throw CMediaError(ENOMEM) instead of returning null.
AvFramePtr allocFrame();
AvPacketPtr allocPacket();
AvCodecContextPtr allocCodecContext(const AVCodec* codec);

// An AVDictionary that frees itself; pass `dict.get()` where FFmpeg takes AVDictionary**.
class CAvDictionary
{
public:
    CAvDictionary() = default;
    CAvDictionary(const CAvDictionary&) = delete;
    CAvDictionary& operator=(const CAvDictionary&) = delete;
    ~CAvDictionary() { av_dict_free(&m_dict); }
    void set(const char* key, const char* value) { av_dict_set(&m_dict, key, value, 0); }
    AVDictionary** get() noexcept { return &m_dict; }

private:
    AVDictionary* m_dict = nullptr;
};

} // namespace kestrel::media
