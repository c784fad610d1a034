// Helpers shared by the nodes of zvk_ffmpeg05 and zvk_wmf: frame tables <-> FFmpeg frames, downstream format
// lookups, the media-log seam.
#pragma once

#include "engine/include/nvx.h"
#include "engine/media/av_ptr.h"
#include "engine/media/colour.h"

#include <exception>
#include <new>
#include <optional>
#include <string>

namespace zvk {

// Routes the media layer's lines of this shared object into the log of the context that runs the thread.
void installMediaLogSink();

// ---- downstream formats (2.7) ----
std::optional<std::string> downstreamString(NVXGraph graph, NVXId outPort, const char* key);
std::optional<int64_t> downstreamInt(NVXGraph graph, NVXId outPort, const char* key);
// A fraction (num / den, den > 0).
bool downstreamFract(NVXGraph graph, NVXId outPort, const char* key, int64_t& num, int64_t& den);

// FFmpeg allocation failures throw kestrel::media::CMediaError (the allocating helpers of av_ptr.h); a node's
// work call and callbacks turn every exception into the node's failure.

// ---- tables ----
bool isEndOfStream(NVXTable t);
NVXTable newEndOfStream(NVXContext ctx, const char* mediaType);
int64_t tableInt(NVXTable t, const char* key, int64_t fallback);
double tableDouble(NVXTable t, const char* key, double fallback);
// A fraction key as num/den; false when absent or not positive.
bool tableFract(NVXTable t, const char* key, int64_t& num, int64_t& den);
// The first table of a format list (or a write command's "contentdescription"); borrowed.
NVXTable streamTableOf(NVXList formats);

// "rgb.interleaved" is BGRA; other names are FFmpeg's. AV_PIX_FMT_NONE when unknown.
AVPixelFormat pixelFormatOf(const char* name);
const char* pixelFormatName(AVPixelFormat format);
// "pcm.s16" is interleaved s16; other names are FFmpeg's.
AVSampleFormat sampleFormatOf(const char* name);
const char* sampleFormatName(AVSampleFormat format);

// The colour a YUV frame table declares ("colorspace", "colorrange"; yuvj formats are full range), gaps filled
// with the size rule and limited range.
kestrel::media::ColorInfo tableColor(NVXTable t, AVPixelFormat format, int width, int height);

// A video frame that borrows the planes of table keys "<prefix>data", "<prefix>data.1", ... and holds a reference
// to the table while FFmpeg uses it. nullptr when a plane is missing or too small; throws when out of memory.
kestrel::media::AvFramePtr frameFromTable(NVXTable t, const char* prefix, AVPixelFormat format, int width, int height);
// An audio frame over an interleaved or planar block table.
kestrel::media::AvFramePtr audioFrameFromTable(NVXTable t, AVSampleFormat format, int rate, int channels);

// A copy of meta's keys without planes and alt.* keys, with new zeroed planes for format at width x height
// (64-byte aligned rows), "format", "width", "height", "linedelta*" and "firstlineoffset" 0. planes/strides
// receive the writable plane pointers. nullptr on failure.
NVXTable newVideoTable(NVXContext ctx, NVXTable meta, AVPixelFormat format, int width, int height, uint8_t* planes[4],
                       int strides[4]);
// Removes "data*", "linedelta*" and "alt.*" keys.
void stripPlanes(NVXTable t);
void stripAlt(NVXTable t);

// Codec names of the format table (6.1) to FFmpeg encoders.
const char* ffmpegEncoderFor(const char* codecName);

// ---- encoders and outputs ----
// A frame for an encoder over the planes of t, its pts the table's "frameindex" (or its "presentationtime" at
// rate). nullptr when a plane is missing or too small.
kestrel::media::AvFramePtr encoderVideoFrame(NVXTable t, AVPixelFormat format, int width, int height, AVRational rate);
// A short last audio block padded with silence to frameSize samples.
kestrel::media::AvFramePtr padAudioFrame(const AVFrame& frame, AVSampleFormat format, int rate, int channels,
                                         int frameSize);
// Opens path for an output whose streams are added (unless its format writes no file) and writes the container
// header. "" or what failed.
std::string startOutput(AVFormatContext* output, const std::string& path);
// Writes the trailer, unbinds the output from the log and closes it; FFmpeg's result of the trailer.
int finishOutput(kestrel::media::AvOutputPtr& output);

// The work callback of a node with work() and fail(): an exception fails the node.
template <class Node> int32_t guardedWork(NVXGraph, NVXId, void* user) noexcept
{
    try {
        return static_cast<Node*>(user)->work();
    } catch (const std::exception& e) {
        static_cast<Node*>(user)->fail(e.what());
    } catch (...) {
        static_cast<Node*>(user)->fail("unknown failure");
    }
    return 0;
}

template <class Node> void deleteNode(void* user) noexcept
{
    delete static_cast<Node*>(user);
}

// A node object with graph, node, work() and fail(), owned by the graph from here on; nullptr when it cannot be
// made.
template <class Node> Node* newNode(NVXGraph graph, const char* nodeName, NVXNodeDestroyFn destroy = deleteNode<Node>)
{
    auto* n = new (std::nothrow) Node;
    if (!n)
        return nullptr;
    n->graph = graph;
    n->node = nvx_graphNewNode(graph, nodeName, n, guardedWork<Node>, destroy);
    if (!n->node) {
        delete n;
        return nullptr;
    }
    return n;
}

} // namespace zvk

namespace zvk {
// A write target (a file: URI or a plain path) as a path; empty when a URI names no local file.
std::string pathFromUri(const char* uri);
// An audio bit rate as callers give it: below 8000 it is kbit/s.
int64_t audioBitRate(int64_t value);
} // namespace zvk
