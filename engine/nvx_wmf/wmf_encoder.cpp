// "wmf.encoder": WMV2 video and WMA2 audio in ASF, in one pass or in two passes over two video inputs. In two
// passes it reads video.in to its end first (statistics only, packets dropped) and keeps audio.in and
// video.in.secondpass closed until then, so nothing upstream of them renders or reports progress early.
// wmv2 is single-threaded: where it would bound the encode, segments of whole GOPs are encoded side by side on
// several instances and joined in stream order (SegmentedCodec), in either pass.
#include "engine/ffmpeg_support/codec_thread.h"
#include "engine/ffmpeg_support/encoder_feed.h"
#include "engine/ffmpeg_support/segmented_codec.h"
#include "engine/ffmpeg_support/support.h"

#include "engine/media/media_error.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

namespace zvk {

namespace {

using kestrel::media::AvCodecContextPtr;
using kestrel::media::AvFramePtr;
using kestrel::media::AvPacketPtr;

constexpr double kNever = std::numeric_limits<double>::infinity();
// Frames that may wait for the side-by-side encoders (a 720p frame is 1.4 MB, a segment of 50 of them 66 MiB).
// Fed in stream order, n instances keep about one segment waiting in all, however many there are; the rest
// only rides out the render's unevenness, and every frame of it is held memory. Larger frames keep to the same bytes
// (a 1080p segment is 155 MiB): the encoders then overlap less where they, not the render, are the slower side.
// At 1080p on eight cores a render ran about 15% faster with 120 MiB than with 80, and four instances about 13%
// faster with 160 MiB than with 120, each within 700 MiB in all.
size_t segmentQueueBytes(int instances)
{
    return (instances >= 4 ? size_t(160) : size_t(120)) << 20;
}

struct Input
{
    NVXId port = 0;
    NVXList queue = nullptr;
    bool ended = false;
    EncoderInput feed;
};

struct WmfEncoder
{
    NVXGraph graph = nullptr;
    NVXId node = 0, commandPort = 0;
    Input video, second, audio;

    int64_t bitRate = 0, maxRate = 0, audioBitRateValue = 0;
    int sampleRate = 44100, channels = 2, frameSize = 0;
    std::string path;
    bool configured = false;

    bool started = false;
    bool twoPass = false;
    bool firstPass = false; // reading video.in for the statistics
    std::string stats;      // the first pass's statistics on one encoder
    std::shared_ptr<Doorbell> bell = std::make_shared<Doorbell>();
    std::unique_ptr<ICodecQueue> videoCodec;
    std::unique_ptr<CodecThread> audioCodec;
    int instances = 1;                     // wmv2 instances side by side, decided in the first (or only) pass
    SegmentedCodec* segmented = nullptr;   // videoCodec when instances > 1
    std::vector<std::string> segmentStats; // the first pass's statistics of each instance
    int64_t outputRate = 0;                // the second pass's rate over all instances
    AvCodecContextPtr audioPrepared;       // opened at the properties, handed to its thread when audio flows
    int width = 0, height = 0;
    AVRational rate{25, 1};

    kestrel::media::AvOutputPtr output;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    bool finished = false;

    ~WmfEncoder()
    {
        videoCodec.reset();
        audioCodec.reset();
        if (output)
            nvx_logUnbindObject(output.get());
    }

    NVXContext context() const { return nvx_objectGetContext(graph); }

    bool fail(const std::string& what)
    {
        nvx_setLastError(context(), "wmf.encoder: %s", what.c_str());
        return false;
    }

    Input* inputOf(NVXId port)
    {
        return port == video.port ? &video : port == second.port ? &second : port == audio.port ? &audio : nullptr;
    }

