/*
 * Asks GTK and GDK about windows through functions looked up by name at run time, so a missing
 * symbol becomes a fallback answer instead of a link error. The wait for a window's final place
 * builds on the mapped check, polling it between rounds of event handling, while the cancelling of
 * modal boxes stands apart.
 */
#include "framework/platform/toolkit/window_state.h"

#include <dlfcn.h>

#include <vector>

#include <glib.h>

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
    // Null until the widget is realized, which counts as not mapped.
    void* shown = getWindow(window.GetHandle());
    constexpr int kWithdrawn = 1;
    return shown && (getState(shown) & kWithdrawn) == 0;
}

bool cancelToolkitDialogs()
{
    using ListToplevels = GList* (*)();
    using TypeOf = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    using Flag = int (*)(void*);
    using Respond = void (*)(void*, int);
    static const auto list = reinterpret_cast<ListToplevels>(::dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    static const auto dialogType = reinterpret_cast<TypeOf>(::dlsym(RTLD_DEFAULT, "gtk_dialog_get_type"));
    static const auto isA = reinterpret_cast<IsA>(::dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    static const auto modal = reinterpret_cast<Flag>(::dlsym(RTLD_DEFAULT, "gtk_window_get_modal"));
    static const auto visible = reinterpret_cast<Flag>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_visible"));
    static const auto respond = reinterpret_cast<Respond>(::dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    if (!list || !dialogType || !isA || !modal || !visible || !respond)
        return false;
    constexpr int kResponseCancel = -6;
    GList* windows = list();
    std::vector<void*> running;
    for (GList* item = windows; item; item = item->next)
        if (isA(item->data, dialogType()) && modal(item->data) && visible(item->data))
            running.push_back(item->data);
    // Frees the list's cells only; the windows stay the toolkit's.
    g_list_free(windows);
    for (void* dialog : running)
        respond(dialog, kResponseCancel);
    // True tells that boxes were found and answered, not that their loops have returned.
    return !running.empty();
}

void waitUntilPlaced(const wxWindow& window)
{
    constexpr int kRounds = 150;
    constexpr int kSteadyRounds = 8;
    wxRect last;
    int steady = 0;
    for (int round = 0; round < kRounds && steady < kSteadyRounds; ++round) {
        // The news of mapping and moving arrives as events, so without this the state would not
        // change between rounds; true makes a nested call return quietly.
        if (wxTheApp)
            wxTheApp->Yield(true);
        const wxRect place = window.GetScreenRect();
        // A move, a resize or an unmapped round starts the count again. A still window whose first
        // place differs from the empty rectangle scores 0, then 1 to 8, leaving after nine rounds
        // and eight sleeps, about 80 ms.
        steady = isWindowMapped(window) && place == last ? steady + 1 : 0;
        last = place;
        if (steady < kSteadyRounds)
            wxMilliSleep(10);
    }
}

} // namespace peru::win32
