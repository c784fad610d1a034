// The side-by-side encoders' queue: how many frames it holds, and that it still gives every frame back in order.
#include "engine/ffmpeg_support/encoder_feed.h"
#include "engine/ffmpeg_support/segmented_codec.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using kestrel::media::AvCodecContextPtr;
using kestrel::media::AvFramePtr;
using kestrel::media::AvPacketPtr;

constexpr int kSide = 64;
constexpr int kSegment = 5;
// A 64 x 64 yuv420p frame as the queue stores it (rows padded to 64 bytes): 4096 + 2 * 2048 bytes.
constexpr size_t kQueuedFrameBytes = 8192;

// Where every codec of a case waits before it encodes a picture, until the test opens it: while it is shut, a codec
// holds at most the one frame it took last, whatever the machine's speed.
class CodecGate
{
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Until that many codecs wait here; false when they did not come within a minute.
    bool waitForCodecs(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_waiting >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    size_t m_waiting = 0;
};

// The encoders hand each picture's work to this call (one job after the other, as FFmpeg's own does).
int gatedExecute(AVCodecContext* c, int (*job)(AVCodecContext*, void*), void* argument, int* results, int count,
                 int size)
{
    static_cast<CodecGate*>(c->opaque)->pass();
    return avcodec_default_execute(c, job, argument, results, count, size);
}

std::vector<AvCodecContextPtr> encoders(NVXContext ctx, int count, CodecGate& gate)
{
    std::vector<AvCodecContextPtr> codecs;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    for (int i = 0; i < count; ++i) {
        AvCodecContextPtr c = kestrel::media::allocCodecContext(codec);
        zvk::setVideoBasics(c.get(), kSide, kSide, AV_PIX_FMT_YUV420P, AVRational{25, 1}, 1.0);
        c->bit_rate = 400000;
        c->gop_size = kSegment;
        zvk::openEncoder(ctx, c.get(), codec);
        c->opaque = &gate;
        c->execute = gatedExecute;
        codecs.push_back(std::move(c));
    }
    return codecs;
}

AvFramePtr frame(int64_t pts)
{
    AvFramePtr f = kestrel::media::allocFrame();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = kSide;
    f->height = kSide;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < (p ? kSide / 2 : kSide); ++y)
            for (int x = 0; x < (p ? kSide / 2 : kSide); ++x)
                f->data[p][y * f->linesize[p] + x] = static_cast<uint8_t>(pts * 7 + x + y);
    f->pts = pts;
    return f;
}

// Codecs held at a gate, so that none finishes a frame while the queue fills: the queue takes frames up to its bound
// (the bytes it may hold, but never less than one segment), refuses the next, and once the codecs go on and it is
// finished gives one packet for every frame it took, in stream order.
TEST(SegmentedQueue, HoldsNoMoreFramesThanItsBoundAndReturnsThemAllInOrder)
{
    struct Case
    {
        int instances;
        size_t queueBytes;
        size_t bound;         // frames
        size_t minFrames = 0; // the least the queue holds: 0 for one segment
    };
    const Case cases[] = {
        {2, 8 * kQueuedFrameBytes, 8},
        {3, 12 * kQueuedFrameBytes + 100, 12},
        {2, 1, kSegment}, // less than a segment's worth: one segment
        // A queue of large frames may hold less than a segment: it holds what its bytes allow.
        {2, 3 * kQueuedFrameBytes, 3, 1},
    };
    NVXContext ctx = nullptr;
    ASSERT_TRUE(nvx_create(&ctx));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.instances << " instances, " << c.queueBytes << " bytes, at least "
                                        << c.minFrames);
        CodecGate gate;
        auto bell = std::make_shared<zvk::Doorbell>();
        zvk::SegmentedCodec queue(ctx, encoders(ctx, c.instances, gate), kSegment, false, bell, c.queueBytes,
                                  c.minFrames);
        // The codecs' threads end with the queue: a case that stops early lets them go on first.
        struct OpenOnExit
        {
            CodecGate& gate;
            ~OpenOnExit() { gate.open(); }
        } openOnExit{gate};
        // Fills the queue until it refuses a frame; false when it took far more than its bound.
        int64_t taken = 0;
        const auto fill = [&] {
            for (;;) {
                AvFramePtr f = frame(taken);
                if (!f || !queue.submit(f))
                    return static_cast<bool>(f);
                EXPECT_FALSE(f) << "a frame taken stays with the queue";
                if (static_cast<size_t>(++taken) > c.bound + 2 * static_cast<size_t>(c.instances))
                    return false;
            }
        };
        // The codecs that were given frames, by segment.
        const auto given = [&] {
            size_t count = 0;
            for (int i = 0; i < c.instances; ++i)
                count += taken > static_cast<int64_t>(i) * kSegment;
            return count;
        };
        // Each codec takes the first frame it is given out of its queue and waits at the gate with it, which makes
        // room for one more: filled again until every codec with frames waits, nothing moves any more.
        size_t waiting = 0;
        for (;;) {
            ASSERT_TRUE(fill());
            if (given() == waiting)
                break;
            waiting = given();
            ASSERT_TRUE(gate.waitForCodecs(waiting));
        }
        EXPECT_EQ(static_cast<size_t>(taken), c.bound + waiting);
        EXPECT_FALSE(queue.waitForRoom(0));

        gate.open();
        queue.finish();
        std::vector<int64_t> pts;
        AvPacketPtr packet;
        while (!queue.drained()) {
            if (queue.takePacket(packet))
                pts.push_back(packet->pts);
            else
                queue.waitForRoom(10);
            ASSERT_TRUE(queue.error().empty()) << queue.error();
        }
        ASSERT_EQ(static_cast<int64_t>(pts.size()), taken);
        for (int64_t i = 0; i < taken; ++i)
            EXPECT_EQ(pts[static_cast<size_t>(i)], i);
    }
    nvx_release(ctx);
}

// How many encoders a frame size gets side by side by the cores the process may use: one below 640 x 360 or on one
// core, then two, three from six cores and four from eight (where the render keeps four busy).
TEST(SegmentedQueue, InstancesFollowTheCoresAndTheFrameSize)
{
    // The count a run forces stays out of this.
    const char* forced = std::getenv("ZVK_SEGMENTED_ENCODERS");
    const std::string kept = forced ? forced : "";
    unsetenv("ZVK_SEGMENTED_ENCODERS");
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all))
            cores.push_back(c);
    const struct
    {
        int cores;
        int at1080p, at720p, at360p;
    } cases[] = {{1, 1, 1, 1}, {2, 2, 2, 1}, {3, 2, 2, 1}, {4, 2, 2, 1}, {6, 3, 3, 1}, {8, 4, 4, 1}, {12, 4, 4, 1}};
    for (const auto& c : cases) {
        if (static_cast<int>(cores.size()) < c.cores)
            continue; // this machine has fewer
        SCOPED_TRACE(std::to_string(c.cores) + " cores");
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int i = 0; i < c.cores; ++i)
            CPU_SET(cores[static_cast<size_t>(i)], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(zvk::segmentedInstances(1920, 1080), c.at1080p);
        EXPECT_EQ(zvk::segmentedInstances(1280, 720), c.at720p);
        EXPECT_EQ(zvk::segmentedInstances(640, 352), c.at360p);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    if (forced)
        setenv("ZVK_SEGMENTED_ENCODERS", kept.c_str(), 1);
}

} // namespace
