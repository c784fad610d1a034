/*
 * Checks the state button, the mirror and the layer stack through what they draw, store and copy.
 * Painting tests render into an off-screen bitmap and read single pixels, so positions and sizes
 * are chosen to make the expected coordinates easy to work out. Storage tests pass an element
 * through an XML node and a resource store into a fresh instance. The mirror tests also follow who
 * owns the shown document: it may be shared, copied, or contain the mirror itself, in which case
 * the reference cycle has to be undone by hand at the end.
 */
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/document/base64_resources.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_element_text_replacer.h"
#include "graphics/document/graphic_layers.h"
#include "graphics/document/graphic_state_button.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/xml_helpers.h"
#include "tests/support/window_checks.h"

using namespace graphics;

namespace {

// Paints with an identity matrix, so element coordinates are pixel coordinates. The white
// background lets a test tell untouched pixels from drawn ones.
wxImage stateButtonPaint(CGraphicElement& element, int paintMode, int size = 100)
{
    wxBitmap target(size, size, 24);
    {
        // The inner scope ends the DC first, because a bitmap should not be read while it is still
        // selected into a wxMemoryDC.
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CPaintContext context(&dc, &element);
        context.matrix = CMatrix::Identity();
        context.paintMode = paintMode;
        element.Paint(context);
    }
    return target.ConvertToImage();
}

// Names the node after the element's type and creates the reader from that same name, so the type
// mapping is tested in both directions. Saving and loading share one store, so anything saved into
// it can be found again. The optional node receives a copy for checking or editing the stored
// attributes.
peru::P<CGraphicElement> stateButtonRoundTrip(CGraphicElement& element, wxXmlNode* saved = nullptr)
{
    wxXmlNode node(wxXML_ELEMENT_NODE, GraphicTypeToXml(element.GetType()));
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    element.Save(&node, store.get());
    if (saved)
        *saved = node;
    peru::P<CGraphicElement> read = NewInstance(node.GetName());
    read->Load(&node, store.get());
    return read;
}

// Pen and brush share the colour, so the outline cannot disturb pixel checks near the edge.
peru::P<CGraphicElement> filledRectangle(const CDoubleRect& rect, const wxColour& colour)
{
    return peru::P<CGraphicElement>(
        peru::adoptPtr(new CGraphicRectangle(rect, wxPen(colour), wxBrush(colour, wxBRUSHSTYLE_SOLID))));
}

} // namespace

TEST(GraphicStateButton, DefaultsTypesAndRotation)
{
    peru::P<CGraphicElement> element = NewInstance("state-button");
    CGraphicStateButton* button = AsGraphicStateButton(element.get());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->GetType(), 15);
    EXPECT_EQ(button->GetFlags(), kFlagElement | kFlagPlaceholder | kFlagClickToEdit | 0x200u | 0x400u);
    EXPECT_EQ(button->GetSize().width, 60);
    EXPECT_EQ(button->GetSize().height, 20);
    EXPECT_EQ(button->GetLabel(), "StateButton");
    EXPECT_EQ(button->GetCursor(), 6);
    // The button accepts the call but stays upright.
    button->SetRotation(45);
    EXPECT_EQ(button->GetRotation(), 0);
    EXPECT_EQ(AsGraphicStateButton(CGraphicRectangle::Create().get()), nullptr);

    // Nor does a stored rotation turn it, or a copy of a turned element: hit area and frame stay upright.
    wxXmlNode saved(wxXML_ELEMENT_NODE, "state-button");
    stateButtonRoundTrip(*button, &saved);
    EXPECT_TRUE(saved.HasAttribute("rotation"));
    // AddAttribute appends without replacing, so the old value has to go first or a lookup would
    // still find it.
    saved.DeleteAttribute("rotation");
    saved.AddAttribute("rotation", "90");
    peru::P<CGraphicElement> loaded = NewInstance("state-button");
    loaded->Load(&saved, CBase64Resources::Create().get());
    EXPECT_EQ(loaded->GetRotation(), 0);
    // The button is 60 by 20, reaching 30 sideways and 10 up and down from its centre. A point 25
    // to the right is therefore inside and one 25 below is outside; a quarter turn would swap the
    // two results.
    EXPECT_TRUE(loaded->HitTest(button->GetCenter().x + 25, button->GetCenter().y));
    EXPECT_FALSE(loaded->HitTest(button->GetCenter().x, button->GetCenter().y + 25));
    peru::P<CGraphicElement> turned = CGraphicRectangle::Create();
    turned->SetRotation(90);
    loaded->Assign(turned.get());
    EXPECT_EQ(loaded->GetRotation(), 0);

    // A new mirror has no document yet, which is what makes it empty.
    peru::P<CGraphicElement> mirror = NewInstance("mirror");
    ASSERT_TRUE(AsGraphicMirror(mirror.get()));
    EXPECT_EQ(mirror->GetType(), 17);
    EXPECT_EQ(mirror->GetFlags(), kFlagElement | kFlagPlaceholder);
    EXPECT_TRUE(mirror->IsEmpty());
    EXPECT_EQ(AsGraphicMirror(element.get()), nullptr);
}

