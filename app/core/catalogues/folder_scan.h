#pragma once
// Listing the program's data folders (themes, transition and filter descriptors, profiles) with their
// sub-folders. A link to a folder is followed, but every real folder is visited once, so links that
// lead back up or to the same folder twice neither make the scan go round nor list a file twice.
#include <wx/arrstr.h>
#include <wx/string.h>

namespace med {

// The files below `folder` whose names match `pattern` (empty: all), in the order found.
wxArrayString listFilesBelow(const wxString& folder, const wxString& pattern);

} // namespace med
