// One codec on a thread of its own behind a FIFO of 3 frames, so conversion, encoding and the driving thread
// overlap. The driving thread submits frames and collects packets; the codec thread touches only FFmpeg frames
// and packets and the thread-safe nvx functions.
#pragma once

#include "engine/include/nvx.h"
#include "engine/media/av_ptr.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zvk {

// Rung by every codec thread of a node whenever it took a frame, made a packet, finished or failed, so the
// node's work call can wait for whichever of its codecs moves first.
class Doorbell
{
public:
    uint64_t rings();
    void ring();
    // Waits up to maxMs until the count passes `seen`.
    void waitPast(uint64_t seen, int maxMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_rings = 0;
};

class CodecThread
{
public:
    static constexpr size_t kFifoDepth = 3;

    // Takes an opened encoder. keepStats: collect stats_out after every packet (first pass). Every move of the
    // thread rings `bell`. The environment variable ZVK_TEST_CODEC_DELAY_MS ("<ms>", "audio:<ms>" or
    // "video:<ms>") slows each codec call by that many milliseconds (tests of a codec that falls behind).
    CodecThread(NVXContext ctx, kestrel::media::AvCodecContextPtr codec, bool keepStats,
                std::shared_ptr<Doorbell> bell);
    ~CodecThread();
    CodecThread(const CodecThread&) = delete;
    CodecThread& operator=(const CodecThread&) = delete;

    AVCodecContext* codec() const noexcept { return m_codec.get(); }

    // false when the FIFO is full (the frame stays with the caller).
    bool submit(kestrel::media::AvFramePtr& frame);
    // Waits up to maxMs for room in the FIFO; true when there is room.
    bool waitForRoom(int maxMs);
    // No more frames: drain the codec.
    void finish();
    // The next packet; stats (when not null) gets the stats_out text that came with it (first pass).
    bool takePacket(kestrel::media::AvPacketPtr& packet, std::string* stats = nullptr);
    // Every frame was encoded and every packet taken after finish().
    bool drained();
    bool busy(); // frames in the FIFO or being encoded
    // The codec's error, "" while there is none.
    std::string error();

private:
    struct Output
    {
        kestrel::media::AvPacketPtr packet;
        std::string stats;
    };

    void run();
    std::string encode(kestrel::media::AvFramePtr frame, bool flush, kestrel::media::AvPacketPtr& packet);

    NVXContext m_ctx;
    kestrel::media::AvCodecContextPtr m_codec;
    bool m_keepStats;
    std::shared_ptr<Doorbell> m_bell;
    int m_testDelayMs = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // the codec thread waits for frames
    std::condition_variable m_moved; // the driving thread waits for room
    std::deque<kestrel::media::AvFramePtr> m_fifo;
    bool m_finishing = false;
    bool m_flushSent = false;
    bool m_done = false;
    bool m_stop = false;
    bool m_encoding = false;
    std::deque<Output> m_packets;
    std::string m_error;
    std::thread m_thread;
};

} // namespace zvk
