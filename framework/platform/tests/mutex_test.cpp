/*
 * Exercises the local mutex, the named mutex that threads and processes share, and the
 * manual-reset signal. Ownership belongs to a thread, so refusals are tested from helper threads
 * and, for the case of a killed owner, from a forked child. Latches, a pipe and the count of
 * blocked waiters put the steps in a fixed order, so the results do not hang on scheduling luck.
 * Each helper thread that takes a mutex gives it back, except where abandonment is the point.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <latch>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "framework/core/object/services.h"
#include "framework/core/object/singleton.h"
#include "framework/core/thread/thread.h"
#include "framework/platform/mutex.h"

namespace {

using peru::P;

P<peru::IMutex> globalMutex(const std::string& name)
{
    P<peru::IMutex> mutex;
    peru::getMutexFactory()->createGlobalMutex(mutex, peru::String(name));
    return mutex;
}

std::string uniqueName(const char* what)
{
    // The process id keeps test runs that overlap from sharing a mutex. Within one process the
    // same word gives the same name again.
    return std::string("test-") + what + "-" + std::to_string(::getpid());
}

// Waits until count threads are blocked waiting for the named mutex.
void waitForWaiters(const P<peru::IMutex>& mutex, int count)
{
    auto* named = dynamic_cast<peru::win32::CGlobalMutexImpl*>(mutex.get());
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(named, nullptr);
    // There is no time limit, so the caller must already have started threads that are bound to
    // block.
    while (named->waitingThreads() < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs body on another thread and returns what it answered.
template <class Body> bool onOtherThread(Body body)
{
    // Written by the thread and read only after join, so it needs no lock. A try on the calling
    // thread would not do, as an owner may lock again.
    bool result = false;
    std::thread t([&] { result = body(); });
    t.join();
    return result;
}

TEST(Mutex, LocalMutexIsRecursiveAndRefusesOtherThreadsAtOnce)
{
    P<peru::IMutex> mutex;
    peru::createMutex(mutex);
    mutex->lock();
    EXPECT_TRUE(mutex->tryLock(0)) << "the owner may lock again";
    mutex->unlock();
    // Even a long time-out is refused. This thread holds the mutex and waits in join, so a tryLock
    // that really waited would stall the test.
    for (std::int32_t timeout : {0, 100000, -1})
        EXPECT_FALSE(onOtherThread([&] { return mutex->tryLock(timeout); })) << timeout;
    mutex->unlock();
    EXPECT_TRUE(onOtherThread([&] {
        bool locked = mutex->tryLock(0);
        if (locked)
            mutex->unlock();
        return locked;
    }));
}

TEST(Mutex, NamedMutexIsOwnedPerThreadAndRecursive)
{
    const std::string name = uniqueName("threads");
    P<peru::IMutex> mutex = globalMutex(name);
    P<peru::IMutex> sameName = globalMutex(name);
    // The count is kept per name, not per object: this lock makes 1, sameName's tryLock 2 and
    // sameName's unlock 1 again, so other threads are refused until the last unlock.
    mutex->lock();
    EXPECT_TRUE(sameName->tryLock(0)) << "objects of one name share their owner";
    EXPECT_FALSE(onOtherThread([&] { return mutex->tryLock(0); }));
    EXPECT_FALSE(onOtherThread([&] { return sameName->tryLock(10); }));
    sameName->unlock();
    EXPECT_FALSE(onOtherThread([&] { return mutex->tryLock(0); })) << "still locked once";
    EXPECT_FALSE(onOtherThread([&] {
        mutex->unlock(); // not the owner: ignored
        return false;
    }));
    mutex->unlock();

    // A thread blocked in lock gets the mutex when the owner lets go.
    mutex->lock();
    std::atomic<bool> got{false};
    std::thread t([&] {
        mutex->lock();
        got = true;
        mutex->unlock();
    });
    // Without this, got could be false merely because the thread had not reached lock yet.
    waitForWaiters(mutex, 1);
    EXPECT_FALSE(got) << "the waiter must be blocked while the owner holds the mutex";
    mutex->unlock();
    t.join();
    EXPECT_TRUE(got);
}

TEST(Mutex, NamedMutexAbandonedByAnEndedThreadGoesToTheNextWaiter)
{
    const std::string name = uniqueName("abandoned");
    P<peru::IMutex> mutex = globalMutex(name);
    for (const bool waitWithLock : {true, false}) {
        // The first latch tells that the mutex is held twice, and the second keeps the owner alive
        // until the waiter is blocked. The waiter is therefore already waiting when the owner
        // ends.
        std::latch owned(1);
        std::latch end(1);
        std::thread owner([&] {
            mutex->lock();
            mutex->lock();
            owned.count_down();
            end.wait();
            // Ends holding it twice, without unlocking.
        });
        owned.wait();
        EXPECT_FALSE(onOtherThread([&] { return mutex->tryLock(0); }));
        std::atomic<bool> got{false};
        std::thread waiter([&] {
            if (waitWithLock) {
                mutex->lock();
                got = true;
            } else {
                // Far longer than the test needs: the owner's end, not the time-out, decides.
                got = mutex->tryLock(600000);
            }
            // The waiter owns it once, not the dead owner's twice.
            mutex->unlock();
        });
        waitForWaiters(mutex, 1);
        end.count_down();
        owner.join();
        waiter.join();
        EXPECT_TRUE(got) << (waitWithLock ? "lock" : "tryLock");
        // Proves that one unlock was enough. Had the waiter inherited the count of 2, a fresh
        // thread would be refused.
        EXPECT_TRUE(onOtherThread([&] {
            const bool free = mutex->tryLock(0);
            if (free)
                mutex->unlock();
            return free;
        })) << "released by the waiter";
    }

    // Later threads, which may get the dead owner's thread id, own nothing and take it afresh.
    std::thread owner([&] { mutex->lock(); });
    owner.join();
    // A thread id may or may not be reused, so several threads are tried. Each balances its two
    // locks with two unlocks and leaves the mutex free for the next.
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(onOtherThread([&] {
            if (!mutex->tryLock(200))
                return false;
            mutex->lock();
            mutex->unlock();
            mutex->unlock();
            return true;
        })) << i;
    }
    EXPECT_TRUE(mutex->tryLock(0));
    mutex->unlock();
}

TEST(Mutex, NamedMutexHeldByAnotherProcessIsAcquiredAfterItDies)
{
    // Built before the fork: the child has another process id and would get a different name.
    const std::string name = uniqueName("process");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test runner, so it leaves through _exit or stays here
    // until it is killed.
    if (child == 0) {
        ::close(ready[0]);
        P<peru::IMutex> mutex = globalMutex(name);
        mutex->lock();
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(2);
        // pause returns after a handled signal, hence the loop.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The parent has closed its own write end, so if the child dies early read returns 0 instead
    // of blocking.
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not take the mutex";
    ::close(ready[0]);

    P<peru::IMutex> mutex = globalMutex(name);
    EXPECT_FALSE(mutex->tryLock(0));
    EXPECT_FALSE(mutex->tryLock(20));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting for the child first makes sure it is gone, so the tryLock that follows needs no
    // time-out.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The dead owner's lock is gone: taken without an error.
    EXPECT_TRUE(mutex->tryLock(0));
    mutex->unlock();
    mutex->lock();
    mutex->unlock();
}

TEST(Mutex, LockFilesStayInsideAPrivateFolder)
{
    const std::string folder = peru::win32::lockFolder();
    for (const char* name : {"../../escape", "a/b", "{3C0B7E21-5A9D-4F62-B8E4-71D2A6C95F08}", ".."}) {
        // Each path must start with the folder and hold no further slash, so separators in a name
        // cannot lead into another folder.
        const std::string path = peru::win32::lockFilePath(name);
        EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
        EXPECT_EQ(path.find('/', folder.size() + 1), std::string::npos) << path;
    }
    // Replacing the slash by an underscore alone would make these two names share one lock.
    EXPECT_NE(peru::win32::lockFilePath("a/b"), peru::win32::lockFilePath("a_b")) << "distinct names, distinct files";

    P<peru::IMutex> mutex = globalMutex(uniqueName("mode"));
    struct stat info
    {
    };
    // Creating the mutex is enough for its file to exist; no lock was taken.
    ASSERT_EQ(::stat(peru::win32::lockFilePath(uniqueName("mode")).c_str(), &info), 0);
    // The mask drops the file type bits, leaving read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Signal, ManualResetWaitAndTimeOut)
{
    P<peru::ISignal> signal;
    peru::createSignal(signal);
    EXPECT_FALSE(signal->isSet());
    EXPECT_FALSE(signal->wait(0));
    EXPECT_FALSE(signal->wait(10)) << "timed out";

    std::latch waiting(2);
    int passed = 0;
    std::mutex count;
    auto waiter = [&] {
        // Counts down before waiting, so set may come before a thread really blocks. Both still
        // pass, because the signal stays set.
        waiting.count_down();
        if (signal->wait(peru::kWaitInfinite)) {
            std::lock_guard<std::mutex> lock(count);
            ++passed;
        }
    };
    std::thread a(waiter), b(waiter);
    waiting.wait();
    signal->set();
    a.join();
    b.join();
    EXPECT_EQ(passed, 2);
    EXPECT_TRUE(signal->isSet()) << "stays set";
    EXPECT_TRUE(signal->wait(0));
    // The low word is 5 and the signal is set, so this returns true at once, although the whole
    // value is negative as a signed number.
    EXPECT_TRUE(signal->wait(0xFFFFFFFF00000000LL + 5)) << "only the low 32 bits count";
    signal->reset();
    EXPECT_FALSE(signal->wait(0));
    // This is 2 to the 32nd, whose low word is 0. It acts as a mere poll, where the full value
    // would mean a very long wait.
    EXPECT_FALSE(signal->wait(static_cast<std::int64_t>(0x100000000LL))) << "low word 0: no wait";
}

} // namespace
