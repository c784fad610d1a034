// The window's project file commands over real files: the opening step, Load, Save, Save as and the
// autosave, with the questions and boxes they show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/core/language/app_log.h"
#include "app/production/music/music_manager.h"
#include "app/production/new_project_wizard.h"
#include "app/production/status/kestrel_status_frame.h"
#include "app/production/status/status_frame.h"
#include "app/project/files/project_file_store.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/project_file_test_program.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/thread/reading_threads.h"
#include "graphics/document/skin_manager.h"
#include "render/enginelink/kestrel_handler.h"
#include "tests/support/bytes_read.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_read.h"
#include "tests/support/held_share_guard.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

using namespace med;

namespace {

// The project's write as the window hands it, held once it is under way until let go, hearing meanwhile whether to
// stop: the window's part of a long write, seen at leisure.
class CHeldProjectWrite : public peru::CObject, public virtual IProjectWriteSource
{
public:
    CHeldProjectWrite()
    {
        peru::createSignal(m_begun);
        peru::createSignal(m_release);
    }
    bool write(IXmlBytesOut& out, std::uint64_t maxBytes, const std::function<bool(double)>& progress) override
    {
        bool held = false;
        return m_inner->write(out, maxBytes, [&](double done) {
            // Held once the write has told it is under way: its first reports may still say nothing is done.
            if (!held && done > 0) {
                held = true;
                const bool goOn = progress(done);
                m_begun->set();
                if (!goOn)
                    return false;
                while (!m_release->wait(5))
                    if (!progress(done))
                        return false;
            }
            return progress(done);
        });
    }
    bool hasBegun() { return m_begun->isSet(); }
    void release() { m_release->set(); }

    peru::P<IProjectWriteSource> m_inner;

private:
    peru::P<peru::ISignal> m_begun;
    peru::P<peru::ISignal> m_release;
};

// The project's write held before it begins, asking nobody, as a write to a hung network share is held in the kernel.
class CStuckProjectWrite : public peru::CObject, public virtual IProjectWriteSource
{
public:
    CStuckProjectWrite(peru::P<IProjectWriteSource> inner, std::function<void()> hold)
        : m_inner(std::move(inner)), m_hold(std::move(hold))
    {}
    bool write(IXmlBytesOut& out, std::uint64_t maxBytes, const std::function<bool(double)>& progress) override
    {
        m_hold();
        return m_inner->write(out, maxBytes, progress);
    }

private:
    peru::P<IProjectWriteSource> m_inner;
    std::function<void()> m_hold;
};

class CommandsFrameUnderTest : public CSlideshowEditorFrame
{
public:
    // The next write of the project is held by hold before it writes anything.
    void holdNextWriteWith(std::function<void()> hold) { m_stuck = std::move(hold); }
    std::function<void()> m_stuck;
    // The next write of the project, Save's or the autosave's, holds once under way.
    peru::P<CHeldProjectWrite> holdNextWrite()
    {
        m_held = peru::adoptPtr(new CHeldProjectWrite);
        return m_held;
    }
    peru::P<IProjectWriteSource> takeProjectWriteSource() override
    {
        ++sourcesTaken;
        peru::P<IProjectWriteSource> source = CSlideshowEditorFrame::takeProjectWriteSource();
        if (m_stuck)
            return peru::adoptPtr(new CStuckProjectWrite(source, std::exchange(m_stuck, {})));
        if (!m_held)
            return source;
        m_held->m_inner = source;
        return std::move(m_held);
    }
    peru::P<CHeldProjectWrite> m_held;
    // The writes handed the show once it was copied.
    int sourcesTaken = 0;
    // Copied in the fewest items at a time, so that the window's events run between many slices whatever the speed.
    bool shortSlices = false;
    // Called before each slice of the show's copy: the user's edits between them.
    std::function<void()> betweenSlices;
    std::chrono::steady_clock::duration projectTakingSlice() const override
    {
        if (betweenSlices)
            betweenSlices();
        return shortSlices ? std::chrono::steady_clock::duration::zero() : CSlideshowEditorFrame::projectTakingSlice();
    }

    // A new project here asks no "Add files" question; the slideshow frame test answers it.
    void promptAddFiles() override {}
    CommandsFrameUnderTest() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }
    void addPicture(const wxString& path)
    {
        projecttest::addPictureItem(*getTrackList(), wxFileName(path), 5, -1);
        projecttest::layOut(*getTrackList(), nullptr, 5, 1);
        markModified();
    }
    // As while a load or save waits for its worker.
    void holdProjectFiles(bool hold)
    {
        if (hold)
            beginProjectFileWork();
        else
            endProjectFileWork();
    }
    void exitMainLoop() override { ++loopEnds; }
    int loopEnds = 0;
    // Every title the window showed, in order.
    void updateTitle() override
    {
        CSlideshowEditorFrame::updateTitle();
        titles.push_back(GetTitle());
    }
    std::vector<wxString> titles;
};

std::string commandsRead(const wxString& path)
{
    std::ifstream in(path.utf8_string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void commandsWrite(const wxString& path, const wxString& text)
{
    std::ofstream(path.utf8_string()) << text.utf8_string();
}

class ProjectFileCommands : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(project_file_test::prepareProgram()); }
    static void TearDownTestSuite() { project_file_test::releaseProgram(); }

    void SetUp() override
    {
        m_folder = wxFileName::CreateTempFileName("projectcommands");
        wxRemoveFile(m_folder);
        wxFileName::Mkdir(m_folder);
        m_autosave = getMovieEditorApp()->getAutosaveFile().GetFullPath();
        wxFileName::Mkdir(wxFileName(m_autosave).GetPath(), 0700, wxPATH_MKDIR_FULL);
        wxRemoveFile(m_autosave);
        m_frame = main_window_test::openWindow<CommandsFrameUnderTest>();
    }
    void TearDown() override
    {
        main_window_test::closeWindow(m_frame);
        wxRemoveFile(m_autosave);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
    }

    wxString picture(const char* name)
    {
        const wxString path = m_folder + "/" + name;
        wxImage image(8, 8);
        EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
        return path;
    }
    // A changed project of three pictures opened from "good.sedprj", and beside it "held.sedprj", whose music's read
    // the engine holds as a hung network share holds it.
    void openBesideAProjectWhoseMusicIsHeld(testsupport::CHeldRead& held, wxString& good, wxString& unending);
    // The held read let go, and its thread's end waited for.
    static void letTheHeldMusicGo(testsupport::CHeldRead& held);
    // The text of a project with two pictures, as the window saves it; the window is left empty.
    wxString savedProjectText()
    {
        m_frame->addPicture(picture("a.png"));
        m_frame->addPicture(picture("b.png"));
        wxString text;
        m_frame->saveState(text, true);
        m_frame->newProject();
        return text;
    }
    void command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_frame->ProcessWindowEvent(event);
    }
    void autosaveTick()
    {
        wxTimer timer(m_frame, CSlideshowMovieEditorFrame::kAutosaveTimerId);
        wxTimerEvent event(timer);
        m_frame->ProcessWindowEvent(event);
        // The autosave is written on a thread of its own, which tells the window its end.
        for (int wait = 0; wait < 2000 && m_frame->isAutosaveWriting(); ++wait) {
            wxMilliSleep(5);
            wxTheApp->Yield(true);
        }
        EXPECT_FALSE(m_frame->isAutosaveWriting());
    }
    int pictures() { return m_frame->getTrackList()->countPictures(); }
    // The keys typed go to the window, which hands them to the progress of its work.
    void keysToTheWindow()
    {
        ASSERT_TRUE(testsupport::keyboardTo(*m_frame));
        // Without a window manager the keys go where the pointer is: over the window, away from the progress.
        if (!testsupport::windowManagerRuns()) {
            wxUIActionSimulator().MouseMove(m_frame->GetScreenRect().GetPosition() + wxPoint(12, 12));
            ASSERT_TRUE(testsupport::yieldAndPumpUntil([this] { return m_frame->IsActive(); }));
        }
    }
    // A project of count pictures of one file, written as big.sedprj.
    wxString manyPicturesProject(int count)
    {
        wxString text = "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                        "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks>";
        const wxString entry = "<picture filename=\"file://" + picture("many.png") + "\" duration=\"4\"/>";
        for (int i = 0; i < count; ++i)
            text += entry;
        text += "</tracks></movieeditor>";
        const wxString big = m_folder + "/big.sedprj";
        commandsWrite(big, text);
        return big;
    }

    wxString m_folder;
    wxString m_autosave;
    CommandsFrameUnderTest* m_frame = nullptr;
};

using Seen = std::vector<std::string>;

TEST_F(ProjectFileCommands, OpeningStepOffersAYoungAutosaveAndOpensOnlyExactProjectNames)
{
    const wxString text = savedProjectText();
    const wxDateTime now = wxDateTime::Now();
    auto autosaveAged = [&](int minutes) {
        commandsWrite(m_autosave, text);
        const wxDateTime when = now - wxTimeSpan::Minutes(minutes);
        wxFileName(m_autosave).SetTimes(&when, &when, nullptr);
    };

    // Six hours old: neither offered nor deleted; the wizard, cancelled, still lets the program run.
    autosaveAged(6 * 60);
    {
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        EXPECT_TRUE(m_frame->openInitialProject(true, 0, wxString()));
        EXPECT_EQ(answers.seen, (Seen{"wizard"}));
    }
    EXPECT_TRUE(wxFileExists(m_autosave));
    EXPECT_EQ(pictures(), 0);

    // No deletes it; then the wizard.
    autosaveAged(5 * 60 + 59);
    {
        main_window_test::DialogAnswers answers({wxID_NO, wxID_CANCEL});
        EXPECT_TRUE(m_frame->openInitialProject(true, 0, wxString()));
        EXPECT_EQ(answers.seen, (Seen{"box: Found an autosave file", "wizard"}));
    }
    EXPECT_FALSE(wxFileExists(m_autosave));

    // Yes restores it as unsaved work: no project file, marked as changed.
    autosaveAged(5 * 60 + 59);
    {
        main_window_test::DialogAnswers answers({wxID_YES});
        EXPECT_TRUE(m_frame->openInitialProject(true, 0, wxString()));
        EXPECT_EQ(answers.seen, (Seen{"box: Found an autosave file"}));
    }
    EXPECT_EQ(pictures(), 2);
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_TRUE(m_frame->GetTitle().EndsWith("*"));
    EXPECT_FALSE(m_frame->getProjectFile().IsOk());
    // Save then asks where, and never writes the autosave file.
    const std::string before = commandsRead(m_autosave);
    {
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        command(CSlideshowMovieEditorFrame::kSaveProjectId);
        EXPECT_EQ(answers.seen, (Seen{"file"}));
    }
    EXPECT_EQ(commandsRead(m_autosave), before);
    wxRemoveFile(m_autosave);

    // A project named at start-up opens when its extension is written exactly so.
    const wxString project = m_folder + "/show.sedprj";
    commandsWrite(project, text);
    m_frame->newProject();
    {
        main_window_test::DialogAnswers answers;
        EXPECT_TRUE(m_frame->openInitialProject(true, 0, project));
        EXPECT_EQ(answers.seen, Seen{});
    }
    EXPECT_EQ(pictures(), 2);
    EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), project);
    EXPECT_FALSE(m_frame->isModified());

    const wxString capitals = m_folder + "/show.SEDPRJ";
    commandsWrite(capitals, text);
    m_frame->newProject();
    {
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        EXPECT_TRUE(m_frame->openInitialProject(true, 0, capitals));
        EXPECT_EQ(answers.seen, (Seen{"wizard"}));
    }
    EXPECT_EQ(pictures(), 0);
    m_frame->addPicture(picture("c.png"));
    {
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        EXPECT_FALSE(m_frame->openInitialProject(false, 1, wxString())) << "a cancelled New keeps the project";
    }
    EXPECT_EQ(pictures(), 1);
    {
        main_window_test::DialogAnswers answers({wxID_OK});
        EXPECT_TRUE(m_frame->openInitialProject(false, 1, wxString()));
        EXPECT_EQ(answers.seen, (Seen{"wizard"}));
    }
    EXPECT_EQ(pictures(), 0) << "the wizard's new project replaces the current one";
    EXPECT_FALSE(m_frame->isModified());
}

TEST_F(ProjectFileCommands, SaveWritesTheProjectFileAndAsksAgainOnceItIsGone)
{
    const wxString project = m_folder + "/show.sedprj";
    commandsWrite(project, savedProjectText());
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(project), true));
    m_frame->addPicture(picture("c.png"));
    {
        main_window_test::DialogAnswers answers;
        command(CSlideshowMovieEditorFrame::kSaveProjectId);
        EXPECT_EQ(answers.seen, Seen{});
    }
    EXPECT_FALSE(m_frame->isModified());
    EXPECT_NE(commandsRead(project).find("c.png"), std::string::npos);

    wxRemoveFile(project);
    m_frame->addPicture(picture("d.png"));
    {
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        command(CSlideshowMovieEditorFrame::kSaveProjectId);
        EXPECT_EQ(answers.seen, (Seen{"file"}));
    }
    EXPECT_FALSE(wxFileExists(project));
    EXPECT_TRUE(m_frame->isModified());
}

// Save replaces the project and removes what its own cut-short writes left, and nothing else beside it, however
// much a user's file looks like a temporary one.
TEST_F(ProjectFileCommands, SaveKeepsEveryOtherFileBesideTheProject)
{
    const wxString project = m_folder + "/show.sedprj";
    commandsWrite(project, savedProjectText());
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(project), true));
    const char* const neighbours[] = {"show.sedprj.backup", "show.sedprj.2023v1", "show.sedprj.Ab12Cd",
                                      "show.sedprj~",       ".show.sedprj.swp",   "show.sedprj.XXXXXX"};
    for (const char* name : neighbours)
        commandsWrite(m_folder + "/" + name, name);
    std::string leftOver = projectTemporaryPattern(project.utf8_string(), ::getpid());
    const int fd = ::mkstemp(leftOver.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    for (int save = 0; save < 3; ++save) {
        m_frame->addPicture(picture(wxString::Format("%d.png", save).utf8_str()));
        main_window_test::DialogAnswers answers;
        command(CSlideshowMovieEditorFrame::kSaveProjectId);
        EXPECT_EQ(answers.seen, Seen{});
        EXPECT_FALSE(m_frame->isModified());
    }
    EXPECT_NE(commandsRead(project).find("2.png"), std::string::npos);
    for (const char* name : neighbours)
        EXPECT_EQ(commandsRead(m_folder + "/" + name), name) << name;
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(leftOver))) << "the program's own left-over goes";
}

