/*
 * Paints rectangles, rounded rectangles, ellipses and free forms with a pen and either a brush or
 * a two-colour gradient, and stores them under a kind name in XML. A free form is a small document
 * of points in coordinates of its own, which Paint and GetFreeFormPoints stretch onto the
 * element's size. CFreeFormManager keeps one form for each built-in polygon; Load asks it for an
 * instance by name and then reads the stored polygon into that. The kind table serves saving,
 * loading and display names alike.
 */
#include "graphics/document/graphic_shape.h"

#include <algorithm>
#include <cmath>

#include <wx/dcgraph.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/object/singleton.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/drawing_helpers.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/wx_error.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

namespace {

// The name written to documents, the localization key and the English text used with that key.
struct ShapeKindEntry
{
    const char* xml;
    const char* key;
    const char* display;
};

// The position in the table is the shape type itself, so the order must agree with the kShape
// constants. The first column stands in saved documents; renaming an entry makes ShapeTypeFromXml
// throw on them.
const ShapeKindEntry kShapeKinds[] = {
    {"rectangle", "CGraphicShape.ShapeType.Rectangle", "Rectangle"},
    {"rounded-rectangle", "CGraphicShape.ShapeType.RoundedRectangle", "Rounded Rectangle"},
    {"ellipse", "CGraphicShape.ShapeType.Ellipse", "Ellipse"},
    {"free-form", "CGraphicShape.ShapeType.FreeForm", "Free form"},
};
// Must equal the number of rows above: a larger value lets the lookups read past the table, a
// smaller one hides its last kinds.
constexpr int kShapeKindCount = 4;

// Throws for a number outside the table, so saving or naming a shape of unknown kind fails instead
// of reading beyond the rows.
const ShapeKindEntry& shapeKind(int kind)
{
    if (kind < 0 || kind >= kShapeKindCount)
        throw wxutil::CWXError(wxString("ShapeTypeToXml. Unknwown type"));
    return kShapeKinds[kind];
}

// Keeps the vertices in the order given, which is the order Paint connects them in. Paint does not
// close its path, so each list below repeats its first vertex at the end to get the last edge
// drawn.
peru::P<CGraphicDocument> polygon(std::initializer_list<CDoublePoint> vertices)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    for (const CDoublePoint& vertex : vertices)
        document->AddElement(peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicPoint(vertex))));
    return document;
}

// A form whose points all lie on one line (or on one spot) has no extent across it: there its points
// collapse onto the middle of the element rather than being scaled by a division by zero.
double formScale(double extent, double formExtent)
{
    return formExtent > 0 ? extent / formExtent : 0.0;
}

double stretchOnto(double value, double formStart, double formExtent, double start, double extent)
{
    // Written as a negation so that an extent that is not a number also ends in the middle.
    // Otherwise the value 5 in a form from 0 to 10, put onto a start of 100 and an extent of 50,
    // becomes 5 * 5 + 100 = 125.
    if (!(formExtent > 0))
        return start + extent / 2;
    return (value - formStart) * formScale(extent, formExtent) + start;
}

template <class T> peru::P<CFreeForm> makeForm()
{
    return peru::P<CFreeForm>(peru::adoptPtr(new T()));
}

} // namespace

// Free forms

CFreeForm::CFreeForm(const wxString& name, const peru::P<CGraphicDocument>& document)
    : m_name(name), m_document(document)
{
    // Moves the given document itself so that the centre of its box lies on the origin, which
    // GetFreeFormPoints relies on. The star spans 0 to 309 across and 0 to 312 down, so its centre
    // is (154.5, 156) and its tip at (154, 0) moves to (-0.5, -156).
    if (m_document) {
        const CDoublePoint centre = m_document->GetBoundingBox().getCenter();
        m_document->Transform(CMatrix::FromTranslation({-centre.x, -centre.y}));
    }
}

void CFreeForm::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    SetXmlProperty(node, "name", m_name);
    // A form without a document saves its name alone.
    if (m_document)
        m_document->SaveXml(NewXmlChild(node, "graphic-document"), store);
}

void CFreeForm::Load(wxXmlNode* node, IResourceInputStore* store)
{
    GetXmlProperty(node, "name", m_name);
    // Without a stored polygon the one already held stays, so a built-in form keeps its own
    // vertices.
    if (wxXmlNode* child = FindXmlChild(node, "graphic-document")) {
        if (!m_document)
            m_document = CGraphicDocument::Create();
        m_document->LoadXml(child, store);
    }
}

