// A show with every kind of item goes through the project file as a user's does: saved from the window, loaded
// into a fresh window (as after a restart) and saved again, and through the autosave and its recovery. Every
// round gives the bytes of the first file; titles keep their place and length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "app/production/music/music_manager.h"
#include "app/production/music/select_music_dialog.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/clip_item_media.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/project_file_test_program.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/slide_duration.h"
#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/graphic_text.h"
#include "graphics/editor/element_operations.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"
#include "tests/support/window_checks.h"

using namespace med;
using peru::P;
namespace gen = kestrel::media::testgen;

namespace {

constexpr double kRoundTripPi = 3.14159265358979323846;

class RoundTripFrame : public CSlideshowEditorFrame
{
public:
    // A new project here asks no "Add files" question; the slideshow frame test answers it.
    void promptAddFiles() override {}
    RoundTripFrame() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }
    void exitMainLoop() override {}

    // A title as the clip editor's text command puts it on the overlay at the shown time.
    void addTitle(double at, const wxString& text)
    {
        selectTime(at, true);
        const P<graphics::CGraphicElement> element = graphics::CGraphicText::Create();
        static_cast<graphics::CGraphicText*>(element.get())->SetText(text, false);
        P<graphics::components::COperationNewElement> operation;
        graphics::components::createOperation(operation, getClipEditorEditor()->GetDocument(), wxString());
        operation->AddElement(element);
        EXPECT_TRUE(getClipEditorEditor()->ExecuteOperation(operation));
    }
    // A picture put on the overlay at the shown time, as the clip editor's "New image" command places the file the
    // user chose.
    void addImage(double at, const wxString& path)
    {
        selectTime(at, true);
        wxImage loaded;
        ASSERT_TRUE(loaded.LoadFile(path));
        const P<graphics::CGraphicElement> element = graphics::CGraphicImage::Create();
        auto* image = static_cast<graphics::CGraphicImage*>(element.get());
        image->SetBitmap(wxBitmap(loaded));
        image->SetFileName(wxFileName(path));
        image->SetName(wxFileName(path).GetFullName());
        image->SetSize(40, 22.5);
        P<graphics::components::COperationNewElement> operation;
        graphics::components::createOperation(operation, getClipEditorEditor()->GetDocument(), wxString());
        operation->AddElement(element);
        EXPECT_TRUE(getClipEditorEditor()->ExecuteOperation(operation));
    }
    void autosaveTick()
    {
        wxTimer timer(this, kAutosaveTimerId);
        wxTimerEvent event(timer);
        ProcessWindowEvent(event);
        // The autosave is written on a thread of its own, which tells the window its end.
        for (int wait = 0; wait < 2000 && isAutosaveWriting(); ++wait) {
            wxMilliSleep(5);
            wxTheApp->Yield(true);
        }
        EXPECT_FALSE(isAutosaveWriting());
    }
    void command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        ProcessWindowEvent(event);
    }
    // "start+length" of every subtitle item, in row order, to the microsecond.
    std::vector<std::string> titles()
    {
        std::vector<std::string> found;
        CTrackListBoxSubtitleRow& row = getTrackList()->getSubtitleRow();
        for (int i = 0; i < row.getItemCount(); ++i)
            found.push_back(wxString::Format("%.6f+%.6f", row.getItem(i)->getStart(),
                                             row.getItem(i)->getEnd() - row.getItem(i)->getStart())
                                .utf8_string());
        return found;
    }
    // Every element of every title leads back to the title's item, as the clip editor finds it.
    bool titlesOwnTheirElements()
    {
        CTrackListBoxSubtitleRow& row = getTrackList()->getSubtitleRow();
        for (int i = 0; i < row.getItemCount(); ++i) {
            auto* subtitle = dynamic_cast<CTrackListBoxSubtitleItem*>(row.getItem(i).get());
            if (!subtitle || !subtitle->getDocument() || subtitle->getDocument()->GetCount() == 0)
                return false;
            for (int e = 0; e < subtitle->getDocument()->GetCount(); ++e)
                if (subtitle->getDocument()->GetElement(e)->getOwnerItem() != static_cast<peru::IBase*>(subtitle))
                    return false;
        }
        return true;
    }
};

