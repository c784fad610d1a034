// The music dialogs under the virtual X server, over real files probed by the engine and played through the
// null audio device.
#include "app/production/music/select_music_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/production/music/music_manager.h"
#include "app/production/status/kestrel_status_frame.h"
#include "app/project/model/slide_duration_defaults.h"
#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/core/util/random.h"
#include "framework/platform/help.h"
#include "framework/platform/toolkit/file_drop.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/preview/overlay_panel.h"
#include "tests/support/bytes_read.h"
#include "tests/support/clipboard_owner.h"
#include "tests/support/drag_from_afar.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_read.h"
#include "tests/support/held_share_guard.h"
#include "tests/support/held_share_heartbeat.h"
#include "tests/support/own_process.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

namespace {

namespace gen = kestrel::media::testgen;
using med::CSelectMusicDialog;

const wxString kMusicDialogOpenError =
    "Folowing files couldn't be opened. Either no codec is installed or the file is erroneous.\n\n";

// Guards against a hang; never a measure of speed.
constexpr auto kMusicDialogHang = std::chrono::seconds(60);

template <class Done> bool pumpMusicUntil(Done done)
{
    const auto limit = std::chrono::steady_clock::now() + kMusicDialogHang;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct MusicDialogFiles
{
    wxString folder;
    wxString tone39; // 3.9 s
    wxString long1;  // long enough to play through a test
    wxString long2;
    wxString dropped; // a folder: a tone, a clip without sound under an audio name, a picture
};

const MusicDialogFiles& musicDialogFiles()
{
    static const MusicDialogFiles files = [] {
        const std::string folder = gen::makeTempFolder("select_music_dialog");
        MusicDialogFiles f;
        f.folder = folder;
        f.tone39 = folder + "/tone.wav";
        f.long1 = folder + "/first.wav";
        f.long2 = folder + "/second.wav";
        f.dropped = folder + "/dropped";
        gen::writeWav(f.tone39.ToStdString(), {22050, 1, 440.0, 0.5, 3.9});
        gen::writeWav(f.long1.ToStdString(), {22050, 1, 330.0, 0.5, 20.0});
        gen::writeWav(f.long2.ToStdString(), {22050, 1, 550.0, 0.5, 20.0});
        wxFileName::Mkdir(f.dropped);
        gen::writeWav((f.dropped + "/song.wav").ToStdString(), {22050, 1, 440.0, 0.5, 2.2});
        gen::ClipSpec clip;
        clip.seconds = 1.0;
        clip.audio = false;
        gen::writeClip((f.dropped + "/mute.m4a").ToStdString(), clip);
        gen::writePicture((f.dropped + "/cover.png").ToStdString(), gen::PictureSpec{});
        return f;
    }();
    return files;
}

// The topics the help is asked to show.
std::vector<wxString> g_musicHelpTopics;

class CRecordingMusicHelp : public peru::CObject, public virtual peru::IHelp
{
public:
    void showTopic(const peru::String& topic) override { g_musicHelpTopics.push_back(wxString::FromUTF8(topic.str())); }
};

void createRecordingMusicHelp(peru::P<peru::IHelp>& out, const peru::IURI&)
{
    peru::createInto<CRecordingMusicHelp>(out);
}

// What the slide-duration opener was handed.
struct OpenerCall
{
    wxWindow* parent;
    double musicLength;
    std::int32_t pictureCount;
    med::CSlideDuration* settings;
    std::int32_t page;
};
std::vector<OpenerCall> g_openerCalls;

bool recordSlideDurationOpener(wxWindow* parent, double musicLength, std::int32_t pictureCount,
                               const peru::P<med::CSlideDuration>& settings, std::int32_t page)
{
    g_openerCalls.push_back({parent, musicLength, pictureCount, settings.get(), page});
    return true;
}

// Plays the user once the dialog's modal loop runs; message boxes are answered at once and their texts kept.
class CMusicDialogUser : public wxModalDialogHook
{
public:
    explicit CMusicDialogUser(std::function<void(CSelectMusicDialog&)> steps) : m_steps(std::move(steps))
    {
        Register();
    }
    ~CMusicDialogUser() override { Unregister(); }

    std::vector<wxString> messages;

    // Answers the file chooser, when given.
    std::function<int(wxFileDialog&)> chooser;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog); files && chooser)
            return chooser(*files);
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(box->GetMessage());
            return wxID_OK;
        }
        if (auto* music = dynamic_cast<CSelectMusicDialog*>(dialog))
            music->CallAfter([this, music] {
                music->Raise();
                m_steps(*music);
            });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(CSelectMusicDialog&)> m_steps;
};

