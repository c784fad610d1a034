/*
 * Checks how a menu page is filled from a theme format: placeholders, told apart by content id and
 * content index, become action buttons, movie pictures and finished texts, or vanish when the
 * project has nothing to put there. Small helpers make the format and the movies in memory, and
 * PagesBuild holds them together with the page and passes them to buildFromTheme. A test fills the
 * movie and page lists first, builds, and then reads the finished document, usually by id and
 * index. The random generator is set by a free function and so outlives a single page, which is
 * why PagesBuild seeds it anew.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <wx/xml/xml.h>

#include "authoring/data/disc_project.h"
#include "authoring/data/graphic_elements.h"
#include "authoring/data/menu_pages.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_state_button.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/skin/skin_button.h"

using namespace authed::data;
using graphics::CGraphicElement;

// Text elements lay their texts out with the toolkit, so these tests need a display.
namespace {

// Without a skin the button gets a fresh one created as "b". A test that passes its own skin can
// recognise it by pointer on the built page.
peru::P<CGraphicElement> pagesTestButton(const wxString& contentId, int index = 0,
                                         const peru::P<graphics::skin::CSkin>& skin = nullptr)
{
    peru::P<graphics::skin::CGraphicSkinButton> button =
        peru::adoptPtr(new graphics::skin::CGraphicSkinButton(skin ? skin : graphics::skin::CButtonSkin::Create("b")));
    button->SetContentId(contentId);
    button->SetContentIndex(index);
    return button;
}

// An empty content id makes a plain element that the builder has nothing to fill in for. In a
// placeholder text the star marks the spot for the title.
peru::P<CGraphicElement> pagesTestText(const wxString& contentId, int index, const wxString& text)
{
    peru::P<CGraphicElement> element = graphics::CGraphicText::Create();
    peru::interfaceCast<graphics::CGraphicText>(element.get())->SetText(text, false);
    element->SetContentId(contentId);
    element->SetContentIndex(index);
    return element;
}

// A mirror carries just the id and the slot index here; the tests expect it to stay or go with the
// movie of the slot that has the same index.
peru::P<CGraphicElement> pagesTestMirror(int index)
{
    peru::P<CGraphicElement> mirror = graphics::CGraphicMirror::Create();
    mirror->SetContentId("$mirror.movie");
    mirror->SetContentIndex(index);
    return mirror;
}

// A format with every placeholder of the builder: two movie slots (indexes 0 and 1).
peru::P<CThemeFormat> pagesTestFormat(std::int32_t usage = kMenuMain)
{
    // The order of adding counts: the backdrop is element 0 and $play is element 1, which the
    // first test reads by position. One backdrop, five buttons, two pictures, three texts and two
    // mirrors make 13 elements.
    peru::P<CThemeFormat> format = CThemeFormat::create(kAspect16To9, usage);
    graphics::CGraphicDocument& document = *format->getDocument();
    peru::P<CGraphicElement> backdrop = pagesTestText("", 0, "backdrop");
    document.AddElement(backdrop);
    for (const char* id : {"$play", "$scenes", "$prev", "$next", "$up"})
        document.AddElement(pagesTestButton(id));
    document.AddElement(pagesTestButton("$image.movie", 0));
    document.AddElement(pagesTestButton("$image.movie", 1));
    // With the title "My Disc" this becomes "Welcome to My Disc". The (1) and (2) in the slot
    // titles below are plain text that survives the replacement, so a result also shows which
    // slot's template it came from.
    document.AddElement(pagesTestText("$title", 0, "Welcome to *"));
    document.AddElement(pagesTestText("$title.movie", 0, "* (1)"));
    document.AddElement(pagesTestText("$title.movie", 1, "* (2)"));
    document.AddElement(pagesTestMirror(0));
    document.AddElement(pagesTestMirror(1));
    return format;
}

// The id is what a play action refers to, while the builder finds movies by their place in the
// list, so the tests give the two different values. Chapters are named from zero: three of them
// are Part 0, Part 1 and Part 2.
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

// The built page's elements by content id and index.
std::multimap<std::pair<wxString, int>, peru::P<CGraphicElement>> pagesTestElements(const CPage& page)
{
    // A multimap keeps duplicates, so a count of 1 also proves that no placeholder was placed
    // twice. Its pointers hold the elements while a test works with the raw pointers from the
    // casts below.
    std::multimap<std::pair<wxString, int>, peru::P<CGraphicElement>> found;
    for (int i = 0; i < page.getDocument()->GetCount(); ++i) {
        peru::P<CGraphicElement> element = page.getDocument()->GetElement(i);
        found.emplace(std::make_pair(element->GetContentId(), int(element->GetContentIndex())), element);
    }
    return found;
}

// The result is null when the element is no action button, for instance a placeholder still in its
// plain form, so the tests assert on it before reading the action.
CGraphicActionButton* pagesTestActionButton(const peru::P<CGraphicElement>& element)
{
    return peru::interfaceCast<CGraphicActionButton>(element.get());
}

// The cast is used unchecked, so the element has to be a text.
wxString pagesTestPlainText(const peru::P<CGraphicElement>& element)
{
    return peru::interfaceCast<graphics::CGraphicText>(element.get())->GetPlainText();
}

// The state a test starts from: a main page, a format with two movie slots and empty lists.
// Members may be replaced up to the call of build, which reads them at that moment.
struct PagesBuild
{
    peru::P<CTheme> theme = CTheme::create();
    peru::P<CThemeFormat> format = pagesTestFormat();
    peru::P<CPage> page = CPage::create();
    MovieList movies;
    PageList pages;

    PagesBuild()
    {
        // The fixed seed makes the random choice of movies the same in every run, whatever tests
        // ran before.
        setPageRandomGenerator(peru::adoptPtr(new peru::CMersenneTwisterRandomNumberGenerator(7)));
        page->setUsage(kMenuMain);
        page->setMain(true);
    }

    // The counter goes in as the index of the first movie or chapter to place and comes out moved
    // on; null leaves the movie slots without movies. A movieIndex of -1 ties the page to no
    // single movie, while a chapter page passes the list index of its movie.
    void build(std::int32_t* counter, const wxString& title = "My Disc", std::int32_t movieIndex = -1)
    {
        page->buildFromTheme(*theme, *format, *page->getDocument(), counter, movies, pages, title, movieIndex);
    }
};

// One movie fills slot 0 and leaves nothing for slot 1, so whatever carries index 1 has to go. The
// page list is empty, so the navigation buttons have no target and go too.
TEST(MenuPageBuilder, MainPageWithOneMovieAndNoOtherPages)
{
    PagesBuild b;
    const peru::P<CMovie> movie = pagesTestMovie("Holiday", 41);
    b.movies = {movie};
    // An element with this id shares the fate of its slot: frame 0 stays with the movie, frame 1
    // goes. The two frames raise the format from 13 to 15 elements, the number checked at the end.
    for (int n = 0; n < 2; ++n) {
        peru::P<CGraphicElement> frame = graphics::CGraphicRectangle::Create();
        frame->SetContentId("$dependent.movie");
        frame->SetContentIndex(n);
        b.format->getDocument()->AddElement(frame);
    }
    std::int32_t counter = 0;
    b.build(&counter);

    const auto found = pagesTestElements(*b.page);
    EXPECT_EQ(found.count({"$dependent.movie", 0}), 1u);
    EXPECT_EQ(found.count({"$dependent.movie", 1}), 0u);
    for (const char* id : {"$scenes", "$prev", "$next", "$up"})
        EXPECT_EQ(found.count({id, 0}), 0u) << id;

    // The count is asserted before the lookup because find returns the end iterator for a missing
    // key, and that must not be dereferenced.
    ASSERT_EQ(found.count({"$play", 0}), 1u);
    CGraphicActionButton* play = pagesTestActionButton(found.find({"$play", 0})->second);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->getAction()->getType(), CAction::kPlayAll);
    EXPECT_EQ(play->GetLabel(), "Play");

    ASSERT_EQ(found.count({"$image.movie", 0}), 1u);
    EXPECT_EQ(found.count({"$image.movie", 1}), 0u);
    CGraphicActionButton* image = pagesTestActionButton(found.find({"$image.movie", 0})->second);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getAction()->getType(), CAction::kPlay);
    EXPECT_EQ(image->getAction()->getMovieId(), 41);
    // The button carries the action and the picture sits inside it, so the movie shown and the
    // movie played are checked separately.
    auto* picture = peru::interfaceCast<CGraphicMovieImage>(image->getInnerElement().get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getMovie().get(), movie.get());
    EXPECT_EQ(picture->getScaleMode(), kScaleFitting);

    ASSERT_EQ(found.count({"$title.movie", 0}), 1u);
    EXPECT_EQ(pagesTestPlainText(found.find({"$title.movie", 0})->second), "Holiday (1)");
    EXPECT_EQ(found.count({"$title.movie", 1}), 0u);
    EXPECT_EQ(found.count({"$mirror.movie", 0}), 1u);
    EXPECT_EQ(found.count({"$mirror.movie", 1}), 0u);
    ASSERT_EQ(found.count({"$title", 0}), 1u);
    EXPECT_EQ(pagesTestPlainText(found.find({"$title", 0})->second), "Welcome to My Disc");
    // The backdrop has no content id and is carried over whatever the project holds.
    EXPECT_EQ(found.count({"", 0}), 1u);

    for (int i = 0; i < b.page->getDocument()->GetCount(); ++i)
        EXPECT_TRUE(b.page->getDocument()->GetElement(i)->HasTag("theme"));
    // The format keeps its placeholders for the next page.
    ASSERT_EQ(b.format->getDocument()->GetCount(), 15);
    // Element 1 is $play. Its page counterpart is labelled "Play" while this one still has its old
    // label, so the build worked on another object than the format's own.
    EXPECT_EQ(graphics::AsGraphicSkinButton(b.format->getDocument()->GetElement(1).get())->GetLabel(), "SkinButton");
}

// Starting at 3 with two slots, the page takes M3 and M4 and the counter ends at 5, where a
// following page would go on. Slot 1 therefore plays id 104, and the template "* (1)" of slot 0
// turns into "M3 (1)".
TEST(MenuPageBuilder, CounterGivesTheMovieRangeOfThePage)
{
    PagesBuild b;
    for (int i = 0; i < 5; ++i)
        b.movies.push_back(pagesTestMovie(wxString::Format("M%d", i), 100 + i));
    std::int32_t counter = 3;
    b.build(&counter);

    EXPECT_EQ(counter, 5);
    EXPECT_EQ(b.page->getMovieStart(), 3);
    EXPECT_EQ(b.page->getMovieEnd() - b.page->getMovieStart(), b.format->countMovieSlots());
    EXPECT_EQ(b.page->getMovieIndex(), -1);
    const auto found = pagesTestElements(*b.page);
    ASSERT_EQ(found.count({"$image.movie", 1}), 1u);
    EXPECT_EQ(pagesTestActionButton(found.find({"$image.movie", 1})->second)->getAction()->getMovieId(), 104);
    EXPECT_EQ(pagesTestPlainText(found.find({"$title.movie", 0})->second), "M3 (1)");
}

// The title and the movies are independent of each other: an empty title removes the title texts
// and leaves the movies, and a null counter removes the movies and leaves the title.
TEST(MenuPageBuilder, TitleAndMoviesNeedTheirValues)
{
    const struct
    {
        const char* title;
        bool withCounter;
        bool titleStays;
        const char* titleText;
    } cases[] = {{"", true, false, ""}, {"My Disc", true, true, "My Disc"}, {"Trip", false, true, "Trip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        PagesBuild b;
        // A second title with nothing but the star must come out as exactly the disc title, and it
        // shows that more than one $title is handled.
        b.format->getDocument()->AddElement(pagesTestText("$title", 1, "*"));
        b.movies = {pagesTestMovie("Holiday", 41)};
        std::int32_t counter = 0;
        b.build(c.withCounter ? &counter : nullptr, c.title);
        const auto found = pagesTestElements(*b.page);
        ASSERT_EQ(found.count({"$title", 0}), c.titleStays ? 1u : 0u);
        ASSERT_EQ(found.count({"$title", 1}), c.titleStays ? 1u : 0u);
        if (c.titleStays) {
            EXPECT_EQ(pagesTestPlainText(found.find({"$title", 1})->second), c.titleText);
        }
        // Without a counter no movie exists on the page.
        EXPECT_EQ(found.count({"$image.movie", 0}), c.withCounter ? 1u : 0u);
        EXPECT_EQ(found.count({"$title.movie", 0}), c.withCounter ? 1u : 0u);
        // The start of the movie range is stored in the document's extra data just when a counter
        // was given, so its absence marks a page without a range.
        EXPECT_EQ(b.page->getDocument()->GetXDatas()->Get("moviestart") != nullptr, c.withCounter);
    }
}

// Targets come from the page list: $scenes leads to the sub menu, and a movie leads to the chapter
// page made for it. Both actions name their target page by its name.
TEST(MenuPageBuilder, ButtonsGoToTheProjectsPages)
{
    PagesBuild b;
    b.movies = {pagesTestMovie("A", 1, 2), pagesTestMovie("B", 2)};
    peru::P<CPage> scenes = CPage::create();
    scenes->setName("scenes");
    scenes->setUsage(kMenuSub);
    peru::P<CPage> chapters = CPage::create();
    chapters->setName("chapters of A");
    chapters->setUsage(kMenuChapter);
    // This ties the chapter page to its movie by list index, not by id: 0 means "A", whose id is
    // 1. "B" at index 1 has no such page.
    chapters->getDocument()->GetXDatas()->SetInt("movieindex", 0);
    b.pages = {b.page, scenes, chapters};
    std::int32_t counter = 0;
    b.build(&counter);

    const auto found = pagesTestElements(*b.page);
    ASSERT_EQ(found.count({"$scenes", 0}), 1u);
    CAction& toScenes = *pagesTestActionButton(found.find({"$scenes", 0})->second)->getAction();
    EXPECT_EQ(toScenes.getType(), CAction::kChangePage);
    EXPECT_EQ(toScenes.getChangePageType(), CAction::kGotoPage);
    EXPECT_EQ(toScenes.getPage(), "scenes");
    EXPECT_EQ(pagesTestActionButton(found.find({"$scenes", 0})->second)->GetLabel(), "Scenes");

    // A movie with a chapter page opens it; one without plays.
    CAction& first = *pagesTestActionButton(found.find({"$image.movie", 0})->second)->getAction();
    EXPECT_EQ(first.getType(), CAction::kChangePage);
    EXPECT_EQ(first.getPage(), "chapters of A");
    CAction& second = *pagesTestActionButton(found.find({"$image.movie", 1})->second)->getAction();
    EXPECT_EQ(second.getType(), CAction::kPlay);
    EXPECT_EQ(second.getMovieId(), 2);
    // A button that opens a page instead of playing still shows a picture inside.
    EXPECT_NE(pagesTestActionButton(found.find({"$image.movie", 0})->second)->getInnerElement(), nullptr);
}

// On a chapter page the slots stand for chapters of one movie. List index 1 selects "Long" with id
// 6, and the counter then runs over its chapters, not over the movies.
TEST(MenuPageBuilder, ChapterPagePlaysFromTheChapters)
{
    PagesBuild b;
    b.format = pagesTestFormat(kMenuChapter);
    b.movies = {pagesTestMovie("Other", 5), pagesTestMovie("Long", 6, 3)};
    b.page->setUsage(kMenuChapter);
    b.page->setMain(false);
    std::int32_t counter = 1;
    b.build(&counter, "Disc", 1);

    EXPECT_EQ(b.page->getMovieIndex(), 1);
    const auto found = pagesTestElements(*b.page);
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(found.count({"$image.movie", n}), 1u);
        CGraphicActionButton* button = pagesTestActionButton(found.find({"$image.movie", n})->second);
        EXPECT_EQ(button->getAction()->getType(), CAction::kPlay);
        EXPECT_EQ(button->getAction()->getMovieId(), 6);
        EXPECT_EQ(button->getAction()->getChapter(), 1 + n);
        auto* picture = peru::interfaceCast<CGraphicMovieImage>(button->getInnerElement().get());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getChapter(), 1 + n);
        EXPECT_EQ(picture->getMovie()->getId(), 6);
        // The first number is the chapter and the second is the slot number from the template.
        // Starting at chapter 1, slot 0 gives "Part 1 (1)" and slot 1 gives "Part 2 (2)".
        EXPECT_EQ(pagesTestPlainText(found.find({"$title.movie", n})->second), wxString::Format("Part %d (%d)", 1 + n, 1 + n));
    }

    // Base 2 leaves one chapter: the second slot has none.
    PagesBuild late;
    late.format = pagesTestFormat(kMenuChapter);
    late.movies = b.movies;
    late.page->setUsage(kMenuChapter);
    // Of the chapters 0 to 2 just the last is left, so slot 0 gets it, and the picture and mirror
    // of slot 1 disappear.
    counter = 2;
    late.build(&counter, "Disc", 1);
    const auto lateFound = pagesTestElements(*late.page);
    EXPECT_EQ(lateFound.count({"$image.movie", 0}), 1u);
    EXPECT_EQ(lateFound.count({"$image.movie", 1}), 0u);
    EXPECT_EQ(lateFound.count({"$mirror.movie", 1}), 0u);
}

// Random pictures need no counter, as they draw on the whole movie list. Each placeholder button
// is replaced by a bare picture that takes over the button's skin.
TEST(MenuPageBuilder, RandomImagesShowMoviesOfTheRandomList)
{
    PagesBuild b;
    const peru::P<graphics::skin::CSkin> frame = graphics::skin::CButtonSkin::Create("frame");
    for (int n = 0; n < 4; ++n)
        b.format->getDocument()->AddElement(pagesTestButton("$image.movie.random", n, frame));
    b.movies = {pagesTestMovie("A", 1), pagesTestMovie("B", 2)};
    b.build(nullptr);

    std::vector<CGraphicMovieImage*> images;
    // The null counter leaves no pictures from the movie slots, so those collected here come from
    // the four random placeholders, in document order. The size is asserted before the fixed
    // indexes 0 to 3 are used.
    for (int i = 0; i < b.page->getDocument()->GetCount(); ++i)
        if (auto* image = peru::interfaceCast<CGraphicMovieImage>(b.page->getDocument()->GetElement(i).get()))
            images.push_back(image);
    ASSERT_EQ(images.size(), 4u);
    for (std::size_t n = 0; n < images.size(); ++n) {
        EXPECT_EQ(images[n]->getScaleMode(), kScaleFitting);
        EXPECT_EQ(images[n]->getSkin().get(), frame.get());
        EXPECT_TRUE(images[n]->HasTag("theme"));
        ASSERT_NE(images[n]->getMovie(), nullptr);
    }
    // Two movies: every pair of the list holds both.
    EXPECT_NE(images[0]->getMovie().get(), images[1]->getMovie().get());
    // Just the pairs 0 and 1 and 2 and 3 are compared: pictures 1 and 2 belong to different pairs
    // and may show the same movie.
    EXPECT_NE(images[2]->getMovie().get(), images[3]->getMovie().get());

    // With no movies there is nothing to draw from, so the placeholder is removed instead of
    // staying as an empty button.
    PagesBuild none;
    none.format->getDocument()->AddElement(pagesTestButton("$image.movie.random", 0, frame));
    none.build(nullptr);
    EXPECT_EQ(pagesTestElements(*none.page).count({"$image.movie.random", 0}), 0u);
}

// A page can be built again over its earlier result. The theme's elements must be replaced and not
// added a second time, while what the page itself brought along is kept, apart from backgrounds.
TEST(MenuPageBuilder, RebuildingKeepsOneSetOfThemeElementsAndThePagesOwn)
{
    PagesBuild b;
    const peru::P<graphics::skin::CSkin> small = graphics::skin::CButtonSkin::Create("small");
    peru::P<CGraphicElement> themeSmall = pagesTestButton("", 0, small);
    themeSmall->AddTag("button");
    themeSmall->AddTag("small");
    b.format->getDocument()->AddElement(themeSmall);

    // The page's own button starts with the skin "b". The shared tag "small" is what links it to
    // the theme's button and its skin.
    peru::P<CGraphicElement> own = pagesTestButton("", 0);
    own->AddTag("small");
    peru::P<CGraphicElement> picture = pagesTestText("", 0, "my own");
    picture->AddTag("background");
    b.page->getDocument()->AddElement(own);
    b.page->getDocument()->AddElement(picture);
    b.page->getDocument()->SetContentBox(graphics::CDoubleRect(0, 0, 160, 90));
    b.movies = {pagesTestMovie("Holiday", 41)};

    std::int32_t counter = 0;
    b.build(&counter);
    const int once = b.page->getDocument()->GetCount();
    // The counter is set back because a build moves it on; otherwise the second build would not
    // start at the same movie and the element counts could not be compared.
    counter = 0;
    b.build(&counter);
    ASSERT_EQ(b.page->getDocument()->GetCount(), once);

    // The page's own element follows the theme's and takes the theme's small skin; backgrounds go.
    const peru::P<CGraphicElement> last = b.page->getDocument()->GetElement(once - 1);
    // Comparing pointers shows that the very same button survived both builds, not a copy of it.
    EXPECT_EQ(last.get(), own.get());
    EXPECT_EQ(graphics::AsGraphicSkinButton(own.get())->GetSkin().get(), small.get());
    EXPECT_EQ(b.page->getDocument()->IndexOf(picture.get()), -1);
    EXPECT_TRUE(b.page->getDocument()->HasContentBox());
    EXPECT_DOUBLE_EQ(b.page->getDocument()->GetContentBox().width, 160.0);
}

} // namespace
