/*
 * Checks the two progress windows, dialog and frame, as children of a shown main window. The
 * dialog has to disable the main window exactly while it is shown. Both have to offer an abort
 * signal only when made cancelable, and that signal has to outlive its window. The frame's gauge
 * and picture start hidden and appear once they are given something to show.
 */
#include "app/core/dialogs/status_windows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/core/dialogs/tests/dialog_test_support.h"

using common::dialog::wx::CStatusDialog;
using common::dialog::wx::CStatusFrame;
using dialog_test::click;
using dialog_test::settle;

namespace {

class StatusWindows : public testing::Test
{
protected:
    void SetUp() override
    {
        m_main = new wxFrame(nullptr, wxID_ANY, wxS("Main"), wxPoint(50, 50), wxSize(400, 300));
        m_main->Show();
        settle();
    }
    void TearDown() override
    {
        m_main->Destroy();
        settle();
    }

    wxFrame* m_main = nullptr;
};

TEST_F(StatusWindows, TheDialogDisablesTheMainWindowUntilItIsDestroyed)
{
    auto* dialog = new CStatusDialog(m_main, true, true);
    // As wide as given; as high as given or as the gauge and the Abort button need in the theme, when more.
    EXPECT_EQ(dialog->GetSize().x, 278);
    EXPECT_EQ(dialog->GetSize().y, std::max(99, dialog->ClientToWindowSize(dialog->GetSizer()->GetMinSize()).y));
    dialog->setStatusText(wxS("Reading dates"));
    dialog->setRange(10);
    dialog->setProgress(3);
    // Still enabled here: creating and filling the dialog disables nothing, only showing it does.
    EXPECT_TRUE(m_main->IsEnabled());
    dialog->Show(true);
    EXPECT_FALSE(m_main->IsEnabled());
    EXPECT_TRUE(dialog->IsEnabled());
    EXPECT_EQ(dialog->getStatusTextControl()->GetLabel(), wxS("Reading dates"));
    EXPECT_EQ(dialog->getGauge()->GetValue(), 3);
    dialog->Show(false);
    EXPECT_TRUE(m_main->IsEnabled());
    dialog->Show(true);
    // Showing it twice in a row must not disable twice, as the single delete below has to enable
    // the main window again.
    dialog->Show(true);
    EXPECT_FALSE(m_main->IsEnabled());
    // Deleted directly and not through Destroy(), so the destructor's effect can be checked at
    // once without idle processing.
    delete dialog;
    EXPECT_TRUE(m_main->IsEnabled());
}

TEST_F(StatusWindows, AbortSetsTheSignalOnlyWhenCancelable)
{
    for (const bool asFrame : {false, true}) {
        SCOPED_TRACE(asFrame ? "frame" : "dialog");
        wxWindow* window = nullptr;
        wxButton* abort = nullptr;
        // These references are held apart from the windows: signal is still read after its window
        // is gone, and none has to be null.
        peru::P<peru::ISignal> signal, none;
        wxButton* hidden = nullptr;
        if (asFrame) {
            auto* frame = new CStatusFrame(m_main, false, true);
            auto* plain = new CStatusFrame(m_main, false, false);
            EXPECT_EQ(frame->GetSize(), wxSize(235, 101));
            window = frame;
            abort = frame->getAbortButton();
            signal = frame->getAbortSignal();
            none = plain->getAbortSignal();
            hidden = plain->getAbortButton();
            plain->Destroy();
        } else {
            auto* dialog = new CStatusDialog(m_main, false, true);
            auto* plain = new CStatusDialog(m_main, false, false);
            window = dialog;
            abort = dialog->getAbortButton();
            signal = dialog->getAbortSignal();
            none = plain->getAbortSignal();
            hidden = plain->getAbortButton();
            EXPECT_FALSE(hidden->IsShown());
            EXPECT_FALSE(hidden->IsEnabled());
            plain->Destroy();
        }
        EXPECT_FALSE(none);
        ASSERT_TRUE(signal);
        EXPECT_TRUE(abort->IsShown());
        EXPECT_FALSE(signal->isSet());
        click(abort);
        // A second click must do no harm, whether the button still takes it or click() skips it as
        // disabled.
        click(abort);
        EXPECT_TRUE(signal->isSet());
        // settle() below carries out the queued deletion, so the last check really runs without
        // the window.
        window->Destroy();
        settle();
        // The working code may still hold the signal after the window went.
        EXPECT_TRUE(signal->isSet());
    }
}

TEST_F(StatusWindows, GaugeRangeAndPicture)
{
    auto* frame = new CStatusFrame(m_main, false, false);
    EXPECT_FALSE(frame->getGauge()->IsShown());
    EXPECT_FALSE(frame->getPictureControl()->IsShown());
    // Setting a range shows the gauge even though the frame was made without one, and 0 is
    // accepted as a range.
    frame->setRange(0);
    EXPECT_TRUE(frame->getGauge()->IsShown());
    EXPECT_EQ(frame->getGauge()->GetRange(), 0);
    EXPECT_EQ(frame->getGauge()->GetValue(), 0);
    frame->setRange(5);
    frame->setProgress(5);
    EXPECT_EQ(frame->getGauge()->GetValue(), 5);

    wxBitmap picture(16, 16);
    // The picture control was hidden until now; giving it a bitmap is what shows it.
    frame->setPicture(picture);
    EXPECT_TRUE(frame->getPictureControl()->IsShown());
    frame->Destroy();
    settle();
}

} // namespace
