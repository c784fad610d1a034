// The watch over every file the engine opens from outside: FFmpeg asks it between reads whether to go on
// (AVIOInterruptCB), and it ends the work once a time limit has passed or the one who asked for the work says stop.
// A file as long as a day, or one the demuxer must read through, then costs no more than the limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kestrel::media {

class CInputWatch
{
public:
    using Clock = std::chrono::steady_clock;
    // Asked about every 100 ms while the work reads: bytes read of the file so far, and its size. True stops it.
    using Asked = std::function<bool(int64_t bytesRead, int64_t fileBytes)>;
    // How long the work on a file may take unless its caller says otherwise: opening it and reading what it holds.
    static constexpr std::chrono::seconds kDefaultLimit{30};
    struct Plan
    {
        Clock::duration limit = kDefaultLimit;
        Asked asked;
        int64_t fileBytes = 0;
    };

    // Becomes the context's interrupt callback and its `opaque`; the context owns it from then on (AvInputDeleter).
    static CInputWatch& install(AVFormatContext* format);
    // The watch of a context openFormatInput opened, or nullptr.
    static CInputWatch* of(const AVFormatContext* format) noexcept;

    // From now on the work ends (AVERROR_EXIT) once `limit` has passed or `asked` answers true.
    void arm(Plan plan);
    // The file's work goes on without limit: it is opened, and a decoder reads it at its own pace.
    void disarm() noexcept;

    bool stopped() const noexcept { return m_stopped; }
    bool timedOut() const noexcept { return m_timedOut; }

private:
    explicit CInputWatch(AVFormatContext* format) noexcept : m_format(format) {}
    static int interrupt(void* opaque) noexcept;
    int check() noexcept;

    AVFormatContext* m_format;
    bool m_armed = false;
    bool m_stopped = false;
    bool m_timedOut = false;
    Clock::time_point m_deadline{};
    Clock::time_point m_nextAsk{};
    Asked m_asked;
    int64_t m_fileBytes = 0;
};

} // namespace kestrel::media
