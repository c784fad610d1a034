// The disc-menu description of a production: the menu producer over the default theme, and the disc-menu
// producer over small hand-made projects. Button pictures are painted, so these tests need a display.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/regex.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "authoring/producers/disc_menu_content_producer.h"
#include "authoring/producers/menu_content_producer.h"
#include "cmake/test_main/test_paths.h"
#include "framework/core/error/app_error.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/element_types.h"
#include "graphics/document/skin/skin_button.h"
#include "render/description/node_text.h"
#include "render/description/track_items.h"
#include "render/model/plain_host.h"
#include "tests/support/built_skin_folder.h"

using namespace authed::data;
namespace dm = brm::discmenuxml;
namespace ix = kestrel::infilexml;

namespace {

// Empty in a build that writes no menu themes.
const std::string kDiscContentThemes = lumetta::test::path("LUMETTA_MENU_THEMES");

std::string discContentText(const peru::String& text)
{
    // Gives UTF-8 as a standard string, which the test macros can compare and print directly.
    return peru::toWxString(text).utf8_string();
}

wxString discContentTempFolder(const char* prefix)
{
    // This call also creates an empty file to reserve the name. The file has to go before a folder
    // can take its place. The slash added at the end lets callers append a file name without a
    // separator.
    const wxString folder = wxFileName::CreateTempFileName(prefix);
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder);
    return folder + "/";
}

// The files of a folder whose names are "authed", eight upper-case hexadecimal digits and the suffix.
std::vector<wxString> discContentAuthedFiles(const wxString& folder, const wxString& suffix)
{
    // The suffix becomes part of the pattern, so callers have to escape its dots, as in
    // "tmp\\.zip". The anchors at both ends keep longer names from matching.
    const wxRegEx pattern("^authed[0-9A-F]{8}" + suffix + "$", wxRE_ADVANCED);
    std::vector<wxString> names;
    wxDir dir(folder);
    wxString name;
    // Files alone are listed, not folders, and they come in the order the file system gives.
    // Callers should therefore rely on the count, or on there being a single name, rather than on
    // the order.
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more; more = dir.GetNext(&name))
        if (pattern.Matches(name))
            names.push_back(name);
    return names;
}

// Printed slideshow descriptions as the main window hands them over: three pictures and their music.
wxString discContentPrinted(ix::CInfile& infile)
{
    // The length is passed along with the bytes, so the conversion does not depend on a
    // terminating zero.
    const std::string bytes = ix::textBytes(ix::writeNodeAsText(infile, "infile"));
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

wxString discContentVideoText()
{
    peru::P<ix::CInfile> infile = ix::CInfile::create();
    infile->getVideoTracklist()->setListId("video");
    infile->getVideoTracklist()->setDuration(12);
    for (int i = 0; i < 3; ++i) {
        // The three rounds give the indexes -100000, -99999 and -99998, the second values 0, 4 and
        // 8, and the pictures a.jpg, b.jpg and c.jpg. A test below counts these three tracks again
        // in the finished description.
        peru::P<ix::CTrack> track = ix::CTrack::createIndexed(-100000 + i, 4 * i, 5);
        track->setItem(ix::CVideo::create(0, 5, peru::String(std::string("/bilder/") + char('a' + i) + ".jpg")));
        infile->getVideoTracklist()->addTrack(track);
    }
    return discContentPrinted(*infile);
}

wxString discContentAudioText()
{
    peru::P<ix::CInfile> infile = ix::CInfile::create();
    infile->getAudioTracklist()->setListId("audio");
    infile->getAudioTracklist()->setDuration(12);
    // A single song over the whole 12 that the video text also declares as its duration.
    peru::P<ix::CTrack> track = ix::CTrack::createIndexed(0, 0, 12);
    track->setItem(ix::CAudio::create(0, 12, peru::String(std::string("/musik/lied.mp3"))));
    infile->getAudioTracklist()->addTrack(track);
    return discContentPrinted(*infile);
}

void discContentRegisterSkinButtons()
{
    // The registration happens once per process, however many tests call this; later calls just
    // pass by the initialised static.
    static const bool registered = [] {
        graphics::RegisterElementFactory(
            peru::P<graphics::IGraphicElementFactory>(graphics::skin::CGraphicElementSkinFactory::Create()));
        return true;
    }();
    (void)registered;
}

// The string parameter of the first filter of the description's video list that has one; empty when none.
std::string discContentFilterParameter(const ix::CInfile& description, const char* name)
{
    const peru::P<ix::CVideoTracklist> video = description.getVideoTracklist();
    // The first condition guards against a description without a video list, in which case the
    // loop does not run and the result is empty.
    for (std::int32_t i = 0; video && i < video->getTrackCount(); ++i) {
        const peru::P<ix::CTrackItem> item = video->getTrack(i)->getItem();
        // The items of the tracks are looked at directly; a filter nested inside another item is
        // not searched. Items of another kind give null here and are passed over.
        ix::CFilter* filter = peru::interfaceCast<ix::CFilter>(item.get());
        if (!filter)
            continue;
        const peru::P<ix::CFilterParam> param = filter->findParameter(peru::String(std::string(name)));
        // A filter that lacks the parameter, or holds it with a type other than string, does not
        // end the search; the next track is tried.
        if (auto* text = peru::interfaceCast<ix::CString>(param.get()))
            return discContentText(text->getValue());
    }
    return std::string();
}

// Keeps the order of the list, because the tests also check that movies stand before the pages
// that use them.
std::vector<std::string> discContentInfileIds(const dm::CContent& content)
{
    std::vector<std::string> ids;
    for (std::int32_t i = 0; i < content.getInfiles()->getInfileCount(); ++i)
        ids.push_back(discContentText(content.getInfiles()->getInfileAt(i)->getId()));
    return ids;
}

// Runs the menu producer in a temporary program folder with the built default skin, and a second
// temporary folder for its output. The theme is not linked by SetUp: a test calls linkTheme
// itself, so the test for a missing theme can fill the theme folder in its own way.
class MenuContentProducer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (kDiscContentThemes.empty())
            GTEST_SKIP() << "the menu theme is not drawn in this build";
        // The theme's pages contain skin elements that are made by name, so their factory has to
        // be known before a page is loaded.
        discContentRegisterSkinButtons();
        m_program = testsupport::makeProgramFolderWithBuiltSkin({"default"});
        ASSERT_FALSE(m_program.empty());
        m_host.formFolders(wxFileName::DirName(m_program));
        // The host is handed over as a plain pointer to a member of this fixture. TearDown has to
        // take it back, or the pointer would outlive the object.
        med::setHost(&m_host);
        m_work = discContentTempFolder("discwork");
    }
    void TearDown() override
    {
        med::setHost(nullptr);
        // TearDown also runs after a skipped or failed SetUp. Both names may then still be empty,
        // and there is no folder to delete.
        if (!m_work.empty())
            wxFileName::Rmdir(m_work, wxPATH_RMDIR_RECURSIVE);
        if (!m_program.empty())
            wxFileName::Rmdir(m_program, wxPATH_RMDIR_RECURSIVE);
    }
    void linkTheme() { ASSERT_EQ(::symlink(kDiscContentThemes.c_str(), (m_program + "/themes/menu").utf8_str()), 0); }
    // Builds a producer with the fixed slideshow and music texts and runs it once. The four
    // switches are the ones the tests vary: PAL or NTSC, Blu-ray or DVD, 720 lines, and wide or
    // 4:3 picture.
    peru::P<dm::CContent> produce(bool pal, bool bluray, bool bluray720, bool wide)
    {
        const peru::P<med::CMenuContentProducer> producer =
            med::CMenuContentProducer::create(pal, bluray, bluray720, wide, discContentVideoText(),
                                              discContentAudioText(), wxFileName::DirName(m_work), "Unser Urlaub");
        return producer->produceContent();
    }

    med::CPlainHost m_host;
    wxString m_program;
    wxString m_work;
};

