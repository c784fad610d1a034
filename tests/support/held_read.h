#pragma once
// A read the test holds, as one from a hung network share is held: whoever makes it waits, asking nobody whether to
// go on, until the test lets go. Where the machine allows no file system that holds reads (held_file_system.h), the
// program's own seam before a read takes it.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

class CHeldRead
{
public:
    // Lets every held read go, and waits until each has left the holding.
    ~CHeldRead()
    {
        release();
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_waiting == 0; });
    }

    // The holding: returns once the test lets go.
    void hold()
    {
        std::unique_lock lock(m_lock);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        --m_waiting;
        m_changed.notify_all();
    }
    int waiting() const
    {
        std::lock_guard lock(m_lock);
        return m_waiting;
    }
    // True once that many reads are held, false when they did not come within the time.
    bool waitUntilHeld(int count, std::chrono::milliseconds within) const
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, within, [this, count] { return m_waiting >= count; });
    }
    // Every held read returns, and no later one is held.
    void release()
    {
        std::lock_guard lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_released = false;
};

} // namespace testsupport