std::string roundTripRead(const wxString& path)
{
    std::ifstream in(peru::toNativePathWx(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void roundTripWrite(const wxString& path, const std::string& bytes)
{
    std::ofstream(peru::toNativePathWx(path), std::ios::binary) << bytes;
}

class ProjectRoundTripWindow : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_media = new std::string(project_file_test::openSuiteMedia("roundtrip",
                                                                    {{"p0.png", 0xCC3333},
                                                                     {"p1.png", 0x33CC33},
                                                                     {"p2.png", 0x3333CC},
                                                                     {"p3.png", 0xCCCC33},
                                                                     {"p4.png", 0x33CCCC}},
                                                                    40.0));
        ASSERT_FALSE(s_media->empty());
        gen::ClipSpec clip;
        clip.width = 64;
        clip.height = 36;
        clip.seconds = 3;
        clip.audio = false;
        gen::writeClip(*s_media + "/clip.mp4", clip);
        // A photo for a title: fine detail, which every new JPEG encoding would change.
        gen::PictureSpec photo;
        photo.width = 320;
        photo.height = 180;
        photo.rgb = 0x8CA050;
        gen::writePicture(*s_media + "/photo.jpg", photo);
    }
    static void TearDownTestSuite()
    {
        project_file_test::closeSuiteMedia(*s_media);
        delete s_media;
        s_media = nullptr;
    }

    void SetUp() override
    {
        m_app = getMovieEditorApp();
        m_elementDuration = m_app->getGlobalElementDuration();
        m_aspect = m_app->getAspectRatio();
        m_app->setAspectRatio(1);
        m_folder = wxFileName::CreateTempFileName("roundtripwindow");
        wxRemoveFile(m_folder);
        wxFileName::Mkdir(m_folder);
        m_autosave = m_app->getAutosaveFile().GetFullPath();
        wxFileName::Mkdir(wxFileName(m_autosave).GetPath(), 0700, wxPATH_MKDIR_FULL);
        if (wxFileExists(m_autosave))
            wxRemoveFile(m_autosave);
    }
    void TearDown() override
    {
        main_window_test::closeWindow(m_frame);
        m_app->setGlobalElementDuration(m_elementDuration);
        m_app->setAspectRatio(m_aspect);
        if (wxFileExists(m_autosave))
            wxRemoveFile(m_autosave);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
    }

    // The window closed and a fresh one opened, as when the program ends and starts again.
    RoundTripFrame* restart()
    {
        main_window_test::closeWindow(m_frame);
        m_frame = main_window_test::openWindow<RoundTripFrame>();
        return m_frame;
    }

    static wxString media(const std::string& name) { return wxString::FromUTF8(*s_media + "/" + name); }

    // Pictures (one turned, one of fixed length, one with its own motion), a clip with a cut, transitions (one
    // chosen by hand and fixed), credits at the start and at the end, two titles (one a theme's), music and the
    // show's settings.
    void buildShow(RoundTripFrame& frame)
    {
        CSlideDuration& settings = *frame.getSlideSettings();
        settings.setTitle("Summer road");
        settings.setPictureDuration(7);
        settings.setTransitionDuration(2);
        settings.setBackgroundEnabled(true);
        settings.setBackgroundAutomaticColor(false);
        settings.setBackgroundColor(wxColour(10, 20, 30));
        CSlideshowTrackListBox& list = *frame.getTrackList();
        std::vector<P<CTrackListBoxPictureItem>> pictures;
        for (int i = 0; i < 5; ++i)
            pictures.push_back(projecttest::addPictureItem(list, wxFileName(media("p" + std::to_string(i) + ".png")), 7, -1));
        ASSERT_TRUE(projecttest::editShowItem(list, pictures[1].get(),
                                              [](CShowItem& item) { item.rotation = kRoundTripPi / 2; }));
        ASSERT_TRUE(projecttest::editShowItem(list, pictures[2].get(), [](CShowItem& item) {
            item.autoResizable = false;
            item.length = 9;
        }));
        const P<CKenBurnsParams> motion = CKenBurnsParams::create(4);
        motion->setStart(0.1, 0.2, 0.4);
        motion->setEnd(0.05, 0.0, 0.3);
        ASSERT_TRUE(
            projecttest::editShowItem(list, pictures[3].get(), [&](CShowItem& item) { item.kenBurns = motion; }));
        const P<CTrackListBoxVideoClipItem> clip = projecttest::addVideoClipItem(list, 
            wxFileName(media("clip.mp4")), 0.5, measureVideoClip(wxFileName(media("clip.mp4")), 2.0, nullptr));
        ASSERT_TRUE(clip);
        ASSERT_TRUE(projecttest::editShowItem(list, clip.get(), [](CShowItem& item) { item.cuts = {{0.25, 0.5}}; }));
        frame.layoutTrackList();
        const P<CTrackListBoxVideoTransitionItem> manual = list.findTransitionAt(7.5);
        ASSERT_TRUE(manual);
        ASSERT_TRUE(projecttest::editShowItem(list, manual.get(), [](CShowItem& item) {
            item.manual = true;
            item.autoResizable = false;
            item.length = 3;
        }));
        frame.layoutTrackList();

        wxArrayString music;
        music.Add(media("song.wav"));
        wxString messages;
        frame.getMusicManager()->addFiles(&frame, music, false, messages);
        ASSERT_TRUE(messages.empty()) << messages;

        const auto credits = [](std::int32_t position, bool transparent, double seconds) {
            P<CCreditsWizardResult> result = CCreditsWizardResult::create();
            result->setPosition(position);
            if (!transparent)
                result->setBackgroundColour(wxColour(0, 0, 90));
            result->setDuration(seconds);
            return result;
        };
        ASSERT_TRUE(frame.placeCredits(credits(CCreditsWizardResult::cp_begin, false, 4)));
        ASSERT_TRUE(frame.placeCredits(credits(CCreditsWizardResult::cp_end, true, 6)));

        // The place and length a user's show lost on every load.
        m_app->setGlobalElementDuration(19.666667);
        frame.addTitle(14.640212, "Summer 2013");
        m_app->setGlobalElementDuration(5);
        frame.addTitle(36.5, "Logo");
        CTrackListBoxSubtitleItem* themed = list.getSubtitleRow().getSubtitle(1);
        ASSERT_NE(themed, nullptr);
        ASSERT_TRUE(projecttest::editShowItem(list, themed, [](CShowItem& item) {
            item.specialUse = 1;
            item.fadeDuration = 2;
        }));
        // A picture inserted into the show's titles; it is kept in the project file itself.
        frame.addImage(25, media("photo.jpg"));
        frame.layoutTrackList();
    }

    P<CMovieEditorApp> m_app;
    double m_elementDuration = 0;
    std::int32_t m_aspect = 1;
    wxString m_folder;
    wxString m_autosave;
    RoundTripFrame* m_frame = nullptr;
    static std::string* s_media;
};

std::string* ProjectRoundTripWindow::s_media = nullptr;

using Seen = std::vector<std::string>;

TEST_F(ProjectRoundTripWindow, SaveLoadSaveKeepsEveryByteThroughTheWindowAndThroughRecovery)
{
    buildShow(*restart());
    const std::vector<std::string> titles = m_frame->titles();
    ASSERT_EQ(titles, (std::vector<std::string>{"14.640212+19.666667", "36.500000+5.000000", "25.000000+5.000000"}));
    const wxString first = m_folder + "/show.sedprj";
    // What Save as writes once its chooser named the file.
    ASSERT_TRUE(m_frame->saveProjectFile(wxFileName(first)));
    const std::string saved = roundTripRead(first);
    for (const char* part : {"<credits", "<video", "<kenburns", "<music", "manualtransition=\"true\"",
                             "specialuse=\"1\"", "fromposition=\"14.640212\"", "<attachment-bitmap", "photo.jpg"})
        EXPECT_NE(saved.find(part), std::string::npos) << part;

    // Load (its chooser answered) into a fresh window, then Save over the loaded file.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("load round " + std::to_string(round));
        const wxString file = m_folder + wxString::Format("/round%d.sedprj", round);
        roundTripWrite(file, saved);
        restart();
        {
            main_window_test::DialogAnswers answers;
            ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(file), true));
            EXPECT_EQ(answers.seen, Seen{});
        }
        EXPECT_FALSE(m_frame->isModified()) << "a load changes nothing";
        EXPECT_EQ(m_frame->titles(), titles);
        EXPECT_TRUE(m_frame->titlesOwnTheirElements());
        {
            main_window_test::DialogAnswers answers;
            m_frame->command(CSlideshowMovieEditorFrame::kSaveProjectId);
            EXPECT_EQ(answers.seen, Seen{});
        }
        EXPECT_EQ(roundTripRead(file), saved);
    }

    // The autosave of the loaded show, recovered by the next start, autosaved again.
    m_frame->markModified();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("recovery round " + std::to_string(round));
        m_frame->autosaveTick();
        ASSERT_TRUE(wxFileExists(m_autosave));
        EXPECT_EQ(roundTripRead(m_autosave), saved);
        restart();
        {
            main_window_test::DialogAnswers answers({wxID_YES});
            EXPECT_TRUE(m_frame->openInitialProject(true, 0, wxString()));
            EXPECT_EQ(answers.seen, Seen{"box: Found an autosave file"});
        }
        EXPECT_TRUE(m_frame->isModified()) << "restored work is unsaved work";
        EXPECT_EQ(m_frame->titles(), titles);
    }
    const wxString last = m_folder + "/recovered.sedprj";
    ASSERT_TRUE(m_frame->saveProjectFile(wxFileName(last)));
    EXPECT_EQ(roundTripRead(last), saved);
}

} // namespace

