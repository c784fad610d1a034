#include "engine/ffmpeg_support/encoder_feed.h"

#include "engine/ffmpeg_support/support.h"
#include "engine/media/media_error.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zvk {

using kestrel::media::AvFramePtr;

int WorkBudget::remainingMs() const
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::max<int64_t>(0, left));
}

void EncoderInput::setVideo(AVPixelFormat format, int width, int height, AVRational rate)
{
    m_type = AVMEDIA_TYPE_VIDEO;
    m_pixelFormat = format;
    m_width = width;
    m_height = height;
    m_rate = rate;
}

void EncoderInput::setAudio(AVSampleFormat format, int rate, int channels, int frameSize, bool anySize)
{
    m_type = AVMEDIA_TYPE_AUDIO;
    m_sampleFormat = format;
    m_sampleRate = rate;
    m_channels = channels;
    m_frameSize = frameSize;
    m_anySize = anySize;
}

AvFramePtr EncoderInput::videoFrame(NVXTable t) const
{
    const AVPixelFormat f = pixelFormatOf(nvx_tableGetString(t, "format"));
    const int w = static_cast<int>(tableInt(t, "width", 0)), h = static_cast<int>(tableInt(t, "height", 0));
    if (f != m_pixelFormat || w != m_width || h != m_height) {
        const char* name = nvx_tableGetString(t, "format");
        throw std::runtime_error("frame " + std::to_string(m_taken) + " is " + std::to_string(w) + "x" +
                                 std::to_string(h) + " " + (name ? name : "?") + "; the encoder takes " +
                                 std::to_string(m_width) + "x" + std::to_string(m_height) + " " +
                                 pixelFormatName(m_pixelFormat));
    }
    AvFramePtr frame = encoderVideoFrame(t, f, w, h, m_rate);
    if (!frame)
        throw std::runtime_error("the planes of frame " + std::to_string(m_taken) + " are missing or too small");
    return frame;
}

AvFramePtr EncoderInput::audioFrame(NVXTable t) const
{
    const AVSampleFormat f = sampleFormatOf(nvx_tableGetString(t, "format"));
    if (f != m_sampleFormat || tableInt(t, "samplerate", 0) != m_sampleRate ||
        tableInt(t, "channels", 0) != m_channels)
        throw std::runtime_error(std::string("an audio block is not ") + sampleFormatName(m_sampleFormat) + " at " +
                                 std::to_string(m_sampleRate) + " Hz with " + std::to_string(m_channels) +
                                 " channels");
    AvFramePtr frame = audioFrameFromTable(t, f, m_sampleRate, m_channels);
    if (!frame)
        throw std::runtime_error("an audio block's samples are missing or too short");
    if (!m_anySize && frame->nb_samples != m_frameSize) {
        if (frame->nb_samples > m_frameSize)
            throw std::runtime_error("an audio block of " + std::to_string(frame->nb_samples) +
                                     " samples is longer than the encoder's frame of " + std::to_string(m_frameSize));
        frame = padAudioFrame(*frame, f, m_sampleRate, m_channels, m_frameSize);
    }
    frame->pts = m_nextSample;
    return frame;
}

EncoderInput::Step EncoderInput::feed(NVXList queue, ICodecQueue& codec, const WorkBudget& budget)
{
    auto* t = queue ? static_cast<NVXTable>(nvx_listPeekFront(queue)) : nullptr;
    if (!t)
        return Step::Idle;
    if (isEndOfStream(t)) {
        nvx_release(nvx_listPopFront(queue));
        return Step::Ended;
    }
    if (m_type == AVMEDIA_TYPE_VIDEO && m_frameLimit >= 0 && m_taken >= m_frameLimit)
        throw std::runtime_error("the second pass has more frames than the first pass's statistics (" +
                                 std::to_string(m_frameLimit) + "); both passes must encode the same frames");
    AvFramePtr frame = m_type == AVMEDIA_TYPE_VIDEO ? videoFrame(t) : audioFrame(t);
    const int samples = frame->nb_samples;
    if (!codec.submit(frame) && !(codec.waitForRoom(budget.remainingMs()) && codec.submit(frame)))
        return Step::Idle;
    if (m_type == AVMEDIA_TYPE_AUDIO)
        m_nextSample += samples;
    m_lastTime = tableDouble(t, "presentationtime", m_lastTime);
    ++m_taken;
    nvx_release(nvx_listPopFront(queue));
    return Step::Took;
}

void setVideoBasics(AVCodecContext* c, int width, int height, AVPixelFormat format, AVRational rate,
                    double pixelAspect)
{
    c->width = width;
    c->height = height;
    c->pix_fmt = format;
    c->time_base = av_inv_q(rate);
    c->framerate = rate;
    c->sample_aspect_ratio = av_d2q(pixelAspect > 0 ? pixelAspect : 1.0, 1000);
}

void setAudioBasics(AVCodecContext* c, AVSampleFormat format, int rate, int channels, int64_t bitRate)
{
    c->sample_fmt = format;
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->time_base = AVRational{1, rate};
    c->bit_rate = bitRate;
}

void setPass(AVCodecContext* c, int pass, const std::string& statsIn)
{
    if (pass == 1) {
        c->flags |= AV_CODEC_FLAG_PASS1;
    } else if (pass == 2) {
        c->flags |= AV_CODEC_FLAG_PASS2;
        c->stats_in = const_cast<char*>(statsIn.c_str());
    }
}

std::string readStats(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file || text.str().empty())
        throw std::runtime_error("cannot read the first pass's statistics " + path);
    return text.str();
}

int64_t statsFrameCount(const std::string& stats)
{
    return std::count(stats.begin(), stats.end(), ';');
}

void openEncoder(NVXContext ctx, AVCodecContext* c, const AVCodec* codec)
{
    nvx_logBindObject(ctx, c);
    const int result = avcodec_open2(c, codec, nullptr);
    nvx_logUnbindObject(c);
    if (result < 0)
        throw std::runtime_error(std::string("cannot open ") + codec->name + ": " +
                                 kestrel::media::avErrorText(result));
}

} // namespace zvk
