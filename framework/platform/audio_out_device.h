#pragma once
// The wave-out device: PCM bytes pushed by its user wait in a queue, and a playback thread writes
// them to the device's sink (audio_sink.h) in whole blocks of 8192 bytes, at most 20 blocks ahead
// of what has been played; a last piece shorter than a block follows once nothing more comes. No window and no message
// loop are involved, so a device may be used from any thread.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "framework/core/io/buffered_stream.h"
#include "framework/core/thread/thread.h"
#include "framework/platform/audio_sink.h"

namespace peru::media::win32 {

// The formats of a set of Windows format bits (0x1 = 11025 Hz, 8 bits, mono ... 0x800 = 44100 Hz,
// 16 bits, stereo), in their order.
std::vector<P<CAudioFormat>> formatsFromWaveBits(std::uint32_t formatBits);

// &, <, >, " and ' as XML entities.
String escapeXmlText(const String& text);

class CAudioOutDevice : public CObject, public virtual IAudioOutDevice
{
public:
    static constexpr std::int32_t kBlockBytes = 8192;
    static constexpr std::int32_t kBlocks = 20;

    // Without a playback thread, blocks move only when fillBuffers is called (tests).
    CAudioOutDevice(std::int32_t id, const String& name, std::vector<P<CAudioFormat>> formats,
                    std::uint32_t functionBits, const P<CAudioSink>& sink, bool playbackThread = true);
    // Closes the device when it is still open.
    ~CAudioOutDevice() override;
    CAudioOutDevice(const CAudioOutDevice&) = delete;
    CAudioOutDevice& operator=(const CAudioOutDevice&) = delete;

    String getName() override { return m_name; }
    std::int32_t getFormatCount() override { return static_cast<std::int32_t>(m_formats.size()); }
    P<CAudioFormat> getFormat(std::int32_t index) override;
    P<CAudioFormat> getPreferredFormat() override;
    P<CAudioFormat> findFormat(std::int32_t sampleRate, std::int32_t bitsPerSample, std::int32_t channels) override;
    void reset() override;
    bool isOpen() override { return static_cast<bool>(m_openFormat); }
    void open(const P<CAudioFormat>& format) override;
    void close() override;
    bool isPaused() override;
    void pause() override;
    void resume() override;
    bool isPlaying() override;
    void addToBuffer(const void* data, std::int32_t count) override;
    std::int64_t getBufferedBytes() override;
    double getSampleAccurateTime() override;
    bool hasFunction(std::uint32_t bit) override { return (m_functionBits & bit) != 0; }
    double getVolume() override;
    std::int32_t setVolume(double volume) override;
    String writeDeviceInfoXml() override;

    // One pass of the playback thread: as many whole blocks as the sink has room for.
    void fillBuffers();
    std::int32_t getId() const { return m_id; }

private:
    // What the playback thread shares with the device; the thread holds its own reference, so
    // the state outlives a device dropped while the thread still ends.
    class CShared : public CObject
    {
    public:
        void run();
        void fillBuffers();
        void applyGain(unsigned char* block, std::int32_t bytes) const;
        void remember(const unsigned char* block, std::int32_t bytes);

        P<CAudioSink> sink;
        // Taken before the buffer lock, never after it.
        std::recursive_mutex deviceLock;
        std::mutex bufferLock;
        P<CBufferedIOStream> fifo;
        bool open = false;
        bool paused = false;
        std::int32_t bits = 16;
        std::int32_t frameBytes = 4;
        std::int32_t rate = 44100;
        std::int32_t blockFrames = 0;
        std::int64_t framesWritten = 0;
        // What the buffer held after the last pass (under the buffer lock); -1 after it was emptied.
        std::int64_t tailSeen = -1;
        // The last blocks written, so a device that cannot pause can write again what it dropped.
        std::vector<unsigned char> history;
        std::vector<unsigned char> replay;
        std::vector<unsigned char> block;
        std::atomic<std::uint32_t> volume{0xFFFF};

        std::mutex stopGuard;
        std::condition_variable stopWake;
        bool stop = false;
    };

    void stopThread();

    std::int32_t m_id;
    String m_name;
    std::vector<P<CAudioFormat>> m_formats;
    std::uint32_t m_functionBits;
    bool m_playbackThread;
    P<CAudioFormat> m_openFormat;
    P<CShared> m_shared;
    P<IThread> m_thread;
};

} // namespace peru::media::win32
