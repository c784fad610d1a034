/*
 * Implements the simple drawable kinds of a document, from the paper sheet to lines, shapes and
 * arrows. Geometry stays in document coordinates; painting maps it through the context's matrix
 * and draws on the context's device with the pen and brush selected just before. Kinds with two
 * ends keep those points beside the centre and size of the base, and SetEndPoints is what keeps
 * the two descriptions in step. Copies are made by building a default element and assigning the
 * source to it.
 */
#include "graphics/document/graphic_basic_elements.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>

#include "graphics/document/drawing_helpers.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

namespace {

// None of these kinds is a placeholder or a selectable content element by default.
void clearDefaultFlags(CGraphicElement& element)
{
    // Clears just these two bits; the other flags set by the base constructor stay.
    element.SetFlags(element.GetFlags() & ~(kFlagElement | kFlagPlaceholder));
}

template <class T> peru::P<CGraphicElement> makeElement()
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new T()));
}

// The copy holds the constructor's defaults plus whatever Assign carries over, so a field added to
// a kind must be added to its Assign to survive cloning.
template <class T> peru::P<CGraphicElement> cloneOf(const CGraphicElement* source)
{
    peru::P<CGraphicElement> copy = makeElement<T>();
    copy->Assign(source);
    return copy;
}

// Null for a null source or one of another kind. The Assign methods rely on this to copy just the
// base part in that case.
template <class T> const T* sameKind(const CGraphicElement* other)
{
    return other ? peru::interfaceCast<T>(static_cast<const peru::IBase*>(other)) : nullptr;
}

// Stores the two corners as the element's centre and signed size, then the points themselves.
void placeBetween(CGraphicElement& element, const CDoublePoint& start, const CDoublePoint& end, double extra)
{
    // The size keeps its sign: from (10, 10) to (4, 30) the centre is (7, 20) and the size (-6,
    // 20) before the extra is added.
    const CDoubleRect rect = CDoubleRect::fromCorners(start.x, start.y, end.x, end.y);
    element.SetCenter(rect.getCenter());
    element.SetSize(rect.width + extra, rect.height + extra);
}

// The result is in device units but still in doubles, so each caller chooses its own rounding.
CDoubleRect deviceRect(const CGraphicElement& element, const CPaintContext& context)
{
    return CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(element.GetCenter(), element.GetSize()));
}

} // namespace

// Paper

CGraphicPaper::CGraphicPaper()
{
    clearDefaultFlags(*this);
}

peru::P<CGraphicElement> CGraphicPaper::Create()
{
    return makeElement<CGraphicPaper>();
}

peru::P<CGraphicElement> CGraphicPaper::Clone() const
{
    return cloneOf<CGraphicPaper>(this);
}

