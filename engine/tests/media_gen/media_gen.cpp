/*
 * Makes small pictures, tones, clips and recordings whose contents can be computed beforehand.
 * Encoded files take one route: createOutput chooses the muxer, openEncoder adds a stream,
 * openFile writes the header, encode and drain turn frames into interleaved packets, and a null
 * frame empties each encoder before the trailer; libavformat depends on that order. Recordings
 * with unusual headers are put together byte by byte, as a muxer would not write them.
 * drawFrameCode puts a number into a picture and readFrameCode gets it back after decoding, so a
 * frame can be told from its neighbours.
 */
#include "engine/tests/media_gen/media_gen.h"

#include "engine/media/av_ptr.h"
#include "engine/media/media_error.h"
#include "tests/support/jpeg_segments.h"

#include <FreeImage.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdlib.h>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace kestrel::media::testgen {
namespace {

// Side of a code block in pixels. blockLevel's window from 2 to 6 is fitted to this size and has
// to change with it.
constexpr int kBlock = 8;
// Margin of the code at the left and the top: bit i starts at x = 8 + 8 * i, so bit 3 covers x 32
// to 39 and y 8 to 15.
constexpr int kOrigin = 8;

// Clipped at the right and bottom edges, so a frame too small for the code gets part of it and no
// write goes past the row. A value like 0xAARRGGBB lies in memory as B, G, R, A on little-endian
// machines.
void fillBlock(CBgraFrame& frame, int bx, int by, uint32_t bgra)
{
    for (int y = by; y < by + kBlock && y < frame.height(); ++y)
        for (int x = bx; x < bx + kBlock && x < frame.width(); ++x)
            std::memcpy(frame.row(y) + x * 4, &bgra, 4);
}

// Averages the middle 4 x 4 pixels and leaves a rim of 2, where lossy coding lets neighbouring
// blocks bleed in. The divisor is 16 pixels times 3 channels. The block has to lie within the
// frame, which readFrameCode checks first.
int blockLevel(const CBgraFrame& frame, int bx, int by)
{
    int sum = 0;
    for (int y = by + 2; y < by + 6; ++y)
        for (int x = bx + 2; x < bx + 6; ++x) {
            const uint8_t* p = frame.row(y) + x * 4;
            sum += p[0] + p[1] + p[2];
        }
    return sum / 48;
}

// --- encoding -------------------------------------------------------------------------------------------------

struct Output
{
    // Declared first so that it is destroyed last: the packet and the encoders go before the
    // context that owns the streams.
    AvOutputPtr format;
    // Both stream pointers belong to format and are not freed here. One stays null when the file
    // has no such stream.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AvCodecContextPtr video;
    AvCodecContextPtr audio;
    // One packet, used again for each one that drain receives.
    AvPacketPtr packet = allocPacket();
};

AvOutputPtr createOutput(const std::string& path, const char* formatName)
{
    // The muxer is found by formatName, not by the path's ending. The bare pointer gets its owner
    // only once the call has succeeded.
    AVFormatContext* raw = nullptr;
    checkAv(avformat_alloc_output_context2(&raw, nullptr, formatName, path.c_str()), "cannot create the output");
    return AvOutputPtr(raw);
}

AvCodecContextPtr openEncoder(AVFormatContext* format, const char* name, AVStream** stream,
                              const std::function<void(AVCodecContext*)>& setup, AVDictionary** options = nullptr)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        throw CMediaError(std::string("encoder missing: ") + name);
    AvCodecContextPtr context = allocCodecContext(codec);
    // The setup has to run before avcodec_open2, which fixes size, rate and format.
    setup(context.get());
    // Containers such as MP4 keep the codec's headers in the file header and not in the packets.
    // The encoder has to know before it is opened, as it then puts them where the parameters
    // copied below pick them up.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    checkAv(avcodec_open2(context.get(), codec, options), "cannot open the encoder");
    *stream = avformat_new_stream(format, nullptr);
    if (!*stream)
        throw CMediaError("cannot add a stream");
    // Copied after opening, so that what the encoder filled in itself is included.
    checkAv(avcodec_parameters_from_context((*stream)->codecpar, context.get()), "bad encoder parameters");
    (*stream)->time_base = context->time_base;
    return context;
}

