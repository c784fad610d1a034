#pragma once
// Angle conversions and the geometric tests of hit testing and layout.
#include "graphics/document/geometry.h"

namespace graphics {

inline double DegToRad(double degrees)
{
    return degrees * 0.017453292519943295;
}
inline double RadToDeg(double radians)
{
    return radians * 57.29577951308232;
}
bool IsNearZero(double x, double tolerance);
// One factor, the smaller ratio: the result may be larger than the size.
CDoubleSize FitSizeInto(const CDoubleSize& size, const CDoubleSize& box);
bool RectsIntersect(const CDoubleRect& a, const CDoubleRect& b);
// The rectangle grown by half the tolerance on every side contains the point.
bool PointNearRect(const CDoubleRect& rect, const CDoublePoint& point, double tolerance);
bool CirclesOverlap(const CDoublePoint& centreA, double diameterA, const CDoublePoint& centreB, double diameterB);
// The point turned back about the rectangle's centre, then tested against the rectangle.
bool PointInRotatedRect(const CDoubleRect& rect, double degrees, const CDoublePoint& point);

} // namespace graphics
