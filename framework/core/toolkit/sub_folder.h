#pragma once
// A folder inside another, as the program forms its data folders.
#include <wx/filename.h>
#include <wx/string.h>

namespace med {

// The folder `name` inside the folder part of `folder` (a file name in `folder` is left out).
wxFileName subFolder(const wxFileName& folder, const wxString& name);

} // namespace med
