// The slideshow window's edits with the real mouse and keyboard (XTest) after a project was loaded: the clicked
// picture is the one Delete removes, every change to the show marks the project modified, and undo takes back the
// newest step, of the track list or of the clip editor, wherever the focus is.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/production/music/music_manager.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/main_frame/slideshow_editor_frame_rules.h"
#include "app/project/main_frame/theme_apply.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/project_file_test_program.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show_operation.h"
#include "app/show/slide_duration.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/graphic_text.h"
#include "graphics/editor/editor_commands.h"
#include "graphics/editor/element_dialogs.h"
#include "graphics/editor/element_operations.h"
#include "graphics/editor/modal_frame.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"
#include "render/preview/overlay_panel.h"
#include "tests/support/window_checks.h"

using namespace med;
using peru::P;

namespace {

class EditsFrame : public CSlideshowEditorFrame
{
public:
    // A new project here asks no "Add files" question; the slideshow frame test answers it.
    void promptAddFiles() override {}
    EditsFrame() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }
    void exitMainLoop() override { ++loopEnds; }
    int loopEnds = 0;
    using CSlideshowEditorFrame::getClipEditorEditor;

    // A title as the clip editor's text command puts it on the overlay at the shown time.
    void addTitle(double at, const P<graphics::CGraphicElement>& element = graphics::CGraphicText::Create())
    {
        selectTime(at, true);
        P<graphics::components::COperationNewElement> operation;
        graphics::components::createOperation(operation, getClipEditorEditor()->GetDocument(), wxString());
        operation->AddElement(element);
        EXPECT_TRUE(getClipEditorEditor()->ExecuteOperation(operation));
    }
    void command(int id, wxEventType type = wxEVT_MENU)
    {
        wxCommandEvent event(type, id);
        event.SetEventObject(this);
        ProcessWindowEvent(event);
    }
    std::vector<P<CTrackListBoxPictureItem>> pictureItems()
    {
        std::vector<P<CTrackListBoxPictureItem>> found;
        CDynamicRowListBoxRowImpl& row = getTrackList()->getMainRow();
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(row.getItem(i).get()))
                found.emplace_back(picture);
        return found;
    }
    std::string pictureNames()
    {
        std::string names;
        for (const auto& picture : pictureItems())
            names += picture->getFile().GetName().utf8_string();
        return names;
    }
    wxString itemCountText() { return getStatusBarWindow()->GetStatusText(1); }
    // Whether Ctrl+Z (or Ctrl+Y) would take a step.
    bool canStep(bool redo)
    {
        wxString name;
        return GetStep(redo, name);
    }
};

// The show as a step of the history holds it: every item's place and its own length or not, the music and durations.
std::string showState(const CShow& show)
{
    std::string text;
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
        for (const CShowItem& item : show.getItems(track))
            text += wxString::Format("%llu:%g+%g@%g%s ", static_cast<unsigned long long>(item.id), item.start,
                                     item.length, item.rotation, item.autoResizable ? "" : "!")
                        .utf8_string();
        text += "| ";
    }
    for (const CShowMusic& music : show.getMusic())
        text += music.file.GetFullName().utf8_string() + " ";
    const CSlideDuration& settings = *show.getSettings();
    return text +
           wxString::Format("| %g %g", settings.getPictureDuration(), settings.getTransitionDuration()).utf8_string();
}

class MainWindowUserEdits : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(project_file_test::prepareProgram()); }
    static void TearDownTestSuite() { project_file_test::releaseProgram(); }

    void SetUp() override
    {
        m_folder = wxFileName::CreateTempFileName("useredits");
        wxRemoveFile(m_folder);
        wxFileName::Mkdir(m_folder);
        const P<CMovieEditorApp>& app = getMovieEditorApp();
        m_durations = {app->getSinglePictureDuration(), app->getSingleTransitionDuration()};
        // A new show's durations as the program starts with them, whatever a case of another suite chose: the
        // gestures are made on pictures the list shows wide enough, and on transitions no longer than them.
        app->setSinglePictureDuration(RememberedSettings().singlePictureDuration);
        app->setSingleTransitionDuration(RememberedSettings().singleTransitionDuration);
        m_frame = main_window_test::openWindow<EditsFrame>();
    }
    void TearDown() override
    {
        wxUIActionSimulator().MouseUp();
        main_window_test::closeWindow(m_frame);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
        // The durations dialog keeps its choice as a new show's: the next case starts from the same.
        getMovieEditorApp()->setSinglePictureDuration(m_durations.first);
        getMovieEditorApp()->setSingleTransitionDuration(m_durations.second);
    }

    // Pictures "a".."f" saved as a project and loaded into a fresh window, as after a restart.
    void loadSixPictures()
    {
        for (const char name : std::string("abcdef")) {
            const wxString path = m_folder + "/" + name + ".png";
            wxImage image(16, 9);
            image.SetRGB(wxRect(0, 0, 16, 9), 40 * (name - 'a'), 90, 160);
            ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
            projecttest::addPictureItem(*m_frame->getTrackList(), wxFileName(path), 5, -1);
        }
        m_frame->layoutTrackList();
        const wxString project = m_folder + "/six.sedprj";
        ASSERT_TRUE(m_frame->saveProjectFile(wxFileName(project)));
        main_window_test::closeWindow(m_frame);
        m_frame = main_window_test::openWindow<EditsFrame>();
        ASSERT_TRUE(m_frame->loadProjectFile(wxFileName(project), true));
        ASSERT_EQ(m_frame->pictureNames(), "abcdef");
        ASSERT_FALSE(m_frame->isModified());
        // The clicks aim at places on the screen, which the window manager gives the window a moment after it shows.
        ASSERT_TRUE(testsupport::settledOnScreen(*m_frame));
    }

    // A title over the whole show: the clip editor keeps showing it, with its steps, wherever the user clicks.
    void addTitleOverTheWholeShow(const P<graphics::CGraphicElement>& element = graphics::CGraphicText::Create())
    {
        const int before = m_frame->getTrackList()->getSubtitleRow().getItemCount();
        const double elementDuration = getMovieEditorApp()->getGlobalElementDuration();
        getMovieEditorApp()->setGlobalElementDuration(m_frame->getTrackList()->getTotalLength());
        m_frame->addTitle(0.5, element);
        getMovieEditorApp()->setGlobalElementDuration(elementDuration);
        ASSERT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), before + 1);
    }

    // A point in the middle of the item's span that hits it, in screen coordinates.
    wxPoint screenPointOf(const P<CDynamicRowListBoxRowItem>& item)
    {
        return screenPointOf(item, (item->getStart() + item->getEnd()) / 2, 0);
    }
    // The point of a time, moved by dx pixels, that hits the item.
    wxPoint screenPointOf(const P<CDynamicRowListBoxRowItem>& item, double time, int dx)
    {
        return main_window_test::screenPointOf(*m_frame->getTrackList(), item, time, dx);
    }
    void click(const wxPoint& screen) { main_window_test::clickAt(screen); }
    // The pointer pressed at one point, moved in steps to another and released there, as a hand drags.
    void dragOnScreen(const wxPoint& from, const wxPoint& to)
    {
        CSlideshowTrackListBox& list = *m_frame->getTrackList();
        const auto moveTo = [&list](const wxPoint& screen) {
            wxUIActionSimulator().MouseMove(screen);
            return testsupport::yieldAndPumpUntil(
                [&] { return list.getPointerPosition() == list.ScreenToClient(screen); });
        };
        ASSERT_TRUE(moveTo(from));
        wxUIActionSimulator().MouseDown();
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&list] { return list.hasPressedItem(); }));
        for (int i = 1; i <= 8; ++i)
            ASSERT_TRUE(moveTo(from + wxPoint((to.x - from.x) * i / 8, (to.y - from.y) * i / 8)));
        wxUIActionSimulator().MouseUp();
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&list] { return !list.hasPressedItem(); }));
        testsupport::yieldAndPumpUntil([] { return false; }, 10);
    }
    CShowPlaces places() { return showPlacesOf(*m_frame->getTrackList()->getShow()); }
    P<CDynamicRowListBoxRowItem> mainItem(int index) { return m_frame->getTrackList()->getMainRow().getItem(index); }
    P<CDynamicRowListBoxRowItem> title() { return m_frame->getTrackList()->getSubtitleRow().getItem(0); }
    // The first picture turned left by its key, the clip editor showing it, as the step every case starts from.
    void turnFirstPicture()
    {
        const P<CTrackListBoxPictureItem> first = m_frame->pictureItems()[0];
        m_frame->selectTime((first->getStart() + first->getEnd()) / 2, true);
        focusTrackList();
        key(WXK_LEFT);
        ASSERT_NE(first->getRotation(), 0);
    }
    // After a turn, the edit is a step of the history: it marks the project, Ctrl+Z takes it back (a change again
    // after a save), then the turn before it, and Ctrl+Y does both again.
    void expectAStepAfterTheTurn(const std::function<void()>& edit)
    {
        turnFirstPicture();
        CSlideshowTrackListBox& list = *m_frame->getTrackList();
        const CShow& show = *list.getShow();
        const std::string turned = showState(show);
        edit();
        const std::string made = showState(show);
        ASSERT_NE(made, turned);
        EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");
        EXPECT_TRUE(m_frame->GetTitle().EndsWith("*")) << m_frame->GetTitle();
        ASSERT_TRUE(m_frame->saveProjectFile(m_frame->getProjectFile()));

        focusTrackList();
        key('z', wxMOD_CONTROL);
        EXPECT_EQ(showState(show), turned) << "the edit is taken back";
        EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");
        EXPECT_TRUE(m_frame->GetTitle().EndsWith("*")) << m_frame->GetTitle();
        key('z', wxMOD_CONTROL);
        EXPECT_EQ(m_frame->pictureItems()[0]->getRotation(), 0) << "then the turn before it";
        key('y', wxMOD_CONTROL);
        key('y', wxMOD_CONTROL);
        EXPECT_EQ(showState(show), made);
        EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");
    }

    void focusTrackList()
    {
        ASSERT_TRUE(testsupport::keyboardTo(*m_frame));
        m_frame->getTrackList()->SetFocus();
        ASSERT_TRUE(
            testsupport::yieldAndPumpUntil([this] { return wxWindow::FindFocus() == m_frame->getTrackList(); }));
    }
    void key(int code, int modifiers = wxMOD_NONE)
    {
        wxUIActionSimulator().Char(code, modifiers);
        testsupport::yieldAndPumpUntil([] { return false; }, 10);
    }
    // Quit on a modified project asks whether to save; Cancel keeps the window.
    void expectQuitAsks()
    {
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        m_frame->command(wxID_EXIT);
        EXPECT_EQ(answers.seen, std::vector<std::string>{"box: Tarvolen Lumetta 2013"});
        EXPECT_EQ(m_frame->loopEnds, 0);
    }

    // Edits a user makes through the window's dialogs and commands.
    static void press(wxDialog& dialog, const char* button)
    {
        wxCommandEvent event(wxEVT_BUTTON, XRCID(button));
        event.SetEventObject(dialog.FindWindow(XRCID(button)));
        dialog.ProcessWindowEvent(event);
    }
    // The pictures made a second longer in the dialog the button opens (the durations or the settings).
    void lengthenThePictures(const char* button)
    {
        main_window_test::DialogStep user([](wxDialog& dialog) {
            auto* picture = wxDynamicCast(dialog.FindWindow(XRCID("PictureLengthSlider")), wxSlider);
            ASSERT_NE(picture, nullptr);
            picture->SetValue(picture->GetValue() + 10);
            wxCommandEvent slide(wxEVT_SLIDER, picture->GetId());
            slide.SetInt(picture->GetValue());
            slide.SetEventObject(picture);
            picture->ProcessWindowEvent(slide);
            press(dialog, "OKButton");
        });
        m_frame->command(XRCID(button), wxEVT_BUTTON);
        EXPECT_EQ(user.shown, 1);
    }
    // The show's one piece of music taken out in the music dialog.
    void removeTheMusic()
    {
        main_window_test::DialogStep user([](wxDialog& dialog) {
            auto* tracks = wxDynamicCast(dialog.FindWindow(XRCID("TrackList")), wxListCtrl);
            ASSERT_NE(tracks, nullptr);
            tracks->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            press(dialog, "RemoveMusicButton");
            press(dialog, "OKButton");
        });
        m_frame->command(XRCID("MovieMusicButton"), wxEVT_BUTTON);
        EXPECT_EQ(user.shown, 1);
    }
    // Opening credits as the credits wizard finishes them.
    void addOpeningCredits()
    {
        const P<CCreditsWizardResult> credits = CCreditsWizardResult::create();
        credits->setPosition(CCreditsWizardResult::cp_begin);
        credits->setBackgroundColour(wxColour(0, 0, 90));
        credits->setDuration(4);
        EXPECT_TRUE(m_frame->placeCredits(credits));
    }

    wxString m_folder;
    EditsFrame* m_frame = nullptr;
    std::pair<double, double> m_durations;
};

