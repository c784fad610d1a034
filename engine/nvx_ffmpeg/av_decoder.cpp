// "zvk.avdecoder": the frame grabber's decoder. The read command ("uri", "wantvideo", "wantaudio") opens the file
// and makes the ports "zvk.avdecoder.video.0" and "zvk.avdecoder.audio.0"; pictures go out in the decoder's pixel
// format, turned as they are displayed, with absolute times; the node command "skiptotime" seeks.
#include "engine/ffmpeg_support/support.h"
#include "engine/nvx_ffmpeg/nodes.h"

#include "engine/media/bgra_frame.h"
#include "engine/media/colour.h"
#include "engine/media/file_reference.h"
#include "engine/media/media_decoder.h"
#include "engine/media/media_error.h"
#include "engine/media/scaler.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace zvk {

namespace {

constexpr int kAudioBlock = 1024;       // frames per audio table
// A skip must not lose the very picture it aims at: for t = 1.041667 a file may store 1.041, and
// the limit of 1.040667 still lets that picture through.
constexpr double kSkipSlack = 0.001;    // timestamps in files are commonly rounded to 1 ms
// No time is less than minus infinity, so nothing is dropped until the first skiptotime sets a
// limit.
constexpr double kNever = -std::numeric_limits<double>::infinity();

// Formats whose planes turn as they are (chroma subsampled alike both ways, 8 bits).
bool turnsPlaneByPlane(AVPixelFormat f)
{
    switch (f) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_GRAY8:
        return true;
    // 4:2:2, for instance, has chroma of half width and full height. After a quarter turn it would
    // be full width and half height, which the same format cannot describe.
    default:
        return false;
    }
}

// One output's state. At most one table is made ahead and waits in pending until the queue accepts
// it; ended then stops further decoding until a skip clears it.
struct Output
{
    NVXId port = 0;
    NVXList queue = nullptr;
    NVXTable pending = nullptr; // made, not yet taken downstream (owned)
    bool ended = false;         // end of stream sent
    double dropBefore = kNever; // skiptotime: absolute time
};

struct AvDecoder
{
    NVXGraph graph = nullptr;
    NVXId node = 0, commandPort = 0;
    Output video, audio;
    std::unique_ptr<kestrel::media::CVideoDecoder> videoDecoder;
    std::unique_ptr<kestrel::media::CAudioDecoder> audioDecoder;
    kestrel::media::CScaler scaler; // pictures that cannot be turned plane by plane
    kestrel::media::CFramePool pool{2};
    std::string path;

    // Only the pending tables are released here. The queues come from the connect callback and are
    // merely remembered.
    ~AvDecoder()
    {
        nvx_release(video.pending);
        nvx_release(audio.pending);
    }

    NVXContext context() const { return nvx_objectGetContext(graph); }

    bool fail(const std::string& what)
    {
        nvx_setLastError(context(), "zvk.avdecoder: %s", what.c_str());
        return false;
    }

    // Null for a port that is neither output, which the connect callback in addOutput relies on to
    // ignore it.
    Output* outputOf(NVXId port) { return port == video.port ? &video : port == audio.port ? &audio : nullptr; }

    int32_t command(NVXTable cmd)
    {
        const char* name = nvx_tableGetString(cmd, "command");
        // A skip is accepted before a file is open as well: it then only sets the limits, which
        // the first tables made later are checked against. Every other command name, or none, is
        // treated as the read command.
        if (name && std::strcmp(name, "skiptotime") == 0) {
            skipTo(tableDouble(cmd, "presentationtime", 0.0));
            return 1;
        }
        // The ports and decoders are made once per node, so a second read is refused rather than
        // replacing them under connected queues.
        if (videoDecoder || audioDecoder) {
            fail("the file is open already");
            return 0;
        }
        const char* uri = nvx_tableGetString(cmd, "uri");
        path = uri ? kestrel::media::resolveFileReference(uri) : std::string();
        if (path.empty()) {
            fail("the read command names no file");
            return 0;
        }
        const bool wantVideo = tableDouble(cmd, "wantvideo", 1.0) != 0.0;
        const bool wantAudio = tableDouble(cmd, "wantaudio", 0.0) != 0.0;
        if (wantVideo)
            videoDecoder = openIfPresent<kestrel::media::CVideoDecoder>(path, 2);
        // Video is opened first because its origin is handed to the audio decoder. With no video
        // there is no such time, and NaN is passed in its place.
        if (wantAudio)
            audioDecoder = openIfPresent<kestrel::media::CAudioDecoder>(
                path, videoDecoder ? videoDecoder->origin() : std::numeric_limits<double>::quiet_NaN());
        // A port exists only for a stream that was found. A file without sound therefore still
        // opens when sound was wanted, just without the audio port.
        if (videoDecoder && !(video.port = addOutput("zvk.avdecoder.video.0")))
            return 0;
        if (audioDecoder && !(audio.port = addOutput("zvk.avdecoder.audio.0")))
            return 0;
        return 1;
    }

