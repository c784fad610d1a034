// Typing into the text editor under a real window manager at a quick typist's pace: the user adds a text, clicks
// into the editor's empty text area or not, and types. Every letter lands once and in order, whether it was typed
// before the editor had the keyboard or after.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <X11/Xlib.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "graphics/dialogs/tests/gui/editor_on_a_frame.h"
#include "graphics/dialogs/text/edit_text_dialog.h"
#include "graphics/dialogs/text/rich_text_ctrl.h"
#include "graphics/document/graphic_text.h"
#include "graphics/editor/editor_commands.h"
#include "tests/support/own_process.h"
#include "tests/support/typing_under_a_window_manager.h"

using namespace graphics;
using namespace graphics::components;

namespace {

TEST(TextEditorTypingUnderAWindowManager, EveryLetterTypedAtTenKeysASecondLandsOnceAndInOrder)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    Display* display = testsupport::startWindowManager(manager);
    ASSERT_NE(display, nullptr);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Page", wxPoint(100, 100), wxSize(600, 450));
    auto* panel = new wxPanel(frame);
    auto* editor = new CCommandSlotEditor(panel, wxID_ANY, wxPoint(0, 0), wxSize(500, 350), wxBORDER_NONE);
    const peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    document->SetContentBox(CDoubleRect(0, 0, 200, 150));
    editor->SetDocument(document);
    ASSERT_TRUE(testsupport::showActive(frame)) << "the manager activates it";

    struct Case
    {
        const char* name;
        // A click into the empty text area first.
        bool click;
        // The click and the letters as soon as the editor shows, before it has the keyboard; else once it has it.
        bool early;
        // How long the window manager stands still as the editor comes up: a busy machine's.
        int pauseMs;
    };
    const Case cases[] = {
        {"a click into the text once the editor has the keyboard", true, false, 0},
        {"a click into the text as soon as the editor shows", true, true, 0},
        {"no click, the letters as soon as the editor shows", false, true, 0},
        {"no click, the letters once the editor has the keyboard", false, false, 0},
        {"no click, the letters as soon as the editor shows, a manager taking its time", false, true, 2500},
    };
    const std::string typed = "Summer trip 2024";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::CManagerStandstill standstill(manager, c.pauseMs);
        if (!standstill.possible(c.name))
            continue;
        // The page has the keyboard again once the last case's editor has gone, as the user's keys start there.
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return frame->IsActive(); }, 500));
        testsupport::CPacedTypist typist(typed, 100);
        wxWeakRef<CEditTextDialog> dialog;
        std::string seen;
        bool timedOut = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            standstill.tick();
            if (!dialog)
                for (wxWindow* window : wxTopLevelWindows)
                    if (auto* found = dynamic_cast<CEditTextDialog*>(window); found && found->IsShown())
                        dialog = found;
            if (!dialog)
                return;
            const auto now = std::chrono::steady_clock::now();
            if (!typist.started() && (c.early || dialog->IsActive())) {
                if (c.click) {
                    const wxRect area = dialog->GetTextCtrl()->GetScreenRect();
                    testsupport::clickOnDisplay(display, area.x + area.width / 2, area.y + area.height / 2);
                }
                typist.start();
            }
            seen = dialog->GetTextCtrl()->GetValue().utf8_string();
            // Once every key is typed and the manager goes on, the editor gets a few seconds for the last ones.
            const bool settled = seen == typed || (typist.doneFor(std::chrono::seconds(5)) &&
                                                   standstill.goingOnFor(std::chrono::seconds(5)));
            timedOut = now >= until;
            if (settled || timedOut) {
                watch.Stop();
                dialog->EmulateButtonClickIfPresent(CEditTextDialog::kOk);
            }
        });
        standstill.start();
        watch.Start(5);
        editor->RunCommand(kCmdAddText);
        watch.Stop();
        standstill.end();
        typist.wait();
        testsupport::flushEvents();

        EXPECT_FALSE(timedOut) << "the editor came up and took its OK";
        EXPECT_EQ(seen, typed) << "the editor holds every letter typed, once and in order";
        ASSERT_GT(document->GetCount(), 0);
        auto* text = dynamic_cast<CGraphicText*>(document->GetElement(document->GetCount() - 1).get());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetRichTextBuffer()->GetText().utf8_string(), typed) << "the page's text";
    }
    frame->Destroy();
    testsupport::flushEvents();
    XCloseDisplay(display);
}

} // namespace
