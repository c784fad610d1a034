#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/document/base64_resources.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/wx_error.h"
#include "graphics/document/xml_helpers.h"

using namespace graphics;

namespace {

peru::P<CGraphicShape> makeShape(const CDoubleRect& rect)
{
    peru::P<CGraphicElement> element = CreateShapeElement(rect, *wxTRANSPARENT_PEN, *wxBLACK_BRUSH);
    return peru::P<CGraphicShape>(AsGraphicShape(element.get()));
}

wxImage shapePaint(CGraphicElement& element, const CMatrix& matrix, int size = 130)
{
    wxBitmap target(size, size, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CPaintContext context(&dc, &element);
        context.matrix = matrix;
        element.Paint(context);
    }
    return target.ConvertToImage();
}

bool shapeIsBlack(const wxImage& image, int x, int y)
{
    return image.GetRed(x, y) < 60 && image.GetGreen(x, y) < 60 && image.GetBlue(x, y) < 60;
}

bool shapeIsWhite(const wxImage& image, int x, int y)
{
    return image.GetRed(x, y) > 200 && image.GetGreen(x, y) > 200 && image.GetBlue(x, y) > 200;
}

peru::P<CGraphicShape> shapeRoundTrip(CGraphicShape& shape, wxXmlNode* saved = nullptr)
{
    wxXmlNode node(wxXML_ELEMENT_NODE, "shape");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    shape.Save(&node, store.get());
    if (saved)
        *saved = node;
    peru::P<CGraphicElement> read = NewInstance(node.GetName());
    read->Load(&node, store.get());
    return peru::P<CGraphicShape>(AsGraphicShape(read.get()));
}

// The form with its document replaced by three corners of a centred square (and one element that is
// no point).
peru::P<CFreeForm> squareIn(const peru::P<CFreeForm>& form, double side)
{
    peru::P<CGraphicDocument> document = form->GetDocument();
    document->Clear();
    document->AddElement(CGraphicRectangle::Create());
    for (const CDoublePoint& p :
         {CDoublePoint(-side / 2, -side / 2), CDoublePoint(side / 2, -side / 2), CDoublePoint(side / 2, side / 2)})
        document->AddElement(peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicPoint(p))));
    return form;
}

} // namespace

TEST(GraphicShape, KindsNamesAndDisplayNames)
{
    peru::P<CGraphicElement> element = NewInstance("shape");
    ASSERT_TRUE(AsGraphicShape(element.get()));
    EXPECT_EQ(element->GetType(), 10);
    EXPECT_EQ(element->GetFlags(), kFlagElement | kFlagPlaceholder | kFlagClickToEdit);
    EXPECT_EQ(AsGraphicShape(CGraphicRectangle::Create().get()), nullptr);

    const struct
    {
        int kind;
        const char* xml;
        const char* display;
    } kinds[] = {{0, "rectangle", "Rectangle"},
                 {1, "rounded-rectangle", "Rounded Rectangle"},
                 {2, "ellipse", "Ellipse"},
                 {3, "free-form", "Free form"}};
    CGraphicShape* shape = AsGraphicShape(element.get());
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.xml);
        EXPECT_EQ(ShapeTypeToXml(kind.kind), kind.xml);
        EXPECT_EQ(ShapeTypeFromXml(wxString(kind.xml).Upper()), kind.kind);
        shape->SetShapeType(kind.kind);
        EXPECT_EQ(shape->GetDisplayName(), kind.display);
    }
    EXPECT_THROW(ShapeTypeToXml(4), wxutil::CWXError);
    EXPECT_THROW(ShapeTypeFromXml("square"), wxutil::CWXError);
    shape->SetShapeType(7);
    EXPECT_THROW(shape->GetDisplayName(), wxutil::CWXError);

    shape->SetShapeType(3);
    shape->SetFreeForm(CFreeFormStar::Create());
    EXPECT_EQ(shape->GetDisplayName(), "Star");
    shape->SetName("My star");
    EXPECT_EQ(shape->GetDisplayName(), "My star");
}

