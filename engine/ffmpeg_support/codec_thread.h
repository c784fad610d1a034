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

// What an encoder node's input feeds: one codec thread, or several encoding segments of the stream side by side.
// Called from the driving thread only.
class ICodecQueue
{
public:
    virtual ~ICodecQueue() = default;
    // The codec's settings (time base, stream parameters).
    virtual AVCodecContext* codec() const noexcept = 0;
    // false when there is no room (the frame stays with the caller).
    virtual bool submit(kestrel::media::AvFramePtr& frame) = 0;
    // Waits up to maxMs for room; true when there is room.
    virtual bool waitForRoom(int maxMs) = 0;
    // No more frames: drain the codec.
    virtual void finish() = 0;
    // The next packet in stream order; stats (when not null) gets the stats_out text that came with it (first
    // pass).
    virtual bool takePacket(kestrel::media::AvPacketPtr& packet, std::string* stats = nullptr) = 0;
    // Every frame was encoded and every packet taken after finish().
    virtual bool drained() = 0;
    virtual bool busy() = 0; // frames waiting or being encoded
    // The codec's error, "" while there is none.
    virtual std::string error() = 0;
};

class CodecThread final : public ICodecQueue
{
public:
    static constexpr size_t kFifoDepth = 3;

    // Takes an opened encoder. keepStats: collect stats_out after every packet (first pass). Every move of the
    // thread rings `bell`. The environment variable ZVK_TEST_CODEC_DELAY_MS ("<ms>", "audio:<ms>" or
    // "video:<ms>") slows each codec call by that many milliseconds (tests of a codec that falls behind).
    CodecThread(NVXContext ctx, kestrel::media::AvCodecContextPtr codec, bool keepStats, std::shared_ptr<Doorbell> bell,
                size_t fifoDepth = kFifoDepth);
    ~CodecThread() override;
    CodecThread(const CodecThread&) = delete;
    CodecThread& operator=(const CodecThread&) = delete;

    AVCodecContext* codec() const noexcept override { return m_codec.get(); }

    bool submit(kestrel::media::AvFramePtr& frame) override;
    bool waitForRoom(int maxMs) override;
    void finish() override;
    bool takePacket(kestrel::media::AvPacketPtr& packet, std::string* stats = nullptr) override;
    bool drained() override;
    bool busy() override;
    std::string error() override;
    // Frames in the FIFO, not counting the one being encoded.
    size_t queued();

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
    size_t m_fifoDepth;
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