// A project above the size the program reads is refused before any of it is read (a sparse file of 64 GiB
// would take that much memory), with the load error box; projects with one long comment or attribute load.
TEST_F(ProjectFileCommands, ProjectsAboveTheSizeLimitAreRefusedAndLongTokensLoad)
{
    const wxString good = m_folder + "/good.sedprj";
    const wxString text = savedProjectText();
    commandsWrite(good, text);
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));

    const wxString huge = m_folder + "/huge.sedprj";
    for (const std::uint64_t size : {kMaxProjectFileBytes + 1, std::uint64_t(64) << 30}) {
        std::ofstream(huge.utf8_string()).close();
        ASSERT_EQ(::truncate(huge.utf8_str(), off_t(size)), 0);
        std::string message;
        {
            main_window_test::DialogAnswers answers({wxID_OK});
            answers.onBox = [&message](const wxString& shown) { message = shown.utf8_string(); };
            EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(huge), true));
            EXPECT_EQ(answers.seen, (Seen{"box: Error"}));
        }
        EXPECT_EQ(message.rfind("The project \"" + huge.utf8_string() + "\" could not be loaded:", 0), 0u) << message;
        EXPECT_NE(message.find("larger than 128 MB"), std::string::npos) << message;
        EXPECT_EQ(pictures(), 2);
        EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), good);
    }

    const std::string body = text.utf8_string();
    const std::size_t tracks = body.find("<tracks");
    ASSERT_NE(tracks, std::string::npos);
    const std::string token(8u << 20, 'a');
    const std::string longOnes[] = {body.substr(0, tracks) + "<!--" + token + "-->" + body.substr(tracks),
                                    body.substr(0, tracks) + "<note text=\"" + token + "\"/>" + body.substr(tracks)};
    for (const std::string& longOne : longOnes) {
        const wxString file = m_folder + "/long.sedprj";
        commandsWrite(file, wxString::FromUTF8(longOne));
        main_window_test::DialogAnswers answers;
        EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(file), true));
        EXPECT_EQ(answers.seen, Seen{});
        EXPECT_EQ(pictures(), 2);
        EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));
    }
}

// Answers message boxes with OK and keeps their texts.
class CBoxTexts : public wxModalDialogHook
{
public:
    CBoxTexts() { Register(); }
    ~CBoxTexts() override { Unregister(); }
    std::vector<std::string> texts;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        texts.push_back(box ? box->GetMessage().utf8_string() : std::string("other"));
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// The program's log as lines, its errors marked.
class CCommandsLog : public peru::CObject, public wxutil::ILogManager
{
public:
    void logMessage(const wxString&, const wxString& text) override { lines.push_back(text.utf8_string()); }
    void logException(const wxString&, const wxString& text) override
    {
        lines.push_back("error: " + text.utf8_string());
    }
    void logDetail(const wxString&, const wxString&) override {}
    void logFile(const wxString&, const wxFileName&) override {}
    wxString getLogFilePath() override { return wxString(); }

    std::vector<std::string> lines;
};

// Takes the program's log while it lives; the log the program had comes back after.
class CCapturedLog
{
public:
    CCapturedLog() : m_previous(getMovieEditorApp()->getLogManager())
    {
        getMovieEditorApp()->setLogManager(peru::P<wxutil::ILogManager>(m_log.get()));
    }
    ~CCapturedLog() { getMovieEditorApp()->setLogManager(m_previous); }
    bool holds(const std::string& line) const
    {
        return std::find(m_log->lines.begin(), m_log->lines.end(), line) != m_log->lines.end();
    }

private:
    const peru::P<CCommandsLog> m_log = peru::adoptPtr(new CCommandsLog);
    const peru::P<wxutil::ILogManager> m_previous;
};

// A save that fails says why, in the system's words, keeps the old file whole and the changes unsaved: a folder in
// the way of the file, and a write the disk cuts short (a file-size limit, which binds the superuser too, as a full
// disk does).
TEST_F(ProjectFileCommands, AFailedSaveSaysWhy)
{
    const wxString taken = m_folder + "/taken.sedprj";
    ASSERT_TRUE(wxFileName::Mkdir(taken));
    commandsWrite(taken + "/inside", "x");
    const wxString project = m_folder + "/show.sedprj";
    const std::string old = "<movieeditor>the old project</movieeditor>";
    commandsWrite(project, wxString::FromUTF8(old));
    m_frame->addPicture(picture("a.png"));
    const struct
    {
        const char* name;
        const wxString& file;
        bool cutShort;
        int error;
    } cases[] = {{"a folder in the way", taken, false, EISDIR}, {"a write cut short", project, true, EFBIG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CCapturedLog log;
        CBoxTexts boxes;
        {
            std::optional<testsupport::CFileSizeLimit> limit;
            if (c.cutShort) {
                limit.emplace(512);
                ASSERT_TRUE(limit->isHeld());
            }
            EXPECT_FALSE(m_frame->saveProjectFile(wxFileName(c.file)));
        }
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0].rfind("The project could not be saved to \"" + c.file.utf8_string() + "\".", 0), 0u)
            << boxes.texts[0];
        EXPECT_NE(boxes.texts[0].find(std::strerror(c.error)), std::string::npos) << boxes.texts[0];
        EXPECT_TRUE(log.holds(std::string("error: saving the project failed: ") +
                              (c.cutShort ? "write: " : "rename: ") + std::strerror(c.error)));
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(wxDirExists(taken));
        EXPECT_EQ(commandsRead(project), old);
        wxArrayString beside;
        EXPECT_EQ(wxDir::GetAllFiles(m_folder, &beside, "*.sedprj*", wxDIR_FILES | wxDIR_HIDDEN), 1u)
            << "nothing beside the old project";
    }
}

// An autosave the disk cuts short keeps the last autosave whole and says why in the log; the change stays waiting
// for the next turn, which writes it.
TEST_F(ProjectFileCommands, AnAutosaveCutShortKeepsTheLastOneAndTheNextTurnWritesIt)
{
    m_frame->addPicture(picture("a.png"));
    autosaveTick();
    const std::string last = commandsRead(m_autosave);
    ASSERT_NE(last.find("a.png"), std::string::npos);
    m_frame->addPicture(picture("b.png"));
    const CCapturedLog log;
    {
        testsupport::CFileSizeLimit limit(last.size() / 2);
        ASSERT_TRUE(limit.isHeld());
        autosaveTick();
    }
    EXPECT_EQ(commandsRead(m_autosave), last);
    EXPECT_TRUE(log.holds(std::string("error: autosave failed: write: ") + std::strerror(EFBIG)));
    EXPECT_TRUE(m_frame->isModifiedSinceAutosave());
    EXPECT_TRUE(m_frame->IsEnabled());
    wxArrayString beside;
    EXPECT_EQ(wxDir::GetAllFiles(wxFileName(m_autosave).GetPath(), &beside, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN),
              1u)
        << "nothing beside the autosave";
    autosaveTick();
    EXPECT_NE(commandsRead(m_autosave).find("b.png"), std::string::npos) << "the next turn writes the change";
    EXPECT_FALSE(m_frame->isModifiedSinceAutosave());
}

// A project opened through a symbolic link is saved through it: the file the link leads to gets the new project and
// keeps its permissions, and the link stays a link. A link that cannot be followed is said in the save's message,
// and nothing is written; Save of a project whose link leads nowhere says so before it asks where to save.
TEST_F(ProjectFileCommands, SaveWritesThroughALinkToTheProjectItLeadsTo)
{
    ASSERT_TRUE(wxFileName::Mkdir(m_folder + "/real"));
    const wxString real = m_folder + "/real/target.sedprj";
    commandsWrite(real, savedProjectText());
    ASSERT_EQ(::chmod(real.utf8_str(), 0640), 0);
    const wxString link = m_folder + "/show.sedprj";
    ASSERT_EQ(::symlink("real/target.sedprj", link.utf8_str()), 0);
    const auto isLink = [](const wxString& path) {
        struct stat info
        {
        };
        return ::lstat(path.utf8_str(), &info) == 0 && S_ISLNK(info.st_mode);
    };
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(link), true));
    m_frame->addPicture(picture("c.png"));
    {
        main_window_test::DialogAnswers answers;
        command(CSlideshowMovieEditorFrame::kSaveProjectId);
        EXPECT_EQ(answers.seen, Seen{});
    }
    EXPECT_FALSE(m_frame->isModified());
    EXPECT_TRUE(isLink(link));
    EXPECT_NE(commandsRead(real).find("c.png"), std::string::npos) << "the project the link leads to is saved";
    struct stat info
    {
    };
    ASSERT_EQ(::stat(real.utf8_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), link);

    struct Broken
    {
        const char* to;
        const char* said;
    };
    for (const Broken& broken : {Broken{"gone/target.sedprj", "which cannot be reached"},
                                 Broken{"show.sedprj", "is a symbolic link that cannot be followed"}}) {
        SCOPED_TRACE(broken.to);
        ASSERT_EQ(::unlink(link.utf8_str()), 0);
        ASSERT_EQ(::symlink(broken.to, link.utf8_str()), 0);
        m_frame->addPicture(picture("d.png"));
        CBoxTexts boxes;
        EXPECT_FALSE(m_frame->saveProjectFile(wxFileName(link)));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0].rfind("The project could not be saved to \"" + link.utf8_string() + "\".", 0), 0u)
            << boxes.texts[0];
        EXPECT_NE(boxes.texts[0].find(broken.said), std::string::npos) << boxes.texts[0];
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(isLink(link));
    }

    // File > Save of the project whose link now leads nowhere says why, as Save as does, before it asks where.
    for (const Broken& broken : {Broken{"gone/target.sedprj", "which cannot be reached"},
                                 Broken{"show.sedprj", "is a symbolic link that cannot be followed"},
                                 Broken{"real/gone.sedprj", "which does not exist"}}) {
        SCOPED_TRACE(broken.to);
        ASSERT_EQ(::unlink(link.utf8_str()), 0);
        ASSERT_EQ(::symlink(broken.to, link.utf8_str()), 0);
        // Cancel to everything: the chooser saves nothing, whatever comes before it.
        main_window_test::DialogAnswers answers;
        std::vector<std::string> said;
        answers.onBox = [&](const wxString& text) { said.push_back(text.utf8_string()); };
        command(CSlideshowMovieEditorFrame::kSaveProjectId);
        ASSERT_EQ(answers.seen.size(), 2u);
        EXPECT_EQ(answers.seen[1], "file") << "then the Save chooser";
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind("The project could not be saved to \"" + link.utf8_string() + "\".", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(broken.said), std::string::npos) << said[0];
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(isLink(link));
    }
}

TEST_F(ProjectFileCommands, FilesThatDoNotReadShowOneErrorBoxAndLeaveTheWindowUsable)
{
    struct
    {
        const char* name;
        std::string text;
        int pictures;
    } cases[] = {
        {"not well-formed", "<movieeditor version=\"2\" slideshow=\"true\"><title", 0},
        {"unknown element",
         "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/><display-system "
         "norm=\"pal\" aspect-ratio=\"16:9\"/><tracks><hologram/></tracks></movieeditor>",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString project = m_folder + "/broken.sedprj";
        commandsWrite(project, wxString::FromUTF8(c.text));
        main_window_test::DialogAnswers answers({wxID_OK});
        EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(project), true));
        EXPECT_EQ(answers.seen, (Seen{"box: Error"}));
        EXPECT_EQ(pictures(), c.pictures);
        EXPECT_TRUE(m_frame->IsEnabled());
        EXPECT_FALSE(m_frame->getProjectFile().IsOk());
    }
}

// Files made to break the reader: each ends in the error box naming the file, and the window keeps the
// project it had, unchanged and still tied to its file.
TEST_F(ProjectFileCommands, CraftedFilesShowTheErrorBoxAndKeepTheProjectTheWindowHad)
{
    const wxString good = m_folder + "/good.sedprj";
    commandsWrite(good, savedProjectText());
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));
    ASSERT_EQ(pictures(), 2);
    const std::string header = "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                               "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/>";
    const std::string picturePath = picture("c.png").utf8_string();
    const std::string tracks = "<tracks><picture filename=\"file://" + picturePath + "\" duration=\"4\"/></tracks>";
    const auto deep = [](const char* name) {
        std::string text;
        for (int i = 0; i < 100000; ++i)
            text += std::string("<") + name + ">";
        for (int i = 0; i < 100000; ++i)
            text += std::string("</") + name + ">";
        return text;
    };
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"an element type the program cannot make",
         header + tracks +
             "<subtitles><subtitle fromposition=\"0\" duration=\"2\"><documentdata>"
             "<text type-name=\"nosuch\"/></documentdata></subtitle></subtitles></movieeditor>"},
        {"credits nested 100000 deep", header + "<tracks>" + deep("credits") + "</tracks></movieeditor>"},
        {"document data nested 100000 deep", header + tracks +
                                                 "<subtitles><subtitle fromposition=\"0\" duration=\"2\">" +
                                                 deep("documentdata") + "</subtitle></subtitles></movieeditor>"},
        {"an unknown track element",
         header + "<tracks><picture filename=\"file://" + picturePath + "\"/><hologram/></tracks></movieeditor>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString crafted = m_folder + "/crafted.sedprj";
        commandsWrite(crafted, wxString::FromUTF8(c.text));
        std::string message;
        {
            main_window_test::DialogAnswers answers({wxID_OK});
            answers.onBox = [&message](const wxString& text) { message = text.utf8_string(); };
            EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(crafted), true));
            EXPECT_EQ(answers.seen, (Seen{"box: Error"}));
        }
        EXPECT_NE(message.find(crafted.utf8_string()), std::string::npos) << message;
        EXPECT_EQ(message.find("saving"), std::string::npos) << message;
        EXPECT_EQ(pictures(), 2);
        EXPECT_TRUE(m_frame->IsEnabled());
        EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), good);
        EXPECT_FALSE(m_frame->isModified());
        EXPECT_FALSE(m_frame->isProjectFileBusy());
    }
}

