// wmf.encoder in the Windows Media builder's graph, fed by the test source module, probed with libavformat.
#include "engine/tests/encode_support/encode_graphs.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace {

using probe::tableInt;

int64_t statusValue(NVXGraph g, NVXId node, const char* key)
{
    NVXTable st = nvx_graphGetStatusTable(g);
    NVXTable n = nvx_tableGetTable(st, ("node." + std::to_string(node)).c_str());
    int64_t v = -1;
    if (n)
        nvx_tableGetInt(n, key, &v);
    nvx_release(st);
    return v;
}

// FNV-1a over the visible bytes of a frame's BGRA plane and its yuv420p alt planes (row padding left out).
uint64_t frameChecksum(NVXTable t)
{
    const int64_t width = tableInt(t, "width"), height = tableInt(t, "height");
    struct Plane
    {
        const char *data, *stride;
        int64_t bytes, rows;
    };
    const Plane planes[] = {{"data", "linedelta", width * 4, height},
                            {"alt.data", "alt.linedelta", width, height},
                            {"alt.data.1", "alt.linedelta.1", (width + 1) / 2, (height + 1) / 2},
                            {"alt.data.2", "alt.linedelta.2", (width + 1) / 2, (height + 1) / 2}};
    uint64_t hash = 14695981039346656037ull;
    for (const Plane& p : planes) {
        const uint8_t* bytes = nullptr;
        size_t size = 0;
        if (nvx_tableGetData(t, p.data, &bytes, &size) != 1)
            continue;
        const int64_t stride = tableInt(t, p.stride);
        if (size < static_cast<size_t>(stride * (p.rows - 1) + p.bytes))
            return 0;
        for (int64_t y = 0; y < p.rows; ++y)
            for (int64_t x = 0; x < p.bytes; ++x)
                hash = (hash ^ bytes[y * stride + x]) * 1099511628211ull;
    }
    return hash;
}

// Records the progress calls and applies the encode dialog's pass rule: the first position smaller than the
// last one starts pass 2.
class PassListener : public contract::IProcessListener
{
public:
    void setPosition(NVXId node, double time) override
    {
        if (!secondPass && any && time < last) {
            secondPass = true;
            firstOfPass2 = {node, time};
        }
        any = true;
        last = time;
        calls.emplace_back(node, secondPass ? 2 : 1);
        if (onPosition)
            onPosition(node);
    }
    void setPicture(const contract::Image&) override {}
    bool isAborted() override { return false; }

    bool any = false, secondPass = false;
    double last = 0;
    std::pair<NVXId, double> firstOfPass2{0, -1};
    std::vector<std::pair<NVXId, int>> calls; // (status node, pass the rule saw)
    std::function<void(NVXId)> onPosition;
};

struct WmvCase
{
    bool twoPass;
    bool audio;
    int width, height;
    double seconds;
    int audioDelayMs; // > 0: an audio codec slower than a work call's wait
};

class WmfEncode : public ::testing::TestWithParam<WmvCase>
{
};

