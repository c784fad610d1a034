#include "engine/kestrel/media_info.h"

#include "engine/kestrel/engine_error.h"
#include "engine/kestrel/kestrel_log.h"
#include "engine/kestrel/ref_object.h"
#include "engine/kestrel/xml_text.h"
#include "engine/media/file_reference.h"
#include "engine/media/input_watch.h"
#include "engine/media/media_decoder.h"
#include "engine/media/media_error.h"
#include "engine/media/wav_length.h"

#include <FreeImage.h>
#include <charconv>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace kestrel::engine {
namespace {

// The decoder node that reads every file, and the module holding it. The name must not contain "ffmpeg": the
// program's frame grabber reopens such decoders on every seek.
constexpr const char* kDecoderName = "zvk.avdecoder";
constexpr const char* kDecoderModule = "zvk_ffmpeg05.dll";
constexpr int kMaxPictureSide = 16384;
// After a scan of the packets ran out of time, what is left of the probe (the first picture) gets this long.
constexpr std::chrono::seconds kAfterScanLimit{5};

// ---- the record of probed files ------------------------------------------------------------------------------

struct ProbeRecord
{
    std::string uri, videoDecoder, audioDecoder, result;
};

struct ProbeStore
{
    static constexpr size_t kLimit = 200;
    std::mutex mutex;
    std::deque<ProbeRecord> records;
};

ProbeStore& probeStore()
{
    static ProbeStore* store = new ProbeStore; // answers the program's last-resort handler at exit
    return *store;
}

void remember(ProbeRecord record) noexcept
{
    try {
        ProbeStore& store = probeStore();
        std::lock_guard lock(store.mutex);
        store.records.push_back(std::move(record));
        if (store.records.size() > ProbeStore::kLimit)
            store.records.pop_front();
    } catch (...) {
    }
}

// ---- probing -------------------------------------------------------------------------------------------------

// Cover art in a music file is a video stream too; it is not the file's video.
int findStream(const AVFormatContext* format, AVMediaType type)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == type && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

media::AvInputPtr openProbe(const std::string& path, media::CInputWatch::Plan plan)
{
    AVFormatContext* raw = nullptr;
    const int result = media::openFormatInput(&raw, path, std::move(plan));
    if (result < 0)
        throw CEngineError(KESTREL_ERR_UNSUPPORTED_FORMAT,
                           "cannot open \"" + path + "\": " + media::avErrorText(result), result);
    media::AvInputPtr format(raw);
    const int info = media::findStreamInfo(format.get());
    if (info < 0)
        throw CEngineError(KESTREL_ERR_UNSUPPORTED_FORMAT, "cannot read \"" + path + "\": " + media::avErrorText(info),
                           info);
    return format;
}

// Throws CMediaError when the sound of a stream cannot be decoded here.
void checkAudioDecoder(const AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw media::CMediaError(std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id),
                                 AVERROR_DECODER_NOT_FOUND);
    media::AvCodecContextPtr context = media::allocCodecContext(codec);
    media::checkAv(avcodec_parameters_to_context(context.get(), stream->codecpar), "bad sound parameters");
    media::checkAv(avcodec_open2(context.get(), codec, nullptr), "cannot open the sound decoder");
}

// Absolute end (seconds) of a stream: its own duration, else the container's.
std::optional<double> streamEnd(const AVFormatContext* format, const AVStream* stream)
{
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        return static_cast<double>(start + stream->duration) * av_q2d(stream->time_base);
    }
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        const int64_t start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
        return static_cast<double>(start + format->duration) / AV_TIME_BASE;
    }
    return std::nullopt;
}

// Samples of a constant size: a length from the file's size and the bit rate is as good as one measured.
bool constantRate(const AVStream* stream)
{
    return av_get_exact_bits_per_sample(stream->codecpar->codec_id) > 0;
}

// Absolute end of a stream measured from its packets (a VBR MP3 without a header has only a bit-rate guess). The
// file's watch may end the scan early; the caller asks it why.
std::optional<double> scanStreamEnd(AVFormatContext* format, int index)
{
    // The file is shared with the decoder that shows the picture: leave its stream choice as it was.
    std::vector<AVDiscard> kept;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        kept.push_back(format->streams[i]->discard);
        format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    struct Restore
    {
        AVFormatContext* format;
        std::vector<AVDiscard>& kept;
        ~Restore()
        {
            for (unsigned i = 0; i < format->nb_streams; ++i)
                format->streams[i]->discard = kept[i];
        }
    } restore{format, kept};
    const AVStream* stream = format->streams[index];
    media::AvPacketPtr packet = media::allocPacket();
    std::optional<int64_t> end;
    int64_t running = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == index) {
            const int64_t duration = packet->duration > 0 ? packet->duration : 0;
            const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            running += duration;
            const int64_t packetEnd = at != AV_NOPTS_VALUE ? at + duration : running;
            if (!end || packetEnd > *end)
                end = packetEnd;
        }
        av_packet_unref(packet.get());
    }
    if (!end)
        return std::nullopt;
    return static_cast<double>(*end) * av_q2d(stream->time_base);
}