// The progress the status frames show, as their taskbar button gets it; a hook may act on each step.
std::vector<std::pair<std::uint64_t, std::uint64_t>> g_commandsProgress;
std::function<void(std::uint64_t, std::uint64_t)> g_commandsProgressHook;

class CommandsTaskbarList : public peru::win32::CTaskbarList
{
public:
    using CTaskbarList::CTaskbarList;
    void setProgress(std::uint64_t completed, std::uint64_t total) override
    {
        g_commandsProgress.emplace_back(completed, total);
        if (g_commandsProgressHook)
            g_commandsProgressHook(completed, total);
    }
};

peru::P<peru::win32::CTaskbarList> createCommandsTaskbarList(void* window)
{
    peru::P<peru::win32::CTaskbarList> list;
    peru::createInto<CommandsTaskbarList>(list, window);
    return list;
}

// Whether a load's or a save's progress is on the screen.
bool commandsProgressOnScreen()
{
    return std::any_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), [](wxWindow* window) {
        return dynamic_cast<CKestrelStatusFrame*>(window) && window->IsShownOnScreen();
    });
}

// Presses Abort on the status frame on the screen, as the user does.
void commandsPressAbort()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* status = dynamic_cast<CKestrelStatusFrame*>(window); status && status->IsShown())
            if (auto* abort = wxDynamicCast(status->FindWindow(XRCID("AbortButton")), wxButton)) {
                wxCommandEvent click(wxEVT_BUTTON, abort->GetId());
                click.SetEventObject(abort);
                abort->GetEventHandler()->ProcessEvent(click);
            }
}

// Keys typed into the window while its work runs, as the user types them: the first ones, and those that follow some
// turns later (none for most). Those the progress's Abort answers end the work as a click on it does; Escape does
// nothing there; Ctrl+Q is the window's Quit, which stops the work and then asks about the changed project.
struct TypedKeys
{
    const char* name;
    std::vector<std::pair<int, int>> first, then;
    bool quits = false;
};

const std::vector<TypedKeys>& keysThatEndTheWork()
{
    static const std::vector<TypedKeys> keys = {
        {"Return", {{WXK_RETURN, wxMOD_NONE}}, {}},
        {"keypad Enter", {{WXK_NUMPAD_ENTER, wxMOD_NONE}}, {}},
        {"space", {{' ', wxMOD_NONE}}, {}},
        {"Tab then Return", {{WXK_TAB, wxMOD_NONE}, {WXK_RETURN, wxMOD_NONE}}, {}},
        {"Escape, Return later", {{WXK_ESCAPE, wxMOD_NONE}}, {{WXK_RETURN, wxMOD_NONE}}},
        {"Ctrl+Z then Ctrl+Q", {{'z', wxMOD_CONTROL}, {'q', wxMOD_CONTROL}}, {}, true},
    };
    return keys;
}

const TypedKeys& ctrlQ()
{
    return keysThatEndTheWork().back();
}

void typeKeys(const std::vector<std::pair<int, int>>& keys)
{
    wxUIActionSimulator user;
    for (const auto& [code, modifiers] : keys)
        user.Char(code, modifiers);
}

// Counts the key presses and releases the window and the progresses hear while it exists.
class CommandsKeyWatch : public wxEventFilter
{
public:
    explicit CommandsKeyWatch(wxWindow& window) : m_window(window) { wxEvtHandler::AddFilter(this); }
    ~CommandsKeyWatch() override { wxEvtHandler::RemoveFilter(this); }
    CommandsKeyWatch(const CommandsKeyWatch&) = delete;
    CommandsKeyWatch& operator=(const CommandsKeyWatch&) = delete;
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        auto* target = dynamic_cast<wxWindow*>(event.GetEventObject());
        if ((type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP) && target) {
            const wxWindow* top = wxGetTopLevelParent(target);
            const bool progress = dynamic_cast<const CKestrelStatusFrame*>(top) != nullptr;
            if (progress || top == &m_window)
                m_heard.push_back({type, static_cast<wxKeyEvent&>(event).GetKeyCode(), progress});
        }
        return Event_Skip;
    }
    int heard(wxEventType type, int key, bool byProgress) const
    {
        return static_cast<int>(std::count_if(m_heard.begin(), m_heard.end(), [&](const Heard& heard) {
            return heard.type == type && heard.key == key && heard.progress == byProgress;
        }));
    }

private:
    struct Heard
    {
        wxEventType type;
        int key;
        bool progress;
    };
    wxWindow& m_window;
    std::vector<Heard> m_heard;
};

// A long load shows how many of its items are in, and Abort in the middle of it gives the window back the project
// it had, as it was, without a box.
TEST_F(ProjectFileCommands, ALongLoadShowsItsItemsAndAbortKeepsTheProjectTheWindowHad)
{
    const wxString good = m_folder + "/good.sedprj";
    commandsWrite(good, savedProjectText());
    const int count = 3000;
    const wxString big = manyPicturesProject(count);
    // The records: the display system, then every picture.
    const std::uint64_t records = count + 1;
    med::setTaskbarListCreator(&createCommandsTaskbarList);
    const auto itemSteps = [records] {
        std::vector<std::uint64_t> done;
        for (const auto& [completed, total] : g_commandsProgress)
            if (total == records)
                done.push_back(completed);
        return done;
    };

    g_commandsProgress.clear();
    {
        main_window_test::DialogAnswers answers;
        EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(big), true));
        EXPECT_TRUE(answers.seen.empty());
    }
    EXPECT_EQ(pictures(), count);
    const std::vector<std::uint64_t> steps = itemSteps();
    ASSERT_GE(steps.size(), 3u) << "the items' progress shows as they go in";
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(steps.back(), records);

    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));
    ASSERT_EQ(pictures(), 2);
    g_commandsProgress.clear();
    g_commandsProgressHook = [records](std::uint64_t, std::uint64_t total) {
        if (total == records)
            commandsPressAbort();
    };
    {
        main_window_test::DialogAnswers answers;
        EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(big), true));
        EXPECT_TRUE(answers.seen.empty()) << answers.seen.front();
    }
    g_commandsProgressHook = nullptr;
    med::setTaskbarListCreator(nullptr);
    EXPECT_LT(itemSteps().back(), records) << "stopped at the first step after Abort";
    EXPECT_EQ(pictures(), 2);
    EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), good);
    EXPECT_FALSE(m_frame->isModified());
    EXPECT_FALSE(m_frame->isProjectFileBusy());
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_TRUE(m_frame->getTrackList()->getResolver()->isPaused())
        << "the load leaves the thumbnails as it found them: held by the test's window";
}

// A project named at start-up opens with the progress and the Abort of File > Load: Abort leaves the new empty
// project and the program going on.
TEST_F(ProjectFileCommands, TheOpeningStepShowsTheLoadsProgressAndAbort)
{
    const int count = 3000;
    const wxString big = manyPicturesProject(count);
    const std::uint64_t records = count + 1;
    med::setTaskbarListCreator(&createCommandsTaskbarList);
    g_commandsProgress.clear();
    {
        main_window_test::DialogAnswers answers;
        EXPECT_TRUE(m_frame->openInitialProject(true, 0, big));
        EXPECT_EQ(answers.seen, Seen{});
    }
    EXPECT_EQ(pictures(), count);
    EXPECT_EQ(std::count_if(g_commandsProgress.begin(), g_commandsProgress.end(),
                            [records](const auto& step) { return step.second == records; }) >= 3,
              true)
        << "the items' progress shows as they go in";

    // Stopped while the items go in, and once they are laid out (the bar's third step after the rows).
    for (const std::uint64_t stopAt : {records, std::uint64_t(3)}) {
        SCOPED_TRACE(stopAt);
        m_frame->newProject();
        bool pressed = false;
        g_commandsProgressHook = [stopAt, &pressed](std::uint64_t done, std::uint64_t total) {
            if (total == stopAt && (total != 3 || done == 2) && !pressed) {
                pressed = true;
                commandsPressAbort();
            }
        };
        {
            main_window_test::DialogAnswers answers;
            EXPECT_TRUE(m_frame->openInitialProject(true, 0, big)) << "the program goes on";
            EXPECT_EQ(answers.seen, Seen{});
        }
        g_commandsProgressHook = nullptr;
        EXPECT_TRUE(pressed);
        EXPECT_EQ(pictures(), 0);
        EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
        EXPECT_FALSE(m_frame->getProjectFile().IsOk());
        EXPECT_FALSE(m_frame->isProjectFileBusy());
        EXPECT_TRUE(m_frame->IsEnabled());
    }
    med::setTaskbarListCreator(nullptr);
}

// The layout that follows a load is worked out while the window goes on with its events, the progress up: an event
// posted while the layout is under way is handled before the rows take their places. The show comes out as a layout
// on the window's thread lays it out, with what such an event changed in it (as a picture's size that comes in).
TEST_F(ProjectFileCommands, TheWindowHandlesItsEventsWhileALoadIsLaidOut)
{
    const int count = 3000;
    const wxString big = manyPicturesProject(count);
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    const auto transitionCount = [&list] {
        const std::vector<CShowItem>& main = list.getShow()->getItems(ShowTrack::main);
        return std::count_if(main.begin(), main.end(),
                             [](const CShowItem& item) { return item.kind == ShowItemKind::transition; });
    };
    med::setTaskbarListCreator(&createCommandsTaskbarList);
    int layoutReports = 0;
    bool handled = false, progressShown = false;
    std::ptrdiff_t transitionsThen = -1;
    g_commandsProgressHook = [&](std::uint64_t done, std::uint64_t total) {
        // The second report of the layout's step comes from the wait for it.
        if (total != 3 || done != 0 || ++layoutReports != 2)
            return;
        m_frame->CallAfter([&] {
            handled = true;
            transitionsThen = transitionCount();
            list.getShow()->changeItem(ShowTrack::main, 1, [](CShowItem& item) { item.rotation = 90; });
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* status = dynamic_cast<CKestrelStatusFrame*>(window); status && status->IsShown())
                    progressShown = true;
        });
    };
    {
        main_window_test::DialogAnswers answers;
        EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(big), true));
        EXPECT_EQ(answers.seen, Seen{});
    }
    g_commandsProgressHook = nullptr;
    med::setTaskbarListCreator(nullptr);
    EXPECT_TRUE(handled) << "the event posted while the layout was worked out was handled during the load";
    EXPECT_EQ(transitionsThen, 0) << "before the rows took their places";
    EXPECT_TRUE(progressShown) << "with the progress and its Abort up";
    EXPECT_EQ(pictures(), count);
    EXPECT_EQ(transitionCount(), count - 1);
    const std::vector<CShowItem>& main = list.getShow()->getItems(ShowTrack::main);
    ASSERT_GE(main.size(), 3u);
    EXPECT_EQ(main[2].rotation, 90.0) << "the second picture, after the first transition, keeps its turn";
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");
    // Laid out again on the window's thread, nothing moves.
    const std::vector<CShowItem> laidOut = list.getShow()->getItems(ShowTrack::main);
    list.relayout(false, true);
    const std::vector<CShowItem>& again = list.getShow()->getItems(ShowTrack::main);
    ASSERT_EQ(again.size(), laidOut.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        ASSERT_EQ(again[i].id, laidOut[i].id) << i;
        ASSERT_EQ(again[i].start, laidOut[i].start) << i;
        ASSERT_EQ(again[i].length, laidOut[i].length) << i;
    }
    EXPECT_FALSE(m_frame->isModified());
    EXPECT_TRUE(m_frame->IsEnabled());
}

// A project's text with its music: the file in the project's (empty) music list.
wxString withMusic(const wxString& project, const wxString& music)
{
    wxString text = project;
    EXPECT_EQ(text.Replace("<musicitems/>", "<musicitems><music filename=\"file://" + music +
                                                "\" duration=\"1\" index=\"0\"/></musicitems>"),
              1u);
    return text;
}

void ProjectFileCommands::openBesideAProjectWhoseMusicIsHeld(testsupport::CHeldRead& held, wxString& good,
                                                             wxString& unending)
{
    const wxString music = m_folder + "/held.wav";
    kestrel::media::testgen::writeWav(music.utf8_string(), {22050, 1, 440.0, 0.5, 2.0});
    getMovieEditorApp()->getKestrelHandler()->setProbeHold(
        [&held, path = music.utf8_string()](const std::string& read) {
            if (read == path)
                held.hold();
        });
    const wxString text = savedProjectText();
    good = m_folder + "/good.sedprj";
    unending = m_folder + "/held.sedprj";
    commandsWrite(good, text);
    commandsWrite(unending, withMusic(text, music));
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));
    m_frame->addPicture(picture("c.png"));
    ASSERT_EQ(pictures(), 3);
}

void ProjectFileCommands::letTheHeldMusicGo(testsupport::CHeldRead& held)
{
    getMovieEditorApp()->getKestrelHandler()->setProbeHold({});
    held.release();
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([] { return peru::readingThreadsUnderWay() == 0; }, 2000));
}

