#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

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
    // The exit hook is the last thing a thread does with its id; use it to see the thread finish,
    // passing the call on to the hook the process had, which is given back afterwards.
    static P<peru::ISignal> finished;
    static std::atomic<std::uint64_t> finishedId{0};
    static peru::ThreadExitHook previous = nullptr;
    peru::createSignal(finished);
    previous = peru::getThreadExitHook();
    peru::setThreadExitHook([](std::uint64_t id) {
        previous(id);
        finishedId = id;
        finished->set();
    });
    worker->go->set();
    finished->wait(peru::kWaitInfinite);
    peru::setThreadExitHook(previous);
    EXPECT_EQ(peru::getThreadExitHook(), previous);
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

int niceOf(std::uint64_t threadId)
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
    EXPECT_EQ(errno, 0);
    return nice;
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
    worker->entered->wait(peru::kWaitInfinite);
    // Lowering works for anyone and is read back; raising is granted or refused by the system,
    // and the answer says which.
    EXPECT_TRUE(thread->setPriority(1));
    EXPECT_EQ(niceOf(worker->threadId), 10);
    EXPECT_TRUE(thread->setPriority(0));
    EXPECT_EQ(niceOf(worker->threadId), 19);
    const bool raised = thread->setPriority(6);
    EXPECT_EQ(raised, niceOf(worker->threadId) == -20);
    EXPECT_EQ(niceOf(worker->threadId), raised ? -20 : 19) << "a refused raise changes nothing";
    worker->go->set();
    thread->join();
    EXPECT_TRUE(thread->setPriority(3)) << "an ended thread";
}

// In a process without the rights to raise priorities (an ordinary user): lowers, then tries to
// raise, and exits 0 when the answers and the nice value read back are the expected ones.
[[noreturn]] void lowerThenRaiseWithoutRights()
{
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NICE, &none) != 0 || (::getuid() == 0 && ::setresuid(65534, 65534, 65534) != 0))
        std::_Exit(3);
    P<CWorker> worker(new CWorker, peru::adopt);
    P<peru::IThread> thread = start(worker.get(), false);
    worker->entered->wait(peru::kWaitInfinite);
    const bool lowered = thread->setPriority(1);
    const bool raised = thread->setPriority(5);
    const int nice = niceOf(worker->threadId);
    worker->go->set();
    thread->join();
    std::fprintf(stderr, "lowered %d raised %d nice %d\n", lowered, raised, nice);
    std::_Exit(lowered && !raised && nice == 10 ? 0 : 1);
}

TEST(ThreadDeathTest, ARefusedRaiseAnswersFalseWithoutAnError)
{
    // Level 1 (nice 10) is only a lowering for a process that runs at nice 10 or below.
    errno = 0;
    if (::getpriority(PRIO_PROCESS, 0) > 10 && errno == 0)
        GTEST_SKIP() << "the test process already runs above nice 10";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(lowerThenRaiseWithoutRights(), ::testing::ExitedWithCode(0), "lowered 1 raised 0 nice 10");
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

TEST(ThreadManager, ThreadIds)
{
    P<peru::IThreadManager>& manager = peru::getThreadManager();
    const std::uint64_t id = manager->getCurrentThreadId();
    EXPECT_EQ(id, manager->getCurrentThreadId());
    EXPECT_EQ(id, static_cast<std::uint64_t>(::gettid())) << "the system's id of the thread";
    EXPECT_EQ(id >> 32, 0u);
    std::uint64_t other = 0;
    std::uint64_t otherSystem = 0;
    std::thread t([&] {
        other = manager->getCurrentThreadId();
        otherSystem = static_cast<std::uint64_t>(::gettid());
    });
    t.join();
    EXPECT_NE(other, id);
    EXPECT_EQ(other, otherSystem);
}

} // namespace
