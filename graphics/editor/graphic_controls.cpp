/*
 * Searches a container's elements for the control under a point and builds the click area from a
 * document rectangle. The search runs from the last element back to the first and returns the
 * first control that is visible, shares a mask bit and is hit.
 */
#include "graphics/editor/graphic_controls.h"

namespace graphics::components {

peru::P<CGraphicControls> CGraphicControls::Create()
{
    return peru::adoptPtr(new CGraphicControls());
}

peru::P<CGraphicControl> CGraphicControls::GetControl(int index) const
{
    return AsGraphicControl(GetElement(index).get());
}

peru::P<CGraphicControl> CGraphicControls::ControlAt(double x, double y, CPaintContext& context,
                                                     std::uint32_t mask) const
{
    for (int i = GetCount() - 1; i >= 0; --i) {
        // A non-control reached here raises instead of being skipped, so this container may hold
        // controls alone.
        const peru::P<CGraphicControl> control = GetControl(i);
        if (control->IsVisible() && (control->GetFlags() & mask) != 0 && control->HitTest(x, y, context))
            return control;
    }
    return {};
}

peru::P<CGraphicHotspot> CGraphicHotspot::Create(const CDoubleRect& rect)
{
    return peru::adoptPtr(new CGraphicHotspot(rect));
}

CGraphicHotspot::CGraphicHotspot(const CDoubleRect& rect)
{
    // Added to the new control's 0x1, giving 0x92: found through 0x10, not as an element.
    SetFlags(GetFlags() + 0x91);
    SetSize(rect.width, rect.height);
    SetCenter(rect.getCenter());
}

} // namespace graphics::components
