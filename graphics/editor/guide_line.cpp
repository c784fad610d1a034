/*
 * Builds, copies and paints the two kinds of guide line. Painting takes one coordinate of the
 * position through the view matrix and the other from the device rectangle, so a line follows the
 * view across its axis while its knob stays near the rectangle's edge. The state passed to Paint
 * chooses pen and brush and is not stored in the line.
 */
#include "graphics/editor/guide_line.h"

#include <wx/dc.h>

namespace graphics::components {

namespace {

template <class Line> peru::P<CGuideLine> cloneOf(const CGuideLine& line)
{
    // Position is the one thing to copy, as the class itself fixes the orientation; the copy can
    // then be moved without touching the source.
    peru::P<CGuideLine> copy = peru::adoptPtr<CGuideLine>(new Line);
    copy->SetPosition(line.GetPosition().x, line.GetPosition().y);
    return copy;
}

// Knob centre and the line's two ends, in window pixels, for either orientation.
void paintLine(CPaintContext& context, int state, const wxPoint& knob, const wxPoint& from, const wxPoint& to)
{
    wxDC& dc = *context.target;
    dc.SetPen(CGuideLine::GetPen(state, false));
    dc.SetBrush(CGuideLine::GetBrush(state));
    dc.DrawCircle(knob, 5);
    // The knob's outline is solid in every state; the dotted pen is for the line alone, and the
    // remove state ignores it.
    dc.SetPen(CGuideLine::GetPen(state, true));
    dc.DrawLine(from, to);
}

} // namespace

peru::P<CGuideLine> CGuideLine::CreateGuideLine(int orientation)
{
    switch (orientation) {
    // The class names run against the lines they draw: the vertical class draws at a fixed y, the
    // horizontal one at a fixed x.
    case 0:
        return peru::adoptPtr<CGuideLine>(new CGuideLineVertical);
    case 1:
        return peru::adoptPtr<CGuideLine>(new CGuideLineHorizontal);
    default:
        return nullptr;
    }
}

wxPen CGuideLine::GetPen(int state, bool dotted)
{
    switch (state) {
    case kStateNormal:
        return wxPen(wxColour(128, 128, 128), 1, dotted ? wxPENSTYLE_DOT : wxPENSTYLE_SOLID);
    case kStateRemove:
        return wxPen(wxColour(255, 0, 0), 2, wxPENSTYLE_SOLID);
    case kStatePlacing:
        return wxPen(wxColour(255, 0, 0), 1, dotted ? wxPENSTYLE_DOT : wxPENSTYLE_SOLID);
    default:
        return wxPen(wxColour(0, 0, 0), 1, wxPENSTYLE_SOLID);
    }
}

wxBrush CGuideLine::GetBrush(int state)
{
    switch (state) {
    case kStateNormal:
        return wxBrush(wxColour(180, 180, 180), wxBRUSHSTYLE_SOLID);
    case kStateRemove:
    case kStatePlacing:
        return wxBrush(wxColour(150, 0, 0), wxBRUSHSTYLE_SOLID);
    default:
        return wxBrush(wxColour(0, 0, 0), wxBRUSHSTYLE_SOLID);
    }
}

void CGuideLineVertical::Paint(CPaintContext& context, int state)
{
    const CDoubleRect& client = context.deviceRect;
    const int y = static_cast<int>(CMatrix::TransformPoint(context.matrix, GetPosition()).y);
    const int x = static_cast<int>(client.x);
    // The knob at 7 with radius 5 covers 2 to 12 pixels from the edge, so the line begins at 13,
    // just clear of it.
    paintLine(context, state, wxPoint(x + 7, y), wxPoint(x + 13, y), wxPoint(static_cast<int>(client.width), y));
}

peru::P<CGuideLine> CGuideLineVertical::Clone() const
{
    return cloneOf<CGuideLineVertical>(*this);
}

void CGuideLineHorizontal::Paint(CPaintContext& context, int state)
{
    const CDoubleRect& client = context.deviceRect;
    const int x = static_cast<int>(CMatrix::TransformPoint(context.matrix, GetPosition()).x);
    const int y = static_cast<int>(client.y);
    paintLine(context, state, wxPoint(x, y + 7), wxPoint(x, y + 13), wxPoint(x, static_cast<int>(client.height)));
}

peru::P<CGuideLine> CGuideLineHorizontal::Clone() const
{
    return cloneOf<CGuideLineHorizontal>(*this);
}

} // namespace graphics::components
