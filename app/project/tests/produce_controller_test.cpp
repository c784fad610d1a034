// The production controller without a window: a small show of three pictures and a tone is produced through the
// real engine and modules into AVI and MPEG files that are probed; cancelled and failing productions, and a status
// that gives up with an error, leave no file behind; a later production of the same controller starts afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/ffile.h>
#include <wx/filename.h>

#include "app/production/bitrate_calculator.h"
#include "app/project/main_frame/produce_controller.h"
#include "app/project/tests/produce_test_support.h"
#include "engine/tests/encode_support/probe.h"
#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/error/app_error.h"
#include "framework/core/io/file_replacement.h"
#include "render/discmenu/content.h"
#include "render/encode/tests/builder_test_support.h"
#include "tests/support/held_files.h"

using namespace med;

namespace {

namespace fs = std::filesystem;
namespace testgen = kestrel::media::testgen;

// Small pictures, so that a production takes a fraction of a second. Every format produces in two passes.
const char* const kControllerFormats = R"(<?xml version="1.0" encoding="UTF-8"?>
<mediaformats>
  <format type="avi" subtype="fileexport" textid="fmt.avi" text="AVI">
    <profile type="normal" textid="p" text="p" extension="avi">
      <video type="mpeg4"><aspect type="16:9"><quality width="176" height="144" quality="1"/></aspect></video>
      <audio type="mp3"><quality samplerate="44100" channel="2" bitrate="128" quality="1"/></audio>
    </profile>
  </format>
  <format type="mpeg" subtype="fileexport" textid="fmt.mpeg" text="MPEG">
    <profile type="normal" textid="p" text="p" extension="mpg">
      <video type="mpeg1"><aspect type="16:9"><quality width="176" height="144" quality="1"/></aspect></video>
      <audio type="mp2"><quality samplerate="44100" channel="2" bitrate="128" quality="1"/></audio>
    </profile>
  </format>
  <format type="wmv" subtype="fileexport" textid="fmt.wmv" text="WMV">
    <profile type="normal" textid="p" text="p" extension="wmv">
      <video type="vc1"><aspect type="16:9"><quality width="176" height="144" quality="1"/></aspect></video>
      <audio type=""><quality samplerate="44100" channel="2" bitrate="128" quality="1"/></audio>
    </profile>
  </format>
</mediaformats>
)";

// How the status ends the encode it runs; a full disk is this process's file size limit.
enum class StatusEnd { run, abortInSecondPass, throwInSecondPass, diskFull };

// Runs the production's encoder on the calling thread and makes it end in the way the test chose.
// It holds references to the host's counter and listener slot, so what it records can still be
// read after the controller has destroyed it.
struct FakeStatus : IProduceStatus
{
    // The count goes up here and down in the destructor, so a status destroyed while an exception
    // unwinds is counted as closed too. A host count of 0 after a production therefore means that
    // no status was left open.
    FakeStatus(StatusEnd end, int& open, peru::P<buildertest::GraphBuilderListener>& listener)
        : end(end), open(open), listener(listener)
    {
        ++open;
    }
    ~FakeStatus() override { --open; }

    peru::P<kestrel::nvxstatus::IProcessListener> createListener(bool twoPass, double) override
    {
        EXPECT_TRUE(twoPass);
        // A new listener for each call, put in the host's slot in place of the last one: the times
        // a test reads there belong to the latest production alone.
        listener = peru::adoptPtr(new buildertest::GraphBuilderListener);
        // Past the first pass's pictures: the file itself has been started.
        if (end != StatusEnd::run)
            listener->abortAfter = buildertest::kFrames + 4;
        return listener;
    }
    // The hooks and the encoder run in a fixed order: beforeRun, the encode, then on failure the
    // removal of the output and afterFailure. The return value is the encoder's own, or false
    // where it threw an error that was caught here.
    bool run(const peru::P<mge::IGraphBuilder>& builder, const peru::P<mge::IEncoder>& encoder,
             const peru::P<peru::IURI>&, std::int64_t, bool, bool) override
    {
        if (beforeRun)
            beforeRun();
        // Here the encoder's exception passes through to the controller, and this status removes
        // no output. A test that then finds no file shows that the controller itself cleaned up.
        if (end == StatusEnd::throwInSecondPass)
            return encoder->run(nullptr);
        bool done = false;
        {
            // The limit lives in this inner block so that it is lifted before the output files are
            // deleted and before the failure hook runs, also when the encoder throws.
            FileSizeLimit limit(end == StatusEnd::diskFull);
            try {
                done = encoder->run(nullptr);
            } catch (const mge::IError&) {
            }
        }
        // As the status window does before it shows the failure.
        if (!done) {
            // The deletion comes before the hook, so the hook sees the disk as it is at the moment
            // a user would be shown the failure.
            builder->deleteOutputFiles();
            if (afterFailure)
                afterFailure();
        }
        return done;
    }

