#include <gtest/gtest.h>

#include "graphics/editor/tests/seat_grab.h"

#include <dlfcn.h>

#include <cstring>
#include <functional>

#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "graphics/editor/bitmap_button.h"
#include "tests/support/window_checks.h"

using namespace graphics::components;

namespace {

const wxColour NormalColour(200, 100, 51);
const wxColour HoverColour(0, 200, 0);
const wxColour PressedColour(0, 0, 200);

wxBitmap SolidBitmap(const wxColour& colour, int alpha = -1, wxSize size = wxSize(64, 48))
{
    wxImage image(size);
    image.SetRGB(wxRect(size), colour.Red(), colour.Green(), colour.Blue());
    if (alpha >= 0) {
        image.InitAlpha();
        memset(image.GetAlpha(), alpha, size.GetWidth() * size.GetHeight());
    }
    return wxBitmap(image);
}

void SendMouse(wxWindow* window, wxEventType type)
{
    wxMouseEvent event(type);
    event.SetEventObject(window);
    event.SetPosition(wxPoint(5, 5));
    window->GetEventHandler()->ProcessEvent(event);
}

// Takes the pointer for another window of the program, as a popup or a drag elsewhere would: the
// window holding the capture loses it. The grab is asked of the toolkit's library itself.
class CPointerGrab : public CSeatGrab
{
public:
    explicit CPointerGrab(wxWindow* window) : CSeatGrab(window, CSeatGrab::Pointer) {}
};

class BitmapButtons : public testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Buttons", wxPoint(0, 600), wxSize(320, 300));
        // A frame's only child would be stretched over the whole frame.
        m_panel = new wxPanel(m_frame);
        m_button = new CBitmapButton(m_panel, 4711, "", SolidBitmap(NormalColour), SolidBitmap(HoverColour),
                                     SolidBitmap(PressedColour), wxPoint(20, 20), wxSize(190, 190));
        m_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            ++m_clicks;
            m_clickId = event.GetId();
            m_clickValue = event.GetExtraLong();
            m_clickObject = event.GetEventObject();
        });
        m_frame->Show();
        testsupport::flushEvents();
    }
    void TearDown() override
    {
        m_frame->Destroy();
        testsupport::flushEvents();
    }

    wxColour PaintedAt(const wxPoint& point)
    {
        const wxSize size = m_button->GetSize();
        wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            m_button->PaintButton(dc);
        }
        const wxImage image = bitmap.ConvertToImage();
        return wxColour(image.GetRed(point.x, point.y), image.GetGreen(point.x, point.y),
                        image.GetBlue(point.x, point.y));
    }

    // Without a window manager nothing keeps this frame on top: it is raised until the pointer,
    // moved over the button, is seen to arrive there.
    bool PointAtButton(const wxPoint& local)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            m_frame->Raise();
            testsupport::flushEvents();
            wxUIActionSimulator().MouseMove(m_button->ClientToScreen(local + wxPoint(1, 1)));
            wxUIActionSimulator().MouseMove(m_button->ClientToScreen(local));
            if (testsupport::pumpUntil([this] { return m_button->IsHovered(); }, 50))
                return true;
            wxUIActionSimulator().MouseMove(m_frame->ClientToScreen(wxPoint(260, 260)));
            testsupport::pumpUntil([this] { return !m_button->IsHovered(); }, 20);
        }
        return false;
    }

    // A press that another program's window took instead is given up and tried again; once the
    // button holds the capture, the pointer is its own.
    bool PressButton()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!PointAtButton(wxPoint(95, 95)))
                return false;
            wxUIActionSimulator().MouseDown();
            if (testsupport::pumpUntil([this] { return m_button->GetPressedCount() == 1; }, 100))
                return true;
            wxUIActionSimulator().MouseUp();
            testsupport::pumpUntil([] { return false; }, 5);
        }
        return false;
    }

    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
    CBitmapButton* m_button = nullptr;
    int m_clicks = 0;
    int m_clickId = 0;
    long m_clickValue = 0;
    wxObject* m_clickObject = nullptr;
};

