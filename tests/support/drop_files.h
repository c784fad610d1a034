#pragma once
// A files drop as the toolkit delivers it, for window tests. Header only: the toolkit comes with the test program
// that includes it.
#include <cstddef>

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/gdicmn.h>

namespace testsupport {

// The event owns the name array it is given, as the toolkit's own drop events do; `at` is in the receiving
// window's client coordinates.
inline wxDropFilesEvent dropFilesEvent(const wxArrayString& paths, const wxPoint& at)
{
    auto* names = new wxString[paths.size()];
    for (std::size_t i = 0; i < paths.size(); ++i)
        names[i] = paths[i];
    wxDropFilesEvent drop(wxEVT_DROP_FILES, static_cast<int>(paths.size()), names);
    drop.m_pos = at;
    return drop;
}

} // namespace testsupport
