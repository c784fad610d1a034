// A program killed after an autosave: the next start offers the autosave, and the restored work is
// unsaved work. Both programs are children of this test, each with its own state and work folders;
// the child steps run only when a parent starts them.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/project_file_test_program.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "graphics/document/skin_manager.h"
#include "render/enginelink/kestrel_handler.h"

// One parent test starts its own executable twice: the first child autosaves and is killed, the
// second starts with the same state folder and has to find that autosave. The environment carries
// the step and the root folder to the children, and a file named ready in the root carries the
// first child's work folder back. The parent deletes that work folder between the two runs, so the
// restart has to manage without it.
extern char** environ;

using namespace med;

namespace {

// recoveryStart matches both names as plain prefixes when it copies the environment, so a variable
// whose name only begins with one of them is dropped as well.
const char* const kRecoveryStep = "LUMETTA_RECOVERY_STEP";
const char* const kRecoveryRoot = "LUMETTA_RECOVERY_ROOT";

class RecoveryFrame : public CSlideshowEditorFrame
{
public:
    // A new project here asks no "Add files" question; the slideshow frame test answers it.
    void promptAddFiles() override {}
    // The pause comes before initFrame and before a picture is added.
    RecoveryFrame() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }
    // Counts the requests to end the main loop instead of obeying them; the restart step expects 0
    // after a Quit answered with Cancel.
    int loopEnds = 0;
    void exitMainLoop() override { ++loopEnds; }
};

RecoveryFrame* recoveryWindow()
{
    // EXPECT, because ASSERT cannot be used in a function that returns a value; after a failed
    // preparation the window is still built, but the test counts as failed.
    EXPECT_TRUE(project_file_test::prepareProgram());
    auto* frame = new RecoveryFrame;
    frame->initFrame();
    frame->Show();
    wxYield();
    return frame;
}

