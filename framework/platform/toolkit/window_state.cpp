#include "framework/platform/toolkit/window_state.h"

#include <dlfcn.h>

#include <wx/app.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace peru::win32 {

bool isWindowMapped(const wxWindow& window)
{
    // Asked of the toolkit's own GDK, which the program does not link by name.
    using GetWindow = void* (*)(void*);
    using GetState = int (*)(void*);
    static const auto getWindow = reinterpret_cast<GetWindow>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto getState = reinterpret_cast<GetState>(::dlsym(RTLD_DEFAULT, "gdk_window_get_state"));
    if (!getWindow || !getState || !window.GetHandle())
        return true;
    void* shown = getWindow(window.GetHandle());
    constexpr int kWithdrawn = 1;
    return shown && (getState(shown) & kWithdrawn) == 0;
}

void waitUntilPlaced(const wxWindow& window)
{
    constexpr int kRounds = 150;
    constexpr int kSteadyRounds = 8;
    wxRect last;
    int steady = 0;
    for (int round = 0; round < kRounds && steady < kSteadyRounds; ++round) {
        if (wxTheApp)
            wxTheApp->Yield(true);
        const wxRect place = window.GetScreenRect();
        steady = isWindowMapped(window) && place == last ? steady + 1 : 0;
        last = place;
        if (steady < kSteadyRounds)
            wxMilliSleep(10);
    }
}

} // namespace peru::win32
