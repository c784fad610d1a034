#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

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
    const int created[4] = {raceOnce<100>(first[0], second[0]), raceOnce<101>(first[1], second[1]),
                            raceOnce<102>(first[2], second[2]), raceOnce<103>(first[3], second[3])};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(created[i], 1);
        ASSERT_NE(first[i], nullptr);
        EXPECT_EQ(first[i], second[i]);
        EXPECT_EQ(first[i]->getRefCount(), 1) << "the holder keeps the only reference";
    }
}

std::atomic<int> g_throwingCalls{0};
void createThrowing(P<CCounted>& out)
{
    out.reset();
    ++g_throwingCalls;
    throw std::runtime_error("creator failed");
}

TEST(Singleton, AThrowingCreatorRunsOnceAndItsFailureIsRaisedAgain)
{
    auto access = [] { return peru::singletonInstance<CCounted, &createThrowing>().get(); };
    for (int call = 0; call < 3; ++call) {
        try {
            access();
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

TEST(Singleton, AfterTheExitTimeDestructorTheAccessorAnswersNull)
{
    peru::detail::SingletonState state;
    CCounted* created = nullptr;
    {
        peru::TSingleton<CCounted> holder(state, &createCounted<400>);
        created = peru::TSingleton<CCounted>::access(state).get();
        ASSERT_NE(created, nullptr);
        EXPECT_TRUE(state.isReady());
        EXPECT_EQ(state.marker[0], peru::detail::kSingletonReady1);
        EXPECT_EQ(state.marker[1], peru::detail::kSingletonReady2);
    }
    EXPECT_EQ(state.marker[0], 0u);
    EXPECT_EQ(state.marker[1], 0u);
    EXPECT_TRUE(peru::TSingleton<CCounted>::access(state).isNull());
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
        std::thread other([&] { lockedElsewhere = mutex->tryLock(0); });
        other.join();
    }
    EXPECT_FALSE(lockedElsewhere);
    std::thread other([&] {
        lockedElsewhere = mutex->tryLock(0);
        if (lockedElsewhere)
            mutex->unlock();
    });
    other.join();
    EXPECT_TRUE(lockedElsewhere);
}

} // namespace
