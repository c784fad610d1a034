/*
 * Builds, multiplies and inverts 4×4 matrices and maps points, rectangles and nine-point boxes
 * through them. Rectangles and boxes go point by point through TransformPoint, which reads only
 * the first two columns and divides by nothing, so there is no perspective. CMatrixStack folds
 * nested systems into one current matrix with Multiply.
 */
#include "graphics/document/matrix.h"

#include <cmath>

namespace graphics {

void CMatrix::Set(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                  double a9, double a10, double a11, double a12, double a13, double a14, double a15)
{
    // In this order a3 and a7 are the translation: a7 has c = 1 and r = 3, so it lands in m[3][1].
    const double values[16] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m[r][c] = values[c * 4 + r];
}

CMatrix CMatrix::Identity()
{
    CMatrix result;
    for (int i = 0; i < 4; ++i)
        result.m[i][i] = 1;
    return result;
}

CMatrix CMatrix::Scale(double sx, double sy)
{
    CMatrix result;
    result.m[0][0] = sx;
    result.m[1][1] = sy;
    // The ones carry rows 2 and 3 through Multiply; with m[3][3] at 0 a translation applied
    // afterwards would be lost.
    result.m[2][2] = 1;
    result.m[3][3] = 1;
    return result;
}

CMatrix CMatrix::Translate(double dx, double dy)
{
    CMatrix result = Identity();
    result.m[3][0] = dx;
    result.m[3][1] = dy;
    return result;
}

CMatrix CMatrix::Rotate(double angle)
{
    CMatrix result;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    result.m[0][0] = c;
    result.m[0][1] = s;
    result.m[1][0] = -s;
    result.m[1][1] = c;
    result.m[2][2] = 1;
    result.m[3][3] = 1;
    return result;
}

CMatrix CMatrix::Multiply(const CMatrix& a, const CMatrix& b)
{
    CMatrix result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // b stands on the left because points are rows: p(ba) = (pb)a.
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += b.m[r][k] * a.m[k][c];
            result.m[r][c] = sum;
        }
    return result;
}

namespace {

// The determinant of m without the given row and column, kept in single precision.
float minorDeterminant(const CMatrix& matrix, int row, int col)
{
    double e[3][3];
    for (int r = 0, i = 0; r < 4; ++r) {
        if (r == row)
            continue;
        for (int c = 0, j = 0; c < 4; ++c) {
            if (c == col)
                continue;
            // i and j count only what is kept: with col = 1, columns 0, 2 and 3 land in 0, 1 and
            // 2.
            e[i][j++] = matrix.m[r][c];
        }
        ++i;
    }
    const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                       e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                       e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    return static_cast<float>(det);
}

} // namespace

CMatrix CMatrix::Inverse(const CMatrix& matrix)
{
    double det = 0;
    for (int i = 0; i < 4; ++i) {
        const double sign = (i % 2 == 0) ? 1.0 : -1.0;
        det += sign * matrix.m[0][i] * minorDeterminant(matrix, 0, i);
    }
    CMatrix result;
    // A mirroring matrix, whose determinant is negative, still inverts; a strong reduction does
    // not: Scale(0.005, 0.005) has determinant 0.000025.
    if (std::fabs(det) < 0.0001)
        return result;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const double sign = ((i + j) % 2 == 0) ? 1.0 : -1.0;
            // The indices are swapped because the inverse is the transposed cofactor matrix over
            // the determinant.
            result.m[j][i] = static_cast<float>(sign * minorDeterminant(matrix, i, j) / det);
        }
    return result;
}

CDoublePoint CMatrix::TransformPoint(const CMatrix& mx, const CDoublePoint& p)
{
    const auto& m = mx.m;
    return {p.x * m[0][0] + p.y * m[1][0] + m[2][0] + m[3][0], p.x * m[0][1] + p.y * m[1][1] + m[2][1] + m[3][1]};
}

CDoublePoint CMatrix::TransformPointAffine(const CMatrix& mx, const CDoublePoint& p)
{
    const auto& m = mx.m;
    return {p.x * m[0][0] + p.y * m[1][0] + m[2][0], p.x * m[0][1] + p.y * m[1][1] + m[2][1]};
}

CDoubleRect CMatrix::TransformRect(const CMatrix& m, const CDoubleRect& r)
{
    // Turned by 45 degrees, corners (0, 0) and (1, 1) map to about (0, 0) and (0, 1.41): no width
    // is left.
    const CDoublePoint a = TransformPoint(m, {r.x, r.y});
    const CDoublePoint b = TransformPoint(m, {r.x + r.width, r.y + r.height});
    return CDoubleRect::fromCorners(a.x, a.y, b.x, b.y);
}

CNinePointBox CMatrix::TransformBox(const CMatrix& m, const CNinePointBox& box)
{
    CNinePointBox result;
    result.Assign(box, 9);
    for (int i = 0; i < box.count && i < 9; ++i)
        result.SetPoint(i, TransformPoint(m, box.GetPoint(i)));
    return result;
}

void CMatrixStack::PushMultiply(const CMatrix& m)
{
    m_saved.push_back(current);
    // From the identity, pushing Scale(2, 2) and then Translate(10, 0) takes x = 1 to (1 + 10) * 2
    // = 22.
    current = CMatrix::Multiply(m_saved.back(), m);
}

// Unlike ClearSaved, this also drops the accumulated transform.
void CMatrixStack::Reset()
{
    m_saved.clear();
    current = CMatrix::Identity();
}

} // namespace graphics
