// Blu-ray M2TS output through m2tsmux (MPEG-2 or H.264 video with LPCM), and aborted encodes: the builders' graphs
// built by hand, fed by the test sources, probed with libavformat.
#include "engine/nvx/tests/contract_nodes.h"
#include "engine/nvx_ffmpeg/tests/probe.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using probe::connect;

class Listener : public contract::IProcessListener
{
public:
    void setPosition(NVXId, double) override { ++frames; }
    void setPicture(const contract::Image&) override {}
    bool isAborted() override { return abortAfter >= 0 && frames >= abortAfter; }
    int frames = 0;
    int abortAfter = -1;
};

NVXId make(NVXGraph g, const char* plugin)
{
    const NVXId id = nvx_graphDirectCreateNode(g, plugin, 0);
    EXPECT_NE(id, 0u) << plugin << ": " << probe::lastError(nvx_objectGetContext(g));
    return id;
}

struct Shape
{
    const char* format;     // nvx format name
    const char* videoCodec; // codec names of the format table
    const char* audioCodec;
    const char* muxer;
    std::string videoCommand, videoIn, audioCommand, audioIn;
};

Shape m2ts(const char* format, const char* videoCodec)
{
    return {format,
            videoCodec,
            "lpcm.audio",
            "m2tsmux",
            "m2tsmux.muxer.stream.0.commandin",
            "m2tsmux.muxer.stream.0.data",
            "m2tsmux.muxer.stream.1.commandin",
            "m2tsmux.muxer.stream.1.data"};
}

Shape programStream()
{
    return {"mux.mpeg2",
            "mpeg2.video",
            "mp2.audio",
            "ffmpeg05.muxxer",
            "ffmpeg05.muxxer.video.0.commandin",
            "ffmpeg05.muxxer.video.0.in",
            "ffmpeg05.muxxer.audio.0.commandin",
            "ffmpeg05.muxxer.audio.0.in"};
}

// What the program's encode loop makes of a run: 0, or error 5 with the graph XML, the log and the status table.
struct RunResult
{
    int code = 0;
    std::string graphXml, log, statusXml;
};

RunResult runLikeTheEncoder(NVXGraph g)
{
    RunResult r;
    NVXContext ctx = nvx_objectGetContext(g);
    for (int64_t steps = 0; !nvx_graphGetFinishedForNow(g) && steps < 400000; ++steps) {
        if (nvx_graphWork(g))
            continue;
        r.code = 5;
        NVXString xml = nvx_graphToXMLString(g);
        r.graphXml = xml ? nvx_stringGetValue(xml) : "";
        nvx_release(xml);
        r.log = probe::logText(ctx);
        NVXTable status = nvx_graphGetStatusTable(g);
        NVXString text = status ? nvx_tableToXMLString(ctx, status) : nullptr;
        r.statusXml = text ? nvx_stringGetValue(text) : "";
        nvx_release(text);
        nvx_release(status);
        return r;
    }
    if (!nvx_graphGetFinishedForNow(g))
        r.code = -1;
    return r;
}

