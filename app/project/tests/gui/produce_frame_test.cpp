// Producing from the real slideshow window: three generated pictures, two transitions and music, the production
// wizard answered through its seam, the files encoded by the real modules and probed; the disc branch; the
// preview link and the clip editor's time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/uiaction.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/language/app_log.h"
#include "app/production/bitrate_calculator.h"
#include "app/production/finished_encoding_dialog.h"
#include "app/production/music/music_manager.h"
#include "app/project/clip_editor/video_editor_panel_editor.h"
#include "app/project/main_frame/produce_plan.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/slide_duration.h"
#include "engine/include/nvx.h"
#include "engine/tests/encode_support/probe.h"
#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/error/app_error.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/platform/system.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/screen_controls.h"
#include "graphics/document/skin/skin_button.h"
#include "graphics/document/skin_manager.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/element_operations.h"
#include "graphics/editor/view.h"
#include "render/discmenu/content.h"
#include "render/preview/controls.h"
#include "render/preview/overlay_panel.h"
#include "render/preview/skin_manager.h"
#include "render/writers/tracklist_writer_base.h"
#include "tests/support/arrow_picture.h"
#include "tests/support/program_folder.h"
#include "tests/support/screen_shot.h"
#include "tests/support/window_checks.h"

using namespace med;
using peru::P;

namespace {

namespace testgen = kestrel::media::testgen;

constexpr double kProducePi = 3.14159265358979323846;

// The window as the program builds it, with the production's seams answered by the test.
class ProduceFrameUnderTest : public CSlideshowEditorFrame
{
public:
    using CSlideshowMovieEditorFrame::runFinishedAction;
    // One call of burnDisc as it came in, with the base class's answer. The content is kept just
    // as "was there one", so a record does not hold on to the menu's data.
    struct Burn
    {
        int drive;
        double speed;
        bool content;
        wxString label;
        bool bluray;
        bool answer;
    };

    // The resolver is paused while the window is being constructed, before a test can add its
    // first item.
    ProduceFrameUnderTest() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }
    using CSlideshowEditorFrame::getClipEditorEditor;

    // The kind is noted before the question is put, so a refused production is recorded too.
    // Without a wizard set the answer is false, the same as a wizard function that declines.
    bool runProduceWizard(int kind, ProduceChoice& choice) override
    {
        kinds.push_back(kind);
        return wizard && wizard(choice);
    }
    // Each request is noted, the refused one included. A refused name is dropped without an
    // exception, so the production itself has to discover that the module did not arrive.
    void loadProduceModule(nvx_context* context, const std::string& name) override
    {
        loaded.push_back(name);
        if (name != refusedModule)
            CSlideshowMovieEditorFrame::loadProduceModule(context, name);
    }
    // With burnFails set the exception leaves before anything is recorded, so burns stays as it
    // was. Otherwise the base class's burnDisc really runs and its answer is stored and passed on.
    bool burnDisc(int drive, double speed, const P<brm::discmenuxml::CContent>& content, const wxString& label,
                  bool bluray) override
    {
        if (burnFails)
            throw CError(5, wxS("The disc could not be written"));
        const bool answer = CSlideshowMovieEditorFrame::burnDisc(drive, speed, content, label, bluray);
        burns.push_back({drive, speed, static_cast<bool>(content), label, bluray, answer});
        return answer;
    }
    // Left empty so that a request to leave the main loop does not end the loop the tests run on.
    void exitMainLoop() override {}
    void writeRenderDescriptions(wxString& video, wxString& audio) override
    {
        // The real description is written first and then cut to its first half, which leaves text
        // that breaks off in the middle. The audio description stays whole.
        CSlideshowEditorFrame::writeRenderDescriptions(video, audio);
        if (damagedDescription)
            video = video.Left(video.length() / 2);
    }

    // Fills in the choice and returns true to go on; false stops the production.
    std::function<bool(ProduceChoice&)> wizard;
    // The show's description comes out cut short: the preview cannot start.
    bool damagedDescription = false;
    bool burnFails = false;
    std::string refusedModule;
    // The kinds, the module names and the burns pile up over the life of the window. A test that
    // produces more than once sees the entries of all its runs unless it clears them.
    std::vector<int> kinds;
    std::vector<std::string> loaded;
    std::vector<Burn> burns;
};

// Answers modal dialogs: message boxes by their text, the finished dialog by the button of the action.
class ProduceUser : public wxModalDialogHook
{
public:
    // The hook is active exactly as long as the object lives, so the scope of a ProduceUser
    // decides which dialogs it answers and counts.
    ProduceUser() { Register(); }
    ~ProduceUser() override { Unregister(); }

    int finishedButton = 0; // 0 closes the finished dialog
    std::vector<wxString> messages;
    int finishedShown = 0;
    // Dialogs that are neither message boxes nor the finished dialog. They are cancelled, so a
    // count above zero tells a test that something unexpected came up.
    int otherShown = 0;

protected:
    // wxWidgets calls this before a modal dialog is shown. Any result but wxID_NONE becomes the
    // dialog's answer and it does not open; wxID_NONE lets it open as usual.
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(box->GetMessage());
            return wxID_OK;
        }
        if (!dynamic_cast<CFinishedEncodingDialog*>(dialog)) {
            ++otherShown;
            return wxID_CANCEL;
        }
        ++finishedShown;
        // Copied to a local so that the queued function below needs neither this object nor its
        // later state.
        const int id = finishedButton;
        // The dialog's own modal loop is not running yet, so the press is queued on the dialog and
        // carried out once that loop handles pending events. Ending or clicking it directly here
        // would come too early.
        dialog->CallAfter([dialog, id] {
            wxWindow* button = id ? dialog->FindWindow(id) : nullptr;
            // Both "no button wanted" and "button not found" end here; closing the dialog keeps
            // the test from waiting in it without end.
            if (!button) {
                dialog->EndModal(wxID_CLOSE);
                return;
            }
            wxCommandEvent click(wxEVT_BUTTON, id);
            // The event names the button as its sender and goes through the button's handler, the
            // way a real click travels up to the dialog.
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
        });
        // The finished dialog really opens, so its own button handling is under test as well.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// What the launcher was asked to open.
std::vector<std::string> g_produceOpened;

// Takes the place of the toolkit's openLocalFile: the path is noted in g_produceOpened and success
// is reported, without starting a program.
bool produceTestOpen(const std::string& path)
{
    g_produceOpened.push_back(path);
    return true;
}