TEST(GraphicStateButton, ColoursByModeAndFlags)
{
    const wxColour grey(200, 200, 200), blue(0, 0, 255), green(0, 255, 0), red(255, 0, 0);
    // In mode 0 pressed and hot together give blue, pressed alone green, hot alone red and neither
    // grey. Mode 3 shows the hot colour too, while modes 1 and 2 stay grey even with state flags
    // set.
    const struct
    {
        int mode;
        std::uint32_t flags;
        wxColour fill;
    } cases[] = {{0, kFlagPressed | kFlagHot, blue}, {0, kFlagPressed, green}, {0, kFlagHot, red},
                 {0, 0, grey},                     {3, kFlagHot, red},       {1, kFlagPressed | kFlagHot, grey},
                 {2, kFlagHot, grey},              {1, 0, grey}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags " << c.flags);
        peru::P<CGraphicElement> element = CGraphicStateButton::Create();
        auto* button = AsGraphicStateButton(element.get());
        // Without a label no text can cover the centre pixel that is compared with the fill.
        button->SetLabel(wxString());
        button->SetCenter({50, 50});
        // The state bits are added to the default flags, which would otherwise be lost.
        button->SetFlags(button->GetFlags() | c.flags);
        const wxImage image = stateButtonPaint(*button, c.mode);
        // Centred at (50, 50) with a height of 20, the button covers y 40 to 60: y 50 is fill, y
        // 40 the top outline and y 30 lies outside.
        EXPECT_EQ(testsupport::pixelAt(image, 50, 50), c.fill);
        EXPECT_EQ(testsupport::pixelAt(image, 50, 30), *wxWHITE);
        // The outline is black on grey, white on the state colours.
        const wxColour edge = testsupport::pixelAt(image, 50, 40);
        EXPECT_EQ(edge, c.fill == grey ? *wxBLACK : *wxWHITE);
    }
}

TEST(GraphicStateButton, LabelIsDrawnCentredAndStored)
{
    peru::P<CGraphicElement> element = CGraphicStateButton::Create();
    auto* button = AsGraphicStateButton(element.get());
    button->SetCenter({50, 50});
    button->SetLabel("WWWW");
    button->SetButtonHint("Play all");
    const wxImage image = stateButtonPaint(*button, 0);
    int dark = 0;
    // The ranges stay inside the outline at x 20 and 80 and y 40 and 60, which is black on grey.
    // The grey fill has a red value of 200, so values below 100 come from the text.
    for (int x = 21; x < 80; ++x)
        for (int y = 41; y < 60; ++y)
            dark += image.GetRed(x, y) < 100 ? 1 : 0;
    EXPECT_GT(dark, 10);

    wxXmlNode saved;
    peru::P<CGraphicElement> read = stateButtonRoundTrip(*button, &saved);
    EXPECT_EQ(saved.GetAttribute("label"), "WWWW");
    EXPECT_EQ(saved.GetAttribute("hint"), "Play all");
    EXPECT_EQ(AsGraphicStateButton(read.get())->GetLabel(), "WWWW");
    EXPECT_EQ(AsGraphicStateButton(read.get())->GetButtonHint(), "Play all");
    peru::P<CGraphicElement> clone = button->Clone();
    EXPECT_EQ(AsGraphicStateButton(clone.get())->GetButtonHint(), "Play all");

    // The replacer rewrites non-empty labels only.
    peru::P<CGraphicElementTextReplacer> replacer = CGraphicElementTextReplacer::Create();
    replacer->Add("W", "x");
    // The result tells whether the label was changed: each W of "WWWW" becomes x, while an empty
    // label reports false.
    EXPECT_TRUE(replacer->Apply(button));
    EXPECT_EQ(button->GetLabel(), "xxxx");
    button->SetLabel(wxString());
    EXPECT_FALSE(replacer->Apply(button));
    EXPECT_EQ(button->GetLabel(), "");
}