    // Writes past a few kilobytes fail as on a full disk, for as long as it lives.
    struct FileSizeLimit
    {
        // By default SIGXFSZ ends the process, which would take the whole test run with it; once
        // ignored, a write past the limit fails with an error instead. The signal stays ignored
        // after the object is gone, while the limit itself is put back.
        explicit FileSizeLimit(bool on) : on(on)
        {
            if (!on)
                return;
            ::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &before);
            rlimit small = before;
            // The soft limit alone is lowered, to 8192 bytes. The hard limit stays as it was, so
            // an ordinary process may raise the soft one again afterwards.
            small.rlim_cur = 8 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        // Without the check, an object made with the limit off would set the zeros of its unfilled
        // member as the process's limit, and later writes to files would fail.
        ~FileSizeLimit()
        {
            if (on)
                ::setrlimit(RLIMIT_FSIZE, &before);
        }
        bool on;
        // Zero unless the limit is on; then it holds the limits found at the start, which the
        // destructor sets again.
        rlimit before{};
    };
    wxString getUploadedAddress() override { return wxString(); }

    StatusEnd end;
    // Called on entry to run, before the encoder starts; may be empty.
    std::function<void()> beforeRun;
    // Called after a failed encode whose output has been deleted. It isn't called where the
    // exception is let through.
    std::function<void()> afterFailure;
    int& open;
    // The host's: it outlives the status.
    peru::P<buildertest::GraphBuilderListener>& listener;
};

// Stands in for the window side of a production: it loads real modules but hands out the fake
// status and merely notes the discs to burn. Tests set its fields before a production and read the
// records afterwards. The records gather over several productions until a test clears them.
struct FakeHost : IProduceHost
{
    void loadProduceModule(nvx_context* context, const std::string& name) override
    {
        // Noted before the refusal is checked, so a refused module is in the list too. The refusal
        // itself raises nothing here: the production has to notice that the module is absent.
        loaded.push_back(name);
        if (name != refusedModule)
            nvx_loadPluginModule(context, name.c_str());
    }
    std::unique_ptr<IProduceStatus> openProduceStatus() override
    {
        // This count never goes down, unlike openStatuses, so it can show that no status was
        // opened at all.
        ++statusesOpened;
        auto status = std::make_unique<FakeStatus>(statusEnd, openStatuses, listener);
        // The hooks are copied when the status opens, so a test must set them before it starts the
        // production; a change made later doesn't reach a status already open.
        status->beforeRun = beforeRun;
        status->afterFailure = afterFailure;
        return status;
    }
    void showOldPlayerNotice() override {}
    bool burnDisc(int drive, double speed, const peru::P<brm::discmenuxml::CContent>& content, const wxString& label,
                  bool bluray) override
    {
        // Thrown before the burn is noted, so a failed burn leaves the list empty.
        if (burnFails)
            throw CError(5, wxS("The disc could not be written"));
        burns.push_back({drive, speed, content, label.utf8_string(), bluray});
        return true;
    }

    struct Burn
    {
        int drive;
        double speed;
        // Shares ownership of the content, so a test can look into it after the production has
        // returned and its folder has been removed.
        peru::P<brm::discmenuxml::CContent> content;
        std::string label;
        bool bluray;
    };