// The program folder, the services and the media are set up once for the suite, while each test
// gets a window of its own. Tests therefore share s_media and must use file names there that do
// not disturb one another.
class ProduceFrame : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Built once per process by the function called in place. Failures are reported as an
        // empty string, because an ASSERT can stand only in a function returning void; the check
        // below turns it into a failure.
        static const wxString program = [] {
            const wxString folder = testsupport::formProgramFolderWithBuiltSkin({"default", "graphics", "wxpreview"});
            if (folder.empty())
                return folder;
            // The installed descriptors, profiles and menu theme beside the test program.
            const wxString installed = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
            for (const char* name : {"animations", "filter", "profile"}) {
                // symlink refuses a name that already exists. Rmdir without flags removes an empty
                // folder of that name and so makes room for the link.
                wxFileName::Rmdir(folder + "/" + name);
                if (::symlink((installed + "/" + name).utf8_str(), (folder + "/" + name).utf8_str()) != 0)
                    return wxString();
            }
            ::symlink((installed + "/themes/menu").utf8_str(), (folder + "/themes/menu").utf8_str());
            // Done after the links are in place, so the program's folders are formed on a folder
            // that is already complete.
            getMovieEditorApp()->formFolders(wxFileName::DirName(folder));
            return folder;
        }();
        ASSERT_FALSE(program.empty());
        graphics::CSkinManager::GetInstance()->SetArtDirectory(wxFileName::DirName(program + "/skins/graphics"));
        kestrel::wx::preview::CSkinManager::getInstance()->setSkinPath(
            wxFileName::DirName(program + "/skins/wxpreview"));
        ASSERT_TRUE(getMovieEditorApp()->loadXrc());
        // Loaded before it is handed over as a service; the tests take their transitions and the
        // fade filter from this manager.
        P<CPluginManager> plugins = peru::adoptPtr(new CPluginManager());
        plugins->loadAll();
        getMovieEditorApp()->setService(AppService::pluginManager, plugins);
        getMovieEditorApp()->createService(AppService::kestrelHandler);
        getMovieEditorApp()->loadEncodingProfiles();
        // The disc menu's buttons, as the start-up registers them.
        graphics::RegisterElementFactory(
            P<graphics::IGraphicElementFactory>(graphics::skin::CGraphicElementSkinFactory::Create()));

        // The folder's name is kept in a static, so a second run of the suite in the same process
        // uses the same folder again.
        static const std::string media = testgen::makeTempFolder("produce_media");
        s_media = media;
        // Red, blue and green, each with one clearly dominant channel: 0xC03020 is red 192 against
        // green 48 and blue 32. The preview tests tell the first picture from the last by these
        // colours, so the order matters.
        const std::uint32_t colours[] = {0xC03020, 0x2050C0, 0x30A040};
        for (int i = 0; i < 3; ++i) {
            testgen::PictureSpec spec;
            spec.width = 160;
            spec.height = 90;
            spec.rgb = colours[i];
            testgen::writePicture(picturePath(i), spec);
        }
        testgen::ToneSpec tone;
        tone.rate = 44100;
        // As long as the 4.0 s that the tests state when they add this file as a music item.
        tone.seconds = 4.0;
        testgen::writeWav(media + "/music.wav", tone);
    }
    static void TearDownTestSuite()
    {
        // The services go in the reverse of the order in which they were set.
        getMovieEditorApp()->setService(AppService::kestrelHandler, nullptr);
        getMovieEditorApp()->setService(AppService::pluginManager, nullptr);
    }

    // The first picture's name is not ASCII: the descriptions carry it to the engine byte for byte.
    static std::string picturePath(int index)
    {
        // The number is appended in both cases, so index 1 gives "/picture1.png" and index 0 its
        // special name followed by "0.png". The brackets are needed, as + binds more tightly than
        // the conditional.
        return s_media + (index == 0 ? "/Bild \xc3\xa4\xe6\x97\xa5" : "/picture") + std::to_string(index) + ".png";
    }

    void SetUp() override
    {
        // The list is global and would otherwise still hold the paths opened by an earlier test.
        g_produceOpened.clear();
        peru::win32::systemToolkit().openLocalFile = produceTestOpen;
        // One test sets the interval to zero, which keeps the timer from running. Each window
        // therefore starts from a known interval.
        getMovieEditorApp()->setAutosaveInterval(5);
        m_frame = main_window_test::openWindow<ProduceFrameUnderTest>();
    }
    void TearDown() override
    {
        // The window closes while the test's opener is still installed, so nothing it does on
        // closing can reach another one.
        main_window_test::closeWindow(m_frame);
        peru::win32::systemToolkit().openLocalFile = nullptr;
    }

    // Three pictures of 1 s with two transitions of 0.5 s, and music under them.
    void buildShow(const std::vector<std::string>& pictures = {})
    {
        const P<CPluginManager> plugins = getMovieEditorApp()->getPluginManager();
        // The layout below takes transition 0, so an empty plug-in list has to stop here.
        ASSERT_TRUE(plugins && plugins->getTransitionCount() > 0);
        // A caller that passes its own paths must give at least three, as the loop reads indexes 0
        // to 2.
        for (int i = 0; i < 3; ++i)
            projecttest::addPictureItem(*m_frame->getTrackList(),
                                        wxFileName(wxString::FromUTF8(pictures.empty() ? picturePath(i) : pictures[i])),
                                        1.0, -1);
        projecttest::layOut(*m_frame->getTrackList(), plugins->getTransition(0), 1.0, 0.5);
        m_frame->getMusicManager()->add(
            peru::adoptPtr(new CMusicItem(wxS("music"), wxString::FromUTF8(s_media + "/music.wav"), 4.0)));
        ASSERT_TRUE(m_frame->getTrackList()->hasItems());
        // The show is sampled every 0.05 s. A transition of 0.5 s is met about ten times, so none
        // can slip between two samples, and it is counted just when the item found differs from
        // the last one.
        const double total = m_frame->getTrackList()->getTotalLength();
        int transitions = 0;
        for (double t = 0; t < total; t += 0.05)
            if (const P<CTrackListBoxVideoTransitionItem> found = m_frame->getTrackList()->findTransitionAt(t)) {
                // The negative start value marks "not found yet", so the middle of the first
                // transition is kept and the second one does not overwrite it.
                if (m_transitionTime < 0)
                    m_transitionTime = (found->getStart() + found->getEnd()) / 2;
                if (found.get() != m_lastTransition) {
                    ++transitions;
                    m_lastTransition = found.get();
                }
            }
        // Two transitions are what three pictures need; any other number would make the lengths
        // and times used by the tests meaningless.
        ASSERT_EQ(transitions, 2);
    }
    // In seconds; negative until buildShow has found a transition. Tests use it as a time that
    // surely lies inside one.
    double m_transitionTime = -1;
    // Used for comparing addresses and not dereferenced, so it need not keep the item alive.
    const void* m_lastTransition = nullptr;

    // The wizard's answer for a format and profile of the shipped profile file, the video quality at the index.
    static std::function<bool(ProduceChoice&)> fileChoice(const char* formatId, int profileIndex, int qualityIndex,
                                                          double quality, const std::string& target)
    {
        // Everything is captured by value, because the function runs later, inside produce. The
        // format's id is a bare pointer, so callers must pass text that lives on, such as a
        // literal.
        return [=](ProduceChoice& choice) {
            // Profiles that are not loaded count as a declined wizard, which a test notices by the
            // missing finished dialog.
            const P<profile::IMediaFormats> formats = getMovieEditorApp()->getEncodingProfiles();
            if (!formats)
                return false;
            // The ids are compared over the whole list without leaving early, so the last match
            // would count if an id occurred twice.
            for (int i = 0; i < formats->getFormatCount(); ++i)
                if (formats->getFormat(i)->getTextId() == formatId)
                    choice.format = formats->getFormat(i);
            if (!choice.format)
                return false;
            choice.profile = choice.format->getProfile(profileIndex);
            // The quality is looked up in the 16:9 branch of the profile's first video entry, so
            // qualityIndex counts within that branch.
            const P<profile::IVideoQuality> video =
                choice.profile->getVideo(0)->getAspect16To9()->getQuality(qualityIndex);
            const P<profile::IAudioQuality> audio = choice.profile->getAudio(0)->getQuality(0);
            // The slider's value goes into the bitrate result and, below, into the choice itself.
            // The two have to agree, as a real answer of the wizard carries one quality.
            choice.bitrate = CBitrateCalculatorResult::create(quality, 1500, audio->getBitrate(), video, audio);
            choice.quality = quality;
            choice.targetFile = wxString::FromUTF8(target);
            return true;
        };
    }

    static std::string target(const char* name) { return s_media + "/" + name; }

    ProduceFrameUnderTest* m_frame = nullptr;
    static std::string s_media;
};

std::string ProduceFrame::s_media;

// The same show goes through two qualities of one profile. Index 2 is expected at 854 x 480 and
// index 0 at 1280 x 720, so a mixed-up quality shows in the picture size.
TEST_F(ProduceFrame, WmvInTwoPassesAndInOnePassProbesAtItsSizeRateAndLength)
{
    buildShow();
    const double total = m_frame->getTrackList()->getTotalLength();
    struct Case
    {
        int quality;
        double sliderQuality;
        int width, height;
        const char* name;
    };
    for (const Case& c : {Case{2, 0.8, 854, 480, "two.wmv"}, Case{0, 0.8, 1280, 720, "one.wmv"}}) {
        SCOPED_TRACE(c.name);
        m_frame->wizard = fileChoice("med.format.wmv", 0, c.quality, c.sliderQuality, target(c.name));
        // A fresh one for each case, so its counts start at zero and the finished dialog must
        // appear once per production.
        ProduceUser user;
        m_frame->produce(0);
        // The first message is added to the failure text; the inner check avoids reading from an
        // empty list.
        EXPECT_TRUE(user.messages.empty()) << (user.messages.empty() ? "" : user.messages[0].utf8_string());
        EXPECT_EQ(user.finishedShown, 1);
        // The window must accept input again once produce has returned.
        EXPECT_TRUE(m_frame->IsEnabled());
        const probe::File file = probe::probeFile(target(c.name));
        EXPECT_EQ(file.container, "asf");
        EXPECT_EQ(file.video.codec, "wmv2");
        EXPECT_EQ(file.video.width, c.width);
        EXPECT_EQ(file.video.height, c.height);
        EXPECT_NEAR(file.video.fps, 25.0, 0.01);
        // Frames are expected at 25 per second with one frame of leeway: a show of 4 s should give
        // 99 to 101.
        EXPECT_NEAR(static_cast<double>(file.video.frames), total * 25, 1.0);
        EXPECT_EQ(file.audio.codec, "wmav2");
    }
    // Both productions use the same window, so the pair of modules appears twice, in the order in
    // which each run asked for it.
    EXPECT_EQ(m_frame->loaded,
              (std::vector<std::string>{"zvk_ffmpeg05.dll", "zvk_wmf.dll", "zvk_ffmpeg05.dll", "zvk_wmf.dll"}));
}

// Four pictures of 3 s with a Dissolve of 1 s between each two and music, produced as HD 720p at the slider's
// middle (two passes) on four wmv2 encoders side by side: the file is produced and every frame decodes.
TEST_F(ProduceFrame, FourPicturesWithDissolvesProduceAsHd720pInTwoPasses)
{
    const P<CPluginManager> plugins = getMovieEditorApp()->getPluginManager();
    const std::int32_t dissolve = plugins->findByName(wxS("Dissolve"));
    // A negative index stands for a name that was not found and must not reach getTransition.
    ASSERT_GE(dissolve, 0);
    // Three generated files serve four places: the fourth picture is the first one again.
    for (int i = 0; i < 4; ++i)
        projecttest::addPictureItem(*m_frame->getTrackList(), wxFileName(wxString::FromUTF8(picturePath(i % 3))), 3.0,
                                    -1);
    // Four pictures of 3 s and three transitions of 1 s make 15 s, which at 25 frames per second
    // means about 375 frames in the file.
    projecttest::layOut(*m_frame->getTrackList(), plugins->getTransition(dissolve), 3.0, 1.0);
    m_frame->getMusicManager()->add(
        peru::adoptPtr(new CMusicItem(wxS("music"), wxString::FromUTF8(s_media + "/music.wav"), 4.0)));
    const double total = m_frame->getTrackList()->getTotalLength();
    ASSERT_GT(total, 8.0);
    struct Instances
    {
        // Set for the length of this test by an object, so that the variable is removed on each
        // way out, including an ASSERT that leaves early. Without that, later tests would also run
        // with four encoders.
        Instances() { setenv("ZVK_SEGMENTED_ENCODERS", "4", 1); }
        ~Instances() { unsetenv("ZVK_SEGMENTED_ENCODERS"); }
    } instances;
    m_frame->wizard = fileChoice("med.format.wmv", 0, 0, 0.5, target("dissolves.wmv"));
    ProduceUser user;
    m_frame->produce(0);
    EXPECT_TRUE(user.messages.empty()) << (user.messages.empty() ? "" : user.messages[0].utf8_string());
    EXPECT_EQ(user.finishedShown, 1);
    EXPECT_TRUE(m_frame->IsEnabled());
    const probe::File file = probe::probeFile(target("dissolves.wmv"));
    EXPECT_EQ(file.container, "asf");
    EXPECT_EQ(file.video.codec, "wmv2");
    EXPECT_EQ(file.video.width, 1280);
    EXPECT_EQ(file.video.height, 720);
    EXPECT_NEAR(static_cast<double>(file.video.frames), total * 25, 1.0);
    // The count of frames alone would not reveal damage where separately encoded stretches meet;
    // decoding them does.
    EXPECT_EQ(file.decodeErrors, 0) << "every frame decodes";
    EXPECT_EQ(file.audio.codec, "wmav2");
}

