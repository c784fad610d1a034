#include <gtest/gtest.h>

#include <cmath>

#include "graphics/document/geometry.h"
#include "graphics/document/geometry_helpers.h"
#include "graphics/document/matrix.h"

using namespace graphics;

namespace {

void expectRect(const CDoubleRect& r, double x, double y, double w, double h)
{
    EXPECT_DOUBLE_EQ(r.x, x);
    EXPECT_DOUBLE_EQ(r.y, y);
    EXPECT_DOUBLE_EQ(r.width, w);
    EXPECT_DOUBLE_EQ(r.height, h);
}

} // namespace

TEST(GeometryValues, ConversionsTruncateTowardZero)
{
    EXPECT_EQ(CDoublePoint(-1.7, 2.9).toWxPoint(), wxPoint(-1, 2));
    EXPECT_EQ(CDoubleRect(0.5, 0.5, 10.9, 10.9).toWxRect(), wxRect(0, 0, 10, 10));
    EXPECT_EQ(CDoubleSize(-3.99, 3.99).toWxSize(), wxSize(-3, 3));
    expectRect(CDoubleRect(0.5, -0.5, 10.2, 3.0).getEnclosingRect(), 0, -1, 11, 4);
    expectRect(CDoubleRect(1, 2, 3, 4), 1, 2, 3, 4);
    const CDoubleSize fromPoints(CDoublePoint(5, 1), CDoublePoint(2, 3));
    EXPECT_DOUBLE_EQ(fromPoints.width, 3);
    EXPECT_DOUBLE_EQ(fromPoints.height, -2);
}

TEST(GeometryValues, SizeArithmetic)
{
    const CDoubleSize s(3, 4);
    EXPECT_DOUBLE_EQ(s.getLength(), 5);
    EXPECT_DOUBLE_EQ(s.divide(CDoubleSize(0, 2)).height, 2);
    EXPECT_TRUE(std::isinf(s.divide(CDoubleSize(0, 2)).width));
    EXPECT_TRUE(CDoubleSize(1, 1).isNearlyEqual(CDoubleSize(1.0009, 0.9991)));
    EXPECT_FALSE(CDoubleSize(0, 0).isNearlyEqual(CDoubleSize(0.001, 0)));
    const CDoubleSize n = NormalizedVector(s);
    EXPECT_DOUBLE_EQ(n.width, 0.6);
    EXPECT_DOUBLE_EQ(n.height, 0.8);
    EXPECT_DOUBLE_EQ(NormalizedVector(CDoubleSize(0.00005, 0)).width, 0);
    const CDoubleSize perpendicular = PerpendicularVector(CDoubleSize(1, 2));
    EXPECT_NEAR(perpendicular.width, -2, 1e-12);
    EXPECT_NEAR(perpendicular.height, 1, 1e-12);
    const CDoubleSize fitted = CDoubleSize(10, 5).scaledToFit(CDoubleSize(4, 4));
    EXPECT_DOUBLE_EQ(fitted.width, 4);
    EXPECT_DOUBLE_EQ(fitted.height, 2);
}

TEST(GeometryValues, RectanglePlacement)
{
    CDoubleRect r(0, 0, 4, 2);
    r.centreOn(5, 5);
    expectRect(r, 3, 4, 4, 2);
    expectRect(CDoubleRect::fromCentre(5, 5, 4, 2), 3, 4, 4, 2);
    expectRect(CDoubleRect::fromCorners(5, 5, 1, 1), 5, 5, -4, -4);
    const CDoublePoint centre = CDoubleRect(0, 0, 10, 20).getPoint(7);
    EXPECT_DOUBLE_EQ(centre.x, 5);
    EXPECT_DOUBLE_EQ(centre.y, 10);
    EXPECT_DOUBLE_EQ(CDoubleRect(0, 0, 10, 20).getPoint(1).y, 20);
}

