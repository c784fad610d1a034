#include <gtest/gtest.h>

#include "graphics/editor/tests/seat_grab.h"

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/validate.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "cmake/test_main/test_paths.h"
#include "graphics/editor/modal_frame.h"
#include "graphics/editor/xml_handlers.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_roles.h"

using namespace graphics::components;

namespace {

// Other test programs share the display, and without a window manager any of their windows may take
// the input focus at any time. A keyboard grab sends the simulated keys to this frame and nowhere
// else; the toolkit must hold it itself, so it is asked through its library.
class CKeyboardGrab : public CSeatGrab
{
public:
    explicit CKeyboardGrab(wxWindow* window) : CSeatGrab(window, CSeatGrab::Keyboard) {}
};

bool yieldUntil(const std::function<bool()>& done)
{
    for (int round = 0; round < 2000 && !done(); ++round) {
        wxTheApp->Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    return done();
}

struct ValidatorLog
{
    bool pass = true;
    int validated = 0;
    int transferred = 0;
};

class CRecordingValidator : public wxValidator
{
public:
    explicit CRecordingValidator(ValidatorLog* log) : m_log(log) {}
    wxObject* Clone() const override { return new CRecordingValidator(m_log); }
    bool Validate(wxWindow*) override
    {
        ++m_log->validated;
        return m_log->pass;
    }
    bool TransferFromWindow() override
    {
        ++m_log->transferred;
        return true;
    }
    bool TransferToWindow() override { return true; }

private:
    ValidatorLog* m_log;
};

// Ends a run that the test's input never reached, so that a fault fails the test instead of hanging it.
class CRunGuard : public wxTimer
{
public:
    explicit CRunGuard(wxWindow* frame) : m_frame(frame) { StartOnce(10000); }
    void Notify() override
    {
        if (m_frame)
            m_frame->Hide();
    }

private:
    wxWeakRef<wxWindow> m_frame;
};

class ModalFrames : public testing::Test
{
protected:
    void SetUp() override
    {
        m_main = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(0, 0), wxSize(300, 200));
        m_main->Show();
        testsupport::flushEvents();
    }
    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        m_main->Destroy();
        testsupport::flushEvents();
    }

    // A frame with OK, Apply and Cancel and a validated text field.
    CModalFrame* MakeFrame(const wxPoint& position = wxPoint(320, 0))
    {
        m_frame = new CModalFrame(m_main, wxID_ANY, "Modal", position, wxSize(300, 200));
        m_text =
            new wxTextCtrl(m_frame, wxID_ANY, "", wxPoint(10, 10), wxSize(150, -1), 0, CRecordingValidator(&m_log));
        new wxButton(m_frame, wxID_OK, "OK", wxPoint(10, 60));
        new wxButton(m_frame, wxID_APPLY, "Apply", wxPoint(100, 60));
        new wxButton(m_frame, wxID_CANCEL, "Cancel", wxPoint(190, 60));
        return m_frame.get();
    }

    // Without a window manager nothing keeps the display's input focus on a window: it is asked for
    // again until the control has it.
    static bool TakeFocus(wxFrame* frame, wxWindow* control)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            frame->Raise();
            control->SetFocus();
            if (testsupport::pumpUntil([control] { return wxWindow::FindFocus() == control && control->HasFocus(); },
                                       50))
                return true;
        }
        return false;
    }

    static void Click(wxWindow* frame, int id)
    {
        wxWindow* button = frame->FindWindow(id);
        ASSERT_TRUE(button);
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    wxFrame* m_main = nullptr;
    wxWeakRef<CModalFrame> m_frame;
    wxTextCtrl* m_text = nullptr;
    ValidatorLog m_log;
};

struct RunCase
{
    const char* name;
    bool validatorsPass;
    std::vector<int> clicks; // -1 hides the frame from code
    int expectedCode;
    int expectedTransfers;
    bool shownAfterFirstClick;
};

