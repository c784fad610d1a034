/*
 * Starts framework threads and carries out their priority, sleep and id operations on top of
 * pthreads. Creating a thread blocks until the new one has set up its signal stack, run the start
 * hook and published its id. Threads are detached, so joining waits on a signal instead of
 * pthread_join, and the thread object is kept alive by a reference the running thread drops as its
 * last step.
 */
#include "framework/platform/thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "framework/core/error/error.h"
#include "framework/core/object/singleton.h"
#include "framework/platform/system_error.h"

namespace peru::win32 {

namespace {

// The calling thread's alternate signal stack, with a guard page below it; gone with the thread.
struct CThreadSignalStack
{
    void* memory = nullptr;
    std::size_t size = 0;

    ~CThreadSignalStack()
    {
        if (!memory)
            return;
        // The stack is switched off before it is unmapped, so a late signal can't be delivered
        // onto memory that is gone. This runs after the thread function has returned, so a join
        // may return earlier.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, size);
    }
};

thread_local CThreadSignalStack t_signalStack;
std::atomic<ThreadStartHook> g_threadStartHook{nullptr};

} // namespace

void giveThreadASignalStack() noexcept
{
    stack_t current{};
    // Leaves a stack alone that this function or anyone else has already installed, which also
    // makes repeated calls harmless.
    if (t_signalStack.memory || (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)))
        return;
    const long page = ::sysconf(_SC_PAGESIZE);
    const long least = ::sysconf(_SC_SIGSTKSZ);
    // sysconf gives -1 when it has no answer, and then 64 KiB is used. With 4096-byte pages and a
    // reported 8192, the usable part is 65536 bytes and the whole mapping 69632.
    const std::size_t usable = std::max<std::size_t>(64 * 1024, least > 0 ? static_cast<std::size_t>(least) : 0);
    const std::size_t guard = page > 0 ? static_cast<std::size_t>(page) : 4096;
    void* memory =
        ::mmap(nullptr, guard + usable, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;
    ::mprotect(memory, guard, PROT_NONE);
    stack_t stack{};
    // Stacks grow downward, so the guard page at the low end makes an overflow fault instead of
    // overwriting neighbouring memory.
    stack.ss_sp = static_cast<char*>(memory) + guard;
    stack.ss_size = usable;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, guard + usable);
        return;
    }
    // Recorded only once the stack is installed, so the destructor never undoes a half-finished
    // setup. The size includes the guard page.
    t_signalStack.memory = memory;
    t_signalStack.size = guard + usable;
}

void setThreadStartHook(ThreadStartHook hook) noexcept
{
    g_threadStartHook = hook;
}

ThreadStartHook getThreadStartHook() noexcept
{
    return g_threadStartHook.load();
}

void prepareStartedThread() noexcept
{
    giveThreadASignalStack();
    // Read once into a local, so a hook cleared at the same moment can't become null between test
    // and call. The creator is still waiting here, so a hook that waits for the creator would
    // deadlock.
    if (const ThreadStartHook hook = getThreadStartHook())
        hook();
}

CThreadImpl::CThreadImpl(const TThreadFunction& function) : m_function(function)
{
    // The creation mutex must exist before a second thread can create singletons.
    getSingletonMutex();
    // This reference belongs to the new thread; it drops it when its function has returned.
    addRef();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, &CThreadImpl::threadEntry, this);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // No thread exists to drop the reference taken for it.
        release();
        throw CError(String("Error creating thread (") + systemErrorText(errorCodeFromErrno(error)) + ").",
                     String::null());
    }
    // The thread's id, so that priorities reach it from here on.
    m_started.wait(kWaitInfinite);
}

void* CThreadImpl::threadEntry(void* self)
{
    static_cast<CThreadImpl*>(self)->run();
    return nullptr;
}

void CThreadImpl::run()
{
    prepareStartedThread();
    m_tid = ::gettid();
    m_started.set();
    try {
        m_function();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Unhandled exception in a framework thread: %s\n", error.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception in a framework thread: unknown exception\n");
        std::abort();
    }
    // Runs before the finished signal, so whatever the hook cleans up is done by the time join
    // returns.
    getThreadExitHook()(static_cast<std::uint64_t>(m_tid));
    {
        // The id may be reused once this thread is gone; priorities must no longer reach it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_finished.set();
    // May destroy this object, so no member may be touched afterwards.
    release();
}

std::uint32_t CThreadImpl::join()
{
    m_finished.wait(kWaitInfinite);
    return 0;
}

int CThreadImpl::niceForLevel(std::int32_t level) noexcept
{
    // Level 3 is normal; lower levels give way to others, and levels outside 0 to 6 count as
    // normal.
    static const int nice[] = {19, 10, 5, 0, -5, -10, -20};
    return level >= 0 && level <= 6 ? nice[level] : 0;
}

bool CThreadImpl::setPriority(std::int32_t level)
{
    // Held through the system calls, so the thread can't get past marking itself ended and its id
    // can't pass to another thread meanwhile.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ended)
        return true;
    const int nice = niceForLevel(level);
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(m_tid), nice) != 0) {
        // Raising a priority needs rights a user normally lacks: refused, which is not an error.
        if (errno == EACCES || errno == EPERM)
            return false;
        throw CError("Error setting thread priority", String::null());
    }
    // -1 is also a valid nice value, so only errno tells a failed read from a real result.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(m_tid));
    return errno == 0 && now == nice;
}

void CThreadManager::createThread(P<IThread>& out, const TThreadFunction& function)
{
    createInto<CThreadImpl>(out, function);
}

void CThreadManager::yield(bool longYield)
{
    if (longYield)
        sleep(1);
    else
        sched_yield();
}

void CThreadManager::sleep(std::uint32_t milliseconds)
{
    // The nanosecond part must stay below one second, hence the split: 1500 ms becomes 1 s and
    // 500000000 ns. When a signal interrupts the sleep, the time left is written back and the loop
    // sleeps just that.
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

std::uint64_t CThreadManager::getCurrentThreadId()
{
    return static_cast<std::uint32_t>(::gettid());
}

} // namespace peru::win32