// Ten corners, and the first one again. The scale of the numbers is free, because drawing
// stretches the form's box onto the element. The name is what Save writes and what the manager
// searches for, so changing it cuts the tie to saved documents.
CFreeFormStar::CFreeFormStar()
    : CFreeForm("freeform.star", polygon({{0, 117},
                                          {117, 117},
                                          {154, 0},
                                          {191, 117},
                                          {309, 117},
                                          {213, 192},
                                          {250, 312},
                                          {154, 239},
                                          {59, 312},
                                          {94, 192},
                                          {0, 117}}))
{}

peru::P<CFreeForm> CFreeFormStar::Create()
{
    return makeForm<CFreeFormStar>();
}

wxString CFreeFormStar::GetDisplayName() const
{
    return peru::localizeWx("CFreeFormStar.Star", "Star");
}

// With y growing downwards, the upper edge from -0.6 to 0.6 is the shorter one.
CFreeFormTrapeze::CFreeFormTrapeze()
    : CFreeForm("freeform.trapeze", polygon({{-0.6, -1}, {0.6, -1}, {1, 1}, {-1, 1}, {-0.6, -1}}))
{}

peru::P<CFreeForm> CFreeFormTrapeze::Create()
{
    return makeForm<CFreeFormTrapeze>();
}

wxString CFreeFormTrapeze::GetDisplayName() const
{
    return peru::localizeWx("CFreeFormTrapeze.Trapeze", "Trapeze");
}

CFreeFormTriangle::CFreeFormTriangle() : CFreeForm("freeform.triangle", polygon({{0, -1}, {1, 1}, {-1, 1}, {0, -1}}))
{}

peru::P<CFreeForm> CFreeFormTriangle::Create()
{
    return makeForm<CFreeFormTriangle>();
}

wxString CFreeFormTriangle::GetDisplayName() const
{
    return peru::localizeWx("CFreeFormTriangle.Triangle", "Triangle");
}

// Given from 0 to 1; the base constructor shifts it to run from -0.5 to 0.5.
CFreeFormParallelogram::CFreeFormParallelogram()
    : CFreeForm("freeform.parallelogram", polygon({{0, 0}, {0.8, 0}, {1, 1}, {0.2, 1}, {0, 0}}))
{}

peru::P<CFreeForm> CFreeFormParallelogram::Create()
{
    return makeForm<CFreeFormParallelogram>();
}

wxString CFreeFormParallelogram::GetDisplayName() const
{
    return peru::localizeWx("CFreeFormParallelogram.Parallelogram", "Parallelogram");
}

CFreeFormManager::CFreeFormManager()
{
    // A form missing from this list cannot be found by name, and Load then leaves the shape
    // without any form.
    m_forms = {CFreeFormStar::Create(), CFreeFormTrapeze::Create(), CFreeFormTriangle::Create(),
               CFreeFormParallelogram::Create()};
}

void CFreeFormManager::create(peru::P<CFreeFormManager>& out)
{
    out = peru::P<CFreeFormManager>(peru::adoptPtr(new CFreeFormManager()));
}

// Hands out the manager's own form, or an empty pointer for an unknown name. Whoever means to
// change the form takes GetFreeForm instead, which goes through CreateInstance.
peru::P<CFreeForm> CFreeFormManager::FindFreeForm(const wxString& name) const
{
    for (const auto& form : m_forms)
        if (form->GetName() == name)
            return form;
    return {};
}

peru::P<CFreeForm> CFreeFormManager::GetFreeForm(const wxString& name) const
{
    const peru::P<CFreeForm> form = FindFreeForm(name);
    return form ? form->CreateInstance() : peru::P<CFreeForm>();
}

// The pointer is borrowed from the singleton and must not be deleted.
CFreeFormManager* GetFreeFormManager()
{
    return peru::singletonInstance<CFreeFormManager, &CFreeFormManager::create>().get();
}

// Kind names

wxString ShapeTypeToXml(int kind)
{
    return shapeKind(kind).xml;
}

// Ignores case, so "Ellipse" and "ellipse" both give 2. An unknown name throws instead of falling
// back to some default kind.
int ShapeTypeFromXml(const wxString& name)
{
    for (int kind = 0; kind < kShapeKindCount; ++kind)
        if (name.CmpNoCase(kShapeKinds[kind].xml) == 0)
            return kind;
    throw wxutil::CWXError("ShapeTypeFromXml. Unknwown type:" + name);
}

wxString ShapeTypeToDisplayName(int kind)
{
    const ShapeKindEntry& entry = shapeKind(kind);
    return peru::localizeWx(entry.key, entry.display);
}

// Shape

