#pragma once
// Turns an output profile and a show's length into file sizes and bitrates. Sizes are in megabytes of
// 2^20 bytes, bitrates in kilobits per second of 1024 bits, durations in seconds.
#include <cstdint>

#include "framework/core/object/object.h"
#include "render/profiles/media_formats.h"

namespace med {

class CBitrateCalculatorResult : public peru::CObject
{
public:
    static peru::P<CBitrateCalculatorResult> create(double quality, std::int32_t videoBitrate,
                                                    std::int32_t audioBitrate,
                                                    const peru::P<profile::IVideoQuality>& videoQuality,
                                                    const peru::P<profile::IAudioQuality>& audioQuality);

    double getQuality() const { return m_quality; }
    std::int32_t getVideoBitrate() const { return m_videoBitrate; }
    std::int32_t getAudioBitrate() const { return m_audioBitrate; }
    peru::P<profile::IVideoQuality> getVideoQuality() const { return m_videoQuality; }
    peru::P<profile::IAudioQuality> getAudioQuality() const { return m_audioQuality; }

private:
    CBitrateCalculatorResult(double quality, std::int32_t videoBitrate, std::int32_t audioBitrate,
                             const peru::P<profile::IVideoQuality>& videoQuality,
                             const peru::P<profile::IAudioQuality>& audioQuality);

    double m_quality;
    std::int32_t m_videoBitrate;
    std::int32_t m_audioBitrate;
    peru::P<profile::IVideoQuality> m_videoQuality;
    peru::P<profile::IAudioQuality> m_audioQuality;
};

class CBitrateCalculator : public peru::CObject
{
public:
    // The video entry of the project's aspect ratio and the profile's first audio entry; either may be
    // null, which counts as an empty list. A rate of -1/-1 counts one frame per second.
    static peru::P<CBitrateCalculator> create(const peru::P<profile::IVideoAspect>& videoAspect,
                                              const peru::P<profile::IAudio>& audio, double duration,
                                              std::int32_t rateDenominator, std::int32_t rateNumerator);

    double getDuration() const { return m_duration; }
    std::int64_t getFrames() const { return m_frames; }

    // -1 when the profile has no video (minVideoSize, maxSize) or no audio (audioSize) entries.
    double minVideoSize() const;
    double audioSize() const;
    double overheadSize() const;
    double minSize() const { return minVideoSize() + audioSize() + overheadSize(); }
    // The video share only, capped by the best entry's "maxsizebytes".
    double maxSize() const;
    // The size the production wizard offers for a quality of 0 to 1: from minSize to maxSize.
    double sizeForQuality(double quality) const { return minSize() + (maxSize() - minSize()) * quality; }

    double bitsPerPixel(double targetMB, const profile::IVideoQuality& video,
                        const profile::IAudioQuality& audio) const;
    // The best pair of entries, both lists ordered best first, that the target size still gives enough bits
    // per pixel; null when either list is empty.
    peru::P<CBitrateCalculatorResult> calculate(double targetMB, const peru::P<profile::IVideoAspect>& videoAspect,
                                                const peru::P<profile::IAudio>& audio) const;

private:
    CBitrateCalculator(const peru::P<profile::IVideoAspect>& videoAspect, const peru::P<profile::IAudio>& audio,
                       double duration, std::int32_t rateDenominator, std::int32_t rateNumerator);
    double audioMB(const profile::IAudioQuality& audio) const;
    double videoMB(const profile::IVideoQuality& video, double bitsPerPixel) const;

    peru::P<profile::IVideoAspect> m_videoAspect;
    peru::P<profile::IAudio> m_audio;
    double m_duration;
    std::int64_t m_frames;
    std::int32_t m_rateDenominator;
    std::int32_t m_rateNumerator;
};

} // namespace med