TEST(GeometryValues, ContainmentEdges)
{
    const CDoubleRect r(0, 0, 10, 10);
    const struct
    {
        double x, y;
        bool inside;
    } cases[] = {{0, 0, true}, {9.99, 9.99, true}, {10, 5, false}, {5, 10, false}, {10, 0, false}, {-0.01, 5, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(r.contains(c.x, c.y), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(r.containsPoint({c.x, c.y}), c.inside) << c.x << "," << c.y;
    }
    EXPECT_FALSE(r.containsRect(r));
    EXPECT_TRUE(r.containsRect(CDoubleRect(1, 1, 8, 8)));
}

TEST(GeometryValues, IntersectionAndUnion)
{
    const struct
    {
        CDoubleRect a, b;
        bool intersects;
    } cases[] = {
        {{0.0, 0.0, 10.0, 10.0}, {10.0, 0.0, 5.0, 5.0}, false}, // shared edge
        {{0.0, 0.0, 10.0, 10.0}, {0.0, 10.0, 5.0, 5.0}, false}, {{0.0, 0.0, 10.0, 10.0}, {0.0, 0.0, 10.0, 10.0}, true},
        {{0.0, 0.0, 10.0, 10.0}, {9.5, 9.5, 5.0, 5.0}, true},   {{0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
        EXPECT_EQ(RectsIntersect(c.b, c.a), c.intersects);
    }
    CDoubleRect u(10, 10, 5, 5);
    u.unionWith(CDoubleRect());
    expectRect(u, 0, 0, 15, 15);
}

TEST(GeometryValues, IntegerRectanglesOverlap)
{
    const struct
    {
        wxRect a, b;
        bool overlap;
    } cases[] = {
        {{0, 0, 10, 10}, {9, 9, 5, 5}, true},   {{0, 0, 10, 10}, {10, 0, 5, 5}, false},
        {{0, 0, 10, 10}, {-5, 0, 5, 5}, false}, {{0, 0, 10, 10}, {-5, 0, 6, 5}, true},
        {{0, 0, 10, 10}, {0, 10, 5, 5}, false}, {{0, 0, 10, 10}, {2, 2, 2, 2}, true},
        {{2, 2, 2, 2}, {0, 0, 10, 10}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rectanglesOverlap(c.a, c.b), c.overlap)
            << c.a.x << "," << c.a.y << " / " << c.b.x << "," << c.b.y << "," << c.b.width;
}

TEST(GeometryValues, DeflateAndNear)
{
    CMargins m;
    m.Set(1, 2, 3, 4);
    expectRect(CDoubleRect(0, 0, 20, 20).deflated(m), 1, 2, 16, 14);
    EXPECT_TRUE(CDoubleRect(0, 0, 1, 1).isNearlyEqual(CDoubleRect(0.0009, 0.0, 1.0, 1.0)));
    EXPECT_FALSE(CDoubleRect(0, 0, 1, 1).isNearlyEqual(CDoubleRect(0.001, 0.0, 1.0, 1.0)));
}

TEST(NinePointBox, PointsOfARectangle)
{
    CNinePointBox box;
    box.SetFromRect(0, 0, 10, 20, 9);
    const double expected[9][2] = {{0, 0}, {10, 0}, {10, 20}, {0, 20}, {5, 10}, {0, 10}, {5, 0}, {10, 10}, {5, 20}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_DOUBLE_EQ(box.GetPoint(i).x, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(box.GetPoint(i).y, expected[i][1]) << i;
    }
    CNinePointBox centred;
    centred.SetFromCentre(5, 10, 10, 20, 9);
    expectRect(centred.GetBounds(), 0, 0, 10, 20);
    centred.Offset(1, 2);
    expectRect(centred.GetBounds(), 1, 2, 10, 20);
}

TEST(NinePointBox, RotatedBoundsSpanTheRotatedCorners)
{
    CNinePointBox box;
    box.SetFromCentre(0, 0, 10, 10, 9);
    const CNinePointBox turned = CMatrix::TransformBox(CMatrix::Rotate(DegToRad(45)), box);
    const double half = 5 * std::sqrt(2.0);
    const CDoubleRect bounds = turned.GetBounds();
    EXPECT_NEAR(bounds.x, -half, 1e-9);
    EXPECT_NEAR(bounds.width, 2 * half, 1e-9);
    EXPECT_NEAR(bounds.height, 2 * half, 1e-9);
    EXPECT_EQ(turned.GetCount(), 9);
    // Point 0 is still the element's own top-left corner, now at the top.
    EXPECT_NEAR(turned.GetPoint(0).x, 0, 1e-9);
    EXPECT_NEAR(turned.GetPoint(0).y, -half, 1e-9);
}

TEST(NinePointBox, OutlineIsClosedAndTruncated)
{
    CNinePointBox box;
    box.SetFromRect(2.9, -2.9, 1, 1, 9);
    const CBoxOutline outline = box.GetOutline();
    ASSERT_EQ(outline.GetCount(), 5);
    EXPECT_EQ(outline.wxPoints[0], wxPoint(2, -2));
    EXPECT_EQ(outline.wxPoints[4], outline.wxPoints[0]);
    EXPECT_DOUBLE_EQ(outline.points[2].x, 3.9);
}

TEST(Margins, ResolveForSharesTheInnerExtent)
{
    CMargins m;
    m.Set(10, 5, 10, 5);
    m.leftFactor = 0.5;
    const CMargins r = m.ResolveFor(100, 50);
    EXPECT_DOUBLE_EQ(r.left, 50);
    EXPECT_DOUBLE_EQ(r.right, 10);
    EXPECT_DOUBLE_EQ(r.top, 5);
    EXPECT_DOUBLE_EQ(r.bottom, 5);
    EXPECT_DOUBLE_EQ(r.leftFactor, 0);
    EXPECT_FALSE(m.IsZero());
    m.Set(0.0009, -0.0009, 0, 0);
    m.topFactor = 3;
    EXPECT_TRUE(m.IsZero());
}

TEST(GeometryHelpers, Tests)
{
    EXPECT_TRUE(PointNearRect(CDoubleRect(0, 0, 10, 10), {10.9, 5}, 2));
    EXPECT_FALSE(PointNearRect(CDoubleRect(0, 0, 10, 10), {11, 5}, 2));
    EXPECT_TRUE(CirclesOverlap({0, 0}, 2, {1.9, 0}, 2));
    EXPECT_FALSE(CirclesOverlap({0, 0}, 2, {2, 0}, 2));
    // A 20×2 bar turned by 90 degrees stands upright.
    const CDoubleRect bar(-10, -1, 20, 2);
    EXPECT_TRUE(PointInRotatedRect(bar, 90, {0, 8}));
    EXPECT_FALSE(PointInRotatedRect(bar, 90, {8, 0}));
    const CDoubleSize fitted = FitSizeInto({2, 1}, {10, 10});
    EXPECT_DOUBLE_EQ(fitted.width, 10);
    EXPECT_DOUBLE_EQ(fitted.height, 5);
    EXPECT_DOUBLE_EQ(RadToDeg(DegToRad(30)), 30);
}