TEST_F(ModalFrames, ButtonsEndOrKeepTheRunAndTheMainWindowIsDisabledMeanwhile)
{
    const RunCase cases[] = {
        {"ok", true, {wxID_OK}, wxID_OK, 1, false},
        {"ok refused by a validator", false, {wxID_OK, wxID_CANCEL}, wxID_CANCEL, 0, true},
        {"cancel", true, {wxID_CANCEL}, wxID_CANCEL, 0, false},
        {"apply keeps the run", true, {wxID_APPLY, wxID_OK}, wxID_OK, 2, true},
        {"hidden from code", true, {-1}, -1, 0, false},
        {"other button passes on", true, {4711, wxID_CANCEL}, wxID_CANCEL, 0, true},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_log = ValidatorLog{c.validatorsPass};
        CModalFrame* frame = MakeFrame();
        new wxButton(frame, 4711, "Other", wxPoint(10, 110));
        int otherClicks = 0;
        frame->Bind(
            wxEVT_BUTTON, [&otherClicks](wxCommandEvent&) { ++otherClicks; }, 4711);

        bool mainEnabledDuringRun = true;
        bool shownAfterFirstClick = false;
        wxTheApp->CallAfter([&] {
            mainEnabledDuringRun = m_main->IsEnabled();
            for (size_t i = 0; i < c.clicks.size(); ++i) {
                if (c.clicks[i] == -1)
                    frame->Hide();
                else
                    Click(frame, c.clicks[i]);
                if (i == 0)
                    shownAfterFirstClick = m_frame && m_frame->IsShown();
            }
        });
        CRunGuard guard(frame);
        EXPECT_EQ(frame->ShowModal(), c.expectedCode);
        EXPECT_FALSE(mainEnabledDuringRun);
        EXPECT_TRUE(m_main->IsEnabled());
        EXPECT_EQ(m_log.transferred, c.expectedTransfers);
        EXPECT_EQ(shownAfterFirstClick, c.shownAfterFirstClick);
        EXPECT_EQ(otherClicks, c.clicks.front() == 4711 ? 1 : 0);
        if (m_frame)
            m_frame->Destroy();
        testsupport::flushEvents();
        // Closing with OK or Cancel destroys the frame as a closed frame is destroyed.
        EXPECT_FALSE(m_frame);
    }
}

// A frame that is closed as it comes on the screen, before its run starts (as a key typed while it waited for the
// keyboard may close it).
class CClosedOnShow : public CModalFrame
{
public:
    CClosedOnShow(wxWindow* parent, int code) : CModalFrame(parent, wxID_ANY, "Closed"), m_code(code) {}
    void OnShownForRun() override
    {
        if (m_code == -1)
            Hide();
        else
            EndModal(m_code);
    }

private:
    int m_code;
};

TEST_F(ModalFrames, ARunEndedBeforeItsLoopStartsLeavesTheOtherWindowsEnabled)
{
    const int codes[] = {wxID_CANCEL, -1};
    for (const int code : codes) {
        SCOPED_TRACE(code);
        auto* frame = new CClosedOnShow(m_main, code);
        CRunGuard guard(frame);
        EXPECT_EQ(frame->ShowModal(), code);
        EXPECT_TRUE(m_main->IsEnabled());
        frame->Destroy();
        testsupport::flushEvents();
    }
}

TEST_F(ModalFrames, ValidationFailureKeepsTheFrameOpenOutsideAModalRun)
{
    m_log.pass = false;
    CModalFrame* frame = MakeFrame();
    frame->Show();
    Click(frame, wxID_OK);
    EXPECT_TRUE(frame->IsShown());
    m_log.pass = true;
    Click(frame, wxID_OK);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(m_log.transferred, 1);
}

enum class CancelState { Usable, Disabled, Hidden, Absent };

TEST_F(ModalFrames, EscapePressesAUsableCancelButtonElseReachesTheFocusedControl)
{
    const struct
    {
        const char* name;
        CancelState cancel;
        int expectedCode;
        int expectedKeysAtControl;
    } cases[] = {
        {"usable", CancelState::Usable, wxID_CANCEL, 0},
        {"disabled", CancelState::Disabled, -1, 1},
        {"hidden", CancelState::Hidden, -1, 1},
        {"absent", CancelState::Absent, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Away from where other test programs on the same display put their windows: without a window
        // manager the keyboard may follow the pointer into whatever window appears under it.
        CModalFrame* frame = MakeFrame(wxPoint(700, 600));
        wxWindow* cancel = frame->FindWindow(wxID_CANCEL);
        if (c.cancel == CancelState::Disabled)
            cancel->Disable();
        else if (c.cancel == CancelState::Hidden)
            cancel->Hide();
        else if (c.cancel == CancelState::Absent)
            cancel->Destroy();
        int escapesAtControl = 0;
        bool escaped = false;
        m_text->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_ESCAPE) {
                ++escapesAtControl;
                escaped = true;
                frame->Hide();
            }
            event.Skip();
        });
        if (c.cancel != CancelState::Absent) {
            cancel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
                escaped = true;
                event.Skip();
            });
        }
        frame->Show();
        wxUIActionSimulator().MouseMove(frame->ClientToScreen(wxPoint(150, 150)));
        ASSERT_TRUE(TakeFocus(frame, m_text));

        wxTheApp->CallAfter([&] {
            m_text->SetFocus();
            CKeyboardGrab grab(frame);
            ASSERT_TRUE(grab.IsGrabbed());
            wxUIActionSimulator().Char(WXK_ESCAPE);
            testsupport::pumpUntil([&] { return escaped; }, 500);
        });
        CRunGuard guard(frame);
        EXPECT_EQ(frame->ShowModal(), c.expectedCode);
        EXPECT_EQ(escapesAtControl, c.expectedKeysAtControl);
        if (m_frame)
            m_frame->Destroy();
        testsupport::flushEvents();
    }
}