    // The decoder for the file's stream of that kind; none when the file has no such stream.
    template <class Decoder, class... Args> std::unique_ptr<Decoder> openIfPresent(const std::string& file, Args... args)
    {
        try {
            return std::make_unique<Decoder>(file, args...);
        } catch (const kestrel::media::CMediaError& e) {
            // Only a missing stream counts as "none". Other failures, such as an unreadable file,
            // travel on to decoderCommand, which records their text and returns 0.
            if (e.avError() == AVERROR_STREAM_NOT_FOUND)
                return nullptr;
            throw;
        }
    }

    NVXId addOutput(const char* name)
    {
        return nvx_nodeAddPort(graph, node, name, NVX_PORT_OUT, NVX_PORT_DATA, nullptr, 0, 1,
                               [](NVXGraph, NVXId port, NVXId, NVXList queue, void* user) noexcept -> int32_t {
                                   // The queue is stored as given; while it is null, serve() makes
                                   // nothing for this output and work() counts it as done.
                                   if (Output* o = static_cast<AvDecoder*>(user)->outputOf(port))
                                       o->queue = queue;
                                   return 1;
                               });
    }

    // Forgets what was made, seeks back to the key frame before t and drops what starts before t (absolute).
    void skipTo(double t)
    {
        // Both outputs are reset even if only one has a decoder. A table left pending would
        // otherwise go out after the skip with a time from before it.
        for (Output* o : {&video, &audio}) {
            nvx_release(o->pending);
            o->pending = nullptr;
            o->ended = false;
            o->dropBefore = t - kSkipSlack;
        }
        // work() may already have reported the node finished at the end of the file; that is taken
        // back so that it can deliver again.
        nvx_nodeSetFinishedForNow(graph, node, 0);
        // Decoders seek in time counted from their origin, while t is absolute: with an origin of
        // 2.0, t = 10.0 seeks to 8.0. A target before the origin becomes 0.
        if (videoDecoder)
            videoDecoder->seek(std::max(0.0, t - videoDecoder->origin()));
        if (audioDecoder)
            audioDecoder->seek(std::max(0.0, t - audioDecoder->origin()));
    }

    static const char* colorSpaceName(AVColorSpace space)
    {
        switch (space) {
        case AVCOL_SPC_BT709:
            return "bt709";
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return "bt601";
        // An unknown matrix gets no name instead of a guess, and videoTable then leaves the entry
        // out. ffmpeg05.encoder chooses by picture size when its first table has no "colorspace".
        default:
            return nullptr;
        }
    }

