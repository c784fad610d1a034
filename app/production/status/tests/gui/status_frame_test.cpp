#include "app/production/status/status_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "graphics/editor/animation_control.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

namespace {

using Progress = std::pair<std::uint64_t, std::uint64_t>;

// Every taskbar list a frame makes records its progress here.
std::vector<Progress> g_taskbarProgress;

class CRecordingTaskbarList : public peru::win32::CTaskbarList
{
public:
    using CTaskbarList::CTaskbarList;
    void setProgress(std::uint64_t completed, std::uint64_t total) override
    {
        g_taskbarProgress.emplace_back(completed, total);
    }
};

peru::P<peru::win32::CTaskbarList> createRecordingTaskbarList(void* window)
{
    peru::P<peru::win32::CTaskbarList> list;
    peru::createInto<CRecordingTaskbarList>(list, window);
    return list;
}

void pumpStatusEvents()
{
    for (int round = 0; round < 3; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

wxString textOf(wxWindow& frame, const char* name)
{
    return XRCCTRL(frame, name, wxStaticText)->GetLabel();
}

class StatusFrame : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A program folder whose skin is the one drawn beside the test program.
        ASSERT_FALSE(testsupport::formProgramFolderWithBuiltSkin().empty());
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
    }
    void SetUp() override
    {
        med::setTaskbarListCreator(&createRecordingTaskbarList);
        g_taskbarProgress.clear();
        m_parent = new wxFrame(nullptr, wxID_ANY, wxS("parent"), wxPoint(100, 60), wxSize(800, 600));
        m_frame = new med::CStatusFrame(m_parent, wxS("fileopenanimation.anm"));
    }
    void TearDown() override
    {
        m_frame->Destroy();
        m_parent->Destroy();
        pumpStatusEvents();
        med::setTaskbarListCreator(nullptr);
    }

    wxGauge& bar() { return *XRCCTRL(*m_frame, "ProgressBar", wxGauge); }

    wxFrame* m_parent = nullptr;
    med::CStatusFrame* m_frame = nullptr;
};

// The frame plays the skin's animation, starts with empty texts and sits centred over its parent.
TEST_F(StatusFrame, ShowsTheAnimationCentredOverTheParent)
{
    wxWindow* panel = XRCCTRL(*m_frame, "AnimationPanel", wxPanel);
    ASSERT_EQ(panel->GetChildren().size(), 1u);
    auto* control = dynamic_cast<graphics::components::CAnimationControl*>(panel->GetChildren().front());
    ASSERT_NE(control, nullptr);
    const auto animation = med::getSkinManager()->getAnimation(wxS("fileopenanimation.anm"), 100);
    EXPECT_EQ(control->GetAnimation().get(), static_cast<graphics::animation::IAnimation*>(animation.get()));
    EXPECT_FALSE(animation->IsEmpty());
    EXPECT_TRUE(control->IsTimerRunning());
    EXPECT_EQ(control->GetMinSize(), wxSize(200, 40));
    for (const char* name : {"ProgressLabel", "StatusText2", "StatusText3"})
        EXPECT_EQ(textOf(*m_frame, name), wxString()) << name;

    EXPECT_EQ(m_frame->GetSize(), wxSize(400, 280));
    const wxRect parent = m_parent->GetScreenRect();
    EXPECT_EQ(m_frame->GetPosition(),
              wxPoint(parent.x + (parent.width - 400) / 2, parent.y + (parent.height - 280) / 2));
    EXPECT_FALSE(m_frame->isAbortRequested());
}

// The window the progress stands over can move after the progress came up: a window manager places a window just
// shown a moment later, and may report its first place after the place the program asked for; a user drags it. The
// progress follows, and ends over the window's last place.
TEST_F(StatusFrame, FollowsItsWindowMovedFromOutsideTheProgram)
{
    m_parent->Show();
    m_frame->Show();
    ASSERT_TRUE(testsupport::yieldAndPumpUntil(
        [&] { return testsupport::viewableOnServer(*m_parent) && testsupport::viewableOnServer(*m_frame); }));
    Display* display = testsupport::toolkitDisplay();
    ASSERT_NE(display, nullptr);
    const wxPoint moved(300, 200);
    XMoveWindow(display, testsupport::xWindowOf(*m_parent), moved.x, moved.y);
    XFlush(display);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return m_parent->GetPosition() == moved; }))
        << "the window moved, at " << m_parent->GetPosition().x << "," << m_parent->GetPosition().y;
    testsupport::flushEvents();
    const wxRect parent = m_parent->GetScreenRect();
    const wxPoint wanted(parent.x + (parent.width - 400) / 2, parent.y + (parent.height - 280) / 2);
    // Under a window manager the progress's reported place may be that of its border rather than of its inside; the
    // window moved 200 px across and 140 px down, far more than any border.
    const wxPoint place = m_frame->GetPosition();
    EXPECT_LE(std::abs(place.x - wanted.x), 30) << "at " << place.x << "," << place.y;
    EXPECT_LE(std::abs(place.y - wanted.y), 30) << "at " << place.x << "," << place.y;
}