namespace {

// The file names of the show's items, as the bytes the system knows them by, in row order, then the music's.
std::vector<std::string> showFileBytes(RoundTripFrame& frame)
{
    std::vector<std::string> files;
    CDynamicRowListBoxRowImpl& row = frame.getTrackList()->getMainRow();
    for (int i = 0; i < row.getItemCount(); ++i) {
        const auto item = row.getItem(i);
        if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(item.get()))
            files.push_back(peru::toNativePathWx(picture->getFile().GetFullPath()));
        else if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(item.get()))
            files.push_back(peru::toNativePathWx(clip->getFile().GetFullPath()));
    }
    for (std::int32_t i = 0; i < frame.getMusicManager()->getCount(); ++i)
        files.push_back(peru::toNativePathWx(frame.getMusicManager()->getItem(i)->getFile().GetFullPath()));
    return files;
}

} // namespace

// Pictures, a clip and music whose names (and folder) are Latin-1 bytes, in a project whose own name is: the
// project stays valid UTF-8, and saving, loading and the autosave's recovery give back every name byte for byte.
// A clip's file is read once through a load: the load's thread measures it, and the row that draws the clip takes
// what that read; the list's workers then open its grabbers and grab its strip's frames without probing it again.
TEST_F(ProjectRoundTripWindow, ALoadReadsEachClipOnce)
{
    buildShow(*restart());
    const wxString file = m_folder + "/clip.sedprj";
    ASSERT_TRUE(m_frame->saveProjectFile(wxFileName(file)));
    restart();
    const P<CKestrelHandler> engine = m_app->getKestrelHandler();
    ASSERT_TRUE(engine);
    const std::uint64_t before = engine->getProbeCount();
    {
        main_window_test::DialogAnswers answers;
        ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(file), true));
    }
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    P<CTrackListBoxVideoClipItem> clip;
    for (int i = 0; i < list.getMainRow().getItemCount(); ++i)
        if (auto* found = dynamic_cast<CTrackListBoxVideoClipItem*>(list.getMainRow().getItem(i).get()))
            clip = found;
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->hasMedia()) << "drawn with what the load read";
    EXPECT_EQ(clip->getVideoSize(), wxSize(64, 36));
    const std::uint64_t loaded = engine->getProbeCount();
    EXPECT_EQ(loaded - before, 2u) << "the load measured the clip and the song";
    // The workers open the grabbers, and the strip drawn asks them for its frames.
    list.getResolver()->resume();
    ASSERT_TRUE(clip_item_test::waitForClipRead(*clip, 3000));
    EXPECT_TRUE(clip->getPreviewGrabber());
    list.Refresh();
    list.Update();
    ASSERT_TRUE(testsupport::pumpUntil(
        [&] {
            wxTheApp->ProcessPendingEvents();
            return clip->getFrameCount() > 0 && list.getResolver()->getPendingCount() == 0;
        },
        3000));
    EXPECT_EQ(engine->getProbeCount(), loaded) << "nothing read the clip again";
}

