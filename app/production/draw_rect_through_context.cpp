/*
 * Turns two corners, given in whatever order, into one rectangle for the graphics context; the
 * device context version looks up its effect context and hands over to the other.
 */
#include "app/production/draw_rect_through_context.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/graphics.h>

#include "graphics/document/effect_dc.h"

namespace med {

void drawRectThroughContext(graphics::TEffectGraphicsContext& context, int x1, int y1, int x2, int y2)
{
    const double left = std::min(x1, x2);
    const double top = std::min(y1, y2);
    // Widened to double before subtracting, so far-apart ints can't overflow; corners (30, 10) and
    // (10, 40) give 20 by 30 at (10, 10).
    const double width = std::abs(static_cast<double>(x2) - x1);
    const double height = std::abs(static_cast<double>(y2) - y1);
    if (width <= 1e-4 || height <= 1e-4)
        return;
    if (wxGraphicsContext* target = context.GetContext())
        target->DrawRectangle(left, top, width, height);
}

void drawRectThroughContext(wxDC& dc, const wxPoint& first, const wxPoint& second)
{
    if (const peru::P<graphics::TEffectGraphicsContext> context = graphics::GetEffectGraphicsContext(&dc))
        drawRectThroughContext(*context, first.x, first.y, second.x, second.y);
}

} // namespace med
