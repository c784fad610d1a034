// The toolkit-backed pieces of the system object, registered with the platform layer by every
// program that links this library.
#include "framework/platform/toolkit/services.h"

#include <dlfcn.h>
#include <mutex>
#include <vector>
#include <gio/gio.h>
#include <glib.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/thread.h>
#include <wx/utils.h>
#include <wx/vidmode.h>

#include "framework/core/text/wx_string.h"
#include "framework/platform/system.h"
#include "framework/platform/toolkit/desktop_services.h"
#include "framework/platform/toolkit/message_window.h"

namespace peru::win32 {

namespace {

// The system's timer and loop need a windowing toolkit on its thread. A console toolkit runs no loop that would
// tick them, and the system, released after the toolkit has ended, would then stop a timer the toolkit has already
// dropped; without them the system runs its own tick, as in a program without the toolkit.
bool windowingToolkit()
{
    // Asked of the console toolkit too: the toolkit's wxTheApp would take it for a windowing one.
    const wxAppConsole* app = wxAppConsole::GetInstance();
    return app && app->IsGUI() && wxThread::IsMain();
}

void createTimer(P<ISystemTimer>& out, void (*tick)(void* context), void* context)
{
    out.reset();
    if (!windowingToolkit())
        return;
    createInto<CSystemTimer>(out, tick, context);
}

DisplayMode modeOf(const wxVideoMode& mode, const wxRect& geometry, int logPixels)
{
    DisplayMode out;
    out.width = mode.GetWidth();
    out.height = mode.GetHeight();
    out.frequency = mode.GetRefresh();
    out.bitsPerPixel = mode.GetDepth();
    out.positionX = geometry.GetX();
    out.positionY = geometry.GetY();
    out.logPixels = logPixels;
    return out;
}

void getDisplayDevices(std::vector<DisplayDevice>& out)
{
    out.clear();
    if (!wxTheApp || !wxThread::IsMain())
        return;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxDisplay display(i);
        const wxRect geometry = display.GetGeometry();
        const int logPixels = display.GetPPI().GetHeight();
        DisplayDevice device;
        const wxString name = display.GetName();
        device.name = fromWxString(name.empty() ? wxString::Format("Display %u", i + 1) : name);
        device.current = modeOf(display.GetCurrentMode(), geometry, logPixels);
        // The toolkit reports no depth for the mode in use on some back ends.
        if (device.current.bitsPerPixel == 0)
            device.current.bitsPerPixel = wxDisplayDepth();
        if (device.current.width == 0) {
            device.current.width = geometry.GetWidth();
            device.current.height = geometry.GetHeight();
        }
        const wxArrayVideoModes modes = display.GetModes();
        for (std::size_t m = 0; m < modes.size(); ++m)
            device.modes.push_back(modeOf(modes[m], geometry, logPixels));
        out.push_back(std::move(device));
    }
}

// GDK is reached through the toolkit's own copy in the process, so no GTK headers are needed.
bool hasTouchInput()
{
    using DisplayGetDefault = void* (*)();
    using DisplayGetDefaultSeat = void* (*)(void*);
    using SeatGetSlaves = GList* (*)(void*, int);
    constexpr int kSeatCapabilityTouch = 1 << 2;
    auto displayGetDefault = reinterpret_cast<DisplayGetDefault>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    auto getDefaultSeat = reinterpret_cast<DisplayGetDefaultSeat>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default_seat"));
    auto getSlaves = reinterpret_cast<SeatGetSlaves>(::dlsym(RTLD_DEFAULT, "gdk_seat_get_slaves"));
    if (!displayGetDefault || !getDefaultSeat || !getSlaves)
        return false;
    void* display = displayGetDefault();
    void* seat = display ? getDefaultSeat(display) : nullptr;
    if (!seat)
        return false;
    GList* touch = getSlaves(seat, kSeatCapabilityTouch);
    const bool found = touch != nullptr;
    g_list_free(touch);
    return found;
}

std::string getDefaultApplication(const std::string& path)
{
    std::string result;
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    if (!type)
        return result;
    if (GAppInfo* application = g_app_info_get_default_for_type(type, FALSE)) {
        if (const char* executable = g_app_info_get_executable(application)) {
            gchar* found = g_find_program_in_path(executable);
            if (found)
                result = found;
            g_free(found);
        }
        g_object_unref(application);
    }
    g_free(type);
    return result;
}

// The system's side of the toolkit loop: its wake-up window, its idle work and the nested loops
// it runs. Touched on the GUI thread only, except the window pointer, which wakeUp reads.
class CSystemLoop : public CObject, public virtual CMessageWindow::IMessageListener
{
public:
    explicit CSystemLoop(CSystem* system) : m_system(system)
    {
        createInto<CMessageWindow>(m_window);
        m_window->addMessageListener(this);
        wxTheApp->Bind(wxEVT_IDLE, &CSystemLoop::onIdleEvent, this);
    }
    ~CSystemLoop() override
    {
        if (wxTheApp)
            wxTheApp->Unbind(wxEVT_IDLE, &CSystemLoop::onIdleEvent, this);
        m_window->removeMessageListener(this);
    }

