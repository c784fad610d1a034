/*
 * Runs a small in-memory profile catalogue through makeProducePlan and checks what comes out:
 * modules, builder, multiplexer, number of passes, stream records and log lines. The fixture
 * parses the catalogue once into a static pointer, and plan() looks up a format and profile there
 * by position, so reordering the XML entries changes what the cases test. One format is expected
 * to throw instead of giving a plan. The last test needs no catalogue and checks how description
 * text is turned back into bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/project/main_frame/produce_plan.h"
#include "app/project/tests/produce_test_support.h"
#include "framework/core/error/app_error.h"
#include "render/writers/tracklist_writer_base.h"

using namespace med;

namespace {

// One profile per format kind; the MPEG-2 format has one with MP2 and one with AC-3 sound. The parameters sit on
// the video entry and reach the quality by inheritance.
const char* const kProducePlanFormats = R"(<?xml version="1.0" encoding="UTF-8"?>
<mediaformats>
  <format type="avi" subtype="fileexport" textid="fmt.avi" text="AVI">
    <profile type="normal" textid="p" text="p" extension="avi">
      <video type="mpeg4"><aspect type="16:9"><quality width="1280" height="720" quality="1"/></aspect></video>
      <audio type="mp3"><quality samplerate="44100" channel="2" bitrate="192" quality="1"/></audio>
    </profile>
  </format>
  <format type="mpeg" subtype="fileexport" textid="fmt.mpeg" text="MPEG">
    <profile type="normal" textid="p" text="p" extension="mpg">
      <video type="mpeg2"><aspect type="16:9"><quality width="352" height="288" quality="1"/></aspect></video>
      <audio type="mp2"><quality samplerate="44100" channel="2" bitrate="224" quality="1"/></audio>
    </profile>
  </format>
  <format type="mpeg2" subtype="fileexport" textid="fmt.mpeg2" text="MPEG-2">
    <profile type="normal" textid="mp2" text="p" extension="mpg">
      <video type="mpeg2"><param name="vbvsize" value="1835008"/><param name="bframes" value="2"/>
        <param name="gop" value="12"/><aspect type="16:9"><quality width="720" height="576" quality="1"/></aspect>
      </video>
      <audio type="mp2"><quality samplerate="48000" channel="2" bitrate="256" quality="1"/></audio>
    </profile>
    <profile type="normal" textid="ac3" text="p" extension="mpg">
      <video type="mpeg2"><aspect type="16:9"><quality width="720" height="576" quality="1"/></aspect></video>
      <audio type="ac3"><quality samplerate="48000" channel="2" bitrate="384" quality="1"/></audio>
    </profile>
  </format>
  <format type="dvd" subtype="fileexport" textid="fmt.dvd" text="DVD">
    <profile type="normal" textid="p" text="p" extension="vob">
      <video type="mpeg2"><aspect type="16:9"><quality width="720" height="576" quality="1"/></aspect></video>
      <audio type="mp2"><quality samplerate="48000" channel="2" bitrate="256" quality="1"/></audio>
    </profile>
  </format>
  <format type="wmv" subtype="fileexport" textid="fmt.wmv" text="WMV">
    <profile type="hd" textid="p" text="p" extension="wmv">
      <video type="vc1"><aspect type="16:9"><quality width="1279" height="720" quality="1"/></aspect></video>
      <audio type=""><quality samplerate="44100" channel="2" bitrate="128" quality="1"/></audio>
    </profile>
  </format>
  <format type="m2ts" subtype="fileexport" textid="fmt.m2ts" text="M2TS">
    <profile type="hd" textid="p" text="p" extension="m2ts">
      <video type="mpeg2"><aspect type="16:9"><quality width="1920" height="1080" quality="1"/></aspect></video>
      <audio type=""><quality samplerate="48000" channel="2" bitrate="1536" quality="1"/></audio>
    </profile>
  </format>
</mediaformats>
)";

class ProducePlanTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_formats = produce_test::formatsOfText(kProducePlanFormats); }
    // Clears the static pointer after the suite's last test instead of leaving it to static
    // destruction at program exit.
    static void TearDownTestSuite() { s_formats = nullptr; }

    // The plan of a format's profile with the profile's first qualities, 4000 kbit/s video.
    static ProducePlan plan(int formatIndex, int profileIndex, double quality)
    {
        // Positions count from 0 in catalogue order: 0 AVI, 1 MPEG, 2 MPEG-2, 3 DVD, 4 WMV, 5
        // M2TS. Only MPEG-2 has a profile 1.
        const peru::P<profile::IMediaFormat> format = s_formats->getFormat(formatIndex);
        const peru::P<profile::IProfile> chosen = format->getProfile(profileIndex);
        // The same quality goes into the chosen qualities and into the plan, so the two cannot
        // disagree within a test.
        return makeProducePlan(*format, *chosen, *produce_test::firstQualities(*chosen, quality, 4000), quality);
    }

    static peru::P<profile::IMediaFormats> s_formats;
};

peru::P<profile::IMediaFormats> ProducePlanTest::s_formats;

TEST_F(ProducePlanTest, FormatAndProfileChooseModulesBuilderAndMultiplexer)
{
    // A fatal assertion, because plan() dereferences the pointer without a check of its own.
    ASSERT_NE(s_formats, nullptr);
    struct Case
    {
        int format, profile;
        // Compared as a whole vector, so the load order counts as well as the names: WMV expects
        // the ffmpeg module before the wmf one.
        std::vector<std::string> modules;
        std::string builderModule;
        ProduceBuilderKind builder;
        std::string multiplexer;
        // Used twice: as the trace text of a failing case and as the expected second log line.
        const char* label;
    };
    // Format 3 is left out because planning it throws, which has its own test. Format 2 appears
    // twice to show that the sound type selects the multiplexer: mp2 gives mux.mpeg2, ac3 gives
    // mux.mpeg2.ac3.
    const std::vector<Case> cases = {
        {0, 0, {"zvk_ffmpeg05.dll"}, "", ProduceBuilderKind::ffmpeg, "mux.avi", "IMediaFormat::mf_avi"},
        {1, 0, {"zvk_ffmpeg05.dll"}, "", ProduceBuilderKind::ffmpeg, "mux.mpeg1", "IMediaFormat::mf_mpeg"},
        {2, 0, {"zvk_ffmpeg05.dll"}, "", ProduceBuilderKind::ffmpeg, "mux.mpeg2", "IMediaFormat::mf_mpeg2"},
        {2, 1, {"zvk_ffmpeg05.dll"}, "", ProduceBuilderKind::ffmpeg, "mux.mpeg2.ac3", "IMediaFormat::mf_mpeg2_ac3"},
        {4, 0, {"zvk_ffmpeg05.dll", "zvk_wmf.dll"}, "", ProduceBuilderKind::wmf, "", "IMediaFormat::mf_wmv"},
        {5, 0, {"zvk_ffmpeg05.dll"}, "zvk_m2tsmux.dll", ProduceBuilderKind::blurayM2ts, "", "IMediaFormat::mf_m2ts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProducePlan p = plan(c.format, c.profile, 0.8);
        EXPECT_EQ(p.contextModules, c.modules);
        EXPECT_EQ(p.builderModule, c.builderModule);
        EXPECT_EQ(p.builder, c.builder);
        EXPECT_EQ(p.multiplexer, c.multiplexer);
        // Has to be fatal, since the next line reads element 1. A shorter log ends the test and
        // skips the remaining cases.
        ASSERT_GE(p.logLines.size(), 2u);
        EXPECT_EQ(p.logLines[1], c.label);
    }
}

// Either condition is enough for two passes. At 1280 wide, quality 0.50 gives two and 0.51 gives
// one; at 1279 wide even 1.0 still gives two.
TEST_F(ProducePlanTest, TwoPassesBelow1280WideOrAtHalfQualityAndBelow)
{
    ASSERT_NE(s_formats, nullptr);
    struct Case
    {
        int format; // 0: 1280 wide, 4: 1279 wide
        double quality;
        bool twoPass;
    };
    for (const Case& c : std::vector<Case>{
             {0, 0.50, true}, {0, 0.51, false}, {4, 0.50, true}, {4, 0.51, true}, {4, 1.0, true}, {0, 1.0, false}}) {
        EXPECT_EQ(plan(c.format, 0, c.quality).twoPass, c.twoPass) << c.format << " at " << c.quality;
    }
}

TEST_F(ProducePlanTest, RecordsCarryScaledRatesFixedFrameRateAndTheLogInOrder)
{
    ASSERT_NE(s_formats, nullptr);
    // The MP2 profile of MPEG-2 is the one whose video entry carries vbvsize, bframes and gop, so
    // the inherited parameters can be checked here.
    const ProducePlan p = plan(2, 0, 0.8);
    EXPECT_EQ(p.video.width, 720);
    EXPECT_EQ(p.video.height, 576);
    // The 4000 kbit/s passed by plan() is scaled by 1024 to 4096000. The low rate is 0.7 of that,
    // 2867200, and the high rate is double, 8192000.
    EXPECT_EQ(p.video.bitrate, 4000 * 1024);
    EXPECT_EQ(p.video.bitrateLow, static_cast<int>(4000 * 1024 * 0.7));
    EXPECT_EQ(p.video.bitrateHigh, 4000 * 2048);
    EXPECT_EQ(p.video.vbvBufferSize, 1835008);
    EXPECT_EQ(p.video.bFrameCount, 2);
    EXPECT_EQ(p.video.gopSize, 12);
    EXPECT_EQ(p.video.bitrateTolerance, 0);
    EXPECT_EQ(p.video.renderDescription, nullptr);
    // Unlike the video rate, the sound rate stays in the profile's own unit, so 256 is not
    // multiplied by 1024.
    EXPECT_EQ(p.audio.bitrate, 256);
    EXPECT_EQ(p.audio.sampleRate, 48000);
    EXPECT_EQ(p.audio.channelCount, 2);
    EXPECT_EQ(p.audio.pcmFramesPerPacket, 240);

    // Holds six lines: the two adjacent "Bitrate=4096000..." and "BFrames=2" literals have no
    // comma between them and join into one entry. Comparing whole arrays also catches an extra,
    // missing or misplaced line.
    const wxArrayString expected = [] {
        wxArrayString lines;
        for (const char* line : {"fmt.mpeg2", "IMediaFormat::mf_mpeg2", "Videoprofile:",
                                 "   Bitrate=4096000, MaxBitrate=8192000, WidthxHeight=720x576, VBVSize=1835008, "
                                 "BFrames=2",
                                 "Audioprofile:", "   Bitrate=256, Samplerate=48000, Channels=2"})
            lines.Add(line);
        return lines;
    }();
    EXPECT_EQ(p.logLines, expected);

    // Whatever the format, 25/1 and square pixels; parameters that are absent give 0.
    for (int format : {0, 1, 4, 5}) {
        // Format 2 is not in this list because its gop parameter makes the size 12, and format 3
        // because it throws. The first profiles of the other four have no parameters.
        const ProducePlan other = plan(format, 0, 0.8);
        EXPECT_EQ(other.video.frameRateNum, 25);
        EXPECT_EQ(other.video.frameRateDen, 1);
        EXPECT_EQ(other.video.pixelAspectNum, 1);
        EXPECT_EQ(other.video.pixelAspectDen, 1);
        EXPECT_EQ(other.video.gopSize, 0);
    }
}

// Uses the DVD entry, format 3. The try block is there so that the error's code can be checked
// along with its type.
TEST_F(ProducePlanTest, FormatKindsWithoutBuilderEndWithErrorTwo)
{
    ASSERT_NE(s_formats, nullptr);
    try {
        plan(3, 0, 0.8);
        // Reached only when no exception was thrown; without it, a plan returned for this format
        // would let the test pass.
        FAIL() << "the disc kind has no file builder";
    } catch (const CError& e) {
        EXPECT_EQ(e.getCode(), 2);
    }
}

// A round trip: UTF-8 bytes become a wxString and must come back byte for byte. The file name
// mixes two-byte and three-byte characters. The literal is split after \x9f because a hex escape
// takes in every hex digit that follows, and the next letter, e, is one.
TEST(ProduceDescriptionBytes, NonAsciiFileNamesReachTheBuilderAsTheWritersUtf8)
{
    // As the writers print and hand over a description.
    const std::string utf8 = "<picture file=\"/bilder/Gr\xc3\xbc\xc3\x9f"
                             "e \xe6\x97\xa5\xe6\x9c\xac.jpg\"/>";
    EXPECT_EQ(produceDescriptionBytes(descriptionBytesToWxString(utf8)), utf8);
    EXPECT_EQ(produceDescriptionBytes(wxString()), "");
}

} // namespace