TEST_F(BitmapButtons, ReleasingOutsideSendsNoClickAndReleasingInsideSendsOne)
{
    // Away from the corners where the windows of other test programs on the display appear.
    m_frame->Move(wxPoint(880, 620));
    testsupport::flushEvents();
    ASSERT_TRUE(PressButton());
    wxUIActionSimulator sim;
    EXPECT_TRUE(m_button->HasCapture());

    sim.MouseMove(m_frame->ClientToScreen(wxPoint(260, 260)));
    ASSERT_TRUE(testsupport::pumpUntil([this] { return !m_button->IsHovered(); }));
    EXPECT_EQ(m_button->GetPressedCount(), 0) << "shown released while the pointer is outside";
    sim.MouseMove(m_button->ClientToScreen(wxPoint(95, 95)));
    ASSERT_TRUE(testsupport::pumpUntil([this] { return m_button->IsHovered(); }));
    EXPECT_EQ(m_button->GetPressedCount(), 1) << "shown pressed again back inside";
    sim.MouseMove(m_frame->ClientToScreen(wxPoint(260, 260)));
    ASSERT_TRUE(testsupport::pumpUntil([this] { return !m_button->IsHovered(); }));
    sim.MouseUp();
    ASSERT_TRUE(testsupport::pumpUntil([this] { return !m_button->HasCapture(); }));
    testsupport::flushEvents();
    EXPECT_EQ(m_clicks, 0);
    EXPECT_EQ(m_button->GetPressedCount(), 0);

    ASSERT_TRUE(PressButton());
    sim.MouseUp();
    ASSERT_TRUE(testsupport::pumpUntil([this] { return m_clicks > 0; }));
    testsupport::flushEvents();
    EXPECT_EQ(m_clicks, 1);
    EXPECT_EQ(m_clickId, 4711);
    EXPECT_EQ(m_clickValue, long(wxEVT_LEFT_UP));
    EXPECT_EQ(m_clickObject, m_button);
    EXPECT_EQ(m_button->GetPressedCount(), 0);
}

TEST_F(BitmapButtons, GlowClampsOnTheEleventhTickEachWayAndThenRests)
{
    m_button->SetHoverAnimation(true);
    CBitmapButton::CButtonAnimator* animator = m_button->GetAnimator();
    ASSERT_TRUE(animator);
    EXPECT_FALSE(animator->IsRunning()) << "no ticks while the glow rests";

    SendMouse(m_button, wxEVT_ENTER_WINDOW);
    EXPECT_TRUE(animator->IsRunning());
    for (int tick = 1; tick <= 10; ++tick)
        animator->Notify();
    EXPECT_LT(animator->GetGlow(), 1.0);
    animator->Notify();
    EXPECT_EQ(animator->GetGlow(), 1.0);
    EXPECT_FALSE(animator->IsRunning());

    SendMouse(m_button, wxEVT_LEAVE_WINDOW);
    EXPECT_TRUE(animator->IsRunning());
    for (int tick = 1; tick <= 10; ++tick)
        animator->Notify();
    EXPECT_GT(animator->GetGlow(), 0.0);
    animator->Notify();
    EXPECT_EQ(animator->GetGlow(), 0.0);
    EXPECT_FALSE(animator->IsRunning());

    m_button->SetHoverAnimation(false);
    EXPECT_FALSE(m_button->GetAnimator());
}

TEST_F(BitmapButtons, PaintsThePictureOfEachState)
{
    const wxPoint inside(10, 10);
    EXPECT_EQ(PaintedAt(inside), NormalColour);
    SendMouse(m_button, wxEVT_ENTER_WINDOW);
    EXPECT_EQ(PaintedAt(inside), HoverColour);
    SendMouse(m_button, wxEVT_LEFT_DCLICK);
    EXPECT_EQ(PaintedAt(inside), PressedColour);
    SendMouse(m_button, wxEVT_LEAVE_WINDOW);
    SendMouse(m_button, wxEVT_LEFT_UP);

    // A hover picture without alpha shows at full strength as soon as the glow is painted.
    m_button->SetHoverAnimation(true);
    EXPECT_EQ(PaintedAt(inside), HoverColour);
    m_button->SetHoverAnimation(false);

    m_button->Disable();
    EXPECT_EQ(PaintedAt(inside), wxColour(100, 50, 25)) << "each channel halved";
    EXPECT_EQ(PaintedAt(wxPoint(100, 100)), m_button->GetBackgroundColour());
}

TEST_F(BitmapButtons, GlowLimitsTheHoverPicturesAlpha)
{
    auto* button = new CBitmapButton(m_panel, wxID_ANY, "", SolidBitmap(NormalColour), SolidBitmap(HoverColour, 255),
                                     SolidBitmap(PressedColour));
    for (const auto& [glow, alpha] : {std::pair{0.0, 0}, {0.5, 127}, {1.0, 255}, {1.5, 255}, {-0.5, 0}}) {
        const auto bitmap = button->MakeGlowBitmap(glow);
        ASSERT_TRUE(bitmap);
        const wxImage image = bitmap->ConvertToImage();
        ASSERT_TRUE(image.HasAlpha());
        EXPECT_EQ(image.GetAlpha(3, 3), alpha) << glow;
    }
}

