#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

} // namespace
