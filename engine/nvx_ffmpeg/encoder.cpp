// "ffmpeg05.encoder": configured by the stream table its output peer publishes (2.7); the codec runs on a thread
// of its own behind a FIFO of 3 frames. Emits a stream header, then packets, then the end of stream.
#include "engine/ffmpeg_support/codec_thread.h"
#include "engine/ffmpeg_support/encoder_feed.h"
#include "engine/ffmpeg_support/packets.h"
#include "engine/ffmpeg_support/support.h"
#include "engine/nvx_ffmpeg/nodes.h"

#include "engine/media/file_reference.h"
#include "engine/media/media_error.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

extern "C" {
#include <libavutil/opt.h>
}

namespace zvk {

namespace {

using kestrel::media::AvCodecContextPtr;
using kestrel::media::AvFramePtr;
using kestrel::media::AvPacketPtr;

constexpr size_t kMaxOutbox = 4; // packets made but not yet taken downstream before we stop taking frames

struct Encoder
{
    NVXGraph graph = nullptr;
    NVXId node = 0, inPort = 0, outPort = 0;
    NVXList in = nullptr, out = nullptr;
    NVXTable stream = nullptr; // the stream table (owned)
    const AVCodec* codec = nullptr;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    int pass = 0;
    std::string statsPath;
    std::string statsIn;    // second pass: the first pass's statistics
    std::ofstream statsOut; // first pass: appended after every packet

    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    AVRational rate{25, 1};
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    int sampleRate = 0, channels = 0, frameSize = 0;

    std::shared_ptr<Doorbell> bell = std::make_shared<Doorbell>();
    std::unique_ptr<CodecThread> thread;
    EncoderInput input;
    std::deque<NVXTable> outbox;
    bool inputEnded = false;
    bool finished = false;

