// Real encodes through ffmpeg05.encoder and ffmpeg05.muxxer, built by hand with the multiplexer builder's node and
// port names, fed by the test source module, and probed with libavformat.
#include "engine/tests/encode_support/encode_graphs.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

using namespace probe;

constexpr int64_t kBitrate = 4000 * 1024, kMaxRate = 6000 * 1024;

// The multiplexer builder's main graph for mux.mpeg2 (720x576, 25 fps, mp2 48 kHz stereo) fed by the test sources;
// works it to its end.
bool encodeMpeg2(NVXContext ctx, const std::string& out, double seconds, bool highEntropy, Listener& listener)
{
    const auto status = statusPlugin(ctx, "nvxstatus.0", listener);
    EncodeSettings s;
    s.out = out;
    s.bitrate = kBitrate;
    s.maxRate = kMaxRate;
    NVXGraph g = nvx_newGraph(ctx, 0);
    buildMuxGraph(g, programStream(), s, testAnimation(g, 720, 576, seconds, highEntropy),
                  testAudio(g, 48000, seconds));
    const bool ok = run(g, 400000);
    nvx_release(g);
    return ok;
}

TEST(FfmpegEncode, Mpeg2ProgramStreamFromAMovingHighEntropySource)
{
    Engine engine;
    NVXContext ctx = engine.ctx;
    Listener listener;
    const std::string out = kestrel::media::testgen::makeTempFolder("mpeg2") + "/show.mpg";
    ASSERT_TRUE(encodeMpeg2(ctx, out, 9.0, true, listener)) << lastError(ctx) << "\n" << logText(ctx);
    EXPECT_EQ(listener.times.size(), 225u);
    EXPECT_EQ(lastError(ctx), "") << "routine misses of a successful encode leave no error behind";

    const File f = probeFile(out);
    expectStreams(f, {"mpeg", "mpeg2video", 720, 576, 225, "mp2", 48000, 2, 9.0, 0.04});
    EXPECT_EQ(f.video.colorSpace, AVCOL_SPC_SMPTE170M);
    EXPECT_EQ(f.video.primaries, AVCOL_PRI_SMPTE170M);
    const double peak = peakBitsPerSecond(f.video), mean = meanBitsPerSecond(f.video);
    EXPECT_LE(peak, static_cast<double>(kMaxRate)) << "mean " << mean;
    EXPECT_NEAR(mean, static_cast<double>(kBitrate), 0.25 * kBitrate) << "peak " << peak;
}

// Codec threads slower than a work call's wait: the driving thread gives up on full FIFOs again and again and
// retries the same tables later. Every sound block keeps the timestamp of its place in the stream.
TEST(FfmpegEncode, SlowCodecsKeepTheSoundContiguous)
{
    CodecDelay slow(30);
    Engine engine;
    NVXContext ctx = engine.ctx;
    Listener listener;
    const std::string out = kestrel::media::testgen::makeTempFolder("mpeg2slow") + "/show.mpg";
    ASSERT_TRUE(encodeMpeg2(ctx, out, 3.0, false, listener)) << lastError(ctx) << "\n" << logText(ctx);

    const File f = probeFile(out);
    ASSERT_TRUE(f.audio.present);
    EXPECT_EQ(f.audio.frames, 3 * 48000) << "3 s are exactly 125 mp2 frames";
    ASSERT_FALSE(f.audio.blocks.empty());
    EXPECT_LT(largestAudioGap(f.audio), 0.0001);
    EXPECT_NEAR(static_cast<double>(f.video.frames), 75.0, 1.0);
}

// A source that repeats frame index 0: the codec refuses the second frame on its own thread, and the encoder
// reports it on its next work call.
struct RepeatingSource
{
    NVXGraph graph = nullptr;
    NVXId node = 0, out = 0;
    NVXList queue = nullptr;
    int sent = 0;
};

int32_t repeatingConnect(NVXGraph, NVXId, NVXId, NVXList q, void* user) noexcept
{
    static_cast<RepeatingSource*>(user)->queue = q;
    return 1;
}

