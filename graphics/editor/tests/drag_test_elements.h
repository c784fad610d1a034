#pragma once
// The elements the drag and snapping tests place: plain black boxes and guide lines.
#include <wx/brush.h>
#include <wx/pen.h>

#include "graphics/document/graphic_basic_elements.h"
#include "graphics/editor/guide_line.h"

namespace dragtest {

inline peru::P<graphics::CGraphicElement> box(double x, double y, double w, double h)
{
    return peru::adoptPtr<graphics::CGraphicElement>(
        new graphics::CGraphicRectangle(graphics::CDoubleRect(x, y, w, h), *wxBLACK_PEN, *wxBLACK_BRUSH));
}

// Orientation 0 a horizontal line, 1 a vertical one, at the position given.
inline peru::P<graphics::components::CGuideLine> guide(int orientation, double x, double y)
{
    peru::P<graphics::components::CGuideLine> line = graphics::components::CGuideLine::CreateGuideLine(orientation);
    line->SetPosition(x, y);
    return line;
}

} // namespace dragtest
