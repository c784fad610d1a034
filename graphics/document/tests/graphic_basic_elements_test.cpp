#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/document/base64_resources.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/xml_helpers.h"

using namespace graphics;

namespace {

template <class T> peru::P<T> make()
{
    return peru::adoptPtr(new T());
}

// Paints on white through the given matrix and gives the picture back.
wxImage paint(CGraphicElement& element, const CMatrix& matrix, int size = 120)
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

bool isBlack(const wxImage& image, int x, int y)
{
    return image.GetRed(x, y) < 60 && image.GetGreen(x, y) < 60 && image.GetBlue(x, y) < 60;
}

bool isWhite(const wxImage& image, int x, int y)
{
    return image.GetRed(x, y) > 200 && image.GetGreen(x, y) > 200 && image.GetBlue(x, y) > 200;
}

// Saves into a fresh node and loads into a new element of the node's kind.
peru::P<CGraphicElement> roundTrip(CGraphicElement& element)
{
    wxXmlNode node(wxXML_ELEMENT_NODE, GraphicTypeToXml(element.GetType()));
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    element.Save(&node, store.get());
    peru::P<CGraphicElement> read = NewInstance(node.GetName());
    read->Load(&node, store.get());
    return read;
}

} // namespace

TEST(GraphicBasicElements, KindsAreRegisteredWithTheirDefaults)
{
    const struct
    {
        const char* xml;
        int type;
    } kinds[] = {{"paper", 1},     {"line", 6},   {"point", 7},      {"circle", 8},
                 {"rectangle", 9}, {"arrow", 11}, {"dimension", 12}, {"dummy", 14}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.xml);
        peru::P<CGraphicElement> element = NewInstance(kind.xml);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->GetType(), kind.type);
        EXPECT_EQ(element->GetFlags() & (kFlagElement | kFlagPlaceholder), 0u);
        EXPECT_EQ(element->Clone()->GetType(), kind.type);
    }
}

TEST(GraphicBasicElements, EndPointsSetCentreAndSignedSize)
{
    peru::P<CGraphicLine> line = make<CGraphicLine>();
    line->SetEndPoints({10, 10}, {4, 2});
    EXPECT_DOUBLE_EQ(line->GetCenter().x, 7);
    EXPECT_DOUBLE_EQ(line->GetCenter().y, 6);
    EXPECT_DOUBLE_EQ(line->GetSize().width, -6);
    EXPECT_DOUBLE_EQ(line->GetSize().height, -8);

    peru::P<CGraphicDimension> dimension = make<CGraphicDimension>();
    dimension->SetEndPoints({0, 0}, {10, 0});
    EXPECT_DOUBLE_EQ(dimension->GetSize().width, 11);
    EXPECT_DOUBLE_EQ(dimension->GetSize().height, 1);

    // Transforms map both points rather than the bounding box.
    line->ApplyTransform(CMatrix::Scale(2, 3));
    EXPECT_DOUBLE_EQ(line->GetStart().x, 20);
    EXPECT_DOUBLE_EQ(line->GetEnd().y, 6);
    EXPECT_DOUBLE_EQ(line->GetSize().height, -24);
}

TEST(GraphicBasicElements, DimensionTicksGrowWithTheScale)
{
    peru::P<CGraphicDimension> dimension = make<CGraphicDimension>();
    dimension->SetEndPoints({10, 20}, {40, 20});
    const wxImage picture = paint(*dimension, CMatrix::Scale(2, 2));
    // Shaft from (20, 40) to (80, 40); ticks 12 long: y from 34 to 46.
    EXPECT_TRUE(isBlack(picture, 50, 40));
    EXPECT_TRUE(isBlack(picture, 20, 35));
    EXPECT_TRUE(isBlack(picture, 20, 45));
    EXPECT_TRUE(isWhite(picture, 20, 48));
    EXPECT_TRUE(isWhite(picture, 20, 32));

    // A vertical dimension gets horizontal ticks.
    dimension->SetEndPoints({10, 10}, {10, 40});
    const wxImage upright = paint(*dimension, CMatrix::Scale(2, 2));
    EXPECT_TRUE(isBlack(upright, 15, 20));
    EXPECT_TRUE(isBlack(upright, 25, 80));
    EXPECT_TRUE(isWhite(upright, 29, 20));
}

TEST(GraphicBasicElements, ArrowHeadPointsBackAlongTheShaft)
{
    wxPoint head[3];
    CGraphicArrow::HeadPoints({0, 0}, {100, 0}, head);
    EXPECT_EQ(head[0], wxPoint(100, 0));
    EXPECT_EQ(head[1], wxPoint(92, 5));
    EXPECT_EQ(head[2], wxPoint(92, -5));

    peru::P<CGraphicArrow> arrow = make<CGraphicArrow>();
    arrow->SetEndPoints({10, 50}, {100, 50});
    const wxImage picture = paint(*arrow, CMatrix::Identity());
    EXPECT_TRUE(isBlack(picture, 50, 50));
    EXPECT_TRUE(isBlack(picture, 95, 52)); // inside the filled head
    EXPECT_TRUE(isWhite(picture, 95, 58));
    // A clone keeps only the common state.
    peru::P<CGraphicElement> clone = arrow->Clone();
    EXPECT_DOUBLE_EQ(clone->GetCenter().x, 55);
    EXPECT_DOUBLE_EQ(static_cast<CGraphicArrow*>(clone.get())->GetEnd().x, 0);
}