TEST_F(MainWindowUserEdits, AfterALoadDeleteRemovesTheClickedPictureAndCountsAndMarksIt)
{
    loadSixPictures();
    click(screenPointOf(m_frame->pictureItems()[4]));
    const auto selection = m_frame->getTrackList()->getSelection();
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_EQ(selection.front().get(), static_cast<CDynamicRowListBoxRowItem*>(m_frame->pictureItems()[4].get()));
    EXPECT_EQ(wxWindow::FindFocus(), m_frame->getTrackList());

    key(WXK_DELETE);
    EXPECT_EQ(m_frame->pictureNames(), "abcdf");
    EXPECT_EQ(m_frame->itemCountText(), "Itemcount: 5");
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_TRUE(m_frame->GetTitle().EndsWith("*")) << m_frame->GetTitle();
    expectQuitAsks();
}

// The picture the user clicks is the one the clip editor shows and edits: the edit marker moves onto it, and the Ken
// Burns dialog and the turns work on it, not on the picture the marker stood on before.
TEST_F(MainWindowUserEdits, TheClickedPictureIsTheOneKenBurnsAndTheTurnsEdit)
{
    loadSixPictures();
    const std::vector<P<CTrackListBoxPictureItem>> pictures = m_frame->pictureItems();
    m_frame->selectTime((pictures[1]->getStart() + pictures[1]->getEnd()) / 2, true);
    click(screenPointOf(pictures[4]));
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    ASSERT_EQ(list.getSelection().size(), 1u);
    EXPECT_EQ(list.getSelection().front().get(), static_cast<CDynamicRowListBoxRowItem*>(pictures[4].get()));
    const double marker = list.getMarker(CTrackListBox::kEditMarker);
    EXPECT_GT(marker, pictures[4]->getStart());
    EXPECT_LT(marker, pictures[4]->getEnd());
    const std::vector<P<CTrackListBoxCommonItem>> shown = m_frame->getClipEditor()->getItems();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().get(), static_cast<CTrackListBoxCommonItem*>(pictures[4].get()));

    {
        main_window_test::DialogStep user([](wxDialog& dialog) {
            wxCommandEvent press(wxEVT_BUTTON, XRCID("OkButton"));
            press.SetEventObject(dialog.FindWindow(XRCID("OkButton")));
            dialog.ProcessWindowEvent(press);
        });
        m_frame->command(kSlideshowEditKenBurnsId, wxEVT_BUTTON);
        EXPECT_EQ(user.shown, 1);
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const P<CKenBurnsParams> motion = pictures[i]->getKenBurns();
        EXPECT_EQ(motion && motion->getType() == 4, i == 4) << "picture " << i;
    }
    m_frame->command(CSlideshowMovieEditorFrame::kRotateRightId, wxEVT_BUTTON);
    for (std::size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(pictures[i]->getRotation() != 0, i == 4) << "picture " << i;
}

