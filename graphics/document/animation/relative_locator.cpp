/*
 * Finds for the elements of a container which other element lies nearest to the left, right, above
 * and below, by comparing the centres of their bounding rectangles. The constructor does the whole
 * search, running through the container again for each element and direction, so its cost grows
 * with the square of the element count. The getters only look up the stored answers, which do not
 * follow elements that move afterwards.
 */
#include "graphics/document/animation/relative_locator.h"

#include <algorithm>
#include <cmath>

namespace graphics {

peru::P<CGraphicElementRelativeLocator>
CGraphicElementRelativeLocator::Create(const peru::P<CGraphicContainer>& container)
{
    return peru::adoptPtr(new CGraphicElementRelativeLocator(container));
}

CGraphicElementRelativeLocator::CGraphicElementRelativeLocator(const peru::P<CGraphicContainer>& container)
    : m_container(container)
{
    // Without a container the maps stay empty and the lookups return null.
    if (!m_container)
        return;
    for (int i = 0; i < m_container->GetCount(); ++i) {
        const peru::P<CGraphicElement> element = m_container->GetElement(i);
        m_keys.push_back(element);
        FindNearest(element, -1, 0, m_left);
        FindNearest(element, 1, 0, m_right);
        FindNearest(element, 0, -1, m_up);
        FindNearest(element, 0, 1, m_down);
    }
}

void CGraphicElementRelativeLocator::FindNearest(const peru::P<CGraphicElement>& element, double dx, double dy,
                                                 NeighbourMap& map)
{
    // Half the width of the cone searched around a direction. An offset of 30 across and 10 down
    // has a cosine of 0.949 with the horizontal, about 18 degrees, so it counts there, but not for
    // the vertical at about 72 degrees.
    constexpr double kQuarterPi = 0.7853981633974483;
    const CDoublePoint a = element->GetBoundingRect().getCenter();
    peru::P<CGraphicElement> best;
    // Also the reach of the search: a candidate at this distance or beyond is not taken.
    double bestDistance = 99999999;
    for (int i = 0; i < m_container->GetCount(); ++i) {
        const peru::P<CGraphicElement> candidate = m_container->GetElement(i);
        if (candidate == element)
            continue;
        const CDoublePoint b = candidate->GetBoundingRect().getCenter();
        const CDoubleSize v(b, a);
        const CDoubleSize u = v.normalized();
        // Rounding must not push the cosine past 1, where arccos has no value.
        const double angle = std::acos(std::clamp(u.width * dx + u.height * dy, -1.0, 1.0));
        const double distance = v.getLength();
        if (angle < kQuarterPi && distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    if (best)
        map[element.get()] = best;
}

peru::P<CGraphicElement> CGraphicElementRelativeLocator::lookUp(const NeighbourMap& map, const CGraphicElement* element)
{
    // The search stores only hits, so an element without a neighbour and an unknown element both
    // give null.
    const auto found = map.find(element);
    return found == map.end() ? peru::P<CGraphicElement>() : found->second;
}

peru::P<CGraphicElement> CGraphicElementRelativeLocator::GetLeftNeighbour(const CGraphicElement* element) const
{
    return lookUp(m_left, element);
}

peru::P<CGraphicElement> CGraphicElementRelativeLocator::GetRightNeighbour(const CGraphicElement* element) const
{
    return lookUp(m_right, element);
}

peru::P<CGraphicElement> CGraphicElementRelativeLocator::GetUpperNeighbour(const CGraphicElement* element) const
{
    return lookUp(m_up, element);
}

peru::P<CGraphicElement> CGraphicElementRelativeLocator::GetLowerNeighbour(const CGraphicElement* element) const
{
    return lookUp(m_down, element);
}

} // namespace graphics