TEST_F(ProjectRoundTripWindow, NamesThatAreNotUtf8KeepTheirBytesThroughSaveLoadAndRecovery)
{
    peru::useNativePathConversion();
    const std::string folder = std::string(m_folder.utf8_str()) + "/Urlaub \xe9t\xe9";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::vector<std::pair<std::string, std::string>> copies = {{"p0.png", "/caf\xe9.png"},
                                                                     {"p1.png", "/\xff\xfe.png"},
                                                                     {"clip.mp4", "/Fahrt \xfc.mp4"},
                                                                     {"song.wav", "/Lied \xe4.wav"}};
    for (const auto& [from, to] : copies)
        roundTripWrite(peru::fromNativePathWx(folder + to), roundTripRead(media(from)));
    const auto named = [&](const char* name) { return wxFileName(peru::fromNativePathWx(folder + name)); };

    RoundTripFrame& frame = *restart();
    CSlideshowTrackListBox& list = *frame.getTrackList();
    ASSERT_TRUE(projecttest::addPictureItem(list, named("/caf\xe9.png"), 7, -1));
    ASSERT_TRUE(
        projecttest::addVideoClipItem(list, named("/Fahrt \xfc.mp4"), 0.5, measureVideoClip(named("/Fahrt \xfc.mp4"), 2.0, nullptr)));
    ASSERT_TRUE(projecttest::addPictureItem(list, named("/\xff\xfe.png"), 7, -1));
    frame.layoutTrackList();
    wxArrayString music;
    music.Add(named("/Lied \xe4.wav").GetFullPath());
    wxString messages;
    frame.getMusicManager()->addFiles(&frame, music, false, messages);
    ASSERT_TRUE(messages.empty()) << messages;
    const std::vector<std::string> files = {folder + "/caf\xe9.png", folder + "/Fahrt \xfc.mp4",
                                            folder + "/\xff\xfe.png", folder + "/Lied \xe4.wav"};
    ASSERT_EQ(showFileBytes(frame), files);

    const std::string projectBytes = folder + "/Reise \xe9.sedprj";
    const wxString project = peru::fromNativePathWx(projectBytes);
    ASSERT_TRUE(frame.saveProjectFile(wxFileName(project)));
    std::ifstream in(projectBytes, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(saved.empty()) << "saved under its own bytes";
    EXPECT_EQ(wxString::FromUTF8(saved.data(), saved.size()).utf8_string(), saved) << "valid UTF-8";
    EXPECT_EQ(saved.find("\xe9t\xe9"), std::string::npos) << "no raw byte in the text";

    restart();
    {
        main_window_test::DialogAnswers answers;
        ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(project), true));
        EXPECT_EQ(answers.seen, Seen{}) << "every file was found";
    }
    EXPECT_EQ(showFileBytes(*m_frame), files);
    m_frame->command(CSlideshowMovieEditorFrame::kSaveProjectId);
    EXPECT_EQ(roundTripRead(project), saved);

    m_frame->markModified();
    m_frame->autosaveTick();
    EXPECT_EQ(roundTripRead(m_autosave), saved);
    restart();
    {
        main_window_test::DialogAnswers answers({wxID_YES});
        EXPECT_TRUE(m_frame->openInitialProject(true, 0, wxString()));
        EXPECT_EQ(answers.seen, Seen{"box: Found an autosave file"});
    }
    EXPECT_EQ(showFileBytes(*m_frame), files);
}