CGraphicShape::CGraphicShape() : m_pen(*wxBLACK_PEN), m_brush(*wxBLACK_BRUSH)
{
    AddFlags(kFlagPlaceholder | kFlagClickToEdit);
}

CGraphicShape::CGraphicShape(const CDoubleRect& rect, const wxPen& pen, const wxBrush& brush) : CGraphicShape()
{
    CGraphicBase::SetSize(rect.width, rect.height);
    CGraphicBase::SetCenter(rect.getCenter());
    m_pen = pen;
    m_brush = brush;
}

peru::P<CGraphicElement> CGraphicShape::Create()
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicShape()));
}

wxString CGraphicShape::GetDisplayName() const
{
    // The element's own name comes first, then the name of its free form, then that of the kind.
    if (!GetName().empty())
        return GetName();
    if (m_shapeType == kShapeFreeForm && m_freeForm)
        return m_freeForm->GetDisplayName();
    return ShapeTypeToDisplayName(m_shapeType);
}

peru::P<CGraphicElement> CGraphicShape::Clone() const
{
    peru::P<CGraphicElement> copy = Create();
    copy->Assign(this);
    return copy;
}

void CGraphicShape::Assign(const CGraphicElement* other)
{
    CGraphicElement::Assign(other);
    const CGraphicShape* shape =
        other ? peru::interfaceCast<CGraphicShape>(static_cast<const peru::IBase*>(other)) : nullptr;
    if (!shape)
        return;
    m_pen = shape->m_pen;
    m_lineWidth = shape->m_lineWidth;
    m_brush = shape->m_brush;
    m_gradient = shape->m_gradient;
    m_shapeType = shape->m_shapeType;
    m_cornerRadius = shape->m_cornerRadius;
    // Only the pointer is copied, so both shapes refer to the same form. Load puts another form in
    // its place rather than reading into the shared one.
    m_freeForm = shape->m_freeForm;
}

void CGraphicShape::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicElement::Save(node, store);
    SetXmlColourPair(node, "gradient", m_gradient);
    SetXmlProperty(node, "shape", ShapeTypeToXml(m_shapeType));
    SetXmlBrush(node, "brush", m_brush);
    SetXmlPen(node, "pen", m_pen);
    SetXmlDouble(node, "corner-radius", m_cornerRadius);
    // Written whenever a form is held, even if the shape type is another one at the moment.
    if (m_freeForm)
        m_freeForm->Save(NewXmlChild(node, "free-form"), store);
}

void CGraphicShape::Load(wxXmlNode* node, IResourceInputStore* store)
{
    CGraphicElement::Load(node, store);
    GetXmlColourPair(node, "gradient", m_gradient);
    wxString kind;
    // A missing or empty attribute keeps the present kind; only a name that is there but unknown
    // throws.
    if (GetXmlProperty(node, "shape", kind) && !kind.empty())
        m_shapeType = ShapeTypeFromXml(kind);
    GetXmlBrush(node, "brush", m_brush);
    GetXmlPen(node, "pen", m_pen);
    GetXmlExtent(node, "corner-radius", m_cornerRadius);
    if (wxXmlNode* child = FindXmlChild(node, "free-form")) {
        wxString name;
        if (GetXmlProperty(child, "name", name) && !name.empty()) {
            // An unknown name leaves the pointer empty, and Paint then draws nothing for a free
            // form. A child without a name does not touch the form held so far.
            m_freeForm = GetFreeFormManager()->GetFreeForm(name);
            // A stored polygon replaces the built-in vertices.
            if (m_freeForm)
                m_freeForm->Load(child, store);
        }
    }
}

// Gives the polygon's vertices in the element's coordinates, before rotation and mirroring; empty
// for other kinds and for a form without a document. With a form box of 2 by 2 and an element of
// 100 by 50 centred on (200, 100), the scales are 50 and 25, and the vertex (0.6, -1) lands on
// (230, 75).
std::vector<CDoublePoint> CGraphicShape::GetFreeFormPoints() const
{
    std::vector<CDoublePoint> points;
    if (m_shapeType != kShapeFreeForm || !m_freeForm)
        return points;
    const peru::P<CGraphicDocument> document = m_freeForm->GetDocument();
    if (!document)
        return points;
    const CDoubleRect box = document->GetBoundingBox();
    const CDoubleSize size = GetSize();
    const CDoublePoint centre = GetCenter();
    const double sx = formScale(size.width, box.width);
    const double sy = formScale(size.height, box.height);
    for (int i = 0; i < document->GetCount(); ++i) {
        const peru::P<CGraphicElement> element = document->GetElement(i);
        if (element->GetType() != kTypePoint)
            continue;
        const CDoublePoint p = element->GetCenter();
        // Adding the element's centre is enough only because the form's box is centred on the
        // origin.
        points.emplace_back(p.x * sx + centre.x, p.y * sy + centre.y);
    }
    return points;
}