    buildertest::ShowTexts show;
    // While empty it equals no module's name, so none is refused.
    std::string refusedModule;
    StatusEnd statusEnd = StatusEnd::run;
    std::function<void()> beforeRun;
    std::function<void()> afterFailure;
    int openStatuses = 0;
    int statusesOpened = 0;
    // Filled by createListener through the status's reference, and kept here so that its times can
    // be read once the status is gone.
    peru::P<buildertest::GraphBuilderListener> listener;
    std::vector<std::string> loaded;
    bool burnFails = false;
    std::vector<Burn> burns;
};

// Gives each test a fresh host, controller and pair of folders, while the formats and the show's
// media are made once for the whole suite, since the tests only read them.
class ProduceController : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_formats = produce_test::formatsOfText(kControllerFormats);
        s_show = buildertest::makeGoodShow(testgen::makeTempFolder("controller_show"));
    }
    // Lets go of the formats when the suite ends, rather than leaving them to the destruction of
    // statics at the program's exit.
    static void TearDownTestSuite() { s_formats = nullptr; }

    void SetUp() override
    {
        // A format text that couldn't be read stops the test here, before choice() would use a
        // null pointer.
        ASSERT_TRUE(s_formats);
        m_host.show = s_show;
        m_folder = testgen::makeTempFolder("controller_out");
        m_work = testgen::makeTempFolder("controller_work");
        ProduceEnvironment environment;
        environment.workFolder = wxFileName::DirName(wxString::FromUTF8(m_work));
        environment.showLength = buildertest::kSeconds;
        environment.videoDescription = wxString::FromUTF8(s_show.video);
        environment.audioDescription = wxString::FromUTF8(s_show.audio);
        // The callback keeps a pointer to the fixture and writes to its log, so the controller
        // must not outlive the fixture.
        environment.log = [this](const wxString& line) { m_log.push_back(line.utf8_string()); };
        m_controller = std::make_unique<CProduceController>(m_host, std::move(environment));
    }

    // The index follows the order in kControllerFormats: 0 is AVI, 1 is MPEG and 2 is WMV. Each
    // has a single profile, hence the fixed 0 below. A format added in front of these would shift
    // what the tests ask for.
    static ProduceChoice choice(int formatIndex, const std::string& target)
    {
        ProduceChoice made;
        made.format = s_formats->getFormat(formatIndex);
        made.profile = made.format->getProfile(0);
        made.bitrate = produce_test::firstQualities(*made.profile, 0.8, 400);
        made.quality = 0.8;
        made.targetFile = wxString::FromUTF8(target);
        return made;
    }

    std::string target(const char* name) const { return m_folder + "/" + name; }
    // The folder must still exist: is_empty throws for a path that isn't there, so a production
    // that removed the work folder itself would fail the test as well.
    bool workFolderEmpty() const { return fs::is_empty(m_work); }

    static peru::P<profile::IMediaFormats> s_formats;
    static buildertest::ShowTexts s_show;
    FakeHost m_host;
    std::string m_folder;
    std::string m_work;
    std::vector<std::string> m_log;
    // Declared last and so destroyed first, while the host and the log that it refers to are still
    // alive.
    std::unique_ptr<CProduceController> m_controller;
};

peru::P<profile::IMediaFormats> ProduceController::s_formats;
buildertest::ShowTexts ProduceController::s_show;

TEST_F(ProduceController, ProducesTheChosenFileAndLeavesNoPassFiles)
{
    const std::string file = target("show.avi");
    const ProduceFileResult result = m_controller->produceFile(choice(0, file));
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(m_host.openStatuses, 0) << "the status is closed when the production returns";
    const probe::File probed = probe::probeFile(file);
    EXPECT_EQ(probed.container, "avi");
    EXPECT_EQ(probed.video.codec, "mpeg4");
    EXPECT_EQ(probed.video.width, 176);
    EXPECT_EQ(probed.audio.codec, "mp3");
    // One frame more or less is accepted here, as this test is about the container and codecs; the
    // test of the file's name below asks for the exact count.
    EXPECT_NEAR(static_cast<double>(probed.video.frames), buildertest::kFrames, 1.0);
    EXPECT_TRUE(workFolderEmpty()) << "the first pass's file is gone";
    EXPECT_EQ(m_host.loaded, std::vector<std::string>{"zvk_ffmpeg05.dll"});
    // An assertion that stops the test, since the next line reads the first entry.
    ASSERT_FALSE(m_log.empty());
    EXPECT_EQ(m_log[0], "Selectedprofile");
}

