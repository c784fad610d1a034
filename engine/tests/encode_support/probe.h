// Test helpers: probing an encoded file with libavformat (stream parameters, frames counted by decoding) and
// building graphs by hand with the builders' node and port names.
#pragma once

#include "engine/include/nvx.h"

#include <cstddef>
#include <cstdint>

#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace probe {

struct Stream
{
    bool present = false;
    int index = -1; // the stream's place in the container
    std::string codec;
    std::string tag; // the container's FourCC, when printable
    int width = 0, height = 0;
    double fps = 0.0;
    int sampleRate = 0, channels = 0;
    int64_t frames = 0; // video: decoded pictures; audio: decoded samples
    AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    std::vector<std::pair<double, int>> packets; // (time in seconds, bytes)
    std::vector<std::pair<double, int>> blocks;  // audio: decoded frames (time in seconds, samples)
};

// Seconds by which the decoded audio blocks of s stray most from following one another without gap or overlap.
double largestAudioGap(const Stream& s);

struct File
{
    std::string container;
    unsigned streams = 0; // how many the container holds
    Stream video, audio;
    int decodeErrors = 0; // packets the decoders refused and frames they failed to give
    // What FFmpeg logged at warning level or above while the file was read and decoded ("warning: ...").
    std::vector<std::string> warnings;
};

// Opens, reads every packet and decodes; fails the calling test when the file or a decoder does not open.
File probeFile(const std::string& path);

// A decoded picture as RGB bytes, rows top down.
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// One decode of the video for all the times asked (seconds from the stream's start), each the frame nearest it; a
// time without a frame within half a frame of 25 fps stays empty. Fails the calling test when the file does not
// open.
std::vector<Picture> picturesAt(const std::string& path, const std::vector<double>& times);

// The most bits that fall into any window [t, t + 1 s) that starts at a packet.
double peakBitsPerSecond(const Stream& s);
double meanBitsPerSecond(const Stream& s);

// Slows the codec threads of the modules (those of one kind, "audio" or "video", when given) by ms per codec
// call while it lives (ZVK_TEST_CODEC_DELAY_MS).
struct CodecDelay
{
    explicit CodecDelay(int ms, const std::string& kind = "");
    ~CodecDelay();
};

// ---- graph building ----
struct Engine
{
    Engine();
    ~Engine();
    NVXContext ctx = nullptr;
};

std::string lastError(NVXContext ctx);
std::string logText(NVXContext ctx);
NVXId port(NVXGraph g, NVXId node, const char* name);
// Connects the named ports of two nodes; fails the test when refused.
void connect(NVXGraph g, NVXId a, const char* portA, NVXId b, const char* portB);
// A static command node "name" with the command and the table, connected to the node's port.
void command(NVXGraph g, const char* cmd, NVXTable table, const char* nodeName, NVXId node, const char* portName);
// Node command "settings" for the test sources.
void settings(NVXGraph g, NVXId node, NVXTable table);
// Works until finished; false on failure (the status says why). steps gets the count.
bool run(NVXGraph g, int64_t maxSteps, int64_t* steps = nullptr);

// A sink that keeps every table it receives; its input port names the given format (NULL = any).
struct Sink
{
    Sink(NVXGraph g, const char* name, NVXTable format);
    ~Sink();
    NVXId node = 0, in = 0;
    NVXList queue = nullptr;
    std::vector<NVXTable> tables; // owned
    bool ended = false;
};

// Stream tables as the builders fill them.
NVXTable videoStreamTable(NVXContext ctx, const char* codec, int width, int height, int64_t bitrate, int64_t maxRate);
NVXTable audioStreamTable(NVXContext ctx, const char* codec, int64_t kbits, int rate, int channels);
NVXTable writeCommand(NVXContext ctx, NVXTable stream, const char* mediaType, const std::string& uri);

} // namespace probe