// The Blu-ray (or multiplexer) builder's main graph at width x height, 25 fps, 48 kHz stereo. The graph is released
// before returning, so its nodes have closed their files.
RunResult encode(NVXContext ctx, const Shape& shape, const std::string& out, int width, int height, double seconds,
                 Listener& listener)
{
    contract::StatusNodeRGB status(ctx, "nvxstatus.0", [] { return uint64_t{0}; });
    status.fillFormats();
    status.setListener(&listener);

    NVXGraph g = nvx_newGraph(ctx, 0);
    const NVXId mux = make(g, shape.muxer);
    NVXTable props = nvx_newTable(ctx);
    nvx_tableSetString(props, "portclass", "staticcommand");
    nvx_tableSetString(props, "format", shape.format);
    nvx_tableSetInt(props, "mux.streamcount", 2);
    nvx_tableSetString(props, "uri", ("file://" + out).c_str());
    probe::command(g, "read", props, "command::muxxer.properties", mux, (std::string(shape.muxer) + ".commandin").c_str());
    nvx_release(props);

    const NVXId anim = make(g, "test.animation");
    NVXTable s = nvx_newTable(ctx);
    nvx_tableSetInt(s, "width", width);
    nvx_tableSetInt(s, "height", height);
    nvx_tableSetFract(s, "framerate", 0, 25, 1);
    nvx_tableSetDouble(s, "length", seconds);
    probe::settings(g, anim, s);
    nvx_release(s);
    const NVXId stat = make(g, "nvxstatus.0");
    const NVXId conv = make(g, "ffmpeg05.imageconverter");
    const NVXId resize = make(g, "ffmpeg05.imageresizer");
    const NVXId frc = make(g, "framerateconvert");
    const NVXId venc = make(g, "ffmpeg05.encoder");
    NVXTable vstream = probe::videoStreamTable(ctx, shape.videoCodec, width, height, 8000 * 1024, 12000 * 1024);
    // A long GOP asked of libx264 shows that Blu-ray's limit of 25 frames holds.
    nvx_tableSetInt(vstream, "gopsize", std::string(shape.videoCodec) == "h264.video" ? 250 : 12);
    if (std::string(shape.videoCodec) == "mpeg2.video") {
        nvx_tableSetInt(vstream, "mpeg2.profile", 4);
        nvx_tableSetInt(vstream, "mpeg2.profile.level", 6);
    }
    NVXTable vwrite = probe::writeCommand(ctx, vstream, "video", "");
    probe::command(g, "write", vwrite, "command:write", mux, shape.videoCommand.c_str());
    nvx_release(vwrite);
    nvx_release(vstream);
    connect(g, mux, shape.videoIn.c_str(), venc, "ffmpeg05.encoder.out");
    connect(g, venc, "ffmpeg05.encoder.in", frc, "framerateconvert.out");
    connect(g, frc, "framerateconvert.in", resize, "ffmpeg05.imageresize.out");
    connect(g, resize, "ffmpeg05.imageresize.in", conv, "ffmpeg05.imageconvert.out");
    connect(g, conv, "ffmpeg05.imageconvert.in", stat, "nvxstatus.0.out");
    connect(g, stat, "nvxstatus.0.in", anim, "kestrel.animation.out");

    const NVXId audio = make(g, "test.audio");
    s = nvx_newTable(ctx);
    nvx_tableSetInt(s, "samplerate", 48000);
    nvx_tableSetDouble(s, "length", seconds);
    probe::settings(g, audio, s);
    nvx_release(s);
    const NVXId aenc = make(g, "ffmpeg05.encoder");
    // The bit rate is ignored for LPCM.
    NVXTable astream = probe::audioStreamTable(ctx, shape.audioCodec, 192, 48000, 2);
    NVXTable awrite = probe::writeCommand(ctx, astream, "audio", "");
    probe::command(g, "write", awrite, "command:write", mux, shape.audioCommand.c_str());
    nvx_release(awrite);
    nvx_release(astream);
    const NVXId aconv = make(g, "ffmpeg05.audioconvert");
    connect(g, mux, shape.audioIn.c_str(), aenc, "ffmpeg05.encoder.out");
    connect(g, aenc, "ffmpeg05.encoder.in", aconv, "ffmpeg05.audioconvert.out");
    connect(g, aconv, "ffmpeg05.audioconvert.in", audio, "kestrel.audio.out");

    RunResult r = runLikeTheEncoder(g);
    nvx_release(g);
    return r;
}

// The WMF builder's graph in one pass, with sound.
RunResult encodeWmv(NVXContext ctx, const std::string& out, double seconds, Listener& listener)
{
    contract::StatusNodeRGB status(ctx, "nvxstatus.0", [] { return uint64_t{0}; });
    status.fillFormats();
    status.setListener(&listener);

    NVXGraph g = nvx_newGraph(ctx, 0);
    const NVXId enc = nvx_graphDirectCreateNodeInBox(g, "wmf.encoder", 0);
    EXPECT_NE(enc, 0u) << probe::lastError(ctx);
    NVXTable props = nvx_newTable(ctx);
    nvx_tableSetInt(props, "bitrate", 2000 * 1024);
    nvx_tableSetInt(props, "bitrate.max", 3000 * 1024);
    nvx_tableSetString(props, "uri", ("file://" + out).c_str());
    nvx_tableSetInt(props, "bitrate.audio", 128);
    nvx_tableSetInt(props, "samplerate", 44100);
    nvx_tableSetInt(props, "channels", 2);
    probe::command(g, "read", props, "command::properties", enc, "wmf.encoder.command.in");
    nvx_release(props);

    const NVXId anim = make(g, "test.animation");
    NVXTable s = nvx_newTable(ctx);
    nvx_tableSetInt(s, "width", 720);
    nvx_tableSetInt(s, "height", 576);
    nvx_tableSetFract(s, "framerate", 0, 25, 1);
    nvx_tableSetDouble(s, "length", seconds);
    probe::settings(g, anim, s);
    nvx_release(s);
    const NVXId conv1 = make(g, "ffmpeg05.imageconverter");
    const NVXId frc = make(g, "framerateconvert");
    const NVXId conv2 = make(g, "ffmpeg05.imageconverter");
    const NVXId stat = make(g, "nvxstatus.0");
    connect(g, enc, "wmf.encoder.video.in", conv2, "ffmpeg05.imageconvert.out");
    connect(g, frc, "framerateconvert.out", conv2, "ffmpeg05.imageconvert.in");
    connect(g, conv1, "ffmpeg05.imageconvert.out", frc, "framerateconvert.in");
    connect(g, stat, "nvxstatus.0.out", conv1, "ffmpeg05.imageconvert.in");
    connect(g, anim, "kestrel.animation.out", stat, "nvxstatus.0.in");

    const NVXId audio = make(g, "test.audio");
    s = nvx_newTable(ctx);
    nvx_tableSetInt(s, "samplerate", 44100);
    nvx_tableSetDouble(s, "length", seconds);
    probe::settings(g, audio, s);
    nvx_release(s);
    const NVXId aconv = make(g, "ffmpeg05.audioconvert");
    connect(g, enc, "wmf.encoder.audio.in", aconv, "ffmpeg05.audioconvert.out");
    connect(g, aconv, "ffmpeg05.audioconvert.in", audio, "kestrel.audio.out");

    RunResult r = runLikeTheEncoder(g);
    nvx_release(g);
    return r;
}

