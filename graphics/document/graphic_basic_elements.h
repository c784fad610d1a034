/*
 * Concrete CGraphicElement subclasses that a container holds, paints in z-order and copies through
 * the base interface. Each has a parameterless Create, a Clone, and a GetType number, which the
 * container turns into an XML node name when it saves. The line, arrow and dimension keep two end
 * points beside the inherited box, so they override ApplyTransform to move those as well. The
 * other shapes add no geometry of their own. Pens and brushes are held by value, so elements can
 * be styled independently.
 */
#pragma once
// Small elements that draw plain geometry with the paint context's DC: the page, points, lines,
// arrows, circles, rectangles, dimension lines and a size-limited placeholder. Their rotation and
// mirror flags play no part in painting.
#include <wx/brush.h>
#include <wx/pen.h>

#include "graphics/document/graphic_element.h"

namespace graphics {

// Adds no fields, so a clone has only inherited state to carry.
class CGraphicPaper : public CGraphicElement
{
public:
    CGraphicPaper();
    static peru::P<CGraphicElement> Create();
    void Paint(CPaintContext& context) override;
    peru::P<CGraphicElement> Clone() const override;
    int GetType() const override { return 1; }
};

// Has neither fields nor a Paint of its own. Whatever it shows comes from the base class, and the
// position given to the constructor can live only in inherited state.
class CGraphicPoint : public CGraphicElement
{
public:
    CGraphicPoint();
    explicit CGraphicPoint(const CDoublePoint& position);
    static peru::P<CGraphicElement> Create();
    peru::P<CGraphicElement> Clone() const override;
    int GetType() const override { return 7; }
};

// The end points are needed because a box cannot tell the two diagonals apart: (0, 0) to (10, 10)
// and (0, 10) to (10, 0) fill the same box. Both ends change in one call; there is no setter for a
// single end.
class CGraphicLine : public CGraphicElement
{
public:
    CGraphicLine();
    static peru::P<CGraphicElement> Create();

    void SetEndPoints(const CDoublePoint& start, const CDoublePoint& end);
    CDoublePoint GetStart() const { return m_start; }
    CDoublePoint GetEnd() const { return m_end; }
    // Hands out a copy, so a changed pen takes effect only after SetPen.
    wxPen GetPen() const { return m_pen; }
    // A plain store: no listener is told, so a container holding the line keeps its cached
    // bounding box.
    void SetPen(const wxPen& pen) { m_pen = pen; }
    double GetLineWidth() const { return m_lineWidth; }
    void SetLineWidth(double millimetres) { m_lineWidth = millimetres; }

    void Paint(CPaintContext& context) override;
    void ApplyTransform(const CMatrix& m) override;
    peru::P<CGraphicElement> Clone() const override;
    void Assign(const CGraphicElement* other) override;
    int GetType() const override { return 6; }
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;

private:
    CDoublePoint m_start;
    CDoublePoint m_end;
    wxPen m_pen;
    // In millimetres and separate from the width inside m_pen; SetLineWidth changes this value and
    // leaves the pen as it is.
    double m_lineWidth = 0;
};

// Pen, brush and line width are the only additions, so the inherited ApplyTransform is enough,
// while Assign is overridden for the style fields the base does not know.
class CGraphicCircle : public CGraphicElement
{
public:
    CGraphicCircle();
    static peru::P<CGraphicElement> Create();

    wxPen GetPen() const { return m_pen; }
    void SetPen(const wxPen& pen) { m_pen = pen; }
    wxBrush GetBrush() const { return m_brush; }
    void SetBrush(const wxBrush& brush) { m_brush = brush; }
    double GetLineWidth() const { return m_lineWidth; }
    void SetLineWidth(double millimetres) { m_lineWidth = millimetres; }

    void Paint(CPaintContext& context) override;
    // A disc as wide as the element; the height plays no part.
    bool HitTest(double x, double y) override;
    peru::P<CGraphicElement> Clone() const override;
    void Assign(const CGraphicElement* other) override;
    int GetType() const override { return 8; }

private:
    wxPen m_pen;
    wxBrush m_brush;
    double m_lineWidth = 0;
};

// There are no setters for pen and brush: outside code picks them in the constructor, and
// afterwards only the class's own methods, such as Assign and Load, can change them.
class CGraphicRectangle : public CGraphicElement
{
public:
    CGraphicRectangle();
    CGraphicRectangle(const CDoubleRect& rect, const wxPen& pen, const wxBrush& brush);
    static peru::P<CGraphicElement> Create();

    wxPen GetPen() const { return m_pen; }
    wxBrush GetBrush() const { return m_brush; }

    void Paint(CPaintContext& context) override;
    peru::P<CGraphicElement> Clone() const override;
    void Assign(const CGraphicElement* other) override;
    int GetType() const override { return 9; }
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;

private:
    wxPen m_pen;
    wxBrush m_brush;
};

// The direction matters here, not just the extent: swapping start and end leaves the same box but
// turns the head to the other side.
class CGraphicArrow : public CGraphicElement
{
public:
    CGraphicArrow();
    static peru::P<CGraphicElement> Create();

    void SetEndPoints(const CDoublePoint& start, const CDoublePoint& end);
    CDoublePoint GetStart() const { return m_start; }
    CDoublePoint GetEnd() const { return m_end; }
    void SetPen(const wxPen& pen) { m_pen = pen; }
    void SetBrush(const wxBrush& brush) { m_brush = brush; }

    void Paint(CPaintContext& context) override;
    void ApplyTransform(const CMatrix& m) override;
    peru::P<CGraphicElement> Clone() const override;
    int GetType() const override { return 11; }

    // The head's three device points (tip first) for a shaft between two device points.
    static void HeadPoints(const CDoublePoint& start, const CDoublePoint& end, wxPoint head[3]);

private:
    CDoublePoint m_start;
    CDoublePoint m_end;
    wxPen m_pen;
    wxBrush m_brush;
};

class CGraphicDimension : public CGraphicElement
{
public:
    CGraphicDimension();
    static peru::P<CGraphicElement> Create();

    // The size counts both end pixels: one more than the distance on each axis.
    void SetEndPoints(const CDoublePoint& start, const CDoublePoint& end);
    CDoublePoint GetStart() const { return m_start; }
    CDoublePoint GetEnd() const { return m_end; }
    void SetPen(const wxPen& pen) { m_pen = pen; }

    void Paint(CPaintContext& context) override;
    void ApplyTransform(const CMatrix& m) override;
    peru::P<CGraphicElement> Clone() const override;
    int GetType() const override { return 12; }

private:
    wxPen m_pen;
    // Kept besides the size, which cannot give them back: ends at (10, 5) and (30, 5) make a size
    // of 21 by 1, and so do the same ends swapped.
    CDoublePoint m_start;
    CDoublePoint m_end;
};

class CGraphicDummy : public CGraphicElement
{
public:
    CGraphicDummy();
    static peru::P<CGraphicElement> Create();

    CDoubleSize GetMinSize() const { return m_minSize; }
    // Only stores the limit. An element that is already smaller keeps its size until SetSize is
    // called again.
    void SetMinSize(const CDoubleSize& size) { m_minSize = size; }
    void SetSize(double width, double height) override;
    peru::P<CGraphicElement> Clone() const override;
    int GetType() const override { return 14; }

private:
    CDoubleSize m_minSize;
};

} // namespace graphics