// Pictures whose names and folder are Latin-1 bytes, produced to files of such names, in one pass through the
// program's own encoder and in two through the worker: everything is found, and the folder holds the outputs under
// the very bytes given and nothing else.
TEST_F(ProduceFrame, NamesThatAreNotUtf8AreReadAndWrittenByteForByte)
{
    // Comes before the first call of fromNativePathWx, because the names below hold bytes that are
    // not valid UTF-8.
    peru::useNativePathConversion();
    const std::string folder = s_media + "/Ausgabe \xe9t\xe9";
    // Made through the system call with the bytes as they are, so no text conversion of wxWidgets
    // can alter the name before the test begins.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Gathers the three pictures now and each output later. Comparing it with the folder at the
    // end finds a misspelt name as well as a leftover working file.
    std::set<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        // The number is joined on at run time. Written straight after the escape in the literal,
        // the digit would be read as part of the hexadecimal value.
        const std::string name = "Bild \xe9" + std::to_string(i) + ".png";
        std::ifstream in(picturePath(i), std::ios::binary);
        // The temporary stream is closed at the end of this statement, so the copy is complete
        // before the picture is added to the list.
        std::ofstream(folder + "/" + name, std::ios::binary) << in.rdbuf();
        expected.insert(name);
        projecttest::addPictureItem(*m_frame->getTrackList(), wxFileName(peru::fromNativePathWx(folder + "/" + name)),
                                    1.0, -1);
    }
    const P<CPluginManager> plugins = getMovieEditorApp()->getPluginManager();
    projecttest::layOut(*m_frame->getTrackList(), plugins->getTransition(0), 1.0, 0.5);
    const double total = m_frame->getTrackList()->getTotalLength();

    struct Case
    {
        const char* format;
        int quality;
        const char* name;
        const char* video;
    };
    for (const Case& c :
         {Case{"med.format.wmv", 2, "Film \xe9.wmv", "wmv2"}, Case{"med.format.avi", 1, "Film \xff.avi", "mpeg4"}}) {
        SCOPED_TRACE(c.video);
        // The target is left empty here because fileChoice converts it as UTF-8, which these names
        // are not. The wrapper below sets it through the native conversion instead.
        auto choice = fileChoice(c.format, 0, c.quality, 0.8, std::string());
        // Capturing by reference is fine here, since produce calls the function within the same
        // pass of the loop.
        m_frame->wizard = [&](ProduceChoice& answer) {
            const bool chosen = choice(answer);
            answer.targetFile = peru::fromNativePathWx(folder + "/" + c.name);
            return chosen;
        };
        ProduceUser user;
        m_frame->produce(0);
        EXPECT_TRUE(user.messages.empty()) << (user.messages.empty() ? "" : user.messages[0].utf8_string());
        EXPECT_EQ(user.finishedShown, 1);
        const probe::File file = probe::probeFile(folder + "/" + c.name);
        EXPECT_EQ(file.video.codec, c.video);
        EXPECT_NEAR(static_cast<double>(file.video.frames), total * 25, 1.0);
        expected.insert(c.name);
    }
    std::set<std::string> found;
    // The folder is read with the system's own calls, so names are compared byte for byte. If it
    // cannot be opened, found stays empty and the comparison fails.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                found.insert(entry->d_name);
        ::closedir(dir);
    }
    EXPECT_EQ(found, expected);
}

// The same window is asked for its description with the global fade on and then off, which also
// shows that switching it off takes the fade tracks away again.
TEST_F(ProduceFrame, TheWholeShowsDescriptionFadesInAndOutOnlyWhenTheShowDoes)
{
    buildShow();
    const P<CPluginItem> fade = getMovieEditorApp()->getPluginManager()->getSpecialFilter100();
    ASSERT_TRUE(fade);
    // The path under which the description names the fade filter; it tells the fades from any
    // other effect on the same track.
    const wxString fadeSource = getPluginSourcePath(*fade);
    for (const bool fades : {true, false}) {
        m_frame->getSlideSettings()->setGlobalFadeInOut(fades);
        wxString text;
        m_frame->getRenderDescriptionText(text);
        ASSERT_FALSE(text.empty());
        // The two global fades: in over the first second, out over the last 1.8 s, both on track 100.
        std::vector<wxString> tracks;
        // Each place where track 100 is named yields the 200 characters from there on, enough to
        // look at the entry's filter and parameters. The next search starts one character later,
        // so the same place is not found twice.
        for (std::size_t at = text.find("index=\"100\""); at != wxString::npos; at = text.find("index=\"100\"", at + 1))
            tracks.push_back(text.Mid(at, 200));
        if (fades) {
            ASSERT_EQ(tracks.size(), 2u) << text;
            // The start stands in front of the index and so outside the pieces cut above, which is
            // why it is looked for in the whole text.
            EXPECT_TRUE(text.Contains("start=\"0\" index=\"100\"")) << text;
            // The two entries use the same filter and differ in their direction: "fadein" is true
            // for the first and false for the second.
            EXPECT_TRUE(tracks[0].Contains(fadeSource) && tracks[0].Contains("\"fadein\" value=\"true\""));
            EXPECT_TRUE(tracks[1].Contains(fadeSource) && tracks[1].Contains("\"fadein\" value=\"false\""));
        } else {
            EXPECT_TRUE(tracks.empty()) << text;
        }
        EXPECT_TRUE(text.Contains("music.wav")) << "the music is in the same description";
        EXPECT_TRUE(text.Contains("picture1.png"));
    }
}

TEST_F(ProduceFrame, AviAndMpeg2CarryTheirCodecsAndAMissingPictureStillProduces)
{
    // The third picture is gone by the time of the production.
    const std::string gone = s_media + "/gone.png";
    // A copy is made for this purpose, since the generated pictures are shared with the other
    // tests and have to survive.
    ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(picturePath(2)), wxString::FromUTF8(gone)));
    buildShow({picturePath(0), picturePath(1), gone});
    // Removed after buildShow, so the picture was there when it was added and is missing when it
    // is read for encoding.
    wxRemoveFile(wxString::FromUTF8(gone));

    struct Case
    {
        const char* format;
        int quality;
        const char* name;
        const char* video;
        const char* audio;
    };
    // Each format must bring its own pair of codecs, so both the video and the audio name are
    // compared.
    for (const Case& c : {Case{"med.format.avi", 1, "show.avi", "mpeg4", "mp3"},
                          Case{"med.format.mpeg2", 0, "show.mpg", "mpeg2video", "mp2"}}) {
        SCOPED_TRACE(c.name);
        m_frame->wizard = fileChoice(c.format, 0, c.quality, 0.8, target(c.name));
        ProduceUser user;
        m_frame->produce(0);
        // The missing picture does not raise a message box in a production, whereas the preview's
        // Play names it to the user.
        EXPECT_TRUE(user.messages.empty());
        EXPECT_EQ(user.finishedShown, 1);
        const probe::File file = probe::probeFile(target(c.name));
        EXPECT_EQ(file.video.codec, c.video);
        EXPECT_EQ(file.audio.codec, c.audio);
        // What matters here is that there is a video at all in spite of the gap, so the exact
        // number of frames is left open.
        EXPECT_GT(file.video.frames, 0);
    }
}

TEST_F(ProduceFrame, AMissingModuleShowsTheErrorAndTheWindowGoesOn)
{
    buildShow();
    // The window's loadProduceModule will swallow this name, as if the module could not be had.
    m_frame->refusedModule = "zvk_wmf.dll";
    m_frame->wizard = fileChoice("med.format.wmv", 0, 2, 0.8, target("missing.wmv"));
    ProduceUser user;
    m_frame->produce(0);
    // One message and no finished dialog: the error ends the production, and no file is left at
    // the target.
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.finishedShown, 0);
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(target("missing.wmv"))));

    // A later production works again.
    m_frame->refusedModule.clear();
    // The wizard's answer is unchanged, so the same target is written this time. The user object
    // is also the same, and its single finished dialog can only come from this run.
    m_frame->produce(1);
    EXPECT_EQ(user.finishedShown, 1);
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(target("missing.wmv"))));
    // Both runs asked the wizard, the failed one too, as the question comes before the modules are
    // loaded.
    EXPECT_EQ(m_frame->kinds, (std::vector<int>{0, 1}));
}

// The file is produced twice to the same target, once for each button, and the paths handed to the
// opener are compared in the order of the presses.
TEST_F(ProduceFrame, FinishedActionsOpenTheFolderAndTheFile)
{
    buildShow();
    const std::string file = target("finished.avi");
    m_frame->wizard = fileChoice("med.format.avi", 0, 1, 0.8, file);
    for (int button : {CFinishedEncodingDialog::kOpenFolderButtonId, CFinishedEncodingDialog::kPlayButtonId}) {
        ProduceUser user;
        user.finishedButton = button;
        m_frame->produce(0);
        EXPECT_EQ(user.finishedShown, 1);
    }
    // The folder button passes the folder that holds the file, the play button the file's full
    // path.
    EXPECT_EQ(g_produceOpened, (std::vector<std::string>{s_media, file}));
}

TEST_F(ProduceFrame, FinishedNewProjectAsksAboutUnsavedChangesFirst)
{
    buildShow();
    const int pictures = m_frame->getTrackList()->countPictures();
    ASSERT_GT(pictures, 0);
    // Set by hand, so that the question about unsaved changes is due whatever state building the
    // show left behind.
    m_frame->markModified();
    {
        // One prepared answer for one dialog. The block ends the object's life before the next set
        // of answers is installed.
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        m_frame->runFinishedAction(CFinishedEncodingDialog::kActionNewProject, wxString(), wxString());
        // After Cancel no second question may follow, since the new project is given up.
        EXPECT_EQ(answers.seen.size(), 1u);
    }
    EXPECT_EQ(m_frame->getTrackList()->countPictures(), pictures) << "Cancel keeps the show";
    {
        // Not saved, then the new project's "Add files" question.
        main_window_test::DialogAnswers answers({wxID_NO, wxID_NO});
        m_frame->runFinishedAction(CFinishedEncodingDialog::kActionNewProject, wxString(), wxString());
        EXPECT_EQ(answers.seen.size(), 2u);
    }
    // Answering No drops the changes, so the show is empty and the new project counts as
    // unmodified.
    EXPECT_EQ(m_frame->getTrackList()->countPictures(), 0);
    EXPECT_FALSE(m_frame->isModified());
}

