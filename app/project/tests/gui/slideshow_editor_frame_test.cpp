#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/production/kenburns/kenburns_params.h"
#include "app/production/new_project_wizard.h"
#include "app/project/clip_editor/video_editor_panel_editor.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/model/slide_duration.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/catalogues/plugin_manager.h"
#include "app/shell/catalogues/skin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "graphics/document/skin_manager.h"
#include "render/engine/kestrel_handler.h"
#include "tests/support/program_folder.h"

using namespace med;
using peru::P;

namespace {

// The window as the program builds it, kept from ending the test program's main loop.
class SlideshowFrameUnderTest : public CSlideshowEditorFrame
{
public:
    SlideshowFrameUnderTest() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }

    P<CTrackListBoxPictureItem> addPicture(const char* name = "a.jpg")
    {
        P<CTrackListBoxPictureItem> picture =
            getTrackList()->addPictureItem(wxFileName(wxString("/pictures/") + name), 5, -1);
        getTrackList()->relayout(nullptr, 5, 1, false, false);
        return picture;
    }
    void modify() { markModified(); }
    void exitMainLoop() override {}
};

// Answers the next modal dialog with the step given, once its loop runs.
class SlideshowFrameUser : public wxModalDialogHook
{
public:
    explicit SlideshowFrameUser(std::function<void(wxDialog&)> step) : m_step(std::move(step)) { Register(); }
    ~SlideshowFrameUser() override { Unregister(); }
    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        ++shown;
        dialog->CallAfter([this, dialog] {
            m_step(*dialog);
            if (dialog->IsModal()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->EndModal(wxID_CANCEL);
            }
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog&)> m_step;
};

class SlideshowEditorFrame : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const wxString program =
            testsupport::formProgramFolderWithBuiltSkin({"default", "graphics", "wxpreview"});
        ASSERT_FALSE(program.empty());
        graphics::CSkinManager::GetInstance()->SetArtDirectory(wxFileName::DirName(program + "/skins/graphics"));
        ASSERT_TRUE(getMovieEditorApp()->loadXrc());
        getMovieEditorApp()->setService(AppService::kestrelHandler, peru::adoptPtr(new CKestrelHandler));
    }
    static void TearDownTestSuite() { getMovieEditorApp()->setService(AppService::kestrelHandler, nullptr); }

    void SetUp() override
    {
        m_frame = new SlideshowFrameUnderTest;
        m_frame->initFrame();
        m_frame->Show();
        wxYield();
    }
    void TearDown() override
    {
        m_frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }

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

    const wxString path = wxFileName::CreateTempFileName("slideshowtitle") + ".sedprj";
    m_frame->setProjectFile(wxFileName(path));
    m_frame->updateTitle();
    EXPECT_EQ(m_frame->GetTitle(), base + "*") << "a file not yet written is not named";
    wxFFile(path, "w").Write("x");
    m_frame->updateTitle();
    EXPECT_EQ(m_frame->GetTitle(), base + " (" + path + ")*");
    wxRemoveFile(path);
}

TEST_F(SlideshowEditorFrame, ArrowKeysTurnTheShownPictureAndOtherKeysNothing)
{
    const P<CTrackListBoxPictureItem> picture = m_frame->addPicture();
    m_frame->getClipEditor()->setItems({P<CTrackListBoxCommonItem>(picture.get())});
    m_frame->handleArrowKey(WXK_UP);
    m_frame->handleArrowKey('A');
    EXPECT_DOUBLE_EQ(picture->getRotation(), 0.0);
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
    second->setKenBurns(own);
    m_frame->getSlideSettings()->setKenBurnsEffectType(1);

    m_frame->selectTime(first->getStart() + 0.1, true);
    ASSERT_TRUE(first->getKenBurns());
    EXPECT_EQ(first->getKenBurns()->getType(), 1);
    m_frame->selectTime(second->getEnd() - 0.1, true);
    EXPECT_EQ(second->getKenBurns().get(), own.get()) << "a picture's own motion stays";
    EXPECT_EQ(CSlideshowEditorFrame::kenBurnsReferenceSize(16.0 / 9.0), wxSize(512, 288));
    EXPECT_EQ(CSlideshowEditorFrame::kenBurnsReferenceSize(4.0 / 3.0), wxSize(512, 384));
}

