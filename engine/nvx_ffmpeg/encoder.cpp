// "ffmpeg05.encoder": configured by the stream table its output peer publishes (2.7); the codec runs on a thread
// of its own behind a FIFO of 3 frames. Emits a stream header, then packets, then the end of stream.
#include "engine/ffmpeg_support/codec_thread.h"
#include "engine/ffmpeg_support/packets.h"
#include "engine/ffmpeg_support/support.h"
#include "engine/nvx_ffmpeg/nodes.h"

#include "engine/media/media_error.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

extern "C" {
#include <libavutil/opt.h>
}

namespace zvk {

namespace {

using kestrel::media::AvCodecContextPtr;
using kestrel::media::AvFramePtr;
using kestrel::media::AvPacketPtr;

constexpr size_t kMaxOutbox = 4; // packets made but not yet taken downstream before we stop taking frames
constexpr int kWaitMs = 20;

struct Encoder
{
    NVXGraph graph = nullptr;
    NVXId node = 0, inPort = 0, outPort = 0;
    NVXList in = nullptr, out = nullptr;
    NVXTable stream = nullptr; // the stream table (owned)
    const AVCodec* codec = nullptr;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    int64_t pass = 0;
    std::string statsPath;
    std::string statsIn; // second pass: the first pass's statistics

    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    AVRational rate{25, 1};
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    int sampleRate = 0, channels = 0, frameSize = 0;
    int64_t samplePts = 0;

    std::unique_ptr<CodecThread> thread;
    std::deque<NVXTable> outbox;
    bool inputEnded = false;
    bool finished = false;
    int64_t framesIn = 0;

    ~Encoder()
    {
        thread.reset();
        for (NVXTable t : outbox)
            nvx_release(t);
        nvx_release(stream);
    }

    NVXContext context() const { return nvx_objectGetContext(graph); }

    bool fail(const std::string& what)
    {
        nvx_setLastError(context(), "ffmpeg05.encoder: %s", what.c_str());
        return false;
    }

    // From the stream table: which codec, and what it needs at its input.
    bool configure(NVXTable table)
    {
        const char* codecName = nvx_tableGetString(table, "format");
        const char* encoderName = ffmpegEncoderFor(codecName);
        codec = encoderName ? avcodec_find_encoder_by_name(encoderName) : nullptr;
        if (!codec)
            return fail(std::string("no encoder for the stream format ") + (codecName ? codecName : "(none)"));
        type = codec->type;
        nvx_release(stream);
        stream = nvx_tableClone(table);
        pass = tableInt(table, "twopass.pass", 0);
        if (const char* log = nvx_tableGetString(table, "twopass.loguri"))
            statsPath = pathFromUri(log);
        NVXTable need = nvx_newTable(context());
        bool ok = need != nullptr;
        if (type == AVMEDIA_TYPE_VIDEO) {
            pixelFormat = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
            width = static_cast<int>(tableInt(table, "width", 0));
            height = static_cast<int>(tableInt(table, "height", 0));
            int64_t num = 25, den = 1;
            if (tableFract(table, "framerate", num, den))
                rate = AVRational{static_cast<int>(num), static_cast<int>(den)};
            if (width <= 0 || height <= 0)
                ok = fail("the stream table names no picture size");
            ok = ok && nvx_tableSetString(need, "mediatype", "video") &&
                 nvx_tableSetString(need, "format", pixelFormatName(pixelFormat)) &&
                 nvx_tableSetInt(need, "width", width) && nvx_tableSetInt(need, "height", height) &&
                 nvx_tableSetFract(need, "framerate", 0, rate.num, rate.den);
        } else {
            sampleFormat = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
            if (std::strcmp(codec->name, "libmp3lame") == 0)
                sampleFormat = AV_SAMPLE_FMT_S16P;
            sampleRate = static_cast<int>(tableInt(table, "samplerate", 48000));
            channels = static_cast<int>(tableInt(table, "channels", 2));
            // The audio codec opens now: the converter in front needs its frame size.
            ok = ok && openCodec(nullptr);
            if (ok) {
                frameSize = thread->codec()->frame_size;
                if (frameSize <= 0)
                    frameSize = static_cast<int>(tableInt(table, "pcm.framesperpacket", 1024));
            }
            ok = ok && nvx_tableSetString(need, "mediatype", "audio") &&
                 nvx_tableSetString(need, "format", sampleFormatName(sampleFormat)) &&
                 nvx_tableSetInt(need, "samplerate", sampleRate) && nvx_tableSetInt(need, "channels", channels) &&
                 nvx_tableSetInt(need, "samples", frameSize);
        }
        NVXList formats = ok ? nvx_newList(context(), -1) : nullptr;
        ok = ok && formats && nvx_listPushBack(formats, need) && nvx_portSetFormats(graph, inPort, formats);
        nvx_release(formats);
        nvx_release(need);
        return ok;
    }

