#pragma once
// The editor's own on-canvas controls: the container of its handles, hit-tested in window
// coordinates, and the invisible click area.
#include <cstdint>

#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_control.h"

namespace graphics::components {

class CGraphicControls : public CGraphicContainer
{
public:
    static peru::P<CGraphicControls> Create();

    // An element that is no control raises peru::CCastError.
    peru::P<CGraphicControl> GetControl(int index) const;
    // The topmost visible control under the window point whose flags share a bit with the mask.
    peru::P<CGraphicControl> ControlAt(double x, double y, CPaintContext& context, std::uint32_t mask) const;

protected:
    CGraphicControls() = default;
};

// A clickable rectangle of the document that paints nothing.
class CGraphicHotspot : public CGraphicControl
{
public:
    static peru::P<CGraphicHotspot> Create(const CDoubleRect& rect);

    int GetControlKind() const override { return 2; }
    void Paint(CPaintContext&) override {}

protected:
    explicit CGraphicHotspot(const CDoubleRect& rect);
};

} // namespace graphics::components