TEST_F(MenuContentProducer, DvdWidePalDescribesTheMainPageWithHighlights)
{
    linkTheme();
    const peru::P<dm::CContent> content = produce(true, false, false, true);
    const dm::CDisplaySettings& display = *content->getDisplaySettings();
    EXPECT_EQ(display.getFormat(), dm::CDisplaySettings::kDvd);
    EXPECT_EQ(display.getAspect(), dm::CDisplaySettings::kAspect169);
    EXPECT_EQ(display.getDisplayFormat(), dm::CDisplaySettings::kPal);
    EXPECT_EQ(display.getWidth(), 1050);
    EXPECT_EQ(display.getHeight(), 576);

    // The slideshow first, then whatever it depends on, then the page background and its highlight layer.
    const std::vector<std::string> ids = discContentInfileIds(*content);
    // At least the movie, the page and its highlight layer have to be there. The positions counted
    // from the end further down also rely on this, since the size is unsigned and would wrap on
    // subtraction.
    ASSERT_GE(ids.size(), 3u);
    const dm::CInfile& movie = *content->getInfiles()->getInfileAt(0);
    // Searching backwards from position 0 can match just at the very start, so 0 means that the id
    // begins with "movie".
    EXPECT_EQ(ids.front().rfind("movie", 0), 0u);
    EXPECT_EQ(movie.getType(), dm::CInfile::kMovie);
    EXPECT_EQ(movie.getSubtype(), dm::CInfile::kSubSlideshow);
    EXPECT_EQ(movie.getVideoWidth(), 1920) << "a DVD slideshow still claims the full size";
    EXPECT_EQ(movie.getRenderDescription()->getVideoTracklist()->getTrackCount(), 3);
    // Leaves out the first entry and the last two. With exactly three entries the loop does not
    // run, which is fine, since a theme need not bring dependent movies.
    for (std::size_t i = 1; i + 2 < ids.size(); ++i)
        EXPECT_EQ(content->getInfiles()->getInfileAt(std::int32_t(i))->getType(), dm::CInfile::kDependent);
    EXPECT_EQ(ids[ids.size() - 2], "mainpage");
    EXPECT_EQ(ids.back(), "mainpage_hover");
    const dm::CInfile& background = *content->getInfiles()->getInfileAt(std::int32_t(ids.size() - 2));
    EXPECT_EQ(background.getType(), dm::CInfile::kBackground);
    EXPECT_EQ(content->getInfiles()->getInfileAt(std::int32_t(ids.size() - 1))->getType(), dm::CInfile::kHover);
    // A DVD draws its highlight with the "hover_low" look, and the layer's filter has to name that
    // state.
    EXPECT_EQ(discContentFilterParameter(
                  *content->getInfiles()->getInfileAt(std::int32_t(ids.size() - 1))->getRenderDescription(), "state"),
              "hover_low");

    // The archive holds the page's pictures and is named by every page filter.
    const std::vector<wxString> archives = discContentAuthedFiles(m_work, "tmp\\.zip");
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(discContentFilterParameter(*background.getRenderDescription(), "attachments"),
              peru::pathToURIWxString(m_work + archives[0]).utf8_string());
    {
        wxFFileInputStream file(m_work + archives[0]);
        wxZipInputStream zip(file, wxConvUTF8);
        // Opening the archive and counting its entries shows that a readable zip was written and
        // not just an empty file of the right name.
        ASSERT_TRUE(zip.IsOk());
        EXPECT_GT(zip.GetTotalEntries(), 0);
    }

    ASSERT_EQ(content->getMenu()->getPages()->getPageCount(), 1);
    const dm::CPage& page = *content->getMenu()->getPages()->getPageAt(0);
    EXPECT_EQ(discContentText(page.getId()), "mainpage");
    EXPECT_EQ(discContentText(page.getBackground()->getInfileId()), "mainpage");
    EXPECT_EQ(discContentText(page.getHover()->getInfileId()), "mainpage_hover");
    ASSERT_EQ(page.getButtons().size(), 2u) << "the movie picture and the play button";
    // Collected in a set, so the comparison checks the names without depending on the order of the
    // buttons.
    std::set<std::string> buttonIds;
    for (const auto& button : page.getButtons())
        buttonIds.insert(discContentText(button->getId()));
    EXPECT_EQ(buttonIds, (std::set<std::string>{"mainpage.button0", "mainpage.button1"}));
    // The page builder keeps no tag of the theme's buttons but its own, so the first button has the focus.
    EXPECT_EQ(discContentText(page.getFocusedId()), "mainpage.button0");

    for (const auto& button : page.getButtons()) {
        SCOPED_TRACE(discContentText(button->getId()));
        // One state per button: the normal look is part of the page background, and just the hover
        // look gets a picture of its own.
        ASSERT_EQ(button->getStates().size(), 1u);
        const dm::CState& state = *button->getStates()[0];
        EXPECT_EQ(state.getName(), dm::CState::kHover);
        // The source is stored as a URI and has to be turned back into a path before the file can
        // be looked up. The next checks then show that the file exists and lies directly in the
        // work folder.
        const wxString png = peru::uriTextToPathWx(peru::toWxString(state.getSource()));
        ASSERT_TRUE(wxFileName::FileExists(png)) << png;
        EXPECT_EQ(wxFileName(png).GetPath(wxPATH_GET_SEPARATOR), m_work);
        wxImage image(png, wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(image.IsOk());
        // This rectangle is measured in pixels of the picture just loaded, so it must have an area
        // and must lie within the picture's width and height.
        const dm::DoubleRect rect = state.getRect();
        EXPECT_GE(rect.x, 0);
        EXPECT_GE(rect.y, 0);
        EXPECT_GT(rect.width, 0);
        EXPECT_GT(rect.height, 0);
        EXPECT_LE(rect.x + rect.width, image.GetWidth());
        EXPECT_LE(rect.y + rect.height, image.GetHeight());

        ASSERT_EQ(button->getOnSelect().size(), 1u);
        const dm::CAction& select = *button->getOnSelect()[0];
        EXPECT_TRUE(select.getType() == dm::CAction::kPlay || select.getType() == dm::CAction::kPlayAll);
        // Of the two actions just kPlay points at one movie, and that has to be the first entry of
        // the list. Playing all movies needs no target.
        if (select.getType() == dm::CAction::kPlay) {
            EXPECT_EQ(discContentText(select.getInfileId()), ids.front());
        }
    }
    // One picture per button, which also shows that no left-over file was written.
    EXPECT_EQ(discContentAuthedFiles(m_work, "tmp\\.png").size(), 2u);

    // The movie picture sits above the play button: down from it, up from the other.
    const dm::CButton& upper = *page.getButtons()[0];
    const dm::CButton& lower = *page.getButtons()[1];
    // The movement checks below depend on this arrangement, so the test stops if the theme places
    // the buttons differently.
    ASSERT_LT(upper.getRect().y, lower.getRect().y);
    ASSERT_EQ(upper.getOnDown().size(), 1u);
    EXPECT_EQ(discContentText(upper.getOnDown()[0]->getTarget()), "mainpage.button1");
    EXPECT_EQ(upper.getOnDown()[0]->getType(), dm::CAction::kSelect);
    ASSERT_EQ(lower.getOnUp().size(), 1u);
    EXPECT_EQ(discContentText(lower.getOnUp()[0]->getTarget()), "mainpage.button0");
    // Moving does not wrap around: the upper button has no way up and the lower one no way down.
    EXPECT_TRUE(upper.getOnUp().empty());
    EXPECT_TRUE(lower.getOnDown().empty());

    // Counts the palette entries in use, where 0 means unused. How many of the three places are
    // filled depends on the theme's colours, so a range is checked and not a fixed number.
    int colours = 0;
    for (std::int32_t i = 0; i < dm::CDVDPalette::kEntryCount; ++i)
        colours += page.getPalette()->getEntry(i) != 0 ? 1 : 0;
    EXPECT_GE(colours, 1);
    EXPECT_LE(colours, 3);

    // The printed description reads back.
    const std::string printed = content->toXmlText().str();
    TiXmlDocument document;
    document.Parse(printed.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    ASSERT_FALSE(document.Error()) << printed;
    const peru::P<dm::CContent> back = dm::CContent::create();
    // Reading into a fresh object must succeed and give the same entries in the same order, so the
    // text carries what a reader needs.
    EXPECT_NO_THROW(back->read(*document.RootElement()));
    EXPECT_EQ(discContentInfileIds(*back), ids);
    EXPECT_EQ(back->getMenu()->getPages()->getPageCount(), 1);
}

TEST_F(MenuContentProducer, BlurayDrawsTheHoverStateWithoutHighlightLayer)
{
    // Without the link the producer would stop with the error for a missing theme.
    linkTheme();
    const struct
    {
        bool lines720;
        bool pal;
        std::int32_t width, height;
    } cases[] = {{false, true, 1920, 1080}, {true, false, 1280, 720}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The first pass is PAL with 1080 lines and the second NTSC with 720, so a mix-up of the
        // two switches would show in the format or the size.
        const peru::P<dm::CContent> content = produce(c.pal, true, c.lines720, true);
        const dm::CDisplaySettings& display = *content->getDisplaySettings();
        EXPECT_EQ(display.getFormat(), dm::CDisplaySettings::kBluray);
        EXPECT_EQ(display.getWidth(), c.width);
        EXPECT_EQ(display.getHeight(), c.height);
        EXPECT_EQ(display.getDisplayFormat(), c.pal ? dm::CDisplaySettings::kPal : dm::CDisplaySettings::kNtsc);
        // Unlike on a DVD, where the slideshow claims 1920 whatever the disc's size, a Blu-ray
        // movie has the width of the display.
        EXPECT_EQ(content->getInfiles()->getInfileAt(0)->getVideoWidth(), c.width);

        const std::vector<std::string> ids = discContentInfileIds(*content);
        // On a Blu-ray the page itself comes last; no "mainpage_hover" entry follows it, and no
        // entry has the highlight type.
        EXPECT_EQ(ids.back(), "mainpage");
        for (std::int32_t i = 0; i < content->getInfiles()->getInfileCount(); ++i)
            EXPECT_NE(content->getInfiles()->getInfileAt(i)->getType(), dm::CInfile::kHover);

        const dm::CPage& page = *content->getMenu()->getPages()->getPageAt(0);
        EXPECT_TRUE(discContentText(page.getHover()->getInfileId()).empty());
        for (std::int32_t i = 0; i < dm::CDVDPalette::kEntryCount; ++i)
            EXPECT_EQ(page.getPalette()->getEntry(i), 0u);
        // The theme's "hover" look fills the button blue; its DVD highlight leaves the inside clear.
        const dm::CButton& play = *page.getButtons()[1];
        wxImage image(peru::uriTextToPathWx(peru::toWxString(play.getStates()[0]->getSource())), wxBITMAP_TYPE_PNG);
        // The alpha test has to come first, because the loop reads alpha values and a picture
        // without an alpha channel has none to give.
        ASSERT_TRUE(image.IsOk() && image.HasAlpha());
        // Counts pixels that are more than half opaque and clearly bluer than red, by over 40
        // steps. They must make up more than a quarter of the picture, which outlines alone are
        // not expected to reach.
        int blue = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetAlpha(x, y) > 128 && image.GetBlue(x, y) > image.GetRed(x, y) + 40)
                    ++blue;
        EXPECT_GT(blue, image.GetWidth() * image.GetHeight() / 4);
    }
}

// The counterpart of the Blu-ray check, with the same limits of 128 and 40: here not one opaque
// pixel may be clearly blue. It also covers the NTSC 4:3 combination.
TEST_F(MenuContentProducer, DvdHighlightPicturesKeepTheInsideClear)
{
    linkTheme();
    const peru::P<dm::CContent> content = produce(false, false, false, false);
    EXPECT_EQ(content->getDisplaySettings()->getAspect(), dm::CDisplaySettings::kAspect43);
    const dm::CButton& play = *content->getMenu()->getPages()->getPageAt(0)->getButtons()[1];
    wxImage image(peru::uriTextToPathWx(peru::toWxString(play.getStates()[0]->getSource())), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk() && image.HasAlpha());
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetAlpha(x, y) > 128) {
                // A fatal check ends the test at the first wrong pixel and names its position,
                // instead of reporting thousands of them.
                ASSERT_LE(image.GetBlue(x, y), image.GetRed(x, y) + 40) << x << "," << y;
            }
}

