// The program started for real under the virtual X server, one start per test process (a case that shares its
// process with others runs in a child process): each case gets its own program folder (the built data folders
// linked), its own XDG and work folders, and the null audio device.
#include <gtest/gtest.h>

#include "tests/support/own_process.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <glib.h>

#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <X11/Xlib.h>

// The main window's headers hold transitions by pointer and need their class.
#include "app/core/catalogues/plugin_manager.h"

#include "app/production/select_file_order_dialog.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/startup/startup.h"
#include "framework/core/text/wx_string.h"
#include "framework/platform/mutex.h"
#include "tests/support/drop_files.h"
#include "tests/support/file_text.h"
#include "tests/support/private_user_folders.h"

namespace {

// Answers every modal box the program shows and keeps what it said.
class StartDialogAnswers : public wxModalDialogHook
{
public:
    // The hook works from here until the object is destroyed, so a test creates it before run()
    // and keeps it until run() has returned. One answer serves for all boxes but the file order
    // dialog.
    explicit StartDialogAnswers(int answer) : m_answer(answer) { Register(); }
    // The toolkit holds a plain pointer to a registered hook, so it has to be taken out before the
    // object goes.
    ~StartDialogAnswers() override { Unregister(); }

    // Filled together with titles, so the same index in both means the same box, in the order in
    // which the boxes came up.
    std::vector<std::string> messages;
    std::vector<std::string> titles;
    // How many were the file order dialog that adding pictures asks.
    int fileOrders = 0;

protected:
    // An answer other than wxID_NONE makes ShowModal return it at once, without showing the
    // dialog. No test therefore waits for a user at a box that passes through here.
    int Enter(wxDialog* dialog) override
    {
        // Answered with OK whatever the test's answer is, so that adding pictures goes on even in
        // a test that says No to the other boxes. It is counted apart and leaves no message or
        // title.
        if (dynamic_cast<med::CSelectFileOrderDialog*>(dialog)) {
            ++fileOrders;
            return wxID_OK;
        }
        titles.push_back(std::string(dialog->GetTitle().utf8_str()));
        // A dialog that is no message box has no message to read. The "?" keeps messages and
        // titles the same length.
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            messages.push_back(std::string(box->GetMessage().utf8_str()));
        else
            messages.push_back("?");
        return m_answer;
    }
    void Exit(wxDialog*) override {}

private:
    int m_answer;
};

// SetUp makes the user's folders and the program folder, the test then prepares files and sets
// afterOpening, and run() starts the program once and leaves what it saw in the fields below.
// Checks on the log, the settings and the autosave file belong after run(), when the shut-down is
// over.
class ProgramStart : public testing::Test
{
protected:
    void SetUp() override
    {
        // The case has already run in a child process at this point, so the body is skipped here.
        // TearDown still runs after a skip and must cope with a test that prepared nothing.
        if (testsupport::ranInAProcessOfItsOwn())
            GTEST_SKIP() << "ran in a process of its own";
        const testsupport::PrivateUserFolders folders = testsupport::makePrivateUserFolders();
        ASSERT_FALSE(folders.root.empty()) << "TMPDIR";
        m_root = folders.root;
        m_workFolder = folders.workFolder;
        m_settingsFile = folders.settingsFile;
        m_autosaveFile = folders.autosaveFile;
        // The working program folder is the default; a test that needs another one removes it and
        // stages its own.
        stageProgramFolder(false);
    }

    // The built data folders beside the test program, linked into a program folder of this case; with a broken
    // med.xrc when asked.
    void stageProgramFolder(bool brokenLayouts)
    {
        m_programFolder = m_root + "/program";
        ::mkdir(m_programFolder.c_str(), 0700);
        // Before the toolkit starts: the test program's own folder.
        char executable[4096] = "";
        // readlink writes no terminating zero, so one byte of the buffer stays free and the
        // returned length is used to build the path.
        const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
        ASSERT_GT(length, 0);
        const wxString built = wxFileName(wxString::FromUTF8(executable, static_cast<std::size_t>(length))).GetPath();
        wxDir folder(built);
        wxString name;
        // wxDIR_DIRS limits the walk to folders, so the test program itself and the other files
        // beside it are not linked.
        for (bool more = folder.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more; more = folder.GetNext(&name)) {
            const std::string source = std::string((built + "/" + name).utf8_str());
            const std::string target = m_programFolder + "/" + std::string(name.utf8_str());
            if (name == "skins" && brokenLayouts)
                linkEntriesBut(source, target, "default");
            else
                ::symlink(source.c_str(), target.c_str());
        }
        // With broken layouts, skins and skins/default are real folders of this case, filled with
        // links to everything but the piece to be replaced. Were one of them a link, the broken
        // med.xrc would be written into the built data.
        if (brokenLayouts) {
            linkEntriesBut(std::string((built + "/skins/default").utf8_str()), m_programFolder + "/skins/default",
                           "med.xrc");
            // The tag is never closed, so the file is not well-formed XML and cannot be loaded.
            testsupport::writeFileText(m_programFolder + "/skins/default/med.xrc",
                                       "<resource><object class=\"wxFrame\"");
        }
    }

    // Makes target a real folder and links each entry of source into it except the one called
    // left. No entry has an empty name, so an empty left links them all.
    void linkEntriesBut(const std::string& source, const std::string& target, const wxString& left)
    {
        ::mkdir(target.c_str(), 0700);
        wxDir folder(wxString::FromUTF8(source));
        wxString name;
        for (bool more = folder.GetFirst(&name); more; more = folder.GetNext(&name))
            if (name != left)
                ::symlink((source + "/" + std::string(name.utf8_str())).c_str(),
                          (target + "/" + std::string(name.utf8_str())).c_str());
    }