TEST(GraphicShape, ManagerHandsOutFreshCopiesByExactName)
{
    CFreeFormManager* manager = GetFreeFormManager();
    const char* names[] = {"freeform.star", "freeform.trapeze", "freeform.triangle", "freeform.parallelogram"};
    const char* displays[] = {"Star", "Trapeze", "Triangle", "Parallelogram"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        peru::P<CFreeForm> a = manager->GetFreeForm(names[i]);
        peru::P<CFreeForm> b = manager->GetFreeForm(names[i]);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->GetName(), names[i]);
        EXPECT_EQ(a->GetDisplayName(), displays[i]);
        EXPECT_NE(a.get(), b.get());
        EXPECT_NE(a->GetDocument().get(), b->GetDocument().get());
        // Built forms are centred on the origin.
        const CDoublePoint centre = a->GetDocument()->GetBoundingBox().getCenter();
        EXPECT_NEAR(centre.x, 0, 1e-9);
        EXPECT_NEAR(centre.y, 0, 1e-9);
    }
    EXPECT_FALSE(manager->GetFreeForm("FreeForm.Star"));
    EXPECT_FALSE(manager->GetFreeForm("freeform.sta"));

    // Finding answers the registered form itself.
    const peru::P<CFreeForm> star = manager->FindFreeForm("freeform.star");
    ASSERT_TRUE(star);
    EXPECT_EQ(star.get(), manager->FindFreeForm("freeform.star").get());
    EXPECT_EQ(star->GetDisplayName(), "Star");
    EXPECT_FALSE(manager->FindFreeForm("FREEFORM.STAR"));
    EXPECT_FALSE(manager->FindFreeForm("freeform.star "));
}

TEST(GraphicShape, StarStretchedOntoItsBox)
{
    peru::P<CGraphicShape> shape = makeShape(CDoubleRect(0, 0, 100, 50));
    EXPECT_TRUE(shape->GetFreeFormPoints().empty());
    shape->SetShapeType(kShapeFreeForm);
    EXPECT_TRUE(shape->GetFreeFormPoints().empty());
    shape->SetFreeForm(CFreeFormStar::Create());
    const std::vector<CDoublePoint> points = shape->GetFreeFormPoints();
    ASSERT_EQ(points.size(), 11u);
    // (154, 0) of the 309 x 312 star lies on the top edge.
    EXPECT_NEAR(points[2].y, 0, 1e-9);
    EXPECT_NEAR(points[2].x, (154 - 154.5) * 100 / 309 + 50, 1e-9);
    EXPECT_NEAR(points[0].x, 0, 1e-9);
    EXPECT_NEAR(points[4].x, 100, 1e-9);
    EXPECT_NEAR(points[6].y, 50, 1e-9);

    const wxImage image = shapePaint(*shape, CMatrix::Identity());
    EXPECT_TRUE(shapeIsBlack(image, 50, 4));   // the top point
    EXPECT_TRUE(shapeIsWhite(image, 3, 3));    // beside it, left
    EXPECT_TRUE(shapeIsWhite(image, 96, 3));   // and right
    EXPECT_TRUE(shapeIsBlack(image, 50, 30));  // the body
    EXPECT_TRUE(shapeIsWhite(image, 50, 48));  // between the lower points
}

