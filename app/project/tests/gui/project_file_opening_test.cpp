// The autosave offer at start-up: asked only for a young file; No deletes it.
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "app/project/files/project_file_opening.h"
#include "app/project/files/project_file_store.h"

namespace {

// Counts every modal dialog and answers it with No, so an unexpected question fails instead of waiting.
class OpeningDialogCounter : public wxModalDialogHook
{
public:
    OpeningDialogCounter() { Register(); }
    ~OpeningDialogCounter() override { Unregister(); }
    int shown = 0;

protected:
    int Enter(wxDialog*) override
    {
        ++shown;
        return wxID_NO;
    }
    void Exit(wxDialog*) override {}
};

TEST(ProjectFileOpening, AutosaveOfferByAgeAndAnswer)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/openingXXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const wxFileName autosave(wxString::FromUTF8(folder), "autosave.tmp");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "opening");
    const wxDateTime now = wxDateTime::Now();
    auto age = [&](const wxTimeSpan& span) {
        ASSERT_TRUE(med::writeProjectTextAtomically(autosave.GetFullPath(), "x", med::kAutosaveFileMode));
        const wxDateTime when = now - span;
        autosave.SetTimes(&when, &when, nullptr);
    };

    // No file: nothing asked (the hook fails on any dialog). What an autosave cut short by the end of the last
    // run left behind goes.
    std::string leftOverName = med::projectTemporaryPattern(autosave.GetFullPath().utf8_string(), ::getpid());
    const int leftOverFd = ::mkstemp(leftOverName.data());
    ASSERT_GE(leftOverFd, 0);
    ::close(leftOverFd);
    const wxString leftOver = wxString::FromUTF8(leftOverName);
    {
        OpeningDialogCounter counter;
        EXPECT_FALSE(med::offerAutosave(frame, autosave, now).IsOk());
        EXPECT_EQ(counter.shown, 0);
    }
    EXPECT_FALSE(wxFileName::FileExists(leftOver));

    age(wxTimeSpan(5, 59));
    wxFileName chosen;
    wxTEST_DIALOG(chosen = med::offerAutosave(frame, autosave, now), wxExpectModal<wxMessageDialog>(wxYES));
    EXPECT_EQ(chosen, autosave);
    EXPECT_TRUE(autosave.FileExists());

    wxTEST_DIALOG(chosen = med::offerAutosave(frame, autosave, now), wxExpectModal<wxMessageDialog>(wxCANCEL));
    EXPECT_FALSE(chosen.IsOk());
    EXPECT_TRUE(autosave.FileExists()) << "a question ended unanswered keeps the autosave";

    wxTEST_DIALOG(chosen = med::offerAutosave(frame, autosave, now), wxExpectModal<wxMessageDialog>(wxNO));
    EXPECT_FALSE(chosen.IsOk());
    EXPECT_FALSE(autosave.FileExists()) << "No deletes the autosave";

    // Six hours: neither asked nor deleted.
    age(wxTimeSpan(6, 0));
    {
        OpeningDialogCounter counter;
        EXPECT_FALSE(med::offerAutosave(frame, autosave, now).IsOk());
        EXPECT_EQ(counter.shown, 0);
    }
    EXPECT_TRUE(autosave.FileExists());

    wxTEST_DIALOG(med::showProjectFileError(frame, "could not read the project xml"),
                  wxExpectModal<wxMessageDialog>(wxOK).Describe("the error box"));
    frame->Destroy();
    wxFileName::Rmdir(wxString::FromUTF8(folder), wxPATH_RMDIR_RECURSIVE);
}

} // namespace