    // The program's main function with this case's parts; stderr is kept in a file meanwhile.
    int run(std::vector<std::string> words = {"lumetta"})
    {
        // The virtual X server may still be starting, so this tries up to 100 times with 50 ms
        // between the attempts, about five seconds in all. The connection is held until the
        // program has ended.
        Display* display = nullptr;
        for (int attempt = 0; attempt < 100 && !display; ++attempt) {
            display = XOpenDisplay(nullptr);
            if (!display)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_NE(display, nullptr) << "no X display";
        // Starts from the real program's parts, so createMainFrame makes the real main window; the
        // opening step, the report page and the folder are replaced.
        med::ProgramParts parts = med::defaultProgramParts();
        // DirName takes the whole path as a folder; the plain constructor would take "program" for
        // a file name.
        parts.programFolder = wxFileName::DirName(wxString::FromUTF8(m_programFolder));
        parts.openInitialProject = [this](med::CSlideshowMovieEditorFrame& frame, bool offer, bool second,
                                          const wxString& project) {
            // Still 0 after run() when the start ended before the main window was up, which is how
            // the failing starts are told apart.
            ++openings;
            EXPECT_TRUE(offer);
            EXPECT_FALSE(second);
            // Turns the path back into its native bytes, so that a name that is not UTF-8 can be
            // compared as well.
            openedProject = peru::toNativePathWx(project);
            // Read before afterOpening, which is free to close the window.
            frameShown = frame.IsShown();
            afterOpening(frame);
            return true;
        };
        parts.launchProblemReport = [this](const peru::IURI&) {
            ++launches;
            return true;
        };
        // The pointers go into the strings of words, a copy that lives until run() returns, so the
        // program may also write to its arguments.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        // argv ends with a null pointer by convention; argc is taken from words and does not count
        // it.
        argv.push_back(nullptr);

        const std::string errors = m_root + "/stderr.txt";
        // Flushed before the switch so that earlier output stays out of the file, and once more
        // after the run so that the program's last lines still get into it.
        std::fflush(stderr);
        // Keeps the real stderr under another descriptor while descriptor 2 points at the file.
        // Working on the descriptor also catches output that libraries write without going through
        // C++ streams.
        const int saved = ::dup(2);
        const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
        const int code = med::runProgram(static_cast<int>(words.size()), argv.data(), parts);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        if (display)
            XCloseDisplay(display);
        // Read after stderr is back in place, so a test can print it with a failed check.
        errorOutput = testsupport::readFileText(errors);
        return code;
    }

    std::string logText() const { return testsupport::readFileText(m_workFolder + "/med.log"); }

    int problemPages() const
    {
        wxArrayString pages;
        // wxDIR_FILES without wxDIR_DIRS keeps the search in the work folder itself and out of its
        // subfolders.
        wxDir::GetAllFiles(wxString::FromUTF8(m_workFolder), &pages, wxS("cmn*.htm"), wxDIR_FILES);
        return static_cast<int>(pages.size());
    }

    // What the injected opening step does once the main window is up: end the program normally by default.
    std::function<void(med::CSlideshowMovieEditorFrame&)> afterOpening = [](med::CSlideshowMovieEditorFrame& frame) {
        // CallAfter puts the close off until the event loop handles it, so the opening step can
        // first return true and the program enters its main loop.
        frame.CallAfter([&frame] { frame.closeFromOutside(); });
    };

    std::string m_root;
    std::string m_programFolder;
    std::string m_workFolder;
    std::string m_settingsFile;
    std::string m_autosaveFile;
    // The counters and flags below are written by the parts that run() injects, while the program
    // runs.
    int openings = 0;
    int launches = 0;
    bool frameShown = false;
    std::string openedProject;
    std::string errorOutput;
};

TEST_F(ProgramStart, NormalRunLogsItsStepsInOrderRotatesTheLogAndEndsInOrder)
{
    ::setenv("LUMETTA_DEBUG_OUTPUT", "1", 1);
    // Has to turn up as med.1.log afterwards, which shows that the old log was moved aside and not
    // written over.
    testsupport::writeFileText(m_workFolder + "/med.log", "the previous run");
    ::mkdir((m_root + "/XDG_STATE_HOME/Tarvolen").c_str(), 0700);
    ::mkdir((m_root + "/XDG_STATE_HOME/Tarvolen/Tarvolen Lumetta 2013").c_str(), 0700);
    // Present before the start, so its absence at the end shows that this run deleted it.
    testsupport::writeFileText(m_autosaveFile, "left by a crash");
    StartDialogAnswers answers(wxID_OK);

    // The first switch is in capitals and a second one follows: the opening step must get the word
    // after the first.
    EXPECT_EQ(run({"lumetta", "-OPEN", "/projects/first.mdp", "-open", "/projects/second.mdp"}), 0) << errorOutput;

    EXPECT_TRUE(answers.messages.empty()) << answers.messages[0];
    EXPECT_EQ(openings, 1);
    EXPECT_TRUE(frameShown);
    EXPECT_EQ(openedProject, "/projects/first.mdp");
    const char* steps[] = {"initializing global app object",
                           "starting application",
                           "initializing logmanager",
                           "pApp->onInit()",
                           "loading settings from registry",
                           "create decodeinfostore",
                           "create frame",
                           "create splash",
                           "loading encodingprofiles",
                           "starting the video manager",
                           "initializing zvkinetmanager",
                           "show the mainframe"};
    // Each search begins one character after the previous find, so a step printed too early is not
    // found and the test names it. The newline added to each step makes it match at the end of a
    // line only.
    std::size_t at = 0;
    for (const char* step : steps) {
        const std::size_t found = errorOutput.find(std::string(step) + "\n", at);
        ASSERT_NE(found, std::string::npos) << step << " in order in:\n" << errorOutput;
        at = found + 1;
    }
    EXPECT_EQ(errorOutput.find("throw in StartWxApp"), std::string::npos);
    EXPECT_EQ(testsupport::readFileText(m_workFolder + "/med.1.log"), "the previous run");
    EXPECT_TRUE(testsupport::pathExists(m_workFolder + "/med.log"));
    EXPECT_TRUE(testsupport::pathExists(m_settingsFile)) << "a normal end writes the settings";
    EXPECT_NE(testsupport::readFileText(m_settingsFile).find("med.lastwindowsize.x"), std::string::npos);
    EXPECT_FALSE(testsupport::pathExists(m_autosaveFile)) << "a normal end deletes the autosave file";
}

// A project named on the command line in Latin-1 bytes reaches the opening step as those bytes.
TEST_F(ProgramStart, AProjectNameThatIsNotUtf8KeepsItsBytes)
{
    StartDialogAnswers answers(wxID_OK);
    // The byte e9 would open a three-byte sequence in UTF-8, but "t" cannot continue one, so this
    // name does not decode as UTF-8.
    const std::string project = m_root + "/Reise \xe9t\xe9.sedprj";
    EXPECT_EQ(run({"lumetta", "-open", project}), 0) << errorOutput;
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(openedProject, project);
}

// Names in the shared temporary folder taken by something that is not a folder of ours, and link loops in the
// themes folder, stop neither the start nor the end: the program takes the next names and visits each folder once.
TEST_F(ProgramStart, TakenSharedNamesAndLinkLoopsDoNotStopTheProgram)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    // The program is expected to name its lock folder after the user's number, so the test builds
    // the same name.
    const std::string uid = std::to_string(::getuid());
    ::rmdir(m_workFolder.c_str());
    // The empty work folder was removed above, and a plain file now holds its name.
    testsupport::writeFileText(m_workFolder, "not a folder");
    // With XDG_RUNTIME_DIR unset, the lock folder is expected under this name in the temporary
    // folder; the file forces the program on to the name with ".1".
    testsupport::writeFileText(m_root + "/lumetta-" + uid, "not a folder");
    char built[4096] = "";
    // stageProgramFolder made themes a link, so reading it gives the built folder whose entries
    // are linked again below.
    const ssize_t length = ::readlink((m_programFolder + "/themes").c_str(), built, sizeof built - 1);
    ASSERT_GT(length, 0);
    const std::string themes = m_programFolder + "/themes";
    ::unlink(themes.c_str());
    // themes becomes a real folder of this case, so the loops can be added without touching the
    // built data.
    linkEntriesBut(std::string(built, static_cast<std::size_t>(length)), themes, wxEmptyString);
    // "again" leads back to themes itself and "up" to the program folder, which contains themes. A
    // walk that follows links without remembering where it was would not come to an end.
    ASSERT_EQ(::symlink(".", (themes + "/again").c_str()), 0);
    ASSERT_EQ(::symlink("..", (themes + "/up").c_str()), 0);
    StartDialogAnswers answers(wxID_OK);