    int32_t properties(NVXTable cmd)
    {
        bitRate = tableInt(cmd, "bitrate", bitRate);
        maxRate = tableInt(cmd, "bitrate.max", maxRate);
        audioBitRateValue = tableInt(cmd, "bitrate.audio", audioBitRateValue);
        sampleRate = static_cast<int>(tableInt(cmd, "samplerate", sampleRate));
        channels = static_cast<int>(tableInt(cmd, "channels", channels));
        if (const char* u = nvx_tableGetString(cmd, "uri"))
            path = pathFromUri(u);
        if (sampleRate <= 0 || channels <= 0 || channels > 2) {
            fail("WMA2 takes 1 or 2 channels at a positive rate");
            return 0;
        }
        // Open the audio codec now: the converter in front needs its frame size.
        if (!openAudio())
            return 0;
        NVXTable need = nvx_newTable(context());
        NVXList formats = nvx_newList(context(), -1);
        const bool ok = need && formats && nvx_tableSetString(need, "mediatype", "audio") &&
                        nvx_tableSetString(need, "format", "fltp") && nvx_tableSetInt(need, "samplerate", sampleRate) &&
                        nvx_tableSetInt(need, "channels", channels) && nvx_tableSetInt(need, "samples", frameSize) &&
                        nvx_listPushBack(formats, need) && nvx_portSetFormats(graph, audio.port, formats);
        nvx_release(need);
        nvx_release(formats);
        configured = ok;
        return ok ? 1 : 0;
    }

    bool openAudio()
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
        if (!codec)
            return fail("no WMA2 encoder");
        AvCodecContextPtr c = kestrel::media::allocCodecContext(codec);
        const int64_t wanted = audioBitRate(audioBitRateValue > 0 ? audioBitRateValue : 128);
        const int64_t low = 16000 * channels, high = 160000 * channels;
        setAudioBasics(c.get(), AV_SAMPLE_FMT_FLTP, sampleRate, channels, std::clamp(wanted, low, high));
        openEncoder(context(), c.get(), codec);
        frameSize = c->frame_size;
        audio.feed.setAudio(AV_SAMPLE_FMT_FLTP, sampleRate, channels, frameSize, false);
        audioPrepared = std::move(c);
        return true;
    }

    // A wmv2 encoder with the node's settings, not opened yet.
    AvCodecContextPtr videoContext(NVXTable first)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
        if (!codec)
            throw std::runtime_error("no WMV2 encoder");
        AvCodecContextPtr c = kestrel::media::allocCodecContext(codec);
        setVideoBasics(c.get(), width, height, AV_PIX_FMT_YUV420P, rate, tableDouble(first, "pixelaspectratio", 1.0));
        setVideoRate(c.get(), bitRate);
        c->gop_size = gopSize();
        // wmv2 stops at quantiser 2 by default, far below the bit rate asked for when still pictures move
        // slowly; quantiser 1 lets it spend the rate (lmin bounds the rate control, qmin the picture).
        c->qmin = 1;
        av_opt_set_int(c->priv_data, "lmin", FF_QP2LAMBDA, 0);
        return c;
    }

    void setVideoRate(AVCodecContext* c, int64_t videoRate) const
    {
        c->bit_rate = videoRate;
        if (maxRate > 0) {
            // wmv2 refuses a maximum rate without a buffer: one second of it.
            c->rc_max_rate = std::max(maxRate, videoRate);
            c->rc_buffer_size = static_cast<int>(std::min<int64_t>(c->rc_max_rate, std::numeric_limits<int>::max()));
        }
    }

    // Opens the encoders of one pass; in pass 2 each one's statistics must outlive it.
    std::vector<AvCodecContextPtr> openVideoContexts(NVXTable first, int pass, const std::vector<std::string*>& statsIn)
    {
        std::vector<AvCodecContextPtr> codecs;
        for (int i = 0; i < instances; ++i)
            codecs.push_back(videoContext(first));
        if (pass == 2) {
            // The rates the second passes accept, shared over them as one encoder would share the stream's.
            std::vector<PassTwoPlan> plans;
            for (size_t i = 0; i < codecs.size(); ++i)
                plans.emplace_back(*statsIn[i], codecs[i].get());
            const std::vector<int64_t> rates =
                passTwoRates(plans, bitRate, maxRate > 0 ? std::max(maxRate, bitRate) : 16 * bitRate);
            double bits = 0, seconds = 0;
            for (size_t i = 0; i < codecs.size(); ++i) {
                setVideoRate(codecs[i].get(), rates[i]);
                if (!plans[i].accepts(rates[i]))
                    throw std::runtime_error("the second pass refuses every bit rate these pictures allow");
                bits += static_cast<double>(rates[i]) * plans[i].seconds();
                seconds += plans[i].seconds();
            }
            outputRate = static_cast<int64_t>(bits / std::max(seconds, 1e-9));
            if (outputRate > bitRate + bitRate / 100)
                nvx_logWrite(context(), NVX_LOG_WARNING,
                             "wmf.encoder: the second pass needs %lld bit/s for these pictures; %lld were asked",
                             static_cast<long long>(outputRate), static_cast<long long>(bitRate));
        }
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
        const std::string none;
        for (size_t i = 0; i < codecs.size(); ++i) {
            setPass(codecs[i].get(), pass, pass == 2 ? *statsIn[i] : none);
            openEncoder(context(), codecs[i].get(), codec);
        }
        return codecs;
    }