// Looks at the project before a disc description is made from it. In the first row the 720 switch
// is set without Blu-ray and must have no effect: standard mode and a movie of 1920x1080. The box
// heights follow from a page width of 160: 160 * 9 / 16 is 90 and 160 * 3 / 4 is 120.
TEST_F(MenuContentProducer, ProjectFollowsTheProductionChoices)
{
    linkTheme();
    const struct
    {
        bool bluray, lines720, wide;
        std::int32_t mode, width, height;
        double boxHeight;
    } cases[] = {
        {false, true, true, kDisplayStandard, 1920, 1080, 90.0},
        {true, true, false, kDisplayHd720, 1280, 720, 120.0},
        {true, false, true, kDisplayHd1080, 1920, 1080, 90.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const peru::P<med::CMenuContentProducer> producer =
            med::CMenuContentProducer::create(false, c.bluray, c.lines720, c.wide, discContentVideoText(),
                                              discContentAudioText(), wxFileName::DirName(m_work), wxString());
        const peru::P<CProject> project = producer->buildProject();
        EXPECT_EQ(project->getDisplayMode(), c.mode);
        EXPECT_EQ(project->getTvStandard(), kTvNtsc);
        // The aspect follows the wide switch alone. The second row asks for 4:3 together with
        // 1280x720, so it cannot have been taken from the movie's size.
        EXPECT_EQ(project->getAspectRatio(), c.wide ? kAspect16To9 : kAspect4To3);
        ASSERT_EQ(project->getMovieCount(), 1);
        EXPECT_EQ(project->getMovie(0)->getWidth(), c.width);
        EXPECT_EQ(project->getMovie(0)->getHeight(), c.height);
        ASSERT_TRUE(project->getMovie(0)->getThumbnail());
        EXPECT_EQ(project->getMovie(0)->getThumbnail()->GetWidth(), 10);
        ASSERT_EQ(project->getPageCount(), 1);
        const peru::P<CPage> page = project->getPage(0);
        EXPECT_TRUE(page->isMain());
        EXPECT_EQ(page->getUsage(), kMenuMain);
        EXPECT_EQ(page->getDocument()->GetContentBox().height, c.boxHeight);
        EXPECT_GT(page->getDocument()->GetCount(), 0);
    }
}

TEST_F(MenuContentProducer, WithoutThemeTheProductionStopsNamingTheThemeFile)
{
    // An empty theme folder (no skins, no default theme), then a default theme that is no package.
    wxFileName::Mkdir(m_program + "/themes/menu");
    // The first pass finds no theme file at all. The second finds one whose six bytes are no zip
    // archive. Both have to end in the same error.
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable);
        if (unreadable) {
            // The stream lives in this block alone, so the file is written and closed before the
            // producer tries to open it.
            wxFFileOutputStream out(m_program + "/themes/menu/simplemenu.authedtheme");
            out.Write("no zip", 6);
        }
        const peru::P<med::CMenuContentProducer> producer = med::CMenuContentProducer::create(
            true, false, false, true, discContentVideoText(), discContentAudioText(), wxFileName::DirName(m_work), "x");
        try {
            producer->produceContent();
            // Reached when nothing was thrown. An exception of another type is not caught below
            // and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const med::CError& error) {
            EXPECT_EQ(error.getCode(), 4);
            EXPECT_NE(std::string(error.getMessage()).find("/themes/menu/simplemenu.authedtheme"), std::string::npos)
                << error.getMessage();
        }
    }
    // Checked after both passes: a production that stops at the theme must not leave an archive
    // behind in the work folder.
    EXPECT_TRUE(discContentAuthedFiles(m_work, "tmp\\.zip").empty());
}