// Takes out whatever packets are ready. EAGAIN means the encoder wants another frame first, and
// EOF that it has been emptied; both end the loop without an error.
void drain(Output& out, AVCodecContext* encoder, AVStream* stream)
{
    for (;;) {
        const int result = avcodec_receive_packet(encoder, out.packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        checkAv(result, "encoding failed");
        // Encoders leave durations open; without them MP4's edit list drops the last frame.
        if (out.packet->duration == 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO)
            out.packet->duration = 1;
        // The stream's time base is only a wish until the header is written, when the muxer may
        // choose another. From 1/25 to 1/12800, for example, a time of 3 becomes 1536.
        av_packet_rescale_ts(out.packet.get(), encoder->time_base, stream->time_base);
        out.packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so it can be filled
        // again without an unref.
        checkAv(av_interleaved_write_frame(out.format.get(), out.packet.get()), "writing failed");
    }
}

// A null frame tells the encoder that no more will come and brings out the packets it still holds.
// It has to be the last call for that encoder.
void encode(Output& out, AVCodecContext* encoder, AVStream* stream, const AVFrame* frame)
{
    checkAv(avcodec_send_frame(encoder, frame), "encoding failed");
    drain(out, encoder, stream);
}

void openFile(Output& out, const std::string& path, AVDictionary** options)
{
    if (!(out.format->oformat->flags & AVFMT_NOFILE))
        checkAv(avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot create the file");
    // The header describes the streams, so the encoders have to be open and their parameters
    // copied by now.
    checkAv(avformat_write_header(out.format.get(), options), "cannot write the header");
}

// Audio encoder setup shared by all writers.
void setupAudio(AVCodecContext* c, const ToneSpec& tone, AVSampleFormat format)
{
    c->sample_rate = tone.rate;
    c->sample_fmt = format;
    av_channel_layout_default(&c->ch_layout, tone.channels);
    // One tick is one sample, which lets CToneFeeder use sample counts as times.
    c->time_base = AVRational{1, tone.rate};
    // GSM has the one rate.
    c->bit_rate = c->codec_id == AV_CODEC_ID_GSM_MS ? 13000 : 128000;
}

// Feeds `total` samples of the tone, from stream sample 0, as frames of the encoder's size; `pts0` is the
// first frame's time in samples. `until`, when >= 0, stops after that many samples (for interleaving).
class CToneFeeder
{
public:
    // The encoder is borrowed and has to be open already, since feed reads the frame size it
    // settled on. It must also outlive the feeder.
    CToneFeeder(AVCodecContext* encoder, const ToneSpec& tone, int64_t total, int64_t pts0)
        : m_encoder(encoder), m_tone(tone), m_total(total), m_pts0(pts0), m_frame(allocFrame())
    {}
    bool done() const { return m_next >= m_total; }
    // Seconds from the tone's own start, without m_pts0. writeClip compares it with n / fps, which
    // leaves out the start offset too.
    double nextTime() const { return static_cast<double>(m_next) / m_tone.rate; }
    void feed(Output& out, AVStream* stream)
    {
        // PCM encoders report a frame size of 0 and take any count, so 1024 is used for them.
        const int size = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
        // The last frame may be shorter: 2500 samples go out as 1024, 1024 and 452. Calling feed
        // after done() would ask for an empty frame.
        const int count = static_cast<int>(std::min<int64_t>(size, m_total - m_next));
        // The encoder may still hold a reference to the previous buffer, so each frame gets a new
        // one and the old is not written over.
        av_frame_unref(m_frame.get());
        m_frame->nb_samples = count;
        m_frame->format = m_encoder->sample_fmt;
        m_frame->sample_rate = m_tone.rate;
        av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout);
        checkAv(av_frame_get_buffer(m_frame.get(), 0), "out of memory");
        for (int i = 0; i < count; ++i) {
            // The index counts from the start of the tone and not of the frame, so the wave runs
            // on smoothly from one frame to the next.
            const float value = toneSample(m_tone, m_next + i);
            for (int ch = 0; ch < m_tone.channels; ++ch) {
                // Planar formats keep one array per channel. Interleaved S16 has them all in
                // data[0], so in stereo sample 5 of channel 1 is at index 11. Scaling by 32767
                // keeps an amplitude of 1.0 within 16 bits.
                switch (m_encoder->sample_fmt) {
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float*>(m_frame->extended_data[ch])[i] = value;
                    break;
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t*>(m_frame->data[0])[i * m_tone.channels + ch] =
                        static_cast<int16_t>(std::lround(value * 32767.0f));
                    break;
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<int16_t*>(m_frame->extended_data[ch])[i] =
                        static_cast<int16_t>(std::lround(value * 32767.0f));
                    break;
                default:
                    throw CMediaError("unexpected sample format");
                }
            }
        }
        // Set before m_next moves on: a frame's time is that of its first sample.
        m_frame->pts = m_pts0 + m_next;
        m_next += count;
        encode(out, m_encoder, stream, m_frame.get());
    }

private:
    AVCodecContext* m_encoder;
    ToneSpec m_tone;
    int64_t m_total;
    int64_t m_pts0;
    // The next sample to feed, from 0 to m_total; m_pts0 is added only when a frame gets its time.
    int64_t m_next = 0;
    AvFramePtr m_frame;
};

void writeTone(const std::string& path, const ToneSpec& tone, const char* formatName, const char* encoderName,
               AVSampleFormat sampleFormat, bool vbr, AVDictionary** muxerOptions)
{
    Output out;
    out.format = createOutput(path, formatName);
    out.audio = openEncoder(out.format.get(), encoderName, &out.audioStream, [&](AVCodecContext* c) {
        setupAudio(c, tone, sampleFormat);
        if (vbr) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            // With the QSCALE flag the encoder aims at a quality and not at a bit rate. libavcodec
            // expects that quality in lambda units, hence the factor.
            c->global_quality = 4 * FF_QP2LAMBDA;
        }
    });
    openFile(out, path, muxerOptions);
    // Rounded, because a product like seconds * rate can come out just below a whole number and
    // would lose a sample if cut off.
    CToneFeeder feeder(out.audio.get(), tone, std::llround(tone.seconds * tone.rate), 0);
    while (!feeder.done())
        feeder.feed(out, out.audioStream);
    encode(out, out.audio.get(), out.audioStream, nullptr);
    checkAv(av_write_trailer(out.format.get()), "cannot finish the file");
}

