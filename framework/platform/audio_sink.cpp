/*
 * Turns wave-out codes and ALSA failures into device errors, and plays into nothing at the pace of
 * a clock. The null sink runs no timer: it stores how many frames were written and how many had
 * been played at a base moment, and works out the rest from the clock on each call. Pausing,
 * resuming, dropping and writing after a dry spell move that base.
 */
#include "framework/platform/audio_sink.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>

namespace peru::media::win32 {

CWaveDeviceError::CWaveDeviceError(std::int32_t code, const String& description)
    : CError(getCodeName(code), description), m_code(code)
{}

CWaveDeviceError::CWaveDeviceError(const String& text, const String& type) : CError(text, type) {}

CWaveDeviceError::CWaveDeviceError(std::int32_t code, const String& text, const String& type)
    : CError(text, type), m_code(code)
{}

P<CException> CWaveDeviceError::clone() const
{
    return adoptPtr<CException>(new CError(getText(), getType()));
}

String CWaveDeviceError::getCodeName(std::int32_t code)
{
    switch (code) {
    case 0:
        return String("MMSYSERR_NOERROR");
    case 2:
        return String("MMSYSERR_BADDEVICEID");
    case 5:
        return String("MMSYSERR_INVALHANDLE");
    case 6:
        return String("MMSYSERR_NODRIVER");
    case 7:
        return String("MMSYSERR_NOMEM");
    case 8:
        return String("MMSYSERR_NOTSUPPORTED");
    case 32:
        return String("WAVERR_BADFORMAT");
    case 33:
        return String("WAVERR_STILLPLAYING");
    case 34:
        return String("WAVERR_UNPREPARED");
    case 35:
        return String("WAVERR_SYNC");
    default:
        return String("Unknown errorcode: " + std::to_string(code));
    }
}

CWaveDeviceError waveErrorFromAlsa(int alsaError, bool hardwareParameters, const String& description)
{
    if (alsaError == -ENODEV || alsaError == -ENOENT)
        return CWaveDeviceError(kWaveBadDeviceId, description);
    if (alsaError == -ENOMEM)
        return CWaveDeviceError(kWaveNoMemory, description);
    // Only while hardware parameters are set does EINVAL mean a refused format; elsewhere it falls
    // through and becomes code 22, "Unknown errorcode: 22".
    if (alsaError == -EINVAL && hardwareParameters)
        return CWaveDeviceError(kWaveBadFormat, description);
    // Its number may equal a wave-out code of another meaning, so the name is given here.
    return CWaveDeviceError(-alsaError, String("Unknown errorcode: " + std::to_string(-alsaError)), description);
}

AudioClock monotonicAudioClock()
{
    return [] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
}

CNullAudioSink::CNullAudioSink(AudioClock clock) : m_clock(std::move(clock)) {}

void CNullAudioSink::open(const CAudioFormat& format, std::int32_t periodBytes, std::int32_t periods)
{
    m_rate = std::max(format.getSampleRate(), 1);
    // Widened before multiplying, so the product cannot overflow 32 bits. Twenty periods of 8192
    // bytes with 4-byte frames give room for 40960 frames.
    m_capacity = static_cast<std::int64_t>(periodBytes) * periods / std::max(format.getFrameBytes(), 1);
    m_written = 0;
    m_playedBase = 0;
    m_since = m_clock();
    m_paused = false;
}

std::int64_t CNullAudioSink::played()
{
    if (m_paused)
        return m_playedBase;
    // At 44100 Hz a 64-bit product of nanoseconds and rate would overflow after about 58 hours.
    // Half a second gives 22050 frames.
    const __int128 elapsed = std::max<std::int64_t>(m_clock() - m_since, 0);
    const auto running = static_cast<std::int64_t>(elapsed * m_rate / 1000000000);
    return std::min(m_written, m_playedBase + running);
}

std::int64_t CNullAudioSink::getWritableFrames()
{
    return std::max<std::int64_t>(m_capacity - getDelayFrames(), 0);
}

void CNullAudioSink::write(const void*, std::int64_t frames)
{
    // After running dry, playing starts again with these frames, not back in the past.
    const std::int64_t done = played();
    // Without this, 500 frames written ten seconds after the sink ran dry would count as played at
    // once.
    if (done >= m_written && !m_paused) {
        m_playedBase = done;
        m_since = m_clock();
    }
    m_written += frames;
}

std::int64_t CNullAudioSink::getDelayFrames()
{
    return m_written - played();
}

int CNullAudioSink::setPaused(bool paused)
{
    // A second resume would move m_since forward and lose the frames played in between.
    if (paused == m_paused)
        return 0;
    // The count is taken while m_paused is still false; once it is true, played() returns the old
    // base.
    if (paused)
        m_playedBase = played();
    else
        m_since = m_clock();
    m_paused = paused;
    return 0;
}

int CNullAudioSink::drop()
{
    m_playedBase = played();
    m_written = m_playedBase;
    m_since = m_clock();
    m_paused = false;
    return 0;
}

} // namespace peru::media::win32
