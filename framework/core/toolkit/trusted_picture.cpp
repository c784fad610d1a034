/*
 * Loads into a local image first, with the toolkit's log silenced, so a failed load leaves the
 * caller's image untouched.
 */
#include "framework/core/toolkit/trusted_picture.h"

#include <wx/log.h>

namespace wxutil {

bool LoadTrustedPicture(const wxString& path, wxImage& image, wxBitmapType type, int index)
{
    wxLogNull quiet;
    wxImage loaded;
    if (!loaded.LoadFile(path, type, index) || !loaded.IsOk())
        return false;
    image = loaded;
    return true;
}

} // namespace wxutil
