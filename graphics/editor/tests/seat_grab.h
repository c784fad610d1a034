#pragma once
// A grab of the pointer or keyboard for one window, asked of the toolkit's own GDK (no development
// headers here). Without a window manager, windows of other programs on the display may take the input.
#include <dlfcn.h>

#include <wx/window.h>

#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

class CSeatGrab
{
public:
    enum { Pointer = 1 << 0, Keyboard = 1 << 3 };

    CSeatGrab(wxWindow* window, int capability)
    {
        using GetDefault = void* (*)();
        using GetSeat = void* (*)(void*);
        using GetWindow = void* (*)(void*);
        using Grab = int (*)(void*, void*, int, int, void*, void*, void*, void*);
        const auto getDefault = reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
        const auto getSeat = reinterpret_cast<GetSeat>(dlsym(RTLD_DEFAULT, "gdk_display_get_default_seat"));
        const auto getWindow = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        const auto grab = reinterpret_cast<Grab>(dlsym(RTLD_DEFAULT, "gdk_seat_grab"));
        m_ungrab = reinterpret_cast<Ungrab>(dlsym(RTLD_DEFAULT, "gdk_seat_ungrab"));
        if (!getDefault || !getSeat || !getWindow || !grab || !m_ungrab)
            return;
        m_seat = getSeat(getDefault());
        // Under a window manager a window shown a moment ago may not be on the screen yet: nothing can be grabbed
        // for it until it is.
        if (wxWindow* top = wxGetTopLevelParent(window))
            testsupport::yieldAndPumpUntil(
                [top] { return testsupport::mappedWithItsChildren(*top) && testsupport::viewableOnServer(*top); }, 500);
        m_grabbed =
            grab(m_seat, getWindow(window->GetHandle()), capability, 0, nullptr, nullptr, nullptr, nullptr) == 0;
    }
    ~CSeatGrab()
    {
        if (m_grabbed)
            m_ungrab(m_seat);
    }
    CSeatGrab(const CSeatGrab&) = delete;
    CSeatGrab& operator=(const CSeatGrab&) = delete;
    bool IsGrabbed() const { return m_grabbed; }

private:
    using Ungrab = void (*)(void*);
    Ungrab m_ungrab = nullptr;
    void* m_seat = nullptr;
    bool m_grabbed = false;
};