// A form with no extent in a direction collapses onto the middle of the box there instead of
// scaling by a division by zero.
TEST(GraphicShape, FlatFreeFormsCollapseOntoTheMiddle)
{
    struct Case
    {
        const char* name;
        std::vector<CDoublePoint> vertices;
        bool flatX, flatY;
    };
    const Case cases[] = {
        {"one spot", {{3, 3}, {3, 3}, {3, 3}}, true, true},
        {"horizontal", {{-2, 1}, {2, 1}, {0, 1}, {-2, 1}}, false, true},
        {"vertical", {{1, -2}, {1, 2}, {1, -2}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peru::P<CGraphicShape> shape = makeShape(CDoubleRect(10, 20, 100, 50));
        shape->SetPen(wxPen(*wxBLACK, 3));
        shape->SetShapeType(kShapeFreeForm);
        peru::P<CFreeForm> form = CFreeFormTriangle::Create();
        form->GetDocument()->Clear();
        for (const CDoublePoint& p : c.vertices)
            form->GetDocument()->AddElement(peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicPoint(p))));
        shape->SetFreeForm(form);

        const std::vector<CDoublePoint> points = shape->GetFreeFormPoints();
        ASSERT_EQ(points.size(), c.vertices.size());
        for (const CDoublePoint& p : points) {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            if (c.flatX) {
                EXPECT_NEAR(p.x, 60, 1e-9);
            }
            if (c.flatY) {
                EXPECT_NEAR(p.y, 45, 1e-9);
            }
        }
        if (!c.flatX) {
            EXPECT_NEAR(points[0].x, 10, 1e-9);
            EXPECT_NEAR(points[1].x, 110, 1e-9);
        }
        if (!c.flatY) {
            EXPECT_NEAR(points[0].y, 20, 1e-9);
            EXPECT_NEAR(points[1].y, 70, 1e-9);
        }

        // Painted, a line stays a line through the middle; the corners of the box stay clear.
        const wxImage image = shapePaint(*shape, CMatrix::Identity());
        if (!c.flatX) {
            EXPECT_TRUE(shapeIsBlack(image, 30, 45));
        }
        if (!c.flatY) {
            EXPECT_TRUE(shapeIsBlack(image, 60, 30));
        }
        EXPECT_TRUE(shapeIsWhite(image, 12, 22));
        EXPECT_TRUE(shapeIsWhite(image, 108, 68));
        if (c.flatY) {
            EXPECT_TRUE(shapeIsWhite(image, 60, 24));
        }
        if (c.flatX) {
            EXPECT_TRUE(shapeIsWhite(image, 14, 45));
        }
    }
}

TEST(GraphicShape, CloneSharesTheFreeForm)
{
    peru::P<CGraphicShape> shape = makeShape(CDoubleRect(0, 0, 10, 10));
    shape->SetShapeType(kShapeFreeForm);
    shape->SetFreeForm(CFreeFormTriangle::Create());
    shape->SetGradient(CColourPair(*wxRED, *wxBLUE, 0));
    shape->SetCornerRadius(2.5);
    shape->SetLineWidth(0.7);
    peru::P<CGraphicElement> copy = shape->Clone();
    CGraphicShape* clone = AsGraphicShape(copy.get());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetShapeType(), kShapeFreeForm);
    EXPECT_EQ(clone->GetCornerRadius(), 2.5);
    EXPECT_EQ(clone->GetLineWidth(), 0.7);
    EXPECT_TRUE(clone->GetGradient().hasSecond);
    EXPECT_EQ(clone->GetGradient().second, *wxBLUE);
    EXPECT_EQ(clone->GetFreeForm().get(), shape->GetFreeForm().get());
    EXPECT_EQ(clone->GetFreeFormPoints().size(), 4u);

    // Another polygon loaded into the first shape's form shows in the clone.
    peru::P<CFreeForm> other = squareIn(CFreeFormTrapeze::Create(), 4);
    wxXmlNode node(wxXML_ELEMENT_NODE, "free-form");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    other->Save(&node, store.get());
    shape->GetFreeForm()->Load(&node, store.get());
    EXPECT_EQ(clone->GetFreeFormPoints().size(), 3u);
    EXPECT_EQ(clone->GetFreeForm()->GetName(), "freeform.trapeze");
}

