/*
 * Checks skins in memory and after a trip through XML. Skins and layers are made by name, given
 * pictures, margins and text settings, and measured; then they are saved into an XML node with a
 * resource store beside it and loaded into a new skin of the same kind. The helpers tie the round
 * trips together: fullSkin builds a skin whose two custom layers share one shape from shapeSkin,
 * and expectSameSkin compares the loaded copy with it. The remaining tests feed hand-written XML,
 * with unknown names and with two shapes that refer to each other. A store has to be kept for the
 * whole save or load, because it is what lets repeated references end in one shared skin.
 */
#include <gtest/gtest.h>

#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "graphics/document/base64_resources.h"
#include "graphics/document/skin/skin.h"
#include "graphics/document/tests/headless/headless_support.h"
#include "graphics/document/xml_helpers.h"
#include "graphics/document/zip_resources.h"

using namespace graphics;
using namespace graphics::skin;
using namespace testsupport;

namespace {

// The picture has one colour throughout, so a test can read a single pixel to tell which picture
// it got back.
wxBitmap picture(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    return wxBitmap(solidImage(w, h, r, g, b), 32);
}

// A skin with every kind of layer; its "down" state's custom layer is clipped to a shared shape.
peru::P<CSkin> fullSkin(const peru::P<CSkin>& shape)
{
    // A button skin brings its six states with it. GetState gives null for a name outside them, so
    // the layers below may only go to those names.
    peru::P<CSkin> skin = CButtonSkin::Create("Blue");
    peru::P<CAnimationLayer> back = CAnimationLayer::Create();
    back->SetBitmap(picture(8, 6, 0, 0, 200));
    back->SetNamedBitmap("icon", picture(3, 3, 0, 200, 0));
    back->SetScaling(true, true, kScaleTile);
    // The four sides differ, in the order left, top, right, bottom, so that a mixed-up side shows
    // after reading. The factor is set separately because Set takes the sides alone.
    CMargins margins;
    margins.Set(1, 2, 3, 4);
    margins.leftFactor = 0.25;
    back->SetScaleMargins(margins);
    back->SetContentMargins(margins);
    // The horizontal and vertical values differ, which makes a swap of the two visible in
    // expectSameSkin.
    back->SetAlignment(0.5, 1);
    back->SetPropertyName("icon");
    skin->GetState("normal")->AddLayer(back);

    peru::P<CTextLayer> label = CTextLayer::Create();
    label->SetFont(wxFont(wxFontInfo(14).FaceName("DejaVu Sans").Bold()));
    label->SetColor(wxColour(10, 20, 30));
    // The alpha of 128 has to survive the trip as well as the three colour values.
    label->SetShadowColor(wxColour(40, 50, 60, 128));
    label->SetShadowRelPosition(CDoublePoint(1.5, -2));
    label->SetHaloColor(wxColour(70, 80, 90));
    label->SetHaloEnabled(true);
    label->SetMultilineEnabled(true);
    label->SetPropertyName("title");
    skin->GetState("normal")->AddLayer(label);

    // Both custom layers hold the same shape object, not two equal ones. Saving has to keep that,
    // and expectSameSkin compares the two shapes for identity.
    peru::P<CCustomLayer> movie = CCustomLayer::Create();
    movie->SetId("movie");
    movie->SetShape(shape);
    skin->GetState("down")->AddLayer(movie);
    peru::P<CCustomLayer> second = CCustomLayer::Create();
    second->SetShape(shape);
    skin->GetState("hover")->AddLayer(second);
    return skin;
}

// Kind, id, number and states are compared with the written skin, but the layers are compared with
// the literal values from fullSkin, so only skins built there can be passed. A failed ASSERT
// leaves this helper alone; the calling test goes on.
void expectSameSkin(CSkin& read, CSkin& written)
{
    EXPECT_EQ(read.GetKindName(), written.GetKindName());
    EXPECT_EQ(read.GetId(), written.GetId());
    EXPECT_EQ(read.GetUnique(), written.GetUnique());
    ASSERT_EQ(read.GetStateCount(), written.GetStateCount());
    for (int i = 0; i < read.GetStateCount(); ++i) {
        EXPECT_EQ(read.GetStateAt(i)->GetName(), written.GetStateAt(i)->GetName());
        EXPECT_EQ(read.GetStateAt(i)->GetLayerCount(), written.GetStateAt(i)->GetLayerCount()) << i;
    }
    // Layers are found by position, so their order is part of what is checked: the animation was
    // added to "normal" first and the text second. A layer of another type makes the cast give
    // null.
    auto* back = dynamic_cast<CAnimationLayer*>(read.GetState("normal")->GetLayer(0).get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetBitmap().GetWidth(), 8);
    // Pixel 1, 1 lies inside both the 8 x 6 picture and the 3 x 3 named one.
    EXPECT_EQ(pixelOf(&back->GetBitmap(), 1, 1), wxColour(0, 0, 200));
    ASSERT_EQ(back->GetNamedBitmaps().count("icon"), 1u);
    EXPECT_EQ(pixelOf(&back->GetNamedBitmaps().at("icon"), 1, 1), wxColour(0, 200, 0));
    EXPECT_TRUE(back->IsScalingEnabled());
    EXPECT_TRUE(back->IsScalingProportional());
    EXPECT_EQ(back->GetScalingMode(), kScaleTile);
    EXPECT_DOUBLE_EQ(back->GetScaleMargins().bottom, 4);
    EXPECT_DOUBLE_EQ(back->GetContentMargins().leftFactor, 0.25);
    EXPECT_DOUBLE_EQ(back->GetHorizontalAlignment(), 0.5);
    EXPECT_DOUBLE_EQ(back->GetVerticalAlignment(), 1);
    EXPECT_EQ(back->GetPropertyName(), "icon");

    auto* label = dynamic_cast<CTextLayer*>(read.GetState("normal")->GetLayer(1).get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetFont().GetPointSize(), 14);
    EXPECT_EQ(label->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(label->GetColor(), wxColour(10, 20, 30));
    EXPECT_EQ(label->GetShadowColor(), wxColour(40, 50, 60, 128));
    EXPECT_DOUBLE_EQ(label->GetShadowRelPosition().x, 1.5);
    EXPECT_DOUBLE_EQ(label->GetShadowRelPosition().y, -2);
    EXPECT_EQ(label->GetHaloColor(), wxColour(70, 80, 90));
    EXPECT_TRUE(label->IsHaloEnabled());
    EXPECT_TRUE(label->IsMultilineEnabled());
    EXPECT_EQ(label->GetPropertyName(), "title");

    auto* movie = dynamic_cast<CCustomLayer*>(read.GetState("down")->GetLayer(0).get());
    auto* second = dynamic_cast<CCustomLayer*>(read.GetState("hover")->GetLayer(0).get());
    ASSERT_TRUE(movie && second);
    EXPECT_EQ(movie->GetId(), "movie");
    ASSERT_TRUE(movie->GetShape());
    EXPECT_EQ(movie->GetShape()->GetKindName(), "shapeskin");
    EXPECT_EQ(movie->GetShape(), second->GetShape()) << "one shared shape after reading";
    EXPECT_EQ(movie->GetShape()->GetState("normal")->GetLayerCount(), 1);
}

// A shape skin has just the "normal" state, so the mask goes there. The single layer is what
// expectSameSkin counts to see that the shape came back with content and not only as a reference.
peru::P<CSkin> shapeSkin()
{
    peru::P<CSkin> shape = CShapeSkin::Create("round");
    peru::P<CAnimationLayer> mask = CAnimationLayer::Create();
    mask->SetBitmap(picture(4, 4, 255, 255, 255));
    shape->GetState("normal")->AddLayer(mask);
    return shape;
}

} // namespace

TEST(SkinKinds, MadeByExactNamesWithTheirFixedStates)
{
    const peru::P<CSkin> button = CreateSkin("buttonskin");
    ASSERT_TRUE(button);
    // The order matters as well as the names, since states are also reached by index.
    const char* expected[] = {"hover", "hover_low", "down", "disabled", "normal", "selected"};
    ASSERT_EQ(button->GetStateCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(button->GetStateAt(i)->GetName(), expected[i]);
    EXPECT_EQ(button->GetId(), "");
    // State names are found ignoring case, unlike the kind and layer names below, and an unknown
    // state gives null.
    EXPECT_EQ(button->GetState("HOVER_LOW"), button->GetStateAt(1));
    EXPECT_FALSE(button->GetState("pressed"));

    const peru::P<CSkin> shape = CreateSkin("shapeskin");
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetStateCount(), 1);
    EXPECT_EQ(shape->GetKindName(), "shapeskin");
    EXPECT_EQ(AsSkin(shape.get()), shape.get());
    // Kind names must match in case too: "ButtonSkin" gives null just as an unknown or empty name
    // does.
    for (const char* name : {"ButtonSkin", "skin", ""})
        EXPECT_FALSE(CreateSkin(name)) << name;

    EXPECT_EQ(CreateLayer("animation")->GetKind(), 1);
    EXPECT_EQ(CreateLayer("text")->GetKind(), 2);
    EXPECT_EQ(CreateLayer("custom")->GetKind(), 4);
    EXPECT_TRUE(CreateLayer("text")->NeedsDeviceResolution());
    EXPECT_FALSE(CreateLayer("custom")->NeedsDeviceResolution());
    for (const char* name : {"Text", "image", ""})
        EXPECT_FALSE(CreateLayer(name)) << name;

    // Every skin draws its own number; they stay within ten decimal digits.
    EXPECT_NE(button->GetUnique(), shape->GetUnique());
    // The numbers are drawn, so a thousand of them sample the range. ASSERT ends the test at the
    // first one outside it.
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t unique = NextSkinUnique();
        ASSERT_GE(unique, 0);
        ASSERT_LE(unique, 9999999996);
    }
}

