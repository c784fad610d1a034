// The first real slideshows: three pictures with pan-and-zoom, two transitions, an opening fade-in, a closing
// fade-out and music with fades, rendered by the engine's own source nodes into the builders' graphs (built by
// hand with their node and port names) and probed with libavformat.
#include "engine/include/nvx.h"
#include "engine/kestrel/tests/engine_loader.h"
#include "engine/media/bgra_frame.h"
#include "engine/media/media_decoder.h"
#include "engine/nvx/tests/contract_nodes.h"
#include "engine/nvx_ffmpeg/tests/probe.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <vector>

namespace {

using kestreltest::Ref;
using probe::connect;
namespace gen = kestrel::media::testgen;

constexpr double kSeconds = 6.0;
constexpr int64_t kFrames = 150;

const std::string& folder()
{
    static const std::string path = gen::makeTempFolder("slideshow");
    return path;
}

std::string num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string pictureTrack(double start, double duration, int index, const std::string& file, double endZ)
{
    return "<track start=\"" + num(start) + "\" duration=\"" + num(duration) + "\" index=\"" + std::to_string(index) +
           "\"><filter duration=\"" + num(duration) +
           "\" src=\"kenburns\\kenburns.kseq\"><boolean name=\"enableshadow\" value=\"0\"/><float name=\"rotation\" "
           "value=\"0\"/><string name=\"color\" value=\"#000000\"/><uri name=\"first\" value=\"file://" +
           file + "\"/><float name=\"startx\" value=\"0\"/><float name=\"starty\" value=\"0\"/><float name=\"startz\" "
                  "value=\"0\"/><float name=\"endx\" value=\"0.1\"/><float name=\"endy\" value=\"0.05\"/>"
                  "<float name=\"endz\" value=\"" +
           num(endZ) + "\"/></filter></track>";
}

std::string filterTrack(double start, double duration, int index, const std::string& src, const std::string& params)
{
    return "<track start=\"" + num(start) + "\" duration=\"" + num(duration) + "\" index=\"" + std::to_string(index) +
           "\"><filter duration=\"" + num(duration) + "\" src=\"" + src + "\">" + params + "</filter></track>";
}

// Pictures [0, 2.5), [2, 4.5), [4, 6); a crossfade at 2 s and a wipe at 4 s; fades through black over the
// first and the last second; music with 1 s fades over the whole show.
const std::string& showText()
{
    static const std::string text = [] {
        const uint32_t colours[] = {0xD04020, 0x30A050, 0x2050C0};
        std::string pictures[3];
        for (int i = 0; i < 3; ++i) {
            pictures[i] = folder() + "/picture" + std::to_string(i) + ".jpg";
            gen::PictureSpec spec;
            spec.width = 800;
            spec.height = 600;
            spec.rgb = colours[i];
            gen::writePicture(pictures[i], spec);
        }
        const std::string music = folder() + "/music.wav";
        gen::writeWav(music, {44100, 2, 440.0, 0.5, 8.0});
        const std::string fadeIn = "<string name=\"fadein\" value=\"true\"/><string name=\"alphafade\" value=\"false\"/>";
        const std::string fadeOut = "<string name=\"fadein\" value=\"false\"/><string name=\"alphafade\" value=\"false\"/>";
        return "<infile><videotracklist duration=\"6\">" + pictureTrack(0, 2.5, -100000, pictures[0], 0.15) +
               pictureTrack(2, 2.5, -99999, pictures[1], 0.2) + pictureTrack(4, 2, -99998, pictures[2], 0.1) +
               filterTrack(2, 0.5, 0, "crossfade\\crossfade.kseq", "") +
               filterTrack(4, 0.5, 0, "wipe\\wipe.kseq", "") +
               filterTrack(0, 1, 10000000, "fade\\fade.kfilter", fadeIn) +
               filterTrack(5, 1, 10000000, "fade\\fade.kfilter", fadeOut) +
               "</videotracklist><audiotracklist duration=\"6\"><track start=\"0\" duration=\"6\" index=\"0\"><audio "
               "duration=\"6\" starttime=\"0\" fade-in=\"1\" fade-out=\"1\" src=\"file://" +
               music + "\"/></track></audiotracklist></infile>";
    }();
    return text;
}

const std::string kAnimations = "file://" + std::string(LUMETTA_DATA) + "/animations/";
const std::string kFilters = "file://" + std::string(LUMETTA_DATA) + "/filter/";

KestrelINVXSourceNode* animationNode(NVXGraph g, int width, int height)
{
    KestrelNodeRequest request{0, g, nullptr};
    KestrelVideoNodeSettings s{};
    s.width = width;
    s.height = height;
    s.renderDescription = showText().c_str();
    s.baseUri = "file:///C:/";
    s.frameRateNum = 25;
    s.frameRateDen = 1;
    s.filterBaseUri = kFilters.c_str();
    s.animationBaseUri = kAnimations.c_str();
    s.themeBaseUri = "";
    KestrelINVXSourceNode* node = Kestrel(getAnimationNVXNode)(&request, &s);
    EXPECT_TRUE(node) << kestreltest::lastError().message;
    return node;
}

KestrelINVXSourceNode* audioNode(NVXGraph g, int rate)
{
    KestrelNodeRequest request{0, g, nullptr};
    KestrelAudioNodeSettings s{};
    s.sampleRate = rate;
    s.bitrate = 128;
    s.renderDescription = showText().c_str();
    s.baseUri = "file:///C:/";
    KestrelINVXSourceNode* node = Kestrel(getAudioNVXNode)(&request, &s);
    EXPECT_TRUE(node) << kestreltest::lastError().message;
    return node;
}

NVXId make(NVXGraph g, const char* plugin)
{
    const NVXId id = nvx_graphDirectCreateNode(g, plugin, 0);
    EXPECT_NE(id, 0u) << plugin << ": " << probe::lastError(nvx_objectGetContext(g));
    return id;
}

int64_t tableInt(NVXTable t, const char* key)
{
    int64_t v = 0;
    nvx_tableGetInt(t, key, &v);
    return v;
}

// The BGRA picture a status node saw.
kestrel::media::CBgraFrame copyFrame(NVXTable t)
{
    const int width = static_cast<int>(tableInt(t, "width")), height = static_cast<int>(tableInt(t, "height"));
    const int64_t stride = tableInt(t, "linedelta");
    const uint8_t* data = nullptr;
    size_t size = 0;
    auto frame = kestrel::media::CBgraFrame::allocate(width, height);
    if (nvx_tableGetData(t, "data", &data, &size) == 1 && size >= static_cast<size_t>(stride * height))
        for (int y = 0; y < height; ++y)
            std::memcpy(frame.row(y), data + y * stride, static_cast<size_t>(width) * 4);
    return frame;
}

uint64_t frameChecksum(NVXTable t)
{
    const auto frame = copyFrame(t);
    uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width() * 4; ++x)
            hash = (hash ^ frame.row(y)[x]) * 1099511628211ull;
    return hash;
}