    ~Encoder()
    {
        thread.reset();
        // libx264 keeps its statistics in a working copy that it renames only when the pass completes: a pass
        // that failed or was aborted leaves the copy behind.
        if (pass == 1 && !statsPath.empty() && codec && std::strcmp(codec->name, "libx264") == 0)
            std::remove((statsPath + ".temp").c_str());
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
        pass = static_cast<int>(tableInt(table, "twopass.pass", 0));
        if (const char* log = nvx_tableGetString(table, "twopass.loguri"))
            statsPath = pathFromUri(log);
        NVXTable need = nvx_newTable(context());
        bool ok = need != nullptr && stream != nullptr;
        if (type == AVMEDIA_TYPE_VIDEO) {
            pixelFormat = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
            width = static_cast<int>(tableInt(table, "width", 0));
            height = static_cast<int>(tableInt(table, "height", 0));
            int64_t num = 25, den = 1;
            if (tableFract(table, "framerate", num, den))
                rate = AVRational{static_cast<int>(num), static_cast<int>(den)};
            if (width <= 0 || height <= 0)
                ok = fail("the stream table names no picture size");
            input.setVideo(pixelFormat, width, height, rate);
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
                input.setAudio(sampleFormat, sampleRate, channels, frameSize,
                               codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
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
        int64_t pn = 0, pd = 0;
        const double par = tableFract(stream, "pixelaspectratio", pn, pd)
                               ? static_cast<double>(pn) / static_cast<double>(pd)
                               : tableDouble(stream, "pixelaspectratio", 1.0);
        setVideoBasics(c, width, height, pixelFormat, rate, par);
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
        // FFmpeg's MPEG encoders stop at quantiser 2 by default: slowly moving still pictures then come out at
        // a fraction of the bit rate asked for. Quantiser 1 lets them spend it. Both bounds count: the rate
        // control reads lmin, the picture's quantiser is clipped to qmin.
        if (codec->id == AV_CODEC_ID_MPEG1VIDEO || codec->id == AV_CODEC_ID_MPEG2VIDEO ||
            codec->id == AV_CODEC_ID_MPEG4) {
            c->qmin = 1;
            av_opt_set_int(c->priv_data, "lmin", FF_QP2LAMBDA, 0);
        }
    }

    // Blu-ray's H.264: High profile at level 4.1 with HRD signalling and at most 25 frames between keyframes.
    // The two-pass statistics go without mb-tree, which would leave a further file beside them.
    void applyX264Settings(AVCodecContext* c) const
    {
        c->profile = FF_PROFILE_H264_HIGH;
        c->level = 41;
        if (c->gop_size <= 0 || c->gop_size > 25)
            c->gop_size = 25;
        av_opt_set(c->priv_data, "profile", "high", 0);
        std::string params = "bluray-compat=1:nal-hrd=vbr";
        if (pass > 0)
            params += ":mbtree=0";
        av_opt_set(c->priv_data, "x264-params", params.c_str(), 0);
    }

    // The second pass's rate control refuses a rate it cannot plan the first pass's frames at, and libavcodec then
    // corrupts the heap: such a stream gets the lowest rate it accepts, up to the maximum rate; none, and the
    // encode fails here.
    void keepToAcceptedRate(AVCodecContext* c)
    {
        const PassTwoPlan plan(statsIn, c);
        if (plan.accepts(c->bit_rate))
            return;
        const int64_t cap = c->rc_max_rate > 0 ? c->rc_max_rate : 16 * std::max<int64_t>(c->bit_rate, 1);
        const int64_t lowest = plan.lowestRate(cap);
        if (lowest <= 0)
            throw std::runtime_error("the second pass needs more than " + std::to_string(cap) +
                                     " bit/s for these pictures");
        nvx_logWrite(context(), NVX_LOG_WARNING,
                     "ffmpeg05.encoder: the second pass needs %lld bit/s for these pictures; %lld were asked",
                     static_cast<long long>(lowest), static_cast<long long>(c->bit_rate));
        c->bit_rate = lowest;
        c->rc_min_rate = std::min(c->rc_min_rate, lowest);
    }

    bool openCodec(NVXTable first)
    {
        AvCodecContextPtr c = kestrel::media::allocCodecContext(codec);
        if (type == AVMEDIA_TYPE_VIDEO)
            applyVideoSettings(c.get(), first);
        else
            setAudioBasics(c.get(), sampleFormat, sampleRate, channels, audioBitRate(tableInt(stream, "bitrate", 0)));
        if (pass == 2) {
            statsIn = readStats(statsPath);
            if (type == AVMEDIA_TYPE_VIDEO)
                input.limitFrames(statsFrameCount(statsIn));
        }
        if (pass == 2 && (codec->id == AV_CODEC_ID_MPEG1VIDEO || codec->id == AV_CODEC_ID_MPEG2VIDEO ||
                          codec->id == AV_CODEC_ID_MPEG4))
            keepToAcceptedRate(c.get());
        setPass(c.get(), pass, statsIn);
        if (std::strcmp(codec->name, "libx264") == 0)
            applyX264Settings(c.get());
        if (std::strcmp(codec->name, "libx264") == 0 && pass > 0 && !statsPath.empty()) {
            // The library writes its statistics under this name and renames it after the pass; made here first,
            // it keeps our mode.
            if (pass == 1)
                kestrel::media::prepareWrittenFile(statsPath + ".temp", kestrel::media::kWorkFileMode);
            av_opt_set(c->priv_data, "stats", statsPath.c_str(), 0);
        }
        openEncoder(context(), c.get(), codec);
        if (pass == 1 && !statsPath.empty() && std::strcmp(codec->name, "libx264") != 0) {
            if (!kestrel::media::prepareWrittenFile(statsPath, kestrel::media::kWorkFileMode))
                return fail("cannot create the statistics file " + statsPath);
            statsOut.open(statsPath, std::ios::binary | std::ios::trunc);
            if (!statsOut)
                return fail("cannot create the statistics file " + statsPath);
        }
        thread = std::make_unique<CodecThread>(context(), std::move(c), pass == 1, bell);
        NVXTable header = newStreamHeader(context(), thread->codec());
        if (!header)
            return fail("out of memory");
        if (pass)
            nvx_tableSetInt(header, "twopass.pass", pass);
        outbox.push_back(header);
        return true;
    }

    // Wraps the packets the codec made, and appends their statistics in the first pass.
    bool collect()
    {
        AvPacketPtr packet;
        std::string stats;
        while (thread && outbox.size() < kMaxOutbox && thread->takePacket(packet, &stats)) {
            if (statsOut.is_open() && !stats.empty()) {
                statsOut << stats;
                statsOut.flush();
                if (!statsOut)
                    return fail("cannot write the statistics file " + statsPath);
            }
            NVXTable t = newPacketTable(context(), std::move(packet), thread->codec()->time_base);
            if (!t)
                return fail("out of memory for a packet's table");
            outbox.push_back(t);
        }
        return true;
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

    bool closeStats()
    {
        if (!statsOut.is_open())
            return true;
        statsOut.close();
        return !statsOut.fail() || fail("cannot write the statistics file " + statsPath);
    }

    int32_t work()
    {
        if (!in || !out || !stream)
            return 1;
        const WorkBudget budget;
        const uint64_t rings = bell->rings();
        if (thread) {
            if (std::string e = thread->error(); !e.empty()) {
                fail(e);
                return 0;
            }
        }
        bool moved = flushOutbox();
        if (!collect())
            return 0;
        moved = flushOutbox() || moved;
        if (!inputEnded && outbox.size() < kMaxOutbox) {
            auto* t = static_cast<NVXTable>(nvx_listPeekFront(in));
            if (t && !thread && !openCodec(isEndOfStream(t) ? nullptr : t))
                return 0;
            switch (thread ? input.feed(in, *thread, budget) : EncoderInput::Step::Idle) {
            case EncoderInput::Step::Ended:
                inputEnded = true;
                thread->finish();
                moved = true;
                break;
            case EncoderInput::Step::Took:
                moved = true;
                break;
            case EncoderInput::Step::Idle:
                break;
            }
        }
        if (inputEnded && thread && thread->drained() && outbox.empty() && !finished) {
            if (!closeStats())
                return 0;
            NVXTable eos = newEndOfStream(context(), type == AVMEDIA_TYPE_VIDEO ? "video" : "audio");
            if (!eos) {
                fail("out of memory");
                return 0;
            }
            outbox.push_back(eos);
            finished = true;
        }
        if (finished)
            flushOutbox();
        if (finished && outbox.empty()) {
            nvx_nodeSetFinishedForNow(graph, node, 1);
            return 1;
        }
        if (!moved && thread && thread->busy()) {
            // The codec is behind: give it what is left of the budget instead of spinning, and tell stall
            // detection.
            bell->waitPast(rings, budget.remainingMs());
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
    if (!queue)
        return 1; // the connection was taken back
    NVXTable table = streamTableOf(nvx_portGetFormats(graph, peer));
    if (!table) {
        e->out = nullptr;
        e->fail("the writer publishes no stream table");
        return 0;
    }
    try {
        if (e->configure(table))
            return 1;
    } catch (const std::exception& x) {
        e->fail(x.what());
    }
    e->out = nullptr;
    return 0;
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