TEST_F(MainWindowUserEdits, RotatingByButtonOrKeyMarksTheProjectAndQuitAsksToSave)
{
    loadSixPictures();
    struct
    {
        const char* name;
        std::function<void(EditsFrame&)> rotate;
    } cases[] = {
        {"left button", [](EditsFrame& f) { f.command(CSlideshowMovieEditorFrame::kRotateLeftId, wxEVT_BUTTON); }},
        {"right button", [](EditsFrame& f) { f.command(CSlideshowMovieEditorFrame::kRotateRightId, wxEVT_BUTTON); }},
        {"left key", [this](EditsFrame&) { key(WXK_LEFT); }},
        {"right key", [this](EditsFrame&) { key(WXK_RIGHT); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved, so that only the turn can mark it; the track list has the focus, as after a click.
        ASSERT_TRUE(m_frame->saveProjectFile(m_frame->getProjectFile()));
        ASSERT_FALSE(m_frame->isModified());
        const P<CTrackListBoxPictureItem> shown = m_frame->pictureItems()[1];
        m_frame->selectTime((shown->getStart() + shown->getEnd()) / 2, true);
        const double before = shown->getRotation();
        m_frame->getTrackList()->SetFocus();
        testsupport::yieldAndPumpUntil([this] { return wxWindow::FindFocus() == m_frame->getTrackList(); });
        c.rotate(*m_frame);
        EXPECT_NE(shown->getRotation(), before);
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(m_frame->GetTitle().EndsWith("*")) << m_frame->GetTitle();
        expectQuitAsks();
    }
}

TEST_F(MainWindowUserEdits, CtrlZAndCtrlYTakeBackAndRedoDeletesAndTurnsInTheTrackList)
{
    loadSixPictures();
    const std::vector<P<CTrackListBoxPictureItem>> pictures = m_frame->pictureItems();
    click(screenPointOf(pictures[4]));
    ASSERT_EQ(wxWindow::FindFocus(), m_frame->getTrackList());
    key(WXK_DELETE);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    ASSERT_EQ(m_frame->pictureNames(), "abcdf");
    // Saved after the delete: taking it back is a change again. The focus is back in the list, as after a click.
    ASSERT_TRUE(m_frame->saveProjectFile(m_frame->getProjectFile()));
    focusTrackList();
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    EXPECT_EQ(m_frame->pictureItems(), pictures) << "the same pictures, in their places";
    EXPECT_EQ(m_frame->itemCountText(), "Itemcount: 6");
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_TRUE(m_frame->GetTitle().EndsWith("*")) << m_frame->GetTitle();
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    EXPECT_EQ(m_frame->pictureNames(), "abcdf");
    EXPECT_EQ(m_frame->itemCountText(), "Itemcount: 5");
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    ASSERT_EQ(m_frame->pictureNames(), "abcdef");

    // A turn by its key, taken back and done again; a second undo then takes back the delete's undo no further.
    const P<CTrackListBoxPictureItem> turned = pictures[1];
    m_frame->selectTime((turned->getStart() + turned->getEnd()) / 2, true);
    focusTrackList();
    const double upright = turned->getRotation();
    key(WXK_LEFT);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    const double left = turned->getRotation();
    ASSERT_NE(left, upright);
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    EXPECT_EQ(turned->getRotation(), upright);
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    EXPECT_EQ(turned->getRotation(), left);
    EXPECT_EQ(m_frame->pictureNames(), "abcdef");
}

// A change made after an undo drops the step that undo took back: Ctrl+Y no longer reaches it, and Ctrl+Z goes back
// through the new change to the steps before it.
// A file the thumbnail check cannot read, used by hundreds of the show's pictures: they leave the track list together,
// as one step that one undo takes back, while the window goes on answering; the box names the file once.
TEST_F(MainWindowUserEdits, ThePicturesOfAnUnreadableFileLeaveAsOneStepAndTheBoxNamesItOnce)
{
    wxImage image(16, 9);
    image.SetRGB(wxRect(0, 0, 16, 9), 200, 90, 40);
    ASSERT_TRUE(image.SaveFile(m_folder + "/good.png", wxBITMAP_TYPE_PNG));
    {
        wxFile bad(m_folder + "/bad.png", wxFile::write);
        const std::string noise(4096, 'x');
        ASSERT_TRUE(bad.Write(noise.data(), noise.size()));
    }
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    std::string all, good;
    for (int i = 0; i < 600; ++i) {
        const std::string name = i % 3 ? "bad" : "good";
        projecttest::addPictureItem(list, wxFileName(m_folder + "/" + name + ".png"), 5, -1);
        all += name;
        good += i % 3 ? "" : name;
    }
    m_frame->layoutTrackList();

    main_window_test::DialogAnswers told({wxID_OK, wxID_OK});
    wxString message;
    told.onBox = [&message](const wxString& text) { message = text; };
    list.getResolver()->resume();
    ASSERT_TRUE(testsupport::yieldAndPumpUntil(
        [&] { return !told.seen.empty() && m_frame->pictureNames() == good && !list.getResolver()->hasWorker(); },
        3000));
    testsupport::flushEvents();
    EXPECT_EQ(told.seen, std::vector<std::string>{"box: Error during filecheck"});
    EXPECT_EQ(message, "The folowing images could not be opened and were deleted in the list.\n\nbad.png");
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");
    EXPECT_EQ(m_frame->itemCountText(), "Itemcount: 200");

    focusTrackList();
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), all) << "one undo brings every one of them back";
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");
    EXPECT_EQ(m_frame->itemCountText(), "Itemcount: 600");
}

TEST_F(MainWindowUserEdits, ANewChangeAfterAnUndoDropsTheStepsThatCouldBeRedone)
{
    loadSixPictures();
    const std::vector<P<CTrackListBoxPictureItem>> pictures = m_frame->pictureItems();
    click(screenPointOf(pictures[4]));
    key(WXK_DELETE);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    ASSERT_EQ(m_frame->pictureNames(), "abcdf");
    const P<CTrackListBoxPictureItem> turned = pictures[1];
    m_frame->selectTime((turned->getStart() + turned->getEnd()) / 2, true);
    focusTrackList();
    const double upright = turned->getRotation();
    key(WXK_LEFT);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    ASSERT_NE(turned->getRotation(), upright);
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    ASSERT_EQ(turned->getRotation(), upright);

    // The new change: the first picture deleted.
    click(screenPointOf(pictures[0]));
    key(WXK_DELETE);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    ASSERT_EQ(m_frame->pictureNames(), "bcdf");
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    EXPECT_EQ(turned->getRotation(), upright) << "the turn undone before the change came back";
    EXPECT_EQ(m_frame->pictureNames(), "bcdf");
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    EXPECT_EQ(m_frame->pictureNames(), "abcdf");
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    EXPECT_EQ(m_frame->pictureNames(), "abcdef") << "the delete before the turn is taken back too";
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    EXPECT_EQ(m_frame->pictureNames(), "bcdf");
    EXPECT_EQ(turned->getRotation(), upright);
}

TEST_F(MainWindowUserEdits, UndoTakesBackTheNewestStepWhetherATitleOrATrackListEdit)
{
    loadSixPictures();
    addTitleOverTheWholeShow();
    // A picture deleted in the track list, which then has the focus: the delete is undone first, then the title.
    click(screenPointOf(m_frame->pictureItems()[4]));
    ASSERT_EQ(wxWindow::FindFocus(), m_frame->getTrackList());
    key(WXK_DELETE);
    ASSERT_EQ(m_frame->pictureNames(), "abcdf");
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdef");
    EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 1);
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 0);
    EXPECT_EQ(m_frame->pictureNames(), "abcdef");
    // Redone in the order undone: the title first.
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 1);
    EXPECT_EQ(m_frame->pictureNames(), "abcdef");
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdf");
    EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 1);
}

// The clip editor's own undo and redo (its keys with the focus in it, its menus) take the window's newest step too,
// a track-list edit made after its title included, and its menu names that step.
TEST_F(MainWindowUserEdits, TheClipEditorsUndoTakesTheWindowsNewestStepToo)
{
    loadSixPictures();
    graphics::components::CEditor& editor = *m_frame->getClipEditorEditor();
    addTitleOverTheWholeShow();
    click(screenPointOf(m_frame->pictureItems()[4]));
    key(WXK_DELETE);
    ASSERT_EQ(m_frame->pictureNames(), "abcdf");
    ASSERT_EQ(editor.GetOperationHistory()->GetCount(), 1) << "the title's step is still the editor's";

    editor.SetFocus();
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return editor.HasFocus(); }));
    EXPECT_TRUE(editor.IsCommandEnabled(graphics::components::kCmdUndo));
    EXPECT_TRUE(editor.GetUndoRedoText(false).StartsWith("Undo: Delete")) << editor.GetUndoRedoText(false);
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdef") << "the delete, made last, is taken back first";
    EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 1);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    EXPECT_TRUE(editor.GetUndoRedoText(true).StartsWith("Redo: Delete")) << editor.GetUndoRedoText(true);
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 0);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    EXPECT_FALSE(editor.IsCommandEnabled(graphics::components::kCmdUndo));
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 1);
    EXPECT_EQ(m_frame->pictureNames(), "abcdef");
    editor.Redo();
    EXPECT_EQ(m_frame->pictureNames(), "abcdf");
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    EXPECT_FALSE(editor.IsCommandEnabled(graphics::components::kCmdRedo));
}

