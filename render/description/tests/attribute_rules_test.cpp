/*
 * Pins down, attribute by attribute, what the description's nodes write and what they make of
 * incomplete or odd input. The usual path is that create() and setters fill a node, print() turns
 * it into text, CParsed turns text back into an element, and read() loads that element into a new
 * or an already filled node. Reading into a filled node tells the most, because fields differ in
 * whether a missing or unreadable attribute keeps the old value or resets it. The last two tests
 * go below the nodes and compare the number and text conversions with printf and with the string
 * library.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <string>

#include "framework/core/text/istring.h"
#include "framework/core/text/string.h"
#include "render/description/tests/description_fixture.h"
#include "render/description/xml_values.h"

namespace {

using namespace testing_infile;

TEST(TrackAttributeTest, GeometryAndNumberForms)
{
    struct Case
    {
        double x, width, duration;
        const char* expected;
    } cases[] = {
        {0, 0.0005, 1, "<track duration=\"1\" start=\"0\" index=\"0\" enabled=\"1\" />\n"},
        {0, 0.0011, 1, "<track duration=\"1\" width=\"0.0011\" start=\"0\" index=\"0\" enabled=\"1\" />\n"},
        {-0.2, 0, 1, "<track duration=\"1\" start=\"0\" index=\"0\" enabled=\"1\" />\n"},
        {0.001, 0.002, 3600.123456,
         "<track duration=\"3600.12\" width=\"0.002\" start=\"0\" index=\"0\" enabled=\"1\" />\n"},
        {0, 0, 0.00001, "<track duration=\"1e-05\" start=\"0\" index=\"0\" enabled=\"1\" />\n"},
    };
    for (const Case& c : cases) {
        peru::P<CTrack> track = CTrack::create(0, 0, c.duration);
        track->setX(c.x);
        track->setWidth(c.width);
        EXPECT_EQ(print(*track, "track"), c.expected);
    }
    // Parameters round to six significant digits like the track does: 0.123456789 becomes
    // 0.123457, just as 3600.123456 became 3600.12 above.
    EXPECT_EQ(print(*CFloat::create("f", 0.1), "float"), "<float name=\"f\" value=\"0.1\" />\n");
    EXPECT_EQ(print(*CFloat::create("f", 0.123456789), "float"), "<float name=\"f\" value=\"0.123457\" />\n");
}

// A missing or unreadable duration or index leaves the node's value alone, while enabled falls
// back to true. In the last row the leading blank is skipped and reading stops at the comma, so
// the duration is 3, and an enabled of "2" counts as on.
TEST(TrackAttributeTest, ReadingKeepsOrReplacesFields)
{
    struct Case
    {
        const char* text;
        bool enabled;
        double duration;
        std::int32_t index;
    } cases[] = {
        {"<track/>", true, 7, 4},
        {"<track enabled=\"0\" duration=\"2.5\"/>", false, 2.5, 4},
        {"<track enabled=\"yes\" duration=\"abc\" index=\"x\"/>", true, 7, 4},
        {"<track enabled=\"2\" duration=\" 3,5\" index=\"-9\"/>", true, 3, -9},
    };
    for (const Case& c : cases) {
        peru::P<CTrack> track = CTrack::create(4, 0, 7);
        // Starting from false makes the fallback visible: if read() kept the old flag, the rows
        // that expect true would fail.
        track->setEnabled(false);
        CParsed parsed(c.text);
        track->read(parsed.root());
        EXPECT_EQ(track->isEnabled(), c.enabled) << c.text;
        EXPECT_DOUBLE_EQ(track->getDuration(), c.duration) << c.text;
        EXPECT_EQ(track->getIndex(), c.index) << c.text;
    }
}

TEST(TrackAttributeTest, FirstChildIsTheItem)
{
    peru::P<CTrack> track = CTrack::create();
    CParsed two("<track><audio src=\"a\"/><video/></track>");
    // Audio comes first and becomes the item; the video after it is ignored without an error.
    track->read(two.root());
    EXPECT_TRUE(dynamic_cast<CAudio*>(track->getItem().get()));
    CParsed none("<track duration=\"1\"/>");
    track->read(none.root());
    EXPECT_TRUE(track->getItem()) << "a track without children keeps its item";
    CParsed nested("<track><videotracklist id=\"l\" duration=\"2\"><track index=\"3\"/></videotracklist></track>");
    track->read(nested.root());
    auto* list = dynamic_cast<CVideoTracklist*>(track->getItem().get());
    // A failed cast must end the test here, because the next line dereferences list.
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getTrackCount(), 1);
}

// A list carries two ids. The item id from setId() does not reach the list's own text, and once
// setListId() is called, getId() returns the list id in place of the item id.
TEST(TrackAttributeTest, ItemIdAndListId)
{
    peru::P<CVideoTracklist> list = CVideoTracklist::create();
    list->setId("item");
    EXPECT_EQ(print(*list, "videotracklist"), "<videotracklist id=\"\" duration=\"0\" />\n");
    list->setListId("list");
    EXPECT_EQ(list->getId().str(), "list");
    EXPECT_EQ(print(*list, "videotracklist"), "<videotracklist id=\"list\" duration=\"0\" />\n");
}

TEST(TrackAttributeTest, SetItemLoopingWrapsOnlyWhenTheTrackIsLonger)
{
    peru::P<CTrack> track = CTrack::create();
    peru::P<CVideo> clip = CVideo::create();
    // The numbers are the item's length and then the track's length. Equal lengths attach the clip
    // directly; with 5 and 5.5 a CLoop becomes the item and the clip sits one level deeper, inside
    // the loop.
    track->setItemLooping(clip, 5, 5);
    EXPECT_EQ(track->getItem(), clip);
    track->setItemLooping(clip, 5, 5.5);
    auto* loop = dynamic_cast<CLoop*>(track->getItem().get());
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->getItem(), clip);
}

TEST(ItemAttributeTest, VideoFlagsRotationAndClipping)
{
    peru::P<CVideo> video = CVideo::create();
    EXPECT_EQ(print(*video, "video"), "<video duration=\"0\" starttime=\"0\" rotation=\"0\" mirrorvertical=\"0\" "
                                      "mirrorhorizontal=\"0\" />\n");
    video->setMirrorVertical(true);
    video->setMirrorHorizontal(true);
    video->setRotation(90);
    video->setClippingRect(CRect::create(1, 2, 3, 4));
    const std::string text = print(*video, "video");
    EXPECT_NE(text.find("mirrorvertical=\"1\" mirrorhorizontal=\"1\""), std::string::npos);
    peru::P<CVideo> back = CVideo::create();
    // The temporary CParsed owns the element that root() refers to and lives until the end of this
    // statement, so it outlasts the read() call.
    back->read(CParsed(text).root());
    EXPECT_TRUE(back->getMirrorVertical());
    EXPECT_TRUE(back->getMirrorHorizontal());

    // Missing rotation resets to 0, a missing rectangle is removed, the word "true" is no flag.
    CParsed bare("<video mirrorvertical=\"true\" mirrorhorizontal=\"1\"/>");
    // Until this read, video has both flags set, a rotation of 90 and a rectangle, so the cleared
    // values below show a reset and not just untouched defaults. A track's enabled flag differs:
    // there, the text "yes" switches it on.
    video->read(bare.root());
    EXPECT_EQ(video->getRotation(), 0);
    EXPECT_FALSE(video->getClippingRect());
    EXPECT_FALSE(video->getMirrorVertical());
    EXPECT_TRUE(video->getMirrorHorizontal());

    // A rectangle starts from zeros: a missing attribute does not keep an old value.
    CParsed partial("<video><clippingrect width=\"9\"/></video>");
    video->read(partial.root());
    ASSERT_TRUE(video->getClippingRect());
    EXPECT_EQ(video->getClippingRect()->getWidth(), 9);
    EXPECT_EQ(video->getClippingRect()->getX(), 0);
}

// Fades appear in the text only once they are set, and they survive writing and reading. Silence
// has no attribute of its own: it shows as the src value "silent".
TEST(ItemAttributeTest, AudioFadesAndSilence)
{
    peru::P<CAudio> audio = CAudio::create(0, 3, "file:///a.wav");
    EXPECT_EQ(print(*audio, "audio"), "<audio duration=\"3\" starttime=\"0\" src=\"file:///a.wav\" />\n");
    audio->setFadeIn(1.5);
    audio->setFadeOut(2);
    peru::P<CAudio> back = CAudio::create();
    back->read(CParsed(print(*audio, "audio")).root());
    EXPECT_DOUBLE_EQ(back->getFadeIn(), 1.5);
    EXPECT_DOUBLE_EQ(back->getFadeOut(), 2);
    EXPECT_FALSE(back->isSilent());
    EXPECT_EQ(print(*CSilentAudio::create(4), "audio"), "<audio duration=\"4\" starttime=\"0\" src=\"silent\" />\n");
}

// Colour and coordinates treat gaps differently. Colour channels are clamped to 0..255, so 300
// becomes 255 and -5 becomes 0, and the missing b keeps its old 3. The missing y and z of start
// become 0 although they held 5, and an unreadable rotation becomes 0 too.
TEST(ItemAttributeTest, PictureColourClampsAndCoordinatesDefault)
{
    peru::P<CPicture> picture = CPicture::create();
    picture->setColor({1, 2, 3});
    picture->setStart({5, 5, 5});
    CParsed parsed("<picture><parameter uri=\"file:///p.png\" rotation=\"x\">"
                   "<start x=\"0.5\"/><color r=\"300\" g=\"-5\"/></parameter></picture>");
    picture->read(parsed.root());
    EXPECT_EQ(picture->getColor().r, 255);
    EXPECT_EQ(picture->getColor().g, 0);
    EXPECT_EQ(picture->getColor().b, 3);
    EXPECT_DOUBLE_EQ(picture->getStart().x, 0.5);
    EXPECT_DOUBLE_EQ(picture->getStart().y, 0);
    EXPECT_DOUBLE_EQ(picture->getStart().z, 0);
    EXPECT_EQ(picture->getRotation(), 0);
    EXPECT_FALSE(picture->getShadow());
    EXPECT_EQ(picture->getUri()->toString().str(), "file:///p.png");
}

// A uri attribute that is present but empty and one that is absent are two states: the first gives
// a Uri object that reports isEmpty(), the second gives a null pointer. Code that uses getUri()
// has to handle both.
TEST(ItemAttributeTest, EffectWithoutUri)
{
    peru::P<CEffect> effect = CEffect::create();
    const std::string text = print(*effect, "effect");
    EXPECT_EQ(text, "<effect uri=\"\">\n\t<parameter />\n</effect>\n");
    effect->read(CParsed(text).root());
    ASSERT_TRUE(effect->getUri());
    EXPECT_TRUE(effect->getUri()->isEmpty());
    CParsed noUri("<effect/>");
    effect->read(noUri.root());
    EXPECT_FALSE(effect->getUri());
}

// The boolean type remembers how its value was spelled. After "true" or "false" it writes the
// word; after "1", "yes" or "TRUE" it writes a digit. The bool type writes the word in each row,
// even after reading "1". Matching is case-sensitive, so "TRUE" and "YES" read as false.
TEST(ParamAttributeTest, BooleanTexts)
{
    struct Case
    {
        const char* type;
        const char* value;
        bool read;
        const char* writesTrue;
    } cases[] = {
        {"boolean", "true", true, "true"}, {"boolean", "false", false, "true"}, {"boolean", "TRUE", false, "1"},
        {"boolean", "yes", false, "1"},    {"boolean", "1", true, "1"},         {"bool", "1", true, "true"},
        {"bool", "true", true, "true"},    {"bool", "0", false, "true"},        {"bool", "YES", false, "true"},
    };
    for (const Case& c : cases) {
        peru::P<CFilterParam> param = createFilterParam(c.type);
        const std::string text = std::string("<") + c.type + " name=\"b\" value=\"" + c.value + "\"/>";
        param->read(CParsed(text).root());
        auto* boolean = dynamic_cast<CBoolean*>(param.get());
        ASSERT_TRUE(boolean);
        EXPECT_EQ(boolean->getValue(), c.read) << text;
        // Setting true after the read exposes the remembered spelling even in rows whose text was
        // read as false.
        boolean->setValue(true);
        EXPECT_EQ(print(*boolean, c.type),
                  std::string("<") + c.type + " name=\"b\" value=\"" + c.writesTrue + "\" />\n")
            << text;
    }
    // With no text read beforehand there is no spelling to remember, and a boolean writes the
    // digit.
    EXPECT_EQ(print(*CBoolean::create("n", true), "boolean"), "<boolean name=\"n\" value=\"1\" />\n");
}

// The base64 form moves the value from the attribute into a CDATA child and marks it with
// usesmime. The word is 7 bytes in UTF-8, two groups of three and one byte over, which gives 12
// characters ending in "==".
TEST(ParamAttributeTest, StringWithAndWithoutBase64)
{
    const peru::String word(std::string("Grüße"));
    peru::P<CString> plain = CString::create("s", word);
    // The expected literal is split before the last letter because "e" is also a hex digit and
    // would otherwise be taken into the \x9F escape.
    EXPECT_EQ(print(*plain, "string"), "<string name=\"s\" value=\"Gr\xC3\xBC\xC3\x9F"
                                       "e\" />\n");
    peru::P<CString> mime = CString::create("s", word);
    mime->setBase64(true);
    const std::string text = print(*mime, "string");
    EXPECT_EQ(text, "<string name=\"s\" usesmime=\"1\">\n\t<![CDATA[R3LDvMOfZQ==]]>\n</string>\n");
    peru::P<CString> back = CString::create();
    back->read(CParsed(text).root());
    EXPECT_TRUE(back->getBase64());
    EXPECT_TRUE(back->getValue() == word);

    // The same node is reused while its base64 flag is still on, so these reads must switch it
    // off. Without the value "1" in usesmime, the value attribute counts and the element's text is
    // ignored.
    for (const char* other : {"<string name=\"s\" usesmime=\"0\" value=\"v\"/>",
                              "<string name=\"s\" usesmime=\"no\" value=\"v\">ignored</string>"}) {
        back->read(CParsed(other).root());
        EXPECT_FALSE(back->getBase64()) << other;
        EXPECT_EQ(back->getValue().str(), "v") << other;
    }
}

// Exactly one level of escaping may be added and removed. The document already contains "&lt;", a
// bare "&", a tab and line breaks; unescaping twice would turn "&lt;" into "<" and fail the
// comparison.
TEST(ParamAttributeTest, PassthroughKeepsXml)
{
    const char* document = "<doc a=\"1 & 2\">\n\t<e>x &lt; y</e>\n</doc>";
    peru::P<CPassThrough> param = CPassThrough::create("plugindata", document);
    const std::string text = print(*param, "passthrough");
    EXPECT_EQ(text.find("<doc"), std::string::npos) << "the data must be escaped";
    peru::P<CPassThrough> back = CPassThrough::create();
    back->read(CParsed(text).root());
    EXPECT_EQ(back->getValue().str(), document);
    EXPECT_EQ(back->getName().str(), "plugindata");
}

// Credits and subtitle filters raise a negative duration to 0, while the authoring, black frame
// and merge filters keep -1.
TEST(ReadyFilterTest, DurationsAndFixedParameters)
{
    EXPECT_DOUBLE_EQ(CCreditsFilter::create(-1)->getDuration(), 0);
    EXPECT_DOUBLE_EQ(CSubtitleFilter::create(-1)->getDuration(), 0);
    EXPECT_DOUBLE_EQ(CAuthoringFilter::create(-1)->getDuration(), -1);
    EXPECT_DOUBLE_EQ(CBlackFrameFilter::create(-1)->getDuration(), -1);
    EXPECT_DOUBLE_EQ(CMergeFilter::create(-1)->getDuration(), -1);
    EXPECT_STREQ(CCreditsFilter::create(1)->getFilterKind(), "creditsfilter");
    EXPECT_STREQ(CSubtitleFilter::create(1)->getFilterKind(), "subtitlefilter");

    peru::P<CCreditsFilter> credits = CCreditsFilter::create(2);
    for (const char* page : {"a", "b", "c"})
        credits->addPluginData(page);
    ASSERT_EQ(credits->getPluginDataCount(), 3);
    // Page names are numbered from 0, so the third page is "plugindata_2". Pages added this way
    // are counted apart from the general parameters, whose count stays 0.
    EXPECT_EQ(credits->getPluginDataAt(2)->getName().str(), "plugindata_2");
    EXPECT_EQ(credits->getParameterCount(), 0);

    EXPECT_EQ(print(*CAuthoringFilter::create(5), "filter"),
              "<filter duration=\"5\" src=\"authoringfilter/filter_authoring.filter\">\n"
              "\t<string name=\"skinpath\" value=\"\" />\n"
              "\t<passthrough name=\"plugindata\"></passthrough>\n"
              "\t<boolean name=\"noalpha\" value=\"0\" />\n"
              "</filter>\n");

    // Reading into an existing credits filter fills the general list and its own pages.
    peru::P<CCreditsFilter> back = CCreditsFilter::create(0);
    back->read(CParsed(print(*credits, "filter")).root());
    EXPECT_EQ(back->getParameterCount(), 3);
    EXPECT_EQ(back->getPluginDataCount(), 3);
}

} // namespace

namespace {

// What printf writes in the C locale, which the description's numbers have always been.
std::string printfInCLocale(const char* format, double value)
{
    // uselocale() switches the locale of the calling thread only, unlike setlocale(), which would
    // change it for the whole process.
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t previous = uselocale(c);
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    // The previous locale has to be back in force before the next line frees this one, since a
    // locale in use must not be freed.
    uselocale(previous);
    freelocale(c);
    return buffer;
}

} // namespace

TEST(TrackAttributeTest, NumbersAreWrittenAsPrintfWritesThemInTheCLocale)
{
    // The values sit around the points where %g changes its form: 1234567 needs an exponent
    // (1.23457e+06), 0.5e-4 falls below 1e-4 and becomes 5e-05, and 999999.5 rounds up to 1e+06.
    // Negative zero, the smallest and largest doubles, NaN and infinity cover the ends of the
    // range.
    const double values[] = {0,
                             -0.0,
                             1,
                             0.1,
                             1.0 / 3,
                             2.5,
                             123456.5,
                             1234567,
                             1e-5,
                             1e-7,
                             -2.5e8,
                             749998,
                             1e300,
                             -1e-300,
                             5e-324,
                             0.5e-4,
                             999999.5,
                             std::nan(""),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::max()};
    for (const double value : values)
        EXPECT_EQ(xml::formatDouble(value), printfInCLocale("%g", value)) << value;
}

// A text the description writes is the bytes of its conversion, whatever encoding it is held in and whatever it holds.
TEST(TrackAttributeTest, TextsAreTheirConversionsBytesInEveryEncoding)
{
    // The max() keeps a negative length from turning into a huge size_t.
    const auto bytesOf = [](const peru::String& converted) {
        return converted->isNull() ? std::string()
                                   : std::string(static_cast<const char*>(converted->data()),
                                                 std::size_t(std::max(0, converted->byteLength())));
    };
    // The text with a zero in the middle is built with an explicit length of 3; from the bare
    // literal it would end after "a".
    const std::u16string texts[] = {u"",          u"enableshadow", u"file:///tmp/a b.jpg",
                                    u"caf\u00e9", u"\u0e17\u0e30", std::u16string(u"a\0b", 3),
                                    u"\x7f\x01"};
    for (const std::u16string& text : texts) {
        const peru::String source(text.data(), std::int32_t(text.size()));
        const std::string utf8 = bytesOf(peru::toUTF8String(source));
        // The expected bytes are computed from held, not from source, because a conversion can
        // lose characters: Latin-1 has no Thai letters, for example. The utf8 string only labels
        // failures.
        for (const peru::String& held : {source, peru::toWCharString(source), peru::toUTF8String(source),
                                         peru::toLatin1String(source), peru::toCPString(source)}) {
            EXPECT_EQ(xml::toUTF8Bytes(held), bytesOf(peru::toUTF8String(held))) << utf8;
            EXPECT_EQ(xml::toCodePageBytes(held), bytesOf(peru::toCPString(held))) << utf8;
        }
    }
    EXPECT_EQ(xml::toUTF8Bytes(peru::String()), "");
}
