/*
 * Does the arithmetic under document layout and drawing: scaling sizes, testing and joining
 * rectangles, filling element outlines and resolving nine-slice margins. Rectangles are held as a
 * corner plus an extent, so results found as two corners are turned back into extents. An outline
 * is filled from a rectangle, changed point by point, then reduced to its bounds or to a closed
 * polygon. No state is shared, and extents are not checked for sign.
 */
#include "graphics/document/geometry.h"

#include <algorithm>
#include <cmath>

namespace graphics {

CDoublePoint CDoublePoint::floor() const
{
    return {std::floor(x), std::floor(y)};
}

CDoublePoint CDoublePoint::componentMin(CDoublePoint a, CDoublePoint b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y)};
}

CDoublePoint CDoublePoint::componentMax(CDoublePoint a, CDoublePoint b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y)};
}

double CDoubleSize::getLength() const
{
    return std::sqrt(width * width + height * height);
}

bool CDoubleSize::isNearlyEqual(const CDoubleSize& o) const
{
    return std::fabs(width - o.width) < 0.001 && std::fabs(height - o.height) < 0.001;
}

// The length test comes before the division, so two coinciding points give a zero vector instead
// of infinities or NaN.
CDoubleSize CDoubleSize::normalized() const
{
    const double length = getLength();
    if (std::fabs(length) < 0.0001)
        return {};
    return {width / length, height / length};
}

CDoubleSize CDoubleSize::scaledToFit(const CDoubleSize& target) const
{
    // The smaller ratio wins so that neither side exceeds the target: 400 x 200 into 100 x 100
    // gives min(0.5, 0.25) = 0.25, hence 100 x 50.
    const double factor = std::min(target.height / height, target.width / width);
    return {width * factor, height * factor};
}

CDoubleRect CDoubleRect::fromCentre(double cx, double cy, double w, double h)
{
    return {cx - w * 0.5, cy - h * 0.5, w, h};
}

CDoublePoint CDoubleRect::getPoint(int index) const
{
    switch (index) {
    case 0:
        return {x, y};
    case 1:
        return {x + width, y + height};
    default:
        return getCenter();
    }
}

void CDoubleRect::centreOn(double cx, double cy)
{
    x = cx - width * 0.5;
    y = cy - height * 0.5;
}

CDoubleRect CDoubleRect::getEnclosingRect() const
{
    // The extent is floored and then grown by one, so a zero extent still covers one pixel and a
    // whole one gains one: width 4 becomes 5.
    return {std::floor(x), std::floor(y), std::floor(width) + 1, std::floor(height) + 1};
}

wxRect CDoubleRect::toWxRect() const
{
    return wxRect(ToDeviceInt(x), ToDeviceInt(y), ToDeviceInt(width), ToDeviceInt(height));
}

bool CDoubleRect::containsRect(const CDoubleRect& r) const
{
    return contains(r.x, r.y) && contains(r.x + r.width, r.y + r.height);
}

bool CDoubleRect::intersects(const CDoubleRect& r) const
{
    const double left = std::max(x, r.x);
    const double right = std::min(x + width, r.x + r.width);
    const double top = std::max(y, r.y);
    const double bottom = std::min(y + height, r.y + r.height);
    return right - left > 0 && bottom - top > 0;
}

// All four edges are found before this rectangle is overwritten. An all-zero argument counts as a
// point at the origin: (10, 10, 5, 5) joined with it becomes (0, 0, 15, 15).
void CDoubleRect::unionWith(const CDoubleRect& r)
{
    const double left = std::min(x, r.x);
    const double top = std::min(y, r.y);
    const double right = std::max(x + width, r.x + r.width);
    const double bottom = std::max(y + height, r.y + r.height);
    *this = fromCorners(left, top, right, bottom);
}

// Uses the fixed margins only; factors have no effect until ResolveFor has turned them into fixed
// ones. Margins wider than the rectangle give a negative extent.
CDoubleRect CDoubleRect::deflated(const CMargins& m) const
{
    return {x + m.left, y + m.top, width - m.left - m.right, height - m.top - m.bottom};
}

bool CDoubleRect::isNear(const CDoubleRect& r, double tolerance) const
{
    // The comparisons are strict, so a tolerance of 0 rejects even an equal rectangle.
    return std::fabs(x - r.x) < tolerance && std::fabs(y - r.y) < tolerance && std::fabs(width - r.width) < tolerance &&
           std::fabs(height - r.height) < tolerance;
}

namespace {

// One axis: a covers start .. start + extent - 1.
bool axisOverlaps(int aStart, int aExtent, int bStart, int bExtent)
{
    // The last covered pixel is compared, so neighbours do not overlap: start 5 with extent 10
    // ends at 14, and a range starting at 15 is apart from it.
    const int aLast = aStart + aExtent - 1;
    const int bLast = bStart + bExtent - 1;
    if (bStart < aStart && bLast < aStart)
        return false;
    if (aLast < bLast && aLast < bStart)
        return false;
    return true;
}

} // namespace

