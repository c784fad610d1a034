/*
 * Helpers between the graph's tables and FFmpeg: format lookups, typed reads with fallbacks, name
 * mappings, frames over table memory, new video tables, and the start and end of an output file.
 * Frames built from a table copy no samples; they point into it and hold a reference to it through
 * their first buffer. Most failures come back as null, false, an empty optional or an error text,
 * while a failed frame buffer allocation throws. For a file, startOutput has to succeed before
 * packets are written, and finishOutput comes last.
 */
#include "engine/ffmpeg_support/support.h"

#include "engine/media/file_reference.h"
#include "engine/media/media_error.h"
#include "engine/media/media_log.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace zvk {

namespace {

void mediaSink(int level, const char* line)
{
    // FFmpeg-style levels grow with verbosity, so this drops whatever is chattier than info.
    if (level > kestrel::media::LOG_INFO)
        return;
    // The context of the graph step (or codec thread) that runs us; without one the process sink takes it.
    NVXContext current = nvx_setThreadLogContext(nullptr);
    // The setter hands back the context it replaces, so the current one is read by swapping in
    // null and must be put back at once, or this thread would lose its log context.
    nvx_setThreadLogContext(current);
    nvx_logWrite(current,
                 level <= kestrel::media::LOG_ERROR     ? NVX_LOG_ERROR
                 : level <= kestrel::media::LOG_WARNING ? NVX_LOG_WARNING
                                                        : NVX_LOG_INFO,
                 "%s", line);
}

// Finds a value downstream and puts it under the same key into a fresh table, so that the typed
// getters can read it. The caller owns the table and releases it; null means not found or not
// stored.
NVXTable lookup(NVXGraph graph, NVXId outPort, const char* key)
{
    NVXValue v = nullptr;
    if (!nvx_portFindDownstreamFormat(graph, outPort, key, &v) || !v)
        return nullptr;
    NVXTable probe = nvx_newTable(nvx_objectGetContext(graph));
    if (probe && !nvx_tableSet(probe, key, v)) {
        nvx_release(probe);
        return nullptr;
    }
    return probe;
}

// Free callback of the buffer made in holdTable. The byte pointer is ignored because the pixels
// belong to the table, which is what gets released.
void releaseTable(void* opaque, uint8_t*)
{
    nvx_release(opaque);
}

// Plane 0 has no number: prefix "alt." and base "data" give "alt.data" for plane 0 and
// "alt.data.1" for plane 1.
std::string planeKey(const char* prefix, const char* base, int plane)
{
    std::string key = std::string(prefix) + base;
    if (plane > 0)
        key += "." + std::to_string(plane);
    return key;
}

// The frame's planes stay valid while FFmpeg holds the frame: its buffer holds a reference to the table.
void holdTable(AVFrame& frame, NVXTable t)
{
    nvx_addRef(t);
    // The buffer only carries the table's lifetime, hence a size of 1 that says nothing about the
    // planes. The read-only flag makes FFmpeg copy before it writes, so the table's pixels stay
    // unchanged. A set buf[0] also lets SegmentedCodec::submit queue the frame without copying it.
    frame.buf[0] = av_buffer_create(frame.data[0], 1, releaseTable, t, AV_BUFFER_FLAG_READONLY);
    if (!frame.buf[0]) {
        nvx_release(t);
        throw kestrel::media::CMediaError("out of memory (frame buffer)", AVERROR(ENOMEM));
    }
}

bool startsWith(const char* s, std::string_view prefix)
{
    return std::string_view(s).substr(0, prefix.size()) == prefix;
}

} // namespace

void installMediaLogSink()
{
    kestrel::media::setMediaLogSink(mediaSink);
}

std::optional<std::string> downstreamString(NVXGraph graph, NVXId outPort, const char* key)
{
    NVXTable probe = lookup(graph, outPort, key);
    std::optional<std::string> out;
    // The string is copied out here because s points into the probe, which is released next.
    if (const char* s = probe ? nvx_tableGetString(probe, key) : nullptr)
        out = s;
    nvx_release(probe);
    return out;
}

