#pragma once
// The nearest neighbour of every element of a container to the left, right, top and bottom,
// found once (arrow-key navigation between the buttons of a page). A changed container needs a
// new locator.
#include <map>

#include "framework/core/object/object.h"
#include "graphics/document/graphic_container.h"

namespace graphics {

class CGraphicElementRelativeLocator : public peru::CObject
{
public:
    static peru::P<CGraphicElementRelativeLocator> Create(const peru::P<CGraphicContainer>& container);

    // Null when there is none in that direction.
    peru::P<CGraphicElement> GetLeftNeighbour(const CGraphicElement* element) const;
    peru::P<CGraphicElement> GetRightNeighbour(const CGraphicElement* element) const;
    peru::P<CGraphicElement> GetUpperNeighbour(const CGraphicElement* element) const;
    peru::P<CGraphicElement> GetLowerNeighbour(const CGraphicElement* element) const;

protected:
    explicit CGraphicElementRelativeLocator(const peru::P<CGraphicContainer>& container);

private:
    using NeighbourMap = std::map<const CGraphicElement*, peru::P<CGraphicElement>>;

    // The nearest element whose centre lies strictly within 45 degrees of the direction; the
    // earlier one in z-order wins a tie.
    void FindNearest(const peru::P<CGraphicElement>& element, double dx, double dy, NeighbourMap& map);
    static peru::P<CGraphicElement> lookUp(const NeighbourMap& map, const CGraphicElement* element);

    peru::P<CGraphicContainer> m_container;
    // Held so that a key is never the address of a later element after the container changed.
    std::vector<peru::P<CGraphicElement>> m_keys;
    NeighbourMap m_left;
    NeighbourMap m_right;
    NeighbourMap m_up;
    NeighbourMap m_down;
};

} // namespace graphics