// The clip editor's steps stay within reach of Ctrl+Z in the order made, whatever it shows next: a turn, a title and a
// shape on the first picture, another picture shown, a turn there; Ctrl+Z takes back the second turn, the shape, the
// title and the first turn, and Ctrl+Y does them again. Before, the editor's steps left the window's history with the
// document it showed: after the second turn was taken back, Undo greyed out.
TEST_F(MainWindowUserEdits, TheClipEditorsStepsStayWithinReachWhateverItShowsNext)
{
    loadSixPictures();
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    const std::vector<P<CTrackListBoxPictureItem>> pictures = m_frame->pictureItems();
    graphics::components::CEditor& editor = *m_frame->getClipEditorEditor();
    click(screenPointOf(pictures[2]));
    key(WXK_LEFT);
    ASSERT_NE(pictures[2]->getRotation(), 0);
    const std::string turned = showState(*list.getShow());
    click(screenPointOf(pictures[0]));
    const double onFirst = (pictures[0]->getStart() + pictures[0]->getEnd()) / 2;
    m_frame->addTitle(onFirst, graphics::CreateShapeElement(graphics::CDoubleRect(10.0, 10.0, 20.0, 10.0), *wxBLACK_PEN,
                                                            *wxWHITE_BRUSH));
    m_frame->addTitle(onFirst);
    ASSERT_EQ(list.getSubtitleRow().getItemCount(), 2) << "a shape and a text, each a title of its own";
    const std::string titled = showState(*list.getShow());
    ASSERT_LT(list.getSubtitleRow().getItem(0)->getEnd(), pictures[5]->getStart());
    click(screenPointOf(pictures[5]));
    ASSERT_TRUE(!editor.GetDocument() || editor.GetDocument()->GetCount() == 0)
        << "the clip editor shows another time, without the titles";
    ASSERT_EQ(editor.GetOperationHistory()->GetCount(), 0) << "and its own history has ended";
    key(WXK_LEFT);
    ASSERT_NE(pictures[5]->getRotation(), 0);
    const std::string made = showState(*list.getShow());

    focusTrackList();
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(pictures[5]->getRotation(), 0);
    EXPECT_EQ(showState(*list.getShow()), titled);
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(list.getSubtitleRow().getItemCount(), 1) << "the text, made last, goes first";
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(list.getSubtitleRow().getItemCount(), 0);
    EXPECT_EQ(showState(*list.getShow()), turned);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(pictures[2]->getRotation(), 0) << "then the turn made first";
    EXPECT_FALSE(m_frame->canStep(false));
    for (int i = 0; i < 4; ++i)
        key('y', wxMOD_CONTROL);
    EXPECT_EQ(showState(*list.getShow()), made);
    EXPECT_EQ(list.getSubtitleRow().getItemCount(), 2);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");
    EXPECT_FALSE(m_frame->canStep(true));
}

TEST_F(MainWindowUserEdits, AnUndoThatWouldLoseALaterChangeIsNotTaken)
{
    loadSixPictures();
    click(screenPointOf(m_frame->pictureItems()[4]));
    key(WXK_DELETE);
    ASSERT_EQ(m_frame->pictureNames(), "abcdf");
    // A picture added since, which no undo step holds.
    wxImage image(16, 9);
    image.SetRGB(wxRect(0, 0, 16, 9), 200, 20, 20);
    const wxString added = m_folder + "/g.png";
    ASSERT_TRUE(image.SaveFile(added, wxBITMAP_TYPE_PNG));
    projecttest::addPictureItem(*m_frame->getTrackList(), wxFileName(added), 5, -1);
    m_frame->layoutTrackList();
    ASSERT_EQ(m_frame->pictureNames(), "abcdfg");
    focusTrackList();
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdfg");
}

TEST_F(MainWindowUserEdits, ContextMenuDeleteAndPasteMarkTheProject)
{
    loadSixPictures();
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    // The menu chooses the command when it opens; Escape then closes it.
    int chosen = 0;
    bool opened = false;
    list.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        opened = true;
        if (wxMenu* menu = event.GetMenu(); menu && menu->FindItem(chosen))
            menu->SendEvent(chosen);
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    const auto contextCommand = [&](const P<CDynamicRowListBoxRowItem>& item, int command) {
        chosen = command;
        opened = false;
        wxUIActionSimulator mouse;
        mouse.MouseMove(screenPointOf(item));
        testsupport::yieldAndPumpUntil([] { return false; }, 5);
        mouse.MouseClick(wxMOUSE_BTN_RIGHT);
        return testsupport::yieldAndPumpUntil([&] { return opened; });
    };

    ASSERT_TRUE(contextCommand(m_frame->pictureItems()[2], CTrackListBox::kMenuDelete));
    EXPECT_EQ(m_frame->pictureNames(), "abdef");
    EXPECT_EQ(m_frame->itemCountText(), "Itemcount: 5");
    EXPECT_TRUE(m_frame->isModified());

    std::vector<P<CTrackListBoxVideoTransitionItem>> transitions;
    for (int i = 0; i < list.getMainRow().getItemCount(); ++i)
        if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(list.getMainRow().getItem(i).get()))
            transitions.emplace_back(transition);
    ASSERT_GE(transitions.size(), 2u);
    ASSERT_TRUE(projecttest::editShowItemOf(list, transitions[0].get(), [](CShowItem& item) { item.manual = true; }));
    ASSERT_TRUE(m_frame->saveProjectFile(m_frame->getProjectFile()));
    ASSERT_TRUE(contextCommand(transitions[0], CTrackListBox::kMenuCopy));
    EXPECT_FALSE(m_frame->isModified()) << "copying changes nothing";
    const CShow& show = *list.getShow();
    ASSERT_TRUE(contextCommand(transitions[1], CTrackListBox::kMenuPaste));
    EXPECT_TRUE(transitions[1]->isManual());
    const std::size_t pasted = show.findItem(ShowTrack::main, transitions[1]->getShowId());
    ASSERT_NE(pasted, CShow::npos);
    EXPECT_TRUE(show.getItem(ShowTrack::main, pasted).manual) << "the paste reached the show";
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(list), "");
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_TRUE(m_frame->GetTitle().EndsWith("*")) << m_frame->GetTitle();
}

// The element dialogs as a user answers them with OK: the Text Editor with new words, the table editor with a cell
// written, the shape dialog with another fill.
class ConfirmingElementDialogs : public peru::CObject, public graphics::components::IElementDialogs
{
public:
    bool EditText(graphics::components::CTextDialogRequest&, wxRichTextBuffer& buffer) override
    {
        buffer.Clear();
        buffer.InsertTextWithUndo(0, "Second words", nullptr);
        return true;
    }
    bool EditTable(const graphics::components::CTableDialogRequest&, graphics::CGraphicTable& copy) override
    {
        wxRichTextBuffer text;
        text.InsertTextWithUndo(0, "cell", nullptr);
        copy.GetCell(0, 0)->SetRichTextBuffer(&text);
        return true;
    }
    bool EditShape(const graphics::components::CShapeDialogRequest&, graphics::CGraphicShape& copy) override
    {
        copy.SetBrush(*wxRED_BRUSH);
        return true;
    }
    bool EditMoveResize(wxWindow*, graphics::components::CEditor&, int, graphics::CDoubleRect&) override
    {
        return false;
    }
    bool EditScaleMargins(wxWindow*, graphics::components::CEditor&, graphics::CMargins&) override { return false; }
    wxBitmap AcquireImage(wxWindow*, graphics::components::CEditor&) override { return wxBitmap(); }
};