void clickMusic(wxWindow& dialog, const char* name)
{
    wxWindow* button = dialog.FindWindow(XRCID(name));
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent click(wxEVT_BUTTON, XRCID(name));
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

// Enabled as the user sees it once the idle updates have run.
bool musicEnabled(CSelectMusicDialog& dialog, const char* name)
{
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    return dialog.FindWindow(XRCID(name))->IsEnabled();
}

void selectMusicRows(CSelectMusicDialog& dialog, const std::vector<long>& rows)
{
    wxListCtrl* list = dialog.getTrackList();
    for (long row = 0; row < list->GetItemCount(); ++row)
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    for (const long row : rows)
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

std::vector<wxString> musicTitles(CSelectMusicDialog& dialog)
{
    std::vector<wxString> titles;
    for (long row = 0; row < dialog.getTrackList()->GetItemCount(); ++row)
        titles.push_back(dialog.getTrackList()->GetItemText(row, 0));
    return titles;
}

std::vector<long> selectedMusicRows(CSelectMusicDialog& dialog)
{
    std::vector<long> rows;
    for (long row = 0; row < dialog.getTrackList()->GetItemCount(); ++row)
        if (dialog.getTrackList()->GetItemState(row, wxLIST_STATE_SELECTED))
            rows.push_back(row);
    return rows;
}

class SelectMusicDialog : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A program folder whose skins (the program's and the player's) are those drawn beside the test program.
        ASSERT_FALSE(testsupport::formProgramFolderWithBuiltSkin({"default", "wxpreview"}).empty());
        const peru::P<med::CMovieEditorApp>& app = med::getMovieEditorApp();
        if (!app->getKestrelHandler())
            app->createService(med::AppService::kestrelHandler);
        if (!app->getRandomNumberGenerator())
            app->createService(med::AppService::randomNumberGenerator);
        peru::win32::helpToolkit().createBookHelp = &createRecordingMusicHelp;
        app->updateHelpFile();
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
        med::registerSlideDurationOpener(&recordSlideDurationOpener);
    }

    void SetUp() override
    {
        m_parent = new wxFrame(nullptr, wxID_ANY, wxS("editor"), wxPoint(40, 40), wxSize(900, 700));
        m_parent->Show();
        peru::createInto<med::CMusicManager>(m_music);
        g_musicHelpTopics.clear();
        g_openerCalls.clear();
    }
    void TearDown() override
    {
        if (m_dialog)
            m_dialog->Destroy();
        m_parent->Destroy();
        pumpMusicUntil([] { return true; });
        wxTheApp->ProcessIdle();
    }

    void addKnown(const wxString& title, const wxString& path, double duration)
    {
        peru::P<med::CMusicItem> item;
        peru::createInto<med::CMusicItem>(item, title, path, duration);
        m_music->add(item);
    }
    // Four rows "a" to "d" that are never played.
    void addFourKnown()
    {
        for (const char* title : {"a", "b", "c", "d"})
            addKnown(title, wxString::Format("/music/%s.mp3", title), 10);
    }

    med::CSlideshowSelectMusicDialog* makeSlideshow()
    {
        auto* dialog = new med::CSlideshowSelectMusicDialog(m_parent);
        m_dialog = dialog;
        return dialog;
    }
    med::CMovieeditorSelectMusicDialog* makeMovie()
    {
        auto* dialog = new med::CMovieeditorSelectMusicDialog(m_parent);
        m_dialog = dialog;
        return dialog;
    }

    wxFrame* m_parent = nullptr;
    CSelectMusicDialog* m_dialog = nullptr;
    peru::P<med::CMusicManager> m_music;
};

// A probed tone shows its whole seconds and comes back with its exact length after OK.
TEST_F(SelectMusicDialog, AddedToneShowsWholeSecondsAndReturnsItsExactLengthOnOk)
{
    const MusicDialogFiles& files = musicDialogFiles();
    auto* dialog = makeSlideshow();
    wxString duration, title, path;
    long data = -1;
    bool dialogEnabled = false;
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        wxArrayString paths;
        paths.Add(files.tone39);
        d.addFiles(paths);
        wxListCtrl* list = d.getTrackList();
        if (list->GetItemCount() == 1) {
            title = list->GetItemText(0, 0);
            duration = list->GetItemText(0, 1);
            path = list->GetItemText(0, 2);
            data = static_cast<long>(list->GetItemData(0));
        }
        dialogEnabled = d.IsEnabled();
        clickMusic(d, "OKButton");
    });
    EXPECT_TRUE(dialog->run(*m_music, nullptr, 0, 3));
    EXPECT_TRUE(user.messages.empty());
    EXPECT_TRUE(dialogEnabled);
    EXPECT_EQ(title, "tone");
    EXPECT_EQ(duration, "00:03");
    EXPECT_EQ(path, files.tone39);
    EXPECT_EQ(data, 3);
    ASSERT_EQ(m_music->getCount(), 1);
    EXPECT_NEAR(m_music->getItem(0)->getDuration(), 3.9, 0.01) << "the music lasts as long as its file";
    EXPECT_EQ(m_music->getItem(0)->getFile().GetFullPath(), files.tone39);
    EXPECT_EQ(m_music->getItem(0)->getTitle(), "tone");
}

