#include "engine/media/input_watch.h"

#include <exception>

namespace kestrel::media {

namespace {

// Often enough that a stop is felt at once, seldom enough that asking costs nothing beside the reads.
constexpr std::chrono::milliseconds kAskEvery{100};

} // namespace

CInputWatch& CInputWatch::install(AVFormatContext* format)
{
    auto* watch = new CInputWatch(format);
    format->opaque = watch;
    format->interrupt_callback = AVIOInterruptCB{&CInputWatch::interrupt, watch};
    return *watch;
}

CInputWatch* CInputWatch::of(const AVFormatContext* format) noexcept
{
    if (!format || format->interrupt_callback.callback != &CInputWatch::interrupt)
        return nullptr;
    return static_cast<CInputWatch*>(format->opaque);
}

void CInputWatch::arm(Plan plan)
{
    const Clock::time_point now = Clock::now();
    m_asked = std::move(plan.asked);
    m_fileBytes = plan.fileBytes;
    m_deadline = now + plan.limit;
    m_nextAsk = now + kAskEvery;
    m_stopped = m_timedOut = false;
    m_armed = true;
}

void CInputWatch::disarm() noexcept
{
    m_armed = false;
    m_stopped = m_timedOut = false;
    m_asked = nullptr;
}

int CInputWatch::interrupt(void* opaque) noexcept
{
    return static_cast<CInputWatch*>(opaque)->check();
}

int CInputWatch::check() noexcept
{
    if (!m_armed)
        return 0;
    // Once ended, every later question gets the same answer, so that FFmpeg unwinds all of its loops.
    if (m_stopped || m_timedOut)
        return 1;
    const Clock::time_point now = Clock::now();
    if (now >= m_deadline) {
        m_timedOut = true;
        return 1;
    }
    if (m_asked && now >= m_nextAsk) {
        m_nextAsk = now + kAskEvery;
        // Called on the thread that reads, between two reads: the buffer's place in the file is settled.
        const int64_t read = m_format && m_format->pb ? m_format->pb->pos : 0;
        try {
            m_stopped = m_asked(read, m_fileBytes);
        } catch (...) {
            m_stopped = true;
        }
        if (m_stopped)
            return 1;
    }
    return 0;
}

} // namespace kestrel::media