namespace {

// The catalogue of the round-trip tests with three general transitions more, for as long as it lives; the one before
// comes back after it, also after a failure.
class RoundTripTransitions
{
public:
    RoundTripTransitions()
    {
        m_folder = wxFileName::CreateTempFileName("roundtriptransitions");
        wxRemoveFile(m_folder);
        project_file_test::writeCatalogue(m_folder, {"Dissolve", "Iris", "Checkerboard"});
        const P<CPluginManager> plugins = peru::adoptPtr(new CPluginManager(
            wxFileName::DirName(m_folder + "/animations"), wxFileName::DirName(m_folder + "/filter")));
        EXPECT_TRUE(plugins->loadAll());
        getMovieEditorApp()->setService(AppService::pluginManager, plugins);
    }
    ~RoundTripTransitions()
    {
        getMovieEditorApp()->setService(AppService::pluginManager, m_before);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
    }
    RoundTripTransitions(const RoundTripTransitions&) = delete;
    RoundTripTransitions& operator=(const RoundTripTransitions&) = delete;

    static P<CPluginItem> named(const char* name)
    {
        const P<CPluginManager> plugins = getMovieEditorApp()->getPluginManager();
        for (std::int32_t i = 0; i < plugins->getTransitionCount(); ++i)
            if (plugins->getTransition(i)->getName() == name)
                return plugins->getTransition(i);
        ADD_FAILURE() << "no transition " << name;
        return nullptr;
    }

private:
    const P<CPluginManager> m_before = getMovieEditorApp()->getPluginManager();
    wxString m_folder;
};

// The names of what matches the pattern's first group, in the order found.
std::vector<std::string> roundTripMatches(const std::string& text, const std::string& pattern)
{
    std::vector<std::string> found;
    const std::regex expression(pattern);
    for (auto match = std::sregex_iterator(text.begin(), text.end(), expression); match != std::sregex_iterator();
         ++match)
        found.push_back((*match)[1].str());
    return found;
}

// The slide-duration dialog as the user leaves it: a fixed transition of the name chosen from its list, or the
// random ones when the name is null; then OK.
void chooseSlideTransition(wxDialog& dialog, const char* fixed)
{
    auto* random = wxDynamicCast(dialog.FindWindow(XRCID("RandomTransitionCheckbox")), wxCheckBox);
    auto* list = wxDynamicCast(dialog.FindWindow(XRCID("TransitionListbox")), wxListBox);
    ASSERT_TRUE(random && list);
    random->SetValue(fixed == nullptr);
    if (fixed) {
        const int row = list->FindString(fixed, true);
        ASSERT_NE(row, wxNOT_FOUND) << fixed;
        list->SetSelection(row);
    }
    wxCommandEvent ok(wxEVT_BUTTON, XRCID("OKButton"));
    ok.SetEventObject(dialog.FindWindow(XRCID("OKButton")));
    dialog.ProcessWindowEvent(ok);
}

void pressInDialog(wxDialog& dialog, const char* button)
{
    wxCommandEvent press(wxEVT_BUTTON, XRCID(button));
    press.SetEventObject(dialog.FindWindow(XRCID(button)));
    dialog.ProcessWindowEvent(press);
}

} // namespace

