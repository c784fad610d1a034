// The steps that ffmpeg05.encoder and wmf.encoder share: codec settings and opening, the work call's wait
// budget, and feeding one input's tables into a codec thread with the frames' timestamps.
#pragma once

#include "engine/ffmpeg_support/codec_thread.h"

#include <chrono>
#include <limits>
#include <string>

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
    enum class Step
    {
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
// avcodec_open2 with FFmpeg's lines in ctx's log; throws with FFmpeg's reason.
void openEncoder(NVXContext ctx, AVCodecContext* c, const AVCodec* codec);

} // namespace zvk
