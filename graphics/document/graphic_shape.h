#pragma once
// Filled vector shapes (rectangle, rounded rectangle, ellipse, free form) drawn with a pen and a
// brush or a horizontal two-colour gradient, and the named free-form polygons they stretch.
#include <vector>

#include <wx/brush.h>
#include <wx/pen.h>

#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_element.h"

namespace graphics {

// A named closed polygon: the point elements of its document, in order, are the vertices. The
// document is centred on (0, 0) when the form is made.
class CFreeForm : public peru::CObject
{
public:
    virtual wxString GetDisplayName() const = 0;
    virtual peru::P<CGraphicDocument> GetDocument() const { return m_document; }
    // A new form of the same built-in kind, with a document of its own.
    virtual peru::P<CFreeForm> CreateInstance() const = 0;
    wxString GetName() const { return m_name; }

    void Save(wxXmlNode* node, IResourceOutputStore* store);
    void Load(wxXmlNode* node, IResourceInputStore* store);

protected:
    CFreeForm(const wxString& name, const peru::P<CGraphicDocument>& document);

private:
    wxString m_name;
    peru::P<CGraphicDocument> m_document;
};

class CFreeFormStar : public CFreeForm
{
public:
    CFreeFormStar();
    static peru::P<CFreeForm> Create();
    wxString GetDisplayName() const override;
    peru::P<CFreeForm> CreateInstance() const override { return Create(); }
};

class CFreeFormTrapeze : public CFreeForm
{
public:
    CFreeFormTrapeze();
    static peru::P<CFreeForm> Create();
    wxString GetDisplayName() const override;
    peru::P<CFreeForm> CreateInstance() const override { return Create(); }
};

class CFreeFormTriangle : public CFreeForm
{
public:
    CFreeFormTriangle();
    static peru::P<CFreeForm> Create();
    wxString GetDisplayName() const override;
    peru::P<CFreeForm> CreateInstance() const override { return Create(); }
};

class CFreeFormParallelogram : public CFreeForm
{
public:
    CFreeFormParallelogram();
    static peru::P<CFreeForm> Create();
    wxString GetDisplayName() const override;
    peru::P<CFreeForm> CreateInstance() const override { return Create(); }
};

// The registered forms, handed out as fresh copies by their exact identifier.
class CFreeFormManager : public peru::CObject
{
public:
    CFreeFormManager();
    static void create(peru::P<CFreeFormManager>& out);
    // The registered form itself (callers must not change it); null when no form has the identifier.
    peru::P<CFreeForm> FindFreeForm(const wxString& name) const;
    // A fresh copy with a document of its own; null when no form has the identifier.
    peru::P<CFreeForm> GetFreeForm(const wxString& name) const;

private:
    std::vector<peru::P<CFreeForm>> m_forms;
};

CFreeFormManager* GetFreeFormManager();

enum ShapeKind : int {
    kShapeRectangle = 0,
    kShapeRoundedRectangle = 1,
    kShapeEllipse = 2,
    kShapeFreeForm = 3,
};

// Kind names of the XML form; both throw wxutil::CWXError for unknown kinds (names ignore case).
wxString ShapeTypeToXml(int kind);
int ShapeTypeFromXml(const wxString& name);
wxString ShapeTypeToDisplayName(int kind);

class CGraphicShape : public CGraphicElement
{
public:
    CGraphicShape();
    CGraphicShape(const CDoubleRect& rect, const wxPen& pen, const wxBrush& brush);
    static peru::P<CGraphicElement> Create();

    int GetShapeType() const { return m_shapeType; }
    void SetShapeType(int kind) { m_shapeType = kind; }
    double GetCornerRadius() const { return m_cornerRadius; }
    void SetCornerRadius(double millimetres) { m_cornerRadius = millimetres; }
    wxPen GetPen() const { return m_pen; }
    void SetPen(const wxPen& pen) { m_pen = pen; }
    wxBrush GetBrush() const { return m_brush; }
    void SetBrush(const wxBrush& brush) { m_brush = brush; }
    // When switched on, the gradient fills in place of the brush.
    CColourPair GetGradient() const { return m_gradient; }
    void SetGradient(const CColourPair& gradient) { m_gradient = gradient; }
    peru::P<CFreeForm> GetFreeForm() const { return m_freeForm; }
    void SetFreeForm(const peru::P<CFreeForm>& freeForm) { m_freeForm = freeForm; }
    double GetLineWidth() const { return m_lineWidth; }
    void SetLineWidth(double millimetres) { m_lineWidth = millimetres; }

    wxString GetDisplayName() const override;
    void Paint(CPaintContext& context) override;
    peru::P<CGraphicElement> Clone() const override;
    // Copies share the free form.
    void Assign(const CGraphicElement* other) override;
    int GetType() const override { return 10; }
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;

    // The free form's vertices stretched over the unrotated box, in document coordinates; empty
    // for other kinds.
    std::vector<CDoublePoint> GetFreeFormPoints() const;

private:
    wxPen m_pen;
    wxBrush m_brush;
    CColourPair m_gradient;
    int m_shapeType = 0;
    double m_lineWidth = 0;
    double m_cornerRadius = 5.0;
    peru::P<CFreeForm> m_freeForm;
};

peru::P<CGraphicElement> CreateShapeElement(const CDoubleRect& rect, const wxPen& pen, const wxBrush& brush);
CGraphicShape* AsGraphicShape(peru::IBase* object);

} // namespace graphics