// Display aspect as "W:H" reduced, or as "N.NN:1" when that is no small ratio; empty when unknown.
std::string aspectText(const AVStream* stream, int codedWidth, int codedHeight, bool swapSides)
{
    if (codedWidth <= 0 || codedHeight <= 0)
        return {};
    AVRational sar = stream->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0)
        sar = stream->codecpar->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    int64_t w = static_cast<int64_t>(codedWidth) * sar.num;
    int64_t h = static_cast<int64_t>(codedHeight) * sar.den;
    if (swapSides)
        std::swap(w, h);
    int num = 0, den = 0;
    av_reduce(&num, &den, w, h, 1 << 30);
    if (num <= 32 && den <= 32)
        return std::to_string(num) + ":" + std::to_string(den);
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(w) / static_cast<double>(h),
                                   std::chars_format::fixed, 2);
    return std::string(text, ec == std::errc() ? end : text) + ":1";
}

// "%.3f" with a '.', whatever the process locale.
std::string seconds(double value)
{
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, std::max(0.0, value), std::chars_format::fixed, 3);
    return ec == std::errc() ? std::string(text, end) : "0.000";
}

// ---- the picture ---------------------------------------------------------------------------------------------

// The displayed picture at media time `position`, full size.
media::CBgraFrame decodePicture(media::CVideoDecoder& decoder, double position)
{
    if (position > 0.0)
        decoder.seek(position);
    media::CFramePool pool(1);
    media::CBgraFrame frame;
    if (!decoder.nextBgra(frame, pool))
        throw CEngineError(KESTREL_ERR_DECODE, "no picture at " + seconds(position) + " s");
    return frame;
}

media::CBgraFrame scalePicture(const media::CBgraFrame& source, int width, int height)
{
    media::CBgraFrame out = media::CBgraFrame::allocate(width, height);
    media::SwsContextPtr scaler(sws_getContext(source.width(), source.height(), AV_PIX_FMT_BGRA, width, height,
                                               AV_PIX_FMT_BGRA, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr,
                                               nullptr));
    if (!scaler)
        throw CEngineError(KESTREL_ERR_RENDER, "cannot scale the picture");
    const uint8_t* srcPlanes[4] = {source.data(), nullptr, nullptr, nullptr};
    const int srcStrides[4] = {source.stride(), 0, 0, 0};
    uint8_t* dstPlanes[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {out.stride(), 0, 0, 0};
    sws_scale(scaler.get(), srcPlanes, srcStrides, 0, source.height(), dstPlanes, dstStrides);
    return out;
}

class CMediaInfo final : public TRefObject<IMediaInfo>
{
public:
    CMediaInfo(std::string xml, double position, std::unique_ptr<media::CVideoDecoder> video)
        : m_xml(std::move(xml)), m_position(position), m_hasVideo(video != nullptr), m_video(std::move(video))
    {}

    // Decodes the picture now, and lets the file go.
    void decodeNow()
    {
        m_full = decodePicture(*m_video, m_position);
        m_video.reset();
    }

    const char* getXml() const noexcept override { return m_xml.c_str(); }

    const KestrelImage* renderPicture(int32_t w, int32_t h) noexcept override
    {
        if (w <= 0 || h <= 0 || !m_hasVideo)
            return nullptr;
        return guarded("IMediaInfo::renderPicture", static_cast<const KestrelImage*>(nullptr), [&] {
            if (w > kMaxPictureSide || h > kMaxPictureSide)
                throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT,
                                   "picture size " + std::to_string(w) + " x " + std::to_string(h) + " too large");
            if (m_picture.empty() || m_picture.width() != w || m_picture.height() != h) {
                if (m_full.empty())
                    decodeNow();
                m_picture = m_full.width() == w && m_full.height() == h ? m_full.share() : scalePicture(m_full, w, h);
                m_image = KestrelImage{w, h, m_picture.stride(), m_picture.data()};
            }
            return static_cast<const KestrelImage*>(&m_image);
        });
    }

private:
    std::string m_xml;
    double m_position;
    bool m_hasVideo;
    std::unique_ptr<media::CVideoDecoder> m_video; // the opened file, until the picture is decoded
    media::CBgraFrame m_full;                      // displayed picture at full size, once decoded
    media::CBgraFrame m_picture;                   // the last size asked for
    KestrelImage m_image{};
};