    EXPECT_EQ(run(), 0) << errorOutput;
    EXPECT_TRUE(answers.messages.empty()) << answers.messages[0];
    EXPECT_EQ(openings, 1);
    EXPECT_TRUE(testsupport::pathExists(m_workFolder + ".1/med.log")) << "the next work folder serves";
    EXPECT_TRUE(testsupport::pathExists(m_root + "/lumetta-" + uid + ".1")) << "and the next lock folder";
}

TEST_F(ProgramStart, SecondInstanceEndsAtOnce)
{
    // Another process holds the instance mutex until the test lets it go.
    int ready[2];
    // Two pipes tie the processes together: over ready the child tells whether it got the mutex,
    // and on release it waits until the parent closes the writing end.
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(release[1]);
        // The child has closed its own writing end of release first; while it held that copy, its
        // read could not see the end of the pipe.
        peru::win32::CGlobalMutexImpl mutex(peru::String("{3C0B7E21-5A9D-4F62-B8E4-71D2A6C95F08}"));
        // A wait of 0 gives an answer at once, so a mutex held by somebody else shows up as a
        // failed check and not as a test that hangs.
        const char held = mutex.tryLock(0) ? 1 : 0;
        (void)!::write(ready[1], &held, 1);
        char end;
        (void)!::read(release[0], &end, 1);
        ::_exit(0);
    }
    ::close(release[0]);
    char held = 0;
    // Blocks until the child has tried the mutex, so the program cannot start before the other
    // instance holds it.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 1);
    StartDialogAnswers answers(wxID_OK);

    // A refused second start counts as a normal end, so the exit code alone does not tell it from
    // a full run; the checks below do.
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(answers.messages.empty());
    EXPECT_EQ(openings, 0);
    EXPECT_FALSE(testsupport::pathExists(m_workFolder + "/med.log")) << "no log";
    ::close(release[1]);
    // Closing release has ended the child's read, so this wait returns and leaves no child process
    // behind.
    int status = 0;
    ::waitpid(first, &status, 0);
}

