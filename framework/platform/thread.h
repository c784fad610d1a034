#pragma once
#include <mutex>
#include <sys/types.h>

#include "framework/core/thread/thread.h"
#include "framework/platform/signal.h"

namespace peru::win32 {

// A framework thread on a detached pthread. A completion signal stands in for the thread handle,
// so join works at any time, from any thread, any number of times.
class CThreadImpl : public CObject, public virtual IThread
{
public:
    // The thread is running when the constructor returns.
    explicit CThreadImpl(const TThreadFunction& function);

    std::uint32_t join() override;
    // True when the thread now runs at the level's nice value; false when the system refused
    // (priorities are best effort).
    bool setPriority(std::int32_t level) override;

    // The nice value for a priority level; best effort, as the levels are Windows priorities.
    static int niceForLevel(std::int32_t level) noexcept;

private:
    static void* threadEntry(void* self);
    void run();

    TThreadFunction m_function;
    CSignalImpl m_started;
    CSignalImpl m_finished;
    std::mutex m_mutex;
    pid_t m_tid = 0;
    bool m_ended = false;
};

class CThreadManager : public CObject, public virtual IThreadManager
{
public:
    void createThread(P<IThread>& out, const TThreadFunction& function) override;
    void yield(bool longYield) override;
    void sleep(std::uint32_t milliseconds) override;
    std::uint64_t getCurrentThreadId() override;
};

} // namespace peru::win32