// The label counts steps and truncated percent; the taskbar follows the bar unless the text is hidden.
TEST_F(StatusFrame, ProgressMovesBarLabelAndTaskbar)
{
    m_frame->setProgress(3, 7);
    EXPECT_EQ(textOf(*m_frame, "ProgressLabel"), wxS("3 of 7 (42%)"));
    EXPECT_EQ(bar().GetRange(), 7);
    EXPECT_EQ(bar().GetValue(), 3);
    EXPECT_EQ(g_taskbarProgress, (std::vector<Progress>{{3, 7}}));

    m_frame->setProgress(7, 7);
    EXPECT_EQ(textOf(*m_frame, "ProgressLabel"), wxS("7 of 7 (100%)"));

    // No count: the bar pulses, the label empties and the taskbar keeps its last value.
    m_frame->setProgress(0, 0);
    EXPECT_EQ(textOf(*m_frame, "ProgressLabel"), wxString());
    EXPECT_EQ(g_taskbarProgress.size(), 2u);

    m_frame->setProgress(1, 4);
    m_frame->setHideProgressText(true);
    m_frame->setProgress(5, 10);
    EXPECT_EQ(bar().GetRange(), 10);
    EXPECT_EQ(bar().GetValue(), 5);
    EXPECT_EQ(textOf(*m_frame, "ProgressLabel"), wxString());
    ASSERT_FALSE(g_taskbarProgress.empty());
    EXPECT_EQ(g_taskbarProgress.back(), Progress(1, 4));
}

// Abort disables its button and sets the flag the worker polls; a second press changes nothing, and
// the frame stays open: the close box is refused, only a forced close ends it.
TEST_F(StatusFrame, AbortIsPolledAndTheCloseBoxIsRefused)
{
    auto* abort = XRCCTRL(*m_frame, "AbortButton", wxButton);
    for (int press = 0; press < 2; ++press) {
        wxCommandEvent click(wxEVT_BUTTON, abort->GetId());
        click.SetEventObject(abort);
        abort->ProcessWindowEvent(click);
        EXPECT_FALSE(abort->IsEnabled());
        EXPECT_TRUE(m_frame->isAbortRequested());
    }

    m_frame->Show();
    EXPECT_FALSE(m_frame->Close());
    pumpStatusEvents();
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(m_frame));

    wxCloseEvent forced(wxEVT_CLOSE_WINDOW);
    forced.SetCanVeto(false);
    med::vetoCloseEvent(forced);
    EXPECT_FALSE(forced.GetVeto());
    EXPECT_TRUE(forced.GetSkipped());
}

// The keys of the progress, when it has the keyboard: its focus is on Abort, which Return, keypad Enter and space
// press, as Tab then Return does (Tab stays on the only button). Escape does nothing.
TEST_F(StatusFrame, ItsKeysPressAbort)
{
    struct Case
    {
        const char* name;
        std::vector<int> keys;
    } const cases[] = {
        {"Return", {WXK_RETURN}},
        {"keypad Enter", {WXK_NUMPAD_ENTER}},
        {"space", {' '}},
        {"Tab then Return", {WXK_TAB, WXK_RETURN}},
        {"Escape then Return", {WXK_ESCAPE, WXK_RETURN}},
    };
    ASSERT_TRUE(testsupport::showOnScreen(*m_parent));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_frame->Destroy();
        pumpStatusEvents();
        m_frame = new med::CStatusFrame(m_parent, wxS("fileopenanimation.anm"));
        // A window manager may leave the keyboard with the window the progress stands over: it is given to the
        // progress here, as a user's click gives it.
        m_frame->Show();
        ASSERT_TRUE(testsupport::settledOnScreen(*m_frame, false));
        ASSERT_TRUE(testsupport::keyboardTo(*m_frame));
        auto* abort = XRCCTRL(*m_frame, "AbortButton", wxButton);
        std::vector<int> released;
        abort->Bind(wxEVT_KEY_UP, [&released](wxKeyEvent& event) {
            released.push_back(event.GetKeyCode());
            event.Skip();
        });
        wxUIActionSimulator user;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const int key = c.keys[i];
            user.Char(key);
            ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] {
                return std::find(released.begin(), released.end(), key) != released.end();
            })) << key
                << " was let go on Abort";
            EXPECT_EQ(m_frame->isAbortRequested(), i + 1 == c.keys.size()) << key;
        }
    }
}

// A worker's reports wait for the GUI thread: nothing changes until it dispatches its events.
TEST_F(StatusFrame, WorkerReportsArriveWhenTheGuiThreadPumps)
{
    std::thread worker([frame = m_frame] {
        frame->setProgress(3, 7);
        frame->setStatusText2(wxS("Reading slide 3"));
        frame->setTitleAndPump(wxS("Loading project"));
        (void)frame->isAbortRequested();
    });
    worker.join();
    EXPECT_EQ(textOf(*m_frame, "ProgressLabel"), wxString());
    EXPECT_EQ(textOf(*m_frame, "StatusText2"), wxString());
    EXPECT_TRUE(g_taskbarProgress.empty());

    pumpStatusEvents();
    EXPECT_EQ(textOf(*m_frame, "ProgressLabel"), wxS("3 of 7 (42%)"));
    EXPECT_EQ(textOf(*m_frame, "StatusText2"), wxS("Reading slide 3"));
    EXPECT_EQ(m_frame->GetTitle(), wxS("Loading project"));
    EXPECT_EQ(g_taskbarProgress, (std::vector<Progress>{{3, 7}}));
}

} // namespace
