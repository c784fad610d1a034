/*
 * Checks the printed form of a whole disc content and the number formatting beneath it. The
 * content from buildContent is printed and compared with kGolden, then parsed, read into fresh
 * nodes and printed again. The second test runs the number checks and the golden comparison under
 * a German locale too, where a formatter that follows the locale would write a decimal comma. A
 * change to the fixture's content or to the order of attributes or children needs a matching
 * change in kGolden.
 */
#include <clocale>
#include <string>

#include "render/description/disc_menu_error.h"
#include "render/discmenu/tests/disc_menu_fixture.h"

namespace {

using namespace testing_discmenu;

// Tabs, no declaration, attributes and children in the order the nodes write them.
const char* const kGolden = R"(<content>
	<display-settings format="bluray" aspect="169" displayformat="pal" width="1920" height="1080" />
	<infiles>
		<infile type="movie" subtype="slideshow" id="movie0" title="Ferien in Köln">
			<infile id="slideshow">
				<videotracklist duration="0" id="">
					<track duration="5" start="0" index="0" enabled="1">
						<video duration="5" starttime="0" src="file:///clip.mp4" rotation="0" mirrorvertical="0" mirrorhorizontal="0" />
					</track>
				</videotracklist>
				<audiotracklist duration="0" id="">
					<track duration="5" start="0" index="0" enabled="1">
						<audio duration="5" starttime="0" src="silent" />
					</track>
				</audiotracklist>
			</infile>
			<video width="1920" height="1080" />
			<chapters>
				<chapter time="0.0000" />
				<chapter time="12.5000" />
			</chapters>
		</infile>
		<infile type="dependent" subtype="background" id="mainpage">
			<infile>
				<videotracklist duration="0" id="">
					<track duration="5" start="0" index="0" enabled="1">
						<video duration="5" starttime="0" src="file:///clip.mp4" rotation="0" mirrorvertical="0" mirrorhorizontal="0" />
					</track>
				</videotracklist>
				<audiotracklist duration="0" id="" />
			</infile>
			<video width="0" height="0" />
			<chapters />
		</infile>
	</infiles>
	<menu>
		<pages>
			<page id="mainpage" title="Holidays" focused-id="mainpage.button0">
				<background infile-id="mainpage" />
				<hover infile-id="mainpage_hover" />
				<dvd-palette>
					<entry color="4279246896" index="0" alpha="255" red="16" green="32" blue="48" />
					<entry color="2164260863" index="1" alpha="128" red="255" green="255" blue="255" />
				</dvd-palette>
				<button x="10.0000" y="20.2500" width="120.5000" height="40.0000" id="mainpage.button0">
					<states>
						<state name="normal" src="skins/Knöpfe/play.png" rect_x="0" rect_y="0" rect_width="120" rect_height="40" />
						<state name="hover" src="skins/play_hover.png" rect_x="0" rect_y="40" rect_width="120" rect_height="40" />
					</states>
					<onSelect>
						<action type="play" infile-id="movie0" chapter="2" />
					</onSelect>
					<onDown>
						<action type="select" target="mainpage.button1" />
					</onDown>
				</button>
				<button x="10.0000" y="80.0000" width="120.5000" height="40.0000" id="mainpage.button1">
					<states>
						<state name="normal" src="skins/all.png" rect_x="0" rect_y="0" rect_width="0" rect_height="0" />
					</states>
					<onSelect>
						<action type="playall" target="" />
					</onSelect>
					<onUp>
						<action type="select" target="mainpage.button0" />
					</onUp>
				</button>
			</page>
		</pages>
	</menu>
</content>
)";

// Printing, reading and printing again must give the same bytes. Values that the writer shortens
// are already short in the first text: the fixture's state width of 120.9 stands there as 120 and
// stays 120.
TEST(DiscMenuTextTest, GoldenTextAndRoundTrip)
{
    const std::string text = bytesOf(*buildContent());
    EXPECT_EQ(text, kGolden);

    // Has to live until the read is done, since root() refers into the document it owns.
    CParsed parsed(text);
    peru::P<CContent> back = CContent::create();
    back->read(parsed.root());
    // Shows that no written detail is lost on the way back; the checks below then look at single
    // values, so that a failure points to the field.
    EXPECT_EQ(bytesOf(*back), text);
    peru::P<CInfile> movie = back->getInfiles()->getInfileAt(0);
    EXPECT_EQ(movie->getTitle().str(), "Ferien in Köln");
    EXPECT_EQ(movie->getChapters(), (std::vector<double>{0, 12.5}));
    EXPECT_EQ(movie->getRenderDescription()->getId().str(), "slideshow");
    peru::P<CPage> page = back->getMenu()->getPages()->getPageAt(0);
    // The palette reader rebuilds this from the decimal text 4279246896.
    EXPECT_EQ(page->getPalette()->getEntry(0), 0xFF102030u);
    EXPECT_EQ(page->getButtons().at(0)->getStates().at(0)->getSource().str(), "skins/Knöpfe/play.png");
}

TEST(DiscMenuTextTest, FixedDecimals)
{
    // Covers padding with zeros, a plain zero, rounding in the last place (3.14159 to 3.1416) and
    // a negative number below one.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{12.5, "12.5000"}, {0, "0.0000"}, {3.14159, "3.1416"}, {-0.5, "-0.5000"}};
    // A lambda, so that the same checks can run once in the current locale and once in the German
    // one.
    auto check = [&] {
        for (const auto& c : cases)
            EXPECT_EQ(detail::formatFixed(c.value), c.text);
        // 1e30 has no exact double; the expected digits are those of the nearest one, printed in
        // full.
        const std::string huge = detail::formatFixed(1e30);
        EXPECT_EQ(huge, "1000000000000000019884624838656.0000");
        // A sign, 309 integer digits, the point and four decimals make 315 characters. That does
        // not fit the first 64-character buffer, so this also exercises the growth to 512.
        EXPECT_EQ(detail::formatFixed(-1.7976931348623157e308).size(), 315u);
        EXPECT_DOUBLE_EQ(detail::readFixed("12.5000"), 12.5);
        EXPECT_DOUBLE_EQ(detail::readFixed("abc"), 0);
        EXPECT_DOUBLE_EQ(detail::readFixed(nullptr), 0);
    };
    check();
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale on this machine";
    check();
    const std::string german = bytesOf(*buildContent());
    // Restored before the comparison, so that a mismatch is reported, and later tests run, in the
    // former locale. The checks above use EXPECT, which does not leave the test early, so this
    // line is still reached.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(german, kGolden);
}

} // namespace