    void applyVideoSettings(AVCodecContext* c, NVXTable first)
    {
        c->width = width;
        c->height = height;
        c->pix_fmt = pixelFormat;
        c->time_base = av_inv_q(rate);
        c->framerate = rate;
        c->bit_rate = tableInt(stream, "bitrate", 0);
        c->rc_max_rate = tableInt(stream, "bitrate.max", 0);
        c->rc_min_rate = tableInt(stream, "bitrate.min", 0);
        // FFmpeg takes a buffer size only together with a maximum rate.
        c->rc_buffer_size = c->rc_max_rate ? static_cast<int>(tableInt(stream, "vbvbuffersize", 1835008)) : 0;
        c->gop_size = static_cast<int>(tableInt(stream, "gopsize", 12));
        c->max_b_frames =
            tableInt(stream, "usebframes", 0) ? static_cast<int>(tableInt(stream, "bframe.countpernonbframe", 1)) : 0;
        if (int64_t tolerance = tableInt(stream, "bitrate.tolerance", 0); tolerance > 0)
            c->bit_rate_tolerance = static_cast<int>(tolerance);
        if (!tableInt(stream, "vbr", 0) && c->bit_rate > 0) {
            c->rc_max_rate = c->rc_min_rate = c->bit_rate;
            if (c->rc_buffer_size <= 0)
                c->rc_buffer_size = 1835008;
        }
        int64_t pn = 0, pd = 0;
        if (tableFract(stream, "pixelaspectratio", pn, pd))
            c->sample_aspect_ratio = av_d2q(static_cast<double>(pn) / pd, 1000);
        else if (double par = tableDouble(stream, "pixelaspectratio", 1.0); par > 0)
            c->sample_aspect_ratio = av_d2q(par, 1000);
        if (int64_t profile = tableInt(stream, "mpeg2.profile", -1); profile >= 0)
            c->profile = static_cast<int>(profile);
        if (int64_t level = tableInt(stream, "mpeg2.profile.level", -1); level >= 0)
            c->level = width > 1440 ? 4 : static_cast<int>(level);
        const char* space = first ? nvx_tableGetString(first, "colorspace") : nullptr;
        const bool bt709 = space ? std::strcmp(space, "bt709") == 0
                                 : kestrel::media::matrixForSize(width, height) == kestrel::media::EColorMatrix::Bt709;
        c->colorspace = bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        c->color_primaries = bt709 ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
        c->color_trc = bt709 ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
        c->color_range = AVCOL_RANGE_MPEG;
        c->thread_count = 0;
    }

