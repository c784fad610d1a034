#pragma once
// Sound output: the process-wide audio service lists the output devices, and a device plays the
// PCM bytes pushed into it in one format.
#include <cstdint>

#include "framework/core/object/object.h"

namespace peru::media {

class CAudioFormat : public CObject
{
public:
    CAudioFormat(std::int32_t sampleRate, std::int32_t bitsPerSample, std::int32_t channels)
        : m_sampleRate(sampleRate), m_bitsPerSample(bitsPerSample), m_channels(channels)
    {}
    std::int32_t getSampleRate() const { return m_sampleRate; }
    std::int32_t getBitsPerSample() const { return m_bitsPerSample; }
    std::int32_t getChannels() const { return m_channels; }
    // Bytes of one frame (one sample of every channel).
    std::int32_t getFrameBytes() const { return m_bitsPerSample / 8 * m_channels; }
    bool equals(const CAudioFormat& other) const
    {
        return m_sampleRate == other.m_sampleRate && m_bitsPerSample == other.m_bitsPerSample &&
               m_channels == other.m_channels;
    }
    // <format samplerate="44100" channels="2" bits="16" />
    String toXml() const;

private:
    std::int32_t m_sampleRate;
    std::int32_t m_bitsPerSample;
    std::int32_t m_channels;
};

struct IAudioOutDevice : virtual IBase
{
    // Function bits.
    static constexpr std::uint32_t kLeftRightVolume = 1;
    static constexpr std::uint32_t kVolume = 2;
    static constexpr std::uint32_t kSampleAccurate = 4;

    virtual String getName() = 0;
    virtual std::int32_t getFormatCount() = 0;
    virtual P<CAudioFormat> getFormat(std::int32_t index) = 0;
    // The largest supported format; null without formats.
    virtual P<CAudioFormat> getPreferredFormat() = 0;
    // The supported format with exactly these values, or null.
    virtual P<CAudioFormat> findFormat(std::int32_t sampleRate, std::int32_t bitsPerSample, std::int32_t channels) = 0;
    // Drops everything queued and starts the position at 0 again; the device stays open.
    virtual void reset() = 0;
    virtual bool isOpen() = 0;
    virtual void open(const P<CAudioFormat>& format) = 0;
    virtual void close() = 0;
    virtual bool isPaused() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // True while sound is queued on the device, so a caller that stopped feeding can wait for the end.
    virtual bool isPlaying() = 0;
    // Queues the bytes behind what is queued; no upper limit, the caller paces itself.
    virtual void addToBuffer(const void* data, std::int32_t count) = 0;
    // Bytes pushed and not yet handed to the device.
    virtual std::int64_t getBufferedBytes() = 0;
    // Seconds played since the device was opened or reset.
    virtual double getSampleAccurateTime() = 0;
    virtual bool hasFunction(std::uint32_t bit) = 0;
    // 0 to 1; 0 while closed.
    virtual double getVolume() = 0;
    // Limited to 0..1; nothing while closed.
    virtual std::int32_t setVolume(double volume) = 0;
    virtual String writeDeviceInfoXml() = 0;
};

struct ISystem : virtual IBase
{
    virtual std::int32_t getDeviceCount() = 0;
    // Devices 0 to count - 1, or -1 for the default device; null for an id without a device.
    virtual P<IAudioOutDevice> createDevice(std::int32_t id) = 0;
    virtual P<IAudioOutDevice> getDefaultDevice() = 0;
    // With test set, the default device must also open in its preferred format.
    virtual bool hasDefaultDevice(bool test) = 0;
    virtual String writeDeviceReport() = 0;
};

P<ISystem>& getSystem();
void createSystem(P<ISystem>& out);

} // namespace peru::media
