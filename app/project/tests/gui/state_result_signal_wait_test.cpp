#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "app/project/state_result_signal.h"

namespace {

using peru::P;

// The test program starts the toolkit without ever running its main loop, as the start-up does while
// it loads a project.
TEST(WaitWhileDispatching, HandlesEventsPostedDuringTheWait)
{
    ASSERT_EQ(wxEventLoopBase::GetActive(), nullptr);
    P<med::CStateResultSignal> signal = med::CStateResultSignal::create();
    P<peru::ISignal> handled;
    peru::createSignal(handled);
    std::atomic<int> calls{0};
    std::thread worker([&] {
        wxTheApp->CallAfter([&] {
            ++calls;
            handled->set();
        });
        // Without dispatching, the wait would outlast this and the check below would fail.
        handled->wait(20000);
        signal->setResult("done");
        signal->signalDone();
    });
    const wxString result = signal->waitForResult();
    worker.join();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(result, "done");
    EXPECT_EQ(wxEventLoopBase::GetActive(), nullptr) << "the loop made for the wait is gone again";
}

TEST(WaitWhileDispatching, ThrowsTheWorkersErrorOnThisThread)
{
    P<med::CStateResultSignal> signal = med::CStateResultSignal::create();
    std::thread worker([signal] {
        signal->setError(med::CError(16, "could not save"));
        signal->signalDone();
    });
    try {
        signal->waitForResult();
        ADD_FAILURE() << "no error thrown";
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 16);
        EXPECT_STREQ(error.getMessage(), "could not save");
    }
    worker.join();
}

// A worker that hands its work over one piece at a time and waits for each: every piece runs on this thread, in
// order, and the wait ends once the worker says it is done.
TEST(WaitWhileDispatching, RunsEachHandedOverPieceAndEndsWhenTheWorkerIsDone)
{
    P<peru::ISignal> done;
    P<peru::ISignal> wake;
    peru::createSignal(done);
    peru::createSignal(wake);
    const std::thread::id gui = std::this_thread::get_id();
    std::vector<int> ran;
    bool allOnGui = true;
    std::thread worker([&] {
        for (int piece = 0; piece < 100; ++piece) {
            P<peru::ISignal> pieceDone;
            peru::createSignal(pieceDone);
            wxTheApp->CallAfter([&, piece, pieceDone] {
                ran.push_back(piece);
                allOnGui = allOnGui && std::this_thread::get_id() == gui;
                pieceDone->set();
            });
            wake->set();
            pieceDone->wait(-1);
        }
        done->set();
        wake->set();
    });
    med::waitWhileDispatching(*done, *wake);
    worker.join();
    ASSERT_EQ(ran.size(), 100u);
    for (int piece = 0; piece < 100; ++piece)
        EXPECT_EQ(ran[static_cast<std::size_t>(piece)], piece);
    EXPECT_TRUE(allOnGui);
}

} // namespace
