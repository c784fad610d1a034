#pragma once
// The value types of document geometry: points, sizes and rectangles of doubles (millimetres in
// documents, pixels after a transform), nine-point element outlines, drawn outlines and
// nine-slice margins. Plain values; conversions to the toolkit's integers truncate toward zero and
// saturate (see ToDeviceInt).
#include <cmath>
#include <cstdint>

#include <wx/colour.h>
#include <wx/gdicmn.h>

namespace graphics {

// A coordinate as the toolkit's integer: truncated toward zero, held to +-2^30 (so that sums of two stay in range)
// and 0 for NaN. Documents from outside may hold any value.
inline int ToDeviceInt(double value)
{
    constexpr double kLimit = 1 << 30;
    if (std::isnan(value))
        return 0;
    return static_cast<int>(value < -kLimit ? -kLimit : value > kLimit ? kLimit : value);
}

class CDoublePoint
{
public:
    CDoublePoint() = default;
    CDoublePoint(double px, double py) : x(px), y(py) {}

    CDoublePoint operator+(const CDoublePoint& p) const { return {x + p.x, y + p.y}; }
    CDoublePoint operator-(const CDoublePoint& p) const { return {x - p.x, y - p.y}; }
    CDoublePoint operator-() const { return {-x, -y}; }

    wxPoint toWxPoint() const { return wxPoint(ToDeviceInt(x), ToDeviceInt(y)); }
    CDoublePoint floor() const;

    static CDoublePoint componentMin(CDoublePoint a, CDoublePoint b);
    static CDoublePoint componentMax(CDoublePoint a, CDoublePoint b);

    double x = 0;
    double y = 0;
};

class CDoubleSize
{
public:
    CDoubleSize() = default;
    CDoubleSize(double w, double h) : width(w), height(h) {}
    explicit CDoubleSize(const wxSize& size) : width(size.GetWidth()), height(size.GetHeight()) {}
    // The vector from p2 to p1.
    CDoubleSize(const CDoublePoint& p1, const CDoublePoint& p2) : width(p1.x - p2.x), height(p1.y - p2.y) {}

    wxSize toWxSize() const { return wxSize(ToDeviceInt(width), ToDeviceInt(height)); }

    CDoubleSize plusScalar(double s) const { return {width + s, height + s}; }
    CDoubleSize minusScalar(double s) const { return {width - s, height - s}; }
    CDoubleSize multiply(const CDoubleSize& o) const { return {width * o.width, height * o.height}; }
    CDoubleSize scaled(double s) const { return {width * s, height * s}; }
    CDoubleSize divide(const CDoubleSize& o) const { return {width / o.width, height / o.height}; }
    CDoubleSize divideByScalar(double s) const { return {width / s, height / s}; }
    double getLength() const;
    bool isNearlyEqual(const CDoubleSize& o) const;
    void offset(double dx, double dy)
    {
        width += dx;
        height += dy;
    }
    // (0, 0) for a vector shorter than 0.0001.
    CDoubleSize normalized() const;
    // Keeps the proportions; a zero extent is not guarded.
    CDoubleSize scaledToFit(const CDoubleSize& target) const;

    double width = 0;
    double height = 0;
};

class CMargins;

class CDoubleRect
{
public:
    CDoubleRect() = default;
    CDoubleRect(double px, double py, double w, double h) : x(px), y(py), width(w), height(h) {}
    CDoubleRect(int px, int py, int w, int h) : x(px), y(py), width(w), height(h) {}

    static CDoubleRect fromCentre(double cx, double cy, double w, double h);
    static CDoubleRect fromCentre(const CDoublePoint& centre, const CDoubleSize& size)
    {
        return fromCentre(centre.x, centre.y, size.width, size.height);
    }
    // No reordering: a second corner left of or above the first gives a negative extent.
    static CDoubleRect fromCorners(double x1, double y1, double x2, double y2) { return {x1, y1, x2 - x1, y2 - y1}; }

    CDoubleSize getSize() const { return {width, height}; }
    CDoublePoint getCenter() const { return {x + width * 0.5, y + height * 0.5}; }
    // 0 the top-left corner, 1 the bottom-right corner, anything else the centre.
    CDoublePoint getPoint(int index) const;
    void clear() { x = y = width = height = 0; }
    void centreOn(double cx, double cy);
    CDoubleRect getEnclosingRect() const;
    wxRect toWxRect() const;

    // Left and top edges inside, right and bottom edges outside.
    bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    bool containsPoint(const CDoublePoint& p) const { return contains(p.x, p.y); }
    // Both corners inside, so a rectangle never contains an equal one.
    bool containsRect(const CDoubleRect& r) const;
    // Touching rectangles do not intersect.
    bool intersects(const CDoubleRect& r) const;
    // No special case for an empty rectangle: callers skip those themselves.
    void unionWith(const CDoubleRect& r);
    CDoubleRect deflated(const CMargins& margins) const;
    bool isNear(const CDoubleRect& r, double tolerance) const;
    bool isNearlyEqual(const CDoubleRect& r) const { return isNear(r, 0.001); }

    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Two colours and the kind of fill that blends them (0 linear, 1 checkerboard, 2 two bands).
class CColourPair
{
public:
    CColourPair() = default;
    CColourPair(const wxColour& a, const wxColour& b, std::int32_t fillMode)
        : first(a), second(b), hasSecond(true), mode(fillMode)
    {}

    wxColour first;
    wxColour second;
    bool hasSecond = false;
    std::int32_t mode = 0;
};

// Whether two integer rectangles share a pixel on both axes.
bool rectanglesOverlap(const wxRect& a, const wxRect& b);

double VectorLength(const CDoubleSize& v);
CDoubleSize NormalizedVector(const CDoubleSize& v);
// A quarter turn: (-y, x) up to rounding.
CDoubleSize PerpendicularVector(const CDoubleSize& v);

// A drawn closed polygon: each point as doubles and, for the toolkit's polygon calls, truncated.
class CBoxOutline
{
public:
    static constexpr int kCapacity = 20;

    void AddPoint(const CDoublePoint& point);
    int GetCount() const { return count; }

    CDoublePoint points[kCapacity];
    wxPoint wxPoints[kCapacity];
    std::int32_t count = 0;
};

// An element outline: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 centre, 5 to 8
// the middles of the left, top, right and bottom edges. The meanings survive a transform.
class CNinePointBox
{
public:
    void Clear(int pointCount);
    void Assign(const CNinePointBox& box, int pointCount);
    void SetFromRect(double px, double py, double w, double h, int pointCount);
    void SetFromCentre(double cx, double cy, double w, double h, int pointCount);
    int GetCount() const { return count; }
    CDoublePoint GetPoint(int index) const { return {x[index], y[index]}; }
    void SetPoint(int index, const CDoublePoint& p)
    {
        x[index] = p.x;
        y[index] = p.y;
    }
    void Offset(double dx, double dy);
    // Spanned by the corners and the centre.
    CDoubleRect GetBounds() const;
    // The corners and the first corner again.
    CBoxOutline GetOutline() const;

    double x[9] = {};
    double y[9] = {};
    std::int32_t count = 0;
};

// Nine-slice margins; each factor shares the remaining inner extent out to its margin.
class CMargins
{
public:
    void Clear();
    // Note the argument order, which is not the storage order.
    void Set(double l, double t, double r, double b);
    bool IsZero() const;
    CMargins ResolveFor(double w, double h) const;

    double top = 0;
    double left = 0;
    double right = 0;
    double bottom = 0;
    double topFactor = 0;
    double leftFactor = 0;
    double rightFactor = 0;
    double bottomFactor = 0;
};

} // namespace graphics
