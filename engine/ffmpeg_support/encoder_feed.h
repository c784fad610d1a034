// The steps that ffmpeg05.encoder and wmf.encoder share: codec settings and opening, the work call's wait
// budget, and feeding one input's tables into a codec thread with the frames' timestamps.
#pragma once

#include "engine/ffmpeg_support/codec_thread.h"

#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace zvk {

// How long one work call may wait in all, so the driving thread keeps about 50 Hz of event dispatch.
constexpr int kWorkBudgetMs = 20;

class WorkBudget
{
public:
    WorkBudget() : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(kWorkBudgetMs)) {}
    int remainingMs() const;

private:
    std::chrono::steady_clock::time_point m_end;
};

// What an encoder takes at one input, and the timestamps of what it took. Failures throw std::runtime_error
// with the reason (the node's work call turns it into the node's failure).
class EncoderInput
{
public:
    enum class Step {
        Idle,  // nothing queued, or the codec had no room within the budget (the table stays queued)
        Took,  // the codec took the front table
        Ended, // the front table was the end of stream (taken off the queue)
    };

    // Frames of format at width x height, stamped from their "frameindex" at rate.
    void setVideo(AVPixelFormat format, int width, int height, AVRational rate);
    // Blocks of format, rate and channels with frameSize samples (a shorter last block is padded with silence,
    // unless the codec takes any size), stamped by a running sample count.
    void setAudio(AVSampleFormat format, int rate, int channels, int frameSize, bool anySize);
    // Second pass: at most this many frames (the first pass's statistics end there).
    void limitFrames(int64_t frames) { m_frameLimit = frames; }

    // Moves the front table of queue into codec, waiting for room no longer than budget allows. The sample
    // clock advances only when the codec took the frame, so a retried block keeps its timestamp.
    Step feed(NVXList queue, ICodecQueue& codec, const WorkBudget& budget);

    int64_t framesTaken() const noexcept { return m_taken; }
    int64_t nextSample() const noexcept { return m_nextSample; }
    // "presentationtime" of the last table taken.
    double lastTime() const noexcept { return m_lastTime; }

private:
    kestrel::media::AvFramePtr videoFrame(NVXTable t) const;
    kestrel::media::AvFramePtr audioFrame(NVXTable t) const;

    AVMediaType m_type = AVMEDIA_TYPE_UNKNOWN;
    AVPixelFormat m_pixelFormat = AV_PIX_FMT_NONE;
    int m_width = 0, m_height = 0;
    AVRational m_rate{25, 1};
    AVSampleFormat m_sampleFormat = AV_SAMPLE_FMT_NONE;
    int m_sampleRate = 0, m_channels = 0, m_frameSize = 0;
    bool m_anySize = false;
    int64_t m_frameLimit = -1;
    int64_t m_taken = 0;
    int64_t m_nextSample = 0;
    double m_lastTime = -std::numeric_limits<double>::infinity();
};

// ---- codec settings ----
void setVideoBasics(AVCodecContext* c, int width, int height, AVPixelFormat format, AVRational rate,
                    double pixelAspect);
void setAudioBasics(AVCodecContext* c, AVSampleFormat format, int rate, int channels, int64_t bitRate);
// Pass 1 or 2; in pass 2 stats_in points into statsIn, which must outlive the codec (FFmpeg never frees it, and
// its rate control cuts the text up in place when it opens).
void setPass(AVCodecContext* c, int pass, const std::string& statsIn);
// The first pass's statistics file; throws when it cannot be read or is empty.
std::string readStats(const std::string& path);
// Frames a first pass's statistics describe (each entry ends with ';').
int64_t statsFrameCount(const std::string& stats);

// What the second pass of FFmpeg's MPEG-family encoders (mpeg1video, mpeg2video, mpeg4, wmv2) plans from the first
// pass's statistics, redone with the same arithmetic (libavcodec 59's rate control: its search for the rate factor,
// the quantiser limits between frames, the blur, the buffer model). That search refuses a bit rate below what it can
// make of the frames, and on that refusal libavcodec 59 frees its rate-control state twice and corrupts the heap:
// so the second pass is only ever opened with a rate this plan accepts.
class PassTwoPlan
{
public:
    // stats as the first pass wrote them; c: the second pass's settings (size, frame rate, quantiser settings,
    // buffer, B-frames), set but not opened. Throws std::runtime_error on statistics FFmpeg would not read.
    PassTwoPlan(const std::string& stats, const AVCodecContext* c);

    int64_t entries() const noexcept { return static_cast<int64_t>(m_entries.size()); }
    double seconds() const noexcept { return static_cast<double>(entries()) / m_fps; }
    // Whether the second pass opens at bitRate (with the buffer and maximum rate of the settings it was made from).
    bool accepts(int64_t bitRate) const;
    // The lowest bit rate, up to maxRate, that the second pass accepts with room to spare; 0 when none does.
    int64_t lowestRate(int64_t maxRate) const;
    // Bits of the whole stream with the P-frames at lambda and the other types by their factors: how the bits
    // would spread at one quantiser.
    double bitsAt(double lambda) const;
    double availableBits(int64_t bitRate) const;
    double lambdaMin() const noexcept { return m_lmin; }
    double lambdaMax() const noexcept { return m_lmax; }

private:
    struct Entry
    {
        int type = 2; // AV_PICTURE_TYPE_*
        double qscale = 0;
        double tex = 0;       // texture bits of the first pass
        double fixedBits = 0; // motion and header bits, the same at any quantiser
    };
    struct Search
    {
        double lastQ[5];
        int lastNonB;
        double buffer;
    };
    double expectedBits(double rateFactor, Search& state) const;
    double diffLimited(const Entry& e, double q, Search& state) const;
    double modified(const Entry& e, double q, Search& state) const;
    double typeLambda(int type, double lambda) const;
    void bounds(int type, double& low, double& high) const;

    std::vector<Entry> m_entries;
    double m_fps = 25;
    double m_lmin = 0, m_lmax = 0;
    double m_iFactor = -0.8, m_iOffset = 0, m_bFactor = 1.25, m_bOffset = 1.25;
    double m_qcompress = 0.5, m_qblur = 0.5, m_maxQDiff = 3;
    double m_bufferSize = 0, m_minRate = 0, m_maxRate = 0, m_maxVbvUse = 1, m_minVbvOverflowUse = 3;
    double m_aggressivity = 1.0;
    bool m_mpeg4 = false;
};

// The second-pass bit rates of encoders that each encode a share of the stream's frames from their own first
// pass: together they spend rate over the whole stream, shared as one encoder at one quantiser would share it,
// and each gets a rate its rate control accepts (more than rate when the pictures need it, up to maxRate). Throws
// std::runtime_error when no rate up to maxRate will do.
std::vector<int64_t> passTwoRates(const std::vector<PassTwoPlan>& plans, int64_t rate, int64_t maxRate);

// avcodec_open2 with FFmpeg's lines in ctx's log; throws with FFmpeg's reason.
void openEncoder(NVXContext ctx, AVCodecContext* c, const AVCodec* codec);

} // namespace zvk