// Orientations 6 and 8 are quarter turns in opposite directions and undo each other. The half turn
// and the mirrored ones undo themselves, so they come back unchanged.
int inverseOrientation(int orientation)
{
    return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
}

} // namespace

// The lowest bit is leftmost: 5 makes blocks 0 and 2 light and the others dark. Bits above
// kCodeBits are dropped.
void drawFrameCode(CBgraFrame& frame, int number)
{
    for (int bit = 0; bit < kCodeBits; ++bit)
        fillBlock(frame, kOrigin + bit * kBlock, kOrigin, (number >> bit) & 1 ? 0xFFEBEBEBu : 0xFF101010u);
    // A light and a dark block close the code. readFrameCode looks for this pair, so that an
    // evenly dark or light picture is not taken for a number.
    fillBlock(frame, kOrigin + kCodeBits * kBlock, kOrigin, 0xFFEBEBEBu);
    fillBlock(frame, kOrigin + (kCodeBits + 1) * kBlock, kOrigin, 0xFF101010u);
}

int readFrameCode(const CBgraFrame& frame)
{
    // Room is needed for the bits and the two closing blocks; with less, blockLevel would read
    // outside the frame.
    if (frame.width() < kOrigin + (kCodeBits + 2) * kBlock || frame.height() < kOrigin + kBlock)
        return -1;
    auto bitAt = [&](int i) -> int {
        const int level = blockLevel(frame, kOrigin + i * kBlock, kOrigin);
        // Blocks are drawn at 235 and 16, so the limits leave wide room for coding losses. A level
        // from 85 to 170 is neither and makes the whole code unreadable, which is better than a
        // wrong number.
        return level > 170 ? 1 : level < 85 ? 0 : -1;
    };
    if (bitAt(kCodeBits) != 1 || bitAt(kCodeBits + 1) != 0)
        return -1;
    int number = 0;
    for (int bit = 0; bit < kCodeBits; ++bit) {
        const int value = bitAt(bit);
        if (value < 0)
            return -1;
        number |= value << bit;
    }
    return number;
}

CBgraFrame makePicture(const PictureSpec& spec)
{
    CBgraFrame frame = CBgraFrame::allocate(spec.width, spec.height);
    const int r = (spec.rgb >> 16) & 0xFF, g = (spec.rgb >> 8) & 0xFF, b = spec.rgb & 0xFF;
    for (int y = 0; y < spec.height; ++y) {
        uint8_t* row = frame.row(y);
        for (int x = 0; x < spec.width; ++x) {
            // Brightens from 128 at the left edge to 255 at the right: a red of 51 goes from 25 to
            // 51. The max keeps a picture one pixel wide from dividing by zero.
            const int ramp = 128 + 127 * x / std::max(1, spec.width - 1);
            const bool grid = x % 16 == 0 || y % 16 == 0;
            uint8_t* p = row + x * 4;
            p[0] = static_cast<uint8_t>(grid ? 128 : b * ramp / 255);
            p[1] = static_cast<uint8_t>(grid ? 128 : g * ramp / 255);
            p[2] = static_cast<uint8_t>(grid ? 128 : r * ramp / 255);
            p[3] = 255;
        }
    }
    auto fillRect = [&](int x0, int y0, int w, int h, uint32_t bgra) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                std::memcpy(frame.row(y) + x * 4, &bgra, 4);
    };
    // Drawn over the grid, a white and a smaller black box at the top make the picture lopsided,
    // so a turn or a mirroring shows. At 48 x 32 the white one is 12 x 8 in the corner and the
    // black one 6 x 4 from x = 30.
    fillRect(0, 0, spec.width / 4, spec.height / 4, 0xFFFFFFFFu);
    fillRect(spec.width * 5 / 8, 0, spec.width / 8, spec.height / 8, 0xFF000000u);
    return frame;
}

