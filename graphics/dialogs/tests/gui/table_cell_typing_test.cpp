// Typing into the table grid under a real window manager, as a quick user does: the first letter opens the cell's
// text editor and the letters typed right after it, before the editor is up, land in it too, in order.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <dlfcn.h>
#include <string>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <wx/frame.h>
#include <wx/timer.h>

#include "table_test_support.h"
#include "tests/support/own_process.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

using namespace tabletest;

namespace {

// Keys pressed and released on the display's keyboard, all sent at once: nothing waits for the program between them.
void typeInOneBurst(Display* display, const std::string& text)
{
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    static const auto fakeKey = reinterpret_cast<FakeKey>(::dlsym(RTLD_DEFAULT, "XTestFakeKeyEvent"));
    ASSERT_TRUE(fakeKey) << "XTest";
    const unsigned int shift = XKeysymToKeycode(display, XK_Shift_L);
    for (const char letter : text) {
        const bool upper = std::isupper(static_cast<unsigned char>(letter)) != 0;
        const KeySym symbol = letter == ' ' ? XK_space : static_cast<KeySym>(std::tolower(letter));
        const unsigned int key = XKeysymToKeycode(display, symbol);
        if (upper)
            fakeKey(display, shift, True, 0);
        fakeKey(display, key, True, 0);
        fakeKey(display, key, False, 0);
        if (upper)
            fakeKey(display, shift, False, 0);
    }
    XFlush(display);
}

TEST(TableCellTypingUnderAWindowManager, LettersTypedInOneBurstAsTheEditorOpensAllArriveInOrder)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    const std::string why = manager.start();
    ASSERT_EQ(why, "");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Table", wxPoint(100, 100), wxSize(800, 600));
    auto* ctrl =
        new CTableCtrl(peru::P<peru::IHelp>(), frame, CTableCtrl::kDefaultId, wxDefaultPosition, wxSize(780, 560));
    const peru::P<CGraphicTable> source = makeTable();
    ctrl->SetTable(source.get());
    ctrl->UpdateLayout();
    frame->Show();
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return frame->IsActive(); }, 500)) << "the manager activates it";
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

} // namespace