TEST(GraphicShape, XmlRoundTrip)
{
    peru::P<CGraphicShape> shape = makeShape(CDoubleRect(2, 4, 20, 10));
    shape->SetPen(wxPen(*wxRED, 3, wxPENSTYLE_SOLID));
    shape->SetBrush(wxBrush(*wxGREEN, wxBRUSHSTYLE_SOLID));
    shape->SetGradient(CColourPair(wxColour(10, 20, 30), wxColour(40, 50, 60), 0));
    shape->SetCornerRadius(7.25);
    shape->SetLineWidth(1.5);
    shape->SetShapeType(kShapeRoundedRectangle);

    wxXmlNode saved;
    peru::P<CGraphicShape> read = shapeRoundTrip(*shape, &saved);
    ASSERT_TRUE(read);
    EXPECT_EQ(saved.GetAttribute("shape"), "rounded-rectangle");
    EXPECT_EQ(read->GetShapeType(), kShapeRoundedRectangle);
    EXPECT_EQ(read->GetCornerRadius(), 7.25);
    EXPECT_EQ(read->GetPen().GetColour(), *wxRED);
    EXPECT_EQ(read->GetPen().GetWidth(), 3);
    EXPECT_EQ(read->GetBrush().GetColour(), *wxGREEN);
    EXPECT_TRUE(read->GetGradient().hasSecond);
    EXPECT_EQ(read->GetGradient().first, wxColour(10, 20, 30));
    EXPECT_EQ(read->GetGradient().second, wxColour(40, 50, 60));
    EXPECT_EQ(read->GetLineWidth(), 0);  // not part of the stored form
    EXPECT_FALSE(read->GetFreeForm());
    EXPECT_FALSE(FindXmlChild(&saved, "free-form"));
    EXPECT_EQ(read->GetCenter().x, 12);
    EXPECT_EQ(read->GetSize().height, 10);

    // A stored polygon replaces the built-in vertices of its form.
    shape->SetShapeType(kShapeFreeForm);
    shape->SetFreeForm(squareIn(CFreeFormStar::Create(), 2));
    read = shapeRoundTrip(*shape);
    ASSERT_TRUE(read->GetFreeForm());
    EXPECT_NE(read->GetFreeForm().get(), shape->GetFreeForm().get());
    EXPECT_EQ(read->GetFreeForm()->GetName(), "freeform.star");
    const std::vector<CDoublePoint> points = read->GetFreeFormPoints();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_NEAR(points[1].x, 22, 1e-9);
    EXPECT_NEAR(points[1].y, 4, 1e-9);
}

TEST(GraphicShape, LoadingKindNamesAndUnknownForms)
{
    peru::P<CGraphicShape> shape = makeShape(CDoubleRect(0, 0, 10, 10));
    shape->SetShapeType(kShapeRoundedRectangle);
    wxXmlNode node(wxXML_ELEMENT_NODE, "shape");
    peru::P<CBase64Resources> store = CBase64Resources::Create();

    node.AddAttribute("shape", "Ellipse");
    shape->Load(&node, store.get());
    EXPECT_EQ(shape->GetShapeType(), kShapeEllipse);

    node.DeleteAttribute("shape");
    node.AddAttribute("shape", "");
    shape->Load(&node, store.get());
    EXPECT_EQ(shape->GetShapeType(), kShapeEllipse);

    node.DeleteAttribute("shape");
    node.AddAttribute("shape", "hexagon");
    EXPECT_THROW(shape->Load(&node, store.get()), wxutil::CWXError);

    // An identifier nobody registered leaves the shape without a form; it paints nothing.
    wxXmlNode freeNode(wxXML_ELEMENT_NODE, "shape");
    freeNode.AddAttribute("shape", "free-form");
    NewXmlChild(&freeNode, "free-form")->AddAttribute("name", "freeform.cloud");
    shape->SetFreeForm(CFreeFormStar::Create());
    shape->Load(&freeNode, store.get());
    EXPECT_EQ(shape->GetShapeType(), kShapeFreeForm);
    EXPECT_FALSE(shape->GetFreeForm());
    EXPECT_TRUE(shape->GetFreeFormPoints().empty());
    const wxImage image = shapePaint(*shape, CMatrix::Identity(), 20);
    EXPECT_TRUE(shapeIsWhite(image, 5, 5));
}