std::optional<int64_t> downstreamInt(NVXGraph graph, NVXId outPort, const char* key)
{
    NVXTable probe = lookup(graph, outPort, key);
    std::optional<int64_t> out;
    int64_t v = 0;
    if (probe && nvx_tableGetInt(probe, key, &v))
        out = v;
    nvx_release(probe);
    return out;
}

bool downstreamFract(NVXGraph graph, NVXId outPort, const char* key, int64_t& num, int64_t& den)
{
    NVXTable probe = lookup(graph, outPort, key);
    const bool ok = probe && tableFract(probe, key, num, den);
    nvx_release(probe);
    return ok;
}

bool isEndOfStream(NVXTable t)
{
    int64_t eos = 0;
    return nvx_tableGetInt(t, "endofstream", &eos) && eos;
}

NVXTable newEndOfStream(NVXContext ctx, const char* mediaType)
{
    NVXTable t = nvx_newTable(ctx);
    if (t && !(nvx_tableSetInt(t, "endofstream", 1) && nvx_tableSetString(t, "mediatype", mediaType))) {
        nvx_release(t);
        return nullptr;
    }
    return t;
}

int64_t tableInt(NVXTable t, const char* key, int64_t fallback)
{
    int64_t v = 0;
    return nvx_tableGetInt(t, key, &v) ? v : fallback;
}

double tableDouble(NVXTable t, const char* key, double fallback)
{
    double v = 0;
    return nvx_tableGetDouble(t, key, &v) ? v : fallback;
}

// Folds a mixed fraction into a plain one: 29 and 97/100 become 2997/100. A missing key, a
// denominator of zero or below, or a total of zero or below gives false and leaves num and den as
// they were; on success both are positive.
bool tableFract(NVXTable t, const char* key, int64_t& num, int64_t& den)
{
    int64_t whole = 0, n = 0, d = 0;
    if (!nvx_tableGetFract(t, key, &whole, &n, &d) || d <= 0 || whole * d + n <= 0)
        return false;
    num = whole * d + n;
    den = d;
    return true;
}

// Looks at the first format of the list alone, and prefers the table nested under
// "contentdescription" when it has one.
NVXTable streamTableOf(NVXList formats)
{
    auto* t = formats ? static_cast<NVXTable>(nvx_listGetAt(formats, 0)) : nullptr;
    if (!t)
        return nullptr;
    if (NVXTable inner = nvx_tableGetTable(t, "contentdescription"))
        return inner;
    return t;
}

// The graph has its own name for BGRA; other names are FFmpeg's. pixelFormatName is the inverse,
// so the two must change together.
AVPixelFormat pixelFormatOf(const char* name)
{
    if (!name)
        return AV_PIX_FMT_NONE;
    if (std::strcmp(name, "rgb.interleaved") == 0)
        return AV_PIX_FMT_BGRA;
    return av_get_pix_fmt(name);
}

const char* pixelFormatName(AVPixelFormat format)
{
    return format == AV_PIX_FMT_BGRA ? "rgb.interleaved" : av_get_pix_fmt_name(format);
}

AVSampleFormat sampleFormatOf(const char* name)
{
    if (!name)
        return AV_SAMPLE_FMT_NONE;
    if (std::strcmp(name, "pcm.s16") == 0)
        return AV_SAMPLE_FMT_S16;
    return av_get_sample_fmt(name);
}

const char* sampleFormatName(AVSampleFormat format)
{
    return format == AV_SAMPLE_FMT_S16 ? "pcm.s16" : av_get_sample_fmt_name(format);
}

