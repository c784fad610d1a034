/*
 * Queues the PCM bytes a caller pushes and feeds them to a sink in blocks, from a background
 * thread or from direct fillBuffers calls. The state that the thread works on lives in CShared:
 * deviceLock guards the sink and the position, bufferLock the queue and stopGuard the stop flag.
 * Where locks nest, deviceLock is taken first. Bytes go from the queue through the gain to the
 * sink, then are counted in framesWritten and copied to history, from which pause can win back
 * what was not yet played. close ends the thread before it touches the sink.
 */
#include "framework/platform/audio_out_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "framework/core/object/services.h"
#include "framework/core/text/string_format.h"

namespace peru::media {

String CAudioFormat::toXml() const
{
    CStringFormat format(String("<format samplerate=\"%d\" channels=\"%d\" bits=\"%d\" />"));
    // The values must be pushed in the order of the placeholders, which is not the order of the
    // constructor: channels come before bits.
    format.pushInt(m_sampleRate, true);
    format.pushInt(m_channels, true);
    format.pushInt(m_bitsPerSample, true);
    return format.getResult();
}

} // namespace peru::media

namespace peru::media::win32 {

// The list follows the table's order, and bits without an entry are ignored. 0xC00 gives 44100 Hz
// with 16 bits, first mono and then stereo.
std::vector<P<CAudioFormat>> formatsFromWaveBits(std::uint32_t formatBits)
{
    static const struct
    {
        std::uint32_t bit;
        std::int32_t rate, bits, channels;
    } table[] = {
        {0x1, 11025, 8, 1},   {0x4, 11025, 16, 1},   {0x2, 11025, 8, 2},   {0x8, 11025, 16, 2},
        {0x10, 22050, 8, 1},  {0x40, 22050, 16, 1},  {0x20, 22050, 8, 2},  {0x80, 22050, 16, 2},
        {0x100, 44100, 8, 1}, {0x400, 44100, 16, 1}, {0x200, 44100, 8, 2}, {0x800, 44100, 16, 2},
    };
    std::vector<P<CAudioFormat>> formats;
    for (const auto& entry : table)
        if (formatBits & entry.bit)
            formats.push_back(adoptPtr(new CAudioFormat(entry.rate, entry.bits, entry.channels)));
    return formats;
}

String escapeXmlText(const String& text)
{
    std::string escaped;
    // One pass over the source characters, so the ampersands of the replacements are not escaped
    // again.
    for (char c : text.str()) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return String(escaped);
}

// Nothing is opened here. Without a playback thread no pass runs by itself, and sound moves only
// when fillBuffers is called.
CAudioOutDevice::CAudioOutDevice(std::int32_t id, const String& name, std::vector<P<CAudioFormat>> formats,
                                 std::uint32_t functionBits, const P<CAudioSink>& sink, bool playbackThread)
    : m_id(id), m_name(name), m_formats(std::move(formats)), m_functionBits(functionBits),
      m_playbackThread(playbackThread), m_shared(adoptPtr(new CShared))
{
    m_shared->sink = sink;
    m_shared->fifo = adoptPtr(new CBufferedIOStream);
}

CAudioOutDevice::~CAudioOutDevice()
{
    // close throws when the sink cannot be dropped, and an exception leaving a destructor would
    // end the process.
    try {
        close();
    } catch (...) {
        // A device that fails to close is dropped all the same; the thread has ended by now.
        stopThread();
    }
}

P<CAudioFormat> CAudioOutDevice::getFormat(std::int32_t index)
{
    if (index < 0 || index >= getFormatCount())
        throw CInvalidArgError(String("index"), String("getFormat"), P<IBase>(this), nullptr);
    return m_formats[static_cast<std::size_t>(index)];
}

// A format replaces the best so far only if it is no worse in all three values. After 44100/8/2,
// 44100/16/1 is passed over for its fewer channels, while 44100/16/2 is taken. Where formats trade
// one value for another, the list order decides.
P<CAudioFormat> CAudioOutDevice::getPreferredFormat()
{
    P<CAudioFormat> best;
    for (const P<CAudioFormat>& format : m_formats)
        if (!best ||
            (format->getSampleRate() >= best->getSampleRate() &&
             format->getBitsPerSample() >= best->getBitsPerSample() && format->getChannels() >= best->getChannels()))
            best = format;
    return best;
}

// Returns the listed object itself and not an equal copy, which matters to open, since it compares
// formats by pointer.
P<CAudioFormat> CAudioOutDevice::findFormat(std::int32_t sampleRate, std::int32_t bitsPerSample, std::int32_t channels)
{
    const CAudioFormat wanted(sampleRate, bitsPerSample, channels);
    for (const P<CAudioFormat>& format : m_formats)
        if (format->equals(wanted))
            return format;
    return nullptr;
}

void CAudioOutDevice::open(const P<CAudioFormat>& format)
{
    if (!format)
        throw CInvalidArgError(String("format"), String("open"), P<IBase>(this), nullptr);
    // Another object counts as another format even with equal values, so it closes and reopens the
    // device. The same object leaves queue and position alone.
    if (m_openFormat && m_openFormat != format)
        close();
    if (m_openFormat)
        return;
    CShared& s = *m_shared;
    {
        std::lock_guard<std::recursive_mutex> device(s.deviceLock);
        // The sink comes first: if it throws, neither the open flag nor m_openFormat has been set.
        s.sink->open(*format, kBlockBytes, kBlocks);
        s.bits = format->getBitsPerSample();
        // This and the rate are divisors later, hence at least 1.
        s.frameBytes = std::max(format->getFrameBytes(), 1);
        s.rate = std::max(format->getSampleRate(), 1);
        // A block holds whole frames only. If kBlockBytes were 1000 with 6-byte frames, a block
        // would be 166 frames or 996 bytes.
        s.blockFrames = std::max(kBlockBytes / s.frameBytes, 1);
        s.block.assign(static_cast<std::size_t>(s.blockFrames * s.frameBytes), 0);
        s.framesWritten = 0;
        s.history.clear();
        s.replay.clear();
        // A new stream plays at once, whatever the last one was left in.
        s.paused = false;
        s.open = true;
        std::lock_guard<std::mutex> stop(s.stopGuard);
        // stopThread leaves the flag set; unless it is cleared before the thread starts, run would
        // return at once.
        s.stop = false;
    }
    if (m_playbackThread) {
        try {
            getThreadManager()->createThread(m_thread, makeThreadFunction(m_shared.get(), &CShared::run, true));
        } catch (...) {
            // m_openFormat is still empty, so a later close would do nothing; the sink has to be
            // closed here.
            std::lock_guard<std::recursive_mutex> device(s.deviceLock);
            s.open = false;
            s.sink->close();
            throw;
        }
    }
    m_openFormat = format;
}

void CAudioOutDevice::stopThread()
{
    if (!m_thread)
        return;
    {
        std::lock_guard<std::mutex> stop(m_shared->stopGuard);
        // Set under the guard so that the thread cannot miss the wake-up between testing the flag
        // and starting to wait.
        m_shared->stop = true;
    }
    m_shared->stopWake.notify_all();
    // The caller must not hold deviceLock: the thread may need it to finish its pass, and the join
    // would then never return.
    m_thread->join();
    m_thread.reset();
}

void CAudioOutDevice::close()
{
    if (!m_openFormat)
        return;
    // Ended before deviceLock is taken and before the queue is cleared, so no pass can feed the
    // sink while it shuts down.
    stopThread();
    CShared& s = *m_shared;
    std::lock_guard<std::recursive_mutex> device(s.deviceLock);
    // A throw here leaves m_openFormat set, so close can be tried again.
    if (const int error = s.sink->drop(); error < 0)
        throw waveErrorFromAlsa(error, false, String("Could not reset wave device before closing"));
    {
        std::lock_guard<std::mutex> buffer(s.bufferLock);
        s.fifo->clear();
        // -1 equals no queue size, so the next pass cannot mistake new bytes for a leftover it has
        // already seen.
        s.tailSeen = -1;
    }
    s.sink->close();
    s.open = false;
    m_openFormat.reset();
}

void CAudioOutDevice::reset()
{
    CShared& s = *m_shared;
    std::lock_guard<std::recursive_mutex> device(s.deviceLock);
    {
        std::lock_guard<std::mutex> buffer(s.bufferLock);
        // The queue is emptied even when the device is closed; only the sink and the position need
        // an open one.
        s.fifo->clear();
        s.tailSeen = -1;
    }
    if (!s.open)
        return;
    if (const int error = s.sink->drop(); error < 0)
        throw waveErrorFromAlsa(error, false, String("Could not get reset audio device"));
    // The paused flag is left alone: a device reset while paused stays silent until resume.
    s.framesWritten = 0;
    s.history.clear();
    s.replay.clear();
}

bool CAudioOutDevice::isPaused()
{
    std::lock_guard<std::recursive_mutex> device(m_shared->deviceLock);
    return m_shared->paused;
}

void CAudioOutDevice::pause()
{
    CShared& s = *m_shared;
    std::lock_guard<std::recursive_mutex> device(s.deviceLock);
    // Pausing twice would lose what the first pause kept.
    if (!s.open || s.paused)
        return;
    if (s.sink->canPause()) {
        if (const int error = s.sink->setPaused(true); error < 0)
            throw waveErrorFromAlsa(error, false, String("Could not pause wave device"));
    } else {
        // Nothing may be lost and the position may not jump: what the sink still held is
        // written again on resume and counts as not played until then.
        const std::int64_t unplayed = std::min<std::int64_t>(
            s.sink->getDelayFrames(), static_cast<std::int64_t>(s.history.size()) / s.frameBytes);
        // The delay has to be read before this call, because afterwards the sink holds nothing.
        if (const int error = s.sink->drop(); error < 0)
            throw waveErrorFromAlsa(error, false, String("Could not pause wave device"));
        // With 10000 frames written, 4000 in history and 1500 unplayed, the position is 8500.
        // Afterwards replay holds 1500 frames, history 2500 and framesWritten is 8500, so with an
        // empty sink the position is still 8500.
        const std::size_t bytes = static_cast<std::size_t>(unplayed * s.frameBytes);
        s.replay.assign(s.history.end() - static_cast<std::ptrdiff_t>(bytes), s.history.end());
        s.history.resize(s.history.size() - bytes);
        s.framesWritten -= unplayed;
    }
    s.paused = true;
}

void CAudioOutDevice::resume()
{
    CShared& s = *m_shared;
    std::lock_guard<std::recursive_mutex> device(s.deviceLock);
    if (!s.paused)
        return;
    // Follows the same choice as pause: the hardware pause is lifted, or the kept frames are
    // written again. On a closed device only the flag is cleared.
    if (s.open && s.sink->canPause()) {
        if (const int error = s.sink->setPaused(false); error < 0)
            throw waveErrorFromAlsa(error, false, String("Could not unpause wave device"));
    } else if (s.open && !s.replay.empty()) {
        const std::int64_t frames = static_cast<std::int64_t>(s.replay.size()) / s.frameBytes;
        // The bookkeeping follows the write, so if it throws, replay and the paused flag stay as
        // they were.
        s.sink->write(s.replay.data(), frames);
        // Back into history, so that another pause soon after can recover the same frames once
        // more.
        s.remember(s.replay.data(), static_cast<std::int32_t>(s.replay.size()));
        s.framesWritten += frames;
        s.replay.clear();
    }
    s.paused = false;
}

bool CAudioOutDevice::isPlaying()
{
    std::lock_guard<std::recursive_mutex> device(m_shared->deviceLock);
    // After a pause by dropping, the sink is empty and the sound waits in replay, so that counts
    // too. Bytes still in the queue do not; getBufferedBytes reports those.
    return m_shared->open && (m_shared->sink->getDelayFrames() > 0 || !m_shared->replay.empty());
}

void CAudioOutDevice::addToBuffer(const void* data, std::int32_t count)
{
    if (!m_openFormat)
        throw CWaveDeviceError(String("device not opened"), String("Could not add to buffer"));
    // Only the queue's lock is taken, and a pass does not hold it while writing to the sink, so
    // the caller is not held up by such a write.
    std::lock_guard<std::mutex> buffer(m_shared->bufferLock);
    m_shared->fifo->write(data, count);
}

std::int64_t CAudioOutDevice::getBufferedBytes()
{
    std::lock_guard<std::mutex> buffer(m_shared->bufferLock);
    return m_shared->fifo->getSize();
}

double CAudioOutDevice::getSampleAccurateTime()
{
    CShared& s = *m_shared;
    std::lock_guard<std::recursive_mutex> device(s.deviceLock);
    if (!s.open)
        throw CWaveDeviceError(kWaveInvalidHandle, String("Could not get the sample accurate time"));
    // Written less still pending is what was heard: at 44100 Hz, 66150 written and 22050 pending
    // give 1.0 second. The limit keeps the time from going negative if the sink reports a longer
    // delay than was written.
    const std::int64_t played = std::max<std::int64_t>(s.framesWritten - s.sink->getDelayFrames(), 0);
    return static_cast<double>(played) / s.rate;
}

double CAudioOutDevice::getVolume()
{
    return m_openFormat ? m_shared->volume.load() / 65535.0 : 0.0;
}

std::int32_t CAudioOutDevice::setVolume(double volume)
{
    if (!m_openFormat)
        return kWaveNoError;
    volume = std::clamp(volume, 0.0, 1.0);
    // Stored as an integer from 0 to 65535 that applyGain reads without a lock. The fraction is
    // cut off: 0.5 becomes 32767, so getVolume returns slightly less than was set.
    m_shared->volume = static_cast<std::uint32_t>(volume * 65535);
    return kWaveNoError;
}

String CAudioOutDevice::writeDeviceInfoXml()
{
    // The name is the only free text in the report; the format elements are built from numbers and
    // need no escaping.
    std::string text = "\t\t<device>\n\t\t\t<name>" + escapeXmlText(m_name).str() + "</name>\n";
    for (const P<CAudioFormat>& format : m_formats)
        text += "\t\t\t" + format->toXml().str() + "\n";
    text += "\t\t\t<functions>\n";
    if (hasFunction(kLeftRightVolume))
        text += "\t\t\t\t<aod_LeftRightVolume />\n";
    if (hasFunction(kVolume))
        text += "\t\t\t\t<aod_Volume />\n";
    if (hasFunction(kSampleAccurate))
        text += "\t\t\t\t<aod_SampleAccurate />\n";
    text += "\t\t\t</functions>\n\t\t</device>\n";
    return String(text);
}

void CAudioOutDevice::fillBuffers()
{
    m_shared->fillBuffers();
}

void CAudioOutDevice::CShared::run()
{
    std::unique_lock<std::mutex> lock(stopGuard);
    while (!stop) {
        // Released during the pass, so stopThread can set the flag without waiting for the sink.
        lock.unlock();
        fillBuffers();
        lock.lock();
        // Sleeps up to 20 ms between passes; a stop request ends the wait early, and the flag is
        // tested again with the lock held.
        stopWake.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop; });
    }
}

