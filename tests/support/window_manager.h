#pragma once
// A real window manager, as a user's desktop has one: openbox on the X server of DISPLAY, started when no window
// manager runs there yet and ended after it. The manager's view of the program's windows is read from the root
// window's properties. The road test and the window benchmark run the program under it.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <wx/window.h>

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

// Whether the X server shows the top-level window. A window manager frames a new window at the screen's corner and
// moves it to its place before it maps the window and its frame: until then the toolkit has the window mapped, but
// its place on the screen is not yet the one it keeps. Asked on the toolkit's own connection.
inline bool viewableOnScreen(const wxWindow& window)
{
    using GetDefault = void* (*)();
    using GetXDisplay = Display* (*)(void*);
    static const auto display = reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    static const auto xDisplayOf = reinterpret_cast<GetXDisplay>(dlsym(RTLD_DEFAULT, "gdk_x11_display_get_xdisplay"));
    const unsigned long xWindow = xWindowOf(window);
    if (!display || !xDisplayOf || !display() || !xWindow)
        return false;
    XWindowAttributes attributes{};
    return XGetWindowAttributes(xDisplayOf(display()), xWindow, &attributes) != 0 && attributes.map_state == IsViewable;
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
        const bool runs = managerRuns(display);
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
    pid_t m_pid = 0;
};

} // namespace testsupport