void CGraphicPaper::Paint(CPaintContext& context)
{
    wxDC& dc = *context.target;
    const wxRect r = deviceRect(*this, context).getEnclosingRect().toWxRect();
    dc.SetPen(wxPen(wxColour(100, 100, 100), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(wxColour(240, 240, 240), wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(r);
    // The rectangle fills up to one pixel before these edges, so the black lines form a shadow
    // just outside it. For a sheet of 100 x 50 at (0, 0), they run along row 50 and column 100.
    const int bottom = r.y + r.height;
    const int right = r.x + r.width;
    dc.SetPen(*wxBLACK_PEN);
    // A device line leaves out its end point, hence the + 1: this line also covers the corner
    // pixel, and the vertical one stops just above it.
    dc.DrawLine(r.x + 2, bottom, r.x + r.width + 1, bottom);
    dc.DrawLine(right, r.y + 1, right, bottom);
}

// Point

CGraphicPoint::CGraphicPoint()
{
    clearDefaultFlags(*this);
}

// Delegating clears the flags first. The qualified calls run the base versions directly, without
// virtual dispatch while the object is still being built.
CGraphicPoint::CGraphicPoint(const CDoublePoint& position) : CGraphicPoint()
{
    CGraphicBase::SetCenter(position);
    CGraphicBase::SetSize(0, 0);
}

peru::P<CGraphicElement> CGraphicPoint::Create()
{
    return makeElement<CGraphicPoint>();
}

peru::P<CGraphicElement> CGraphicPoint::Clone() const
{
    return cloneOf<CGraphicPoint>(this);
}

// Line

CGraphicLine::CGraphicLine() : m_pen(*wxBLACK_PEN)
{
    clearDefaultFlags(*this);
}

peru::P<CGraphicElement> CGraphicLine::Create()
{
    return makeElement<CGraphicLine>();
}

void CGraphicLine::SetEndPoints(const CDoublePoint& start, const CDoublePoint& end)
{
    placeBetween(*this, start, end, 0);
    m_start = start;
    m_end = end;
    // Told last, so that listeners called here find centre, size and both ends in agreement.
    NotifyListeners();
}

// Transforms the real ends and derives centre and size from them again, so the line's direction
// survives a rotation.
void CGraphicLine::ApplyTransform(const CMatrix& m)
{
    SetEndPoints(CMatrix::TransformPoint(m, m_start), CMatrix::TransformPoint(m, m_end));
}

void CGraphicLine::Paint(CPaintContext& context)
{
    wxDC& dc = *context.target;
    const CDoublePoint a = CMatrix::TransformPoint(context.matrix, m_start);
    const CDoublePoint b = CMatrix::TransformPoint(context.matrix, m_end);
    dc.SetPen(MakeDevicePen(dc, m_pen, m_lineWidth));
    dc.DrawLine(a.toWxPoint(), b.toWxPoint());
}

peru::P<CGraphicElement> CGraphicLine::Clone() const
{
    return cloneOf<CGraphicLine>(this);
}

void CGraphicLine::Assign(const CGraphicElement* other)
{
    CGraphicElement::Assign(other);
    if (const auto* line = sameKind<CGraphicLine>(other)) {
        m_pen = line->m_pen;
        // Goes through SetEndPoints rather than copying the fields, so centre and size are worked
        // out from the ends.
        SetEndPoints(line->m_start, line->m_end);
        m_lineWidth = line->m_lineWidth;
    }
}

void CGraphicLine::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicElement::Save(node, store);
    SetXmlDoublePoint(node, "start", m_start);
    SetXmlDoublePoint(node, "end", m_end);
}

// Fills the end points directly, without SetEndPoints: nothing is recomputed or announced here.
// The names must match those in Save.
void CGraphicLine::Load(wxXmlNode* node, IResourceInputStore* store)
{
    CGraphicElement::Load(node, store);
    GetXmlDoublePoint(node, "start", m_start);
    GetXmlDoublePoint(node, "end", m_end);
}

// Circle

CGraphicCircle::CGraphicCircle() : m_pen(*wxBLACK_PEN), m_brush(*wxBLACK_BRUSH)
{
    clearDefaultFlags(*this);
}

peru::P<CGraphicElement> CGraphicCircle::Create()
{
    return makeElement<CGraphicCircle>();
}

void CGraphicCircle::Paint(CPaintContext& context)
{
    wxDC& dc = *context.target;
    const CDoubleRect r = deviceRect(*this, context);
    dc.SetPen(MakeDevicePen(dc, m_pen, m_lineWidth));
    dc.SetBrush(m_brush);
    // The width serves as the diameter; the height plays no part in the drawing or in HitTest.
    dc.DrawCircle(r.getCenter().toWxPoint(), static_cast<int>(r.width / 2));
}

// Works in document coordinates, and the rim counts as outside: with centre (0, 0) and width 10,
// the point (3, 4) is exactly 5 away and misses.
bool CGraphicCircle::HitTest(double x, double y)
{
    const CDoublePoint c = GetCenter();
    return std::hypot(x - c.x, y - c.y) < GetSize().width / 2;
}

peru::P<CGraphicElement> CGraphicCircle::Clone() const
{
    return cloneOf<CGraphicCircle>(this);
}

void CGraphicCircle::Assign(const CGraphicElement* other)
{
    CGraphicElement::Assign(other);
    if (const auto* circle = sameKind<CGraphicCircle>(other)) {
        m_pen = circle->m_pen;
        m_brush = circle->m_brush;
        m_lineWidth = circle->m_lineWidth;
    }
}

// Rectangle

CGraphicRectangle::CGraphicRectangle() : m_pen(*wxBLACK_PEN), m_brush(*wxBLACK_BRUSH)
{
    clearDefaultFlags(*this);
}

// The delegated constructor sets black defaults first, so the given pen and brush must be assigned
// after it.
CGraphicRectangle::CGraphicRectangle(const CDoubleRect& rect, const wxPen& pen, const wxBrush& brush)
    : CGraphicRectangle()
{
    CGraphicBase::SetSize(rect.width, rect.height);
    CGraphicBase::SetCenter(rect.getCenter());
    m_pen = pen;
    m_brush = brush;
}

peru::P<CGraphicElement> CGraphicRectangle::Create()
{
    return makeElement<CGraphicRectangle>();
}

void CGraphicRectangle::Paint(CPaintContext& context)
{
    wxDC& dc = *context.target;
    dc.SetPen(m_pen);
    dc.SetBrush(m_brush);
    // Rounding through getEnclosingRect keeps a rectangle visible when the scale shrinks a side to
    // nothing, as that side still gets one pixel.
    dc.DrawRectangle(deviceRect(*this, context).getEnclosingRect().toWxRect());
}

peru::P<CGraphicElement> CGraphicRectangle::Clone() const
{
    return cloneOf<CGraphicRectangle>(this);
}

void CGraphicRectangle::Assign(const CGraphicElement* other)
{
    CGraphicElement::Assign(other);
    if (const auto* rectangle = sameKind<CGraphicRectangle>(other)) {
        m_pen = rectangle->m_pen;
        m_brush = rectangle->m_brush;
    }
}

// Pen and brush share the node with the base data, so their names must not clash with names used
// there, and Load must ask for the same ones.
void CGraphicRectangle::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicElement::Save(node, store);
    SetXmlBrush(node, "brush", m_brush);
    SetXmlPen(node, "pen", m_pen);
}

void CGraphicRectangle::Load(wxXmlNode* node, IResourceInputStore* store)
{
    CGraphicElement::Load(node, store);
    GetXmlBrush(node, "brush", m_brush);
    GetXmlPen(node, "pen", m_pen);
}

// Arrow

CGraphicArrow::CGraphicArrow() : m_pen(*wxBLACK_PEN), m_brush(*wxBLACK_BRUSH)
{
    clearDefaultFlags(*this);
}

peru::P<CGraphicElement> CGraphicArrow::Create()
{
    return makeElement<CGraphicArrow>();
}

void CGraphicArrow::SetEndPoints(const CDoublePoint& start, const CDoublePoint& end)
{
    placeBetween(*this, start, end, 0);
    m_start = start;
    m_end = end;
    NotifyListeners();
}

// Moves the ends themselves, since the head's direction is taken from them at paint time.
void CGraphicArrow::ApplyTransform(const CMatrix& m)
{
    SetEndPoints(CMatrix::TransformPoint(m, m_start), CMatrix::TransformPoint(m, m_end));
}

void CGraphicArrow::HeadPoints(const CDoublePoint& start, const CDoublePoint& end, wxPoint head[3])
{
    constexpr double kLength = 8.0;
    constexpr double kHalfWidth = 5.0;
    // Points from the tip back toward the start. For (0, 0) to (100, 0) it is (-1, 0) and the
    // normal is (0, -1), so the head is (100, 0), (92, 5), (92, -5). Coinciding ends give zero
    // vectors, and all three points fall on the tip.
    const CDoubleSize u = NormalizedVector(CDoubleSize(start, end));
    const CDoubleSize n = PerpendicularVector(u);
    head[0] = end.toWxPoint();
    head[1] = CDoublePoint(end.x + kLength * u.width - kHalfWidth * n.width,
                           end.y + kLength * u.height - kHalfWidth * n.height)
                  .toWxPoint();
    head[2] = CDoublePoint(end.x + kLength * u.width + kHalfWidth * n.width,
                           end.y + kLength * u.height + kHalfWidth * n.height)
                  .toWxPoint();
}

void CGraphicArrow::Paint(CPaintContext& context)
{
    wxDC& dc = *context.target;
    // Floored before the head is computed, so shaft and head share one whole-pixel tip. As the
    // head is built after the transform, its size is in device units and does not change with the
    // zoom.
    const CDoublePoint a = CMatrix::TransformPoint(context.matrix, m_start).floor();
    const CDoublePoint b = CMatrix::TransformPoint(context.matrix, m_end).floor();
    dc.SetPen(m_pen);
    dc.SetBrush(m_brush);
    dc.DrawLine(a.toWxPoint(), b.toWxPoint());
    wxPoint head[3];
    HeadPoints(a, b, head);
    dc.DrawPolygon(3, head, 0, 0, wxODDEVEN_RULE);
}

peru::P<CGraphicElement> CGraphicArrow::Clone() const
{
    return cloneOf<CGraphicArrow>(this);
}

// Dimension

CGraphicDimension::CGraphicDimension() : m_pen(*wxBLACK_PEN)
{
    clearDefaultFlags(*this);
}

peru::P<CGraphicElement> CGraphicDimension::Create()
{
    return makeElement<CGraphicDimension>();
}

void CGraphicDimension::SetEndPoints(const CDoublePoint& start, const CDoublePoint& end)
{
    // The extra unit keeps a level or upright dimension from having a flat box: (0, 5) to (40, 5)
    // gets the size 41 x 1.
    placeBetween(*this, start, end, 1);
    m_start = start;
    m_end = end;
    NotifyListeners();
}

void CGraphicDimension::ApplyTransform(const CMatrix& m)
{
    SetEndPoints(CMatrix::TransformPoint(m, m_start), CMatrix::TransformPoint(m, m_end));
}

void CGraphicDimension::Paint(CPaintContext& context)
{
    wxDC& dc = *context.target;
    const CDoublePoint a = CMatrix::TransformPoint(context.matrix, m_start);
    const CDoublePoint b = CMatrix::TransformPoint(context.matrix, m_end);
    dc.SetPen(m_pen);
    dc.DrawLine(a.toWxPoint(), b.toWxPoint());
    const auto tick = [&dc](double x1, double y1, double x2, double y2) {
        dc.DrawLine(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
    };
    // Ticks are upright unless the transformed ends share exactly the same x, so a sloping
    // dimension gets upright ticks too.
    if (a.x != b.x) {
        // The half length is 3 document units and grows with the zoom: at scale 2, a tick at (10,
        // 50) runs from y 44 to y 56.
        const double t = 3 * context.matrix.GetScaleX();
        tick(a.x, a.y - t, a.x, a.y + t);
        tick(b.x, b.y - t, b.x, b.y + t);
    } else {
        const double t = 3 * context.matrix.GetScaleY();
        tick(a.x - t, a.y, a.x + t, a.y);
        tick(b.x - t, b.y, b.x + t, b.y);
    }
}

peru::P<CGraphicElement> CGraphicDimension::Clone() const
{
    return cloneOf<CGraphicDimension>(this);
}

// Dummy

CGraphicDummy::CGraphicDummy()
{
    clearDefaultFlags(*this);
}

peru::P<CGraphicElement> CGraphicDummy::Create()
{
    return makeElement<CGraphicDummy>();
}

void CGraphicDummy::SetSize(double width, double height)
{
    // Each side is raised to its minimum on its own: with a minimum of 20 x 10, a request for 5 x
    // 30 gives 20 x 30. The base version is named explicitly because an unqualified call would
    // come back here.
    CGraphicElement::SetSize(std::max(width, m_minSize.width), std::max(height, m_minSize.height));
}

peru::P<CGraphicElement> CGraphicDummy::Clone() const
{
    return cloneOf<CGraphicDummy>(this);
}

} // namespace graphics
