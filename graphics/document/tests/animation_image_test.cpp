/*
 * Paints an animation element at chosen tick values and checks which frame shows and how soon a
 * repaint is asked for. The fixture puts a lambda reading m_now in place of the tick source, so no
 * test waits for real time. paintAt sets that moment, paints onto white and returns the centre
 * pixel with the repaint delay. A paint can move the animation on, so the expected values depend
 * on the order of the paints before them.
 */
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/document/animation/animation.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/animation/tick_clock.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/paint_context.h"

using namespace graphics;
using namespace graphics::animation;

namespace {

const wxColour kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255);

wxBitmap solid(const wxColour& c)
{
    wxImage image(6, 4);
    image.SetRGB(wxRect(0, 0, 6, 4), c.Red(), c.Green(), c.Blue());
    return wxBitmap(image, 32);
}

peru::P<CAnimation> rgb(std::int32_t delay, bool loop)
{
    peru::P<CAnimation> animation = CAnimation::Create(delay);
    for (const wxColour& c : {kRed, kGreen, kBlue})
        animation->AddFrame(solid(c));
    animation->SetLoop(loop);
    return animation;
}

struct Painted
{
    wxColour centre;
    std::int32_t repaintAfter;
};

// The clock of the paints below, set by each step.
class AnimationImageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda captures the fixture, so TearDown has to replace the source before the
        // fixture is destroyed.
        SetTickSource([this] { return m_now; });
        m_element = peru::adoptPtr(new CGraphicAnimationImage());
        m_element->SetSize(40, 40);
        m_element->SetCenter(CDoublePoint(30, 30));
    }
    void TearDown() override { SetTickSource({}); }

    // The pending argument is a repaint delay already in the context before this element paints, 0
    // meaning none. The element covers 10 to 50 on both axes, so the pixel at (30, 30) is its
    // centre.
    Painted paintAt(std::uint32_t now, CGraphicAnimationImage& element, std::int32_t pending = 0)
    {
        m_now = now;
        wxBitmap target(60, 60, 24);
        CPaintContext context(nullptr, this);
        {
            // The inner scope ends the memory DC, which releases the bitmap before it is converted
            // to an image.
            wxMemoryDC dc(target);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            context.target = &dc;
            context.matrix = CMatrix::Identity();
            context.repaintAfter = pending;
            element.Paint(context);
        }
        const wxImage image = target.ConvertToImage();
        return {wxColour(image.GetRed(30, 30), image.GetGreen(30, 30), image.GetBlue(30, 30)), context.repaintAfter};
    }
    Painted paintAt(std::uint32_t now) { return paintAt(now, *m_element); }

    std::uint32_t m_now = 0;
    peru::P<CGraphicAnimationImage> m_element;
};

} // namespace

TEST_F(AnimationImageTest, PaintsStepOneFrameWhenItsDelayHasPassed)
{
    m_element->SetAnimation(rgb(100, false));
    m_element->Play();
    ASSERT_TRUE(m_element->IsPlaying());

    // Time beyond the delay shortens the next wait: at 1101, 101 ms have passed since 1000, 1 ms
    // over, so 99 remain; at 1300, 199 ms have passed since 1101, 99 over, so 1 remains.
    struct Step
    {
        std::uint32_t now;
        wxColour shown;
        std::int32_t repaint;
    } steps[] = {
        {1000, kRed, 10},                                         // the first paint counts a full delay as passed
        {1050, kRed, 50},   {1101, kGreen, 99}, {1300, kBlue, 1}, // 199 ms: one frame only, the rest carried over
        {1300, kBlue, 100},                                       // a paint of the same moment
    };
    for (const Step& step : steps) {
        const Painted painted = paintAt(step.now);
        EXPECT_EQ(painted.centre, step.shown) << step.now;
        EXPECT_EQ(painted.repaintAfter, step.repaint) << step.now;
    }
    // Past the last frame a non-looping animation stops its element and asks for nothing more.
    const Painted last = paintAt(1401);
    EXPECT_FALSE(m_element->IsPlaying());
    EXPECT_FALSE(m_element->GetAnimation()->IsPlaying());
    EXPECT_EQ(last.repaintAfter, 0);
    EXPECT_EQ(last.centre, kRed) << "a stopped animation shows its first frame";
}

