#pragma once
// The dialogs' sizes were chosen for smaller controls than GTK draws: a dialog keeps its size where its content
// fits and grows just enough where it does not.
#include <algorithm>

#include <wx/sizer.h>
#include <wx/toplevel.h>

namespace graphics::components {

inline void GrowToFitContent(wxTopLevelWindow& window)
{
    wxSizer* sizer = window.GetSizer();
    if (!sizer)
        return;
    const wxSize needed = sizer->ComputeFittingWindowSize(&window);
    const wxSize size = window.GetSize();
    const wxSize grown(std::max(size.x, needed.x), std::max(size.y, needed.y));
    if (grown != size)
        window.SetSize(grown);
    window.Layout();
}

} // namespace graphics::components