double psnr(const kestrel::media::CBgraFrame& a, const kestrel::media::CBgraFrame& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = a.row(y)[x * 4 + c] - b.row(y)[x * 4 + c];
                sum += d * d;
            }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The file's picture n, as BGRA, counted from the start (a program stream stamps only some of its pictures).
kestrel::media::CBgraFrame decodeFrame(const std::string& path, int64_t n)
{
    kestrel::media::CVideoDecoder decoder(path);
    kestrel::media::CFramePool pool;
    kestrel::media::CBgraFrame frame;
    for (int64_t i = 0; i <= n; ++i)
        EXPECT_TRUE(decoder.nextBgra(frame, pool)) << "picture " << i;
    return frame;
}

bool nearlyBlack(const kestrel::media::CBgraFrame& frame)
{
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            for (int c = 0; c < 3; ++c)
                if (frame.row(y)[x * 4 + c] > 20)
                    return false;
    return true;
}

class Listener : public contract::IProcessListener
{
public:
    void setPosition(NVXId, double) override {}
    void setPicture(const contract::Image&) override {}
    bool isAborted() override { return false; }
};

TEST(Slideshow, WindowsMediaInTwoPassesAt720p)
{
    probe::Engine engine;
    NVXContext ctx = engine.ctx;
    Listener listener;
    contract::StatusNodeRGB status0(ctx, "nvxstatus.0", [] { return uint64_t{0}; });
    contract::StatusNodeRGB status1(ctx, "nvxstatus.1", [] { return uint64_t{0}; });
    status0.fillFormats();
    status1.fillFormats();
    status0.setListener(&listener);
    status1.setListener(&listener);
    std::vector<uint64_t> checksums[2];
    kestrel::media::CBgraFrame middle;
    status0.setFrameObserver([&](NVXId, NVXTable f) {
        if (tableInt(f, "frameindex") == kFrames / 2)
            middle = copyFrame(f);
        checksums[0].push_back(frameChecksum(f));
    });
    status1.setFrameObserver([&](NVXId, NVXTable f) { checksums[1].push_back(frameChecksum(f)); });
    const std::string out = folder() + "/show.wmv";

    NVXGraph g = nvx_newGraph(ctx, 0);
    const NVXId enc = nvx_graphDirectCreateNodeInBox(g, "wmf.encoder", 0);
    ASSERT_NE(enc, 0u) << probe::lastError(ctx);
    NVXTable props = nvx_newTable(ctx);
    nvx_tableSetInt(props, "bitrate", 4000 * 1024);
    nvx_tableSetInt(props, "bitrate.max", 6000 * 1024);
    nvx_tableSetString(props, "uri", ("file://" + out).c_str());
    nvx_tableSetInt(props, "bitrate.audio", 128);
    nvx_tableSetInt(props, "samplerate", 44100);
    nvx_tableSetInt(props, "channels", 2);
    probe::command(g, "read", props, "command::properties", enc, "wmf.encoder.command.in");
    nvx_release(props);

    std::vector<std::unique_ptr<Ref<KestrelINVXSourceNode>>> nodes;
    for (int pass = 0; pass < 2; ++pass) {
        nodes.push_back(std::make_unique<Ref<KestrelINVXSourceNode>>(animationNode(g, 1280, 720)));
        ASSERT_TRUE(*nodes.back());
        const NVXId conv1 = make(g, "ffmpeg05.imageconverter");
        const NVXId frc = make(g, "framerateconvert");
        const NVXId conv2 = make(g, "ffmpeg05.imageconverter");
        const std::string name = "nvxstatus." + std::to_string(pass);
        const NVXId status = make(g, name.c_str());
        connect(g, enc, pass ? "wmf.encoder.video.in.secondpass" : "wmf.encoder.video.in", conv2,
                "ffmpeg05.imageconvert.out");
        connect(g, frc, "framerateconvert.out", conv2, "ffmpeg05.imageconvert.in");
        connect(g, conv1, "ffmpeg05.imageconvert.out", frc, "framerateconvert.in");
        connect(g, status, (name + ".out").c_str(), conv1, "ffmpeg05.imageconvert.in");
        ASSERT_TRUE(nvx_graphCreateConnection(g, (*nodes.back())->outputPortId(), probe::port(g, status, (name + ".in").c_str())));
    }
    nodes.push_back(std::make_unique<Ref<KestrelINVXSourceNode>>(audioNode(g, 44100)));
    ASSERT_TRUE(*nodes.back());
    const NVXId aconv = make(g, "ffmpeg05.audioconvert");
    connect(g, enc, "wmf.encoder.audio.in", aconv, "ffmpeg05.audioconvert.out");
    ASSERT_TRUE(nvx_graphCreateConnection(g, (*nodes.back())->outputPortId(), probe::port(g, aconv, "ffmpeg05.audioconvert.in")));
    const bool ok = probe::run(g, 2000000);
    nodes.clear();
    nvx_release(g);
    ASSERT_TRUE(ok) << probe::lastError(ctx) << "\n" << probe::logText(ctx);

    ASSERT_EQ(checksums[0].size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(checksums[1], checksums[0]) << "both passes encode the same pictures";

    const probe::File f = probe::probeFile(out);
    EXPECT_EQ(f.container, "asf");
    ASSERT_TRUE(f.video.present);
    EXPECT_EQ(f.video.codec, "wmv2");
    EXPECT_EQ(f.video.width, 1280);
    EXPECT_EQ(f.video.height, 720);
    EXPECT_DOUBLE_EQ(f.video.fps, 25.0);
    EXPECT_NEAR(static_cast<double>(f.video.frames), static_cast<double>(kFrames), 1.0);
    ASSERT_TRUE(f.audio.present);
    EXPECT_EQ(f.audio.codec, "wmav2");
    EXPECT_EQ(f.audio.sampleRate, 44100);
    EXPECT_EQ(f.audio.channels, 2);
    EXPECT_NEAR(static_cast<double>(f.audio.frames) / 44100.0, kSeconds, 0.05);

    EXPECT_TRUE(nearlyBlack(decodeFrame(out, 0))) << "the show opens with a fade-in from black";
    const auto decoded = decodeFrame(out, kFrames / 2);
    ASSERT_EQ(decoded.width(), middle.width());
    EXPECT_GT(psnr(decoded, middle), 30.0);
}

TEST(Slideshow, Mpeg2ProgramStreamAtPalSize)
{
    probe::Engine engine;
    NVXContext ctx = engine.ctx;
    Listener listener;
    contract::StatusNodeRGB status(ctx, "nvxstatus.0", [] { return uint64_t{0}; });
    status.fillFormats();
    status.setListener(&listener);
    kestrel::media::CBgraFrame middle;
    status.setFrameObserver([&](NVXId, NVXTable f) {
        if (tableInt(f, "frameindex") == kFrames / 2)
            middle = copyFrame(f);
    });
    const std::string out = folder() + "/show.mpg";

    NVXGraph g = nvx_newGraph(ctx, 0);
    const NVXId mux = make(g, "ffmpeg05.muxxer");
    NVXTable props = nvx_newTable(ctx);
    nvx_tableSetString(props, "portclass", "staticcommand");
    nvx_tableSetString(props, "format", "mux.mpeg2");
    nvx_tableSetInt(props, "mux.streamcount", 2);
    nvx_tableSetString(props, "uri", ("file://" + out).c_str());
    probe::command(g, "read", props, "command::muxxer.properties", mux, "ffmpeg05.muxxer.commandin");
    nvx_release(props);

    Ref<KestrelINVXSourceNode> anim(animationNode(g, 720, 576));
    ASSERT_TRUE(anim);
    const NVXId stat = make(g, "nvxstatus.0");
    const NVXId resize = make(g, "ffmpeg05.imageresizer");
    const NVXId conv = make(g, "ffmpeg05.imageconverter");
    const NVXId frc = make(g, "framerateconvert");
    const NVXId venc = make(g, "ffmpeg05.encoder");
    NVXTable vstream = probe::videoStreamTable(ctx, "mpeg2.video", 720, 576, 6000 * 1024, 8000 * 1024);
    NVXTable vwrite = probe::writeCommand(ctx, vstream, "video", "file://" + out + ".video");
    probe::command(g, "write", vwrite, "command:write", mux, "ffmpeg05.muxxer.video.0.commandin");
    nvx_release(vwrite);
    nvx_release(vstream);
    connect(g, mux, "ffmpeg05.muxxer.video.0.in", venc, "ffmpeg05.encoder.out");
    connect(g, venc, "ffmpeg05.encoder.in", frc, "framerateconvert.out");
    connect(g, frc, "framerateconvert.in", resize, "ffmpeg05.imageresize.out");
    connect(g, resize, "ffmpeg05.imageresize.in", conv, "ffmpeg05.imageconvert.out");
    connect(g, conv, "ffmpeg05.imageconvert.in", stat, "nvxstatus.0.out");
    ASSERT_TRUE(nvx_graphCreateConnection(g, anim->outputPortId(), probe::port(g, stat, "nvxstatus.0.in")));

    Ref<KestrelINVXSourceNode> audio(audioNode(g, 48000));
    ASSERT_TRUE(audio);
    const NVXId aenc = make(g, "ffmpeg05.encoder");
    NVXTable astream = probe::audioStreamTable(ctx, "mp2.audio", 192, 48000, 2);
    NVXTable awrite = probe::writeCommand(ctx, astream, "audio", "");
    probe::command(g, "write", awrite, "command:write", mux, "ffmpeg05.muxxer.audio.0.commandin");
    nvx_release(awrite);
    nvx_release(astream);
    const NVXId aconv = make(g, "ffmpeg05.audioconvert");
    connect(g, mux, "ffmpeg05.muxxer.audio.0.in", aenc, "ffmpeg05.encoder.out");
    connect(g, aenc, "ffmpeg05.encoder.in", aconv, "ffmpeg05.audioconvert.out");
    ASSERT_TRUE(nvx_graphCreateConnection(g, audio->outputPortId(), probe::port(g, aconv, "ffmpeg05.audioconvert.in")));
    const bool ok = probe::run(g, 2000000);
    nvx_release(g);
    ASSERT_TRUE(ok) << probe::lastError(ctx) << "\n" << probe::logText(ctx);

    const probe::File f = probe::probeFile(out);
    EXPECT_EQ(f.container, "mpeg");
    ASSERT_TRUE(f.video.present);
    EXPECT_EQ(f.video.codec, "mpeg2video");
    EXPECT_EQ(f.video.width, 720);
    EXPECT_EQ(f.video.height, 576);
    EXPECT_DOUBLE_EQ(f.video.fps, 25.0);
    EXPECT_NEAR(static_cast<double>(f.video.frames), static_cast<double>(kFrames), 1.0);
    ASSERT_TRUE(f.audio.present);
    EXPECT_EQ(f.audio.codec, "mp2");
    EXPECT_EQ(f.audio.sampleRate, 48000);
    EXPECT_EQ(f.audio.channels, 2);
    EXPECT_NEAR(static_cast<double>(f.audio.frames) / 48000.0, kSeconds, 0.05);

    EXPECT_TRUE(nearlyBlack(decodeFrame(out, 0))) << "the show opens with a fade-in from black";
    const auto decoded = decodeFrame(out, kFrames / 2);
    ASSERT_EQ(decoded.width(), middle.width());
    EXPECT_GT(psnr(decoded, middle), 30.0);
}

} // namespace
