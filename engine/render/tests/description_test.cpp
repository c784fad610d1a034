/*
 * Checks how a text describing a show becomes a tree of tracks and items with resolved effects,
 * from the low-level text helpers up to the search for effect sources. Tests pass a text to
 * test::parseResolved, or to parseDescription and then resolveEffects, and compare fields of the
 * resulting tree; errors arrive as CRenderError with a code and a message. The nesting measure is
 * held against hand-made cases and against trees built by TinyXML, because deep texts must be
 * refused before that reader recurses into them. Pseudo-random inputs start from fixed seeds, so a
 * failing text comes back on the next run.
 */
#include "engine/include/kestrel_xml_depth.h"
#include "engine/render/description.h"
#include "engine/render/effects.h"
#include "engine/render/input_text.h"
#include "engine/render/render_error.h"
#include "engine/render/tests/test_effects.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "cmake/test_main/test_paths.h"

namespace kestrel::render {
namespace {

// Binary mode keeps the bytes and line ends as stored. A file that cannot be opened gives an empty
// text, not an error.
std::string golden(const char* name)
{
    std::ifstream in(lumetta::test::path("RENDER_TEST_DATA") + "/golden/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The error code and message a text gives when it is parsed and resolved.
std::pair<int, std::string> failure(const std::string& text)
{
    // Only CRenderError is caught; an exception of another type leaves the function and fails the
    // calling test.
    try {
        test::parseResolved(text);
    } catch (const CRenderError& error) {
        return {error.code(), error.what()};
    }
    // Code 0 with an empty message stands for success, so callers can compare the first member
    // with 0.
    return {0, {}};
}

// The reference points into the description, which must outlive it. A track number out of range
// throws from at(), but a description without a video list, or a track without an item, is not
// checked for, so callers assert the list first where that is in question.
const Item& itemOf(const Description& description, size_t track)
{
    return *description.video->tracks.at(track).item;
}

TEST(InputText, Base64WithAndWithoutPadding)
{
    // Ten letters without "=" carry 60 bits, which is seven whole bytes and four bits left over,
    // so the first two cases must decode alike. The expected literals are split before the final
    // "e" because it would otherwise be read as another digit of the \x9F escape.
    struct Case
    {
        const char* text;
        // An empty optional means the text was refused. That differs from the empty string, which
        // is the valid result for an empty text. A lone "Y" is refused because six bits do not
        // fill a byte, and "YW=I" because a letter follows the padding.
        std::optional<std::string> bytes;
    } cases[] = {
        {"R3LDvMOfZQ==", "Gr\xC3\xBC\xC3\x9F"
                         "e"},
        {"R3LDvMOfZQ", "Gr\xC3\xBC\xC3\x9F"
                       "e"},
        {"YWI=", "ab"},
        {"YWI", "ab"},
        {"YWJj", "abc"},
        {"YW\nJj ", "abc"},
        {"", ""},
        {"YQ", "a"},
        {"Y", std::nullopt},
        {"YW=I", std::nullopt},
        {"YWJj====", std::nullopt},
        {"YWI==", std::nullopt},
        {"Y*Jj", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;

    // Document payloads: XML as it stands, or Base64 of it.
    EXPECT_EQ(decodeDocumentPayload("  <doc/>"), "  <doc/>");
    // The six bytes of "<doc/>" fill eight letters exactly, so no padding is involved; the next
    // check adds line breaks around them, which the decoding has to step over.
    EXPECT_EQ(decodeDocumentPayload("PGRvYy8+"), "<doc/>");
    EXPECT_EQ(decodeDocumentPayload("\nPGRvYy8+\n"), "<doc/>");
    EXPECT_FALSE(decodeDocumentPayload("not base64!"));
}

TEST(InputText, NumbersTextsAndDepth)
{
    EXPECT_EQ(parseDecimal("1234.56"), 1234.56);
    // A comma is accepted as the decimal separator, and blanks around the number are ignored.
    EXPECT_EQ(parseDecimal(" 0,5 "), 0.5);
    EXPECT_EQ(parseDecimal("1e3"), 1000.0);
    EXPECT_EQ(parseDecimal("-0.25"), -0.25);
    // The whole text has to be a finite number: a trailing unit, the words for NaN and infinity
    // and a value beyond the range of double are refused, not cut short or rounded.
    for (const char* bad : {"", "abc", "1.5s", "nan", "inf", "1e999"})
        EXPECT_FALSE(parseDecimal(bad)) << bad;
    EXPECT_EQ(parseInteger("-100000"), -100000);
    EXPECT_FALSE(parseInteger("1.5"));
    // 99999999999 is above 2147483647, the largest 32-bit integer; the result must be empty and
    // not a wrapped value.
    EXPECT_FALSE(parseInteger("99999999999"));

    // Valid UTF-8 stays; a Latin-1 byte becomes its character.
    EXPECT_EQ(utf8OrLatin1("K\xC3\xB6ln"), "K\xC3\xB6ln");
    // The lone byte F6 is not valid UTF-8, so it is taken as the character U+00F6 and written as
    // the two bytes C3 B6.
    EXPECT_EQ(utf8OrLatin1("K\xF6ln"), "K\xC3\xB6ln");

    // The elements b and c both lie directly in a, which gives 2. The tags inside the attribute
    // value, the comment and the CDATA section are text and must not add levels.
    EXPECT_EQ(elementDepth("<a><b/><c x=\"<d>\"><!-- <e> --><![CDATA[<f>]]></c></a>"), 2);
    EXPECT_EQ(elementDepth("<?xml version=\"1.0\"?><a><b><c/></b></a>"), 3);
}

// The measure steps over markup by the rules of the reader that parses descriptions: what it steps over, the
// reader must not build as elements, or a text nested beyond any limit reaches the reader's recursion.
TEST(DescriptionParser, TheNestingMeasureStepsOverOnlyWhatTheReaderStepsOver)
{
    // In the first case a reader that ends "<?" only at "?>" would skip b and c and report 1,
    // while TinyXML builds them, so 3 is right. In the comment case the "-->" overlapping "<!--"
    // does not count: the comment runs on to the next "-->", hides the first b, and leaves a, b
    // and c.
    const struct
    {
        const char* text;
        int depth;
    } cases[] = {
        // The reader ends "<?" (other than a declaration) and "<!" at the first ">".
        {"<a><? ><b><c/></b>?></a>", 3},
        {"<a><?pi x?><b/></a>", 2},
        {"<a><!DOCTYPE x><b/></a>", 2},
        // An end overlapping its own opening ends nothing.
        {"<a><!--><b>--><b><c/></b></a>", 3},
        {"<a><![CDATA[]]><b/></a>", 2},
        // A declaration ends at its first ">" outside its values.
        {"<?xml version=\"1.0\" ?x><a><b><c/></b></a>", 3},
        {"<?XML version=\"?>\" ?><a><b/></a>", 2},
        {"<?xml \xEF\xBB\xBFversion=\"><!--\" ?><a><b/></a>", 2},
        // "<" before anything but a name starts no element.
        {"<a>< b><c/></a>", 2},
        {"<a x='>' y=\"/>\"><b/></a>", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elementDepth(c.text), c.depth) << c.text;

    // Levels hidden from a measure by other rules are counted, and such a text is refused before it is parsed.
    std::string levels;
    // Opening tags alone are enough, since each adds a level whether or not it is closed. Twice
    // the limit leaves no doubt on which side of it the text falls.
    for (int i = 0; i < 2 * kMaxElementDepth; ++i)
        levels += "<a>";
    // Both forms end at a ">" before the levels, so the "?>" after them hides nothing. A measure
    // that waited for that "?>" would see only the infile element.
    for (const std::string& hiding : {std::string("<? >") + levels + "?>", "<?xml version=\"1\" ?x>" + levels + "?>"}) {
        const std::string text = "<infile>" + hiding + "</infile>";
        EXPECT_GT(elementDepth(text), kMaxElementDepth) << hiding.substr(0, 20);
        EXPECT_THROW(parseDescription(text), CRenderError) << hiding.substr(0, 20);
    }
}

// Depth of the tree the reader built; it builds every element it starts, also when it stops with an error later.
int builtDepth(const TiXmlNode* node)
{
    int deepest = 0;
    // Recursion follows the depth of the tree. That stays small here, as the generated texts have
    // at most 25 pieces.
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
        deepest = std::max(deepest, builtDepth(child));
    // Only elements add a level. The document, texts, comments and declarations pass on the depth
    // of their children, so a document holding "<a><b/></a>" gives 2.
    return node->ToElement() ? deepest + 1 : deepest;
}

// The measure against the reader itself, on texts pieced together from the markup whose reading differs between
// readers: the measure is never below what the reader builds, in either of the reader's encodings.
TEST(DescriptionParser, TheNestingMeasureIsNeverBelowWhatTheReaderBuilds)
{
    // The pieces are chosen to be joined badly: openings without ends, half character references,
    // single quotes and double quotes, a byte order mark, and the lead bytes E0 and C3 without the
    // bytes that belong after them. The lead bytes matter because a UTF-8 reader takes the
    // following bytes as part of the character, even if they are markup, while a legacy reader
    // takes each byte alone.
    static const char* const pieces[] = {
        "<a>",
        "</a>",
        "<b x='1'>",
        "</b>",
        "<c/>",
        "<!--",
        "-->",
        "<![CDATA[",
        "]]>",
        "<?",
        "?>",
        "<?xml ",
        "version=",
        "encoding='",
        "\"",
        "'",
        "&#x",
        "&#",
        "x41;",
        "65;",
        "\xE0",
        "\xC3",
        "\xEF\xBB\xBF",
        ">",
        "/",
        " ",
        "=",
        "<!DOCTYPE x [",
        "]",
        "<",
        "d",
        std::string_view("\0", 1).data(),
    };
    std::uint32_t seed = 2026;
    const auto next = [&seed] {
        // The unsigned product wraps modulo 2^32, which is well defined and part of the generator.
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after few steps, the lowest one simply
        // alternating, so they are dropped before the callers take a remainder.
        return seed >> 8;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Gives 2 to 25 pieces for each text.
        const int count = 2 + static_cast<int>(next() % 24);
        for (int i = 0; i < count; ++i) {
            const std::size_t piece = next() % std::size(pieces);
            // The NUL piece is one byte; the others are C strings.
            text += piece + 1 == std::size(pieces) ? std::string(1, '\0') : std::string(pieces[piece]);
        }
        for (const bool utf8 : {true, false}) {
            // A lead byte at the very end of the text makes the UTF-8 reader step over bytes
            // behind it; the added NULs keep that step inside the buffer. The measure is given the
            // text without them.
            std::string padded = text;
            padded.append(4, '\0');
            TiXmlDocument document;
            // Parse gets no length and goes by the terminating NUL, whereas the measure gets a
            // std::string. Parse errors are not looked at, because the elements built before an
            // error count as well.
            document.Parse(padded.c_str(), nullptr, utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
            // The comparison goes one way: counting too many levels is allowed, counting too few
            // would let a deep text through to the reader. The assertion stops at the first such
            // text and prints it with its encoding.
            ASSERT_GE(common::tinyXmlDepth(text, 1000, utf8), builtDepth(&document))
                << (utf8 ? "UTF-8: " : "legacy: ") << text;
        }
    }
}

// Each block reads one sample description and checks its structure, the effect chosen for each
// item and the role that effect plays with the item's parameters.
TEST(DescriptionParser, GoldenSetParses)
{
    test::registerTestEffects();
    {
        const auto credits = test::parseResolved(golden("credits.xml"));
        // The lists are asserted because the lines below dereference them without a check.
        ASSERT_TRUE(credits->video && credits->audio);
        EXPECT_EQ(credits->video->duration, 12);
        ASSERT_EQ(credits->video->tracks.size(), 4u);
        const Item& picture = itemOf(*credits, 0);
        EXPECT_EQ(picture.effect->id(), "kenburns");
        EXPECT_NEAR(picture.effectiveParams.number("rotation", 0), 1.5708, 1e-9);
        // The fallback passed to flag() and number() differs from the expected value, so a missing
        // parameter cannot pass for a correct one.
        EXPECT_TRUE(picture.effectiveParams.flag("enableshadow", false));
        EXPECT_EQ(picture.effectiveParams.number("endz", 0), 0.2);
        const Item& pages = itemOf(*credits, 1);
        EXPECT_EQ(pages.effect->id(), "credits");
        EXPECT_EQ(pages.effect->role(pages.effectiveParams), ERole::Source);
        EXPECT_EQ(credits->video->tracks[1].index, 9999999);
        for (const char* name : {"plugindata_0", "plugindata_1", "plugindata_2"}) {
            const std::string raw = pages.params.text(name);
            // Without "=" in the payload, the decoding below has to work out the length of the
            // last group by itself.
            EXPECT_EQ(raw.find('='), std::string::npos) << "written without padding";
            const auto document = decodeDocumentPayload(raw);
            ASSERT_TRUE(document) << name;
            EXPECT_TRUE(document->starts_with("<graphicdocument")) << *document;
        }
        // The "&amp;" is still escaped after decoding: Base64 is undone here, but the document
        // inside remains XML text that has yet to be parsed.
        EXPECT_NE(decodeBase64(pages.params.text("plugindata_1"))->find("B\xC3\xB6 &amp; Co"), std::string::npos);
        EXPECT_EQ(itemOf(*credits, 2).effect->role(itemOf(*credits, 2).effectiveParams), ERole::Fade);
        EXPECT_TRUE(credits->audio->tracks.at(0).item->silent());
    }
    {
        const auto subtitle = test::parseResolved(golden("subtitle.xml"));
        ASSERT_EQ(subtitle->video->tracks.size(), 5u);
        const Item& overlay = itemOf(*subtitle, 1);
        EXPECT_EQ(overlay.effect->role(overlay.effectiveParams), ERole::Overlay);
        const auto document = decodeBase64(overlay.params.text("plugindata"));
        ASSERT_TRUE(document);
        EXPECT_NE(document->find("Gr\xC3\xBC\xC3\x9F"
                                 "e aus K\xC3\xB6ln"),
                  std::string::npos);
        for (size_t fade : {2u, 3u})
            EXPECT_EQ(itemOf(*subtitle, fade).effect->role(itemOf(*subtitle, fade).effectiveParams), ERole::AlphaFade);
        // The role is asked with empty parameters, so for this effect it does not depend on them.
        EXPECT_EQ(itemOf(*subtitle, 4).effect->role({}), ERole::Merge);
        EXPECT_FALSE(subtitle->audio);
    }
    {
        const auto authoring = test::parseResolved(golden("authoring.xml"));
        EXPECT_EQ(authoring->id, "menu-1");
        ASSERT_EQ(authoring->video->tracks.size(), 5u);
        EXPECT_EQ(itemOf(*authoring, 0).effect->id(), "blackframe");
        const Item& loop = itemOf(*authoring, 1);
        // The kind and the child are asserted before child is dereferenced; the loop item itself
        // holds the repeated video as its child.
        ASSERT_EQ(loop.kind, EItemKind::Loop);
        ASSERT_TRUE(loop.child);
        EXPECT_EQ(loop.child->kind, EItemKind::Video);
        EXPECT_EQ(loop.child->infileId, "movie-2");
        EXPECT_EQ(loop.child->duration, 5);
        const Track& nestedTrack = authoring->video->tracks[2];
        EXPECT_EQ(nestedTrack.rect.x, 0.25);
        EXPECT_EQ(nestedTrack.rect.width, 0.5);
        // A track can hold a whole track list as its item. The kind is checked before the nested
        // list is followed.
        ASSERT_EQ(nestedTrack.item->kind, EItemKind::TrackList);
        const Item& theme = *nestedTrack.item->list->tracks.at(0).item;
        ASSERT_EQ(theme.movies.size(), 2u);
        EXPECT_EQ(theme.movies[1].infileId, "movie-3");
        const Item& page = itemOf(*authoring, 3);
        EXPECT_EQ(page.effect->role(page.effectiveParams), ERole::Overlay);
        const std::string raw = page.params.text("plugindata");
        EXPECT_EQ(raw.back(), '=') << "written with padding";
        EXPECT_TRUE(decodeBase64(raw)->starts_with("<?xml"));
        EXPECT_EQ(itemOf(*authoring, 4).effect->id(), "merge");
        EXPECT_TRUE(authoring->audio->tracks.at(0).item->silent());
    }
}

TEST(DescriptionParser, ErrorsOfTheText)
{
    // A valid track, needed for the last check of this test.
    const std::string track = test::solidTrack(0, 1, 0, "#00FF00");
    struct Case
    {
        std::string text;
        int code;
        // Only a part of the message is compared, so the text around it may change, but that part
        // must match letter for letter, including "exspected".
        const char* message;
    } cases[] = {
        {"<infile><videotracklist/><extra/></infile>", 5, "invalid element found in infile node"},
        {test::show("<track duration=\"1\"><sound/></track>"), 5, "unknown track item type"},
        {test::show("<track duration=\"1\"><loop><sound/></loop></track>"), 5, "unknown track item type"},
        {test::show("<track duration=\"1\"><filter src=\"solid/solid.kfilter\"><colour/></filter></track>"), 5,
         "unknown filter param type"},
        {test::show("<track duration=\"1\"><picture/></track>"), 5, "exspected parameter node for CPicture not found"},
        {test::show("<track duration=\"1\"><picture><parameter rotation=\"0\"/></picture></track>"), 5,
         "uri not found in CPicture parameter node"},
        {test::show("<track duration=\"1\"><filter src=\"solid/solid.kfilter\"><string name=\"s\" usesmime=\"1\">"
                    "<![CDATA[Y]]></string></filter></track>"),
         5, "does not decode"},
        {"<infile><videotracklist>", 5, "does not parse"},
        {"<other><videotracklist/></other>", 5, "no infile element"},
        {test::show(test::filterTrack(0, 1, 0, "nowhere\\missing.kseq")), 6, "UnknownEffect: nowhere\\missing.kseq"},
        {"", 5, "does not parse"},
    };
    for (const auto& c : cases) {
        const auto [code, message] = failure(c.text);
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // The counter-check: the same wrapper around a valid track gives no error, so the failures
    // above come from what was put into it.
    EXPECT_EQ(failure(test::show(track)).first, 0);
}

TEST(DescriptionParser, RefusesDeepNestingBeforeReading)
{
    std::string deep = "<infile><videotracklist><track duration=\"1\">";
    // With infile, videotracklist and track above the 300 loops and the filter below them, the
    // text is 304 levels deep. It is well formed, so depth is the only ground for refusing it.
    for (int i = 0; i < 300; ++i)
        deep += "<loop>";
    deep += "<filter src=\"x\"/>";
    for (int i = 0; i < 300; ++i)
        deep += "</loop>";
    deep += "</track></videotracklist></infile>";
    EXPECT_EQ(failure(deep).first, RENDER_ERR_INVALID_ARGUMENT);

    // Deep but within the limit reads.
    std::string fine = "<infile><videotracklist><track duration=\"1\">";
    // Three outer elements and 200 loops make 203 levels. Together with the 304 refused above,
    // this confines kMaxElementDepth to values from 203 to 303. The innermost loop is empty, which
    // is accepted.
    for (int i = 0; i < 200; ++i)
        fine += "<loop>";
    for (int i = 0; i < 200; ++i)
        fine += "</loop>";
    fine += "</track></videotracklist></infile>";
    EXPECT_EQ(failure(fine).first, 0);
}

TEST(DescriptionParser, ParametersAndAttributesAsTheModelReadsThem)
{
    // The text mixes encodings on purpose: the id holds a Latin-1 byte and the string named
    // "plain" holds valid UTF-8. Both must come out right, so the choice of encoding is made for
    // each value and not once for the text.
    const std::string text =
        "<infile id=\"Caf\xE9\"><videotracklist duration=\"0\">"
        "<track duration=\"2,5\" start=\"1\" index=\"7\" enabled=\"yes\">"
        "<filter duration=\"2.5\" src=\"solid/solid.kfilter\">"
        "<boolean name=\"b1\" value=\"1\"/><boolean name=\"b2\" value=\"TRUE\"/><bool name=\"b3\" value=\"true\"/>"
        "<float name=\"f\" value=\"0,123457\"/><float name=\"bad\" value=\"x\"/><integer name=\"i\" value=\"-3\"/>"
        "<string name=\"plain\" value=\"Gr\xC3\xBC\xC3\x9F"
        "e\"/>"
        "<string name=\"mime\" usesmime=\"1\"><![CDATA[R3LDvMOfZQ]]></string>"
        "<string name=\"nomime\" usesmime=\"x\" value=\"v\"/>"
        "<uri name=\"u\" value=\"file:///a%20b.jpg\"/>"
        "<passthrough name=\"doc\">&lt;graphicdocument/&gt;</passthrough>"
        "<string name=\"color\" value=\"#0000FF\"/><string name=\"color\" value=\"#00FF00\"/>"
        "</filter></track>"
        "<track duration=\"1\" enabled=\"0\"><effect uri=\"http://example.org/x\"><parameter>"
        "<float name=\"a\" value=\"1\"/></parameter></effect></track>"
        "<track duration=\"1\"><picture id=\"p\"><parameter rotation=\"3.14159\" uri=\"file:///p.jpg\" shadow=\"true\">"
        "<start x=\"0.1\"/><end x=\"-0.1\" y=\"0.2\" z=\"0.3\"/><color r=\"300\" g=\"-5\" b=\"16\"/>"
        "</parameter></picture></track>"
        "</videotracklist></infile>";
    const auto description = test::parseResolved(text);
    EXPECT_EQ(description->id, "Caf\xC3\xA9");
    const Track& track = description->video->tracks.at(0);
    // The track writes its duration with a comma, "2,5".
    EXPECT_EQ(track.duration, 2.5);
    EXPECT_EQ(track.index, 7);
    EXPECT_TRUE(track.enabled) << "a non-numeric enabled means enabled";
    const CParams& params = track.item->params;
    EXPECT_TRUE(params.flag("b1", false));
    // "TRUE" in capitals reads as false even with a fallback of true: the parameter is present, so
    // the fallback plays no part, and the comparison is case-sensitive.
    EXPECT_FALSE(params.flag("b2", true));
    EXPECT_TRUE(params.flag("b3", false));
    EXPECT_EQ(params.number("f", 0), 0.123457);
    // A present value that is not a number reads as 0; the fallback of 9 is for parameters that
    // are missing.
    EXPECT_EQ(params.number("bad", 9), 0);
    EXPECT_EQ(params.integer("i", 0), -3);
    EXPECT_EQ(params.text("plain"), "Gr\xC3\xBC\xC3\x9F"
                                    "e");
    EXPECT_EQ(params.text("mime"), "Gr\xC3\xBC\xC3\x9F"
                                   "e");
    // Only a usesmime that counts as set leads to Base64 decoding; with "x" the value is taken as
    // written.
    EXPECT_EQ(params.text("nomime"), "v");
    EXPECT_EQ(params.text("u"), "file:///a%20b.jpg");
    // The XML reader has already turned "&lt;" and "&gt;" into brackets; no Base64 is involved.
    EXPECT_EQ(params.text("doc"), "<graphicdocument/>");
    EXPECT_EQ(track.item->effectiveParams.text("color"), "#00FF00") << "the later value wins over the source default";

    const Track& effect = description->video->tracks.at(1);
    EXPECT_FALSE(effect.enabled);
    EXPECT_EQ(effect.item->effect->role(effect.item->effectiveParams), ERole::None) << "unknown effects do nothing";
    EXPECT_EQ(effect.item->params.number("a", 0), 1);

    const Item& picture = *description->video->tracks.at(2).item;
    // A picture element becomes a kenburns effect, and its attributes and child nodes become that
    // effect's parameters: uri turns into "first", shadow into "enableshadow", and the x of start
    // into "startx".
    EXPECT_EQ(picture.effect->id(), "kenburns");
    const CParams& kenburns = picture.effectiveParams;
    EXPECT_EQ(kenburns.text("first"), "file:///p.jpg");
    EXPECT_EQ(kenburns.number("rotation", 0), 3.14159);
    EXPECT_TRUE(kenburns.flag("enableshadow", false));
    // Channels are limited to 0 to 255 before they are written in hexadecimal: 300 gives FF, -5
    // gives 00 and 16 gives 10.
    EXPECT_EQ(kenburns.text("color"), "#FF0010");
    EXPECT_EQ(kenburns.number("startx", 9), 0.1);
    // The start node has no y, and the result is 0, not the caller's fallback of 9.
    EXPECT_EQ(kenburns.number("starty", 9), 0);
    EXPECT_EQ(kenburns.number("endz", 9), 0.3);
}

// Cut and damaged descriptions either read or fail with a parse error; nothing else may happen.
TEST(DescriptionParser, DamagedGoldenTextsFailCleanly)
{
    test::registerTestEffects();
    for (const char* name : {"credits.xml", "subtitle.xml", "authoring.xml"}) {
        const std::string text = golden(name);
        // The seed starts anew for each sample, so the damage done to one does not depend on the
        // length of those before it.
        uint32_t seed = 12345;
        for (size_t cut = 0; cut < text.size(); cut += 13) {
            std::string damaged = text.substr(0, cut);
            std::string flipped = text;
            seed = seed * 1664525u + 1013904223u;
            // One byte is replaced: the remainder picks its place, the top eight bits of the seed
            // its new value.
            flipped[seed % flipped.size()] = static_cast<char>(seed >> 24);
            for (const std::string* sample : {&damaged, &flipped}) {
                try {
                    test::parseResolved(*sample);
                } catch (const CRenderError& error) {
                    // A changed byte can fall inside a source name, so an unknown effect is as
                    // valid an outcome as a parse error. Any other exception type is not caught
                    // and fails the test.
                    EXPECT_TRUE(error.code() == RENDER_ERR_INFILE_PARSE || error.code() == RENDER_ERR_UNKNOWN_EFFECT)
                        << error.what();
                }
            }
        }
    }
}

TEST(EffectResolution, SourceFilesBuiltInFallbacksAndBases)
{
    test::registerTestEffects();
    // Parsing and resolving are separate calls here so that each case can bring its own bases. The
    // effect is returned by value because the description is destroyed when the lambda ends.
    const auto resolve = [](const std::string& src, const EffectBases& bases) {
        auto description = parseDescription(test::show(test::filterTrack(0, 1, 0, src)));
        resolveEffects(*description, bases);
        return description->video->tracks[0].item->effect;
    };
    // Bases under which none of the sources below exist, so what still resolves does so without a
    // file.
    EffectBases none;
    none.filterBase = "file:///c:/";
    none.animationBase = "";
    none.programFolder = "/nonexistent";
    // The ready-made filters work without any data folder.
    EXPECT_EQ(resolve("creditsfilter\\filter_credits.filter", none)->id(), "credits");
    EXPECT_EQ(resolve("subtitlefilter/filter_subtitle.filter", none)->id(), "overlay");
    EXPECT_EQ(resolve("mergefilter\\filter_merge.filter", none)->id(), "merge");
    // The plain fade has no built-in fallback, so without its source file it must fail.
    EXPECT_THROW(resolve("fade\\fade.kfilter", none), CRenderError);

    // The animation base and the program folder's filter/ and animations/ folders are searched too.
    const std::string folder = test::sourceFolder().string();
    // Starts from the bases that find nothing and changes one of them, so a success can only come
    // from the animation base.
    EffectBases animation = none;
    animation.animationBase = "file://" + folder;
    EXPECT_EQ(resolve("xfade\\xfade.kseq", animation)->id(), "test.crossfade");
    EXPECT_EQ(resolve(folder + "/fade/fade.kfilter", none)->id(), "fade") << "absolute paths are used as they are";

    // A source file that names no effect we know.
    const auto bad = test::sourceFolder() / "bad.kseq";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is resolved.
    std::ofstream(bad) << "<kestrel-sequence version=\"1\" kind=\"transition\" effect=\"sparkle\"/>";
    try {
        resolve(bad.string(), none);
        ADD_FAILURE() << "resolved";
    } catch (const CRenderError& error) {
        EXPECT_EQ(error.code(), RENDER_ERR_UNKNOWN_EFFECT);
        // The message names the effect from inside the file, not the path. That shows the file was
        // found and read, and that the effect lookup is what failed.
        EXPECT_STREQ(error.what(), "UnknownEffect: sparkle");
    }
}

} // namespace
} // namespace kestrel::render