// Hand-made projects: pages of action buttons whose skins highlight in a colour of their own.
class DiscMenuContentProducer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These tests need neither a theme nor a host, just a folder for output. The project is
        // made with the fixture, and PAL is set here because some tests expect the PAL width of
        // 1050.
        m_work = discContentTempFolder("discwork");
        m_project->setTvStandard(kTvPal);
    }
    void TearDown() override { wxFileName::Rmdir(m_work, wxPATH_RMDIR_RECURSIVE); }

    // Adds a 20 second slideshow whose id and title follow from the number: 5 gives the title
    // "Film 5" and, in the description, the id "movie5". The returned pointer refers to the object
    // in the project, so a test can pass it on to a picture.
    peru::P<CMovie> addMovie(std::int32_t id)
    {
        peru::P<CSlideshow> movie = CSlideshow::create();
        movie->setId(id);
        movie->setTitle(wxString::Format("Film %d", id));
        movie->setWidth(1920);
        movie->setHeight(1080);
        movie->setDuration(20);
        m_project->addMovie(movie);
        return movie;
    }
    // Makes a page with a content box of 160 by 90. Button rectangles in the description are
    // fractions of this box, which the expected values further down divide by.
    peru::P<CPage> addPage(const wxString& name, bool main, std::int32_t usage = kMenuMain)
    {
        peru::P<CPage> page = CPage::create();
        page->setName(name);
        page->setMain(main);
        page->setUsage(usage);
        page->getDocument()->SetContentBox(graphics::CDoubleRect(0.0, 0.0, 160.0, 90.0));
        m_project->addPage(page);
        return page;
    }
    static peru::P<graphics::skin::CSkin> highlightSkin(const wxColour& colour)
    {
        peru::P<graphics::skin::CSkin> skin = graphics::skin::CButtonSkin::Create("test.button");
        // The same colour goes into the normal, hover and low hover state, so the palette has to
        // pick it up whichever of them it looks at.
        for (const char* state : {"normal", "hover", "hover_low"}) {
            peru::P<graphics::skin::CTextLayer> text = graphics::skin::CTextLayer::Create();
            text->SetColor(colour);
            skin->GetState(state)->AddLayer(text);
        }
        return skin;
    }
    // Places a button by its centre: at (20, 40) the 30 by 10 box covers x 5 to 35 and y 35 to 45.
    // It joins the page at once and is returned, so the test can set its action afterwards. The
    // order of these calls decides the button's number.
    peru::P<CGraphicActionButton> addButton(const CPage& page, double cx, double cy,
                                            const wxColour& colour = wxColour(250, 250, 0))
    {
        peru::P<CGraphicActionButton> button = CGraphicActionButton::create();
        button->SetSkin(highlightSkin(colour));
        button->SetLabel("Los");
        button->SetSize(30, 10);
        button->SetCenter(graphics::CDoublePoint(cx, cy));
        page.getDocument()->AddElement(button);
        return button;
    }
    peru::P<dm::CContent> produce()
    {
        // A new producer per call reads the project as it is at that moment, so a test can change
        // the project and produce again.
        return CDiscMenuContentProducer::create(m_project, wxFileName::DirName(m_work))->produce();
    }

    // A test that puts a new project here also loses the PAL setting made in SetUp.
    peru::P<CProject> m_project = CProject::create();
    wxString m_work;
};

