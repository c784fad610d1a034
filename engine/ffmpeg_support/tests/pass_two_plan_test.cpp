// The second pass's plan against libavcodec itself: at every rate of a series that crosses the lowest one it
// takes, the plan accepts exactly the rates at which the encoder opens, and every rate it gives side-by-side encoders
// opens them. Each opening runs in a child process, since a refusal frees the rate control's state twice.
#include "engine/ffmpeg_support/encoder_feed.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 160, kHeight = 96;

struct Coder
{
    AVCodecID id;
    int bFrames;
    int64_t maxRate;
};

AVCodecContext* configured(const Coder& coder, int64_t rate)
{
    const AVCodec* codec = avcodec_find_encoder(coder.id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = kWidth;
    c->height = kHeight;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 25};
    c->framerate = AVRational{25, 1};
    c->gop_size = 25;
    c->max_b_frames = coder.bFrames;
    c->bit_rate = rate;
    // As the encoders set it: a share above the maximum rate takes the maximum up with it.
    c->rc_max_rate = std::max(coder.maxRate, rate);
    c->rc_buffer_size = static_cast<int>(c->rc_max_rate);
    c->qmin = 1;
    av_opt_set_int(c->priv_data, "lmin", FF_QP2LAMBDA, 0);
    return c;
}

enum class Content { StillAndNoise, Still, Noise };

// A first pass over still stretches and stretches of fresh noise, as a show with dissolves has them (or over one of
// the two alone).
std::string firstPass(const Coder& coder, Content content = Content::StillAndNoise)
{
    AVCodecContext* c = configured(coder, 200000);
    c->flags |= AV_CODEC_FLAG_PASS1;
    std::string stats;
    if (avcodec_open2(c, avcodec_find_encoder(coder.id), nullptr) < 0)
        return stats;
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    uint32_t seed = 12345;
    const auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            if (c->stats_out)
                stats += c->stats_out;
            av_packet_unref(packet);
        }
    };
    for (int n = 0; n < 100; ++n) {
        av_frame_make_writable(frame);
        const bool noise = content == Content::Noise || (content == Content::StillAndNoise && n % 50 >= 25);
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < (p ? kHeight / 2 : kHeight); ++y)
                for (int x = 0; x < (p ? kWidth / 2 : kWidth); ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    frame->data[p][y * frame->linesize[p] + x] =
                        static_cast<uint8_t>(noise ? seed >> 24 : 64 + ((x / 16 + y / 16) % 2) * 96);
                }
        frame->pts = n;
        avcodec_send_frame(c, frame);
        drain();
    }
    avcodec_send_frame(c, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return stats;
}