// Whatever route changes the project marks it: "*" in the title bar, and Quit asks. A title's new words, a title
// moved in the clip editor, a table's cell and a shape's fill changed the project without a mark before, so that
// Quit ended the program without a question and the work was lost.
TEST_F(MainWindowUserEdits, EveryChangeOfTheProjectMarksItWhateverItsRoute)
{
    loadSixPictures();
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    graphics::components::CEditor& editor = *m_frame->getClipEditorEditor();
    const P<graphics::CGraphicElement> text = graphics::CGraphicText::Create();
    const P<graphics::CGraphicElement> table = graphics::CGraphicTable::Create();
    graphics::AsGraphicTable(table.get())->Resize(2, 2);
    const P<graphics::CGraphicElement> shape =
        graphics::CreateShapeElement(graphics::CDoubleRect(10.0, 10.0, 20.0, 10.0), *wxBLACK_PEN, *wxWHITE_BRUSH);
    for (const P<graphics::CGraphicElement>& element : {text, table, shape})
        addTitleOverTheWholeShow(element);
    m_frame->getMusicManager()->add(peru::adoptPtr(new CMusicItem(wxS("Song"), m_folder + "/song.mp3", 30.0)));
    // The first picture's own length, for the paste.
    const P<CTrackListBoxPictureItem> fixed = m_frame->pictureItems()[0];
    ASSERT_TRUE(projecttest::editShowItemOf(list, fixed.get(), [](CShowItem& item) {
        item.autoResizable = false;
        item.length = 8;
    }));
    m_frame->layoutTrackList();
    const P<graphics::components::IElementDialogs> before(graphics::components::GetElementDialogs());
    graphics::components::SetElementDialogs(peru::adoptPtr(new ConfirmingElementDialogs));
    const auto edit = [&editor](const P<graphics::CGraphicElement>& element) {
        editor.SetSelection({element}, true);
        editor.EditSelectedElement();
    };
    const struct
    {
        const char* route;
        std::function<void()> change;
    } cases[] = {
        {"a title's words, by the Text Editor", [&] { edit(text); }},
        {"a title moved in the clip editor",
         [&] {
             P<graphics::components::COperationMove> move;
             graphics::components::createOperation(move, editor.GetDocument(), wxString());
             move->SetOffset(5, 5);
             move->AddElement(text);
             EXPECT_TRUE(editor.ExecuteOperation(move));
         }},
        // The clip editor's step taken back, then done again, each after a Save.
        {"the title's move undone",
         [&] {
             const double left = text->GetBoundingRect().x;
             focusTrackList();
             key('z', wxMOD_CONTROL);
             EXPECT_NEAR(text->GetBoundingRect().x, left - 5, 1e-9);
         }},
        {"the title's move done again",
         [&] {
             const double left = text->GetBoundingRect().x;
             focusTrackList();
             key('y', wxMOD_CONTROL);
             EXPECT_NEAR(text->GetBoundingRect().x, left + 5, 1e-9);
         }},
        {"a table's cell", [&] { edit(table); }},
        {"a shape's fill", [&] { edit(shape); }},
        {"a picture's Ken Burns motion",
         [&] {
             const P<CTrackListBoxPictureItem> picture = m_frame->pictureItems()[2];
             m_frame->selectTime((picture->getStart() + picture->getEnd()) / 2, true);
             main_window_test::DialogStep user([](wxDialog& dialog) { press(dialog, "OkButton"); });
             m_frame->command(kSlideshowEditKenBurnsId, wxEVT_BUTTON);
             EXPECT_EQ(user.shown, 1);
         }},
        {"credits", [this] { addOpeningCredits(); }},
        {"the music", [this] { removeTheMusic(); }},
        {"the pictures' duration", [this] { lengthenThePictures("ChangePictureDurationButton"); }},
        {"a picture's length pasted onto another",
         [&] {
             list.copyItem(fixed.get());
             list.pasteOntoItem(m_frame->pictureItems()[3].get());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        ASSERT_TRUE(m_frame->saveProjectFile(m_frame->getProjectFile()));
        ASSERT_FALSE(m_frame->isModified());
        c.change();
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(m_frame->GetTitle().EndsWith("*")) << m_frame->GetTitle();
        expectQuitAsks();
    }
    graphics::components::SetElementDialogs(before);
}

// Each gesture in the track list is one step of the window's history, made with the real mouse: Ctrl+Z takes it back,
// then the turn made before it, and Ctrl+Y does both again. A drop or an edge drag was no step before: Ctrl+Z did
// nothing after it, and the turn before it could no longer be taken back.
TEST_F(MainWindowUserEdits, EveryGestureIsAStepAndTheTurnBeforeItStaysWithinReach)
{
    const struct
    {
        const char* gesture;
        std::function<void()> make;
    } cases[] = {
        {"d dropped onto the gap b|c",
         [this] {
             dragOnScreen(screenPointOf(mainItem(6)), screenPointOf(mainItem(3)));
             EXPECT_EQ(m_frame->pictureNames(), "abdcef");
         }},
        {"the title dropped later",
         [this] {
             const wxPoint at = screenPointOf(title());
             dragOnScreen(at, at + wxPoint(60, 0));
         }},
        {"b's right edge dragged",
         [this] {
             const P<CDynamicRowListBoxRowItem> b = mainItem(2);
             const wxPoint at = screenPointOf(b, b->getEnd(), -3);
             dragOnScreen(at, at + wxPoint(50, 0));
         }},
        {"the title's right edge dragged",
         [this] {
             const wxPoint at = screenPointOf(title(), title()->getEnd(), -3);
             dragOnScreen(at, at + wxPoint(50, 0));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gesture);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        loadSixPictures();
        m_frame->addTitle(0.5);
        expectAStepAfterTheTurn(c.make);
    }
}

// The window's other edits of the show are steps too, each taken back whole by Ctrl+Z before the turn made before
// it: files added, a picture whose file went away taken out at Play (back with its turn should the file return), one
// the thumbnail check cannot read, credits, a paste, and the duration, settings and music dialogs.
TEST_F(MainWindowUserEdits, EveryOtherEditOfTheShowIsAStepAndTheTurnBeforeItStaysWithinReach)
{
    const struct
    {
        const char* edit;
        std::function<void()> make;
    } cases[] = {
        {"a file dropped on the list",
         [this] {
             wxImage image(16, 9);
             image.SetRGB(wxRect(0, 0, 16, 9), 200, 20, 20);
             ASSERT_TRUE(image.SaveFile(m_folder + "/g.png", wxBITMAP_TYPE_PNG));
             wxArrayString files;
             files.Add(m_folder + "/g.png");
             m_frame->dropFilesOnTrackList(files, wxPoint(-1, -1));
             EXPECT_EQ(m_frame->pictureNames(), "abcdefg");
             // The add set the thumbnail workers going: they are done before this case's pictures are deleted, and
             // read no picture of the next.
             const P<CTrackListBoxVideoItemResolver> resolver = m_frame->getTrackList()->getResolver();
             resolver->pause();
             resolver->joinWorker();
         }},
        {"a picture whose file went away, at Play",
         [this] {
             ASSERT_TRUE(wxRenameFile(m_folder + "/e.png", m_folder + "/e.away"));
             main_window_test::DialogAnswers told({wxID_OK});
             m_frame->onPreviewPlayRequest(m_frame->getPreviewPanel());
             m_frame->getPreviewPanel()->stop();
             // Whether the preview then plays is no matter here.
             ASSERT_FALSE(told.seen.empty());
             EXPECT_EQ(told.seen[0], "box: Error during filecheck");
             EXPECT_EQ(m_frame->pictureNames(), "abcdf");
             ASSERT_TRUE(wxRenameFile(m_folder + "/e.away", m_folder + "/e.png"));
         }},
        {"a picture the thumbnail check cannot read",
         [this] {
             wxCommandEvent unreadable(EVT_MED_NOTIFICATION, kNotifyPictureUnreadable);
             unreadable.SetClientData(m_frame->pictureItems()[4].get());
             m_frame->getTrackList()->ProcessWindowEvent(unreadable);
             // It leaves with the others told by then, once the notices posted before are handled.
             testsupport::flushEvents();
             EXPECT_EQ(m_frame->pictureNames(), "abcdf");
         }},
        {"credits", [this] { addOpeningCredits(); }},
        {"a picture's own length pasted onto another",
         [this] {
             CSlideshowTrackListBox& list = *m_frame->getTrackList();
             list.copyItem(m_frame->pictureItems()[5].get());
             list.pasteOntoItem(m_frame->pictureItems()[3].get());
         }},
        {"the durations", [this] { lengthenThePictures("ChangePictureDurationButton"); }},
        {"the settings", [this] { lengthenThePictures("PropertiesButton"); }},
        {"the music", [this] { removeTheMusic(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        loadSixPictures();
        // The last picture keeps a length of its own, for the paste; the music is for the music dialog.
        CSlideshowTrackListBox& list = *m_frame->getTrackList();
        ASSERT_TRUE(projecttest::editShowItemOf(list, m_frame->pictureItems()[5].get(), [](CShowItem& item) {
            item.autoResizable = false;
            item.length = 8;
        }));
        m_frame->getMusicManager()->add(peru::adoptPtr(new CMusicItem(wxS("Song"), m_folder + "/song.mp3", 30.0)));
        m_frame->layoutTrackList();
        expectAStepAfterTheTurn(c.make);
    }
}

std::string fileBytes(const wxString& path)
{
    wxFile file(path);
    std::string bytes(static_cast<std::size_t>(std::max<wxFileOffset>(file.Length(), 0)), '\0');
    if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        bytes.clear();
    return bytes;
}

// Fifteen edits of every kind, the clip editor showing other times between them: turns, deletes, titles and shapes,
// a title's words and place, the durations, a motion. Ctrl+Z fifteen times gives back the opened file's bytes, Ctrl+Y
// fifteen times the edited file's. Before, each step of the clip editor left the history once it showed another time,
// and the undo stopped there.
TEST_F(MainWindowUserEdits, FifteenMixedEditsUndoToTheOpenedBytesAndRedoToTheEditedBytes)
{
    loadSixPictures();
    const wxString opened = m_frame->getProjectFile().GetFullPath();
    const std::string openedBytes = fileBytes(opened);
    ASSERT_FALSE(openedBytes.empty());
    graphics::components::CEditor& editor = *m_frame->getClipEditorEditor();
    const P<graphics::components::IElementDialogs> dialogs(graphics::components::GetElementDialogs());
    graphics::components::SetElementDialogs(peru::adoptPtr(new ConfirmingElementDialogs));
    const auto picture = [this](char name) {
        for (const P<CTrackListBoxPictureItem>& item : m_frame->pictureItems())
            if (item->getFile().GetName() == wxString(name))
                return item;
        ADD_FAILURE() << "no picture " << name;
        return P<CTrackListBoxPictureItem>();
    };
    const auto middle = [](const P<CTrackListBoxPictureItem>& item) { return (item->getStart() + item->getEnd()) / 2; };
    const auto shape = [] {
        return graphics::CreateShapeElement(graphics::CDoubleRect(30.0, 20.0, 20.0, 10.0), *wxBLACK_PEN,
                                            *wxWHITE_BRUSH);
    };
    const P<graphics::CGraphicElement> words = graphics::CGraphicText::Create();
    int edits = 0;
    const auto made = [&edits, this] {
        ++edits;
        EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "") << "after edit " << edits;
    };

    click(screenPointOf(picture('c')));
    key(WXK_LEFT);
    made();
    m_frame->addTitle(middle(picture('a')), words);
    made();
    m_frame->addTitle(middle(picture('a')), shape());
    made();
    click(screenPointOf(picture('f')));
    key(WXK_RIGHT);
    made();
    click(screenPointOf(picture('d')));
    key(WXK_DELETE);
    made();
    m_frame->selectTime(middle(picture('a')), true);
    editor.SetSelection({words}, true);
    editor.EditSelectedElement();
    made();
    {
        P<graphics::components::COperationMove> move;
        graphics::components::createOperation(move, editor.GetDocument(), wxString());
        move->SetOffset(15, 5);
        move->AddElement(words);
        ASSERT_TRUE(editor.ExecuteOperation(move));
    }
    made();
    lengthenThePictures("ChangePictureDurationButton");
    made();
    click(screenPointOf(picture('b')));
    key(WXK_LEFT);
    made();
    m_frame->addTitle(middle(picture('f')), shape());
    made();
    {
        m_frame->selectTime(middle(picture('f')), true);
        main_window_test::DialogStep user([](wxDialog& dialog) { press(dialog, "OkButton"); });
        m_frame->command(kSlideshowEditKenBurnsId, wxEVT_BUTTON);
        EXPECT_EQ(user.shown, 1);
    }
    made();
    click(screenPointOf(picture('a')));
    key(WXK_DELETE);
    made();
    m_frame->addTitle(middle(picture('e')));
    made();
    click(screenPointOf(picture('e')));
    key(WXK_LEFT);
    made();
    click(screenPointOf(picture('b')));
    key(WXK_RIGHT);
    made();
    ASSERT_EQ(edits, 15);
    const wxString edited = m_folder + "/edited.sedprj";
    ASSERT_TRUE(m_frame->saveProjectFile(wxFileName(edited)));
    const std::string editedBytes = fileBytes(edited);
    ASSERT_NE(editedBytes, openedBytes);

    focusTrackList();
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(m_frame->canStep(false)) << "undo " << i + 1 << " of 15";
        key('z', wxMOD_CONTROL);
    }
    EXPECT_FALSE(m_frame->canStep(false));
    const wxString undone = m_folder + "/undone.sedprj";
    ASSERT_TRUE(m_frame->saveProjectFile(wxFileName(undone)));
    EXPECT_EQ(fileBytes(undone), openedBytes);
    focusTrackList();
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(m_frame->canStep(true)) << "redo " << i + 1 << " of 15";
        key('y', wxMOD_CONTROL);
    }
    EXPECT_FALSE(m_frame->canStep(true));
    const wxString redone = m_folder + "/redone.sedprj";
    ASSERT_TRUE(m_frame->saveProjectFile(wxFileName(redone)));
    EXPECT_EQ(fileBytes(redone), editedBytes);
    graphics::components::SetElementDialogs(dialogs);
}

// What the user chose for each item of the main track: a picture's own motion (not the one a picture takes when it is
// first shown), a transition and whether by hand.
std::string chosenState(const CShow& show)
{
    std::string text;
    for (const CShowItem& item : show.getItems(ShowTrack::main))
        text += wxString::Format("%p:%s%s ",
                                 static_cast<const void*>(item.kenBurns && item.kenBurns->getType() == kbetCustom
                                                              ? item.kenBurns.get()
                                                              : nullptr),
                                 item.transition ? item.transition->getName() : wxString("-"), item.manual ? "!" : "")
                    .utf8_string();
    return text;
}

// The first installed transition other than the one the item has, and its index.
int anotherTransition(const CTrackListBoxVideoTransitionItem& item)
{
    const P<CPluginManager> plugins = getMovieEditorApp()->getPluginManager();
    for (std::int32_t i = 0; plugins && i < plugins->getTransitionCount(); ++i)
        if (plugins->getTransition(i) != item.getTransition())
            return i;
    ADD_FAILURE() << "no other transition is installed";
    return 0;
}

wxControlWithItems* firstListOf(wxWindow& window)
{
    for (wxWindow* child : window.GetChildren()) {
        if (auto* list = dynamic_cast<wxControlWithItems*>(child))
            return list;
        if (wxControlWithItems* inner = firstListOf(*child))
            return inner;
    }
    return nullptr;
}

// A picture's own Ken Burns motion and a transition chosen for one place (from the clip editor's menu or from its
// dialog) are steps too: Ctrl+Z takes the choice back, then the turn made before it, and Ctrl+Y does both again. They
// were no steps before: Ctrl+Z took back the turn and left the choice.
// A theme's element put on a time where a title of that theme lies under another title takes its place; Ctrl+Z
// puts that title back under the other, and the turn made before stays within reach (it came back over the other,
// the turn's step no longer applied to the show, and Ctrl+Z stopped there for good).
TEST_F(MainWindowUserEdits, ATakenBackThemeChangePutsItsTitleBackInItsPlace)
{
    loadSixPictures();
    const wxString category = wxS("med.CThemeCategory.logo");
    const P<graphics::CGraphicElement> badge = graphics::CGraphicText::Create();
    badge->AddTag(kThemeElementTag);
    badge->AddTag(category);
    addTitleOverTheWholeShow(badge);
    addTitleOverTheWholeShow();
    const CShow& show = *m_frame->getTrackList()->getShow();
    turnFirstPicture();
    const std::string turned = showState(show);

    // The change the theme list makes of the overlay the clip editor shows.
    graphics::components::CEditor* editor = m_frame->getClipEditorEditor();
    const P<graphics::CGraphicDocument> format = graphics::CGraphicDocument::Create();
    const P<graphics::CGraphicElement> fresh = graphics::CGraphicText::Create();
    fresh->AddTag(category);
    format->AddElement(fresh);
    const P<CThemeOperationStack> change =
        makeThemeChange(nullptr, category, editor->GetDocument(), *format, wxS("change theme"));
    ASSERT_TRUE(editor->ExecuteOperation(P<graphics::components::COperation>(change.get())));
    ASSERT_NE(showState(show), turned);

    focusTrackList();
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(showState(show), turned) << "the titles back in their order";
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureItems()[0]->getRotation(), 0) << "then the turn before it";
}

TEST_F(MainWindowUserEdits, AMotionOrATransitionChosenForOnePlaceIsAStepAndTheTurnBeforeItStaysWithinReach)
{
    // The second transition of the main row, shown in the clip editor.
    const auto showTransition = [this] {
        CDynamicRowListBoxRowImpl& row = m_frame->getTrackList()->getMainRow();
        std::vector<P<CTrackListBoxVideoTransitionItem>> transitions;
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(row.getItem(i).get()))
                transitions.emplace_back(transition);
        EXPECT_GE(transitions.size(), 2u);
        const P<CTrackListBoxVideoTransitionItem> shown = transitions.at(1);
        m_frame->selectTime((shown->getStart() + shown->getEnd()) / 2, true);
        return shown;
    };
    // Three transitions to choose from, for as long as the test runs.
    struct Transitions
    {
        const P<CPluginManager> before = getMovieEditorApp()->getPluginManager();
        const wxString folder = wxFileName::CreateTempFileName("chosentransitions");
        Transitions()
        {
            wxRemoveFile(folder);
            project_file_test::writeCatalogue(folder, {"Dissolve", "Iris"});
            const P<CPluginManager> plugins = peru::adoptPtr(new CPluginManager(
                wxFileName::DirName(folder + "/animations"), wxFileName::DirName(folder + "/filter")));
            EXPECT_TRUE(plugins->loadAll());
            getMovieEditorApp()->setService(AppService::pluginManager, plugins);
        }
        ~Transitions()
        {
            getMovieEditorApp()->setService(AppService::pluginManager, before);
            wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        }
    } const transitions;
    const struct
    {
        const char* choice;
        std::function<void()> make;
    } cases[] = {
        {"a picture's Ken Burns motion, OK",
         [this] {
             const P<CTrackListBoxPictureItem> picture = m_frame->pictureItems()[2];
             m_frame->selectTime((picture->getStart() + picture->getEnd()) / 2, true);
             main_window_test::DialogStep user([](wxDialog& dialog) { press(dialog, "OkButton"); });
             m_frame->command(kSlideshowEditKenBurnsId, wxEVT_BUTTON);
             EXPECT_EQ(user.shown, 1);
         }},
        {"a transition from the clip editor's menu",
         [&] {
             const P<CTrackListBoxVideoTransitionItem> shown = showTransition();
             m_frame->command(kSlideshowTransitionFirstId + anotherTransition(*shown));
         }},
        {"a transition from its dialog",
         [&] {
             const P<CTrackListBoxVideoTransitionItem> shown = showTransition();
             const int other = anotherTransition(*shown);
             main_window_test::DialogStep user([other](wxDialog& dialog) {
                 wxControlWithItems* list = firstListOf(dialog);
                 ASSERT_NE(list, nullptr);
                 list->SetSelection(other);
                 dialog.EndModal(wxID_OK);
             });
             m_frame->command(kSlideshowExtendedTransitionId);
             EXPECT_EQ(user.shown, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        loadSixPictures();
        turnFirstPicture();
        const CShow& show = *m_frame->getTrackList()->getShow();
        const std::string turned = chosenState(show);
        c.make();
        const std::string made = chosenState(show);
        ASSERT_NE(made, turned);
        EXPECT_TRUE(m_frame->GetTitle().EndsWith("*")) << m_frame->GetTitle();

        focusTrackList();
        key('z', wxMOD_CONTROL);
        EXPECT_EQ(chosenState(show), turned) << "the choice is taken back";
        EXPECT_NE(m_frame->pictureItems()[0]->getRotation(), 0) << "and only the choice";
        key('z', wxMOD_CONTROL);
        EXPECT_EQ(m_frame->pictureItems()[0]->getRotation(), 0) << "then the turn before it";
        key('y', wxMOD_CONTROL);
        key('y', wxMOD_CONTROL);
        EXPECT_EQ(chosenState(show), made);
        EXPECT_NE(m_frame->pictureItems()[0]->getRotation(), 0);
        EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    }
}

// "*" follows the history's place: Ctrl+Z back to the show the file holds (the opened one, then the saved one) clears
// it and Quit asks nothing, Ctrl+Y back to it clears it too, and any step away from it, a title's included, brings it
// back. A change no step holds keeps it until the project is saved. The mark stayed after every undo before.
TEST_F(MainWindowUserEdits, TheMarkFollowsTheHistoryBackToWhatTheFileHolds)
{
    loadSixPictures();
    const auto marked = [this] { return m_frame->isModified() && m_frame->GetTitle().EndsWith("*"); };
    const auto unmarked = [this] { return !m_frame->isModified() && !m_frame->GetTitle().EndsWith("*"); };
    turnFirstPicture();
    EXPECT_TRUE(marked());
    key('z', wxMOD_CONTROL);
    EXPECT_TRUE(unmarked()) << "back to the opened file's show: " << m_frame->GetTitle();
    key('y', wxMOD_CONTROL);
    EXPECT_TRUE(marked());

    ASSERT_TRUE(m_frame->saveProjectFile(m_frame->getProjectFile()));
    EXPECT_TRUE(unmarked());
    click(screenPointOf(m_frame->pictureItems()[4]));
    key(WXK_DELETE);
    ASSERT_EQ(m_frame->pictureNames(), "abcdf");
    EXPECT_TRUE(marked());
    addTitleOverTheWholeShow();
    EXPECT_TRUE(marked());
    focusTrackList();
    key('z', wxMOD_CONTROL);
    EXPECT_TRUE(marked()) << "the title is taken back, the delete stands";
    key('z', wxMOD_CONTROL);
    ASSERT_EQ(m_frame->pictureNames(), "abcdef");
    EXPECT_TRUE(unmarked()) << "back to the saved show: " << m_frame->GetTitle();
    key('z', wxMOD_CONTROL);
    ASSERT_EQ(m_frame->pictureItems()[0]->getRotation(), 0);
    EXPECT_TRUE(marked()) << "the turn the file holds is taken back";
    key('y', wxMOD_CONTROL);
    EXPECT_TRUE(unmarked()) << "redone back to the saved show";
    key('y', wxMOD_CONTROL);
    key('y', wxMOD_CONTROL);
    EXPECT_TRUE(marked());
    EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 1);
    key('z', wxMOD_CONTROL);
    key('z', wxMOD_CONTROL);
    ASSERT_TRUE(unmarked());

    // A change no step holds (one that leaves every item in its place, so that the steps still apply): undo and redo
    // around it leave the mark until a save.
    ASSERT_TRUE(projecttest::editShowItemOf(*m_frame->getTrackList(), m_frame->pictureItems()[5].get(),
                                            [](CShowItem& item) { item.autoResizable = false; }));
    EXPECT_TRUE(marked());
    key('z', wxMOD_CONTROL);
    key('y', wxMOD_CONTROL);
    EXPECT_TRUE(marked());
    ASSERT_TRUE(m_frame->saveProjectFile(m_frame->getProjectFile()));
    EXPECT_TRUE(unmarked());
    focusTrackList();
    key('z', wxMOD_CONTROL);
    EXPECT_TRUE(marked());
    key('y', wxMOD_CONTROL);
    ASSERT_TRUE(unmarked());

    main_window_test::DialogAnswers answers;
    m_frame->command(wxID_EXIT);
    EXPECT_TRUE(answers.seen.empty()) << "Quit asks nothing of the project the file holds";
    EXPECT_EQ(m_frame->loopEnds, 1);
}

// The tool bar's Undo and Redo say what Ctrl+Z and Ctrl+Y will do, wherever the focus is. Once every item was deleted
// the clip editor shows and edits nothing; its Undo greyed out then, while its Ctrl+Z still brought everything back.
TEST_F(MainWindowUserEdits, TheToolBarsUndoFollowsTheOneHistoryWhereverTheFocusIs)
{
    loadSixPictures();
    addTitleOverTheWholeShow();
    wxToolBar& tools = *m_frame->getToolBar();
    graphics::components::CEditor& editor = *m_frame->getClipEditorEditor();
    const auto buttons = [&] {
        // Twice: the first pass may first make the clip editor read-only.
        m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return std::string(tools.GetToolEnabled(graphics::components::kCmdUndo) ? "undo" : "-") +
               (tools.GetToolEnabled(graphics::components::kCmdRedo) ? " redo" : " -");
    };
    const auto focusEditor = [&editor] {
        editor.SetFocus();
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&editor] { return editor.HasFocus(); }));
    };
    focusTrackList();
    key('a', wxMOD_CONTROL);
    key(WXK_DELETE);
    ASSERT_EQ(m_frame->pictureNames(), "");
    ASSERT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 0);
    EXPECT_EQ(buttons(), "undo -") << "the track list has the focus";
    focusEditor();
    EXPECT_EQ(buttons(), "undo -") << "the clip editor has the focus";

    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdef");
    EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 1);
    // The title's own step stays within reach, whatever the clip editor showed when everything was deleted.
    EXPECT_EQ(buttons(), "undo redo");
    focusTrackList();
    EXPECT_EQ(buttons(), "undo redo");
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "");
    EXPECT_EQ(buttons(), "undo -");
}