// Starts at the main page and follows the buttons. What an action leads to joins the description,
// and what no button reaches is left out. Two of the four buttons lead nowhere, one to a page and
// one to a movie, and the second page leads back to the first.
TEST_F(DiscMenuContentProducer, ButtonActionsQueueWhatTheyReach)
{
    addMovie(3);
    const peru::P<CMovie> played = addMovie(4);
    const peru::P<CPage> main = addPage("Start", true, kMenuChapter);
    const peru::P<CPage> second = addPage("Zweite", false);
    addPage("Unreached", false);

    // A row of buttons, left to right.
    const auto missingPage = addButton(*main, 20, 40);
    missingPage->getAction()->setType(CAction::kChangePage);
    missingPage->getAction()->setChangePageType(CAction::kGotoPage);
    missingPage->getAction()->setPage("Nowhere");
    const auto missingMovie = addButton(*main, 60, 40);
    missingMovie->getAction()->setType(CAction::kPlay);
    missingMovie->getAction()->setMovieId(999);
    const auto toSecond = addButton(*main, 100, 40);
    toSecond->getAction()->setType(CAction::kChangePage);
    toSecond->getAction()->setChangePageType(CAction::kGotoPage);
    // Written in capitals although the page is called "Zweite": page names are matched without
    // regard to case.
    toSecond->getAction()->setPage("ZWEITE");
    const auto play = addButton(*main, 140, 40);
    play->getAction()->setType(CAction::kPlay);
    play->getAction()->setMovieId(4);
    play->getAction()->setChapter(2);
    // The tag marks the button that gets the focus. It sits on the last one, because without a tag
    // the focus would go to the first and the test could not tell the difference.
    play->AddTag("focused-control");
    const auto back = addButton(*second, 80, 70);
    back->getAction()->setType(CAction::kChangePage);
    // Leads back to a page that is already described. It must not be added a second time, and the
    // search must come to an end.
    back->getAction()->setChangePageType(CAction::kGotoMainPage);

    const peru::P<dm::CContent> content = produce();
    // Movie 3 is not reached; page "Unreached" neither. Page ids count every page of the project.
    EXPECT_EQ(discContentInfileIds(*content),
              (std::vector<std::string>{"movie4", "mainpage", "mainpage_hover", "page1", "page1_hover"}));
    ASSERT_EQ(content->getMenu()->getPages()->getPageCount(), 2);
    const dm::CPage& page = *content->getMenu()->getPages()->getPageAt(0);
    EXPECT_EQ(discContentText(page.getFocusedId()), "mainpage.button3");
    const auto& buttons = page.getButtons();
    ASSERT_EQ(buttons.size(), 4u);

    // The two dead ends are treated differently: a missing page leaves a page action with an empty
    // target, while a missing movie leaves no action at all.
    ASSERT_EQ(buttons[0]->getOnSelect().size(), 1u);
    EXPECT_EQ(buttons[0]->getOnSelect()[0]->getType(), dm::CAction::kPage);
    EXPECT_TRUE(discContentText(buttons[0]->getOnSelect()[0]->getTarget()).empty());
    EXPECT_TRUE(buttons[1]->getOnSelect().empty());
    ASSERT_EQ(buttons[2]->getOnSelect().size(), 1u);
    EXPECT_EQ(discContentText(buttons[2]->getOnSelect()[0]->getTarget()), "page1");
    ASSERT_EQ(buttons[3]->getOnSelect().size(), 1u);
    EXPECT_EQ(buttons[3]->getOnSelect()[0]->getType(), dm::CAction::kPlay);
    EXPECT_EQ(discContentText(buttons[3]->getOnSelect()[0]->getInfileId()), "movie4");
    EXPECT_EQ(buttons[3]->getOnSelect()[0]->getChapter(), 2);

    // Neighbours along the row only.
    EXPECT_TRUE(buttons[0]->getOnLeft().empty());
    ASSERT_EQ(buttons[0]->getOnRight().size(), 1u);
    EXPECT_EQ(discContentText(buttons[0]->getOnRight()[0]->getTarget()), "mainpage.button1");
    ASSERT_EQ(buttons[2]->getOnLeft().size(), 1u);
    EXPECT_EQ(discContentText(buttons[2]->getOnLeft()[0]->getTarget()), "mainpage.button1");
    EXPECT_TRUE(buttons[3]->getOnRight().empty());
    EXPECT_TRUE(buttons[1]->getOnUp().empty() && buttons[1]->getOnDown().empty());

    // The relative rectangle of the page's button, in document units over the content box.
    const dm::DoubleRect rect = buttons[0]->getRect();
    // The first button is centred at (20, 40) and 30 by 10 in size, so its corner is 20 - 15 = 5
    // and 40 - 5 = 35, each divided by the side of the box.
    EXPECT_DOUBLE_EQ(rect.x, 5.0 / 160);
    EXPECT_DOUBLE_EQ(rect.y, 35.0 / 90);
    EXPECT_DOUBLE_EQ(rect.width, 30.0 / 160);
    EXPECT_DOUBLE_EQ(rect.height, 10.0 / 90);

    // A chapter page lasts half the default length; the other page the default.
    const auto duration = [&](std::int32_t index) {
        return content->getInfiles()->getInfileAt(index)->getRenderDescription()->getVideoTracklist()->getDuration();
    };
    // Entry 0 is the movie and entry 2 the first page's highlight layer, so the two page
    // backgrounds are at 1 and 3. The main page was created with the chapter usage and therefore
    // gets the shorter time.
    EXPECT_EQ(duration(1), 5.0);
    EXPECT_EQ(duration(3), 10.0);
    const dm::CPage& secondNode = *content->getMenu()->getPages()->getPageAt(1);
    ASSERT_EQ(secondNode.getButtons().size(), 1u);
    EXPECT_EQ(discContentText(secondNode.getButtons()[0]->getOnSelect()[0]->getTarget()), "mainpage");
    EXPECT_EQ(discContentText(secondNode.getTitle()), "Zweite");

    // The model's pages are left as they were.
    EXPECT_EQ(main->getDocument()->GetCount(), 4);
    EXPECT_FALSE(play->GetFlagBit2());
    EXPECT_TRUE(play->GetStateName().empty());
}

