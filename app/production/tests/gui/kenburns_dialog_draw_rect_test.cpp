/*
 * Checks that drawRectThroughContext fills the span between two corners given in either order and
 * paints nothing when the span has no width or no height. A helper draws on a white bitmap and
 * returns the pixels, which the test then samples.
 */
#include "app/production/draw_rect_through_context.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include "graphics/document/effect_dc.h"

namespace {

// Fills through the graphics context of an effect DC over a white 40 x 40 picture and reads it back.
wxImage drawRectPicture(const wxPoint& first, const wxPoint& second)
{
    wxBitmap bitmap(40, 40, 24);
    {
        // The inner block ends the DC, and with it the context, before the bitmap is read.
        graphics::CEffectBitmapDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        const peru::P<graphics::TEffectGraphicsContext> context = graphics::GetEffectGraphicsContext(&dc);
        EXPECT_TRUE(context);
        if (context) {
            context->SetBrush(wxBrush(wxColour(255, 0, 0)));
            context->SetPen(wxPen(wxColour(255, 0, 0), 2));
            med::drawRectThroughContext(*context, first.x, first.y, second.x, second.y);
        }
    }
    return bitmap.ConvertToImage();
}

} // namespace

TEST(KenBurnsDialogDrawRect, FillsTheSpanOfTwoCornersInEitherOrderAndSkipsFlatOnes)
{
    for (const auto& [first, second] :
         {std::pair{wxPoint(10, 10), wxPoint(30, 20)}, {wxPoint(30, 20), wxPoint(10, 10)}}) {
        const wxImage picture = drawRectPicture(first, second);
        EXPECT_EQ(picture.GetRed(20, 15), 255);
        EXPECT_EQ(picture.GetGreen(20, 15), 0) << "filled with the brush";
        EXPECT_EQ(picture.GetGreen(5, 5), 255) << "nothing outside";
        EXPECT_EQ(picture.GetGreen(20, 25), 255);
    }
    // Same x, then same y: the red pen, two wide, would leave a line here if the stroke were
    // drawn, so the whole picture is searched.
    for (const auto& [first, second] :
         {std::pair{wxPoint(10, 10), wxPoint(10, 30)}, {wxPoint(5, 20), wxPoint(35, 20)}}) {
        const wxImage picture = drawRectPicture(first, second);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(picture.GetGreen(x, y), 255) << x << "," << y;
    }
}
