// Typing into the table grid under a real window manager, as a quick user does: the first letter opens the cell's
// text editor and the letters typed right after it, before the editor is up or before it has the keyboard, land in it
// too, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <X11/Xlib.h>

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "graphics/dialogs/table/edit_table_dialog.h"
#include "tests/support/typing_under_a_window_manager.h"

#include "table_test_support.h"
#include "tests/support/own_process.h"

using namespace tabletest;
using testsupport::showActive;
using testsupport::startWindowManager;

namespace {

// Keys pressed and released on the display's keyboard, all sent at once: nothing waits for the program between them.
void typeInOneBurst(Display* display, const std::string& text)
{
    ASSERT_TRUE(testsupport::typeOnKeyboard(display, text)) << "XTest";
}

TEST(TableCellTypingUnderAWindowManager, LettersTypedInOneBurstAsTheEditorOpensAllArriveInOrder)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    Display* display = startWindowManager(manager);
    ASSERT_NE(display, nullptr);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Table", wxPoint(100, 100), wxSize(800, 600));
    auto* ctrl =
        new CTableCtrl(peru::P<peru::IHelp>(), frame, CTableCtrl::kDefaultId, wxDefaultPosition, wxSize(780, 560));
    const peru::P<CGraphicTable> source = makeTable();
    ctrl->SetTable(source.get());
    ctrl->UpdateLayout();
    ASSERT_TRUE(showActive(frame)) << "the manager activates it";
    ctrl->SetFocus();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return wxWindow::FindFocus() == ctrl; }, 500));
    ctrl->SetCurrentCell(1, 0);

    // The editor runs inside the handling of the first letter: a timer watches it and closes it with OK once it
    // holds the whole text, or once the time is up.
    const std::string typed = "Day one";
    std::string seen;
    bool editorShown = false;
    bool closed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* editor = dynamic_cast<CEditTextDialog*>(window);
            if (!editor || !editor->IsShown())
                continue;
            editorShown = true;
            seen = editor->GetTextCtrl()->GetValue().utf8_string();
            if (seen == typed || std::chrono::steady_clock::now() >= until) {
                watch.Stop();
                wxCommandEvent ok(wxEVT_BUTTON, CEditTextDialog::kOk);
                ok.SetEventObject(editor->FindWindow(CEditTextDialog::kOk));
                editor->GetEventHandler()->ProcessEvent(ok);
                closed = true;
            }
        }
    });
    watch.Start(20);
    typeInOneBurst(display, typed);
    testsupport::yieldAndPumpUntil([&] { return closed || std::chrono::steady_clock::now() >= until; }, 2000);
    watch.Stop();
    testsupport::flushEvents();

    EXPECT_TRUE(editorShown) << "the first letter opens the cell's editor";
    EXPECT_EQ(seen, typed) << "the editor holds every letter typed, in order";
    EXPECT_EQ(cellText(*ctrl->GetTable(), 1, 0), "'" + typed + "'");
    frame->Destroy();
    testsupport::flushEvents();
    XCloseDisplay(display);
}

// In the table editor, itself run modally, the rest of the burst follows the first letter once the cell editor is on
// the screen but before the window manager gives it the keyboard: the keys still go to the table editor's window.
TEST(TableCellTypingUnderAWindowManager, KeysTypedBeforeTheCellEditorHasTheKeyboardReachIt)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    Display* display = startWindowManager(manager);
    ASSERT_NE(display, nullptr);
    auto* parent = new wxFrame(nullptr, wxID_ANY, "Page", wxPoint(100, 100), wxSize(900, 700));
    ASSERT_TRUE(showActive(parent)) << "the manager activates it";

    struct Case
    {
        const char* name;
        std::string rest;
        // What the cell editor holds when it is done, or empty where it closes by itself.
        std::string edited;
        std::string cell;
    };
    const Case cases[] = {
        {"letters", "ay one", "Day one", "'Day one'"},
        // Escape closes the editor with the cell unchanged, and the table editor takes its keys and buttons again.
        {"escape", "a\x1b", "", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const peru::P<CGraphicTable> source = makeTable();
        auto* dialog = new CEditTableDialog(peru::P<peru::IHelp>(), parent);
        int step = 0;
        bool beforeTheKeyboard = false;
        bool timedOut = false;
        std::string seen;
        wxWeakRef<CEditTextDialog> editor;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            CTableCtrl* grid = dialog->GetTableCtrl();
            if (step == 0 && dialog->IsActive() && grid) {
                grid->SetFocus();
                grid->SetCurrentCell(1, 0);
                step = 1;
            } else if (step == 1 && wxWindow::FindFocus() == grid) {
                testsupport::typeOnKeyboard(display, "D");
                step = 2;
            } else if (step == 2) {
                for (wxWindow* window : wxTopLevelWindows)
                    if (auto* found = dynamic_cast<CEditTextDialog*>(window); found && found->IsShown())
                        editor = found;
                if (editor) {
                    beforeTheKeyboard = !editor->IsActive();
                    testsupport::typeOnKeyboard(display, c.rest);
                    step = 3;
                }
            } else if (step == 3) {
                if (editor)
                    seen = editor->GetTextCtrl()->GetValue().utf8_string();
                if (editor && editor->IsShown() && !c.edited.empty() && seen == c.edited) {
                    wxCommandEvent ok(wxEVT_BUTTON, CEditTextDialog::kOk);
                    ok.SetEventObject(editor->FindWindow(CEditTextDialog::kOk));
                    editor->GetEventHandler()->ProcessEvent(ok);
                }
                // The table editor takes a click on its OK only once the cell editor's run is over.
                if ((!editor || !editor->IsShown()) && dialog->EmulateButtonClickIfPresent(CEditTableDialog::kOk))
                    step = 4;
            }
            if (step < 4 && std::chrono::steady_clock::now() >= until) {
                timedOut = true;
                if (editor && editor->IsShown())
                    editor->EndModal(wxID_CANCEL);
                else
                    dialog->EndModal(CEditTableDialog::kCodeCancel);
            }
        });
        watch.Start(1);
        const bool confirmed = dialog->RunModal(0, source.get());
        watch.Stop();
        testsupport::flushEvents();

        EXPECT_TRUE(beforeTheKeyboard) << "the rest was typed before the cell editor had the keyboard";
        EXPECT_FALSE(timedOut) << "the cell editor holds \"" << seen << "\"";
        if (!c.edited.empty()) {
            EXPECT_EQ(seen, c.edited) << "the cell editor holds every letter typed, in order";
        }
        EXPECT_TRUE(confirmed) << "the table editor took its OK";
        EXPECT_EQ(cellText(*source, 1, 0), c.cell);
        dialog->Destroy();
        testsupport::flushEvents();
    }
    parent->Destroy();
    testsupport::flushEvents();
    XCloseDisplay(display);
}

} // namespace

