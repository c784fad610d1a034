#pragma once
// The hidden message window and the window timer: a toolkit event handler and timer on the GUI
// thread. Messages may be posted from any thread; listeners are told on the GUI thread.
#include <cstdint>
#include <memory>

#include "framework/core/object/array.h"
#include "framework/platform/system.h"

namespace peru::win32 {

inline constexpr std::uint32_t kTimerMessage = 275;
inline constexpr std::uintptr_t kTimerId = 17;

class CMessageWindow : public CObject
{
public:
    struct IMessageListener : virtual IBase
    {
        virtual void onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    };

    // On the GUI thread, once the toolkit application exists; raises CError otherwise.
    CMessageWindow();
    ~CMessageWindow() override;

    // From any thread: queued for the GUI thread, which is woken.
    bool postMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    // Kept without a reference: a listener removes itself before it dies.
    void addMessageListener(IMessageListener* listener);
    bool removeMessageListener(IMessageListener* listener);

    // Tells the listeners, the last added first.
    virtual void handleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

private:
    class CHandler;
    std::unique_ptr<CHandler> m_handler;
    TFrailArray<IMessageListener> m_listeners;
};

class CWindowTimer : public CMessageWindow
{
public:
    struct ITimerListener : virtual IBase
    {
        virtual void onTimer(CWindowTimer& timer) = 0;
    };

    // An interval of 0 leaves the timer without one until setInterval.
    explicit CWindowTimer(std::int32_t interval = 0);
    ~CWindowTimer() override;

    // Above 0, else CInvalidArgError; restarts a running timer.
    void setInterval(std::int32_t milliseconds);
    std::int32_t getInterval() const noexcept { return m_interval; }
    void start();
    void stop();
    bool isRunning() const;
    void addTimerListener(ITimerListener* listener);
    bool removeTimerListener(ITimerListener* listener);

    // One expiry: timer listeners, the last added first, then the message listeners.
    void tick();

private:
    class CTimer;
    std::unique_ptr<CTimer> m_timer;
    std::int32_t m_interval = 0;
    TFrailArray<ITimerListener> m_timerListeners;
};

// The system object's worker timer.
class CSystemTimer : public CObject, public virtual ISystemTimer, public virtual CWindowTimer::ITimerListener
{
public:
    CSystemTimer(void (*tick)(void* context), void* context);
    ~CSystemTimer() override;

    void setInterval(std::int32_t milliseconds) override { m_timer->setInterval(milliseconds); }
    void start() override { m_timer->start(); }
    void stop() override { m_timer->stop(); }
    bool isRunning() override { return m_timer->isRunning(); }
    void onTimer(CWindowTimer& timer) override;

    CWindowTimer& windowTimer() { return *m_timer; }

private:
    P<CWindowTimer> m_timer;
    void (*m_tick)(void*);
    void* m_context;
};

} // namespace peru::win32