TEST(SkinSizes, StatesTakeTheLargestLayerAndSkinsAddOnePixel)
{
    peru::P<CSkin> skin = CShapeSkin::Create();
    // Neither picture is largest in both directions, so width and height must be maximised
    // separately: 60 comes from the second layer and 20 from the first. Scaling is switched off
    // because a scaled picture would not count with its own size.
    for (const wxSize& size : {wxSize(40, 20), wxSize(60, 10)}) {
        peru::P<CAnimationLayer> layer = CAnimationLayer::Create();
        layer->SetBitmap(picture(size.x, size.y, 0, 0, 0));
        layer->SetScaling(false, false, kScaleResize);
        skin->GetState("normal")->AddLayer(layer);
    }
    const CDoubleSize state = skin->GetState("normal")->GetMinSize(nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(state.width, 60);
    EXPECT_DOUBLE_EQ(state.height, 20);
    const CDoubleSize whole = skin->GetMinSize(nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(whole.width, 61);
    EXPECT_DOUBLE_EQ(whole.height, 21);
    // Without layers the states need nothing, and only the added pixel is left.
    EXPECT_DOUBLE_EQ(CButtonSkin::Create()->GetMinSize(nullptr, nullptr, nullptr).width, 1);

    // Stretched pictures need only their margins; content margins count for every layer.
    peru::P<CAnimationLayer> stretched = CAnimationLayer::Create();
    // Scaling is left at its default here, so the 90 x 90 picture does not count. The width is 3 +
    // 5 from the scale margins plus 1 + 1 from the content margins, and the height is 4 + 6 plus 1
    // + 1.
    stretched->SetBitmap(picture(90, 90, 0, 0, 0));
    CMargins scale, content;
    scale.Set(3, 4, 5, 6);
    content.Set(1, 1, 1, 1);
    stretched->SetScaleMargins(scale);
    stretched->SetContentMargins(content);
    const CDoubleSize min = stretched->GetMinSize(nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(min.width, 2 + 8);
    EXPECT_DOUBLE_EQ(min.height, 2 + 10);
    // A width passed in is taken as it is, even where it is far from the minimum of 10.
    EXPECT_DOUBLE_EQ(stretched->GetSize(nullptr, nullptr, nullptr, 77).width, 77);

    // Without factors only the fixed margins are taken off: the rectangle starts at 1 and keeps
    // 102 - 1 - 1 = 100.
    CDoubleRect r = stretched->ApplyContentMargins(CDoubleRect(0.0, 0.0, 102.0, 52.0));
    EXPECT_DOUBLE_EQ(r.x, 1);
    EXPECT_DOUBLE_EQ(r.width, 100);
    // The factor takes its share of the room that the fixed margins leave: half of 100 goes to the
    // left, so x is 1 + 50 = 51 and 50 remain as width.
    content.leftFactor = 0.5;
    stretched->SetContentMargins(content);
    r = stretched->ApplyContentMargins(CDoubleRect(0.0, 0.0, 102.0, 52.0));
    EXPECT_DOUBLE_EQ(r.x, 51);
    EXPECT_DOUBLE_EQ(r.width, 50);
}

// Skins written and read back through both stores.
TEST(SkinXml, RoundTripsThroughTheZipAndBase64Stores)
{
    const peru::P<CSkin> shape = shapeSkin();
    const peru::P<CSkin> skin = fullSkin(shape);

    {
        wxXmlNode node(wxXML_ELEMENT_NODE, "buttonskin");
        peru::P<CBase64Resources> store = CBase64Resources::Create();
        skin->Save(&node, store.get());
        EXPECT_EQ(node.GetAttribute("id"), "Blue");
        // The skin is made empty and gets its id and number from the node in Load. The number it
        // drew when it was created is replaced, or the comparison of numbers would fail.
        const peru::P<CSkin> read = CreateSkin("buttonskin");
        read->Load(&node, store.get());
        expectSameSkin(*read, *skin);
    }

    wxXmlNode node(wxXML_ELEMENT_NODE, "buttonskin");
    wxMemoryOutputStream memory;
    {
        // The inner block ends the store before the zip stream it points to. Close writes the
        // zip's directory at the end of the data, so it must come before the bytes are copied out.
        wxZipOutputStream zip(memory, -1, wxConvUTF8);
        peru::P<CZipResources> store = CZipResources::Create(&zip);
        skin->Save(&node, store.get());
        zip.Close();
    }
    // The memory stream reads from this buffer without copying it, so the buffer has to outlive
    // both input streams.
    std::vector<char> bytes(memory.GetLength());
    memory.CopyTo(bytes.data(), bytes.size());
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxZipInputStream zip(in, wxConvUTF8);
    // The XML node itself never went through the zip; it is still in memory, and the catalogue
    // supplies only what the store wrote beside it.
    peru::P<CZipCatalogue> catalogue = CZipCatalogue::Create(&zip);
    const peru::P<CSkin> read = CreateSkin("buttonskin");
    read->Load(&node, catalogue.get());
    expectSameSkin(*read, *skin);
    EXPECT_EQ(read->GetState("down")->GetLayer(0)->GetTypeName(), "custom");
}

TEST(SkinXml, HandWrittenSkinsReadWhatTheyKnowAndSkipTheRest)
{
    // Mixes what is known with what is not: a state tag in capitals, a decimal comma, empty props,
    // a layer tag in the wrong case, a shape of an unknown kind and a state that buttons do not
    // have.
    const char* xml = R"(<buttonskin id="plain" unique="1234567">
  <states>
    <NORMAL name="normal">
      <layers>
        <animation scaling="stretch" scaling-enabled="false" horzalign="0,5">
          <props><icon/><logo/></props>
        </animation>
        <sparkle/>
        <Text prop="label"/>
        <custom id="c"><shape type="circleskin" unique="77"/></custom>
      </layers>
    </NORMAL>
    <pressed name="pressed"><layers><text/></layers></pressed>
  </states>
</buttonskin>)";
    wxStringInputStream stream(xml);
    wxXmlDocument document;
    ASSERT_TRUE(document.Load(stream));
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    const peru::P<CSkin> skin = CreateSkin("buttonskin");
    skin->Load(document.GetRoot(), store.get());
    EXPECT_EQ(skin->GetId(), "plain");
    EXPECT_EQ(skin->GetUnique(), 1234567);
    // The "pressed" element adds no state; a skin keeps the six it was made with.
    EXPECT_EQ(skin->GetStateCount(), 6);
    EXPECT_EQ(skin->GetState("hover")->GetLayerCount(), 0) << "a state without an element stays empty";
    const peru::P<CState> normal = skin->GetState("normal");
    // Layer names are exact: "sparkle" and "Text" are no layers.
    ASSERT_EQ(normal->GetLayerCount(), 2);
    auto* picture = dynamic_cast<CAnimationLayer*>(normal->GetLayer(0).get());
    ASSERT_NE(picture, nullptr);
    // "stretch" in the file stands for kScaleResize.
    EXPECT_EQ(picture->GetScalingMode(), kScaleResize);
    EXPECT_FALSE(picture->IsScalingEnabled());
    // The file says "0,5": a comma is read like a decimal point.
    EXPECT_DOUBLE_EQ(picture->GetHorizontalAlignment(), 0.5);
    EXPECT_TRUE(picture->GetNamedBitmaps().empty()) << "props without pictures are skipped";
    EXPECT_FALSE(picture->GetBitmap().IsOk());
    auto* custom = dynamic_cast<CCustomLayer*>(normal->GetLayer(1).get());
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetId(), "c");
    // The custom layer itself is kept, with its id; just the shape is left null.
    EXPECT_FALSE(custom->GetShape()) << "a shape of an unknown kind";
}

TEST(SkinXml, ShapesThatReferToEachOtherLoadOnce)
{
    // Skin 1's custom layer is clipped to skin 2, whose custom layer is clipped to skin 1 again.
    const char* xml = R"(<shapeskin id="a" unique="1">
  <states><normal name="normal"><layers>
    <custom><shape type="shapeskin" unique="2"><states><normal name="normal"><layers>
      <custom><shape type="shapeskin" unique="1"/></custom>
    </layers></normal></states></shape></custom>
  </layers></normal></states>
</shapeskin>)";
    wxStringInputStream stream(xml);
    wxXmlDocument document;
    ASSERT_TRUE(document.Load(stream));
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    // The root becomes a child with a type attribute, like the nested shape elements. DetachRoot
    // takes it away from the document, and the holder then deletes it, so it is freed once.
    wxXmlNode holder(wxXML_ELEMENT_NODE, "holder");
    wxXmlNode* root = document.DetachRoot();
    root->AddAttribute("type", "shapeskin");
    holder.AddChild(root);
    // The outer skin is loaded through the store rather than by Load directly, so that the
    // reference to number 1 deep inside finds this very skin while it is still being filled.
    const peru::P<IReusableResource> read =
        store->GetReusable(root, "shapeskin", peru::P<IReusableResource>(CreateSkin("shapeskin")));
    CSkin* skin = AsSkin(read.get());
    ASSERT_NE(skin, nullptr);
    auto* outer = dynamic_cast<CCustomLayer*>(skin->GetState("normal")->GetLayer(0).get());
    ASSERT_TRUE(outer && outer->GetShape());
    auto* inner = dynamic_cast<CCustomLayer*>(outer->GetShape()->GetState("normal")->GetLayer(0).get());
    ASSERT_TRUE(inner);
    // The inner shape element has no states of its own, only type and number, and still leads to
    // the outer skin object and not to a second, empty one.
    EXPECT_EQ(inner->GetShape().get(), skin);
    // The cycle holds itself; undone here so that the test leaves nothing behind.
    inner->SetShape(nullptr);
}
