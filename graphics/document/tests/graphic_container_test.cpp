#include <gtest/gtest.h>

#include <regex>

#include <wx/dc.h>
#include <wx/image.h>
#include <wx/sstream.h>

#include "framework/core/text/wx_string.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/wx_error.h"
#include "graphics/document/xml_helpers.h"

using namespace graphics;

namespace {

// A filled box, or with a hole: a frame a quarter of its size wide. Registered as custom kinds.
class CTestBox : public CGraphicElement
{
public:
    explicit CTestBox(bool ring) : m_ring(ring) {}
    static peru::P<CGraphicElement> Create(bool ring = false)
    {
        return peru::adoptPtr<CGraphicElement>(new CTestBox(ring));
    }
    peru::P<CGraphicElement> Clone() const override
    {
        peru::P<CGraphicElement> copy = Create(m_ring);
        copy->Assign(this);
        return copy;
    }
    int GetType() const override { return kTypeRectangle; }
    wxString GetCustomTypeName() const override { return m_ring ? "test-ring" : "test-box"; }
    void Save(wxXmlNode* node, IResourceOutputStore* store) override
    {
        CGraphicElement::Save(node, store);
        SetXmlInt(node, "colour", colour);
    }
    void Load(wxXmlNode* node, IResourceInputStore* store) override
    {
        CGraphicElement::Load(node, store);
        GetXmlInt(node, "colour", colour);
    }
    void Paint(CPaintContext& context) override
    {
        const CDoubleRect r = CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetSize()));
        context.target->SetPen(*wxTRANSPARENT_PEN);
        context.target->SetBrush(wxBrush(wxColour(colour, 0, 0)));
        if (!m_ring) {
            // Through the graphics context, so its edges at fractional positions are anti-aliased.
            wxGraphicsContext* gc = context.target->GetGraphicsContext();
            gc->SetBrush(wxBrush(wxColour(colour, 0, 0)));
            gc->SetPen(*wxTRANSPARENT_PEN);
            gc->DrawRectangle(r.x, r.y, r.width, r.height);
            return;
        }
        const double bw = r.width / 4, bh = r.height / 4;
        wxGraphicsContext* gc = context.target->GetGraphicsContext();
        gc->SetBrush(wxBrush(wxColour(colour, 0, 0)));
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->DrawRectangle(r.x, r.y, r.width, bh);
        gc->DrawRectangle(r.x, r.y + r.height - bh, r.width, bh);
        gc->DrawRectangle(r.x, r.y, bw, r.height);
        gc->DrawRectangle(r.x + r.width - bw, r.y, bw, r.height);
    }
    int colour = 255;

private:
    bool m_ring;
};

class CContainerTestFactory : public peru::CObject, public IGraphicElementFactory
{
public:
    peru::P<CGraphicElement> CreateElement(const wxString& name) override
    {
        if (name.CmpNoCase("test-box") == 0)
            return CTestBox::Create(false);
        if (name.CmpNoCase("test-ring") == 0)
            return CTestBox::Create(true);
        return {};
    }
};

void registerKinds()
{
    static const bool once = [] {
        RegisterElementFactory(peru::adoptPtr<IGraphicElementFactory>(new CContainerTestFactory()));
        return true;
    }();
    (void)once;
}

peru::P<CGraphicElement> box(double x, double y, double w, double h, bool ring = false)
{
    peru::P<CGraphicElement> e = CTestBox::Create(ring);
    e->SetSize(w, h);
    e->SetTopLeft(x, y);
    return e;
}

void expectContainerRect(const CDoubleRect& r, double x, double y, double w, double h)
{
    EXPECT_NEAR(r.x, x, 1e-9);
    EXPECT_NEAR(r.y, y, 1e-9);
    EXPECT_NEAR(r.width, w, 1e-9);
    EXPECT_NEAR(r.height, h, 1e-9);
}

std::string saved(CGraphicContainer& document)
{
    auto node = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "document");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    document.SaveXml(node.get(), store.get());
    wxXmlDocument xml;
    xml.SetRoot(node.release());
    wxStringOutputStream out;
    xml.Save(out, wxXML_NO_INDENTATION);
    // Identities are addresses: mask them.
    return std::regex_replace(out.GetString().AfterFirst('\n').Trim().utf8_string(), std::regex("unique=\"[0-9-]+\""),
                              "unique=\"#\"");
}