// Abort on "Analyzing files" stops a file the engine would read through (a recording of 2000 hours whose sizes were
// never written), and the adding ends there: the music measured before it goes in, nothing after it is read, and no
// file is named as one that cannot be opened.
TEST_F(SelectMusicDialog, AbortStopsALongReadAndEndsTheAdding)
{
    const MusicDialogFiles& files = musicDialogFiles();
    const wxString endless = files.folder + "/endless.wav";
    const gen::RecordingSpec recording = gen::unfinishedAdpcmRecording(2000 * 3600.0);
    gen::writeRecording(endless.ToStdString(), recording);
    auto* dialog = makeSlideshow();
    std::vector<wxString> titles;
    std::int64_t readWhileAdding = 0;
    bool aborted = false;
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        const std::int64_t readBefore = testsupport::bytesReadByThisProcess();
        // Pressed once the recording is being read: the tone before it is a few kilobytes.
        wxTimer user;
        user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (aborted || testsupport::bytesReadByThisProcess() - readBefore < (64 << 20))
                return;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* status = dynamic_cast<med::CKestrelStatusFrame*>(window)) {
                    clickMusic(*status, "AbortButton");
                    aborted = true;
                }
        });
        user.Start(20);
        wxArrayString paths;
        paths.Add(files.tone39);
        paths.Add(endless);
        paths.Add(files.long1);
        d.addFiles(paths);
        user.Stop();
        readWhileAdding = testsupport::bytesReadByThisProcess() - readBefore;
        titles = musicTitles(d);
        clickMusic(d, "OKButton");
    });
    EXPECT_TRUE(dialog->run(*m_music, nullptr, 0, 3));
    std::filesystem::remove(endless.ToStdString());
    EXPECT_TRUE(aborted);
    EXPECT_LT(readWhileAdding, std::int64_t(recording.fileBytes / 100)) << "the read stopped at Abort";
    EXPECT_EQ(titles, std::vector<wxString>{"tone"});
    EXPECT_TRUE(user.messages.empty());
    ASSERT_EQ(m_music->getCount(), 1);
    EXPECT_EQ(m_music->getItem(0)->getTitle(), "tone");
}

// Cancel leaves the list as it was.
TEST_F(SelectMusicDialog, CancelKeepsTheList)
{
    addFourKnown();
    auto* dialog = makeSlideshow();
    CMusicDialogUser user([](CSelectMusicDialog& d) {
        selectMusicRows(d, {0, 1});
        clickMusic(d, "RemoveMusicButton");
        clickMusic(d, "CancelButton");
    });
    EXPECT_FALSE(dialog->run(*m_music, nullptr, 0, 3));
    EXPECT_EQ(m_music->getCount(), 4);
}

// Which buttons a selection enables: Move-up never with the first row, Move-down never with the last.
TEST_F(SelectMusicDialog, ButtonStatesFollowTheSelection)
{
    addFourKnown();
    auto* dialog = makeSlideshow();
    struct Case
    {
        std::vector<long> rows;
        bool up, down, remove;
    } cases[] = {
        {{3}, true, false, true},    // as the dialog opens: the last row
        {{0, 2}, false, true, true}, // the first row among others
        {{1, 2}, true, true, true},  //
        {{1, 3}, true, false, true}, //
        {{}, false, false, false},   //
    };
    std::vector<std::vector<long>> initial;
    std::vector<std::vector<bool>> seen;
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        initial.push_back(selectedMusicRows(d));
        for (const Case& c : cases) {
            selectMusicRows(d, c.rows);
            seen.push_back({musicEnabled(d, "MoveUpMusicButton"), musicEnabled(d, "MoveDownMusicButton"),
                            musicEnabled(d, "RemoveMusicButton"), musicEnabled(d, "RandomButton"),
                            musicEnabled(d, "AddMusicButton"), musicEnabled(d, "AdjustToSlideshowButton")});
        }
        clickMusic(d, "CancelButton");
    });
    dialog->run(*m_music, nullptr, 0, 3);
    EXPECT_EQ(initial, (std::vector<std::vector<long>>{{3}}));
    ASSERT_EQ(seen.size(), std::size(cases));
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (std::vector<bool>{cases[i].up, cases[i].down, cases[i].remove, true, true, true}))
            << "case " << i;
}