TEST_F(ProduceFrame, DiscTargetsStoreTheirChoicesBurnNothingAndLeaveNoFolder)
{
    buildShow();
    const wxString work = getMovieEditorApp()->getTempFolder().GetPath();
    // Lists the names in the program's temporary folder as a set, so the order in which the system
    // returns them does not matter.
    const auto entries = [&work] {
        std::set<wxString> names;
        wxDir dir(work);
        wxString name;
        for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
            names.insert(name);
        return names;
    };
    // Taken after the show is built, so that files the show itself needed there are not mistaken
    // for leftovers of the production.
    const std::set<wxString> before = entries();
    for (bool menu : {false, true}) {
        SCOPED_TRACE(menu ? "with menu" : "without menu");
        m_frame->burns.clear();
        // A disc answer carries no format, profile or target file; the dvd flag alone sends the
        // production down the disc branch.
        m_frame->wizard = [menu](ProduceChoice& choice) {
            choice.dvd = true;
            choice.drive = 1;
            choice.speed = 4.0;
            choice.discLabel = menu ? wxS("Holiday menu") : wxS("Holiday");
            choice.addMenu = menu;
            choice.pal = true;
            return true;
        };
        // The stored state is first set to the opposite. The check after the production can then
        // pass only if the production wrote the new choice.
        getMovieEditorApp()->setLastAddMenuState(!menu);
        ProduceUser user;
        m_frame->produce(0);
        EXPECT_EQ(getMovieEditorApp()->getLastDiscTitle(), menu ? "Holiday menu" : "Holiday");
        EXPECT_EQ(getMovieEditorApp()->getLastAddMenuState(), menu);
        // Exactly one call in this pass, as the records were cleared at its start; it is an ASSERT
        // because the first record is read next.
        ASSERT_EQ(m_frame->burns.size(), 1u);
        const ProduceFrameUnderTest::Burn& burn = m_frame->burns[0];
        EXPECT_EQ(burn.drive, 1);
        EXPECT_DOUBLE_EQ(burn.speed, 4.0);
        EXPECT_TRUE(burn.content);
        EXPECT_EQ(burn.label, menu ? "Holiday menu" : "Holiday");
        EXPECT_FALSE(burn.bluray);
        // The base class reports that no disc was written, and this must lead neither to a message
        // nor to a finished dialog.
        EXPECT_FALSE(burn.answer);
        EXPECT_TRUE(user.messages.empty());
        EXPECT_EQ(user.otherShown + user.finishedShown, 0);
        EXPECT_TRUE(m_frame->IsEnabled());
        // Comparing the whole listing catches a folder of any name, not just one the test would
        // think of.
        EXPECT_EQ(entries(), before) << "the production's folder is gone";
    }
}

TEST_F(ProduceFrame, AFailedDiscProductionShowsTheErrorAndTheWindowGoesOn)
{
    buildShow();
    const wxString work = getMovieEditorApp()->getTempFolder().GetPath();
    // The same listing as in the test before, needed here to show that a production ended by an
    // exception clears up as well.
    const auto entries = [&work] {
        std::set<wxString> names;
        wxDir dir(work);
        wxString name;
        for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
            names.insert(name);
        return names;
    };
    const std::set<wxString> before = entries();
    // burnDisc will throw, late in the production, when its working folder is already in use.
    m_frame->burnFails = true;
    // Both kinds of disc run with a menu, so the failure is tried on either path.
    for (bool bluray : {false, true}) {
        SCOPED_TRACE(bluray ? "Blu-ray" : "DVD");
        m_frame->wizard = [bluray](ProduceChoice& choice) {
            choice.dvd = !bluray;
            choice.bluray = bluray;
            choice.discLabel = wxS("Holiday");
            choice.addMenu = true;
            return true;
        };
        ProduceUser user;
        // As the menu gives the command.
        wxCommandEvent command(wxEVT_MENU, CSlideshowMovieEditorFrame::kProduceFirstId);
        // The event is handled within this call, so an exception that got past the window's
        // handler would arrive here and be reported.
        EXPECT_NO_THROW(m_frame->ProcessWindowEvent(command));
        // The user sees the text of the thrown error itself, once and without additions.
        EXPECT_EQ(user.messages, std::vector<wxString>{wxS("The disc could not be written")});
        EXPECT_TRUE(m_frame->IsEnabled());
        // The timer has to be running again even though the production ended with an error.
        EXPECT_TRUE(m_frame->isAutosaveTimerRunning());
        EXPECT_EQ(entries(), before) << "the production's folder is gone";
    }
}

TEST_F(ProduceFrame, TheAutosaveTimerRunsAgainAfterwardsUnlessItsIntervalIsZero)
{
    // A wizard that declines ends the production at its first step; what remains to be seen is how
    // the window is left behind.
    m_frame->wizard = [](ProduceChoice&) { return false; };
    // Stopped first, so that finding it running afterwards proves that produce started it.
    m_frame->stopAutosaveTimer();
    m_frame->produce(3);
    EXPECT_EQ(m_frame->kinds, std::vector<int>{3});
    EXPECT_TRUE(m_frame->isAutosaveTimerRunning());
    // With an interval of zero the same cancelled production must leave the timer off.
    getMovieEditorApp()->setAutosaveInterval(0);
    m_frame->produce(2);
    EXPECT_FALSE(m_frame->isAutosaveTimerRunning());
    EXPECT_TRUE(m_frame->IsEnabled());
}

// ---- the preview link and the clip editor's time ----

// Guards against a hang; never a measure of speed.
template <class Done> bool producePreviewPump(Done done, int milliseconds = 60000)
{
    // In milliseconds from now; the default gives a slow machine a full minute.
    const auto limit = wxGetLocalTimeMillis() + milliseconds;
    // The condition is asked before the clock, so one that already holds succeeds at once, and
    // false is returned only after the time has run out.
    while (!done()) {
        if (wxGetLocalTimeMillis() > limit)
            return false;
        // Native events are handled first and then the events queued by the program, such as calls
        // posted from elsewhere. Both are needed, as the player's progress reaches the window
        // through the running loop.
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessPendingEvents();
        // A short rest between the rounds leaves the processor to the threads that do the playing.
        wxMilliSleep(2);
    }
    return true;
}

// The middle of the panel's picture area as painted.
wxColour producePreviewMiddle(kestrel::wx::preview::CwxPreviewPanel& panel)
{
    const wxSize size = panel.GetClientSize();
    wxBitmap bitmap(size, 24);
    {
        // The inner block ends the device context before the bitmap is read, since a bitmap must
        // not be in use by a context while it is converted.
        wxMemoryDC dc(bitmap);
        panel.paintTo(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(size.x / 2, size.y / 2), image.GetGreen(size.x / 2, size.y / 2),
                    image.GetBlue(size.x / 2, size.y / 2));
}

// Collects what the program logs as "area: text", with exceptions kept apart from ordinary
// messages so that tests can count errors on their own. Details and attached files are dropped.
class ProduceLog : public peru::CObject, public wxutil::ILogManager
{
public:
    void logMessage(const wxString& area, const wxString& text) override
    {
        lines.push_back(area.utf8_string() + ": " + text.utf8_string());
    }
    void logException(const wxString& area, const wxString& text) override
    {
        errors.push_back(area.utf8_string() + ": " + text.utf8_string());
    }
    void logDetail(const wxString&, const wxString&) override {}
    void logFile(const wxString&, const wxFileName&) override {}
    wxString getLogFilePath() override { return wxString(); }

    std::vector<std::string> lines;
    std::vector<std::string> errors;
};

TEST_F(ProduceFrame, PlayRequestsAnswerFalseOnAnEmptyListAndPlayTheShowOtherwise)
{
    kestrel::wx::preview::CVideoPlayerPreviewPanel* panel = m_frame->getPreviewPanel();
    ASSERT_NE(panel, nullptr);
    // The timer is stopped so that finding it running below shows that even a refused request
    // starts it again.
    m_frame->stopAutosaveTimer();
    EXPECT_FALSE(m_frame->onPreviewPlayRequest(panel));
    EXPECT_TRUE(m_frame->isAutosaveTimerRunning());
    // Both sizes are 320 wide: 180 rows make 16:9 and 240 rows make 4:3.
    EXPECT_EQ(CSlideshowMovieEditorFrame::previewPictureSize(1), wxSize(320, 180));
    EXPECT_EQ(CSlideshowMovieEditorFrame::previewPictureSize(2), wxSize(320, 240));

    buildShow();
    // The global fades would darken the first second and the last 1.8 s, which is where the two
    // colours are read.
    m_frame->getSlideSettings()->setGlobalFadeInOut(false);
    const double total = m_frame->getTrackList()->getTotalLength();
    // Set to a negative time so that a value above zero at the end can only come from the playing
    // preview.
    m_frame->getTrackList()->setMarker(CTrackListBox::kPlayMarker, -1);
    ASSERT_TRUE(m_frame->onPreviewPlayRequest(panel));
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_TRUE(m_frame->isAutosaveTimerRunning());
    // A preview that has stopped also ends the wait, so a failure shows at once and not after the
    // full minute.
    ASSERT_TRUE(producePreviewPump([&] { return panel->getPosition() >= 0.2 || panel->isStopped(); }));
    panel->pause();
    // The first picture is red, the last green.
    const wxColour first = producePreviewMiddle(*panel);
    // The dominant channel has to lead by more than 15 levels, which leaves room for scaling and
    // colour conversion but not for another picture.
    EXPECT_GT(first.Red(), first.Green() + 15) << first.GetAsString().utf8_string();
    panel->play();
    // Just short of the end, so the last picture is still on show when the preview is paused.
    ASSERT_TRUE(producePreviewPump([&] { return panel->getPosition() >= total - 0.3 || panel->isStopped(); }));
    panel->pause();
    const wxColour later = producePreviewMiddle(*panel);
    EXPECT_GT(later.Green(), later.Red() + 15) << later.GetAsString().utf8_string();
    EXPECT_TRUE(producePreviewPump([&] { return m_frame->getTrackList()->getMarker(CTrackListBox::kPlayMarker) > 0; }));
    panel->stop();
}

TEST_F(ProduceFrame, APlayRequestThatCannotStartTellsTheUserWhy)
{
    buildShow();
    // The video description will be cut in half, so the request fails after the show itself has
    // been found in order.
    m_frame->damagedDescription = true;
    m_frame->stopAutosaveTimer();
    ProduceUser user;
    EXPECT_FALSE(m_frame->onPreviewPlayRequest(m_frame->getPreviewPanel()));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_TRUE(user.messages[0].StartsWith(wxS("The preview could not be started:\n"))) << user.messages[0];
    // Longer than the fixed beginning means that a reason follows; its wording is left open.
    EXPECT_GT(user.messages[0].length(), wxStrlen(wxS("The preview could not be started:\n"))) << "and why";
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_TRUE(m_frame->isAutosaveTimerRunning());
}

// A picture whose file went away after it was added would play black without a word: Play names it, as the check of
// the pictures added or loaded names those it cannot open, logs it, takes it out of the show, and plays the others.
TEST_F(ProduceFrame, PlayNamesAPictureWhoseFileWentAwayAndPlaysTheOthers)
{
    const std::string gone = s_media + "/gone.png";
    ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(picturePath(1)), wxString::FromUTF8(gone)));
    buildShow({picturePath(0), gone, picturePath(2)});
    ASSERT_TRUE(wxRemoveFile(wxString::FromUTF8(gone)));
    // The test keeps a reference of its own, so the collected lines can still be read after the
    // program has let go of the log.
    const P<ProduceLog> log = peru::adoptPtr(new ProduceLog);
    getMovieEditorApp()->setLogManager(P<wxutil::ILogManager>(log.get()));
    kestrel::wx::preview::CVideoPlayerPreviewPanel* panel = m_frame->getPreviewPanel();
    const CShow& show = *m_frame->getTrackList()->getShow();
    // Counts removals on the main track while the request runs, to see how the picture leaves the
    // show and not only that it is gone.
    projecttest::CShowEditCounter removals(m_frame->getTrackList()->getShow(), CShowChange::removed, ShowTrack::main);
    ProduceUser user;
    const bool started = m_frame->onPreviewPlayRequest(panel);
    // The log, the preview and the counter are put back before the first ASSERT, so a failure
    // below cannot leave them in place for later tests.
    getMovieEditorApp()->setLogManager(nullptr);
    panel->stop();
    removals.stop();

    ASSERT_EQ(user.messages.size(), 1u);
    // The whole text is compared: the picture is named to the user without its folder, whereas the
    // log entry checked below holds the full path.
    EXPECT_EQ(user.messages[0],
              wxS("The folowing images could not be opened and were deleted in the list.\n\ngone.png"));
    ASSERT_EQ(log->errors.size(), 1u);
    EXPECT_NE(log->errors[0].find(gone), std::string::npos) << log->errors[0];
    EXPECT_TRUE(started) << "the other pictures play";
    EXPECT_EQ(m_frame->getTrackList()->countPictures(), 2);
    // Transitions share the main row with the pictures; the cast picks out the pictures.
    for (int i = 0; i < m_frame->getTrackList()->getMainRow().getItemCount(); ++i) {
        if (auto* picture =
                dynamic_cast<CTrackListBoxPictureItem*>(m_frame->getTrackList()->getMainRow().getItem(i).get())) {
            EXPECT_NE(picture->getFile().GetFullName(), wxS("gone.png"));
        }
    }
    EXPECT_EQ(removals.edits, 1) << "the picture left the show by its own edit";
    for (const CShowItem& item : show.getItems(ShowTrack::main))
        EXPECT_NE(item.file.GetFullName(), wxS("gone.png"));
    // An empty text means that the rows on screen and the show behind them agree.
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");

    // Once told, it is not told again.
    ProduceUser again;
    // Two users are registered now. wxWidgets asks the newest hook first and stops at its answer,
    // so a message box would be counted in "again".
    EXPECT_TRUE(m_frame->onPreviewPlayRequest(panel));
    panel->stop();
    EXPECT_TRUE(again.messages.empty());
}

