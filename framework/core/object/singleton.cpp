#include "framework/core/object/singleton.h"

#include <chrono>
#include <thread>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "framework/core/thread/thread.h"

namespace peru {
namespace detail {

namespace {
void rethrowFailure(SingletonState& state)
{
    if (std::exception_ptr* failure = state.failure.load(std::memory_order_acquire))
        std::rethrow_exception(*failure);
}

void runCreation(SingletonState& state, void (*create)(SingletonState&, void*), void* creator)
{
    if (state.creationBegun.exchange(true)) {
        rethrowFailure(state);
        return;
    }
    state.marker[0].store(0);
    state.marker[1].store(0);
    try {
        create(state, creator);
    } catch (...) {
        state.failure.store(new std::exception_ptr(std::current_exception()), std::memory_order_release);
        throw;
    }
    state.marker[0].store(kSingletonReady1, std::memory_order_release);
    state.marker[1].store(kSingletonReady2, std::memory_order_release);
}
} // namespace

void initializeSingleton(SingletonState& state, bool locked, void (*create)(SingletonState&, void*), void* creator)
{
    if (!locked) {
        runCreation(state, create, creator);
        return;
    }
    CMutexLocker lock(getSingletonMutex());
    runCreation(state, create, creator);
}

bool awaitSingleton(SingletonState& state)
{
    // The language already serialises the holder's construction, so this loop only runs when a
    // holder is reached in an unusual order; it must never wait for a singleton that will not come.
    while (!state.isReady()) {
        if (state.destroyed.load(std::memory_order_acquire))
            return false;
        rethrowFailure(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void destroySingleton(SingletonState& state, void (*release)(SingletonState&)) noexcept
{
    state.marker[0].store(0);
    state.marker[1].store(0);
    state.destroyed.store(true, std::memory_order_release);
    // Cleared, not only released: an accessor called later in shut-down answers null.
    release(state);
}

} // namespace detail

namespace {
void createSingletonMutex(P<IMutex>& out)
{
    initMutexMember(out);
}
} // namespace

P<IMutex>& getSingletonMutex()
{
    return singletonInstance<IMutex, &createSingletonMutex, false>();
}

void createMutex(P<IMutex>& out)
{
    out.reset();
    P<IMutexFactory>& factory = getMutexFactory();
    if (!factory)
        throw CError("The mutex factory is no longer available.", String::null());
    factory->createMutex(out);
}

void initMutexMember(P<IMutex>& member)
{
    createMutex(member);
}

CMutexLocker::CMutexLocker(const P<IMutex>& mutex) : m_mutex(mutex)
{
    if (m_mutex)
        m_mutex->lock();
}

CMutexLocker::~CMutexLocker()
{
    if (m_mutex)
        m_mutex->unlock();
}

} // namespace peru
