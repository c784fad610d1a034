/*
 * Draws a credits document to an image and sets such an image in an opaque frame. A caller can
 * rescale the picture between the two steps, as the frame takes it at whatever size it has.
 */
#include "app/production/credits_thumbnail.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/document/graphic_container.h"

namespace med {

wxImage renderCreditsDocument(graphics::CGraphicContainer* document, double aspect)
{
    // An aspect of 2 gives a page 50 units high, drawn at 512 x 256 pixels.
    const double height = 100.0 / aspect;
    const wxBitmap drawn = graphics::RenderRectToBitmap(graphics::CDoubleRect(0.0, 0.0, 100.0, height), document, 512.0,
                                                        512.0 / aspect, false, graphics::CDoublePoint(0, 0), 0);
    return drawn.ConvertToImage();
}

wxBitmap composeCreditsThumbnail(const wxImage& picture, int width, int height, int x, int y)
{
    wxBitmap frame(width, height, 24);
    {
        // The block ends the DC, which must let go of the bitmap before its pixels are read.
        wxMemoryDC dc(frame);
        dc.GradientFillLinear(wxRect(0, 0, width, height), wxColour(200, 200, 200), *wxWHITE, wxNORTH);
        dc.DrawBitmap(wxBitmap(picture, 32), x, y, true);
    }
    // The image list and the list's background must not show through anywhere.
    wxImage opaque = frame.ConvertToImage();
    if (!opaque.HasAlpha())
        opaque.InitAlpha();
    unsigned char* alpha = opaque.GetAlpha();
    std::fill(alpha, alpha + static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    return wxBitmap(opaque, 32);
}

} // namespace med
