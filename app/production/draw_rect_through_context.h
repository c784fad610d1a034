#pragma once
// Filled rectangles through the anti-aliased graphics context of an effect device context, for
// overlays that shade parts of a picture.
#include <wx/gdicmn.h>

class wxDC;

namespace graphics {
class TEffectGraphicsContext;
}

namespace med {

// Fills the rectangle spanned by the two corners with the context's current brush and pen. A
// rectangle whose width or height is within 1e-4 of zero is not drawn.
void drawRectThroughContext(graphics::TEffectGraphicsContext& context, int x1, int y1, int x2, int y2);
// The same through the graphics context of the device context; nothing when it has none.
void drawRectThroughContext(wxDC& dc, const wxPoint& first, const wxPoint& second);

} // namespace med
