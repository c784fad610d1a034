#pragma once
// 4×4 transforms of document geometry. Points are row vectors (x, y, 1, 1) times the matrix, so
// rows 2 and 3 both translate; the builders keep the translation in row 3.
#include <deque>

#include "graphics/document/geometry.h"

namespace graphics {

class CMatrix
{
public:
    // The zero matrix, not the identity.
    CMatrix() = default;

    void Assign(const CMatrix& other) { *this = other; }
    // Column by column: m00, m10, m20, m30, m01, ...
    void Set(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
             double a9, double a10, double a11, double a12, double a13, double a14, double a15);
    double GetScaleX() const { return m[0][0]; }
    double GetScaleY() const { return m[1][1]; }

    static CMatrix Identity();
    static CMatrix Scale(double sx, double sy);
    static CMatrix Translate(double dx, double dy);
    static CMatrix FromTranslation(const CDoublePoint& p) { return Translate(p.x, p.y); }
    // Radians; with y pointing down a positive angle turns clockwise on the screen.
    static CMatrix Rotate(double angle);

    // Maps through b first, then through a.
    static CMatrix Multiply(const CMatrix& a, const CMatrix& b);
    // Exact to single precision; the zero matrix when the determinant is below 0.0001.
    static CMatrix Inverse(const CMatrix& m);

    static CDoublePoint TransformPoint(const CMatrix& m, const CDoublePoint& p);
    // Without the translation of row 3.
    static CDoublePoint TransformPointAffine(const CMatrix& m, const CDoublePoint& p);
    // The two mapped corners, unnormalised: not a bounding box under rotation.
    static CDoubleRect TransformRect(const CMatrix& m, const CDoubleRect& r);
    static CNinePointBox TransformBox(const CMatrix& m, const CNinePointBox& box);

    double m[4][4] = {};
};

// Nested coordinate systems, outermost pushed first. There is no pop.
class CMatrixStack
{
public:
    CMatrixStack() : current(CMatrix::Identity()) {}

    // current := current after m (m applies first).
    void PushMultiply(const CMatrix& m);
    void Reset();
    void ClearSaved() { m_saved.clear(); }

    CMatrix current;

private:
    std::deque<CMatrix> m_saved;
};

} // namespace graphics