// Moving takes the selected rows one place and leaves the other rows' selection alone.
TEST_F(SelectMusicDialog, MovesKeepTheOtherRowsSelection)
{
    addFourKnown();
    auto* dialog = makeSlideshow();
    std::vector<std::vector<wxString>> orders;
    std::vector<std::vector<long>> selections;
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        selectMusicRows(d, {1, 3});
        clickMusic(d, "MoveUpMusicButton");
        orders.push_back(musicTitles(d));
        selections.push_back(selectedMusicRows(d));
        selectMusicRows(d, {0, 2});
        clickMusic(d, "MoveDownMusicButton");
        orders.push_back(musicTitles(d));
        selections.push_back(selectedMusicRows(d));
        clickMusic(d, "OKButton");
    });
    dialog->run(*m_music, nullptr, 0, 3);
    EXPECT_EQ(orders, (std::vector<std::vector<wxString>>{{"b", "a", "d", "c"}, {"a", "b", "c", "d"}}));
    EXPECT_EQ(selections, (std::vector<std::vector<long>>{{0, 2}, {1, 3}}));
    ASSERT_EQ(m_music->getCount(), 4);
    EXPECT_EQ(m_music->getItem(0)->getTitle(), "a");
    EXPECT_EQ(m_music->getItem(3)->getFile().GetFullPath(), "/music/d.mp3");
}

// Removing another row lets the music play on; removing the playing row stops it.
TEST_F(SelectMusicDialog, RemovingThePlayingRowStopsThePlayer)
{
    const MusicDialogFiles& files = musicDialogFiles();
    addKnown("first", files.long1, 20);
    addKnown("second", files.long2, 20);
    auto* dialog = makeSlideshow();
    std::vector<bool> playing;
    std::vector<wxString> titles;
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, XRCID("TrackList"));
        activate.m_itemIndex = 0;
        activate.SetEventObject(d.getTrackList());
        d.getTrackList()->ProcessWindowEvent(activate);
        playing.push_back(d.getPreviewPanel()->isPlaying());
        titles.push_back(d.getPlayingTitle());

        selectMusicRows(d, {1});
        clickMusic(d, "RemoveMusicButton");
        playing.push_back(d.getPreviewPanel()->isPlaying());
        titles.push_back(d.getPlayingTitle());

        selectMusicRows(d, {0});
        clickMusic(d, "RemoveMusicButton");
        playing.push_back(d.getPreviewPanel()->isPlaying());
        titles.push_back(d.getPlayingTitle());
        clickMusic(d, "OKButton");
    });
    dialog->run(*m_music, nullptr, 0, 3);
    EXPECT_EQ(playing, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(titles, (std::vector<wxString>{"first", "first", ""}));
    EXPECT_EQ(m_music->getCount(), 0);
}

// The player's own play button on a stopped player starts the first selected row, and nothing without one.
TEST_F(SelectMusicDialog, StartRequestPlaysTheFirstSelectedRow)
{
    const MusicDialogFiles& files = musicDialogFiles();
    addKnown("first", files.long1, 20);
    addKnown("second", files.long2, 20);
    auto* dialog = makeSlideshow();
    std::vector<bool> answers, playing;
    wxString title;
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        selectMusicRows(d, {});
        answers.push_back(d.startRequested(d.getPreviewPanel()));
        playing.push_back(d.getPreviewPanel()->isPlaying());
        selectMusicRows(d, {1});
        d.getPreviewPanel()->play();
        playing.push_back(d.getPreviewPanel()->isPlaying());
        title = d.getPlayingTitle();
        clickMusic(d, "CancelButton");
    });
    dialog->run(*m_music, nullptr, 0, 3);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(playing, (std::vector<bool>{false, true}));
    EXPECT_EQ(title, "second");
    EXPECT_FALSE(dialog->getPreviewPanel()->isPlaying()) << "closing the dialog stops the player";
}

// One row cannot be shuffled; two rows always swap, and the first row is selected afterwards.
TEST_F(SelectMusicDialog, ShuffleNeedsTwoRowsAndSwapsTwo)
{
    addKnown("a", "/music/a.mp3", 10);
    auto* dialog = makeSlideshow();
    std::vector<bool> enabled;
    std::vector<std::vector<wxString>> orders;
    std::vector<std::vector<long>> selections;
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        enabled.push_back(musicEnabled(d, "RandomButton"));
        d.getTrackList()->InsertItem(1, "b");
        d.getTrackList()->SetItem(1, 2, "/music/b.mp3");
        enabled.push_back(musicEnabled(d, "RandomButton"));
        for (int round = 0; round < 3; ++round) {
            clickMusic(d, "RandomButton");
            orders.push_back(musicTitles(d));
            selections.push_back(selectedMusicRows(d));
        }
        clickMusic(d, "CancelButton");
    });
    dialog->run(*m_music, nullptr, 0, 3);
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(orders, (std::vector<std::vector<wxString>>{{"b", "a"}, {"a", "b"}, {"b", "a"}}));
    EXPECT_EQ(selections, (std::vector<std::vector<long>>(3, {0})));
}

