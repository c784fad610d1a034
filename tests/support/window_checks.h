#pragma once
// What window tests do over and over: let the toolkit handle what they sent, paint plain pictures and read back
// what was painted.
// Header only: the toolkit comes with the test program that includes it.
#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

namespace testsupport {

// Dispatches pending events and runs idle handlers until the toolkit has nothing left to do, at most 20 rounds:
// what was sent is handled, deferred deletions included.
inline void flushEvents()
{
    for (int round = 0; round < 20; ++round) {
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessPendingEvents();
        if (!wxTheApp->ProcessIdle())
            break;
    }
}

// Dispatches the display's events, waiting up to 10 ms for each, until `done` holds or the rounds run out; whether
// it holds. No idle processing, so that nothing pending deletion goes while a caller still uses it.
inline bool pumpUntil(const std::function<bool()>& done, int rounds = 300)
{
    static wxGUIEventLoop pump;
    for (int round = 0; round < rounds && !done(); ++round)
        pump.DispatchTimeout(10);
    return done();
}

// As pumpUntil, with the pending events and idle handlers run (wxYield) before each wait.
inline bool yieldAndPumpUntil(const std::function<bool()>& done, int rounds = 300)
{
    static wxGUIEventLoop pump;
    for (int round = 0; round < rounds && !done(); ++round) {
        wxYield();
        pump.DispatchTimeout(10);
    }
    return done();
}

// As yieldAndPumpUntil, for up to `within` however many events come meanwhile: on a busy display events end each
// round early, and rounds alone may run out long before what is awaited can come.
inline bool yieldAndPumpFor(const std::function<bool()>& done, std::chrono::milliseconds within)
{
    static wxGUIEventLoop pump;
    const auto end = std::chrono::steady_clock::now() + within;
    while (!done() && std::chrono::steady_clock::now() < end) {
        wxYield();
        pump.DispatchTimeout(10);
    }
    return done();
}

// Whether the toolkit has the window mapped on the screen. A window manager maps a new top-level window only once it
// has framed and placed it, a moment after it was shown: until then the window has no place on the screen, takes no
// pointer and cannot hold the mouse.
inline bool mappedOnScreen(const wxWindow& window)
{
    using Test = int (*)(void*);
    static const auto mapped = reinterpret_cast<Test>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    return mapped && window.GetHandle() && mapped(window.GetHandle()) != 0;
}

// Whether the window and every shown window inside it are mapped: the toolkit shows the children of a window made
// while it was hidden only at idle time after it is on the screen.
inline bool mappedWithItsChildren(const wxWindow& window)
{
    if (!mappedOnScreen(window))
        return false;
    for (const wxWindow* child : window.GetChildren())
        if (child->IsShown() && !child->IsTopLevel() && !mappedWithItsChildren(*child))
            return false;
    return true;
}

// Whether a window manager runs on the display, as the toolkit knows it.
inline bool windowManagerRuns()
{
    using GetDefault = void* (*)();
    using GetScreen = void* (*)(void*);
    using GetName = const char* (*)(void*);
    static const auto display = reinterpret_cast<GetDefault>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    static const auto screenOf = reinterpret_cast<GetScreen>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default_screen"));
    static const auto name = reinterpret_cast<GetName>(::dlsym(RTLD_DEFAULT, "gdk_x11_screen_get_window_manager_name"));
    void* screen = display && screenOf && display() ? screenOf(display()) : nullptr;
    const char* manager = screen && name ? name(screen) : nullptr;
    return manager && std::string(manager) != "unknown";
}

// Lets the toolkit work until the shown top-level window and what it shows are on the screen where they stay: mapped,
// no longer moved or resized and, with a window manager and unless told otherwise, made active by it; whether they
// are. A window that is not made active may still be waiting for the manager (see viewableOnServer).
inline bool settledOnScreen(wxTopLevelWindow& window, bool mustBeActive = true)
{
    const bool manager = windowManagerRuns();
    wxRect last(-100000, -100000, 0, 0);
    int steady = 0;
    return yieldAndPumpUntil(
        [&] {
            if (!mappedWithItsChildren(window) || (manager && mustBeActive && !window.IsActive()))
                return false;
            const wxRect place(window.ClientToScreen(wxPoint()), window.GetSize());
            steady = place == last ? steady + 1 : 0;
            last = place;
            return steady >= 5;
        },
        1000);
}

// Shows the top-level window and lets the toolkit work until it is on the screen where it stays (settledOnScreen).
inline bool showOnScreen(wxTopLevelWindow& window)
{
    window.Show();
    return settledOnScreen(window);
}

// Makes the display's keyboard reach the top-level window before a test types on it; whether the window is then the
// active one. A window manager gives the keys to the window it made active, so the window is raised. Without one the
// X server gives them to the window under the pointer, wherever an earlier test left it, so the pointer moves into
// the window.
inline bool keyboardTo(wxTopLevelWindow& window)
{
    if (windowManagerRuns()) {
        window.Raise();
    } else {
        const wxRect place = window.GetScreenRect();
        if (!place.Contains(wxGetMousePosition()))
            wxUIActionSimulator().MouseMove(place.GetPosition() + place.GetSize() / 2);
        // A focus an earlier window of the process took for itself outlives the pointer's move: the window then
        // takes the focus for itself too.
        if (!yieldAndPumpFor([&window] { return window.IsActive(); }, std::chrono::seconds(1)))
            window.Raise();
    }
    return yieldAndPumpUntil([&window] { return window.IsActive(); });
}

// The colour of one pixel of a picture, without its alpha.
inline wxColour pixelAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// A picture of one colour in the display's depth.
inline wxBitmap solidBitmap(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    return wxBitmap(image);
}

} // namespace testsupport