// Other sessions of this user (other homes, the same temporary folder) write their logs in the same work folder,
// each holding its log's lock (the log's name and the program's version text) in a process of its own.
class ProgramStartBesideOtherSessions : public ProgramStart
{
protected:
    // Takes the first count log names: 1 is med.log, 2 is med-2.log, and so on, so 9 reaches
    // med-9.log. Call it before run(); it returns once the other process has reported its locks.
    void holdLogs(int count)
    {
        for (int number = 1; number <= count; ++number) {
            names.push_back(number == 1 ? std::string("med.log") : "med-" + std::to_string(number) + ".log");
            testsupport::writeFileText(m_workFolder + "/" + names.back(), "the other session's log");
        }
        int ready[2];
        int release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        m_other = ::fork();
        if (m_other == 0) {
            ::close(release[1]);
            // Stays 1 only if each lock was taken. One failure turns it to 0 for good, and the
            // parent then stops the test.
            char held = 1;
            for (const std::string& name : names) {
                const int lock = ::open((m_workFolder + "/" + name + "1.0.2.12 (0666)").c_str(),
                                        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                held = held && lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
            }
            (void)!::write(ready[1], &held, 1);
            char end;
            (void)!::read(release[0], &end, 1);
            ::_exit(0);
        }
        ::close(release[0]);
        ::close(ready[1]);
        // Kept open beyond this method, because closing it is what lets the other process go.
        m_release = release[1];
        char held = 0;
        // Waits for the child's report, so run() cannot meet a log whose lock is not taken yet.
        ASSERT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(held, 1);
    }
    void TearDown() override
    {
        // 0 when the test was skipped or stopped before the fork, and -1 when the fork failed; in
        // both cases there is no process to end.
        if (m_other > 0) {
            ::close(m_release);
            // The pipe must be closed before the wait: the child sits in its read until then, and
            // the two would wait for each other.
            int status = 0;
            ::waitpid(m_other, &status, 0);
        }
        ProgramStart::TearDown();
    }
    // Their logs are where they were, as they were.
    void expectTheirLogsAlone()
    {
        for (const std::string& name : names)
            EXPECT_EQ(testsupport::readFileText(m_workFolder + "/" + name), "the other session's log") << name;
        EXPECT_FALSE(testsupport::pathExists(m_workFolder + "/med.1.log")) << "nothing moved aside";
    }

    std::vector<std::string> names;

private:
    pid_t m_other = 0;
    int m_release = -1;
};

TEST_F(ProgramStartBesideOtherSessions, ALogAnotherSessionWritesIsLeftAloneAndTheNextNameServes)
{
    // Only med.log is taken, so med-2.log is the next name to try.
    holdLogs(1);
    StartDialogAnswers answers(wxID_OK);

    EXPECT_EQ(run(), 0) << errorOutput;
    EXPECT_TRUE(answers.messages.empty()) << answers.messages[0];
    EXPECT_EQ(openings, 1);
    expectTheirLogsAlone();
    // The entry shows that the program really logged to this file and did not just create it.
    EXPECT_NE(testsupport::readFileText(m_workFolder + "/med-2.log").find("[ProcessorInfo]"), std::string::npos);
}

TEST_F(ProgramStartBesideOtherSessions, WithEveryLogNameTakenTheStartSaysWhyAndEnds)
{
    // Nine taken names, med.log to med-9.log, are as many as the program tries.
    holdLogs(9);
    StartDialogAnswers answers(wxID_OK);

    EXPECT_EQ(run(), 1) << errorOutput;
    ASSERT_EQ(answers.messages.size(), 1u);
    // rfind with position 0 checks the beginning of the message, which also has to name the work
    // folder.
    EXPECT_EQ(answers.messages[0].rfind("The program cannot start: no log file can be written in " + m_workFolder, 0),
              0u)
        << answers.messages[0];
    EXPECT_NE(answers.messages[0].find("Other sessions of this user"), std::string::npos) << answers.messages[0];
    EXPECT_EQ(answers.titles[0], "The program cannot start");
    EXPECT_EQ(openings, 0);
    expectTheirLogsAlone();
}

TEST_F(ProgramStart, MissingAudioDeviceEndsWithItsMessageAnd255)
{
    ::setenv("LUMETTA_AUDIO_DEVICE", "lumetta_no_such_device", 1);
    // The log is rotated before the audio device is looked for, so this text must be in med.1.log
    // even though the start fails.
    testsupport::writeFileText(m_workFolder + "/med.log", "the previous run");
    StartDialogAnswers answers(wxID_OK);

    const int code = run();
    EXPECT_EQ(code, -1);
    // A process hands on just the low eight bits of its exit code, which turns -1 into 255.
    EXPECT_EQ(static_cast<unsigned char>(code), 255) << "as the process's exit status";
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0], "No audio device was found. Shutting down program.");
    EXPECT_EQ(answers.titles[0], "No audio device found");
    EXPECT_EQ(openings, 0);
    EXPECT_TRUE(testsupport::pathExists(m_workFolder + "/med.log"));
    EXPECT_EQ(testsupport::readFileText(m_workFolder + "/med.1.log"), "the previous run");
    // A start that fails here must not write settings.
    EXPECT_FALSE(testsupport::pathExists(m_settingsFile));
}

TEST_F(ProgramStart, BrokenLayoutFileShowsItsBoxAndFails)
{
    ::system(("rm -rf '" + m_programFolder + "'").c_str());
    // SetUp has already staged the working folder. It is removed above, since links that already
    // exist would stay in place and hide the broken file.
    stageProgramFolder(true);
    StartDialogAnswers answers(wxID_OK);

    EXPECT_EQ(run(), 1);
    // Other boxes may come up around this one, so it is enough that one of them carries the text.
    bool shown = false;
    for (const std::string& message : answers.messages)
        shown = shown || message == "Error loading XRC file";
    EXPECT_TRUE(shown);
    EXPECT_EQ(openings, 0);
    EXPECT_FALSE(testsupport::pathExists(m_settingsFile));
}

TEST_F(ProgramStart, MissingProgramFolderShowsItsTextAndFails)
{
    ::system(("rm -rf '" + m_programFolder + "'").c_str());
    StartDialogAnswers answers(wxID_OK);

    // parts.programFolder still names the folder deleted above, so the program is given a path
    // that leads nowhere.
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_NE(answers.messages[0].find("does not exist"), std::string::npos) << answers.messages[0];
    EXPECT_FALSE(testsupport::pathExists(m_workFolder + "/med.log")) << "nothing is logged";
    EXPECT_FALSE(testsupport::pathExists(m_settingsFile));
}

TEST_F(ProgramStart, MainWindowsErrorTextEndsNormallyThenAsksAboutSupport)
{
    ::mkdir((m_root + "/XDG_STATE_HOME/Tarvolen").c_str(), 0700);
    ::mkdir((m_root + "/XDG_STATE_HOME/Tarvolen/Tarvolen Lumetta 2013").c_str(), 0700);
    testsupport::writeFileText(m_autosaveFile, "the user's work");
    // The main window's notice of a graphics adapter it cannot work with.
    afterOpening = [](med::CSlideshowMovieEditorFrame& frame) {
        // Sent from the event loop, so the notice arrives while the main loop runs, as it would
        // from the running window.
        frame.CallAfter([&frame] {
            wxCommandEvent notice(med::EVT_MED_NOTIFICATION, med::CSlideshowMovieEditorFrame::kGraphicsAdapterId);
            frame.ProcessEvent(notice);
        });
    };
    // No is the answer to the question about support, and so no problem page may be written.
    StartDialogAnswers answers(wxID_NO);

    // The exit code is 1 although the shut-down ran in full: the settings are written and the
    // autosave file is gone, unlike after an exception.
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].rfind("Your graphics adapter is not compatible", 0), 0u) << answers.messages[0];
    const std::string support = "\n\nDo you want to contact the Tarvolen support?";
    // Makes sure that the subtraction below cannot wrap around on a message shorter than the
    // question.
    ASSERT_GT(answers.messages[0].size(), support.size());
    // The question stands at the end of the box's text, after the window's own message.
    EXPECT_EQ(answers.messages[0].substr(answers.messages[0].size() - support.size()), support);
    EXPECT_TRUE(testsupport::pathExists(m_settingsFile)) << "the main loop ended normally: the shut-down ran";
    EXPECT_FALSE(testsupport::pathExists(m_autosaveFile));
    EXPECT_EQ(problemPages(), 0);
}