// A load measures its music on its own thread. A recording of ten hours whose sizes were never written, or whose data
// size is held below 4 GiB as a plain RIFF's must be, opens at its whole length without being read through; one the
// engine can only measure by reading it through is read while the window goes on handling its events, and Abort
// stops the read and gives the window back the project it had.
TEST_F(ProjectFileCommands, TheLoadMeasuresItsMusicOnItsOwnThreadAndAbortStopsARead)
{
    namespace gen = kestrel::media::testgen;
    const wxString pictures2 = savedProjectText();
    const wxString tone = m_folder + "/tone.wav", tenHours = m_folder + "/ten-hours.wav",
                   endless = m_folder + "/endless.wav";
    gen::writeWav(tone.utf8_string(), {22050, 1, 440.0, 0.5, 2.5});
    const gen::RecordingSpec unmeasured = gen::unfinishedAdpcmRecording(2000 * 3600.0);
    gen::writeRecording(endless.utf8_string(), unmeasured);
    const auto musicLengths = [this] {
        std::vector<double> lengths;
        for (std::int32_t i = 0; i < m_frame->getMusicManager()->getCount(); ++i)
            lengths.push_back(m_frame->getMusicManager()->getItem(i)->getDuration());
        return lengths;
    };

    const wxString long10 = m_folder + "/ten-hours.sedprj";
    commandsWrite(long10, withMusic(pictures2, tenHours));
    std::int64_t readBefore = 0;
    for (const std::uint32_t dataSize : {gen::kUnwrittenSize, 0xFFFFFF9Bu}) {
        SCOPED_TRACE(dataSize);
        gen::RecordingSpec recording;
        recording.riffSize = gen::kUnwrittenSize;
        recording.dataSize = dataSize;
        recording.fileBytes = 44 + 36000ull * 44100 * 4;
        gen::writeRecording(tenHours.utf8_string(), recording);
        readBefore = testsupport::bytesReadByThisProcess();
        {
            main_window_test::DialogAnswers answers;
            EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(long10), true));
            EXPECT_EQ(answers.seen, Seen{});
        }
        EXPECT_LT(testsupport::bytesReadByThisProcess() - readBefore, 64 << 20) << "the recording is not read through";
        EXPECT_EQ(pictures(), 2);
        ASSERT_EQ(musicLengths().size(), 1u);
        EXPECT_NEAR(musicLengths().front(), 36000.0, 0.001);
        EXPECT_FALSE(m_frame->isModified());
    }

    const wxString good = m_folder + "/with-tone.sedprj", unending = m_folder + "/endless.sedprj";
    commandsWrite(good, withMusic(pictures2, tone));
    commandsWrite(unending, withMusic(pictures2, endless));
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));
    ASSERT_EQ(musicLengths().size(), 1u);
    // Abort is pressed once the window has handled its timer three times while the recording is read.
    int turnsWhileReading = 0;
    readBefore = testsupport::bytesReadByThisProcess();
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (testsupport::bytesReadByThisProcess() - readBefore < (64 << 20) || ++turnsWhileReading != 3)
            return;
        commandsPressAbort();
    });
    user.Start(20);
    {
        main_window_test::DialogAnswers answers;
        EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(unending), true));
        EXPECT_EQ(answers.seen, Seen{});
    }
    user.Stop();
    EXPECT_GE(turnsWhileReading, 3) << "the window handles its events while the music is read";
    EXPECT_LT(testsupport::bytesReadByThisProcess() - readBefore, std::int64_t(unmeasured.fileBytes / 100))
        << "Abort stopped the read";
    EXPECT_EQ(pictures(), 2);
    ASSERT_EQ(musicLengths().size(), 1u);
    EXPECT_NEAR(musicLengths().front(), 2.5, 0.01) << "the project the window had is back";
    EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), good);
    EXPECT_FALSE(m_frame->isProjectFileBusy());
    EXPECT_TRUE(m_frame->IsEnabled());
    std::filesystem::remove(tenHours.utf8_string());
    std::filesystem::remove(endless.utf8_string());
}

// Music the load cannot read (a file that is no sound, or one gone) is named in the box, and the project it opened
// without it is marked as changed: the window's project is not the file's, and a save would write no music for it.
TEST_F(ProjectFileCommands, MusicALoadCannotReadMarksTheProjectItOpened)
{
    const wxString noSound = m_folder + "/no-sound.wav";
    commandsWrite(noSound, wxS("this is no sound"));
    const wxString pictures2 = savedProjectText();
    for (const wxString& music : {noSound, m_folder + "/gone.wav"}) {
        SCOPED_TRACE(music.utf8_string());
        const wxString path = m_folder + "/unreadable-music.sedprj";
        commandsWrite(path, withMusic(pictures2, music));
        std::vector<wxString> texts;
        {
            main_window_test::DialogAnswers answers({wxID_OK});
            answers.onBox = [&](const wxString& message) { texts.push_back(message); };
            EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(path), true));
            EXPECT_EQ(answers.seen, Seen{"box: Error while opening"});
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].Find(wxFileName(music).GetFullName()), wxNOT_FOUND) << texts[0];
        EXPECT_EQ(pictures(), 2);
        EXPECT_EQ(m_frame->getMusicManager()->getCount(), 0);
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(m_frame->GetTitle().Contains("*")) << m_frame->GetTitle();
        EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), path);
    }
}

// Music whose samples lie past a million empty chunks, or past a list of texts 2 GiB long (sparse), is music of its
// whole length: a project that names it loads without a word and is no changed project, Save keeps it, and the music
// list takes it.
TEST_F(ProjectFileCommands, MusicPastLongChunksLoadsAndSaveKeepsIt)
{
    namespace gen = kestrel::media::testgen;
    constexpr std::uint32_t tenSeconds = 10 * 44100 * 4;
    std::string junk;
    for (int i = 0; i < 1'000'000; ++i)
        junk += std::string("JUNK\0\0\0\0", 8);
    struct Case
    {
        const char* name;
        std::string before;
        std::uint64_t zeros;
    };
    const Case cases[] = {
        {"empty-chunks", junk, 0},
        {"long-texts", std::string("LIST\xFC\xFF\xFF\x7FINFO", 12), 0x7FFFFFFCull - 4},
        {"long-texts-lower-case", std::string("list\xFC\xFF\xFF\x7FINFO", 12), 0x7FFFFFFCull - 4},
    };
    const wxString pictures2 = savedProjectText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString music = m_folder + "/" + c.name + ".wav";
        gen::writeRecording(music.utf8_string(), {.riffSize = gen::kUnwrittenSize,
                                                  .dataSize = tenSeconds,
                                                  .dataBytes = tenSeconds,
                                                  .before = c.before,
                                                  .beforeZeros = c.zeros});
        const wxString path = m_folder + "/" + c.name + ".sedprj";
        commandsWrite(path, withMusic(pictures2, music));
        {
            main_window_test::DialogAnswers answers;
            EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(path), true));
            EXPECT_EQ(answers.seen, Seen{});
        }
        ASSERT_EQ(m_frame->getMusicManager()->getCount(), 1);
        EXPECT_NEAR(m_frame->getMusicManager()->getItem(0)->getDuration(), 10.0, 0.001);
        EXPECT_FALSE(m_frame->isModified());
        EXPECT_FALSE(m_frame->GetTitle().Contains("*")) << m_frame->GetTitle();

        m_frame->addPicture(picture("c.png"));
        {
            main_window_test::DialogAnswers answers;
            command(CSlideshowMovieEditorFrame::kSaveProjectId);
            EXPECT_EQ(answers.seen, Seen{});
        }
        const std::string saved = commandsRead(path);
        EXPECT_NE(saved.find("<music "), std::string::npos) << saved;
        EXPECT_NE(saved.find(std::string(c.name) + ".wav"), std::string::npos) << saved;

        wxString message;
        m_frame->getMusicManager()->addFiles(m_frame, wxArrayString(1, &music), false, message);
        EXPECT_EQ(message, wxString());
        EXPECT_EQ(m_frame->getMusicManager()->getCount(), 2);
        std::filesystem::remove(music.utf8_string());
    }
}

// What the file holds but a load leaves out marks the project it opened as changed, as music it cannot read does: a
// picture or a clip whose file is gone (named in the box) and a transition that is not installed. Else a save would
// write the project without them and say nothing.
TEST_F(ProjectFileCommands, WhatALoadLeavesOutMarksTheProjectItOpened)
{
    const wxString pictures2 = savedProjectText();
    const wxString transition = "<tracks><transition name=\"No such transition\" duration=\"1\"/>";
    struct Case
    {
        const char* what;
        wxString from, to;
        Seen boxes;
        const char* named;
    } const cases[] = {
        {"a picture whose file is gone", "b.png", "gone.png", {"box: Error while opening"}, "gone.png"},
        {"a clip whose file is gone",
         "<tracks>",
         "<tracks><video filename=\"file://" + m_folder + "/gone.mp4\" starttime=\"0\" duration=\"2\"/>",
         {"box: Error while opening"},
         "gone.mp4"},
        {"a transition not installed", "<tracks>", transition, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxString text = pictures2;
        ASSERT_EQ(text.Replace(c.from, c.to, false), 1u);
        const wxString path = m_folder + "/left-out.sedprj";
        commandsWrite(path, text);
        m_frame->titles.clear();
        std::vector<wxString> texts;
        {
            main_window_test::DialogAnswers answers({wxID_OK});
            answers.onBox = [&](const wxString& message) { texts.push_back(message); };
            EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(path), true));
            EXPECT_EQ(answers.seen, c.boxes);
        }
        if (c.named) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].Find(c.named), wxNOT_FOUND) << texts[0];
        }
        EXPECT_EQ(pictures(), c.from == "b.png" ? 1 : 2);
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(m_frame->GetTitle().EndsWith("*")) << m_frame->GetTitle();
        EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), path);
    }
}

// While a load runs, the title claims no change the user did not make: the project coming in (its music, its rows,
// its layout) is the file's, and so is the project a stopped load puts back.
TEST_F(ProjectFileCommands, TheTitleShowsNoChangeWhileALoadRuns)
{
    namespace gen = kestrel::media::testgen;
    const wxString tone = m_folder + "/tone.wav";
    gen::writeWav(tone.utf8_string(), {22050, 1, 440.0, 0.5, 2.5});
    const wxString good = m_folder + "/with-tone.sedprj";
    commandsWrite(good, withMusic(savedProjectText(), tone));
    const wxString big = manyPicturesProject(1000);
    med::setTaskbarListCreator(&createCommandsTaskbarList);
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "stopped while its rows are drawn" : "loaded");
        ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));
        ASSERT_FALSE(m_frame->isModified());
        m_frame->titles.clear();
        // Abort once the window's show has begun to change.
        bool pressed = false;
        g_commandsProgressHook = [&](std::uint64_t done, std::uint64_t total) {
            if (abort && !pressed && total == 1000 && done > 0) {
                pressed = true;
                commandsPressAbort();
            }
        };
        {
            main_window_test::DialogAnswers answers;
            EXPECT_EQ(m_frame->loadProjectFile(wxFileName(abort ? big : good), true), !abort);
            EXPECT_EQ(answers.seen, Seen{});
        }
        g_commandsProgressHook = nullptr;
        EXPECT_EQ(pressed, abort);
        EXPECT_EQ(pictures(), 2);
        EXPECT_EQ(m_frame->getMusicManager()->getCount(), 1);
        ASSERT_FALSE(m_frame->titles.empty());
        for (const wxString& title : m_frame->titles)
            EXPECT_FALSE(title.EndsWith("*")) << title;
        EXPECT_FALSE(m_frame->isModified());
    }
    med::setTaskbarListCreator(nullptr);
}

// Keys typed into the window while a load holds it go to the load's progress: the window is disabled, so the toolkit
// would drop them, and a window manager leaves the keyboard with the window when the progress comes up. Return, keypad
// Enter and space press its Abort, as Tab then Return does (Abort is its only button), and the load ends as with a
// click: the window keeps its project, changed, with its history. Escape does nothing there. Ctrl+Q stops the load as
// Abort does and asks about the changed project the window has again; the window's other keys (Ctrl+Z) do nothing
// while the load runs. The keyboard stays with the window.
TEST_F(ProjectFileCommands, KeysTypedIntoTheWindowDuringALoadGoToItsProgress)
{
    // The load waits for its music, whose read is held as a hung network share holds it.
    testsupport::CHeldRead held;
    wxString good, unending;
    openBesideAProjectWhoseMusicIsHeld(held, good, unending);
    if (HasFatalFailure())
        return;
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    const auto firstTurn = [&list] { return list.getShow()->getItems(ShowTrack::main).front().rotation; };
    for (const TypedKeys& keys : keysThatEndTheWork()) {
        SCOPED_TRACE(keys.name);
        const CShowItem& first = list.getShow()->getItems(ShowTrack::main).front();
        m_frame->selectTime(first.start + first.length / 2, true);
        wxCommandEvent turn(wxEVT_BUTTON, CSlideshowMovieEditorFrame::kRotateLeftId);
        m_frame->ProcessWindowEvent(turn);
        ASSERT_NE(firstTurn(), 0.0);
        keysToTheWindow();
        if (HasFatalFailure())
            return;
        const int heldBefore = held.waiting();
        int turns = 0;
        bool typed = false, followed = false;
        wxTimer user;
        user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!commandsProgressOnScreen() || held.waiting() <= heldBefore)
                return;
            if (++turns == 5) {
                typed = true;
                typeKeys(keys.first);
            }
            if (turns == 30 && !keys.then.empty()) {
                followed = true;
                typeKeys(keys.then);
            }
            // A load the keys did not reach is stopped long after, so that the test fails rather than waits.
            if (turns == 400)
                commandsPressAbort();
        });
        user.Start(20);
        const int loopEnds = m_frame->loopEnds;
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(unending), true));
        user.Stop();
        EXPECT_TRUE(typed);
        EXPECT_EQ(followed, !keys.then.empty()) << "Escape left the load running";
        EXPECT_LT(turns, 400) << "the keys stopped the load";
        EXPECT_EQ(held.waiting(), heldBefore + 1) << "the load waited for its music";
        if (keys.quits) {
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !answers.seen.empty(); }));
            ASSERT_EQ(answers.seen.size(), 1u) << "Quit asked about the changed project";
            EXPECT_EQ(answers.seen[0].rfind("box: ", 0), 0u) << answers.seen[0];
            EXPECT_EQ(pictures(), 3) << "Ctrl+Z did nothing while the load ran";
        } else {
            testsupport::yieldAndPumpUntil([&] { return !answers.seen.empty(); }, 20);
            EXPECT_EQ(answers.seen, Seen{}) << "Abort asks nothing";
        }
        EXPECT_EQ(m_frame->loopEnds, loopEnds) << "the program goes on";
        EXPECT_EQ(pictures(), 3);
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(m_frame->GetTitle().EndsWith("*")) << m_frame->GetTitle();
        EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), good);
        EXPECT_TRUE(m_frame->IsEnabled());
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([this] { return m_frame->IsActive(); })) << "the keyboard stays";
        EXPECT_TRUE(m_frame->undoLastEdit()) << "the history of the project the window had";
        EXPECT_EQ(firstTurn(), 0.0);
    }
    // The reads end once let go.
    letTheHeldMusicGo(held);
}