// The status bar and the preview follow the show. Play takes out a picture whose file went away, and the count and
// the length say so at once (the count stayed at the old one, also after Save). A picture deleted while the preview
// plays stops it (it played the old show to its old end, where its marker came to rest beyond the show).
TEST_F(ProduceFrame, TheStatusBarAndThePreviewFollowTheShow)
{
    const std::string gone = s_media + "/gone at play.png";
    ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(picturePath(1)), wxString::FromUTF8(gone)));
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    // The picture that will vanish is the second of four, so it has neighbours and transitions on
    // both sides.
    for (const std::string& picture : {picturePath(0), gone, picturePath(1), picturePath(2)})
        projecttest::addPictureItem(list, wxFileName(wxString::FromUTF8(picture)), 3.0, -1);
    projecttest::layOut(list, getMovieEditorApp()->getPluginManager()->getTransition(0), 3.0, 0.5);
    // Four pictures of 3 s and three transitions of 0.5 s: 13.5 s.
    const double lengthOfFour = list.getTotalLength();
    ASSERT_TRUE(wxRemoveFile(wxString::FromUTF8(gone)));
    wxStatusBar& status = *m_frame->getStatusBarWindow();
    testsupport::flushEvents();
    // The field counts pictures alone; the three transitions between them are not included.
    EXPECT_EQ(status.GetStatusText(1), "Itemcount: 4");
    // The clicks aim at places on the screen, which a window manager gives the window a moment after it shows.
    ASSERT_TRUE(testsupport::settledOnScreen(*m_frame));
    // Needed for the Delete key further down, which goes to whatever window has the keyboard.
    ASSERT_TRUE(testsupport::keyboardTo(*m_frame));

    kestrel::wx::preview::CVideoPlayerPreviewPanel& preview = *m_frame->getPreviewPanel();
    m_frame->selectTime(0.0, true);
    list.setMarker(CTrackListBox::kPlayMarker, -1);
    ASSERT_TRUE(preview.isStopped());
    ProduceUser user;
    {
        // The controls' area is the panel inside its border.
        const int border = preview.getBorderWidth();
        // The border is taken off on both sides, because controlRect works out the button's place
        // within the inner area.
        const wxSize client = preview.GetClientSize();
        const wxRect play = kestrel::wx::preview::controlRect(
            *preview.getSmallPlayButton(), wxRect(0, 0, client.x - 2 * border, client.y - 2 * border));
        wxUIActionSimulator mouse;
        // The rectangle starts at the inside of the border, so the border is added again, and half
        // the button's size leads to its middle. With a border of 2 and a button at (10, 100) of
        // 20 x 20, the pointer goes to (22, 112).
        mouse.MouseMove(preview.ClientToScreen(play.GetPosition() + wxPoint(border, border) + play.GetSize() / 2));
        // A condition that is never true makes the pump run to its limit, which gives the
        // pointer's move time to arrive before the click.
        testsupport::yieldAndPumpUntil([] { return false; }, 5);
        mouse.MouseClick();
        testsupport::yieldAndPumpUntil([] { return false; }, 5);
    }
    ASSERT_TRUE(producePreviewPump([&] { return preview.isPlaying() && preview.getPosition() >= 0.5; }));
    ASSERT_EQ(user.messages.size(), 1u) << "the missing picture is named";
    EXPECT_EQ(status.GetStatusText(1), "Itemcount: 3");
    // The length is formatted by the window's own function, so the check follows the list's
    // present length and not a fixed text.
    EXPECT_EQ(status.GetStatusText(3),
              "Duration: " + CSlideshowMovieEditorFrame::formatStatusTime(list.getTotalLength()));
    // Laid out as a delete leaves it, and the preview plays that: no hole with two transitions side by side where
    // the picture was.
    std::string kinds;
    // Writes the main track as letters, P for a picture and T for a transition, so that a wrong
    // sequence can be read directly in the failure.
    for (const CShowItem& item : list.getShow()->getItems(ShowTrack::main))
        kinds += item.kind == ShowItemKind::transition ? 'T' : 'P';
    EXPECT_EQ(kinds, "PTPTP");
    // The show must be shorter by at least 2.5 s, that is 11 s or less. Three pictures and two
    // transitions come to 10 s.
    EXPECT_LE(list.getTotalLength(), lengthOfFour - (3.0 - 0.5)) << "the show closed up where the picture was";
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");

    // The last picture clicked and deleted while the preview plays.
    P<CDynamicRowListBoxRowItem> last;
    // No early exit: the last picture met in the row is the one that stays in the variable.
    for (int i = 0; i < list.getMainRow().getItemCount(); ++i)
        if (dynamic_cast<CTrackListBoxPictureItem*>(list.getMainRow().getItem(i).get()))
            last = list.getMainRow().getItem(i);
    ASSERT_TRUE(last);
    wxUIActionSimulator hand;
    // Aimed at the middle of the picture's time span, away from the transition at its start.
    hand.MouseMove(main_window_test::screenPointOf(list, last, (last->getStart() + last->getEnd()) / 2));
    testsupport::yieldAndPumpUntil([] { return false; }, 5);
    hand.MouseClick();
    // The selection is waited for, since Delete acts on it and the click takes a moment to be
    // handled.
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return list.getSelection().size() == 1; }));
    // Makes sure that the click met the intended picture before the key is pressed.
    ASSERT_EQ(list.getSelection().front(), last);
    hand.Char(WXK_DELETE);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return list.countPictures() == 2; }));
    testsupport::flushEvents();
    EXPECT_TRUE(preview.isStopped()) << "the preview of the show before the delete stops";
    EXPECT_EQ(status.GetStatusText(1), "Itemcount: 2");
    // Whatever the player had left to tell, the marker stays within the show.
    producePreviewPump([] { return false; }, 1500);
    EXPECT_LE(list.getMarker(CTrackListBox::kPlayMarker), list.getTotalLength());
    preview.stop();
}

// Play, by a click on the preview's play button, the pointer moved there first.
void produceClickPlay(kestrel::wx::preview::CVideoPlayerPreviewPanel& preview)
{
    // The controls' area is the panel inside its border.
    const int border = preview.getBorderWidth();
    const wxSize client = preview.GetClientSize();
    // The button's place is worked out anew from the present panel size on each call, so the click
    // still meets it after a change of layout.
    const wxRect play = kestrel::wx::preview::controlRect(*preview.getSmallPlayButton(),
                                                          wxRect(0, 0, client.x - 2 * border, client.y - 2 * border));
    wxUIActionSimulator mouse;
    // The simulator takes positions on the screen, hence the conversion from the panel's own
    // coordinates.
    mouse.MouseMove(preview.ClientToScreen(play.GetPosition() + wxPoint(border, border) + play.GetSize() / 2));
    testsupport::yieldAndPumpUntil([] { return false; }, 5);
    mouse.MouseClick();
    testsupport::yieldAndPumpUntil([] { return false; }, 5);
}

