#pragma once
// Stands in for the video extractor when a show has sound only: draws a bar graph of the spectrum of the sound
// being played, 25 times per second of play time, with falling peak marks.
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include <wx/colour.h>
#include <wx/image.h>

#include "engine/include/kestrel_abi.h"
#include "framework/core/object/object.h"
#include "render/encode/kestrel_ref.h"

namespace kestrel::wx::preview {

class CSkinManager;

using TickSource = std::uint32_t (*)();

// Levels that jump up at once and fall by `decay` per step once they are older than `holdTime` milliseconds.
class CAudioAnalyzerCache : public peru::CObject
{
public:
    CAudioAnalyzerCache(std::int32_t size, std::int32_t holdTime, std::int32_t decay, TickSource tick);

    // Raises the first n levels to the values (truncated) where those are higher.
    void update(const float* values, std::int32_t n);
    void decayStep();
    void reset();

    std::int32_t getSize() const { return m_size; }
    std::int32_t getValue(std::int32_t i) const { return m_values[std::size_t(i)]; }

private:
    std::int32_t m_size;
    std::int32_t m_holdTime;
    std::int32_t m_decay;
    TickSource m_tick;
    std::vector<std::int32_t> m_values;
    std::vector<std::uint32_t> m_ticks;
};

class CAudioAnalyzerResult : public peru::CObject
{
public:
    std::vector<float> values;
    std::int32_t count = 0;
};

// Interleaved signed 16-bit samples of one packet.
struct AnalyzerSamples
{
    const std::int16_t* data;
    std::int32_t sampleCount;
};

// The levels of the first half of the spectrum of the frames in the packets: the largest power of two of frames
// below their number, each frame's first sample plus half its second.
peru::P<CAudioAnalyzerResult> analyzeAudio(const std::vector<AnalyzerSamples>& packets, std::int32_t channels);
// 40 per decade of magnitude above 100.
float magnitudeToLevel(double magnitude);

class CAudioAnalyzerAnimationExtractor : public peru::CObject, public kestrel::IAnimationExtractor
{
public:
    // An audio packet waiting to be shown, with its play time.
    class CAudioAnalyzerQueue : public peru::CObject
    {
    public:
        CAudioAnalyzerQueue(double time, kestrel::IAudioPacket* packet);
        double getTime() const { return m_time; }
        kestrel::IAudioPacket* getPacket() const { return m_packet.get(); }

    private:
        double m_time;
        mge::kestrel::TKestrelRef<kestrel::IAudioPacket> m_packet;
    };

    // Takes its pictures and colours from the preview skin; make it on the GUI thread.
    CAudioAnalyzerAnimationExtractor(double length, std::int32_t width, std::int32_t height);
    CAudioAnalyzerAnimationExtractor(double length, std::int32_t width, std::int32_t height,
                                     const peru::P<CSkinManager>& skin, TickSource tick);
    ~CAudioAnalyzerAnimationExtractor() override;

    void addRef() noexcept override { peru::CObject::addRef(); }
    void release() noexcept override { peru::CObject::release(); }

    void start() noexcept override { rewind(); }
    void shutdown() noexcept override {}
    void rewind() noexcept override;
    bool seek(double seconds, bool exact) noexcept override;
    bool nextFrame() noexcept override;
    double currentTime() const noexcept override;
    double frameDuration() const noexcept override { return 0.04; }
    double length() const noexcept override { return m_length; }
    void postMessage(kestrel::IMessage*) noexcept override {}

    std::int32_t width() const noexcept override;
    std::int32_t height() const noexcept override;
    std::int32_t frameRateNum() const noexcept override { return 25; }
    std::int32_t frameRateDen() const noexcept override { return 1; }
    std::int32_t pixelAspectNum() const noexcept override { return 1; }
    std::int32_t pixelAspectDen() const noexcept override { return 1; }
    // The picture in the engine's byte order (0xAARRGGBB words); keeps the picture locked until unlockFrame.
    bool lockFrame(const std::uint8_t** pixels, std::int32_t* strideBytes) noexcept override;
    void unlockFrame() noexcept override;
    double startTime() const noexcept override { return 0.0; }
    void setFrameDrop(double) noexcept override {}
    std::int32_t droppedFrames() const noexcept override { return 0; }

    // Takes a reference of its own to the packet.
    void addPacket(double time, kestrel::IAudioPacket* packet);
    void setBottomMargin(std::int32_t margin);
    void resize(std::int32_t width, std::int32_t height);

    // The levels on show; 0 before the first analysis.
    std::int32_t getBarCount() const;
    std::int32_t getBarLevel(std::int32_t i) const;
    std::int32_t getPeakLevel(std::int32_t i) const;

private:
    void clearImageLocked();
    void drawLocked();

    const double m_length;
    double m_time = 0.0;
    double m_analysisStart = 0.0;
    TickSource m_tick;

    mutable std::recursive_mutex m_queueLock;
    std::list<peru::P<CAudioAnalyzerQueue>> m_queue;
    peru::P<CAudioAnalyzerCache> m_peakCache;
    peru::P<CAudioAnalyzerCache> m_barCache;

    mutable std::recursive_mutex m_imageLock;
    std::int32_t m_width;
    std::int32_t m_height;
    std::int32_t m_bottomMargin = 100;
    std::vector<std::uint32_t> m_image;
    bool m_hasImage = false;
    wxImage m_backgroundSource;
    std::vector<std::uint32_t> m_background;
    std::int32_t m_backgroundWidth = 0;
    std::int32_t m_backgroundHeight = 0;
    wxColour m_top;
    wxColour m_bottom;
    wxColour m_peak;
};

} // namespace kestrel::wx::preview