// Damaged and crafted files given to the real program: a damaged settings line is left out, a crafted project
// named at start-up or loaded later ends in the "Error" box naming it, and the program runs on with the project
// it had. A number of the settings out of its range keeps its default.
TEST_F(ProgramStart, CraftedFilesEndInTheErrorBoxAndTheProgramRunsOn)
{
    ::system(("mkdir -p '" + m_settingsFile.substr(0, m_settingsFile.rfind('/')) + "'").c_str());
    // The first value's type has far more digits than a number can hold. The second is 2147483647,
    // a well-formed number that is too large for an autosave interval.
    testsupport::writeFileText(m_settingsFile, "[Software\\Tarvolen\\Tarvolen Lumetta 2013]\n"
                                               "med.bad=hex(99999999999999999999999):00\n"
                                               "med.autosaveinterval=dword:7fffffff\n");
    const std::string header = "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                               "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/>";
    // Writes a small PNG and gives back the project element that refers to it. It needs the PNG
    // handler, so it is called from afterOpening and not before the toolkit runs.
    const auto picture = [this](const char* name) {
        const std::string path = m_root + "/" + name;
        wxImage image(16, 16);
        image.SetRGB(wxRect(0, 0, 16, 16), 200, 40, 40);
        EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
        return "<picture filename=\"file://" + path + "\" duration=\"4\"/>";
    };
    // Nests 100000 elements of one name inside each other. A reader that calls itself for each
    // level could run out of stack on this.
    const auto deep = [](const char* name) {
        std::string text;
        for (int i = 0; i < 100000; ++i)
            text += std::string("<") + name + ">";
        for (int i = 0; i < 100000; ++i)
            text += std::string("</") + name + ">";
        return text;
    };
    const std::string nosuch = m_root + "/nosuch.sedprj";
    const std::string good = m_root + "/good.sedprj";
    const std::string huge = m_root + "/huge.sedprj";
    std::vector<std::string> crafted = {m_root + "/deep-credits.sedprj", m_root + "/deep-documentdata.sedprj"};
    StartDialogAnswers answers(wxID_OK);
    // Counts the boxes seen so far; it is raised by one for each refused file and compared again
    // when the program has ended.
    int seenBefore = 0;
    afterOpening = [&](med::CSlideshowMovieEditorFrame& frame) {
        // The program may have added the handler already. The toolkit takes ownership of the new
        // one, so it is not deleted here.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        const std::string tracks = "<tracks>" + picture("a.png") + picture("b.png") + "</tracks>";
        // The two pictures of this project are sound and just the text's type is unknown, so the
        // picture count checked below shows whether the project is refused as a whole.
        testsupport::writeFileText(
            nosuch, header + tracks +
                        "<subtitles><subtitle fromposition=\"0\" duration=\"2\"><documentdata>"
                        "<text type-name=\"nosuch\"/></documentdata></subtitle></subtitles></movieeditor>");
        testsupport::writeFileText(good, header + tracks + "</movieeditor>");
        testsupport::writeFileText(crafted[0], header + "<tracks>" + deep("credits") + "</tracks></movieeditor>");
        testsupport::writeFileText(crafted[1], header + tracks +
                                                   "<subtitles><subtitle fromposition=\"0\" duration=\"2\">" +
                                                   deep("documentdata") + "</subtitle></subtitles></movieeditor>");
        std::string longPicture = picture("c.png");
        // Replaces the three characters "4" with its quotes, which turns duration="4" into
        // duration="1e12" rotation="1e20". The path before it contains no quotes, so the first
        // find is the duration.
        longPicture.replace(longPicture.find("\"4\""), 3, "\"1e12\" rotation=\"1e20\"");
        testsupport::writeFileText(huge, header + "<tracks>" + longPicture + "</tracks></movieeditor>");
        // The opening step as the program runs it with "-open".
        frame.openInitialProject(false, 0, wxString::FromUTF8(nosuch));
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.titles[0], "Error");
        EXPECT_NE(answers.messages[0].find(nosuch), std::string::npos) << answers.messages[0];
        // None of the two pictures may be left over from the refused project.
        EXPECT_EQ(frame.getTrackList()->countPictures(), 0);

        // This project gives the program something to lose: the refused files that follow must
        // leave its two pictures and its file name in place.
        ASSERT_TRUE(frame.loadProjectFile(wxFileName(wxString::FromUTF8(good)), true));
        ASSERT_EQ(frame.getTrackList()->countPictures(), 2);
        seenBefore = static_cast<int>(answers.messages.size());
        for (const std::string& file : crafted) {
            SCOPED_TRACE(file);
            EXPECT_FALSE(frame.loadProjectFile(wxFileName(wxString::FromUTF8(file)), true));
            // Exactly one new box for each file, neither none nor a second one.
            ASSERT_EQ(answers.messages.size(), std::size_t(++seenBefore));
            EXPECT_EQ(answers.titles.back(), "Error");
            EXPECT_NE(answers.messages.back().find(file), std::string::npos) << answers.messages.back();
            EXPECT_EQ(frame.getTrackList()->countPictures(), 2) << "the project the program had";
            EXPECT_EQ(frame.getProjectFile().GetFullPath().utf8_string(), good);
            EXPECT_TRUE(frame.IsShown());
        }

        // A picture of 1e12 seconds lasts a day; the list lays it out at once.
        EXPECT_TRUE(frame.loadProjectFile(wxFileName(wxString::FromUTF8(huge)), true));
        EXPECT_EQ(frame.getTrackList()->countPictures(), 1);
        // A day is 24 x 3600 = 86400 seconds; the extra second leaves room for rounding.
        EXPECT_LE(frame.getTrackList()->getTotalLength(), 86400.0 + 1);
        EXPECT_GE(frame.getTrackList()->getLineCount(), 1);
        // The stored 2147483647 must not have been taken over, nor cut down to the largest
        // interval allowed.
        EXPECT_EQ(med::getMovieEditorApp()->getAutosaveInterval(), 5) << "beyond its range: the default";
        frame.CallAfter([&frame] { frame.closeFromOutside(); });
    };

    EXPECT_EQ(run({"lumetta", "-open", nosuch}), 0) << errorOutput;
    EXPECT_EQ(openings, 1);
    // No further box may have come up while the window was closing.
    EXPECT_EQ(answers.messages.size(), std::size_t(seenBefore)) << "no box after the crafted loads";
    EXPECT_EQ(logText().find("throw in StartWxApp"), std::string::npos);
}