// The movie editor's dialog: its own text, no fit button, and an unticked check box takes all music away.
TEST_F(SelectMusicDialog, MovieEditorCheckBoxOffEmptiesTheList)
{
    addFourKnown();
    auto* dialog = makeMovie();
    bool ticked = false, addEnabled = true, listEnabled = true, fitShown = true;
    wxString text;
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        auto* check = XRCCTRL(d, "EnableMusicCheckBox", wxCheckBox);
        ticked = check->GetValue();
        check->SetValue(false);
        addEnabled = musicEnabled(d, "AddMusicButton");
        listEnabled = musicEnabled(d, "TrackList");
        fitShown = d.FindWindow(XRCID("AdjustToSlideshowPanel"))->IsShown();
        text = XRCCTRL(d, "SecondTextLabel", wxStaticText)->GetLabel();
        clickMusic(d, "OKButton");
    });
    EXPECT_TRUE(dialog->editMusic(*m_music));
    EXPECT_TRUE(ticked) << "a list with music opens ticked";
    EXPECT_FALSE(addEnabled);
    EXPECT_FALSE(listEnabled);
    EXPECT_FALSE(fitShown);
    EXPECT_EQ(text, "Please add the background music files for your movie.");
    EXPECT_EQ(m_music->getCount(), 0);
}

// A dropped folder adds the collector's audio files that have sound; the silent one is named.
TEST_F(SelectMusicDialog, DroppedFolderAddsOnlyAudioWithSound)
{
    const MusicDialogFiles& files = musicDialogFiles();
    auto* dialog = makeSlideshow();
    std::vector<wxString> titles;
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        // The event owns its list of names.
        auto* dropped = new wxString[1]{files.dropped};
        wxDropFilesEvent drop(wxEVT_DROP_FILES, 1, dropped);
        drop.SetEventObject(&d);
        d.ProcessWindowEvent(drop);
        titles = musicTitles(d);
        clickMusic(d, "OKButton");
    });
    dialog->run(*m_music, nullptr, 0, 3);
    EXPECT_EQ(titles, std::vector<wxString>{"song"});
    EXPECT_EQ(user.messages, std::vector<wxString>{kMusicDialogOpenError + "mute.m4a\n"});
    ASSERT_EQ(m_music->getCount(), 1);
    EXPECT_NEAR(m_music->getItem(0)->getDuration(), 2.2, 0.01);
}

// A folder dragged from another program (a file manager) adds its music as a drop does; names beyond what a drop takes
// are refused with a word, before the dragging program has handed all of them over.
TEST_F(SelectMusicDialog, FilesDraggedFromAnotherProgramAreTakenNoFurtherThanADropTakes)
{
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    const MusicDialogFiles& files = musicDialogFiles();
    const std::string list = std::string(files.folder.utf8_str()) + "/dragged-names";
    std::ofstream(list) << "file://" << files.dropped.utf8_string() << "\r\n";
    constexpr std::size_t kTooLong = peru::win32::kMaxDroppedFileListBytes + 1000000;
    auto* dialog = makeSlideshow();
    std::vector<wxString> titles;
    std::string folderDrop;
    std::string hugeDrop;
    long long sent = 0;
    std::vector<wxString> messagesAfterFolder;
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        // Dragged to where the dialog stays: a window manager frames and places it a moment after it is shown.
        EXPECT_TRUE(testsupport::settledOnScreen(d));
        const wxRect area = d.GetScreenRect();
        const wxPoint at = area.GetPosition() + area.GetSize() / 2;
        folderDrop = testsupport::dragFromAfar([&] { return owner.dragFile(at.x, at.y, "text/uri-list", list); });
        pumpMusicUntil([&] { return !musicTitles(d).empty(); });
        titles = musicTitles(d);
        messagesAfterFolder = user.messages;
        const long long before = owner.sentBytes();
        hugeDrop = testsupport::dragFromAfar([&] { return owner.dragHuge(at.x, at.y, "text/uri-list", kTooLong); });
        pumpMusicUntil([&] { return user.messages.size() > messagesAfterFolder.size(); });
        sent = owner.sentBytes() - before;
        clickMusic(d, "OKButton");
    });
    dialog->run(*m_music, nullptr, 0, 3);
    EXPECT_EQ(folderDrop, "dropped");
    EXPECT_EQ(hugeDrop, "dropped");
    EXPECT_EQ(titles, std::vector<wxString>{"song"});
    EXPECT_EQ(messagesAfterFolder, std::vector<wxString>{kMusicDialogOpenError + "mute.m4a\n"});
    ASSERT_EQ(user.messages.size(), 2u);
    EXPECT_NE(user.messages[1].Find("too many"), wxNOT_FOUND) << user.messages[1];
    EXPECT_LT(sent, static_cast<long long>(kTooLong)) << "the dragging program was asked for all of its names";
    EXPECT_EQ(m_music->getCount(), 1);
    std::remove(list.c_str());
}

