// A body run beside the window: its result and its exception come back to the waiting side, the window's events and
// the work it hands over run on the window's thread meanwhile, and a stop ends the wait while the body still runs,
// what the body holds being let go on the window's thread once it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "framework/platform/toolkit/aside_run.h"

namespace {

using peru::win32::CAsideRun;
using peru::win32::runAside;

struct Failure
{
    int code = 0;
};

// Waits, bounded, for what another thread sets.
bool becomes(const std::atomic<bool>& flag)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flag && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

// The test program starts the toolkit without ever running its main loop, as the start-up does while it loads a
// project.
TEST(RunAside, TheBodysResultComesBackAndTheWindowsEventsRunMeanwhile)
{
    ASSERT_EQ(wxEventLoopBase::GetActive(), nullptr);
    struct Seen
    {
        std::thread::id thread;
        int result = 0;
        std::atomic<bool> handled{false};
    };
    const auto seen = std::make_shared<Seen>();
    const bool ended = runAside([seen](CAsideRun&) {
        seen->thread = std::this_thread::get_id();
        wxTheApp->CallAfter([seen] { seen->handled = true; });
        // Without the window's events dispatched meanwhile, this would wait its whole bound.
        if (becomes(seen->handled))
            seen->result = 42;
    });
    EXPECT_TRUE(ended);
    EXPECT_NE(seen->thread, std::this_thread::get_id());
    EXPECT_EQ(seen->result, 42);
    EXPECT_EQ(wxEventLoopBase::GetActive(), nullptr) << "the loop made for the wait is gone again";
}

TEST(RunAside, TheBodysExceptionAndWaitingsAreThrownOnTheWaitingSide)
{
    try {
        runAside([](CAsideRun&) { throw Failure{16}; });
        ADD_FAILURE() << "no exception";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code, 16);
    }
    EXPECT_THROW(runAside([](CAsideRun&) { throw std::length_error("long"); }), std::length_error);

    // Waiting's exception ends the wait at once, the body still running.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    try {
        runAside(
            [release, ended](CAsideRun&) {
                becomes(*release);
                *ended = true;
            },
            []() -> bool { throw Failure{3}; });
        ADD_FAILURE() << "no exception";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code, 3);
    }
    EXPECT_FALSE(*ended);
    *release = true;
    EXPECT_TRUE(becomes(*ended));
}

// Work handed over runs on the window's thread, in order, each before the body goes on; its exception reaches the
// body.
TEST(RunAside, HandedOverWorkRunsInOrderOnTheWindowsThread)
{
    const std::thread::id window = std::this_thread::get_id();
    std::vector<int> ran;
    bool allOnWindow = true;
    int caught = 0;
    bool allRan = true;
    EXPECT_TRUE(runAside([&](CAsideRun& run) {
        for (int piece = 0; piece < 100; ++piece) {
            const auto work = [&, piece] {
                ran.push_back(piece);
                allOnWindow = allOnWindow && std::this_thread::get_id() == window;
            };
            if (!run.callOnWindow(work))
                allRan = false;
        }
        try {
            run.callOnWindow([] { throw Failure{7}; });
        } catch (const Failure& failure) {
            caught = failure.code;
        }
    }));
    EXPECT_TRUE(allRan);
    ASSERT_EQ(ran.size(), 100u);
    for (int piece = 0; piece < 100; ++piece)
        EXPECT_EQ(ran[std::size_t(piece)], piece);
    EXPECT_TRUE(allOnWindow);
    EXPECT_EQ(caught, 7);
}

// Work handed over wakes the window's thread at once instead of waiting for the end of the round it sleeps between
// dispatches of its events. The round is made long here, so that a hand-over that does not wake the wait shows as
// a delay no busy machine makes; each piece is handed over once the window's thread has had time to go to sleep.
TEST(RunAside, HandedOverWorkWakesTheWaitAtOnce)
{
    using Clock = std::chrono::steady_clock;
    static constexpr auto kRound = std::chrono::seconds(2);
    constexpr int kPieces = 5;
    struct RoundForTest
    {
        RoundForTest() { peru::win32::setAsideWaitRoundForTests(kRound); }
        ~RoundForTest() { peru::win32::setAsideWaitRoundForTests(std::chrono::milliseconds(0)); }
    } roundForTest;
    int late = 0;
    bool allRan = true;
    EXPECT_TRUE(runAside([&](CAsideRun& run) {
        for (int piece = 0; piece < kPieces; ++piece) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Clock::time_point ran;
            const Clock::time_point handed = Clock::now();
            allRan = run.callOnWindow([&ran] { ran = Clock::now(); }) && allRan;
            if (ran - handed >= kRound / 2)
                ++late;
        }
    }));
    EXPECT_TRUE(allRan);
    EXPECT_EQ(late, 0) << "pieces run only at the end of the window's round";
}

// A body that does not end (a read held in the kernel) holds neither the window nor its Abort: waiting's false ends
// the wait at once. Work it hands over afterwards is refused, and what it holds is let go on the window's thread by a
// later wait once it has ended.
TEST(RunAside, AStopEndsTheWaitWhileTheBodyRunsAndWhatItHoldsIsLetGoOnTheWindowsThread)
{
    struct Shared
    {
        std::atomic<bool> release{false};
        std::atomic<bool> handedOver{false};
        std::atomic<bool> accepted{true};
        std::atomic<bool> ranOnWindow{false};
        std::atomic<bool> ended{false};
        std::thread::id window;
        std::atomic<bool> letGo{false};
        std::atomic<bool> letGoOnWindow{false};
    };
    const auto shared = std::make_shared<Shared>();
    shared->window = std::this_thread::get_id();
    // Held by the body alone.
    struct Held
    {
        explicit Held(Shared& to) : shared(to) {}
        ~Held()
        {
            shared.letGoOnWindow = std::this_thread::get_id() == shared.window;
            shared.letGo = true;
        }
        Shared& shared;
    };
    auto held = std::make_shared<Held>(*shared);
    int rounds = 0;
    const bool ended = runAside(
        [shared, held](CAsideRun& run) {
            becomes(shared->release);
            shared->accepted = run.callOnWindow([shared] { shared->ranOnWindow = true; });
            shared->ended = true;
        },
        [&rounds] { return ++rounds < 3; });
    held.reset();
    EXPECT_FALSE(ended);
    EXPECT_EQ(rounds, 3);
    EXPECT_FALSE(shared->ended) << "the wait ended while the body ran";

    shared->release = true;
    ASSERT_TRUE(becomes(shared->ended));
    EXPECT_FALSE(shared->accepted);
    EXPECT_FALSE(shared->ranOnWindow);
    // Its thread may still be on its way out: the waits that follow let it go once it is.
    EXPECT_FALSE(shared->letGo) << "let go by the body's thread";
    for (int wait = 0; wait < 2000 && !shared->letGo; ++wait) {
        EXPECT_TRUE(runAside([](CAsideRun&) {}));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(shared->letGo);
    EXPECT_TRUE(shared->letGoOnWindow);
}

} // namespace
