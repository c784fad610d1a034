/*
 * Feeds skin descriptions, written as text, to the package reader and checks what comes out. One
 * test saves the package it gets, loads the file into a second package and inspects the skins,
 * states and layers found there. The other gives faulty descriptions and compares the start of the
 * error text. Both go through the same helper, which first puts the text and a small picture on
 * disk, because the reader works from files.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "graphics/document/tests/headless/headless_support.h"
#include "tools/skin_package/package_description.h"

using namespace graphics::skin;
using namespace testsupport;

namespace {

wxFileName describe(const std::string& text)
{
    const wxFileName folder(wxFileName::GetTempDir(), "");
    // The picture has to exist before the description is read, since picture lines name face.png.
    // Its colour, 200 10 10, is what the loading test later expects at pixel (2, 2), which lies
    // inside the 5 x 4 image.
    writeFile(wxFileName(folder.GetPath(), "face.png"), pngBytes(solidImage(5, 4, 200, 10, 10)));
    const wxFileName description = tempFile("skins.txt");
    writeFile(description, text);
    return description;
}

// Gives the error text, or "(accepted)" when nothing was thrown, so a faulty description that gets
// through shows up as a mismatch. Exceptions of other types pass through and fail the test.
std::string failure(const std::string& text)
{
    try {
        skinpackage::ReadDescription(describe(text));
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(accepted)";
}

} // namespace

TEST(SkinPackageTool, DescriptionsBecomePackagesThatLoadAgain)
{
    // The shape skin "round" comes before the button skin whose custom layer refers to it.
    // Comments appear both at the start of a line and after a command.
    const wxFileName description = describe(R"(# a menu button and its clip shape
skin shapeskin round
state normal
layer animation
picture face.png
skin buttonskin blue
state hover
layer animation
picture face.png
scaling on tile proportional
scale-margins 1 2 3 4
prop arrow face.png
property arrow
layer text   # the label
font 12 bold DejaVu Sans
color 255 255 255
shadow 0 0 0 2 1
halo 9 9 9
align 0.5 1
multiline
state normal
layer custom
id movie
shape round
margins 4 4 4 4
)");
    const peru::P<CPackage> package = skinpackage::ReadDescription(description);
    const wxFileName file = tempFile("tool.grskn");
    package->Save(file);
    // A second package is filled from the file, so the checks below see what survived saving and
    // not the objects the reader built.
    peru::P<CPackage> loaded = CPackage::Create();
    loaded->Load(file);
    ASSERT_EQ(loaded->GetSkinCount(), 2);
    const peru::P<CSkin> blue = loaded->FindSkin("blue");
    ASSERT_TRUE(blue);
    const peru::P<CState> hover = blue->GetState("hover");
    ASSERT_EQ(hover->GetLayerCount(), 2);
    auto* picture = dynamic_cast<CAnimationLayer*>(hover->GetLayer(0).get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(pixelOf(&picture->GetBitmap(), 2, 2), wxColour(200, 10, 10));
    EXPECT_EQ(picture->GetScalingMode(), kScaleTile);
    EXPECT_TRUE(picture->IsScalingProportional());
    // The four margins differ, so a mixed-up order would show: bottom is the last of 1 2 3 4.
    EXPECT_DOUBLE_EQ(picture->GetScaleMargins().bottom, 4);
    EXPECT_EQ(picture->GetNamedBitmaps().count("arrow"), 1u);
    EXPECT_EQ(picture->GetPropertyName(), "arrow");
    auto* label = dynamic_cast<CTextLayer*>(hover->GetLayer(1).get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetFont().GetPointSize(), 12);
    EXPECT_EQ(label->GetColor(), *wxWHITE);
    // In "shadow 0 0 0 2 1" the colour takes three numbers, and the fourth is the x offset.
    EXPECT_DOUBLE_EQ(label->GetShadowRelPosition().x, 2);
    EXPECT_TRUE(label->IsHaloEnabled());
    EXPECT_TRUE(label->IsMultilineEnabled());
    EXPECT_DOUBLE_EQ(label->GetVerticalAlignment(), 1);
    auto* custom = dynamic_cast<CCustomLayer*>(blue->GetState("normal")->GetLayer(0).get());
    ASSERT_TRUE(custom && custom->GetShape());
    EXPECT_EQ(custom->GetShape()->GetId(), "round");
    // The equal id alone could belong to a copy; the unique value ties the layer's shape to the
    // package's own "round" skin.
    EXPECT_EQ(custom->GetShape()->GetUnique(), loaded->FindSkin("round")->GetUnique());
    EXPECT_DOUBLE_EQ(custom->GetContentMargins().left, 4);
}

TEST(SkinPackageTool, MistakesNameTheirLine)
{
    // Lines count from 1, and in each case the mistake sits on the last line of the text.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"skin roundskin a\n", "line 1: no skin kind"},
        {"skin shapeskin a\nstate hover\n", "line 2: the skin has no state"},
        {"skin shapeskin a\nstate normal\nlayer animation\npicture missing.png\n", "line 4: cannot read the picture"},
        {"skin shapeskin a\nstate normal\nlayer text\npicture face.png\n", "line 4: this applies to picture"},
        {"skin shapeskin a\nstate normal\nlayer custom\nshape b\n", "line 4: no skin \"b\""},
        {"picture face.png\n", "line 1: \"picture\" needs a layer"},
        {"skin shapeskin a\nstate normal\nlayer text\ncolor 300 0 0\n", "line 4: a colour channel"},
        {"skin shapeskin a\nstate normal\nlayer text\nsparkle\n", "line 4: \"sparkle\" is not understood"},
    };
    // rfind with position 0 can match only at the start, so each message is compared as a prefix
    // and the rest of the error text may vary.
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.text).rfind(c.message, 0), 0u) << failure(c.text);
}
