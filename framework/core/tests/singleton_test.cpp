/*
 * Exercises singletonInstance and TSingleton from several threads: one creation per accessor,
 * failures that are kept, creators that ask for other singletons, and the state after release. A
 * singleton is created once in a process and can't be made fresh for the next test, so the
 * accessors are templates over a number, and each number is used as a singleton of its own. The
 * last tests turn to the service accessors and the scoped mutex lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>
#include <latch>
#include <stdexcept>
#include <thread>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "framework/core/object/singleton.h"
#include "framework/core/thread/thread.h"

namespace {

using peru::P;

class CCounted : public peru::CObject
{
};

// Creations per accessor, over the whole process.
template <int N> std::atomic<int> g_created{0};

// Each N is a function of its own, and as the creator is a template argument of singletonInstance,
// each N also has its own instance and its own count.
template <int N> void createCounted(P<CCounted>& out)
{
    ++g_created<N>;
    peru::createInto<CCounted>(out);
}

template <int N> P<CCounted>& getCounted()
{
    return peru::singletonInstance<CCounted, &createCounted<N>>();
}

template <int N> int raceOnce(CCounted*& first, CCounted*& second)
{
    // The latch holds both threads until the other has arrived, so that their first calls fall
    // close together. The results are read only after both joins.
    std::latch start(2);
    std::thread a([&] {
        start.arrive_and_wait();
        first = getCounted<N>().get();
    });
    std::thread b([&] {
        start.arrive_and_wait();
        second = getCounted<N>().get();
    });
    a.join();
    b.join();
    return g_created<N>;
}

TEST(Singleton, TwoThreadsRacingOneAccessorGetOneInstance)
{
    CCounted* first[4] = {};
    CCounted* second[4] = {};
    // An accessor has just one first call to race for, so four different ones give four attempts.
    const int created[4] = {raceOnce<100>(first[0], second[0]), raceOnce<101>(first[1], second[1]),
                            raceOnce<102>(first[2], second[2]), raceOnce<103>(first[3], second[3])};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(created[i], 1);
        ASSERT_NE(first[i], nullptr);
        EXPECT_EQ(first[i], second[i]);
        // The pointers collected by the threads are raw and add no reference.
        EXPECT_EQ(first[i]->getRefCount(), 1) << "the holder keeps the only reference";
    }
}

std::atomic<int> g_throwingCalls{0};
void createThrowing(P<CCounted>& out)
{
    out.reset();
    // Counted before the throw, so the test can tell a stored failure raised again from a second
    // run of the creator.
    ++g_throwingCalls;
    throw std::runtime_error("creator failed");
}

TEST(Singleton, AThrowingCreatorRunsOnceAndItsFailureIsRaisedAgain)
{
    auto access = [] { return peru::singletonInstance<CCounted, &createThrowing>().get(); };
    for (int call = 0; call < 3; ++call) {
        try {
            access();
            // Reached only if the access returns normally; an exception of another type is not
            // caught here and fails the test too.
            ADD_FAILURE() << "call " << call << " did not raise";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "creator failed");
        }
    }
    EXPECT_EQ(g_throwingCalls, 1);
    // The creation mutex was unlocked on the way out: another thread can create.
    std::thread other([] { EXPECT_NE(getCounted<200>().get(), nullptr); });
    other.join();
}

void createOuter(P<CCounted>& out)
{
    // A creator may ask for another singleton; the recursive creation mutex lets it.
    ASSERT_NE(getCounted<301>().get(), nullptr);
    peru::createInto<CCounted>(out);
}

TEST(Singleton, ACreatorMayCreateAnotherSingleton)
{
    P<CCounted>& outer = peru::singletonInstance<CCounted, &createOuter>();
    EXPECT_NE(outer.get(), nullptr);
    EXPECT_NE(outer.get(), getCounted<301>().get());
}

TEST(Singleton, AfterTheExitTimeReleaseTheAccessorAnswersNull)
{
    // A state of the test's own can be released by hand, without waiting for the end of the
    // process and without touching the other singletons.
    static constinit peru::detail::SingletonState state;
    using Holder = peru::TSingleton<CCounted>;
    CCounted* created = Holder::access(state, &createCounted<400>).get();
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(state.isReady());
    EXPECT_EQ(state.marker[0], peru::detail::kSingletonReady1);
    EXPECT_EQ(state.marker[1], peru::detail::kSingletonReady2);
    EXPECT_EQ(Holder::access(state, &createCounted<400>).get(), created);
    // Release clears both markers but does not put the state back to the beginning: a later access
    // gives null instead of running the creator again.
    Holder::release(state);
    EXPECT_EQ(state.marker[0], 0u);
    EXPECT_EQ(state.marker[1], 0u);
    EXPECT_TRUE(Holder::access(state, &createCounted<400>).isNull());
    EXPECT_EQ(g_created<400>, 1) << "never created again";
}

// Thread B is inside Y's creator, which asks for X, while thread A makes the first call of X.
template <int N> std::atomic<bool> g_insideY{false};
template <int N> std::atomic<bool> g_callingX{false};

template <int N> P<CCounted>& getX()
{
    return getCounted<1000 + N>();
}

// Runs inside the creation of Y and announces that, then waits until the other thread is about to
// call X before asking for X itself.
template <int N> void createY(P<CCounted>& out)
{
    g_insideY<N> = true;
    while (!g_callingX<N>)
        std::this_thread::yield();
    // Give A time to enter X's accessor; the order matters only for how the race goes, not
    // for what the test expects.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(getX<N>().get(), nullptr);
    peru::createInto<CCounted>(out);
}

// Thread A waits for B to be inside Y's creator, and B waits for A's signal, so both ask for X at
// nearly the same time. If an accessor held a guard of X while waiting for the creation mutex, A
// would hold the guard and B the mutex, and neither could go on.
template <int N> bool nestedRace()
{
    CCounted* x = nullptr;
    CCounted* y = nullptr;
    std::thread b([&] { y = peru::singletonInstance<CCounted, &createY<N>>().get(); });
    std::thread a([&] {
        while (!g_insideY<N>)
            std::this_thread::yield();
        g_callingX<N> = true;
        x = getX<N>().get();
    });
    a.join();
    b.join();
    return x != nullptr && y != nullptr && x == getX<N>().get() && g_created<1000 + N> == 1;
}

template <std::size_t... I> int nestedRaces(std::index_sequence<I...>)
{
    // Adds up the successful races. Each index is a new pair of singletons, as a pair can be raced
    // only once.
    return (0 + ... + int(nestedRace<int(I)>()));
}

TEST(Singleton, NestedCreatorsRacingAcrossThreadsDoNotDeadlock)
{
    constexpr std::size_t kRuns = 40;
    // A dead-lock would hang the test; report it instead of waiting for the test's time limit.
    auto result = std::async(std::launch::async, [] { return nestedRaces(std::make_index_sequence<kRuns>()); });
    if (result.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        std::fprintf(stderr, "nested singleton creation dead-locked\n");
        // Leaving the test would not help: the destructor of a future from std::async waits for
        // its thread, which would never finish.
        std::abort();
    }
    EXPECT_EQ(result.get(), int(kRuns));
}

// Declared ahead because accessor and creator name each other.
void createSelfAsking(P<CCounted>& out);
P<CCounted>& getSelfAsking()
{
    return peru::singletonInstance<CCounted, &createSelfAsking>();
}
void createSelfAsking(P<CCounted>& out)
{
    // This inner call raises the error, so the line after it is not reached. The error leaves the
    // creator like any other failure and is kept, which is why the second access raises it too.
    getSelfAsking();
    peru::createInto<CCounted>(out);
}

TEST(Singleton, ACreatorAskingForItsOwnSingletonFailsInsteadOfHanging)
{
    EXPECT_THROW(getSelfAsking(), peru::CInvalidObjectStateError);
    EXPECT_THROW(getSelfAsking(), peru::CInvalidObjectStateError) << "the failure is kept";
}

TEST(Singleton, ServiceAccessorsHandOutOneObjectEach)
{
    auto* threads = peru::getThreadManager().get();
    ASSERT_NE(threads, nullptr);
    EXPECT_EQ(peru::getThreadManager().get(), threads);
    EXPECT_EQ(peru::getMutexFactory().get(), peru::getMutexFactory().get());
    EXPECT_NE(peru::getSignalFactory().get(), nullptr);
    ASSERT_NE(peru::getSingletonMutex().get(), nullptr);
    EXPECT_EQ(peru::getSingletonMutex().get(), peru::getSingletonMutex().get());
    // The holder alone keeps the service.
    threads->addRef();
    threads->release();
    // A second holder brings the count to 2; the addRef and release pair before it must leave no
    // trace. The count belongs to CObject, so the interface pointer is cast to it.
    P<peru::IThreadManager> extra = peru::getThreadManager();
    EXPECT_EQ(dynamic_cast<peru::CObject*>(extra.get())->getRefCount(), 2);
}

TEST(Singleton, MutexLockerLocksForItsScope)
{
    P<peru::IMutex> mutex;
    peru::createMutex(mutex);
    bool lockedElsewhere = true;
    {
        peru::CMutexLocker lock(mutex);
        // Tried from another thread, since an attempt by the thread that holds the lock would not
        // show that others are kept out. The flag starts as true, so false can only come from this
        // attempt.
        std::thread other([&] { lockedElsewhere = mutex->tryLock(0); });
        other.join();
    }
    EXPECT_FALSE(lockedElsewhere);
    std::thread other([&] {
        lockedElsewhere = mutex->tryLock(0);
        // The thread that got the lock has to give it back itself.
        if (lockedElsewhere)
            mutex->unlock();
    });
    other.join();
    EXPECT_TRUE(lockedElsewhere);
}

} // namespace