void writePicture(const std::string& path, const PictureSpec& spec)
{
    // FreeImage is set up once per process, even when several threads write their first picture
    // together.
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
    // Any other ending is written as PNG, and the orientation asked for is then ignored.
    const bool jpeg = path.size() > 4 && (path.ends_with(".jpg") || path.ends_with(".jpeg") || path.ends_with(".JPG"));
    const int orientation = jpeg ? spec.exifOrientation : 1;
    CBgraFrame stored = makePicture(spec);
    // The pixels are stored turned the other way, so a reader that obeys the EXIF orientation gets
    // the picture of the spec back. With orientation 6 a 48 x 32 picture is stored as 32 x 48.
    if (orientation != 1)
        stored = orientFrame(stored, inverseOrientation(orientation));
    FIBITMAP* bitmap = FreeImage_Allocate(stored.width(), stored.height(), 24);
    if (!bitmap)
        throw CMediaError("out of memory (picture)");
    for (int y = 0; y < stored.height(); ++y) {
        // FreeImage counts scan lines from the bottom, so the top row goes to the last line.
        uint8_t* dst = FreeImage_GetScanLine(bitmap, stored.height() - 1 - y);
        const uint8_t* src = stored.row(y);
        for (int x = 0; x < stored.width(); ++x)
            std::memcpy(dst + x * 3, src + x * 4, 3); // B, G, R on little-endian machines
    }
    const BOOL saved = FreeImage_Save(jpeg ? FIF_JPEG : FIF_PNG, bitmap, path.c_str(), jpeg ? JPEG_QUALITYSUPERB : 0);
    // Unloaded before the result is looked at, so the bitmap is also freed when saving failed.
    FreeImage_Unload(bitmap);
    if (!saved)
        throw CMediaError("cannot write " + path);
    // The segment goes into the finished file, so this has to follow the save.
    if (orientation != 1)
        testsupport::insertJpegSegment(path, testsupport::exifOrientationSegment(orientation));
}

// Depends on nothing but the spec and the index, so a test can compute the sample it expects at
// any place. At 1000 Hz and 8000 samples a second, index 2 is a quarter of a wave and gives the
// full amplitude.
float toneSample(const ToneSpec& tone, int64_t index)
{
    const double phase = 2.0 * M_PI * tone.frequency * static_cast<double>(index) / tone.rate;
    return static_cast<float>(tone.amplitude * std::sin(phase));
}