// Stream facts the general probe does not keep: profile, level, sample format and keyframe spacing.
struct Detail
{
    int videoProfile = -99, videoLevel = -99, bitsPerSample = 0;
    int longestGop = 0; // most frames from one keyframe to the next (or to the end)
};

Detail probeDetail(const std::string& path)
{
    Detail d;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return d;
    }
    avformat_find_stream_info(f, nullptr);
    int video = -1;
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVCodecParameters* p = f->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            video = static_cast<int>(i);
            d.videoProfile = p->profile;
            d.videoLevel = p->level;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            d.bitsPerSample = p->bits_per_raw_sample ? p->bits_per_raw_sample : p->bits_per_coded_sample;
        }
    }
    AVPacket* pkt = av_packet_alloc();
    int run = 0;
    while (av_read_frame(f, pkt) >= 0) {
        if (pkt->stream_index == video) {
            if ((pkt->flags & AV_PKT_FLAG_KEY) && run > 0) {
                d.longestGop = std::max(d.longestGop, run);
                run = 0;
            }
            ++run;
        }
        av_packet_unref(pkt);
    }
    d.longestGop = std::max(d.longestGop, run);
    av_packet_free(&pkt);
    avformat_close_input(&f);
    return d;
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
    probe::Engine engine;
    NVXContext ctx = engine.ctx;
    ASSERT_EQ(nvx_loadPluginModule(ctx, "zvk_m2tsmux.dll"), 1) << probe::lastError(ctx);
    const std::string folder = kestrel::media::testgen::makeTempFolder("m2ts");
    constexpr double kSeconds = 3.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.videoCodec) + " " + std::to_string(c.width));
        if (std::string(c.videoCodec) == "h264.video" && !avcodec_find_encoder_by_name("libx264")) {
            ADD_FAILURE() << "libavcodec lacks libx264";
            continue;
        }
        const std::string out = folder + "/show" + std::to_string(c.width) + c.videoCodec + ".m2ts";
        Listener listener;
        const RunResult r = encode(ctx, m2ts(c.format, c.videoCodec), out, c.width, c.height, kSeconds, listener);
        ASSERT_EQ(r.code, 0) << r.log << "\n" << r.statusXml;
        ASSERT_TRUE(std::filesystem::exists(out));
        EXPECT_EQ(std::filesystem::file_size(out) % 192, 0u) << "m2ts packets are 192 bytes";

        const probe::File f = probe::probeFile(out);
        EXPECT_EQ(f.container, "mpegts");
        ASSERT_TRUE(f.video.present);
        EXPECT_EQ(f.video.codec, c.expectCodec);
        EXPECT_EQ(f.video.width, c.width);
        EXPECT_EQ(f.video.height, c.height);
        EXPECT_DOUBLE_EQ(f.video.fps, 25.0);
        EXPECT_NEAR(static_cast<double>(f.video.frames), kSeconds * 25, 1.0);
        ASSERT_TRUE(f.audio.present);
        EXPECT_EQ(f.audio.codec, "pcm_bluray");
        EXPECT_EQ(f.audio.sampleRate, 48000);
        EXPECT_EQ(f.audio.channels, 2);
        EXPECT_NEAR(static_cast<double>(f.audio.frames) / 48000.0, kSeconds, 0.04);

        const Detail d = probeDetail(out);
        EXPECT_EQ(d.videoProfile, c.profile);
        EXPECT_EQ(d.videoLevel, c.level);
        EXPECT_EQ(d.bitsPerSample, 16);
        EXPECT_LE(d.longestGop, 25);
    }
}

// An abort through the status node after 50 frames fails the run with the graph's state, and the partial file is
// closed so that deleting it works.
TEST(M2tsOutput, AnAbortFailsTheRunAndLeavesAFileThatCanBeDeleted)
{
    probe::Engine engine;
    NVXContext ctx = engine.ctx;
    ASSERT_EQ(nvx_loadPluginModule(ctx, "zvk_m2tsmux.dll"), 1) << probe::lastError(ctx);
    const std::string folder = kestrel::media::testgen::makeTempFolder("m2tsabort");
    const Shape shapes[] = {m2ts("mux.m2ts.mpeg2.lpcm", "mpeg2.video"), programStream(), Shape{"wmv", nullptr, nullptr, nullptr, {}, {}, {}, {}}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.format);
        const std::string out = folder + "/" + shape.format + ".out";
        Listener listener;
        listener.abortAfter = 50;
        const RunResult r = std::string(shape.format) == "wmv" ? encodeWmv(ctx, out, 8.0, listener)
                                                               : encode(ctx, shape, out, 720, 576, 8.0, listener);
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(listener.frames, 50);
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
