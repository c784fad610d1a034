/*
 * Hit-tests, places and sizes controls drawn on a document's canvas. A plain control takes a
 * window point back into document coordinates, while a screen control works out its rectangle from
 * the context's visible area and tests the window point against that directly. UpdateSize picks a
 * DC, asks the virtual GetBestSize for a size and stores it through SetSize, which tells the
 * listeners.
 */
#include "graphics/document/graphic_control.h"

#include <wx/dcclient.h>
#include <wx/window.h>

#include "framework/core/error/error.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/paint_context.h"

namespace graphics::components {

bool CGraphicControl::HitTest(double x, double y, CPaintContext& context)
{
    const CDoublePoint p = CMatrix::TransformPoint(CMatrix::Inverse(context.matrix), CDoublePoint(x, y));
    return GetBoundingRect().containsPoint(p);
}

peru::P<CGraphicElement> CGraphicControl::Clone() const
{
    throw peru::CError("On-canvas controls cannot be copied", peru::String());
}

peru::P<CGraphicControl> AsGraphicControl(peru::IBase* object)
{
    return peru::P<CGraphicControl>(peru::checkedInterfaceCast<CGraphicControl>(object));
}

CDoubleRect CGraphicScreenControl::GetScreenRect(const CPaintContext& context) const
{
    const CDoubleRect& a = context.visibleRect;
    const CDoublePoint c = GetCenter();
    CDoubleRect r = CDoubleRect::fromCentre(c, GetSize());
    // From the right edge an offset inwards is negative: with a visible area 800 wide from 0, a
    // control 100 wide and c.x = -60, r.x is 800 - 60 - 50 = 690.
    if (m_alignment & kAlignRight)
        r.x = a.x + a.width + c.x - r.width / 2;
    else
        r.x += a.x;
    if (m_alignment & kAlignBottom)
        r.y = a.y + a.height + c.y - r.height / 2;
    else
        r.y += a.y;
    // The middle bits are tested last, so they win over an edge bit set for the same axis.
    if (m_alignment & kAlignCentreX)
        r.x = a.x + a.width / 2 - r.width / 2 + c.x;
    if (m_alignment & kAlignCentreY)
        r.y = a.y + a.height / 2 - r.height / 2 + c.y;
    return r;
}

bool CGraphicScreenControl::HitTest(double x, double y, CPaintContext& context)
{
    return GetScreenRect(context).contains(x, y);
}

CDoublePoint CGraphicScreenControl::GetBestSize(wxDC&)
{
    const CDoubleSize size = GetSize();
    return {size.width, size.height};
}

namespace {

// GTK can measure text on a window's client DC outside a paint event, but only once the window
// has its native drawing window.
bool isRealised(wxWindow* window)
{
#ifdef __WXGTK__
    return window && window->GTKGetDrawingWindow() != nullptr;
#else
    return window != nullptr;
#endif
}

} // namespace

void CGraphicScreenControl::UpdateSize(wxWindow* window, double width, double height)
{
    CDoublePoint best;
    if (isRealised(window)) {
        wxClientDC dc(window);
        best = GetBestSize(dc);
    } else {
        // Without a realised window a one-pixel bitmap is enough, as the DC serves only for
        // measuring.
        wxBitmap scratch = CreateWorkBitmap(1, 1);
        CEffectBitmapGCDC dc(scratch);
        best = GetBestSize(dc);
    }
    if (width > 0)
        best.x = width;
    if (height > 0)
        best.y = height;
    SetSize(best.x, best.y);
}

} // namespace graphics::components
