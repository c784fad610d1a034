/*
 * Answers the questions of hit testing and layout with the rectangle, vector and matrix types,
 * keeping no state between calls.
 */
#include "graphics/document/geometry_helpers.h"

#include <algorithm>
#include <cmath>

#include "graphics/document/matrix.h"

namespace graphics {

bool IsNearZero(double x, double tolerance)
{
    return std::fabs(x) < tolerance;
}

CDoubleSize FitSizeInto(const CDoubleSize& size, const CDoubleSize& box)
{
    const double factor = std::min(box.height / size.height, box.width / size.width);
    return {size.width * factor, size.height * factor};
}

bool RectsIntersect(const CDoubleRect& a, const CDoubleRect& b)
{
    return a.intersects(b);
}

bool PointNearRect(const CDoubleRect& rect, const CDoublePoint& point, double tolerance)
{
    const CDoubleRect grown(rect.x - tolerance / 2, rect.y - tolerance / 2, rect.width + tolerance,
                            rect.height + tolerance);
    return grown.containsPoint(point);
}

bool CirclesOverlap(const CDoublePoint& centreA, double diameterA, const CDoublePoint& centreB, double diameterB)
{
    // Measures between centres against the sum of the radii; circles that just touch do not
    // overlap.
    return CDoubleSize(centreA, centreB).getLength() < diameterA / 2 + diameterB / 2;
}

bool PointInRotatedRect(const CDoubleRect& rect, double degrees, const CDoublePoint& point)
{
    const CDoublePoint centre = rect.getCenter();
    CMatrixStack stack;
    stack.PushMultiply(CMatrix::FromTranslation(centre));
    // The negative angle undoes the rectangle's rotation, so the plain unrotated test can follow.
    // With a 100 x 20 rectangle centred on the origin and turned 90 degrees, the point (0, 40)
    // lands on the long axis, 40 from the centre, and is inside.
    stack.PushMultiply(CMatrix::Rotate(-DegToRad(degrees)));
    stack.PushMultiply(CMatrix::FromTranslation(-centre));
    return rect.containsPoint(CMatrix::TransformPoint(stack.current, point));
}

} // namespace graphics