// Whether the second pass opens at rate, asked in a child process.
bool opensInAChild(const Coder& coder, const std::string& stats, int64_t rate)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // A refusal's heap corruption is expected here: its complaint stays out of the test's output.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        av_log_set_level(AV_LOG_QUIET);
        std::string text = stats;
        AVCodecContext* c = configured(coder, rate);
        c->flags |= AV_CODEC_FLAG_PASS2;
        c->stats_in = text.data();
        ::_exit(avcodec_open2(c, avcodec_find_encoder(coder.id), nullptr) >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PassTwoPlan, AcceptsExactlyTheRatesTheEncoderOpensAt)
{
    const struct
    {
        const char* name;
        Coder coder;
    } cases[] = {{"wmv2", {AV_CODEC_ID_WMV2, 0, 4000000}},
                 {"mpeg2video with B-frames", {AV_CODEC_ID_MPEG2VIDEO, 1, 4000000}},
                 {"mpeg4", {AV_CODEC_ID_MPEG4, 0, 4000000}},
                 {"mpeg1video", {AV_CODEC_ID_MPEG1VIDEO, 0, 4000000}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stats = firstPass(c.coder);
        ASSERT_FALSE(stats.empty());
        AVCodecContext* settings = configured(c.coder, 100000);
        const zvk::PassTwoPlan plan(stats, settings);
        avcodec_free_context(&settings);
        int accepted = 0, refused = 0;
        for (int64_t rate = 20000; rate <= 3000000; rate = rate * 5 / 4) {
            const bool opens = opensInAChild(c.coder, stats, rate);
            EXPECT_EQ(plan.accepts(rate), opens) << rate << " bit/s";
            ++(opens ? accepted : refused);
        }
        EXPECT_GT(accepted, 0);
        EXPECT_GT(refused, 0) << "the series reaches below the lowest rate";
        const int64_t lowest = plan.lowestRate(c.coder.maxRate);
        ASSERT_GT(lowest, 0);
        EXPECT_TRUE(opensInAChild(c.coder, stats, lowest));
        EXPECT_FALSE(opensInAChild(c.coder, stats, lowest * 4 / 5));
    }
}

// Side-by-side encoders share the stream's rate by one quantiser; a share the second pass would refuse (a still
// segment's few bits, a noisy one's at a low rate) is raised to the lowest rate it opens at: opened below it, the
// second pass frees its rate control twice.
TEST(PassTwoPlan, EveryShareOfTheRateOpensTheSecondPass)
{
    const Coder coder{AV_CODEC_ID_WMV2, 0, 4000000};
    const std::string still = firstPass(coder, Content::Still), noise = firstPass(coder, Content::Noise),
                      mixed = firstPass(coder);
    AVCodecContext* settings = configured(coder, 100000);
    const zvk::PassTwoPlan stillPlan(still, settings), noisePlan(noise, settings), mixedPlan(mixed, settings);
    avcodec_free_context(&settings);
    const struct
    {
        const char* name;
        std::vector<const zvk::PassTwoPlan*> plans;
        std::vector<const std::string*> stats;
        int64_t rate;
    } cases[] = {
        {"one encoder below its lowest rate", {&mixedPlan}, {&mixed}, 300000},
        {"a still share and a noisy one at a low rate", {&stillPlan, &noisePlan}, {&still, &noise}, 100000},
        {"a still share and a noisy one at a high rate", {&stillPlan, &noisePlan}, {&still, &noise}, 2000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<zvk::PassTwoPlan> plans;
        for (const zvk::PassTwoPlan* p : c.plans)
            plans.push_back(*p);
        const std::vector<int64_t> rates = zvk::passTwoRates(plans, c.rate, coder.maxRate);
        ASSERT_EQ(rates.size(), plans.size());
        bool raised = false;
        for (size_t i = 0; i < rates.size(); ++i) {
            const int64_t lowest = plans[i].lowestRate(coder.maxRate);
            // The share the split gives the still pictures (the whole rate, for one encoder) is below what they
            // open at, so the plan raises it.
            raised = raised || rates[i] == lowest;
            EXPECT_TRUE(plans[i].accepts(rates[i])) << "encoder " << i << " at " << rates[i] << " bit/s";
            EXPECT_TRUE(opensInAChild(coder, *c.stats[i], rates[i])) << "encoder " << i << " at " << rates[i];
        }
        EXPECT_TRUE(raised) << "no share needed raising";
    }
}

TEST(PassTwoPlan, DamagedStatisticsAreRefusedBeforeTheEncoderSeesThem)
{
    AVCodecContext* settings = configured({AV_CODEC_ID_WMV2, 0, 4000000}, 100000);
    for (const std::string& stats : {std::string(), std::string("in:0 out:0 type:1;"),
                                     std::string("in:7 out:0 type:1 q:236 itex:1 ptex:0 mv:0 "
                                                 "misc:0 fcode:1 bcode:1 mc-var:0 var:0 "
                                                 "icount:0 skipcount:0 hbits:0;")}) {
        SCOPED_TRACE(stats);
        EXPECT_THROW(zvk::PassTwoPlan(stats, settings), std::runtime_error);
    }
    avcodec_free_context(&settings);
}

} // namespace
