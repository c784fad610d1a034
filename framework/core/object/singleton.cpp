#include "framework/core/object/singleton.h"

#include <chrono>
#include <cstdlib>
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

void runCreation(SingletonState& state, bool locked, void (*create)(SingletonState&, void*), void* creator,
                 void (*atExit)())
{
    if (state.creationBegun.exchange(true)) {
        rethrowFailure(state);
        // Under the creation mutex an unfinished creation can only be this thread's own: a creator
        // that asked for its own singleton. Waiting for it would never end.
        if (locked && !state.isReady() && !state.destroyed.load(std::memory_order_acquire))
            throw CInvalidObjectStateError("A singleton's creator asked for the singleton itself.", nullptr, nullptr);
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
    if (atExit)
        std::atexit(atExit);
}
} // namespace

void initializeSingleton(SingletonState& state, bool locked, void (*create)(SingletonState&, void*), void* creator,
                         void (*atExit)())
{
    if (!locked) {
        runCreation(state, false, create, creator, atExit);
        return;
    }
    const P<IMutex>& mutex = getSingletonMutex();
    CMutexLocker lock(mutex);
    // Late in shut-down the creation mutex is gone and nothing is locked.
    runCreation(state, !mutex.isNull(), create, creator, atExit);
}

bool awaitSingleton(SingletonState& state)
{
    // Only a singleton created without the creation mutex can be found half made here: another
    // thread is creating it and takes no lock that this one holds.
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