// A text where the program reads a number, in any of its number settings, starts the program with that setting's
// default and a line in the log saying so; the other settings of the file are read.
TEST_F(ProgramStart, ATextInAnyNumberSettingStartsTheProgramWithItsDefault)
{
    using Field = std::function<double(const med::RememberedSettings&)>;
    // One number setting: its name in the file, the text stored for it, and how to read it from
    // the program's settings.
    struct Case
    {
        const char* name;
        const char* stored;
        // The setting as the program holds it; none for the aspect ratio, which the application keeps apart.
        Field field;
    };
    // The stored type is sz, a string, and that is what counts: "15" or "0" is refused just as
    // "abc" or an empty text is. The readers give a double, so that whole numbers, flags and
    // fractions can be compared in one way.
    const Case cases[] = {
        {"med.globalpictureduration", "sz:abc", [](auto& s) { return s.globalPictureDuration; }},
        {"med.globalelementduration", "sz:15", [](auto& s) { return s.globalElementDuration; }},
        {"med.globalfadeinoutduration", "sz:", [](auto& s) { return s.globalFadeInOutDuration; }},
        {"med.displaysafezone", "sz:true", [](auto& s) { return s.displaySafeZone; }},
        {"med.lastfadeinout", "sz:0", [](auto& s) { return s.lastFadeInOut; }},
        {"med.lastkenburns", "sz:1", [](auto& s) { return s.lastKenBurns; }},
        {"med.singlepictureduration", "sz:7.5", [](auto& s) { return s.singlePictureDuration; }},
        {"med.singletransitionduration", "sz:abc", [](auto& s) { return s.singleTransitionDuration; }},
        {"med.lastsashposition", "sz:300", [](auto& s) { return s.lastSashPosition; }},
        {"med.hardwaresupport", "sz:no", [](auto& s) { return s.hardwareSupport; }},
        {"med.aspectratio", "sz:2", nullptr},
        {"med.lastqualitysliderposition", "sz:90", [](auto& s) { return s.lastQualitySliderPosition; }},
        {"med.lastaddmenustate", "sz:0", [](auto& s) { return s.lastAddMenuState; }},
        {"med.lastwindowsize.x", "sz:1e300", [](auto& s) { return s.lastWindowSize.first; }},
        {"med.lastwindowsize.y", "sz:1e300", [](auto& s) { return s.lastWindowSize.second; }},
        {"med.lastwindowposition.x", "sz:20", [](auto& s) { return s.lastWindowPosition.first; }},
        {"med.lastwindowposition.y", "sz:20", [](auto& s) { return s.lastWindowPosition.second; }},
        {"med.windowmaximized", "sz:1", [](auto& s) { return s.windowMaximized; }},
        {"med.lastdriveindex", "sz:2", [](auto& s) { return s.lastDriveIndex; }},
        {"med.autosaveinterval", "sz:7", [](auto& s) { return s.autosaveInterval; }},
        {"med.lastaverageuploadspeed", "sz:12.5", [](auto& s) { return s.lastAverageUploadSpeed; }},
    };
    // A string setting stands before the number settings and another one after them, which shows
    // that the reader gets past all the refused lines.
    std::string settings = "[Software\\Tarvolen\\Tarvolen Lumetta 2013]\nmed.lastdisctitle=sz:Kept\n";
    for (const Case& c : cases)
        settings += std::string(c.name) + "=" + c.stored + "\n";
    settings += "med.lastselectedformat=sz:Kept too\n";
    ::system(("mkdir -p '" + m_settingsFile.substr(0, m_settingsFile.rfind('/')) + "'").c_str());
    testsupport::writeFileText(m_settingsFile, settings);
    StartDialogAnswers answers(wxID_OK);
    // Copied while the program runs, because the checks are made after run(), when the shut-down
    // is over.
    med::RememberedSettings seen;
    std::int32_t aspect = 0;
    afterOpening = [&](med::CSlideshowMovieEditorFrame& frame) {
        seen = med::getMovieEditorApp()->getSettings();
        aspect = med::getMovieEditorApp()->getAspectRatio();
        frame.CallAfter([&frame] { frame.closeFromOutside(); });
    };

    EXPECT_EQ(run(), 0) << errorOutput;
    EXPECT_TRUE(answers.messages.empty()) << answers.messages[0];
    ASSERT_EQ(openings, 1) << "the main window is up";
    // A freshly made object holds the defaults, so the test does not repeat their values.
    const med::RememberedSettings defaults;
    const std::string log = logText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The aspect ratio has no reader and is compared by itself: 2 was stored as text, so a 1
        // shows that it was not used.
        if (c.field)
            EXPECT_EQ(c.field(seen), c.field(defaults));
        else
            EXPECT_EQ(aspect, 1);
        // Each refused setting must be named in the log, so that the user can find the line in the
        // file.
        EXPECT_NE(log.find("the setting " + std::string(c.name) + " is not a number"), std::string::npos);
    }
    EXPECT_EQ(seen.lastDiscTitle, "Kept");
    EXPECT_EQ(seen.lastSelectedFormat, "Kept too");
}