    // The next picture as a table, or the end of stream.
    NVXTable nextVideo()
    {
        // Pictures between the key frame and the target still have to be decoded. With a key frame
        // at 9.2, 25 pictures a second and a skip to 10.0, the 20 pictures from 9.2 to 9.96 are
        // thrown away and 10.0 is returned.
        for (;;) {
            double mediaTime = 0.0;
            const AVFrame* raw = videoDecoder->nextRaw(&mediaTime);
            if (!raw)
                return newEndOfStream(context(), "video");
            const double time = mediaTime + videoDecoder->origin();
            if (time < video.dropBefore)
                continue;
            NVXTable t = videoTable(raw);
            if (!t)
                throw std::runtime_error("out of memory for a picture's table");
            // A rate of 25/1 gives a duration of 0.04 s. An unknown rate has no usable inverse, so
            // the entry is left out.
            const AVRational rate = videoDecoder->frameRate();
            const bool ok =
                nvx_tableSetDouble(t, "presentationtime", time) &&
                nvx_tableSetDouble(t, "pixelaspectratio", videoDecoder->pixelAspect()) &&
                nvx_tableSetInt(t, "keyframe", raw->key_frame ? 1 : 0) &&
                (rate.num <= 0 || nvx_tableSetDouble(t, "duration", av_q2d(av_inv_q(rate))));
            if (!ok) {
                nvx_release(t);
                throw std::runtime_error("out of memory for a picture's table");
            }
            return t;
        }
    }

    NVXTable videoTable(const AVFrame* raw)
    {
        const int orientation = videoDecoder->orientation();
        auto format = static_cast<AVPixelFormat>(raw->format);
        uint8_t* planes[4];
        int strides[4];
        // Applies to mirrored and half-turned pictures too, not just quarter turns. The table then
        // says BGRA, so the pixel format sent out can differ from the decoder's.
        if (orientation != 1 && !turnsPlaneByPlane(format)) {
            // Turned through BGRA: the chroma of this format would not survive a quarter turn.
            kestrel::media::CBgraFrame picture = pool.acquire(raw->width, raw->height);
            scaler.toBgra(raw, picture, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT);
            const kestrel::media::CBgraFrame turned = kestrel::media::orientFrame(picture, orientation, &pool);
            NVXTable t = newVideoTable(context(), nullptr, AV_PIX_FMT_BGRA, turned.width(), turned.height(), planes,
                                       strides);
            // Copied as a plane of 4 bytes a pixel, since the two strides need not agree. A null
            // table goes back to nextVideo, which throws.
            if (t)
                av_image_copy_plane(planes[0], strides[0], turned.data(), turned.stride(), turned.width() * 4,
                                    turned.height());
            return t;
        }
        // Orientations from 5 up include a quarter turn, so the sides change places: 1920x1080
        // goes out as 1080x1920.
        const bool swap = orientation >= 5;
        const int width = swap ? raw->height : raw->width, height = swap ? raw->width : raw->height;
        NVXTable t = newVideoTable(context(), nullptr, format, width, height, planes, strides);
        if (!t)
            return nullptr;
        if (orientation == 1) {
            av_image_copy(planes, strides, const_cast<const uint8_t**>(raw->data), raw->linesize, format, width,
                          height);
        } else {
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
            for (int i = 0; i < av_pix_fmt_count_planes(format); ++i) {
                // Negating before and after the shift rounds up, as odd sizes need: a luma width
                // of 5 with chroma halved gives 3, where a plain shift would give 2 and lose the
                // last column. These are the sizes before turning.
                const int w = i ? -((-raw->width) >> desc->log2_chroma_w) : raw->width;
                const int h = i ? -((-raw->height) >> desc->log2_chroma_h) : raw->height;
                kestrel::media::orientPlane(raw->data[i], raw->linesize[i], w, h, 1, planes[i], strides[i],
                                            orientation);
            }
        }
        const char* space = colorSpaceName(raw->colorspace);
        // The YUVJ formats mean full range by themselves, whatever the frame's flag says. If
        // neither format nor flag tells, the entry is omitted.
        const char* range = raw->color_range == AVCOL_RANGE_JPEG ||
                                    kestrel::media::withoutJpegRange(format) != format
                                ? "full"
                            : raw->color_range == AVCOL_RANGE_MPEG ? "limited"
                                                                   : nullptr;
        const bool ok = (!space || nvx_tableSetString(t, "colorspace", space)) &&
                        (!range || nvx_tableSetString(t, "colorrange", range));
        if (!ok) {
            nvx_release(t);
            return nullptr;
        }
        return t;
    }

