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
