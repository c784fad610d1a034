#include "app/project/state_result_signal.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include "graphics/document/toolkit_helpers.h"

namespace med {

namespace {

// Short enough that pending events are not held up noticeably, long enough not to spin a core.
constexpr std::int64_t kDispatchRoundMilliseconds = 10;

} // namespace

CStateResultSignal::CStateResultSignal()
{
    peru::createSignal(m_done);
}

peru::P<CStateResultSignal> CStateResultSignal::create()
{
    return peru::adoptPtr(new CStateResultSignal);
}

void CStateResultSignal::setError(const CError& error)
{
    m_error = error;
    m_hasError = true;
}

wxString CStateResultSignal::waitForResult() const
{
    waitWhileDispatching(*m_done);
    if (m_hasError)
        throw getError();
    return getResult();
}

void waitWhileDispatching(peru::ISignal& done)
{
    // Project loading waits during start-up, before any main loop exists to dispatch into.
    wxEventLoopGuarantor loop;
    while (!done.wait(0)) {
        graphics::DispatchPendingEvents();
        done.wait(kDispatchRoundMilliseconds);
    }
}

void waitWhileDispatching(peru::ISignal& done, peru::ISignal& wake)
{
    wxEventLoopGuarantor loop;
    while (!done.wait(0)) {
        graphics::DispatchPendingEvents();
        // Reset before the next dispatch: a hand-over after it sets the signal again.
        wake.wait(kDispatchRoundMilliseconds);
        wake.reset();
    }
}

} // namespace med