// A settings file of more than a megabyte, one value of it: the start reads the user's other settings, and the Quit
// writes them back, keeping the file as it was beside the new one.
TEST_F(ProgramStart, ASettingsFileWithOneHugeValueKeepsTheOtherSettingsOverAQuit)
{
    // The value of 1100000 characters stands between the others: one setting comes before it and
    // two come after it, so reading must go on behind it.
    const std::string settings = "[Software\\Tarvolen\\Tarvolen Lumetta 2013]\nmed.autosaveinterval=dword:00000007\n"
                                 "med.lastdisctitle=sz:" +
                                 std::string(1100000, 'x') +
                                 "\nmed.lastselectedprofile=sz:My profile\nmed.globalpictureduration=dword:0000000c\n";
    ::system(("mkdir -p '" + m_settingsFile.substr(0, m_settingsFile.rfind('/')) + "'").c_str());
    testsupport::writeFileText(m_settingsFile, settings);
    StartDialogAnswers answers(wxID_OK);
    med::RememberedSettings seen;
    afterOpening = [&](med::CSlideshowMovieEditorFrame& frame) {
        // Taken before the Quit, so it shows what the start read and not what the shut-down wrote.
        seen = med::getMovieEditorApp()->getSettings();
        frame.CallAfter([&frame] {
            // Goes through the menu's Quit, as a user would, where the other tests close the
            // window directly.
            wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
            frame.ProcessWindowEvent(quit);
        });
    };

    EXPECT_EQ(run(), 0) << errorOutput;
    EXPECT_TRUE(answers.messages.empty()) << answers.messages[0];
    EXPECT_EQ(seen.autosaveInterval, 7);
    EXPECT_EQ(seen.lastSelectedProfile, "My profile");
    // The stored dword is hexadecimal: 0000000c is 12.
    EXPECT_EQ(seen.globalPictureDuration, 12);
    EXPECT_EQ(seen.lastDiscTitle, "") << "the one value too long keeps its default";
    const std::string written = testsupport::readFileText(m_settingsFile);
    EXPECT_NE(written.find("med.autosaveinterval=dword:00000007\n"), std::string::npos) << written;
    EXPECT_NE(written.find("med.lastselectedprofile=sz:My profile\n"), std::string::npos) << written;
    EXPECT_NE(written.find("med.globalpictureduration=dword:0000000c\n"), std::string::npos) << written;
    // The huge value must not be written back, so the new file is small.
    EXPECT_LT(written.size(), 10000u);
    // Compared in full, so the long value is still to be found in the kept copy.
    EXPECT_EQ(testsupport::readFileText(m_settingsFile + ".~1~"), settings) << "the file as it was, beside";
    const std::string log = logText();
    EXPECT_NE(log.find("med.lastdisctitle=sz:xxx"), std::string::npos) << "the value left out is named";
    EXPECT_NE(log.find(m_settingsFile + ".~1~"), std::string::npos) << "and where the file was kept";
}