// Writes the sizes and codes just as the spec states them, even where they contradict the file's
// real length. Only header bytes and texts are written; the samples are zeros that come from
// growing the file, so long recordings cost little.
void writeRecording(const std::string& path, const RecordingSpec& w)
{
    std::string bytes;
    // Low byte first, as RIFF wants on any machine: 0x1234 becomes 34 12.
    auto u16 = [&](uint16_t v) { bytes.append({char(v & 0xFF), char(v >> 8)}); };
    auto u32 = [&](uint32_t v) {
        u16(uint16_t(v & 0xFFFF));
        u16(uint16_t(v >> 16));
    };
    bytes += w.riff;
    u32(w.riffSize);
    bytes += "WAVE";
    if (w.ds64DataSize) {
        bytes += "ds64";
        // Three 64-bit sizes and a 32-bit table length: 8 + 8 + 8 + 4. Each 64-bit value is
        // written as two halves, the low one first.
        u32(28);
        u32(0xFFFFFFFF), u32(0); // RIFF size
        u32(uint32_t(*w.ds64DataSize)), u32(uint32_t(*w.ds64DataSize >> 32));
        u32(0), u32(0); // sample count
        u32(0);         // table length
    }
    // Worked out when the spec leaves it at 0, with bits rounded up to whole bytes: 24 bits in
    // mono give 3, and 4 bits in stereo give 2.
    const uint16_t blockAlign = w.blockAlign ? w.blockAlign : uint16_t(w.channels * ((w.bits + 7) / 8));
    bytes += "fmt ";
    // 16 bytes is the plain format; 2 more state the length of an extension, which holds 22 bytes
    // when extensible and 2 when only the samples per block follow.
    u32(w.extensible ? 40 : w.samplesPerBlock ? 20 : 16);
    u16(w.extensible ? 0xFFFE : w.formatCode);
    u16(w.channels);
    u32(w.rate);
    u32(w.byteRate ? w.byteRate : w.rate * blockAlign);
    u16(blockAlign);
    u16(w.bits);
    if (w.extensible) {
        // The 22 bytes are 2 for the valid bits, 4 for the speaker mask and 16 for the sub-format
        // GUID. The GUID begins with the real format code, since the usual place for it holds
        // 0xFFFE.
        u16(22), u16(w.bits), u32(3);
        u16(w.formatCode);
        // The length is passed because the literal begins with zeros, which would otherwise leave
        // the string empty.
        bytes += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    } else if (w.samplesPerBlock) {
        u16(2), u16(w.samplesPerBlock);
    }
    bytes += w.before;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    // The stream above is closed by now, so the file holds just these bytes, and growing it adds
    // beforeZeros zeros. With nothing put before the data, a plain header gives 12 + 24 = 36.
    const uint64_t dataAt = bytes.size() + w.beforeZeros;
    std::filesystem::resize_file(path, dataAt);
    bytes = "data";
    u32(w.dataSize);
    std::ofstream(path, std::ios::binary | std::ios::app).write(bytes.data(), std::streamsize(bytes.size()));
    // Counts the bytes really in the file; w.dataSize is only what the header claims.
    const uint64_t samplesEnd = dataAt + bytes.size() + w.dataBytes;
    if (!w.after.empty()) {
        // The file has to be grown over the samples first, because appending starts at its current
        // end.
        std::filesystem::resize_file(path, samplesEnd);
        std::ofstream(path, std::ios::binary | std::ios::app).write(w.after.data(), std::streamsize(w.after.size()));
    }
    // fileBytes can lengthen the file with zeros but never cuts it: with 400 bytes of samples and
    // 26 of texts after a plain header, 470 bytes become 40000 when that is asked for.
    std::filesystem::resize_file(path, std::max<uint64_t>(samplesEnd + w.after.size(), w.fileBytes));
}

// A recording whose sizes were never filled in, so its length can only be found from the file's
// size and the format.
RecordingSpec unfinishedAdpcmRecording(double seconds)
{
    RecordingSpec w;
    w.riffSize = w.dataSize = kUnwrittenSize;
    w.formatCode = 0x11;
    w.bits = 4;
    w.blockAlign = 2048;
    // What a 2048-byte block holds in stereo: 8 bytes of block header carry the first sample of
    // each channel, and the other 2040 bytes carry one 4-bit value per channel each, giving 2040 +
    // 1.
    w.samplesPerBlock = 2041;
    w.byteRate = 44100 * 2048 / 2041;
    // 48 bytes come before the samples: 12 of RIFF, 28 of the format chunk with its extension, and
    // 8 of the data header. The byte rate is cut to 44251, so 2 seconds make 48 + 88502 bytes.
    w.fileBytes = 48 + static_cast<uint64_t>(seconds * w.byteRate);
    return w;
}

void writeWav(const std::string& path, const ToneSpec& tone)
{
    writeTone(path, tone, "wav", "pcm_s16le", AV_SAMPLE_FMT_S16, false, nullptr);
}