peru::P<CGraphicDocument> loaded(const wxString& xml)
{
    wxStringInputStream in(xml);
    wxXmlDocument document;
    EXPECT_TRUE(document.Load(in));
    peru::P<CGraphicDocument> result = CGraphicDocument::Create();
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    result->LoadXml(document.GetRoot(), store.get());
    return result;
}

} // namespace

TEST(GraphicContainer, BoundingBoxFollowsAddAndUpdates)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    expectContainerRect(document->GetBoundingBox(), 0, 0, 0, 0);
    peru::P<CGraphicElement> a = box(0, 0, 10, 10);
    peru::P<CGraphicElement> b = box(20, 5, 10, 10);
    b->SetVisible(false); // hidden elements count
    document->AddElement(a);
    document->AddElement(b);
    expectContainerRect(document->GetBoundingBox(), 0, 0, 30, 15);
    EXPECT_TRUE(b->HasListener(document.get()));

    document->RemoveElement(b.get());
    EXPECT_FALSE(b->HasListener(document.get()));
    expectContainerRect(document->GetBoundingBox(), 0, 0, 30, 15); // a bare removal keeps the box
    document->AddElement(b);
    document->GetBoundingBox();
    document->BeginUpdate();
    document->RemoveElement(b.get());
    document->EndUpdate();
    expectContainerRect(document->GetBoundingBox(), 0, 0, 10, 10);

    a->SetCenter({50, 50}); // the container hears its elements
    expectContainerRect(document->GetBoundingBox(), 45, 45, 10, 10);
}

TEST(GraphicContainer, MoveElement)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CGraphicElement> e[3] = {box(0, 0, 1, 1), box(0, 0, 2, 2), box(0, 0, 3, 3)};
    for (const auto& element : e)
        document->AddElement(element);
    document->MoveElement(e[0].get(), 2);
    EXPECT_EQ(document->GetElement(0), e[1]);
    EXPECT_EQ(document->GetElement(1), e[2]);
    EXPECT_EQ(document->GetElement(2), e[0]);
    document->MoveElement(e[0].get(), 0);
    EXPECT_EQ(document->GetElement(0), e[0]);
    EXPECT_EQ(document->IndexOf(e[2].get()), 2);
}

TEST(GraphicContainer, FitInto)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CGraphicElement> e = box(0, 0, 10, 10);
    document->AddElement(e);
    document->FitInto(CDoubleRect(0.0, 0.0, 20.0, 40.0));
    expectContainerRect(document->GetBoundingBox(), 0, 0, 20, 40);
    EXPECT_NEAR(e->GetCenter().x, 10, 1e-9);
    EXPECT_NEAR(e->GetCenter().y, 20, 1e-9);

    // An empty source changes nothing instead of making the geometry NaN.
    peru::P<CGraphicDocument> flat = CGraphicDocument::Create();
    flat->AddElement(box(5, 5, 0, 10));
    flat->FitInto(CDoubleRect(0.0, 0.0, 20.0, 40.0));
    expectContainerRect(flat->GetBoundingBox(), 5, 5, 0, 10);
}

TEST(GraphicContainer, TagsAndRemovals)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CGraphicElement> a = box(0, 0, 1, 1), b = box(0, 0, 1, 1), c = box(0, 0, 1, 1);
    a->AddTag("x");
    b->AddTag("b");
    c->AddTag("x");
    c->SetFlagBit1(true);
    document->AppendDragInfos({a, b, c});
    EXPECT_EQ(document->GetAllTags(), (std::vector<wxString>{"b", "x"}));
    EXPECT_EQ(document->FindFirstElementWithTag("x"), a);
    EXPECT_TRUE(document->RemoveFlaggedElements());
    EXPECT_EQ(document->GetCount(), 2);
    EXPECT_TRUE(document->RemoveElementsWithTag("x"));
    ASSERT_EQ(document->GetCount(), 1);
    EXPECT_FALSE(document->HasElementWithTag("x"));
    peru::P<CGraphicElement> d = box(0, 0, 1, 1);
    document->ReplaceElement(b.get(), d);
    EXPECT_EQ(document->GetElement(0), d);
    EXPECT_FALSE(b->HasListener(document.get()));
    EXPECT_TRUE(d->HasListener(document.get()));
}