TEST(GraphicMirror, ReflectsTheStripAboveAndFadesIt)
{
    // A red band at the top of the strip above the mirror, blue at its bottom.
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    document->AddElement(filledRectangle(CDoubleRect(0, 0, 40, 10), *wxRED));
    document->AddElement(filledRectangle(CDoubleRect(0, 90, 40, 10), *wxBLUE));
    peru::P<CGraphicElement> element = CGraphicMirror::Create();
    auto* mirror = AsGraphicMirror(element.get());
    mirror->SetDocument(document);
    EXPECT_FALSE(mirror->IsEmpty());
    // The mirror covers x 0 to 40 and y 100 to 200 and reflects y 0 to 100. Row 100 + d shows row
    // 99 - d, so the blue band appears at the top and the red one at the bottom.
    mirror->SetCenter({20, 150});
    mirror->SetSize(40, 100);

    wxBitmap target = CreateWorkBitmap(60, 210);
    {
        wxMemoryDC dc(target);
        CPaintContext context(&dc, nullptr);
        context.matrix = CMatrix::Identity();
        mirror->Paint(context);
    }
    wxImage image = target.ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    // Upside down: blue first, red last, alpha falling row by row.
    EXPECT_GT(image.GetBlue(20, 101), image.GetRed(20, 101));
    EXPECT_LE(image.GetAlpha(20, 100), 100);
    EXPECT_GT(image.GetAlpha(20, 100), 90);
    EXPECT_GT(image.GetAlpha(20, 195), 0);
    EXPECT_LE(image.GetAlpha(20, 195), 5);
    EXPECT_EQ(image.GetAlpha(20, 199), 0);
    EXPECT_EQ(image.GetAlpha(20, 150), 0);  // nothing drawn in the middle of the strip
    EXPECT_EQ(image.GetAlpha(50, 100), 0);  // beside the mirror

    // Pixels more transparent than the limit keep their alpha.
    wxImage rows(2, 4);
    // A new wxImage has no alpha channel, and SetAlpha needs one.
    rows.InitAlpha();
    for (int y = 0; y < 4; ++y) {
        rows.SetAlpha(0, y, 255);
        rows.SetAlpha(1, y, 10);
    }
    CGraphicMirror::FadeAlpha(rows);
    // The expected limits fit 100 * (3 - y) / 4, giving 75, 50, 25 and 0 for four rows. Alpha is
    // capped, not scaled: 10 stays 10 under the limit of 75 but drops to 0 in the last row.
    EXPECT_EQ(rows.GetAlpha(0, 0), 75);
    EXPECT_EQ(rows.GetAlpha(0, 1), 50);
    EXPECT_EQ(rows.GetAlpha(0, 3), 0);
    EXPECT_EQ(rows.GetAlpha(1, 0), 10);
    EXPECT_EQ(rows.GetAlpha(1, 3), 0);
}

TEST(GraphicMirror, CloneCopiesAndAssignSharesTheDocument)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    document->AddElement(CGraphicRectangle::Create());
    peru::P<CGraphicElement> element = CGraphicMirror::Create();
    auto* mirror = AsGraphicMirror(element.get());
    mirror->SetDocument(document);

    peru::P<CGraphicElement> clone = mirror->Clone();
    peru::P<CGraphicDocument> copied = AsGraphicMirror(clone.get())->GetDocument();
    ASSERT_TRUE(copied);
    // Cloning gives the mirror its own document, so later edits to one do not show in the other.
    // Assign below keeps the same pointer instead.
    EXPECT_NE(copied.get(), document.get());
    EXPECT_EQ(copied->GetCount(), 1);

    peru::P<CGraphicElement> other = CGraphicMirror::Create();
    other->Assign(mirror);
    EXPECT_EQ(AsGraphicMirror(other.get())->GetDocument().get(), document.get());

    // The stored form holds the document; loading replaces it, and its absence keeps it.
    wxXmlNode saved;
    peru::P<CGraphicElement> read = stateButtonRoundTrip(*mirror, &saved);
    ASSERT_TRUE(FindXmlChild(&saved, "graphic-document"));
    ASSERT_TRUE(AsGraphicMirror(read.get())->GetDocument());
    EXPECT_EQ(AsGraphicMirror(read.get())->GetDocument()->GetElement(0)->GetType(), 9);
    wxXmlNode bare(wxXML_ELEMENT_NODE, "mirror");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    // The node has no document child, so the mirror keeps the one it already shows.
    mirror->Load(&bare, store.get());
    EXPECT_EQ(mirror->GetDocument().get(), document.get());
}