// F1 opens each variant's own help topic.
TEST_F(SelectMusicDialog, F1ShowsTheVariantsHelpTopic)
{
    for (const bool movie : {true, false}) {
        CSelectMusicDialog* dialog = movie ? static_cast<CSelectMusicDialog*>(makeMovie()) : makeSlideshow();
        bool arrived = false;
        CMusicDialogUser user([&](CSelectMusicDialog& d) {
            // Without a window manager the keyboard follows the pointer.
            // The movie editor's list is disabled while its music is off, so the OK button takes the focus.
            wxWindow* ok = d.FindWindow(XRCID("OKButton"));
            pumpMusicUntil([&] { return ok->IsShownOnScreen(); });
            wxUIActionSimulator().MouseMove(ok->ClientToScreen(wxPoint(4, 4)));
            ok->SetFocus();
            pumpMusicUntil([&] { return ok->HasFocus(); });
            wxUIActionSimulator().Char(WXK_F1);
            arrived = pumpMusicUntil([&] { return g_musicHelpTopics.size() == (movie ? 1u : 2u); });
            clickMusic(d, "CancelButton");
        });
        dialog->editMusic(*m_music);
        EXPECT_TRUE(arrived);
        dialog->Destroy();
        m_dialog = nullptr;
    }
    EXPECT_EQ(g_musicHelpTopics,
              (std::vector<wxString>{"med_CMovieeditorSelectMusicDialog", "med_CSlideshowSelectMusicDialog"}));
}

// Fitting to the show hands the whole seconds of the rows, the picture count and page 2 to the opener.
TEST_F(SelectMusicDialog, FitToSlideshowHandsWholeSecondsToTheOpener)
{
    addKnown("a", "/music/a.mp3", 3.9);
    addKnown("b", "/music/b.mp3", 2.5);
    auto* dialog = makeSlideshow();
    const peru::P<med::CSlideDuration> settings = med::createSlideDurationOfApp();
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        clickMusic(d, "AdjustToSlideshowButton");
        clickMusic(d, "CancelButton");
    });
    dialog->run(*m_music, settings, 6.4, 12);
    ASSERT_EQ(g_openerCalls.size(), 1u);
    EXPECT_EQ(g_openerCalls[0].parent, dialog);
    EXPECT_EQ(g_openerCalls[0].musicLength, 5.0);
    EXPECT_EQ(g_openerCalls[0].pictureCount, 12);
    EXPECT_EQ(g_openerCalls[0].settings, settings.get());
    EXPECT_EQ(g_openerCalls[0].page, 2);
}

// A music file whose every read never returns, as a hung network share's: on a file system that holds reads where
// the machine allows one, else behind the engine link's hold before the engine reads.
class SelectMusicHeldRead : public SelectMusicDialog, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        SelectMusicDialog::SetUp();
        const MusicDialogFiles& files = musicDialogFiles();
        std::ifstream in(files.tone39.ToStdString(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        if (GetParam()) {
            std::string reason;
            m_system = testsupport::CHeldFileSystem::mount(files.folder.ToStdString(), reason);
            if (!m_system)
                GTEST_SKIP() << reason;
            m_system->addFile("held.wav", bytes, true);
            m_path = wxString::FromUTF8(m_system->pathOf("held.wav"));
        } else {
            m_path = files.folder + "/held.wav";
            std::ofstream(m_path.ToStdString(), std::ios::binary) << bytes;
            engine()->setProbeHold([this](const std::string& path) {
                if (path == m_path.ToStdString())
                    m_held.hold();
            });
        }
    }
    void TearDown() override
    {
        engine()->setProbeHold({});
        engine()->setProbeTimeLimit(std::chrono::milliseconds(30000));
        letGo();
        EXPECT_TRUE(pumpMusicUntil([] { return peru::readingThreadsUnderWay() == 0; }))
            << "the reads ended once they were let go";
        m_system.reset();
        SelectMusicDialog::TearDown();
    }

    static peru::P<med::CKestrelHandler> engine() { return med::getMovieEditorApp()->getKestrelHandler(); }
    int heldReads() const { return m_system ? m_system->waitingReads() : m_held.waiting(); }
    void letGo()
    {
        if (m_system)
            m_system->release();
        m_held.release();
    }

    std::unique_ptr<testsupport::CHeldFileSystem> m_system;
    testsupport::CHeldRead m_held;
    wxString m_path;
};

