#include "framework/platform/toolkit/aside_run.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "framework/platform/thread.h"

namespace peru::win32 {

namespace {

// The native queue first, then the toolkit's own queued events (CallAfter, QueueEvent), which the native loop only
// reaches from its idle step.
void dispatchWhilePending(wxAppConsole& app)
{
    while (app.Pending())
        app.Dispatch();
    app.ProcessPendingEvents();
}

std::atomic<std::chrono::milliseconds::rep> g_roundForTests{0};

std::chrono::milliseconds waitRound()
{
    const auto forTests = g_roundForTests.load();
    return forTests > 0 ? std::chrono::milliseconds(forTests) : kAsideWaitRound;
}

} // namespace

void setAsideWaitRoundForTests(std::chrono::milliseconds round)
{
    g_roundForTests = round.count();
}

struct CAsideHandOver
{
    const std::function<void()>* work = nullptr;
    bool ran = false;
    std::exception_ptr failure;
};

struct CAsideState
{
    std::mutex mutex;
    std::condition_variable changed;
    // Let go only on the window's thread: what it holds may be the window's to let go.
    std::function<void(CAsideRun&)> body;
    std::deque<CAsideHandOver*> handedOver;
    bool ended = false;
    bool stopped = false;
    std::exception_ptr failure;
};

namespace {

// The runs whose wait stopped before their thread ended. Never destroyed: a thread still running at the process's end
// must find its state whole.
struct CStoppedRuns
{
    std::mutex mutex;
    std::vector<std::shared_ptr<CAsideState>> runs;
};
CStoppedRuns& stoppedRuns()
{
    static auto* stopped = new CStoppedRuns;
    return *stopped;
}

// What the ended ones among them held goes here, on the waiting thread.
void letGoOfEndedRuns()
{
    std::vector<std::shared_ptr<CAsideState>> ended;
    {
        CStoppedRuns& stopped = stoppedRuns();
        const std::lock_guard<std::mutex> lock(stopped.mutex);
        std::erase_if(stopped.runs, [&ended](const std::shared_ptr<CAsideState>& state) {
            const std::lock_guard<std::mutex> stateLock(state->mutex);
            if (!state->ended)
                return false;
            ended.push_back(state);
            return true;
        });
    }
    for (const std::shared_ptr<CAsideState>& state : ended) {
        std::function<void(CAsideRun&)> body;
        std::exception_ptr failure;
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            body.swap(state->body);
            failure.swap(state->failure);
        }
    }
}

void stop(const std::shared_ptr<CAsideState>& state)
{
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->stopped = true;
        // Refused: the body's wait for each ends with the work not run.
        state->handedOver.clear();
    }
    state->changed.notify_all();
    CStoppedRuns& stopped = stoppedRuns();
    const std::lock_guard<std::mutex> lock(stopped.mutex);
    stopped.runs.push_back(state);
}

// Runs what the body handed over; true when there was any.
bool runHandedOver(CAsideState& state)
{
    bool any = false;
    for (;;) {
        CAsideHandOver* handOver = nullptr;
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            if (state.handedOver.empty())
                return any;
            handOver = state.handedOver.front();
            state.handedOver.pop_front();
        }
        any = true;
        std::exception_ptr failure;
        try {
            (*handOver->work)();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            handOver->failure = failure;
            handOver->ran = true;
        }
        state.changed.notify_all();
    }
}

} // namespace

bool CAsideRun::callOnWindow(const std::function<void()>& work)
{
    CAsideHandOver handOver;
    handOver.work = &work;
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (m_state->stopped)
        return false;
    m_state->handedOver.push_back(&handOver);
    m_state->changed.notify_all();
    m_state->changed.wait(lock, [&] { return handOver.ran || m_state->stopped; });
    if (!handOver.ran)
        return false;
    if (handOver.failure)
        std::rethrow_exception(handOver.failure);
    return true;
}

bool runAside(std::function<void(CAsideRun&)> body, const std::function<bool()>& waiting)
{
    letGoOfEndedRuns();
    const auto state = std::make_shared<CAsideState>();
    state->body = std::move(body);
    std::thread([state] {
        prepareStartedThread();
        CAsideRun run(state);
        std::exception_ptr failure;
        try {
            state->body(run);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->failure = std::move(failure);
            state->ended = true;
        }
        state->changed.notify_all();
    }).detach();

    // Before the main loop runs (a project loaded at start-up) the wait makes a loop of its own to dispatch into.
    const wxAppConsole* app = wxAppConsole::GetInstance();
    const std::unique_ptr<wxEventLoopGuarantor> loop(app && app->IsGUI() ? new wxEventLoopGuarantor : nullptr);
    for (;;) {
        const bool handedOver = runHandedOver(*state);
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            if (state->ended)
                break;
        }
        dispatchPendingEvents();
        if (waiting) {
            bool goOn = false;
            try {
                goOn = waiting();
            } catch (...) {
                stop(state);
                throw;
            }
            if (!goOn) {
                stop(state);
                return false;
            }
        }
        if (handedOver)
            continue;
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait_for(lock, waitRound(), [&] { return state->ended || !state->handedOver.empty(); });
    }

    std::function<void(CAsideRun&)> ended;
    std::exception_ptr failure;
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        ended.swap(state->body);
        failure.swap(state->failure);
    }
    ended = nullptr;
    letGoOfEndedRuns();
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void dispatchPendingEvents()
{
    // Asked of the application object as it is: a console program's is no windowing one.
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app)
        return;
    if (wxEventLoopBase::GetActive() || !app->IsGUI()) {
        dispatchWhilePending(*app);
        return;
    }
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    dispatchWhilePending(*app);
}

} // namespace peru::win32
