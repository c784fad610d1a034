/*
 * Opens a media file with FFmpeg, decodes it and condenses it into plain structs that tests can
 * compare, and offers small helpers for building and running engine graphs by hand. probeFile
 * sends each packet of the best video and audio stream through drain, which fills the same Stream
 * that the gap and bit rate functions later read. picturesAt is a separate pass with its own
 * decoder that keeps RGB copies of chosen frames. The graph half looks ports up by name, connects
 * them, steps the graph until it finishes, and collects what arrives in a Sink. Problems mostly
 * surface as gtest failures while the helper still returns, so a test can report several at once.
 */
#include "engine/tests/encode_support/probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace probe {

namespace {

// Owns a codec context, so early returns need no cleanup of their own; the free call accepts a
// null pointer, which covers a decoder that was never allocated.
struct Decoder
{
    AVCodecContext* codec = nullptr;
    ~Decoder() { avcodec_free_context(&codec); }
};

// Takes the frames the decoder has ready; false when it failed to give one.
bool drain(AVCodecContext* c, AVFrame* frame, Stream& s, AVRational timeBase)
{
    int got = 0;
    while ((got = avcodec_receive_frame(c, frame)) >= 0) {
        // Video counts pictures and audio counts samples: three audio frames of 1024 samples add
        // 3072, not 3.
        s.frames += c->codec_type == AVMEDIA_TYPE_VIDEO ? 1 : frame->nb_samples;
        // A block without a timestamp is stored with time -1, which largestAudioGap passes over,
        // as it does with other negative times.
        if (c->codec_type == AVMEDIA_TYPE_AUDIO)
            s.blocks.emplace_back(frame->best_effort_timestamp == AV_NOPTS_VALUE
                                      ? -1.0
                                      : av_q2d(timeBase) * static_cast<double>(frame->best_effort_timestamp),
                                  frame->nb_samples);
        // The colour description comes from the first decoded picture only; a change later in the
        // stream does not show up here.
        if (c->codec_type == AVMEDIA_TYPE_VIDEO && s.frames == 1) {
            s.colorSpace = frame->colorspace;
            s.primaries = frame->color_primaries;
            s.range = frame->color_range;
        }
        av_frame_unref(frame);
    }
    // EAGAIN means the decoder wants another packet and EOF that it is flushed; both are the
    // normal end of the loop, and other codes count as a decode error in the caller.
    return got == AVERROR(EAGAIN) || got == AVERROR_EOF;
}

// FFmpeg's lines while one file is read and decoded, kept in a context's log of their own through the engine's
// routing: those of the reading thread, and those the codecs' own threads log for the objects bound to it.
class ReadLog
{
public:
    ReadLog()
    {
        // When no context can be created the object stays inert: bind does nothing, warnings
        // returns an empty list and FFmpeg's routing is left as it was.
        if (nvx_create(&m_ctx) == 1)
            m_previous = nvx_setThreadLogContext(m_ctx);
        else
            m_ctx = nullptr;
    }
    ~ReadLog()
    {
        // Objects are unbound and the thread's earlier log context restored before the context is
        // destroyed, so no log line can be routed to a context that is gone.
        for (const void* object : m_bound)
            nvx_logUnbindObject(object);
        if (m_ctx) {
            nvx_setThreadLogContext(m_previous);
            nvx_destroy(m_ctx);
        }
    }
    // A copy would unbind the same objects and destroy the same context a second time.
    ReadLog(const ReadLog&) = delete;
    ReadLog& operator=(const ReadLog&) = delete;

    void bind(const void* object)
    {
        if (m_ctx && object) {
            nvx_logBindObject(m_ctx, object);
            m_bound.push_back(object);
        }
    }