TEST(GraphicShape, RoundedCornerRadiusIsClampedToHalfTheBox)
{
    // 7.5 x 25 mm at scale 4: a 30 x 100 device box from (25, 10).
    peru::P<CGraphicShape> shape = makeShape(CDoubleRect(6.25, 2.5, 7.5, 25.0));
    shape->SetShapeType(kShapeRoundedRectangle);
    shape->SetCornerRadius(5);  // 20 device pixels, more than half the width
    wxImage image = shapePaint(*shape, CMatrix::Scale(4, 4));
    EXPECT_TRUE(shapeIsBlack(image, 40, 12));   // the top of the half circle
    EXPECT_TRUE(shapeIsWhite(image, 26, 13));   // outside its curve
    EXPECT_TRUE(shapeIsBlack(image, 27, 30));   // the straight side below it
    EXPECT_TRUE(shapeIsBlack(image, 27, 90));
    EXPECT_TRUE(shapeIsWhite(image, 26, 107));  // the lower curve

    shape->SetCornerRadius(1);  // 4 pixels
    image = shapePaint(*shape, CMatrix::Scale(4, 4));
    EXPECT_TRUE(shapeIsBlack(image, 27, 16));
    EXPECT_TRUE(shapeIsWhite(image, 25, 10));
}

TEST(GraphicShape, EllipseRectangleAndMirroredTriangle)
{
    peru::P<CGraphicShape> shape = makeShape(CDoubleRect(10, 10, 80, 40));
    shape->SetShapeType(kShapeEllipse);
    wxImage image = shapePaint(*shape, CMatrix::Identity());
    EXPECT_TRUE(shapeIsBlack(image, 50, 30));
    EXPECT_TRUE(shapeIsWhite(image, 13, 13));
    EXPECT_TRUE(shapeIsWhite(image, 86, 47));

    shape->SetShapeType(kShapeRectangle);
    image = shapePaint(*shape, CMatrix::Identity());
    EXPECT_TRUE(shapeIsBlack(image, 13, 13));
    EXPECT_TRUE(shapeIsWhite(image, 8, 30));

    // The triangle's apex is at the top; mirroring turns it down.
    shape->SetShapeType(kShapeFreeForm);
    shape->SetFreeForm(CFreeFormTriangle::Create());
    image = shapePaint(*shape, CMatrix::Identity());
    EXPECT_TRUE(shapeIsBlack(image, 50, 14));
    EXPECT_TRUE(shapeIsWhite(image, 20, 13));
    EXPECT_TRUE(shapeIsBlack(image, 20, 47));
    shape->SetFlagByte(0, true);
    image = shapePaint(*shape, CMatrix::Identity());
    EXPECT_TRUE(shapeIsBlack(image, 20, 13));
    EXPECT_TRUE(shapeIsWhite(image, 20, 47));
    EXPECT_TRUE(shapeIsBlack(image, 50, 46));
}

TEST(GraphicShape, GradientRunsLeftToRightAndTurnsWithTheElement)
{
    peru::P<CGraphicShape> shape = makeShape(CDoubleRect(10, 40, 100, 40));
    shape->SetGradient(CColourPair(*wxRED, *wxBLUE, 0));
    wxImage image = shapePaint(*shape, CMatrix::Identity());
    EXPECT_GT(image.GetRed(12, 60), 220);
    EXPECT_LT(image.GetBlue(12, 60), 40);
    EXPECT_GT(image.GetBlue(107, 60), 220);
    EXPECT_LT(image.GetRed(107, 60), 40);

    shape->SetRotation(180);
    image = shapePaint(*shape, CMatrix::Identity());
    EXPECT_GT(image.GetBlue(12, 60), 220);
    EXPECT_GT(image.GetRed(107, 60), 220);

    // Switched off, the brush fills.
    shape->SetGradient(CColourPair());
    image = shapePaint(*shape, CMatrix::Identity());
    EXPECT_TRUE(shapeIsBlack(image, 12, 60));
}