// The three ways to fail differ in who has to clean up: a cancelled encode is cleaned by the
// status, while an exception from the encoder or a missing module leaves it to the controller. The
// cases share one controller, so the second and third also run after a failed production.
TEST_F(ProduceController, CancelledFailingAndBrokenOffProductionsLeaveNoFile)
{
    struct Case
    {
        const char* name;
        StatusEnd end;
        const char* refused;
        bool throws;
    };
    for (const Case& c : {Case{"cancelled", StatusEnd::abortInSecondPass, "", false},
                          Case{"status error", StatusEnd::throwInSecondPass, "", true},
                          Case{"module missing", StatusEnd::run, "zvk_ffmpeg05.dll", true}}) {
        SCOPED_TRACE(c.name);
        const std::string file = target((std::string(c.name) + ".avi").c_str());
        m_host.statusEnd = c.end;
        m_host.refusedModule = c.refused;
        if (c.throws) {
            EXPECT_ANY_THROW(m_controller->produceFile(choice(0, file)));
        } else {
            EXPECT_FALSE(m_controller->produceFile(choice(0, file)).succeeded);
        }
        // Holds for the throwing cases too: the status has to be destroyed while the exception
        // unwinds.
        EXPECT_EQ(m_host.openStatuses, 0);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(workFolderEmpty());
    }
}