// Ctrl+Q, shown beside File > Quit, quits from every place the window's focus may be: with changes it first asks
// whether to save them (Cancel keeps the window), without it ends at once.
TEST_F(MainWindowUserEdits, CtrlQQuitsWhereverTheFocusIs)
{
    loadSixPictures();
    turnFirstPicture();
    ASSERT_TRUE(m_frame->isModified());
    struct Case
    {
        const char* name;
        wxWindow* window;
    };
    const Case cases[] = {
        {"the track list", m_frame->getTrackList()},
        {"the clip editor", m_frame->getClipEditorEditor()},
        {"the preview", m_frame->getPreviewPanel()},
        {"the tool bar", m_frame->getToolBar()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.window, nullptr);
        c.window->SetFocus();
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] {
            for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent())
                if (focus == c.window)
                    return true;
            return false;
        }));
        main_window_test::DialogAnswers answers({wxID_CANCEL});
        key('q', wxMOD_CONTROL);
        testsupport::yieldAndPumpUntil([&] { return !answers.seen.empty(); });
        EXPECT_EQ(answers.seen, std::vector<std::string>{"box: Tarvolen Lumetta 2013"});
        EXPECT_EQ(m_frame->loopEnds, 0);
    }
    ASSERT_TRUE(m_frame->saveProjectFile(m_frame->getProjectFile()));
    focusTrackList();
    key('q', wxMOD_CONTROL);
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([this] { return m_frame->loopEnds == 1; }));
}

