#pragma once
// What a wave-out device writes its blocks to: an ALSA PCM, or the null device that plays into
// nothing at the pace of a clock. A sink is driven by one device, which serialises every call.
#include <cstdint>
#include <functional>
#include <string>

#include "framework/core/error/error.h"
#include "framework/platform/audio.h"

namespace peru::media::win32 {

class CWaveDeviceError : public CError
{
public:
    // The type says what failed, the text is the code's name (getCodeName).
    CWaveDeviceError(std::int32_t code, const String& description);
    // text: why; type: what failed.
    CWaveDeviceError(const String& text, const String& type);
    // A code whose name is given; for system errors that have no wave-out code.
    CWaveDeviceError(std::int32_t code, const String& text, const String& type);
    // A plain CError with the same texts.
    P<CException> clone() const override;

    std::int32_t getCode() const { return m_code; }
    static String getCodeName(std::int32_t code);

private:
    std::int32_t m_code = 0;
};

// Wave-out result codes.
enum : std::int32_t {
    kWaveNoError = 0,
    kWaveBadDeviceId = 2,
    kWaveInvalidHandle = 5,
    kWaveNoDriver = 6,
    kWaveNoMemory = 7,
    kWaveNotSupported = 8,
    kWaveBadFormat = 32,
};

// The device error for a failed ALSA call (a negative error number): no such device 2, no
// memory 7, hardware parameters refused 32; any other error keeps its number, named "Unknown
// errorcode: N".
CWaveDeviceError waveErrorFromAlsa(int alsaError, bool hardwareParameters, const String& description);

class CAudioSink : public CObject
{
public:
    // Makes the sink ready for a buffer of periods × periodBytes; raises CWaveDeviceError.
    virtual void open(const CAudioFormat& format, std::int32_t periodBytes, std::int32_t periods) = 0;
    virtual void close() = 0;
    // Frames that can be written now without waiting.
    virtual std::int64_t getWritableFrames() = 0;
    // Only whole frames, never more than getWritableFrames allowed.
    virtual void write(const void* data, std::int64_t frames) = 0;
    // Frames written and not yet played.
    virtual std::int64_t getDelayFrames() = 0;
    virtual bool canPause() = 0;
    // 0, or the negative ALSA error number. Pausing a sink that is not playing only marks it.
    virtual int setPaused(bool paused) = 0;
    // Discards what is queued; the sink is ready for new writes and no longer paused. 0, or the
    // negative ALSA error number.
    virtual int drop() = 0;
};

// Nanoseconds of a monotonic clock.
using AudioClock = std::function<std::int64_t()>;
AudioClock monotonicAudioClock();

// Consumes frames at the clock's real-time rate, as a sound card would, and keeps nothing.
class CNullAudioSink : public CAudioSink
{
public:
    explicit CNullAudioSink(AudioClock clock = monotonicAudioClock());

    void open(const CAudioFormat& format, std::int32_t periodBytes, std::int32_t periods) override;
    void close() override {}
    std::int64_t getWritableFrames() override;
    void write(const void* data, std::int64_t frames) override;
    std::int64_t getDelayFrames() override;
    bool canPause() override { return true; }
    int setPaused(bool paused) override;
    int drop() override;

private:
    // Frames played by now.
    std::int64_t played();

    AudioClock m_clock;
    std::int32_t m_rate = 1;
    std::int64_t m_capacity = 0;
    std::int64_t m_written = 0;
    // Played frames up to m_since; from then on they go at the rate until m_written.
    std::int64_t m_playedBase = 0;
    std::int64_t m_since = 0;
    bool m_paused = false;
};

// Keeps ALSA from printing its failures; they are reported as wave device errors.
void quietAlsa();

// An ALSA playback PCM, written without blocking.
class CAlsaAudioSink : public CAudioSink
{
public:
    explicit CAlsaAudioSink(std::string pcmName);
    ~CAlsaAudioSink() override;

    void open(const CAudioFormat& format, std::int32_t periodBytes, std::int32_t periods) override;
    void close() override;
    std::int64_t getWritableFrames() override;
    void write(const void* data, std::int64_t frames) override;
    std::int64_t getDelayFrames() override;
    bool canPause() override { return m_canPause; }
    int setPaused(bool paused) override;
    int drop() override;

    const std::string& getPcmName() const { return m_pcmName; }

private:
    void recover(int error);

    std::string m_pcmName;
    void* m_pcm = nullptr;
    std::int32_t m_frameBytes = 1;
    bool m_canPause = false;
    bool m_paused = false;
};

} // namespace peru::media::win32