    int gopSize() const { return std::max(1, static_cast<int>(2 * rate.num / rate.den)); }

    void openVideo(NVXTable first, bool pass1, bool pass2)
    {
        width = static_cast<int>(tableInt(first, "width", 0));
        height = static_cast<int>(tableInt(first, "height", 0));
        int64_t num = 0, den = 0;
        if (tableFract(first, "framerate", num, den))
            rate = AVRational{static_cast<int>(num), static_cast<int>(den)};
        Input& in = pass2 ? second : video;
        in.feed.setVideo(AV_PIX_FMT_YUV420P, width, height, rate);
        const int pass = pass1 ? 1 : pass2 ? 2 : 0;
        if (!pass2)
            instances = segmentedInstances(width, height);
        if (pass2) {
            if (segmentStats.size() != static_cast<size_t>(instances))
                throw std::runtime_error("the first pass left no statistics for the second");
            int64_t frames = 0;
            for (const std::string& s : segmentStats)
                frames += statsFrameCount(s);
            in.feed.limitFrames(frames);
        }
        std::vector<std::string*> statsIn;
        for (std::string& s : segmentStats)
            statsIn.push_back(&s);
        std::vector<AvCodecContextPtr> codecs = openVideoContexts(first, pass, statsIn);
        if (instances == 1) {
            videoCodec = std::make_unique<CodecThread>(context(), std::move(codecs.front()), pass1, bell);
            segmented = nullptr;
            return;
        }
        auto codec = std::make_unique<SegmentedCodec>(context(), std::move(codecs), gopSize(), pass1, bell,
                                                      segmentQueueBytes(instances), 1);
        segmented = codec.get();
        videoCodec = std::move(codec);
        nvx_logWrite(context(), NVX_LOG_INFO,
                     "wmf.encoder: pass %d on %d wmv2 encoders side by side, %d frames a segment", pass2 ? 2 : 1,
                     instances, gopSize());
    }

    void openOutput()
    {
        AVFormatContext* raw = nullptr;
        const int r = avformat_alloc_output_context2(&raw, nullptr, "asf", path.c_str());
        if (r < 0 || !raw)
            throw std::runtime_error("cannot create an ASF output: " + kestrel::media::avErrorText(r));
        output.reset(raw);
        nvx_logBindObject(context(), raw);
        videoStream = avformat_new_stream(raw, nullptr);
        if (!videoStream || avcodec_parameters_from_context(videoStream->codecpar, videoCodec->codec()) < 0)
            throw std::runtime_error("cannot add the video stream");
        videoStream->time_base = videoCodec->codec()->time_base;
        // The stream's rate, not the first instance's share of it.
        videoStream->codecpar->bit_rate = outputRate > 0 ? outputRate : bitRate;
        videoStream->avg_frame_rate = videoStream->r_frame_rate = rate;
        if (audioCodec) {
            audioStream = avformat_new_stream(raw, nullptr);
            if (!audioStream || avcodec_parameters_from_context(audioStream->codecpar, audioCodec->codec()) < 0)
                throw std::runtime_error("cannot add the audio stream");
            audioStream->time_base = audioCodec->codec()->time_base;
        }
        // Video packets come out a few segments late when segments are encoded side by side: interleave by time
        // however far the sound runs ahead.
        if (segmented)
            raw->max_interleave_delta = 0;
        if (const std::string error = startOutput(raw, path); !error.empty())
            throw std::runtime_error(error);
    }

