// What window tests do with a modal dialog nobody expects: it fails the test at once instead of waiting for a
// user until the runner's time-out.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include "tests/support/dialog_step.h"

namespace {

int g_answer = 0;

TEST(UnexpectedDialog, AMessageBoxNoHookAnswersIsReportedAndCancelled)
{
    EXPECT_NONFATAL_FAILURE(
        g_answer = wxMessageBox("Left the files out.", "Surprise", wxYES_NO),
        "an unexpected dialog, closed with Cancel: wxMessageDialog \"Surprise\": Left the files out.");
    EXPECT_EQ(g_answer, wxCANCEL);
}

// A step answers the toolkit's own dialogs; a message box that comes meanwhile still goes to the guard.
TEST(UnexpectedDialog, ADialogStepLeavesMessageBoxesToTheGuardAndEndsADialogItLeftOpen)
{
    static testsupport::DialogStep* step = nullptr;
    testsupport::DialogStep leavesItOpen([](wxDialog&) {});
    step = &leavesItOpen;
    EXPECT_NONFATAL_FAILURE(g_answer = wxMessageBox("Really?", "Question", wxYES_NO), "\"Question\": Really?");
    EXPECT_EQ(g_answer, wxCANCEL);
    EXPECT_EQ(step->shown, 1);

    static wxDialog* dialog = nullptr;
    dialog = new wxDialog(nullptr, wxID_ANY, "Settings");
    EXPECT_NONFATAL_FAILURE(g_answer = dialog->ShowModal(), "the dialog stayed open: wxDialog \"Settings\"");
    EXPECT_EQ(g_answer, wxID_CANCEL);
    EXPECT_EQ(step->shown, 2);
    dialog->Destroy();
}

} // namespace