// Without buttons there is nothing to highlight: no hover entry, no focus and no button picture.
// The archive is written all the same, since the background filter still refers to the page.
TEST_F(DiscMenuContentProducer, PageWithoutButtonsHasOnlyItsBackground)
{
    addPage("Leer", true);
    const peru::P<dm::CContent> content = produce();
    EXPECT_EQ(discContentInfileIds(*content), (std::vector<std::string>{"mainpage"}));
    const dm::CPage& page = *content->getMenu()->getPages()->getPageAt(0);
    EXPECT_TRUE(page.getButtons().empty());
    EXPECT_TRUE(discContentText(page.getFocusedId()).empty());
    EXPECT_TRUE(discContentText(page.getHover()->getInfileId()).empty());
    EXPECT_TRUE(discContentAuthedFiles(m_work, "tmp\\.png").empty());
    EXPECT_EQ(discContentAuthedFiles(m_work, "tmp\\.zip").size(), 1u);
}

TEST_F(DiscMenuContentProducer, PageMusicReplacesTheSilence)
{
    // Music from a file shorter than the page, then the sound of a movie.
    const peru::P<CPage> main = addPage("Start", true);
    main->getMusic()->setFileName(wxFileName("/musik/lied.mp3"));
    // The song is shorter than the page's 10 seconds. The item keeps its own 4 seconds while the
    // track around it runs for the full 10, and neither a loop nor silence is put in to fill the
    // rest.
    main->getMusic()->setDuration(4);
    peru::P<dm::CContent> content = produce();
    peru::P<ix::CAudioTracklist> audio =
        content->getInfiles()->getInfileAt(0)->getRenderDescription()->getAudioTracklist();
    ASSERT_EQ(audio->getTrackCount(), 1);
    ix::CAudio* song = peru::interfaceCast<ix::CAudio>(audio->getTrack(0)->getItem().get());
    ASSERT_TRUE(song) << "no loop and no silence";
    EXPECT_EQ(discContentText(song->getSrc()), "file:///musik/lied.mp3");
    EXPECT_EQ(song->getDuration(), 4.0);
    EXPECT_EQ(audio->getTrack(0)->getDuration(), 10.0);

    peru::P<CSlideshow> movie = CSlideshow::create();
    // The second source is a movie that has a description of its own with 30 seconds of sound,
    // three times the length of the page.
    peru::P<ix::CInfile> sound = ix::CInfile::create();
    sound->getVideoTracklist()->setDuration(30);
    sound->getVideoTracklist()->addTrack(ix::CTrack::createIndexed(0, 0, 30));
    sound->getAudioTracklist()->setDuration(30);
    peru::P<ix::CTrack> track = ix::CTrack::createIndexed(0, 0, 30);
    track->setItem(ix::CAudio::create(0, 30, peru::String(std::string("/musik/film.mp3"))));
    sound->getAudioTracklist()->addTrack(track);
    movie->setInfileXml(*sound);
    // The file name is emptied first, so that the movie is the one source of music left.
    main->getMusic()->setFileName(wxFileName());
    main->getMusic()->setMovie(movie);
    content = produce();
    // Fetched anew, because the list held until now belongs to the first description and would
    // still show the song.
    audio = content->getInfiles()->getInfileAt(0)->getRenderDescription()->getAudioTracklist();
    ASSERT_GE(audio->getTrackCount(), 1);
    EXPECT_EQ(audio->getDuration(), 10.0) << "cut to the page";
    // How the sound is divided into tracks is left open; what counts is that no track holds
    // silence.
    for (std::int32_t i = 0; i < audio->getTrackCount(); ++i)
        EXPECT_FALSE(peru::interfaceCast<ix::CSilentAudio>(audio->getTrack(i)->getItem().get()));
}

