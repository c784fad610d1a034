/*
 * Drives a real slideshow editor window through its commands and dialogs, then checks what they
 * leave in the window, the track list, the slide settings and the show behind the rows. The
 * fixture opens a fresh window for a test, which lays out pictures and transitions and sends wx
 * events to that window. A modal dialog would block a command, so a helper that acts for the user
 * is in place before the command is sent. Application settings and services outlive a window, so a
 * test that replaces one puts it back. A parameterised fixture also runs the credits wizard over a
 * share that holds its reads, to show that events go on while a picture is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/catalogues/skin_manager.h"
#include "app/production/credits_wizard.h"
#include "app/production/credits_wizard_fading_page.h"
#include "app/production/credits_wizard_pages.h"
#include "app/production/credits_wizard_scrolling_page.h"
#include "app/production/kenburns_dialog.h"
#include "app/production/music/music_manager.h"
#include "app/production/new_project_wizard.h"
#include "app/project/clip_editor/video_editor_panel_editor.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/slide_duration.h"
#include "framework/core/thread/reading_threads.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/screen_controls.h"
#include "graphics/document/skin_manager.h"
#include "graphics/editor/editor_commands.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_share_guard.h"
#include "tests/support/own_process.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

using namespace med;
using peru::P;

namespace {

// The window as the program builds it, kept from ending the test program's main loop.
class SlideshowFrameUnderTest : public CSlideshowEditorFrame
{
public:
    // Paused before the first item is added, so that the resolver does not work on made-up paths
    // such as /pictures/a.jpg while a test looks at the rows.
    SlideshowFrameUnderTest() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }

    // Added as a project just saved holds it: the commands under test alone mark the project.
    P<CTrackListBoxPictureItem> addPicture(const char* name = "a.jpg")
    {
        // The path need not exist; tests that look at pixels write a real picture file and add it
        // themselves.
        P<CTrackListBoxPictureItem> picture =
            projecttest::addPictureItem(*getTrackList(), wxFileName(wxString("/pictures/") + name), 5, -1);
        // Laying out gives the rows their times, and it is repeated after each added picture. With
        // 5 and 1, two pictures stand at 0-5 and 6-11 with a transition item at 5-6 between them,
        // even though no transition is passed here.
        projecttest::layOut(*getTrackList(), nullptr, 5, 1);
        // Adding and laying out are only preparation. With the mark cleared, a later isModified()
        // speaks for the command under test alone.
        clearModified();
        return picture;
    }
    void modify() { markModified(); }
    void unmodify() { clearModified(); }
    void exitMainLoop() override {}
    // The items the window's commands hand to the edit operation.
    void editContextItem(CDynamicRowListBoxRowItem* item) override { edited.push_back(item); }
    // Plain pointers in the order of the calls, compared by address. The list owns nothing, so a
    // test holds the items itself. The override only records, so no editor opens and no dialog has
    // to be answered.
    std::vector<CDynamicRowListBoxRowItem*> edited;
};

// The program is prepared once for the suite, while the window is made and closed around each test
// body. A test can therefore count on empty rows and an unmarked project, but not on application
// settings that an earlier test failed to put back.
class SlideshowEditorFrame : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(main_window_test::prepareProgram()); }
    static void TearDownTestSuite() { main_window_test::releaseProgram(); }

    void SetUp() override { m_frame = main_window_test::openWindow<SlideshowFrameUnderTest>(); }
    void TearDown() override { main_window_test::closeWindow(m_frame); }

    // XRCID turns a resource name into the numeric id that FindWindow searches for among the
    // window's descendants. The result is null when there is no such control, so callers assert on
    // it before using it.
    wxWindow* named(const char* name) { return m_frame->FindWindow(XRCID(name)); }

    SlideshowFrameUnderTest* m_frame = nullptr;
};

TEST_F(SlideshowEditorFrame, ConstructionFitsTheWindowToPictureSlideshows)
{
    for (const char* hidden : {"SplitvideoButton", "CutAreasButton"}) {
        ASSERT_NE(named(hidden), nullptr) << hidden;
        EXPECT_FALSE(named(hidden)->IsShown()) << hidden;
    }
    EXPECT_EQ(m_frame->getZoomIndex(), 4);
    EXPECT_NEAR(m_frame->getTrackList()->getTimeScale(), 17.4667, 1e-4);
    EXPECT_EQ(m_frame->getTrackList()->getEmptyText(), "Please add pictures");
    auto* encode = wxDynamicCast(named("MovieEditorFooterPanel_EncodeButton"), wxButton);
    ASSERT_NE(encode, nullptr);
    EXPECT_EQ(encode->GetLabel(), "&Produce slideshow");
    ASSERT_NE(named("med.MovieEditorFooterPanel"), nullptr);
    EXPECT_EQ(named("med.MovieEditorFooterPanel")->GetBackgroundColour(), getSkinManager()->getColour(17));
    EXPECT_NE(dynamic_cast<CSlideshowVideoEditorPanelEditor*>(m_frame->getClipEditor()), nullptr);
    ASSERT_NE(m_frame->getProduceMenuItem(), nullptr);
    EXPECT_EQ(m_frame->getProduceMenuItem()->GetItemLabelText(), "Produce slideshow");

    // Both flags start as the opposite of what is expected, so a call that left them untouched
    // would fail the checks. The limits below start at 0 for the same reason.
    bool videos = true, pictures = false;
    m_frame->getAcceptedMediaKinds(videos, pictures);
    EXPECT_FALSE(videos);
    EXPECT_TRUE(pictures);
    double minimum = 0, maximum = 0;
    m_frame->getResizeLimits(m_frame->getTrackList(), 2, 0, minimum, maximum);
    EXPECT_DOUBLE_EQ(minimum, 1.0);
    EXPECT_DOUBLE_EQ(maximum, -1.0);
}

TEST_F(SlideshowEditorFrame, TitleShowsChangesAndTheProjectFileOnceItExists)
{
    const wxString base = wxS("Tarvolen Lumetta 2013 - SlideshowEditor project");
    m_frame->updateTitle();
    EXPECT_EQ(m_frame->GetTitle(), base);
    m_frame->modify();
    m_frame->updateTitle();
    EXPECT_EQ(m_frame->GetTitle(), base + "*");

    // CreateTempFileName creates a file under the name it returns, but the added extension makes
    // this a different path with no file behind it yet. The first title check depends on that.
    const wxString path = wxFileName::CreateTempFileName("slideshowtitle") + ".sedprj";
    m_frame->setProjectFile(wxFileName(path));
    m_frame->updateTitle();
    EXPECT_EQ(m_frame->GetTitle(), base + "*") << "a file not yet written is not named";
    // The temporary wxFFile is closed at the end of this statement, so the file exists on disk
    // before the title is built again.
    wxFFile(path, "w").Write("x");
    m_frame->updateTitle();
    // The path stands in brackets between the base title and the star, so the star stays last
    // whether or not a file is named.
    EXPECT_EQ(m_frame->GetTitle(), base + " (" + path + ")*");
    wxRemoveFile(path);
}

TEST_F(SlideshowEditorFrame, ArrowKeysTurnTheShownPictureAndOtherKeysNothing)
{
    const P<CTrackListBoxPictureItem> picture = m_frame->addPicture();
    // The arrow keys act on what the clip editor shows, not on the track list's selection, so the
    // picture has to be handed to the editor first.
    m_frame->getClipEditor()->setItems({P<CTrackListBoxCommonItem>(picture.get())});
    m_frame->handleArrowKey(WXK_UP);
    m_frame->handleArrowKey('A');
    EXPECT_DOUBLE_EQ(picture->getRotation(), 0.0);
    // Key 314 adds a quarter turn and key 316 takes one away: 0 becomes pi/2, and two steps back
    // give pi/2 - 2 * pi/2 = -pi/2. The negative angle is kept as it is and not wrapped round to
    // 3pi/2.
    m_frame->handleArrowKey(314);
    EXPECT_NEAR(picture->getRotation(), M_PI / 2, 1e-12);
    m_frame->handleArrowKey(316);
    m_frame->handleArrowKey(316);
    EXPECT_NEAR(picture->getRotation(), -M_PI / 2, 1e-12);
}

TEST_F(SlideshowEditorFrame, SelectTimeGivesPicturesWithoutMotionOneOfTheSettingsType)
{
    const P<CTrackListBoxPictureItem> first = m_frame->addPicture("a.jpg");
    const P<CTrackListBoxPictureItem> second = m_frame->addPicture("b.jpg");
    const P<CKenBurnsParams> own = CKenBurnsParams::create(2);
    // The motion is written to the show item and not to the row, because the rows take their state
    // from the show.
    ASSERT_TRUE(projecttest::editShowItemOf(*m_frame->getTrackList(), second.get(),
                                            [&own](CShowItem& item) { item.kenBurns = own; }));
    // The settings' type is 1 while the second picture's own motion has type 2, so a replaced
    // motion could not pass for the old one.
    m_frame->getSlideSettings()->setKenBurnsEffectType(1);

    // Staying 0.1 inside the picture's start, and inside the other picture's end below, keeps the
    // chosen time clear of the transition between them.
    m_frame->selectTime(first->getStart() + 0.1, true);
    ASSERT_TRUE(first->getKenBurns());
    EXPECT_EQ(first->getKenBurns()->getType(), 1);
    const CShow& show = *m_frame->getTrackList()->getShow();
    // The show item is found through the row's show id. The pointers are compared, so row and show
    // must share one motion object; two equal copies would not do.
    EXPECT_EQ(show.getItem(ShowTrack::main, show.findItem(ShowTrack::main, first->getShowId())).kenBurns.get(),
              first->getKenBurns().get())
        << "the motion is given in the show";
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    m_frame->selectTime(second->getEnd() - 0.1, true);
    EXPECT_EQ(second->getKenBurns().get(), own.get()) << "a picture's own motion stays";
    // The width is 512 in both cases and the height follows from the aspect ratio: 512 / (16/9) =
    // 288 and 512 / (4/3) = 384.
    EXPECT_EQ(CSlideshowEditorFrame::kenBurnsReferenceSize(16.0 / 9.0), wxSize(512, 288));
    EXPECT_EQ(CSlideshowEditorFrame::kenBurnsReferenceSize(4.0 / 3.0), wxSize(512, 384));
}

TEST_F(SlideshowEditorFrame, FinishingWithTheDefaultTitleAsksForOneAndKeepsItOnOk)
{
    const P<CSlideDuration>& settings = m_frame->getSlideSettings();
    settings->setTitleIsDefault(false);
    {
        // No dialog is expected here. If one did open, this step would cancel it, so the test
        // would fail on the count and the result instead of waiting for a user.
        main_window_test::DialogStep user([](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); });
        EXPECT_TRUE(m_frame->confirmFinish());
        EXPECT_EQ(user.shown, 0);
    }
    settings->setTitleIsDefault(true);
    settings->setTitle(wxS("My slideshow"));
    {
        // The title still counts as the default one, so the question appears. Cancelling must both
        // stop the finish and leave the title alone.
        main_window_test::DialogStep user([](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); });
        EXPECT_FALSE(m_frame->confirmFinish());
        EXPECT_EQ(settings->getTitle(), "My slideshow");
    }
    {
        // The dialog has to offer the current title for editing. The new text is set before OK is
        // sent, because the title is taken over when the dialog is accepted.
        main_window_test::DialogStep user([](wxDialog& dialog) {
            auto* edit = wxDynamicCast(dialog.FindWindow(XRCID("TitleEdit")), wxTextCtrl);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->GetValue(), "My slideshow");
            edit->SetValue(wxS("Summer 2013"));
            wxCommandEvent ok(wxEVT_BUTTON, XRCID("OkButton"));
            dialog.ProcessWindowEvent(ok);
        });
        EXPECT_TRUE(m_frame->confirmFinish());
        EXPECT_EQ(settings->getTitle(), "Summer 2013");
    }
}

TEST_F(SlideshowEditorFrame, TransitionMenuWithoutATransitionItemChangesNothing)
{
    const P<CTrackListBoxPictureItem> picture = m_frame->addPicture();
    // A single picture has no neighbour and therefore no transition item. The marker lies half a
    // second into the picture, so the menu entry finds nothing to set and the project must stay
    // unmarked.
    m_frame->getTrackList()->setMarker(CTrackListBox::kEditMarker, picture->getStart() + 0.5);
    wxCommandEvent entry(wxEVT_MENU, 6365);
    m_frame->ProcessWindowEvent(entry);
    EXPECT_FALSE(m_frame->isModified());
}

} // namespace

namespace {

// Sends the click a user would make, addressed by the button's resource name. The event goes to
// the dialog directly, so the button need not be visible or enabled, and the event object is set
// for handlers that ask which control sent it.
void slideshowFramePress(wxDialog& dialog, const char* button)
{
    wxCommandEvent press(wxEVT_BUTTON, XRCID(button));
    press.SetEventObject(dialog.FindWindow(XRCID(button)));
    dialog.ProcessWindowEvent(press);
}

TEST_F(SlideshowEditorFrame, KenBurnsEditKeepsAPicturesOwnMotionAndStoresItAsCustom)
{
    const wxString path = wxFileName::CreateTempFileName("slideshowkb") + ".png";
    // A real PNG is written, since the dialog is opened for this picture. The solver of a failed
    // write is the assertion: nothing after it makes sense without the file.
    ASSERT_TRUE(wxImage(64, 48).SaveFile(path, wxBITMAP_TYPE_PNG));
    const P<CTrackListBoxPictureItem> picture =
        projecttest::addPictureItem(*m_frame->getTrackList(), wxFileName(path), 5, -1);
    projecttest::layOut(*m_frame->getTrackList(), nullptr, 5, 1);
    const P<CKenBurnsParams> own = CKenBurnsParams::create(2);
    // Hand-set values in the order x, y, z. They are checked again inside the dialog, which shows
    // that it opened with the picture's own rectangles and not with newly generated ones.
    own->setStart(0.1, 0.2, 0.3);
    own->setEnd(0.25, 0.25, 0.4);
    ASSERT_TRUE(projecttest::editShowItemOf(*m_frame->getTrackList(), picture.get(),
                                            [&own](CShowItem& item) { item.kenBurns = own; }));
    // The Ken Burns command takes the picture at the clip editor's position, so the position is
    // moved inside the picture before the command is sent.
    m_frame->getClipEditor()->setPosition(picture->getStart() + 0.5);
    // The edits above are preparation, so the mark is cleared here. From now on a mark can only
    // come from the dialog.
    m_frame->unmodify();

    {
        main_window_test::DialogStep user([](wxDialog& dialog) { slideshowFramePress(dialog, "CancelButton"); });
        // The same id 6216 is sent as a button event here and as a menu event below, so both ways
        // into the command are covered.
        wxCommandEvent edit(wxEVT_BUTTON, 6216);
        m_frame->ProcessWindowEvent(edit);
        EXPECT_EQ(user.shown, 1);
    }
    EXPECT_EQ(picture->getKenBurns()->getType(), 2) << "a cancelled edit changes nothing";
    EXPECT_FALSE(m_frame->isModified());
    {
        // Accepts the dialog without moving a rectangle. The values are compared to within 0.01
        // because they have been turned into rectangles on the dialog and back.
        main_window_test::DialogStep user([](wxDialog& dialog) {
            auto* kenBurns = dynamic_cast<CKenBurnsDialog*>(&dialog);
            ASSERT_NE(kenBurns, nullptr);
            const CKenBurnsValues start = kenBurns->getRectangleValues(kenBurns->getStartRectangle());
            const CKenBurnsValues end = kenBurns->getRectangleValues(kenBurns->getEndRectangle());
            EXPECT_NEAR(start.x, 0.1, 0.01);
            EXPECT_NEAR(start.y, 0.2, 0.01);
            EXPECT_NEAR(start.z, 0.3, 0.01);
            EXPECT_NEAR(end.x, 0.25, 0.01);
            EXPECT_NEAR(end.y, 0.25, 0.01);
            EXPECT_NEAR(end.z, 0.4, 0.01);
            slideshowFramePress(dialog, "OkButton");
        });
        wxCommandEvent edit(wxEVT_MENU, 6216);
        m_frame->ProcessWindowEvent(edit);
    }
    ASSERT_TRUE(picture->getKenBurns());
    // Accepting turns type 2 into type 4 even though nothing was moved, while the rectangles stay
    // where they were. Type 4 is the one that a later change of the settings' type leaves alone.
    EXPECT_EQ(picture->getKenBurns()->getType(), 4);
    EXPECT_NEAR(picture->getKenBurns()->getStartX(), 0.1, 0.01);
    EXPECT_NEAR(picture->getKenBurns()->getEndZ(), 0.4, 0.01);
    EXPECT_TRUE(m_frame->isModified());
    wxRemoveFile(path);
}

TEST_F(SlideshowEditorFrame, DurationDialogsOnOkMarkTheProjectAndEmptyMusicEndsAutomaticLength)
{
    m_frame->addPicture("a.jpg");
    m_frame->addPicture("b.jpg");
    const P<CSlideDuration>& settings = m_frame->getSlideSettings();
    // No music has been added in this test, so an automatic length has nothing to fit the pictures
    // to. The properties command has to notice that and switch it off.
    settings->setAutoLengthEnabled(true);
    {
        main_window_test::DialogStep user([](wxDialog& dialog) { slideshowFramePress(dialog, "OKButton"); });
        wxCommandEvent change(wxEVT_BUTTON, XRCID("ChangePictureDurationButton"));
        m_frame->ProcessWindowEvent(change);
        EXPECT_EQ(user.shown, 1);
    }
    EXPECT_TRUE(m_frame->isModified());
    // Switched on again so that the final check depends on the properties dialog alone, whatever
    // the first dialog left behind.
    settings->setAutoLengthEnabled(true);
    {
        main_window_test::DialogStep user([](wxDialog& dialog) { slideshowFramePress(dialog, "OKButton"); });
        wxCommandEvent properties(wxEVT_BUTTON, XRCID("PropertiesButton"));
        m_frame->ProcessWindowEvent(properties);
        EXPECT_EQ(user.shown, 1);
    }
    EXPECT_FALSE(settings->getAutoLengthEnabled());
}

} // namespace

namespace {

TEST_F(SlideshowEditorFrame, NewProjectAsksAboutUnsavedChangesBeforeTheWizard)
{
    m_frame->modify();
    {
        // Only one answer is given because only one dialog may come: cancelling the question has
        // to end the command before the wizard opens.
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        wxCommandEvent command(wxEVT_MENU, CSlideshowMovieEditorFrame::kNewProjectId);
        m_frame->ProcessWindowEvent(command);
        EXPECT_EQ(answers.seen, std::vector<std::string>({"box: Tarvolen Lumetta 2013"}));
    }
    EXPECT_TRUE(m_frame->isModified()) << "cancelling the question keeps the project";
    {
        // The answers are used in turn: No to saving, then Cancel in the wizard. The recorded
        // names prove the order of the two dialogs.
        main_window_test::DialogAnswers answers({wxID_NO, wxID_CANCEL});
        wxCommandEvent command(wxEVT_MENU, CSlideshowMovieEditorFrame::kNewProjectId);
        m_frame->ProcessWindowEvent(command);
        EXPECT_EQ(answers.seen, std::vector<std::string>({"box: Tarvolen Lumetta 2013", "wizard"}));
    }
    // The new project ends with the "Add files" question; No leaves the empty, unchanged project.
    m_frame->modify();
    {
        // newProject() is called directly, not through the menu command. It neither asks about the
        // changes nor opens the wizard, so "Add files" is the only question although the project
        // was marked just before.
        main_window_test::DialogAnswers answers({wxID_NO});
        m_frame->newProject();
        EXPECT_EQ(answers.seen, std::vector<std::string>({"box: Add files"}));
    }
    EXPECT_FALSE(m_frame->isModified());
    EXPECT_TRUE(m_frame->GetTitle().EndsWith("SlideshowEditor project"));
}

// Picks 4:3 on the wizard's page and finishes it; answers "Add files" with No.
class SlideshowFrameNewAs43 : public wxModalDialogHook
{
public:
    // The hook is active for the object's scope only, so it must be created before the command is
    // sent and must not outlive the block that uses it.
    SlideshowFrameNewAs43() { Register(); }
    ~SlideshowFrameNewAs43() override { Unregister(); }
    std::vector<std::string> seen;

protected:
    // Any result other than wxID_NONE makes ShowModal return that value at once without showing
    // the dialog. The wizard is already built by then, so its controls can be set here and are
    // read after the supposed OK.
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<CNewProjectWizardSlideshow*>(dialog)) {
            seen.push_back("wizard");
            // If the radio button were not found, nothing would be picked and the aspect ratio
            // check in the test would fail, because the value would stay at 1.
            if (auto* normal = wxDynamicCast(dialog->FindWindow(XRCID("NormalAspectRadio")), wxRadioButton))
                normal->SetValue(true);
            return wxID_OK;
        }
        seen.push_back(dynamic_cast<wxMessageDialog*>(dialog) ? "question" : "other");
        return wxID_NO;
    }
    void Exit(wxDialog*) override {}
};

TEST_F(SlideshowEditorFrame, NewProjectTakesTheWizardsAspectRatioAndRestartsTheAutosave)
{
    // Both values belong to the application and not to the window, so they are remembered here and
    // written back at the end for the tests that follow.
    const P<CMovieEditorApp>& app = getMovieEditorApp();
    const std::int32_t aspect = app->getAspectRatio();
    const std::int32_t interval = app->getAutosaveInterval();
    // Starts from 1 so that the 2 expected afterwards can only come from the wizard's page.
    app->setAspectRatio(1);
    app->setAutosaveInterval(5);
    // Stopped beforehand, so a timer found running after the command must have been started by it.
    // The window is unmodified, which is why the wizard is the first dialog seen and no question
    // about changes comes before it.
    m_frame->stopAutosaveTimer();
    {
        SlideshowFrameNewAs43 user;
        wxCommandEvent command(wxEVT_MENU, CSlideshowMovieEditorFrame::kNewProjectId);
        m_frame->ProcessWindowEvent(command);
        EXPECT_EQ(user.seen, std::vector<std::string>({"wizard", "question"}));
    }
    EXPECT_EQ(app->getAspectRatio(), 2) << "4:3 chosen on the wizard's page";
    EXPECT_TRUE(m_frame->isAutosaveTimerRunning());
    m_frame->stopAutosaveTimer();
    app->setAspectRatio(aspect);
    app->setAutosaveInterval(interval);
}

} // namespace

namespace {

TEST_F(SlideshowEditorFrame, TransitionPopupListsTheFirstHundredAndEntriesSetTheItemAtTheEditMarker)
{
    // 120 is more than the popup lists one by one, so the cut at one hundred entries can be seen.
    const P<CPluginManager> plugins = main_window_test::installedTransitions(120, "t%03d");
    ASSERT_EQ(plugins->getTransitionCount(), 120);
    const P<CPluginManager> before = getMovieEditorApp()->getPluginManager();
    getMovieEditorApp()->setService(AppService::pluginManager, plugins);

    // The menu is never attached to a window, so the caller owns it and must delete it. The
    // entries below are references into it and are valid only while it lives.
    std::unique_ptr<wxMenu> popup(m_frame->buildTransitionPopup());
    const wxMenuItemList& entries = popup->GetMenuItems();
    // 100 transitions, one separator and the "Extended..." entry make 102.
    ASSERT_EQ(entries.size(), 102u);
    EXPECT_EQ(entries[0]->GetId(), 6365);
    EXPECT_EQ(entries[0]->GetItemLabelText(), "t000");
    // Ids run on from 6365 with the index of the transition: entry 99 has 6365 + 99 = 6464, which
    // leaves 6465 for "Extended...". More listed entries would run into that id.
    EXPECT_EQ(entries[99]->GetId(), 6464);
    EXPECT_EQ(entries[99]->GetItemLabelText(), "t099");
    EXPECT_TRUE(entries[100]->IsSeparator());
    EXPECT_EQ(entries[101]->GetId(), 6465);
    EXPECT_EQ(entries[101]->GetItemLabelText(), "Extended...");

    m_frame->addPicture("a.jpg");
    m_frame->addPicture("b.jpg");
    CSlideshowTrackListBox* list = m_frame->getTrackList();
    projecttest::layOut(*list, plugins->getTransition(0), 5, 1);
    P<CTrackListBoxVideoTransitionItem> item;
    // Walks the main row up to its first transition item. The cast gives null for a picture, which
    // leaves item empty and lets the loop go on.
    for (int i = 0; i < list->getMainRow().getItemCount() && !item; ++i)
        item = P<CTrackListBoxVideoTransitionItem>(
            dynamic_cast<CTrackListBoxVideoTransitionItem*>(list->getMainRow().getItem(i).get()));
    ASSERT_TRUE(item) << list->getMainRow().getItemCount();
    // The middle of the item is clearly inside it: with the item at 5-6 the marker goes to 5.5.
    // The assertion below makes sure that the lookup finds this item there before the command
    // relies on it.
    const double between = (item->getStart() + item->getEnd()) / 2;
    ASSERT_EQ(list->findTransitionAt(between).get(), item.get());
    list->setMarker(CTrackListBox::kEditMarker, between);
    // Id 6372 is 7 past the first entry, so the command has to pick the transition with index 7.
    wxCommandEvent choose(wxEVT_MENU, 6365 + 7);
    m_frame->ProcessWindowEvent(choose);
    EXPECT_EQ(item->getTransition().get(), plugins->getTransition(7).get());
    EXPECT_TRUE(item->isManual());

    // The service is shared by the whole program, so the earlier plugin manager goes back before
    // the next test runs.
    getMovieEditorApp()->setService(AppService::pluginManager, before);
}

} // namespace

namespace {

// A real picture file, so that the clip editor and the picture composer have something to show.
class SlideshowFramePictureFile
{
public:
    explicit SlideshowFramePictureFile(const char* name)
        : path(wxFileName::CreateTempFileName(wxString("slideshow") + name) + ".png")
    {
        // One solid colour, so that a test can recognise the picture by a single pixel wherever it
        // is drawn and whatever size it is scaled to.
        wxImage image(64, 48);
        image.SetRGB(wxRect(0, 0, 64, 48), 200, 30, 30);
        image.SaveFile(path, wxBITMAP_TYPE_PNG);
    }
    // The file goes with the object, so the object has to live until the window no longer needs to
    // read the picture.
    ~SlideshowFramePictureFile() { wxRemoveFile(path); }
    const wxString path;
};

// Finds a transition item by its place among the transitions, skipping the pictures between them.
// nth is counted down at each transition only: for nth = 1 the first one lowers it to 0 and the
// second is returned. With too few transitions the result is empty.
P<CTrackListBoxVideoTransitionItem> slideshowFrameTransitionAt(CSlideshowTrackListBox& list, int nth)
{
    for (int i = 0; i < list.getMainRow().getItemCount(); ++i)
        if (auto* item = dynamic_cast<CTrackListBoxVideoTransitionItem*>(list.getMainRow().getItem(i).get()))
            if (nth-- == 0)
                return P<CTrackListBoxVideoTransitionItem>(item);
    return {};
}

// Asks for the transition whose index is the number already collected, until the answer is empty.
// The row is walked again for each item, which is no matter for the two or three items of a test.
std::vector<P<CTrackListBoxVideoTransitionItem>> slideshowFrameTransitionItems(CSlideshowTrackListBox& list)
{
    std::vector<P<CTrackListBoxVideoTransitionItem>> items;
    for (P<CTrackListBoxVideoTransitionItem> item; (item = slideshowFrameTransitionAt(list, int(items.size())));)
        items.push_back(item);
    return items;
}

// Sends a command by its id alone, without an event object. That is enough for handlers bound by
// id on the frame; slideshowFramePress is the counterpart for dialogs and names the button as
// sender.
void slideshowFrameSend(wxWindow* frame, wxEventType type, int id)
{
    wxCommandEvent command(type, id);
    frame->ProcessWindowEvent(command);
}

TEST_F(SlideshowEditorFrame, TheClipEditorsToolsStandOnTheToolBar)
{
    wxToolBar* tools = m_frame->getToolBar();
    ASSERT_NE(tools, nullptr);
    ASSERT_GT(tools->GetToolsCount(), 0u);
    // The first tool is checked by its position, so a tool placed in front of undo would fail
    // here. The others may stand anywhere.
    EXPECT_EQ(tools->GetToolByPos(0)->GetId(), graphics::components::kCmdUndo);
    EXPECT_NE(tools->FindById(graphics::components::kCmdDelete), nullptr);
    EXPECT_NE(tools->FindById(graphics::components::kCmdRotateLeft), nullptr);
}

TEST_F(SlideshowEditorFrame, SelectTimeShowsThePictureControlsOnlyOverASinglePicture)
{
    // Declared first in the body, so the files outlast everything else in it, including the bitmap
    // and the controls.
    SlideshowFramePictureFile a("a"), b("b");
    CSlideshowTrackListBox* list = m_frame->getTrackList();
    projecttest::addPictureItem(*list, wxFileName(a.path), 5, -1);
    projecttest::addPictureItem(*list, wxFileName(b.path), 5, -1);
    projecttest::layOut(*list, nullptr, 5, 1);
    auto* editor = dynamic_cast<CSlideshowVideoEditorPanelEditor*>(m_frame->getClipEditor());
    ASSERT_NE(editor, nullptr);
    // The editor is given a picture to lie under its controls before the first selectTime, since
    // no rendering runs in this test.
    const wxBitmap shown(wxImage(64, 36, true));
    editor->setBackgroundBitmap(&shown);
    const P<graphics::components::CGraphicScreenControls> controls = editor->getScreenControls();
    ASSERT_TRUE(controls);
    // Looks a control up by its command id. The lambda returns a value and so cannot use ASSERT; a
    // missing control is reported by ADD_FAILURE and then counts as hidden.
    const auto visible = [&](int id) {
        for (int i = 0; i < controls->GetCount(); ++i)
            if (controls->GetControl(i)->GetCommandId() == id)
                return controls->GetControl(i)->IsVisible();
        ADD_FAILURE() << "no control " << id;
        return false;
    };

    const struct
    {
        // The pictures lie at 0-5 and 6-11, so 2.5 and 8.0 are each over one picture, 5.5 is in
        // the transition and 40.0 is past the end. The last case returns to 0.5 to show that
        // hidden controls come back.
        double time;
        bool controlsShown;
    } cases[] = {{2.5, true}, {5.5, false}, {8.0, true}, {40.0, false}, {0.5, true}};
    for (const auto& c : cases) {
        m_frame->selectTime(c.time, true);
        EXPECT_EQ(visible(6216), c.controlsShown) << c.time;
        EXPECT_EQ(visible(6212), c.controlsShown) << c.time;
        EXPECT_EQ(visible(6213), c.controlsShown) << c.time;
    }
}

TEST_F(SlideshowEditorFrame, KenBurnsOnAVideoClipOpensNothing)
{
    CDynamicRowListBoxRowImpl& row = m_frame->getTrackList()->getMainRow();
    // A clip from 0 to 5 is put straight into the main row, and the position 1.0 below lies inside
    // it. The command therefore does find an item, but one that is not a picture.
    const P<CTrackListBoxVideoClipItem> clip =
        peru::adoptPtr(new CTrackListBoxVideoClipItem(nullptr, &row, wxFileName("/videos/a.mp4"), 0, 5));
    row.addItem(clip.get());
    m_frame->getClipEditor()->setPosition(1.0);
    // Would cancel a dialog that opened against expectation, so the test would end with a wrong
    // count instead of hanging.
    main_window_test::DialogStep user([](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); });
    slideshowFrameSend(m_frame, wxEVT_BUTTON, 6216);
    EXPECT_EQ(user.shown, 0);
    EXPECT_FALSE(m_frame->isModified());
}

TEST_F(SlideshowEditorFrame, MusicDialogRemovingAllMusicEndsAutomaticLength)
{
    m_frame->addPicture("a.jpg");
    m_frame->addPicture("b.jpg");
    m_frame->getMusicManager()->add(peru::adoptPtr(new CMusicItem(wxS("Song"), wxS("/music/song.mp3"), 30.0)));
    const P<CSlideDuration>& settings = m_frame->getSlideSettings();
    settings->setAutoLengthEnabled(true);
    m_frame->unmodify();
    // Builds the user's part for either way of leaving the dialog. The returned function keeps
    // only the pointer to the button's name, which is a string literal and so outlives it.
    const auto removeAllThen = [](const char* button) {
        return [button](wxDialog& dialog) {
            auto* tracks = wxDynamicCast(dialog.FindWindow(XRCID("TrackList")), wxListCtrl);
            ASSERT_NE(tracks, nullptr);
            ASSERT_EQ(tracks->GetItemCount(), 1);
            // The button works on the selected rows, so each row is selected first. A list control
            // takes the state and the mask separately; with the mask limited to the selection,
            // other states such as focus stay as they are.
            for (long row = 0; row < tracks->GetItemCount(); ++row)
                tracks->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            slideshowFramePress(dialog, "RemoveMusicButton");
            EXPECT_EQ(tracks->GetItemCount(), 0);
            slideshowFramePress(dialog, button);
        };
    };
    {
        // The list in the dialog is already empty when Cancel is pressed. The checks after this
        // block show that the removal is taken over by the music manager on OK and not before.
        main_window_test::DialogStep user(removeAllThen("CancelButton"));
        slideshowFrameSend(m_frame, wxEVT_BUTTON, XRCID("MovieMusicButton"));
        EXPECT_EQ(user.shown, 1);
    }
    EXPECT_DOUBLE_EQ(m_frame->getMusicManager()->getTotalDuration(), 30.0) << "a cancelled dialog keeps the music";
    EXPECT_TRUE(settings->getAutoLengthEnabled());
    // The mark was cleared after the set-up, so this proves that a cancelled dialog does not touch
    // the project.
    EXPECT_FALSE(m_frame->isModified());
    {
        main_window_test::DialogStep user(removeAllThen("OKButton"));
        slideshowFrameSend(m_frame, wxEVT_BUTTON, XRCID("MovieMusicButton"));
    }
    EXPECT_DOUBLE_EQ(m_frame->getMusicManager()->getTotalDuration(), 0.0);
    EXPECT_FALSE(settings->getAutoLengthEnabled());
    EXPECT_TRUE(m_frame->isModified());
}

TEST_F(SlideshowEditorFrame, OnlyThePropertiesCommandEndsAutomaticLengthForEmptyMusic)
{
    m_frame->addPicture("a.jpg");
    m_frame->addPicture("b.jpg");
    const P<CSlideDuration>& settings = m_frame->getSlideSettings();
    const struct
    {
        // The first two rows show that music keeps the automatic length with either button. The
        // third has the same button as the second but no music, so only the empty music can
        // account for the different result.
        const char* button;
        double music;
        bool automaticAfter;
    } cases[] = {{"ChangePictureDurationButton", 30.0, true},
                 {"PropertiesButton", 30.0, true},
                 {"PropertiesButton", 0.0, false}};
    for (const auto& c : cases) {
        // Cleared in each round, as the music of the round before would otherwise add to the total
        // and the last case would not be empty.
        m_frame->getMusicManager()->clear();
        if (c.music > 0)
            m_frame->getMusicManager()->add(peru::adoptPtr(new CMusicItem(wxS("Song"), wxS("/m/s.mp3"), c.music)));
        settings->setAutoLengthEnabled(true);
        // Made anew for each case, so that its count of dialogs starts from zero.
        main_window_test::DialogStep user([](wxDialog& dialog) { slideshowFramePress(dialog, "OKButton"); });
        slideshowFrameSend(m_frame, wxEVT_BUTTON, XRCID(c.button));
        EXPECT_EQ(user.shown, 1) << c.button;
        EXPECT_EQ(settings->getAutoLengthEnabled(), c.automaticAfter) << c.button;
    }
}

TEST_F(SlideshowEditorFrame, AChangedKenBurnsTypeDropsEveryMotionButTheCustomOnes)
{
    const P<CTrackListBoxPictureItem> generated = m_frame->addPicture("a.jpg");
    const P<CTrackListBoxPictureItem> custom = m_frame->addPicture("b.jpg");
    const P<CSlideDuration>& settings = m_frame->getSlideSettings();
    const struct
    {
        // The settings start each round at type 1. Choosing 1 is no change and keeps the generated
        // motion; choosing 2 is a change and drops it. The motion of type 4 has to survive both.
        int chosenType;
        bool generatedKept;
    } cases[] = {{1, true}, {2, false}};
    for (const auto& c : cases) {
        settings->setKenBurnsEffectType(1);
        // New motion objects are made in every round, because the round before may have dropped or
        // replaced them.
        const P<CKenBurnsParams> before = CKenBurnsParams::create(1);
        const P<CKenBurnsParams> own = CKenBurnsParams::create(4);
        ASSERT_TRUE(projecttest::editShowItemOf(*m_frame->getTrackList(), generated.get(),
                                                [&before](CShowItem& item) { item.kenBurns = before; }));
        ASSERT_TRUE(projecttest::editShowItemOf(*m_frame->getTrackList(), custom.get(),
                                                [&own](CShowItem& item) { item.kenBurns = own; }));
        main_window_test::DialogStep user([&c](wxDialog& dialog) {
            auto* type = wxDynamicCast(dialog.FindWindow(XRCID("KenBurnsComboBox")), wxComboBox);
            ASSERT_NE(type, nullptr);
            // The index in the box equals the type number here, which the assertion after the
            // command confirms. SetSelection sends no event, so the dialog has to read the box
            // when OK is pressed.
            type->SetSelection(c.chosenType);
            slideshowFramePress(dialog, "OKButton");
        });
        slideshowFrameSend(m_frame, wxEVT_BUTTON, XRCID("ChangePictureDurationButton"));
        ASSERT_EQ(settings->getKenBurnsEffectType(), c.chosenType);
        // Compared by address: a new motion of the same type given to the picture afterwards must
        // not count as the old one having been kept.
        EXPECT_EQ(generated->getKenBurns().get() == before.get(), c.generatedKept) << c.chosenType;
        EXPECT_EQ(custom->getKenBurns().get(), own.get()) << c.chosenType;
    }
}

// 120 installed transitions for as long as it lives; the program's own are back after it, also after a failure.
class SlideshowFrameTransitions
{
public:
    // Members are initialised in the order of their declaration before this body runs, so the
    // earlier manager has already been saved in m_before when the service is replaced.
    SlideshowFrameTransitions() { getMovieEditorApp()->setService(AppService::pluginManager, plugins); }
    ~SlideshowFrameTransitions() { getMovieEditorApp()->setService(AppService::pluginManager, m_before); }
    // Copying is ruled out because two objects would each put a manager back, and the later one
    // could undo what a newer object had installed.
    SlideshowFrameTransitions(const SlideshowFrameTransitions&) = delete;
    SlideshowFrameTransitions& operator=(const SlideshowFrameTransitions&) = delete;

    const P<CPluginManager> plugins = main_window_test::installedTransitions(120, "t%03d");

private:
    // Has to be read before the constructor body replaces the service. Reading it later would save
    // the test's own manager and the program's would be lost.
    const P<CPluginManager> m_before = getMovieEditorApp()->getPluginManager();
};

TEST_F(SlideshowEditorFrame, GivingUpTheFixedTransitionRemovesItsTransitionItems)
{
    // A local of the test, so the program's own transitions are back before TearDown closes the
    // window.
    const SlideshowFrameTransitions installed;
    const P<CPluginManager>& plugins = installed.plugins;
    const P<CPluginItem> fixed = plugins->getTransition(0);
    const P<CPluginItem> random = plugins->getTransition(1);
    const P<CSlideDuration>& settings = m_frame->getSlideSettings();
    CSlideshowTrackListBox* list = m_frame->getTrackList();
    m_frame->addPicture("a.jpg");
    m_frame->addPicture("b.jpg");
    m_frame->addPicture("c.jpg");

    for (const char* button : {"ChangePictureDurationButton", "PropertiesButton"}) {
        SCOPED_TRACE(button);
        // Set again for each button, because the dialog of the round before leaves the settings
        // without a fixed transition.
        settings->setTransition(fixed);
        settings->setRandomTransitions({random});
        projecttest::layOut(*list, fixed, 5, 1);
        const std::vector<P<CTrackListBoxVideoTransitionItem>> old = slideshowFrameTransitionItems(*list);
        // Three pictures have two gaps, hence two transition items, both with the fixed transition
        // before the dialog opens.
        ASSERT_EQ(old.size(), 2u);
        ASSERT_EQ(old[0]->getTransition().get(), fixed.get());

        main_window_test::DialogStep user([](wxDialog& dialog) {
            auto* randomBox = wxDynamicCast(dialog.FindWindow(XRCID("RandomTransitionCheckbox")), wxCheckBox);
            ASSERT_NE(randomBox, nullptr);
            // Ticking the box gives up the fixed transition. Only one random transition is allowed
            // above, so the outcome of the random choice is known in advance.
            randomBox->SetValue(true);
            slideshowFramePress(dialog, "OKButton");
        });
        slideshowFrameSend(m_frame, wxEVT_BUTTON, XRCID(button));
        ASSERT_FALSE(settings->getTransition());
        const std::vector<P<CTrackListBoxVideoTransitionItem>> now = slideshowFrameTransitionItems(*list);
        ASSERT_EQ(now.size(), 2u) << "new transitions join the pictures";
        for (const P<CTrackListBoxVideoTransitionItem>& item : now) {
            // Changing the transition inside the old items would not be enough: the old ones must
            // be gone from the row and others must stand in their place.
            EXPECT_TRUE(std::find(old.begin(), old.end(), item) == old.end());
            ASSERT_TRUE(item->getTransition());
            EXPECT_EQ(item->getTransition()->getName(), random->getName());
        }
    }
}

// The duration dialogs edit the show: it hears that its settings changed, the transitions of the fixed transition
// given up and the motions of the Ken Burns type given up leave it by edits of its own (a motion the rows alone were
// given too), and the rows follow it at the new durations.
TEST_F(SlideshowEditorFrame, TheDurationDialogsEditTheShowAndTheRowsFollowIt)
{
    const SlideshowFrameTransitions installed;
    const P<CPluginManager>& plugins = installed.plugins;
    const P<CPluginItem> fixed = plugins->getTransition(0);
    const P<CPluginItem> random = plugins->getTransition(1);
    const P<CSlideDuration>& settings = m_frame->getSlideSettings();
    CSlideshowTrackListBox* list = m_frame->getTrackList();
    // A reference to the list's own show, so each look below sees its state at that moment and not
    // a copy from before the dialog.
    const CShow& show = *list->getShow();
    const P<CTrackListBoxPictureItem> generated = m_frame->addPicture("a.jpg");
    const P<CTrackListBoxPictureItem> custom = m_frame->addPicture("b.jpg");
    const P<CTrackListBoxPictureItem> shown = m_frame->addPicture("c.jpg");

    for (const char* button : {"ChangePictureDurationButton", "PropertiesButton"}) {
        SCOPED_TRACE(button);
        // Every setting that the dialog changes is put back here, so the second button starts from
        // the same state as the first.
        settings->setTransition(fixed);
        settings->setRandomTransitions({random});
        settings->setKenBurnsEffectType(1);
        settings->setAutoLengthEnabled(false);
        settings->setPictureDuration(5);
        projecttest::layOut(*list, fixed, 5, 1);
        // Three pictures stand for three cases: a motion of the settings' type written to the
        // show, a custom one of type 4, and one handed out by the track list as a default.
        const P<CKenBurnsParams> own = CKenBurnsParams::create(4);
        const P<CKenBurnsParams> given = CKenBurnsParams::create(1);
        ASSERT_TRUE(
            projecttest::editShowItemOf(*list, generated.get(), [&given](CShowItem& item) { item.kenBurns = given; }));
        ASSERT_TRUE(projecttest::editShowItemOf(*list, custom.get(), [&own](CShowItem& item) { item.kenBurns = own; }));
        // As the window gives a picture without a motion the settings' one when it is shown.
        ASSERT_TRUE(list->giveDefaultMotion(shown.get(), CKenBurnsParams::create(1)));
        // Ids are collected, not items or indices, because items leave the show and the later ones
        // move up when transitions are removed.
        std::vector<std::uint64_t> oldTransitions;
        for (const CShowItem& item : show.getItems(ShowTrack::main))
            if (item.kind == ShowItemKind::transition)
                oldTransitions.push_back(item.id);
        ASSERT_EQ(oldTransitions.size(), 2u);

        // The counters begin here, after the preparation, so its edits are not counted. The last
        // two listen to the main track only.
        projecttest::CShowEditCounter settingsTold(list->getShow(), CShowChange::settings);
        projecttest::CShowEditCounter removals(list->getShow(), CShowChange::removed, ShowTrack::main);
        projecttest::CShowEditCounter changes(list->getShow(), CShowChange::changed, ShowTrack::main);
        main_window_test::DialogStep user([](wxDialog& dialog) {
            auto* randomBox = wxDynamicCast(dialog.FindWindow(XRCID("RandomTransitionCheckbox")), wxCheckBox);
            auto* type = wxDynamicCast(dialog.FindWindow(XRCID("KenBurnsComboBox")), wxComboBox);
            auto* picture = wxDynamicCast(dialog.FindWindow(XRCID("PictureLengthSlider")), wxSlider);
            ASSERT_TRUE(randomBox && type && picture);
            // Gives up the fixed transition, the Ken Burns type and the picture length in one
            // dialog, so that the three kinds of edit have to work together.
            randomBox->SetValue(true);
            type->SetSelection(2);
            picture->SetValue(30);
            // SetValue moves the slider without sending an event, so the event that a user's drag
            // would cause is sent by hand for the dialog to take note of the value.
            wxCommandEvent slide(wxEVT_SLIDER, picture->GetId());
            slide.SetInt(30);
            slide.SetEventObject(picture);
            picture->ProcessWindowEvent(slide);
            slideshowFramePress(dialog, "OKButton");
        });
        slideshowFrameSend(m_frame, wxEVT_BUTTON, XRCID(button));
        // Stopped before anything is checked, so the numbers cover the command alone.
        for (projecttest::CShowEditCounter* counter : {&settingsTold, &removals, &changes})
            counter->stop();
        ASSERT_EQ(user.shown, 1);
        // The slider counts in tenths of a second: 30 gives a picture duration of 3.0.
        ASSERT_DOUBLE_EQ(settings->getPictureDuration(), 3.0);

        EXPECT_EQ(settingsTold.edits, 1) << "the show hears of its new settings";
        EXPECT_GE(removals.edits, 1) << "the transitions leave the show by its own edit";
        // Two motions have to go, the one written to the first picture and the default one of the
        // third. There may be more edits, as a picture shown afterwards can be given a new motion.
        EXPECT_GE(changes.edits, 2) << "the motions leave the show by its own edits";
        std::size_t transitions = 0;
        for (const CShowItem& item : show.getItems(ShowTrack::main)) {
            if (item.kind == ShowItemKind::transition) {
                ++transitions;
                EXPECT_EQ(std::count(oldTransitions.begin(), oldTransitions.end(), item.id), 0);
                ASSERT_TRUE(item.transition);
                EXPECT_EQ(item.transition->getName(), random->getName());
            } else {
                // Automatic length was switched off above, so each picture takes the chosen 3
                // seconds and not a length worked out from music.
                EXPECT_NEAR(item.length, 3.0, 1e-9);
            }
        }
        EXPECT_EQ(transitions, 2u);
        // Reads the motion from the show through the picture's id, so it does not depend on
        // whether the row has followed yet.
        const auto motionOf = [&show](const P<CTrackListBoxPictureItem>& picture) {
            return show.getItem(ShowTrack::main, show.findItem(ShowTrack::main, picture->getShowId())).kenBurns;
        };
        // A picture shown after the change takes a motion of the new type, in the show.
        const auto droppedOrNew = [&settings, &motionOf](const P<CTrackListBoxPictureItem>& picture,
                                                         const P<CKenBurnsParams>& old) {
            // Two outcomes are right: the motion is gone, or the picture has since been shown and
            // got one of the new type. For the third picture old is null, so a motion left there
            // is judged by its type, which must now be 2 and no longer 1.
            const P<CKenBurnsParams> motion = motionOf(picture);
            return !motion || (motion != old && motion->getType() == settings->getKenBurnsEffectType());
        };
        EXPECT_TRUE(droppedOrNew(generated, given));
        EXPECT_TRUE(droppedOrNew(shown, nullptr));
        EXPECT_EQ(motionOf(custom).get(), own.get());
        EXPECT_EQ(shown->getKenBurns(), motionOf(shown)) << "the row follows the show";
        EXPECT_EQ(projecttest::rowsAgainstTheirShow(*list), "");
    }
}

TEST_F(SlideshowEditorFrame, SettingsOkRestartsTheAutosaveTimer)
{
    const std::int32_t interval = getMovieEditorApp()->getAutosaveInterval();
    // The interval is set to a value for which the timer can run, so a stopped timer after Cancel
    // means that it was not started and not that autosave is off.
    getMovieEditorApp()->setAutosaveInterval(5);
    const struct
    {
        const char* button;
        bool running;
    } cases[] = {{"CancelButton", false}, {"OkButton", true}};
    for (const auto& c : cases) {
        // Stopped in each round, so isAutosaveTimerRunning() tells whether this round's dialog
        // started it.
        m_frame->stopAutosaveTimer();
        main_window_test::DialogStep user([&c](wxDialog& dialog) {
            // Without a button of that name the dialog is closed as cancelled, so it cannot stay
            // open. For the OK case the timer check would then fail and show the missing button.
            if (dialog.FindWindow(XRCID(c.button)))
                slideshowFramePress(dialog, c.button);
            else
                dialog.EndModal(wxID_CANCEL);
        });
        slideshowFrameSend(m_frame, wxEVT_MENU, CSlideshowMovieEditorFrame::kCommonSettingsId);
        EXPECT_EQ(user.shown, 1);
        EXPECT_EQ(m_frame->isAutosaveTimerRunning(), c.running) << c.button;
    }
    m_frame->stopAutosaveTimer();
    getMovieEditorApp()->setAutosaveInterval(interval);
}

TEST_F(SlideshowEditorFrame, AutomaticLengthTakesFixedPicturesOutUnlessTheyOutlastTheMusic)
{
    CSlideshowTrackListBox* list = m_frame->getTrackList();
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        projecttest::addPictureItem(*list, wxFileName(wxString("/pictures/") + name), 5, -1);
    const P<CTrackListBoxPictureItem> fixed =
        projecttest::addPictureItem(*list, wxFileName("/pictures/long.jpg"), 20, -1);
    // Takes the picture out of automatic resizing, so its 20 seconds have to stay whatever the
    // music's length. The assertion after the layout checks that they do.
    ASSERT_TRUE(projecttest::editShowItemOf(*list, fixed.get(), [](CShowItem& item) { item.autoResizable = false; }));
    projecttest::layOut(*list, nullptr, 5, 1);
    ASSERT_NEAR(fixed->getEnd() - fixed->getStart(), 20, 1e-9);
    const P<CSlideDuration>& settings = m_frame->getSlideSettings();
    settings->setAutoLengthEnabled(true);

    const struct
    {
        // With 60 s of music the fixed 20 s are set aside and 3 pictures share 60 - 20 = 40. With
        // 15 s, and also with exactly 20 s, nothing would be left for the others, so all 4
        // pictures are reckoned with over the whole music.
        double music;
        int pictures;
        int transitions;
        double length;
    } cases[] = {{60, 3, 3, 40}, {15, 4, 3, 15}, {20, 4, 3, 20}};
    for (const auto& c : cases) {
        m_frame->getMusicManager()->clear();
        m_frame->getMusicManager()->add(peru::adoptPtr(new CMusicItem(wxS("Song"), wxS("/m/s.mp3"), c.music)));
        double picture = 0, transition = 0, total = 0;
        // The expected durations come from the settings' own calculation. The test therefore pins
        // down the counts and the length that the window passes in, not the formula itself.
        settings->computeDurations(c.pictures, c.transitions, c.length, picture, transition, total);
        EXPECT_DOUBLE_EQ(m_frame->getPictureDuration(), picture) << c.music;
        EXPECT_DOUBLE_EQ(m_frame->getTransitionDuration(), transition) << c.music;
    }
}

TEST_F(SlideshowEditorFrame, ReapplyingAShorterShowTrimsSubtitlesAndRefitsOverlayCredits)
{
    CSlideshowTrackListBox* list = m_frame->getTrackList();
    m_frame->addPicture("a.jpg");
    m_frame->addPicture("b.jpg");
    const P<CCreditsWizardResult> result = CCreditsWizardResult::create();
    // A transparent background puts the credits over the pictures instead of after them, so they
    // add nothing to the total length.
    result->setBackgroundTransparent();
    result->setPosition(CCreditsWizardResult::cp_end);
    const P<CTrackListBoxCreditsItem> credits = list->addCreditsItem(result, 10);
    const P<CTrackListBoxSubtitleItem> subtitle = list->addTitle({}, 8, 3, -1, 0);
    // The pictures take 5 + 1 + 5 = 11 s. The credits' 10 s lie over them, and the subtitle from 8
    // to 8 + 3 = 11 ends exactly with the show.
    ASSERT_NEAR(list->getTotalLength(), 11, 1e-9);
    ASSERT_NEAR(credits->getEnd() - credits->getStart(), 10, 1e-9);

    const P<CSlideDuration>& settings = m_frame->getSlideSettings();
    settings->setAutoLengthEnabled(false);
    // Two pictures of 2 s and a transition of 0.5 s need only 4.5 s. The 10 s of credits no longer
    // fit over that, and the subtitle's start at 8 lies past the end of the pictures.
    settings->setPictureDuration(2);
    settings->setTransitionDuration(0.5);
    m_frame->reapplyDurations();
    const double total = list->getTotalLength();
    ASSERT_LT(total, 11);
    // The small allowance covers rounding. The start is checked as well, because credits placed
    // back from the end would begin before 0 if they kept their old length.
    EXPECT_LE(credits->getEnd() - credits->getStart(), med::getContentLength(*list->getShow()) + 1e-9);
    EXPECT_GE(credits->getStart(), 0.0);
    CTrackListBoxSubtitleRow& subtitles = list->getSubtitleRow();
    // Holds for a subtitle that was shortened or moved and also for a row left empty, so the test
    // does not fix which of them happens.
    for (int i = 0; i < subtitles.getItemCount(); ++i)
        EXPECT_LE(subtitles.getItem(i)->getEnd(), total + 1e-9);
}

TEST_F(SlideshowEditorFrame, CreditsPreviewShowsThePictureAtTheTime)
{
    SlideshowFramePictureFile a("a");
    CSlideshowTrackListBox* list = m_frame->getTrackList();
    projecttest::addPictureItem(*list, wxFileName(a.path), 5, -1);
    projecttest::layOut(*list, nullptr, 5, 1);
    // The caller owns the returned bitmap, hence the unique_ptr here and below. The time 2.5 lies
    // in the middle of the only picture, which runs from 0 to 5.
    std::unique_ptr<wxBitmap> picture(m_frame->getPreviewImage(2.5, nullptr));
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->IsOk());
    const wxImage image = picture->ConvertToImage();
    // The middle is covered by the picture even when its shape differs from the preview's and
    // borders remain at the sides. The colour is the one SlideshowFramePictureFile paints.
    const wxPoint middle(image.GetWidth() / 2, image.GetHeight() / 2);
    EXPECT_EQ(image.GetRed(middle.x, middle.y), 200);
    EXPECT_EQ(image.GetGreen(middle.x, middle.y), 30);
    // 40 s is far past the end of the show, and the answer is a null pointer and not an empty
    // bitmap, so callers have to test the pointer.
    EXPECT_EQ(std::unique_ptr<wxBitmap>(m_frame->getPreviewImage(40.0, nullptr)), nullptr) << "nothing plays then";
}

// Under a window manager or bare; the fading page or the scrolling one.
using SlideshowCreditsCase = std::tuple<bool, bool>;

// The show's one picture on a share that holds its reads, shown on the screen bare or under a window manager.
class SlideshowCreditsOverAHeldShare : public SlideshowEditorFrame,
                                       public testing::WithParamInterface<SlideshowCreditsCase>
{
protected:
    bool managed() const { return std::get<0>(GetParam()); }
    bool fading() const { return std::get<1>(GetParam()); }

    // The order matters: the window manager has to run before the window opens, and the share must
    // be mounted before the picture on it is added.
    void SetUp() override
    {
        if (managed()) {
            // In a process of its own: what the toolkit learnt of a manager here would outlast the case.
            m_elsewhere = testsupport::ranInAProcessOfItsOwn();
            // True means that the case has already been run in another process. No window was
            // opened and no share mounted in this one, so the body and TearDown both have to leave
            // early too.
            if (m_elsewhere)
                return;
            ASSERT_EQ(m_manager.start(), "");
        }
        SlideshowEditorFrame::SetUp();
        std::string reason;
        m_share = testsupport::CHeldFileSystem::mount(wxFileName::GetTempDir().utf8_string(), reason);
        // Without a mounted share there is nothing to hold a read, so the case is skipped with the
        // reason. The window is open by then, and TearDown still runs and closes it, with m_share
        // being null.
        if (!m_share)
            GTEST_SKIP() << reason;
        m_share->addFile("held.png", testsupport::solidPictureBytes(64, 48, wxColour(200, 30, 30), wxBITMAP_TYPE_PNG),
                         true);
        projecttest::addPictureItem(*m_frame->getTrackList(),
                                    wxFileName(wxString::FromUTF8(m_share->pathOf("held.png"))), 60, -1);
        projecttest::layOut(*m_frame->getTrackList(), nullptr, 60, 1);
        ASSERT_TRUE(testsupport::settledOnScreen(*m_frame, false));
    }
    void TearDown() override
    {
        // The fixture's own SetUp never ran in this process, so there is no window to close.
        if (m_elsewhere)
            return;
        if (m_share)
            m_share->release();
        // Held reads are let go first, then events are handled until no reading thread is left.
        // Unmounting earlier would take the file system away under a read, and closing the window
        // comes last.
        testsupport::yieldAndPumpFor([] { return peru::readingThreadsUnderWay() == 0; }, std::chrono::seconds(20));
        EXPECT_EQ(peru::readingThreadsUnderWay(), 0) << "the reads ended once they were let go";
        // Unmounted once nothing reads it.
        m_share.reset();
        SlideshowEditorFrame::TearDown();
    }

    bool m_elsewhere = false;
    // A member, so it is destroyed after TearDown: the window is closed while its manager still
    // runs.
    testsupport::CWindowManager m_manager;
    std::unique_ptr<testsupport::CHeldFileSystem> m_share;
};

// Clicks a control at hand by sending the event to the control itself, from where a command event
// travels up to its parents. The assertion leaves only this helper when the control is null, so
// the caller goes on and fails on its later checks.
void slideshowFrameClick(wxWindow* control)
{
    ASSERT_NE(control, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, control->GetId());
    click.SetEventObject(control);
    control->ProcessWindowEvent(click);
}

// Answers false for a missing or invalid bitmap, so it can be asked again and again while the
// picture is still on its way.
bool slideshowFramePictureRed(const wxBitmap* picture)
{
    if (!picture || !picture->IsOk())
        return false;
    const wxImage image = picture->ConvertToImage();
    const int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
    // Each channel may be off by 6, so red passes from 194 to 206. This leaves room for small
    // changes of colour through scaling and drawing, yet a blank or grey page cannot pass.
    return std::abs(image.GetRed(x, y) - 200) <= 6 && std::abs(image.GetGreen(x, y) - 30) <= 6 &&
           std::abs(image.GetBlue(x, y) - 30) <= 6;
}

// Transparent credits are edited over the show's picture under them. Read from a share that holds it, the picture
// is read beside the wizard: the wizard goes on with its events and paints its page meanwhile, and the page shows
// the picture once it has been read.
TEST_P(SlideshowCreditsOverAHeldShare, TheWizardAnswersWhileThePictureUnderTransparentCreditsIsRead)
{
    if (m_elsewhere)
        return;
    // The results start at the failing value, released included. If the dialog never opens or its
    // step ends early at an assertion, the checks at the end therefore fail.
    int whileHeld = 0;
    int paintsWhileHeld = 0;
    bool answered = false;
    bool shown = false;
    bool released = true;
    {
        // Lets the share go by itself after 10 seconds, so a wizard that waits for the read is
        // freed in the end and the test can report it. The wait for ticks and paints below ends
        // after 8 seconds, before the guard would step in.
        const testsupport::CHeldShareGuard guard(*m_share, std::chrono::seconds(10));
        main_window_test::DialogStep user([&](wxDialog& dialog) {
            auto* wizard = dynamic_cast<CCreditsWizard*>(&dialog);
            ASSERT_NE(wizard, nullptr);
            // Counts the wizard's timer ticks that come while a read of the share waits.
            wxTimer heartbeat;
            // Timer events are delivered by the event loop, so a wizard blocked in a read gets
            // none. Ticks without a waiting read are not counted, as they would prove nothing.
            heartbeat.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { whileHeld += m_share->waitingReads() > 0 ? 1 : 0; });
            heartbeat.Start(20);
            // The first click leads to the type page, where the kind of credits is chosen; two
            // more lead to the page that shows them. The current page is checked below, so a
            // changed order of pages is noticed.
            slideshowFrameClick(wizard->getNextButton());
            slideshowFrameClick(
                wizard->getTypePage()->FindWindow(XRCID(fading() ? "FadingPagesBitmap" : "ScrollingPageBitmap")));
            slideshowFrameClick(wizard->getNextButton());
            slideshowFrameClick(wizard->getNextButton());
            wxWindow* page = fading() ? static_cast<wxWindow*>(wizard->getFadingPage()) : wizard->getScrollingPage();
            graphics::components::CEditor* editor =
                fading() ? wizard->getFadingPage()->getEditor() : wizard->getScrollingPage()->getEditor();
            EXPECT_EQ(wizard->GetCurrentPage(), page);
            // The wizard goes after the test, when the toolkit is idle: the count is the handler's own.
            struct Painted
            {
                int whileHeld = 0;
                bool watching = true;
            };
            const auto painted = std::make_shared<Painted>();
            // The handler may be called after this step has ended, so it shares ownership of its
            // counter and refers to no local. Skip() passes the event on, so that the editor still
            // paints itself.
            editor->Bind(wxEVT_PAINT, [painted, share = m_share.get()](wxPaintEvent& event) {
                if (painted->watching)
                    painted->whileHeld += share->waitingReads() > 0 ? 1 : 0;
                event.Skip();
            });
            // The scrolling page asks for the picture when it paints, the fading one when its page shows.
            answered = testsupport::yieldAndPumpFor(
                [&] {
                    // Asks for another paint until one has been counted during a held read.
                    // Without this an editor that had already painted might not do so again while
                    // the share waits.
                    if (painted->whileHeld == 0)
                        editor->Refresh();
                    // Five ticks at 20 ms apart mean about a tenth of a second of working events
                    // during the read, and one paint shows that the page is drawn as well.
                    return whileHeld >= 5 && painted->whileHeld > 0;
                },
                std::chrono::seconds(8));
            paintsWhileHeld = painted->whileHeld;
            // The handler keeps a plain pointer to the share, which TearDown unmounts. Switching
            // the watch off makes sure that a later paint does not follow that pointer.
            painted->watching = false;
            // Read before the test releases the share itself. It is true only if the guard had to
            // step in because the wizard did not come this far in time.
            released = guard.released();
            m_share->release();
            // The two pages keep the picture in different places: the scrolling one in a cached
            // bitmap, the fading one as the last element of its background document. An empty
            // document or another kind of element counts as not yet shown.
            const auto pictureShown = [&] {
                if (!fading())
                    return slideshowFramePictureRed(wizard->getScrollingPage()->getCachedBackground());
                const peru::P<graphics::CGraphicDocument>& under = wizard->getFadingPage()->getBackgroundDocument();
                auto* image =
                    under->GetCount() > 0
                        ? dynamic_cast<graphics::CGraphicImage*>(under->GetElement(under->GetCount() - 1).get())
                        : nullptr;
                return image && slideshowFramePictureRed(image->GetBitmap());
            };
            shown = testsupport::yieldAndPumpFor(pictureShown, std::chrono::seconds(10));
            heartbeat.Stop();
            // Ends the wizard's modal loop, so that addCredits() returns. It answers false for a
            // cancelled wizard, which is checked after it.
            slideshowFrameClick(wizard->getCancelButton());
        });
        EXPECT_FALSE(m_frame->addCredits());
        EXPECT_EQ(user.shown, 1);
    }
    EXPECT_FALSE(released) << "the wizard waited for the share";
    EXPECT_TRUE(answered) << "ticks while held: " << whileHeld << ", paints while held: " << paintsWhileHeld;
    EXPECT_TRUE(shown) << "the picture once read";
}

// The two flags combine to four cases, and the generator names them BareScrolling, BareFading,
// ManagedScrolling and ManagedFading. The names must differ and hold only letters, digits or
// underscores for the test library to accept them.
INSTANTIATE_TEST_SUITE_P(Pages, SlideshowCreditsOverAHeldShare,
                         testing::Combine(testing::Values(false, true), testing::Values(false, true)),
                         [](const testing::TestParamInfo<SlideshowCreditsCase>& info) {
                             return std::string(std::get<0>(info.param) ? "Managed" : "Bare") +
                                    (std::get<1>(info.param) ? "Fading" : "Scrolling");
                         });

TEST_F(SlideshowEditorFrame, ExtendedAndEditMovieHandTheirItemToTheEditOperation)
{
    const P<CTrackListBoxPictureItem> first = m_frame->addPicture("a.jpg");
    m_frame->addPicture("b.jpg");
    CSlideshowTrackListBox* list = m_frame->getTrackList();
    // The layout made by addPicture places a transition item between the two pictures although no
    // transition was chosen, and that item is enough for this test.
    const P<CTrackListBoxVideoTransitionItem> transition = slideshowFrameTransitionAt(*list, 0);
    ASSERT_TRUE(transition);

    // One second into the first picture, well before the transition at 5-6, so the command has no
    // item to hand over.
    list->setMarker(CTrackListBox::kEditMarker, first->getStart() + 1);
    slideshowFrameSend(m_frame, wxEVT_MENU, 6465);
    EXPECT_TRUE(m_frame->edited.empty()) << "no transition at the edit marker";
    list->setMarker(CTrackListBox::kEditMarker, (transition->getStart() + transition->getEnd()) / 2);
    slideshowFrameSend(m_frame, wxEVT_MENU, 6465);
    EXPECT_EQ(m_frame->edited, std::vector<CDynamicRowListBoxRowItem*>({transition.get()}));

    // Emptied so that the comparison below sees only what the next command hands over.
    m_frame->edited.clear();
    // This command goes by the selection and not by the edit marker, which still stands on the
    // transition. Getting the picture proves which of the two is used.
    list->selectOnly(first.get(), false);
    slideshowFrameSend(m_frame, wxEVT_BUTTON, XRCID("EditMovieButton"));
    EXPECT_EQ(m_frame->edited, std::vector<CDynamicRowListBoxRowItem*>({first.get()}));
}

} // namespace