kestrel::media::ColorInfo tableColor(NVXTable t, AVPixelFormat format, int width, int height)
{
    using namespace kestrel::media;
    ColorInfo c;
    const char* space = nvx_tableGetString(t, "colorspace");
    const char* range = nvx_tableGetString(t, "colorrange");
    c.matrix = space && std::strcmp(space, "bt709") == 0   ? EColorMatrix::Bt709
               : space && std::strcmp(space, "bt601") == 0 ? EColorMatrix::Bt601
                                                           : matrixForSize(width, height);
    // A format that itself implies full range wins over the table's "colorrange"; without either
    // sign the range is limited.
    if (withoutJpegRange(format) != format || (range && std::strcmp(range, "full") == 0))
        c.range = EColorRange::Full;
    else
        c.range = EColorRange::Limited;
    return c;
}

// Builds a frame over the table's planes without copying. Null means an unknown format, a size of
// zero or below, or a plane that is missing, has no positive stride or is too short for the
// picture.
kestrel::media::AvFramePtr frameFromTable(NVXTable t, const char* prefix, AVPixelFormat format, int width, int height)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc || width <= 0 || height <= 0)
        return nullptr;
    kestrel::media::AvFramePtr frame = kestrel::media::allocFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    const int planes = av_pix_fmt_count_planes(format);
    for (int i = 0; i < planes; ++i) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        int64_t stride = 0;
        if (!nvx_tableGetData(t, planeKey(prefix, "data", i).c_str(), &data, &size) ||
            !nvx_tableGetInt(t, planeKey(prefix, "linedelta", i).c_str(), &stride) || stride <= 0)
            return nullptr;
        // The double negation rounds subsampled rows up: a height of 1081 with a shift of 1 gives
        // 541, where a plain shift would lose the last chroma row.
        const int rows = i == 0 || (desc->flags & AV_PIX_FMT_FLAG_RGB) ? height : -((-height) >> desc->log2_chroma_h);
        const int64_t minStride = av_image_get_linesize(format, width, i);
        // The last row needs just its pixels, not a full stride: 3 rows of 100 bytes at stride 128
        // need 2 * 128 + 100 = 356 bytes, not 384.
        if (stride < minStride || static_cast<uint64_t>(stride) * (rows - 1) + minStride > size)
            return nullptr;
        frame->data[i] = const_cast<uint8_t*>(data);
        frame->linesize[i] = static_cast<int>(stride);
    }
    holdTable(*frame, t);
    return frame;
}

kestrel::media::AvFramePtr audioFrameFromTable(NVXTable t, AVSampleFormat format, int rate, int channels)
{
    const int64_t samples = tableInt(t, "samples", 0);
    // The channel limit is the length of frame->data, so each planar channel has a slot and
    // extended_data can simply point to that array.
    if (samples <= 0 || channels <= 0 || channels > AV_NUM_DATA_POINTERS)
        return nullptr;
    kestrel::media::AvFramePtr frame = kestrel::media::allocFrame();
    frame->format = format;
    frame->sample_rate = rate;
    frame->nb_samples = static_cast<int>(samples);
    av_channel_layout_default(&frame->ch_layout, channels);
    const bool planar = av_sample_fmt_is_planar(format);
    // 1024 stereo samples in 16 bits take 4096 bytes in one interleaved plane, or 2048 in each of
    // two planar ones.
    const size_t planeBytes = static_cast<size_t>(samples) * av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    for (int i = 0; i < (planar ? channels : 1); ++i) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (!nvx_tableGetData(t, planeKey("", "data", i).c_str(), &data, &size) || size < planeBytes)
            return nullptr;
        frame->data[i] = const_cast<uint8_t*>(data);
        frame->linesize[i] = static_cast<int>(planeBytes);
    }
    frame->extended_data = frame->data;
    holdTable(*frame, t);
    return frame;
}