TEST_F(SlideshowEditorFrame, FinishingWithTheDefaultTitleAsksForOneAndKeepsItOnOk)
{
    const P<CSlideDuration>& settings = m_frame->getSlideSettings();
    settings->setTitleIsDefault(false);
    {
        SlideshowFrameUser user([](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); });
        EXPECT_TRUE(m_frame->confirmFinish());
        EXPECT_EQ(user.shown, 0);
    }
    settings->setTitleIsDefault(true);
    settings->setTitle(wxS("My slideshow"));
    {
        SlideshowFrameUser user([](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); });
        EXPECT_FALSE(m_frame->confirmFinish());
        EXPECT_EQ(settings->getTitle(), "My slideshow");
    }
    {
        SlideshowFrameUser user([](wxDialog& dialog) {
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
    m_frame->getTrackList()->setMarker(CTrackListBox::kEditMarker, picture->getStart() + 0.5);
    wxCommandEvent entry(wxEVT_MENU, 6365);
    m_frame->ProcessWindowEvent(entry);
    EXPECT_FALSE(m_frame->isModified());
}

} // namespace

namespace {

void slideshowFramePress(wxDialog& dialog, const char* button)
{
    wxCommandEvent press(wxEVT_BUTTON, XRCID(button));
    press.SetEventObject(dialog.FindWindow(XRCID(button)));
    dialog.ProcessWindowEvent(press);
}

TEST_F(SlideshowEditorFrame, KenBurnsEditKeepsAPicturesOwnMotionAndStoresItAsCustom)
{
    const wxString path = wxFileName::CreateTempFileName("slideshowkb") + ".png";
    ASSERT_TRUE(wxImage(64, 48).SaveFile(path, wxBITMAP_TYPE_PNG));
    const P<CTrackListBoxPictureItem> picture = m_frame->getTrackList()->addPictureItem(wxFileName(path), 5, -1);
    m_frame->getTrackList()->relayout(nullptr, 5, 1, false, false);
    const P<CKenBurnsParams> own = CKenBurnsParams::create(2);
    own->setStart(0.1, 0.2, 1.5);
    own->setEnd(0.3, 0.4, 1.0);
    picture->setKenBurns(own);
    m_frame->getClipEditor()->setPosition(picture->getStart() + 0.5);

    {
        SlideshowFrameUser user([](wxDialog& dialog) { slideshowFramePress(dialog, "CancelButton"); });
        wxCommandEvent edit(wxEVT_BUTTON, 6216);
        m_frame->ProcessWindowEvent(edit);
        EXPECT_EQ(user.shown, 1);
    }
    EXPECT_EQ(picture->getKenBurns()->getType(), 2) << "a cancelled edit changes nothing";
    EXPECT_FALSE(m_frame->isModified());
    {
        SlideshowFrameUser user([](wxDialog& dialog) { slideshowFramePress(dialog, "OkButton"); });
        wxCommandEvent edit(wxEVT_MENU, 6216);
        m_frame->ProcessWindowEvent(edit);
    }
    ASSERT_TRUE(picture->getKenBurns());
    EXPECT_EQ(picture->getKenBurns()->getType(), 4);
    EXPECT_TRUE(m_frame->isModified());
    wxRemoveFile(path);
}

TEST_F(SlideshowEditorFrame, DurationDialogsOnOkMarkTheProjectAndEmptyMusicEndsAutomaticLength)
{
    m_frame->addPicture("a.jpg");
    m_frame->addPicture("b.jpg");
    const P<CSlideDuration>& settings = m_frame->getSlideSettings();
    settings->setAutoLengthEnabled(true);
    {
        SlideshowFrameUser user([](wxDialog& dialog) { slideshowFramePress(dialog, "OKButton"); });
        wxCommandEvent change(wxEVT_BUTTON, XRCID("ChangePictureDurationButton"));
        m_frame->ProcessWindowEvent(change);
        EXPECT_EQ(user.shown, 1);
    }
    EXPECT_TRUE(m_frame->isModified());
    settings->setAutoLengthEnabled(true);
    {
        SlideshowFrameUser user([](wxDialog& dialog) { slideshowFramePress(dialog, "OKButton"); });
        wxCommandEvent properties(wxEVT_BUTTON, XRCID("PropertiesButton"));
        m_frame->ProcessWindowEvent(properties);
        EXPECT_EQ(user.shown, 1);
    }
    EXPECT_FALSE(settings->getAutoLengthEnabled());
}

} // namespace

namespace {

// Answers modal dialogs without showing them, in order, and notes which came.
class SlideshowFrameAnswers : public wxModalDialogHook
{
public:
    explicit SlideshowFrameAnswers(std::vector<int> answers) : m_answers(std::move(answers)) { Register(); }
    ~SlideshowFrameAnswers() override { Unregister(); }
    std::vector<std::string> seen;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<wxMessageDialog*>(dialog))
            seen.push_back("question");
        else if (dynamic_cast<CNewProjectWizardSlideshow*>(dialog))
            seen.push_back("wizard");
        else
            seen.push_back("other");
        const int answer = m_answers.empty() ? wxID_CANCEL : m_answers.front();
        if (!m_answers.empty())
            m_answers.erase(m_answers.begin());
        return answer;
    }
    void Exit(wxDialog*) override {}

private:
    std::vector<int> m_answers;
};

