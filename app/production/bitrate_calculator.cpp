/*
 * Converts between file size, picture quality and bitrate for one show. The constructor turns
 * duration and frame rate into a frame count, from which the size estimates follow. Choosing a
 * profile works the other way round: it takes a target size, subtracts overhead and audio, and
 * walks down the video and audio lists until the rest gives each pixel enough bits. The lists are
 * expected to run from best to worst, so the first entry bounds the size from above and the last
 * from below.
 */
#include "app/production/bitrate_calculator.h"

#include <algorithm>
#include <cmath>

namespace med {

namespace {

// Sizes are in megabytes and pixel costs in bits, so this is the factor between them: 8,388,608.
constexpr double kBitsPerMB = 8.0 * 1024 * 1024;

int videoCount(const peru::P<profile::IVideoAspect>& aspect)
{
    return aspect ? aspect->getQualityCount() : 0;
}

int audioCount(const peru::P<profile::IAudio>& audio)
{
    return audio ? audio->getQualityCount() : 0;
}

// The caller's default also stands in when the entry has no parameter object at all.
double parameter(const peru::P<profile::IMediaParameter>& parameters, const char* name, double defaultValue)
{
    return parameters ? parameters->getDouble(name, defaultValue) : defaultValue;
}

} // namespace

peru::P<CBitrateCalculatorResult> CBitrateCalculatorResult::create(double quality, std::int32_t videoBitrate,
                                                                   std::int32_t audioBitrate,
                                                                   const peru::P<profile::IVideoQuality>& videoQuality,
                                                                   const peru::P<profile::IAudioQuality>& audioQuality)
{
    return peru::adoptPtr(
        new CBitrateCalculatorResult(quality, videoBitrate, audioBitrate, videoQuality, audioQuality));
}

CBitrateCalculatorResult::CBitrateCalculatorResult(double quality, std::int32_t videoBitrate, std::int32_t audioBitrate,
                                                   const peru::P<profile::IVideoQuality>& videoQuality,
                                                   const peru::P<profile::IAudioQuality>& audioQuality)
    : m_quality(quality), m_videoBitrate(videoBitrate), m_audioBitrate(audioBitrate), m_videoQuality(videoQuality),
      m_audioQuality(audioQuality)
{}

peru::P<CBitrateCalculator> CBitrateCalculator::create(const peru::P<profile::IVideoAspect>& videoAspect,
                                                       const peru::P<profile::IAudio>& audio, double duration,
                                                       std::int32_t rateDenominator, std::int32_t rateNumerator)
{
    return peru::adoptPtr(new CBitrateCalculator(videoAspect, audio, duration, rateDenominator, rateNumerator));
}

// The denominator comes before the numerator in the argument list, here and in create; swapping
// them compiles without complaint.
CBitrateCalculator::CBitrateCalculator(const peru::P<profile::IVideoAspect>& videoAspect,
                                       const peru::P<profile::IAudio>& audio, double duration,
                                       std::int32_t rateDenominator, std::int32_t rateNumerator)
    : m_videoAspect(videoAspect), m_audio(audio), m_duration(duration), m_rateDenominator(rateDenominator),
      m_rateNumerator(rateNumerator)
{
    // The product is formed in double, so a large numerator cannot overflow. Ten seconds at
    // 30000/1001 give 299.7, which is cut to 299 frames. A zero denominator gives 0 frames.
    const double frames = rateDenominator != 0 ? duration * rateNumerator / rateDenominator : 0.0;
    m_frames = std::isfinite(frames) ? static_cast<std::int64_t>(frames) : 0;
}

double CBitrateCalculator::audioMB(const profile::IAudioQuality& audio) const
{
    // Kilobits per second times seconds, then to kilobytes and megabytes: 128 for 600 seconds is
    // 76800 kilobits, 9600 kilobytes or 9.375 MB.
    return audio.getBitrate() * m_duration / 8 / 1024;
}

double CBitrateCalculator::videoMB(const profile::IVideoQuality& video, double bitsPerPixel) const
{
    // The width is widened to double first, so the product cannot overflow an int. As an example,
    // 512 by 256 pixels at 1 bit each over 64 frames make exactly 1 MB.
    return double(video.getWidth()) * video.getHeight() * bitsPerPixel * double(m_frames) / kBitsPerMB;
}

double CBitrateCalculator::minVideoSize() const
{
    const int count = videoCount(m_videoAspect);
    if (count <= 0)
        return -1;
    // The last entry is the lowest quality, so its smallest pixel cost gives the lower bound.
    const peru::P<profile::IVideoQuality> last = m_videoAspect->getQuality(count - 1);
    return videoMB(*last, parameter(last->getParameters(), "minbpp", -1));
}

double CBitrateCalculator::audioSize() const
{
    const int count = audioCount(m_audio);
    if (count <= 0)
        return -1;
    return audioMB(*m_audio->getQuality(count - 1));
}

// The product is added to megabyte sizes without conversion, so "overheadperframe" counts as
// megabytes per frame. Without it the overhead is 0.
double CBitrateCalculator::overheadSize() const
{
    return double(m_frames) *
           parameter(m_videoAspect ? m_videoAspect->getParameters() : nullptr, "overheadperframe", 0);
}

double CBitrateCalculator::maxSize() const
{
    if (videoCount(m_videoAspect) <= 0)
        return -1;
    const peru::P<profile::IVideoQuality> first = m_videoAspect->getQuality(0);
    const peru::P<profile::IMediaParameter> parameters = first->getParameters();
    double size = videoMB(*first, parameter(parameters, "maxbpp", -1));
    const double maxBytes = parameter(parameters, "maxsizebytes", 0);
    // A value of practically zero means that there is no cap. Otherwise bytes become megabytes, so
    // 734003200 limits the size to 700.
    if (std::fabs(maxBytes) >= 0.0001)
        size = std::min(size, maxBytes / (1024.0 * 1024.0));
    return size;
}

// The inverse of videoMB, applied to what remains of the target after overhead and audio. If they
// already exceed the target, the answer is 0 rather than a negative number.
double CBitrateCalculator::bitsPerPixel(double targetMB, const profile::IVideoQuality& video,
                                        const profile::IAudioQuality& audio) const
{
    const double available = targetMB - overheadSize() - audioMB(audio);
    if (available < 0)
        return 0;
    const double pixels = double(m_frames) * video.getWidth() * video.getHeight();
    // No frames or an empty picture has no bits per pixel, rather than infinitely many.
    if (pixels == 0)
        return 0;
    return available * kBitsPerMB / pixels;
}

peru::P<CBitrateCalculatorResult> CBitrateCalculator::calculate(double targetMB,
                                                                const peru::P<profile::IVideoAspect>& videoAspect,
                                                                const peru::P<profile::IAudio>& audio) const
{
    const int videos = videoCount(videoAspect);
    const int audios = audioCount(audio);
    if (videos <= 0 || audios <= 0)
        return nullptr;

    // Index j walks the video list and i the audio list, both from the best entry. Each pass
    // either stops or advances one of them, so the loop ends at the latest when both lists are
    // used up.
    int j = 0;
    int i = 0;
    peru::P<profile::IVideoQuality> v = videoAspect->getQuality(j);
    peru::P<profile::IAudioQuality> a = audio->getQuality(i);
    for (;;) {
        // Without this parameter the need is -1, which no result of 0 or more falls below, so the
        // entry is accepted at once.
        const double need = parameter(v->getParameters(), "minbppcalculation", -1);
        if (!(bitsPerPixel(targetMB, *v, *a) < need))
            break;
        const bool videoNext = j + 1 < videos;
        const bool audioNext = i + 1 < audios;
        if (!videoNext && !audioNext)
            break;
        // Step the list that loses less quality; a tie steps the video.
        const double scoreVideo = videoNext ? 1 - videoAspect->getQuality(j + 1)->getQuality() : 2.0;
        // For qualities from 0 to 1 a score is at most 1, so 2.0 marks a list that has run out and
        // makes the other one step. If the next video has quality 0.8 and the next audio 0.7, the
        // scores are 0.2 and 0.3 and the video steps.
        const double scoreAudio = audioNext ? 1 - audio->getQuality(i + 1)->getQuality() : 2.0;
        if (scoreVideo <= scoreAudio)
            v = videoAspect->getQuality(++j);
        else
            a = audio->getQuality(++i);
    }

    // The weaker of the two entries decides the quality of the pair.
    double quality = std::min(v->getQuality(), a->getQuality());
    const double bpp = bitsPerPixel(targetMB, *v, *a);
    // Here the default is the value reached, not -1, so an entry without the parameter never
    // enters the scaling below.
    const double need = parameter(v->getParameters(), "minbppcalculation", bpp);
    if (need > bpp) {
        // Even the worst pair is short: scale the quality down between the smallest size and the size needed.
        const double available = targetMB - overheadSize() - audioMB(*a);
        const double needed = videoMB(*v, need);
        // The lower bound comes from the video list given at construction, while the pair was
        // chosen from the lists passed to this call.
        const double low = minVideoSize();
        // Equal bounds would divide by zero, so the quality is then left alone. With 30 MB
        // available between 20 and 40, a quality of 0.5 becomes 0.25.
        if (needed != low)
            quality = (available - low) / (needed - low) * quality;
    }

    // All that overhead and audio leave goes to the video: 75 MB over 600 seconds is 75 * 8192 /
    // 600, or 1024 kilobits per second.
    const double videoShare = targetMB - overheadSize() - audioMB(*a);
    // A show without length has no bitrate, rather than an infinite one.
    const std::int32_t videoBitrate =
        m_duration != 0 ? static_cast<std::int32_t>(videoShare * 1024 * 8 / m_duration) : 0;
    // The audio bitrate is the chosen entry's own; just the video bitrate is fitted to the target
    // size.
    return CBitrateCalculatorResult::create(quality, videoBitrate, a->getBitrate(), v, a);
}

} // namespace med