void stripAlt(NVXTable t)
{
    // Keys are gathered first and removed afterwards, so the walk by index runs over a table that
    // isn't changing.
    std::vector<std::string> keys;
    for (int32_t i = 0, n = nvx_tableGetKeyCount(t); i < n; ++i)
        if (const char* k = nvx_tableGetKeyAt(t, i); k && startsWith(k, "alt."))
            keys.emplace_back(k);
    for (const std::string& k : keys)
        nvx_tableRemove(t, k.c_str());
}

void stripPlanes(NVXTable t)
{
    std::vector<std::string> keys;
    for (int32_t i = 0, n = nvx_tableGetKeyCount(t); i < n; ++i)
        if (const char* k = nvx_tableGetKeyAt(t, i);
            k && (startsWith(k, "alt.") || startsWith(k, "data") || startsWith(k, "linedelta")))
            keys.emplace_back(k);
    for (const std::string& k : keys)
        nvx_tableRemove(t, k.c_str());
}

// Clones meta, or starts empty without it, and gives the table fresh, unfilled planes. The caller
// fills them through planes and strides; the pointers are into the table's data and hold only
// while it lives. After a null return they must not be used.
NVXTable newVideoTable(NVXContext ctx, NVXTable meta, AVPixelFormat format, int width, int height, uint8_t* planes[4],
                       int strides[4])
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc)
        return nullptr;
    NVXTable t = meta ? nvx_tableClone(meta) : nvx_newTable(ctx);
    if (!t)
        return nullptr;
    // Must come before the new planes are set: a three-plane meta turned into BGRA would otherwise
    // keep its old "data.1" and "data.2".
    stripPlanes(t);
    bool ok = nvx_tableSetString(t, "mediatype", "video") && nvx_tableSetString(t, "format", pixelFormatName(format)) &&
              nvx_tableSetInt(t, "width", width) && nvx_tableSetInt(t, "height", height) &&
              nvx_tableSetInt(t, "firstlineoffset", 0);
    // The offsets are bit positions in a little-endian 32-bit pixel, whose bytes lie in the order
    // B, G, R, A.
    if (format == AV_PIX_FMT_BGRA)
        ok = ok && nvx_tableSetInt(t, "bitsperpixel", 32) && nvx_tableSetInt(t, "rgb.offset.r", 16) &&
             nvx_tableSetInt(t, "rgb.offset.g", 8) && nvx_tableSetInt(t, "rgb.offset.b", 0);
    const int count = av_pix_fmt_count_planes(format);
    for (int i = 0; ok && i < 4; ++i) {
        planes[i] = nullptr;
        strides[i] = 0;
        if (i >= count)
            continue;
        const int rows = i == 0 || (desc->flags & AV_PIX_FMT_FLAG_RGB) ? height : -((-height) >> desc->log2_chroma_h);
        // Rows are padded to 64 bytes: 1900 BGRA pixels take 7600 bytes and get a stride of 7616.
        const int stride = FFALIGN(av_image_get_linesize(format, width, i), 64);
        // A spare row lets vector loops read past the last pixel.
        NVXData data = nvx_newData(ctx, static_cast<size_t>(stride) * (rows + 1));
        ok = data && nvx_tableSetData(t, planeKey("", "data", i).c_str(), data) &&
             nvx_tableSetInt(t, planeKey("", "linedelta", i).c_str(), stride);
        if (ok) {
            planes[i] = nvx_dataGetPointer(data);
            strides[i] = stride;
        }
        nvx_release(data);
    }
    if (!ok) {
        nvx_release(t);
        return nullptr;
    }
    return t;
}

