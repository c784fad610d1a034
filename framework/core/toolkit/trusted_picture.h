#pragma once
// Pictures that come with the program or the system (skins, art drawn at build time, the pictures of descriptors,
// icon themes) are trusted and read whole by the toolkit, here. Every picture from outside the program goes through
// the budgeted loader (graphics/document/picture_file.h) instead; the build's source check allows no other picture
// decoding.
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

namespace wxutil {

// False, and nothing shown, for a file that is missing or no picture; `index` picks a picture of a file that holds
// several (-1: the toolkit's choice).
bool LoadTrustedPicture(const wxString& path, wxImage& image, wxBitmapType type = wxBITMAP_TYPE_ANY, int index = -1);

} // namespace wxutil
