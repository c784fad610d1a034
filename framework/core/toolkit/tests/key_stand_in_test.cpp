// Keys typed into a window while a work held it disabled, which reach the program only once the work has ended and the
// window is enabled again (they waited in the display's connection while the window's thread was busy), are dropped:
// the window hears none of them, only Ctrl+Q, the program's Quit, and what is typed after the end. Bare and under a
// real window manager, with the keys typed on the display's keyboard.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include <wx/frame.h>
#include <wx/panel.h>

#include "framework/core/toolkit/key_stand_in.h"
#include "tests/support/own_process.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_keyboard.h"

namespace {

// Counts the key presses the frame's windows hear.
class HeardKeys : public wxEventFilter
{
public:
    explicit HeardKeys(wxWindow& frame) : m_frame(frame) { wxEvtHandler::AddFilter(this); }
    ~HeardKeys() override { wxEvtHandler::RemoveFilter(this); }
    HeardKeys(const HeardKeys&) = delete;
    HeardKeys& operator=(const HeardKeys&) = delete;
    int FilterEvent(wxEvent& event) override
    {
        auto* target = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (event.GetEventType() == wxEVT_KEY_DOWN && target && wxGetTopLevelParent(target) == &m_frame) {
            const auto& key = static_cast<wxKeyEvent&>(event);
            std::string name = key.ControlDown() ? "Ctrl+" : "";
            name += key.GetKeyCode() == WXK_ESCAPE ? std::string("Escape")
                    : key.GetKeyCode() == ' '      ? std::string("space")
                                                   : std::string(1, static_cast<char>(key.GetKeyCode()));
            if (key.GetKeyCode() != WXK_CONTROL)
                heard.push_back(name);
        }
        return Event_Skip;
    }
    std::vector<std::string> heard;

private:
    wxWindow& m_frame;
};

} // namespace

TEST(KeyStandIn, KeysTypedDuringTheWorkThatComeAfterItsEndAreDroppedButQuit)
{
    // Its own process: a manager started after this process's earlier windows may keep the keyboard from a new one.
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "under a window manager" : "bare");
        testsupport::CWindowManager manager;
        if (managed) {
            ASSERT_EQ(manager.start(), "");
        }
        auto* frame = new wxFrame(nullptr, wxID_ANY, "work", wxPoint(60, 60), wxSize(400, 300));
        auto* inside = new wxPanel(frame, wxID_ANY);
        // The work's progress, hidden: keys delivered while the work runs are not the subject here.
        auto* progress = new wxFrame(frame, wxID_ANY, "progress", wxPoint(100, 100), wxSize(200, 100));
        frame->Show();
        ASSERT_TRUE(testsupport::settledOnScreen(*frame));
        ASSERT_TRUE(testsupport::keyboardTo(*frame));
        inside->SetFocus();
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return wxWindow::FindFocus() == inside; }));
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        HeardKeys keys(*frame);
        {
            frame->Disable();
            const peru::CKeyStandIn work(*frame, *progress);
            testsupport::flushEvents();
            // Typed while the window's thread is busy: the server has them, the program reads them only later.
            testsupport::typeOnKeyboard(display, "ab \x1b");
            testsupport::pressWithControl(display, 'q');
            XSync(display, False);
        }
        frame->Enable();
        // The keyboard back where it was, as the program gives it back once its work is done.
        inside->SetFocus();
        // Typed once the work has ended, a few milliseconds later by the server's clock, as a user types: a key of
        // the very millisecond of the end counts as typed during the work.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        testsupport::typeOnKeyboard(display, "z");
        XSync(display, False);
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !keys.heard.empty() && keys.heard.back() == "Z"; }))
            << "the key typed after the end came";
        EXPECT_EQ(keys.heard, (std::vector<std::string>{"Ctrl+Q", "Z"}));
        XCloseDisplay(display);
        progress->Destroy();
        frame->Destroy();
        testsupport::flushEvents();
    }
}
