// The produce road through the program's own code and the real engine: the slideshow writer's descriptions,
// the media-graph context with the produce command's modules, the builder factory, the builders, their
// encoders and status nodes, and a progress listener that tells the passes apart by the reported time. The
// files are probed and decoded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/tests/encode_support/probe.h"
#include "render/encode/graph_builder_factory.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/enginelink/nvx_video.h"
#include "render/integration/tests/gui/road_show.h"

namespace {

namespace fs = std::filesystem;
using roadshow::Rgb;

// A short show: 40 frames, picture 2 alone from 0.6 s to 1.2 s.
constexpr double kUnit = 0.2;
constexpr int kFrames = 40;
// Frames 15 to 29 show picture 2 alone, frames 10 to 14 the crossfade.
constexpr double kMiddleOf2 = 22 / 25.0;
constexpr double kCrossfadeMiddle = 12 / 25.0;

// The listener's pass rule: the first time the reported time goes back, the second pass has begun.
struct PassListener : peru::CObject, kestrel::nvxstatus::IProcessListener
{
    std::vector<double> times;
    bool secondPass = false;
    int passStarts = 0;
    double last = -1.0;
    int abortAfter = -1;
    // The first picture's middle pixel, as the engine's 32-bit word.
    std::uint32_t firstPicture = 0;
    int pictures = 0;

    void setPosition(NVXId, double seconds) override
    {
        if (!secondPass && seconds < last) {
            secondPass = true;
            ++passStarts;
        } else if (seconds < last) {
            ++passStarts; // a further restart would be a fault
        }
        last = seconds;
        times.push_back(seconds);
    }
    void setPicture(kestrel::nvxstatus::IImage* image) override
    {
        auto* rgb = dynamic_cast<kestrel::nvxstatus::IRGBImage*>(image);
        if (!rgb || pictures++ > 0)
            return;
        const std::uint8_t* row = rgb->data() + std::ptrdiff_t(rgb->height() / 2) * rgb->lineDelta();
        std::memcpy(&firstPicture, row + (rgb->width() / 2) * 4, 4);
    }
    // The answer turns to abort once abortAfter reports have come and, where one is named, the output is on the disk:
    // the render reports ahead of the encoder, which makes its file only when the first picture reaches it.
    bool isAborted() override
    {
        if (abortAfter < 0 || static_cast<int>(times.size()) < abortAfter)
            return false;
        if (!abortOnceWritten.empty() && !fs::exists(abortOnceWritten))
            return false;
        if (abortedAt == 0)
            abortedAt = times.size();
        return true;
    }
    std::string abortOnceWritten;
    std::size_t abortedAt = 0;
};

struct Produce
{
    enum class Kind { wmv, ffmpeg, m2ts };
    Kind kind = Kind::wmv;
    const char* multiplexer = nullptr;
    int width = 0, height = 0;
    bool twoPass = false;
    int abortAfter = -1;
};

struct Produced
{
    std::string file;
    peru::P<PassListener> listener;
    bool ran = false;
    std::string failure;
    // Files the run made besides the output: during the run, and left after the builder's clean-up.
    std::vector<std::string> madeTemporary;
    std::vector<std::string> leftTemporary;
    // Whether the output was there before and after the deletion asked for on failure.
    bool outputBeforeDelete = false;
    bool outputAfterDelete = false;
};

std::string tempFolderText()
{
    static const std::string folder = kestrel::media::testgen::makeTempFolder("road_temp");
    return folder;
}

std::set<std::string> folderFiles()
{
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(tempFolderText()))
        files.insert(entry.path().string());
    return files;
}

// The files of the folder that were not there before, the output aside.
std::vector<std::string> newFiles(const std::set<std::string>& before, const std::string& output)
{
    std::vector<std::string> made;
    for (const std::string& path : folderFiles())
        if (!before.count(path) && path != output)
            made.push_back(path);
    return made;
}

