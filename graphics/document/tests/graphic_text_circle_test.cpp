#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/document/base64_resources.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_label.h"
#include "graphics/document/graphic_text_circle.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/wx_error.h"
#include "graphics/document/xml_helpers.h"

using namespace graphics;

namespace {

// Records every character the circle text places while it lives.
class GlyphRecorder
{
public:
    GlyphRecorder()
    {
        SetCircleGlyphSink([this](const CCircleGlyph& glyph) { glyphs.push_back(glyph); });
    }
    ~GlyphRecorder() { SetCircleGlyphSink(nullptr); }
    std::vector<CCircleGlyph> glyphs;
};

peru::P<CGraphicTextCircle> circle(const wxString& text, double w, double h)
{
    peru::P<CGraphicElement> created = NewInstance("text-circle");
    peru::P<CGraphicTextCircle> element(AsGraphicTextCircle(created.get()));
    element->SetSize(w, h);
    element->SetCenter({100, 100});
    if (!text.empty())
        element->SetText(text, false);
    return element;
}

// Unit mode 1 at zoom 1: a millimetre is a pixel; the circle's centre is at (100, 100).
wxImage textCirclePaint(CGraphicElement& element, int mode = 0)
{
    wxBitmap target(200, 200, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CPaintContext context(&dc, nullptr);
        context.matrix = CMatrix::Identity();
        context.paintMode = mode;
        context.unitMode = 1;
        element.Paint(context);
    }
    return target.ConvertToImage();
}

} // namespace

TEST(TextCircle, DrawsInsideTheSmallerSide)
{
    peru::P<CGraphicTextCircle> element = circle("Around the circle we go", 100, 60);
    GlyphRecorder recorder;
    const wxImage shot = textCirclePaint(*element);
    ASSERT_GT(recorder.glyphs.size(), 5u);
    // The radius is half of 60: every glyph stands on the circle around the centre.
    for (const CCircleGlyph& glyph : recorder.glyphs)
        EXPECT_NEAR(std::hypot(glyph.x, glyph.y), 30, 2) << glyph.text;
    int outside = 0, inside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (shot.GetRed(x, y) < 128) {
                if (std::abs(x - 100) > 32 + 20 || std::abs(y - 100) > 32 + 20)
                    ++outside;
                else
                    ++inside;
            }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);

    // The extent is the size whatever the rotation.
    element->SetRotation(45);
    element->SetExtent(CDoubleSize{80, 80});
    EXPECT_DOUBLE_EQ(element->GetSize().width, 80);
    EXPECT_DOUBLE_EQ(element->GetRotatedExtent().height, 80);
}

TEST(TextCircle, StartsAtTheTopTurnedByTheRotation)
{
    peru::P<CGraphicTextCircle> element = circle("ABC", 80, 80);
    {
        GlyphRecorder recorder;
        textCirclePaint(*element);
        ASSERT_FALSE(recorder.glyphs.empty());
        EXPECT_NEAR(recorder.glyphs[0].x, 0, 1);
        EXPECT_NEAR(recorder.glyphs[0].y, -40, 1);
    }
    element->SetRotation(90);
    GlyphRecorder recorder;
    textCirclePaint(*element);
    ASSERT_GE(recorder.glyphs.size(), 2u);
    EXPECT_NEAR(recorder.glyphs[0].x, 40, 1);
    EXPECT_NEAR(recorder.glyphs[0].y, 0, 1);
    // Convex text runs clockwise: from the right downwards.
    EXPECT_GT(recorder.glyphs[1].y, recorder.glyphs[0].y);
}

TEST(TextCircle, WholeTurnsMoreDrawTheSame)
{
    // Each of these turns puts a letter exactly upright, which is drawn unturned.
    struct Case
    {
        std::int32_t type;
        double rotation, same;
    };
    const Case cases[] = {{0, 360, 0}, {0, 720, 0}, {1, 540, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.rotation);
        peru::P<CGraphicTextCircle> element = circle("ABC", 80, 80);
        element->SetCircleType(c.type);
        element->SetRotation(c.same);
        std::vector<CCircleGlyph> expected;
        {
            GlyphRecorder recorder;
            textCirclePaint(*element);
            expected = recorder.glyphs;
        }
        element->SetRotation(c.rotation);
        GlyphRecorder recorder;
        const wxImage shot = textCirclePaint(*element);
        ASSERT_EQ(recorder.glyphs.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(recorder.glyphs[i].x, expected[i].x, 1) << "glyph " << i;
            EXPECT_NEAR(recorder.glyphs[i].y, expected[i].y, 1) << "glyph " << i;
        }
        int dark = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                dark += shot.GetRed(x, y) < 128;
        EXPECT_GT(dark, 0);
    }
}

TEST(TextCircle, ConcaveTextRunsReversedInside)
{
    peru::P<CGraphicTextCircle> element = circle("ABC", 80, 80);
    std::vector<CCircleGlyph> convex;
    {
        GlyphRecorder recorder;
        textCirclePaint(*element);
        convex = recorder.glyphs;
    }
    element->SetCircleType(1);
    GlyphRecorder recorder;
    textCirclePaint(*element);
    ASSERT_GE(recorder.glyphs.size(), 2u);
    ASSERT_GE(convex.size(), 2u);
    EXPECT_LT(std::hypot(recorder.glyphs[0].x, recorder.glyphs[0].y), 38);
    EXPECT_NEAR(recorder.glyphs[0].degrees, convex[0].degrees + 180, 0.01);
    // Counter-clockwise from the top: to the left.
    EXPECT_LT(recorder.glyphs[1].x, recorder.glyphs[0].x);
    EXPECT_GT(convex[1].x, convex[0].x);
}

