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

// Runs create under the creation mutex (when locked) unless creation already began; a failure
// is stored and raised again.
void initializeSingleton(SingletonState& state, bool locked, void (*create)(SingletonState&, void*), void* creator);
// Waits until the singleton is ready. False when it has been destroyed; raises a stored failure.
bool awaitSingleton(SingletonState& state);
void destroySingleton(SingletonState& state, void (*release)(SingletonState&)) noexcept;

} // namespace detail

// The holder of one singleton. Its construction runs the creator; its destruction, at exit,
// clears the ready marker and releases the object.
template <class T> class TSingleton
{
    static_assert(sizeof(P<T>) == sizeof(void*));

public:
    using Creator = void (*)(P<T>&);

    // locked = false only for the mutex factory and the creation mutex itself, which the
    // creation mutex depends on.
    TSingleton(detail::SingletonState& state, Creator creator, bool locked = true) : m_state(state)
    {
        detail::initializeSingleton(state, locked, &create, &creator);
    }
    ~TSingleton() { detail::destroySingleton(m_state, &release); }
    TSingleton(const TSingleton&) = delete;
    TSingleton& operator=(const TSingleton&) = delete;

    // The held object once ready; a null pointer after the exit-time destructor ran.
    static P<T>& access(detail::SingletonState& state)
    {
        detail::awaitSingleton(state);
        return object(state);
    }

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
    static void release(detail::SingletonState& state) { object(state).reset(); }

    detail::SingletonState& m_state;
};

// The accessor body: one state and one holder per (type, creator).
template <class T, void (*Creator)(P<T>&), bool Locked = true> P<T>& singletonInstance()
{
    static constinit detail::SingletonState state;
    static TSingleton<T> holder(state, Creator, Locked);
    return TSingleton<T>::access(state);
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