// Gives FFmpeg's encoder name for a codec name, or null when it isn't in the map. Whether the
// linked FFmpeg has that encoder is not checked here.
const char* ffmpegEncoderFor(const char* codecName)
{
    static constexpr struct
    {
        const char* codec;
        const char* encoder;
    } kMap[] = {
        {"mpeg1.video", "mpeg1video"}, {"mpeg2.video", "mpeg2video"}, {"mpeg4.video", "mpeg4"},
        {"h264.video", "libx264"},     {"mp2.audio", "mp2"},          {"mp3.audio", "libmp3lame"},
        {"ac3.audio", "ac3"},          {"lpcm.audio", "pcm_bluray"},  {"wmv2.video", "wmv2"},
        {"wma2.audio", "wmav2"},
    };
    if (!codecName)
        return nullptr;
    for (const auto& e : kMap)
        if (std::strcmp(e.codec, codecName) == 0)
            return e.encoder;
    return nullptr;
}

} // namespace zvk

namespace zvk {

std::string pathFromUri(const char* uri)
{
    return kestrel::media::targetPath(uri ? uri : "");
}

int64_t audioBitRate(int64_t value)
{
    // Positive values below 8000 are taken as kilobits: 192 becomes 192000, while 192000, zero and
    // negative values pass unchanged.
    return value > 0 && value < 8000 ? value * 1000 : value;
}

kestrel::media::AvFramePtr encoderVideoFrame(NVXTable t, AVPixelFormat format, int width, int height, AVRational rate)
{
    kestrel::media::AvFramePtr frame = frameFromTable(t, "", format, width, height);
    if (!frame)
        return nullptr;
    int64_t index = 0;
    // pts counts frames. Without an index it is rounded from the time in seconds: 2.0 at
    // 30000/1001 is 59.94 and gives 60, where truncating would give 59.
    if (!nvx_tableGetInt(t, "frameindex", &index))
        index = std::llround(tableDouble(t, "presentationtime", 0.0) * rate.num / rate.den);
    frame->pts = index;
    return frame;
}

// Extends a short frame to the encoder's frame size with silence. The input must have the same
// format and channel count and no more than frameSize samples, since the copy isn't clamped. Its
// pts is not carried over.
kestrel::media::AvFramePtr padAudioFrame(const AVFrame& frame, AVSampleFormat format, int rate, int channels,
                                         int frameSize)
{
    kestrel::media::AvFramePtr padded = kestrel::media::allocFrame();
    padded->format = format;
    padded->sample_rate = rate;
    padded->nb_samples = frameSize;
    av_channel_layout_default(&padded->ch_layout, channels);
    kestrel::media::checkAv(av_frame_get_buffer(padded.get(), 0), "out of memory (audio frame)");
    // A new frame buffer isn't cleared, so silence goes in first and the samples then overwrite
    // its start.
    av_samples_set_silence(padded->extended_data, 0, frameSize, channels, format);
    av_samples_copy(padded->extended_data, frame.extended_data, 0, 0, frame.nb_samples, channels, format);
    return padded;
}

// Returns an empty string on success, else the error text. A failed header leaves output->pb open
// for the owner of output to deal with.
std::string startOutput(AVFormatContext* output, const std::string& path)
{
    int r = 0;
    // Formats with this flag do their own I/O and must not be given a pb.
    if (!(output->oformat->flags & AVFMT_NOFILE)) {
        // Others may play a produced video; only its owner writes it.
        if (!kestrel::media::prepareWrittenFile(path, kestrel::media::kProducedFileMode))
            return "cannot create " + path + ": " + std::strerror(errno);
        r = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0)
            return "cannot create " + path + ": " + kestrel::media::avErrorText(r);
    }
    // The muxer may change the streams' time bases here, so packet stamps have to be rescaled to
    // the values found after this call.
    r = avformat_write_header(output, nullptr);
    if (r < 0)
        return "cannot write the header of " + path + ": " + kestrel::media::avErrorText(r);
    return {};
}

// Needs a header that was written successfully. The log binding goes by the context's address, so
// it is removed before the context is freed; both happen even when the trailer fails, and its
// result is returned.
int finishOutput(kestrel::media::AvOutputPtr& output)
{
    const int r = av_write_trailer(output.get());
    nvx_logUnbindObject(output.get());
    output.reset();
    return r;
}

} // namespace zvk