TEST(GraphicContainer, CloneCopiesElementsAndExtraData)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    document->AddElement(box(0, 0, 4, 4));
    document->SetContentBox(CDoubleRect(0.0, 0.0, 50.0, 50.0));
    document->GetXDatas()->SetInt("page", 3);
    peru::P<CGraphicContainer> copy = document->Clone();
    ASSERT_EQ(copy->GetCount(), 1);
    EXPECT_NE(copy->GetElement(0), document->GetElement(0));
    EXPECT_TRUE(copy->GetElement(0)->HasListener(copy.get()));
    EXPECT_EQ(copy->GetXDatas()->GetInt("page"), 3);
    EXPECT_NE(copy->GetXDatas().get(), document->GetXDatas().get());
    expectContainerRect(copy->GetContentBox(), 0, 0, 50, 50);
}

TEST(GraphicContainer, XmlRoundTrip)
{
    registerKinds();
    peru::P<CGraphicDocument> empty = CGraphicDocument::Create();
    EXPECT_EQ(saved(*empty),
              "<document version=\"1\"><bounding-box x=\"0\" y=\"0\" width=\"0\" height=\"0\"/></document>");

    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CGraphicElement> shared = box(0, 0, 10, 5);
    document->AddElement(shared);
    document->AddElement(box(10, 0, 2, 2, true));
    document->AddElement(shared);
    document->SetContentBox(CDoubleRect(0.0, 0.0, 12.0, 5.0));
    document->GetXDatas()->SetString("title", "T");
    const std::string xml = saved(*document);
    EXPECT_EQ(xml, "<document version=\"1\"><bounding-box x=\"0\" y=\"0\" width=\"12\" height=\"5\"/>"
                   "<content-box x=\"0\" y=\"0\" width=\"12\" height=\"5\"/>"
                   "<rectangle unique=\"#\" type=\"test-box\" coloured=\"true\" rotation=\"0\" visible=\"true\" "
                   "colour=\"255\"><center x=\"5\" y=\"2.5\"/><size width=\"10\" height=\"5\"/></rectangle>"
                   "<rectangle unique=\"#\" type=\"test-ring\" coloured=\"true\" rotation=\"0\" visible=\"true\" "
                   "colour=\"255\"><center x=\"11\" y=\"1\"/><size width=\"2\" height=\"2\"/></rectangle>"
                   "<rectangle unique=\"#\" type=\"test-box\"/>"
                   "<xdata><title type=\"string\" value=\"T\"/></xdata></document>");

    // Load what was really saved (with its identities), plus a child of no kind.
    auto node = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "document");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    document->SaveXml(node.get(), store.get());
    NewXmlChild(node.get(), "sprocket");
    peru::P<CGraphicDocument> read = CGraphicDocument::Create();
    peru::P<CBase64Resources> reader = CBase64Resources::Create();
    read->LoadXml(node.get(), reader.get());
    ASSERT_EQ(read->GetCount(), 3);
    EXPECT_EQ(read->GetElement(0), read->GetElement(2)); // one object, shared again
    EXPECT_EQ(read->GetElement(1)->GetCustomTypeName(), "test-ring");
    expectContainerRect(read->GetElement(1)->GetBoundingRect(), 10, 0, 2, 2);
    EXPECT_TRUE(read->HasContentBox());
    EXPECT_EQ(read->GetXDatas()->Get("title")->GetTypeName(), "string");
}

TEST(GraphicContainer, FailingLoadKeepsEarlierElementsAndReleasesTheLock)
{
    registerKinds();
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    try {
        loaded("<document><rectangle type='test-box'><center x='1' y='1'/><size width='2' height='2'/></rectangle>"
               "<image type-name='no-such-kind'/><rectangle type='test-box'/></document>");
        ADD_FAILURE() << "no error";
    } catch (const wxutil::CWXError& e) {
        EXPECT_EQ(peru::toWxString(e.getText()), "CSheetItemFormat.NewInstance unknwown type: no-such-kind");
    }
    wxStringInputStream in("<document><rectangle type='test-box'><size width='2' height='2'/></rectangle>"
                           "<image type-name='no-such-kind'/></document>");
    wxXmlDocument xml;
    ASSERT_TRUE(xml.Load(in));
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    EXPECT_THROW(document->LoadXml(xml.GetRoot(), store.get()), wxutil::CWXError);
    ASSERT_EQ(document->GetCount(), 1);
    peru::P<CGraphicElement> extra = box(40, 40, 2, 2);
    document->AddElement(extra);
    document->GetBoundingBox();
    // With the lock left raised this update would not end, and the box would keep the element.
    document->BeginUpdate();
    document->RemoveElement(extra.get());
    document->EndUpdate();
    expectContainerRect(document->GetBoundingBox(), -1, -1, 2, 2);
}