// A key's release goes where its press went. Shift, held down in the window when a load's progress comes up, is let go
// in the window (which drops it while disabled), not in the progress. Return pressed into the window during the load
// presses the progress's Abort, which ends the load a moment later while the key is still down; its release then
// reaches neither the window, which is back, nor anything else.
TEST_F(ProjectFileCommands, AKeysReleaseGoesWhereItsPressWentDuringALoad)
{
    testsupport::CHeldRead held;
    wxString good, unending;
    openBesideAProjectWhoseMusicIsHeld(held, good, unending);
    if (HasFatalFailure())
        return;
    keysToTheWindow();
    if (HasFatalFailure())
        return;
    const CommandsKeyWatch keys(*m_frame);
    wxUIActionSimulator typing;
    typing.KeyDown(WXK_SHIFT);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return keys.heard(wxEVT_KEY_DOWN, WXK_SHIFT, false) > 0; }));

    int turns = 0;
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!commandsProgressOnScreen() || held.waiting() == 0)
            return;
        if (++turns == 5) {
            typing.KeyUp(WXK_SHIFT);
            typing.KeyDown(WXK_RETURN);
        }
        if (turns == 400)
            commandsPressAbort();
    });
    user.Start(20);
    {
        main_window_test::DialogAnswers answers;
        EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(unending), true));
        user.Stop();
        typing.KeyUp(WXK_RETURN);
        // Keys typed after it come after it: once the window hears them, the release has been dealt with.
        typing.Char(WXK_SHIFT);
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return keys.heard(wxEVT_KEY_UP, WXK_SHIFT, false) > 0; }));
        EXPECT_EQ(answers.seen, Seen{});
    }
    EXPECT_LT(turns, 400) << "Return pressed Abort";
    EXPECT_EQ(keys.heard(wxEVT_KEY_UP, WXK_SHIFT, true), 0) << "Shift was let go in the progress";
    EXPECT_GT(keys.heard(wxEVT_KEY_DOWN, WXK_RETURN, true), 0);
    // A key held down long enough repeats in the window once the progress is gone; only then is it let go there.
    EXPECT_LE(keys.heard(wxEVT_KEY_UP, WXK_RETURN, false), keys.heard(wxEVT_KEY_DOWN, WXK_RETURN, false))
        << "Return was let go in the window";
    EXPECT_EQ(keys.heard(wxEVT_KEY_UP, WXK_RETURN, true), 0) << "the progress was gone";
    EXPECT_EQ(pictures(), 3);
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), good);
    letTheHeldMusicGo(held);
}

// A window manager's close while a load waits for a read that does not come reaches the disabled window: it stops the
// load as Abort does, then asks about the changed project the window has again (Cancel keeps the window).
TEST_F(ProjectFileCommands, AWindowManagersCloseDuringALoadStopsItAndAsks)
{
    testsupport::CHeldRead held;
    wxString good, unending;
    openBesideAProjectWhoseMusicIsHeld(held, good, unending);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(testsupport::settledInItsFrame(*m_frame));

    int turns = 0;
    bool sent = false;
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!commandsProgressOnScreen() || held.waiting() == 0)
            return;
        if (!sent)
            sent = testsupport::closeFromWindowManager(*m_frame);
        // A load the close did not reach is stopped long after, so that the test fails rather than waits.
        if (++turns == 400)
            commandsPressAbort();
    });
    user.Start(20);
    main_window_test::DialogAnswers answers({wxID_CANCEL});
    EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(unending), true));
    user.Stop();
    EXPECT_TRUE(sent);
    EXPECT_LT(turns, 400) << "the close stopped the load";
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !answers.seen.empty(); }));
    ASSERT_EQ(answers.seen.size(), 1u) << "the close asked about the changed project";
    EXPECT_EQ(answers.seen[0].rfind("box: ", 0), 0u) << answers.seen[0];
    EXPECT_EQ(pictures(), 3);
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), good);
    EXPECT_TRUE(m_frame->IsEnabled());
    letTheHeldMusicGo(held);
}

// Abort at any step of a load ends the load, with the program up, no box, and the project the window had as it was,
// with its history: while the file is read, while it is parsed, while its tracks are read, while its music is
// measured, while its items are made, while their rows are drawn, while they are laid out and once they are, until the
// window is ready. Each step is told apart by what the bar counts: the file's megabytes (read, then parsed), the
// reader's seven steps, the music files, the records, the rows, the three steps after the rows. A load that breaks
// keeps it the same way. (That the parse itself stops is ProjectFileProgress's to show; how soon a step
// stops, project_waits_bench's.)
TEST_F(ProjectFileCommands, AbortAtEachStepOfALoadKeepsTheProjectTheWindowHad)
{
    namespace gen = kestrel::media::testgen;
    const wxString tone = m_folder + "/tone.wav", endless = m_folder + "/endless.wav";
    gen::writeWav(tone.utf8_string(), {22050, 1, 440.0, 0.5, 2.5});
    gen::writeRecording(endless.utf8_string(), gen::unfinishedAdpcmRecording(2000 * 3600.0));
    const wxString good = m_folder + "/good.sedprj";
    commandsWrite(good, withMusic(savedProjectText(), tone));
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    const std::int32_t aspect = app->getAspectRatio(), norm = app->getVideoNorm();
    const wxString broken = m_folder + "/broken.sedprj";
    commandsWrite(broken,
                  wxS("<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                      "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks><picture filename=\"file://") +
                      picture("c.png") +
                      wxS("\" duration=\"4\"/></tracks><subtitles><subtitle fromposition=\"0\" duration=\"2\">"
                          "<documentdata><text type-name=\"nosuch\"/></documentdata></subtitle></subtitles>"
                          "</movieeditor>"));
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    const auto ids = [&list] {
        std::vector<std::uint64_t> held;
        for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles})
            for (const CShowItem& item : list.getShow()->getItems(track))
                held.push_back(item.id);
        return held;
    };
    const auto firstTurn = [&list] { return list.getShow()->getItems(ShowTrack::main).front().rotation; };
    // 20,000 pictures, each with a note of a kilobyte the reader passes over: 21 MB.
    const int count = 20000;
    const auto project = [&](const wxString& music) {
        const std::string entry = "<picture filename=\"file://" + picture("many.png").utf8_string() +
                                  "\" duration=\"4\" note=\"" + std::string(1000, 'n') + "\"/>\n";
        std::string text = "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                           "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks>\n";
        text.reserve(entry.size() * count + 1000);
        for (int i = 0; i < count; ++i)
            text += entry;
        text += "</tracks><musicitems><music filename=\"file://" + music.utf8_string() +
                "\" duration=\"1\" index=\"0\"/></musicitems></movieeditor>";
        const wxString path = m_folder + "/" + wxFileName(music).GetName() + ".sedprj";
        std::ofstream(path.utf8_string()) << text;
        return std::pair(path, std::uint64_t(text.size() >> 20));
    };
    const auto [withTone, megabytes] = project(tone);
    const auto [withEndless, megabytesToo] = project(endless);
    ASSERT_GE(megabytes, 16u);
    const std::uint64_t records = count + 2, rows = count;
    enum Step { reading, parsing, tracks, music, items, drawing, layout, laidOut, timeSelected, other };
    const auto stepOf = [&](std::uint64_t done, std::uint64_t total) {
        if (total == megabytes)
            return done <= megabytes / 2 ? reading : parsing;
        if (total == 7)
            return done >= 5 ? tracks : parsing;
        if (total == 1)
            return music;
        if (total == records)
            return items;
        if (total == rows)
            return drawing;
        if (total == 3)
            return done == 0 ? layout : done == 1 ? laidOut : timeSelected;
        return other;
    };
    struct Case
    {
        const char* name;
        Step step;
        wxString project;
    };
    // other: not stopped, the load breaks.
    const Case cases[] = {
        {"reading", reading, withTone}, {"parsing", parsing, withTone},  {"tracks", tracks, withTone},
        {"music", music, withEndless},  {"items", items, withTone},      {"drawing", drawing, withTone},
        {"layout", layout, withTone},   {"laid out", laidOut, withTone}, {"time selected", timeSelected, withTone},
        {"breaks", other, broken}};
    med::setTaskbarListCreator(&createCommandsTaskbarList);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));
        // The window's project in 4:3 NTSC with a picture length of its own, which the loaded files do not name.
        app->setAspectRatio(2);
        app->setVideoNorm(2);
        list.getShow()->setDisplaySystem(2, 2);
        m_frame->getSlideSettings()->setPictureDuration(7.5);
        // A step since the load: the first picture turned, which marks the project.
        const CShowItem& first = list.getShow()->getItems(ShowTrack::main).front();
        m_frame->selectTime(first.start + first.length / 2, true);
        wxCommandEvent turn(wxEVT_BUTTON, CSlideshowMovieEditorFrame::kRotateLeftId);
        m_frame->ProcessWindowEvent(turn);
        ASSERT_NE(firstTurn(), 0.0);
        ASSERT_TRUE(m_frame->isModified());
        const std::vector<std::uint64_t> held = ids();
        // Pressed at the step's first report; the parse's and the layout's at their second, which the parse itself
        // and the wait for the layout make.
        int seen = 0;
        bool pressed = false;
        g_commandsProgressHook = [&](std::uint64_t done, std::uint64_t total) {
            if (!pressed && stepOf(done, total) == c.step &&
                ++seen == (c.step == parsing || c.step == layout ? 2 : 1)) {
                pressed = true;
                commandsPressAbort();
            }
        };
        {
            main_window_test::DialogAnswers answers({wxID_OK});
            EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(c.project), true));
            EXPECT_EQ(answers.seen, c.step == other ? Seen{"box: Error"} : Seen{});
        }
        g_commandsProgressHook = nullptr;
        EXPECT_EQ(pressed, c.step != other) << "the step came";
        EXPECT_EQ(ids(), held) << "the same items, with their ids";
        EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");
        ASSERT_EQ(m_frame->getMusicManager()->getCount(), 1);
        EXPECT_EQ(m_frame->getMusicManager()->getItem(0)->getTitle(), "tone");
        EXPECT_EQ(list.getShow()->getAspectKind(), 2);
        EXPECT_EQ(list.getShow()->getVideoNorm(), 2);
        EXPECT_EQ(app->getAspectRatio(), 2);
        EXPECT_EQ(app->getVideoNorm(), 2);
        EXPECT_EQ(m_frame->getSlideSettings()->getPictureDuration(), 7.5);
        EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), good);
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_FALSE(m_frame->isProjectFileBusy());
        EXPECT_TRUE(m_frame->IsEnabled());
        // Ctrl+Z takes back the turn made before the load.
        ASSERT_TRUE(testsupport::keyboardTo(*m_frame));
        list.SetFocus();
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&list] { return wxWindow::FindFocus() == &list; }));
        wxUIActionSimulator().Char('z', wxMOD_CONTROL);
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return firstTurn() == 0.0; }));
        EXPECT_EQ(ids(), held);
    }
    med::setTaskbarListCreator(nullptr);
    app->setAspectRatio(aspect);
    app->setVideoNorm(norm);
    std::filesystem::remove(endless.utf8_string());
}

// Files whose every read never returns, as a hung network share's: on a file system that holds reads where the
// machine allows one, else behind the engine link's hold before the engine reads.
class ProjectFileHeldReads : public ProjectFileCommands, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        ProjectFileCommands::SetUp();
        if (GetParam()) {
            std::string reason;
            m_system = testsupport::CHeldFileSystem::mount(m_folder.utf8_string(), reason);
            if (!m_system)
                GTEST_SKIP() << reason;
        } else {
            getMovieEditorApp()->getKestrelHandler()->setProbeHold([this](const std::string& path) {
                if (m_heldPaths.count(path))
                    m_held.hold();
            });
            setProjectReadHold([this](const std::string& path) {
                if (m_heldPaths.count(path))
                    m_held.hold();
            });
        }
    }
    void TearDown() override
    {
        setProjectReadHold({});
        getMovieEditorApp()->getKestrelHandler()->setProbeHold({});
        getMovieEditorApp()->getKestrelHandler()->setProbeTimeLimit(std::chrono::milliseconds(30000));
        if (m_system)
            m_system->release();
        m_held.release();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (peru::readingThreadsUnderWay() > 0 && std::chrono::steady_clock::now() < until)
            pumpCommandsEvents();
        EXPECT_EQ(peru::readingThreadsUnderWay(), 0) << "the reads ended once they were let go";
        m_system.reset();
        ProjectFileCommands::TearDown();
    }
    static void pumpCommandsEvents()
    {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(5);
    }

    // A file of these bytes whose reads are held.
    wxString heldFile(const std::string& name, const std::string& bytes)
    {
        if (m_system) {
            m_system->addFile(name, bytes, true);
            return wxString::FromUTF8(m_system->pathOf(name));
        }
        const wxString path = m_folder + "/" + wxString::FromUTF8(name);
        std::ofstream(path.utf8_string(), std::ios::binary) << bytes;
        m_heldPaths.insert(path.utf8_string());
        return path;
    }
    int heldReads() const { return m_system ? m_system->waitingReads() : m_held.waiting(); }
    // A project file whose reads go through, where the next write of the project is held (on the file system, in
    // making the new file beside it).
    wxString projectWhoseWriteHolds(const std::string& name, const wxString& text)
    {
        if (!m_system) {
            const wxString path = m_folder + "/" + wxString::FromUTF8(name);
            commandsWrite(path, text);
            m_frame->holdNextWriteWith([this] { m_held.hold(); });
            return path;
        }
        // A make held in the kernel holds its folder: each held write needs a share of its own.
        if (m_system->waitingNewFiles() > 0) {
            std::string reason;
            m_system = testsupport::CHeldFileSystem::mount(m_folder.utf8_string(), reason);
            EXPECT_NE(m_system, nullptr) << reason;
            if (!m_system)
                return wxString();
        }
        m_system->addFile(name, text.utf8_string(), false);
        m_system->holdNewFiles();
        return wxString::FromUTF8(m_system->pathOf(name));
    }
    int heldWrites() const { return m_system ? m_system->waitingNewFiles() : m_held.waiting(); }
    // Presses once the work is held and its progress up: Abort with a click, or keys typed into the window, as the
    // user does. A wait still going on long after is let go of its holds, so that it fails here rather than hangs.
    struct User
    {
        wxTimer press, guard;
        int turns = 0;
        bool pressed = false, followed = false;
    };
    std::unique_ptr<User> pressForReal(std::function<bool()> held, const TypedKeys* keys, int after = 5)
    {
        auto user = std::make_unique<User>();
        user->press.Bind(wxEVT_TIMER, [held, keys, after, raw = user.get()](wxTimerEvent&) {
            CKestrelStatusFrame* shown = nullptr;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* status = dynamic_cast<CKestrelStatusFrame*>(window);
                    status && status->IsShownOnScreen() && !wxTheApp->IsScheduledForDestruction(status))
                    shown = status;
            if (!shown || !held() || ++raw->turns < after)
                return;
            if (raw->pressed) {
                if (raw->turns == after + 25) {
                    raw->press.Stop();
                    raw->followed = true;
                    typeKeys(keys->then);
                }
                return;
            }
            if (!keys || keys->then.empty())
                raw->press.Stop();
            raw->guard.StartOnce(20000);
            raw->pressed = true;
            if (keys) {
                typeKeys(keys->first);
                return;
            }
            wxUIActionSimulator user;
            const wxWindow* abort = shown->FindWindow(XRCID("AbortButton"));
            ASSERT_NE(abort, nullptr);
            const wxRect area = abort->GetScreenRect();
            user.MouseMove(area.GetPosition() + wxPoint(area.width / 2, area.height / 2));
            user.MouseClick();
        });
        user->guard.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (m_system)
                m_system->release();
            m_held.release();
        });
        user->press.Start(20);
        return user;
    }

    std::unique_ptr<testsupport::CHeldFileSystem> m_system;
    testsupport::CHeldRead m_held;
    std::set<std::string> m_heldPaths;
};

