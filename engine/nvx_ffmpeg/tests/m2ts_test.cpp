// Blu-ray M2TS output through m2tsmux (MPEG-2 or H.264 video with LPCM, H.264 also in two passes), and aborted
// encodes: the builders' graphs built by hand, fed by the test sources, probed with libavformat.
#include "engine/tests/encode_support/encode_graphs.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

extern "C" {
#include <sys/stat.h>

#include <libavcodec/avcodec.h>
}

namespace {

constexpr std::filesystem::perms kWorkMode = std::filesystem::perms(0600);
constexpr std::filesystem::perms kVideoMode = std::filesystem::perms(0644);

using namespace probe;

// The Blu-ray (or multiplexer) builder's main graph fed by the test sources at 25 fps and 48 kHz stereo. The graph is
// released before returning, so its nodes have closed their files.
RunResult encode(NVXContext ctx, const MuxShape& shape, const EncodeSettings& s, double seconds, Listener& listener)
{
    const auto status = statusPlugin(ctx, s.status, listener);
    NVXGraph g = nvx_newGraph(ctx, 0);
    buildMuxGraph(g, shape, s, testAnimation(g, s.width, s.height, seconds), testAudio(g, 48000, seconds));
    RunResult r = runLikeTheEncoder(g);
    nvx_release(g);
    return r;
}

EncodeSettings at(const std::string& out, int width, int height)
{
    EncodeSettings s;
    s.out = out;
    s.width = width;
    s.height = height;
    return s;
}

MuxShape windowsMedia()
{
    MuxShape shape;
    shape.format = "wmv";
    return shape;
}

// The WMF builder's graph in one pass, with sound.
RunResult encodeWmv(NVXContext ctx, const std::string& out, double seconds, Listener& listener)
{
    const auto status = statusPlugin(ctx, "nvxstatus.0", listener);
    NVXGraph g = nvx_newGraph(ctx, 0);
    WmfSettings s;
    s.out = out;
    buildWmfGraph(g, s, {testAnimation(g, 720, 576, seconds)}, testAudio(g, 44100, seconds));
    RunResult r = runLikeTheEncoder(g);
    nvx_release(g);
    return r;
}

TEST(M2tsOutput, VideoAndLpcmProbeAsBluRayStreams)
{
    struct Case
    {
        const char* format;
        const char* videoCodec;
        int width, height;
        const char* expectCodec;
        int profile, level;
    };
    const Case cases[] = {
        // Level 4 (High), not the High-1440 level 6 that the stream table asks for at 1920 wide.
        {"mux.m2ts.mpeg2.lpcm", "mpeg2.video", 1920, 1080, "mpeg2video", 4, 4},
        {"mux.m2ts.mpeg2.lpcm", "mpeg2.video", 1280, 720, "mpeg2video", 4, 6},
        {"mux.m2ts.h264.lpcm", "h264.video", 1920, 1080, "h264", FF_PROFILE_H264_HIGH, 41},
    };
    Engine engine;
    NVXContext ctx = engine.ctx;
    ASSERT_EQ(nvx_loadPluginModule(ctx, "zvk_m2tsmux.dll"), 1) << lastError(ctx);
    const std::string folder = kestrel::media::testgen::makeTempFolder("m2ts");
    constexpr double kSeconds = 3.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.videoCodec) + " " + std::to_string(c.width));
        if (std::string(c.videoCodec) == "h264.video" && !avcodec_find_encoder_by_name("libx264")) {
            ADD_FAILURE() << "libavcodec lacks libx264";
            continue;
        }
        const std::string out = folder + "/show" + std::to_string(c.width) + c.videoCodec + ".m2ts";
        EncodeSettings s = at(out, c.width, c.height);
        // A long GOP asked of libx264 shows that Blu-ray's limit of 25 frames holds.
        if (std::string(c.videoCodec) == "h264.video")
            s.gopSize = 250;
        Listener listener;
        const RunResult r = encode(ctx, bluRay(c.format, c.videoCodec), s, kSeconds, listener);
        ASSERT_EQ(r.code, 0) << r.log << "\n" << r.statusXml;
        ASSERT_TRUE(std::filesystem::exists(out));
        EXPECT_EQ(std::filesystem::file_size(out) % 192, 0u) << "m2ts packets are 192 bytes";

        const File f = probeFile(out);
        expectStreams(f, {"mpegts", c.expectCodec, c.width, c.height, std::llround(kSeconds * 25), "pcm_bluray", 48000,
                          2, kSeconds, 0.04});

        const Detail d = probeDetail(out);
        EXPECT_EQ(d.videoProfile, c.profile);
        EXPECT_EQ(d.videoLevel, c.level);
        EXPECT_EQ(d.bitsPerSample, 16);
        EXPECT_LE(d.longestGop, 25);
    }
}