// TIFF pictures dropped on the real program, with the toolkit's own log as the program has it (errors and warnings
// in boxes): the TIFF library's notes go to the program's log, also when the picture is drawn again for the
// credits' backdrop; the one TIFF that cannot be read is named once, in the program's words.
TEST_F(ProgramStart, TiffPicturesShowNoLibraryBoxesAndADamagedOneIsNamedOnce)
{
    // Takes the test's log target out and keeps it. While none is set the toolkit makes its
    // default one when something is logged, and that is the one that shows boxes.
    wxLog* testLog = wxLog::SetActiveTarget(nullptr);
    // No to the question whether to save the changed show at the end.
    StartDialogAnswers answers(wxID_NO);
    const std::string good = m_root + "/scan.tif";
    const std::string damaged = m_root + "/damaged.tif";
    bool walked = false;
    std::vector<std::string> boxes, titles;
    afterOpening = [&](med::CSlideshowMovieEditorFrame& frame) {
        // Done from the event loop, since adding files needs a running program that handles
        // events.
        frame.CallAfter([&] {
            wxImage picture(64, 48);
            picture.SetRGB(wxRect(0, 0, 64, 48), 40, 120, 200);
            EXPECT_TRUE(picture.SaveFile(wxString::FromUTF8(good), wxBITMAP_TYPE_TIFF));
            // A TIFF header whose first directory lies far beyond the file's end.
            testsupport::writeFileText(damaged, std::string("II*\0\xff\xff\xff\x0f", 8) + std::string(200, 'x'));
            wxArrayString files;
            files.Add(wxString::FromUTF8(good));
            files.Add(wxString::FromUTF8(damaged));
            med::CSlideshowTrackListBox* list = frame.getTrackList();
            // A point inside the list in screen coordinates; the event wants it relative to the
            // frame, hence the conversion in the next line.
            const wxPoint inList = list->GetScreenRect().GetPosition() + wxPoint(40, 40);
            wxDropFilesEvent drop = testsupport::dropFilesEvent(files, frame.ScreenToClient(inList));
            frame.GetEventHandler()->ProcessEvent(drop);
            // A limit for the wait: if the files are never done, the loop ends after 40 seconds
            // and the checks after the run fail.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
            // Adding runs on after the drop has returned. It is over when no file is being added,
            // no video item is waiting, the good picture is in the list and the damaged one has
            // had its box.
            const auto settled = [&] {
                return !frame.isAddingFiles() && list->getResolver()->getPendingCount() == 0 &&
                       list->countPictures() == 1 && !answers.messages.empty();
            };
            while (!settled() && std::chrono::steady_clock::now() < until) {
                // This handler blocks the event loop, so events have to be handled here or the
                // adding would not get on. The true keeps a nested call from being an error.
                wxTheApp->Yield(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // The credits wizard draws the picture under the credits as their backdrop.
            for (int i = 0; i < 2; ++i)
                delete frame.getPreviewImage(1.0, nullptr);
            // What the toolkit's log holds shows at the next idle time.
            wxTheApp->ProcessIdle();
            // Copied before the close, because the question whether to save adds a box of its own.
            boxes = answers.messages;
            titles = answers.titles;
            // Shows that the steps above ran to their end; otherwise an early end of the program
            // could look like a success.
            walked = true;
            frame.closeFromOutside();
        });
    };

    EXPECT_EQ(run(), 0) << errorOutput;
    // Puts the test's target back and deletes the one that the program used in the meantime.
    delete wxLog::SetActiveTarget(testLog);
    EXPECT_TRUE(walked);
    // One box for two files: the damaged one is reported once and the good one not at all.
    ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
    EXPECT_EQ(titles[0], "Error during filecheck");
    EXPECT_NE(boxes[0].find("damaged.tif"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find("scan.tif"), std::string::npos) << boxes[0];
    EXPECT_NE(logText().find("TIFF library"), std::string::npos) << "the library's notes are in the log";
}

// Counts the modal boxes GTK runs while it watches, and answers each "go on" (the toolkit's assertion box takes the
// response 1 for it), so that a box comes up as a failure rather than as a program that stands still.
class CModalBoxWatch
{
public:
    // The timer looks every 50 ms. It runs in GTK's main loop, which also turns inside a modal
    // box, so it can answer a box that blocks the code under test.
    CModalBoxWatch() { m_source = g_timeout_add(50, &CModalBoxWatch::look, this); }
    // The timer holds a plain pointer to this object, so it must be gone before the object is.
    ~CModalBoxWatch() { g_source_remove(m_source); }
    int shown = 0;

private:
    static gboolean look(gpointer self)
    {
        using Current = void* (*)();
        using Respond = void (*)(void*, int);
        // Looked up among the libraries already loaded, once for the process, so this file needs
        // neither GTK's headers nor a link to it. If the name is not found, no box is ever
        // counted.
        static const auto current = reinterpret_cast<Current>(::dlsym(RTLD_DEFAULT, "gtk_grab_get_current"));
        static const auto respond = reinterpret_cast<Respond>(::dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
        if (void* box = current ? current() : nullptr) {
            ++static_cast<CModalBoxWatch*>(self)->shown;
            // Closes the box; without an answer, the loop that runs it would keep the program
            // waiting.
            respond(box, 1);
        }
        // Keeps the timer going; the other return value would remove it after the first look.
        return G_SOURCE_CONTINUE;
    }
    guint m_source = 0;
};

// A toolkit assertion in the running program (the clipboard closed while it is not open) goes to the program's log,
// once however often it fails, and the program goes on: no box of the toolkit's comes up.
TEST_F(ProgramStart, AToolkitAssertionIsLoggedAndTheProgramGoesOn)
{
    StartDialogAnswers answers(wxID_OK);
    // -1 cannot come from the watch, so a run in which the steps below never happened fails the
    // check for 0.
    int boxes = -1;
    afterOpening = [&](med::CSlideshowMovieEditorFrame& frame) {
        frame.CallAfter([&] {
            {
                // Lives in a block of its own, so the timer is removed before the window closes.
                CModalBoxWatch watch;
                for (int i = 0; i < 3; ++i)
                    wxTheClipboard->Close();
                // A box would be up while the assertion waits for it: the watch has seen it by then.
                boxes = watch.shown;
            }
            frame.closeFromOutside();
        });
    };

    EXPECT_EQ(run(), 0) << errorOutput;
    EXPECT_EQ(boxes, 0) << "a modal box came up";
    EXPECT_TRUE(answers.messages.empty());
    const std::string log = logText();
    // The assertion failed three times, so a second find after the first would mean that repeats
    // are logged too.
    const std::size_t first = log.find("clipboard not open");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("clipboard not open", first + 1), std::string::npos) << "once: " << log;
}

// An event handler's exception leaves the main loop and takes the error path; the answer decides the report.
class ProgramStartError : public ProgramStart, public testing::WithParamInterface<int>
{
};

TEST_P(ProgramStartError, EventHandlerExceptionIsReportedAndNothingIsSaved)
{
    ::mkdir((m_root + "/XDG_STATE_HOME/Tarvolen").c_str(), 0700);
    ::mkdir((m_root + "/XDG_STATE_HOME/Tarvolen/Tarvolen Lumetta 2013").c_str(), 0700);
    testsupport::writeFileText(m_autosaveFile, "the user's work");
    afterOpening = [](med::CSlideshowMovieEditorFrame& frame) {
        // A command number of the test's own, bound to a handler that throws.
        constexpr int kFailingCommand = 6999;
        frame.Bind(
            wxEVT_MENU, [](wxCommandEvent&) { throw std::runtime_error("the handler failed"); }, kFailingCommand);
        frame.CallAfter([&frame] {
            wxCommandEvent command(wxEVT_MENU, kFailingCommand);
            // HandleWindowEvent gives an exception from the handler to the application's own
            // exception handling, which is the way under test.
            frame.HandleWindowEvent(command);
        });
    };
    // The parameter is the answer to the question whether to send a report: Yes in one instance,
    // No in the other.
    StartDialogAnswers answers(GetParam());

    EXPECT_EQ(run(), 1);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0], "An error occured. Do you want to send an error report to Tarvolen?");
    EXPECT_EQ(answers.titles[0], "An error occured");
    // The exception is logged whatever the answer is, together with its text and the state of the
    // hardware support.
    const std::string log = logText();
    EXPECT_NE(log.find("std::exception"), std::string::npos) << log;
    EXPECT_NE(log.find("the handler failed"), std::string::npos);
    EXPECT_NE(log.find("Hardware Support enabled = true"), std::string::npos);
    // After an exception nothing is saved, and the autosave file stays for the next start to
    // offer.
    EXPECT_FALSE(testsupport::pathExists(m_settingsFile));
    EXPECT_EQ(testsupport::readFileText(m_autosaveFile), "the user's work");
    // With Yes one page is written and opened once; with No there is neither a page nor a launch.
    const int expectedPages = GetParam() == wxID_YES ? 1 : 0;
    EXPECT_EQ(problemPages(), expectedPages);
    EXPECT_EQ(launches, expectedPages);
}

INSTANTIATE_TEST_SUITE_P(Answers, ProgramStartError, testing::Values(wxID_YES, wxID_NO));

} // namespace
