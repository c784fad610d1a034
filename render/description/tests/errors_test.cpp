/*
 * Checks which malformed descriptions are refused, with what message, and what a refused read
 * leaves behind. Small documents go through reading() and errorText(), which compare the full
 * message. The depth tests then approach the limit of 256 nested elements from two sides: as text,
 * through parseVideoTracklist() and checkTextNestingDepth(), and as a finished tree passed
 * straight to read().
 */
#include <string>

#include "render/description/disc_menu_error.h"
#include "render/description/tests/description_fixture.h"

namespace {

using namespace testing_infile;

// Returns the read as an action to be run later, so that the caller can catch its exception. Only
// the pointer is captured, so text must outlive the action, as string literals do.
template <class T> std::function<void()> reading(const char* text)
{
    return [text] {
        CParsed parsed(text);
        T::create()->read(parsed.root());
    };
}

TEST(DescriptionErrorTest, ErrorTexts)
{
    // Element and type names are case-sensitive, so "Video" and "Float" are unknown. A
    // videotracklist may be a track's item but an audiotracklist may not. An empty uri and a
    // missing one give a picture the same error. Messages are compared whole, so the table has to
    // repeat their exact spelling.
    struct Case
    {
        std::function<void()> action;
        const char* text;
    } cases[] = {
        {reading<CTrack>("<track><clip/><video/></track>"), "unknown track item type"},
        {reading<CLoop>("<loop><Video/></loop>"), "unknown track item type"},
        {reading<CFilter>("<filter><double name=\"x\"/></filter>"), "unknown filter param type"},
        {reading<CInfile>("<infile><videotracklist/><tracks/></infile>"), "invalid element found in infile node"},
        {reading<CPicture>("<picture><param uri=\"file:///a\"/></picture>"),
         "exspected parameter node for CPicture not found"},
        {reading<CPicture>("<picture><parameter uri=\"\"/></picture>"), "uri not found in CPicture parameter node"},
        {reading<CPicture>("<picture><parameter/></picture>"), "uri not found in CPicture parameter node"},
        {[] { createTrackItem("audiotracklist"); }, "unknown track item type"},
        {[] { createFilterParam("Float"); }, "unknown filter param type"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorText(c.action), c.text);

    // The infile's own error is the disc-menu description's class, with an empty type.
    try {
        reading<CInfile>("<infile><x/></infile>")();
        // Reached only when the read did not throw; without it the test would pass with nothing
        // checked.
        FAIL();
    } catch (const brm::discmenuxml::CDiscMenuError& e) {
        EXPECT_TRUE(e.getType().isEmpty());
        EXPECT_EQ(std::string(e.what()), "invalid element found in infile node");
    }
}

// A failed read is not rolled back. The video track read before the bad element stays, and the
// audio list after it is never reached, so an infile whose read() threw may be partly filled.
TEST(DescriptionErrorTest, ListsKeepWhatWasReadBeforeABadElement)
{
    CParsed parsed("<infile><videotracklist><track/></videotracklist><bad/><audiotracklist><track/>"
                   "</audiotracklist></infile>");
    peru::P<CInfile> infile = CInfile::create();
    EXPECT_THROW(infile->read(parsed.root()), brm::discmenuxml::CDiscMenuError);
    EXPECT_EQ(infile->getVideoTracklist()->getTrackCount(), 1);
    EXPECT_EQ(infile->getAudioTracklist()->getTrackCount(), 0);
}

std::string deepLoops(int depth)
{
    // The wrapping elements add to the depth: infile, videotracklist, track and the innermost
    // video make 4 more, so a depth of 300 nests 304 elements.
    std::string text = "<infile><videotracklist><track>";
    for (int i = 0; i < depth; ++i)
        text += "<loop>";
    text += "<video/>";
    for (int i = 0; i < depth; ++i)
        text += "</loop>";
    return text + "</track></videotracklist></infile>";
}

TEST(DescriptionErrorTest, DeepNestingIsRefusedAsTextAndAsTree)
{
    const std::string deep = deepLoops(300);
    peru::P<CInfile> infile = CInfile::create();
    EXPECT_THROW(parseVideoTracklist(*infile, peru::String(deep.data(), std::int32_t(deep.size()))),
                 brm::discmenuxml::CDiscMenuError);
    // Unlike the bad element above, excess depth in text leaves no track behind.
    EXPECT_EQ(infile->getVideoTracklist()->getTrackCount(), 0);
    // At this depth a parser that recurses for each element could exhaust the stack, so the
    // refusal has to come before the text is parsed.
    const std::string crafted = deepLoops(200000);
    EXPECT_THROW(parseVideoTracklist(*infile, peru::String(crafted.data(), std::int32_t(crafted.size()))),
                 brm::discmenuxml::CDiscMenuError);

    // A tree built by hand, far deeper than the parser would ever be allowed to make it.
    TiXmlDocument document;
    // LinkEndChild() takes ownership of the new element and returns it as a node, hence the casts;
    // the document frees the whole chain. With 300 loops under three outer elements the chain is
    // 303 deep.
    TiXmlElement* element = new TiXmlElement("infile");
    document.LinkEndChild(element);
    element = static_cast<TiXmlElement*>(element->LinkEndChild(new TiXmlElement("videotracklist")));
    element = static_cast<TiXmlElement*>(element->LinkEndChild(new TiXmlElement("track")));
    for (int i = 0; i < 300; ++i)
        element = static_cast<TiXmlElement*>(element->LinkEndChild(new TiXmlElement("loop")));
    EXPECT_EQ(errorText([&] { CInfile::create()->read(*document.RootElement()); }),
              "render description nested deeper than 256 elements");
}

TEST(DescriptionErrorTest, DepthLimitCountsAsTheParserDoes)
{
    // 256 levels pass; 257 are refused, whatever markup around them might hide the nesting.
    auto nest = [](int depth, const std::string& inner) {
        // Both attribute values hold markup characters, one in each quote style, so a counter that
        // ignores quoting would miscount at each level.
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a x='>' y=\"</a>\">";
        text += inner;
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    // The two nest() calls build separate but equal strings, and both temporaries live until the
    // check returns.
    EXPECT_NO_THROW(checkTextNestingDepth(nest(256, "").data(), nest(256, "").size()));
    const std::string tooDeep = nest(257, "");
    EXPECT_THROW(checkTextNestingDepth(tooDeep.data(), tooDeep.size()), brm::discmenuxml::CDiscMenuError);
    // Closing tags inside comments, CDATA, declarations, attribute values and character references
    // (which the parser lets run to the next ";" of digits) close nothing.
    const std::string hidden = nest(250, "<!-- </a></a> --><?xml version='</a></a>' ?><![CDATA[</a></a>]]><b/>"
                                         "text > &#x</a></a>x41; <c d='</a>&#x'</a>x41;'>" +
                                             nest(6, "") + "</c>");
    // The depth is 250 outer elements, the c element and 6 inner ones: 257, one too many. If a
    // single hidden closing tag were counted, the total would drop to the limit and the text would
    // pass.
    EXPECT_THROW(checkTextNestingDepth(hidden.data(), hidden.size()), brm::discmenuxml::CDiscMenuError);
    const std::string shallower =
        nest(249, hidden.substr(hidden.find("<!--"), hidden.find("</c>") + 4 - hidden.find("<!--")));
    // The same disguised markup, cut out from the comment up to and including the 4 characters of
    // "</c>", now sits in 249 elements: 249 + 1 + 6 = 256, which is just allowed.
    EXPECT_NO_THROW(checkTextNestingDepth(shallower.data(), shallower.size()));
    // Siblings do not add up; only what is open at once counts.
    const std::string wide = nest(200, nest(50, "") + nest(50, ""));
    // At most 200 + 50 = 250 elements are open at once; adding both siblings would give 300 and a
    // wrong refusal.
    EXPECT_NO_THROW(checkTextNestingDepth(wide.data(), wide.size()));
    const std::string inside = nest(200, nest(57, ""));
    EXPECT_THROW(checkTextNestingDepth(inside.data(), inside.size()), brm::discmenuxml::CDiscMenuError);
}

} // namespace
