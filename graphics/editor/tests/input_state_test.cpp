/*
 * Checks the key and pointer queries against two sources: a fake provider installed for the test,
 * and the toolkit's own provider fed by simulated input. The fake answers at once, whereas
 * simulated input has to travel through the display, so those checks dispatch events until the
 * answer arrives.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include "graphics/document/toolkit_helpers.h"

using namespace graphics;

namespace {

class CFakeInput : public IInputState
{
public:
    // One key at most counts as held, so each modifier can be tested apart from the others.
    bool IsKeyDown(wxKeyCode key) override { return key == held; }
    wxPoint GetPointerPosition() override { return pointer; }

    wxKeyCode held = WXK_NONE;
    wxPoint pointer{7, 8};
};

// Installs a provider for one scope and puts the toolkit's back afterwards.
struct CInstalled
{
    explicit CInstalled(IInputState* state) { SetInputState(state); }
    ~CInstalled() { SetInputState(nullptr); }
};

template <class Condition> bool yieldUntil(Condition condition)
{
    // The simulated input goes to the server before the queries that follow it, so a few
    // dispatch rounds are plenty.
    for (int i = 0; i < 50 && !condition(); ++i)
        DispatchPendingEvents();
    // Asks once more, so that a change brought by the last round still counts.
    return condition();
}

} // namespace

TEST(InputState, AnInstalledProviderAnswersForKeysAndPointer)
{
    CFakeInput fake;
    // Declared after the fake, so it is destroyed first and the fake is no longer installed when
    // it goes.
    CInstalled installed(&fake);
    struct Case
    {
        wxKeyCode held;
        bool control, alt, shift;
    };
    for (const Case& c : {Case{WXK_NONE, false, false, false}, Case{WXK_CONTROL, true, false, false},
                          Case{WXK_ALT, false, true, false}, Case{WXK_SHIFT, false, false, true}}) {
        fake.held = c.held;
        EXPECT_EQ(IsControlDown(), c.control);
        EXPECT_EQ(IsAltDown(), c.alt);
        EXPECT_EQ(IsShiftDown(), c.shift);
    }
    EXPECT_EQ(GetPointerPosition(), wxPoint(7, 8));
    CFakeInput other;
    // Installing a provider returns the one it replaces.
    EXPECT_EQ(SetInputState(&other), &fake);
    EXPECT_EQ(GetPointerPosition(), wxPoint(7, 8));
}

TEST(InputState, TheToolkitProviderSeesSimulatedInput)
{
    // The simulator scales by a shown window's factor.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Input", wxPoint(0, 0), wxSize(200, 100));
    frame->Show();
    DispatchPendingEvents();
    wxUIActionSimulator simulator;
    ASSERT_TRUE(simulator.MouseMove(123, 45));
    EXPECT_TRUE(yieldUntil([] { return GetPointerPosition() == wxPoint(123, 45); }));
    ASSERT_TRUE(simulator.KeyDown(WXK_SHIFT));
    EXPECT_TRUE(yieldUntil([] { return IsShiftDown(); }));
    // The simulated key stays down until released.
    ASSERT_TRUE(simulator.KeyUp(WXK_SHIFT));
    EXPECT_TRUE(yieldUntil([] { return !IsShiftDown(); }));
    frame->Destroy();
    DispatchPendingEvents();
}