TEST_F(AnimationImageTest, ALoopingAnimationRewindsAndTheClockMayWrap)
{
    m_element->SetAnimation(rgb(0, true)); // 1000 / 3 frames = 333 ms
    m_element->Play();
    // The start lies 256 ticks below the 32-bit limit, so start + 334 wraps to 78. Only an
    // unsigned difference still gives 334 there, 1 ms over the 333 ms delay.
    const std::uint32_t start = 0xFFFFFF00u;
    EXPECT_EQ(paintAt(start).repaintAfter, 10);
    EXPECT_EQ(paintAt(start + 334).centre, kGreen);
    EXPECT_EQ(paintAt(start + 668).centre, kBlue);
    const Painted wrapped = paintAt(start + 1002);
    EXPECT_EQ(wrapped.centre, kRed);
    EXPECT_TRUE(m_element->IsPlaying());
    EXPECT_EQ(wrapped.repaintAfter, 333 - 1);
}

TEST_F(AnimationImageTest, AnAnimationThatIsNotPlayingItselfIsLookedAtAgainWithin100Ms)
{
    m_element->SetAnimation(rgb(40, false));
    m_element->Play();
    m_element->GetAnimation()->Stop();
    // The shorter of the pending delay and 100 ms wins, with 0 counting as no request. The
    // animation's own 40 ms delay plays no part while it is stopped.
    for (const auto& [pending, expected] : {std::pair{0, 100}, {40, 40}, {500, 100}})
        EXPECT_EQ(paintAt(2000, *m_element, pending).repaintAfter, expected) << pending;
    EXPECT_EQ(paintAt(2000).centre, kRed);

    m_element->Stop();
    EXPECT_EQ(paintAt(3000).repaintAfter, 0);
    peru::P<CGraphicAnimationImage> empty = peru::adoptPtr(new CGraphicAnimationImage());
    empty->Play();
    EXPECT_FALSE(empty->IsPlaying());
    EXPECT_EQ(empty->GetHint(), "Double click to load an animation");
    EXPECT_EQ(paintAt(3000, *empty).repaintAfter, 0);
}

TEST_F(AnimationImageTest, ClonesShowTheSameAnimationObject)
{
    m_element->SetAnimation(rgb(100, true));
    peru::P<CGraphicElement> copy = m_element->Clone();
    auto* clone = peru::interfaceCast<CGraphicAnimationImage>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetAnimation(), m_element->GetAnimation());
    EXPECT_EQ(clone->GetCustomTypeName(), "animation-image");
    EXPECT_EQ(clone->GetType(), 16);

    // The clone's first paint shows red, and 101 ms later it moves to green. Playing the original
    // then puts the clone back to red, since both hold one animation object.
    clone->Play();
    paintAt(500, *clone);
    paintAt(601, *clone);
    EXPECT_EQ(paintAt(650, *clone).centre, kGreen);
    m_element->Play(); // rewinds the shared animation
    EXPECT_EQ(paintAt(700, *clone).centre, kRed);

    clone->ClearContent();
    EXPECT_FALSE(clone->IsPlaying());
    EXPECT_TRUE(m_element->HasAnimation());

    EXPECT_EQ(castToAnimationElement(m_element.get(), true), static_cast<IAnimationElement*>(m_element.get()));
    peru::P<CGraphicElement> picture = CGraphicImage::Create();
    EXPECT_EQ(castToAnimationElement(picture.get(), true), nullptr);
    EXPECT_EQ(castToAnimationElement(nullptr, false), nullptr);
}

TEST_F(AnimationImageTest, FramesTheStoreCouldNotSupplyAreNotDrawn)
{
    peru::P<CAnimation> animation = CAnimation::Create(100);
    // An invalid bitmap still takes up a frame: its 100 ms pass with the white background showing,
    // and then blue follows.
    animation->AddFrame(wxBitmap());
    animation->AddFrame(solid(kBlue));
    m_element->SetAnimation(animation);
    m_element->Play();
    EXPECT_EQ(paintAt(100).centre, *wxWHITE);
    EXPECT_EQ(paintAt(201).centre, kBlue);
}
