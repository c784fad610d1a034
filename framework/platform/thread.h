#pragma once
#include <mutex>
#include <sys/types.h>

#include "framework/core/thread/thread.h"
#include "framework/platform/signal.h"

namespace peru::win32 {

// Gives the calling thread an alternate signal stack of its own (freed when the thread ends), so that a fault
// handler can still run when the thread has used up its own stack. A thread that has one keeps it.
void giveThreadASignalStack() noexcept;

// Called at the start of every thread this layer starts, on that thread; null for none. The crash handler
// refreshes what it knows of the loaded modules here.
using ThreadStartHook = void (*)() noexcept;
void setThreadStartHook(ThreadStartHook hook) noexcept;
ThreadStartHook getThreadStartHook() noexcept;

// What every thread of the program does first, on that thread: its signal stack and the start hook. Threads
// not started by this layer (std::thread) call it themselves.
void prepareStartedThread() noexcept;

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