// One pass: first a leftover shorter than a block, then as many full blocks as queue and sink
// allow. deviceLock is held throughout, so pause, reset and the position never see a pass half
// done.
void CAudioOutDevice::CShared::fillBuffers()
{
    std::lock_guard<std::recursive_mutex> device(deviceLock);
    // Errors stay in the pass: playback stalls until a later pass succeeds.
    try {
        if (!open || paused)
            return;
        const auto blockBytes = static_cast<std::int32_t>(block.size());
        std::int32_t tail = 0;
        {
            // The stream's last piece is shorter than a block: once nothing more came for a whole pass and the
            // sink is about to run dry, its whole frames go out as they are.
            std::lock_guard<std::mutex> buffer(bufferLock);
            const std::int64_t waiting = fifo->getSize();
            // The size must match what the previous pass left behind, which shows that the feeder
            // has paused or ended. With 1003 bytes waiting and 4-byte frames, 1000 go out and 3
            // stay queued until the rest of their frame arrives.
            if (waiting > 0 && waiting < blockBytes && waiting == tailSeen && sink->getDelayFrames() < blockFrames)
                tail = static_cast<std::int32_t>(waiting / frameBytes * frameBytes);
            if (tail > 0)
                fifo->readFully(block.data(), tail);
        }
        if (tail > 0) {
            applyGain(block.data(), tail);
            sink->write(block.data(), tail / frameBytes);
            framesWritten += tail / frameBytes;
            // History receives the samples with the gain already applied, so resume writes them
            // back without scaling them again.
            remember(block.data(), tail);
        }
        // The room is measured once per pass and in whole blocks: 2500 free frames with blocks of
        // 1024 allow two writes.
        for (std::int64_t room = sink->getWritableFrames() / blockFrames; room > 0; --room) {
            {
                // Held only while the block is copied out and released before the sink is written.
                // A queue with less than a block ends the loop and leaves the rest to the tail
                // check of a later pass.
                std::lock_guard<std::mutex> buffer(bufferLock);
                if (fifo->getSize() < blockBytes)
                    break;
                fifo->readFully(block.data(), blockBytes);
            }
            applyGain(block.data(), blockBytes);
            sink->write(block.data(), blockFrames);
            framesWritten += blockFrames;
            remember(block.data(), blockBytes);
        }
        std::lock_guard<std::mutex> buffer(bufferLock);
        // Not reached when the pass fails or is skipped, so the value remains that of the last
        // completed pass.
        tailSeen = fifo->getSize();
    } catch (const CError&) {
    } catch (...) {
        std::fputs("unknown error in wave loop\n", stderr);
    }
}