// A load whose music is read from a file whose reads never return: Abort ends it at once and gives back the
// changed project the window had, with its history; Quit does the same and then asks about that project's changes
// before the program ends; past the probe's time limit the load goes on without the music and names it. Clips left
// out because their file cannot be read (damaged, sound only, or read past the time limit) are named too.
TEST_P(ProjectFileHeldReads, AMusicReadThatNeverReturnsEndsAtAbortQuitAndTheTimeLimit)
{
    namespace gen = kestrel::media::testgen;
    const wxString tone = m_folder + "/tone.wav";
    gen::writeWav(tone.utf8_string(), {22050, 1, 440.0, 0.5, 2.5});
    std::ifstream toneBytes(tone.utf8_string(), std::ios::binary);
    const wxString music = heldFile("music.wav", std::string(std::istreambuf_iterator<char>(toneBytes), {}));
    const wxString pictures2 = savedProjectText();
    const wxString good = m_folder + "/good.sedprj", held = m_folder + "/held.sedprj";
    commandsWrite(good, withMusic(pictures2, tone));
    commandsWrite(held, withMusic(pictures2, music));
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    const auto firstTurn = [&list] { return list.getShow()->getItems(ShowTrack::main).front().rotation; };
    // Presses once that many reads are held. A load still waiting long after is let go of its reads, so that it
    // fails here rather than hangs.
    struct User
    {
        wxTimer press, guard;
    };
    const auto pressWhenHeld = [this](int reads, std::function<void()> press) {
        auto user = std::make_unique<User>();
        user->press.Bind(wxEVT_TIMER, [this, reads, press, raw = user.get()](wxTimerEvent&) {
            if (heldReads() < reads)
                return;
            raw->press.Stop();
            raw->guard.StartOnce(20000);
            press();
        });
        user->guard.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (m_system)
                m_system->release();
            m_held.release();
        });
        user->press.Start(20);
        return user;
    };

    struct Case
    {
        const char* name;
        bool quit;
    };
    for (const Case c : {Case{"Abort", false}, Case{"Quit", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));
        const CShowItem& first = list.getShow()->getItems(ShowTrack::main).front();
        m_frame->selectTime(first.start + first.length / 2, true);
        wxCommandEvent turn(wxEVT_BUTTON, CSlideshowMovieEditorFrame::kRotateLeftId);
        m_frame->ProcessWindowEvent(turn);
        ASSERT_NE(firstTurn(), 0.0);
        ASSERT_TRUE(m_frame->isModified());
        const int heldBefore = heldReads();
        const auto user = pressWhenHeld(heldBefore + 1, [this, c] {
            if (c.quit)
                command(wxID_EXIT);
            else
                commandsPressAbort();
        });
        const int loopEnds = m_frame->loopEnds;
        {
            // The question about the changes comes once the load has given the project back: No ends the program.
            main_window_test::DialogAnswers answers({wxID_NO});
            EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(held), true));
            EXPECT_EQ(answers.seen, Seen{}) << "no box while the load ends";
            EXPECT_EQ(heldReads(), heldBefore + 1) << "the load did not wait for the read";
            EXPECT_EQ(pictures(), 2);
            ASSERT_EQ(m_frame->getMusicManager()->getCount(), 1);
            EXPECT_EQ(m_frame->getMusicManager()->getItem(0)->getTitle(), "tone");
            EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), good);
            EXPECT_TRUE(m_frame->isModified());
            EXPECT_FALSE(m_frame->isProjectFileBusy());
            EXPECT_TRUE(m_frame->IsEnabled());
            testsupport::yieldAndPumpUntil([&] { return !answers.seen.empty(); }, c.quit ? 500 : 20);
            EXPECT_EQ(answers.seen, c.quit ? Seen{"box: Tarvolen Lumetta 2013"} : Seen{});
            EXPECT_EQ(m_frame->loopEnds - loopEnds, c.quit ? 1 : 0);
        }
        EXPECT_TRUE(m_frame->undoLastEdit()) << "the history of the project the window had";
        EXPECT_EQ(firstTurn(), 0.0);
        m_frame->Show();
    }

    // Past the time limit: the project comes without the held music, and the clips that cannot be read are named.
    getMovieEditorApp()->getKestrelHandler()->setProbeTimeLimit(std::chrono::milliseconds(300));
    const wxString damaged = m_folder + "/damaged.mp4", soundOnly = m_folder + "/sound.m4a";
    std::ofstream(damaged.utf8_string(), std::ios::binary) << std::string(4096, '\x5a');
    gen::writeWav(soundOnly.utf8_string(), {22050, 1, 440.0, 0.5, 2.0});
    std::ifstream clipBytes(damaged.utf8_string(), std::ios::binary);
    const wxString heldClip = heldFile("clip.mp4", std::string(std::istreambuf_iterator<char>(clipBytes), {}));
    wxString withClips = withMusic(pictures2, music);
    const auto clip = [](const wxString& path) {
        return "<video filename=\"file://" + path + "\" starttime=\"0\" duration=\"3\"/>";
    };
    ASSERT_EQ(withClips.Replace("</tracks>", clip(damaged) + clip(soundOnly) + clip(heldClip) + "</tracks>"), 1u);
    const wxString limited = m_folder + "/limited.sedprj";
    commandsWrite(limited, withClips);
    std::vector<wxString> texts;
    {
        main_window_test::DialogAnswers answers({wxID_OK, wxID_OK});
        answers.onBox = [&texts](const wxString& text) { texts.push_back(text); };
        EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(limited), true));
        EXPECT_EQ(answers.seen, (Seen{"box: Error while opening", "box: Error while opening"}));
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].Find("\nmusic.wav\n"), wxNOT_FOUND) << texts[0];
    for (const char* name : {"\ndamaged.mp4\n", "\nsound.m4a\n", "\nclip.mp4\n"})
        EXPECT_NE(texts[1].Find(name), wxNOT_FOUND) << texts[1];
    EXPECT_EQ(pictures(), 2);
    EXPECT_EQ(m_frame->getMusicManager()->getCount(), 0);
    const std::vector<CShowItem>& main = list.getShow()->getItems(ShowTrack::main);
    EXPECT_EQ(std::count_if(main.begin(), main.end(),
                            [](const CShowItem& item) { return item.kind == ShowItemKind::videoClip; }),
              0);
    EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), limited);

    // A clip left out alone, the music read: the project the window has is not the file's, as with music left out.
    wxString clipOnly = withMusic(pictures2, tone);
    ASSERT_EQ(clipOnly.Replace("</tracks>", clip(damaged) + "</tracks>"), 1u);
    const wxString leftOut = m_folder + "/clip-left-out.sedprj";
    commandsWrite(leftOut, clipOnly);
    {
        main_window_test::DialogAnswers answers({wxID_OK});
        EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(leftOut), true));
        EXPECT_EQ(answers.seen, (Seen{"box: Error while opening"}));
    }
    EXPECT_EQ(m_frame->getMusicManager()->getCount(), 1);
    EXPECT_TRUE(m_frame->isModified()) << "a save would write the project without the clip";
}

// A project file whose own read never returns (it lies on a hung network share): Abort, clicked, ends the load at
// once and Ctrl+Q ends it and asks about the project the window had, which stays with its change and its history.
TEST_P(ProjectFileHeldReads, AProjectFileWhoseReadNeverReturnsEndsAtAbortAndQuit)
{
    const wxString text = savedProjectText();
    const wxString good = m_folder + "/good.sedprj";
    commandsWrite(good, text);
    const wxString held = heldFile("held.sedprj", text.utf8_string());
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    const auto firstTurn = [&list] { return list.getShow()->getItems(ShowTrack::main).front().rotation; };
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "Ctrl+Q" : "Abort");
        ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));
        const CShowItem& first = list.getShow()->getItems(ShowTrack::main).front();
        m_frame->selectTime(first.start + first.length / 2, true);
        wxCommandEvent turn(wxEVT_BUTTON, CSlideshowMovieEditorFrame::kRotateLeftId);
        m_frame->ProcessWindowEvent(turn);
        ASSERT_TRUE(m_frame->isModified());
        if (quit)
            keysToTheWindow();
        const int heldBefore = heldReads();
        const auto user =
            pressForReal([this, heldBefore] { return heldReads() > heldBefore; }, quit ? &ctrlQ() : nullptr);
        const int loopEnds = m_frame->loopEnds;
        main_window_test::DialogAnswers answers({wxID_NO});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(held), true));
        EXPECT_TRUE(user->pressed);
        EXPECT_EQ(heldReads(), heldBefore + 1) << "the load did not wait for the file's read";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        EXPECT_EQ(pictures(), 2);
        EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), good);
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(m_frame->GetTitle().EndsWith("*"));
        EXPECT_TRUE(m_frame->IsEnabled());
        testsupport::yieldAndPumpUntil([&] { return !answers.seen.empty(); }, quit ? 2000 : 20);
        EXPECT_EQ(answers.seen, quit ? Seen{"box: Tarvolen Lumetta 2013"} : Seen{});
        EXPECT_EQ(m_frame->loopEnds - loopEnds, quit ? 1 : 0);
        EXPECT_TRUE(m_frame->undoLastEdit()) << "the history of the project the window had";
        EXPECT_EQ(firstTurn(), 0.0);
        m_frame->Show();
    }
}

// A Save whose write never returns (the project lies on a hung network share): Abort, clicked, ends it at once, as do
// the keys typed into the window that press it on the save's progress (Escape does nothing there); Ctrl+Q lets the
// save go on, and the Abort after it ends both the save and the wait of Quit, which then asks about the unsaved
// project. The old file stays as it was, and the project unsaved.
TEST_P(ProjectFileHeldReads, ASaveWhoseWriteNeverReturnsEndsAtAbortAndQuitKeepingTheOldFile)
{
    const wxString text = savedProjectText();
    std::vector<const TypedKeys*> cases{nullptr};
    for (const TypedKeys& keys : keysThatEndTheWork())
        cases.push_back(&keys);
    for (const TypedKeys* keys : cases) {
        SCOPED_TRACE(keys ? keys->name : "Abort clicked");
        const bool quit = keys && keys->quits;
        const wxString project = projectWhoseWriteHolds("show.sedprj", text);
        ASSERT_FALSE(project.empty());
        const std::string original = commandsRead(project);
        ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(project), false));
        m_frame->addPicture(picture("c.png"));
        if (keys)
            keysToTheWindow();
        const int heldBefore = heldWrites();
        const auto user = pressForReal([this, heldBefore] { return heldWrites() > heldBefore; }, keys);
        const auto abortAfterQuit =
            quit ? pressForReal([this, heldBefore] { return heldWrites() > heldBefore; }, nullptr, 15) : nullptr;
        const int loopEnds = m_frame->loopEnds;
        main_window_test::DialogAnswers answers({wxID_NO});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(m_frame->saveProject());
        EXPECT_TRUE(user->pressed);
        EXPECT_EQ(user->followed, keys && !keys->then.empty()) << "Escape left the save running";
        if (abortAfterQuit) {
            EXPECT_TRUE(abortAfterQuit->pressed);
        }
        EXPECT_EQ(heldWrites(), heldBefore + 1) << "the save did not wait for the write";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        EXPECT_EQ(pictures(), 3);
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(m_frame->GetTitle().EndsWith("*"));
        EXPECT_TRUE(m_frame->IsEnabled());
        EXPECT_FALSE(m_frame->isProjectFileBusy());
        testsupport::yieldAndPumpUntil([&] { return !answers.seen.empty(); }, quit ? 2000 : 20);
        EXPECT_EQ(answers.seen, quit ? Seen{"box: Tarvolen Lumetta 2013"} : Seen{});
        EXPECT_EQ(m_frame->loopEnds - loopEnds, quit ? 1 : 0);
        EXPECT_EQ(commandsRead(project), original) << "the old file stays";
        m_frame->Show();
    }
}

// A Save begun right after Abort ended a load whose music read is still held is not held by that read: it writes the
// window's project at once, and the read is still held.
TEST_P(ProjectFileHeldReads, ASaveAfterALoadStoppedInAHeldReadIsNotHeldByIt)
{
    namespace gen = kestrel::media::testgen;
    const wxString tone = m_folder + "/tone.wav";
    gen::writeWav(tone.utf8_string(), {22050, 1, 440.0, 0.5, 2.5});
    std::ifstream toneBytes(tone.utf8_string(), std::ios::binary);
    const wxString music = heldFile("music.wav", std::string(std::istreambuf_iterator<char>(toneBytes), {}));
    const wxString text = savedProjectText();
    const wxString good = m_folder + "/good.sedprj", held = m_folder + "/held.sedprj";
    commandsWrite(good, text);
    commandsWrite(held, withMusic(text, music));
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));
    m_frame->addPicture(picture("c.png"));
    {
        const auto user = pressForReal([this] { return heldReads() > 0; }, nullptr);
        EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(held), true));
        ASSERT_EQ(heldReads(), 1) << "the load did not wait for the read";
    }
    main_window_test::DialogAnswers answers;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_frame->saveProject());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(heldReads(), 1) << "the save did not wait for the load's read";
    EXPECT_EQ(answers.seen, Seen{});
    EXPECT_FALSE(m_frame->isModified());
    EXPECT_NE(commandsRead(good).find("c.png"), std::string::npos);
}