TEST(GraphicLayers, TopLayerByKind)
{
    CGraphicLayers layers;
    EXPECT_FALSE(layers.GetTopLayer());
    peru::P<CGraphicLayer> first = layers.GetOrAddTopLayer(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetKind(), 0);
    first->AddItem(CGraphicRectangle::Create());
    // A top layer of kind 0 is reused even when it holds items. Kind 1 is reused only while empty,
    // so a filled one gets a new layer above it.
    EXPECT_EQ(layers.GetOrAddTopLayer(0).get(), first.get());

    peru::P<CGraphicLayer> page = layers.GetOrAddTopLayer(1);
    EXPECT_NE(page.get(), first.get());
    EXPECT_EQ(layers.GetOrAddTopLayer(1).get(), page.get());  // still empty
    page->AddItem(CGraphicRectangle::Create());
    peru::P<CGraphicLayer> next = layers.GetOrAddTopLayer(1);
    EXPECT_NE(next.get(), page.get());
    EXPECT_EQ(next->GetKind(), 1);
    EXPECT_TRUE(next->IsEmpty());
    // One layer of kind 0 and two of kind 1; the repeated requests added nothing.
    EXPECT_EQ(layers.GetLayers().size(), 3u);
    EXPECT_EQ(layers.GetTopLayer().get(), next.get());
}

TEST(GraphicMirror, InsideItsOwnDocumentPaintsOnce)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    document->AddElement(filledRectangle(CDoubleRect(0, 0, 40, 40), *wxRED));
    peru::P<CGraphicElement> element = CGraphicMirror::Create();
    AsGraphicMirror(element.get())->SetDocument(document);
    element->SetCenter({20, 60});
    element->SetSize(40, 40);
    // Painting the document now reaches the mirror, which paints the document again, so the nested
    // pass has to stop by itself.
    document->AddElement(element);

    wxBitmap target = CreateWorkBitmap(50, 90);
    {
        wxMemoryDC dc(target);
        CPaintContext context(&dc, nullptr);
        context.matrix = CMatrix::Identity();
        document->Paint(context);
    }
    const wxImage image = target.ConvertToImage();
    // The mirror starts at y 40, so row 41 reflects row 38, inside the red square.
    EXPECT_GT(image.GetAlpha(20, 41), 0);
    EXPECT_GT(image.GetRed(20, 41), image.GetBlue(20, 41));
    AsGraphicMirror(element.get())->SetDocument({});  // breaks the reference cycle
}

TEST(GraphicMirror, DocumentCopiesAndDeepReplacementReachNestedDocuments)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CGraphicElement> own = CGraphicRectangle::Create();
    peru::P<CGraphicElement> outside = CGraphicRectangle::Create();
    document->AddElement(own);
    peru::P<CGraphicDocument> shown = CGraphicDocument::Create();
    // The same element sits in both documents, whereas the other one belongs to the shown document
    // alone. Copying has to treat the two differently.
    shown->AddElement(own);
    shown->AddElement(outside);
    peru::P<CGraphicElement> mirror = CGraphicMirror::Create();
    AsGraphicMirror(mirror.get())->SetDocument(shown);
    document->AddElement(mirror);

    // The copied mirror shows the copy of the document's own element and the same outside one.
    peru::P<CGraphicContainer> copy = document->Clone();
    ASSERT_EQ(copy->GetCount(), 2);
    peru::P<CGraphicDocument> copiedShown = AsGraphicMirror(copy->GetElement(1).get())->GetDocument();
    ASSERT_TRUE(copiedShown);
    ASSERT_EQ(copiedShown->GetCount(), 2);
    EXPECT_EQ(copiedShown->GetElement(0).get(), copy->GetElement(0).get());
    EXPECT_NE(copiedShown->GetElement(0).get(), own.get());
    EXPECT_EQ(copiedShown->GetElement(1).get(), outside.get());
    // The source mirror's document must not be redirected to the copies.
    EXPECT_EQ(shown->GetElement(0).get(), own.get());

    // Replacement reaches the mirror's document, and a mirror showing its own document ends.
    peru::P<CGraphicElement> replacement = CGraphicRectangle::Create();
    peru::P<CGraphicElement> selfMirror = CGraphicMirror::Create();
    AsGraphicMirror(selfMirror.get())->SetDocument(document);
    // Added after the clone was checked, so the copy has two elements and no cycle of its own.
    document->AddElement(selfMirror);
    // The walk goes through the first mirror into its document and through the second back to
    // where it began, so it must notice documents already being visited.
    document->ReplaceElementDeep(own.get(), replacement);
    EXPECT_EQ(document->GetElement(0).get(), replacement.get());
    EXPECT_EQ(shown->GetElement(0).get(), replacement.get());
    EXPECT_EQ(shown->GetElement(1).get(), outside.get());
    AsGraphicMirror(selfMirror.get())->SetDocument({});  // breaks the reference cycle
}
