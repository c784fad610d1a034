// Every multiplexed format of the multiplexer builder in one and two passes: the pass-1 graph writes the
// statistics and an empty elementary stream, the main graph reads them back; the files are probed.
#include "engine/nvx/tests/contract_nodes.h"
#include "engine/tests/encode_support/probe.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using probe::connect;

struct Format
{
    const char* name;       // nvx format name
    const char* videoCodec; // codec names of the format table
    const char* audioCodec;
    const char* videoProbe; // what libavformat reports
    const char* audioProbe;
    const char* container;
    int64_t audioKbits;
    int sampleRate;
};

const Format kFormats[] = {
    {"mux.avi", "mpeg4.video", "mp3.audio", "mpeg4", "mp3", "avi", 128, 44100},
    {"mux.mpeg1", "mpeg1.video", "mp2.audio", "mpeg1video", "mp2", "mpeg", 192, 44100},
    {"mux.mpeg2", "mpeg2.video", "mp2.audio", "mpeg2video", "mp2", "mpeg", 192, 48000},
    {"mux.mpeg2.ac3", "mpeg2.video", "ac3.audio", "mpeg2video", "ac3", "mpeg", 192, 48000},
};

struct EncodeRun
{
    int width = 352, height = 288;
    double seconds = 2.0;
    bool highEntropy = false;
    int64_t bitrate = 1500 * 1024, maxRate = 2500 * 1024;
    std::string folder, name = "show";
    std::string out() const { return folder + "/" + name + ".out"; }
    std::string first() const { return folder + "/" + name + ".video.first"; }
    std::string stats() const { return folder + "/" + name + ".video.firstpass"; }
};

NVXId make(NVXGraph g, const char* plugin)
{
    const NVXId id = nvx_graphDirectCreateNode(g, plugin, 0);
    EXPECT_NE(id, 0u) << plugin << ": " << probe::lastError(nvx_objectGetContext(g));
    return id;
}

// The builder's video chain from the encoder back to the source, in front of the writer end given.
void videoChain(NVXGraph g, const EncodeRun& r, NVXId writer, const char* writerPort, NVXTable write,
                const char* writeNode, const char* writeCommandPort)
{
    NVXContext ctx = nvx_objectGetContext(g);
    probe::command(g, "write", write, writeNode, writer, writeCommandPort);
    const NVXId enc = make(g, "ffmpeg05.encoder");
    const NVXId frc = make(g, "framerateconvert");
    const NVXId resize = make(g, "ffmpeg05.imageresizer");
    const NVXId conv = make(g, "ffmpeg05.imageconverter");
    const NVXId anim = make(g, "test.animation");
    NVXTable s = nvx_newTable(ctx);
    nvx_tableSetInt(s, "width", r.width);
    nvx_tableSetInt(s, "height", r.height);
    nvx_tableSetFract(s, "framerate", 0, 25, 1);
    nvx_tableSetDouble(s, "length", r.seconds);
    nvx_tableSetInt(s, "highentropy", r.highEntropy ? 1 : 0);
    probe::settings(g, anim, s);
    nvx_release(s);
    connect(g, writer, writerPort, enc, "ffmpeg05.encoder.out");
    connect(g, enc, "ffmpeg05.encoder.in", frc, "framerateconvert.out");
    connect(g, frc, "framerateconvert.in", resize, "ffmpeg05.imageresize.out");
    connect(g, resize, "ffmpeg05.imageresize.in", conv, "ffmpeg05.imageconvert.out");
    connect(g, conv, "ffmpeg05.imageconvert.in", anim, "kestrel.animation.out");
}

NVXTable videoStream(NVXContext ctx, const Format& f, const EncodeRun& r, int pass)
{
    NVXTable t = probe::videoStreamTable(ctx, f.videoCodec, r.width, r.height, r.bitrate, r.maxRate);
    if (pass) {
        nvx_tableSetInt(t, "twopass.pass", pass);
        nvx_tableSetString(t, "twopass.loguri", ("file://" + r.stats()).c_str());
    }
    return t;
}

// Pass 1: the video chain into the file writer, which keeps the stream but writes no payload.
bool firstPass(NVXContext ctx, const Format& f, const EncodeRun& r)
{
    NVXGraph g = nvx_newGraph(ctx, 0);
    const NVXId writer = make(g, "filewriter");
    NVXTable stream = videoStream(ctx, f, r, 1);
    NVXTable write = probe::writeCommand(ctx, stream, "video", "file://" + r.first());
    videoChain(g, r, writer, "filewriter.datain", write, "command:write", "filewriter.commandin");
    nvx_release(write);
    nvx_release(stream);
    const bool ok = probe::run(g, 200000);
    nvx_release(g);
    return ok;
}