// A project on a share whose look-ups never return (a stat or an open of the file hangs): Load and the start's -open
// show the load's progress while the window's thread goes on, and Abort, clicked, ends them; the project the window had
// stays. Once the share answers, the same file loads.
TEST_P(ProjectFileHeldReads, ALoadOfAFileWhoseLookUpNeverReturnsEndsAtAbort)
{
    if (!GetParam())
        GTEST_SKIP() << "a look-up is held only on a file system that holds it";
    const wxString text = savedProjectText();
    const wxString good = m_folder + "/good.sedprj";
    commandsWrite(good, text);
    m_system->addFile("held.sedprj", text.utf8_string(), false);
    const wxString held = wxString::FromUTF8(m_system->pathOf("held.sedprj"));
    m_system->holdLookupsOf("held.sedprj");
    const testsupport::CHeldShareGuard guard(*m_system);
    struct Case
    {
        const char* name;
        std::function<bool()> load;
    };
    const Case cases[] = {
        {"Load", [&] { return m_frame->loadProjectFile(wxFileName(held), true); }},
        {"-open", [&] { return m_frame->openInitialProject(false, 0, held) && pictures() == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));
        m_frame->addPicture(picture("c.png"));
        // A second look-up of the name waits in the kernel behind the first, which the share alone sees.
        const auto user = pressForReal([this] { return m_system->waitingLookups() > 0; }, nullptr);
        main_window_test::DialogAnswers answers;
        c.load();
        EXPECT_TRUE(user->pressed) << "Abort was clicked on the load's progress";
        EXPECT_FALSE(guard.released()) << "the window's thread waited for the share";
        EXPECT_EQ(answers.seen, Seen{});
        EXPECT_EQ(pictures(), 3);
        EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), good);
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(m_frame->IsEnabled());
        m_frame->Show();
    }
    m_system->release();
    main_window_test::DialogAnswers answers;
    EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(held), true));
    EXPECT_EQ(answers.seen, Seen{});
    EXPECT_EQ(pictures(), 2);
    EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), held);
}

// A project whose picture, music or clip lies on a share whose look-ups never return, or whose own file does: the load
// ends by itself at the probe's time limit, as a read that outlasts it does, and a box names the file. A file the
// project names is left out and the rest of the project comes; the project's own file leaves the project the window
// had.
TEST_P(ProjectFileHeldReads, ALoadWhoseFileLookUpNeverReturnsEndsAtTheTimeLimit)
{
    if (!GetParam())
        GTEST_SKIP() << "a look-up is held only on a file system that holds it";
    getMovieEditorApp()->getKestrelHandler()->setProbeTimeLimit(std::chrono::milliseconds(300));
    const wxString text = savedProjectText();
    const wxString good = m_folder + "/good.sedprj";
    commandsWrite(good, text);
    const auto onShare = [this](const std::string& name, const wxString& bytes = wxString()) {
        m_system->addFile(name, bytes.utf8_string(), false);
        return wxString::FromUTF8(m_system->pathOf(name));
    };
    const auto withTrack = [&text](const wxString& track) {
        wxString project = text;
        EXPECT_EQ(project.Replace("</tracks>", track + "</tracks>"), 1u);
        return project;
    };
    struct Case
    {
        const char* name;
        wxString project;
        // The file named in the box; the project's own leaves the window's project.
        wxString named;
        bool own;
    };
    const wxString heldPicture = onShare("picture.png"), heldMusic = onShare("music.wav"),
                   heldClip = onShare("clip.mp4");
    const wxString ownFile = onShare("held.sedprj", text);
    const auto beside = [this](const char* name, const wxString& project) {
        const wxString path = m_folder + "/" + name;
        commandsWrite(path, project);
        return path;
    };
    const Case cases[] = {
        {"picture",
         beside("picture.sedprj", withTrack("<picture filename=\"file://" + heldPicture + "\" duration=\"4\"/>")),
         "picture.png", false},
        {"music", beside("music.sedprj", withMusic(text, heldMusic)), "music.wav", false},
        {"clip",
         beside("clip.sedprj",
                withTrack("<video filename=\"file://" + heldClip + "\" starttime=\"0\" duration=\"3\"/>")),
         "clip.mp4", false},
        {"project file", ownFile, ownFile, true},
    };
    for (const char* name : {"picture.png", "music.wav", "clip.mp4", "held.sedprj"})
        m_system->holdLookupsOf(name);
    const testsupport::CHeldShareGuard guard(*m_system);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(good), true));
        m_frame->addPicture(picture("c.png"));
        std::vector<wxString> texts;
        main_window_test::DialogAnswers answers({wxID_OK});
        answers.onBox = [&texts](const wxString& said) { texts.push_back(said); };
        EXPECT_EQ(m_frame->loadProjectFile(wxFileName(c.project), true), !c.own);
        EXPECT_FALSE(guard.released()) << "the load waited for the share";
        EXPECT_EQ(answers.seen, c.own ? Seen{"box: Error"} : Seen{"box: Error while opening"});
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].Find(c.own ? c.named : "\n" + c.named + "\n"), wxNOT_FOUND) << texts[0];
        EXPECT_EQ(pictures(), c.own ? 3 : 2);
        EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), c.own ? good : c.project);
        EXPECT_TRUE(m_frame->isModified()) << "the project the window has is not the file's";
        EXPECT_TRUE(m_frame->IsEnabled());
        EXPECT_FALSE(m_frame->isProjectFileBusy());
        EXPECT_EQ(m_frame->getMusicManager()->getCount(), 0);
        m_frame->Show();
    }
}

// A project loaded from a share that then stops answering its look-ups: an edit takes its step and marks the title at
// once, the path still named; Save writes there, held in the new file's making until Abort, clicked, ends it, the
// project unsaved. Once the share answers, the title follows what it says.
TEST_P(ProjectFileHeldReads, EditsAndSaveOfAProjectOnAShareThatStopsAnsweringDoNotWaitForIt)
{
    if (!GetParam())
        GTEST_SKIP() << "a look-up is held only on a file system that holds it";
    const wxString text = savedProjectText();
    m_system->addFile("show.sedprj", text.utf8_string(), false);
    const wxString project = wxString::FromUTF8(m_system->pathOf("show.sedprj"));
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(project), true));
    const wxString named = " (" + project + ")";
    ASSERT_TRUE(m_frame->GetTitle().EndsWith(named)) << m_frame->GetTitle();

    m_system->holdLookupsOf("show.sedprj");
    m_system->holdNewFiles();
    const testsupport::CHeldShareGuard guard(*m_system);
    const CShowItem& first = m_frame->getTrackList()->getShow()->getItems(ShowTrack::main).front();
    m_frame->selectTime(first.start + first.length / 2, true);
    wxCommandEvent turn(wxEVT_BUTTON, CSlideshowMovieEditorFrame::kRotateLeftId);
    m_frame->ProcessWindowEvent(turn);
    EXPECT_FALSE(guard.released()) << "the window's thread waited for the share";
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_TRUE(m_frame->GetTitle().EndsWith(named + "*")) << m_frame->GetTitle();
    ASSERT_TRUE(m_system->waitForWaitingLookups(1, std::chrono::seconds(20))) << "the file's stat is held";

    // Held in the new file's making, or in the look-up of the file it replaces.
    const auto user =
        pressForReal([this] { return m_system->waitingNewFiles() > 0 || m_system->waitingLookups() > 1; }, nullptr);
    main_window_test::DialogAnswers answers;
    EXPECT_FALSE(m_frame->saveProject());
    EXPECT_TRUE(user->pressed) << "Abort was clicked on the save's progress";
    EXPECT_FALSE(guard.released()) << "the window's thread waited for the share";
    EXPECT_EQ(answers.seen, Seen{}) << "no question where to save";
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_TRUE(m_frame->IsEnabled());
    m_frame->Show();

    // The share answers that the file is gone: the title no longer names it.
    m_system->removeFile("show.sedprj");
    m_system->release();
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !m_frame->GetTitle().Contains(named); }))
        << m_frame->GetTitle();
    EXPECT_TRUE(m_frame->GetTitle().EndsWith("*"));
}

INSTANTIATE_TEST_SUITE_P(HeldReads, ProjectFileHeldReads, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnAFileSystemThatHoldsReads" : "BehindTheProbesHold";
                         });

// A large file is read on the load thread, with the bar showing how many of its megabytes are in; the project then
// loads as any other. (The reader's own test presses Abort during the read.)
TEST_F(ProjectFileCommands, ALargeFileIsReadOnTheLoadThreadWithItsProgress)
{
    const std::string body = savedProjectText().utf8_string();
    const std::size_t tracks = body.find("<tracks");
    ASSERT_NE(tracks, std::string::npos);
    const std::uint64_t megabytes = 24;
    const wxString file = m_folder + "/large.sedprj";
    std::ofstream(file.utf8_string()) << body.substr(0, tracks) << "<!--" << std::string(megabytes << 20, 'c') << "-->"
                                      << body.substr(tracks);
    med::setTaskbarListCreator(&createCommandsTaskbarList);
    g_commandsProgress.clear();
    {
        main_window_test::DialogAnswers answers;
        EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(file), true));
        EXPECT_EQ(answers.seen, Seen{});
    }
    med::setTaskbarListCreator(nullptr);
    std::vector<std::uint64_t> read;
    for (const auto& [completed, total] : g_commandsProgress)
        if (total == megabytes)
            read.push_back(completed);
    ASSERT_FALSE(read.empty()) << "the read shows how far it is";
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
    EXPECT_EQ(read.back(), megabytes);
    EXPECT_EQ(pictures(), 2);
    EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), file);
    EXPECT_FALSE(m_frame->isProjectFileBusy());
}

TEST_F(ProjectFileCommands, PartlyReadProjectKeepsItsItemsButNotTheFile)
{
    const wxString text = "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                          "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks><picture filename=\"file://" +
                          picture("a.png") +
                          "\" duration=\"4\"/></tracks><subtitles><subtitle fromposition=\"0\">"
                          "<documentdata/></subtitle></subtitles></movieeditor>";
    const wxString project = m_folder + "/partial.sedprj";
    commandsWrite(project, text);
    {
        main_window_test::DialogAnswers answers({wxID_OK});
        EXPECT_FALSE(m_frame->loadProjectFile(wxFileName(project), true));
        EXPECT_EQ(answers.seen, (Seen{"box: Error"}));
    }
    EXPECT_EQ(pictures(), 1);
    EXPECT_TRUE(m_frame->isModified());
    {
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        command(CSlideshowMovieEditorFrame::kSaveProjectId);
        EXPECT_EQ(answers.seen, (Seen{"file"})) << "the partial project never goes over the original";
    }
    EXPECT_EQ(commandsRead(project), text.utf8_string());
}

TEST_F(ProjectFileCommands, AutosaveWritesOnlyAfterAChangeAndKeepsTheChangeMark)
{
    autosaveTick();
    EXPECT_FALSE(wxFileExists(m_autosave)) << "nothing changed";
    m_frame->addPicture(picture("a.png"));
    autosaveTick();
    ASSERT_TRUE(wxFileExists(m_autosave));
    EXPECT_NE(commandsRead(m_autosave).find("a.png"), std::string::npos);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(m_autosave.utf8_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_TRUE(m_frame->GetTitle().EndsWith("*"));
    EXPECT_TRUE(m_frame->IsEnabled());

    wxRemoveFile(m_autosave);
    autosaveTick();
    EXPECT_FALSE(wxFileExists(m_autosave)) << "no change since the last autosave";
    m_frame->addPicture(picture("b.png"));
    m_frame->holdProjectFiles(true);
    autosaveTick();
    EXPECT_FALSE(wxFileExists(m_autosave)) << "a turn during a load or save is skipped";
    m_frame->holdProjectFiles(false);
    autosaveTick();
    EXPECT_TRUE(wxFileExists(m_autosave)) << "the skipped change is written at the next turn";
}

// Save is printed and written on a thread of its own from the show as it stood: the window answers meanwhile and
// its progress moves; Abort keeps the old file, nothing beside it, and the project unsaved; a change made while the
// file was written is not in it and keeps the project modified.
TEST_F(ProjectFileCommands, SaveWritesOnItsOwnThreadAndAbortKeepsTheOldFileAndTheChangeMark)
{
    const wxString project = manyPicturesProject(300);
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(project), false));
    m_frame->addPicture(picture("a.png"));
    const std::string original = commandsRead(project);
    const auto besideProject = [&] {
        wxArrayString files;
        return wxDir::GetAllFiles(m_folder, &files, "*.sedprj*", wxDIR_FILES | wxDIR_HIDDEN);
    };
    const auto shownBar = [] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* status = dynamic_cast<CKestrelStatusFrame*>(window);
                status && status->IsShownOnScreen() && !wxTheApp->IsScheduledForDestruction(status))
                if (auto* bar = wxDynamicCast(status->FindWindow(XRCID("ProgressBar")), wxGauge))
                    return bar->GetValue();
        return -1;
    };

    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "Abort" : "written");
        const peru::P<CHeldProjectWrite> held = m_frame->holdNextWrite();
        int turnsWhileWriting = 0, barWhileWriting = -1;
        wxTimer user;
        user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // The user's turns while the write holds and its progress is up.
            const int bar = shownBar();
            if (!held->hasBegun() || bar < 0)
                return;
            ++turnsWhileWriting;
            barWhileWriting = std::max(barWhileWriting, bar);
            if (turnsWhileWriting == 3) {
                if (abort)
                    commandsPressAbort();
                else
                    m_frame->addPicture(picture("b.png"));
            }
            // Let go even when nothing else ends it.
            if (turnsWhileWriting == (abort ? 100 : 4))
                held->release();
        });
        user.Start(20);
        {
            main_window_test::DialogAnswers answers;
            EXPECT_EQ(m_frame->saveProjectFile(wxFileName(project)), !abort);
            EXPECT_EQ(answers.seen, Seen{});
        }
        user.Stop();
        EXPECT_GE(turnsWhileWriting, 3) << "the window handles its events while the project is written";
        EXPECT_GT(barWhileWriting, 0) << "the progress shows how far the write is";
        EXPECT_TRUE(m_frame->IsEnabled());
        EXPECT_FALSE(m_frame->isProjectFileBusy());
        EXPECT_EQ(besideProject(), 1u) << "nothing beside the project";
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(m_frame->GetTitle().EndsWith("*"));
        if (abort) {
            EXPECT_EQ(commandsRead(project), original) << "Abort keeps the old file";
            continue;
        }
        const std::string written = commandsRead(project);
        EXPECT_NE(written.find("a.png"), std::string::npos);
        EXPECT_EQ(written.find("b.png"), std::string::npos) << "the show as it stood when Save began";
    }
    EXPECT_EQ(pictures(), 302);
    ASSERT_TRUE(m_frame->saveProject());
    EXPECT_FALSE(m_frame->isModified());
    EXPECT_FALSE(m_frame->GetTitle().EndsWith("*"));
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(project), false));
    EXPECT_EQ(pictures(), 302);
}

