#pragma once
// A real window manager, as a user's desktop has one: openbox on the X server of DISPLAY, started when no window
// manager runs there yet and ended after it. The manager's view of the program's windows is read from the root
// window's properties. The road test and the window benchmark run the program under it.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <wx/window.h>

#include "tests/support/window_checks.h"

extern char** environ;

namespace testsupport {

// The windows a property of the root window lists, or nothing.
inline std::vector<unsigned long> rootWindows(Display* display, const char* property)
{
    std::vector<unsigned long> found;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False), 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32)
        for (unsigned long i = 0; i < count; ++i)
            found.push_back(reinterpret_cast<unsigned long*>(data)[i]);
    if (data)
        XFree(data);
    return found;
}

// The windows the property of a window lists; nothing for a window that is gone.
inline std::vector<unsigned long> windowsOf(Display* display, unsigned long window, const char* property)
{
    static bool failed = false;
    failed = false;
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
        failed = true;
        return 0;
    });
    std::vector<unsigned long> found;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 16, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (status == Success && !failed && data && format == 32)
        for (unsigned long i = 0; i < count; ++i)
            found.push_back(reinterpret_cast<unsigned long*>(data)[i]);
    if (data)
        XFree(data);
    return found;
}

// A manager runs while the window the root names as its own exists and names itself: an ended manager may leave
// the root's property behind.
inline bool managerRuns(Display* display)
{
    const std::vector<unsigned long> check = rootWindows(display, "_NET_SUPPORTING_WM_CHECK");
    return !check.empty() && windowsOf(display, check[0], "_NET_SUPPORTING_WM_CHECK") == check;
}

// The managed windows, bottom first.
inline std::vector<unsigned long> stackingOrder(Display* display)
{
    XSync(display, False);
    return rootWindows(display, "_NET_CLIENT_LIST_STACKING");
}

// The X window of a top-level window of the toolkit (asked of its own GDK; no development headers here).
inline unsigned long xWindowOf(const wxWindow& window)
{
    using GetWindow = void* (*)(void*);
    using GetXid = unsigned long (*)(void*);
    static const auto getWindow = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto getXid = reinterpret_cast<GetXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    if (!getWindow || !getXid || !window.GetHandle())
        return 0;
    void* gdkWindow = getWindow(window.GetHandle());
    return gdkWindow ? getXid(gdkWindow) : 0;
}

// The toolkit's own connection to the X server, or none.
inline Display* toolkitDisplay()
{
    using GetDefault = void* (*)();
    using GetXDisplay = Display* (*)(void*);
    static const auto display = reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    static const auto xDisplay = reinterpret_cast<GetXDisplay>(dlsym(RTLD_DEFAULT, "gdk_x11_display_get_xdisplay"));
    void* gdkDisplay = display && xDisplay ? display() : nullptr;
    return gdkDisplay ? xDisplay(gdkDisplay) : nullptr;
}

// Whether the X server shows the window now. The toolkit counts a window as mapped from the moment it asks for it,
// but a window manager maps a new top-level window only once it has framed it, a while later on a busy machine:
// until then nothing can be grabbed for the window or any window inside it.
inline bool viewableOnServer(const wxWindow& window)
{
    Display* x = toolkitDisplay();
    const unsigned long xWindow = xWindowOf(window);
    if (!x || !xWindow)
        return false;
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x, xWindow, &attributes) != 0 && attributes.map_state == IsViewable;
}

