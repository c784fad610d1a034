// "wmf.encoder": WMV2 video and WMA2 audio in ASF, in one pass or in two passes over two video inputs. In two
// passes it reads video.in to its end first (statistics only, packets dropped) and keeps audio.in and
// video.in.secondpass closed until then, so nothing upstream of them renders or reports progress early.
#include "engine/ffmpeg_support/codec_thread.h"
#include "engine/ffmpeg_support/support.h"

#include "engine/media/media_error.h"

#include <limits>
#include <memory>
#include <string>

namespace zvk {

namespace {

using kestrel::media::AvCodecContextPtr;
using kestrel::media::AvFramePtr;
using kestrel::media::AvPacketPtr;

constexpr int kWaitMs = 20;
constexpr double kNever = std::numeric_limits<double>::infinity();

struct Input
{
    NVXId port = 0;
    NVXList queue = nullptr;
    bool ended = false;
    double lastTime = -kNever;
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
    std::string stats;
    std::unique_ptr<CodecThread> videoCodec, audioCodec;
    AvCodecContextPtr audioPrepared; // opened at the properties, handed to its thread when audio flows
    int width = 0, height = 0;
    AVRational rate{25, 1};
    int64_t samplePts = 0;
    bool videoFinishing = false, audioFinishing = false;

    kestrel::media::AvOutputPtr output;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    bool finished = false;
    int64_t framesPass1 = 0, framesMain = 0;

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
        if (sampleRate <= 0 || channels <= 0 || channels > 2)
            return fail("WMA2 takes 1 or 2 channels at a positive rate") ? 1 : 0;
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
        AvCodecContextPtr c(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!c)
            return fail("no WMA2 encoder");
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = sampleRate;
        av_channel_layout_default(&c->ch_layout, channels);
        c->time_base = AVRational{1, sampleRate};
        const int64_t wanted = audioBitRate(audioBitRateValue > 0 ? audioBitRateValue : 128);
        const int64_t low = 16000 * channels, high = 160000 * channels;
        c->bit_rate = wanted < low ? low : wanted > high ? high : wanted;
        const int r = avcodec_open2(c.get(), codec, nullptr);
        if (r < 0)
            return fail("cannot open wmav2: " + kestrel::media::avErrorText(r));
        frameSize = c->frame_size;
        audioPrepared = std::move(c);
        return true;
    }

    bool openVideo(NVXTable first, bool pass1, bool pass2)
    {
        width = static_cast<int>(tableInt(first, "width", 0));
        height = static_cast<int>(tableInt(first, "height", 0));
        int64_t num = 0, den = 0;
        if (tableFract(first, "framerate", num, den))
            rate = AVRational{static_cast<int>(num), static_cast<int>(den)};
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
        AvCodecContextPtr c(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!c)
            return fail("no WMV2 encoder");
        c->width = width;
        c->height = height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = av_inv_q(rate);
        c->framerate = rate;
        c->bit_rate = bitRate;
        if (maxRate > 0) {
            // wmv2 refuses a maximum rate without a buffer: one second of it.
            c->rc_max_rate = maxRate;
            c->rc_buffer_size = static_cast<int>(std::min<int64_t>(maxRate, std::numeric_limits<int>::max()));
        }
        c->gop_size = std::max(1, static_cast<int>(2 * rate.num / rate.den));
        const double par = tableDouble(first, "pixelaspectratio", 1.0);
        c->sample_aspect_ratio = av_d2q(par > 0 ? par : 1.0, 1000);
        if (pass1)
            c->flags |= AV_CODEC_FLAG_PASS1;
        if (pass2) {
            c->flags |= AV_CODEC_FLAG_PASS2;
            // FFmpeg only reads it and never frees it; the string outlives the codec.
            c->stats_in = stats.data();
        }
        nvx_logBindObject(context(), c.get());
        const int r = avcodec_open2(c.get(), codec, nullptr);
        nvx_logUnbindObject(c.get());
        if (r < 0)
            return fail("cannot open wmv2: " + kestrel::media::avErrorText(r));
        videoCodec = std::make_unique<CodecThread>(context(), std::move(c), pass1);
        return true;
    }