// Lets the muxer write a proper file first, then builds the wanted one from its format chunk, fact
// chunk and samples, with the given chunks placed around the data.
void writeCodedWav(const std::string& path, const ToneSpec& tone, const char* encoder, const WavChunks& chunks)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec || !codec->sample_fmts)
        throw CMediaError(std::string("encoder missing: ") + encoder);
    // The first sample format the encoder takes that we feed.
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    // The second condition stops the search at the first match, so the encoder's own order of
    // preference decides.
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE && format == AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLTP)
            format = *f;
    const std::string coded = path + ".coded.wav";
    writeTone(coded, tone, "wav", encoder, format, false, nullptr);
    std::string wav;
    {
        // The inner scope closes the stream before the file is removed.
        std::ifstream in(coded, std::ios::binary);
        wav.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(coded);
    // Only the muxer's format and fact chunks are kept: it writes a list of texts of its own.
    auto le32 = [](const char* p) {
        return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
               uint32_t(uint8_t(p[3])) << 24;
    };
    std::string header, samples;
    // Starts behind the 12 bytes of RIFF, size and WAVE. The condition makes sure that a chunk's
    // name and size can be read.
    for (size_t at = 12; at + 8 <= wav.size();) {
        const std::string name = wav.substr(at, 4);
        const size_t size = le32(wav.data() + at + 4);
        if (name == "data") {
            // substr stops at the end of the file, so a stated size that is too large does no harm
            // here.
            samples = wav.substr(at + 8, size);
            break;
        }
        if (name == "fmt " || name == "fact")
            header += wav.substr(at, 8 + size + (size & 1));
        // Chunks are padded to an even length that their size leaves out: one of 3 bytes takes 8 +
        // 3 + 1 = 12.
        at += 8 + size + (size & 1);
    }
    // Also catches a file without a data chunk.
    if (samples.empty())
        throw CMediaError("no samples in " + coded);
    std::string bytes;
    auto u32 = [&](uint64_t v) {
        // Sizes beyond 32 bits are written as the largest value instead of wrapping to a small
        // one.
        v = std::min<uint64_t>(v, 0xFFFFFFFFu);
        for (int i = 0; i < 4; ++i)
            bytes += char((v >> (8 * i)) & 0xFF);
    };
    const uint64_t dataAt = 12 + header.size() + chunks.before.size() + chunks.beforeZeros;
    // Worked out before anything is written, because the RIFF size comes first in the file. That
    // size leaves out the 8 bytes of its own name and number.
    const uint64_t fileBytes = dataAt + 8 + samples.size() + (samples.size() & 1) + chunks.after.size();
    bytes += "RIFF";
    u32(fileBytes - 8);
    bytes += "WAVE" + header + chunks.before;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    // Adds the beforeZeros zeros between the chunks before the data and the data itself.
    std::filesystem::resize_file(path, dataAt);
    bytes = "data";
    u32(samples.size());
    bytes += samples;
    // The padding byte comes after the size has been written and is not counted in it.
    if (samples.size() & 1)
        bytes += '\0';
    bytes += chunks.after;
    std::ofstream(path, std::ios::binary | std::ios::app).write(bytes.data(), std::streamsize(bytes.size()));
}

void writeMp3(const std::string& path, const ToneSpec& tone, bool vbr, bool xingHeader)
{
    CAvDictionary options;
    // The Xing header states how many frames follow. Without it a reader has to estimate the
    // length, which goes astray when the bit rate varies.
    options.set("write_xing", xingHeader ? "1" : "0");
    writeTone(path, tone, "mp3", "libmp3lame", AV_SAMPLE_FMT_FLTP, vbr, options.get());
}