TEST_P(WmfEncode, BuildersGraphGivesAProbedAsfFile)
{
    const WmvCase c = GetParam();
    std::optional<probe::CodecDelay> slow;
    if (c.audioDelayMs > 0)
        slow.emplace(c.audioDelayMs, "audio");
    probe::Engine engine;
    NVXContext ctx = engine.ctx;
    PassListener listener;
    const auto status0 = probe::statusPlugin(ctx, "nvxstatus.0", listener);
    const auto status1 = probe::statusPlugin(ctx, "nvxstatus.1", listener);
    std::vector<uint64_t> checksums[2];
    status0->setFrameObserver([&](NVXId, NVXTable f) { checksums[0].push_back(frameChecksum(f)); });
    status1->setFrameObserver([&](NVXId, NVXTable f) { checksums[1].push_back(frameChecksum(f)); });
    probe::WmfSettings settings;
    settings.out = kestrel::media::testgen::makeTempFolder("wmv") + "/show.wmv";
    settings.audioKbits = c.audio ? 128 : 0;
    const std::string& out = settings.out;

    NVXGraph g = nvx_newGraph(ctx, 0);
    std::vector<NVXId> videoOuts;
    for (int pass = 0; pass < (c.twoPass ? 2 : 1); ++pass)
        videoOuts.push_back(probe::testAnimation(g, c.width, c.height, c.seconds));
    NVXId audio = 0;
    const NVXId audioOut = c.audio ? probe::testAudio(g, 44100, c.seconds, &audio) : 0;
    const probe::WmfGraph w = probe::buildWmfGraph(g, settings, videoOuts, audioOut);
    const NVXId enc = w.encoder;
    const NVXId* statusNodes = w.status;
    const NVXId* lastConverter = w.lastConverter;
    // video.in has ended once its end of stream was sent and taken off the queue by the encoder.
    const int64_t frames = std::llround(c.seconds * 25);
    const NVXList videoIn = nvx_portGetQueue(g, probe::port(g, enc, "wmf.encoder.video.in"), 0);
    auto videoInEnded = [&] {
        return statusValue(g, lastConverter[0], "tablesout") == frames + 1 && nvx_listGetCount(videoIn) == 0;
    };
    // In two passes, checked at every step: no sound before video.in has ended, and nvxstatus.1 silent until then.
    int64_t earlySound = 0, earlyPass2Positions = 0;
    listener.onPosition = [&](NVXId node) {
        if (c.twoPass && node == statusNodes[1] && !videoInEnded())
            ++earlyPass2Positions;
    };
    bool ok = true;
    for (int64_t step = 0; ok && !nvx_graphGetFinishedForNow(g) && step < 400000; ++step) {
        ok = nvx_graphWork(g) == 1;
        if (c.twoPass && audio && statusValue(g, audio, "tablesout") > 0 && !videoInEnded())
            ++earlySound;
    }
    ok = ok && nvx_graphGetFinishedForNow(g);
    nvx_release(g);
    ASSERT_TRUE(ok) << probe::lastError(ctx) << "\n" << probe::logText(ctx);

    std::map<NVXId, int64_t> perNode;
    for (const auto& [node, pass] : listener.calls)
        ++perNode[node];
    EXPECT_EQ(perNode[statusNodes[0]], frames);
    if (c.twoPass) {
        EXPECT_EQ(perNode[statusNodes[1]], frames) << "both passes see the same frames";
        ASSERT_EQ(checksums[0].size(), static_cast<size_t>(frames));
        EXPECT_EQ(checksums[1], checksums[0]) << "both passes encode the same pictures";
        EXPECT_NE(checksums[0].front(), checksums[0].back()) << "the frames differ (their codes)";
        // Pass 1 then pass 2, never interleaved, and the rule sees pass 2 at the second pass's first frame.
        for (size_t i = 0; i < listener.calls.size(); ++i)
            EXPECT_EQ(listener.calls[i].first, statusNodes[i < static_cast<size_t>(frames) ? 0 : 1]) << i;
        EXPECT_EQ(listener.firstOfPass2.first, statusNodes[1]);
        EXPECT_EQ(listener.firstOfPass2.second, 0.0);
        EXPECT_EQ(earlySound, 0) << "steps with sound made before video.in ended";
        EXPECT_EQ(earlyPass2Positions, 0) << "nvxstatus.1 reported positions during pass 1";
    } else {
        EXPECT_FALSE(listener.secondPass);
    }

    const probe::File f = probe::probeFile(out);
    probe::expectStreams(f, {"asf", "wmv2", c.width, c.height, frames, c.audio ? "wmav2" : "", 44100, 2, c.seconds});
    ASSERT_FALSE(f.video.packets.empty());
    EXPECT_NEAR(f.video.packets.back().first - f.video.packets.front().first + 0.04, c.seconds, 0.041);
    if (c.audio) {
        // ASF keeps milliseconds: a block stamped one frame (46 ms) late would show.
        EXPECT_LT(probe::largestAudioGap(f.audio), 0.0011) << "sound blocks follow one another";
        // Every block of the source once: one wmav2 packet of 2048 samples each, the last one padded.
        EXPECT_EQ(static_cast<int64_t>(f.audio.packets.size()), (std::llround(c.seconds * 44100) + 2047) / 2048);
    }
}

INSTANTIATE_TEST_SUITE_P(Graphs, WmfEncode,
                         ::testing::Values(WmvCase{true, true, 1280, 720, 9.0, 0},
                                           WmvCase{false, true, 320, 240, 2.0, 0},
                                           WmvCase{false, false, 320, 240, 1.0, 0},
                                           WmvCase{true, true, 320, 240, 2.0, 60}),
                         [](const auto& info) {
                             return std::string(info.param.twoPass ? "TwoPasses" : "OnePass") +
                                    (info.param.audio ? "WithMusic" : "Silent") + std::to_string(info.param.height) +
                                    (info.param.audioDelayMs ? "SlowSound" : "");
                         });

// ---- side-by-side encoders ----------------------------------------------------------------------------------------

// Runs the WMV encoder on this many wmv2 instances while it lives.
class Instances
{
public:
    explicit Instances(int n) { setenv("ZVK_SEGMENTED_ENCODERS", std::to_string(n).c_str(), 1); }
    ~Instances() { unsetenv("ZVK_SEGMENTED_ENCODERS"); }
};

struct Decoded
{
    std::vector<std::vector<uint8_t>> luma; // per frame, width x height
    std::vector<int64_t> pts;               // per frame, in ms (ASF's clock)
    std::vector<int> keyframes;             // frame numbers
    int errors = 0;
};