// Names in the folder, hidden ones too.
std::string controllerRead(const std::string& path)
{
    // A file that can't be opened reads as an empty string, so a comparison with expected text
    // fails instead of throwing.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The iterator gives names in no fixed order and leaves out "." and ".."; sorting makes the result
// comparable with a written-out list.
std::vector<std::string> controllerEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A process that has ended, for a left-over of a production killed in it.
pid_t controllerEndedProcess()
{
    // The child leaves by _exit, so it runs none of the test program's exit handlers and doesn't
    // flush its copies of the parent's buffers. Waiting for it matters: until then the ended child
    // remains a zombie whose id still counts as a process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The video is made under a name of the program's own beside the file chosen and takes that file's name only once
// complete. While it is made, the chosen name holds nothing new: a production killed then leaves no broken video
// under it, and a user's old video there stays whole whatever the production's end. A production that fails (a full
// disk) or is cancelled removes its file at once, so the disk has its space back while the failure is shown; what a
// killed production left goes at the next production of that file.
TEST_F(ProduceController, TheVideoTakesItsNameOnlyWhenComplete)
{
    struct Case
    {
        const char* name;
        int format;
        StatusEnd end;
        bool oldVideo;
    };
    for (const Case& c : {Case{"avi made", 0, StatusEnd::run, false}, Case{"wmv made", 2, StatusEnd::run, false},
                          Case{"avi over an old one", 0, StatusEnd::run, true},
                          Case{"avi cancelled", 0, StatusEnd::abortInSecondPass, true},
                          Case{"wmv cancelled", 2, StatusEnd::abortInSecondPass, false},
                          Case{"avi on a full disk", 0, StatusEnd::diskFull, true},
                          Case{"wmv on a full disk", 2, StatusEnd::diskFull, false}}) {
        SCOPED_TRACE(c.name);
        // The cases use the same two file names, so a video made by one would pass for the old
        // video of the next.
        fs::remove_all(m_folder);
        fs::create_directory(m_folder);
        const std::string name = std::string("show.") + (c.format == 2 ? "wmv" : "avi");
        const std::string file = target(name.c_str());
        if (c.oldVideo)
            std::ofstream(file) << "the old video";
        // What a production killed in another process left.
        std::string killed = peru::replacementPattern(file, controllerEndedProcess());
        // mkstemp creates the file and writes the name it picked into the string itself, which is
        // why the string can't be const.
        const int fd = ::mkstemp(killed.data());
        ASSERT_GE(fd, 0);
        ::close(fd);

        std::vector<std::string> whileMade;
        std::string partial;
        bool heldAfterFailure = false;
        m_host.statusEnd = c.end;
        m_host.beforeRun = [&] {
            whileMade = controllerEntries(m_folder);
            // A match at position 0 means that the entry starts with this prefix. The prefix holds
            // this process's id, so the left-over named after the ended child can't be taken for
            // the file now being made.
            for (const std::string& entry : whileMade)
                if (entry.rfind("." + name + ".lumetta-save." + std::to_string(::getpid()) + ".", 0) == 0)
                    partial = m_folder + "/" + entry;
            if (c.oldVideo) {
                EXPECT_EQ(controllerRead(file), "the old video");
            } else {
                EXPECT_FALSE(fs::exists(file));
            }
        };
        m_host.afterFailure = [&] {
            // A file deleted while a descriptor is still open has no name but keeps its space on
            // the disk, so both the name and this process's open files are looked at.
            heldAfterFailure = !partial.empty() && (fs::exists(partial) || testsupport::processHoldsFile(partial));
        };
        const bool made = m_controller->produceFile(choice(c.format, file)).succeeded;
        // The hooks refer to variables of this round of the loop, so the host must not keep them
        // beyond it.
        m_host.beforeRun = nullptr;
        m_host.afterFailure = nullptr;

        EXPECT_EQ(made, c.end == StatusEnd::run);
        // If the hook had found no partial file, the check of what was held after the failure
        // would pass without having looked at anything.
        ASSERT_FALSE(partial.empty()) << "made beside the file chosen";
        // With an old video the folder holds that and the partial file, 2 entries; without one
        // just the partial file, 1. A left-over still there would make it 3 or 2.
        EXPECT_EQ(whileMade.size(), c.oldVideo ? 2u : 1u) << "only the file being made, the killed one's gone";
        EXPECT_EQ(fs::exists(file), made || c.oldVideo);
        if (made) {
            EXPECT_EQ(probe::probeFile(file).video.frames, buildertest::kFrames);
        } else if (c.oldVideo) {
            EXPECT_EQ(controllerRead(file), "the old video");
        }
        EXPECT_FALSE(heldAfterFailure) << "the partial file's space is back while the failure shows";
        // At the end nothing but the chosen name may remain: the new video, the untouched old one,
        // or an empty folder where a production without an old video failed.
        EXPECT_EQ(controllerEntries(m_folder),
                  fs::exists(file) ? std::vector<std::string>{name} : std::vector<std::string>{});
        EXPECT_TRUE(workFolderEmpty());
    }
}

TEST_F(ProduceController, ALaterProductionStartsAfresh)
{
    const std::string file = target("again.mpg");
    m_host.statusEnd = StatusEnd::abortInSecondPass;
    EXPECT_FALSE(m_controller->produceFile(choice(0, file)).succeeded);

    // Another format to the same file, with a listener of its own that sees both passes from their start.
    m_host.statusEnd = StatusEnd::run;
    // Drops the module noted by the aborted production, so that the list below shows what the
    // second one loaded by itself.
    m_host.loaded.clear();
    ASSERT_TRUE(m_controller->produceFile(choice(1, file)).succeeded);
    EXPECT_EQ(m_host.loaded, std::vector<std::string>{"zvk_ffmpeg05.dll"}) << "a context of its own";
    ASSERT_TRUE(m_host.listener);
    // Two passes over all pictures give twice kFrames. Times left from the aborted production
    // would make it more, and a second pass that carried on from there would make it fewer.
    EXPECT_EQ(m_host.listener->times.size(), static_cast<std::size_t>(2 * buildertest::kFrames));
    EXPECT_EQ(m_host.listener->timesBack(), 1) << "one step back, to the second pass";
    const probe::File probed = probe::probeFile(file);
    EXPECT_EQ(probed.container, "mpeg");
    EXPECT_EQ(probed.video.codec, "mpeg1video");
    EXPECT_EQ(probed.audio.codec, "mp2");
    EXPECT_TRUE(workFolderEmpty());
}

TEST_F(ProduceController, AChoiceWithoutAFormatOpensNoStatus)
{
    ProduceChoice none = choice(0, target("none.avi"));
    // The profile, bitrate and target stay filled in, so the missing format is the one thing that
    // can be refused.
    none.format = nullptr;
    try {
        m_controller->produceFile(none);
        ADD_FAILURE() << "no error";
    } catch (const CError& e) {
        EXPECT_EQ(e.getCode(), 2);
    }
    // The refusal has to come before anything is opened or loaded, so the user sees no status for
    // a production that can't start.
    EXPECT_EQ(m_host.statusesOpened, 0);
    EXPECT_TRUE(m_host.loaded.empty());
}

// Each case builds its own controller, because the disc callbacks and the 4:3 setting belong to
// the environment that a controller is given once. The host is shared, so its burns and failure
// switch are set anew each time.
TEST_F(ProduceController, DiscProductionsHandTheContentOnAndRemoveTheirFolderOnEveryPath)
{
    struct Case
    {
        const char* name;
        bool burnFails;
        bool unreadable;
    };
    for (const Case& c :
         {Case{"burned", false, false}, Case{"burn fails", true, false}, Case{"unreadable description", false, true}}) {
        SCOPED_TRACE(c.name);
        const std::string discFolder = testgen::makeTempFolder("controller_disc");
        std::vector<std::pair<std::string, bool>> remembered;
        ProduceEnvironment environment;
        environment.wide = false;
        // The callbacks hold references to the folder's name and the remembered list. Both are
        // declared before the controller and so outlive it.
        environment.makeDiscFolder = [&discFolder] {
            // The temporary file object closes at the end of this statement, so the menu is
            // written before the folder is handed over. It also makes the folder non-empty, so
            // removing it takes a recursive delete.
            wxFFile(wxString::FromUTF8(discFolder + "/menu.xml"), "w").Write(wxS("<menu/>"));
            return wxFileName::DirName(wxString::FromUTF8(discFolder));
        };
        environment.rememberDiscChoice = [&remembered](const wxString& label, bool addMenu) {
            remembered.emplace_back(label.utf8_string(), addMenu);
        };
        m_host.burns.clear();
        m_host.burnFails = c.burnFails;
        // The tag is never closed, so these descriptions are not well-formed XML and the
        // production fails before it reaches the burn.
        m_host.show = c.unreadable ? buildertest::ShowTexts{"<infile", "<infile"} : s_show;
        environment.videoDescription = wxString::FromUTF8(m_host.show.video);
        environment.audioDescription = wxString::FromUTF8(m_host.show.audio);
        CProduceController controller(m_host, std::move(environment));
        ProduceChoice disc;
        disc.dvd = true;
        disc.drive = 2;
        disc.speed = 8.0;
        disc.discLabel = wxS("Holiday");
        if (c.burnFails || c.unreadable) {
            EXPECT_ANY_THROW(controller.produceDisc(disc));
            // Empty for both failures: the fake throws before noting a burn, and with an
            // unreadable description no burn takes place.
            EXPECT_TRUE(m_host.burns.empty());
        } else {
            controller.produceDisc(disc);
            ASSERT_EQ(m_host.burns.size(), 1u);
            EXPECT_EQ(m_host.burns[0].drive, 2);
            EXPECT_DOUBLE_EQ(m_host.burns[0].speed, 8.0);
            EXPECT_EQ(m_host.burns[0].label, "Holiday");
            EXPECT_FALSE(m_host.burns[0].bluray);
            ASSERT_TRUE(m_host.burns[0].content);
            // Comes from wide being false in the environment: the setting has to reach the content
            // handed to the burner.
            EXPECT_EQ(m_host.burns[0].content->getDisplaySettings()->getAspect(),
                      brm::discmenuxml::CDisplaySettings::kAspect43);
        }
        // Expected in all three cases, so the label and menu choice are remembered even when the
        // disc is never burned, and exactly once.
        EXPECT_EQ(remembered, (std::vector<std::pair<std::string, bool>>{{"Holiday", false}}));
        EXPECT_FALSE(fs::exists(discFolder)) << "the production's folder goes with what it holds";
    }
}

} // namespace