// While a modal editor (the Text Editor, the Table Editor) runs over the window, Quit is not offered: neither its
// command nor the online services' close request ends the program under the editor, whose text would go into no
// file. Once the editor has ended, Quit ends the program.
TEST_F(MainWindowUserEdits, QuitIsNotOfferedWhileAModalEditorRunsOverTheWindow)
{
    loadSixPictures();
    ASSERT_FALSE(m_frame->isModified());
    const wxWeakRef<graphics::components::CModalFrame> editor =
        new graphics::components::CModalFrame(m_frame, wxID_ANY, "Editor");
    std::vector<std::string> seen;
    int endsDuringRun = -1;
    bool shownDuringRun = false;
    editor->CallAfter([&] {
        main_window_test::DialogAnswers answers({wxID_NO});
        m_frame->command(wxID_EXIT);
        m_frame->closeFromOutside();
        testsupport::yieldAndPumpUntil([] { return false; }, 10);
        seen = answers.seen;
        endsDuringRun = m_frame->loopEnds;
        shownDuringRun = m_frame->IsShown();
        editor->EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(editor->ShowModal(), wxID_CANCEL);
    if (editor)
        editor->Destroy();
    EXPECT_EQ(seen, std::vector<std::string>{});
    EXPECT_EQ(endsDuringRun, 0);
    EXPECT_TRUE(shownDuringRun);
    m_frame->command(wxID_EXIT);
    EXPECT_EQ(m_frame->loopEnds, 1);
}

} // namespace

// A right press held a while, as a user's is, and its release on a picture: the context menu opens and stays open
// after the release.
TEST_F(MainWindowUserEdits, TheContextMenuStaysOpenAfterTheRightButtonIsReleased)
{
    loadSixPictures();
    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    bool opened = false, closed = false, open = false, released = false;
    // Looked at a while after the release; then closed by Escape.
    wxTimer look, release;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        open = !closed;
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    release.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        released = true;
        wxUIActionSimulator().MouseUp(wxMOUSE_BTN_RIGHT);
        look.StartOnce(400);
    });
    list.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        opened = true;
        if (released)
            look.StartOnce(400);
        event.Skip();
    });
    list.Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
        closed = true;
        event.Skip();
    });
    wxUIActionSimulator mouse;
    mouse.MouseMove(screenPointOf(m_frame->pictureItems()[2]));
    testsupport::yieldAndPumpUntil([] { return false; }, 5);
    mouse.MouseDown(wxMOUSE_BTN_RIGHT);
    release.StartOnce(800);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return opened && closed; }));
    EXPECT_TRUE(open) << "the menu closed with the release";
}