    // The next block of sound as interleaved float, or the end of stream.
    NVXTable nextAudio()
    {
        const int channels = audioDecoder->channels();
        for (;;) {
            // Read before read() moves the position on, so it is the time of the block's first
            // frame.
            const double start = audioDecoder->position() + audioDecoder->origin();
            NVXData data = nvx_newData(context(), sizeof(float) * kAudioBlock * static_cast<size_t>(channels));
            if (!data)
                throw std::runtime_error("out of memory for a sound block");
            const int frames =
                audioDecoder->read(reinterpret_cast<float*>(nvx_dataGetPointer(data)), kAudioBlock);
            if (frames <= 0) {
                nvx_release(data);
                return newEndOfStream(context(), "audio");
            }
            // Sound is dropped by a block's end, not its start, and never cut. At 48000 Hz a full
            // block lasts about 21.3 ms: with a limit of 1.0, one starting at 0.990 ends at 1.011
            // and is kept whole.
            if (start + static_cast<double>(frames) / audioDecoder->sampleRate() <= audio.dropBefore) {
                nvx_release(data);
                continue;
            }
            // The buffer always has room for kAudioBlock frames, but the last block may hold
            // fewer; "samples" gives the valid count.
            NVXTable t = nvx_newTable(context());
            const bool ok = t && nvx_tableSetString(t, "mediatype", "audio") &&
                            nvx_tableSetString(t, "format", "flt") &&
                            nvx_tableSetInt(t, "samplerate", audioDecoder->sampleRate()) &&
                            nvx_tableSetInt(t, "channels", channels) && nvx_tableSetInt(t, "samples", frames) &&
                            nvx_tableSetData(t, "data", data) && nvx_tableSetDouble(t, "presentationtime", start);
            // Our own reference goes whether or not the table was completed; a failed table is
            // released separately below.
            nvx_release(data);
            if (!ok) {
                nvx_release(t);
                throw std::runtime_error("out of memory for a sound block");
            }
            return t;
        }
    }

    // Hands the pending table on, making the next one when the queue took it.
    void serve(Output& o, bool isVideo)
    {
        // An unconnected output is not decoded at all, so it cannot hold up the other one.
        if (!o.queue || o.ended)
            return;
        if (!o.pending)
            o.pending = isVideo ? nextVideo() : nextAudio();
        // When the queue refuses the table it stays pending, and the next call offers the same one
        // again, so nothing is lost or decoded twice. The end-of-stream check has to come before
        // the release.
        if (o.pending && nvx_listPushBack(o.queue, o.pending)) {
            o.ended = isEndOfStream(o.pending);
            nvx_release(o.pending);
            o.pending = nullptr;
        }
    }

    int32_t work()
    {
        // Each call delivers at most one table per output, which keeps picture and sound advancing
        // side by side.
        if (videoDecoder)
            serve(video, true);
        if (audioDecoder)
            serve(audio, false);
        // A missing stream or an unconnected port counts as done; otherwise a file played for its
        // pictures alone would never finish.
        const bool videoDone = !videoDecoder || !video.queue || video.ended;
        const bool audioDone = !audioDecoder || !audio.queue || audio.ended;
        if (videoDone && audioDone)
            nvx_nodeSetFinishedForNow(graph, node, 1);
        return 1;
    }
};

int32_t decoderCommand(NVXGraph, NVXId, NVXId, NVXTable cmd, void* user) noexcept
{
    auto* d = static_cast<AvDecoder*>(user);
    // The callback is noexcept, so an exception leaving it would end the process. Failures become
    // the context's last error and a result of 0.
    try {
        return d->command(cmd);
    } catch (const std::exception& e) {
        d->fail(e.what());
    } catch (...) {
        d->fail("unknown failure");
    }
    return 0;
}

} // namespace

NVXId createAvDecoder(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    auto* d = newNode<AvDecoder>(graph, nodeName);
    if (!d)
        return 0;
    nvx_nodeSetCommandCallback(graph, d->node, decoderCommand);
    // Only the command port exists from the start; the output ports appear once a read command has
    // opened the file, so connections to them must wait for it.
    d->commandPort = nvx_nodeAddPort(graph, d->node, "zvk.avdecoder.commandin", NVX_PORT_IN, NVX_PORT_COMMAND,
                                     nullptr, 0, 1, nullptr);
    return d->commandPort ? d->node : 0;
}

} // namespace zvk