// How much wider and taller the window manager's frame around a top-level window is than the window; none without a
// manager or before it has framed the window.
inline std::optional<wxSize> decorationsOf(const wxWindow& window)
{
    Display* x = toolkitDisplay();
    const unsigned long xWindow = xWindowOf(window);
    if (!x || !xWindow)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<wxSize> size;
    if (XGetWindowProperty(x, xWindow, XInternAtom(x, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 4) {
        const auto* sides = reinterpret_cast<const long*>(data);
        size = wxSize(static_cast<int>(sides[0] + sides[1]), static_cast<int>(sides[2] + sides[3]));
    }
    if (data)
        XFree(data);
    return size;
}

// Waits until a top-level window the program showed stays where it is: mapped with what it shows and, under a window
// manager, shown by the server inside the manager's frame, which the toolkit has counted in its size, and no longer
// moved; whether it does. What a window reads of its places and sizes before then is still to change.
inline bool settledInItsFrame(wxWindow& window)
{
    const bool manager = windowManagerRuns();
    wxPoint last(-100000, -100000);
    int steady = 0;
    return yieldAndPumpUntil(
        [&] {
            if (!mappedWithItsChildren(window))
                return false;
            if (manager) {
                const std::optional<wxSize> frame = decorationsOf(window);
                if (!frame || !viewableOnServer(window) || window.GetSize().x - window.GetClientSize().x != frame->x)
                    return false;
            }
            const wxPoint origin = window.ClientToScreen(wxPoint());
            steady = origin == last ? steady + 1 : 0;
            last = origin;
            return steady >= 5;
        },
        1000);
}

// Asks for the top-level window's close as the title bar's × does: through the window manager when one runs
// (_NET_CLOSE_WINDOW, which it passes on as WM_DELETE_WINDOW), else straight to the window as a manager would pass it
// on. Sent over a connection of its own, as another program's; whether it was sent.
inline bool closeFromWindowManager(const wxWindow& window)
{
    const unsigned long target = xWindowOf(window);
    Display* display = target ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.format = 32;
    Status sent = 0;
    if (managerRuns(display)) {
        event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
        event.xclient.data.l[0] = CurrentTime;
        // As a task bar or pager asks.
        event.xclient.data.l[1] = 2;
        sent = XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                          &event);
    } else {
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        sent = XSendEvent(display, target, False, NoEventMask, &event);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

// Openbox on the display of DISPLAY while it lives, unless a manager runs there already.
class CWindowManager
{
public:
    // An empty text when a manager runs; otherwise why none does.
    std::string start()
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return "no X display";
        if (managerRuns(display)) {
            XCloseDisplay(display);
            return {};
        }
        char program[] = "openbox";
        char noSession[] = "--sm-disable";
        char* argv[] = {program, noSession, nullptr};
        if (const int error = ::posix_spawnp(&m_pid, program, nullptr, nullptr, argv, environ); error != 0) {
            m_pid = 0;
            XCloseDisplay(display);
            return std::string("openbox did not start (install it: scripts/setup.sh): ") + std::strerror(error);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!managerRuns(display) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool runs = managerRuns(display) && framesAWindow(display, until);
        XCloseDisplay(display);
        return runs ? std::string() : std::string("openbox started but does not manage the display");
    }
    // Whether this object started the manager, and so can make it pause.
    bool started() const { return m_pid > 0; }
    // The manager stopped, or going on again: a manager on a busy machine, which takes its time to frame a new window
    // and give it the keyboard.
    void pause(bool paused)
    {
        if (m_pid > 0)
            ::kill(m_pid, paused ? SIGSTOP : SIGCONT);
    }
    ~CWindowManager()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGCONT);
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

private:
    // Whether the manager frames and shows a window of the test's own before the time runs out. A manager names
    // itself before its start is done, and a window mapped in between may stand unmapped for good: the window the
    // test shows first would never come. The window is mapped again now and then until it shows.
    static bool framesAWindow(Display* display, std::chrono::steady_clock::time_point until)
    {
        const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
        bool shown = false;
        for (int round = 0; !shown && std::chrono::steady_clock::now() < until; ++round) {
            if (round % 25 == 0) {
                XUnmapWindow(display, probe);
                XMapWindow(display, probe);
            }
            XSync(display, False);
            XWindowAttributes attributes{};
            shown = XGetWindowAttributes(display, probe, &attributes) && attributes.map_state == IsViewable;
            if (!shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        XDestroyWindow(display, probe);
        XSync(display, False);
        return shown;
    }

    pid_t m_pid = 0;
};

} // namespace testsupport
