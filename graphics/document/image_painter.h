#pragma once
// Pictures drawn into rectangles: unscaled, stretched, tiled or in nine slices around scale
// margins, on a plain DC or on an anti-aliased graphics context; DCs that map an element's own
// frame onto the device; line angles.
#include <wx/bitmap.h>
#include <wx/dc.h>

#include "framework/core/object/object.h"
#include "graphics/document/geometry.h"
#include "graphics/document/matrix.h"

namespace graphics {

class CGraphicBase;
class TEffectGraphicsContext;

class CImagePainter : public peru::CObject
{
public:
    virtual void DrawScaled(const CDoubleRect& destination, const wxBitmap& bitmap, const CMargins& margins,
                            double unused);
    virtual void DrawTiled(const CDoubleRect& destination, const wxBitmap& bitmap);
    virtual void DrawScaled(int x, int y, int w, int h, const wxBitmap& bitmap, int left, int top, int right,
                            int bottom);
    virtual void DrawTiled(int x, int y, int w, int h, const wxBitmap& bitmap);
    virtual void DrawAt(int x, int y, const wxBitmap& bitmap, const wxRect* source) = 0;
    virtual void DrawStretched(int x, int y, int w, int h, const wxBitmap& bitmap, const wxRect* source) = 0;
    // By edge mode: 0 stretched, 1 tiled horizontally, otherwise nothing.
    virtual void DrawEdge(int x, int y, int w, int h, const wxBitmap& bitmap, const wxRect* source);
    virtual void DrawTiledHorizontally(int x, int y, int w, int h, const wxBitmap& bitmap, const wxRect* source);
    // The part of the target that drawing can change, in the coordinates drawn in; false when it is not known.
    virtual bool GetVisibleArea(CDoubleRect& area) const;

    std::int32_t edgeMode = 0;
    std::int32_t overlap = 0;

    // Beyond this many tiles, a tiled picture is first repeated into one of up to kWideTileSide pixels a side.
    static constexpr int kTilesBeforeWidening = 64;
    static constexpr int kWideTileSide = 256;
};

class CImagePainterDC : public CImagePainter
{
public:
    explicit CImagePainterDC(wxDC* target) : m_target(target) {}

    void DrawAt(int x, int y, const wxBitmap& bitmap, const wxRect* source) override;
    void DrawStretched(int x, int y, int w, int h, const wxBitmap& bitmap, const wxRect* source) override;
    bool GetVisibleArea(CDoubleRect& area) const override;

private:
    wxDC* m_target;
};

class CImagePainterContext : public CImagePainter
{
public:
    explicit CImagePainterContext(TEffectGraphicsContext* target);

    void DrawScaled(const CDoubleRect& destination, const wxBitmap& bitmap, const CMargins& margins,
                    double unused) override;
    void DrawTiled(const CDoubleRect& destination, const wxBitmap& bitmap) override;
    using CImagePainter::DrawScaled;
    using CImagePainter::DrawTiled;
    void DrawAt(int x, int y, const wxBitmap& bitmap, const wxRect* source) override;
    void DrawStretched(int x, int y, int w, int h, const wxBitmap& bitmap, const wxRect* source) override;
    bool GetVisibleArea(CDoubleRect& area) const override;

private:
    TEffectGraphicsContext* m_target;
};

// Lines drawn in a frame that the matrix maps onto the target.
class CPaintMatrixDC : public peru::CObject
{
public:
    CPaintMatrixDC(wxDC* target, const CMatrix& matrix) : m_target(target), m_matrix(matrix) {}

    CMatrix GetMatrix() const { return m_matrix; }
    void DrawLine(double x1, double y1, double x2, double y2);
    void SetPen(const wxPen& pen) { m_target->SetPen(pen); }
    void SetBrush(const wxBrush& brush) { m_target->SetBrush(brush); }

protected:
    wxDC* m_target;
    CMatrix m_matrix;
};

// The element's own frame (frameRect, centred on the element box) rotated and mirrored with the
// element, then through the document-to-device matrix.
class CPaintToDC : public CPaintMatrixDC
{
public:
    CPaintToDC(wxDC* target, const CMatrix& documentToDevice, const CGraphicBase& element, const CDoubleRect& box,
               const CDoubleRect& frameRect);
    static CMatrix BuildMatrix(const CMatrix& documentToDevice, const CGraphicBase& element, const CDoubleRect& box,
                               const CDoubleRect& frameRect);
};

// The direction from a to b in radians, 0 to 2π (y grows downwards, so upwards is 3π/2).
double AngleOfLine(const CDoublePoint& a, const CDoublePoint& b);
// True when the angle, truncated to whole degrees, is a multiple of 90.
bool IsRightAngle(double degrees);

} // namespace graphics