// Music > Add with a file whose read never returns: Abort on "Analyzing files" ends the adding at once with the music
// measured before it, naming nothing, and the dialog goes on; past the probe's time limit the adding goes on without
// that file, which the box names, and measures the files after it.
TEST_P(SelectMusicHeldRead, AReadThatNeverReturnsEndsAtAbortAndAtTheTimeLimit)
{
    const MusicDialogFiles& files = musicDialogFiles();
    auto* dialog = makeSlideshow();
    std::vector<wxString> titles[2];
    int heldAfter[2] = {-1, -1};
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        for (const int i : {0, 1}) {
            const bool byAbort = i == 0;
            engine()->setProbeTimeLimit(byAbort ? std::chrono::milliseconds(30000) : std::chrono::milliseconds(300));
            // Abort once the read is held; should the adding still wait long after, the read is let go, so that it
            // fails here rather than hangs.
            wxTimer press, guard;
            press.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                if (heldReads() < 1)
                    return;
                press.Stop();
                guard.StartOnce(20000);
                for (wxWindow* window : wxTopLevelWindows)
                    if (auto* status = dynamic_cast<med::CKestrelStatusFrame*>(window))
                        clickMusic(*status, "AbortButton");
            });
            guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { letGo(); });
            if (byAbort)
                press.Start(20);
            wxArrayString paths;
            paths.Add(files.tone39);
            paths.Add(m_path);
            paths.Add(files.long1);
            d.addFiles(paths);
            heldAfter[i] = heldReads();
            titles[i] = musicTitles(d);
            d.getTrackList()->DeleteAllItems();
        }
        clickMusic(d, "CancelButton");
    });
    dialog->run(*m_music, nullptr, 0, 3);
    EXPECT_EQ(titles[0], std::vector<wxString>{"tone"}) << "Abort";
    EXPECT_EQ(heldAfter[0], 1) << "Abort did not wait for the read";
    EXPECT_EQ(titles[1], (std::vector<wxString>{"tone", "first"})) << "time limit";
    EXPECT_EQ(heldAfter[1], 2) << "the time limit did not wait for the read";
    EXPECT_EQ(user.messages, std::vector<wxString>{kMusicDialogOpenError + "held.wav\n"})
        << "the file past its time limit is named, the one Abort stopped is not";
}

INSTANTIATE_TEST_SUITE_P(HeldReads, SelectMusicHeldRead, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnAFileSystemThatHoldsReads" : "BehindTheProbesHold";
                         });

// Music on a share whose look-ups hang (a stat of the name never returns while it is held), beside music that answers,
// with a window manager as a user's desktop has one.
class SelectMusicHeldShare : public SelectMusicDialog
{
protected:
    void SetUp() override
    {
        // In a process of its own: what the toolkit learnt of the window manager here outlasts the case, and a later
        // case without one would wait for it to give its window the keyboard.
        m_elsewhere = testsupport::ranInAProcessOfItsOwn();
        if (m_elsewhere)
            return;
        ASSERT_EQ(m_manager.start(), "");
        SelectMusicDialog::SetUp();
        const MusicDialogFiles& files = musicDialogFiles();
        std::string reason;
        m_system = testsupport::CHeldFileSystem::mount(files.folder.ToStdString(), reason);
        if (!m_system)
            GTEST_SKIP() << reason;
        std::ifstream in(files.tone39.ToStdString(), std::ios::binary);
        m_system->addFile("held.wav", std::string(std::istreambuf_iterator<char>(in), {}), false);
        m_held = wxString::FromUTF8(m_system->pathOf("held.wav"));
    }
    void TearDown() override
    {
        if (m_elsewhere)
            return;
        med::getMovieEditorApp()->getKestrelHandler()->setProbeTimeLimit(std::chrono::milliseconds(30000));
        if (m_system)
            m_system->release();
        EXPECT_TRUE(pumpMusicUntil([] { return peru::readingThreadsUnderWay() == 0; }))
            << "the look-ups ended once they were let go";
        m_system.reset();
        SelectMusicDialog::TearDown();
    }

    // The dialog's heartbeat while a look-up of the share is held, with the progress it shows.
    struct Heartbeat : testsupport::CHeldShareHeartbeat<med::CKestrelStatusFrame>
    {
        explicit Heartbeat(const testsupport::CHeldFileSystem& share)
            : CHeldShareHeartbeat(share, [] {
                  for (wxWindow* window : wxTopLevelWindows)
                      if (auto* status = dynamic_cast<med::CKestrelStatusFrame*>(window);
                          status && !wxPendingDelete.Member(window) && status->IsShown())
                          return status;
                  return static_cast<med::CKestrelStatusFrame*>(nullptr);
              })
        {}
    };

    static void dropOn(CSelectMusicDialog& dialog, const std::vector<wxString>& names)
    {
        // The event owns its list of names.
        auto* dropped = new wxString[names.size()];
        std::copy(names.begin(), names.end(), dropped);
        wxDropFilesEvent drop(wxEVT_DROP_FILES, static_cast<int>(names.size()), dropped);
        drop.SetEventObject(&dialog);
        dialog.ProcessWindowEvent(drop);
    }

    bool m_elsewhere = false;
    testsupport::CWindowManager m_manager;
    std::unique_ptr<testsupport::CHeldFileSystem> m_system;
    wxString m_held;
};