// probeBegin/probeEnd around the whole probe.
class CProgressScope
{
public:
    explicit CProgressScope(IDecoderProgress* progress) : m_progress(progress)
    {
        if (m_progress)
            m_progress->probeBegin();
    }
    ~CProgressScope()
    {
        if (m_progress)
            m_progress->probeEnd();
    }
    CProgressScope(const CProgressScope&) = delete;
    CProgressScope& operator=(const CProgressScope&) = delete;

    // False when the sink asks to stop.
    bool trying(const char* port) const { return !m_progress || m_progress->decoderProgress(kDecoderName, port) != -1; }

private:
    IDecoderProgress* m_progress;
};

} // namespace

IMediaInfo* readMediaInfo(const KestrelMediaInfoRequest* request)
{
    using Clock = media::CInputWatch::Clock;
    if (!request)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "no request");
    // Every failed entry point is logged, so this reaches kestrel.log as well.
    if (request->size != sizeof(KestrelMediaInfoRequest))
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "bad request size " + std::to_string(request->size));
    if (!request->pathUtf8 || !*request->pathUtf8)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "no file given");

    ProbeRecord record{request->pathUtf8, "", "", "error"};
    const Clock::duration limit = request->timeLimitMs > 0
                                      ? Clock::duration(std::chrono::milliseconds(request->timeLimitMs))
                                      : Clock::duration(media::CInputWatch::kDefaultLimit);
    Clock::time_point deadline = Clock::now() + limit;
    bool userStopped = false;
    std::string path;
    auto aborted = [&]() -> IMediaInfo* {
        remember(record);
        setLastError(KESTREL_ERR_ABORTED, "probing \"" + path + "\" stopped");
        return nullptr;
    };
    try {
        const bool needVideo = request->flags & 1u;
        const bool needAudio = request->flags & 2u;
        const double position = std::isfinite(request->position) && request->position > 0 ? request->position : 0.0;
        path = media::resolveFileReference(request->pathUtf8);
        struct stat st;
        if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            throw CEngineError(KESTREL_ERR_FILE_NOT_FOUND, std::string("no file \"") + request->pathUtf8 + "\"");

        // Every read of the probe asks the sink now and then whether to go on, and ends at the time limit.
        IDecoderProgress* const sink = request->progress;
        const media::CInputWatch::Asked asked = [sink, &userStopped](int64_t read, int64_t total) {
            userStopped = userStopped || (sink && sink->readProgress(read, total) == -1);
            return userStopped;
        };
        const auto plan = [&] { return media::CInputWatch::Plan{deadline - Clock::now(), asked, st.st_size}; };

        media::AvInputPtr format = openProbe(path, plan());
        const int videoIndex = findStream(format.get(), AVMEDIA_TYPE_VIDEO);
        const int audioIndex = findStream(format.get(), AVMEDIA_TYPE_AUDIO);
        if ((needVideo && videoIndex < 0) || (needAudio && audioIndex < 0)) {
            record.result = "nostream";
            remember(record);
            setLastError(KESTREL_ERR_UNSUPPORTED_FORMAT,
                         "\"" + path + "\" has no " + (needVideo && videoIndex < 0 ? "video" : "audio") + " stream");
            return nullptr;
        }

        CProgressScope progress(request->progress);

        // The file is opened once: the video decoder takes it over; sound is checked on the same file.
        std::unique_ptr<media::CVideoDecoder> video;
        std::unique_ptr<media::CAudioDecoder> audioOnly;
        if (videoIndex >= 0) {
            if (!progress.trying("video"))
                return aborted();
            try {
                video = std::make_unique<media::CVideoDecoder>(std::move(format), path, 1);
                record.videoDecoder = kDecoderName;
            } catch (const media::CMediaError& e) {
                if (needVideo || userStopped || Clock::now() >= deadline)
                    throw CEngineError(KESTREL_ERR_DECODE, e.what(), e.avError());
                logf(NVX_LOG_WARNING, "video of \"%s\" left out: %s", path.c_str(), e.what());
                format = openProbe(path, plan()); // the failed decoder closed it
            }
        }
        AVFormatContext* file = video ? video->format() : format.get();
        const AVStream* audioStream = audioIndex >= 0 ? file->streams[audioIndex] : nullptr;
        double origin = 0.0;
        bool hasAudio = false;
        if (audioStream) {
            if (!progress.trying("audio"))
                return aborted();
            try {
                if (video || videoIndex >= 0) {
                    // The picture sets media time 0 (or, when it cannot be decoded, the sound keeps its own).
                    checkAudioDecoder(audioStream);
                    origin = video ? video->origin()
                             : audioStream->start_time != AV_NOPTS_VALUE
                                 ? static_cast<double>(audioStream->start_time) * av_q2d(audioStream->time_base)
                                 : 0.0;
                } else {
                    audioOnly = std::make_unique<media::CAudioDecoder>(std::move(format), path);
                    file = audioOnly->format();
                    origin = audioOnly->origin();
                }
                hasAudio = true;
                record.audioDecoder = kDecoderName;
            } catch (const media::CMediaError& e) {
                if (needAudio || userStopped || Clock::now() >= deadline)
                    throw CEngineError(KESTREL_ERR_DECODE, e.what(), e.avError());
                logf(NVX_LOG_WARNING, "sound of \"%s\" left out: %s", path.c_str(), e.what());
            }
        }
        if (video)
            origin = video->origin();
        if (!video && !hasAudio)
            throw CEngineError(KESTREL_ERR_UNSUPPORTED_FORMAT, "\"" + path + "\" has no sound or picture to read");

        const char* seekable = file->pb && (file->pb->seekable & AVIO_SEEKABLE_NORMAL) ? "1" : "0";
        std::string xml = "<media-info>";
        if (video) {
            const AVStream* stream = video->stream();
            const std::string width = std::to_string(video->width());
            const std::string height = std::to_string(video->height());
            const double end = streamEnd(file, stream).value_or(origin);
            xml +=
                "<video width=\"" + width + "\" height=\"" + height + "\" duration=\"" + seconds(end - origin) + "\"/>";
        }
        if (hasAudio) {
            std::optional<double> end;
            // A WAV of PCM samples says how long it is in its header and its size, even where its sizes were never
            // written or cannot tell it; nothing of it is read through. (One past 4 GiB is opened as its bare
            // samples.)
            if (!video && constantRate(audioStream))
                if (const std::optional<media::WavLength> wav = media::readWavLength(path))
                    end = origin + wav->seconds;
            if (!end && (file->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE || constantRate(audioStream)))
                end = streamEnd(file, audioStream);
            if (!end) {
                end = scanStreamEnd(file, audioIndex);
                if (userStopped)
                    return aborted();
                if (Clock::now() >= deadline) {
                    // Measured as far as the time allowed: the bit rate's guess stands for the rest.
                    logf(NVX_LOG_WARNING, "\"%s\" was not read through within the time limit; its length is a guess",
                         path.c_str());
                    end = streamEnd(file, audioStream);
                    deadline = Clock::now() + kAfterScanLimit;
                    if (media::CInputWatch* watch = media::CInputWatch::of(file))
                        watch->arm(plan());
                }
            }
            xml += "<audio duration=\"" + seconds(end.value_or(origin) - origin) + "\"/>";
        }
        if (video) {
            xml += std::string("<decodeinfo-video decoder=\"") + kDecoderName + "\" seek-supported=\"" + seekable +
                   "\" dll=\"" + kDecoderModule + "\" width=\"" + std::to_string(video->width()) + "\" height=\"" +
                   std::to_string(video->height()) + "\" aspect-ratio=\"" +
                   aspectText(video->stream(), video->codedWidth(), video->codedHeight(), video->swapsSides()) +
                   "\" licensefree=\"1\"/>";
        }
        if (hasAudio)
            xml += std::string("<decodeinfo-audio decoder=\"") + kDecoderName + "\" seek-supported=\"" + seekable +
                   "\" dll=\"" + kDecoderModule + "\" licensefree=\"1\"/>";
        xml += "</media-info>";

        const bool pictureNow = video && request->pictureWidth > 0 && request->pictureHeight > 0;
        auto info = std::make_unique<CMediaInfo>(std::move(xml), position, std::move(video));
        if (pictureNow)
            info->decodeNow();
        // The probe is over; a picture asked for later is decoded at the caller's pace. A picture decoded now
        // has closed the file already, and its watch with it.
        if (!pictureNow)
            if (media::CInputWatch* watch = media::CInputWatch::of(file))
                watch->disarm();
        record.result = "ok";
        remember(record);
        return info.release();
    } catch (...) {
        if (userStopped)
            return aborted();
        remember(record);
        if (Clock::now() >= deadline)
            throw CEngineError(KESTREL_ERR_UNSUPPORTED_FORMAT,
                               "reading \"" + path + "\" took longer than the probe's time limit");
        throw;
    }
}

std::string decodeInfoXml()
{
    std::string xml = "<decodeinfostore ffmpeg=\"" + xmlEscape(av_version_info()) + "\" freeimage=\"" +
                      xmlEscape(FreeImage_GetVersion()) + "\">";
    ProbeStore& store = probeStore();
    std::lock_guard lock(store.mutex);
    for (const ProbeRecord& r : store.records)
        xml += "<file uri=\"" + xmlEscape(r.uri) + "\" videodecoder=\"" + xmlEscape(r.videoDecoder) +
               "\" audiodecoder=\"" + xmlEscape(r.audioDecoder) + "\" result=\"" + r.result + "\"/>";
    xml += "</decodeinfostore>";
    return xml;
}

} // namespace kestrel::engine