    bool openCodec(NVXTable first)
    {
        AvCodecContextPtr c(avcodec_alloc_context3(codec));
        if (!c)
            return fail("out of memory");
        if (type == AVMEDIA_TYPE_VIDEO) {
            applyVideoSettings(c.get(), first);
        } else {
            c->sample_fmt = sampleFormat;
            c->sample_rate = sampleRate;
            av_channel_layout_default(&c->ch_layout, channels);
            c->time_base = AVRational{1, sampleRate};
            c->bit_rate = audioBitRate(tableInt(stream, "bitrate", 0));
        }
        if (pass == 1) {
            c->flags |= AV_CODEC_FLAG_PASS1;
        } else if (pass == 2) {
            c->flags |= AV_CODEC_FLAG_PASS2;
            std::ifstream file(statsPath, std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            if (!file || text.str().empty())
                return fail("cannot read the first pass's statistics " + statsPath);
            // FFmpeg only reads it and never frees it; the string outlives the codec.
            statsIn = text.str();
            c->stats_in = statsIn.data();
        }
        if (std::strcmp(codec->name, "libx264") == 0 && pass > 0 && !statsPath.empty())
            av_opt_set(c->priv_data, "stats", statsPath.c_str(), 0);
        nvx_logBindObject(context(), c.get());
        const int result = avcodec_open2(c.get(), codec, nullptr);
        nvx_logUnbindObject(c.get());
        if (result < 0)
            return fail(std::string("cannot open ") + codec->name + ": " + kestrel::media::avErrorText(result));
        try {
            thread = std::make_unique<CodecThread>(context(), std::move(c), pass == 1);
        } catch (...) {
            return fail("cannot start the codec thread");
        }
        NVXTable header = newStreamHeader(context(), thread->codec());
        if (!header)
            return fail("out of memory");
        if (pass)
            nvx_tableSetInt(header, "twopass.pass", pass);
        outbox.push_back(header);
        return true;
    }

    AvFramePtr videoFrame(NVXTable t)
    {
        const AVPixelFormat f = pixelFormatOf(nvx_tableGetString(t, "format"));
        const int w = static_cast<int>(tableInt(t, "width", 0)), h = static_cast<int>(tableInt(t, "height", 0));
        if (f != pixelFormat || w != width || h != height) {
            const char* name = nvx_tableGetString(t, "format");
            fail("frame " + std::to_string(framesIn) + " is " + std::to_string(w) + "x" + std::to_string(h) + " " +
                 (name ? name : "?") + "; the encoder takes " + std::to_string(width) + "x" + std::to_string(height) +
                 " " + pixelFormatName(pixelFormat));
            return nullptr;
        }
        AvFramePtr frame = encoderVideoFrame(t, f, w, h, rate);
        if (!frame)
            fail("a frame's planes are missing or too small");
        return frame;
    }

    AvFramePtr audioFrame(NVXTable t)
    {
        const AVSampleFormat f = sampleFormatOf(nvx_tableGetString(t, "format"));
        if (f != sampleFormat || tableInt(t, "samplerate", 0) != sampleRate || tableInt(t, "channels", 0) != channels) {
            fail("an audio block does not have the encoder's format");
            return nullptr;
        }
        AvFramePtr frame = audioFrameFromTable(t, f, sampleRate, channels);
        if (!frame) {
            fail("an audio block's samples are missing or too short");
            return nullptr;
        }
        const bool variable = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        if (!variable && frame->nb_samples != frameSize) {
            // A short last block: padded with silence (or too long: refused).
            if (frame->nb_samples > frameSize) {
                fail("an audio block is longer than the encoder's frame");
                return nullptr;
            }
            frame = padAudioFrame(*frame, f, sampleRate, channels, frameSize);
            if (!frame) {
                fail("out of memory");
                return nullptr;
            }
        }
        frame->pts = samplePts;
        samplePts += frame->nb_samples;
        return frame;
    }

    void collect()
    {
        AvPacketPtr packet;
        while (thread && outbox.size() < kMaxOutbox && thread->takePacket(packet)) {
            NVXTable t = newPacketTable(context(), std::move(packet), thread->codec()->time_base);
            if (t)
                outbox.push_back(t);
        }
    }

    bool flushOutbox()
    {
        bool moved = false;
        while (!outbox.empty() && nvx_listPushBack(out, outbox.front())) {
            nvx_release(outbox.front());
            outbox.pop_front();
            moved = true;
        }
        return moved;
    }

    bool writeStats()
    {
        if (pass != 1 || statsPath.empty())
            return true;
        std::ofstream file(statsPath, std::ios::binary | std::ios::trunc);
        file << thread->stats();
        return file.good() || fail("cannot write the statistics file " + statsPath);
    }

    int32_t work()
    {
        if (!in || !out || !stream)
            return 1;
        if (thread) {
            if (std::string e = thread->error(); !e.empty())
                return fail(e) ? 1 : 0;
        }
        bool moved = flushOutbox();
        collect();
        moved = flushOutbox() || moved;
        if (!inputEnded && outbox.size() < kMaxOutbox) {
            if (auto* t = static_cast<NVXTable>(nvx_listPeekFront(in))) {
                if (isEndOfStream(t)) {
                    nvx_release(nvx_listPopFront(in));
                    inputEnded = true;
                    if (!thread && !openCodec(nullptr))
                        return 0;
                    thread->finish();
                    moved = true;
                } else {
                    if (!thread && !openCodec(t))
                        return 0;
                    AvFramePtr frame = type == AVMEDIA_TYPE_VIDEO ? videoFrame(t) : audioFrame(t);
                    if (!frame)
                        return 0;
                    if (thread->submit(frame) || (thread->waitForRoom(kWaitMs) && thread->submit(frame))) {
                        nvx_release(nvx_listPopFront(in));
                        ++framesIn;
                        moved = true;
                    }
                }
            }
        }
        if (inputEnded && thread && thread->drained() && outbox.empty() && !finished) {
            if (!writeStats())
                return 0;
            NVXTable eos = newEndOfStream(context(), type == AVMEDIA_TYPE_VIDEO ? "video" : "audio");
            if (!eos)
                return fail("out of memory") ? 1 : 0;
            outbox.push_back(eos);
            finished = true;
        }
        if (finished && outbox.empty()) {
            nvx_nodeSetFinishedForNow(graph, node, 1);
            return 1;
        }
        if (finished)
            flushOutbox();
        if (finished && outbox.empty()) {
            nvx_nodeSetFinishedForNow(graph, node, 1);
            return 1;
        }
        if (!moved && thread && thread->busy()) {
            // The codec is behind: give it the time instead of spinning, and tell stall detection.
            thread->waitForOutput(kWaitMs);
            nvx_nodeReportWaiting(graph, node);
        }
        return 1;
    }
};

int32_t encoderConnect(NVXGraph graph, NVXId port, NVXId peer, NVXList queue, void* user) noexcept
{
    auto* e = static_cast<Encoder*>(user);
    if (port == e->inPort) {
        e->in = queue;
        return 1;
    }
    e->out = queue;
    NVXTable table = streamTableOf(nvx_portGetFormats(graph, peer));
    if (!table) {
        nvx_setLastError(nvx_objectGetContext(graph), "ffmpeg05.encoder: the writer publishes no stream table");
        return 0;
    }
    return e->configure(table) ? 1 : 0;
}

} // namespace

NVXId createEncoder(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    auto* e = newNode<Encoder>(graph, nodeName);
    if (!e)
        return 0;
    e->inPort = nvx_nodeAddPort(graph, e->node, "ffmpeg05.encoder.in", NVX_PORT_IN, NVX_PORT_DATA, nullptr, 1, 1,
                                encoderConnect);
    e->outPort = nvx_nodeAddPort(graph, e->node, "ffmpeg05.encoder.out", NVX_PORT_OUT, NVX_PORT_DATA, nullptr, 1, 1,
                                 encoderConnect);
    return e->inPort && e->outPort ? e->node : 0;
}

} // namespace zvk
