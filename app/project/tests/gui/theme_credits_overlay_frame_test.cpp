/*
 * Drives the slideshow editor's window through its theme lists, credits and transition dialog, and
 * checks that the clip editor's overlay, the subtitle row and the show's titles agree afterwards.
 * Helpers write theme packages into fresh folders; the fixture scans such a folder into the
 * application's catalogue, refills the window's lists and sends the event of a double click.
 * Element operations run through the clip editor, so undo and redo can be checked on the same
 * path. The application object and its settings outlive each test, so set-up saves what a test may
 * change and tear-down puts it back, while the window is opened anew. Dialogs are answered from
 * code, and the last test feeds in packages with extreme or malformed values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/ctrlsub.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/testing.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>
#include <wx/zipstrm.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/themes/theme_list.h"
#include "app/production/credits_wizard.h"
#include "app/production/transition_picker_dialogs.h"
#include "app/project/main_frame/credits_fit.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/text/checked_number.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/skin/skin_button.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/zip_resources.h"
#include "graphics/editor/element_operations.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/model/credits_wizard_result.h"
#include "tests/support/program_folder.h"

using namespace med;
using peru::P;

namespace {

// Both tags are used in two places: in a package's header they name the categories whose lists
// show the theme, and on an element they tell which category's list brings and replaces it.
const wxString kLogoTag = wxS("med.CThemeCategory.logo");
const wxString kSubtitleTag = wxS("med.CThemeCategory.tc_subtitle");

// The real editor window with its question on a new project and its exit from the main loop
// switched off, and with the clip editor and the modified flag opened to the tests.
class ThemesFrameUnderTest : public CSlideshowEditorFrame
{
public:
    // A new project here asks no "Add files" question; the slideshow frame test answers it.
    void promptAddFiles() override {}
    // The resolver is paused before a picture is added: the tests use bare paths such as
    // /pictures/p0.jpg and write no files for them.
    ThemesFrameUnderTest() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }

    // Added as a project just saved holds them: the commands under test alone mark the project.
    void addPictures(int count, double seconds)
    {
        for (int i = 0; i < count; ++i)
            projecttest::addPictureItem(*getTrackList(), wxFileName(wxString::Format("/pictures/p%d.jpg", i)), seconds,
                                        -1);
        // With no transition given, the lengths simply add up: 8 pictures of 5 s give a show of 40
        // s, and 3 of 6.9 s give 20.7 s. The tests' expected times rest on this.
        projecttest::layOut(*getTrackList(), nullptr, seconds, 0);
        clearModified();
    }
    graphics::components::CEditor& editor() { return *getClipEditorEditor(); }
    // Asks the editor each time, since setDocument(nullptr) takes the document away from it; fetch
    // the overlay again after such a call instead of keeping an earlier pointer.
    P<graphics::CGraphicContainer> overlay() { return getClipEditorEditor()->GetDocument(); }
    // Called just before the step under test, so that a modified flag seen afterwards comes from
    // that step and not from the preparation.
    void unmodify() { clearModified(); }
    void exitMainLoop() override {}
};

// A snapshot of the subtitle row in its order, which is the drawing order: the last item is drawn
// on top. The pointers are plain, so a test that looks at an item after it has left the row must
// hold it with a P.
std::vector<CTrackListBoxSubtitleItem*> subtitlesOf(CTrackListBox& list)
{
    std::vector<CTrackListBoxSubtitleItem*> items;
    for (int i = 0; i < list.getSubtitleRow().getItemCount(); ++i)
        items.push_back(list.getSubtitleRow().getSubtitle(i));
    return items;
}

// Follows the element's link back to the row item that shows it. The result is null when the owner
// is not a subtitle item.
CTrackListBoxSubtitleItem* ownerOf(const P<graphics::CGraphicElement>& element)
{
    return dynamic_cast<CTrackListBoxSubtitleItem*>(element->getOwnerItem());
}

// Makes a 20 by 10 rectangle, of which the caller chooses just the tags and the left edge. With an
// empty tag list it stands for a shape the user drew, which no theme step may replace.
P<graphics::CGraphicElement> shapeTagged(const std::vector<wxString>& tags, double x = 10)
{
    P<graphics::CGraphicElement> shape =
        graphics::CreateShapeElement(graphics::CDoubleRect(x, 10.0, 20.0, 10.0), *wxBLACK_PEN, *wxWHITE_BRUSH);
    for (const wxString& tag : tags)
        shape->AddTag(tag);
    return shape;
}

// One format of a theme package: its element's name, the tags its header lists and its graphic document.
struct ThemeFormatContent
{
    // "format_169" is the format a 16:9 project takes and "format_43" the one for 4:3.
    wxString name;
    // These go into the package's header and are separate from the tags on the document's own
    // elements.
    std::vector<wxString> tags;
    P<graphics::CGraphicDocument> document;
};

// A theme package: "theme.xml" with the settings' attributes as given and the formats.
void writeThemeZip(const wxString& path, const std::vector<std::pair<wxString, wxString>>& settingsValues,
                   const std::vector<ThemeFormatContent>& formats)
{
    wxFFileOutputStream file(path);
    // The zip writes into the file stream, so it is declared after it and destroyed before it. The
    // -1 asks for the default compression level.
    wxZipOutputStream zip(file, -1, wxConvUTF8);
    wxXmlDocument xml;
    // Nodes are made with new and not deleted here: the document owns its root, and each parent
    // owns the children added to it.
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "theme");
    xml.SetRoot(root);
    auto* settings = new wxXmlNode(wxXML_ELEMENT_NODE, "settings");
    for (const auto& [name, value] : settingsValues)
        settings->AddAttribute(name, value);
    root->AddChild(settings);
    auto* formatsNode = new wxXmlNode(wxXML_ELEMENT_NODE, "formats");
    root->AddChild(formatsNode);
    {
        // The store writes to the same zip, which takes one entry at a time. The block ends its
        // life before the entry for theme.xml is opened, and by then SaveXml has filled in the
        // nodes that entry must contain.
        const P<graphics::CZipResources> store = graphics::CZipResources::Create(&zip);
        for (const ThemeFormatContent& content : formats) {
            auto* format = new wxXmlNode(wxXML_ELEMENT_NODE, content.name);
            formatsNode->AddChild(format);
            auto* tags = new wxXmlNode(wxXML_ELEMENT_NODE, "tags");
            format->AddChild(tags);
            for (const wxString& tag : content.tags) {
                auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "tag");
                node->AddAttribute("name", tag);
                tags->AddChild(node);
            }
            auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "graphicdocument");
            format->AddChild(node);
            content.document->SaveXml(node, store.get());
        }
    }
    zip.PutNextEntry("theme.xml");
    // A failed ASSERT leaves just this helper and not the test that called it. The zip is closed
    // before the file because closing it still writes the archive's directory.
    ASSERT_TRUE(xml.Save(zip));
    ASSERT_TRUE(zip.Close());
    ASSERT_TRUE(file.Close());
}

// A theme package as the program's themes are: "theme.xml" naming a fade duration and, per format given, a
// graphic document of shapes with the tags listed for each.
void writeThemePackage(const wxString& path,
                       const std::vector<std::pair<wxString, std::vector<std::vector<wxString>>>>& formats)
{
    // The documents live until the package is written: the store knows elements by address, and a freed one's
    // successor must not look saved already.
    std::vector<ThemeFormatContent> contents;
    for (const auto& [name, elements] : formats) {
        const P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
        // Raised before each use: three tag lists give shapes at x 10, 20 and 30. An empty tag
        // list still gives a shape, one without tags.
        double x = 0;
        for (const std::vector<wxString>& elementTags : elements)
            document->AddElement(shapeTagged(elementTags, x += 10));
        // Every list shows the theme: its first format names all categories.
        contents.push_back({name, {kLogoTag, kSubtitleTag}, document});
    }
    // The 2 s differ from the fade settings the tests use elsewhere, so a title with this fade
    // must have it from the theme.
    writeThemeZip(path, {{"fadeduration", "2"}}, contents);
}

// Gives a new, empty folder per call, so a scan finds just the packages the caller writes there.
// CreateTempFileName reserves its name by creating a file, which has to go before a folder can
// take the same name.
wxString freshThemeFolder()
{
    const wxString folder = wxFileName::CreateTempFileName("themesframe");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder);
    return folder;
}

// Records the message box it answers with OK.
class ExpectBox : public wxExpectModal<wxMessageDialog>
{
public:
    // The caller's variables are taken by reference because they are read after the box is gone,
    // when this object need not exist any more.
    ExpectBox(wxString& title, wxString& message, long& style)
        : wxExpectModal<wxMessageDialog>(wxID_OK), m_title(title), m_message(message), m_style(style)
    {}

protected:
    // The method is const, yet it can record the box because the members are references. The
    // answer itself comes from the base class.
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        m_title = dialog->GetTitle();
        m_message = dialog->GetMessage();
        m_style = dialog->GetMessageDialogStyle();
        return wxExpectModal<wxMessageDialog>::OnInvoked(dialog);
    }

private:
    wxString& m_title;
    wxString& m_message;
    long& m_style;
};

// Holds one editor window per test on top of an application object shared by the whole suite.
// Whatever a test changes in the application has to be saved in SetUp and restored in TearDown, or
// restored by the test itself as the transition test does with its plugins.
class ThemesFrame : public testing::Test
{
protected:
    // Runs once before the first test. The theme service is made just when it is missing, so a
    // catalogue that is already there stays in use.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(main_window_test::prepareProgram());
        // The theme lists take the catalogue the application object makes.
        if (!getMovieEditorApp()->getThemeManager())
            getMovieEditorApp()->createService(AppService::themeManager);
        ASSERT_TRUE(getMovieEditorApp()->getThemeManager());
    }
    static void TearDownTestSuite() { main_window_test::releaseProgram(); }

    // The settings are read before anything changes them. This also runs in the middle of a test
    // that calls TearDown and SetUp itself, and then it reads the values just restored.
    void SetUp() override
    {
        m_app = getMovieEditorApp();
        m_elementDuration = m_app->getGlobalElementDuration();
        m_fadeDuration = m_app->getGlobalFadeInOutDuration();
        m_aspect = m_app->getAspectRatio();
        // 1 is 16:9, which makes "format_169" the format in use unless a test sets another aspect.
        // It is set before the window opens, so the window starts with it.
        m_app->setAspectRatio(1);
        m_frame = main_window_test::openWindow<ThemesFrameUnderTest>();
    }
    void TearDown() override
    {
        // The window goes first, while the application still has the settings the test ran with;
        // the old values then come back without an open window to react to them.
        main_window_test::closeWindow(m_frame);
        m_app->setGlobalElementDuration(m_elementDuration);
        m_app->setGlobalFadeInOutDuration(m_fadeDuration);
        m_app->setAspectRatio(m_aspect);
        // Scanning an empty folder takes the test's themes out of the shared catalogue, so the
        // next test starts with none.
        if (const P<CThemeManager> themes = m_app->getThemeManager())
            themes->scanThemesIn(wxFileName::DirName(freshThemeFolder()));
    }

    // The frame's theme lists show the themes of the folder.
    void useThemes(const wxString& folder)
    {
        // The scan changes the application's catalogue; the lists on screen are then filled from
        // it one by one, each with its own category.
        m_app->getThemeManager()->scanThemesIn(wxFileName::DirName(folder));
        for (wxListCtrl* list : m_frame->getThemeLists()) {
            // The cast is unchecked. It holds because the frame's theme lists are all CThemeList
            // objects, which the first test verifies with a dynamic_cast.
            auto* themes = static_cast<CThemeList*>(list);
            themes->fillList(themes->getCategory());
        }
    }
    // Selects the list's first theme and activates it, as a double click does.
    void activateTheme(int page)
    {
        // The pages are 0 for Theme, 1 for Logos and 2 for Subtitle; at() throws for a page that
        // does not exist. When the list is empty the ASSERT returns from here before the event is
        // sent, and the calling test goes on with the failure recorded.
        auto* list = static_cast<CThemeList*>(m_frame->getThemeLists().at(static_cast<std::size_t>(page)));
        ASSERT_GT(list->GetItemCount(), 0);
        list->Select(0);
        // All the theme lists share one id, so the event object set below is what tells which list
        // was activated.
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, CSlideshowMovieEditorFrame::kThemeListId);
        activated.SetEventObject(list);
        list->ProcessWindowEvent(activated);
    }
    std::string rowsAgainstShow() { return projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()); }
    // The show's titles go, and their rows with them.
    void removeEveryTitle()
    {
        CShow& show = *m_frame->getTrackList()->getShow();
        // The ids are collected first and removed in one call, because removing titles inside the
        // loop would change the very items it walks over.
        std::vector<std::uint64_t> ids;
        for (const CShowItem& title : show.getItems(ShowTrack::titles))
            ids.push_back(title.id);
        show.removeItems(ids);
    }
    // The ids of the show's titles in its order, and of the subtitles' show items.
    std::vector<std::uint64_t> titlesOfShow()
    {
        std::vector<std::uint64_t> ids;
        for (const CShowItem& title : m_frame->getTrackList()->getShow()->getItems(ShowTrack::titles))
            ids.push_back(title.id);
        return ids;
    }
    // Keeps the order of the items, so comparing the result with titlesOfShow() checks both that
    // the row and the show hold the same titles and that they stand in the same order.
    static std::vector<std::uint64_t> idsOf(const std::vector<CTrackListBoxSubtitleItem*>& items)
    {
        std::vector<std::uint64_t> ids;
        for (const CTrackListBoxSubtitleItem* item : items)
            ids.push_back(item->getShowId());
        return ids;
    }
    // Runs an element operation on the overlay as the clip editor's commands do.
    template <class Operation, class... Extra>
    P<Operation> run(const std::vector<P<graphics::CGraphicElement>>& elements, Extra... extra)
    {
        // The operation type decides what happens to the elements, and the extra arguments go on
        // to its creation, such as the flag that tells COperationFrontBack which way to move.
        P<Operation> operation;
        graphics::components::createOperation(operation, m_frame->overlay(), wxString(), extra...);
        for (const auto& element : elements)
            operation->AddElement(element);
        // Executed by the editor and not directly on the document, because that is what lets a
        // test call Undo and Redo on it afterwards.
        EXPECT_TRUE(m_frame->editor().ExecuteOperation(operation));
        return operation;
    }

    P<CMovieEditorApp> m_app;
    // This and the next two fields keep the application's values from before the test; they are
    // not the values the test works with.
    double m_elementDuration = 0;
    double m_fadeDuration = 0;
    std::int32_t m_aspect = 1;
    // A plain pointer, since the window is closed through closeWindow in TearDown and not deleted
    // here.
    ThemesFrameUnderTest* m_frame = nullptr;
};

// Checks the layout the other tests rely on: three lists, where the position of a list equals its
// category and its page.
TEST_F(ThemesFrame, ThemePagesHaveTheirTabsAtTheBottomOneListPerCategory)
{
    wxWindow* panel = m_frame->FindWindow(XRCID("ThemePanel"));
    ASSERT_NE(panel, nullptr);
    wxNotebook* notebook = nullptr;
    // Looks at the panel's direct children only, so the notebook has to sit right on the panel.
    for (wxWindow* child : panel->GetChildren())
        if (auto* found = wxDynamicCast(child, wxNotebook))
            notebook = found;
    ASSERT_NE(notebook, nullptr);
    EXPECT_TRUE(notebook->HasFlag(wxNB_BOTTOM));
    ASSERT_EQ(notebook->GetPageCount(), 3u);
    const char* titles[] = {"Theme", "Logos", "Subtitle"};
    ASSERT_EQ(m_frame->getThemeLists().size(), 3u);
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(notebook->GetPageText(static_cast<std::size_t>(page)), titles[page]);
        auto* list = dynamic_cast<CThemeList*>(m_frame->getThemeLists()[static_cast<std::size_t>(page)]);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetId(), CSlideshowMovieEditorFrame::kThemeListId);
        EXPECT_EQ(list->getCategory(), page);
        // The list may sit at any depth within its page, but it must belong to the page with the
        // same number.
        EXPECT_TRUE(notebook->GetPage(static_cast<std::size_t>(page))->IsDescendant(list));
    }
    EXPECT_EQ(m_frame->FindWindow(CSlideshowMovieEditorFrame::kMoreThemesLinkId), nullptr)
        << "nothing is fetched online";
}

// Walks through one history: the user's own shape, the whole theme, just its logo, an undo, and
// the whole theme again. The own shape has to survive each step.
TEST_F(ThemesFrame, ThemeTabReplacesEveryThemeElementLogosTabOnlyLogosAndOneUndoRestores)
{
    const wxString folder = freshThemeFolder();
    writeThemePackage(folder + "/Sunny.medtheme",
                      {{"format_169", {{kLogoTag}, {kSubtitleTag}, {}}}, {"format_43", {{"four-three"}}}});
    useThemes(folder);
    m_frame->addPictures(8, 5);
    // Set to 10 s so that it differs from the 30 s a theme lasts; the two lengths show which rule
    // gave a title its end.
    m_app->setGlobalElementDuration(10);
    // A title of the user's own stays whatever theme comes.
    m_frame->selectTime(3, true);
    const P<graphics::CGraphicElement> own = shapeTagged({});
    run<graphics::components::COperationNewElement>({own});

    m_frame->unmodify();
    activateTheme(0);
    EXPECT_TRUE(m_frame->isModified()) << "a theme step changes the project";
    const P<graphics::CGraphicContainer> overlay = m_frame->overlay();
    // The own shape and the three of "format_169" make four. The shape tagged "four-three" belongs
    // to the other format and must not appear.
    ASSERT_EQ(overlay->GetCount(), 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(overlay->GetElement(i)->HasTag("med.theme")) << i;
    EXPECT_TRUE(overlay->GetElement(1)->HasTag(kLogoTag));
    std::vector<CTrackListBoxSubtitleItem*> items = subtitlesOf(*m_frame->getTrackList());
    // One item for the own shape and one for the theme: the three theme elements share an item.
    ASSERT_EQ(items.size(), 2u);
    CTrackListBoxSubtitleItem* themed = items[1];
    EXPECT_EQ(themed->getElementCount(), 3);
    EXPECT_EQ(themed->getSpecialUse(), 1);
    // The theme starts at the selected time, 3 s, and its 30 s end at 33 s, still inside the show
    // of 8 times 5 s, so nothing is cut off here.
    EXPECT_DOUBLE_EQ(themed->getStart(), 3);
    EXPECT_DOUBLE_EQ(themed->getEnd(), 33) << "theme elements last 30 s";
    EXPECT_DOUBLE_EQ(themed->getFadeDuration(), 2) << "the theme's fade duration";
    EXPECT_EQ(items[0]->getSpecialUse(), 0);
    EXPECT_DOUBLE_EQ(items[0]->getEnd() - items[0]->getStart(), 10);
    // Held by P, so the elements live on after being replaced. No new element can then get the
    // same address, which keeps the later searches by address meaningful.
    const P<graphics::CGraphicElement> oldLogo = overlay->GetElement(1);
    const P<graphics::CGraphicElement> oldSubtitle = overlay->GetElement(2);

    // The Logos page takes just the logo from the same package: one element goes and one comes, so
    // the count stays at 4.
    activateTheme(1);
    ASSERT_EQ(overlay->GetCount(), 4);
    EXPECT_EQ(overlay->IndexOf(oldLogo.get()), -1) << "the logo is replaced";
    EXPECT_NE(overlay->IndexOf(oldSubtitle.get()), -1) << "other theme elements stay";
    EXPECT_NE(overlay->IndexOf(own.get()), -1);
    // The new logo is added at the end, at index 3, while the elements that stay move up to fill
    // the gap.
    const P<graphics::CGraphicElement> newLogo = overlay->GetElement(3);
    EXPECT_TRUE(newLogo->HasTag(kLogoTag));
    EXPECT_TRUE(newLogo->HasTag("med.theme"));
    items = subtitlesOf(*m_frame->getTrackList());
    // The new logo gets an item of its own, and the earlier theme item keeps its other two
    // elements.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(themed->getElementCount(), 2);
    EXPECT_EQ(ownerOf(newLogo), items[2]);
    EXPECT_EQ(items[2]->getElementCount(), 1);
    EXPECT_EQ(items[2]->getSpecialUse(), 1);

    // A single undo has to reverse both halves of the step, the removal of the old logo and the
    // adding of the new one, along with the item made for it.
    m_frame->editor().Undo();
    ASSERT_EQ(overlay->GetCount(), 4);
    EXPECT_NE(overlay->IndexOf(oldLogo.get()), -1);
    EXPECT_EQ(overlay->IndexOf(newLogo.get()), -1);
    items = subtitlesOf(*m_frame->getTrackList());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1], themed);
    EXPECT_EQ(themed->getElementCount(), 3);
    EXPECT_EQ(ownerOf(oldLogo), themed);

    // The whole theme again: its three earlier elements go, three new ones come, and with the own
    // shape the count is 4 once more.
    activateTheme(0);
    EXPECT_EQ(overlay->IndexOf(oldLogo.get()), -1);
    EXPECT_EQ(overlay->IndexOf(oldSubtitle.get()), -1);
    EXPECT_EQ(overlay->GetCount(), 4);
    items = subtitlesOf(*m_frame->getTrackList());
    ASSERT_EQ(items.size(), 2u) << "the old theme's item left with its last element";
    EXPECT_NE(items[1], themed);
}

// Each case sets an aspect, offers one package and checks by count and tag which format was used,
// or that none was.
TEST_F(ThemesFrame, ThemeFollowsTheProjectsAspectAndOneWithoutItsFormatIsIgnored)
{
    const wxString both = freshThemeFolder();
    // One wide shape against two narrow ones, so the count alone already tells the formats apart.
    writeThemePackage(both + "/Both.medtheme", {{"format_169", {{"wide"}}}, {"format_43", {{"narrow"}, {"narrow"}}}});
    const wxString standardOnly = freshThemeFolder();
    writeThemePackage(standardOnly + "/Standard.medtheme", {{"format_43", {{"narrow"}}}});
    const struct
    {
        const char* name;
        wxString folder;
        std::int32_t aspect;
        // 0 stands for a theme that is ignored; the tag is then left empty because there is no
        // element to compare it with.
        int elements;
        const char* tag;
    } cases[] = {
        {"16:9 project", both, 1, 1, "wide"},
        {"4:3 project", both, 2, 2, "narrow"},
        {"16:9 project, theme without the format", standardOnly, 1, 0, ""},
        {"4:3 project, theme with the format", standardOnly, 2, 1, "narrow"},
    };
    m_frame->addPictures(2, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_app->setAspectRatio(c.aspect);
        useThemes(c.folder);
        // The editor's document and the titles of the previous case go before the theme is
        // applied, so the counts below belong to this case alone.
        m_frame->getClipEditor()->setDocument(nullptr);
        removeEveryTitle();
        activateTheme(0);
        const P<graphics::CGraphicContainer> overlay = m_frame->overlay();
        ASSERT_EQ(overlay->GetCount(), c.elements);
        for (int i = 0; i < overlay->GetCount(); ++i)
            EXPECT_TRUE(overlay->GetElement(i)->HasTag(c.tag)) << overlay->GetElement(i)->GetTagsText();
        // An ignored theme must not leave an item without elements in the row.
        EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), c.elements > 0 ? 1 : 0);
    }
}

TEST_F(ThemesFrame, ThemeOnAnEmptyTrackListTellsAddingIsNotPossible)
{
    // The package has the format this project needs, so the refusal checked below is due to the
    // empty track list and not to the theme.
    const wxString folder = freshThemeFolder();
    writeThemePackage(folder + "/Sunny.medtheme", {{"format_169", {{}}}});
    useThemes(folder);
    wxString title, message;
    long style = 0;
    // The macro fails the test if the expected box does not come up, so the box itself is checked
    // as well as its text.
    wxTEST_DIALOG(activateTheme(0), ExpectBox(title, message, style));
    EXPECT_EQ(title, "Adding not possible");
    EXPECT_EQ(message, "Adding themes is only possible if at least one picture is added to the tracklist.");
    EXPECT_TRUE(style & wxICON_INFORMATION);
    EXPECT_EQ(m_frame->overlay()->GetCount(), 0);
    EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 0);
    EXPECT_FALSE(m_frame->isModified());
}

TEST_F(ThemesFrame, InsertedElementsBecomeOneSubtitleItemThatUndoRemovesAndRedoBringsBack)
{
    // Traced for a show of 40 s: from 12 s the fallback length of 10 s gives an end at 22 s; from
    // 35 s a setting of 10 s would reach 45 s, so the end becomes 40 s.
    const struct
    {
        const char* name;
        double setting;
        double at;
        double start, end;
    } cases[] = {
        {"a setting of 0 lasts 10 s", 0, 12, 12, 22},
        {"an item would outlast the show: it ends with it", 10, 35, 35, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh window and an empty undo history. The calls stay paired: the
        // first TearDown closes the window the framework's SetUp opened, and the framework's last
        // TearDown closes the one opened here.
        TearDown();
        SetUp();
        m_app->setGlobalElementDuration(c.setting);
        m_app->setGlobalFadeInOutDuration(3);
        m_frame->addPictures(8, 5);
        ASSERT_DOUBLE_EQ(m_frame->getTrackList()->getTotalLength(), 40);
        m_frame->selectTime(c.at, true);
        ASSERT_FALSE(m_frame->isModified());
        // As the clip editor's text command puts it on the overlay once its dialog closed.
        const P<graphics::CGraphicElement> text = graphics::CGraphicText::Create();
        run<graphics::components::COperationNewElement>({text});
        EXPECT_TRUE(m_frame->isModified());
        std::vector<CTrackListBoxSubtitleItem*> items = subtitlesOf(*m_frame->getTrackList());
        ASSERT_EQ(items.size(), 1u);
        // Undo takes the item out of the row, so a P keeps it alive for the checks made while it
        // is out and for the comparison after the redo.
        const P<CTrackListBoxSubtitleItem> item(items[0]);
        EXPECT_DOUBLE_EQ(item->getStart(), c.start);
        EXPECT_DOUBLE_EQ(item->getEnd(), c.end);
        EXPECT_DOUBLE_EQ(item->getFadeDuration(), 3);
        EXPECT_EQ(item->getSpecialUse(), 0);
        EXPECT_EQ(ownerOf(text), item.get());
        EXPECT_EQ(item->getDocument()->IndexOf(text.get()), 0);
        const CShow& show = *m_frame->getTrackList()->getShow();
        ASSERT_EQ(show.getItems(ShowTrack::titles).size(), 1u) << "the title is in the show at once";
        EXPECT_EQ(show.getItem(ShowTrack::titles, 0).fadeDuration, 3);
        // An empty text means the rows match the show; otherwise the text tells the difference in
        // the test's output.
        EXPECT_EQ(rowsAgainstShow(), "");

        m_frame->editor().Undo();
        EXPECT_EQ(m_frame->getTrackList()->getSubtitleRow().getItemCount(), 0);
        // Undo must also take the element out of the item's own document, not just the item out of
        // the row.
        EXPECT_EQ(item->getElementCount(), 0);
        EXPECT_EQ(rowsAgainstShow(), "");
        m_frame->editor().Redo();
        items = subtitlesOf(*m_frame->getTrackList());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0], item.get()) << "the same item comes back";
        EXPECT_EQ(item->getDocument()->IndexOf(text.get()), 0);
        EXPECT_DOUBLE_EQ(item->getEnd(), c.end);
        EXPECT_EQ(rowsAgainstShow(), "");
    }
}

// Checks when an item goes: the first delete leaves an element behind and the item stays, the
// second takes the last element and the item with it.
TEST_F(ThemesFrame, DeletingRemovesOnlyItemsLeftWithoutElementsAndUndoRestoresThem)
{
    m_frame->addPictures(4, 5);
    const P<graphics::CGraphicElement> first = shapeTagged({});
    const P<graphics::CGraphicElement> second = shapeTagged({});
    const P<graphics::CGraphicElement> alone = shapeTagged({});
    // Two elements in one operation share an item, while the next operation gives its element a
    // separate one. That yields one item that can lose an element and stay, and one that cannot.
    run<graphics::components::COperationNewElement>({first, second});
    run<graphics::components::COperationNewElement>({alone});
    const P<CTrackListBoxSubtitleItem> pair(ownerOf(first));
    const P<CTrackListBoxSubtitleItem> single(ownerOf(alone));
    ASSERT_TRUE(pair && single);
    ASSERT_EQ(pair.get(), ownerOf(second));

    // Read while the item is still in the show, since the later checks look the title up by this
    // id after it has been removed and again after it has come back.
    const std::uint64_t singleId = single->getShowId();
    ASSERT_NE(singleId, 0u);
    m_frame->unmodify();
    run<graphics::components::COperationDeleteElement>({first});
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_EQ(subtitlesOf(*m_frame->getTrackList()),
              (std::vector<CTrackListBoxSubtitleItem*>{pair.get(), single.get()}));
    EXPECT_EQ(pair->getElementCount(), 1);
    EXPECT_EQ(pair->getDocument()->GetElement(0).get(), second.get());
    EXPECT_EQ(rowsAgainstShow(), "");

    run<graphics::components::COperationDeleteElement>({alone});
    EXPECT_EQ(subtitlesOf(*m_frame->getTrackList()), (std::vector<CTrackListBoxSubtitleItem*>{pair.get()}));
    EXPECT_EQ(m_frame->getTrackList()->getShow()->findItem(ShowTrack::titles, singleId), CShow::npos);
    EXPECT_EQ(rowsAgainstShow(), "");
    m_frame->unmodify();
    m_frame->editor().Undo();
    EXPECT_TRUE(m_frame->isModified()) << "an undo changes the project too";
    EXPECT_EQ(subtitlesOf(*m_frame->getTrackList()),
              (std::vector<CTrackListBoxSubtitleItem*>{pair.get(), single.get()}));
    EXPECT_EQ(single->getDocument()->IndexOf(alone.get()), 0);
    // Index 1 is the place it had behind the pair, so undo restores the position as well as the
    // id.
    EXPECT_EQ(m_frame->getTrackList()->getShow()->findItem(ShowTrack::titles, singleId), 1u) << "back with its id";
    EXPECT_EQ(rowsAgainstShow(), "");
    m_frame->editor().Redo();
    EXPECT_EQ(subtitlesOf(*m_frame->getTrackList()), (std::vector<CTrackListBoxSubtitleItem*>{pair.get()}));
    EXPECT_EQ(rowsAgainstShow(), "");
    // After the redo two deletions are in force again: the first of these undos brings back the
    // single element and the second the first element of the pair, which then has 2.
    m_frame->editor().Undo();
    m_frame->editor().Undo();
    EXPECT_EQ(pair->getElementCount(), 2);
    EXPECT_EQ(rowsAgainstShow(), "");
}

// Moves one element at a time and checks that the subtitle row and the show's titles take the same
// new order, also through undo and redo.
TEST_F(ThemesFrame, FrontAndBackOrderTheSubtitleRowAndUndoRestoresItsOrder)
{
    m_frame->addPictures(4, 5);
    std::vector<P<graphics::CGraphicElement>> elements;
    // One operation per element, so that each gets its own item and the row has three to put in
    // order.
    for (int i = 0; i < 3; ++i) {
        elements.push_back(shapeTagged({}));
        run<graphics::components::COperationNewElement>({elements.back()});
    }
    const std::vector<CTrackListBoxSubtitleItem*> start = subtitlesOf(*m_frame->getTrackList());
    ASSERT_EQ(start.size(), 3u);
    const auto a = start[0], b = start[1], c = start[2];
    const struct
    {
        const char* name;
        int element;
        bool front;
        // From {a, b, c}, moving element 1 to the front gives {a, c, b}: the front is the end of
        // the row, because the last item is drawn on top.
        std::vector<CTrackListBoxSubtitleItem*> after;
    } cases[] = {
        {"the middle one to the front is drawn last", 1, true, {a, c, b}},
        {"the middle one to the back is drawn first", 1, false, {b, a, c}},
        {"the last one to the back", 2, false, {c, a, b}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        m_frame->unmodify();
        run<graphics::components::COperationFrontBack>({elements[static_cast<std::size_t>(k.element)]}, k.front);
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_EQ(subtitlesOf(*m_frame->getTrackList()), k.after);
        EXPECT_EQ(titlesOfShow(), idsOf(k.after)) << "the show's titles in the same order";
        EXPECT_EQ(rowsAgainstShow(), "");
        m_frame->editor().Undo();
        EXPECT_EQ(subtitlesOf(*m_frame->getTrackList()), start);
        EXPECT_EQ(titlesOfShow(), idsOf(start));
        m_frame->editor().Redo();
        EXPECT_EQ(subtitlesOf(*m_frame->getTrackList()), k.after);
        EXPECT_EQ(titlesOfShow(), idsOf(k.after));
        // Puts the row back to its starting order, which the next case's expected result is
        // counted from.
        m_frame->editor().Undo();
        EXPECT_EQ(rowsAgainstShow(), "");
    }
}

// 3 pictures of 6.9 s make 20.7 s, and credits cut to whole seconds get 20 s, not 20.7 s and not
// 21 s.
TEST_F(ThemesFrame, CreditsLongerThanTheShowAreShortenedToItsWholeSeconds)
{
    m_frame->addPictures(3, 6.9);
    ASSERT_NEAR(med::getContentLength(*m_frame->getTrackList()->getShow()), 20.7, 1e-9);
    P<CCreditsWizardResult> credits = CCreditsWizardResult::create();
    credits->setPosition(CCreditsWizardResult::cp_end);
    wxString title, message;
    long style = 0;
    bool added = false;
    // The assignment sits inside the macro because placeCredits does not return until its box has
    // been answered.
    wxTEST_DIALOG(added = m_frame->placeCredits(credits), ExpectBox(title, message, style));
    EXPECT_TRUE(added);
    EXPECT_EQ(title, "Credits duration changed");
    EXPECT_EQ(message, "Your creditsduration were changed automatically to the maximal possible length of 20 seconds.");
    EXPECT_TRUE(style & wxICON_INFORMATION);
    const auto end = collectCreditsAt(*m_frame->getTrackList(), CCreditsWizardResult::cp_end);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_DOUBLE_EQ(end[0]->getDuration(), 20);
    // The shortened length has to be written back to the wizard's result too, so that it and the
    // item in the row agree.
    EXPECT_DOUBLE_EQ(credits->getDuration(), 20);
    EXPECT_TRUE(m_frame->isModified());
}

// Follows credits at both ends of the show: placed, refused and replaced. The edit counters show
// that a replacement is one insertion and one removal, and that a refusal is neither.
TEST_F(ThemesFrame, NewCreditsReplaceThoseAtTheirPlaceUnlessTheyCannotBeAdded)
{
    m_frame->addPictures(4, 5);
    auto make = [](std::int32_t position, bool transparent, double duration) {
        P<CCreditsWizardResult> credits = CCreditsWizardResult::create();
        credits->setPosition(position);
        // Without a background colour the credits stay transparent and run over the show's
        // content, so its length limits them. With a colour they stand on their own background and
        // keep the length given.
        if (!transparent)
            credits->setBackgroundColour(*wxRED);
        credits->setDuration(duration);
        return credits;
    };
    // Credits join the show and leave it by its own edits; the rows draw it.
    projecttest::CShowEditCounter insertions(m_frame->getTrackList()->getShow(), CShowChange::inserted,
                                             ShowTrack::main);
    projecttest::CShowEditCounter removals(m_frame->getTrackList()->getShow(), CShowChange::removed, ShowTrack::main);
    const CShow& show = *m_frame->getTrackList()->getShow();
    // Collects the credits of the main track in show order, so those at the beginning come before
    // those at the end. Comparing addresses proves it is the same result object and not an equal
    // one.
    const auto creditsOfShow = [&show] {
        std::vector<const CCreditsWizardResult*> found;
        for (const CShowItem& item : show.getItems(ShowTrack::main))
            if (item.kind == ShowItemKind::credits)
                found.push_back(item.credits.get());
        return found;
    };
    const P<CCreditsWizardResult> oldBegin = make(CCreditsWizardResult::cp_begin, false, 8);
    ASSERT_TRUE(m_frame->placeCredits(oldBegin));
    const P<CCreditsWizardResult> end = make(CCreditsWizardResult::cp_end, true, 20);
    ASSERT_TRUE(m_frame->placeCredits(end)) << "20 s on 20 s of content fit without a word";
    // One insertion for each of the two credits placed so far.
    EXPECT_EQ(insertions.edits, 2);
    EXPECT_EQ(creditsOfShow(), (std::vector<const CCreditsWizardResult*>{oldBegin.get(), end.get()}));
    EXPECT_EQ(rowsAgainstShow(), "");

    wxString title, message;
    long style = 0;
    // Starts as true, so the false checked below must come from placeCredits.
    bool added = true;
    // Transparent credits with a duration of 0 are the ones refused. The old opening credits must
    // not be taken out before it is known that the new ones can be added.
    wxTEST_DIALOG(added = m_frame->placeCredits(make(CCreditsWizardResult::cp_begin, true, 0)),
                  ExpectBox(title, message, style));
    EXPECT_FALSE(added);
    EXPECT_EQ(title, "Credits can't be added");
    EXPECT_EQ(message, "Your credits can't be added.");
    EXPECT_TRUE(style & wxICON_ERROR);
    auto begin = collectCreditsAt(*m_frame->getTrackList(), CCreditsWizardResult::cp_begin);
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0]->getCredits().get(), oldBegin.get()) << "refused credits leave the standing ones";

    const P<CCreditsWizardResult> newBegin = make(CCreditsWizardResult::cp_begin, false, 4);
    ASSERT_TRUE(m_frame->placeCredits(newBegin));
    begin = collectCreditsAt(*m_frame->getTrackList(), CCreditsWizardResult::cp_begin);
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0]->getCredits().get(), newBegin.get());
    EXPECT_DOUBLE_EQ(begin[0]->getDuration(), 4) << "credits on their own background keep their length";
    EXPECT_EQ(collectCreditsAt(*m_frame->getTrackList(), CCreditsWizardResult::cp_end).size(), 1u);
    // Two insertions from before and one for the new opening credits; the refused ones added none.
    EXPECT_EQ(insertions.edits, 3);
    EXPECT_EQ(removals.edits, 1) << "the replaced credits left the show";
    EXPECT_EQ(creditsOfShow(), (std::vector<const CCreditsWizardResult*>{newBegin.get(), end.get()}));
    EXPECT_EQ(rowsAgainstShow(), "");
}

TEST_F(ThemesFrame, CreditsButtonRunsTheWizardAndACancelAddsNothing)
{
    m_frame->addPictures(2, 5);
    // Laid out by the settings, as the window lays its show out: the command's own layout then moves nothing.
    m_frame->layoutTrackList();
    m_frame->unmodify();
    // The function runs on the dialog the button opens and closes it at once; without it the modal
    // dialog would wait for a user.
    main_window_test::DialogStep user([](wxDialog& dialog) {
        EXPECT_NE(dynamic_cast<CCreditsWizard*>(&dialog), nullptr);
        dialog.EndModal(wxID_CANCEL);
    });
    // Sent to the button itself, so the event takes the same way up to the frame as a real click.
    wxCommandEvent click(wxEVT_BUTTON, XRCID("CreditsButton"));
    m_frame->FindWindow(XRCID("CreditsButton"))->ProcessWindowEvent(click);
    EXPECT_EQ(user.shown, 1);
    EXPECT_EQ(collectCreditsAt(*m_frame->getTrackList(), CCreditsWizardResult::cp_begin).size(), 0u);
    EXPECT_EQ(collectCreditsAt(*m_frame->getTrackList(), CCreditsWizardResult::cp_end).size(), 0u);
    EXPECT_FALSE(m_frame->isModified());
    // The frame forwards events to the wizard only while it runs.
    wxCommandEvent later(wxEVT_MENU, wxID_ANY);
    EXPECT_NO_THROW(m_frame->ProcessWindowEvent(later));
}

// Searches depth first and returns the first control that holds items, whether a list box or a
// choice, or null when there is none. The test thus does not depend on how the dialog nests its
// panels.
wxControlWithItems* transitionListOf(wxWindow& window)
{
    for (wxWindow* child : window.GetChildren()) {
        if (auto* list = dynamic_cast<wxControlWithItems*>(child))
            return list;
        if (wxControlWithItems* inner = transitionListOf(*child))
            return inner;
    }
    return nullptr;
}

// Opens the transition dialog twice on the same item and picks the third transition each time;
// just the answer differs.
TEST_F(ThemesFrame, TransitionDialogSetsTheChoiceOnOkAndChangesNothingOnCancel)
{
    const P<CPluginManager> plugins = main_window_test::installedTransitions(3, "t%d");
    // The plugin service belongs to the shared application and the fixture does not save it, so
    // the test keeps it and sets it back at its end.
    const P<CPluginManager> before = m_app->getPluginManager();
    m_app->setService(AppService::pluginManager, plugins);
    m_frame->addPictures(2, 5);
    projecttest::layOut(*m_frame->getTrackList(), plugins->getTransition(0), 5, 1);
    P<CTrackListBoxVideoTransitionItem> item;
    CDynamicRowListBoxRowImpl& row = m_frame->getTrackList()->getMainRow();
    // Stops at the first transition item: for a picture the cast gives null and the loop goes on.
    for (int i = 0; i < row.getItemCount() && !item; ++i)
        item =
            P<CTrackListBoxVideoTransitionItem>(dynamic_cast<CTrackListBoxVideoTransitionItem*>(row.getItem(i).get()));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->getTransition().get(), plugins->getTransition(0).get());
    m_frame->unmodify();

    // Cancel comes first, since it is checked against the untouched item and a clear modified
    // flag, both of which OK changes.
    for (const int answer : {wxID_CANCEL, wxID_OK}) {
        SCOPED_TRACE(answer == wxID_OK ? "OK" : "Cancel");
        main_window_test::DialogStep user([answer](wxDialog& dialog) {
            wxControlWithItems* list = transitionListOf(dialog);
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->GetCount(), 3u);
            // Index 2 differs from the item's present transition 0, so an answer that wrongly took
            // effect, or failed to, would show.
            list->SetSelection(2);
            dialog.EndModal(answer);
        });
        m_frame->editTransitionOfItem(item.get());
        EXPECT_EQ(user.shown, 1);
        if (answer == wxID_OK) {
            // The position in the dialog's list is also the transition's index in the plugin
            // manager.
            EXPECT_EQ(item->getTransition().get(), plugins->getTransition(2).get());
            EXPECT_TRUE(item->isManual());
        } else {
            EXPECT_EQ(item->getTransition().get(), plugins->getTransition(0).get());
            EXPECT_FALSE(item->isManual()) << "an unchanged transition stays free for the random choice";
            EXPECT_FALSE(m_frame->isModified());
        }
    }
    m_app->setService(AppService::pluginManager, before);
}

} // namespace

namespace {

// A skin whose one picture is a single red pixel, tiled or stretched over the button less its content margins.
P<graphics::skin::CSkin> damagedSkin(bool tiled, const graphics::CMargins& content, const graphics::CMargins& scale)
{
    const P<graphics::skin::CSkin> skin = graphics::skin::CButtonSkin::Create("damaged");
    const P<graphics::skin::CAnimationLayer> picture = graphics::skin::CAnimationLayer::Create();
    // A tile of one pixel makes the number of tiles as large as the area to fill: 60 by 20 already
    // takes 1200, and the margins of the cases make the area far larger.
    wxImage pixel(1, 1);
    pixel.SetRGB(0, 0, 255, 0, 0);
    picture->SetBitmap(wxBitmap(pixel, 32));
    picture->SetScaling(true, false, tiled ? graphics::skin::kScaleTile : graphics::skin::kScaleResize);
    picture->SetContentMargins(content);
    picture->SetScaleMargins(scale);
    skin->GetState("normal")->AddLayer(picture);
    // The same state also gets a text layer with the same content margins and with shadow and
    // alignment values of a million, so drawing text meets extreme numbers as well.
    const P<graphics::skin::CTextLayer> text = graphics::skin::CTextLayer::Create();
    text->SetContentMargins(content);
    text->SetShadowRelPosition(graphics::CDoublePoint(1e6, 1e6));
    text->SetAlignment(1e6, -1e6);
    text->SetMultilineEnabled(true);
    skin->GetState("normal")->AddLayer(text);
    return skin;
}

// The same margins on all four sides, each with a fixed part and a factor. Negative values make
// the area grow beyond the button instead of shrinking it.
graphics::CMargins marginsOf(double fixed, double factor)
{
    graphics::CMargins margins;
    margins.Set(fixed, fixed, fixed, fixed);
    margins.leftFactor = margins.topFactor = margins.rightFactor = margins.bottomFactor = factor;
    return margins;
}

// A theme package of one 16:9 format holding the elements, "theme.xml" with the settings' attributes as given.
void writeDamagedThemePackage(const wxString& path, const std::vector<std::pair<wxString, wxString>>& settingsValues,
                              const std::vector<P<graphics::CGraphicElement>>& elements)
{
    const P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    for (const P<graphics::CGraphicElement>& element : elements)
        document->AddElement(element);
    // The header lists no tags at all, and the Theme page must still show the package, as the test
    // activates the first entry there.
    writeThemeZip(path, settingsValues, {{"format_169", {}, document}});
}

// adoptPtr takes over the object's first reference. The P returned holds the same object as the
// base type, so the button lives on when the local pointer ends.
P<graphics::CGraphicElement> skinButton(const P<graphics::skin::CSkin>& skin)
{
    const P<graphics::skin::CGraphicSkinButton> button = peru::adoptPtr(new graphics::skin::CGraphicSkinButton(skin));
    button->SetSize(60, 20);
    button->SetTopLeft(20, 20);
    return P<graphics::CGraphicElement>(button.get());
}

} // namespace

// Damaged theme packages through the theme list and the clip editor: each is listed, applied as a double click
// applies it, and the window painted at the theme's titles; the program stays up and the titles' times are times.
TEST_F(ThemesFrame, DamagedThemePackagesAreListedAppliedAndPainted)
{
    // Used by the cases about skins, so that their damage lies in the element alone and the fade
    // stays an ordinary 2 s.
    const std::vector<std::pair<wxString, wxString>> plain = {{"fadeduration", "2"}};
    const struct
    {
        const char* name;
        std::vector<std::pair<wxString, wxString>> settings;
        std::vector<P<graphics::CGraphicElement>> elements;
        // The fade the title must end up with: the package's value where it is usable, the upper
        // limit for 1e300, and 1 s where the text is no number or is negative.
        double fade;
    } cases[] = {
        {"a skin's picture tiled far past its button",
         plain,
         {skinButton(damagedSkin(true, marginsOf(0, -200), marginsOf(0, 0)))},
         2},
        {"a skin's picture tiled inside margins a million units wide",
         plain,
         {skinButton(damagedSkin(true, marginsOf(-1e6, 0), marginsOf(0, 0)))},
         2},
        {"a skin's picture stretched with margins larger than the picture",
         plain,
         {skinButton(damagedSkin(false, marginsOf(1e6, 1e6), marginsOf(1e6, 0)))},
         2},
        {"a fade of 1e300 s", {{"fadeduration", "1e300"}}, {shapeTagged({})}, peru::number_rule::kMaxItemSeconds},
        {"a fade that is no number", {{"fadeduration", "nan"}}, {shapeTagged({})}, 1},
        {"a negative fade", {{"fadeduration", "-5"}}, {shapeTagged({})}, 1},
        {"a category no list has", {{"fadeduration", "2"}, {"category", "99"}}, {shapeTagged({})}, 2},
    };
    // Skinned buttons are read as the program's start-up lets them be read.
    static const bool skinsRead = [] {
        // Inside the initialiser of a static, so the factory is registered once even if the test
        // body runs again in the same process.
        graphics::RegisterElementFactory(graphics::skin::CGraphicElementSkinFactory::Create());
        return true;
    }();
    ASSERT_TRUE(skinsRead);
    m_frame->addPictures(8, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case, so the first theme in the list, the one activateTheme picks, is this
        // case's package.
        const wxString folder = freshThemeFolder();
        writeDamagedThemePackage(folder + "/Damaged.medtheme", c.settings, c.elements);
        useThemes(folder);
        m_frame->getClipEditor()->setDocument(nullptr);
        removeEveryTitle();
        // The theme starts at the selected time, so its title begins at 3 s, the first of the
        // times painted below.
        m_frame->selectTime(3, true);
        activateTheme(0);
        // Damaged values must not make the element itself disappear: it is loaded and put on the
        // overlay like a sound one.
        ASSERT_EQ(m_frame->overlay()->GetCount(), static_cast<int>(c.elements.size()));
        const std::vector<CTrackListBoxSubtitleItem*> items = subtitlesOf(*m_frame->getTrackList());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_DOUBLE_EQ(items[0]->getFadeDuration(), c.fade);
        // With a fade of 2 s these times are the start of the title, the middle of its fade-in and
        // a moment well after it.
        for (const double at : {3.0, 4.0, 20.0}) {
            m_frame->selectTime(at, true);
            // Refresh just marks the window for painting and Update carries it out now, so each
            // time is really drawn. wxYield then handles the events that have gathered.
            m_frame->Refresh();
            m_frame->Update();
            wxYield();
        }
        EXPECT_TRUE(m_frame->IsShown());
    }
}