int32_t repeatingWork(NVXGraph g, NVXId, void* user) noexcept
{
    auto* s = static_cast<RepeatingSource*>(user);
    if (!s->queue || nvx_listGetCount(s->queue) > 0 || s->sent >= 50)
        return 1;
    NVXContext ctx = nvx_objectGetContext(g);
    NVXTable t = nvx_newTable(ctx);
    nvx_tableSetString(t, "mediatype", "video");
    nvx_tableSetString(t, "format", "yuv420p");
    nvx_tableSetInt(t, "width", 64);
    nvx_tableSetInt(t, "height", 64);
    const char* keys[][2] = {{"data", "linedelta"}, {"data.1", "linedelta.1"}, {"data.2", "linedelta.2"}};
    for (int i = 0; i < 3; ++i) {
        NVXData d = nvx_newData(ctx, i ? 32 * 32 : 64 * 64);
        nvx_tableSetData(t, keys[i][0], d);
        nvx_tableSetInt(t, keys[i][1], i ? 32 : 64);
        nvx_release(d);
    }
    nvx_tableSetInt(t, "frameindex", 0);
    nvx_tableSetDouble(t, "presentationtime", 0.0);
    nvx_listPushBack(s->queue, t);
    nvx_release(t);
    ++s->sent;
    return 1;
}

TEST(FfmpegEncode, ACodecErrorFailsTheNextWorkCall)
{
    Engine engine;
    NVXContext ctx = engine.ctx;
    const std::string out = kestrel::media::testgen::makeTempFolder("codecerror") + "/x.m2v";
    NVXGraph g = nvx_newGraph(ctx, 0);
    RepeatingSource source;
    source.graph = g;
    source.node = nvx_graphNewNode(g, "repeater", &source, repeatingWork, nullptr);
    source.out =
        nvx_nodeAddPort(g, source.node, "repeater.out", NVX_PORT_OUT, NVX_PORT_DATA, nullptr, 1, 1, repeatingConnect);
    const NVXId writer = make(g, "filewriter");
    const NVXId enc = make(g, "ffmpeg05.encoder");
    NVXTable stream = videoStreamTable(ctx, "mpeg2.video", 64, 64, 400000, 0);
    nvx_tableSetInt(stream, "usebframes", 0);
    NVXTable write = writeCommand(ctx, stream, "video", "file://" + out);
    command(g, "write", write, "command:write", writer, "filewriter.commandin");
    nvx_release(write);
    nvx_release(stream);
    connect(g, writer, "filewriter.datain", enc, "ffmpeg05.encoder.out");
    connect(g, enc, "ffmpeg05.encoder.in", source.node, "repeater.out");

    // Once the codec thread has stopped (its log line is written after the error is kept), the very next work
    // call fails.
    bool failed = false;
    for (int step = 0; step < 10000 && !failed; ++step) {
        const bool codecStopped = logText(ctx).find("codec thread stopped") != std::string::npos;
        failed = nvx_graphWork(g) == 0;
        if (codecStopped) {
            ASSERT_TRUE(failed) << "a work call after the codec's failure succeeded";
        }
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(nvx_graphWork(g), 0) << "the graph stays failed";
    const std::string error = lastError(ctx);
    EXPECT_NE(error.find("ffmpeg05.encoder: mpeg2video: cannot encode"), std::string::npos) << error << "\n"
                                                                                            << logText(ctx);
    NVXTable st = nvx_graphGetStatusTable(g);
    int64_t failedNode = 0;
    nvx_tableGetInt(st, "graph.failednodeid", &failedNode);
    EXPECT_EQ(static_cast<NVXId>(failedNode), enc);
    nvx_release(st);
    nvx_release(g);
}

// test.animation -> converter -> encoder -> filewriter, 176 x 144 MPEG-2 in the given pass.
bool encodeElementaryPass(NVXContext ctx, int pass, double seconds, const std::string& out, const std::string& stats)
{
    NVXGraph g = nvx_newGraph(ctx, 0);
    const NVXId writer = make(g, "filewriter");
    const NVXId enc = make(g, "ffmpeg05.encoder");
    const NVXId conv = make(g, "ffmpeg05.imageconverter");
    const NVXId anim = testAnimation(g, 176, 144, seconds);
    NVXTable stream = videoStreamTable(ctx, "mpeg2.video", 176, 144, 400000, 0);
    nvx_tableSetInt(stream, "twopass.pass", pass);
    nvx_tableSetString(stream, "twopass.loguri", ("file://" + stats).c_str());
    NVXTable write = writeCommand(ctx, stream, "video", "file://" + out);
    command(g, "write", write, "command:write", writer, "filewriter.commandin");
    nvx_release(write);
    nvx_release(stream);
    connect(g, writer, "filewriter.datain", enc, "ffmpeg05.encoder.out");
    connect(g, enc, "ffmpeg05.encoder.in", conv, "ffmpeg05.imageconvert.out");
    EXPECT_EQ(nvx_graphCreateConnection(g, anim, port(g, conv, "ffmpeg05.imageconvert.in")), 1);
    const bool ok = run(g, 100000);
    nvx_release(g);
    return ok;
}

// The first pass's statistics hold one entry per frame; a second pass with more frames than that fails and says
// so, instead of FFmpeg's bare "Operation not permitted".
TEST(FfmpegEncode, ASecondPassLongerThanTheFirstSaysSo)
{
    Engine engine;
    NVXContext ctx = engine.ctx;
    const std::string folder = kestrel::media::testgen::makeTempFolder("passes");
    const std::string stats = folder + "/show.video.firstpass";
    ASSERT_TRUE(encodeElementaryPass(ctx, 1, 1.0, folder + "/show.video.first", stats)) << lastError(ctx);
    std::ifstream file(stats);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(text.begin(), text.end(), ';'), 25) << "one entry per frame";

    ASSERT_TRUE(encodeElementaryPass(ctx, 2, 1.0, folder + "/same.m2v", stats)) << lastError(ctx);
    EXPECT_FALSE(encodeElementaryPass(ctx, 2, 1.4, folder + "/longer.m2v", stats));
    const std::string error = lastError(ctx);
    EXPECT_NE(error.find("the second pass has more frames than the first pass's statistics (25)"), std::string::npos)
        << error;
}