bool rectanglesOverlap(const wxRect& a, const wxRect& b)
{
    return axisOverlaps(a.x, a.width, b.x, b.width) && axisOverlaps(a.y, a.height, b.y, b.height);
}

double VectorLength(const CDoubleSize& v)
{
    return v.getLength();
}

CDoubleSize NormalizedVector(const CDoubleSize& v)
{
    return v.normalized();
}

CDoubleSize PerpendicularVector(const CDoubleSize& v)
{
    const double quarter = 1.5707963267948966;
    return {v.width * std::cos(quarter) - v.height * std::sin(quarter),
            v.height * std::cos(quarter) + v.width * std::sin(quarter)};
}

void CBoxOutline::AddPoint(const CDoublePoint& point)
{
    // Points beyond the capacity are dropped silently; both arrays share one count and must be
    // filled together.
    if (count >= kCapacity)
        return;
    points[count] = point;
    wxPoints[count] = point.toWxPoint();
    ++count;
}

void CNinePointBox::Clear(int pointCount)
{
    std::fill(std::begin(x), std::end(x), 0.0);
    std::fill(std::begin(y), std::end(y), 0.0);
    count = pointCount;
}

// The count comes from the caller, not from the source box, while all nine points are copied.
void CNinePointBox::Assign(const CNinePointBox& box, int pointCount)
{
    std::copy(std::begin(box.x), std::end(box.x), std::begin(x));
    std::copy(std::begin(box.y), std::end(box.y), std::begin(y));
    count = pointCount;
}

void CNinePointBox::SetFromRect(double px, double py, double w, double h, int pointCount)
{
    const double right = px + w;
    const double bottom = py + h;
    const double midX = px + w * 0.5;
    const double midY = py + h * 0.5;
    // Both tables follow the index order of the class, and a change to one needs the same change
    // in the other. For (0, 0, 10, 20), index 5 is (0, 10) and index 8 is (5, 20). All nine are
    // written whatever the count.
    const double xs[9] = {px, right, right, px, midX, px, midX, right, midX};
    const double ys[9] = {py, py, bottom, bottom, midY, midY, py, midY, bottom};
    std::copy(std::begin(xs), std::end(xs), std::begin(x));
    std::copy(std::begin(ys), std::end(ys), std::begin(y));
    count = pointCount;
}

void CNinePointBox::SetFromCentre(double cx, double cy, double w, double h, int pointCount)
{
    SetFromRect(cx - w * 0.5, cy - h * 0.5, w, h, pointCount);
}

void CNinePointBox::Offset(double dx, double dy)
{
    // Only the counted points move; the limit of 9 keeps a larger count inside the arrays.
    for (int i = 0; i < std::min(count, 9); ++i) {
        x[i] += dx;
        y[i] += dy;
    }
}

CDoubleRect CNinePointBox::GetBounds() const
{
    double minX = x[0], maxX = x[0], minY = y[0], maxY = y[0];
    // The edge middles are left out because they lie between corners and cannot widen the bounds.
    // Points 0 to 4 are read whatever the count.
    for (int i = 1; i <= 4; ++i) {
        minX = std::min(minX, x[i]);
        maxX = std::max(maxX, x[i]);
        minY = std::min(minY, y[i]);
        maxY = std::max(maxY, y[i]);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

CBoxOutline CNinePointBox::GetOutline() const
{
    CBoxOutline outline;
    for (int i : {0, 1, 2, 3, 0})
        outline.AddPoint(GetPoint(i));
    return outline;
}

void CMargins::Clear()
{
    *this = CMargins();
}

// Starting from a default object also resets the factors, so any factor has to be set after this
// call.
void CMargins::Set(double l, double t, double r, double b)
{
    *this = CMargins();
    left = l;
    top = t;
    right = r;
    bottom = b;
}

bool CMargins::IsZero() const
{
    return std::fabs(top) < 0.001 && std::fabs(left) < 0.001 && std::fabs(right) < 0.001 && std::fabs(bottom) < 0.001;
}

// With width 100, left 10, right 20 and both factors 0.5, the inner extent is 70 and the margins
// become 45 and 55, filling the width. The result's own factors stay 0, so resolving it again
// changes nothing.
CMargins CMargins::ResolveFor(double w, double h) const
{
    const double innerX = w - left - right;
    const double innerY = h - top - bottom;
    CMargins resolved;
    resolved.left = left + innerX * leftFactor;
    resolved.top = top + innerY * topFactor;
    resolved.right = right + innerX * rightFactor;
    resolved.bottom = bottom + innerY * bottomFactor;
    return resolved;
}

} // namespace graphics