// The start and the end of every title a project file holds.
std::vector<std::pair<double, double>> produceSavedTitles(const wxString& path)
{
    // Stays empty when the file cannot be loaded, so the caller's check of the number of titles
    // fails instead of passing over a bad file.
    std::vector<std::pair<double, double>> titles;
    wxXmlDocument document;
    if (!document.Load(path))
        return titles;
    // The tree is walked with a list of open nodes, at any depth. The node added last is taken
    // first, so the titles need not come out in the order of the file.
    std::vector<const wxXmlNode*> open{document.GetRoot()};
    while (!open.empty()) {
        const wxXmlNode* node = open.back();
        open.pop_back();
        // A document without a root puts a null pointer into the list; it has no children and is
        // skipped below.
        for (const wxXmlNode* child = node ? node->GetChildren() : nullptr; child; child = child->GetNext())
            open.push_back(child);
        if (!node || node->GetName() != "subtitle")
            continue;
        double start = -1, length = -1;
        // Reads the number with a decimal point whatever the language settings are.
        node->GetAttribute("fromposition").ToCDouble(&start);
        node->GetAttribute("duration").ToCDouble(&length);
        // The file holds a start and a length, the result a start and an end: 0.5 and 28.5 become
        // 0.5 and 29.
        titles.emplace_back(start, start + length);
    }
    return titles;
}

// Play takes out a picture whose file went away as Delete takes one out, trims included: six pictures under a title
// from 0.5 s lasting 30 s, the last picture's file gone. The title ends with the shorter show, on the ruler and in the
// file Save writes; before, it ran on to 30.5 s past a show of 29 s.
TEST_F(ProduceFrame, APictureGoneAtPlayTakesTheTitleOverTheShowsEndWithIt)
{
    const wxString folder = wxFileName::CreateTempFileName("titled");
    // CreateTempFileName leaves an empty file to reserve the name. It has to go before a folder of
    // the same name can be made.
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    const wxString gone = folder + "/last.png";
    ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(picturePath(2)), gone));
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    for (int i = 0; i < 5; ++i)
        projecttest::addPictureItem(list, wxFileName(wxString::FromUTF8(picturePath(i % 3))), 5.0, -1);
    projecttest::addPictureItem(list, wxFileName(gone), 5.0, -1);
    projecttest::layOut(list, getMovieEditorApp()->getPluginManager()->getTransition(0), 5.0, 1.0);
    // Six pictures of 5 s and five transitions of 1 s.
    ASSERT_DOUBLE_EQ(list.getTotalLength(), 35);
    // From 0.5 s to 30.5 s, which lies within the 35 s show but reaches beyond the 29 s that will
    // be left.
    ASSERT_TRUE(list.addTitle({graphics::CGraphicText::Create()}, 0.5, 30, -1, 0));
    const wxString project = folder + "/titled.sedprj";
    // Saved while everything is still there, which gives the project its file; the Save at the end
    // has to write the shortened title over it.
    ASSERT_TRUE(m_frame->saveProjectFile(wxFileName(project)));
    ASSERT_TRUE(wxRemoveFile(gone));
    ASSERT_TRUE(testsupport::settledOnScreen(*m_frame));
    ASSERT_TRUE(testsupport::keyboardTo(*m_frame));

    kestrel::wx::preview::CVideoPlayerPreviewPanel& preview = *m_frame->getPreviewPanel();
    m_frame->selectTime(0.0, true);
    ProduceUser user;
    produceClickPlay(preview);
    // The picture is taken out during the start of playing, so the test waits for the count and
    // not for a playing position.
    ASSERT_TRUE(producePreviewPump([&] { return list.countPictures() == 5; }, 10000));
    preview.stop();
    EXPECT_EQ(user.messages.size(), 1u) << "the missing picture is named";
    const double end = list.getTotalLength();
    // Five pictures of 5 s and four transitions of 1 s.
    EXPECT_DOUBLE_EQ(end, 29);
    const CShow& show = *list.getShow();
    ASSERT_EQ(show.getItems(ShowTrack::titles).size(), 1u);
    const CShowItem& title = show.getItem(ShowTrack::titles, 0);
    EXPECT_DOUBLE_EQ(title.start, 0.5);
    // The title keeps its start and loses length: 28.5 s in place of 30.
    EXPECT_DOUBLE_EQ(title.start + title.length, end) << "the title ends with the show";
    ASSERT_EQ(list.getSubtitleRow().getItemCount(), 1);
    EXPECT_DOUBLE_EQ(list.getSubtitleRow().getItem(0)->getEnd(), end) << "on the ruler";
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");

    // File > Save.
    wxCommandEvent save(wxEVT_MENU, CSlideshowMovieEditorFrame::kSaveProjectId);
    save.SetEventObject(m_frame);
    m_frame->ProcessWindowEvent(save);
    // Saving may go on after the menu event has been handled, so both the modified mark and the
    // busy state must clear before the file is read.
    ASSERT_TRUE(producePreviewPump([&] { return !m_frame->isModified() && !m_frame->isProjectFileBusy(); }, 10000));
    const std::vector<std::pair<double, double>> saved = produceSavedTitles(project);
    ASSERT_EQ(saved.size(), 1u);
    // A small tolerance, because the times have passed through text in the file.
    EXPECT_NEAR(saved[0].first, 0.5, 1e-6);
    EXPECT_NEAR(saved[0].second, end, 1e-6) << "in the file";
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

// A title changed in the clip editor while the preview plays is a change of the show, as a Delete is: the preview,
// which plays the show as it stood at Play, stops, whether the title was moved or its move taken back.
// Before, it went on drawing the title where it was at Play.
TEST_F(ProduceFrame, ATitleChangedInTheClipEditorWhileThePreviewPlaysStopsIt)
{
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    for (int i = 0; i < 3; ++i)
        projecttest::addPictureItem(list, wxFileName(wxString::FromUTF8(picturePath(i))), 5.0, -1);
    projecttest::layOut(list, getMovieEditorApp()->getPluginManager()->getTransition(0), 5.0, 0.5);
    const double total = list.getTotalLength();
    // A title over the whole show, as the clip editor's text command puts it there.
    graphics::components::CEditor& editor = *m_frame->getClipEditorEditor();
    const P<graphics::CGraphicElement> words = graphics::CGraphicText::Create();
    {
        // A new element takes its length from this global setting. It is raised to the show's
        // length for the one operation and put back afterwards, so that later tests find the old
        // value.
        const double elementDuration = getMovieEditorApp()->getGlobalElementDuration();
        getMovieEditorApp()->setGlobalElementDuration(total);
        m_frame->selectTime(0.5, true);
        P<graphics::components::COperationNewElement> add;
        graphics::components::createOperation(add, editor.GetDocument(), wxString());
        add->AddElement(words);
        // Run through the editor and not by changing the document directly, so that the new
        // element also becomes a title of the show and the step can be undone.
        EXPECT_TRUE(editor.ExecuteOperation(add));
        getMovieEditorApp()->setGlobalElementDuration(elementDuration);
    }
    // Shows that the element arrived in the show as a single title, which the rest of the test
    // relies on.
    ASSERT_EQ(list.getShow()->getItems(ShowTrack::titles).size(), 1u);
    ASSERT_TRUE(testsupport::settledOnScreen(*m_frame));
    ASSERT_TRUE(testsupport::keyboardTo(*m_frame));
    kestrel::wx::preview::CVideoPlayerPreviewPanel& preview = *m_frame->getPreviewPanel();
    ProduceUser user;

    const double left = words->GetBoundingRect().x;
    // The order of the cases matters: the second takes back the move made by the first, and so
    // expects the original left edge.
    const struct
    {
        const char* change;
        std::function<void()> make;
        double left;
    } cases[] = {
        {"moved",
         [&] {
             P<graphics::components::COperationMove> move;
             graphics::components::createOperation(move, editor.GetDocument(), wxString());
             move->SetOffset(40, 20);
             move->AddElement(words);
             EXPECT_TRUE(editor.ExecuteOperation(move));
         },
         left + 40},
        {"its move taken back by the clip editor's undo",
         [&] {
             // What its Ctrl+Z and tool bar run: the window's newest step, the move.
             editor.Undo();
         },
         left},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        m_frame->selectTime(0.5, true);
        // The marker is cleared for each case, so both start playing under the same conditions.
        list.setMarker(CTrackListBox::kPlayMarker, -1);
        ASSERT_TRUE(preview.isStopped());
        produceClickPlay(preview);
        // The preview must really be running before the change is made; otherwise its stopping
        // would prove nothing.
        ASSERT_TRUE(producePreviewPump([&] { return preview.isPlaying() && preview.getPosition() >= 1.0; }))
            << "playing " << preview.isPlaying() << " at " << preview.getPosition();
        c.make();
        // Confirms that the change took effect, so that a preview which goes on cannot be
        // explained by an edit that did nothing.
        EXPECT_DOUBLE_EQ(words->GetBoundingRect().x, c.left);
        // The limit is well below what is left to play, about 15 s of a 16 s show, so a preview
        // that simply ran to its end would not pass.
        EXPECT_TRUE(producePreviewPump([&] { return preview.isStopped(); }, 5000))
            << "still playing the title as it was, at " << preview.getPosition() << " of " << total;
        // Stops it also after a failed check, since the next case demands a stopped preview at its
        // start.
        preview.stop();
        producePreviewPump([&] { return preview.isStopped(); }, 5000);
    }
}

TEST_F(ProduceFrame, SelectTimeKeepsWithinTheShowAndSelectsATransitionAlone)
{
    CVideoEditorPanel* editor = m_frame->getClipEditor();
    m_frame->selectTime(3.0, true);
    EXPECT_DOUBLE_EQ(editor->getPosition(), 0.0) << "an empty list";

    buildShow();
    CSlideshowTrackListBox* list = m_frame->getTrackList();
    const double total = list->getTotalLength();
    // Times outside the show are pulled back into it: below zero to 0, and beyond the end to 0.01
    // s before the end, where an item can still be found.
    m_frame->selectTime(-5, true);
    EXPECT_DOUBLE_EQ(editor->getPosition(), 0.0);
    m_frame->selectTime(total + 7, false);
    EXPECT_NEAR(editor->getPosition(), total - 0.01, 1e-9);
    EXPECT_NEAR(list->getMarker(CTrackListBox::kEditMarker), total - 0.01, 1e-9);
    // With false as the second argument the time moves but nothing is selected.
    EXPECT_TRUE(list->getSelection().empty());

    const P<CTrackListBoxVideoTransitionItem> transition = list->findTransitionAt(m_transitionTime);
    ASSERT_TRUE(transition);
    m_frame->selectTime(m_transitionTime, true);
    ASSERT_EQ(list->getSelection().size(), 1u);
    // The list holds pointers to the base class, so the transition's pointer is converted before
    // the addresses are compared.
    EXPECT_EQ(list->getSelection().front().get(), static_cast<CDynamicRowListBoxRowItem*>(transition.get()));
    // The selection holds the transition alone, yet the clip editor still receives all the items
    // at that time.
    EXPECT_EQ(editor->getItems().size(), list->getItemsAt(m_transitionTime).size());

    // Away from a transition the selection takes in everything found at the time.
    m_frame->selectTime(0.2, true);
    EXPECT_EQ(list->getSelection().size(), list->getItemsAt(0.2).size());
    // A picture at the time: frame steps do nothing.
    m_frame->stepFrames(1);
    EXPECT_DOUBLE_EQ(editor->getPosition(), 0.2);
}

