// The slideshow window's edits with the real mouse and keyboard (XTest) after a project was loaded: the clicked
// picture is the one Delete removes, every change to the show marks the project modified, and undo takes back the
// newest step, of the track list or of the clip editor, wherever the focus is.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/main_frame/slideshow_editor_frame_rules.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/project_file_test_program.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "graphics/document/graphic_text.h"
#include "graphics/editor/element_operations.h"
#include "render/model/kenburns_params.h"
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
    void addTitle(double at)
    {
        selectTime(at, true);
        P<graphics::components::COperationNewElement> operation;
        graphics::components::createOperation(operation, getClipEditorEditor()->GetDocument(), wxString());
        operation->AddElement(graphics::CGraphicText::Create());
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
};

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
        m_frame = main_window_test::openWindow<EditsFrame>();
    }
    void TearDown() override
    {
        wxUIActionSimulator().MouseUp();
        main_window_test::closeWindow(m_frame);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
    }

    // Pictures "a".."f" saved as a project and loaded into a fresh window, as after a restart.
    void loadSixPictures()
    {
        for (const char name : std::string("abcdef")) {
            const wxString path = m_folder + "/" + name + ".png";
            wxImage image(16, 9);
            image.SetRGB(wxRect(0, 0, 16, 9), 40 * (name - 'a'), 90, 160);
            ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
            m_frame->getTrackList()->addPictureItem(wxFileName(path), 5, -1);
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
    void addTitleOverTheWholeShow()
    {
        const double elementDuration = getMovieEditorApp()->getGlobalElementDuration();
        getMovieEditorApp()->setGlobalElementDuration(m_frame->getTrackList()->getTotalLength());
        m_frame->addTitle(0.5);
        getMovieEditorApp()->setGlobalElementDuration(elementDuration);
        ASSERT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 1);
    }

    // A point in the middle of the item's span that hits it, in screen coordinates.
    wxPoint screenPointOf(const P<CDynamicRowListBoxRowItem>& item)
    {
        CSlideshowTrackListBox& list = *m_frame->getTrackList();
        for (const graphics::CDoublePoint& at : list.getTimePositions((item->getStart() + item->getEnd()) / 2)) {
            const int x = static_cast<int>(at.x);
            std::vector<int> rows;
            for (int y = 0; y < list.GetClientSize().y; ++y) {
                int offsetX = 0, offsetY = 0, index = -1;
                if (list.hitTestItem(x, y, offsetX, offsetY, index) == item)
                    rows.push_back(y);
            }
            if (!rows.empty())
                return list.ClientToScreen(wxPoint(x, rows[rows.size() / 2]));
        }
        ADD_FAILURE() << "the item is not in sight";
        return wxPoint();
    }
    void click(const wxPoint& screen)
    {
        wxUIActionSimulator mouse;
        mouse.MouseMove(screen);
        testsupport::yieldAndPumpUntil([] { return false; }, 5);
        mouse.MouseClick();
        testsupport::yieldAndPumpUntil([] { return false; }, 10);
    }
    void focusTrackList()
    {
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

    wxString m_folder;
    EditsFrame* m_frame = nullptr;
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

// The clip editor's history ends with the document it shows; its steps leave the window's history with it, and the
// steps around them keep their order.
TEST_F(MainWindowUserEdits, TheClipEditorsStepsLeaveTheHistoryWithItsDocument)
{
    loadSixPictures();
    // A short title on the first picture, then a delete far from it: the clip editor shows the deleted picture's
    // time, without the title, and its history is over.
    m_frame->addTitle(0.5);
    ASSERT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 1);
    ASSERT_LT(m_frame->getTrackList()->getSubtitleRow().getItem(0)->getEnd(), m_frame->pictureItems()[4]->getStart());
    click(screenPointOf(m_frame->pictureItems()[4]));
    key(WXK_DELETE);
    ASSERT_EQ(m_frame->pictureNames(), "abcdf");
    ASSERT_EQ(m_frame->getClipEditorEditor()->GetOperationHistory()->GetCount(), 0);

    focusTrackList();
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdef");
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 1) << "the title's step went with its document";
    key('y', wxMOD_CONTROL);
    EXPECT_EQ(m_frame->pictureNames(), "abcdf");
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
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
    m_frame->getTrackList()->addPictureItem(wxFileName(added), 5, -1);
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

    ASSERT_TRUE(m_frame->saveProjectFile(m_frame->getProjectFile()));
    std::vector<P<CTrackListBoxVideoTransitionItem>> transitions;
    for (int i = 0; i < list.getMainRow().getItemCount(); ++i)
        if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(list.getMainRow().getItem(i).get()))
            transitions.emplace_back(transition);
    ASSERT_GE(transitions.size(), 2u);
    ASSERT_TRUE(list.editShowItemOf(transitions[0].get(), [](CShowItem& item) { item.manual = true; }));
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
