// Test helpers: the builders' encode graphs built by hand with their node and port names around the sources a test
// puts in front (the test source module's or the engine's own), and the program's encode loop over them.
#pragma once

#include "engine/include/nvx.h"
#include "engine/media/bgra_frame.h"
#include "engine/nvx/tests/contract_nodes.h"
#include "engine/tests/encode_support/probe.h"

#include <memory>
#include <string>
#include <vector>

namespace probe {

// Keeps the positions a status node reports; aborts once abortAfter of them came (never when negative).
class Listener : public contract::IProcessListener
{
public:
    void setPosition(NVXId, double time) override { times.push_back(time); }
    void setPicture(const contract::Image&) override { ++pictures; }
    bool isAborted() override { return abortAfter >= 0 && static_cast<int>(times.size()) >= abortAfter; }
    std::vector<double> times;
    int pictures = 0;
    int abortAfter = -1;
};

// The program's status node plug-in "name" (nvxstatus.N), reporting to listener.
std::unique_ptr<contract::StatusNodeRGB> statusPlugin(NVXContext ctx, const std::string& name,
                                                      contract::IProcessListener& listener);

// A table's integer, 0 when it has none.
int64_t tableInt(NVXTable t, const char* key);
// The BGRA picture of a frame table (what a status node passes on), copied.
kestrel::media::CBgraFrame copyFrame(NVXTable t);

// A node of the plug-in; fails the test when it cannot be made.
NVXId make(NVXGraph g, const char* plugin);

// The test source module's animation (test.animation) and sound (test.audio), set up; their output ports (and in
// node, when given, the node).
NVXId testAnimation(NVXGraph g, int width, int height, double seconds, bool highEntropy = false);
NVXId testAudio(NVXGraph g, int sampleRate, double seconds, NVXId* node = nullptr);

// Format, codecs and the multiplexer node with its ports.
struct MuxShape
{
    std::string format, videoCodec, audioCodec, muxer;
    std::string videoCommand, videoIn, audioCommand, audioIn;
    bool bluRay = false; // the Blu-ray builders add the MPEG-2 profile and level to the stream table
};
// A format of the multiplexer builder (ffmpeg05.muxxer); programStream() is mux.mpeg2.
MuxShape multiplexed(const char* format, const char* videoCodec, const char* audioCodec);
MuxShape programStream();
MuxShape bluRay(const char* format, const char* videoCodec);

struct EncodeSettings
{
    std::string out;
    int width = 720, height = 576;
    int64_t bitrate = 8000 * 1024, maxRate = 12000 * 1024;
    int gopSize = 12;
    int64_t audioKbits = 192;
    int sampleRate = 48000;
    std::string status = "nvxstatus.0"; // the status node's plug-in; none when empty
    int pass = 0;                       // 1 or 2 with the two-pass flag
    std::string stats;                  // the first pass's statistics file
};

// The multiplexer (or Blu-ray) builder's main graph: video → status → converter → resizer → frc → encoder → muxer
// stream 0, sound → audio converter → encoder → muxer audio stream (none when audioOut is 0). Connected from the
// writer end as the builder does.
void buildMuxGraph(NVXGraph g, const MuxShape& shape, const EncodeSettings& s, NVXId videoOut, NVXId audioOut);

// The ffmpeg builder's first pass: video → status → converter → resizer → frc → encoder (pass 1) → filewriter on
// s.out, with the statistics in s.stats.
void buildFirstPass(NVXGraph g, const std::string& videoCodec, const EncodeSettings& s, NVXId videoOut);

// The WMF builder's graph: each video source (one, or two for two passes) → nvxstatus.i → converter → frc →
// converter → wmf.encoder, sound → audio converter → wmf.encoder (none when audioOut is 0).
struct WmfSettings
{
    std::string out;
    int64_t bitrate = 2000 * 1024, maxRate = 3000 * 1024;
    int64_t audioKbits = 128;
    int sampleRate = 44100;
};
struct WmfGraph
{
    NVXId encoder = 0;
    NVXId status[2] = {0, 0};
    NVXId lastConverter[2] = {0, 0};
};
WmfGraph buildWmfGraph(NVXGraph g, const WmfSettings& s, const std::vector<NVXId>& videoOuts, NVXId audioOut);

// What the program's encode loop makes of a run: 0, error 5 with the graph XML, the log and the status table, or
// -1 when the graph never finished.
struct RunResult
{
    int code = 0;
    std::string graphXml, log, statusXml;
};
RunResult runLikeTheEncoder(NVXGraph g, int64_t maxSteps = 2000000);

// What a probed file must hold: the container, video at 25 fps with its frame count (± 1), and sound of the
// given length (none when audioCodec is empty).
struct Expected
{
    std::string container, videoCodec;
    int width = 0, height = 0;
    int64_t frames = 0;
    std::string audioCodec;
    int sampleRate = 0, channels = 2;
    double seconds = 0, audioSlack = 0.05;
};
void expectStreams(const File& f, const Expected& e);

// Stream facts the general probe does not keep: profile, level, sample size and keyframe spacing.
struct Detail
{
    int videoProfile = -99, videoLevel = -99, bitsPerSample = 0;
    int longestGop = 0; // most frames from one keyframe to the next (or to the end)
};
Detail probeDetail(const std::string& path);

} // namespace probe