TEST_F(BitmapButtons, BestSizePadsThePictureAndDisabledPictureIsHalved)
{
    const wxImage translucent = SolidBitmap(NormalColour, 90).ConvertToImage();
    auto* button = new CBitmapButton(m_panel, wxID_ANY, "", wxBitmap(translucent), SolidBitmap(HoverColour),
                                     SolidBitmap(PressedColour));
    EXPECT_EQ(button->GetBestSize(), wxSize(68, 48));
    const wxImage disabled = button->GetDisabledBitmap().ConvertToImage();
    ASSERT_TRUE(disabled.HasAlpha());
    EXPECT_EQ(wxColour(disabled.GetRed(5, 5), disabled.GetGreen(5, 5), disabled.GetBlue(5, 5)), wxColour(100, 50, 25));
    EXPECT_EQ(disabled.GetAlpha(5, 5), 90);

    auto* labelled = new CBitmapButton(m_panel, wxID_ANY, "Open", SolidBitmap(NormalColour), SolidBitmap(HoverColour),
                                       SolidBitmap(PressedColour));
    const wxSize best = labelled->GetBestSize();
    EXPECT_EQ(best.GetWidth(), std::max(68, labelled->GetTextExtent("Open").GetWidth() + 8));
    EXPECT_EQ(best.GetHeight(), 48 + 2 + labelled->GetTextExtent("Open").GetHeight());
}

TEST_F(BitmapButtons, LostCaptureShowsTheButtonReleased)
{
    // Under a window manager the frame holds the pointer only once the manager has mapped and placed it.
    ASSERT_TRUE(testsupport::settledOnScreen(*m_frame));
    // Another test program's capture can keep the button from grabbing the pointer at all, and
    // then there is nothing to lose: such a round is undone and tried again.
    bool lost = false;
    for (int attempt = 0; attempt < 100 && !lost; ++attempt) {
        SendMouse(m_button, wxEVT_LEFT_DOWN);
        ASSERT_EQ(m_button->GetPressedCount(), 1);
        ASSERT_TRUE(m_button->HasCapture());
        EXPECT_EQ(PaintedAt(wxPoint(10, 10)), PressedColour);
        CPointerGrab grab(m_frame);
        if (!grab.IsGrabbed()) {
            SendMouse(m_button, wxEVT_LEFT_UP);
            testsupport::pumpUntil([] { return false; }, 20);
            continue;
        }
        // The display tells of the broken grab with the next event it sends.
        wxUIActionSimulator().MouseMove(m_frame->ClientToScreen(wxPoint(300, 280)));
        lost = testsupport::pumpUntil([this] { return m_button->GetPressedCount() == 0; }, 100);
        if (!lost)
            SendMouse(m_button, wxEVT_LEFT_UP);
    }
    ASSERT_TRUE(lost);
    m_clicks = 0;
    EXPECT_FALSE(m_button->HasCapture());
    // Where the pointer now is decides between the normal and the hover picture.
    EXPECT_EQ(PaintedAt(wxPoint(10, 10)), m_button->IsHovered() ? HoverColour : NormalColour);
    testsupport::flushEvents();
    EXPECT_EQ(m_clicks, 0);
}

// A press reaches a button whose window is not on the screen yet (a window manager maps a new window a moment after
// it shows): the button takes no capture, and nothing of it stays with the toolkit once it has gone, so that a later
// capture and release elsewhere go as they should.
TEST_F(BitmapButtons, APressBeforeItsWindowIsOnTheScreenLeavesNoCaptureBehind)
{
    auto* hidden = new wxFrame(nullptr, wxID_ANY, "Coming up", wxPoint(400, 600), wxSize(200, 150));
    auto* early =
        new CBitmapButton(new wxPanel(hidden), wxID_ANY, "", SolidBitmap(NormalColour), SolidBitmap(HoverColour),
                          SolidBitmap(PressedColour), wxPoint(10, 10), wxSize(100, 100));
    SendMouse(early, wxEVT_LEFT_DOWN);
    EXPECT_FALSE(early->HasCapture());
    SendMouse(early, wxEVT_LEFT_UP);
    hidden->Destroy();
    testsupport::flushEvents();

    ASSERT_TRUE(testsupport::settledOnScreen(*m_frame));
    SendMouse(m_button, wxEVT_LEFT_DOWN);
    EXPECT_TRUE(m_button->HasCapture());
    SendMouse(m_button, wxEVT_LEFT_UP);
    EXPECT_FALSE(m_button->HasCapture());
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);
}

} // namespace
