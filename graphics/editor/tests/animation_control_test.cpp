/*
 * Checks how the animation control chooses, times and paints frames, using a hidden-state-free
 * route: a test subclass calls the protected timer handler and paint routine directly, so most
 * tests advance frame by frame without waiting. A counting animation records the calls the control
 * makes on it, and its current index shows where playback stands. Painting goes to an off-screen
 * bitmap whose pixels are then compared with the solid frame colours. One test lets the real timer
 * run, and the last builds the control from a layout file.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/stopwatch.h>
#include <wx/xrc/xmlres.h>

#include "cmake/test_main/test_paths.h"
#include "graphics/editor/animation_control.h"
#include "graphics/editor/xml_handlers.h"
#include "tests/support/window_checks.h"

using namespace graphics::components;
using graphics::animation::CAnimation;
using graphics::animation::IAnimation;

namespace {

const wxColour kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kBackground(40, 50, 60);

// The 8x8 size differs from the areas tested later, so a pixel near the edge of such an area shows
// that the frame was scaled, not just placed.
wxBitmap solid(const wxColour& colour)
{
    wxImage image(8, 8);
    image.SetRGB(wxRect(0, 0, 8, 8), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image, 32);
}

// Counts what the control asks of its animation.
class CFakeAnimation : public CAnimation
{
public:
    explicit CFakeAnimation(std::int32_t delay) : CAnimation(delay) {}
    // Counts first and then forwards, so the animation still really stops and IsPlaying stays
    // meaningful.
    void Stop() override
    {
        ++stops;
        CAnimation::Stop();
    }
    void Rewind() override
    {
        ++rewinds;
        CAnimation::Rewind();
    }
    int stops = 0;
    int rewinds = 0;
};

// Frame indexes 0, 1 and 2 are red, green and blue, so a painted colour identifies the index.
peru::P<CFakeAnimation> threeFrames(std::int32_t delay = 40)
{
    auto animation = peru::adoptPtr(new CFakeAnimation(delay));
    for (const wxColour& colour : {kRed, kGreen, kBlue})
        animation->AddFrame(solid(colour));
    return animation;
}

class CTestAnimationControl : public CAnimationControl
{
public:
    using CAnimationControl::CAnimationControl;
    // Advances playback by one timer tick. The local timer is never started; it only gives the
    // event a timer to refer to. The handler runs whether or not the control's own timer is
    // running.
    void Step()
    {
        wxTimer timer;
        wxTimerEvent event(timer);
        OnFrameTimer(event);
    }
    // Black differs from kBackground, so a background pixel in the result proves that PaintTo
    // filled it.
    wxImage Render()
    {
        const wxSize size = GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The inner block ends the DC's hold on the bitmap before the bitmap is converted.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            PaintTo(dc);
        }
        return bitmap.ConvertToImage();
    }
};

class AnimationControls : public testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Animation", wxPoint(0, 0), wxSize(300, 200));
        m_frame->Show();
        m_control = new CTestAnimationControl(m_frame);
        // The 60x40 size puts the centre at (30, 20), the point most paint checks sample.
        m_control->SetSize(0, 0, 60, 40);
        m_control->SetBackgroundColour(kBackground);
    }
    // Destroying the frame also destroys the control, which is its child, so the fixture never
    // deletes m_control.
    void TearDown() override { m_frame->Destroy(); }

    wxFrame* m_frame = nullptr;
    CTestAnimationControl* m_control = nullptr;
};

TEST_F(AnimationControls, TheEndOfTheFramesLoopsOrStaysAsTheFlagsSay)
{
    const struct
    {
        bool alwaysLoop;
        bool animationLoops;
        // The index after each of six steps, starting from 0. Either flag alone makes index 2 wrap
        // to 0; with both off it stays at 2.
        int expected[6];
    } cases[] = {
        {true, false, {1, 2, 0, 1, 2, 0}},
        {true, true, {1, 2, 0, 1, 2, 0}},
        {false, true, {1, 2, 0, 1, 2, 0}},
        {false, false, {1, 2, 2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "always " << c.alwaysLoop << " loops " << c.animationLoops);
        auto animation = threeFrames();
        animation->SetLoop(c.animationLoops);
        m_control->SetAlwaysLoop(c.alwaysLoop);
        // All four cases share one control, so each new animation has to begin at index 0 for its
        // first step to land on 1.
        m_control->SetAnimation(animation);
        m_control->Play();
        for (int expected : c.expected) {
            m_control->Step();
            EXPECT_EQ(animation->GetCurrentIndex(), expected);
        }
    }
}

TEST_F(AnimationControls, StepsPaintTheCurrentFrameCentredInTheDrawSize)
{
    m_control->SetDrawSize(wxSize(20, 10));
    m_control->SetAnimation(threeFrames());
    // Not playing: the first frame.
    wxImage image = m_control->Render();
    // A 20x10 area centred in 60x40 starts at ((60-20)/2, (40-10)/2) = (20, 15) and ends at (39,
    // 24). The checks take both corners and the pixels just outside each side.
    EXPECT_EQ(testsupport::pixelAt(image, 30, 20), kRed);
    EXPECT_EQ(testsupport::pixelAt(image, 20, 15), kRed);
    EXPECT_EQ(testsupport::pixelAt(image, 39, 24), kRed);
    EXPECT_EQ(testsupport::pixelAt(image, 19, 15), kBackground);
    EXPECT_EQ(testsupport::pixelAt(image, 40, 24), kBackground);
    EXPECT_EQ(testsupport::pixelAt(image, 30, 14), kBackground);
    EXPECT_EQ(testsupport::pixelAt(image, 30, 25), kBackground);

    m_control->Play();
    // Red is already showing, so the first step gives green. The third step wraps from index 2 to
    // 0, with neither loop flag set by this test.
    const wxColour sequence[] = {kGreen, kBlue, kRed};
    for (const wxColour& colour : sequence) {
        m_control->Step();
        EXPECT_EQ(testsupport::pixelAt(m_control->Render(), 30, 20), colour);
    }

    // Without a draw size the frame fills the window.
    m_control->SetDrawSize(wxSize(-1, 10));
    image = m_control->Render();
    EXPECT_EQ(testsupport::pixelAt(image, 0, 0), kRed);
    EXPECT_EQ(testsupport::pixelAt(image, 59, 39), kRed);
}

TEST_F(AnimationControls, EmptyOrMissingAnimationsNeitherPlayNorPaint)
{
    m_control->Play();
    EXPECT_FALSE(m_control->IsTimerRunning());
    // Calls the handler with no animation set, which the control has to survive although its timer
    // never started.
    m_control->Step();
    // An animation without frames is a separate case from having none: the pointer is set but
    // there is no frame to show.
    m_control->SetAnimation(peru::P<IAnimation>(CAnimation::Create(40)));
    m_control->Play();
    EXPECT_FALSE(m_control->IsTimerRunning());
    m_control->Step();
    EXPECT_EQ(testsupport::pixelAt(m_control->Render(), 30, 20), kBackground);
}

TEST_F(AnimationControls, ANewAnimationOfAPlayingControlPlaysFromItsStart)
{
    auto first = threeFrames();
    m_control->SetAnimation(first);
    m_control->Play();
    ASSERT_TRUE(m_control->IsTimerRunning());
    EXPECT_TRUE(first->IsPlaying());

    auto second = threeFrames();
    // Moves the second animation to index 1 beforehand, so finding it at 0 later proves that the
    // control rewound it.
    second->NextFrame();
    m_control->SetAnimation(second);
    EXPECT_EQ(first->stops, 1);
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_EQ(second->GetCurrentIndex(), 0);
    EXPECT_TRUE(second->IsPlaying());
    EXPECT_TRUE(m_control->IsTimerRunning());
    EXPECT_EQ(m_control->GetAnimation().get(), second.get());

    // Frames given as a list become a frame animation of that delay that goes on playing.
    m_control->SetFrames({solid(kBlue), solid(kGreen)}, 25);
    EXPECT_EQ(second->stops, 1);
    // The control hands out the interface type; the cast reaches the frame count and delay, and
    // confirms which class SetFrames built.
    auto* built = dynamic_cast<CAnimation*>(m_control->GetAnimation().get());
    ASSERT_TRUE(built);
    EXPECT_EQ(built->GetFrameCount(), 2);
    EXPECT_EQ(built->GetDelay(), 25);
    EXPECT_TRUE(built->IsPlaying());
    EXPECT_EQ(testsupport::pixelAt(m_control->Render(), 30, 20), kBlue);

    // A stopped control only swaps the animation.
    m_control->SetAnimation(nullptr);
    EXPECT_FALSE(m_control->IsTimerRunning());
    auto third = threeFrames();
    m_control->SetAnimation(third);
    EXPECT_FALSE(third->IsPlaying());
    EXPECT_EQ(third->rewinds, 1);
}

TEST_F(AnimationControls, TheFrameTimerStepsTheAnimation)
{
    auto animation = threeFrames(10);
    m_control->SetAnimation(animation);
    m_control->Play();
    // Bounded only so that a broken timer fails instead of hanging.
    wxStopWatch watch;
    // Index 0 means that no tick has arrived yet. No events are handled between leaving the loop
    // and the final check, so both see the same index.
    while (animation->GetCurrentIndex() == 0 && watch.Time() < 10000) {
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    EXPECT_NE(animation->GetCurrentIndex(), 0);
}

TEST_F(AnimationControls, LayoutsCreateTheControl)
{
    wxXmlResource resources(wxXRC_NO_SUBCLASSING);
    resources.InitAllHandlers();
    // The stock handlers build the panel; the editor's own handlers are added to this local
    // resource object before the layout that needs them is loaded.
    AddXmlResourceHandlers(resources);
    ASSERT_TRUE(resources.Load(lumetta::test::path("EDITOR_TEST_DATA") + "/animation_control.xrc"));
    wxPanel* panel = resources.LoadPanel(m_frame, "AnimationPanel");
    ASSERT_TRUE(panel);
    // Created under the stock panel name, as the layouts' other windows expect.
    ASSERT_EQ(panel->GetChildren().size(), 1u);
    auto* control = dynamic_cast<CAnimationControl*>(panel->GetChildren().front());
    ASSERT_TRUE(control);
    EXPECT_EQ(control->GetPosition(), wxPoint(7, 9));
    EXPECT_EQ(control->GetSize(), wxSize(48, 32));
}

} // namespace