void CGraphicShape::Paint(CPaintContext& context)
{
    // Encloses the rotated box and supplies the centre to turn about; the shape itself is drawn
    // into the unrotated box on the next line.
    const CDoubleRect outer = CMatrix::TransformBox(context.matrix, GetRotatedBox()).GetBounds();
    const CDoubleRect device = CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetSize()));
    const double x = device.x;
    const double y = device.y;
    const double w = device.width;
    const double h = device.height;

    CEffectNestedDC dc(*context.target);
    dc.SetFontCaching(true);
    const peru::P<TEffectGraphicsContext> gc = GetEffectGraphicsContext(&dc);
    if (!gc)
        return;
    wxGraphicsContext* raw = gc->GetContext();

    wxGraphicsMatrix m = gc->GetTransform();
    const CDoublePoint c = outer.getCenter();
    // The last call acts first, so a point is moved to the origin, mirrored by the flag bytes,
    // rotated and moved back. Mirroring after the rotation would turn a mirrored shape the wrong
    // way.
    m.Translate(c.x, c.y);
    if (std::fabs(GetRotation()) > 0.001)
        m.Rotate(GetRotation() * M_PI / 180.0);
    m.Scale(GetFlagByte(1) ? -1.0 : 1.0, GetFlagByte(0) ? -1.0 : 1.0);
    m.Translate(-c.x, -c.y);
    gc->SetTransform(m);

    gc->SetPen(MakeDevicePen(dc, m_pen, m_lineWidth));
    // A second colour makes the gradient replace the brush. It runs from the left edge to the
    // right edge of the unrotated box.
    if (m_gradient.hasSecond)
        raw->SetBrush(gc->CreateLinearGradientBrush(x, y, x + w, y, m_gradient.first, m_gradient.second));
    else
        gc->SetBrush(m_brush);

    switch (m_shapeType) {
    case kShapeRectangle:
        raw->DrawRectangle(x, y, w, h);
        break;
    case kShapeRoundedRectangle: {
        // The radius is scaled by the mean of both scale factors: 10 at scales 2 and 3 gives 25.
        // It is capped at half the shorter side, so a box of 40 by 100 allows at most 20 and
        // opposite corners never overlap.
        double r = m_cornerRadius * (context.matrix.GetScaleX() + context.matrix.GetScaleY()) / 2;
        if (r > w / 2 || r > h / 2)
            r = std::min(w / 2, h / 2);
        gc->DrawRoundedRectangle(x, y, w, h, r);
        break;
    }
    case kShapeEllipse:
        raw->DrawEllipse(x, y, w, h);
        break;
    case kShapeFreeForm: {
        const peru::P<CGraphicDocument> document = m_freeForm ? m_freeForm->GetDocument() : nullptr;
        if (!document)
            break;
        const CDoubleRect box = document->GetBoundingBox();
        wxGraphicsPath path = gc->CreatePath();
        bool first = true;
        for (int i = 0; i < document->GetCount(); ++i) {
            const peru::P<CGraphicElement> element = document->GetElement(i);
            if (element->GetType() != kTypePoint)
                continue;
            const CDoublePoint p = element->GetCenter();
            // Measures from the edge of the form's box, so the form need not be centred here,
            // unlike in GetFreeFormPoints.
            const double px = stretchOnto(p.x, box.x, box.width, x, w);
            const double py = stretchOnto(p.y, box.y, box.height, y, h);
            // The flag is used instead of i == 0 because elements that are not points are skipped
            // and may come first.
            if (first)
                path.MoveToPoint(px, py);
            else
                path.AddLineToPoint(px, py);
            first = false;
        }
        // Under the odd-even rule an area that the outline encloses twice stays unfilled.
        raw->DrawPath(path, wxODDEVEN_RULE);
        break;
    }
    default:
        break;
    }
    // Sends out buffered drawing while the nested DC and its graphics context still exist.
    raw->Flush();
}

peru::P<CGraphicElement> CreateShapeElement(const CDoubleRect& rect, const wxPen& pen, const wxBrush& brush)
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicShape(rect, pen, brush)));
}

CGraphicShape* AsGraphicShape(peru::IBase* object)
{
    return object ? peru::interfaceCast<CGraphicShape>(object) : nullptr;
}

} // namespace graphics