TEST_F(SlideshowEditorFrame, NewProjectAsksAboutUnsavedChangesBeforeTheWizard)
{
    m_frame->modify();
    {
        SlideshowFrameAnswers answers({wxID_CANCEL});
        wxCommandEvent command(wxEVT_MENU, CSlideshowMovieEditorFrame::kNewProjectId);
        m_frame->ProcessWindowEvent(command);
        EXPECT_EQ(answers.seen, std::vector<std::string>({"question"}));
    }
    EXPECT_TRUE(m_frame->isModified()) << "cancelling the question keeps the project";
    {
        SlideshowFrameAnswers answers({wxID_NO, wxID_CANCEL});
        wxCommandEvent command(wxEVT_MENU, CSlideshowMovieEditorFrame::kNewProjectId);
        m_frame->ProcessWindowEvent(command);
        EXPECT_EQ(answers.seen, std::vector<std::string>({"question", "wizard"}));
    }
}

} // namespace

namespace {

// 120 installed transitions, named t000 … t119, read from descriptor files as the program reads them.
P<CPluginManager> slideshowFrameTransitions()
{
    const wxString folder = wxFileName::CreateTempFileName("slideshowtransitions");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder);
    for (int i = 0; i < 120; ++i) {
        const wxString name = wxString::Format("t%03d", i);
        wxFFile(folder + "/transition_" + name + ".xml", "w")
            .Write("<transitionfile><name text=\"" + name + "\"/><sequence src=\"" + name +
                   ".kseq\"/><icon-menu src=\"none.png\"/><params hide=\"false\"/></transitionfile>");
    }
    P<CPluginManager> plugins = peru::adoptPtr(new CPluginManager(wxFileName::DirName(folder), wxFileName()));
    plugins->loadTransitions();
    return plugins;
}

TEST_F(SlideshowEditorFrame, TransitionPopupListsTheFirstHundredAndEntriesSetTheItemAtTheEditMarker)
{
    const P<CPluginManager> plugins = slideshowFrameTransitions();
    ASSERT_EQ(plugins->getTransitionCount(), 120);
    const P<CPluginManager> before = getMovieEditorApp()->getPluginManager();
    getMovieEditorApp()->setService(AppService::pluginManager, plugins);

    std::unique_ptr<wxMenu> popup(m_frame->buildTransitionPopup());
    const wxMenuItemList& entries = popup->GetMenuItems();
    ASSERT_EQ(entries.size(), 102u);
    EXPECT_EQ(entries[0]->GetId(), 6365);
    EXPECT_EQ(entries[0]->GetItemLabelText(), "t000");
    EXPECT_EQ(entries[99]->GetId(), 6464);
    EXPECT_EQ(entries[99]->GetItemLabelText(), "t099");
    EXPECT_TRUE(entries[100]->IsSeparator());
    EXPECT_EQ(entries[101]->GetId(), 6465);
    EXPECT_EQ(entries[101]->GetItemLabelText(), "Extended...");

    m_frame->addPicture("a.jpg");
    m_frame->addPicture("b.jpg");
    CSlideshowTrackListBox* list = m_frame->getTrackList();
    list->relayout(plugins->getTransition(0), 5, 1, false, false);
    P<CTrackListBoxVideoTransitionItem> item;
    for (int i = 0; i < list->getMainRow().getItemCount() && !item; ++i)
        item = P<CTrackListBoxVideoTransitionItem>(
            dynamic_cast<CTrackListBoxVideoTransitionItem*>(list->getMainRow().getItem(i).get()));
    ASSERT_TRUE(item) << list->getMainRow().getItemCount();
    const double between = (item->getStart() + item->getEnd()) / 2;
    ASSERT_EQ(list->findTransitionAt(between).get(), item.get());
    list->setMarker(CTrackListBox::kEditMarker, between);
    wxCommandEvent choose(wxEVT_MENU, 6365 + 7);
    m_frame->ProcessWindowEvent(choose);
    EXPECT_EQ(item->getTransition().get(), plugins->getTransition(7).get());
    EXPECT_TRUE(item->isManual());

    getMovieEditorApp()->setService(AppService::pluginManager, before);
}

} // namespace