// Two passes of libx264 as the ffmpeg builder runs them: the first writes its statistics and an empty elementary
// stream, the second reads them. Nothing else is left beside them for the builder's delete to miss.
TEST(M2tsOutput, H264InTwoPasses)
{
    ASSERT_TRUE(avcodec_find_encoder_by_name("libx264")) << "libavcodec lacks libx264";
    // Whatever the umask lets through, the pass files are their owner's alone and the video others may read.
    const struct OpenUmask
    {
        const mode_t before = ::umask(0);
        ~OpenUmask() { ::umask(before); }
    } open;
    Engine engine;
    NVXContext ctx = engine.ctx;
    ASSERT_EQ(nvx_loadPluginModule(ctx, "zvk_m2tsmux.dll"), 1) << lastError(ctx);
    const std::string folder = kestrel::media::testgen::makeTempFolder("h264passes");
    const std::string out = folder + "/show.m2ts", first = folder + "/show.video.first";
    constexpr double kSeconds = 2.0;
    constexpr int64_t kFrames = 50;
    EncodeSettings s = at(first, 320, 180);
    s.gopSize = 250;
    s.pass = 1;
    s.stats = folder + "/show.video.firstpass";

    Listener pass1, pass2;
    {
        const auto status = statusPlugin(ctx, s.status, pass1);
        NVXGraph g = nvx_newGraph(ctx, 0);
        buildFirstPass(g, "h264.video", s, testAnimation(g, s.width, s.height, kSeconds));
        const RunResult r = runLikeTheEncoder(g);
        nvx_release(g);
        ASSERT_EQ(r.code, 0) << r.log << "\n" << r.statusXml;
    }
    EXPECT_EQ(static_cast<int64_t>(pass1.times.size()), kFrames);
    EXPECT_EQ(std::filesystem::file_size(first), 0u) << "the first pass writes no payload";
    ASSERT_TRUE(std::filesystem::exists(s.stats));
    EXPECT_GT(std::filesystem::file_size(s.stats), 0u);

    s.out = out;
    s.pass = 2;
    s.status = "nvxstatus.1";
    const RunResult r = encode(ctx, bluRay("mux.m2ts.h264.lpcm", "h264.video"), s, kSeconds, pass2);
    ASSERT_EQ(r.code, 0) << r.log << "\n" << r.statusXml;
    ASSERT_EQ(static_cast<int64_t>(pass2.times.size()), kFrames);
    EXPECT_EQ(pass2.times.front(), 0.0) << "the time starts again for the second pass";

    const File f = probeFile(out);
    expectStreams(f, {"mpegts", "h264", 320, 180, kFrames, "pcm_bluray", 48000, 2, kSeconds, 0.04});
    const Detail d = probeDetail(out);
    EXPECT_EQ(d.videoProfile, FF_PROFILE_H264_HIGH);
    EXPECT_EQ(d.videoLevel, 41);
    EXPECT_LE(d.longestGop, 25);

    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"show.m2ts", "show.video.first", "show.video.firstpass"}));
    for (const auto& [name, mode] : {std::pair<std::string, std::filesystem::perms>{"show.m2ts", kVideoMode},
                                     {"show.video.first", kWorkMode},
                                     {"show.video.firstpass", kWorkMode}})
        EXPECT_EQ(std::filesystem::status(folder + "/" + name).permissions(), mode) << name;
}

// An abort through the status node after 50 frames fails the run with the graph's state, and the partial file is
// closed so that deleting it works.
TEST(M2tsOutput, AnAbortFailsTheRunAndLeavesAFileThatCanBeDeleted)
{
    Engine engine;
    NVXContext ctx = engine.ctx;
    ASSERT_EQ(nvx_loadPluginModule(ctx, "zvk_m2tsmux.dll"), 1) << lastError(ctx);
    const std::string folder = kestrel::media::testgen::makeTempFolder("m2tsabort");
    const MuxShape shapes[] = {bluRay("mux.m2ts.mpeg2.lpcm", "mpeg2.video"), programStream(), windowsMedia()};
    for (const MuxShape& shape : shapes) {
        SCOPED_TRACE(shape.format);
        const std::string out = folder + "/" + shape.format + ".out";
        Listener listener;
        listener.abortAfter = 50;
        const RunResult r = shape.format == "wmv" ? encodeWmv(ctx, out, 8.0, listener)
                                                  : encode(ctx, shape, at(out, 720, 576), 8.0, listener);
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(listener.times.size(), 50u);
        EXPECT_NE(r.graphXml.find("nvxstatus.0"), std::string::npos) << r.graphXml;
        EXPECT_FALSE(r.log.empty());
        EXPECT_NE(r.statusXml.find("workcalls"), std::string::npos) << r.statusXml;
        EXPECT_NE(r.statusXml.find("worktimeus"), std::string::npos);
        EXPECT_NE(r.statusXml.find("nvxstatus.0"), std::string::npos) << "the failed node is named";
        ASSERT_TRUE(std::filesystem::exists(out)) << "the muxer had started the file";
        // The builder's delete.
        std::error_code ec;
        std::filesystem::remove(out, ec);
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

} // namespace
