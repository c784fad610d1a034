/*
 * Runs one encoder on its own thread between two queues under one mutex: submit() fills the frame
 * FIFO, run() pops a frame, encodes it without the lock and appends the packets that takePacket()
 * hands out. After finish() the thread flushes the codec once the FIFO is empty, and drained()
 * turns true when the last packet is taken. A failure ends the thread and stays in m_error, so
 * callers have to look at error() as well as drained().
 */
#include "engine/ffmpeg_support/codec_thread.h"

#include "engine/common/thread_signal_stack.h"
#include "engine/media/media_error.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace zvk {

uint64_t Doorbell::rings()
{
    std::lock_guard lock(m_mutex);
    return m_rings;
}

void Doorbell::ring()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_rings;
    }
    m_changed.notify_all();
}

// Take `seen` from rings() before looking at the codecs: a ring that falls between that look and
// this call then ends the wait at once instead of being missed.
void Doorbell::waitPast(uint64_t seen, int maxMs)
{
    if (maxMs <= 0)
        return;
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return m_rings != seen; });
}

CodecThread::CodecThread(NVXContext ctx, kestrel::media::AvCodecContextPtr codec, bool keepStats,
                         std::shared_ptr<Doorbell> bell, size_t fifoDepth)
    : m_ctx(ctx), m_codec(std::move(codec)), m_keepStats(keepStats), m_bell(std::move(bell)),
      m_fifoDepth(std::max<size_t>(1, fifoDepth))
{
    // "<ms>" slows every codec, "audio:<ms>" or "video:<ms>" only those of one kind.
    if (const char* delay = std::getenv("ZVK_TEST_CODEC_DELAY_MS")) {
        // "audio:40" gives kind "audio" and 40 ms for audio codecs only; "40" has no colon, so
        // kind stays empty and both kinds are slowed.
        const std::string text = delay;
        const size_t colon = text.find(':');
        const std::string kind = colon == std::string::npos ? "" : text.substr(0, colon);
        const char* mine = m_codec->codec_type == AVMEDIA_TYPE_AUDIO ? "audio" : "video";
        if (kind.empty() || kind == mine)
            m_testDelayMs = std::atoi(text.c_str() + (colon == std::string::npos ? 0 : colon + 1));
    }
    nvx_addRef(m_ctx);
    nvx_logBindObject(m_ctx, m_codec.get());
    // Started last, since run() uses the context, the log binding and the delay set above.
    m_thread = std::thread([this] {
        kestrel::common::giveThreadASignalStack();
        run();
    });
}

// Frames still in the FIFO are dropped, not encoded. The join waits for the codec call in
// progress; only then may the codec and the context reference go.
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
        if (m_fifo.size() >= m_fifoDepth || m_finishing)
            return false;
        m_fifo.push_back(std::move(frame));
    }
    m_wake.notify_one();
    return true;
}

bool CodecThread::waitForRoom(int maxMs)
{
    std::unique_lock lock(m_mutex);
    // An error also ends the wait, because a stopped thread will never make room.
    if (maxMs > 0)
        m_moved.wait_for(lock, std::chrono::milliseconds(maxMs),
                         [&] { return m_fifo.size() < m_fifoDepth || !m_error.empty() || m_stop; });
    return m_fifo.size() < m_fifoDepth;
}

void CodecThread::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_one();
}

bool CodecThread::takePacket(kestrel::media::AvPacketPtr& packet, std::string* stats)
{
    std::lock_guard lock(m_mutex);
    if (m_packets.empty())
        return false;
    packet = std::move(m_packets.front().packet);
    if (stats)
        *stats = std::move(m_packets.front().stats);
    m_packets.pop_front();
    return true;
}

size_t CodecThread::queued()
{
    std::lock_guard lock(m_mutex);
    return m_fifo.size();
}

bool CodecThread::drained()
{
    std::lock_guard lock(m_mutex);
    return m_done && m_packets.empty();
}

// The last term covers the gap between finish() and the end of the flush, when the FIFO may
// already be empty.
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

// Sends one frame (or the flush) and queues what comes out; "" or what failed.
std::string CodecThread::encode(kestrel::media::AvFramePtr frame, bool flush, kestrel::media::AvPacketPtr& packet)
{
    if (m_testDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_testDelayMs));
    // A null frame starts draining. Each send is followed by receiving until EAGAIN or EOF, so the
    // codec can accept input again at the next call.
    int result = avcodec_send_frame(m_codec.get(), flush ? nullptr : frame.get());
    frame.reset();
    if (result < 0)
        return "cannot encode a frame: " + kestrel::media::avErrorText(result);
    for (;;) {
        result = avcodec_receive_packet(m_codec.get(), packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return {};
        if (result < 0)
            return "cannot encode: " + kestrel::media::avErrorText(result);
        Output out{kestrel::media::allocPacket(), {}};
        // Moving the reference out leaves `packet` blank for the next receive.
        av_packet_move_ref(out.packet.get(), packet.get());
        // Copied now, because the codec owns this text and may replace it with the next packet.
        if (m_keepStats && m_codec->stats_out)
            out.stats = m_codec->stats_out;
        std::lock_guard lock(m_mutex);
        m_packets.push_back(std::move(out));
    }
}

void CodecThread::run()
{
    NVXContext previous = nvx_setThreadLogContext(m_ctx);
    kestrel::media::AvPacketPtr packet;
    for (;;) {
        kestrel::media::AvFramePtr frame;
        bool flush = false;
        {
            std::unique_lock lock(m_mutex);
            // m_flushSent keeps the thread asleep after the flush, until the destructor sets
            // m_stop.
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
            // Set under the same lock as the pop, so busy() never sees the frame in neither place.
            m_encoding = true;
        }
        m_moved.notify_all();
        if (m_bell)
            m_bell->ring(); // room in the FIFO
        std::string failure;
        // An exception that left the thread function would terminate the process, so it becomes
        // error text.
        try {
            if (!packet)
                packet = kestrel::media::allocPacket();
            failure = encode(std::move(frame), flush, packet);
        } catch (const std::exception& e) {
            failure = e.what();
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
            nvx_logWrite(m_ctx, NVX_LOG_INFO, "codec thread stopped (the next work call fails): %s", failure.c_str());
        // Rung after packets, m_done and m_error are stored, so whoever wakes finds them.
        if (m_bell)
            m_bell->ring();
        if (!failure.empty())
            break;
    }
    nvx_setThreadLogContext(previous);
}

} // namespace zvk