// The main graph: video and sound into the multiplexer; pass 2 reads the statistics back.
bool mainGraph(NVXContext ctx, const Format& f, const EncodeRun& r, int pass)
{
    NVXGraph g = nvx_newGraph(ctx, 0);
    const NVXId mux = make(g, "ffmpeg05.muxxer");
    NVXTable props = nvx_newTable(ctx);
    nvx_tableSetString(props, "format", f.name);
    nvx_tableSetInt(props, "mux.streamcount", 2);
    nvx_tableSetString(props, "uri", ("file://" + r.out()).c_str());
    probe::command(g, "read", props, "command::muxxer.properties", mux, "ffmpeg05.muxxer.commandin");
    nvx_release(props);
    NVXTable vstream = videoStream(ctx, f, r, pass);
    NVXTable vwrite = probe::writeCommand(ctx, vstream, "video", "file://" + r.out() + ".video");
    videoChain(g, r, mux, "ffmpeg05.muxxer.video.0.in", vwrite, "command:write", "ffmpeg05.muxxer.video.0.commandin");
    nvx_release(vwrite);
    nvx_release(vstream);

    const NVXId audio = make(g, "test.audio");
    NVXTable s = nvx_newTable(ctx);
    nvx_tableSetInt(s, "samplerate", 44100);
    nvx_tableSetDouble(s, "length", r.seconds);
    probe::settings(g, audio, s);
    nvx_release(s);
    NVXTable astream = probe::audioStreamTable(ctx, f.audioCodec, f.audioKbits, f.sampleRate, 2);
    NVXTable awrite = probe::writeCommand(ctx, astream, "audio", "");
    probe::command(g, "write", awrite, "command:write.audio", mux, "ffmpeg05.muxxer.audio.0.commandin");
    nvx_release(awrite);
    nvx_release(astream);
    const NVXId aenc = make(g, "ffmpeg05.encoder");
    const NVXId aconv = make(g, "ffmpeg05.audioconvert");
    connect(g, mux, "ffmpeg05.muxxer.audio.0.in", aenc, "ffmpeg05.encoder.out");
    connect(g, aenc, "ffmpeg05.encoder.in", aconv, "ffmpeg05.audioconvert.out");
    connect(g, aconv, "ffmpeg05.audioconvert.in", audio, "kestrel.audio.out");
    const bool ok = probe::run(g, 400000);
    nvx_release(g);
    return ok;
}

void expectProbed(const Format& f, const EncodeRun& r)
{
    const probe::File file = probe::probeFile(r.out());
    EXPECT_EQ(file.container, f.container);
    ASSERT_TRUE(file.video.present);
    EXPECT_EQ(file.video.codec, f.videoProbe);
    EXPECT_EQ(file.video.width, r.width);
    EXPECT_EQ(file.video.height, r.height);
    EXPECT_DOUBLE_EQ(file.video.fps, 25.0);
    EXPECT_NEAR(static_cast<double>(file.video.frames), r.seconds * 25, 1.0);
    if (std::string(f.name) == "mux.avi")
        EXPECT_EQ(file.video.tag, "FMP4");
    ASSERT_TRUE(file.audio.present);
    EXPECT_EQ(file.audio.codec, f.audioProbe);
    EXPECT_EQ(file.audio.sampleRate, f.sampleRate);
    EXPECT_EQ(file.audio.channels, 2);
    EXPECT_NEAR(static_cast<double>(file.audio.frames) / f.sampleRate, r.seconds, 0.04) << "one frame";
}

class Formats : public ::testing::TestWithParam<std::tuple<Format, int>>
{
};

TEST_P(Formats, EncodeAndProbe)
{
    const auto [f, passes] = GetParam();
    probe::Engine engine;
    EncodeRun r;
    r.folder = kestrel::media::testgen::makeTempFolder(std::string(f.name) + "-" + std::to_string(passes));
    if (passes == 2) {
        ASSERT_TRUE(firstPass(engine.ctx, f, r)) << probe::lastError(engine.ctx) << "\n" << probe::logText(engine.ctx);
        ASSERT_TRUE(std::filesystem::exists(r.stats()));
        EXPECT_GT(std::filesystem::file_size(r.stats()), 0u);
        ASSERT_TRUE(std::filesystem::exists(r.first()));
        EXPECT_EQ(std::filesystem::file_size(r.first()), 0u) << "the first pass's stream keeps no payload";
    }
    ASSERT_TRUE(mainGraph(engine.ctx, f, r, passes == 2 ? 2 : 0))
        << probe::lastError(engine.ctx) << "\n" << probe::logText(engine.ctx);
    expectProbed(f, r);
    if (passes == 2) {
        EXPECT_TRUE(std::filesystem::remove(r.stats()));
        EXPECT_TRUE(std::filesystem::remove(r.first()));
    }
}

INSTANTIATE_TEST_SUITE_P(All, Formats, ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::Values(1, 2)),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).name;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name + (std::get<1>(info.param) == 2 ? "_TwoPasses" : "_OnePass");
                         });

// The moving fixture in two passes: the second pass spends the target within 10 % and never more than the
// maximum in any second.
class FormatsRate : public ::testing::TestWithParam<Format>
{
};

TEST_P(FormatsRate, SecondPassHoldsTheTargetOnAMovingPicture)
{
    probe::Engine engine;
    const Format f = GetParam();
    EncodeRun r;
    r.folder = kestrel::media::testgen::makeTempFolder(std::string("rate-") + f.name);
    r.width = 720;
    r.height = 576;
    r.seconds = 9.0;
    r.highEntropy = true;
    r.bitrate = 4000 * 1024;
    r.maxRate = 6000 * 1024;
    ASSERT_TRUE(firstPass(engine.ctx, f, r)) << probe::lastError(engine.ctx);
    ASSERT_TRUE(mainGraph(engine.ctx, f, r, 2)) << probe::lastError(engine.ctx) << "\n" << probe::logText(engine.ctx);
    const probe::File file = probe::probeFile(r.out());
    const double peak = probe::peakBitsPerSecond(file.video), mean = probe::meanBitsPerSecond(file.video);
    EXPECT_LE(peak, static_cast<double>(r.maxRate)) << "mean " << mean;
    EXPECT_NEAR(mean, static_cast<double>(r.bitrate), 0.10 * r.bitrate) << "peak " << peak;
}

INSTANTIATE_TEST_SUITE_P(All, FormatsRate, ::testing::ValuesIn(kFormats), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '.')
            c = '_';
    return name;
});

} // namespace