    std::vector<std::string> warnings() const
    {
        std::vector<std::string> lines;
        if (!m_ctx)
            return lines;
        NVXLog log = nvx_getLog(m_ctx);
        NVXString text = nvx_logGetText(log);
        // The stream copies the text, so the engine's string and log can be released before the
        // lines are read.
        std::istringstream in(nvx_stringGetValue(text));
        nvx_release(text);
        nvx_release(log);
        // Only lines that begin with one of the two prefixes are kept, so continuation lines of a
        // longer message are dropped.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

private:
    NVXContext m_ctx = nullptr;
    NVXContext m_previous = nullptr;
    std::vector<const void*> m_bound;
};

} // namespace

std::vector<Picture> picturesAt(const std::string& path, const std::vector<double>& times)
{
    // Sized up front so that results line up with times by index; a time without a match, or a
    // failed open, leaves an empty Picture.
    std::vector<Picture> pictures(times.size());
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) {
        ADD_FAILURE() << "cannot open " << path;
        return pictures;
    }
    // A failed stream analysis becomes index -1, which leaves the codec null and ends in the same
    // "no video to decode" failure as a file without video.
    const int index = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    const AVCodec* codec = index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
    Decoder decoder;
    decoder.codec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder.codec || avcodec_parameters_to_context(decoder.codec, format->streams[index]->codecpar) < 0 ||
        avcodec_open2(decoder.codec, codec, nullptr) != 0) {
        ADD_FAILURE() << "no video to decode in " << path;
        avformat_close_input(&format);
        return pictures;
    }
    const AVStream* stream = format->streams[index];
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The frame nearest each time; a time halfway between two frames takes the earlier.
    std::vector<double> nearest(times.size(), 0.5 / 25 + 1e-6);
    // Reads out the frames that are ready and offers each to every requested time, so times need
    // not be sorted and one frame may serve several. With frames at 0.00 and 0.04 and a time of
    // 0.02, the first is within the 0.020001 limit and is kept, as the second is no nearer.
    const auto take = [&] {
        while (avcodec_receive_frame(decoder.codec, frame) == 0) {
            // Timestamps may start above zero in some containers, so the stream's start is
            // subtracted to make the requested times count from its beginning.
            const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
            const double t = static_cast<double>(frame->best_effort_timestamp - start) * av_q2d(stream->time_base);
            for (size_t i = 0; i < times.size(); ++i) {
                Picture& picture = pictures[i];
                if (std::abs(t - times[i]) >= nearest[i])
                    continue;
                nearest[i] = std::abs(t - times[i]);
                picture.width = frame->width;
                picture.height = frame->height;
                picture.rgb.assign(static_cast<size_t>(frame->width) * frame->height * 3, 0);
                SwsContext* scaler =
                    sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                                   frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
                // The matrix is picked from the picture size, not from the stream's colour tags:
                // 720x576 converts with BT.601, 1280x544 with BT.709 because of its width.
                const bool hd = frame->height > 576 || frame->width >= 1280;
                const int* matrix = sws_getCoefficients(hd ? SWS_CS_ITU709 : SWS_CS_ITU601);
                // Source levels are taken as limited range and the RGB output as full range;
                // brightness 0 with contrast and saturation at 1 << 16 (1.0 in 16.16 fixed point)
                // leaves the picture unadjusted.
                sws_setColorspaceDetails(scaler, matrix, 0, matrix, 1, 0, 1 << 16, 1 << 16);
                uint8_t* planes[1] = {picture.rgb.data()};
                const int strides[1] = {frame->width * 3};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                sws_freeContext(scaler);
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) == 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.codec, packet) == 0)
            take();
        av_packet_unref(packet);
    }
    // A null packet switches the decoder to draining, which brings out frames held back for
    // reordering; without it the last times could stay empty.
    avcodec_send_packet(decoder.codec, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return pictures;
}