// The ids 10 and 2 are tried in both orders. Sorted as numbers 2 would come first, sorted as text
// "10" would, so either kind of sorting fails in one of the two passes.
TEST_F(DiscMenuContentProducer, MovieEntriesComeInProjectOrder)
{
    for (const std::vector<std::int32_t>& order :
         {std::vector<std::int32_t>{10, 2}, std::vector<std::int32_t>{2, 10}}) {
        SCOPED_TRACE(order[0]);
        m_project = CProject::create();
        for (std::int32_t id : order)
            addMovie(id);
        const peru::P<CPage> main = addPage("Start", true);
        // Playing all movies is what brings both into the description without naming them one by
        // one.
        addButton(*main, 80, 40)->getAction()->setType(CAction::kPlayAll);
        const peru::P<dm::CContent> content = produce();
        const std::vector<std::string> ids = discContentInfileIds(*content);
        // Two movies, the page and its highlight layer.
        ASSERT_EQ(ids.size(), 4u);
        EXPECT_EQ(ids[0], "movie" + std::to_string(order[0]));
        EXPECT_EQ(ids[1], "movie" + std::to_string(order[1]));
        EXPECT_EQ(content->getMenu()->getPages()->getPageAt(0)->getButtons()[0]->getOnSelect()[0]->getType(),
                  dm::CAction::kPlayAll);
    }
}