std::string recoveryRead(const wxString& path)
{
    std::ifstream in(path.utf8_string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool recoveryStepIs(const char* step)
{
    // An unset variable matches no step, so a child test run by hand with the disabled tests
    // enabled skips itself.
    const char* value = std::getenv(kRecoveryStep);
    return value && std::string(value) == step;
}

// Child: builds the window, adds pictures, autosaves, tells the parent and waits to be killed.
TEST(ProjectFileRecoveryChild, DISABLED_WorkUntilKilled)
{
    if (!recoveryStepIs("work"))
        GTEST_SKIP();
    // recoveryStart sets the root together with the step, so the root is present whenever the step
    // check above has passed.
    const std::string root = std::getenv(kRecoveryRoot);
    RecoveryFrame* frame = recoveryWindow();
    for (const char* name : {"a.png", "b.png"}) {
        const wxString path = wxString::FromUTF8(root) + "/pictures/" + name;
        ASSERT_TRUE(wxImage(8, 8).SaveFile(path, wxBITMAP_TYPE_PNG));
        projecttest::addPictureItem(*frame->getTrackList(), wxFileName(path), 5, -1);
    }
    projecttest::layOut(*frame->getTrackList(), nullptr, 5, 1);
    frame->markModified();
    // A hand-made tick with the autosave timer's id starts the autosave at once, without waiting
    // for a real interval.
    wxTimer timer(frame, CSlideshowMovieEditorFrame::kAutosaveTimerId);
    wxTimerEvent tick(timer);
    frame->ProcessWindowEvent(tick);
    // The autosave is written on a thread of its own, which tells the window its end.
    for (int wait = 0; wait < 2000 && frame->isAutosaveWriting(); ++wait) {
        // At most 2000 rounds of 5 ms, about ten seconds. Yield dispatches the event by which the
        // writing thread reports its end.
        wxMilliSleep(5);
        wxTheApp->Yield(true);
    }
    // A failure here returns from the test and ends the child, which the parent notices as a
    // program that ended before the kill.
    ASSERT_TRUE(getMovieEditorApp()->getAutosaveFile().FileExists());
    {
        std::ofstream(root + "/ready.tmp") << std::getenv("TMPDIR");
    }
    // The stream above is a temporary, closed at the end of its statement. Renaming the finished
    // file means the parent sees either no ready file or one holding the whole path.
    ASSERT_EQ(::rename((root + "/ready.tmp").c_str(), (root + "/ready").c_str()), 0);
    // Only the parent's SIGKILL ends this loop, so no destructor or exit code runs and the files
    // stay as a crash would leave them.
    for (;;) {
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Child: the next start, after the killed one.
TEST(ProjectFileRecoveryChild, DISABLED_RestartAfterTheKill)
{
    if (!recoveryStepIs("restart"))
        GTEST_SKIP();
    RecoveryFrame* frame = recoveryWindow();
    const wxString autosave = getMovieEditorApp()->getAutosaveFile().GetFullPath();
    ASSERT_TRUE(wxFileExists(autosave));
    // Taken before the restored project is open, to be compared after Save.
    const std::string before = recoveryRead(autosave);
    {
        main_window_test::DialogAnswers answers({wxID_YES});
        EXPECT_TRUE(frame->openInitialProject(true, 0, wxString()));
        // The list must match exactly, so a further question during the start fails too.
        EXPECT_EQ(answers.seen, std::vector<std::string>{"box: Found an autosave file"});
    }
    EXPECT_EQ(frame->getTrackList()->countPictures(), 2);
    EXPECT_TRUE(frame->GetTitle().EndsWith("*")) << frame->GetTitle();
    {
        // Save has to ask for a file, seen as "file"; Cancel then leaves the work unsaved for the
        // Quit below.
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        wxCommandEvent save(wxEVT_MENU, CSlideshowMovieEditorFrame::kSaveProjectId);
        frame->ProcessWindowEvent(save);
        EXPECT_EQ(answers.seen, std::vector<std::string>{"file"});
    }
    EXPECT_EQ(recoveryRead(autosave), before) << "the restored work is never saved into the autosave file";
    {
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
        frame->ProcessWindowEvent(quit);
        EXPECT_EQ(answers.seen.size(), 1u) << "Quit asks about the unsaved work";
    }
    EXPECT_EQ(frame->loopEnds, 0);
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

// Starts this executable again for a single child test and returns its pid, or -1 if it could not
// be started. The caller has to wait for the child.
pid_t recoveryStart(const char* step, const std::string& root, const std::string& test)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("XDG_STATE_HOME=", 0) != 0 && text.rfind(kRecoveryStep, 0) != 0 &&
            text.rfind(kRecoveryRoot, 0) != 0)
            variables.push_back(text);
    }
    variables.push_back(std::string(kRecoveryStep) + "=" + step);
    variables.push_back(std::string(kRecoveryRoot) + "=" + root);
    variables.push_back("XDG_STATE_HOME=" + root + "/state");
    // The pointers are collected only after the last push_back, since growth of the vector could
    // move the strings they point into.
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    // The child tests carry the DISABLED_ prefix, so the filter alone would not run them.
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number, not -1, so anything but 0 is a failure.
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}

TEST(ProjectFileRecovery, AutosaveOfAKilledProgramIsOfferedAtTheNextStart)
{
    if (std::getenv(kRecoveryStep))
        GTEST_SKIP();
    const char* tmp = std::getenv("TMPDIR");
    std::string root = std::string(tmp ? tmp : "/tmp") + "/recovery-XXXXXX";
    ASSERT_NE(::mkdtemp(root.data()), nullptr);
    ASSERT_EQ(::mkdir((root + "/state").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root + "/pictures").c_str(), 0700), 0);

    const pid_t worker = recoveryStart("work", root, "ProjectFileRecoveryChild.DISABLED_WorkUntilKilled");
    ASSERT_GT(worker, 0);
    // The child signals once its autosave is on disk; a child that ended early fails the test.
    int status = 0;
    bool ready = false;
    // Polls for at least a minute, 1200 times 50 ms; WNOHANG keeps waitpid from blocking while the
    // child still works.
    for (int i = 0; i < 1200 && !ready; ++i) {
        if (::waitpid(worker, &status, WNOHANG) == worker)
            FAIL() << "the first program ended before it was killed";
        ready = wxFileExists(wxString::FromUTF8(root + "/ready"));
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The kill and the wait come before the check of ready, so a child that never autosaved is not
    // left running.
    ASSERT_EQ(::kill(worker, SIGKILL), 0);
    ASSERT_EQ(::waitpid(worker, &status, 0), worker);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(ready) << "the first program never autosaved";

    // The work folder does not survive a reboot.
    const std::string work = recoveryRead(wxString::FromUTF8(root + "/ready"));
    // An empty path must not reach the recursive delete below.
    ASSERT_FALSE(work.empty());
    ASSERT_TRUE(wxFileName::Rmdir(wxString::FromUTF8(work), wxPATH_RMDIR_RECURSIVE));

    const pid_t restart = recoveryStart("restart", root, "ProjectFileRecoveryChild.DISABLED_RestartAfterTheKill");
    ASSERT_GT(restart, 0);
    ASSERT_EQ(::waitpid(restart, &status, 0), restart);
    // A child that crashed has no exit status, so WIFEXITED is tested first; 0 means that its
    // checks passed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second program's checks failed (above)";
    wxFileName::Rmdir(wxString::FromUTF8(root), wxPATH_RMDIR_RECURSIVE);
}

} // namespace
