#pragma once
// What an element's Paint receives: the target, the document-to-device matrix, the areas, the
// paint mode and the smallest repaint request of the pass.
#include <cstdint>

#include "graphics/document/geometry.h"
#include "graphics/document/matrix.h"

class wxDC;

namespace graphics {

class TEffectGraphicsContext;

class CPaintContext
{
public:
    CPaintContext(wxDC* dc, const void* owner) : target(dc), owner(owner) {}

    // The same context for another DC and owner.
    CPaintContext CloneFor(wxDC* dc, const void* newOwner) const
    {
        CPaintContext copy = *this;
        copy.target = dc;
        copy.owner = newOwner;
        return copy;
    }
    // The smallest request of a pass wins; 0 means none.
    void RequestRepaint(std::int32_t milliseconds)
    {
        if (repaintAfter == 0 || milliseconds < repaintAfter)
            repaintAfter = milliseconds;
    }

    wxDC* target;
    CMatrix matrix;
    CDoubleRect deviceRect;
    CDoubleRect visibleRect;
    CDoubleRect contentRect;
    std::uint8_t quality = 0;
    std::int32_t paintMode = 0;
    const void* owner;
    std::int32_t unitMode = 0;
    double zoom = 1.0;
    std::int32_t repaintAfter = 0;
    TEffectGraphicsContext* graphicsContext = nullptr;
};

} // namespace graphics
