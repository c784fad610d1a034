#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "graphics/document/effect_dc.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/screen_controls.h"
#include "tests/support/window_checks.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// A surface that paints its screen controls and works them with the mouse, as a view does:
// hovering highlights, a release over a control clicks it, repaint requests are honoured.
class CControlSurface : public wxPanel
{
public:
    CControlSurface(wxWindow* parent, const peru::P<CGraphicScreenControls>& controls)
        : wxPanel(parent, wxID_ANY), m_controls(controls)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CControlSurface::onPaint, this);
        Bind(wxEVT_MOTION, &CControlSurface::onMotion, this);
        Bind(wxEVT_LEFT_UP, &CControlSurface::onLeftUp, this);
    }

    CPaintContext contextFor(wxDC* dc) const
    {
        CPaintContext context(dc, nullptr);
        const wxSize size = GetClientSize();
        context.visibleRect = CDoubleRect(0, 0, size.x, size.y);
        return context;
    }

    int paints = 0;
    int fadePaints = 0;

private:
    void onPaint(wxPaintEvent&)
    {
        CEffectPaintDC dc(this);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        CPaintContext context = contextFor(&dc);
        m_controls->Paint(context);
        ++paints;
        if (context.repaintAfter == 5)
            ++fadePaints;
        // The test pumps events without delay, so a request is answered at once.
        if (context.repaintAfter > 0)
            CallAfter([this] { Refresh(); });
    }
    void onMotion(wxMouseEvent& event)
    {
        CPaintContext context = contextFor(nullptr);
        const peru::P<CGraphicScreenControl> hit = m_controls->ControlAt(event.GetX(), event.GetY(), context, 0x11);
        for (int i = 0; i < m_controls->GetCount(); ++i) {
            const peru::P<CGraphicScreenControl> control = m_controls->GetControl(i);
            const bool hot = control == hit;
            if (hot != ((control->GetFlags() & kControlHighlighted) != 0)) {
                control->SetFlags(hot ? control->GetFlags() | kControlHighlighted
                                      : control->GetFlags() & ~kControlHighlighted);
                Refresh();
            }
        }
    }
    void onLeftUp(wxMouseEvent& event)
    {
        CPaintContext context = contextFor(nullptr);
        if (const peru::P<CGraphicScreenControl> hit = m_controls->ControlAt(event.GetX(), event.GetY(), context, 0x11))
            hit->OnClick(this);
    }

    peru::P<CGraphicScreenControls> m_controls;
};

// Dispatches until the condition holds; each wait for the X server is bounded.
template <class Condition> bool pumpUntil(wxGUIEventLoop& loop, Condition done)
{
    for (int round = 0; round < 400 && !done(); ++round) {
        wxTheApp->ProcessPendingEvents();
        while (loop.Pending())
            loop.Dispatch();
        if (!done())
            loop.DispatchTimeout(10);
    }
    return done();
}

} // namespace

TEST(ScreenControlsWindow, HoverFadesAndClickReachesTheTarget)
{
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(40, 40), wxSize(320, 200));
    int clicks = 0;
    long extra = 0;
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
        if (event.GetId() == 6204) {
            ++clicks;
            extra = event.GetExtraLong();
        }
    });
    peru::P<CGraphicScreenControls> controls;
    CGraphicScreenControls::Create(controls);
    auto* surface = new CControlSurface(frame, controls);
    peru::P<CGraphicScreenButton> go = med::createScreenButton(frame, 6204, 1);
    go->SetCaption("Go ahead");
    go->SetOpacity(180);
    // Not yet on screen: measured off-screen.
    go->UpdateSize(surface, -1, -1);
    const CDoubleSize offScreen = go->GetSize();
    EXPECT_GT(offScreen.width, 8);
    EXPECT_GE(offScreen.height, 20);
    go->SetAlignment(kAlignRight | kAlignBottom);
    go->SetCenter(CDoublePoint(-60, -40));
    controls->AddElement(go);

    // The pointer aims at the button's place on the screen, which a window manager gives the frame a moment after it
    // is shown.
    ASSERT_TRUE(testsupport::showOnScreen(*frame));
    surface->SetFocus();
    ASSERT_TRUE(pumpUntil(loop, [&] { return surface->paints > 0; }));

    // On screen the client DC measures the same; a given width wins.
    go->UpdateSize(surface, -1, -1);
    EXPECT_DOUBLE_EQ(go->GetSize().width, offScreen.width);
    EXPECT_DOUBLE_EQ(go->GetSize().height, offScreen.height);
    go->UpdateSize(surface, 90, -1);
    EXPECT_DOUBLE_EQ(go->GetSize().width, 90);
    surface->Refresh();

    CPaintContext context = surface->contextFor(nullptr);
    const CDoubleRect place = go->GetScreenRect(context);
    const wxPoint target = surface->ClientToScreen(
        wxPoint(static_cast<int>(place.x + place.width / 2), static_cast<int>(place.y + place.height / 2)));

    wxUIActionSimulator simulator;
    simulator.MouseMove(target);
    ASSERT_TRUE(pumpUntil(loop, [&] { return (go->GetFlags() & kControlHighlighted) != 0; }));
    // The hover look fades in over ten paints, each asking for the next.
    ASSERT_TRUE(pumpUntil(loop, [&] { return !go->GetTransition(); }));
    EXPECT_GE(surface->fadePaints, 9);

    simulator.MouseClick();
    ASSERT_TRUE(pumpUntil(loop, [&] { return clicks > 0; }));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(extra, static_cast<long>(wxEVT_LEFT_UP));

    // Leaving the button fades back.
    simulator.MouseMove(surface->ClientToScreen(wxPoint(5, 5)));
    ASSERT_TRUE(pumpUntil(loop, [&] { return (go->GetFlags() & kControlHighlighted) == 0 && !go->GetTransition(); }));

    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    while (loop.Pending())
        loop.Dispatch();
}
