#include "engine/media/media_decoder.h"

#include "engine/include/kestrel_files.h"
#include "engine/media/file_view.h"
#include "engine/media/media_error.h"
#include "engine/media/media_log.h"
#include "engine/media/picture_loader.h"
#include "engine/media/wav_length.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <string>

#include <unistd.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

namespace kestrel::media {
namespace {

// Cover art in audio files is a video stream too; it is not the file's video.
int findStream(AVFormatContext* format, AVMediaType type)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == type && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

// FFmpeg's own opener of a context's files.
IoOpen defaultIoOpen()
{
    static const IoOpen open = [] {
        AVFormatContext* probe = avformat_alloc_context();
        const IoOpen own = probe ? probe->io_open : nullptr;
        avformat_free_context(probe);
        return own;
    }();
    return open;
}

// The option that shows the demuxer only a file's first bytes (the subfile protocol's own).
constexpr const char* kViewEnd = "end";

// Files are opened by FFmpeg's own opener once they are known to be regular files: it opens "/proc/self/fd/N" of the
// file checked here, which is that very file, or, where /proc is not mounted, the path as checked. Given kViewEnd,
// through the subfile protocol, which ends the file there.
int openRegularFilesOnly(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    const IoOpen open = defaultIoOpen();
    if (!open)
        return AVERROR(ENOSYS);
    const char* protocol = avio_find_protocol_name(url);
    if ((flags & AVIO_FLAG_WRITE) || !protocol || std::strcmp(protocol, "file") != 0)
        return open(s, pb, url, flags, options);
    const char* path = std::strncmp(url, "file:", 5) == 0 ? url + 5 : url;
    const int fd = common::openRegularFile(path);
    if (fd < 0)
        return AVERROR(errno);
    const std::string view = options && av_dict_get(*options, kViewEnd, nullptr, 0) ? "subfile:" : "";
    const std::string same = view + "/proc/self/fd/" + std::to_string(fd);
    int result = open(s, pb, same.c_str(), flags, options);
    if (result == AVERROR(ENOENT))
        result = open(s, pb, (view + url).c_str(), flags, options);
    ::close(fd);
    return result;
}

// FFmpeg's demuxer of bare samples stored as a WAV stores them; nullptr for any other kind.
const char* rawSamplesFormat(const WavLayout& wav)
{
    switch (wav.formatCode) {
    case 1:
        return wav.sampleBytes == 1   ? "u8"
               : wav.sampleBytes == 2 ? "s16le"
               : wav.sampleBytes == 3 ? "s24le"
               : wav.sampleBytes == 4 ? "s32le"
                                      : nullptr;
    case 3:
        return wav.sampleBytes == 4 ? "f32le" : wav.sampleBytes == 8 ? "f64le" : nullptr;
    case 6:
        return wav.sampleBytes == 1 ? "alaw" : nullptr;
    case 7:
        return wav.sampleBytes == 1 ? "mulaw" : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

int openFormatInput(AVFormatContext** format, const std::string& path, CInputWatch::Plan plan)
{
    // A WAV whose samples run past the size it declares (a plain RIFF beyond 4 GiB) is read as its bare samples from
    // where they start to the file's end: the WAV demuxer would stop at the declared size, and first walk what lies
    // past it, gigabytes of samples, for further chunks. So is one whose samples lie past what the demuxer walks to
    // (millions of chunks before them, or texts gigabytes long it would read through), to where they end.
    const AVInputFormat* given = nullptr;
    AVDictionary* options = nullptr;
    struct FreeOptions
    {
        AVDictionary*& options;
        ~FreeOptions() { av_dict_free(&options); }
    } freeOptions{options};
    int64_t skip = 0;
    const std::optional<WavLayout> wav = readWavLayout(path);
    if (wav && (wav->beyondDeclaredSize || wav->beyondDemuxerWalk))
        if (const char* name = rawSamplesFormat(*wav); name && (given = av_find_input_format(name))) {
            AVChannelLayout layout{};
            av_channel_layout_default(&layout, wav->channels);
            char described[128] = {};
            av_channel_layout_describe(&layout, described, sizeof described);
            av_channel_layout_uninit(&layout);
            av_dict_set_int(&options, "sample_rate", wav->sampleRate, 0);
            av_dict_set(&options, "ch_layout", described, 0);
            skip = wav->dataOffset;
            if (!wav->beyondDeclaredSize)
                av_dict_set_int(&options, kViewEnd, wav->dataOffset + static_cast<int64_t>(wav->dataBytes), 0);
        }
    // Samples of any other coding that lie past what the demuxer walks to are shown to it in a view of the file that
    // holds the header's chunks and the samples only, the walk left out; its decoders read them as in any WAV.
    AVIOContext* view = nullptr;
    std::optional<WavTextsPlace> texts = given ? std::optional<WavTextsPlace>(wav->texts) : std::nullopt;
    if (!given && (!wav || !rawSamplesFormat(*wav)))
        if (const std::optional<WavSoundView> sound = readWavSoundView(path);
            sound && sound->beyondDemuxerWalk && !sound->beyondDeclaredSize) {
            view = openFileView(path, sound->pieces);
            given = view ? av_find_input_format("wav") : nullptr;
            if (given)
                texts = sound->texts;
            else
                closeFileView(view);
        }
    // A WAV is shown to the demuxer only as far as its chunks may go: it walks what follows the declared samples for
    // further chunks, eight bytes at a time through zeros (gigabytes of them after a recording cut short in a file
    // made long before it), when it opens the file and again when its sound ends.
    if (!given)
        if (const std::optional<int64_t> end = readWavChunksEnd(path)) {
            mediaLog(LOG_INFO, "\"%s\": its chunks end at byte %lld; what follows is no part of it", path.c_str(),
                     static_cast<long long>(*end));
            av_dict_set_int(&options, kViewEnd, *end, 0);
        }
    *format = avformat_alloc_context();
    if (!*format) {
        closeFileView(view);
        return AVERROR(ENOMEM);
    }
    (*format)->io_open = &openRegularFilesOnly;
    (*format)->skip_initial_bytes = skip;
    (*format)->pb = view;
    CInputWatch* watch = nullptr;
    try {
        watch = &CInputWatch::install(*format);
        watch->arm(std::move(plan));
    } catch (...) {
        delete watch;
        avformat_free_context(*format);
        *format = nullptr;
        closeFileView(view);
        return AVERROR(ENOMEM);
    }
    // Frees the context when it fails, and with it the watch's place.
    const int result = avformat_open_input(format, path.c_str(), given, options ? &options : nullptr);
    if (result < 0) {
        delete watch;
        closeFileView(view);
        return result;
    }
    // The demuxer read the texts of the files it walked; those of the others are read here, and named as it names
    // them.
    if (texts)
        try {
            for (const auto& [name, text] : readWavInfoTags(path, *texts))
                av_dict_set(&(*format)->metadata, name.c_str(), text.c_str(), 0);
        } catch (const std::bad_alloc&) {
        }
    return result;
}

AvInputPtr openMediaInput(const std::string& path, CInputWatch::Clock::duration limit)
{
    AVFormatContext* raw = nullptr;
    const int result = openFormatInput(&raw, path, CInputWatch::Plan{limit, {}, 0});
    if (result < 0)
        throw CMediaError("cannot open \"" + path + "\": " + avErrorText(result), result);
    AvInputPtr format(raw);
    checkAv(findStreamInfo(format.get()), ("cannot read \"" + path + "\"").c_str());
    // Opened: a decoder reads the file at the pace it is played or rendered.
    if (CInputWatch* watch = CInputWatch::of(format.get()))
        watch->disarm();
    return format;
}

int findStreamInfo(AVFormatContext* format)
{
    // A picture's size is known from its header only once the probe has decoded it.
    std::vector<AVDictionary*> options(format->nb_streams, nullptr);
    for (AVDictionary*& streamOptions : options)
        av_dict_set_int(&streamOptions, "max_pixels", kMaxDecodedPixels, 0);
    const int result = avformat_find_stream_info(format, options.empty() ? nullptr : options.data());
    for (AVDictionary*& streamOptions : options)
        av_dict_free(&streamOptions);
    return result;
}

namespace {

bool hasVideo(const std::string& path)
{
    return findStream(openMediaInput(path).get(), AVMEDIA_TYPE_VIDEO) >= 0;
}

// The 1 ms that timestamps in files are commonly rounded to.
constexpr double kTimeSlack = 0.001;

} // namespace

int displayQuarterTurns(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return 0;
    int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    const double counterclockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterclockwise))
        return 0;
    const long turns = std::lround(-counterclockwise / 90.0);
    return static_cast<int>(((turns % 4) + 4) % 4);
}

// ---------------------------------------------------------------------------------------------------------------

CStreamDecoder::CStreamDecoder(const std::string& path, AVMediaType type, int threads)
    : m_format(openMediaInput(path)), m_packet(allocPacket()), m_path(path)
{
    openStream(type, threads);
}

CStreamDecoder::CStreamDecoder(AvInputPtr&& format, const std::string& path, AVMediaType type, int threads)
    : m_format(std::move(format)), m_packet(allocPacket()), m_path(path)
{
    openStream(type, threads);
}

void CStreamDecoder::openStream(AVMediaType type, int threads)
{
    const std::string& path = m_path;
    const int index = findStream(m_format.get(), type);
    if (index < 0)
        throw CMediaError("\"" + path + "\" has no " + av_get_media_type_string(type) + " stream",
                          AVERROR_STREAM_NOT_FOUND);
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        m_format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    m_stream = m_format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(m_stream->codecpar->codec_id);
    if (!codec)
        throw CMediaError("\"" + path + "\": no decoder for " + avcodec_get_name(m_stream->codecpar->codec_id),
                          AVERROR_DECODER_NOT_FOUND);
    m_codec = allocCodecContext(codec);
    checkAv(avcodec_parameters_to_context(m_codec.get(), m_stream->codecpar), "bad stream parameters");
    m_codec->pkt_timebase = m_stream->time_base;
    m_codec->thread_count = threads;
    if (type == AVMEDIA_TYPE_VIDEO) {
        m_codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        // Pictures and frames of a size from the file: the decoder refuses larger ones before it allocates them.
        m_codec->max_pixels = kMaxDecodedPixels;
    }
    const int result = avcodec_open2(m_codec.get(), codec, nullptr);
    if (result < 0)
        throw CMediaError("\"" + path + "\": cannot open the " + codec->name + " decoder: " + avErrorText(result),
                          result);
}

bool CStreamDecoder::decode(AVFrame* frame)
{
    for (;;) {
        int result = avcodec_receive_frame(m_codec.get(), frame);
        if (result >= 0)
            return true;
        if (result == AVERROR_EOF) {
            m_ended = true;
            return false;
        }
        if (result != AVERROR(EAGAIN))
            checkAv(result, "decoding failed");
        if (m_draining || m_ended)
            return false;
        result = av_read_frame(m_format.get(), m_packet.get());
        if (result == AVERROR_EOF) {
            avcodec_send_packet(m_codec.get(), nullptr);
            m_draining = true;
            continue;
        }
        if (result < 0) {
            // A read error mid-file ends the stream cleanly; what was decoded stays valid.
            mediaLog(LOG_WARNING, "\"%s\": read error: %s", m_path.c_str(), avErrorText(result).c_str());
            avcodec_send_packet(m_codec.get(), nullptr);
            m_draining = true;
            continue;
        }
        if (m_packet->stream_index == m_stream->index) {
            result = avcodec_send_packet(m_codec.get(), m_packet.get());
            if (result < 0 && result != AVERROR(EAGAIN))
                mediaLog(LOG_WARNING, "\"%s\": damaged packet skipped: %s", m_path.c_str(),
                         avErrorText(result).c_str());
        }
        av_packet_unref(m_packet.get());
    }
}

double CStreamDecoder::frameTime(const AVFrame* frame)
{
    double time = m_nextTime;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        time = static_cast<double>(frame->best_effort_timestamp) * av_q2d(m_stream->time_base);
    double duration = 0.0;
    if (m_codec->codec_type == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0)
        duration = static_cast<double>(frame->nb_samples) / frame->sample_rate;
    else if (frame->pkt_duration > 0)
        duration = static_cast<double>(frame->pkt_duration) * av_q2d(m_stream->time_base);
    else if (m_stream->avg_frame_rate.num > 0)
        duration = av_q2d(av_inv_q(m_stream->avg_frame_rate));
    m_nextTime = time + duration;
    return time;
}

void CStreamDecoder::seekAbsolute(double seconds)
{
    const int64_t ts = static_cast<int64_t>(std::floor(seconds / av_q2d(m_stream->time_base)));
    int result = av_seek_frame(m_format.get(), m_stream->index, ts, AVSEEK_FLAG_BACKWARD);
    if (result < 0) // before the first key frame: start from the beginning
        result = avformat_seek_file(m_format.get(), m_stream->index, INT64_MIN, INT64_MIN, ts, 0);
    if (result < 0)
        result = av_seek_frame(m_format.get(), -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
    checkAv(result, ("cannot seek in \"" + m_path + "\"").c_str());
    avcodec_flush_buffers(m_codec.get());
    m_draining = false;
    m_ended = false;
    m_nextTime = seconds;
}

// ---------------------------------------------------------------------------------------------------------------

CVideoDecoder::CVideoDecoder(const std::string& path, int threads)
    : CStreamDecoder(path, AVMEDIA_TYPE_VIDEO, threads), m_current(allocFrame())
{
    start();
}

CVideoDecoder::CVideoDecoder(AvInputPtr&& format, const std::string& path, int threads)
    : CStreamDecoder(std::move(format), path, AVMEDIA_TYPE_VIDEO, threads), m_current(allocFrame())
{
    start();
}

void CVideoDecoder::start()
{
    m_turns = displayQuarterTurns(m_stream);
    m_orientation = orientationForQuarterTurns(m_turns);
    // The first picture fixes media time 0; keep it as the next one to hand out.
    AvFramePtr first = allocFrame();
    if (!decode(first.get()))
        throw CMediaError("\"" + m_path + "\" holds no decodable picture");
    // A JPEG's decoder hands its EXIF tags over with the picture.
    if (m_turns == 0) {
        if (const AVDictionaryEntry* e = av_dict_get(first->metadata, "Orientation", nullptr, 0)) {
            const int code = std::atoi(e->value);
            if (code >= 1 && code <= 8)
                m_orientation = code;
        }
    }
    m_origin = frameTime(first.get());
    m_queue.push_back({std::move(first), m_origin});
}

double CVideoDecoder::pixelAspect() const
{
    const AVRational sar =
        m_stream->sample_aspect_ratio.num > 0 ? m_stream->sample_aspect_ratio : m_codec->sample_aspect_ratio;
    const double aspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    return swapsSides() ? 1.0 / aspect : aspect;
}

AVRational CVideoDecoder::frameRate() const
{
    AVRational rate = m_stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = m_stream->r_frame_rate;
    return rate;
}

bool CVideoDecoder::fetch(AVFrame* frame, double* time)
{
    if (!m_queue.empty()) {
        av_frame_move_ref(frame, m_queue.front().frame.get());
        *time = m_queue.front().time;
        m_queue.pop_front();
        return true;
    }
    if (!decode(frame))
        return false;
    *time = frameTime(frame);
    return true;
}

void CVideoDecoder::seek(double t)
{
    const double target = m_origin + t;
    m_queue.clear();
    av_frame_unref(m_current.get());
    seekAbsolute(target);
    // Decode forward from the key frame and keep the last picture that starts by the target, then the
    // first one past it (the only one when nothing starts before the target).
    AvFramePtr held;
    double heldTime = 0.0;
    AvFramePtr candidate = allocFrame();
    while (decode(candidate.get())) {
        const double time = frameTime(candidate.get());
        if (time > target + kTimeSlack) {
            if (held)
                m_queue.push_back({std::move(held), heldTime});
            m_queue.push_back({std::move(candidate), time});
            return;
        }
        if (!held)
            held = allocFrame();
        av_frame_unref(held.get());
        av_frame_move_ref(held.get(), candidate.get());
        heldTime = time;
    }
    if (held)
        m_queue.push_back({std::move(held), heldTime});
}

const AVFrame* CVideoDecoder::nextRaw(double* time)
{
    av_frame_unref(m_current.get());
    double absolute = 0.0;
    if (!fetch(m_current.get(), &absolute))
        return nullptr;
    if (time)
        *time = absolute - m_origin;
    return m_current.get();
}

bool CVideoDecoder::nextBgra(CBgraFrame& out, CFramePool& pool, int width, int height)
{
    double time = 0.0;
    const AVFrame* raw = nextRaw(&time);
    if (!raw)
        return false;
    int displayW = width > 0 ? width : (swapsSides() ? raw->height : raw->width);
    int displayH = height > 0 ? height : (swapsSides() ? raw->width : raw->height);
    const int codedW = swapsSides() ? displayH : displayW;
    const int codedH = swapsSides() ? displayW : displayH;
    CBgraFrame picture = pool.acquire(codedW, codedH);
    m_scaler.toBgra(raw, picture, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT);
    if (m_orientation != 1)
        out = orientFrame(picture, m_orientation, &pool);
    else
        out = std::move(picture);
    out.time = time;
    out.pixelAspect = pixelAspect();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

CAudioDecoder::CAudioDecoder(const std::string& path, double origin)
    : CStreamDecoder(path, AVMEDIA_TYPE_AUDIO, 1), m_frame(allocFrame())
{
    start(origin);
}

CAudioDecoder::CAudioDecoder(AvInputPtr&& format, const std::string& path, double origin)
    : CStreamDecoder(std::move(format), path, AVMEDIA_TYPE_AUDIO, 1), m_frame(allocFrame())
{
    start(origin);
}

void CAudioDecoder::start(double origin)
{
    const std::string& path = m_path;
    if (std::isnan(origin) && findStream(m_format.get(), AVMEDIA_TYPE_VIDEO) >= 0)
        origin = CVideoDecoder(path, 1).origin();
    if (!std::isnan(origin)) {
        m_origin = origin;
        seek(0.0);
        return;
    }
    // Audio only: the first sample is media time 0.
    if (!decode(m_frame.get()))
        throw CMediaError("\"" + path + "\" holds no decodable sound");
    m_origin = frameTime(m_frame.get());
    AudioFormat in{static_cast<AVSampleFormat>(m_frame->format), m_frame->sample_rate, 0, m_frame->ch_layout};
    AudioFormat out{AV_SAMPLE_FMT_FLT, m_frame->sample_rate, 0, m_frame->ch_layout};
    m_converter.configure(in, out);
    m_converter.convert(m_frame.get(), m_buffer);
}

bool CAudioDecoder::refill()
{
    if (!decode(m_frame.get()))
        return false;
    frameTime(m_frame.get());
    AudioFormat in{static_cast<AVSampleFormat>(m_frame->format), m_frame->sample_rate, 0, m_frame->ch_layout};
    AudioFormat out{AV_SAMPLE_FMT_FLT, m_frame->sample_rate, 0, m_frame->ch_layout};
    m_converter.configure(in, out);
    if (m_readOffset > 0) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(m_readOffset));
        m_readOffset = 0;
    }
    m_converter.convert(m_frame.get(), m_buffer);
    return true;
}

void CAudioDecoder::seek(double t)
{
    const double target = m_origin + t;
    const int rate = sampleRate();
    // Compressed sound needs a little lead-in so the decoder has settled by the target.
    const bool intraOnly = m_codec->codec_descriptor && (m_codec->codec_descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    seekAbsolute(intraOnly ? target : target - 0.25);
    m_buffer.clear();
    m_readOffset = 0;
    m_silence = 0;
    m_position = t;
    while (decode(m_frame.get())) {
        const double start = frameTime(m_frame.get());
        const int64_t skip = std::llround((target - start) * rate);
        if (skip >= m_frame->nb_samples)
            continue;
        AudioFormat in{static_cast<AVSampleFormat>(m_frame->format), m_frame->sample_rate, 0, m_frame->ch_layout};
        AudioFormat out{AV_SAMPLE_FMT_FLT, m_frame->sample_rate, 0, m_frame->ch_layout};
        m_converter.configure(in, out);
        m_converter.convert(m_frame.get(), m_buffer);
        if (skip > 0)
            m_readOffset = static_cast<size_t>(skip) * sizeof(float) * channels();
        else
            m_silence = -skip;
        return;
    }
}

int CAudioDecoder::read(float* out, int frames)
{
    const int channelCount = channels();
    const size_t frameBytes = sizeof(float) * channelCount;
    int done = 0;
    while (done < frames) {
        if (m_silence > 0) {
            const int n = static_cast<int>(std::min<int64_t>(m_silence, frames - done));
            std::fill(out + static_cast<size_t>(done) * channelCount,
                      out + static_cast<size_t>(done + n) * channelCount, 0.0f);
            m_silence -= n;
            done += n;
            continue;
        }
        const size_t available = (m_buffer.size() - m_readOffset) / frameBytes;
        if (available == 0) {
            if (!refill())
                break;
            continue;
        }
        const int n = static_cast<int>(std::min<size_t>(available, static_cast<size_t>(frames - done)));
        std::memcpy(out + static_cast<size_t>(done) * channelCount, m_buffer.data() + m_readOffset, n * frameBytes);
        m_readOffset += n * frameBytes;
        done += n;
    }
    m_position += static_cast<double>(done) / sampleRate();
    return done;
}

double probeMediaOrigin(const std::string& path)
{
    if (hasVideo(path))
        return CVideoDecoder(path, 1).origin();
    return CAudioDecoder(path).origin();
}

} // namespace kestrel::media
