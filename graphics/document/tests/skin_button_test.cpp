/*
 * Paints a skin button into an off-screen bitmap and compares single pixels with the colours its
 * state should show. One helper builds a two-state skin; the other paints a button at double scale
 * on white in a given paint mode, so a test can change the button's state and simply paint again.
 * Sample points are bitmap pixels, twice the button's own coordinates. A button made without a
 * skin goes through the same painting and must come out grey.
 */
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/document/paint_context.h"
#include "graphics/document/skin/skin_button.h"
#include "tests/support/window_checks.h"

using namespace graphics;
using namespace graphics::skin;

namespace {

wxImage paintButton(CGraphicSkinButton& button, int mode)
{
    wxBitmap target(200, 100, 24);
    {
        // The block ends the DC's life before the conversion: wxWidgets wants a bitmap deselected
        // from its memory DC before its pixels are read.
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CPaintContext context(&dc, &button);
        context.matrix = CMatrix::Scale(2, 2);
        context.paintMode = mode;
        button.Paint(context);
    }
    return target.ConvertToImage();
}

// A skin whose states show the button's picture (from the element) under its label in white.
peru::P<CSkin> pictureSkin()
{
    peru::P<CSkin> skin = CButtonSkin::Create("picture");
    for (const char* name : {"normal", "hover"}) {
        peru::P<CAnimationLayer> picture = CAnimationLayer::Create();
        // Only the hover layer brings a bitmap of its own. The normal layer is left empty and
        // shows the element's attachment, so green or blue tells which state was painted.
        if (wxString(name) == "hover") {
            wxImage green(4, 4);
            green.SetRGB(wxRect(0, 0, 4, 4), 0, 160, 0);
            picture->SetBitmap(wxBitmap(green, 32));
        }
        skin->GetState(name)->AddLayer(picture);
        peru::P<CTextLayer> label = CTextLayer::Create();
        label->SetFont(wxFont(wxFontInfo(9).Bold()));
        label->SetColor(*wxWHITE);
        label->SetAlignment(0.5, 0.5);
        skin->GetState(name)->AddLayer(label);
    }
    return skin;
}

} // namespace

TEST(SkinButtonPainting, TheStatesPictureWithTheLabelOnTop)
{
    peru::P<CGraphicSkinButton> button = peru::adoptPtr(new CGraphicSkinButton(pictureSkin()));
    button->SetSize(80, 30);
    button->SetCenter(CDoublePoint(50, 25));
    button->SetLabel("OK");
    wxImage blue(6, 6);
    blue.SetRGB(wxRect(0, 0, 6, 6), 0, 0, 200);
    button->SetAttachmentBitmap(wxBitmap(blue, 32));

    const wxImage normal = paintButton(*button, 6);
    // 80 x 30 centred on (50, 25) spans 10 to 90 by 10 to 40, doubled to 20 to 180 by 20 to 80.
    // (30, 30) and (165, 65) lie near opposite corners, clear of the label.
    EXPECT_EQ(testsupport::pixelAt(normal, 30, 30), wxColour(0, 0, 200));
    EXPECT_EQ(testsupport::pixelAt(normal, 165, 65), wxColour(0, 0, 200));
    EXPECT_EQ(testsupport::pixelAt(normal, 5, 5), *wxWHITE) << "outside the button";
    // The label: white ink inside the blue, around the button's centre.
    int left = 200, right = -1;
    // The blue has no red or green, so both channels above 200 mean label ink; right stays -1 if
    // there is none.
    for (int y = 35; y < 65; ++y)
        for (int x = 25; x < 175; ++x)
            if (normal.GetRed(x, y) > 200 && normal.GetGreen(x, y) > 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "no label drawn";
    EXPECT_NEAR((left + right) / 2.0, 100, 4);

    button->SetFlags(button->GetFlags() | kFlagHot);
    EXPECT_EQ(testsupport::pixelAt(paintButton(*button, 6), 30, 30), wxColour(0, 160, 0));
    EXPECT_EQ(testsupport::pixelAt(paintButton(*button, 0), 30, 30), wxColour(0, 0, 200))
        << "hover shows only interactively";
    EXPECT_TRUE(button->GetPainter()->GetCacheBitmap().IsOk());

    // A state the skin has no layers for paints nothing; one it does not have paints a state button.
    button->SetStateName("disabled");
    EXPECT_EQ(testsupport::pixelAt(paintButton(*button, 6), 30, 30), *wxWHITE);
    button->SetStateName("pressed");
    EXPECT_EQ(testsupport::pixelAt(paintButton(*button, 6), 30, 30), wxColour(255, 0, 0));
}

TEST(SkinButtonPainting, WithoutSkinItPaintsAsAStateButton)
{
    peru::P<CGraphicElement> element = CGraphicElementSkinFactory::Create()->CreateElement("skin-button");
    // A borrowed pointer: element keeps the button alive until the test ends.
    CGraphicSkinButton* button = AsGraphicSkinButton(element.get());
    ASSERT_NE(button, nullptr);
    const wxImage image = paintButton(*button, 0);
    EXPECT_EQ(testsupport::pixelAt(image, 10, 40), wxColour(200, 200, 200));
    EXPECT_EQ(testsupport::pixelAt(image, 150, 20), wxColour(200, 200, 200));
}