// The produce command's order: the context and its modules, the factory, the builder, the descriptions, the
// encoder settings, the encoder, the run; then the builder's clean-up, and the output's removal on failure.
Produced produce(const Produce& p, const std::string& name)
{
    Produced out;
    out.file = tempFolderText() + "/" + name;
    const std::set<std::string> before = folderFiles();
    NVXContext context = nullptr;
    EXPECT_EQ(nvx_create(&context), 1);
    nvx_loadPluginModule(context, "zvk_ffmpeg05.dll");
    if (p.kind == Produce::Kind::wmv)
        nvx_loadPluginModule(context, "zvk_wmf.dll");
    {
        const peru::P<mge::IGraphBuilderFactory> factory = mge::kestrel::createGraphBuilderFactory(context, 0);
        const peru::P<peru::IURI> target = peru::parseURI(peru::String("file://" + out.file));
        const peru::P<peru::IURI> temp = peru::parseURI(peru::String("file://" + tempFolderText() + "/"));
        peru::P<mge::IGraphBuilder> builder;
        switch (p.kind) {
        case Produce::Kind::wmv:
            builder = factory->createWmfBuilder(false, target, p.twoPass);
            break;
        case Produce::Kind::ffmpeg:
            builder = factory->createFfmpegBuilder(false, target, p.multiplexer, temp, p.twoPass);
            break;
        case Produce::Kind::m2ts:
            nvx_loadPluginModule(context, "zvk_m2tsmux.dll");
            builder = factory->createBlurayM2TSBuilder(false, target, temp, p.twoPass);
            break;
        }
        const roadshow::Descriptions texts = roadshow::writeDescriptions(roadshow::show(kUnit));
        const std::string video = roadshow::descriptionBytes(texts.video);
        const std::string audio = roadshow::descriptionBytes(texts.audio);
        const std::string filters = roadshow::folderUri(roadshow::host().getFilterFolder());
        const std::string animations = roadshow::folderUri(roadshow::host().getAnimationsFolder());
        out.listener = peru::adoptPtr(new PassListener);
        out.listener->abortAfter = p.abortAfter;
        if (p.abortAfter >= 0)
            out.listener->abortOnceWritten = out.file;
        VideoEncoderInfo v;
        v.width = p.width;
        v.height = p.height;
        v.bitrate = 4000 * 1024;
        v.bitrateLow = static_cast<std::int32_t>(v.bitrate * 0.7);
        v.bitrateHigh = 4000 * 2048;
        v.renderDescription = video.c_str();
        v.baseUri = "file:///C:/";
        v.listener = out.listener;
        v.filterBaseUri = filters.c_str();
        v.animationBaseUri = animations.c_str();
        AudioEncoderInfo a;
        a.bitrate = 192;
        a.sampleRate = p.kind == Produce::Kind::wmv ? 44100 : 48000;
        a.channelCount = 2;
        a.pcmFramesPerPacket = 240;
        a.renderDescription = audio.c_str();
        a.baseUri = "file:///C:/";
        try {
            const peru::P<mge::IEncoder> encoder = builder->createEncoder({v}, {a}, nullptr);
            out.ran = encoder->run(nullptr);
        } catch (const mge::IError& e) {
            out.failure = std::string(e.getAdditionalErrorString()) + "\n" + e.getNvxLog();
        }
        out.madeTemporary = newFiles(before, out.file);
        builder->deleteTemporaryFiles();
        out.leftTemporary = newFiles(before, out.file);
        if (!out.ran) {
            out.outputBeforeDelete = fs::exists(out.file);
            builder->deleteOutputFiles();
            out.outputAfterDelete = fs::exists(out.file);
        }
    }
    nvx_destroy(context);
    return out;
}

// A decoded picture's colour at a place given as fractions of its width and height.
Rgb colourAt(const probe::Picture& picture, double fx, double fy)
{
    const int x = static_cast<int>(fx * picture.width), y = static_cast<int>(fy * picture.height);
    const std::uint8_t* p = picture.rgb.data() + (std::size_t(y) * picture.width + x) * 3;
    return {p[0], p[1], p[2]};
}

void expectColour(const Rgb& seen, const Rgb& expected, int tolerance, const char* what)
{
    EXPECT_NEAR(seen.r, expected.r, tolerance) << what;
    EXPECT_NEAR(seen.g, expected.g, tolerance) << what;
    EXPECT_NEAR(seen.b, expected.b, tolerance) << what;
}

Rgb imageColour(const wxImage& image)
{
    const int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// The produced file's red opening, read back by the program's media information and frame grabber.
void expectReadBackRed(const std::string& path)
{
    const wxFileName file(wxString::FromUTF8(path));
    const peru::P<med::CKestrelHandler> handler = roadshow::engineHandler();
    ASSERT_TRUE(handler);
    const peru::P<med::CKestrelHandlerMovieInfo> info =
        handler->readMediaInfo(file.GetFullPath(), 64, 64, 0.0, 0, nullptr);
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->getPicture().IsOk());
    expectColour(imageColour(info->getPicture()), roadshow::kPicture1, 8, "the media-information picture");
    peru::P<med::CNVXVideo> grabber;
    peru::createInto<med::CNVXVideo>(grabber, file, 2);
    expectColour(imageColour(grabber->getFrameBitmap(2 * kUnit)), roadshow::kPicture1, 8, "a grabbed frame");
}

class ProduceRoad : public testing::Test
{
protected:
    void SetUp() override { roadshow::prepareHost(); }
};