// Right after Save as (and Save), with no click into the window, Ctrl+Z and Ctrl+Y work: the window hands the keyboard
// back to where it was before the save and its chooser took the window's input, also to a user who was in another
// program meanwhile.
TEST_F(MainWindowUserEdits, CtrlZAndCtrlYWorkRightAfterSaveAsWithoutAClick)
{
    loadSixPictures();
    click(screenPointOf(m_frame->pictureItems()[4]));
    ASSERT_EQ(wxWindow::FindFocus(), m_frame->getTrackList());
    key(WXK_DELETE);
    ASSERT_EQ(m_frame->pictureNames(), "abcdf");

    // The chooser answered with a name, as a user types it.
    class SaveAsAnswer : public wxModalDialogHook
    {
    public:
        explicit SaveAsAnswer(wxString path) : m_path(std::move(path)) { Register(); }
        ~SaveAsAnswer() override { Unregister(); }
        int chosen = 0;

    protected:
        int Enter(wxDialog* dialog) override
        {
            auto* files = dynamic_cast<wxFileDialog*>(dialog);
            if (!files)
                return wxID_NONE;
            ++chosen;
            // The chooser takes the folder in idle time of its own.
            for (int round = 0; round < 400 && files->GetPath() != m_path; ++round) {
                if (round % 20 == 0)
                    files->SetPath(m_path);
                wxYield();
                wxMilliSleep(5);
            }
            return wxID_OK;
        }
        void Exit(wxDialog*) override {}

    private:
        wxString m_path;
    };
    const wxString saved = m_folder + "/saved as.sedprj";
    {
        SaveAsAnswer answer(saved);
        m_frame->command(CSlideshowMovieEditorFrame::kSaveProjectAsId);
        EXPECT_EQ(answer.chosen, 1);
    }
    ASSERT_TRUE(wxFileExists(saved));
    ASSERT_FALSE(m_frame->isModified());
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdef") << "Ctrl+Z right after Save as";
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdf") << "Ctrl+Y right after Save as";

    m_frame->command(CSlideshowMovieEditorFrame::kSaveProjectId);
    ASSERT_FALSE(m_frame->isModified());
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdef") << "Ctrl+Z right after Save";

    // A save while another window has the keyboard, as a long one the user leaves for another program: back in the
    // window, the keys work at once. Only a window manager moves the keyboard between windows as a user does.
    if (!testsupport::windowManagerRuns())
        return;
    auto* other = new wxFrame(nullptr, wxID_ANY, "Another program", wxPoint(1040, 860), wxSize(200, 120));
    other->Show();
    ASSERT_TRUE(testsupport::settledOnScreen(*other));
    ASSERT_TRUE(testsupport::keyboardTo(*other));
    ASSERT_TRUE(m_frame->saveProjectFile(m_frame->getProjectFile()));
    other->Destroy();
    testsupport::flushEvents();
    ASSERT_TRUE(testsupport::keyboardTo(*m_frame));
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdf") << "Ctrl+Y back from another window";
}

// The button with the keyboard disabled, as Shape is when an undo takes the last picture away: the toolkit leaves the
// keyboard with no window, and Ctrl+Z and Ctrl+Y still work without a click.
TEST_F(MainWindowUserEdits, CtrlZAndCtrlYWorkAfterTheButtonWithTheKeyboardIsDisabled)
{
    loadSixPictures();
    click(screenPointOf(m_frame->pictureItems()[4]));
    key(WXK_DELETE);
    ASSERT_EQ(m_frame->pictureNames(), "abcdf");
    wxWindow* shape = m_frame->FindWindow(CSlideshowMovieEditorFrame::kNewShapeId);
    ASSERT_NE(shape, nullptr);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return shape->IsShownOnScreen() && shape->IsEnabled(); }));
    shape->SetFocus();
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return wxWindow::FindFocus() == shape; }));
    shape->Disable();
    testsupport::flushEvents();
    ASSERT_EQ(wxWindow::FindFocus(), nullptr) << "the toolkit gave the keyboard to no window";
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdef") << "Ctrl+Z with no window holding the keyboard";
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdf") << "and Ctrl+Y";
}