File probeFile(const std::string& path)
{
    File out;
    // Declared first, so it is destroyed last: the decoders and the container go before the log
    // context they are bound to, and messages from opening the file are already captured.
    ReadLog log;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> holder(
        fmt, [](AVFormatContext* f) { avformat_close_input(&f); });
    log.bind(fmt);
    avformat_find_stream_info(fmt, nullptr);
    out.container = fmt->iformat->name;
    out.streams = fmt->nb_streams;
    Decoder decoders[2];
    Stream* targets[2] = {&out.video, &out.audio};
    // The audio and video indices differ or are -1, so a packet matches at most one of them in the
    // read loop.
    int index[2] = {av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0),
                    av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)};
    for (int k = 0; k < 2; ++k) {
        if (index[k] < 0)
            continue;
        AVStream* st = fmt->streams[index[k]];
        Stream& s = *targets[k];
        s.present = true;
        s.index = index[k];
        s.codec = avcodec_get_name(st->codecpar->codec_id);
        // The tag holds its first character in the lowest byte: 0x31637661 gives 61 76 63 31,
        // "avc1". Unprintable bytes are skipped, so a purely numeric tag leaves the string empty.
        for (int shift = 0; shift < 32 && st->codecpar->codec_tag; shift += 8) {
            const char c = static_cast<char>((st->codecpar->codec_tag >> shift) & 0xFF);
            if (c >= 32 && c < 127)
                s.tag += c;
        }
        s.width = st->codecpar->width;
        s.height = st->codecpar->height;
        // The average rate is preferred; the container's base rate steps in when no average is
        // known.
        s.fps = av_q2d(st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate);
        s.sampleRate = st->codecpar->sample_rate;
        s.channels = st->codecpar->ch_layout.nb_channels;
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        decoders[k].codec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[k].codec, st->codecpar);
        // Tells the decoder in which unit packet timestamps are counted.
        decoders[k].codec->pkt_timebase = st->time_base;
        // Bound before the decoder is opened, so messages its threads log from the start land in
        // this file's log.
        log.bind(decoders[k].codec);
        if (!codec || avcodec_open2(decoders[k].codec, codec, nullptr) < 0)
            ADD_FAILURE() << "cannot open a decoder for " << s.codec;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(fmt, packet) >= 0) {
        for (int k = 0; k < 2; ++k) {
            if (packet->stream_index != index[k])
                continue;
            AVStream* st = fmt->streams[index[k]];
            // Packets without a presentation time are placed by their decoding time.
            const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            targets[k]->packets.emplace_back(av_q2d(st->time_base) * static_cast<double>(ts), packet->size);
            // Draining after each packet keeps room for the next one. The short circuit counts a
            // packet once, whether it was refused or its frames failed.
            if (avcodec_send_packet(decoders[k].codec, packet) < 0 ||
                !drain(decoders[k].codec, frame, *targets[k], st->time_base))
                ++out.decodeErrors;
        }
        av_packet_unref(packet);
    }
    for (int k = 0; k < 2; ++k) {
        if (decoders[k].codec) {
            // Flushes both decoders so that delayed frames enter the counts; the warnings are
            // collected only afterwards to include what this last step logs.
            avcodec_send_packet(decoders[k].codec, nullptr);
            if (!drain(decoders[k].codec, frame, *targets[k], fmt->streams[index[k]]->time_base))
                ++out.decodeErrors;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    out.warnings = log.warnings();
    return out;
}

CodecDelay::CodecDelay(int ms, const std::string& kind)
{
    // The value is "20" for all kinds or "audio:20" for one. It is process-wide, and the
    // destructor removes it rather than restoring an earlier value, so two of these should not
    // overlap.
    setenv("ZVK_TEST_CODEC_DELAY_MS", ((kind.empty() ? "" : kind + ":") + std::to_string(ms)).c_str(), 1);
}

CodecDelay::~CodecDelay()
{
    unsetenv("ZVK_TEST_CODEC_DELAY_MS");
}

double largestAudioGap(const Stream& s)
{
    double worst = 0;
    for (size_t i = 1; i < s.blocks.size(); ++i) {
        if (s.blocks[i].first < 0 || s.blocks[i - 1].first < 0)
            continue; // the decoder's last block may come without a time
        // A block should start where the previous one ends: 1152 samples at 0.500 s and 48000 Hz
        // end at 0.524 s, so a next block at 0.530 s counts as 0.006 s. Overlaps count alike
        // through the absolute value.
        const double expected = s.blocks[i - 1].first + static_cast<double>(s.blocks[i - 1].second) / s.sampleRate;
        worst = std::max(worst, std::abs(s.blocks[i].first - expected));
    }
    return worst;
}

double peakBitsPerSecond(const Stream& s)
{
    // Packets arrive in file order, which need not be time order; the sliding window needs a
    // sorted copy.
    std::vector<std::pair<double, int>> p = s.packets;
    std::sort(p.begin(), p.end());
    double peak = 0;
    size_t end = 0;
    double bits = 0;
    for (size_t begin = 0; begin < p.size(); ++begin) {
        // Both edges only move forward, and bits holds the sum between them. Packets of 100, 200
        // and 300 bytes at 0, 0.5 and 1.0 s give 2400 bits for the first window, which excludes
        // 1.0 s, then 4000 for the second, the peak.
        while (end < p.size() && p[end].first < p[begin].first + 1.0 - 1e-9)
            bits += 8.0 * p[end++].second;
        peak = std::max(peak, bits);
        bits -= 8.0 * p[begin].second;
    }
    return peak;
}

double meanBitsPerSecond(const Stream& s)
{
    if (s.packets.size() < 2)
        return 0;
    double bytes = 0, first = s.packets.front().first, last = first;
    for (const auto& [t, n] : s.packets) {
        bytes += n;
        first = std::min(first, t);
        last = std::max(last, t);
    }
    // The last packet lasts one frame beyond its timestamp: 25 packets at 25 fps run from 0 to
    // 0.96 s but cover 1.0 s. Without a positive rate nothing is added.
    const double span = last - first + (s.fps > 0 ? 1.0 / s.fps : 0.0);
    return span > 0 ? 8.0 * bytes / span : 0;
}

Engine::Engine()
{
    // These checks do not stop the constructor, so one missing module is reported and the others
    // are still tried.
    EXPECT_EQ(nvx_create(&ctx), 1);
    EXPECT_EQ(nvx_loadPluginModule(ctx, "zvk_ffmpeg05.dll"), 1) << lastError(ctx);
    EXPECT_EQ(nvx_loadPluginModule(ctx, "zvk_wmf.dll"), 1) << lastError(ctx);
    EXPECT_EQ(nvx_loadPluginModule(ctx, "zvk_testsource.so"), 1) << lastError(ctx);
}

Engine::~Engine()
{
    nvx_destroy(ctx);
}

std::string lastError(NVXContext ctx)
{
    NVXString s = nvx_getLastError(ctx);
    std::string text = nvx_stringGetValue(s);
    nvx_release(s);
    return text;
}

std::string logText(NVXContext ctx)
{
    NVXLog log = nvx_getLog(ctx);
    NVXString s = nvx_logGetText(log);
    std::string text = nvx_stringGetValue(s);
    nvx_release(s);
    nvx_release(log);
    return text;
}

NVXId port(NVXGraph g, NVXId node, const char* name)
{
    const NVXId p = nvx_graphFindNodePort(g, node, name);
    EXPECT_NE(p, 0u) << "no port " << name;
    return p;
}

void connect(NVXGraph g, NVXId a, const char* portA, NVXId b, const char* portB)
{
    EXPECT_EQ(nvx_graphCreateConnection(g, port(g, a, portA), port(g, b, portB)), 1)
        << portA << " -> " << portB << ": " << lastError(nvx_objectGetContext(g));
}

// The command node's own port carries the node's name, so nodeName serves for both lookups.
// ASSERT_EQ returns from this function only; the calling test runs on.
void command(NVXGraph g, const char* cmd, NVXTable table, const char* nodeName, NVXId node, const char* portName)
{
    NVXNode commandNode = nullptr;
    ASSERT_EQ(nvx_graphAddNewStaticCommandNode(g, cmd, table, nodeName, &commandNode), 1);
    const NVXId id = nvx_nodeGetID(commandNode);
    nvx_release(commandNode);
    EXPECT_EQ(nvx_graphCreateConnection(g, port(g, node, portName), port(g, id, nodeName)), 1)
        << nodeName << ": " << lastError(nvx_objectGetContext(g));
}

void settings(NVXGraph g, NVXId node, NVXTable table)
{
    // Writes the command name into the caller's table before sending it.
    nvx_tableSetString(table, "command", "settings");
    EXPECT_EQ(nvx_graphDoNodeCommand(g, node, table), 1);
}

// Reaching maxSteps before the graph finishes also returns false, so a stuck graph cannot hang a
// test. A graph already finished returns true with 0 steps, and a failing step is included in the
// count.
bool run(NVXGraph g, int64_t maxSteps, int64_t* steps)
{
    int64_t n = 0;
    bool ok = true;
    while (!nvx_graphGetFinishedForNow(g) && n < maxSteps) {
        ++n;
        if (!nvx_graphWork(g)) {
            ok = false;
            break;
        }
    }
    if (steps)
        *steps = n;
    return ok && nvx_graphGetFinishedForNow(g);
}

namespace {

int32_t sinkConnect(NVXGraph, NVXId, NVXId, NVXList queue, void* user) noexcept
{
    static_cast<Sink*>(user)->queue = queue;
    return 1;
}

int32_t sinkWork(NVXGraph g, NVXId node, void* user) noexcept
{
    auto* s = static_cast<Sink*>(user);
    // Popped tables belong to the sink: ordinary ones are kept until its destructor releases them,
    // the end-of-stream one only sets the flag and is released here. Before a connection exists
    // the queue is null and the loop does not run.
    while (auto* t = s->queue ? static_cast<NVXTable>(nvx_listPopFront(s->queue)) : nullptr) {
        int64_t eos = 0;
        if (nvx_tableGetInt(t, "endofstream", &eos) && eos) {
            s->ended = true;
            nvx_nodeSetFinishedForNow(g, node, 1);
            nvx_release(t);
        } else {
            s->tables.push_back(t);
        }
    }
    return 1;
}

} // namespace

Sink::Sink(NVXGraph g, const char* name, NVXTable format)
{
    // The graph keeps this pointer for its callbacks, so the Sink must stay at its address for as
    // long as the graph may work.
    node = nvx_graphNewNode(g, name, this, sinkWork, nullptr);
    NVXList formats = nullptr;
    if (format) {
        formats = nvx_newList(nvx_objectGetContext(g), -1);
        nvx_listPushBack(formats, format);
    }
    in = nvx_nodeAddPort(g, node, (std::string(name) + ".in").c_str(), NVX_PORT_IN, NVX_PORT_DATA, formats, 1, 1,
                         sinkConnect);
    nvx_release(formats);
}

Sink::~Sink()
{
    for (NVXTable t : tables)
        nvx_release(t);
}

NVXTable videoStreamTable(NVXContext ctx, const char* codec, int width, int height, int64_t bitrate, int64_t maxRate)
{
    NVXTable t = nvx_newTable(ctx);
    nvx_tableSetString(t, "portclass", "data");
    nvx_tableSetString(t, "mediatype", "video");
    nvx_tableSetString(t, "format", codec);
    nvx_tableSetInt(t, "bitrate", bitrate);
    nvx_tableSetInt(t, "bitrate.min", 0);
    nvx_tableSetInt(t, "bitrate.max", maxRate);
    // The pixel shape is fixed whatever the size; at 720x576 it gives 720 * 16 / 15 = 768 by 576,
    // a 4:3 picture.
    nvx_tableSetFract(t, "pixelaspectratio", 0, 16, 15);
    nvx_tableSetInt(t, "width", width);
    nvx_tableSetInt(t, "height", height);
    nvx_tableSetFract(t, "framerate", 0, 25, 1);
    if (std::string(codec) == "mpeg2.video") {
        nvx_tableSetInt(t, "usebframes", 1);
        nvx_tableSetInt(t, "bframe.countpernonbframe", 1);
    }
    nvx_tableSetInt(t, "gopsize", 12);
    nvx_tableSetInt(t, "vbr", 1);
    nvx_tableSetInt(t, "vbvbuffersize", 1835008);
    return t;
}

NVXTable audioStreamTable(NVXContext ctx, const char* codec, int64_t kbits, int rate, int channels)
{
    NVXTable t = nvx_newTable(ctx);
    nvx_tableSetString(t, "portclass", "data");
    nvx_tableSetString(t, "mediatype", "audio");
    nvx_tableSetString(t, "format", codec);
    // Stored in kilobits as passed in, with no scaling to bits.
    nvx_tableSetInt(t, "bitrate", kbits);
    nvx_tableSetInt(t, "samplerate", rate);
    nvx_tableSetInt(t, "channels", channels);
    nvx_tableSetInt(t, "pcm.framesperpacket", 240);
    nvx_tableSetString(t, "languageiso639", "mul");
    return t;
}

NVXTable writeCommand(NVXContext ctx, NVXTable stream, const char* mediaType, const std::string& uri)
{
    NVXTable t = nvx_newTable(ctx);
    nvx_tableSet(t, "contentdescription", nvx_asValue(stream));
    // An empty uri leaves the key out of the table instead of storing an empty string.
    if (!uri.empty())
        nvx_tableSetString(t, "uri", uri.c_str());
    nvx_tableSetString(t, "mediatype", mediaType);
    return t;
}

} // namespace probe
