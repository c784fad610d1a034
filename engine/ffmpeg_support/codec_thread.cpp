#include "engine/ffmpeg_support/codec_thread.h"

#include "engine/media/media_error.h"

#include <chrono>

namespace zvk {

CodecThread::CodecThread(NVXContext ctx, kestrel::media::AvCodecContextPtr codec, bool keepStats)
    : m_ctx(ctx), m_codec(std::move(codec)), m_keepStats(keepStats)
{
    nvx_addRef(m_ctx);
    nvx_logBindObject(m_ctx, m_codec.get());
    m_thread = std::thread([this] { run(); });
}

CodecThread::~CodecThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    nvx_logUnbindObject(m_codec.get());
    m_codec.reset();
    nvx_release(m_ctx);
}

bool CodecThread::submit(kestrel::media::AvFramePtr& frame)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_fifo.size() >= kFifoDepth || m_finishing)
            return false;
        m_fifo.push_back(std::move(frame));
    }
    m_wake.notify_one();
    return true;
}

bool CodecThread::waitForRoom(int maxMs)
{
    std::unique_lock lock(m_mutex);
    m_moved.wait_for(lock, std::chrono::milliseconds(maxMs),
                     [&] { return m_fifo.size() < kFifoDepth || !m_error.empty() || m_stop; });
    return m_fifo.size() < kFifoDepth;
}

void CodecThread::waitForOutput(int maxMs)
{
    std::unique_lock lock(m_mutex);
    m_moved.wait_for(lock, std::chrono::milliseconds(maxMs),
                     [&] { return !m_packets.empty() || m_done || !m_error.empty(); });
}

void CodecThread::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_one();
}

bool CodecThread::takePacket(kestrel::media::AvPacketPtr& packet)
{
    std::lock_guard lock(m_mutex);
    if (m_packets.empty())
        return false;
    packet = std::move(m_packets.front());
    m_packets.pop_front();
    return true;
}

size_t CodecThread::pendingPackets()
{
    std::lock_guard lock(m_mutex);
    return m_packets.size();
}

bool CodecThread::drained()
{
    std::lock_guard lock(m_mutex);
    return m_done && m_packets.empty();
}

bool CodecThread::busy()
{
    std::lock_guard lock(m_mutex);
    return !m_fifo.empty() || m_encoding || (m_finishing && !m_done);
}

std::string CodecThread::error()
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::string CodecThread::stats()
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

void CodecThread::run()
{
    NVXContext previous = nvx_setThreadLogContext(m_ctx);
    kestrel::media::AvPacketPtr packet(av_packet_alloc());
    for (;;) {
        kestrel::media::AvFramePtr frame;
        bool flush = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_fifo.empty() || (m_finishing && !m_flushSent); });
            if (m_stop || !m_error.empty())
                break;
            if (!m_fifo.empty()) {
                frame = std::move(m_fifo.front());
                m_fifo.pop_front();
            } else {
                flush = true;
                m_flushSent = true;
            }
            m_encoding = true;
        }
        m_moved.notify_all();
        std::string failure;
        if (!packet) {
            failure = "out of memory";
        } else {
            int result = avcodec_send_frame(m_codec.get(), flush ? nullptr : frame.get());
            frame.reset();
            if (result < 0)
                failure = "cannot encode a frame: " + kestrel::media::avErrorText(result);
            while (failure.empty()) {
                result = avcodec_receive_packet(m_codec.get(), packet.get());
                if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                    break;
                if (result < 0) {
                    failure = "cannot encode: " + kestrel::media::avErrorText(result);
                    break;
                }
                kestrel::media::AvPacketPtr out(av_packet_alloc());
                if (!out) {
                    failure = "out of memory";
                    break;
                }
                av_packet_move_ref(out.get(), packet.get());
                std::lock_guard lock(m_mutex);
                if (m_keepStats && m_codec->stats_out)
                    m_stats += m_codec->stats_out;
                m_packets.push_back(std::move(out));
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_encoding = false;
            if (!failure.empty())
                m_error = std::string(m_codec->codec ? m_codec->codec->name : "codec") + ": " + failure;
            if (flush)
                m_done = true;
        }
        m_moved.notify_all();
        if (!failure.empty())
            break;
    }
    nvx_setThreadLogContext(previous);
}

} // namespace zvk