TEST(FfmpegEncode, AnEncoderRefusesAWriterWithoutAUsableStreamTable)
{
    Engine engine;
    NVXContext ctx = engine.ctx;
    NVXGraph g = nvx_newGraph(ctx, 0);
    const NVXId writer = make(g, "filewriter");
    const NVXId enc = make(g, "ffmpeg05.encoder");
    // No write command yet: nothing to configure from.
    EXPECT_EQ(nvx_graphCreateConnection(g, port(g, writer, "filewriter.datain"), port(g, enc, "ffmpeg05.encoder.out")),
              0);
    EXPECT_NE(lastError(ctx).find("publishes no stream table"), std::string::npos) << lastError(ctx);
    const NVXId writer2 = make(g, "filewriter");
    const NVXId enc2 = make(g, "ffmpeg05.encoder");
    NVXTable stream = videoStreamTable(ctx, "theora.video", 64, 64, 400000, 0);
    NVXTable write = writeCommand(ctx, stream, "video", "file:///tmp/never");
    command(g, "write", write, "command:write", writer2, "filewriter.commandin");
    nvx_release(write);
    nvx_release(stream);
    EXPECT_EQ(
        nvx_graphCreateConnection(g, port(g, writer2, "filewriter.datain"), port(g, enc2, "ffmpeg05.encoder.out")), 0);
    EXPECT_NE(lastError(ctx).find("no encoder for the stream format theora.video"), std::string::npos)
        << lastError(ctx);
    nvx_release(g);
}

} // namespace