TEST(GraphicBasicElements, CircleHitsAndPaintsADiscOfItsWidth)
{
    peru::P<CGraphicCircle> circle = make<CGraphicCircle>();
    circle->SetCenter({50, 50});
    circle->SetSize(20, 50);
    for (double angle = 0; angle < 6.3; angle += 0.7)
        EXPECT_TRUE(circle->HitTest(50 + 9.9 * std::cos(angle), 50 + 9.9 * std::sin(angle)));
    for (const CDoublePoint& edge :
         {CDoublePoint(60, 50), CDoublePoint(40, 50), CDoublePoint(50, 60), CDoublePoint(50, 40), CDoublePoint(56, 58)})
        EXPECT_FALSE(circle->HitTest(edge.x, edge.y));
    const wxImage picture = paint(*circle, CMatrix::Identity());
    EXPECT_TRUE(isBlack(picture, 50, 50));
    EXPECT_TRUE(isBlack(picture, 50, 43));
    EXPECT_TRUE(isWhite(picture, 50, 30)); // the height plays no part
}

TEST(GraphicBasicElements, XmlKeepsOnlyWhatEachKindStores)
{
    peru::P<CGraphicCircle> circle = make<CGraphicCircle>();
    circle->SetCenter({5, 6});
    circle->SetSize(7, 8);
    circle->SetPen(wxPen(*wxRED, 3));
    circle->SetLineWidth(2);
    peru::P<CGraphicElement> readCircle = roundTrip(*circle);
    auto* circleCopy = static_cast<CGraphicCircle*>(readCircle.get());
    EXPECT_DOUBLE_EQ(circleCopy->GetCenter().y, 6);
    EXPECT_DOUBLE_EQ(circleCopy->GetSize().width, 7);
    EXPECT_EQ(circleCopy->GetPen().GetColour(), *wxBLACK);
    EXPECT_DOUBLE_EQ(circleCopy->GetLineWidth(), 0);

    peru::P<CGraphicLine> line = make<CGraphicLine>();
    line->SetEndPoints({1.5, 2}, {30, 40.25});
    line->SetLineWidth(1);
    peru::P<CGraphicElement> readLine = roundTrip(*line);
    auto* lineCopy = static_cast<CGraphicLine*>(readLine.get());
    EXPECT_DOUBLE_EQ(lineCopy->GetStart().x, 1.5);
    EXPECT_DOUBLE_EQ(lineCopy->GetEnd().y, 40.25);
    EXPECT_DOUBLE_EQ(lineCopy->GetLineWidth(), 0);

    peru::P<CGraphicRectangle> rectangle = peru::adoptPtr(
        new CGraphicRectangle(CDoubleRect(10.0, 20.0, 30.0, 40.0), wxPen(*wxBLUE, 2), wxBrush(*wxGREEN)));
    wxXmlNode node(wxXML_ELEMENT_NODE, "rectangle");
    rectangle->Save(&node, nullptr);
    // The brush is written before the pen.
    wxXmlNode* brush = FindXmlChild(&node, "brush");
    ASSERT_NE(brush, nullptr);
    ASSERT_NE(FindXmlChild(&node, "pen"), nullptr);
    peru::P<CGraphicElement> readRectangle = roundTrip(*rectangle);
    auto* rectangleCopy = static_cast<CGraphicRectangle*>(readRectangle.get());
    EXPECT_EQ(rectangleCopy->GetPen().GetColour(), *wxBLUE);
    EXPECT_EQ(rectangleCopy->GetPen().GetWidth(), 2);
    EXPECT_EQ(rectangleCopy->GetBrush().GetColour(), *wxGREEN);
    EXPECT_DOUBLE_EQ(rectangleCopy->GetCenter().x, 25);
    const wxImage picture = paint(*rectangle, CMatrix::Identity());
    EXPECT_EQ(picture.GetGreen(25, 40), 255);
    EXPECT_EQ(picture.GetRed(25, 40), 0);
    EXPECT_TRUE(isWhite(picture, 5, 5));
}

TEST(GraphicBasicElements, DummyKeepsItsMinimumAndPaperDrawsAShadow)
{
    peru::P<CGraphicDummy> dummy = make<CGraphicDummy>();
    dummy->SetMinSize({30, 20});
    dummy->SetSize(10, 40);
    EXPECT_DOUBLE_EQ(dummy->GetSize().width, 30);
    EXPECT_DOUBLE_EQ(dummy->GetSize().height, 40);

    peru::P<CGraphicPaper> paper = make<CGraphicPaper>();
    paper->SetCenter({50, 50});
    paper->SetSize(60, 60);
    const wxImage picture = paint(*paper, CMatrix::Identity());
    EXPECT_EQ(picture.GetRed(50, 50), 240);
    EXPECT_NEAR(picture.GetRed(20, 50), 100, 20); // the grey frame
    EXPECT_TRUE(isBlack(picture, 50, 81));        // the shadow under the bottom edge
    EXPECT_TRUE(isBlack(picture, 81, 50));        // and beside the right edge
}