    bool openOutput()
    {
        AVFormatContext* raw = nullptr;
        const int r = avformat_alloc_output_context2(&raw, nullptr, "asf", path.c_str());
        if (r < 0 || !raw)
            return fail("cannot create an ASF output: " + kestrel::media::avErrorText(r));
        output.reset(raw);
        nvx_logBindObject(context(), raw);
        videoStream = avformat_new_stream(raw, nullptr);
        if (!videoStream || avcodec_parameters_from_context(videoStream->codecpar, videoCodec->codec()) < 0)
            return fail("cannot add the video stream");
        videoStream->time_base = videoCodec->codec()->time_base;
        videoStream->avg_frame_rate = videoStream->r_frame_rate = rate;
        if (audioCodec) {
            audioStream = avformat_new_stream(raw, nullptr);
            if (!audioStream || avcodec_parameters_from_context(audioStream->codecpar, audioCodec->codec()) < 0)
                return fail("cannot add the audio stream");
            audioStream->time_base = audioCodec->codec()->time_base;
        }
        const std::string error = startOutput(raw, path);
        return error.empty() || fail(error);
    }

    bool writePackets(CodecThread* codec, AVStream* stream)
    {
        AvPacketPtr packet;
        while (codec && codec->takePacket(packet)) {
            if (!output || !stream)
                continue; // first pass: only the statistics count
            av_packet_rescale_ts(packet.get(), codec->codec()->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int r = av_interleaved_write_frame(output.get(), packet.get());
            if (r < 0)
                return fail("cannot write to " + path + ": " + kestrel::media::avErrorText(r));
        }
        return true;
    }

    AvFramePtr videoFrame(NVXTable t)
    {
        const AVPixelFormat f = pixelFormatOf(nvx_tableGetString(t, "format"));
        const int w = static_cast<int>(tableInt(t, "width", 0)), h = static_cast<int>(tableInt(t, "height", 0));
        if (f != AV_PIX_FMT_YUV420P || w != width || h != height) {
            fail("a frame is not yuv420p at " + std::to_string(width) + "x" + std::to_string(height));
            return nullptr;
        }
        AvFramePtr frame = encoderVideoFrame(t, f, w, h, rate);
        if (!frame)
            fail("a frame's planes are missing or too small");
        return frame;
    }

    AvFramePtr audioFrame(NVXTable t)
    {
        if (sampleFormatOf(nvx_tableGetString(t, "format")) != AV_SAMPLE_FMT_FLTP ||
            tableInt(t, "samplerate", 0) != sampleRate || tableInt(t, "channels", 0) != channels) {
            fail("an audio block is not fltp at the encoder's rate and channels");
            return nullptr;
        }
        AvFramePtr frame = audioFrameFromTable(t, AV_SAMPLE_FMT_FLTP, sampleRate, channels);
        if (!frame || frame->nb_samples > frameSize) {
            fail("an audio block is missing its samples or longer than the encoder's frame");
            return nullptr;
        }
        if (frame->nb_samples < frameSize) {
            frame = padAudioFrame(*frame, AV_SAMPLE_FMT_FLTP, sampleRate, channels, frameSize);
            if (!frame) {
                fail("out of memory");
                return nullptr;
            }
        }
        frame->pts = samplePts;
        samplePts += frame->nb_samples;
        return frame;
    }

    // Moves one table of in into the codec; true when something moved.
    bool feed(Input& in, bool isVideo, bool& ok)
    {
        auto* t = static_cast<NVXTable>(nvx_listPeekFront(in.queue));
        if (!t || in.ended)
            return false;
        if (isEndOfStream(t)) {
            nvx_release(nvx_listPopFront(in.queue));
            in.ended = true;
            if (isVideo) {
                if (!videoCodec) {
                    ok = fail("the video ended before its first frame");
                    return true;
                }
                videoCodec->finish();
                videoFinishing = true;
            } else if (audioCodec) {
                audioCodec->finish();
                audioFinishing = true;
            }
            return true;
        }
        if (isVideo && !videoCodec) {
            if (!openVideo(t, firstPass, twoPass && !firstPass) || (!firstPass && !openOutput())) {
                ok = false;
                return true;
            }
        }
        AvFramePtr frame = isVideo ? videoFrame(t) : audioFrame(t);
        if (!frame) {
            ok = false;
            return true;
        }
        CodecThread* codec = isVideo ? videoCodec.get() : audioCodec.get();
        if (!codec->submit(frame) && !(codec->waitForRoom(kWaitMs) && codec->submit(frame)))
            return false;
        in.lastTime = tableDouble(t, "presentationtime", in.lastTime);
        nvx_release(nvx_listPopFront(in.queue));
        if (isVideo)
            ++(firstPass ? framesPass1 : framesMain);
        return true;
    }

    double nextTime(const Input& in) const
    {
        if (in.ended || !in.queue)
            return kNever;
        auto* t = static_cast<NVXTable>(nvx_listPeekFront(in.queue));
        if (!t)
            return in.lastTime;
        return isEndOfStream(t) ? -kNever : tableDouble(t, "presentationtime", in.lastTime);
    }

    int32_t work()
    {
        if (finished || !video.queue)
            return 1;
        if (!configured)
            return fail("no properties (\"uri\", bit rates) arrived before the first frame") ? 1 : 0;
        if (!started) {
            started = true;
            twoPass = second.queue != nullptr;
            firstPass = twoPass;
            if (!twoPass && audio.queue)
                nvx_portSetDemand(graph, audio.port, 1);
            if (audio.queue && audioPrepared)
                audioCodec = std::make_unique<CodecThread>(context(), std::move(audioPrepared), false);
            if (!audio.queue)
                audio.ended = true;
        }
        for (CodecThread* c : {videoCodec.get(), audioCodec.get()})
            if (c)
                if (std::string e = c->error(); !e.empty())
                    return fail(e) ? 1 : 0;
        bool ok = true;
        bool moved = false;
        if (firstPass) {
            moved = feed(video, true, ok);
            if (ok && !writePackets(videoCodec.get(), nullptr))
                return 0;
            if (ok && video.ended && videoCodec && videoCodec->drained()) {
                // Pass 1 is over: keep its statistics, then let the second pass and the sound flow.
                stats = videoCodec->stats();
                videoCodec.reset();
                videoFinishing = false;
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
                moved = feed(in, pickVideo, ok);
            if (ok && !writePackets(videoCodec.get(), videoStream))
                return 0;
            if (ok && !writePackets(audioCodec.get(), audioStream))
                return 0;
            const bool videoDone = v.ended && videoCodec && videoCodec->drained();
            const bool audioDone = audio.ended && (!audioCodec || audioCodec->drained());
            if (ok && videoDone && audioDone) {
                const int r = finishOutput(output);
                finished = true;
                nvx_logWrite(context(), NVX_LOG_INFO, "wmf.encoder: %lld frames in pass 1, %lld in the output",
                             static_cast<long long>(framesPass1), static_cast<long long>(framesMain));
                if (r < 0)
                    return fail("cannot finish " + path + ": " + kestrel::media::avErrorText(r)) ? 1 : 0;
                nvx_nodeSetFinishedForNow(graph, node, 1);
                return 1;
            }
        }
        if (!ok)
            return 0;
        const bool busy = (videoCodec && videoCodec->busy()) || (audioCodec && audioCodec->busy());
        if (!moved && busy) {
            (videoCodec ? videoCodec : audioCodec)->waitForOutput(kWaitMs);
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
        if (in != &e->video)
            nvx_portSetDemand(graph, port, 0);
    }
    return 1;
}

int32_t wmfCommand(NVXGraph, NVXId, NVXId, NVXTable cmd, void* user) noexcept
{
    try {
        return static_cast<WmfEncoder*>(user)->properties(cmd);
    } catch (...) {
        return 0;
    }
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
