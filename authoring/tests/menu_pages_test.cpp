/*
 * Exercises the menu pages of a disc project: their XML form, the random movie list, the searches
 * that lead from one page to another, and the relinking of movie images. The XML tests write a
 * page into a node or read a node into a page, and the round trip does both through each of the
 * two stores. The search tests share one fixed list of six pages and compare positions in it, with
 * -1 for no such page. The random list test replaces the page random generator, which is shared
 * state, before each of its seeded draws.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <wx/xml/xml.h>

#include "authoring/data/disc_project.h"
#include "authoring/data/graphic_elements.h"
#include "authoring/data/menu_pages.h"
#include "authoring/tests/store_fixture.h"
#include "graphics/document/graphic_basic_elements.h"

using namespace authed::data;
using authoring_test::StoreKind;
using authoring_test::StoreRoundTrip;
using graphics::CGraphicElement;

namespace {

// Hands back a slideshow as a plain CMovie. With chapters = 2 it holds "Part 0" and "Part 1"; with
// the default 0 the loop does not run and the movie has no chapters.
peru::P<CMovie> pagesTestMovie(const wxString& title, std::int32_t id, int chapters = 0)
{
    peru::P<CSlideshow> movie = CSlideshow::create();
    movie->setTitle(title);
    movie->setId(id);
    for (int i = 0; i < chapters; ++i) {
        peru::P<CChapter> chapter = CChapter::create();
        chapter->setName(wxString::Format("Part %d", i));
        movie->addChapter(chapter);
    }
    return movie;
}

TEST(MenuPageXml, NewPageWritesItsDefaultsAndNoExtraData)
{
    wxXmlNode node(wxXML_ELEMENT_NODE, "page");
    peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    CPage::create()->write(&node, store.get());

    // The two flags and the usage are written even at their default values, while an empty name or
    // text id leaves no attribute at all.
    EXPECT_EQ(node.GetAttribute("main"), "false");
    EXPECT_EQ(node.GetAttribute("modified"), "false");
    EXPECT_EQ(node.GetAttribute("usage"), "none");
    EXPECT_FALSE(node.HasAttribute("name"));
    EXPECT_FALSE(node.HasAttribute("textid"));
    // These children are there even on a page with nothing in it; xdata appears only once extra
    // data has been set.
    EXPECT_NE(authoring_test::child(&node, "finished-files"), nullptr);
    EXPECT_NE(authoring_test::child(&node, "document"), nullptr);
    EXPECT_NE(authoring_test::child(&node, "music"), nullptr);
    EXPECT_EQ(authoring_test::child(&node, "xdata"), nullptr);
}

TEST(MenuPageXml, UsageTextsOutsideTheFourReadAsNone)
{
    // Each case starts from a usage other than kMenuNone, so the check holds only if read() really
    // sets the field. "unknown" is also the text write() gives for a usage it has no text for.
    const struct
    {
        std::int32_t written;
        const char* text;
    } cases[] = {{kMenuChapter, "Chapter"}, {kMenuSub, "unknown"}, {kMenuSub, "scenes"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        peru::P<CPage> page = CPage::create();
        page->setUsage(c.written);
        wxXmlNode node(wxXML_ELEMENT_NODE, "page");
        node.AddAttribute("usage", c.text);
        // The node has no children, so the page can be read without a store.
        page->read(&node, nullptr);
        EXPECT_EQ(page->getUsage(), kMenuNone);
    }

    // The number 7 has no text of its own and is written as "unknown". As the cases above show,
    // that reads back as kMenuNone, so the 7 does not survive a round trip.
    peru::P<CPage> odd = CPage::create();
    odd->setUsage(7);
    wxXmlNode node(wxXML_ELEMENT_NODE, "page");
    odd->write(&node, graphics::CBase64Resources::Create().get());
    EXPECT_EQ(node.GetAttribute("usage"), "unknown");
}

TEST(MenuPageXml, AbsentAttributesKeepTheFields)
{
    // All three fields are moved away from what a new page holds; a read() that reset them would
    // therefore be noticed.
    peru::P<CPage> page = CPage::create();
    page->setName("keep");
    page->setMain(true);
    page->setUsage(kMenuSub);
    wxXmlNode node(wxXML_ELEMENT_NODE, "page");
    page->read(&node, nullptr);
    EXPECT_EQ(page->getName(), "keep");
    EXPECT_TRUE(page->isMain());
    EXPECT_EQ(page->getUsage(), kMenuSub);
}

// The parameter goes to StoreRoundTrip, so the same page passes through the Base64 and the Zip
// store.
class MenuPageStores : public ::testing::TestWithParam<StoreKind>
{
};

TEST_P(MenuPageStores, PageRoundTrips)
{
    peru::P<CPage> page = CPage::create();
    page->setName("Scenes 1");
    page->setTextId("txt.scenes");
    page->setMain(true);
    page->setModified(true);
    page->setUsage(kMenuSub);
    page->getExtraData()->SetString("note", "kept");
    peru::P<CGraphicElement> frame = graphics::CGraphicRectangle::Create();
    frame->SetContentId("$dependent.movie");
    frame->SetContentIndex(2);
    page->getDocument()->AddElement(frame);
    // The movie range lives in the document's xdata, not in a setter of the page: getMovieStart()
    // and getMovieEnd() must find the 3 and the 6 under these keys.
    page->getDocument()->GetXDatas()->SetInt("moviestart", 3);
    page->getDocument()->GetXDatas()->SetInt("movieend", 6);
    page->getMusic()->setDuration(12.5);

    StoreRoundTrip trip(GetParam());
    trip.write([&](wxXmlNode* root, graphics::IResourceOutputStore* store) {
        page->write(graphics::NewXmlChild(root, "page"), store);
    });
    // Reading fills a fresh page, so no value can carry over from the one written. A failed ASSERT
    // in here leaves only the lambda, not the whole test.
    trip.read([&](wxXmlNode* root, graphics::IResourceInputStore* store) {
        peru::P<CPage> back = CPage::create();
        back->read(authoring_test::child(root, "page"), store);
        EXPECT_EQ(back->getName(), "Scenes 1");
        EXPECT_EQ(back->getTextId(), "txt.scenes");
        EXPECT_TRUE(back->isMain());
        EXPECT_TRUE(back->isModified());
        EXPECT_EQ(back->getUsage(), kMenuSub);
        EXPECT_EQ(back->getMovieStart(), 3);
        EXPECT_EQ(back->getMovieEnd(), 6);
        ASSERT_EQ(back->getDocument()->GetCount(), 1);
        EXPECT_EQ(back->getDocument()->GetElement(0)->GetType(), graphics::kTypeRectangle);
        EXPECT_EQ(back->getDocument()->GetElement(0)->GetContentId(), "$dependent.movie");
        EXPECT_EQ(back->getDocument()->GetElement(0)->GetContentIndex(), 2);
        const peru::P<graphics::CXData> note = back->getExtraData()->Get("note");
        // Get() returns the base type. The cast shows that the value came back as a string and not
        // just under its key, and it guards the dereference in the next check.
        ASSERT_NE(peru::interfaceCast<graphics::CStringXData>(note.get()), nullptr);
        EXPECT_EQ(peru::interfaceCast<graphics::CStringXData>(note.get())->GetValue(), "kept");
        EXPECT_DOUBLE_EQ(back->getMusic()->getDuration(), 12.5);
    });
}

// The test names take the store's name as a suffix, so storeName() has to return letters, digits
// or underscores only, and a different text for each kind.
INSTANTIATE_TEST_SUITE_P(BothStores, MenuPageStores, ::testing::Values(StoreKind::Base64, StoreKind::Zip),
                         [](const auto& info) { return std::string(authoring_test::storeName(info.param)); });

TEST(MenuPageRandomList, EveryMovieOnceBeforeAnyTwice)
{
    EXPECT_TRUE(drawRandomMovieList({}).empty());

    const peru::P<CMovie> only = pagesTestMovie("only", 1);
    // A single movie is still drawn out to ten entries, so the same pointer fills the list.
    const MovieList single = drawRandomMovieList({only});
    ASSERT_EQ(single.size(), 10u);
    for (const peru::P<CMovie>& movie : single)
        EXPECT_EQ(movie.get(), only.get());

    const MovieList three = {pagesTestMovie("a", 1), pagesTestMovie("b", 2), pagesTestMovie("c", 3)};
    std::set<CMovie*> firsts;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        // A new generator with a known seed makes each round repeatable, so a failure can be
        // traced to the seed it prints.
        setPageRandomGenerator(peru::adoptPtr(new peru::CMersenneTwisterRandomNumberGenerator(seed)));
        const MovieList list = drawRandomMovieList(three);
        ASSERT_EQ(list.size(), 10u);
        // Steps through whole runs of three: run takes 0, 3 and 6. The tenth entry, at index 9,
        // starts a run that the list cuts off, so it is not checked.
        for (std::size_t run = 0; run + 3 <= list.size(); run += 3) {
            // A set drops duplicates, so a size of 3 means that three different movies stand side
            // by side.
            const std::set<CMovie*> seen = {list[run].get(), list[run + 1].get(), list[run + 2].get()};
            EXPECT_EQ(seen.size(), 3u) << "seed " << seed << " run " << run;
        }
        // Over the 30 seeds each of the three movies has to come first at least once.
        firsts.insert(list[0].get());
    }
    // The draw is random, not the list order.
    EXPECT_EQ(firsts.size(), 3u);
}

// Pages: 0 main, 1 and 2 scene selection, 3 to 5 chapter pages of movies 0, 4 and 0.
PageList pagesTestList()
{
    auto make = [](const char* name, std::int32_t usage, int start, int end, int movieIndex) {
        peru::P<CPage> page = CPage::create();
        page->setName(name);
        page->setUsage(usage);
        page->setMain(usage == kMenuMain);
        // The end of a range is exclusive: sub0 with 0 and 3 covers movies 0 to 2, and sub1 with 3
        // and 6 covers 3 to 5.
        graphics::CXDatas& values = *page->getDocument()->GetXDatas();
        values.SetInt("moviestart", start);
        values.SetInt("movieend", end);
        values.SetInt("movieindex", movieIndex);
        return page;
    };
    // The position here is the index that the lookups return, so adding or moving a page changes
    // the numbers in both tables of the next test.
    return {make("main", kMenuMain, 0, 0, -1),    make("sub0", kMenuSub, 0, 3, -1),
            make("sub1", kMenuSub, 3, 6, -1),      make("chap0", kMenuChapter, 0, 4, 0),
            make("chap4", kMenuChapter, 0, 4, 4), make("chap0b", kMenuChapter, 4, 8, 0)};
}

TEST(MenuPageLookups, FindTheirPagesInTheList)
{
    const PageList pages = pagesTestList();
    EXPECT_EQ(CPage::findFirstScenesPage(pages), 1);
    // sub1 is a scene selection page too, but it starts at movie 3, so alone it does not count as
    // the first one.
    EXPECT_EQ(CPage::findFirstScenesPage({pages[0], pages[2]}), -1);

    // Movie 0 has chapter pages at 3 and 5, and the earlier one wins. Movie 3 belongs to page 2
    // because page 1 ends before it, and movie 6 lies past both ranges.
    const struct
    {
        int movie;
        int chapterPage;
        int submenu;
    } movies[] = {{0, 3, 1}, {2, -1, 1}, {3, -1, 2}, {4, 4, 2}, {6, -1, -1}};
    for (const auto& m : movies) {
        SCOPED_TRACE(m.movie);
        EXPECT_EQ(CPage::findChapterPage(pages, m.movie), m.chapterPage);
        EXPECT_EQ(CPage::findSubmenuPageFor(pages, m.movie), m.submenu);
    }

    // Neighbours are pages whose ranges meet. Page 3 ends at chapter 4, where page 5 of the same
    // movie begins, so its next page is 5 and page 4, of another movie, is passed over. The way up
    // from a chapter page is the scene page covering its movie: movie 4 leads to page 2.
    const struct
    {
        int page;
        int previous;
        int next;
        int up;
    } steps[] = {{0, -1, -1, -1}, {1, -1, 2, 0}, {2, 1, -1, 0}, {3, -1, 5, 1}, {4, -1, -1, 2}, {5, 3, -1, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.page);
        const CPage& page = *pages[std::size_t(s.page)];
        EXPECT_EQ(page.findPreviousPage(pages), s.previous);
        EXPECT_EQ(page.findNextPage(pages), s.next);
        EXPECT_EQ(page.findUpPage(pages), s.up);
    }

    // This page is not in the list and has no range set; sharing a usage with pages 1 and 2 gives
    // it no neighbours.
    const peru::P<CPage> stranger = CPage::create();
    stranger->setUsage(kMenuSub);
    EXPECT_EQ(stranger->findPreviousPage(pages), -1);
    EXPECT_EQ(stranger->findNextPage(pages), -1);
}

TEST(MenuPageRelink, ImagesPointAtTheProjectsMovies)
{
    // Two separate objects with the same id 7 and different titles: the pointer checks at the end
    // show that the match goes by id.
    const peru::P<CMovie> stale = pagesTestMovie("stale copy", 7);
    const peru::P<CMovie> real = pagesTestMovie("real", 7);
    const peru::P<CMovie> other = pagesTestMovie("other", 8);
    peru::P<CMovieTheme> animated = CMovieTheme::create();
    // No movie of the project has this id, so the image that shows the theme has to keep it.
    animated->setId(-5);
    animated->addMovie(stale);

    peru::P<CPage> page = CPage::create();
    peru::P<CGraphicMovieImage> loose = CGraphicMovieImage::create();
    loose->setMovie(stale);
    peru::P<CGraphicMovieImage> themed = CGraphicMovieImage::create();
    themed->setMovie(animated);
    peru::P<CGraphicActionButton> button = CGraphicActionButton::create();
    peru::P<CGraphicMovieImage> inner = CGraphicMovieImage::create();
    inner->setMovie(pagesTestMovie("inner copy", 8));
    // This image sits inside a button and not in the document itself, so relinking has to look
    // into buttons as well.
    button->setInnerElement(inner);
    page->getDocument()->AddElement(loose);
    page->getDocument()->AddElement(themed);
    page->getDocument()->AddElement(button);

    peru::P<CProject> project = CProject::create();
    project->addMovie(real);
    project->addMovie(other);
    project->addPage(page);
    // Works on what the project holds, so the movies and the page have to be added before it.
    project->relinkMovies();

    EXPECT_EQ(loose->getMovie().get(), real.get());
    EXPECT_EQ(inner->getMovie().get(), other.get());
    EXPECT_EQ(themed->getMovie().get(), animated.get());
    // The theme held one movie and ends with two: its list now follows the project's movies in
    // their order, rather than having the stale entry swapped.
    ASSERT_EQ(animated->getMovieCount(), 2);
    EXPECT_EQ(animated->getMovie(0).get(), real.get());
    EXPECT_EQ(animated->getMovie(1).get(), other.get());
}

} // namespace
