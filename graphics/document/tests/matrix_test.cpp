/*
 * Small hand-computed cases pin down the matrix conventions that drawing relies on: storage order,
 * order of products, direction of rotation, the precision and cut-off of the inverse, and the sign
 * of mirrored rectangles. Points are sent through single matrices or a stack's current product and
 * compared within a tight tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/document/matrix.h"

using namespace graphics;

namespace {

void expectPoint(const CDoublePoint& p, double x, double y)
{
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
}

} // namespace

TEST(Matrix, DefaultIsZero)
{
    // A default matrix isn't the identity: it sends points to the origin, so it must be filled
    // before use.
    expectPoint(CMatrix::TransformPoint(CMatrix(), {3, 4}), 0, 0);
}

TEST(Matrix, SetFillsColumnByColumn)
{
    CMatrix m;
    m.Set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m.m[0][0], 1);
    EXPECT_EQ(m.m[1][0], 2);
    EXPECT_EQ(m.m[3][0], 4);
    EXPECT_EQ(m.m[0][1], 5);
    EXPECT_EQ(m.m[3][3], 16);
    // Rows 2 and 3 both translate.
    expectPoint(CMatrix::TransformPoint(m, {0, 0}), 3 + 4, 7 + 8);
    // The affine form leaves out row 3, hence 3, 7 instead of 7, 15.
    expectPoint(CMatrix::TransformPointAffine(m, {0, 0}), 3, 7);
}

TEST(Matrix, ProductsApplyTheRightOperandFirst)
{
    const CMatrix product = CMatrix::Multiply(CMatrix::Translate(10, 0), CMatrix::Scale(2, 2));
    // Scaling first gives 2, 2 and then 12, 2; the other order would give 22, 2.
    expectPoint(CMatrix::TransformPoint(product, {1, 1}), 12, 2);

    CMatrixStack stack;
    stack.PushMultiply(CMatrix::Translate(10, 0));
    stack.PushMultiply(CMatrix::Scale(2, 2));
    expectPoint(CMatrix::TransformPoint(stack.current, {1, 1}), 12, 2);

    // Dropping the saved matrices keeps the current one; only Reset returns to the identity.
    stack.ClearSaved();
    expectPoint(CMatrix::TransformPoint(stack.current, {1, 1}), 12, 2);
    stack.Reset();
    expectPoint(CMatrix::TransformPoint(stack.current, {1, 1}), 1, 1);
}

TEST(Matrix, RotationTurnsClockwiseWithYDown)
{
    expectPoint(CMatrix::TransformPoint(CMatrix::Rotate(M_PI / 2), {1, 0}), 0, 1);
    // About a centre, composed on a stack.
    CMatrixStack stack;
    stack.PushMultiply(CMatrix::Translate(5, 5));
    stack.PushMultiply(CMatrix::Rotate(M_PI / 2));
    stack.PushMultiply(CMatrix::Translate(-5, -5));
    // 6, 5 moves to 1, 0, turns to 0, 1 and moves back to 5, 6.
    expectPoint(CMatrix::TransformPoint(stack.current, {6, 5}), 5, 6);
}

TEST(Matrix, InverseIsSinglePrecision)
{
    const CMatrix quarter = CMatrix::Inverse(CMatrix::Scale(4, 4));
    EXPECT_EQ(quarter.m[0][0], 0.25);
    EXPECT_EQ(quarter.m[1][1], 0.25);
    const CMatrix third = CMatrix::Inverse(CMatrix::Scale(3, 3));
    // One third rounded to float and widened again, so an inverse computed fully in double fails
    // here.
    EXPECT_EQ(third.m[0][0], 0.3333333432674408);
    EXPECT_EQ(third.m[1][1], 0.3333333432674408);
    const CMatrix back = CMatrix::Inverse(CMatrix::Multiply(CMatrix::Translate(7, -3), CMatrix::Scale(2, 2)));
    expectPoint(CMatrix::TransformPoint(back, {9, -1}), 1, 1);
}

TEST(Matrix, SingularBelowTheThreshold)
{
    // Determinant 0.00005.
    const CMatrix tiny = CMatrix::Scale(0.00005, 1);
    const CMatrix inverse = CMatrix::Inverse(tiny);
    // A matrix treated as singular yields zeros, not an error; 0.0002 below is still inverted.
    for (const auto& row : inverse.m)
        for (double v : row)
            EXPECT_EQ(v, 0);
    EXPECT_NE(CMatrix::Inverse(CMatrix::Scale(0.0002, 1)).m[0][0], 0);
}

TEST(Matrix, TransformRectKeepsMirroredExtents)
{
    const CDoubleRect r = CMatrix::TransformRect(CMatrix::Scale(-1, 1), CDoubleRect(0.0, 0.0, 10.0, 5.0));
    EXPECT_DOUBLE_EQ(r.x, 0);
    // The negative width records the mirroring, and x stays at 0 rather than moving to -10.
    EXPECT_DOUBLE_EQ(r.width, -10);
    EXPECT_DOUBLE_EQ(r.height, 5);
}
