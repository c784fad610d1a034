// A single-threaded video encoder run as several instances side by side: the stream is cut into segments of
// whole GOPs, segment s goes to instance s mod n, each segment starts with a forced keyframe, and the packets come
// back in stream order. Each instance keeps its own rate control over the segments it encodes (in two passes, its
// own statistics), so the bits are spread per instance instead of over the whole stream; that, and a keyframe at
// every segment start, is all that differs from one instance encoding everything.
#pragma once

#include "engine/ffmpeg_support/codec_thread.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zvk {

class SegmentedCodec final : public ICodecQueue
{
public:
    // codecs: opened encoders with identical settings, one per instance. Frames wait as they come when they hold
    // their pixels (in copies from a pool when not); at most queueBytes of them at once (each counted with its rows
    // padded to 64 bytes), but at least minFrames (0: one segment's worth) when that is more.
    SegmentedCodec(NVXContext ctx, std::vector<kestrel::media::AvCodecContextPtr> codecs, int segmentFrames,
                   bool keepStats, std::shared_ptr<Doorbell> bell, size_t queueBytes, size_t minFrames = 0);
    ~SegmentedCodec() override;

    AVCodecContext* codec() const noexcept override;
    bool submit(kestrel::media::AvFramePtr& frame) override;
    bool waitForRoom(int maxMs) override;
    void finish() override;
    // Packets in stream order; the first pass's statistics stay per instance (instanceStats), so stats gets "".
    bool takePacket(kestrel::media::AvPacketPtr& packet, std::string* stats = nullptr) override;
    bool drained() override;
    bool busy() override;
    std::string error() override;

    // The first pass's statistics of each instance, for the instances of the second pass.
    const std::vector<std::string>& instanceStats() const noexcept { return m_stats; }
    int64_t framesTaken() const noexcept { return m_submitted; }

private:
    bool hasRoom();
    void sizeQueue(const AVFrame& frame);
    void collect();
    kestrel::media::AvFramePtr pooledCopy(const AVFrame& frame);

    std::vector<std::unique_ptr<CodecThread>> m_instances;
    std::vector<std::deque<kestrel::media::AvPacketPtr>> m_pending; // per instance, in its order
    // Each instance sees its frames stamped 0, 1, 2, ... (its one-pass rate control budgets by the frame's time,
    // so the stream's stamps would let it spend as if it had encoded every frame before); the stream's stamps go
    // back on its packets, one packet for each frame, in order.
    std::vector<int64_t> m_localPts;
    std::vector<std::deque<int64_t>> m_streamPts;
    std::vector<std::string> m_stats;
    std::shared_ptr<Doorbell> m_bell;
    const int64_t m_segment;
    const bool m_keepStats;
    size_t m_queueBytes;
    size_t m_minQueued;
    size_t m_maxQueued = 0; // frames, from the first frame's size
    kestrel::media::AvBufferPoolPtr m_pool;
    size_t m_frameBytes = 0;
    int64_t m_submitted = 0;
    int64_t m_outSegment = 0;   // the segment whose packets go out next
    int64_t m_outInSegment = 0; // its packets already out
    bool m_finishing = false;
};

// How many instances of a single-threaded encoder to run side by side for frames of width x height: the
// environment variable ZVK_SEGMENTED_ENCODERS ("1" to "8") when set, else by the cores this process may use and
// the frame size (1: one instance, as before).
int segmentedInstances(int width, int height);

} // namespace zvk
