#include <gtest/gtest.h>

#include "graphics/editor/tests/seat_grab.h"

#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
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
#include "tests/support/own_process.h"
#include "tests/support/typing_under_a_window_manager.h"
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

// An end asked from outside (a signal) ends the runs from the inside out, each as Cancel: a dialog over a dialog over
// the frame. Ending an outer run first would end the loop of the inner one.
TEST_F(ModalFrames, AnEndAskedFromOutsideEndsTheInnermostRunFirstAsItsCancel)
{
    CModalFrame* frame = MakeFrame();
    std::vector<std::string> ended;
    bool innermostUp = false;
    const auto code = [](int value) { return value == wxID_CANCEL ? std::string("cancel") : std::to_string(value); };
    frame->CallAfter([&] {
        wxDialog dialog(frame, wxID_ANY, "Dialog", wxPoint(40, 240), wxSize(200, 120));
        dialog.CallAfter([&] {
            wxDialog inner(&dialog, wxID_ANY, "Inner", wxPoint(80, 280), wxSize(200, 120));
            inner.CallAfter([&] { innermostUp = true; });
            ended.push_back("inner " + code(inner.ShowModal()));
        });
        ended.push_back("dialog " + code(dialog.ShowModal()));
    });
    // Once all three run, a turn at a time, as the program's end does.
    wxTimer turns;
    int endedRuns = 0;
    turns.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (innermostUp && endInnermostModalRun())
            ++endedRuns;
    });
    turns.Start(30);
    CRunGuard guard(frame);
    ended.push_back("frame " + code(frame->ShowModal()));
    turns.Stop();
    EXPECT_EQ(ended, (std::vector<std::string>{"inner cancel", "dialog cancel", "frame cancel"}));
    EXPECT_EQ(endedRuns, 3);
    EXPECT_FALSE(endInnermostModalRun()) << "no run is left";
    EXPECT_TRUE(m_main->IsEnabled());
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