// Every video frame of path, decoded one by one with the decoder failing on any damage it notices.
Decoded decodeFrames(const std::string& path)
{
    Decoded d;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0)
        return d;
    avformat_find_stream_info(f, nullptr);
    const int video = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(f->streams[video]->codecpar->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, f->streams[video]->codecpar);
    c->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
    c->thread_count = 1;
    avcodec_open2(c, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto receive = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            if (frame->key_frame)
                d.keyframes.push_back(static_cast<int>(d.luma.size()));
            std::vector<uint8_t> y(static_cast<size_t>(frame->width) * frame->height);
            for (int row = 0; row < frame->height; ++row)
                std::copy_n(frame->data[0] + row * frame->linesize[0], frame->width,
                            &y[static_cast<size_t>(row) * frame->width]);
            d.luma.push_back(std::move(y));
            d.pts.push_back(frame->best_effort_timestamp);
            if (frame->decode_error_flags)
                ++d.errors;
        }
    };
    while (av_read_frame(f, packet) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(c, packet) < 0)
            ++d.errors;
        av_packet_unref(packet);
        receive();
    }
    avcodec_send_packet(c, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avformat_close_input(&f);
    return d;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

std::string encodeWmv(const std::string& out, int width, int height, double seconds, bool twoPass)
{
    probe::Engine engine;
    PassListener listener;
    const auto status0 = probe::statusPlugin(engine.ctx, "nvxstatus.0", listener);
    const auto status1 = probe::statusPlugin(engine.ctx, "nvxstatus.1", listener);
    probe::WmfSettings settings;
    settings.out = out;
    NVXGraph g = nvx_newGraph(engine.ctx, 0);
    std::vector<NVXId> videoOuts;
    for (int pass = 0; pass < (twoPass ? 2 : 1); ++pass)
        videoOuts.push_back(probe::testAnimation(g, width, height, seconds, true));
    probe::buildWmfGraph(g, settings, videoOuts, probe::testAudio(g, 44100, seconds));
    const bool ok = probe::run(g, 400000);
    nvx_release(g);
    return ok ? std::string() : probe::lastError(engine.ctx) + "\n" + probe::logText(engine.ctx);
}

// Segments of whole GOPs encoded on two wmv2 instances (so one instance encodes two segments) and joined: the
// stream decodes frame by frame without a fault, keeps the keyframes and the bit rate of one instance, and each
// frame stays close to what one instance makes of it; in one pass the first segment is the very same.
TEST(WmfSegments, JoinedStreamDecodesFrameByFrame)
{
    const std::string folder = kestrel::media::testgen::makeTempFolder("wmvsegments");
    for (const bool twoPass : {false, true}) {
        SCOPED_TRACE(twoPass ? "two passes" : "one pass");
        const int width = 320, height = 240;
        const double seconds = 6.2; // four segments, the last one of 5 frames
        const int64_t frames = std::llround(seconds * 25);
        const std::string one = folder + "/one.wmv", two = folder + "/two.wmv";
        {
            Instances serial(1);
            ASSERT_EQ(encodeWmv(one, width, height, seconds, twoPass), "");
        }
        {
            Instances sideBySide(2);
            ASSERT_EQ(encodeWmv(two, width, height, seconds, twoPass), "");
        }
        const probe::File joined = probe::probeFile(two);
        probe::expectStreams(joined, {"asf", "wmv2", width, height, frames, "wmav2", 44100, 2, seconds});
        // Each instance keeps to the bit rate: it budgets by its own frames, not by the stream's time.
        const double serialRate = probe::meanBitsPerSecond(probe::probeFile(one).video);
        EXPECT_NEAR(probe::meanBitsPerSecond(joined.video), serialRate, 0.15 * serialRate);
        const Decoded a = decodeFrames(one), b = decodeFrames(two);
        ASSERT_EQ(a.luma.size(), static_cast<size_t>(frames));
        ASSERT_EQ(b.luma.size(), static_cast<size_t>(frames));
        EXPECT_EQ(b.errors, 0);
        EXPECT_EQ(b.keyframes, (std::vector<int>{0, 50, 100, 150}));
        EXPECT_EQ(b.keyframes, a.keyframes);
        EXPECT_EQ(b.pts, a.pts) << "frames in stream order";
        for (int64_t n = 0; n < frames; ++n) {
            const double db = psnr(a.luma[static_cast<size_t>(n)], b.luma[static_cast<size_t>(n)]);
            EXPECT_GT(db, 30.0) << "frame " << n;
            if (!twoPass && n < 50) {
                EXPECT_EQ(db, 99.0) << "frame " << n << " of the first segment";
            }
        }
    }
}

// A show of fewer segments than instances leaves instances without a segment in the first pass: the second pass
// runs on the ones that have statistics, and the stream is whole.
TEST(WmfSegments, AShowOfFewerSegmentsThanInstancesEncodesInTwoPasses)
{
    const std::string folder = kestrel::media::testgen::makeTempFolder("wmvfewsegments");
    Instances sideBySide(3);
    for (const double seconds : {1.6, 3.0}) { // one segment, two
        SCOPED_TRACE(seconds);
        const std::string out = folder + "/short.wmv";
        ASSERT_EQ(encodeWmv(out, 160, 120, seconds, true), "");
        const Decoded d = decodeFrames(out);
        EXPECT_EQ(d.luma.size(), static_cast<size_t>(std::llround(seconds * 25)));
        EXPECT_EQ(d.errors, 0);
    }
}

} // namespace