// In the table editor, run modally, a user types into the current cell at ten keys a second: the first letter opens
// the cell editor, and the others come while it comes up, while the window manager hands it the keyboard, and after.
// On a busy machine the manager may take longer than a second to do so.
TEST(TableCellTypingUnderAWindowManager, LettersTypedAtTenKeysASecondAllReachTheCellInOrder)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    Display* display = startWindowManager(manager);
    ASSERT_NE(display, nullptr);
    auto* parent = new wxFrame(nullptr, wxID_ANY, "Page", wxPoint(100, 100), wxSize(900, 700));
    ASSERT_TRUE(showActive(parent)) << "the manager activates it";

    struct Case
    {
        const char* name;
        // How long the manager stands still from the first letter on.
        int pauseMs;
    };
    const Case cases[] = {
        {"a quick manager", 0},
        {"a quick manager again", 0},
        {"a manager that takes two and a half seconds", 2500},
    };
    const std::string typed = "Day one at the lake";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::CManagerStandstill standstill(manager, c.pauseMs);
        if (!standstill.possible(c.name))
            continue;
        const peru::P<CGraphicTable> source = makeTable();
        auto* dialog = new CEditTableDialog(peru::P<peru::IHelp>(), parent);
        testsupport::CPacedTypist typist(typed, 100);
        int step = 0;
        bool timedOut = false;
        std::string seen;
        wxWeakRef<CEditTextDialog> editor;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            const auto now = std::chrono::steady_clock::now();
            CTableCtrl* grid = dialog->GetTableCtrl();
            standstill.tick();
            if (step == 0 && dialog->IsActive() && grid) {
                grid->SetFocus();
                grid->SetCurrentCell(1, 0);
                step = 1;
            } else if (step == 1 && wxWindow::FindFocus() == grid) {
                standstill.start();
                typist.start();
                step = 2;
            } else if (step == 2) {
                for (wxWindow* window : wxTopLevelWindows)
                    if (auto* found = dynamic_cast<CEditTextDialog*>(window); found && found->IsShown())
                        editor = found;
                if (editor)
                    seen = editor->GetTextCtrl()->GetValue().utf8_string();
                // Once every key is typed and the manager goes on, the editor gets a few seconds for the last ones.
                const bool settled = seen == typed || (typist.doneFor(std::chrono::seconds(5)) &&
                                                       standstill.goingOnFor(std::chrono::seconds(5)));
                if (editor && editor->IsShown() && settled) {
                    editor->EmulateButtonClickIfPresent(CEditTextDialog::kOk);
                    step = 3;
                }
            } else if (step == 3 && (!editor || !editor->IsShown()) &&
                       dialog->EmulateButtonClickIfPresent(CEditTableDialog::kOk)) {
                step = 4;
            }
            if (step < 4 && now >= until) {
                timedOut = true;
                standstill.end();
                if (editor && editor->IsShown())
                    editor->EndModal(wxID_CANCEL);
                else
                    dialog->EndModal(CEditTableDialog::kCodeCancel);
            }
        });
        watch.Start(5);
        const bool confirmed = dialog->RunModal(0, source.get());
        watch.Stop();
        standstill.end();
        typist.wait();
        testsupport::flushEvents();

        EXPECT_FALSE(timedOut) << "step " << step << ", the cell editor holds \"" << seen << "\"";
        EXPECT_EQ(seen, typed) << "the cell editor holds every letter typed, in order";
        EXPECT_TRUE(confirmed) << "the table editor took its OK";
        EXPECT_EQ(cellText(*source, 1, 0), "'" + typed + "'");
        dialog->Destroy();
        testsupport::flushEvents();
    }
    parent->Destroy();
    testsupport::flushEvents();
    XCloseDisplay(display);
}
