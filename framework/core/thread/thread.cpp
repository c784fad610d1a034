#include "framework/core/thread/thread.h"

#include <atomic>

#include "framework/core/object/services.h"

namespace peru {

namespace {
void noThreadExitHook(std::uint64_t) {}
std::atomic<ThreadExitHook> g_threadExitHook{&noThreadExitHook};
} // namespace

void setThreadExitHook(ThreadExitHook hook) noexcept
{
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
        throwInterimError("The signal factory is no longer available.");
    factory->createSignal(out);
}

} // namespace peru
