/*
 * Checks how a profile XML file becomes a tree of formats, profiles, video and audio entries and
 * qualities that carry inherited parameters. One case loads the shipped data file and pins its
 * contents; the others write a text to a temporary file and load that. Two cases share one
 * constant fixture, so a change to it can move expectations in both. The last case separates input
 * that gives a null result from input that raises a parse error.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "cmake/test_main/test_paths.h"
#include "framework/core/error/error.h"
#include "render/profiles/media_formats.h"

namespace {

using namespace med::profile;
using peru::P;

// A file of its own for each load: the cases run in parallel processes.
P<IMediaFormats> loadText(const std::string& text)
{
    // TMPDIR must be set for these cases: getenv gives null otherwise, and a std::string cannot be
    // built from null.
    std::string path = std::string(std::getenv("TMPDIR")) + "/profileXXXXXX";
    // mkstemp writes the chosen name over the six X characters, hence the writable data() pointer.
    // It also creates the file, so two processes cannot end up with the same name.
    const int fd = ::mkstemp(path.data());
    EXPECT_GE(fd, 0);
    ::close(fd);
    // The unnamed stream is destroyed at the end of this statement. That flushes and closes the
    // file before the load opens it; a named stream could still hold the text in its buffer.
    std::ofstream(path, std::ios::binary) << text;
    return loadMediaFormats(wxString::FromUTF8(path));
}

TEST(ShippedProfileFile, LoadsEveryFormatWithInheritedParametersAndQualitiesBestFirst)
{
    const P<IMediaFormats> formats =
        loadMediaFormats(lumetta::test::path("LUMETTA_DATA") + "/profile/mediaformats.xml");
    ASSERT_TRUE(formats);
    // The count is asserted, not just expected, because the loop below indexes up to it.
    ASSERT_EQ(formats->getFormatCount(), 5);
    EXPECT_EQ(formats->getParameters()->getString("gop", nullptr), nullptr) << "the root sets no parameter";

    // Formats come out in file order, so the index identifies them: 0 is WMV and 3 is MPEG-2,
    // which the checks after the loop rely on.
    const int expectedTypes[] = {formatWmv, formatAvi, formatMpeg, formatMpeg2, formatM2ts};
    for (int f = 0; f < 5; ++f) {
        const P<IMediaFormat> format = formats->getFormat(f);
        EXPECT_EQ(format->getType(), expectedTypes[f]);
        EXPECT_EQ(format->getSubType(), subTypeFileExport);
        EXPECT_FALSE(format->getText().empty());
        EXPECT_GE(format->getProfileCount(), 1);
        for (int p = 0; p < format->getProfileCount(); ++p) {
            const P<IProfile> profile = format->getProfile(p);
            ASSERT_EQ(profile->getVideoCount(), 1) << profile->getText();
            ASSERT_EQ(profile->getAudioCount(), 1) << profile->getText();
            const P<IVideo> video = profile->getVideo(0);
            ASSERT_EQ(video->getFrameRates()->getFrameRateCount(), 1);
            EXPECT_EQ(video->getFrameRates()->getFrameRate(0), std::make_pair(25, 1));
            // Either aspect slot may be null and is then skipped. The check after this loop still
            // wants 16:9 from every profile, so in effect only 4:3 is optional.
            for (const P<IVideoAspect>& aspect : {video->getAspect16To9(), video->getAspect4To3()}) {
                if (!aspect)
                    continue;
                ASSERT_GE(aspect->getQualityCount(), 1);
                // Compares neighbours, starting at 1 so that q - 1 is valid. Equal widths pass;
                // three qualities give two comparisons, 0 with 1 and 1 with 2.
                for (int q = 1; q < aspect->getQualityCount(); ++q)
                    EXPECT_GE(aspect->getQuality(q - 1)->getWidth(), aspect->getQuality(q)->getWidth());
            }
            EXPECT_TRUE(video->getAspect16To9()) << profile->getText();
            const P<IAudio> audio = profile->getAudio(0);
            ASSERT_GE(audio->getQualityCount(), 1);
            EXPECT_GT(audio->getQuality(0)->getSampleRate(), 0);
            EXPECT_EQ(audio->getQuality(0)->getChannels(), 2);
        }
    }

    // The WMV format's parameters reach every quality of its three profiles.
    const P<IMediaFormat> wmv = formats->getFormat(0);
    ASSERT_EQ(wmv->getProfileCount(), 3);
    // The default of -1 differs from the expected 0, so a missing parameter fails here instead of
    // passing by its default.
    EXPECT_EQ(wmv->getParameters()->getInt("maxduration", -1), 0);
    const P<IProfile> hd720 = wmv->getProfile(0);
    EXPECT_EQ(hd720->getType(), profileHd);
    EXPECT_EQ(hd720->getText(), "HD 720p");
    EXPECT_EQ(hd720->getExtension(), "wmv");
    EXPECT_EQ(hd720->getVideo(0)->getType(), videoVc1);
    EXPECT_EQ(hd720->getAudio(0)->getType(), audioUnknown) << "no word for the sound of this format";
    const P<IVideoAspect> wide = hd720->getVideo(0)->getAspect16To9();
    ASSERT_EQ(wide->getQualityCount(), 3);
    EXPECT_EQ(wide->getQuality(0)->getWidth(), 1280);
    EXPECT_EQ(wide->getQuality(0)->getHeight(), 720);
    EXPECT_DOUBLE_EQ(wide->getQuality(0)->getQuality(), 1.0);
    // Read at the aspect itself, while the next checks read at its qualities: parameters can be
    // asked for at either level.
    EXPECT_DOUBLE_EQ(wide->getParameters()->getDouble("overheadperframe", 0), 0.0002);
    EXPECT_DOUBLE_EQ(wide->getQuality(0)->getParameters()->getDouble("maxbpp", -1), 0.30);
    EXPECT_DOUBLE_EQ(wide->getQuality(2)->getParameters()->getDouble("minbpp", -1), 0.04);
    EXPECT_EQ(wide->getQuality(1)->getParameters()->getInt("gop", 0), 50);
    EXPECT_EQ(hd720->getAudio(0)->getQuality(0)->getBitrate(), 192);

    // The two MPEG-2 profiles differ in their sound.
    const P<IMediaFormat> mpeg2 = formats->getFormat(3);
    ASSERT_EQ(mpeg2->getProfileCount(), 2);
    EXPECT_EQ(mpeg2->getProfile(0)->getAudio(0)->getType(), audioMp2);
    EXPECT_EQ(mpeg2->getProfile(1)->getAudio(0)->getType(), audioAc3);
    const P<IVideoQuality> pal = mpeg2->getProfile(0)->getVideo(0)->getAspect16To9()->getQuality(0);
    EXPECT_EQ(pal->getParameters()->getInt("vbvsize", 0), 1835008);
    EXPECT_EQ(pal->getParameters()->getInt("bframes", 0), 2);
    EXPECT_EQ(pal->getParameters()->getInt("gop", 0), 12);
}

// The oddities are deliberate and checked below: two 16:9 aspects, a 3:2 one, a number with a
// trailing blank, a decimal comma, a width with a unit and elements without attributes. The root
// sets gop to 12, and only the first profile overrides it, with 15.
const char* const kFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<mediaformats>
  <param name="gop" value="12"/>
  <param name="limit" value="7 "/>
  <param name="empty" value=""/>
  <param name="comma" value="1,5"/>
  <format type="AVI" textid="k.avi" text="Avi">
    <description textid="k.avi.d" text="About"/>
    <description textid="ignored" text="ignored"/>
    <profile type="hd" text="First" textid="k.first" extension="avi" icon="i.png">
      <param name="gop" value="15"/>
      <video type="mpeg4">
        <aspect type="16:9"><quality width="1"/></aspect>
        <aspect type="16:9">
          <param name="overheadperframe" value="0.5"/>
          <quality width="1280px" height="" quality="0.5"><param name="maxbpp" value="0.3"/></quality>
          <quality/>
        </aspect>
        <aspect type="3:2"><param name="lost" value="1"/><quality width="9"/></aspect>
        <framerates><framerate/><framerate num="30000" den="1001"/></framerates>
      </video>
      <video type="h263"/>
      <audio type="ac3"><quality samplerate="48000" channel="6" bitrate="384" quality="1"/></audio>
    </profile>
    <profile type="Normal" text="Second"/>
  </format>
  <format type="m2ts" subtype="portalupload"><param name="portaluploaderkey" value="k&#xe9;y"/></format>
  <format subtype="other"/>
</mediaformats>
)";

TEST(MediaFormatsFixture, KindsSlotsAndDefaults)
{
    const P<IMediaFormats> formats = loadText(kFixture);
    ASSERT_TRUE(formats);
    ASSERT_EQ(formats->getFormatCount(), 3);
    const P<IMediaFormat> avi = formats->getFormat(0);
    // The fixture writes AVI in capitals, which matches no format word, so the type stays 0 and
    // the format is still kept. The profile type "Normal" likewise ends as unknown.
    EXPECT_EQ(avi->getType(), 0) << "kind words are exact";
    EXPECT_EQ(avi->getSubType(), subTypeFileExport);
    EXPECT_EQ(avi->getTextId(), "k.avi");
    // The fixture gives this format two descriptions; the first one counts.
    EXPECT_EQ(avi->getDescriptionText(), "About");
    EXPECT_EQ(avi->getIcon(), "");
    EXPECT_EQ(formats->getFormat(1)->getType(), formatM2ts);
    EXPECT_EQ(formats->getFormat(1)->getSubType(), subTypePortalUpload);
    // The third format has the subtype "other". An unknown word falls back to file export, just as
    // the missing attribute of the first format does.
    EXPECT_EQ(formats->getFormat(2)->getSubType(), subTypeFileExport);
    // The character reference for U+00E9 comes out as the two UTF-8 bytes C3 A9. In the literal
    // the hex escape ends at the y, which is no hex digit.
    EXPECT_STREQ(formats->getFormat(1)->getParameters()->getString("portaluploaderkey", ""), "k\xc3\xa9y");

    ASSERT_EQ(avi->getProfileCount(), 2);
    const P<IProfile> first = avi->getProfile(0);
    EXPECT_EQ(first->getType(), profileHd);
    EXPECT_EQ(avi->getProfile(1)->getType(), profileUnknown);
    EXPECT_EQ(first->getIcon(), "i.png");
    ASSERT_EQ(first->getVideoCount(), 2);
    ASSERT_EQ(first->getAudioCount(), 1);

    const P<IVideo> video = first->getVideo(0);
    EXPECT_EQ(video->getType(), videoMpeg4);
    EXPECT_EQ(first->getVideo(1)->getType(), videoH263);
    // The 3:2 aspect matches neither slot, so it is dropped and not filed under 4:3.
    EXPECT_FALSE(video->getAspect4To3());
    const P<IVideoAspect> wide = video->getAspect16To9();
    ASSERT_TRUE(wide);
    ASSERT_EQ(wide->getQualityCount(), 2) << "the later 16:9 aspect replaces the earlier";
    // An attribute is read up to the first character that is no digit, so "1280px" gives 1280. The
    // empty height and the absent width of the second quality both give 0.
    EXPECT_EQ(wide->getQuality(0)->getWidth(), 1280);
    EXPECT_EQ(wide->getQuality(0)->getHeight(), 0);
    EXPECT_DOUBLE_EQ(wide->getQuality(0)->getQuality(), 0.5);
    EXPECT_EQ(wide->getQuality(1)->getWidth(), 0);
    EXPECT_DOUBLE_EQ(wide->getQuality(1)->getQuality(), 0);

    const P<IFrameRate> rates = video->getFrameRates();
    ASSERT_EQ(rates->getFrameRateCount(), 2);
    EXPECT_EQ(rates->getFrameRate(0), std::make_pair(1, 25));
    EXPECT_EQ(rates->getFrameRate(1), std::make_pair(30000, 1001));
    // This video has no framerates element, yet its rate list is an empty object and not null.
    EXPECT_EQ(first->getVideo(1)->getFrameRates()->getFrameRateCount(), 0);

    const P<IAudioQuality> sound = first->getAudio(0)->getQuality(0);
    EXPECT_EQ(first->getAudio(0)->getType(), audioAc3);
    EXPECT_EQ(sound->getSampleRate(), 48000);
    EXPECT_EQ(sound->getChannels(), 6);
    EXPECT_EQ(sound->getBitrate(), 384);
}

TEST(MediaFormatsFixture, ParametersInheritDownwardsAndReadLeniently)
{
    const P<IMediaFormats> formats = loadText(kFixture);
    ASSERT_TRUE(formats);
    const P<IProfile> first = formats->getFormat(0)->getProfile(0);
    const P<IVideoAspect> wide = first->getVideo(0)->getAspect16To9();
    // This quality shows what arrives from above: gop from the profile and overheadperframe from
    // the aspect, next to maxbpp, which it sets itself.
    const P<IMediaParameter> best = wide->getQuality(0)->getParameters();
    EXPECT_EQ(best->getInt("gop", 0), 15) << "the profile overrides the root for everything below it";
    EXPECT_EQ(first->getAudio(0)->getQuality(0)->getParameters()->getInt("gop", 0), 15);
    // The second profile sets no gop, so the root's 12 reaches it through the format.
    EXPECT_EQ(formats->getFormat(0)->getProfile(1)->getParameters()->getInt("gop", 0), 12);
    EXPECT_EQ(formats->getFormat(0)->getParameters()->getInt("gop", 0), 12) << "nothing flows upwards";
    EXPECT_DOUBLE_EQ(best->getDouble("maxbpp", -1), 0.3);
    EXPECT_DOUBLE_EQ(wide->getQuality(1)->getParameters()->getDouble("maxbpp", -1), -1) << "siblings share nothing";
    EXPECT_DOUBLE_EQ(best->getDouble("overheadperframe", 0), 0.5);
    EXPECT_EQ(best->getString("lost", nullptr), nullptr) << "a skipped aspect leaves no trace";

    EXPECT_EQ(best->getInt("limit", -3), -3) << "a trailing blank is no number";
    // A parameter with an empty value exists but is no number, so numeric reads give the caller's
    // default. As a string it gives the empty text, not the fallback.
    EXPECT_EQ(best->getInt("empty", -3), -3);
    EXPECT_DOUBLE_EQ(best->getDouble("empty", 2.5), 2.5);
    // The fixture value is "1,5": a comma counts as the decimal separator.
    EXPECT_DOUBLE_EQ(best->getDouble("comma", 0), 1.5);
    EXPECT_EQ(best->getInt("missing", 4), 4);
    const char* fallback = "x";
    // Compares the pointers, not the characters: for a missing name the caller's own pointer comes
    // back. This is why null can serve above as a test for absence.
    EXPECT_EQ(best->getString("missing", fallback), fallback);
    EXPECT_STREQ(best->getString("empty", fallback), "");
}

// The profile file is a data file a user may edit: whatever is in it, the load answers.
TEST(MediaFormatsFixture, MalformedFilesGiveNoProfilesOrAParseError)
{
    struct Case
    {
        // Goes into the trace, so that a failure names its row.
        const char* name;
        const char* text;
        // True if the load must throw, false if it must return null.
        bool parseError;
    };
    // Damage to the document's structure gives null, whereas a bad quality number in a well-formed
    // document throws. The number must fill the whole attribute: "0.5 best" is refused, although a
    // width of "1280px" is accepted.
    const Case cases[] = {
        {"empty file", "", false},
        {"not XML", "profiles: wmv, avi", false},
        {"root in capitals", "<MediaFormats><format type=\"wmv\"/></MediaFormats>", false},
        {"another root", "<mediaformat/>", false},
        {"unclosed element", "<mediaformats><format type=\"wmv\">", false},
        {"two roots", "<mediaformats/><mediaformats/>", false},
        {"binary bytes", "<mediaformats>\x01\x02\xff\xfe</mediaformats>", false},
        {"video quality a word",
         "<mediaformats><format><profile><video><aspect type=\"4:3\"><quality quality=\"high\"/></aspect></video>"
         "</profile></format></mediaformats>",
         true},
        {"audio quality a word",
         "<mediaformats><format><profile><audio><quality quality=\"0.5 best\"/></audio></profile></format>"
         "</mediaformats>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.parseError) {
            EXPECT_THROW(loadText(c.text), peru::CParseError);
        } else {
            EXPECT_FALSE(loadText(c.text));
        }
    }
    // A file that does not exist gives null as well, the same answer as for a damaged one.
    EXPECT_FALSE(loadMediaFormats(wxString::FromUTF8(std::getenv("TMPDIR")) + "/no such profile.xml"));

    // Odd but well-formed content is no error: unknown names are skipped, attributes default.
    const P<IMediaFormats> odd = loadText("<mediaformats><format type=\"\"><unknown/><profile><video><aspect/>"
                                          "<framerates><framerate num=\"x\"/></framerates></video></profile>"
                                          "</format>text<!-- note --></mediaformats>");
    ASSERT_TRUE(odd);
    const P<IVideo> video = odd->getFormat(0)->getProfile(0)->getVideo(0);
    // An aspect without a type fills neither slot.
    EXPECT_FALSE(video->getAspect16To9());
    EXPECT_FALSE(video->getAspect4To3());
    // The word "x" reads as 0, while the absent den takes its default of 25: an attribute that is
    // present but unreadable is not treated as missing.
    EXPECT_EQ(video->getFrameRates()->getFrameRate(0), std::make_pair(0, 25));
}

} // namespace