// Video and tone are cut to the same length and fed in step. Each picture carries its number as a
// code that counts from 0, also when startTime moves the times.
void writeClip(const std::string& path, const ClipSpec& spec)
{
    const bool mp4 = spec.container == EContainer::Mp4;
    Output out;
    out.format = createOutput(path, mp4 ? "mp4" : "avi");
    CAvDictionary videoOptions;
    if (mp4) {
        videoOptions.set("preset", "veryfast");
        videoOptions.set("crf", "18");
    }
    out.video = openEncoder(
        out.format.get(), mp4 ? "libx264" : "mpeg4", &out.videoStream,
        [&](AVCodecContext* c) {
            c->width = spec.width;
            c->height = spec.height;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = AVRational{1, spec.fps};
            c->framerate = AVRational{spec.fps, 1};
            c->gop_size = spec.gop;
            // One thread, so that the coded result does not depend on the number of cores.
            c->thread_count = 1;
            if (!mp4) {
                // With B-frames the packets are stored in another order than the pictures are
                // shown, which gives readers of AVI something to sort out.
                c->max_b_frames = 2;
                c->flags |= AV_CODEC_FLAG_QSCALE;
                c->global_quality = 3 * FF_QP2LAMBDA;
            }
        },
        videoOptions.get());
    // Whole turns need no matrix. The side data has to be on the stream before openFile, as the
    // matrix is part of the header.
    if (spec.rotation % 360) {
        uint8_t* side = av_stream_new_side_data(out.videoStream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
        if (!side)
            throw CMediaError("out of memory (display matrix)");
        // A matrix that asks players to turn the picture clockwise by the angle.
        av_display_rotation_set(reinterpret_cast<int32_t*>(side), spec.rotation);
    }
    // The clip's length replaces the tone's own, so both streams end together.
    ToneSpec tone = spec.tone;
    tone.seconds = spec.seconds;
    if (spec.audio)
        out.audio = openEncoder(out.format.get(), mp4 ? "aac" : "libmp3lame", &out.audioStream,
                                [&](AVCodecContext* c) { setupAudio(c, tone, AV_SAMPLE_FMT_FLTP); });
    // Edit lists in the sample rate's units, so the start offset and the AAC priming are exact to the sample.
    CAvDictionary muxerOptions;
    if (mp4)
        muxerOptions.set("movie_timescale", std::to_string(spec.tone.rate).c_str());
    openFile(out, path, muxerOptions.get());

    const int frames = static_cast<int>(std::lround(spec.seconds * spec.fps));
    // The start in frames; the tone gets the same offset in samples. With 1 s at 25 fps the first
    // picture has time 25 and, at 44100 Hz, the first sample has time 44100.
    const int64_t firstFrame = std::llround(spec.startTime * spec.fps);
    std::unique_ptr<CToneFeeder> feeder;
    if (spec.audio)
        feeder = std::make_unique<CToneFeeder>(out.audio.get(), tone, std::llround(tone.seconds * tone.rate),
                                               std::llround(spec.startTime * tone.rate));
    AvFramePtr picture = allocFrame();
    CBgraFrame canvas = CBgraFrame::allocate(spec.width, spec.height);
    for (int n = 0; n < frames; ++n) {
        // Sound is fed until it has passed this picture's time, so the muxer has to hold back few
        // packets to put them in order.
        while (feeder && !feeder->done() && feeder->nextTime() <= static_cast<double>(n) / spec.fps)
            feeder->feed(out, out.audioStream);
        // A background that moves a little, so the encoder has something to predict, under the code.
        for (int y = 0; y < spec.height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(canvas.row(y));
            for (int x = 0; x < spec.width; ++x) {
                // Ranges from 60 to at most 159, so 200 - level below stays positive and each
                // channel fits its byte.
                const uint32_t level = 60 + ((x + n) % spec.width) * 100 / spec.width;
                row[x] = 0xFF000000u | (level << 16) |
                         (std::min<uint32_t>(255, level / 2 + static_cast<uint32_t>(y)) << 8) | (200 - level);
            }
        }
        // Drawn last, over a background that was painted anew, so nothing of the previous number
        // remains.
        drawFrameCode(canvas, n);
        // The encoder may keep earlier pictures to reorder them, so each one gets a buffer of its
        // own.
        av_frame_unref(picture.get());
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = spec.width;
        picture->height = spec.height;
        checkAv(av_frame_get_buffer(picture.get(), 0), "out of memory");
        // Plain BT.601 limited range; the code blocks only need their brightness to survive.
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x) {
                const uint8_t* p = canvas.row(y) + x * 4;
                // Rows are linesize bytes apart, which may be more than the width. White gives 16
                // + 219 = 235 and black gives 16, the ends of the limited range.
                picture->data[0][y * picture->linesize[0] + x] =
                    static_cast<uint8_t>(16 + (65.738 * p[2] + 129.057 * p[1] + 25.064 * p[0]) / 256);
            }
        // Chroma has half the size each way and is taken from the top left pixel of each 2 x 2
        // group. The grey code blocks give about 128 in both planes, so they lose nothing by it.
        for (int y = 0; y < spec.height / 2; ++y)
            for (int x = 0; x < spec.width / 2; ++x) {
                const uint8_t* p = canvas.row(2 * y) + 2 * x * 4;
                picture->data[1][y * picture->linesize[1] + x] =
                    static_cast<uint8_t>(128 + (-37.945 * p[2] - 74.494 * p[1] + 112.439 * p[0]) / 256);
                picture->data[2][y * picture->linesize[2] + x] =
                    static_cast<uint8_t>(128 + (112.439 * p[2] - 94.154 * p[1] - 18.285 * p[0]) / 256);
            }
        picture->pts = firstFrame + n;
        encode(out, out.video.get(), out.videoStream, picture.get());
    }
    // The sound after the last picture's time is still to come. Then both encoders are emptied,
    // since no packet may follow the trailer.
    while (feeder && !feeder->done())
        feeder->feed(out, out.audioStream);
    encode(out, out.video.get(), out.videoStream, nullptr);
    if (feeder)
        encode(out, out.audio.get(), out.audioStream, nullptr);
    checkAv(av_write_trailer(out.format.get()), "cannot finish the file");
}

