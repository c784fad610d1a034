#include "framework/core/toolkit/screen_fit.h"

#include <algorithm>
#include <dlfcn.h>

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/window.h>

namespace peru {

namespace {

wxRect areaOfDisplay(int index)
{
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

// The window manager's frame around a top-level window that is on the screen, and the window's inside, as the X
// server has them (through GDK itself: no GTK development headers are installed); false while it is not on the screen.
bool drawnPlaceOf(const wxWindow& window, wxRect& frame, wxSize& inside)
{
    struct Rectangle
    {
        int x, y, width, height;
    };
    using GetWindow = void* (*)(void*);
    using Ask = int (*)(void*);
    using Extents = void (*)(void*, Rectangle*);
    static const auto native = reinterpret_cast<GetWindow>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto viewable = reinterpret_cast<Ask>(::dlsym(RTLD_DEFAULT, "gdk_window_is_viewable"));
    static const auto width = reinterpret_cast<Ask>(::dlsym(RTLD_DEFAULT, "gdk_window_get_width"));
    static const auto height = reinterpret_cast<Ask>(::dlsym(RTLD_DEFAULT, "gdk_window_get_height"));
    static const auto extents = reinterpret_cast<Extents>(::dlsym(RTLD_DEFAULT, "gdk_window_get_frame_extents"));
    if (!native || !viewable || !width || !height || !extents || !window.GetHandle())
        return false;
    void* shown = native(window.GetHandle());
    if (!shown || !viewable(shown))
        return false;
    Rectangle drawn{};
    extents(shown, &drawn);
    frame = wxRect(drawn.x, drawn.y, drawn.width, drawn.height);
    inside = wxSize(width(shown), height(shown));
    return !frame.IsEmpty();
}

} // namespace

wxRect displayAreaAt(const wxPoint& point)
{
    return areaOfDisplay(wxDisplay::GetFromPoint(point));
}

wxRect displayAreaOf(const wxWindow& window)
{
    return areaOfDisplay(wxDisplay::GetFromWindow(&window));
}

wxSize fitSizeInto(const wxSize& size, const wxRect& area)
{
    return wxSize(std::clamp(size.x, 1, std::max(area.width, 1)), std::clamp(size.y, 1, std::max(area.height, 1)));
}

wxRect fitRectInto(const wxRect& rect, const wxRect& area)
{
    const wxSize size = fitSizeInto(rect.GetSize(), area);
    // In 64 bits: a stored position near the end of the int range plus a width passes it.
    auto place = [](int at, int length, int start, int room) {
        const long long end = static_cast<long long>(start) + room - length;
        return static_cast<int>(std::clamp<long long>(at, start, std::max<long long>(end, start)));
    };
    return wxRect(place(rect.x, size.x, area.x, area.width), place(rect.y, size.y, area.y, area.height), size.x,
                  size.y);
}

void centreOnOwner(wxWindow& window, const wxWindow* named)
{
    const wxWindow* around = named ? named : window.GetParent();
    const wxWindow* owner = around ? wxGetTopLevelParent(const_cast<wxWindow*>(around)) : nullptr;
    if (!owner || owner == &window) {
        window.Centre(wxBOTH | wxCENTRE_ON_SCREEN);
        return;
    }
    // The owner where it was last put and at the size last given, its frame counted: a move or size it asked for may
    // not have reached the X server yet.
    const wxRect frame = owner->GetRect();
    wxSize size = window.GetSize();
    wxRect drawn;
    wxSize inside;
    // Before a window of its kind was framed the toolkit counts no frame around it: the owner's, as the X server has
    // it, stands in. A window without a title bar is not framed.
    if (size == window.GetClientSize() && window.HasFlag(wxCAPTION) && drawnPlaceOf(*owner, drawn, inside))
        size += drawn.GetSize() - inside;
    const wxPoint centred(frame.x + (frame.width - size.x) / 2, frame.y + (frame.height - size.y) / 2);
    window.Move(fitRectInto(wxRect(centred, size), displayAreaOf(*owner)).GetPosition());
}

void makeWindowAtItsPlace(wxWindow& window)
{
    // Through GTK itself: no GTK development headers are installed.
    using Is = int (*)(void*);
    using Make = void (*)(void*);
    static const auto realized = reinterpret_cast<Is>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_realized"));
    static const auto realize = reinterpret_cast<Make>(::dlsym(RTLD_DEFAULT, "gtk_widget_realize"));
    if (realized && realize && window.GetHandle() && !realized(window.GetHandle()))
        realize(window.GetHandle());
}

void keepContentWhole(wxWindow& window)
{
    const auto grow = [&window] {
        wxSizer* sizer = window.GetSizer();
        if (!sizer)
            return;
        const wxSize have = window.GetClientSize();
        wxSize want = have;
        want.IncTo(sizer->GetMinSize());
        if (want == have)
            return;
        const wxSize room = displayAreaOf(window).GetSize() - (window.GetSize() - have);
        want.DecTo(wxSize(std::max(room.x, have.x), std::max(room.y, have.y)));
        if (want != have)
            window.SetClientSize(want);
    };
    window.Bind(wxEVT_SIZE, [grow](wxSizeEvent& event) {
        event.Skip();
        grow();
    });
    grow();
}

} // namespace peru
