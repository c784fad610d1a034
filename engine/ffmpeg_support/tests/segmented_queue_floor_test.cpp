// The side-by-side encoders' queue may be held below one segment of frames (large frames): it then holds what its
// bytes allow, and still gives every frame back in order.
#include "engine/ffmpeg_support/encoder_feed.h"
#include "engine/ffmpeg_support/segmented_codec.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdlib>
#include <memory>
#include <vector>

// A namespace of its own: the test program is built as one unit with the queue's other cases.
namespace queue_floor {

using kestrel::media::AvCodecContextPtr;
using kestrel::media::AvFramePtr;
using kestrel::media::AvPacketPtr;

constexpr int kSide = 64;
constexpr int kSegment = 6;
constexpr size_t kQueuedFrameBytes = 8192; // a 64 x 64 yuv420p frame as the queue stores it

AvFramePtr grey(int64_t pts)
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
                f->data[p][y * f->linesize[p] + x] = static_cast<uint8_t>(pts * 5 + x);
    f->pts = pts;
    return f;
}

// Codecs slowed down so that none finishes a frame while the queue fills.
TEST(SegmentedQueue, AFloorBelowOneSegmentHoldsWhatItsBytesAllow)
{
    NVXContext ctx = nullptr;
    ASSERT_TRUE(nvx_create(&ctx));
    setenv("ZVK_TEST_CODEC_DELAY_MS", "video:40", 1);
    const struct
    {
        size_t minFrames;
        size_t bound;
    } cases[] = {{1, 3}, {0, kSegment}}; // three frames' bytes: three frames, or one segment as before
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at least " << c.minFrames);
        std::vector<AvCodecContextPtr> codecs;
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
        for (int i = 0; i < 2; ++i) {
            AvCodecContextPtr cc = kestrel::media::allocCodecContext(codec);
            zvk::setVideoBasics(cc.get(), kSide, kSide, AV_PIX_FMT_YUV420P, AVRational{25, 1}, 1.0);
            cc->bit_rate = 400000;
            cc->gop_size = kSegment;
            zvk::openEncoder(ctx, cc.get(), codec);
            codecs.push_back(std::move(cc));
        }
        zvk::SegmentedCodec queue(ctx, std::move(codecs), kSegment, false, std::make_shared<zvk::Doorbell>(),
                                  3 * kQueuedFrameBytes, c.minFrames);
        int64_t taken = 0;
        for (;;) {
            AvFramePtr f = grey(taken);
            ASSERT_TRUE(f);
            if (!queue.submit(f))
                break;
            ++taken;
            ASSERT_LE(static_cast<size_t>(taken), c.bound + 4);
        }
        // Each codec thread may have taken a frame out of its queue to encode it meanwhile.
        EXPECT_GE(static_cast<size_t>(taken), c.bound);
        EXPECT_LE(static_cast<size_t>(taken), c.bound + 2);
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
    unsetenv("ZVK_TEST_CODEC_DELAY_MS");
    nvx_release(ctx);
}

} // namespace queue_floor
