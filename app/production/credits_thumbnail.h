#pragma once
// The framed previews of the credits lists: a rendered document on a light gradient, fully opaque.
#include <wx/bitmap.h>

namespace graphics {
class CGraphicContainer;
}

namespace med {

// The credits document (100 units wide, 100 / aspect high) rendered at 512 x 512 / aspect pixels.
wxImage renderCreditsDocument(graphics::CGraphicContainer* document, double aspect);
// A width x height bitmap: a gradient from grey (200, 200, 200) at the bottom to white at the top,
// the picture drawn over it at (x, y) through its transparency, every pixel then made opaque.
wxBitmap composeCreditsThumbnail(const wxImage& picture, int width, int height, int x, int y);

} // namespace med
