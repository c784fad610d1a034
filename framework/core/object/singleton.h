#pragma once
// Lazy process-wide singletons: created on the first call of their accessor, under one shared
// recursive creation mutex, and released by an exit-time destructor.
#include <atomic>
#include <cstdint>
#include <exception>
#include <new>

#include "framework/core/object/object.h"

namespace peru {

struct IMutex;

namespace detail {

inline constexpr std::uint32_t kSingletonReady1 = 0x3D92A405u;
inline constexpr std::uint32_t kSingletonReady2 = 0x73DF5089u;

// What a singleton keeps beyond its holder: constant-initialised and never destroyed, so an
// accessor called during shut-down, after the holder's exit-time destructor, still finds it.
struct SingletonState
{
    std::atomic<std::uint32_t> marker[2] = {0, 0};
    // Set when creation begins and never cleared: a creator runs at most once per process.
    std::atomic<bool> creationBegun{false};
    std::atomic<bool> destroyed{false};
    // A creator's failure, raised again by every later call. Never freed (it is needed until exit).
    std::atomic<std::exception_ptr*> failure{nullptr};
    // The holder's P<T>; one pointer wide, zero bits are the null pointer.
    alignas(void*) unsigned char object[sizeof(void*)] = {};

    bool isReady() const noexcept
    {
        return marker[0].load(std::memory_order_acquire) == kSingletonReady1 &&
               marker[1].load(std::memory_order_acquire) == kSingletonReady2;
    }
};

// Creates the object under the creation mutex (when locked) unless creation already began, then
// registers atExit (when given) to release it at exit. A failure is stored and raised again.
void initializeSingleton(SingletonState& state, bool locked, void (*create)(SingletonState&, void*), void* creator,
                         void (*atExit)());
// Waits until the singleton is ready. False when it has been destroyed; raises a stored failure.
bool awaitSingleton(SingletonState& state);
void destroySingleton(SingletonState& state, void (*release)(SingletonState&)) noexcept;

} // namespace detail

// The operations on one singleton's state. No language guard is involved anywhere: a guard
// taken before the creation mutex would order the two locks differently on different threads,
// and a creator that reaches another accessor while a second thread first-calls it would then
// dead-lock. The state is constant-initialised, so the creation mutex and the markers alone
// decide who creates.
template <class T> class TSingleton
{
    static_assert(sizeof(P<T>) == sizeof(void*));

public:
    using Creator = void (*)(P<T>&);

    // The held object: created on the first call, a null pointer once released. locked = false
    // only for the mutex factory and the creation mutex itself, which the creation mutex needs.
    static P<T>& access(detail::SingletonState& state, Creator creator, bool locked = true,
                        void (*atExit)() = nullptr)
    {
        if (!state.isReady() && !state.destroyed.load(std::memory_order_acquire)) {
            detail::initializeSingleton(state, locked, &create, &creator, atExit);
            detail::awaitSingleton(state);
        }
        return object(state);
    }

    // The exit-time release: clears the ready marker and releases the object.
    static void release(detail::SingletonState& state) noexcept { detail::destroySingleton(state, &clear); }

private:
    static P<T>& object(detail::SingletonState& state) noexcept
    {
        return *std::launder(reinterpret_cast<P<T>*>(state.object));
    }
    static void create(detail::SingletonState& state, void* creator)
    {
        new (state.object) P<T>();
        P<T> created;
        (*static_cast<Creator*>(creator))(created);
        object(state) = std::move(created);
    }
    static void clear(detail::SingletonState& state) { object(state).reset(); }
};

namespace detail {
// One state per (type, creator); its release is registered with the runtime's exit-time list
// once the object exists, so objects go in the reverse order of their completion.
template <class T, void (*Creator)(P<T>&), bool Locked> struct SingletonSlot
{
    static constinit inline SingletonState state;
    static void releaseAtExit() noexcept { TSingleton<T>::release(state); }
};
} // namespace detail

// The accessor body.
template <class T, void (*Creator)(P<T>&), bool Locked = true> P<T>& singletonInstance()
{
    using Slot = detail::SingletonSlot<T, Creator, Locked>;
    return TSingleton<T>::access(Slot::state, Creator, Locked, &Slot::releaseAtExit);
}

// The shared, recursive creation mutex of every singleton.
P<IMutex>& getSingletonMutex();

// A new local mutex from the mutex factory.
void createMutex(P<IMutex>& out);
// Gives a member its own local mutex (constructors of classes that guard their state).
void initMutexMember(P<IMutex>& member);

// Locks a mutex for a scope. A null mutex (during shut-down) is not locked.
class CMutexLocker
{
public:
    explicit CMutexLocker(const P<IMutex>& mutex);
    ~CMutexLocker();
    CMutexLocker(const CMutexLocker&) = delete;
    CMutexLocker& operator=(const CMutexLocker&) = delete;

private:
    P<IMutex> m_mutex;
};

} // namespace peru
