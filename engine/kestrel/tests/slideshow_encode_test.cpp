// The first real slideshows: three pictures with pan-and-zoom, two transitions, an opening fade-in, a closing
// fade-out and music with fades, rendered by the engine's own source nodes into the builders' graphs (built by
// hand with their node and port names) and probed with libavformat; also with one picture's file missing.
#include "engine/include/nvx.h"
#include "engine/kestrel/tests/engine_loader.h"
#include "engine/media/bgra_frame.h"
#include "engine/media/media_decoder.h"
#include "engine/tests/encode_support/encode_graphs.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cmake/test_main/test_paths.h"

namespace {

using kestreltest::Ref;
namespace gen = kestrel::media::testgen;

constexpr double kSeconds = 6.0;
constexpr int64_t kSlideshowFrames = 150;

const std::string& slideshowFolder()
{
    static const std::string path = gen::makeTempFolder("slideshow");
    return path;
}

std::string slideshowNum(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string pictureTrack(double start, double duration, int index, const std::string& file, double endZ,
                         const std::string& colour)
{
    return "<track start=\"" + slideshowNum(start) + "\" duration=\"" + slideshowNum(duration) + "\" index=\"" +
           std::to_string(index) + "\"><filter duration=\"" + slideshowNum(duration) +
           "\" src=\"kenburns\\kenburns.kseq\"><boolean name=\"enableshadow\" value=\"0\"/><float name=\"rotation\" "
           "value=\"0\"/><string name=\"color\" value=\"" +
           colour + "\"/><uri name=\"first\" value=\"file://" + file +
           "\"/><float name=\"startx\" value=\"0\"/><float name=\"starty\" value=\"0\"/><float name=\"startz\" "
           "value=\"0\"/><float name=\"endx\" value=\"0.1\"/><float name=\"endy\" value=\"0.05\"/>"
           "<float name=\"endz\" value=\"" +
           slideshowNum(endZ) + "\"/></filter></track>";
}

std::string filterTrack(double start, double duration, int index, const std::string& src, const std::string& params)
{
    return "<track start=\"" + slideshowNum(start) + "\" duration=\"" + slideshowNum(duration) + "\" index=\"" +
           std::to_string(index) + "\"><filter duration=\"" + slideshowNum(duration) + "\" src=\"" + src + "\">" +
           params + "</filter></track>";
}

// The three pictures and the music, written once.
const std::vector<std::string>& pictureFiles()
{
    static const std::vector<std::string> files = [] {
        const uint32_t colours[] = {0xD04020, 0x30A050, 0x2050C0};
        std::vector<std::string> paths;
        for (int i = 0; i < 3; ++i) {
            paths.push_back(slideshowFolder() + "/picture" + std::to_string(i) + ".jpg");
            gen::PictureSpec spec;
            spec.width = 800;
            spec.height = 600;
            spec.rgb = colours[i];
            gen::writePicture(paths.back(), spec);
        }
        return paths;
    }();
    return files;
}

const std::string& musicFile()
{
    static const std::string path = [] {
        const std::string music = slideshowFolder() + "/music.wav";
        gen::writeWav(music, {44100, 2, 440.0, 0.5, 8.0});
        return music;
    }();
    return path;
}

struct Show
{
    double seconds = kSeconds;
    int missing = -1; // this picture's file does not exist
    std::string background = "#000000";
};

std::string missingFile()
{
    return slideshowFolder() + "/missing.jpg";
}

// Over 6 s: pictures [0, 2.5), [2, 4.5), [4, 6); a crossfade at 2 s and a wipe at 4 s; fades through black over
// the first and the last second; music with 1 s fades over the whole show. Other lengths scale every time.
std::string showText(const Show& show = {})
{
    const double k = show.seconds / 6.0;
    std::string pictures[3];
    for (int i = 0; i < 3; ++i)
        pictures[i] = i == show.missing ? missingFile() : pictureFiles()[i];
    const std::string fadeIn = "<string name=\"fadein\" value=\"true\"/><string name=\"alphafade\" value=\"false\"/>";
    const std::string fadeOut = "<string name=\"fadein\" value=\"false\"/><string name=\"alphafade\" value=\"false\"/>";
    const std::string length = slideshowNum(show.seconds);
    return "<infile><videotracklist duration=\"" + length + "\">" +
           pictureTrack(0, 2.5 * k, -100000, pictures[0], 0.15, show.background) +
           pictureTrack(2 * k, 2.5 * k, -99999, pictures[1], 0.2, show.background) +
           pictureTrack(4 * k, 2 * k, -99998, pictures[2], 0.1, show.background) +
           filterTrack(2 * k, 0.5 * k, 0, "crossfade\\crossfade.kseq", "") +
           filterTrack(4 * k, 0.5 * k, 0, "wipe\\wipe.kseq", "") +
           filterTrack(0, k, 10000000, "fade\\fade.kfilter", fadeIn) +
           filterTrack(5 * k, k, 10000000, "fade\\fade.kfilter", fadeOut) +
           "</videotracklist><audiotracklist duration=\"" + length + "\"><track start=\"0\" duration=\"" + length +
           "\" index=\"0\"><audio duration=\"" + length + "\" starttime=\"0\" fade-in=\"" + slideshowNum(k) +
           "\" fade-out=\"" + slideshowNum(k) + "\" src=\"file://" + musicFile() +
           "\"/></track></audiotracklist></infile>";
}

const std::string kSlideshowAnimations = "file://" + lumetta::test::path("LUMETTA_DATA") + "/animations/";
const std::string kFilters = "file://" + lumetta::test::path("LUMETTA_DATA") + "/filter/";

// The engine's source nodes for the show; the text must outlive them.
KestrelINVXSourceNode* slideshowAnimationNode(NVXGraph g, int width, int height, const std::string& text)
{
    KestrelNodeRequest request{0, g, nullptr};
    KestrelVideoNodeSettings s{};
    s.width = width;
    s.height = height;
    s.renderDescription = text.c_str();
    s.baseUri = "file:///C:/";
    s.frameRateNum = 25;
    s.frameRateDen = 1;
    s.filterBaseUri = kFilters.c_str();
    s.animationBaseUri = kSlideshowAnimations.c_str();
    s.themeBaseUri = "";
    KestrelINVXSourceNode* node = Kestrel(getAnimationNVXNode)(&request, &s);
    EXPECT_TRUE(node) << kestreltest::lastError().message;
    return node;
}

KestrelINVXSourceNode* slideshowAudioNode(NVXGraph g, int rate, const std::string& text)
{
    KestrelNodeRequest request{0, g, nullptr};
    KestrelAudioNodeSettings s{};
    s.sampleRate = rate;
    s.bitrate = 128;
    s.renderDescription = text.c_str();
    s.baseUri = "file:///C:/";
    KestrelINVXSourceNode* node = Kestrel(getAudioNVXNode)(&request, &s);
    EXPECT_TRUE(node) << kestreltest::lastError().message;
    return node;
}

// Keeps the status node's picture `index` in `frame`.
void keepFrame(contract::StatusNodeRGB& status, int64_t index, kestrel::media::CBgraFrame& frame)
{
    status.setFrameObserver([index, &frame](NVXId, NVXTable f) {
        if (probe::tableInt(f, "frameindex") == index)
            frame = probe::copyFrame(f);
    });
}

uint64_t frameChecksum(NVXTable t)
{
    const auto frame = probe::copyFrame(t);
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

// The show encoded through the multiplexer (or Blu-ray) builder's main graph, fed by the engine's source nodes.
// false when the run failed.
bool encodeShow(NVXContext ctx, const std::string& text, const probe::MuxShape& shape, const probe::EncodeSettings& s)
{
    NVXGraph g = nvx_newGraph(ctx, 0);
    Ref<KestrelINVXSourceNode> anim(slideshowAnimationNode(g, s.width, s.height, text));
    Ref<KestrelINVXSourceNode> audio(slideshowAudioNode(g, s.sampleRate, text));
    if (!anim || !audio) {
        nvx_release(g);
        return false;
    }
    probe::buildMuxGraph(g, shape, s, anim->outputPortId(), audio->outputPortId());
    const probe::RunResult r = probe::runLikeTheEncoder(g);
    nvx_release(g);
    EXPECT_EQ(r.code, 0) << probe::lastError(ctx) << "\n" << r.log << "\n" << r.statusXml;
    return r.code == 0;
}

TEST(Slideshow, WindowsMediaInTwoPassesAt720p)
{
    probe::Engine engine;
    NVXContext ctx = engine.ctx;
    probe::Listener listener;
    const auto status0 = probe::statusPlugin(ctx, "nvxstatus.0", listener);
    const auto status1 = probe::statusPlugin(ctx, "nvxstatus.1", listener);
    std::vector<uint64_t> checksums[2];
    kestrel::media::CBgraFrame middle;
    status0->setFrameObserver([&](NVXId, NVXTable f) {
        if (probe::tableInt(f, "frameindex") == kSlideshowFrames / 2)
            middle = probe::copyFrame(f);
        checksums[0].push_back(frameChecksum(f));
    });
    status1->setFrameObserver([&](NVXId, NVXTable f) { checksums[1].push_back(frameChecksum(f)); });
    probe::WmfSettings settings;
    settings.out = slideshowFolder() + "/show.wmv";
    settings.bitrate = 4000 * 1024;
    settings.maxRate = 6000 * 1024;
    const std::string text = showText();

    NVXGraph g = nvx_newGraph(ctx, 0);
    Ref<KestrelINVXSourceNode> pass1(slideshowAnimationNode(g, 1280, 720, text));
    Ref<KestrelINVXSourceNode> pass2(slideshowAnimationNode(g, 1280, 720, text));
    Ref<KestrelINVXSourceNode> audio(slideshowAudioNode(g, 44100, text));
    ASSERT_TRUE(pass1 && pass2 && audio);
    probe::buildWmfGraph(g, settings, {pass1->outputPortId(), pass2->outputPortId()}, audio->outputPortId());
    const bool ok = probe::run(g, 2000000);
    nvx_release(g);
    ASSERT_TRUE(ok) << probe::lastError(ctx) << "\n" << probe::logText(ctx);

    ASSERT_EQ(checksums[0].size(), static_cast<size_t>(kSlideshowFrames));
    EXPECT_EQ(checksums[1], checksums[0]) << "both passes encode the same pictures";

    const std::string& out = settings.out;
    const probe::File f = probe::probeFile(out);
    probe::expectStreams(f, {"asf", "wmv2", 1280, 720, kSlideshowFrames, "wmav2", 44100, 2, kSeconds});

    EXPECT_TRUE(nearlyBlack(decodeFrame(out, 0))) << "the show opens with a fade-in from black";
    const auto decoded = decodeFrame(out, kSlideshowFrames / 2);
    ASSERT_EQ(decoded.width(), middle.width());
    EXPECT_GT(psnr(decoded, middle), 30.0);
}

// Four pictures of 3 s with a 1 s dissolve between each two (9 s) and 8 s of music: a dissolve is fresh noise in
// every frame, more than the coder can make as small as the rest of the show asks.
std::string dissolveShowText()
{
    std::string tracks;
    for (int i = 0; i < 4; ++i)
        tracks += pictureTrack(2.0 * i, 3, -100000 + i, pictureFiles()[static_cast<size_t>(i % 3)], 0, "#000000");
    for (int i = 1; i < 4; ++i)
        tracks += filterTrack(2.0 * i, 1, 0, "dissolve\\dissolve.kseq", "");
    return "<infile><videotracklist duration=\"9\">" + tracks +
           "</videotracklist><audiotracklist duration=\"9\"><track start=\"0\" duration=\"8\" index=\"0\"><audio "
           "duration=\"8\" starttime=\"0\" src=\"file://" +
           musicFile() + "\"/></track></audiotracklist></infile>";
}

// Runs the WMV encoder on this many wmv2 instances side by side while it lives.
class Instances
{
public:
    explicit Instances(int n) { setenv("ZVK_SEGMENTED_ENCODERS", std::to_string(n).c_str(), 1); }
    ~Instances() { unsetenv("ZVK_SEGMENTED_ENCODERS"); }
};

// Two passes on one to four wmv2 encoders, at a rate that the dissolves' noise alone nearly fills (and the maximum
// rate of the producing dialog's HD 720p): the second pass's rate control refused it, and libavcodec then
// corrupted the heap. Every show is produced whole, near the rate asked.
TEST(Slideshow, DissolvesInTwoPassesOnSideBySideEncoders)
{
    const std::string text = dissolveShowText();
    constexpr int64_t frames = 225;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(std::to_string(n) + " encoders");
        Instances instances(n);
        probe::Engine engine;
        NVXContext ctx = engine.ctx;
        probe::Listener listener;
        const auto status0 = probe::statusPlugin(ctx, "nvxstatus.0", listener);
        const auto status1 = probe::statusPlugin(ctx, "nvxstatus.1", listener);
        probe::WmfSettings settings;
        settings.out = slideshowFolder() + "/dissolves" + std::to_string(n) + ".wmv";
        settings.bitrate = 300000;
        settings.maxRate = 6983680;
        settings.audioKbits = 0;
        NVXGraph g = nvx_newGraph(ctx, 0);
        Ref<KestrelINVXSourceNode> pass1(slideshowAnimationNode(g, 640, 360, text));
        Ref<KestrelINVXSourceNode> pass2(slideshowAnimationNode(g, 640, 360, text));
        ASSERT_TRUE(pass1 && pass2);
        probe::buildWmfGraph(g, settings, {pass1->outputPortId(), pass2->outputPortId()}, 0);
        const bool ok = probe::run(g, 2000000);
        nvx_release(g);
        ASSERT_TRUE(ok) << probe::lastError(ctx) << "\n" << probe::logText(ctx);

        const probe::File f = probe::probeFile(settings.out);
        probe::expectStreams(f, {"asf", "wmv2", 640, 360, frames, "", 0, 0, 9.0});
        EXPECT_EQ(f.decodeErrors, 0);
        const double rate = probe::meanBitsPerSecond(f.video);
        EXPECT_GT(rate, 0.5 * settings.bitrate);
        EXPECT_LT(rate, 1.15 * settings.bitrate);
    }
}

// The same show in two passes through the multiplexer builder's graphs, for each format whose encoder takes two
// passes: the second pass opens at a rate it accepts, and the file holds the show near that rate.
TEST(Slideshow, DissolvesInTwoPassesThroughTheMultiplexer)
{
    const std::string text = dissolveShowText();
    const struct
    {
        const char *format, *videoCodec, *audioCodec, *container, *probedVideo, *probedAudio;
        int sampleRate;
    } formats[] = {{"mux.avi", "mpeg4.video", "mp3.audio", "avi", "mpeg4", "mp3", 44100},
                   {"mux.mpeg1", "mpeg1.video", "mp2.audio", "mpeg", "mpeg1video", "mp2", 44100},
                   {"mux.mpeg2", "mpeg2.video", "mp2.audio", "mpeg", "mpeg2video", "mp2", 48000}};
    for (const auto& format : formats) {
        SCOPED_TRACE(format.format);
        probe::Engine engine;
        NVXContext ctx = engine.ctx;
        probe::EncodeSettings settings;
        settings.width = 640;
        settings.height = 360;
        settings.bitrate = 300000;
        settings.maxRate = 6983680;
        settings.sampleRate = format.sampleRate;
        settings.status.clear();
        settings.stats = slideshowFolder() + "/dissolves." + format.format + ".firstpass";
        settings.out = slideshowFolder() + "/dissolves." + format.format + ".first";
        settings.pass = 1;
        NVXGraph g = nvx_newGraph(ctx, 0);
        Ref<KestrelINVXSourceNode> pass1(slideshowAnimationNode(g, settings.width, settings.height, text));
        ASSERT_TRUE(pass1);
        probe::buildFirstPass(g, format.videoCodec, settings, pass1->outputPortId());
        const bool ok = probe::run(g, 2000000);
        nvx_release(g);
        ASSERT_TRUE(ok) << probe::lastError(ctx) << "\n" << probe::logText(ctx);

        settings.pass = 2;
        settings.out = slideshowFolder() + "/dissolves." + format.format;
        ASSERT_TRUE(
            encodeShow(ctx, text, probe::multiplexed(format.format, format.videoCodec, format.audioCodec), settings));
        const probe::File f = probe::probeFile(settings.out);
        probe::expectStreams(f, {format.container, format.probedVideo, 640, 360, 225, format.probedAudio,
                                 format.sampleRate, 2, 9.0, 0.05});
        // Raised where the second pass needs it (MPEG-2's B-frames), never far.
        const double rate = probe::meanBitsPerSecond(f.video);
        EXPECT_GT(rate, 0.5 * settings.bitrate);
        EXPECT_LT(rate, 1.5 * settings.bitrate);
    }
}

TEST(Slideshow, Mpeg2ProgramStreamAtPalSize)
{
    probe::Engine engine;
    NVXContext ctx = engine.ctx;
    probe::Listener listener;
    const auto status = probe::statusPlugin(ctx, "nvxstatus.0", listener);
    kestrel::media::CBgraFrame middle;
    keepFrame(*status, kSlideshowFrames / 2, middle);
    probe::EncodeSettings settings;
    settings.out = slideshowFolder() + "/show.mpg";
    settings.bitrate = 6000 * 1024;
    settings.maxRate = 8000 * 1024;
    ASSERT_TRUE(encodeShow(ctx, showText(), probe::programStream(), settings));

    const std::string& out = settings.out;
    const probe::File f = probe::probeFile(out);
    probe::expectStreams(f, {"mpeg", "mpeg2video", 720, 576, kSlideshowFrames, "mp2", 48000, 2, kSeconds});

    EXPECT_TRUE(nearlyBlack(decodeFrame(out, 0))) << "the show opens with a fade-in from black";
    const auto decoded = decodeFrame(out, kSlideshowFrames / 2);
    ASSERT_EQ(decoded.width(), middle.width());
    EXPECT_GT(psnr(decoded, middle), 30.0);
}

// The short show: 2 s, so the middle picture alone is on screen from frame 21 to frame 33.
constexpr double kShortSeconds = 2.0;
constexpr int64_t kShortFrames = 50;
constexpr int64_t kMiddlePictureAlone = 27;

// The Blu-ray builder's MPEG-2 road: a transport stream of 192-byte packets with MPEG-2 video and LPCM sound that
// hold the whole show.
TEST(Slideshow, BluRayMpeg2WithLpcm)
{
    probe::Engine engine;
    NVXContext ctx = engine.ctx;
    ASSERT_EQ(nvx_loadPluginModule(ctx, "zvk_m2tsmux.dll"), 1) << probe::lastError(ctx);
    probe::Listener listener;
    const auto status = probe::statusPlugin(ctx, "nvxstatus.0", listener);
    kestrel::media::CBgraFrame middle;
    keepFrame(*status, kMiddlePictureAlone, middle);
    probe::EncodeSettings settings;
    settings.out = slideshowFolder() + "/show.m2ts";
    settings.width = 640;
    settings.height = 360;
    Show show;
    show.seconds = kShortSeconds;
    ASSERT_TRUE(encodeShow(ctx, showText(show), probe::bluRay("mux.m2ts.mpeg2.lpcm", "mpeg2.video"), settings));
    EXPECT_EQ(static_cast<int64_t>(listener.times.size()), kShortFrames);

    const std::string& out = settings.out;
    EXPECT_EQ(std::filesystem::file_size(out) % 192, 0u) << "m2ts packets are 192 bytes";
    const probe::File f = probe::probeFile(out);
    probe::expectStreams(f,
                         {"mpegts", "mpeg2video", 640, 360, kShortFrames, "pcm_bluray", 48000, 2, kShortSeconds, 0.04});
    const probe::Detail d = probe::probeDetail(out);
    EXPECT_EQ(d.bitsPerSample, 16);
    EXPECT_EQ(d.videoProfile, 4) << "Main";

    const auto decoded = decodeFrame(out, kMiddlePictureAlone);
    ASSERT_EQ(decoded.width(), middle.width());
    EXPECT_GT(psnr(decoded, middle), 30.0);
}

std::string slideshowReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Rows that are not of one colour, or not a shade of rgb: the background's gradient has neither.
int rowsUnlikeTheBackground(const kestrel::media::CBgraFrame& frame, uint32_t rgb)
{
    const double r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    int bad = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const uint8_t* row = frame.row(y);
        bool same = true;
        for (int x = 1; x < frame.width(); ++x)
            for (int c = 0; c < 3; ++c)
                same = same && std::abs(row[x * 4 + c] - row[c]) <= 2;
        const double shade = row[2] / r;
        if (!same || std::abs(row[1] - g * shade) > 3 || std::abs(row[0] - b * shade) > 3)
            ++bad;
    }
    return bad;
}

// A picture whose file is missing shows as its background: the encode goes on to the end, the frames of that
// picture show the background's colour, and kestrel.log names the file.
TEST(Slideshow, AMissingPictureShowsAsItsBackground)
{
    const std::string logFolder = gen::makeTempFolder("slideshow-log") + "/zvk_tmp";
    ASSERT_TRUE(kestreltest::setWorkFolder(logFolder));
    probe::Engine engine;
    NVXContext ctx = engine.ctx;
    probe::Listener listener;
    const auto status = probe::statusPlugin(ctx, "nvxstatus.0", listener);
    kestrel::media::CBgraFrame alone;
    keepFrame(*status, kMiddlePictureAlone, alone);
    Show show;
    show.seconds = kShortSeconds;
    show.missing = 1;
    show.background = "#C08040";
    probe::EncodeSettings settings;
    settings.out = slideshowFolder() + "/missing.mpg";
    settings.width = 320;
    settings.height = 240;
    const bool ok = encodeShow(ctx, showText(show), probe::programStream(), settings);
    kestreltest::setWorkFolder("");
    ASSERT_TRUE(ok);
    EXPECT_EQ(static_cast<int64_t>(listener.times.size()), kShortFrames);

    const probe::File f = probe::probeFile(settings.out);
    probe::expectStreams(f, {"mpeg", "mpeg2video", 320, 240, kShortFrames, "mp2", 48000, 2, kShortSeconds});

    ASSERT_EQ(alone.width(), 320);
    EXPECT_EQ(rowsUnlikeTheBackground(alone, 0xC08040), 0);
    EXPECT_GT(alone.row(0)[2], 0x60) << "the top of the gradient is near the colour itself";
    const auto decoded = decodeFrame(settings.out, kMiddlePictureAlone);
    EXPECT_GT(psnr(decoded, alone), 30.0);

    const std::string log = slideshowReadFile(logFolder + "/kestrel.log");
    EXPECT_NE(log.find("picture \"" + missingFile() + "\" shows as its background"), std::string::npos) << log;
}

} // namespace
