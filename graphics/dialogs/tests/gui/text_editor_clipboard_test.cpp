// The open text editor and the clipboard: left alone, it asks the clipboard's owner nothing and uses next to no
// processor time, whether nobody owns the clipboard or another program does; its Paste still follows what the
// clipboard offers. Another program is a helper process that owns the clipboard (tests/support/clipboard_owner.h).
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <wx/menu.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/timer.h>

#include "cmake/test_main/test_paths.h"
#include "graphics/dialogs/text/edit_text_dialog.h"
#include "graphics/dialogs/text/rich_text_ctrl.h"
#include "tests/support/clipboard_owner.h"
#include "tests/support/own_process.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

using namespace graphics::components;

namespace {

// Milliseconds of processor time this process has used, in all its threads.
double processorMillis()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

bool pasteToolEnabled(CEditTextDialog& dialog)
{
    return dialog.GetToolBar()->GetToolEnabled(wxID_PASTE);
}

// The Edit menu's Paste as it shows when the menu opens.
bool pasteMenuEnabled(CEditTextDialog& dialog)
{
    wxMenuBar* bar = dialog.GetMenuBar();
    bar->GetMenu(0)->UpdateUI();
    return bar->IsEnabled(wxID_PASTE);
}

// Runs the editor on a text; the step runs once it is on the screen with the keyboard in its text, and the run
// goes on until the step or what it started ends it.
void runEditor(const std::function<void(CEditTextDialog&)>& step)
{
    auto* dialog = new CEditTextDialog(nullptr, nullptr, wxDEFAULT_FRAME_STYLE, true, true, nullptr);
    wxRichTextBuffer buffer;
    buffer.AddParagraph("Left alone");
    dialog->CallAfter([dialog, step] {
        EXPECT_TRUE(testsupport::settledOnScreen(*dialog));
        dialog->GetTextCtrl()->SetFocus();
        step(*dialog);
    });
    dialog->Edit(0, buffer, wxRect(), nullptr, {});
    dialog->Destroy();
    testsupport::flushEvents();
}

// An idle open editor, as a user leaves it: nothing happens for three seconds but what the toolkit does by itself
// (the caret blinks). It asks the clipboard's owner nothing, paints its text and wakes no more than the caret asks,
// and uses next to no processor time.
TEST(TextEditorClipboard, AnIdleEditorAsksTheOwnerNothingAndLeavesTheProcessorAlone)
{
    // Its own process: the processor time is this editor's alone. The user's desktop has a window manager, which
    // gives the editor the keyboard.
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    ASSERT_EQ(manager.start(), "");
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    struct Case
    {
        const char* name;
        bool owned;
    };
    const Case cases[] = {{"nobody owns the clipboard", false}, {"another program owns a text", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.owned ? owner.offerText("another program's text") : owner.release());
        double cpuMs = 0;
        double wallMs = 0;
        long asked = 0;
        int paints = 0;
        int idleTurns = 0;
        long askedBefore = 0;
        double cpuBefore = 0;
        std::chrono::steady_clock::time_point start;
        bool measuring = false;
        wxTimer end;
        runEditor([&](CEditTextDialog& dialog) {
            // The editor has heard of the owner before it is left alone.
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return pasteToolEnabled(dialog) == c.owned; }));
            dialog.GetTextCtrl()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
                paints += measuring ? 1 : 0;
                event.Skip();
            });
            dialog.Bind(wxEVT_IDLE, [&](wxIdleEvent& event) {
                idleTurns += measuring ? 1 : 0;
                event.Skip();
            });
            askedBefore = owner.answeredRequests();
            cpuBefore = processorMillis();
            start = std::chrono::steady_clock::now();
            measuring = true;
            // The editor's own run goes on meanwhile, idle turns and all.
            end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                cpuMs = processorMillis() - cpuBefore;
                wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                asked = owner.answeredRequests() - askedBefore;
                measuring = false;
                dialog.EndModal(wxID_CANCEL);
            });
            end.StartOnce(3000);
        });
        std::printf("idle text editor, %s: %.0f ms of processor time in %.0f ms, %ld requests to the owner, %d paints "
                    "of the text, %d idle turns\n",
                    c.name, cpuMs, wallMs, asked, paints, idleTurns);
        EXPECT_EQ(asked, 0) << "the clipboard's owner was asked while nothing changed";
        // The caret blinks about twice a second; each blink is a paint and a few turns of the loop.
        EXPECT_LE(paints, wallMs / 200) << "the text was painted again and again";
        EXPECT_LE(idleTurns, wallMs / 50) << "the editor woke again and again";
        // Well above what the editor needs (a few milliseconds a second), far below what a busy loop takes.
        EXPECT_LT(cpuMs, wallMs * 0.05);
    }
}

// The paste tool and the Edit menu's Paste follow the clipboard: another program's text enables them and pastes,
// a clipboard left without owner disables them, a copy of the editor's own enables them again.
TEST(TextEditorClipboard, PasteFollowsWhatTheClipboardOffers)
{
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    ASSERT_TRUE(owner.release());
    runEditor([&](CEditTextDialog& dialog) {
        CRichTextCtrl* text = dialog.GetTextCtrl();
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !pasteToolEnabled(dialog); })) << "nothing to paste";
        EXPECT_FALSE(pasteMenuEnabled(dialog));

        ASSERT_TRUE(owner.offerText("from elsewhere"));
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return pasteToolEnabled(dialog); })) << "another's text";
        EXPECT_TRUE(pasteMenuEnabled(dialog));
        text->SetInsertionPointEnd();
        wxCommandEvent paste(wxEVT_MENU, wxID_PASTE);
        paste.SetEventObject(&dialog);
        dialog.ProcessWindowEvent(paste);
        // The owner is asked off the window's thread: its text comes in a moment.
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !text->IsPasting(); }));
        EXPECT_EQ(text->GetValue(), "Left alonefrom elsewhere");

        ASSERT_TRUE(owner.release());
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !pasteToolEnabled(dialog); })) << "no owner";
        EXPECT_FALSE(pasteMenuEnabled(dialog));

        text->SetSelection(0, 4);
        wxCommandEvent copy(wxEVT_MENU, wxID_COPY);
        copy.SetEventObject(&dialog);
        dialog.ProcessWindowEvent(copy);
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return pasteToolEnabled(dialog); })) << "a copy of ours";
        EXPECT_TRUE(pasteMenuEnabled(dialog));
        dialog.EndModal(wxID_CANCEL);
    });
}

} // namespace
