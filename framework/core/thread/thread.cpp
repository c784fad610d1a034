/*
 * Keeps the process-wide thread exit hook in an atomic, so it can be replaced while other threads
 * fetch it, and creates signals through the signal factory.
 */
#include "framework/core/thread/thread.h"

#include <atomic>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"

namespace peru {

namespace {
void noThreadExitHook(std::uint64_t) {}
std::atomic<ThreadExitHook> g_threadExitHook{&noThreadExitHook};
} // namespace

void setThreadExitHook(ThreadExitHook hook) noexcept
{
    // Null becomes the empty function, so getThreadExitHook never returns null.
    g_threadExitHook.store(hook ? hook : &noThreadExitHook);
}

ThreadExitHook getThreadExitHook() noexcept
{
    return g_threadExitHook.load();
}

void createSignal(P<ISignal>& out)
{
    out.reset();
    P<ISignalFactory>& factory = getSignalFactory();
    if (!factory)
        throw CError("The signal factory is no longer available.", String::null());
    factory->createSignal(out);
}

} // namespace peru