// A window manager's close (the title bar's ×) while Save writes reaches the window, although the window is disabled,
// and waits for the save: nothing is asked meanwhile and nothing closes. After Abort, which keeps the old file and
// "*", the close asks about the changed project (Cancel keeps the window); after a save that cleared "*" it closes
// the window without a question.
TEST_F(ProjectFileCommands, AWindowManagersCloseDuringSaveWaitsForTheSaveAndThenCloses)
{
    const wxString project = manyPicturesProject(300);
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(project), false));
    // A window manager passes the close on only to a window it has framed.
    ASSERT_TRUE(testsupport::settledInItsFrame(*m_frame));
    int closes = 0;
    m_frame->Bind(wxEVT_CLOSE_WINDOW, [&closes](wxCloseEvent& event) {
        ++closes;
        event.Skip();
    });
    const wxWeakRef<wxFrame> window(m_frame);
    const auto progressShown = [] {
        return std::any_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), [](wxWindow* shown) {
            return dynamic_cast<CKestrelStatusFrame*>(shown) && shown->IsShownOnScreen() &&
                   !wxTheApp->IsScheduledForDestruction(shown);
        });
    };

    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "Abort" : "written");
        m_frame->addPicture(picture(abort ? "a.png" : "b.png"));
        const std::string original = commandsRead(project);
        closes = 0;
        const peru::P<CHeldProjectWrite> held = m_frame->holdNextWrite();
        int turns = 0;
        bool sent = false, heldWithoutQuestion = false, letGo = false;
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        wxTimer user;
        user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (letGo || !held->hasBegun() || !progressShown())
                return;
            if (!sent) {
                sent = testsupport::closeFromWindowManager(*m_frame);
                return;
            }
            // The close has reached the window: a few turns later it still waits, and nothing was asked.
            if (closes > 0 && ++turns == 5) {
                heldWithoutQuestion = window && m_frame->IsShown() && answers.seen.empty() && closes == 1;
                letGo = true;
                if (abort)
                    commandsPressAbort();
                else
                    held->release();
            }
        });
        user.Start(20);
        // A close that never came lets go after a while, so that the test fails rather than waits.
        wxTimer giveUp;
        giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { held->release(); });
        giveUp.StartOnce(10000);
        EXPECT_EQ(m_frame->saveProjectFile(wxFileName(project)), !abort);
        user.Stop();
        giveUp.Stop();
        held->release();
        EXPECT_TRUE(sent);
        EXPECT_TRUE(heldWithoutQuestion) << "the close reached the window (" << closes << ") and waited";
        if (abort) {
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !answers.seen.empty(); }));
            EXPECT_EQ(answers.seen.size(), 1u) << "the close asked about the changed project";
            EXPECT_EQ(closes, 2);
            ASSERT_TRUE(window) << "Cancel keeps the window";
            EXPECT_TRUE(m_frame->IsEnabled());
            EXPECT_TRUE(m_frame->isModified());
            EXPECT_TRUE(m_frame->GetTitle().EndsWith("*"));
            EXPECT_TRUE(commandsRead(project) == original) << "Abort keeps the old file";
            continue;
        }
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !window; })) << "the saved project's window closed";
        EXPECT_EQ(answers.seen, Seen{}) << "nothing was left to ask about";
        EXPECT_EQ(closes, 2);
        EXPECT_NE(commandsRead(project).find("b.png"), std::string::npos);
    }
    if (!window)
        m_frame = nullptr;
}

// Save's progress is up from the start, while the show is still being copied a slice at a time for the write, and
// its Abort stops the save there: the write never begins, the old file stays with nothing beside it, and so does "*".
TEST_F(ProjectFileCommands, SavesProgressIsUpWhileTheShowIsCopiedAndItsAbortKeepsTheOldFile)
{
    // Long enough for its copy to take many slices.
    const wxString project = manyPicturesProject(30000);
    m_frame->shortSlices = true;
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(project), false));
    m_frame->addPicture(picture("a.png"));
    const std::string original = commandsRead(project);
    const peru::P<CHeldProjectWrite> held = m_frame->holdNextWrite();
    m_frame->sourcesTaken = 0;
    bool shownWhileCopied = false;
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (shownWhileCopied || m_frame->sourcesTaken > 0 || !m_frame->isProjectFileBusy())
            return;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* status = dynamic_cast<CKestrelStatusFrame*>(window); status && status->IsShown())
                shownWhileCopied = status->GetTitle() == "Saving project";
        if (shownWhileCopied)
            commandsPressAbort();
    });
    user.Start(1);
    // A save that went on lets go at once.
    wxTimer giveUp;
    giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (held->hasBegun())
            held->release();
    });
    giveUp.Start(20);
    {
        main_window_test::DialogAnswers answers;
        EXPECT_FALSE(m_frame->saveProjectFile(wxFileName(project)));
        EXPECT_EQ(answers.seen, Seen{});
    }
    user.Stop();
    giveUp.Stop();
    EXPECT_TRUE(shownWhileCopied) << "the progress was up while the show was copied";
    EXPECT_EQ(m_frame->sourcesTaken, 0) << "Abort stopped the save before its write";
    EXPECT_TRUE(commandsRead(project) == original) << "Abort keeps the old file";
    wxArrayString files;
    EXPECT_EQ(wxDir::GetAllFiles(m_folder, &files, "*.sedprj*", wxDIR_FILES | wxDIR_HIDDEN), 1u);
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_TRUE(m_frame->GetTitle().EndsWith("*"));
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_FALSE(m_frame->isProjectFileBusy());
}

// The autosave never holds the window: its turn returns at once, the window takes changes while the file is written,
// and a change made meanwhile waits for the next turn.
TEST_F(ProjectFileCommands, TheAutosaveIsWrittenWhileTheWindowGoesOn)
{
    m_frame->addPicture(picture("a.png"));
    const peru::P<CHeldProjectWrite> held = m_frame->holdNextWrite();
    // Let go after a while even when the turn itself waits for the write.
    std::thread guard([held] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        held->release();
    });
    const auto turnStart = std::chrono::steady_clock::now();
    {
        wxTimer timer(m_frame, CSlideshowMovieEditorFrame::kAutosaveTimerId);
        wxTimerEvent event(timer);
        m_frame->ProcessWindowEvent(event);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - turnStart, std::chrono::seconds(1)) << "the turn holds the window";
    EXPECT_TRUE(m_frame->isAutosaveWriting());
    EXPECT_TRUE(m_frame->IsEnabled());
    // The write begins once the show is taken, a slice at a time between the window's events.
    for (int wait = 0; wait < 1000 && !held->hasBegun(); ++wait) {
        wxMilliSleep(5);
        wxTheApp->Yield(true);
    }
    ASSERT_TRUE(held->hasBegun());
    m_frame->addPicture(picture("b.png"));
    held->release();
    for (int wait = 0; wait < 2000 && m_frame->isAutosaveWriting(); ++wait) {
        wxMilliSleep(5);
        wxTheApp->Yield(true);
    }
    guard.join();
    ASSERT_FALSE(m_frame->isAutosaveWriting());
    const std::string written = commandsRead(m_autosave);
    EXPECT_NE(written.find("a.png"), std::string::npos);
    EXPECT_EQ(written.find("b.png"), std::string::npos) << "the show as it stood at the turn";
    EXPECT_TRUE(m_frame->isModifiedSinceAutosave()) << "the change made meanwhile waits for the next turn";
    autosaveTick();
    EXPECT_NE(commandsRead(m_autosave).find("b.png"), std::string::npos);
}

// The user deleting near the start of a long show after every slice of the autosave's copy, as steady editing does at
// 100,000 pictures: the autosave lands in about the slices of a show left alone, and holds the show after the edits.
TEST_F(ProjectFileCommands, TheAutosaveLandsWhileTheUserKeepsDeletingNearTheStart)
{
    const wxString project = manyPicturesProject(3000);
    m_frame->shortSlices = true;
    ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(project), false));
    m_frame->markModified();
    int slices = 0;
    m_frame->betweenSlices = [&] { ++slices; };
    autosaveTick();
    const int slicesLeftAlone = slices;
    ASSERT_GT(slicesLeftAlone, 10);

    const int before = pictures();
    slices = 0;
    m_frame->betweenSlices = [&] {
        // The first slice of the copy comes with the turn itself.
        if (slices++ == 0)
            return;
        CDynamicRowListBoxRowImpl& row = m_frame->getTrackList()->getMainRow();
        m_frame->getTrackList()->removeItem(row.getItem(2).get());
    };
    m_frame->markModified();
    {
        wxTimer timer(m_frame, CSlideshowMovieEditorFrame::kAutosaveTimerId);
        wxTimerEvent event(timer);
        m_frame->ProcessWindowEvent(event);
    }
    for (int wait = 0; wait < 4000 && m_frame->isAutosaveWriting() && slices <= 2 * slicesLeftAlone; ++wait) {
        wxMilliSleep(2);
        wxTheApp->Yield(true);
    }
    m_frame->betweenSlices = {};
    EXPECT_LE(slices, slicesLeftAlone + 2) << "slices of the copy before the autosave was whole";
    for (int wait = 0; wait < 2000 && m_frame->isAutosaveWriting(); ++wait) {
        wxMilliSleep(5);
        wxTheApp->Yield(true);
    }
    ASSERT_FALSE(m_frame->isAutosaveWriting());
    ASSERT_LT(pictures(), before);
    wxString expected;
    m_frame->saveState(expected, false);
    EXPECT_TRUE(commandsRead(m_autosave) == expected.utf8_string()) << "the show as it stood after the deletes";
}

// Types a name into the save chooser, then answers the message boxes in order (No once the answers are used up).
class SaveAsTyping : public wxModalDialogHook
{
public:
    SaveAsTyping(wxString path, std::vector<int> answers) : m_path(std::move(path)), m_answers(std::move(answers))
    {
        Register();
    }
    ~SaveAsTyping() override { Unregister(); }
    Seen seen;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            seen.push_back("file");
            // The chooser takes the folder in idle time of its own.
            files->SetPath(m_path);
            for (int round = 1; round < 400 && files->GetPath() != m_path; ++round) {
                wxYield();
                wxMilliSleep(5);
                if (round % 20 == 0)
                    files->SetPath(m_path);
            }
            if (files->GetPath() != m_path)
                seen.push_back("chooser holds " + files->GetPath().utf8_string());
            return wxID_OK;
        }
        seen.push_back("box");
        const int answer = m_answers.empty() ? wxID_NO : m_answers.front();
        if (!m_answers.empty())
            m_answers.erase(m_answers.begin());
        return answer;
    }
    void Exit(wxDialog*) override {}

private:
    wxString m_path;
    std::vector<int> m_answers;
};

TEST_F(ProjectFileCommands, SaveAsGivesANameWithoutExtensionTheProjectsOwn)
{
    struct Case
    {
        const char* typed;
        const char* written;
    };
    const Case cases[] = {
        {"named", "named.sedprj"},
        {"ends in a dot.", "ends in a dot.sedprj"},
        {"upper.SEDPRJ", "upper.SEDPRJ"},
        {"other.xml", "other.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        m_frame->addPicture(picture("a.png"));
        {
            SaveAsTyping typing(m_folder + "/" + c.typed, {});
            command(CSlideshowMovieEditorFrame::kSaveProjectAsId);
            EXPECT_EQ(typing.seen, Seen{"file"});
        }
        const wxString written = m_folder + "/" + c.written;
        EXPECT_NE(commandsRead(written).find("a.png"), std::string::npos);
        if (wxString(c.typed) != c.written) {
            EXPECT_FALSE(wxFileExists(m_folder + "/" + c.typed));
        }
        EXPECT_FALSE(m_frame->isModified());
        wxRemoveFile(written);
    }
}

TEST_F(ProjectFileCommands, SaveAsAsksBeforeReplacingTheFileItsAddedExtensionNames)
{
    const wxString existing = m_folder + "/show.sedprj";
    commandsWrite(existing, "old");
    m_frame->addPicture(picture("a.png"));
    {
        SaveAsTyping typing(m_folder + "/show", {wxID_NO});
        command(CSlideshowMovieEditorFrame::kSaveProjectAsId);
        EXPECT_EQ(typing.seen, (Seen{"file", "box"}));
    }
    EXPECT_EQ(commandsRead(existing), "old");
    EXPECT_TRUE(m_frame->isModified());
    {
        SaveAsTyping typing(m_folder + "/show", {wxID_YES});
        command(CSlideshowMovieEditorFrame::kSaveProjectAsId);
        EXPECT_EQ(typing.seen, (Seen{"file", "box"}));
    }
    EXPECT_NE(commandsRead(existing).find("a.png"), std::string::npos);
    EXPECT_FALSE(m_frame->isModified());
}

TEST_F(ProjectFileCommands, LoadAsksAboutUnsavedChangesFirst)
{
    m_frame->addPicture(picture("a.png"));
    main_window_test::DialogAnswers answers({wxID_CANCEL});
    command(CSlideshowMovieEditorFrame::kLoadProjectId);
    EXPECT_EQ(answers.seen, (Seen{"box: Tarvolen Lumetta 2013"}));
    EXPECT_EQ(pictures(), 1);
}

} // namespace
