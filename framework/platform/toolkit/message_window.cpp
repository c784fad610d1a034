/*
 * Brings messages from other threads to listeners on the GUI thread, and builds a repeating timer
 * on the same window. A posted message waits in the toolkit's event queue until the loop runs it;
 * a timer expiry tells the timer's own listeners and then goes through the same message path. The
 * system timer wraps such a window timer and turns its ticks into a plain function call.
 */
#include "framework/platform/toolkit/message_window.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"

namespace peru::win32 {

class CMessageWindow::CHandler : public wxEvtHandler
{
public:
    explicit CHandler(CMessageWindow& owner) : m_owner(owner) {}
    CMessageWindow& m_owner;
};

CMessageWindow::CMessageWindow()
{
    if (!wxTheApp || !wxThread::IsMain())
        throw CError(localize("peru.gui.win32.CreateWindowError", "Error creating window."), String());
    m_handler = std::make_unique<CHandler>(*this);
}

CMessageWindow::~CMessageWindow()
{
    // Messages still queued go with the handler.
    m_handler.reset();
}

bool CMessageWindow::postMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    CHandler* handler = m_handler.get();
    if (!handler)
        return false;
    // Only queued here: true means accepted, not delivered. The call belongs to the handler, so it
    // cannot run once the destructor has deleted that, and the owner it refers to is still there
    // when it does run.
    handler->CallAfter([handler, message, wParam, lParam] { handler->m_owner.handleMessage(message, wParam, lParam); });
    wxWakeUpIdle();
    return true;
}

void CMessageWindow::addMessageListener(IMessageListener* listener)
{
    m_listeners.add(PFrail<IMessageListener>(listener, false));
}

bool CMessageWindow::removeMessageListener(IMessageListener* listener)
{
    return m_listeners.remove(listener);
}

void CMessageWindow::handleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // Keeps this window alive while a listener might drop the last outside reference.
    P<CMessageWindow> keep(this);
    // Walks backwards so that a listener may remove itself while it is told: when index 2 of three
    // goes, 1 and 0 keep their places.
    for (std::int32_t i = m_listeners.getCount() - 1; i >= 0; --i) {
        // A listener may remove others as well. If the one at index 2 removes all three, the count
        // is 0 and the indexes 1 and 0 are passed over.
        if (i >= m_listeners.getCount())
            continue;
        PFrail<IMessageListener> listener = m_listeners.get(i);
        if (listener.get()) {
            // The list holds no reference, so this one keeps the listener alive until its call
            // returns.
            P<IMessageListener> held(listener.get());
            held->onMessage(message, wParam, lParam);
        }
    }
}

class CWindowTimer::CTimer : public wxTimer
{
public:
    explicit CTimer(CWindowTimer& owner) : m_owner(owner) {}
    void Notify() override { m_owner.tick(); }

private:
    CWindowTimer& m_owner;
};

CWindowTimer::CWindowTimer(std::int32_t interval) : m_timer(std::make_unique<CTimer>(*this))
{
    // 0 is passed over because setInterval refuses it; a negative interval raises from the
    // constructor.
    if (interval != 0)
        setInterval(interval);
}

CWindowTimer::~CWindowTimer()
{
    m_timer->Stop();
}

void CWindowTimer::setInterval(std::int32_t milliseconds)
{
    if (milliseconds <= 0)
        throw CInvalidArgError(
            localize("peru.win32.CWindowTimer.IntervalGEZero", "window timer intervals have to be >=0"),
            "setInterval", nullptr, &typeid(CWindowTimer));
    m_interval = milliseconds;
    // A running wxTimer keeps its old period until started again. The new period counts in full
    // from now: 200 set 900 ms into a period of 1000 ticks 200 ms later. A stopped timer stays
    // stopped.
    if (m_timer->IsRunning())
        start();
}

void CWindowTimer::start()
{
    stop();
    // Without an interval, start leaves the timer stopped.
    if (m_interval > 0)
        m_timer->Start(m_interval, wxTIMER_CONTINUOUS);
}

void CWindowTimer::stop()
{
    m_timer->Stop();
}

bool CWindowTimer::isRunning() const
{
    return m_timer->IsRunning();
}

void CWindowTimer::addTimerListener(ITimerListener* listener)
{
    m_timerListeners.add(PFrail<ITimerListener>(listener, false));
}

bool CWindowTimer::removeTimerListener(ITimerListener* listener)
{
    return m_timerListeners.remove(listener);
}

void CWindowTimer::tick()
{
    // Held to the end of the function, since handleMessage still needs the object after a listener
    // has let go of it.
    P<CWindowTimer> keep(this);
    for (std::int32_t i = m_timerListeners.getCount() - 1; i >= 0; --i) {
        if (i >= m_timerListeners.getCount())
            continue;
        PFrail<ITimerListener> listener = m_timerListeners.get(i);
        if (listener.get()) {
            P<ITimerListener> held(listener.get());
            held->onTimer(*this);
        }
    }
    // Sent even when a listener stopped the timer during this tick.
    handleMessage(kTimerMessage, kTimerId, 0);
}

CSystemTimer::CSystemTimer(void (*tick)(void* context), void* context) : m_tick(tick), m_context(context)
{
    // Made without an interval, so nothing ticks until both setInterval and start were called.
    createInto<CWindowTimer>(m_timer);
    m_timer->addTimerListener(this);
}

CSystemTimer::~CSystemTimer()
{
    m_timer->stop();
    // The timer keeps no reference to its listeners and may outlive this object if someone else
    // holds it, so it must forget this one.
    m_timer->removeTimerListener(this);
}

void CSystemTimer::onTimer(CWindowTimer&)
{
    m_tick(m_context);
}

} // namespace peru::win32
