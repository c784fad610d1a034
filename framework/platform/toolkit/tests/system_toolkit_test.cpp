/*
 * Checks the system object once the toolkit stands behind it: displays, the timer that drives
 * workers, posted actions, idle work and the message loop. Work reaches the GUI thread in two ways
 * here: a test calls work() itself as a single tick, or runs events until the timer or a post's
 * wake-up has done it. The cases share one system object in the process, so workers, listeners and
 * the timer's enabled state have to be put back before a case ends. The quit request cannot be put
 * back, which is why a single case uses the system's own loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>

#include "framework/core/data/array.h"
#include "framework/core/data/enum.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/platform/system.h"
#include "framework/platform/toolkit/message_window.h"
#include "toolkit_test_app.h"

namespace {

using peru::P;

// Takes the first display the system lists and compares it with the toolkit's display 0, so the
// system's order has to start with that one.
TEST(SystemToolkit, DisplaysFromTheToolkit)
{
    P<peru::IArray> displays = peru::getSystem()->getDisplayDevices();
    ASSERT_EQ(displays->getCount(), static_cast<std::int32_t>(wxDisplay::GetCount()));
    ASSERT_GE(displays->getCount(), 1);
    P<peru::IEnum> all = displays->createEnum();
    P<peru::IBase> first;
    all->next(first);
    auto* display = peru::interfaceCast<peru::IDisplayInformation>(first.get());
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->getName().isEmpty());
    P<peru::IDisplaySetting> current = display->getCurrentSetting();
    const wxRect geometry = wxDisplay(0u).GetGeometry();
    EXPECT_EQ(current->getWidth(), geometry.GetWidth());
    EXPECT_EQ(current->getHeight(), geometry.GetHeight());
    EXPECT_GT(current->getBitsPerPixel(), 0);
    EXPECT_EQ(current->getPositionX(), geometry.GetX());
    EXPECT_TRUE(display->getSettings());
}

TEST(SystemToolkit, TouchAndDefaultApplicationAnswerWithoutError)
{
    // The virtual X server has no touch device.
    EXPECT_FALSE(peru::getSystem()->hasTouchInput());
    // What is installed differs between machines, so finding no application is accepted; one that
    // is found must be given as a file URI.
    P<peru::IURI> application = peru::getSystem()->getDefaultApplication(*peru::getSystem()->getExecutableURI());
    if (application) {
        EXPECT_TRUE(application->isScheme("file"));
    }
}

// The timer runs only while it is enabled and at least one worker is registered. The case changes
// one of the two at a time, first on the GUI thread and then from another one.
TEST(SystemToolkit, TheWorkerTimerRunsOnTheGuiThreadOnlyWhileAWorkerIsRegistered)
{
    class CCounting : public peru::CObject, public virtual peru::IWorker
    {
    public:
        void work() override { ++calls; }
        std::int64_t getLastWorkTime() override { return 0; }
        std::int32_t getPeriod() override { return 20; }
        void attach(peru::IWorkerManager*) override {}
        void detach(peru::IWorkerManager*) override {}
        int calls = 0;
    };
    // The worker timer's functions belong to the concrete class and not to the interface
    // getSystem() returns, hence the cast.
    auto* system = dynamic_cast<peru::win32::CSystem*>(peru::getSystem().get());
    ASSERT_NE(system, nullptr);
    system->ensureWorkerTimer();
    EXPECT_FALSE(system->isWorkerTimerRunning()) << "nothing to tick for";
    P<CCounting> worker(new CCounting, peru::adopt), owned(new CCounting, peru::adopt);
    system->addWorker(worker.get());
    EXPECT_TRUE(system->isWorkerTimerRunning());
    EXPECT_EQ(system->getPeriod(), 20);
    ASSERT_TRUE(toolkit_test::runUntil([&] { return worker->calls >= 2; }));
    // The second worker comes in before the first goes, so the count passes from two to one
    // without touching zero and the timer has no reason to stop.
    system->addOwnedWorker(owned.get());
    system->removeWorker(worker.get());
    EXPECT_TRUE(system->isWorkerTimerRunning()) << "one worker is left";
    // Disabling stops the timer although a worker is still registered, and enabling starts it
    // again without the worker being added anew.
    system->enableWorkerTimer(false);
    EXPECT_FALSE(system->isWorkerTimerRunning());
    system->enableWorkerTimer(true);
    EXPECT_TRUE(system->isWorkerTimerRunning());
    system->removeWorker(owned.get());
    EXPECT_FALSE(system->isWorkerTimerRunning()) << "the last worker went";

    // A worker registered from another thread starts the timer through a wake-up of the GUI thread.
    std::thread([&] { system->addWorker(worker.get()); }).join();
    ASSERT_TRUE(toolkit_test::runUntil([&] { return system->isWorkerTimerRunning(); }));
    // The worker already has calls from the first half of the test, so only those beyond this
    // count prove that the restarted timer ticks.
    const int before = worker->calls;
    EXPECT_TRUE(toolkit_test::runUntil([&] { return worker->calls >= before + 2; }));
    // Off the GUI thread the removal does not promise a stopped timer on return, so the stop is
    // waited for while events run.
    std::thread([&] { system->removeWorker(worker.get()); }).join();
    EXPECT_TRUE(toolkit_test::runUntil([&] { return !system->isWorkerTimerRunning(); }));
}

} // namespace

namespace {

// Gives the shared system with its worker timer made ready, so that a case also works when it is
// run alone.
peru::win32::CSystem& theSystem()
{
    auto* system = dynamic_cast<peru::win32::CSystem*>(peru::getSystem().get());
    EXPECT_NE(system, nullptr);
    system->ensureWorkerTimer();
    return *system;
}

// Logs its number and whether it ran on the main thread. There is no lock around the log, so a
// test reads it only on the thread that runs the actions, and the log must outlive the action.
class CRecordingAction : public peru::CObject, public virtual peru::IAction
{
public:
    CRecordingAction(std::vector<std::pair<int, bool>>& log, int order) : m_log(log), m_order(order) {}
    void run() override { m_log.emplace_back(m_order, ::gettid() == ::getpid()); }

private:
    std::vector<std::pair<int, bool>>& m_log;
    int m_order;
};

// A worker that counts its calls and reports the period it was given. Its last work time stays 0
// however often it has worked.
class CPeriodWorker : public peru::CObject, public virtual peru::IWorker
{
public:
    explicit CPeriodWorker(std::int32_t period) : m_period(period) {}
    void work() override { ++calls; }
    std::int64_t getLastWorkTime() override { return 0; }
    std::int32_t getPeriod() override { return m_period; }
    void attach(peru::IWorkerManager*) override {}
    void detach(peru::IWorkerManager*) override {}
    int calls = 0;

private:
    std::int32_t m_period;
};

TEST(SystemLoop, ActionsPostedFromTwoThreadsRunInOrderOnTheGuiThreadInOneTick)
{
    peru::win32::CSystem& system = theSystem();
    std::vector<std::pair<int, bool>> log;
    std::mutex posting;
    int next = 0;
    auto post = [&] {
        for (int i = 0; i < 25; ++i) {
            // The lock covers both taking the number and posting. Without it a thread could take 7
            // and be overtaken by the other posting 8, and the log would be out of order though
            // the queue kept its order.
            std::lock_guard<std::mutex> lock(posting);
            P<CRecordingAction> action(new CRecordingAction(log, next++), peru::adopt);
            system.postAction(action.get());
        }
    };
    std::thread a(post), b(post);
    a.join();
    b.join();
    EXPECT_TRUE(log.empty()) << "nothing runs before the tick";
    // The threads were joined without running events, so all 50 actions are still queued and this
    // direct call is the one tick that runs them.
    system.work();
    ASSERT_EQ(log.size(), 50u) << "all of them in the one tick";
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(log[i].first, i);
        EXPECT_TRUE(log[i].second);
    }
}

// Without a worker the timer sleeps: the post itself wakes the GUI thread, whether the timer is enabled or not.
TEST(SystemLoop, ActionsPostedFromAnotherThreadRunOnTheGuiThreadWithoutATimer)
{
    peru::win32::CSystem& system = theSystem();
    for (const bool timerEnabled : {true, false}) {
        SCOPED_TRACE(timerEnabled ? "timer enabled" : "timer disabled");
        system.enableWorkerTimer(timerEnabled);
        EXPECT_FALSE(system.isWorkerTimerRunning());
        std::vector<std::pair<int, bool>> log;
        std::thread([&] {
            for (int i = 0; i < 3; ++i) {
                P<CRecordingAction> action(new CRecordingAction(log, i), peru::adopt);
                system.postAction(action.get());
            }
        }).join();
        // Expected and not asserted, so that a failure still reaches the next line, which enables
        // the timer again for the cases that follow. The assertion on the count comes after that.
        EXPECT_TRUE(toolkit_test::runUntil([&] { return log.size() == 3u; }));
        system.enableWorkerTimer(true);
        ASSERT_EQ(log.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(log[i].first, i);
            EXPECT_TRUE(log[i].second) << "on the GUI thread";
        }
    }
}

TEST(SystemLoop, WorkOffTheGuiThreadRunsNothing)
{
    peru::win32::CSystem& system = theSystem();
    std::vector<std::pair<int, bool>> log;
    P<CPeriodWorker> worker(new CPeriodWorker(0), peru::adopt);
    system.addWorker(worker.get());
    P<CRecordingAction> action(new CRecordingAction(log, 1), peru::adopt);
    system.postAction(action.get());
    // The call from the wrong thread must leave the queue as it was: the action is not lost but
    // runs in the tick on the GUI thread below.
    std::thread([&] { system.work(); }).join();
    EXPECT_EQ(worker->calls, 0);
    EXPECT_TRUE(log.empty());
    system.work();
    EXPECT_EQ(worker->calls, 1);
    EXPECT_EQ(log.size(), 1u);
    system.removeWorker(worker.get());
}

// Keeps apart the period worked out from the workers, which is current at once, and the timer's
// interval, which follows when workerChanged is called.
TEST(SystemLoop, TimerIntervalFollowsTheWorkersWhenTheyChange)
{
    peru::win32::CSystem& system = theSystem();
    EXPECT_EQ(system.getTimerInterval(), 100) << "no workers";
    P<CPeriodWorker> a(new CPeriodWorker(30), peru::adopt), b(new CPeriodWorker(45), peru::adopt),
        c(new CPeriodWorker(50), peru::adopt);
    system.addWorker(a.get());
    system.addWorker(b.get());
    // 15 is the greatest common divisor of 30 and 45, so ticks at that spacing meet both periods.
    EXPECT_EQ(system.getPeriod(), 15);
    EXPECT_EQ(system.getTimerInterval(), 100) << "adding alone leaves the interval";
    system.workerChanged(a.get());
    EXPECT_EQ(system.getTimerInterval(), 20) << "15 ms is raised to 20";
    system.removeWorker(a.get());
    system.removeWorker(b.get());
    system.addWorker(c.get());
    system.workerChanged(c.get());
    // A period of 50 is above the lower bound of 20 and is taken as it is.
    EXPECT_EQ(system.getTimerInterval(), 50);
    system.removeWorker(c.get());
    // A null worker is allowed and still has the interval worked out again; with no workers left
    // it returns to 100.
    system.workerChanged(nullptr);
    EXPECT_EQ(system.getTimerInterval(), 100);
}

TEST(SystemLoop, IdleCallbacksRunOnlyAfterATickThatDidSomething)
{
    peru::win32::CSystem& system = theSystem();
    // Static, because the callback captures nothing and could not reach a local counter.
    static int idleRuns = 0;
    auto* entry = new peru::IdleCallback;
    entry->callback = [](void*) { ++idleRuns; };
    // The callbacks form a linked list, and the system hands out the address of its head, so the
    // entry is put in front by writing through that pointer.
    peru::IdleCallback** head = system.getIdleCallbacks();
    entry->next = *head;
    *head = entry;

    // Clears what earlier cases left, or the tick below might have something to dispatch and run
    // the callback.
    toolkit_test::runPending();
    system.work();
    EXPECT_EQ(idleRuns, 0) << "nothing dispatched, nothing run";
    std::vector<std::pair<int, bool>> log;
    P<CRecordingAction> action(new CRecordingAction(log, 1), peru::adopt);
    system.postAction(action.get());
    system.work();
    EXPECT_EQ(idleRuns, 1);
    *head = entry->next;
    // Freed only once it is off the list, since a later tick would otherwise call through freed
    // memory. Restoring the head this way relies on no other entry having been put in front
    // meanwhile.
    delete entry;
}

// Logs each idle call, runs onIdleDo on the first two and ends the active loop on the third. It
// must be told from inside a running loop, as it asks for the active one.
class CIdleListener : public peru::CObject, public virtual peru::IWorkLoopListener
{
public:
    explicit CIdleListener(std::vector<std::string>& log) : m_log(log) {}
    void onIdle() override
    {
        m_log.push_back("idle");
        if (++m_count == 3) {
            // Returns without calling onIdleDo, so the last idle call posts no message that would
            // be left in the queue.
            wxEventLoopBase::GetActive()->ScheduleExit();
            return;
        }
        if (onIdleDo)
            onIdleDo();
    }
    std::function<void()> onIdleDo;

private:
    std::vector<std::string>& m_log;
    int m_count = 0;
};

// Writes into the same log as the idle listener, so that the order of messages and idle calls can
// be read from one list.
class CMessageLog : public peru::CObject, public virtual peru::win32::CMessageWindow::IMessageListener
{
public:
    explicit CMessageLog(std::vector<std::string>& log) : m_log(log) {}
    void onMessage(std::uint32_t, std::uintptr_t, std::intptr_t) override { m_log.push_back("message"); }

private:
    std::vector<std::string>& m_log;
};

// The first idle call posts a message, its delivery empties the queue again, and the second idle
// call does the same. The third ends the loop, which makes five entries with no idle call repeated
// in between.
TEST(SystemLoop, OnIdleRunsOnceEachTimeTheQueueRunsEmpty)
{
    peru::win32::CSystem& system = theSystem();
    // Ticks of the worker timer would wake the loop as well and could bring idle calls that no
    // message caused.
    system.enableWorkerTimer(false);
    std::vector<std::string> log;
    P<peru::win32::CMessageWindow> window(new peru::win32::CMessageWindow, peru::adopt);
    P<CMessageLog> messages(new CMessageLog(log), peru::adopt);
    window->addMessageListener(messages.get());
    P<CIdleListener> listener(new CIdleListener(log), peru::adopt);
    listener->onIdleDo = [&] { window->postMessage(1, 0, 0); };
    system.addWorkLoopListener(listener.get());
    // A loop of the test's own, ended by ScheduleExit, so that no quit request is made that would
    // hold for later cases.
    wxGUIEventLoop loop;
    // The loop sends idle events once it has something to do: whether an earlier test left it anything must not
    // matter.
    wxWakeUpIdle();
    loop.Run();
    system.removeWorkLoopListener(listener.get());
    window->removeMessageListener(messages.get());
    system.enableWorkerTimer(true);
    EXPECT_EQ(log, (std::vector<std::string>{"idle", "message", "idle", "message", "idle"}));
}

TEST(SystemLoop, ProcessPendingMessageHandlesOneAtATime)
{
    peru::win32::CSystem& system = theSystem();
    toolkit_test::runPending();
    std::vector<std::string> log;
    P<peru::win32::CMessageWindow> window(new peru::win32::CMessageWindow, peru::adopt);
    P<CMessageLog> messages(new CMessageLog(log), peru::adopt);
    window->addMessageListener(messages.get());
    window->postMessage(1, 0, 0);
    bool handled = false;
    // A call may handle some other event than the posted one, so it is repeated up to 1000 times
    // until the message is logged. The call stands before the "||" on purpose: the other way
    // round, the first true would keep it from being made again.
    for (int round = 0; round < 1000 && log.empty(); ++round)
        handled = system.processPendingMessage() || handled;
    EXPECT_TRUE(handled);
    EXPECT_EQ(log.size(), 1u);
    window->removeMessageListener(messages.get());
}

// A quit request holds for the rest of the process: no other case runs the system's loop.
TEST(SystemLoop, QuitRequestedFromAnotherThreadEndsTheLoop)
{
    peru::win32::CSystem& system = theSystem();
    // These flags are shared between the GUI thread and the helper thread, hence atomic.
    std::atomic<bool> looping{false};
    std::atomic<bool> idleFirst{false};
    std::atomic<bool> ran{false};
    class CFlag : public peru::CObject, public virtual peru::IWorkLoopListener
    {
    public:
        explicit CFlag(std::atomic<bool>& flag) : m_flag(flag) {}
        void onIdle() override { m_flag = true; }

    private:
        std::atomic<bool>& m_flag;
    };
    class CSetAction : public peru::CObject, public virtual peru::IAction
    {
    public:
        explicit CSetAction(std::atomic<bool>& flag) : m_flag(flag) {}
        // Turns true only when the action runs on the main thread.
        void run() override { m_flag = ::gettid() == ::getpid(); }

    private:
        std::atomic<bool>& m_flag;
    };
    P<CFlag> flag(new CFlag(looping), peru::adopt);
    system.addWorkLoopListener(flag.get());
    // Nothing left by earlier cases: the loop starts on an empty queue.
    toolkit_test::runPending();
    // The helper waits for the idle work, posts an action, waits until it has run and only then
    // asks to quit. An earlier request could end the loop with the action still queued.
    std::thread other([&] {
        // Bounded, so that a loop that never runs its idle work still ends.
        for (int i = 0; i < 20000 && !looping; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Keeps whether the idle work came by itself. If the wait ran out after its 20000 sleeps,
        // this stays false and the test fails at its check, while the post below still wakes the
        // loop.
        idleFirst = looping.load();
        P<CSetAction> action(new CSetAction(ran), peru::adopt);
        system.postAction(action.get());
        // The post's own wake-up runs it.
        while (!ran)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        system.requestQuit();
    });
    // Blocks until the helper's request. The join has to come after it, because the helper itself
    // waits for this loop to run the action.
    system.runMessageLoop();
    other.join();
    system.removeWorkLoopListener(flag.get());
    EXPECT_TRUE(idleFirst) << "the idle work ran before the loop's first wait";
    EXPECT_TRUE(ran);
    EXPECT_TRUE(system.isQuitRequested());
    // The request is still set, so this call returns without another one; if the loop had
    // forgotten it, the test would hang here.
    system.runMessageLoop();
    SUCCEED() << "a second loop returns at once";
}

} // namespace
