#pragma once
// Locks, signals and threads as the framework sees them. The bodies live in the platform layer,
// which hands them out through the accessors of services.h.
#include <cstdint>
#include <cstring>

#include "framework/core/object/object.h"

namespace peru {

// A lock. Local mutexes are recursive for their owner; named mutexes are shared by processes.
struct IMutex : virtual IBase
{
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // True when the caller now owns the mutex. Local mutexes ignore the time-out and answer at
    // once; named mutexes wait up to timeout ms, a negative value waiting without limit.
    virtual bool tryLock(std::int32_t timeout) = 0;
};

struct IMutexFactory : virtual IBase
{
    virtual void createMutex(P<IMutex>& out) = 0;
    // A mutex shared by every process of the user under this name.
    virtual void createGlobalMutex(P<IMutex>& out, const String& name) = 0;
};

// Signals wait without limit when the low 32 bits of the time-out are all set.
inline constexpr std::uint32_t kWaitInfinite = 0xFFFFFFFFu;

// A manual-reset signal: once set, every waiter passes until it is reset. New signals are clear.
struct ISignal : virtual IBase
{
    virtual void set() = 0;
    virtual void reset() = 0;
    virtual bool isSet() = 0;
    // True when the signal was set within timeout ms; only the low 32 bits count.
    virtual bool wait(std::int64_t timeout) = 0;
};

struct ISignalFactory : virtual IBase
{
    virtual void createSignal(P<ISignal>& out) = 0;
};

// What a framework thread runs: a member function without arguments, called on its object.
// The record holds a reference to the object only when asked to; otherwise the object's owner
// must outlive the thread.
struct TThreadFunction
{
    PFrail<IBase> object{nullptr, false};
    void (*invoke)(const TThreadFunction& self) = nullptr;
    void* argument = nullptr;
    // The member function, type-erased; invoke knows its real type.
    alignas(void*) unsigned char method[2 * sizeof(void*)] = {};

    void operator()() const { invoke(*this); }
};

using TThreadMethod = TThreadFunction;

namespace detail {
template <class T> void invokeThreadMethod(const TThreadFunction& self)
{
    void (T::*method)();
    std::memcpy(&method, self.method, sizeof(method));
    (static_cast<T*>(self.argument)->*method)();
}
} // namespace detail

template <class T> TThreadFunction makeThreadFunction(T* object, void (T::*method)(), bool keepReference)
{
    static_assert(sizeof(method) <= sizeof(TThreadFunction::method));
    TThreadFunction result;
    result.object = PFrail<IBase>(interfaceCast<IBase>(object), keepReference);
    result.invoke = &detail::invokeThreadMethod<T>;
    result.argument = object;
    std::memcpy(result.method, &method, sizeof(method));
    return result;
}

// A running or finished thread. The thread keeps its own object alive until its function has
// returned, so holders may drop it at any time.
struct IThread : virtual IBase
{
    // Waits until the thread function has returned; 0 then. May be called any number of times.
    virtual std::uint32_t join() = 0;
    // Levels 0 (idle) to 6 (time-critical); anything else is normal (3).
    virtual bool setPriority(std::int32_t level) = 0;
};

struct IThreadManager : virtual IBase
{
    virtual void createThread(P<IThread>& out, const TThreadFunction& function) = 0;
    // Gives up the processor: about 1 ms when longYield, else only the rest of the time slice.
    virtual void yield(bool longYield) = 0;
    virtual void sleep(std::uint32_t milliseconds) = 0;
    virtual std::uint64_t getCurrentThreadId() = 0;
};

// Called by every framework thread after its function returned, with its own thread id. The
// thread-local storage manager installs its clean-up here; until then it does nothing.
using ThreadExitHook = void (*)(std::uint64_t threadId);
void setThreadExitHook(ThreadExitHook hook) noexcept;
ThreadExitHook getThreadExitHook() noexcept;

// A new signal from the signal factory.
void createSignal(P<ISignal>& out);

} // namespace peru