void CAudioOutDevice::CShared::applyGain(unsigned char* data, std::int32_t bytes) const
{
    const std::uint32_t gain = volume.load();
    // Full volume leaves the bytes untouched, without any rounding.
    if (gain >= 0xFFFF)
        return;
    if (bits == 16) {
        for (std::int32_t i = 0; i + 1 < bytes; i += 2) {
            std::int16_t sample;
            // Copied through memcpy because the byte buffer promises no alignment for 16-bit
            // access.
            std::memcpy(&sample, data + i, 2);
            // The product fits 32 bits: the largest magnitude is 32768 * 65534 = 2147418112, just
            // below 2^31.
            sample = static_cast<std::int16_t>(sample * static_cast<std::int32_t>(gain) / 0xFFFF);
            std::memcpy(data + i, &sample, 2);
        }
    } else if (bits == 8) {
        // 8-bit samples are unsigned with silence at 128, so only the distance from 128 is scaled:
        // 200 at gain 32767 gives 128 + 35 = 163.
        for (std::int32_t i = 0; i < bytes; ++i)
            data[i] = static_cast<unsigned char>(128 + (data[i] - 128) * static_cast<std::int32_t>(gain) / 0xFFFF);
    }
}

void CAudioOutDevice::CShared::remember(const unsigned char* data, std::int32_t bytes)
{
    history.insert(history.end(), data, data + bytes);
    // Covers kBlocks blocks, the amount of buffer that open asks of the sink. The limit is a whole
    // number of frames, so cutting off the oldest bytes keeps history on a frame boundary, which
    // pause needs when it takes frames from the end.
    const std::size_t keep = static_cast<std::size_t>(kBlocks) * block.size();
    if (history.size() > keep)
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(keep));
}

} // namespace peru::media::win32