// Whichever way the slideshow settings change, the show the window draws is the one the preview and the production
// describe and the project keeps: its transitions are those the settings give, and the project saved, opened in a
// fresh window and saved again keeps every byte.
TEST_F(ProjectRoundTripWindow, EverySettingsRouteSavesTheTransitionsTheWindowShows)
{
    const RoundTripTransitions installed;
    const std::vector<std::string> randomNames = {"Iris", "Checkerboard"};
    // Five pictures with random transitions, or with the fixed one of the name.
    const auto fivePictures = [&](RoundTripFrame& frame, const char* fixed) {
        CSlideDuration& settings = *frame.getSlideSettings();
        settings.setRandomTransitions({installed.named("Iris"), installed.named("Checkerboard")});
        settings.setTransition(fixed ? installed.named(fixed) : nullptr);
        settings.setPictureDuration(4);
        settings.setTransitionDuration(1);
        for (int i = 0; i < 5; ++i)
            projecttest::addPictureItem(*frame.getTrackList(), wxFileName(media("p" + std::to_string(i) + ".png")), 4, -1);
        frame.layoutTrackList();
    };
    const auto durationsDialog = [](RoundTripFrame& frame, const char* button, const char* fixed) {
        main_window_test::DialogStep user([fixed](wxDialog& dialog) { chooseSlideTransition(dialog, fixed); });
        wxCommandEvent press(wxEVT_BUTTON, XRCID(button));
        frame.ProcessWindowEvent(press);
        EXPECT_EQ(user.shown, 1);
    };
    struct Route
    {
        const char* name;
        // The transition the show had, null for random ones.
        const char* before;
        std::function<void()> take;
        // The transition the settings give afterwards, null for the random ones.
        const char* after;
        std::size_t transitions;
    };
    const Route routes[] = {
        {"Durations: a fixed transition", nullptr,
         [&] { durationsDialog(*m_frame, "ChangePictureDurationButton", "Dissolve"); }, "Dissolve", 4},
        {"Properties: a fixed transition", nullptr, [&] { durationsDialog(*m_frame, "PropertiesButton", "Dissolve"); },
         "Dissolve", 4},
        {"Durations: random transitions again", "Dissolve",
         [&] { durationsDialog(*m_frame, "ChangePictureDurationButton", nullptr); }, nullptr, 4},
        {"Durations: another fixed transition", "Dissolve",
         [&] { durationsDialog(*m_frame, "ChangePictureDurationButton", "Iris"); }, "Iris", 4},
        {"the music dialog's settings, its music cancelled", nullptr,
         [&] {
             main_window_test::DialogStep user([](wxDialog& dialog) {
                 if (dynamic_cast<CSlideshowSelectMusicDialog*>(&dialog)) {
                     pressInDialog(dialog, "AdjustToSlideshowButton");
                     pressInDialog(dialog, "CancelButton");
                 } else {
                     chooseSlideTransition(dialog, "Dissolve");
                 }
             });
             wxCommandEvent press(wxEVT_BUTTON, XRCID("MovieMusicButton"));
             m_frame->ProcessWindowEvent(press);
             EXPECT_EQ(user.shown, 2);
         },
         "Dissolve", 4},
        {"a new project after the settings", nullptr,
         [&] {
             durationsDialog(*m_frame, "ChangePictureDurationButton", "Dissolve");
             m_frame->newProject();
             for (int i = 0; i < 3; ++i)
                 projecttest::addPictureItem(*m_frame->getTrackList(), wxFileName(media("p" + std::to_string(i) + ".png")), 4, -1);
             m_frame->layoutTrackList();
         },
         "Dissolve", 2},
        {"a project whose transitions are not those of its settings, opened", nullptr,
         [&] {
             // As a show saved after the settings changed without a layout: the setting names Dissolve.
             const wxString file = m_folder + "/older.sedprj";
             ASSERT_TRUE(m_frame->saveProjectFile(wxFileName(file)));
             std::string text = roundTripRead(file);
             text = std::regex_replace(text, std::regex("<setting key=\"randomplugins\"[^>]*>(.|\\n)*?</setting>"),
                                       "<setting key=\"transition\" value=\"Dissolve\"/>");
             ASSERT_NE(text.find("\"Dissolve\""), std::string::npos);
             roundTripWrite(file, text);
             restart();
             main_window_test::DialogAnswers answers;
             ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(file), false));
             EXPECT_EQ(answers.seen, Seen{});
         },
         "Dissolve", 4},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        fivePictures(*restart(), route.before);
        route.take();
        CSlideshowTrackListBox& list = *m_frame->getTrackList();
        const auto expected = [&](const std::string& name) {
            return route.after ? name == route.after
                               : std::find(randomNames.begin(), randomNames.end(), name) != randomNames.end();
        };

        // The window.
        std::vector<std::string> shown;
        for (const CShowItem& item : list.getShow()->getItems(ShowTrack::main))
            if (item.kind == ShowItemKind::transition && item.transition)
                shown.push_back(item.transition->getName().utf8_string());
        EXPECT_EQ(shown.size(), route.transitions);
        EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), expected)) << testing::PrintToString(shown);
        EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");

        // The preview's and the production's description.
        wxString video, audio;
        m_frame->writeRenderDescriptions(video, audio);
        const std::vector<std::string> described =
            roundTripMatches(video.utf8_string(), "animations[\\\\/](Dissolve|Iris|Checkerboard|crossfade)[\\\\/]");
        EXPECT_EQ(described, shown);

        // The project, saved, opened and saved again.
        const wxString file = m_folder + "/route.sedprj";
        ASSERT_TRUE(m_frame->saveProjectFile(wxFileName(file)));
        const std::string saved = roundTripRead(file);
        EXPECT_EQ(roundTripMatches(saved, "<transition name=\"([^\"]*)\""), shown);
        EXPECT_EQ(roundTripMatches(saved, "<setting key=\"transition\" value=\"([^\"]*)\""),
                  route.after ? std::vector<std::string>{route.after} : std::vector<std::string>{});
        restart();
        {
            main_window_test::DialogAnswers answers;
            ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(file), false));
            m_frame->command(CSlideshowMovieEditorFrame::kSaveProjectId);
            EXPECT_EQ(answers.seen, Seen{});
        }
        EXPECT_EQ(roundTripRead(file), saved);
    }
}