TEST(TextCircle, TooSmallCircleShowsNoText)
{
    peru::P<CGraphicTextCircle> element = circle("Tiny", 25, 25);
    GlyphRecorder recorder;
    const wxImage shot = textCirclePaint(*element);
    EXPECT_TRUE(recorder.glyphs.empty());
    for (int y = 80; y < 120; ++y)
        for (int x = 80; x < 120; ++x)
            ASSERT_EQ(shot.GetRed(x, y), 255);
}

TEST(TextCircle, XmlAndCopies)
{
    peru::P<CGraphicTextCircle> element = circle("Round", 50, 50);
    element->SetCircleType(1);
    wxXmlNode node(wxXML_ELEMENT_NODE, "text-circle");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    element->Save(&node, store.get());
    EXPECT_EQ(node.GetAttribute("circle-type"), "concav");
    node.DeleteAttribute("circle-type");
    node.AddAttribute("circle-type", "CONCAV");
    peru::P<CGraphicTextCircle> read = circle("", 10, 10);
    read->Load(&node, store.get());
    EXPECT_EQ(read->GetCircleType(), 1);
    EXPECT_EQ(read->GetPlainText(), "Round");
    peru::P<CGraphicElement> clone = read->Clone();
    ASSERT_NE(AsGraphicTextCircle(clone.get()), nullptr);
    EXPECT_EQ(AsGraphicTextCircle(clone.get())->GetCircleType(), 1);
    EXPECT_EQ(castToGraphicText(clone.get())->GetPlainText(), "Round");

    node.DeleteAttribute("circle-type");
    node.AddAttribute("circle-type", "round");
    EXPECT_THROW(read->Load(&node, store.get()), wxutil::CWXError);
    element->SetCircleType(7);
    wxXmlNode bad(wxXML_ELEMENT_NODE, "text-circle");
    EXPECT_THROW(element->Save(&bad, store.get()), wxutil::CWXError);
}

TEST(Label, ShrinksACopyOfItsFontToFit)
{
    const wxString text = "Label text";
    wxFont font(wxFontInfo(40).FaceName("Liberation Sans"));
    wxFont twelve = font;
    twelve.SetPointSize(12);
    wxSize fits;
    {
        wxBitmap scratch(10, 10, 24);
        wxMemoryDC dc(scratch);
        dc.SetFont(twelve);
        fits = dc.GetTextExtent(text);
    }
    // The box is the enclosing rectangle: one pixel more than the size.
    peru::P<CGraphicElement> created = NewInstance("label");
    auto* label = peru::interfaceCast<CGraphicLabel>(created.get());
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->IsEmpty());
    label->SetText(text);
    label->SetFont(font);
    label->SetColour(*wxBLUE);
    label->SetSize(fits.x, fits.y);
    label->SetTopLeft(20, 30);
    const wxImage shot = textCirclePaint(*label);

    // The same text drawn by hand at 12 points, centred in the box.
    wxBitmap expected(200, 200, 24);
    {
        wxMemoryDC dc(expected);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetFont(twelve);
        dc.SetTextForeground(*wxBLUE);
        const int boxW = fits.x + 1, boxH = fits.y + 1;
        dc.DrawText(text, static_cast<int>(20 + boxW / 2.0 - fits.x / 2),
                    static_cast<int>(30 + boxH / 2.0 - fits.y / 2));
    }
    const wxImage want = expected.ConvertToImage();
    int differing = 0, blue = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            if (shot.GetRed(x, y) != want.GetRed(x, y) || shot.GetBlue(x, y) != want.GetBlue(x, y))
                ++differing;
            if (shot.GetBlue(x, y) > 150 && shot.GetRed(x, y) < 100)
                ++blue;
        }
    EXPECT_GT(blue, 0);
    EXPECT_EQ(differing, 0);

    // The label keeps its own 40 points, also in what it saves.
    EXPECT_EQ(label->GetFont().GetPointSize(), 40);
    wxXmlNode node(wxXML_ELEMENT_NODE, "label");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    label->Save(&node, store.get());
    EXPECT_EQ(node.GetAttribute("text"), text);
    ASSERT_NE(FindXmlChild(&node, "font"), nullptr);
    EXPECT_EQ(FindXmlChild(&node, "font")->GetAttribute("pointsize"), "40");
    peru::P<CGraphicLabel> read = peru::adoptPtr(new CGraphicLabel());
    read->Load(&node, store.get());
    EXPECT_EQ(read->GetText(), text);
    EXPECT_EQ(read->GetFont().GetPointSize(), 40);
    EXPECT_EQ(read->GetColour(), *wxBLUE);
    peru::P<CGraphicElement> clone = read->Clone();
    EXPECT_EQ(peru::interfaceCast<CGraphicLabel>(clone.get())->GetText(), text);
    EXPECT_EQ(read->GetHint(), "");
    read->ClearContent();
    EXPECT_TRUE(read->IsEmpty());
}
