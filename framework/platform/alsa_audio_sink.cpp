/*
 * Plays interleaved PCM through ALSA on a non-blocking handle. open settles the format and the
 * buffer sizes and leaves the stream prepared, write pushes frames, and two queries report the
 * free room and the frames not yet played. Underruns and suspends met by write and the queries go
 * to recover, which prepares the stream again so that playback can go on. No lock is taken here,
 * so calls on one sink must not overlap. Without an open handle the queries answer 0, while write
 * throws.
 */
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>

#include "framework/platform/audio_sink.h"

namespace peru::media::win32 {

namespace {

// ALSA prints its failures on stderr; they reach the caller as wave device errors instead.
void silentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* pcmOf(void* pcm)
{
    return static_cast<snd_pcm_t*>(pcm);
}

// 24-bit samples are packed into three bytes, which agrees with a frame size of bits / 8 *
// channels: 6 bytes in stereo. An unsupported depth is turned into -EINVAL by open.
snd_pcm_format_t sampleFormat(std::int32_t bits)
{
    switch (bits) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

} // namespace

void quietAlsa()
{
    // The static initialiser installs the handler once for the process, however many sinks are
    // made.
    static const bool quiet = (snd_lib_error_set_handler(&silentAlsaErrors), true);
    (void)quiet;
}

CAlsaAudioSink::CAlsaAudioSink(std::string pcmName) : m_pcmName(std::move(pcmName))
{
    quietAlsa();
}

CAlsaAudioSink::~CAlsaAudioSink()
{
    close();
}

void CAlsaAudioSink::open(const CAudioFormat& format, std::int32_t periodBytes, std::int32_t periods)
{
    static const String description("Could not open wave device");
    // An earlier handle is released first, so open may be called again without a close in between.
    close();
    snd_pcm_t* pcm = nullptr;
    // Without blocking: the playback thread writes only what fits, and a busy device must not
    // hang the opener.
    int error = snd_pcm_open(&pcm, m_pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0)
        throw waveErrorFromAlsa(error, false, description);
    // Kept at 1 or more because it is a divisor just below.
    m_frameBytes = std::max(format.getFrameBytes(), 1);
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    // ALSA counts in frames: 4096 bytes with 4-byte frames make a period of 1024, and 4 periods a
    // buffer of 4096 frames.
    snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(periodBytes / m_frameBytes);
    snd_pcm_uframes_t buffer = period * static_cast<snd_pcm_uframes_t>(periods);
    int direction = 0;
    const snd_pcm_format_t sample = sampleFormat(format.getBitsPerSample());
    // The chain stops at the first failure and leaves its code in error. Each call narrows the set
    // of configurations, so the last one, which applies it, must stay last. The rate has to match
    // exactly, whereas period and buffer size may be moved to the nearest the device offers.
    if ((error = snd_pcm_hw_params_any(pcm, hw)) < 0 ||
        (error = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (error = sample == SND_PCM_FORMAT_UNKNOWN ? -EINVAL : snd_pcm_hw_params_set_format(pcm, hw, sample)) < 0 ||
        (error = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(format.getChannels()))) < 0 ||
        (error = snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(format.getSampleRate()), 0)) < 0 ||
        (error = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &direction)) < 0 ||
        (error = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0 ||
        (error = snd_pcm_hw_params(pcm, hw)) < 0) {
        // m_pcm is not set yet, so close() would not release this handle.
        snd_pcm_close(pcm);
        throw waveErrorFromAlsa(error, true, description);
    }
    m_canPause = snd_pcm_hw_params_can_pause(hw) != 0;
    if ((error = snd_pcm_prepare(pcm)) < 0) {
        snd_pcm_close(pcm);
        throw waveErrorFromAlsa(error, false, description);
    }
    // Stored only once the stream is prepared; after a failed open the sink counts as closed.
    m_pcm = pcm;
    m_paused = false;
}

void CAlsaAudioSink::close()
{
    if (m_pcm) {
        snd_pcm_close(pcmOf(m_pcm));
        m_pcm = nullptr;
    }
    m_paused = false;
}

void CAlsaAudioSink::recover(int error)
{
    // An underrun (or a suspend) stops the stream; prepared again, it starts with the next write.
    if (error == -ESTRPIPE) {
        // -EAGAIN means that the suspend is not over yet. A successful resume leaves 0 and skips
        // the prepare below; other errors fall through to it.
        while ((error = snd_pcm_resume(pcmOf(m_pcm))) == -EAGAIN) {
        }
    }
    if (error < 0)
        snd_pcm_prepare(pcmOf(m_pcm));
}

std::int64_t CAlsaAudioSink::getWritableFrames()
{
    if (!m_pcm)
        return 0;
    snd_pcm_sframes_t room = snd_pcm_avail_update(pcmOf(m_pcm));
    if (room < 0) {
        recover(static_cast<int>(room));
        // One more try after the recovery; if that fails too, the caller is told that there is no
        // room.
        room = snd_pcm_avail_update(pcmOf(m_pcm));
    }
    return room < 0 ? 0 : room;
}

void CAlsaAudioSink::write(const void* data, std::int64_t frames)
{
    if (!m_pcm)
        throw CWaveDeviceError(kWaveInvalidHandle, String("could not write wave header to the audio device"));
    const char* bytes = static_cast<const char*>(data);
    // Counts over the whole call and is not reset by progress: 99 failures are retried and the
    // next one throws.
    int retries = 0;
    while (frames > 0) {
        // May take fewer frames than offered, so the loop moves on by what was accepted.
        const snd_pcm_sframes_t done = snd_pcm_writei(pcmOf(m_pcm), bytes, static_cast<snd_pcm_uframes_t>(frames));
        if (done >= 0) {
            bytes += done * m_frameBytes;
            frames -= done;
            continue;
        }
        // -EAGAIN is a full buffer and is waited out for up to 20 ms at a time; the other two need
        // the stream recovered before the next attempt.
        if ((done == -EPIPE || done == -ESTRPIPE || done == -EAGAIN) && ++retries < 100) {
            if (done != -EAGAIN)
                recover(static_cast<int>(done));
            else
                snd_pcm_wait(pcmOf(m_pcm), 20);
            continue;
        }
        throw waveErrorFromAlsa(static_cast<int>(done), false,
                                String("could not write wave header to the audio device"));
    }
}

std::int64_t CAlsaAudioSink::getDelayFrames()
{
    if (!m_pcm)
        return 0;
    snd_pcm_sframes_t delay = 0;
    if (const int error = snd_pcm_delay(pcmOf(m_pcm), &delay); error < 0) {
        // Ran dry: everything written has been played.
        recover(error);
        return 0;
    }
    return delay < 0 ? 0 : delay;
}

int CAlsaAudioSink::setPaused(bool paused)
{
    if (!m_pcm || paused == m_paused)
        return 0;
    const snd_pcm_state_t state = snd_pcm_state(pcmOf(m_pcm));
    int error = 0;
    // A stream that is not playing has nothing to hold; it is only marked.
    if (paused && state == SND_PCM_STATE_RUNNING)
        error = snd_pcm_pause(pcmOf(m_pcm), 1);
    else if (!paused && state == SND_PCM_STATE_PAUSED)
        error = snd_pcm_pause(pcmOf(m_pcm), 0);
    // The mark changes only on success, so a failed call can be repeated.
    if (error == 0)
        m_paused = paused;
    return error;
}

int CAlsaAudioSink::drop()
{
    m_paused = false;
    if (!m_pcm)
        return 0;
    const int error = snd_pcm_drop(pcmOf(m_pcm));
    // A dropped stream must be prepared before it takes writes again. If both calls fail, the
    // error of the drop is the one reported.
    const int prepared = snd_pcm_prepare(pcmOf(m_pcm));
    return error < 0 ? error : prepared;
}

} // namespace peru::media::win32
