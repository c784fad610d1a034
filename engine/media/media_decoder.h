// Demuxing and decoding of one stream of a file with exact seeking.
//
// Media time 0 of a file is the presentation time of its first video frame, or of its first audio sample when
// it has no video; video and audio of one file share that origin, so a clip's sound stays in sync.
#pragma once

#include "engine/media/av_ptr.h"
#include "engine/media/bgra_frame.h"
#include "engine/media/colour.h"
#include "engine/media/input_watch.h"
#include "engine/media/resampler.h"
#include "engine/media/scaler.h"

#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace kestrel::media {

// Clockwise quarter turns (0..3) that display a stream as its display matrix asks.
int displayQuarterTurns(const AVStream* stream);

class CStreamDecoder
{
public:
    CStreamDecoder(const CStreamDecoder&) = delete;
    CStreamDecoder& operator=(const CStreamDecoder&) = delete;
    virtual ~CStreamDecoder() = default;

    AVFormatContext* format() const noexcept { return m_format.get(); }
    const AVStream* stream() const noexcept { return m_stream; }
    const AVCodecContext* codec() const noexcept { return m_codec.get(); }
    // Absolute stream time (seconds) of media time 0.
    double origin() const noexcept { return m_origin; }

protected:
    CStreamDecoder(const std::string& path, AVMediaType type, int threads);
    // Over a file the caller opened already (avformat_find_stream_info done); it is ours from here on.
    CStreamDecoder(AvInputPtr&& format, const std::string& path, AVMediaType type, int threads);

    // The next decoded frame into `frame`; false at the end of the stream. Send/receive with draining.
    bool decode(AVFrame* frame);
    // Absolute time (seconds) of a decoded frame; extrapolated when the frame carries none.
    double frameTime(const AVFrame* frame);
    // Flushes and positions the demuxer on the last key frame at or before absolute time `seconds`.
    void seekAbsolute(double seconds);

    AvInputPtr m_format;
    AVStream* m_stream = nullptr;
    AvCodecContextPtr m_codec;
    AvPacketPtr m_packet;
    double m_origin = 0.0;
    std::string m_path;

private:
    void openStream(AVMediaType type, int threads);

    bool m_draining = false;
    bool m_ended = false;
    double m_nextTime = 0.0;
};

class CVideoDecoder : public CStreamDecoder
{
public:
    // Opens the first video stream; throws CMediaError when there is none or it cannot be decoded.
    explicit CVideoDecoder(const std::string& path, int threads = 2);
    // The same over a file the caller opened.
    CVideoDecoder(AvInputPtr&& format, const std::string& path, int threads = 2);

    int codedWidth() const noexcept { return m_codec->width; }
    int codedHeight() const noexcept { return m_codec->height; }
    int quarterTurns() const noexcept { return m_turns; }
    // How the pictures are displayed, as an EXIF orientation code (1..8): from the display matrix, or from the
    // EXIF orientation of a picture file (a JPEG) when the stream has no matrix.
    int orientation() const noexcept { return m_orientation; }
    bool swapsSides() const noexcept { return m_orientation >= 5; }
    // The displayed size: coded size turned by the orientation.
    int width() const noexcept { return swapsSides() ? codedHeight() : codedWidth(); }
    int height() const noexcept { return swapsSides() ? codedWidth() : codedHeight(); }
    double pixelAspect() const;
    AVRational frameRate() const;

    // After this the next frame is the one shown at media time `t` (the last one starting at or before
    // t + 1 ms), or the first one after t when nothing starts before it.
    void seek(double t);

    // The next decoded picture as it comes from the decoder (not turned); `time` is its media time.
    // The frame stays valid until the next call. nullptr at the end.
    const AVFrame* nextRaw(double* time);

    // The next picture as displayed BGRA (turned), scaled to `width` x `height` of the displayed
    // picture (0: the displayed size). Buffers come from `pool`. False at the end.
    bool nextBgra(CBgraFrame& out, CFramePool& pool, int width = 0, int height = 0);

private:
    void start();
    bool fetch(AVFrame* frame, double* time);

    struct Queued
    {
        AvFramePtr frame;
        double time; // absolute
    };

    int m_turns = 0;
    int m_orientation = 1;
    AvFramePtr m_current;
    std::deque<Queued> m_queue; // pictures decoded ahead (the first one, or those around a seek target)
    CScaler m_scaler;
};

class CAudioDecoder : public CStreamDecoder
{
public:
    // Opens the first audio stream. Media time counts from the file's first video frame when the file has
    // video (pass `origin` when it is known, to save probing it).
    explicit CAudioDecoder(const std::string& path, double origin = std::numeric_limits<double>::quiet_NaN());
    // The same over a file the caller opened.
    CAudioDecoder(AvInputPtr&& format, const std::string& path,
                  double origin = std::numeric_limits<double>::quiet_NaN());

    int sampleRate() const noexcept { return m_codec->sample_rate; }
    int channels() const noexcept { return m_codec->ch_layout.nb_channels; }
    // Media time of the next sample read.
    double position() const noexcept { return m_position; }

    // Positions on the sample at media time `t` (rounded to the nearest sample). Before media time 0
    // the gap reads as silence.
    void seek(double t);

    // Reads up to `frames` interleaved float frames at the source rate and layout; returns how many;
    // 0 at the end.
    int read(float* out, int frames);

private:
    void start(double origin);
    bool refill();

    AvFramePtr m_frame;
    CResampler m_converter;
    std::vector<uint8_t> m_buffer; // converted floats not read yet
    size_t m_readOffset = 0;       // in bytes
    int64_t m_silence = 0;         // frames of silence to emit first
    double m_position = 0.0;
};

// Media time 0 of a file in absolute seconds (see above); throws when the file has neither stream.
double probeMediaOrigin(const std::string& path);

// Opens a file for reading and reads its stream information within `limit`; throws CMediaError. From then on the file
// is read without limit.
AvInputPtr
openMediaInput(const std::string& path,
               CInputWatch::Clock::duration limit = CInputWatch::Clock::duration(CInputWatch::kDefaultLimit));

// avformat_open_input of a file named from outside, with its result: the file, and any file its demuxer opens beside
// it, is read only when it is a regular file (an open of a FIFO would wait for a writer for ever). The context
// carries a CInputWatch, armed with `plan` (the default limit when none is given) until its caller disarms it.
int openFormatInput(AVFormatContext** format, const std::string& path, CInputWatch::Plan plan = {});

// avformat_find_stream_info with the decoders it opens held to kMaxDecodedPixels, as the engine's own are; its
// result.
int findStreamInfo(AVFormatContext* format);

} // namespace kestrel::media
