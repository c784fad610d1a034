/*
 * Runs the fade controller from a start picture to an end picture and reads its working image
 * along the way. Start must come first; after that each Step moves progress on by ten percent
 * until it stops at 100. Plain single colour pictures make every blended channel easy to work out,
 * and the last part paints the half-way image onto a larger bitmap.
 */
#include <gtest/gtest.h>

#include <wx/image.h>

#include "graphics/document/animation/transition_controller.h"
#include "graphics/document/effect_dc.h"

using namespace graphics;
using graphics::components::CFadeTransitionController;

namespace {

// A 4 x 2 picture of one colour and alpha.
wxBitmap* picture(unsigned char r, unsigned char g, unsigned char b, unsigned char alpha)
{
    wxImage image(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.SetRGB(x, y, r, g, b);
    // The alpha channel has to exist before SetAlpha can write to it.
    image.InitAlpha();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.SetAlpha(x, y, alpha);
    return new wxBitmap(image, 32);
}

} // namespace

TEST(FadeTransition, TenStepsOfTenPercent)
{
    peru::P<CFadeTransitionController> fade = CFadeTransitionController::Create();
    EXPECT_FALSE(fade->IsRunning());
    EXPECT_EQ(fade->GetRepaintDelay(), 5);
    fade->Start(picture(100, 0, 255, 255), picture(201, 51, 0, 255));
    EXPECT_TRUE(fade->IsRunning());
    EXPECT_FALSE(fade->IsFinished());
    for (int step = 1; step <= 9; ++step) {
        fade->Step();
        EXPECT_FALSE(fade->IsFinished()) << step;
        EXPECT_DOUBLE_EQ(fade->GetProgress(), step * 10.0);
    }
    // The tenth step reaches 100 and sets the finished state, which the loop above has shown to be
    // still off at 90.
    fade->Step();
    EXPECT_TRUE(fade->IsFinished());
    EXPECT_DOUBLE_EQ(fade->GetProgress(), 100);
    // Further steps stay at the end.
    fade->Step();
    EXPECT_DOUBLE_EQ(fade->GetProgress(), 100);
    const wxImage& end = fade->GetWorkingImage();
    EXPECT_EQ(end.GetRed(0, 0), 201);
    EXPECT_EQ(end.GetGreen(0, 0), 51);
    EXPECT_EQ(end.GetBlue(0, 0), 0);
}

TEST(FadeTransition, HalfWayIsTheRoundedDownMean)
{
    peru::P<CFadeTransitionController> fade = CFadeTransitionController::Create();
    fade->Start(picture(100, 0, 255, 200), picture(201, 51, 0, 255));
    // Before the first step the start picture shows.
    EXPECT_EQ(fade->GetWorkingImage().GetRed(1, 1), 100);
    for (int step = 0; step < 5; ++step)
        fade->Step();
    const wxImage& half = fade->GetWorkingImage();
    // At 50 percent red is (100 + 201) / 2 = 150.5, cut to 150. Green gives 25.5, blue 127.5 and
    // alpha 227.5, and they are cut down in the same way.
    EXPECT_EQ(half.GetRed(1, 1), 150);
    EXPECT_EQ(half.GetGreen(1, 1), 25);
    EXPECT_EQ(half.GetBlue(1, 1), 127);
    ASSERT_TRUE(half.HasAlpha());
    EXPECT_EQ(half.GetAlpha(1, 1), 227);

    // Paint draws the working picture at the DC's origin.
    wxBitmap target = CreateWorkBitmap(6, 4);
    {
        // The inner scope ends the DC's life before the bitmap is converted and read.
        CEffectBitmapDC dc(target);
        fade->Paint(dc);
    }
    const wxImage drawn = target.ConvertToImage();
    EXPECT_NEAR(drawn.GetRed(0, 0), 150, 1);
    EXPECT_EQ(drawn.GetAlpha(0, 0), 227);
    // This pixel lies outside the 4 x 2 picture, so it keeps the target's transparent start value.
    EXPECT_EQ(drawn.GetAlpha(5, 3), 0);
}