TEST_F(ModalFrames, FocusReturnsToTheWindowFocusedAtCreationUnlessItWasDestroyed)
{
    for (const bool destroyIt : {false, true}) {
        SCOPED_TRACE(destroyIt ? "destroyed" : "alive");
        auto* origin = new wxTextCtrl(m_main, wxID_ANY, "", wxPoint(10, 10));
        auto* other = new wxTextCtrl(m_main, wxID_ANY, "", wxPoint(10, 60));
        origin->SetFocus();
        ASSERT_TRUE(yieldUntil([&] { return wxWindow::FindFocus() == origin; }));
        CModalFrame* frame = MakeFrame();
        wxTheApp->CallAfter([&] {
            m_text->SetFocus();
            if (destroyIt)
                origin->Destroy();
            Click(frame, wxID_CANCEL);
        });
        CRunGuard guard(frame);
        EXPECT_EQ(frame->ShowModal(), wxID_CANCEL);
        if (!destroyIt) {
            EXPECT_EQ(wxWindow::FindFocus(), origin);
            origin->Destroy();
        } else {
            EXPECT_NE(wxWindow::FindFocus(), m_main);
        }
        other->Destroy();
        testsupport::flushEvents();
    }
}

TEST_F(ModalFrames, LayoutsCreateModalFramesWithTheDialogStyleAndTodaysStyleValues)
{
    wxXmlResource resources(wxXRC_NO_SUBCLASSING);
    // The stock handlers first, as the program adds them: ours must still come before the frame's.
    resources.InitAllHandlers();
    AddXmlResourceHandlers(resources);
    ASSERT_TRUE(resources.Load(lumetta::test::path("EDITOR_TEST_DATA") + "/modal_frame.xrc"));

    const struct
    {
        const char* name;
        long style;
    } cases[] = {
        {"PlainFrame", wxDEFAULT_DIALOG_STYLE | wxTAB_TRAVERSAL},
        {"OldStyleFrame", wxCAPTION | wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxTAB_TRAVERSAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxObject* object = resources.LoadObject(m_main, c.name, "wxFrame");
        auto* frame = dynamic_cast<CModalFrame*>(object);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->GetWindowStyleFlag(), c.style);
        EXPECT_TRUE(frame->HasExtraStyle(wxTOPLEVEL_EX_DIALOG));
        EXPECT_EQ(frame->GetFont(), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        frame->Destroy();
    }
    testsupport::flushEvents();
}

// A modal frame with a parent is a dialog kept in front of its parent's window; one without a parent is a main
// window, which must not be a dialog: the window manager would keep it in front of all the program's dialogs.
TEST_F(ModalFrames, AFrameWithAParentIsItsDialogAndOneWithoutIsANormalWindow)
{
    wxXmlResource resources;
    AddXmlResourceHandlers(resources);
    resources.InitAllHandlers();
    ASSERT_TRUE(resources.Load(lumetta::test::path("EDITOR_TEST_DATA") + "/modal_frame.xrc"));
    auto* panel = new wxPanel(m_main);
    const struct
    {
        const char* name;
        wxWindow* parent;
        bool dialog;
    } cases[] = {
        {"of the main window", m_main, true}, {"of a control", panel, true}, {"without parent", nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool laidOut : {false, true}) {
            SCOPED_TRACE(laidOut ? "laid out" : "made in code");
            CModalFrame* frame = new CModalFrame;
            if (laidOut)
                ASSERT_TRUE(resources.LoadFrame(frame, c.parent, "PlainFrame"));
            else
                frame->Create(c.parent, wxID_ANY, "Frame");
            frame->Show();
            testsupport::flushEvents();
            EXPECT_EQ(frame->HasExtraStyle(wxTOPLEVEL_EX_DIALOG), c.dialog);
            EXPECT_EQ(testsupport::announcedAsDialog(*frame), c.dialog);
            EXPECT_EQ(testsupport::transientParentOf(*frame), c.dialog ? m_main : nullptr);
            frame->Destroy();
            testsupport::flushEvents();
        }
    }
}

TEST_F(ModalFrames, ALaidOutFrameRunsModally)
{
    wxXmlResource resources;
    AddXmlResourceHandlers(resources);
    resources.InitAllHandlers();
    ASSERT_TRUE(resources.Load(lumetta::test::path("EDITOR_TEST_DATA") + "/modal_frame.xrc"));
    CModalFrame* frame = new CModalFrame;
    ASSERT_TRUE(resources.LoadFrame(frame, m_main, "PlainFrame"));
    m_frame = frame;
    wxTheApp->CallAfter([frame] { Click(frame, wxID_CANCEL); });
    CRunGuard guard(frame);
    EXPECT_EQ(frame->ShowModal(), wxID_CANCEL);
}

} // namespace