TEST(GraphicContainer, LoadsKindsByElementName)
{
    registerKinds();
    auto load = [](const wxString& xml) {
        try {
            return loaded(xml)->GetCount();
        } catch (const wxutil::CWXError& e) {
            ADD_FAILURE() << peru::toWxString(e.getText()).utf8_string();
            return -1;
        }
    };
    EXPECT_EQ(load("<document><Rectangle type='Test-Box'/><unknown/></document>"), 1);
    EXPECT_THROW(loaded("<document><custom/></document>"), wxutil::CWXError);
}

TEST(RenderToBitmap, ScaleOneLeavesTheOutsideTransparent)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CGraphicElement> e = box(10.5, 10, 30, 20);
    document->AddElement(e);
    const wxBitmap bitmap =
        RenderRectToBitmap(CDoubleRect(0.0, 0.0, 100.0, 50.0), document.get(), 102, 52, false, {1, 1}, 0);
    ASSERT_TRUE(bitmap.IsOk());
    const wxImage image = bitmap.ConvertToImage();
    EXPECT_EQ(image.GetWidth(), 102);
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetAlpha(5, 5), 0);
    EXPECT_EQ(image.GetAlpha(90, 40), 0);
    EXPECT_EQ(image.GetAlpha(25, 20), 255); // inside: (25 - 1, 20 - 1) in the document
    EXPECT_EQ(image.GetRed(25, 20), 255);
    // The left edge at x 11.5 covers half a pixel.
    EXPECT_GT(image.GetAlpha(11, 20), 60);
    EXPECT_LT(image.GetAlpha(11, 20), 200);

    const wxBitmap nothing =
        RenderRectToBitmap(CDoubleRect(0.0, 0.0, 0.0, 50.0), document.get(), 10, 10, false, {0, 0}, 0);
    ASSERT_TRUE(nothing.IsOk());
    EXPECT_EQ(nothing.ConvertToImage().GetAlpha(5, 5), 0);
}

TEST(GraphicContainer, PixelHitsAndTransparentHit)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CGraphicElement> below = box(0, 0, 40, 40);
    peru::P<CGraphicElement> ring = box(0, 0, 40, 40, true);
    document->AddElement(below);
    document->AddElement(ring);
    wxBitmap target = CreateWorkBitmap(4, 4);
    CEffectBitmapDC dc(target);
    CPaintContext context(&dc, nullptr);
    context.matrix = CMatrix::Scale(2, 2);
    EXPECT_TRUE(ring->HitTestPixel(20, 20, context)); // the hole
    EXPECT_FALSE(ring->HitTestPixel(2, 20, context)); // the frame
    EXPECT_TRUE(ring->HitTestPixel(60, 20, context)); // outside
    EXPECT_EQ(document->ElementAt(20, 20, context, 0x1), ring);
    ring->AddTag("transparent-hit");
    EXPECT_EQ(document->ElementAt(20, 20, context, 0x1), below);
    EXPECT_EQ(document->ElementAt(2, 20, context, 0x1), ring);
    EXPECT_EQ(document->ElementAt(20, 20, context, 0x2), nullptr);
    EXPECT_EQ(document->GetElementsInRect(-5, -5, 10, 10, 0x1).size(), 2u);
    EXPECT_EQ(document->GetElementsInRect(5, 5, 10, 10, 0x1010).size(), 0u);
}

TEST(PaintContext, CloneAndRepaintRequests)
{
    CPaintContext context(nullptr, nullptr);
    EXPECT_EQ(context.zoom, 1.0);
    context.paintMode = 6;
    context.RequestRepaint(40);
    context.RequestRepaint(90);
    context.RequestRepaint(25);
    EXPECT_EQ(context.repaintAfter, 25);
    int owner = 0;
    const CPaintContext copy = context.CloneFor(nullptr, &owner);
    EXPECT_EQ(copy.paintMode, 6);
    EXPECT_EQ(copy.repaintAfter, 25);
    EXPECT_EQ(copy.owner, &owner);
}