TEST_F(ProduceRoad, WmvInTwoAndOnePassesWithItsPicturesSubtitleAndPasses)
{
    struct Case
    {
        int width, height;
        bool twoPass;
        const char* name;
    };
    for (const Case& c : {Case{854, 480, true, "show854.wmv"}, Case{1280, 720, false, "show1280.wmv"}}) {
        SCOPED_TRACE(c.name);
        const Produced produced = produce({Produce::Kind::wmv, nullptr, c.width, c.height, c.twoPass}, c.name);
        ASSERT_TRUE(produced.ran) << produced.failure;
        EXPECT_EQ(produced.listener->passStarts, c.twoPass ? 1 : 0) << "the time goes back once per second pass";
        EXPECT_EQ(produced.listener->secondPass, c.twoPass);
        EXPECT_EQ(produced.listener->times.size(), std::size_t(c.twoPass ? 2 * kFrames : kFrames));
        // The engine's word order: 0xAARRGGBB, so the first (red) picture keeps red in bits 16-23.
        EXPECT_EQ(produced.listener->firstPicture & 0xFFFFFFu, 0xFF0000u)
            << std::hex << produced.listener->firstPicture;

        const probe::File file = probe::probeFile(produced.file);
        EXPECT_EQ(file.container, "asf");
        EXPECT_EQ(file.video.codec, "wmv2");
        EXPECT_EQ(file.video.width, c.width);
        EXPECT_EQ(file.video.height, c.height);
        EXPECT_NEAR(file.video.fps, 25.0, 1e-6);
        EXPECT_NEAR(double(file.video.frames), kFrames, 1.0);
        EXPECT_EQ(file.audio.codec, "wmav2");
        EXPECT_NEAR(double(file.audio.frames) / file.audio.sampleRate, kFrames / 25.0, 1.0 / 25);

        // The middle frame of picture 2 (alone from 3u to 6u): its colour above the band, the band blended over it.
        const std::vector<probe::Picture> pictures =
            probe::picturesAt(produced.file, {kMiddleOf2, kCrossfadeMiddle, 35 / 25.0});
        const probe::Picture& middle = pictures[0];
        ASSERT_EQ(middle.width, c.width);
        expectColour(colourAt(middle, 0.5, 0.35), roadshow::kPicture2, 3, "picture 2");
        const Rgb band = {roadshow::overBand(roadshow::kPicture2.r), roadshow::overBand(roadshow::kPicture2.g),
                          roadshow::overBand(roadshow::kPicture2.b)};
        expectColour(colourAt(middle, 0.5, 0.85), band, 4, "the subtitle's band");
        // The crossfade's middle mixes pictures 1 and 2 half and half.
        const Rgb mixed = {(roadshow::kPicture1.r + roadshow::kPicture2.r) / 2,
                           (roadshow::kPicture1.g + roadshow::kPicture2.g) / 2,
                           (roadshow::kPicture1.b + roadshow::kPicture2.b) / 2};
        ASSERT_EQ(pictures[1].width, c.width);
        expectColour(colourAt(pictures[1], 0.5, 0.5), mixed, 4, "the crossfade");
        ASSERT_EQ(pictures[2].width, c.width);
        expectColour(colourAt(pictures[2], 0.5, 0.5), roadshow::kPicture3, 3, "picture 3");
        if (c.twoPass)
            expectReadBackRed(produced.file);
    }
}

TEST_F(ProduceRoad, TheOtherBuildersWriteProbedFilesAndLeaveNoTemporaryFile)
{
    struct Case
    {
        Produce produce;
        const char* name;
        const char* container;
        const char* video;
        const char* audio;
    };
    const Case cases[] = {
        {{Produce::Kind::ffmpeg, "mux.avi", 320, 180, true}, "show.avi", "avi", "mpeg4", "mp3"},
        {{Produce::Kind::ffmpeg, "mux.mpeg2.ac3", 320, 180, false}, "show.vob", "mpeg", "mpeg2video", "ac3"},
        {{Produce::Kind::m2ts, nullptr, 320, 180, false}, "show.m2ts", "mpegts", "mpeg2video", "pcm_bluray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Produced produced = produce(c.produce, c.name);
        ASSERT_TRUE(produced.ran) << produced.failure;
        EXPECT_EQ(produced.listener->passStarts, c.produce.twoPass ? 1 : 0);
        EXPECT_EQ(produced.madeTemporary.empty(), !c.produce.twoPass) << "the first pass writes temporary files";
        EXPECT_TRUE(produced.leftTemporary.empty()) << produced.leftTemporary.front();
        const probe::File file = probe::probeFile(produced.file);
        EXPECT_EQ(file.container, c.container);
        EXPECT_EQ(file.video.codec, c.video);
        EXPECT_EQ(file.video.width, 320);
        EXPECT_EQ(file.video.height, 180);
        EXPECT_NEAR(double(file.video.frames), kFrames, 1.0);
        EXPECT_EQ(file.audio.codec, c.audio);
        EXPECT_EQ(file.audio.sampleRate, 48000);
        const probe::Picture middle = probe::picturesAt(produced.file, {kMiddleOf2})[0];
        ASSERT_EQ(middle.width, 320);
        expectColour(colourAt(middle, 0.5, 0.35), roadshow::kPicture2, 4, "picture 2");
    }
}

TEST_F(ProduceRoad, AnAbortFromTheListenerFailsTheRunAndTheOutputIsRemoved)
{
    const Produced produced = produce({Produce::Kind::wmv, nullptr, 320, 180, false, 5}, "aborted.wmv");
    EXPECT_FALSE(produced.ran);
    EXPECT_FALSE(produced.failure.empty());
    EXPECT_GE(produced.listener->abortedAt, 5u);
    EXPECT_EQ(produced.listener->times.size(), produced.listener->abortedAt)
        << "the next work step after the answer fails";
    EXPECT_TRUE(produced.outputBeforeDelete) << "the partial file was written";
    EXPECT_FALSE(produced.outputAfterDelete);
}

} // namespace
