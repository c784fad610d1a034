/*
 * Checks how actions, chapters and music get into and out of XML attributes, and what reading does
 * with bad or absent values. Most tests build a bare node with actionNode, read or write it and
 * compare fields, while thrownText turns an expected failure into its text. The shared-movie test
 * goes through StoreRoundTrip instead, once for each kind of store. A rule that recurs is that
 * reading overlays the object: a value that is absent leaves the field as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "authoring/data/action.h"
#include "authoring/data/chapter.h"
#include "authoring/data/movie.h"
#include "authoring/tests/store_fixture.h"
#include "framework/core/error/error.h"

using namespace authed::data;
using authoring_test::StoreKind;
using authoring_test::StoreRoundTrip;

namespace {

// The caller owns the node. In calls such as read(actionNode(...).get()) the temporary lives until
// the full statement ends, which is long enough for the read. The chapter and music tests use the
// same "action" element, so those readers are exercised without an element name of their own.
std::unique_ptr<wxXmlNode> actionNode(std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    auto node = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "action");
    for (const auto& a : attributes)
        node->AddAttribute(a.first, a.second);
    return node;
}

// Gives an empty string when nothing is thrown, so comparing with an expected text also fails if
// the call succeeds. Exceptions outside the peru::CException family pass through and fail the
// test.
wxString thrownText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const peru::CException& error) {
        return peru::toWxString(error.getText());
    }
    return wxString();
}

} // namespace

// A new action already goes back by default, and its ids are written as "0" rather than left out;
// the page is the one attribute that is skipped while empty.
TEST(Action, FreshActionWritesEveryAttributeButAnEmptyPage)
{
    auto node = actionNode({});
    CAction::create()->write(node.get());
    EXPECT_EQ(node->GetAttribute("type"), "undefined");
    EXPECT_EQ(node->GetAttribute("movie-id"), "0");
    EXPECT_EQ(node->GetAttribute("chapter"), "0");
    EXPECT_EQ(node->GetAttribute("change-page"), "go-back");
    EXPECT_FALSE(node->HasAttribute("page"));
}

// One action is read again and again on purpose: each expectation after the first read shows what
// survived from the reads before. "PLAY-ALL" and "Goto-Page" also show that the case of a kind
// does not matter.
TEST(Action, ReadingTypesAndPageChanges)
{
    peru::P<CAction> action = CAction::create();
    action->read(actionNode({{"type", "PLAY-ALL"}, {"movie-id", "17"}, {"chapter", "2"}}).get());
    EXPECT_EQ(action->getType(), CAction::kPlayAll);
    EXPECT_EQ(action->getMovieId(), 17);
    EXPECT_EQ(action->getChapter(), 2);

    // Unknown or absent types keep the type; numbers that are not numbers keep the field.
    action->read(actionNode({{"type", "jump"}, {"movie-id", "many"}, {"chapter", ""}}).get());
    EXPECT_EQ(action->getType(), CAction::kPlayAll);
    EXPECT_EQ(action->getMovieId(), 17);
    EXPECT_EQ(action->getChapter(), 2);
    action->read(actionNode({}).get());
    EXPECT_EQ(action->getType(), CAction::kPlayAll);

    action->read(actionNode({{"change-page", "Goto-Page"}, {"page", "Scenes"}}).get());
    EXPECT_EQ(action->getChangePageType(), CAction::kGotoPage);
    action->read(actionNode({{"change-page", ""}}).get());
    EXPECT_EQ(action->getChangePageType(), CAction::kGotoPage) << "an empty kind keeps the kind";
    // Unlike an unknown action type, which is ignored, an unknown page change throws. It is looked
    // at before the page, so "X" never replaces "Scenes".
    EXPECT_EQ(thrownText([&] {
                  action->read(actionNode({{"change-page", "sideways"}, {"page", "X"}}).get());
              }),
              "Unknown Change page type");
    EXPECT_EQ(action->getPage(), "Scenes") << "reading stopped before the page";

    // The types run from 0 to 3, so 4 is the first value past the end; -1 tests the lower side for
    // page changes.
    EXPECT_EQ(thrownText([] { CAction::typeToText(4); }), "Unknown Action type");
    EXPECT_EQ(thrownText([] { CAction::changePageTypeToText(-1); }), "Unknown Change page type");
}

TEST(Action, WriteReadAndCopy)
{
    peru::P<CAction> action = CAction::create();
    action->setType(CAction::kPlay);
    action->setMovieId(4711);
    action->setChapter(3);
    // The two bytes are the UTF-8 form of one non-ASCII letter, so the page name also shows that
    // text survives writing, reading and copying.
    action->setPage(wxString::FromUTF8("Men\xC3\xBC"));
    action->setChangePageType(CAction::kGotoMainPage);
    auto node = actionNode({});
    action->write(node.get());
    peru::P<CAction> back = CAction::create();
    back->read(node.get());
    peru::P<CAction> copy = CAction::create();
    copy->copyFrom(*back);
    EXPECT_EQ(copy->getType(), CAction::kPlay);
    EXPECT_EQ(copy->getMovieId(), 4711);
    EXPECT_EQ(copy->getChapter(), 3);
    EXPECT_EQ(copy->getPage(), action->getPage());
    EXPECT_EQ(copy->getChangePageType(), CAction::kGotoMainPage);
}

TEST(Action, DisplayTexts)
{
    // The page change matters only for type 1, and the page name only for kind 2, where an empty
    // name drops the quoted part. Numbers outside the known ones, such as type 9 or kind 7, give
    // an empty text here, whereas typeToText throws for them.
    const struct
    {
        std::int32_t type;
        std::int32_t kind;
        const char* page;
        const char* text;
    } cases[] = {{0, 1, "", "Undefined"},
                 {1, 0, "", "Goto mainpage"},
                 {1, 1, "", "Go back"},
                 {1, 2, "", "Goto page"},
                 {1, 2, "Scenes", "Goto page 'Scenes'"},
                 {1, 7, "", ""},
                 {2, 1, "", "Play Movie"},
                 {3, 1, "", "Play All"},
                 {9, 1, "", ""}};
    for (const auto& c : cases) {
        peru::P<CAction> action = CAction::create();
        action->setType(c.type);
        action->setChangePageType(c.kind);
        action->setPage(c.page);
        EXPECT_EQ(action->getDisplayText(), c.text) << c.type << "/" << c.kind;
    }
}

// The decimal separator is a point when writing, yet "2,25" is read as 2.25. Both numbers have
// exact binary forms, so plain equality is enough. An empty timestamp keeps the earlier value
// instead of resetting it to 0.
TEST(Chapter, WritesOnlyWhatItHasAndReadsCommaDecimals)
{
    peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    auto node = actionNode({});
    peru::P<CChapter> chapter = CChapter::create();
    chapter->setTimestamp(61.5);
    chapter->write(node.get(), store.get());
    EXPECT_EQ(node->GetAttribute("timestamp"), "61.5");
    EXPECT_FALSE(node->HasAttribute("name"));
    EXPECT_EQ(node->GetChildren(), nullptr);

    peru::P<CChapter> back = CChapter::create();
    back->setName("kept");
    back->read(actionNode({{"timestamp", "2,25"}}).get(), store.get());
    EXPECT_EQ(back->getTimestamp(), 2.25);
    EXPECT_EQ(back->getName(), "kept");
    back->read(actionNode({{"timestamp", ""}}).get(), store.get());
    EXPECT_EQ(back->getTimestamp(), 2.25);
    EXPECT_EQ(back->getThumbnail(), nullptr);
}

// Either a movie or a file name is enough to make the music non-empty; the movie is removed again
// before the file name is set so that each is tested alone.
TEST(Music, EmptyOnlyWithoutFileAndMovie)
{
    peru::P<CMusic> music = CMusic::create();
    EXPECT_TRUE(music->isEmpty());
    music->setMovie(CSlideshow::create());
    EXPECT_FALSE(music->isEmpty());
    music->setMovie(nullptr);
    music->setFileName(wxFileName("/music/song.mp3"));
    EXPECT_FALSE(music->isEmpty());
}

class MusicStores : public testing::TestWithParam<StoreKind>
{
};

// Both entries point to the same movie object. The store has to write it once and hand the same
// object to both readers, otherwise the pages would hold separate copies after loading.
TEST_P(MusicStores, TwoPagesShareOneMovie)
{
    peru::P<CMovieFile> movie = CMovieFile::create();
    movie->setTitle("Shared");
    movie->setFileName(wxFileName("/clips/x.avi"));
    peru::P<CMusic> first = CMusic::create();
    first->setMovie(movie);
    first->setDuration(30);
    first->setFileName(wxFileName("/music/a.mp3"));
    peru::P<CMusic> second = CMusic::create();
    second->setMovie(movie);

    StoreRoundTrip trip(GetParam());
    trip.write([&](wxXmlNode* root, graphics::IResourceOutputStore* store) {
        first->write(graphics::NewXmlChild(root, "music"), store);
        second->write(graphics::NewXmlChild(root, "music"), store);
    });
    // Replace returns the number of replacements, so it serves as a counter here: 2 would mean
    // that the title, and with it the movie, was written for each entry.
    EXPECT_EQ(wxString(trip.text()).Replace("Shared", "", true), 1) << "stored once: " << trip.text();
    trip.read([&](wxXmlNode* root, graphics::IResourceInputStore* store) {
        peru::P<CMusic> a = CMusic::create();
        peru::P<CMusic> b = CMusic::create();
        a->read(root->GetChildren(), store);
        // The second entry is the next sibling, in the order written above. Both reads need the
        // same store, since that is what links them to one movie.
        b->read(root->GetChildren()->GetNext(), store);
        ASSERT_NE(a->getMovie(), nullptr);
        EXPECT_EQ(a->getMovie().get(), b->getMovie().get());
        EXPECT_EQ(a->getMovie()->getTitle(), "Shared");
        EXPECT_EQ(a->getDuration(), 30);
        EXPECT_EQ(a->getFileName().GetFullPath(), "/music/a.mp3");
    });
}

INSTANTIATE_TEST_SUITE_P(Stores, MusicStores, testing::Values(StoreKind::Base64, StoreKind::Zip),
                         [](const auto& info) { return std::string(authoring_test::storeName(info.param)); });

// A node without a movie child leaves the current movie alone, but a child whose type is not known
// to the reader, here "custom", makes the read throw.
TEST(Music, UnknownMovieTypeFailsAndNoMovieChildKeepsTheMovie)
{
    peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    peru::P<CMusic> music = CMusic::create();
    peru::P<CMovie> movie = CSlideshow::create();
    music->setMovie(movie);
    music->read(actionNode({{"duration", "3"}}).get(), store.get());
    EXPECT_EQ(music->getMovie().get(), movie.get());
    auto node = actionNode({});
    graphics::NewXmlChild(node.get(), "movie")->AddAttribute("type", "custom");
    EXPECT_EQ(thrownText([&] { music->read(node.get(), store.get()); }), "Unknown Movie type");
}