TEST_F(ProduceFrame, FrameStepsOfAClipStopAtZero)
{
    const std::string clip = s_media + "/clip.mp4";
    testgen::ClipSpec spec;
    spec.seconds = 2;
    spec.width = 64;
    spec.height = 36;
    spec.audio = false;
    testgen::writeClip(clip, spec);
    // The clip is measured from the file just written, so the item gets the data of a real video;
    // frame steps have no effect on a picture.
    ASSERT_TRUE(projecttest::addVideoClipItem(*m_frame->getTrackList(), wxFileName(wxString::FromUTF8(clip)), -1,
                                              measureVideoClip(wxFileName(wxString::FromUTF8(clip)), 0, nullptr)));
    m_frame->selectTime(0, true);
    // A step back from zero stays at zero and does not become a negative time.
    m_frame->stepFrames(-1);
    EXPECT_DOUBLE_EQ(m_frame->getClipEditor()->getPosition(), 0.0);
    m_frame->stepFrames(15);
    // Fifteen steps of 0.04 s, as at 25 frames per second, and the marker in the list has to move
    // along with the editor.
    EXPECT_NEAR(m_frame->getClipEditor()->getPosition(), 0.6, 1e-9);
    EXPECT_NEAR(m_frame->getTrackList()->getMarker(CTrackListBox::kEditMarker), 0.6, 1e-9);
}

TEST_F(ProduceFrame, SubtitlesShowAtTheirTimeAndLeaveTheClipEditorWithTheirItem)
{
    buildShow();
    CSlideshowTrackListBox* list = m_frame->getTrackList();
    const P<graphics::CGraphicElement> kept = graphics::CGraphicText::Create();
    const P<graphics::CGraphicElement> removed = graphics::CGraphicText::Create();
    // Both titles cover the same second, so both are on show at 0.2 s and removing one can be told
    // from the time having changed.
    const P<CTrackListBoxSubtitleItem> first = list->addTitle({kept}, 0.0, 1.0, -1, 0);
    const P<CTrackListBoxSubtitleItem> second = list->addTitle({removed}, 0.0, 1.0, -1, 0);
    ASSERT_TRUE(first && second);
    m_frame->selectTime(0.2, false);
    auto* editor = dynamic_cast<CVideoEditorPanelEditor*>(m_frame->getClipEditor());
    ASSERT_NE(editor, nullptr);
    const P<graphics::CGraphicContainer> overlay = editor->getEditor()->GetDocument();
    ASSERT_TRUE(overlay);
    ASSERT_EQ(overlay->GetCount(), 2);

    // No time is selected after this. The document fetched before must itself lose the element.
    list->removeItem(second.get());
    // An ASSERT, as the element at index 0 is read next.
    ASSERT_EQ(overlay->GetCount(), 1);
    EXPECT_EQ(overlay->GetElement(0).get(), kept.get());
    m_frame->selectTime(3.0, false);
    const P<graphics::CGraphicContainer> later = editor->getEditor()->GetDocument();
    // The editor may answer with no document or with an empty one; either means that no title is
    // shown.
    EXPECT_TRUE(!later || later->GetCount() == 0) << "no subtitle at that time";
}

// ---- one direction of turning in the clip editor, the preview and the produced file ----

// A picture turned with the clip editor's "Rotate right" button faces the same way in the clip editor, in the
// preview and in the produced file: its arrow, pointing up in the file, points right in all three.
TEST_F(ProduceFrame, APictureTurnedRightFacesRightInTheClipEditorThePreviewAndTheProducedFile)
{
    const std::string arrow = s_media + "/arrow.png";
    // Drawn pointing up. Its direction, unlike a plain colour, shows in which sense a picture was
    // turned.
    ASSERT_TRUE(testsupport::arrowPicture(160, 90).SaveFile(wxString::FromUTF8(arrow), wxBITMAP_TYPE_PNG));
    CSlideDuration& settings = *m_frame->getSlideSettings();
    // Movement, fades and the background are switched off so that nothing but the arrow decides
    // what arrowSide reads.
    settings.setKenBurnsEffect(false);
    settings.setGlobalFadeInOut(false);
    settings.setBackgroundEnabled(false);
    const P<CTrackListBoxPictureItem> picture =
        projecttest::addPictureItem(*m_frame->getTrackList(), wxFileName(wxString::FromUTF8(arrow)), 4.0, -1);
    // A single picture has no neighbour to change to, so no transition is given.
    projecttest::layOut(*m_frame->getTrackList(), nullptr, 4.0, 0.5);
    m_frame->selectTime(2.0, true);

    // The clip editor shows it upright first; the user presses "Rotate right" on it.
    auto* panel = dynamic_cast<CSlideshowVideoEditorPanelEditor*>(m_frame->getClipEditor());
    ASSERT_NE(panel, nullptr);
    graphics::components::CEditor* editor = panel->getEditor();
    // The check reads the screen, so the window has to be in front and visible.
    m_frame->Raise();
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return editor->IsShownOnScreen(); }));
    const auto editorSide = [&] {
        // The picture is read without the window waiting; its thumbnail stands in until then.
        testsupport::yieldAndPumpUntil([&] { return !m_frame->getClipEditor()->isReadingPictures(); }, 3000);
        // Refresh marks the editor as out of date and Update paints it at once; the short pump
        // then lets the result reach the screen before the shot.
        editor->Refresh();
        editor->Update();
        testsupport::yieldAndPumpUntil([] { return false; }, 10);
        return testsupport::arrowSide(testsupport::screenShotOf(editor));
    };
    // The starting point must be upright, or an arrow pointing right later on would say nothing
    // about the button.
    ASSERT_EQ(editorSide(), 'u');
    const P<graphics::components::CGraphicScreenControls> controls = panel->getScreenControls();
    ASSERT_TRUE(controls);
    P<graphics::components::CGraphicScreenControl> rotateRight;
    // The button is found by its command and not by its place, which depends on the editor's size.
    for (int i = 0; i < controls->GetCount(); ++i)
        if (controls->GetControl(i)->GetCommandId() == CSlideshowVideoEditorPanelEditor::kRotateRight)
            rotateRight = controls->GetControl(i);
    ASSERT_TRUE(rotateRight && rotateRight->IsVisible());
    // A point of the button that no other button covers: in a narrow clip editor the "Edit KenBurns effect" button
    // lies over most of it.
    const auto rectOf = [&](const graphics::components::CGraphicScreenControl& control) {
        // Place and size are asked from the editor, which lays the buttons out in its own
        // coordinates, the ones the click is converted from.
        const graphics::CDoublePoint at = editor->GetControlPosition(control);
        const graphics::CDoublePoint size = editor->GetControlSize(control);
        return graphics::CDoubleRect(at.x, at.y, size.x, size.y);
    };
    const graphics::CDoubleRect button = rectOf(*rotateRight);
    const int x = static_cast<int>(button.x + button.width / 2);
    wxPoint press(-1, -1);
    // Goes down from the button's middle, one pixel at a time, to just above its lower edge and
    // stops at the first free point. The column stays the same.
    for (int y = static_cast<int>(button.y + button.height / 2); y < button.y + button.height - 1 && press.y < 0; ++y) {
        bool covered = false;
        for (int i = 0; i < controls->GetCount(); ++i) {
            const P<graphics::components::CGraphicScreenControl> other = controls->GetControl(i);
            // The button itself and hidden ones cannot be in the way.
            if (other == rotateRight || !other->IsVisible())
                continue;
            const graphics::CDoubleRect r = rectOf(*other);
            // One pixel is added around each other button, so that a click on a rounded edge does
            // not meet the wrong one.
            covered = covered || (x >= r.x - 1 && x <= r.x + r.width + 1 && y >= r.y - 1 && y <= r.y + r.height + 1);
        }
        if (!covered)
            press = wxPoint(x, y);
    }
    ASSERT_GE(press.y, 0) << "the button can be pressed";
    {
        // Any other dialog would be a click that missed.
        ProduceUser missed;
        wxUIActionSimulator user;
        user.MouseMove(editor->ClientToScreen(press));
        testsupport::yieldAndPumpUntil([] { return false; }, 5);
        user.MouseClick();
        // The turn is waited for in the show's item, which proves that the click reached the
        // program's data and not just the display.
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return picture->getRotation() != 0; }));
        EXPECT_EQ(missed.otherShown, 0);
    }
    // Positive angles turn to the left, so a quarter turn to the right is about -1.5708.
    EXPECT_NEAR(picture->getRotation(), -kProducePi / 2, 1e-9) << "a right turn is stored as -pi/2";
    EXPECT_EQ(editorSide(), 'r') << "the clip editor";

    // The preview, paused on the picture.
    kestrel::wx::preview::CVideoPlayerPreviewPanel* preview = m_frame->getPreviewPanel();
    ASSERT_NE(preview, nullptr);
    m_frame->getTrackList()->setMarker(CTrackListBox::kPlayMarker, -1);
    ASSERT_TRUE(m_frame->onPreviewPlayRequest(preview));
    ASSERT_TRUE(producePreviewPump([&] { return preview->getPosition() >= 1.0 || preview->isStopped(); }));
    preview->pause();
    {
        // On a busy machine the frame of the paused position may still be on its way to the panel.
        const wxSize client = preview->GetClientSize();
        char side = '?';
        // The panel is painted again in each round until the arrow's direction can be made out;
        // '?' stands for a picture without a readable arrow.
        producePreviewPump([&] {
            wxBitmap bitmap(client, 24);
            {
                wxMemoryDC dc(bitmap);
                preview->paintTo(dc);
            }
            side = testsupport::arrowSide(bitmap.ConvertToImage());
            return side != '?';
        });
        EXPECT_EQ(side, 'r') << "the preview";
    }
    preview->stop();

    // The produced file.
    m_frame->wizard = fileChoice("med.format.wmv", 0, 2, 0.8, target("turned.wmv"));
    {
        ProduceUser produceUser;
        m_frame->produce(0);
        EXPECT_TRUE(produceUser.messages.empty());
    }
    // Taken at 2.0 s, the middle of the 4 s picture and the same time that the clip editor shows.
    const std::vector<probe::Picture> frames = probe::picturesAt(target("turned.wmv"), {2.0});
    ASSERT_EQ(frames.size(), 1u);
    // An empty picture must stop the test here, before its pixels are read.
    ASSERT_FALSE(frames[0].rgb.empty());
    EXPECT_EQ(testsupport::arrowSide(frames[0].width, frames[0].height, frames[0].rgb.data()), 'r')
        << "the produced file";
}