    void onMessage(std::uint32_t message, std::uintptr_t, std::intptr_t) override
    {
        if (message != kWakeUpMessage)
            return;
        if (m_system->isQuitRequested()) {
            for (wxEventLoopBase* loop : m_loops)
                loop->ScheduleExit();
        }
        m_system->onWakeUp();
    }

    void onIdleEvent(wxIdleEvent& event)
    {
        event.Skip();
        m_system->runIdleWork();
    }

    void run()
    {
        wxGUIEventLoop loop;
        m_loops.push_back(&loop);
        // The toolkit sends its idle event only after an event: a loop started on an empty queue would wait before
        // its idle work, and nothing ticks any more to bring one.
        wxWakeUpIdle();
        if (!m_system->isQuitRequested())
            loop.Run();
        m_loops.pop_back();
    }

    void wake() { m_window->postMessage(kWakeUpMessage, 0, 0); }

private:
    CSystem* m_system;
    P<CMessageWindow> m_window;
    std::vector<wxEventLoopBase*> m_loops;
};

std::mutex g_loopGuard;
CSystemLoop* g_loop = nullptr;

bool attachSystem(CSystem* system)
{
    if (!windowingToolkit())
        return false;
    std::lock_guard<std::mutex> lock(g_loopGuard);
    if (!g_loop) {
        // Lives as long as the process; the system object is a process-wide singleton too.
        g_loop = new CSystemLoop(system);
    }
    return true;
}

void wakeUp()
{
    wxWakeUpIdle();
    std::lock_guard<std::mutex> lock(g_loopGuard);
    if (g_loop)
        g_loop->wake();
}

void runLoop(CSystem*)
{
    CSystemLoop* loop = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_loopGuard);
        loop = g_loop;
    }
    if (loop)
        loop->run();
}

void waitForEvent()
{
    if (wxEventLoopBase* active = wxEventLoopBase::GetActive()) {
        active->Dispatch();
        return;
    }
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    loop.Dispatch();
}

std::int32_t dispatchPending()
{
    std::int32_t dispatched = 0;
    if (wxTheApp && wxTheApp->HasPendingEvents()) {
        wxTheApp->ProcessPendingEvents();
        ++dispatched;
    }
    if (wxEventLoopBase* active = wxEventLoopBase::GetActive()) {
        while (active->Pending() && dispatched < 1000) {
            active->Dispatch();
            ++dispatched;
        }
    }
    return dispatched;
}

bool dispatchOne()
{
    if (wxEventLoopBase* active = wxEventLoopBase::GetActive(); active && active->Pending()) {
        active->Dispatch();
        return true;
    }
    if (wxTheApp && wxTheApp->HasPendingEvents()) {
        wxTheApp->ProcessPendingEvents();
        return true;
    }
    return false;
}

bool openWebAddress(const std::string& address)
{
    return wxLaunchDefaultBrowser(wxString::FromUTF8(address.c_str()));
}

bool openLocalFile(const std::string& path)
{
    return wxLaunchDefaultApplication(fromNativePathWx(path));
}

} // namespace

void registerPlatformToolkitServices()
{
    SystemToolkit& toolkit = systemToolkit();
    toolkit.createTimer = &createTimer;
    toolkit.getDisplayDevices = &getDisplayDevices;
    toolkit.hasTouchInput = &hasTouchInput;
    toolkit.getDefaultApplication = &getDefaultApplication;
    toolkit.openWebAddress = &openWebAddress;
    toolkit.openLocalFile = &openLocalFile;
    toolkit.attachSystem = &attachSystem;
    toolkit.wakeUp = &wakeUp;
    toolkit.runLoop = &runLoop;
    toolkit.waitForEvent = &waitForEvent;
    toolkit.dispatchPending = &dispatchPending;
    toolkit.dispatchOne = &dispatchOne;
    registerDesktopToolkit();
}

} // namespace peru::win32
