/*
 * Checks how a message window and the timer built on it deliver to their listeners on the GUI
 * thread. Messages go in through postMessage, from whichever thread, and come out when the test
 * runs the event loop with runUntil or runPending, so a check on the log has to come after one of
 * these. The listeners write what they are told into a log owned by the test. The later cases do
 * the same for timer ticks and show that windows and timers are refused away from the GUI thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "framework/platform/system.h"
#include "framework/platform/toolkit/message_window.h"
#include "toolkit_test_app.h"

namespace {

using peru::P;
using peru::win32::CMessageWindow;
using peru::win32::CWindowTimer;

struct Seen
{
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    // On Linux the main thread's id equals the process id, so comparing gettid() with getpid()
    // tells whether the call came on the main thread.
    bool onGuiThread;
    int listener;
};

// Appends to the test's log without a lock, which holds only while deliveries and the test's own
// reads share one thread. The log is kept by reference and must outlive the listener.
class CListener : public peru::CObject, public virtual CMessageWindow::IMessageListener
{
public:
    CListener(std::vector<Seen>& log, int id) : m_log(log), m_id(id) {}
    void onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        m_log.push_back({message, wParam, lParam, ::gettid() == ::getpid(), m_id});
    }

private:
    std::vector<Seen>& m_log;
    int m_id;
};

TEST(MessageWindow, MessagesPostedFromTwoThreadsArriveInOrderOnTheGuiThread)
{
    P<CMessageWindow> window(new CMessageWindow, peru::adopt);
    std::vector<Seen> log;
    P<CListener> listener(new CListener(log, 1), peru::adopt);
    window->addMessageListener(listener.get());
    // The second argument is the negative of the first, so message 7 carries 7 and -7 and a mix-up
    // between two messages would show.
    auto post = [&](std::uint32_t message) {
        for (std::uintptr_t i = 0; i < 50; ++i)
            window->postMessage(message, i, -static_cast<std::intptr_t>(i));
    };
    std::thread a(post, 1000u), b(post, 2000u);
    // The GUI thread blocks here and runs no events, so posting must not wait for a delivery or
    // the joins would never return.
    a.join();
    b.join();
    ASSERT_TRUE(toolkit_test::runUntil([&] { return log.size() == 100; }));
    // One counter for each posting thread: how the two runs interleave is left open, only the
    // order within each is checked.
    std::uintptr_t next[2] = {0, 0};
    for (const Seen& seen : log) {
        EXPECT_TRUE(seen.onGuiThread);
        const int from = seen.message == 1000u ? 0 : 1;
        EXPECT_EQ(seen.wParam, next[from]++) << "each thread's messages keep their order";
        EXPECT_EQ(seen.lParam, -static_cast<std::intptr_t>(seen.wParam));
    }
    window->removeMessageListener(listener.get());
}

TEST(MessageWindow, ListenersAreToldLastAddedFirstAndARemovedOneIsSkipped)
{
    P<CMessageWindow> window(new CMessageWindow, peru::adopt);
    std::vector<Seen> log;
    P<CListener> a(new CListener(log, 1), peru::adopt), b(new CListener(log, 2), peru::adopt),
        c(new CListener(log, 3), peru::adopt);
    window->addMessageListener(a.get());
    window->addMessageListener(b.get());
    window->addMessageListener(c.get());
    window->removeMessageListener(b.get());
    window->postMessage(1357, 0, 0);
    ASSERT_TRUE(toolkit_test::runUntil([&] { return log.size() == 2; }));
    // Had the removed listener still been told, its 2 would stand between the 3 and the 1.
    EXPECT_EQ(log[0].listener, 3);
    EXPECT_EQ(log[1].listener, 1);
    EXPECT_EQ(log[0].message, 1357u);

    // Messages still queued when the window goes are dropped with it.
    window->postMessage(1, 0, 0);
    window->removeMessageListener(a.get());
    window->removeMessageListener(c.get());
    window.reset();
    toolkit_test::runPending();
    EXPECT_EQ(log.size(), 2u);
}

class CTimerListener : public peru::CObject, public virtual CWindowTimer::ITimerListener
{
public:
    void onTimer(CWindowTimer&) override { ++ticks; }
    int ticks = 0;
};

TEST(WindowTimer, IntervalRulesAndTicks)
{
    P<CWindowTimer> timer(new CWindowTimer, peru::adopt);
    // A call that returns without throwing is reported by ADD_FAILURE, and the loop goes on to the
    // next value.
    for (std::int32_t bad : {0, -5}) {
        try {
            timer->setInterval(bad);
            ADD_FAILURE() << bad;
        } catch (const peru::CInvalidArgError& error) {
            EXPECT_NE(std::string(error.what()).find("window timer intervals have to be >=0"), std::string::npos);
        }
    }
    // The refused values left nothing behind: the timer still has the interval it was made with.
    EXPECT_EQ(timer->getInterval(), 0);
    timer->setInterval(250);
    EXPECT_FALSE(timer->isRunning()) << "setting the interval does not start a stopped timer";
    P<CTimerListener> listener(new CTimerListener, peru::adopt);
    std::vector<Seen> messages;
    P<CListener> messageListener(new CListener(messages, 1), peru::adopt);
    timer->addTimerListener(listener.get());
    timer->addMessageListener(messageListener.get());
    timer->setInterval(20);
    timer->start();
    EXPECT_TRUE(timer->isRunning());
    timer->setInterval(25);
    EXPECT_TRUE(timer->isRunning()) << "restarted with the new interval";
    EXPECT_EQ(timer->getInterval(), 25);
    ASSERT_TRUE(toolkit_test::runUntil([&] { return listener->ticks >= 3; }));
    // A tick also reaches the timer's plain message listeners, as kTimerMessage with the timer's
    // id in wParam.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].message, peru::win32::kTimerMessage);
    EXPECT_EQ(messages[0].wParam, peru::win32::kTimerId);
    timer->stop();
    EXPECT_FALSE(timer->isRunning());
    // Counted only after the stop, so that the number of ticks before it does not matter.
    const int stoppedAt = listener->ticks;
    toolkit_test::runPending();
    EXPECT_EQ(listener->ticks, stoppedAt) << "no tick after stop";
    timer->removeTimerListener(listener.get());
    // The messages vector is destroyed before the timer, so the listener that writes to it is
    // taken off first.
    timer->removeMessageListener(messageListener.get());
}

TEST(WindowTimer, TheSystemTimerFromTheToolkitTicksItsCallback)
{
    peru::win32::SystemToolkit& toolkit = peru::win32::systemToolkit();
    ASSERT_NE(toolkit.createTimer, nullptr) << "the toolkit library registered itself";
    static std::atomic<int> ticks{0};
    P<peru::win32::ISystemTimer> timer;
    // The callback captures nothing; it gets the counter back through the context pointer passed
    // as the last argument.
    toolkit.createTimer(timer, [](void* context) { ++*static_cast<std::atomic<int>*>(context); }, &ticks);
    ASSERT_TRUE(timer);
    timer->setInterval(20);
    timer->start();
    ASSERT_TRUE(toolkit_test::runUntil([&] { return ticks >= 2; }));
    timer->stop();

    // Off the GUI thread no timer is made.
    P<peru::win32::ISystemTimer> other;
    // The refusal shows as a pointer left null, where a CMessageWindow made off the GUI thread
    // throws.
    std::thread([&] { toolkit.createTimer(other, [](void*) {}, nullptr); }).join();
    EXPECT_TRUE(other.isNull());
}

TEST(WindowTimer, CreatingAWindowOffTheGuiThreadFails)
{
    bool refused = false;
    std::thread([&] {
        // Caught inside the thread, since an exception that leaves a thread's function ends the
        // process. The flag is read only after the join and so needs no lock.
        try {
            P<CMessageWindow> window(new CMessageWindow, peru::adopt);
        } catch (const peru::CError& error) {
            refused = std::string(error.what()).find("Error creating window.") != std::string::npos;
        }
    }).join();
    EXPECT_TRUE(refused);
}

} // namespace