// Beside a picture narrower than the frame the clip editor shows what the produced file has there: black while the
// show's background is off (letters in black over it vanish in both), the background's colour when it is on.
TEST_F(ProduceFrame, TheBarsBesideANarrowPictureAreInTheClipEditorAsInTheProducedFile)
{
    const std::string portrait = s_media + "/portrait.png";
    // An upright 9:16 picture, so bars remain on both sides of it in a 16:9 frame; the strong red
    // makes its edges easy to find.
    wxImage red(90, 160);
    red.SetRGB(wxRect(0, 0, 90, 160), 220, 0, 0);
    ASSERT_TRUE(red.SaveFile(wxString::FromUTF8(portrait), wxBITMAP_TYPE_PNG));
    CSlideDuration& settings = *m_frame->getSlideSettings();
    settings.setKenBurnsEffect(false);
    settings.setGlobalFadeInOut(false);
    settings.setBackgroundEnabled(false);
    ASSERT_TRUE(
        projecttest::addPictureItem(*m_frame->getTrackList(), wxFileName(wxString::FromUTF8(portrait)), 4.0, -1));
    projecttest::layOut(*m_frame->getTrackList(), nullptr, 4.0, 0.5);
    m_frame->selectTime(2.0, true);
    auto* panel = dynamic_cast<CSlideshowVideoEditorPanelEditor*>(m_frame->getClipEditor());
    ASSERT_NE(panel, nullptr);
    graphics::components::CEditor* editor = panel->getEditor();
    m_frame->Raise();
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return editor->IsShownOnScreen(); }));
    // On the middle row of what the clip editor shows: half the picture's width right of it, where no button is.
    const auto barOfTheClipEditor = [&] {
        // The time is selected again on each call, because the background settings change between
        // the calls and the editor has to take them up.
        m_frame->selectTime(2.0, true);
        testsupport::yieldAndPumpUntil([&] { return !m_frame->getClipEditor()->isReadingPictures(); }, 3000);
        editor->Refresh();
        editor->Update();
        testsupport::yieldAndPumpUntil([] { return false; }, 10);
        const wxImage shot = testsupport::screenShotOf(editor);
        const int y = shot.GetHeight() / 2;
        int left = -1, right = -1;
        // Finds the first and the last red pixel of the row. The limits accept the painted 220, 0,
        // 0 also after scaling, but neither black nor the blue background.
        for (int x = 0; x < shot.GetWidth(); ++x)
            if (shot.GetRed(x, y) > 150 && shot.GetGreen(x, y) < 80 && shot.GetBlue(x, y) < 80) {
                left = left < 0 ? x : left;
                right = x;
            }
        // No red at all gives an invalid colour, which the caller reports as "the picture is not
        // shown" and does not mistake for black.
        if (left < 0)
            return wxColour();
        // Half the picture's width beyond its right edge: red from 100 to 200 puts the sample at
        // 250.
        const int x = right + (right - left) / 2;
        return wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y));
    };
    const wxColour off = barOfTheClipEditor();
    ASSERT_TRUE(off.IsOk()) << "the picture is shown";
    // The brightest of the three channels is limited, which covers all of them at once.
    EXPECT_LE(std::max({off.Red(), off.Green(), off.Blue()}), 8) << "black, not " << off.GetAsString().utf8_string();

    settings.setBackgroundEnabled(true);
    // The automatic colour is off so that the blue set below is used, and the shadows are off so
    // that they cannot darken the bar.
    settings.setBackgroundAutomaticColor(false);
    settings.setBackgroundCastShadows(false);
    settings.setBackgroundColor(wxColour(0, 0, 255));
    const wxColour on = barOfTheClipEditor();
    EXPECT_TRUE(on.Blue() > 60 && on.Red() < 20 && on.Green() < 20) << on.GetAsString().utf8_string();

    // The produced file, with the background off.
    settings.setBackgroundEnabled(false);
    // The colour settings are put back as well as the background, so the production does not start
    // from the blue used above.
    settings.setBackgroundAutomaticColor(true);
    settings.setBackgroundColor(*wxBLACK);
    m_frame->wizard = fileChoice("med.format.wmv", 0, 2, 0.8, target("portrait.wmv"));
    {
        ProduceUser produceUser;
        m_frame->produce(0);
        EXPECT_TRUE(produceUser.messages.empty());
    }
    const std::vector<probe::Picture> frames = probe::picturesAt(target("portrait.wmv"), {2.0});
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_FALSE(frames[0].rgb.empty());
    const auto at = [&](int x, int y) {
        // Three bytes per pixel, row after row: in a picture 854 wide, the point (10, 2) starts at
        // (2 * 854 + 10) * 3 = 5154.
        const std::size_t i = (static_cast<std::size_t>(y) * frames[0].width + x) * 3;
        return wxColour(frames[0].rgb[i], frames[0].rgb[i + 1], frames[0].rgb[i + 2]);
    };
    const wxColour middle = at(frames[0].width / 2, frames[0].height / 2);
    EXPECT_TRUE(middle.Red() > 150 && middle.Green() < 80) << "the picture, " << middle.GetAsString().utf8_string();
    // A tenth of the width is safely in the bar. In a frame of 854 x 480 the picture fitted to the
    // height is 270 wide, from about 292 to 562, while the sample lies at 85.
    const wxColour bar = at(frames[0].width / 10, frames[0].height / 2);
    // A wider limit than for the clip editor, since the file has been through a lossy codec.
    EXPECT_LE(std::max({bar.Red(), bar.Green(), bar.Blue()}), 20)
        << "the file's bar, " << bar.GetAsString().utf8_string();
}

// A view of a 200 x 100 document box for painting over the clip editor.
class ProduceSafeZoneView : public graphics::components::IView
{
public:
    ProduceSafeZoneView() : m_document(graphics::CGraphicDocument::Create())
    {
        // The document area and the client area both return this box, so one document unit is one
        // pixel and the bands fall on places that can be worked out.
        m_document->SetContentBox(graphics::CDoubleRect(0.0, 0.0, 200.0, 100.0));
    }
    P<graphics::CGraphicContainer> GetDocument() const override { return m_document; }
    // Ignored, so painting cannot exchange the document that defines the box.
    void SetDocument(const P<graphics::CGraphicContainer>&) override {}
    void GetDocumentArea(graphics::CDoubleRect& out, bool) override { out = m_document->GetContentBox(); }
    void GetClientArea(graphics::CDoubleRect& out) override { out = m_document->GetContentBox(); }

private:
    P<graphics::CGraphicDocument> m_document;
};

TEST_F(ProduceFrame, SafeZoneBandsAppearOnlyWithItems)
{
    getMovieEditorApp()->setDisplaySafeZone(true);
    ProduceSafeZoneView view;
    const auto paint = [&] {
        wxBitmap bitmap(200, 100, 24);
        {
            wxMemoryDC dc(bitmap);
            // Painted white first, so that any pixel which is not pure white was drawn by
            // paintEditor.
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            graphics::CPaintContext context(&dc, nullptr);
            // The context describes the same 200 x 100 area as the view, without scaling or
            // offset.
            context.deviceRect = graphics::CDoubleRect(0.0, 0.0, 200.0, 100.0);
            context.matrix = graphics::CMatrix::Identity();
            m_frame->paintEditor(&view, context);
        }
        return bitmap.ConvertToImage();
    };
    const wxImage empty = paint();
    // Both points lie where the red band would be, so pure white there means that an empty show
    // has no bands although the setting is on.
    EXPECT_EQ(empty.GetGreen(2, 2), 255);
    EXPECT_EQ(empty.GetBlue(7, 50), 255);

    buildShow();
    const wxImage bands = paint();
    // Switched off before the checks, so that the setting does not carry over into other tests.
    getMovieEditorApp()->setDisplaySafeZone(false);
    // Red outside the 90 % box, yellow between it and the 80 % box, nothing inside.
    EXPECT_EQ(bands.GetRed(2, 2), 255);
    // In the 200 x 100 area the 90 % box runs from (10, 5) to (190, 95) and the 80 % box from (20,
    // 10) to (180, 90). So (2, 2) is in the red band, (15, 50) in the yellow one and (100, 50)
    // inside both.
    EXPECT_LT(bands.GetGreen(2, 2), 200);
    EXPECT_LT(bands.GetBlue(2, 2), 200);
    EXPECT_GT(bands.GetGreen(15, 50), 240);
    EXPECT_LT(bands.GetBlue(15, 50), 200);
    EXPECT_EQ(bands.GetBlue(100, 50), 255);
}

TEST_F(ProduceFrame, SoftwareGraphicsAreLoggedWhenHardwareSupportIsOff)
{
    const P<ProduceLog> log = peru::adoptPtr(new ProduceLog);
    getMovieEditorApp()->setLogManager(P<wxutil::ILogManager>(log.get()));
    getMovieEditorApp()->setHardwareSupport(false);
    // A second window is built here because the messages are written during construction; the
    // fixture's own window was created before the log was installed.
    auto* frame = new ProduceFrameUnderTest;
    getMovieEditorApp()->setLogManager(nullptr);
    frame->Destroy();
    // Destroy only schedules the deletion of a top-level window; handling the pending events
    // carries it out within this test.
    wxTheApp->ProcessPendingEvents();
    const auto said = [&](const std::string& line) {
        // The whole line has to match, the area and the colon included, in the form in which
        // ProduceLog joins them.
        return std::find(log->lines.begin(), log->lines.end(), line) != log->lines.end();
    };
    EXPECT_TRUE(said("med: forced the use of software graphics acceleration"));
    // With hardware support off, the program must not even try to choose an adapter.
    EXPECT_FALSE(said("med: try to select hardware graphics adapter"));
}

} // namespace
