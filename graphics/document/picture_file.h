#pragma once
// Picture files a user picks in the editors, read through the toolkit and held to the pixel budget
// (pixel_budget.h) before anything is decoded: the size comes from the file's header (a GIF's from its blocks).
#include <wx/string.h>

class wxImage;

namespace graphics {

// A larger JPEG is decoded at the 1/2, 1/4 or 1/8 scale that brings it within the budget. Any other picture beyond
// it, a file of a kind whose size cannot be read first, and a damaged file give false and leave the image as it was.
bool LoadPictureFile(const wxString& path, wxImage& image);

// The picture of the file fitted into side x side, for a file chooser's preview: read as LoadPictureFile reads it,
// but a JPEG is decoded at the smallest of the 1/2, 1/4 or 1/8 scales that still fills the side. False, and the
// image as it was, for any file LoadPictureFile refuses.
bool LoadPicturePreview(const wxString& path, int side, wxImage& image);

} // namespace graphics