// Keys typed in a modal run are the run's, as a dialog's are: the frame's control takes every one, and the window the
// run goes over hears none (its keys would quit, save or edit what stands behind the frame). Outside a modal run the
// frame's keys go on to its parent as any window's do.
TEST_F(ModalFrames, AModalRunKeepsItsKeysFromTheWindowItRunsOver)
{
    int quitsHeard = 0;
    m_main->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
        if (event.GetModifiers() == wxMOD_CONTROL && event.GetKeyCode() == 'Q')
            ++quitsHeard;
        event.Skip();
    });
    for (const bool modal : {true, false}) {
        SCOPED_TRACE(modal ? "a modal run" : "shown");
        quitsHeard = 0;
        CModalFrame* frame = MakeFrame(wxPoint(700, 600));
        wxString typed;
        bool modalDuringKeys = false;
        const auto type = [&] {
            CKeyboardGrab grab(frame);
            ASSERT_TRUE(grab.IsGrabbed());
            wxUIActionSimulator user;
            user.Text("ab");
            user.Char('q', wxMOD_CONTROL);
            testsupport::pumpUntil([&] { return m_text->GetValue() == "ab" && quitsHeard > 0; }, 100);
            typed = m_text->GetValue();
            modalDuringKeys = frame->IsModal() && modalRunUnderWay();
        };
        frame->Show();
        wxUIActionSimulator().MouseMove(frame->ClientToScreen(wxPoint(150, 150)));
        ASSERT_TRUE(TakeFocus(frame, m_text));
        if (modal) {
            wxTheApp->CallAfter([&] {
                m_text->SetFocus();
                type();
                frame->EndModal(wxID_CANCEL);
            });
            CRunGuard guard(frame);
            EXPECT_EQ(frame->ShowModal(), wxID_CANCEL);
        } else {
            type();
        }
        EXPECT_EQ(typed, "ab");
        EXPECT_EQ(modalDuringKeys, modal);
        EXPECT_EQ(quitsHeard, modal ? 0 : 1);
        EXPECT_FALSE(modalRunUnderWay());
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

// Under a window manager, as users have one. A user types into the main window and opens a modal frame with a key,
// then goes on typing at ten keys a second and clicks the main window's button while the frame comes up: the frame
// gets every key, once and in the order typed, whether the manager has given it the keyboard yet or not, and the
// main window, disabled for the whole run, takes no key and no click. On a busy machine the manager may take
// seconds to give the frame the keyboard.
TEST(ModalFramesUnderAWindowManager, EveryKeyReachesTheFrameOnceInOrderAndTheMainWindowTakesNoClick)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    Display* display = testsupport::startWindowManager(manager);
    ASSERT_NE(display, nullptr);
    // The frame comes up over the middle of the main window; the main window's button lies clear of it.
    auto* main = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(80, 80), wxSize(900, 600));
    auto* mainText = new wxTextCtrl(main, wxID_ANY, "", wxPoint(10, 10), wxSize(200, -1));
    auto* mainButton = new wxButton(main, wxID_ANY, "Main button", wxPoint(10, 480), wxSize(150, 60));
    int mainClicks = 0;
    mainButton->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++mainClicks; });
    ASSERT_TRUE(testsupport::showActive(main)) << "the manager activates it";
    mainText->SetFocus();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return wxWindow::FindFocus() == mainText; }, 500));

    struct Case
    {
        const char* name;
        // How long the manager stands still from the first key on.
        int pauseMs;
    };
    const Case cases[] = {
        {"a quick manager", 0},
        {"a manager that takes two and a half seconds", 2500},
    };
    const std::string typed = "Summer trip 2024";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::CManagerStandstill standstill(manager, c.pauseMs);
        if (!standstill.possible(c.name))
            continue;
        mainText->Clear();
        const wxRect button = mainButton->GetScreenRect();
        testsupport::CPacedTypist typist(typed, 100);
        wxWeakRef<CModalFrame> frame;
        wxTextCtrl* frameText = nullptr;
        bool mainEnabled = false, clicked = false, timedOut = false;
        std::string seen;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            standstill.tick();
            if (!frame || !frame->IsShown())
                return;
            mainEnabled = mainEnabled || main->IsEnabled();
            seen = frameText->GetValue().utf8_string();
            // A click on the main window's button, as the user does while the frame comes up.
            const wxPoint centre(button.x + button.width / 2, button.y + button.height / 2);
            if (!clicked && typist.typed() >= 3 && !frame->GetScreenRect().Contains(centre)) {
                clicked = true;
                testsupport::clickOnDisplay(display, centre.x, centre.y);
            }
            // Once every key is typed and the manager goes on, the frame gets a few seconds for the last ones.
            const bool settled = seen == typed || (typist.doneFor(std::chrono::seconds(5)) &&
                                                   standstill.goingOnFor(std::chrono::seconds(5)));
            timedOut = std::chrono::steady_clock::now() >= until;
            if (settled || timedOut) {
                watch.Stop();
                standstill.end();
                frame->EmulateButtonClickIfPresent(wxID_OK);
            }
        });
        // The key that opens the frame is the first key typed; the others follow it at the user's pace.
        typist.start();
        standstill.start();
        frame = new CModalFrame(main, wxID_ANY, "Modal", wxPoint(380, 250), wxSize(300, 200));
        frameText = new wxTextCtrl(frame.get(), wxID_ANY, "", wxPoint(10, 10), wxSize(250, -1));
        new wxButton(frame.get(), wxID_OK, "OK", wxPoint(10, 60));
        frameText->SetFocus();
        watch.Start(5);
        const int code = frame->ShowModal();
        watch.Stop();
        standstill.end();
        typist.wait();
        testsupport::flushEvents();

        EXPECT_FALSE(timedOut) << "the frame holds \"" << seen << "\"";
        EXPECT_EQ(code, wxID_OK);
        EXPECT_EQ(seen, typed) << "the frame holds every key typed, once and in order";
        EXPECT_EQ(mainText->GetValue(), "") << "the main window took no key";
        EXPECT_TRUE(clicked) << "the main window's button was clear of the frame";
        EXPECT_EQ(mainClicks, 0) << "the main window took no click";
        EXPECT_FALSE(mainEnabled) << "the main window was disabled for the whole run";
        EXPECT_TRUE(main->IsEnabled()) << "and enabled again after it";
        if (frame)
            frame->Destroy();
        testsupport::flushEvents();
        mainText->SetFocus();
        testsupport::yieldAndPumpUntil([&] { return main->IsActive() && wxWindow::FindFocus() == mainText; }, 500);
    }
    main->Destroy();
    testsupport::flushEvents();
    XCloseDisplay(display);
}

} // namespace