    bool writePackets(ICodecQueue* codec, AVStream* stream)
    {
        AvPacketPtr packet;
        std::string packetStats;
        while (codec && codec->takePacket(packet, &packetStats)) {
            if (!output || !stream) {
                stats += packetStats; // first pass: only the statistics count
                continue;
            }
            av_packet_rescale_ts(packet.get(), codec->codec()->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int r = av_interleaved_write_frame(output.get(), packet.get());
            if (r < 0)
                return fail("cannot write to " + path + ": " + kestrel::media::avErrorText(r));
        }
        return true;
    }

    // Moves one table of in into its codec; true when something moved.
    bool feed(Input& in, bool isVideo, const WorkBudget& budget)
    {
        auto* t = static_cast<NVXTable>(nvx_listPeekFront(in.queue));
        if (!t || in.ended)
            return false;
        if (isVideo && !videoCodec) {
            if (isEndOfStream(t))
                throw std::runtime_error("the video ended before its first frame");
            openVideo(t, firstPass, twoPass && !firstPass);
            if (!firstPass)
                openOutput();
        }
        ICodecQueue* codec = isVideo ? videoCodec.get() : static_cast<ICodecQueue*>(audioCodec.get());
        if (!codec)
            throw std::runtime_error("sound arrived without its codec");
        switch (in.feed.feed(in.queue, *codec, budget)) {
        case EncoderInput::Step::Idle:
            return false;
        case EncoderInput::Step::Ended:
            in.ended = true;
            codec->finish();
            return true;
        case EncoderInput::Step::Took:
            return true;
        }
        return false;
    }

    double nextTime(const Input& in) const
    {
        if (in.ended || !in.queue)
            return kNever;
        auto* t = static_cast<NVXTable>(nvx_listPeekFront(in.queue));
        if (!t)
            return in.feed.lastTime();
        return isEndOfStream(t) ? -kNever : tableDouble(t, "presentationtime", in.feed.lastTime());
    }

    int32_t work()
    {
        if (finished || !video.queue)
            return 1;
        if (!configured) {
            fail("no properties (\"uri\", bit rates) arrived before the first frame");
            return 0;
        }
        const WorkBudget budget;
        const uint64_t rings = bell->rings();
        if (!started) {
            started = true;
            twoPass = second.queue != nullptr;
            firstPass = twoPass;
            if (!twoPass && audio.queue)
                nvx_portSetDemand(graph, audio.port, 1);
            if (audio.queue && audioPrepared)
                audioCodec = std::make_unique<CodecThread>(context(), std::move(audioPrepared), false, bell);
            if (!audio.queue)
                audio.ended = true;
        }
        for (ICodecQueue* c : {videoCodec.get(), static_cast<ICodecQueue*>(audioCodec.get())}) {
            if (std::string e = c ? c->error() : std::string(); !e.empty()) {
                fail(e);
                return 0;
            }
        }
        bool moved = false;
        if (firstPass) {
            moved = feed(video, true, budget);
            if (!writePackets(videoCodec.get(), nullptr))
                return 0;
            if (video.ended && videoCodec && videoCodec->drained()) {
                // Pass 1 is over: keep its statistics, then let the second pass and the sound flow.
                if (segmented) {
                    segmentStats = segmented->instanceStats();
                    // Instances that took no segment (a show of fewer segments than instances) have no statistics
                    // to open the second pass with; the others keep their segments without them.
                    while (segmentStats.size() > 1 && segmentStats.back().empty())
                        segmentStats.pop_back();
                    instances = static_cast<int>(segmentStats.size());
                } else {
                    segmentStats = {std::move(stats)};
                }
                segmented = nullptr;
                videoCodec.reset();
                firstPass = false;
                nvx_portSetDemand(graph, second.port, 1);
                if (audio.queue)
                    nvx_portSetDemand(graph, audio.port, 1);
                moved = true;
            }
        } else {
            Input& v = twoPass ? second : video;
            // The input furthest behind goes next; when it has nothing yet, wait for it.
            const double tv = nextTime(v), ta = nextTime(audio);
            const bool pickVideo = tv <= ta;
            Input& in = pickVideo ? v : audio;
            if (!in.ended && nvx_listPeekFront(in.queue))
                moved = feed(in, pickVideo, budget);
            if (!writePackets(videoCodec.get(), videoStream) || !writePackets(audioCodec.get(), audioStream))
                return 0;
            const bool videoDone = v.ended && videoCodec && videoCodec->drained();
            const bool audioDone = audio.ended && (!audioCodec || audioCodec->drained());
            if (videoDone && audioDone) {
                const int r = finishOutput(output);
                finished = true;
                nvx_logWrite(context(), NVX_LOG_INFO, "wmf.encoder: %lld frames in pass 1, %lld in the output",
                             static_cast<long long>(twoPass ? video.feed.framesTaken() : 0),
                             static_cast<long long>(v.feed.framesTaken()));
                if (r < 0) {
                    fail("cannot finish " + path + ": " + kestrel::media::avErrorText(r));
                    return 0;
                }
                nvx_nodeSetFinishedForNow(graph, node, 1);
                return 1;
            }
        }
        const bool busy = (videoCodec && videoCodec->busy()) || (audioCodec && audioCodec->busy());
        if (!moved && busy) {
            // Whichever codec moves first ends the wait, and never later than the work call's budget.
            bell->waitPast(rings, budget.remainingMs());
            nvx_nodeReportWaiting(graph, node);
        }
        return 1;
    }
};

int32_t wmfConnect(NVXGraph graph, NVXId port, NVXId, NVXList queue, void* user) noexcept
{
    auto* e = static_cast<WmfEncoder*>(user);
    if (Input* in = e->inputOf(port)) {
        in->queue = queue;
        // Nothing may flow into these before the first pass has ended (and, in one pass, before the first work).
        if (in != &e->video && queue)
            nvx_portSetDemand(graph, port, 0);
    }
    return 1;
}

int32_t wmfCommand(NVXGraph, NVXId, NVXId, NVXTable cmd, void* user) noexcept
{
    auto* e = static_cast<WmfEncoder*>(user);
    try {
        return e->properties(cmd);
    } catch (const std::exception& x) {
        e->fail(x.what());
    } catch (...) {
        e->fail("unknown failure");
    }
    return 0;
}

NVXId createWmfEncoder(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    auto* e = newNode<WmfEncoder>(graph, nodeName);
    if (!e)
        return 0;
    nvx_nodeSetCommandCallback(graph, e->node, wmfCommand);
    NVXContext ctx = nvx_objectGetContext(graph);
    NVXTable yuv = nvx_newTable(ctx);
    NVXList videoFormats = nvx_newList(ctx, -1);
    bool ok = yuv && videoFormats && nvx_tableSetString(yuv, "mediatype", "video") &&
              nvx_tableSetString(yuv, "format", "yuv420p") && nvx_listPushBack(videoFormats, yuv);
    nvx_release(yuv);
    e->commandPort = nvx_nodeAddPort(graph, e->node, "wmf.encoder.command.in", NVX_PORT_IN, NVX_PORT_COMMAND, nullptr,
                                     0, 1, wmfConnect);
    e->video.port = nvx_nodeAddPort(graph, e->node, "wmf.encoder.video.in", NVX_PORT_IN, NVX_PORT_DATA, videoFormats, 1,
                                    1, wmfConnect);
    e->second.port = nvx_nodeAddPort(graph, e->node, "wmf.encoder.video.in.secondpass", NVX_PORT_IN, NVX_PORT_DATA,
                                     videoFormats, 0, 1, wmfConnect);
    e->audio.port =
        nvx_nodeAddPort(graph, e->node, "wmf.encoder.audio.in", NVX_PORT_IN, NVX_PORT_DATA, nullptr, 0, 1, wmfConnect);
    nvx_release(videoFormats);
    ok = ok && e->commandPort && e->video.port && e->second.port && e->audio.port;
    return ok ? e->node : 0;
}

struct LogSinkInstaller
{
    LogSinkInstaller() { installMediaLogSink(); }
} g_logSink;

} // namespace

} // namespace zvk

extern "C" int32_t nvx_moduleInit(NVXContext ctx) noexcept
{
    NVXPlugin plugin = nvx_newPlugin(ctx, "wmf.encoder");
    if (!plugin)
        return 0;
    nvx_pluginSetCreateNodeCallback(plugin, zvk::createWmfEncoder);
    const int32_t added = nvx_addPlugin(ctx, plugin);
    nvx_release(plugin);
    return added;
}