// Chosen with Add and dropped on the dialog: the dialog goes on answering while the share holds the look-up, shows
// the progress with its Abort, leaves the name out once the look-up has had the probe's time, names it in a box, and
// adds the music that answered.
TEST_F(SelectMusicHeldShare, AFileWhoseLookUpHangsIsLeftOutAndNamedWhileTheDialogAnswers)
{
    if (m_elsewhere)
        return;
    const MusicDialogFiles& files = musicDialogFiles();
    // Long enough for the progress to come up.
    med::getMovieEditorApp()->getKestrelHandler()->setProbeTimeLimit(std::chrono::milliseconds(1500));
    const testsupport::CHeldShareGuard guard(*m_system, std::chrono::seconds(10));
    const struct
    {
        const char* name;
        std::function<void(CSelectMusicDialog&, CMusicDialogUser&)> add;
        std::vector<wxString> added;
    } ways[] = {
        // The chooser has the file before the share stops answering: what it asks of the share then is its own.
        {"chosen with Add",
         [&](CSelectMusicDialog& d, CMusicDialogUser& user) {
             user.chooser = [&](wxFileDialog& chooser) {
                 chooser.SetPath(m_held);
                 wxArrayString chosen;
                 pumpMusicUntil([&] {
                     chooser.GetPaths(chosen);
                     return !chosen.empty();
                 });
                 m_system->holdLookupsOf("held.wav");
                 return wxID_OK;
             };
             clickMusic(d, "AddMusicButton");
         },
         {}},
        {"dropped",
         [&](CSelectMusicDialog& d, CMusicDialogUser&) {
             dropOn(d, {files.tone39, m_held});
         },
         {"tone"}},
    };
    auto* dialog = makeSlideshow();
    struct Seen
    {
        int whileHeld = 0;
        bool progressWithAbort = false;
        std::vector<wxString> titles;
        std::vector<wxString> messages;
        bool enabled = false;
    };
    std::vector<Seen> seen;
    CMusicDialogUser user([&](CSelectMusicDialog& d) {
        for (const auto& way : ways) {
            const Heartbeat heartbeat(*m_system);
            const std::size_t before = user.messages.size();
            way.add(d, user);
            Seen now;
            now.whileHeld = heartbeat.whileHeld;
            now.progressWithAbort = heartbeat.progressWithAbort;
            now.titles = musicTitles(d);
            now.messages.assign(user.messages.begin() + static_cast<std::ptrdiff_t>(before), user.messages.end());
            now.enabled = d.IsEnabled();
            seen.push_back(now);
            d.getTrackList()->DeleteAllItems();
        }
        clickMusic(d, "CancelButton");
    });
    dialog->run(*m_music, nullptr, 0, 3);
    EXPECT_FALSE(guard.released()) << "the dialog's thread waited for the share";
    ASSERT_EQ(seen.size(), std::size(ways));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(ways[i].name);
        EXPECT_GT(seen[i].whileHeld, 5) << "the dialog answered while the share held the look-up";
        EXPECT_TRUE(seen[i].progressWithAbort);
        EXPECT_EQ(seen[i].titles, ways[i].added);
        ASSERT_EQ(seen[i].messages.size(), 1u);
        EXPECT_NE(seen[i].messages[0].Find("did not answer in time"), wxNOT_FOUND) << seen[i].messages[0];
        EXPECT_NE(seen[i].messages[0].Find(m_held), wxNOT_FOUND) << seen[i].messages[0];
        EXPECT_TRUE(seen[i].enabled);
    }
}

// Abort on the progress ends a gathering the share holds at once and the dialog goes on; the window manager's close
// of the dialog ends it and the dialog with it. Nothing is added, and no box comes.
TEST_F(SelectMusicHeldShare, AbortAndTheWindowManagersCloseEndAGatheringHeldByTheShare)
{
    if (m_elsewhere)
        return;
    const MusicDialogFiles& files = musicDialogFiles();
    m_system->holdLookupsOf("held.wav");
    const testsupport::CHeldShareGuard guard(*m_system, std::chrono::seconds(10));
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "the window manager's close" : "Abort");
        auto* dialog = makeSlideshow();
        bool acted = false;
        std::vector<wxString> titles;
        bool goesOn = false;
        CMusicDialogUser user([&](CSelectMusicDialog& d) {
            Heartbeat heartbeat(*m_system);
            heartbeat.onProgress = [&](med::CKestrelStatusFrame& status) {
                acted = byClose ? testsupport::closeFromWindowManager(d) : (clickMusic(status, "AbortButton"), true);
            };
            dropOn(d, {files.tone39, m_held});
            titles = musicTitles(d);
            goesOn = d.IsModal();
            if (goesOn)
                clickMusic(d, "OKButton");
        });
        const bool ok = dialog->run(*m_music, nullptr, 0, 3);
        EXPECT_TRUE(acted);
        EXPECT_EQ(ok, !byClose);
        EXPECT_EQ(goesOn, !byClose);
        EXPECT_TRUE(titles.empty());
        EXPECT_TRUE(user.messages.empty());
        EXPECT_EQ(m_music->getCount(), 0);
        dialog->Destroy();
        m_dialog = nullptr;
    }
    EXPECT_FALSE(guard.released()) << "the dialog's thread waited for the share";
}

} // namespace
