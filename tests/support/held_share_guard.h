#pragma once
// Lets a held file system go by itself after a while, so that a window held in one of its look-ups fails the test
// instead of hanging it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/held_file_system.h"

namespace testsupport {

class CHeldShareGuard
{
public:
    explicit CHeldShareGuard(CHeldFileSystem& share, std::chrono::seconds after = std::chrono::seconds(20))
        : m_thread([this, &share, after] {
              std::unique_lock<std::mutex> lock(m_lock);
              if (!m_ended.wait_for(lock, after, [this] { return m_stop; })) {
                  m_released = true;
                  lock.unlock();
                  share.release();
              }
          })
    {}
    ~CHeldShareGuard()
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    CHeldShareGuard(const CHeldShareGuard&) = delete;
    CHeldShareGuard& operator=(const CHeldShareGuard&) = delete;

    // Whether the time ran out and the share was let go.
    bool released() const
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_released;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_stop = false;
    bool m_released = false;
    std::thread m_thread;
};

} // namespace testsupport