// The page has a button that would play both movies, yet it may have no effect in the first part,
// because the search for content starts at a main page and there is none.
TEST_F(DiscMenuContentProducer, MoviesFirstOrNoMainPageDescribeNoPage)
{
    addMovie(1);
    addMovie(2);
    const peru::P<CPage> page = addPage("Start", false);
    addButton(*page, 80, 40)->getAction()->setType(CAction::kPlayAll);

    // No main page: the display settings alone.
    peru::P<dm::CContent> content = produce();
    EXPECT_EQ(content->getInfiles()->getInfileCount(), 0);
    EXPECT_EQ(content->getMenu()->getPages()->getPageCount(), 0);
    EXPECT_EQ(content->getDisplaySettings()->getWidth(), 1050);

    page->setMain(true);
    // Now there is a main page, but starting with the movies takes precedence: both movies are
    // listed and no page is described.
    m_project->setMoviesFirst(true);
    content = produce();
    EXPECT_EQ(discContentInfileIds(*content), (std::vector<std::string>{"movie1", "movie2"}));
    EXPECT_EQ(content->getMenu()->getPages()->getPageCount(), 0);
}

TEST_F(DiscMenuContentProducer, DvdPaletteKeepsTheFirstThreeColoursMet)
{
    const peru::P<CPage> main = addPage("Start", true);
    // A button without skin adds no colour.
    addButton(*main, 10, 20)->SetSkin(nullptr);
    // The second colour is close to the first and is taken as the same one, so green and blue
    // still get the next two places. White and black come when the three places are full and are
    // dropped.
    const wxColour colours[] = {wxColour(250, 0, 0), wxColour(240, 10, 10),   wxColour(0, 250, 0),
                                wxColour(0, 0, 250), wxColour(250, 250, 250), wxColour(0, 0, 0)};
    double x = 30;
    for (const wxColour& colour : colours) {
        addButton(*main, x, 60, colour);
        x += 20;
    }
    peru::P<dm::CContent> content = produce();
    const dm::CDVDPalette& palette = *content->getMenu()->getPages()->getPageAt(0)->getPalette();
    // An entry holds opacity, red, green and blue with one byte each: 250 is FA, so the first
    // colour becomes FF FA 00 00.
    EXPECT_EQ(palette.getEntry(0), 0xFFFA0000u);
    EXPECT_EQ(palette.getEntry(1), 0xFF00FA00u);
    EXPECT_EQ(palette.getEntry(2), 0xFF0000FAu);

    // The same page in an HD mode gets no palette, as that belongs to the DVD highlight.
    m_project->setDisplayMode(kDisplayHd720);
    content = produce();
    for (std::int32_t i = 0; i < dm::CDVDPalette::kEntryCount; ++i)
        EXPECT_EQ(content->getMenu()->getPages()->getPageAt(0)->getPalette()->getEntry(i), 0u);
    EXPECT_EQ(content->getDisplaySettings()->getWidth(), 1280);
}

// The picture is as large as the page box, 160 by 90, and its centre decides the outcome. At (80,
// 45) it covers the page exactly and its movie gets an entry of its own. Moved by just 0.02 it no
// longer does, and the page stands alone.
TEST_F(DiscMenuContentProducer, FullPageMovieImagesBecomeDependentMovies)
{
    const struct
    {
        double x;
        bool dependent;
    } cases[] = {{0.0, true}, {0.02, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        m_project = CProject::create();
        const peru::P<CMovie> shown = addMovie(5);
        const peru::P<CPage> main = addPage("Start", true);
        peru::P<CGraphicMovieImage> image = CGraphicMovieImage::create();
        image->setMovie(shown);
        image->SetSize(160, 90);
        image->SetCenter(graphics::CDoublePoint(80 + c.x, 45));
        main->getDocument()->AddElement(image);

        const peru::P<dm::CContent> content = produce();
        const std::vector<std::string> ids = discContentInfileIds(*content);
        if (!c.dependent) {
            EXPECT_EQ(ids, (std::vector<std::string>{"mainpage"}));
            continue;
        }
        ASSERT_EQ(ids, (std::vector<std::string>{"movie5", "mainpage"}));
        const dm::CInfile& dependent = *content->getInfiles()->getInfileAt(0);
        // The movie is listed because the page background needs it, not because a button plays it,
        // and so it has the dependent type. It still stands before the page that refers to it.
        EXPECT_EQ(dependent.getType(), dm::CInfile::kDependent);
        EXPECT_EQ(dependent.getSubtype(), dm::CInfile::kSubSlideshow);
        EXPECT_EQ(discContentText(dependent.getTitle()), "Film 5");
        EXPECT_EQ(dependent.getVideoWidth(), 1920);
        // The movie serves as a moving picture behind the page here, so its description carries no
        // sound.
        EXPECT_FALSE(dependent.getRenderDescription()->getAudioTracklist());
        EXPECT_TRUE(discContentText(dependent.getRenderDescription()->getId()).empty());

        // The page plays it as a looping track of its own.
        const ix::CVideoTracklist& video =
            *content->getInfiles()->getInfileAt(1)->getRenderDescription()->getVideoTracklist();
        bool refers = false;
        for (std::int32_t i = 0; i < video.getTrackCount(); ++i) {
            peru::P<ix::CTrackItem> item = video.getTrack(i)->getItem();
            // A looping track wraps the clip, so the wrapper is taken off before the test for a
            // video. Storing the inner item in the same variable keeps it alive while the clip
            // pointer is in use.
            if (auto* loop = peru::interfaceCast<ix::CLoop>(item.get()))
                item = loop->getItem();
            if (auto* clip = peru::interfaceCast<ix::CVideo>(item.get()))
                refers = refers || discContentText(clip->getInfileId()) == "movie5";
        }
        EXPECT_TRUE(refers);
    }
}

} // namespace
