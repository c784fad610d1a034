// What the builders' tests share: a library context with the produce command's modules, a recording listener,
// the encoder settings of a small show, and shows made of three pictures, an optional clip and a tone.
#pragma once

#include "render/encode/graph_builder.h"
#include "render/encode/status_node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/tests/encode_support/encode_graphs.h"
#include "engine/tests/media_gen/media_gen.h"
#include "render/description/infile.h"
#include "render/description/node_text.h"
#include "render/description/track_items.h"

namespace buildertest {

namespace infile = kestrel::infilexml;
namespace testgen = kestrel::media::testgen;

constexpr int kWidth = 176;
constexpr int kHeight = 144;
constexpr int kFrames = 15; // three pictures of 0.2 s at 25 fps
constexpr double kSeconds = 0.6;

// The two descriptions of a show.
struct ShowTexts
{
    std::string video;
    std::string audio;
};

// Three pictures with pan and zoom side by side in time, a clip over the middle one when given, and the music
// under all of them. Paths are used as they stand, so a test can name missing or damaged files.
inline ShowTexts makeShow(const std::vector<std::string>& pictures, const std::string& music,
                          const std::optional<std::string>& clip = std::nullopt)
{
    peru::P<infile::CInfile> description = infile::CInfile::create();
    peru::P<infile::CVideoTracklist> video = description->getVideoTracklist();
    video->setDuration(kSeconds);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        peru::P<infile::CPicture> picture = infile::CPicture::create();
        picture->setUri(peru::parseURI(peru::String("file://" + pictures[i])));
        picture->setStart({0, 0, 0});
        picture->setEnd({0.05, 0.05, 0.2});
        peru::P<infile::CTrack> track =
            infile::CTrack::create(static_cast<std::int32_t>(i), 0.2 * static_cast<double>(i), 0.2);
        track->setItem(picture);
        video->addTrack(track);
    }
    if (clip) {
        peru::P<infile::CTrack> track = infile::CTrack::create(static_cast<std::int32_t>(pictures.size()), 0.2, 0.2);
        track->setItem(infile::CVideo::create(0, 0.2, peru::String("file://" + *clip)));
        video->addTrack(track);
    }
    peru::P<infile::CAudioTracklist> audio = description->getAudioTracklist();
    audio->setDuration(kSeconds);
    peru::P<infile::CTrack> track = infile::CTrack::create(0, 0, kSeconds);
    track->setItem(infile::CAudio::create(0, kSeconds, peru::String("file://" + music)));
    audio->addTrack(track);
    return {infile::textBytes(description->toVideoOnlyText()), infile::textBytes(description->toAudioOnlyText())};
}

// Three distinct pictures and a tone in `folder`; the texts of the show made of them.
inline ShowTexts makeGoodShow(const std::string& folder)
{
    std::vector<std::string> pictures;
    const std::uint32_t colours[] = {0x3366CC, 0xCC6633, 0x33CC66};
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(folder + "/picture" + std::to_string(i) + ".png");
        testgen::writePicture(pictures.back(), {160, 90, colours[i], 1});
    }
    const std::string tone = folder + "/tone.wav";
    testgen::writeWav(tone, {48000, 2, 440.0, 0.5, kSeconds});
    return makeShow(pictures, tone);
}

// Keeps every position; answers aborted once abortAfter of them came (never when negative).
struct GraphBuilderListener : peru::CObject, kestrel::nvxstatus::IProcessListener
{
    std::vector<double> times;
    int abortAfter = -1;
    void setPosition(NVXId, double seconds) override { times.push_back(seconds); }
    void setPicture(kestrel::nvxstatus::IImage*) override {}
    bool isAborted() override { return abortAfter >= 0 && static_cast<int>(times.size()) >= abortAfter; }
    int timesBack() const
    {
        int back = 0;
        for (std::size_t i = 1; i < times.size(); ++i)
            back += times[i] < times[i - 1] ? 1 : 0;
        return back;
    }
};

// `description` must outlive the encoder made from the settings.
inline ::VideoEncoderInfo videoInfo(const peru::P<GraphBuilderListener>& listener,
                                                const std::string& description)
{
    ::VideoEncoderInfo info;
    info.width = kWidth;
    info.height = kHeight;
    info.bitrate = 400 * 1024;
    info.bitrateLow = 280 * 1024;
    info.bitrateHigh = 800 * 1024;
    info.renderDescription = description.c_str();
    info.baseUri = "file:///C:/";
    info.listener = listener;
    return info;
}

// kbit/s, as the profiles give it.
inline ::AudioEncoderInfo audioInfo(const std::string& description, int framesPerPacket = 0)
{
    return {192, 48000, 2, framesPerPacket, description.c_str(), "file:///C:/"};
}

inline peru::P<peru::IURI> fileUri(const std::string& path)
{
    return peru::parseURI(peru::String("file://" + path));
}

// A library context with the modules the produce command loads.
struct GraphBuilderContext
{
    explicit GraphBuilderContext(std::vector<const char*> modules = {"zvk_ffmpeg05.dll", "zvk_wmf.dll",
                                                                     "zvk_m2tsmux.dll"})
    {
        EXPECT_EQ(nvx_create(&ctx), 1);
        for (const char* module : modules)
            EXPECT_EQ(nvx_loadPluginModule(ctx, module), 1) << module;
    }
    ~GraphBuilderContext() { nvx_destroy(ctx); }
    GraphBuilderContext(const GraphBuilderContext&) = delete;
    GraphBuilderContext& operator=(const GraphBuilderContext&) = delete;
    std::string log() const { return probe::logText(ctx); }
    NVXContext ctx = nullptr;
};

} // namespace buildertest