// Picture n is a flat grey of levels[n], so levels needs count entries, each from 0 to 255.
void writeFullRangeGreyClip(const std::string& path, const int* levels, int count, int width, int height)
{
    Output out;
    out.format = createOutput(path, "avi");
    out.video = openEncoder(out.format.get(), "mjpeg", &out.videoStream, [&](AVCodecContext* c) {
        c->width = width;
        c->height = height;
        // The full-range variant of 4:2:0: level 0 is black and 255 is white, with no stretching
        // from 16 to 235 when it is decoded.
        c->pix_fmt = AV_PIX_FMT_YUVJ420P;
        c->color_range = AVCOL_RANGE_JPEG;
        c->time_base = AVRational{1, 25};
        c->framerate = AVRational{25, 1};
        // The finest quantiser: a flat block's DC survives exactly.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA;
        c->qmin = 1;
        c->qmax = 1;
    });
    openFile(out, path, nullptr);
    AvFramePtr picture = allocFrame();
    for (int n = 0; n < count; ++n) {
        av_frame_unref(picture.get());
        picture->format = AV_PIX_FMT_YUVJ420P;
        picture->width = width;
        picture->height = height;
        picture->color_range = AVCOL_RANGE_JPEG;
        checkAv(av_frame_get_buffer(picture.get(), 0), "out of memory");
        for (int y = 0; y < height; ++y)
            std::memset(picture->data[0] + y * picture->linesize[0], levels[n], width);
        // 128 in both chroma planes means no colour. Their sizes are rounded up, so a width of 33
        // has 17 chroma columns and the last one is filled too.
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < (height + 1) / 2; ++y)
                std::memset(picture->data[plane] + y * picture->linesize[plane], 128, (width + 1) / 2);
        picture->pts = n;
        encode(out, out.video.get(), out.videoStream, picture.get());
    }
    encode(out, out.video.get(), out.videoStream, nullptr);
    checkAv(av_write_trailer(out.format.get()), "cannot finish the file");
}

// Picture n is the flat colour rgb[n], given as 0xRRGGBB, in full-range BT.709. The tags are set
// on the encoder so that a reader can tell this from limited range.
void writeFullRangeColourClip(const std::string& path, const uint32_t* rgb, int count, int width, int height)
{
    Output out;
    out.format = createOutput(path, "mp4");
    out.video = openEncoder(out.format.get(), "libx264", &out.videoStream, [&](AVCodecContext* c) {
        c->width = width;
        c->height = height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->color_range = AVCOL_RANGE_JPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->time_base = AVRational{1, 25};
        c->framerate = AVRational{25, 1};
        c->max_b_frames = 0;
        av_opt_set(c->priv_data, "qp", "0", 0); // lossless: the levels survive exactly
    });
    openFile(out, path, nullptr);
    AvFramePtr picture = allocFrame();
    for (int n = 0; n < count; ++n) {
        const double r = (rgb[n] >> 16) & 0xFF, g = (rgb[n] >> 8) & 0xFF, b = rgb[n] & 0xFF;
        const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        // Rounded to the nearest level. Pure red has a luma of 54, a Cb of 99 and a Cr of about
        // 255.5, which may round to 256; without the clamp below, memset would turn that into 0.
        const int levels[3] = {static_cast<int>(std::lround(luma)),
                               static_cast<int>(std::lround(128 + (b - luma) / 1.8556)),
                               static_cast<int>(std::lround(128 + (r - luma) / 1.5748))};
        av_frame_unref(picture.get());
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = width;
        picture->height = height;
        picture->color_range = AVCOL_RANGE_JPEG;
        picture->colorspace = AVCOL_SPC_BT709;
        checkAv(av_frame_get_buffer(picture.get(), 0), "out of memory");
        // Plane 0 is luma at full size; the other two are halved and rounded up to cover odd
        // sizes.
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < (plane ? (height + 1) / 2 : height); ++y)
                std::memset(picture->data[plane] + y * picture->linesize[plane], std::clamp(levels[plane], 0, 255),
                            plane ? (width + 1) / 2 : width);
        picture->pts = n;
        encode(out, out.video.get(), out.videoStream, picture.get());
    }
    encode(out, out.video.get(), out.videoStream, nullptr);
    checkAv(av_write_trailer(out.format.get()), "cannot finish the file");
}

// mkdtemp replaces the six X in place and creates the folder, so the changed pattern is the path
// to return. The folder is new at each call, and removing it is left to the caller.
std::string makeTempFolder(const std::string& name)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw CMediaError("cannot create a temporary folder");
    return pattern;
}

} // namespace kestrel::media::testgen
