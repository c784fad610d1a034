#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

#include "framework/core/object/services.h"
#include "framework/core/object/singleton.h"
#include "framework/core/thread/thread.h"
#include "framework/platform/thread.h"

namespace {

using peru::P;

// A thread body that waits until the test lets it finish.
class CWorker : public peru::CObject
{
public:
    CWorker()
    {
        peru::createSignal(go);
        peru::createSignal(entered);
    }
    ~CWorker() override
    {
        ++destroyed;
        if (onDestroy)
            onDestroy->set();
    }

    void run()
    {
        threadId = peru::getThreadManager()->getCurrentThreadId();
        entered->set();
        go->wait(peru::kWaitInfinite);
        ++runs;
    }

    P<peru::ISignal> go;
    P<peru::ISignal> entered;
    std::atomic<int> runs{0};
    std::uint64_t threadId = 0;
    static inline std::atomic<int> destroyed{0};
    static inline peru::ISignal* onDestroy = nullptr;
};

P<peru::IThread> start(CWorker* worker, bool keepReference)
{
    P<peru::IThread> thread;
    peru::getThreadManager()->createThread(thread, peru::makeThreadFunction(worker, &CWorker::run, keepReference));
    return thread;
}

TEST(Thread, JoinedAfterItsCreatorDroppedIt)
{
    P<CWorker> worker(new CWorker, peru::adopt);
    P<peru::IThread> thread = start(worker.get(), false);
    peru::IThread* raw = thread.get();
    auto* object = dynamic_cast<peru::CObject*>(raw);
    worker->entered->wait(peru::kWaitInfinite);
    // The running thread keeps its object alive for whoever still has the raw pointer.
    raw->addRef();
    thread.reset();
    EXPECT_EQ(object->getRefCount(), 2);
    worker->go->set();
    EXPECT_EQ(raw->join(), 0u);
    EXPECT_EQ(raw->join(), 0u) << "join works more than once";
    EXPECT_EQ(worker->runs, 1);
    raw->release();
}

TEST(Thread, DroppedHandleLeavesTheThreadRunning)
{
    P<CWorker> worker(new CWorker, peru::adopt);
    start(worker.get(), false).reset();
    worker->entered->wait(peru::kWaitInfinite);
    // The exit hook is the last thing a thread does with its id; use it to see the thread finish.
    static P<peru::ISignal> finished;
    static std::atomic<std::uint64_t> finishedId{0};
    peru::createSignal(finished);
    peru::setThreadExitHook([](std::uint64_t id) {
        finishedId = id;
        finished->set();
    });
    worker->go->set();
    finished->wait(peru::kWaitInfinite);
    peru::setThreadExitHook(nullptr);
    EXPECT_EQ(worker->runs, 1);
    EXPECT_EQ(finishedId, worker->threadId);
    finished.reset();
}

TEST(Thread, KeepReferenceFlagDecidesWhetherTheObjectIsKeptAlive)
{
    const int before = CWorker::destroyed;
    P<peru::ISignal> gone;
    peru::createSignal(gone);
    CWorker::onDestroy = gone.get();
    auto* worker = new CWorker;
    P<peru::ISignal> go = worker->go;
    P<peru::IThread> thread = start(worker, true);
    worker->entered->wait(peru::kWaitInfinite);
    EXPECT_EQ(worker->getRefCount(), 2) << "the record holds a reference";
    worker->release();
    EXPECT_EQ(CWorker::destroyed, before) << "the thread object keeps the worker";
    go->set();
    thread->join();
    thread.reset();
    // The worker goes with the thread object, once the thread has dropped its own reference.
    gone->wait(peru::kWaitInfinite);
    CWorker::onDestroy = nullptr;
    EXPECT_EQ(CWorker::destroyed, before + 1);
}

TEST(Thread, PriorityLevels)
{
    struct Case
    {
        std::int32_t level;
        int nice;
    };
    for (const Case& c : {Case{0, 19}, Case{3, 0}, Case{6, -20}, Case{7, 0}, Case{-1, 0}})
        EXPECT_EQ(peru::win32::CThreadImpl::niceForLevel(c.level), c.nice) << c.level;

    P<CWorker> worker(new CWorker, peru::adopt);
    P<peru::IThread> thread = start(worker.get(), false);
    // Lowering works for anyone; raising back may be refused, which is not an error.
    EXPECT_TRUE(thread->setPriority(1));
    EXPECT_TRUE(thread->setPriority(6));
    worker->go->set();
    thread->join();
    EXPECT_TRUE(thread->setPriority(3)) << "an ended thread";
}

class CThrower : public peru::CObject
{
public:
    void run() { throw std::runtime_error("worker broke"); }
};

TEST(ThreadDeathTest, AnEscapingExceptionIsWrittenThenAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            P<CThrower> thrower(new CThrower, peru::adopt);
            P<peru::IThread> thread;
            peru::getThreadManager()->createThread(thread,
                                                   peru::makeThreadFunction(thrower.get(), &CThrower::run, true));
            thread->join();
        },
        "worker broke");
}

TEST(ThreadManager, ThreadIdsAndYields)
{
    P<peru::IThreadManager>& manager = peru::getThreadManager();
    const std::uint64_t id = manager->getCurrentThreadId();
    EXPECT_EQ(id, manager->getCurrentThreadId());
    EXPECT_EQ(id >> 32, 0u);
    std::uint64_t other = 0;
    std::thread t([&] { other = manager->getCurrentThreadId(); });
    t.join();
    EXPECT_NE(other, id);
    manager->yield(false);
    manager->yield(true);
    manager->sleep(0);
}

} // namespace
