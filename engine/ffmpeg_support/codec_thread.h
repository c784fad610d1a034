// One codec on a thread of its own behind a FIFO of 3 frames, so conversion, encoding and the driving thread
// overlap. The driving thread submits frames and collects packets; the codec thread touches only FFmpeg frames
// and packets and the thread-safe nvx functions.
#pragma once

#include "engine/include/nvx.h"
#include "engine/media/av_ptr.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace zvk {

class CodecThread
{
public:
    static constexpr size_t kFifoDepth = 3;

    // Takes an opened encoder. keepStats: collect stats_out after every packet (first pass).
    CodecThread(NVXContext ctx, kestrel::media::AvCodecContextPtr codec, bool keepStats);
    ~CodecThread();
    CodecThread(const CodecThread&) = delete;
    CodecThread& operator=(const CodecThread&) = delete;

    AVCodecContext* codec() const noexcept { return m_codec.get(); }

    // false when the FIFO is full (the frame stays with the caller).
    bool submit(kestrel::media::AvFramePtr& frame);
    // Waits up to maxMs for room in the FIFO (or for news when it is not full); true when there is room.
    bool waitForRoom(int maxMs);
    // Waits up to maxMs until a packet is ready, the flush is done or the codec failed.
    void waitForOutput(int maxMs);
    // No more frames: drain the codec.
    void finish();
    bool takePacket(kestrel::media::AvPacketPtr& packet);
    size_t pendingPackets();
    // Every frame was encoded and every packet taken after finish().
    bool drained();
    bool busy(); // frames in the FIFO or being encoded
    // The codec's error, "" while there is none.
    std::string error();
    // stats_out gathered so far (first pass); call after drained().
    std::string stats();

private:
    void run();

    NVXContext m_ctx;
    kestrel::media::AvCodecContextPtr m_codec;
    bool m_keepStats;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // the codec thread waits for frames
    std::condition_variable m_moved; // the driving thread waits for room or packets
    std::deque<kestrel::media::AvFramePtr> m_fifo;
    bool m_finishing = false;
    bool m_flushSent = false;
    bool m_done = false;
    bool m_stop = false;
    bool m_encoding = false;
    std::deque<kestrel::media::AvPacketPtr> m_packets;
    std::string m_error;
    std::string m_stats;
    std::thread m_thread;
};

} // namespace zvk
