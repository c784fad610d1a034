/*
 * Pins how the disc menu nodes read and write their XML, down to exact error texts and printed
 * layout. Input reaches a node through CParsed and read(), output leaves it through printNode or
 * bytesOf, and some tests feed printed text back into a fresh node. The error test works from a
 * table of closures, so that a failure happens inside the loop that checks it. The remaining tests
 * fix what is tolerated, what falls back to zero and which earlier values survive a read.
 */
#include <string>

#include "render/description/disc_menu_error.h"
#include "render/discmenu/tests/disc_menu_fixture.h"

namespace {

using namespace testing_discmenu;

// Nothing is parsed until the returned closure is called, so the error arises inside the caller's
// try. Just the pointer is captured, so text must outlive the closure, as string literals do.
template <class T> std::function<void()> reading(const char* text)
{
    return [text] {
        CParsed parsed(text);
        T::create()->read(parsed.root());
    };
}

// The closure holds a P of its own, so a node created right in the table is still there when its
// row runs.
template <class T> std::function<void()> writing(const peru::P<T>& node)
{
    return [node] { printNode(*node, "node"); };
}

TEST(DiscMenuErrorTest, EveryTextFromOneMinimalInput)
{
    // Format 0 is writable, whereas an unset one fails with "unknown format"; setting it lets the
    // write get as far as aspect 5.
    peru::P<CDisplaySettings> badAspect = CDisplaySettings::create();
    badAspect->setFormat(0);
    badAspect->setAspect(5);
    peru::P<CDisplaySettings> badNorm = CDisplaySettings::create();
    badNorm->setFormat(0);
    badNorm->setAspect(0);
    badNorm->setDisplayFormat(0);
    peru::P<CInfile> noId = CInfile::create();
    peru::P<CInfile> badType = CInfile::create();
    badType->setId("a");
    badType->setType(4);
    peru::P<CInfile> badSubtype = CInfile::create();
    badSubtype->setId("a");
    badSubtype->setSubtype(5);
    peru::P<CPages> twoPages = CPages::create();
    // Neither id is "mainpage", the rule under test. The background gets an infile id because an
    // unset one raises an error of its own.
    for (const char* id : {"page1", "page2"}) {
        peru::P<CPage> page = CPage::create();
        page->setId(id);
        page->getBackground()->setInfileId("bg");
        twoPages->addPage(page);
    }
    peru::P<CButton> flat = CButton::create();
    flat->setRect(0, 0, 120.5, 0);
    peru::P<CState> badName = CState::create();
    badName->setName(2);
    badName->setSource("a.png");

    // Names compare with case: "DVD", "Movie" and "Normal" are all unknown. An empty attribute is
    // not treated alike everywhere: an infile with id="" gets past the id check and fails for its
    // missing description, while an empty state name or background infile id counts as unset. The
    // palette rows try both sides of the valid range 0 to 2.
    const struct
    {
        std::function<void()> action;
        const char* text;
    } cases[] = {
        {reading<CContent>("<content><menu/><infiles/></content>"), "display-settingsnode is missing"},
        {reading<CContent>("<content><display-settings/><infiles/></content>"), "menunode is missing"},
        {reading<CContent>("<content><display-settings/><menu/></content>"), "infilenode is missing"},
        {[] { CContent::create()->toXmlText(); }, "unknown format"},
        {reading<CDisplaySettings>("<d format=\"DVD\" aspect=\"169\" displayformat=\"pal\"/>"), "unknown format"},
        {writing(badAspect), "unknown aspect"},
        {reading<CDisplaySettings>("<d format=\"dvd\" aspect=\"16:9\" displayformat=\"pal\"/>"),
         "unknown aspect ratio"},
        {reading<CDisplaySettings>("<d format=\"dvd\" aspect=\"43\"/>"), "unknown display format"},
        {writing(badNorm), "unknown display format"},
        {writing(noId), "id was not set for infile node"},
        {reading<CInfile>("<infile type=\"movie\" subtype=\"movie\"/>"), "id was not set for infile node"},
        {writing(badType), "unknown infile type"},
        {reading<CInfile>("<infile id=\"a\" type=\"Movie\" subtype=\"movie\"/>"), "unknown infile type"},
        {writing(badSubtype), "unknown infile subtype"},
        {reading<CInfile>("<infile id=\"a\" type=\"movie\" subtype=\"film\"/>"), "unknown infile subtype"},
        {reading<CInfile>("<infile id=\"a\" type=\"movie\" subtype=\"movie\"><extra/></infile>"),
         "invalid element found in infile node"},
        {reading<CInfile>("<infile id=\"\" type=\"movie\" subtype=\"movie\"/>"),
         "video or audio xml was not set in infile node"},
        {writing(twoPages), "menupages does not contains no \"mainpage\" id"},
        {writing(CPage::create()), "no id was set for page"},
        {reading<CPage>("<page title=\"t\"/>"), "no id was set for page"},
        {reading<CPage>("<page id=\"p\"><buttons/></page>"), "unknown childnode in page"},
        {writing(CBackground::create()), "no infile was set for background tag"},
        {reading<CBackground>("<background infile-id=\"\"/>"), "no infile was set for background tag"},
        {[] { CDVDPalette::create()->setEntry(3, 1); }, "invalid index for DVDPalette"},
        {[] { CDVDPalette::create()->setEntry(-1, 1); }, "invalid index for DVDPalette"},
        {writing(flat), "button has no width and height"},
        {reading<CButton>("<button x=\"1\" y=\"1\" width=\"1\"/>"), "size constraints were not set in button element"},
        {reading<CState>("<state src=\"a.png\"/>"), "statename was not set"},
        {reading<CState>("<state name=\"\" src=\"a.png\"/>"), "statename was not set"},
        {writing(badName), "unknown state name"},
        {reading<CState>("<state name=\"Normal\" src=\"a.png\"/>"), "unknown state name"},
        {writing(CState::create()), "sourcefile not set in state node"},
        {reading<CState>("<state name=\"normal\"/>"), "sourcefile not set in state node"},
        {reading<CAction>("<action target=\"x\"/>"), "no type is set for action"},
        {writing(CAction::create()), "unknown action type"},
        {reading<CAction>("<action type=\"stop\"/>"), "unknown action type"},
    };
    for (const auto& c : cases) {
        // ADD_FAILURE does not end the test, so a row that raises nothing leaves the later rows
        // running. An exception of another type is not caught here and fails the whole test.
        try {
            c.action();
            ADD_FAILURE() << "no error, expected " << c.text;
        } catch (const CDiscMenuError& e) {
            EXPECT_EQ(e.getText().str(), c.text);
            EXPECT_TRUE(e.getType().isEmpty());
        }
    }
    // A colour that is no unsigned number is the framework's parse error.
    EXPECT_THROW(reading<CDVDPalette>("<p><entry index=\"0\" color=\"-1\"/></p>")(), peru::CParseError);
}

// A slot whose top byte, the alpha, is 0 is not written, even with colour bits such as 0xAABBCC.
// The index counts the entries written, so slot 1 comes out as index 0: 0xFF102030 is 4279246896,
// split into alpha 255, red 16, green 32 and blue 48.
TEST(DiscMenuPaletteTest, WritesFilledEntriesAndReadsByIndex)
{
    peru::P<CDVDPalette> palette = CDVDPalette::create();
    palette->setEntry(0, 0x00AABBCCu);
    palette->setEntry(1, 0xFF102030u);
    palette->setEntry(2, 0x80010203u);
    const std::string text = printNode(*palette, "dvd-palette");
    EXPECT_EQ(text, "<dvd-palette>\n"
                    "\t<entry color=\"4279246896\" index=\"0\" alpha=\"255\" red=\"16\" green=\"32\" blue=\"48\" />\n"
                    "\t<entry color=\"2147549699\" index=\"1\" alpha=\"128\" red=\"1\" green=\"2\" blue=\"3\" />\n"
                    "</dvd-palette>\n");

    peru::P<CDVDPalette> back = CDVDPalette::create();
    // The text holds two entries, so this value shows that read() leaves a slot it does not name
    // untouched.
    back->setEntry(2, 0x12345678u);
    back->read(CParsed(text).root());
    EXPECT_EQ(back->getEntry(0), 0xFF102030u);
    EXPECT_EQ(back->getEntry(1), 0x80010203u);
    EXPECT_EQ(back->getEntry(2), 0x12345678u);

    // Index 3 is out of range, the next index is missing and "x" is no number. These three entries
    // raise no error, unlike setEntry(3, 1), and none of them lands in slot 0.
    back->read(CParsed("<p><entry index=\"3\" color=\"1\"/><entry color=\"2\"/><entry index=\"x\" color=\"3\"/>"
                       "<entry index=\"2\"/></p>")
                   .root());
    EXPECT_EQ(back->getEntry(0), 0xFF102030u);
    EXPECT_EQ(back->getEntry(2), 0u) << "an entry without colour clears its slot";
    EXPECT_EQ(back->getEntryCount(), 3);
}

TEST(DiscMenuReadTest, ChildrenByNameInAnyOrder)
{
    const std::string golden = bytesOf(*buildContent());
    // Move display-settings to the end and add strangers where they are allowed.
    std::string reordered = golden;
    // The cut runs from the tab to just past the newline, which relies on the element being
    // printed on one line.
    const std::size_t start = reordered.find("\t<display-settings");
    const std::size_t end = reordered.find('\n', start) + 1;
    const std::string settings = reordered.substr(start, end - start);
    reordered.erase(start, end - start);
    reordered.insert(reordered.find("</content>"), settings);
    reordered.insert(reordered.find("\t\t<infile "), "<stranger/>");
    reordered.insert(reordered.find("<content>") + 9, "<other/>");

    peru::P<CContent> content = CContent::create();
    content->read(CParsed(reordered).root());
    EXPECT_EQ(content->getInfiles()->getInfileCount(), 2);
    // Writing uses a fixed order and drops the strangers, so the original bytes come back.
    EXPECT_EQ(bytesOf(*content), golden);
}

TEST(DiscMenuReadTest, InfileRules)
{
    const std::string inner = kestrel::infilexml::writeNodeAsBytes(*description("d", false), "infile");
    // The time "2,5" is read up to the comma and gives 2, a chapter without a time gives 0, and
    // the element named mark counts as a chapter too.
    const std::string dependent = "<infile id=\"d\" type=\"dependent\" subtype=\"background\">" + inner +
                                  "<chapters><chapter time=\"1.5\"/><mark time=\"2,5\"/><chapter/></chapters>"
                                  "<video width=\"x\" height=\"576\"/></infile>";
    peru::P<CInfile> infile = CInfile::create();
    // Preset so that the 0 below must come from the unreadable width "x" and not from a default.
    infile->setVideoWidth(99);
    infile->read(CParsed(dependent).root());
    EXPECT_EQ(infile->getChapters(), (std::vector<double>{1.5, 2, 0}));
    EXPECT_EQ(infile->getVideoWidth(), 0);
    EXPECT_EQ(infile->getVideoHeight(), 576);
    EXPECT_TRUE(infile->getTitle().isEmpty());

    std::string movie = dependent;
    // The first "dependent" is the value of the type attribute and has 9 letters. For a movie the
    // same children no longer suffice.
    movie.replace(movie.find("dependent"), 9, "movie");
    EXPECT_EQ(errorText([&] { CInfile::create()->read(CParsed(movie).root()); }),
              "video or audio xml was not set in infile node");
}

TEST(DiscMenuReadTest, ButtonsStatesAndActions)
{
    peru::P<CButton> button = CButton::create();
    // A width that is no number becomes 0 without an error, although a missing size attribute
    // raises one. Children of onSelect and onLeft are taken as actions under differing element
    // names: do, action and x.
    button->read(CParsed("<button x=\"1\" y=\"2.5\" width=\"abc\" height=\"0\">"
                         "<onSelect><do type=\"page\" target=\"p2\"/><action type=\"back\"/></onSelect>"
                         "<onLeft><x type=\"play\" infile-id=\"m\" chapter=\"3\"/></onLeft></button>")
                     .root());
    EXPECT_EQ(button->getRect().y, 2.5);
    EXPECT_EQ(button->getRect().width, 0);
    EXPECT_TRUE(button->getStates().empty());
    ASSERT_EQ(button->getOnSelect().size(), 2u);
    EXPECT_EQ(button->getOnSelect()[0]->getTarget().str(), "p2");
    ASSERT_EQ(button->getOnLeft().size(), 1u);
    EXPECT_EQ(button->getOnLeft()[0]->getChapter(), 3);
    EXPECT_EQ(button->getOnLeft()[0]->getInfileId().str(), "m");

    peru::P<CState> state = CState::create();
    state->read(CParsed("<state name=\"hover\" src=\"a.png\" rect_x=\"4\" rect_y=\"z\"/>").root());
    EXPECT_EQ(state->getName(), CState::kHover);
    EXPECT_EQ(state->getRect().x, 4);
    EXPECT_EQ(state->getRect().y, 0);
}

TEST(DiscMenuWriteTest, PagesAndPageAttributes)
{
    peru::P<CMenu> menu = CMenu::create();
    // A menu without pages is written without an error; the demand for a "mainpage" applies once
    // there are pages.
    EXPECT_EQ(printNode(*menu, "menu"), "<menu>\n\t<pages />\n</menu>\n");
    peru::P<CPage> page = CPage::create();
    page->setId("MainPage");
    page->getBackground()->setInfileId("bg");
    menu->getPages()->addPage(page);
    EXPECT_EQ(errorText([&] { printNode(*menu, "menu"); }), "menupages does not contains no \"mainpage\" id");
    page->setId("mainpage");
    // An unset title is left out, while focused-id and hover are written even when empty.
    EXPECT_EQ(printNode(*page, "page"), "<page id=\"mainpage\" focused-id=\"\">\n"
                                        "\t<background infile-id=\"bg\" />\n"
                                        "\t<hover infile-id=\"\" />\n"
                                        "\t<dvd-palette />\n"
                                        "</page>\n");
    peru::P<CPage> back = CPage::create();
    back->read(CParsed(printNode(*page, "page")).root());
    EXPECT_TRUE(back->getTitle().isEmpty());
    EXPECT_NO_THROW(printNode(*menu, "menu"));
}

TEST(DiscMenuWriteTest, StatesAndActions)
{
    peru::P<CState> state = CState::create();
    state->setSource("s.png");
    // Fractions are cut towards zero, not rounded: 99.99 gives 99 and -3.7 gives -3.
    state->setRect(10.9, 20.2, 99.99, -3.7);
    EXPECT_EQ(printNode(*state, "state"), "<state name=\"normal\" src=\"s.png\" rect_x=\"10\" rect_y=\"20\" "
                                          "rect_width=\"99\" rect_height=\"-3\" />\n");
    // Values beyond a 32-bit int are clamped to its limits rather than wrapped.
    state->setRect(1e12, -1e12, 0, 0);
    EXPECT_NE(printNode(*state, "state").find("rect_x=\"2147483647\" rect_y=\"-2147483648\""), std::string::npos);

    peru::P<CAction> play = CAction::create();
    play->setType(CAction::kPlay);
    play->setInfileId("movie0");
    // A play action does not write its target; its chapter appears once it has been set.
    play->setTarget("ignored");
    EXPECT_EQ(printNode(*play, "action"), "<action type=\"play\" infile-id=\"movie0\" />\n");
    play->setChapter(2);
    EXPECT_EQ(printNode(*play, "action"), "<action type=\"play\" infile-id=\"movie0\" chapter=\"2\" />\n");

    peru::P<CAction> all = CAction::create();
    all->setType(CAction::kPlayAll);
    EXPECT_EQ(printNode(*all, "action"), "<action type=\"playall\" target=\"\" />\n");
    peru::P<CAction> back = CAction::create();
    // read() does not take over the target of a playall action, although writing puts one out, so
    // the earlier value stays.
    back->setTarget("kept");
    back->read(CParsed("<action type=\"playall\" target=\"other\"/>").root());
    EXPECT_EQ(back->getType(), CAction::kPlayAll);
    EXPECT_EQ(back->getTarget().str(), "kept");
}

TEST(DiscMenuWriteTest, FailedWriteAddsNothingToTheParent)
{
    peru::P<CContent> content = buildContent();
    // Without a "mainpage" the menu cannot be written. The parent must still end up childless, so
    // nothing may remain attached from parts that were written successfully.
    content->getMenu()->getPages()->getPageAt(0)->setId("page0");
    TiXmlElement element("content");
    EXPECT_THROW(content->write(element), CDiscMenuError);
    EXPECT_FALSE(element.FirstChild());
}

} // namespace
