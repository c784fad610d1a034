#pragma once
// What the window manager is told about a top-level window: the window it is transient for and whether it is a
// dialog. Asked of the toolkit's own GTK (no development headers here).
#include <dlfcn.h>

#include <wx/toplevel.h>

namespace testsupport {

// The toolkit's top-level window the window is transient for, null when none (or not one of the toolkit's).
inline wxTopLevelWindow* transientParentOf(const wxTopLevelWindow& window)
{
    using GetTransient = void* (*)(void*);
    const auto getTransient = reinterpret_cast<GetTransient>(dlsym(RTLD_DEFAULT, "gtk_window_get_transient_for"));
    if (!getTransient || !window.GetHandle())
        return nullptr;
    void* parent = getTransient(window.GetHandle());
    if (!parent)
        return nullptr;
    for (wxWindow* candidate : wxTopLevelWindows)
        if (candidate->GetHandle() == parent)
            return dynamic_cast<wxTopLevelWindow*>(candidate);
    return nullptr;
}

// Whether the window is announced as a dialog (GDK_WINDOW_TYPE_HINT_DIALOG) rather than a normal window.
inline bool announcedAsDialog(const wxTopLevelWindow& window)
{
    using GetHint = int (*)(void*);
    const auto getHint = reinterpret_cast<GetHint>(dlsym(RTLD_DEFAULT, "gtk_window_get_type_hint"));
    constexpr int kDialogHint = 1;
    return getHint && window.GetHandle() && getHint(window.GetHandle()) == kDialogHint;
}

} // namespace testsupport
