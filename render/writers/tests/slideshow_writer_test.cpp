// The slideshow writer: picture sequences, their options and the fades through black.
#include "render/writers/slideshow_writer.h"
#include "render/writers/tests/tracklist_writer_test_support.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"

namespace {

using namespace writer_test;
using kestrel::render::Description;
using kestrel::render::Track;
using peru::P;

// Holds no writer of its own, because the tests create theirs with different colours and fades.
class SlideshowWriter : public testing::Test
{
protected:
    void SetUp() override { prepareHost(); }
    // Fills in the arguments that rarely matter: a fixed file, a rotation of 0.5, and the shown
    // duration as the picture's own length too. The default background is white so that the shadow
    // stays on unless a test wants otherwise.
    static void picture(med::CTracklistSlideshowXmlWriter& writer, double start, double duration,
                        const wxColour& background = *wxWHITE, bool kenBurns = false, bool shadow = true,
                        const P<med::IExtraParams>& effect = nullptr)
    {
        writer.writePicture(wxFileName("/pictures/a.jpg"), duration, start, duration, 0.5, background, kenBurns, shadow,
                            false, effect);
    }
};

// The second picture starts at 2 while the first still runs to 3. Overlapping pictures lie on
// separate tracks with consecutive indices, and the show ends at 2 + 3 = 5.
TEST_F(SlideshowWriter, PicturesBecomeSequencesWithTheirOptionsInOrder)
{
    const P<med::CTracklistSlideshowXmlWriter> writer =
        med::CTracklistSlideshowXmlWriter::create(false, *wxBLACK, false);
    picture(*writer, 0.0, 3.0, wxColour(0x10, 0x20, 0x30));
    picture(*writer, 2.0, 3.0);
    EXPECT_EQ(writer->getCurrentTime(), 5.0);
    const auto description = readBack(writer->getInfileText());
    ASSERT_TRUE(description && description->video);
    EXPECT_EQ(summarize(*description->video), (std::vector<TrackSummary>{{-100000, 0.0, 3.0}, {-99999, 2.0, 3.0}}));
    const Track& track = description->video->tracks[0];
    EXPECT_EQ(track.item->src, kStillSrc);
    // The order counts as well as the names, as it follows the order in which the writer adds the
    // parameters.
    EXPECT_EQ(paramNames(track), (std::vector<std::string>{"enableshadow", "rotation", "color", "first"}));
    EXPECT_TRUE(track.item->params.flag("enableshadow", false));
    EXPECT_EQ(track.item->params.number("rotation", 0), 0.5);
    EXPECT_EQ(paramText(track, "color"), "#102030");
    EXPECT_EQ(paramText(track, "first"), "file:///pictures/a.jpg");
    // Without fades nothing else is written: no video clip sound, one silent fallback.
    ASSERT_TRUE(description->audio);
    ASSERT_EQ(description->audio->tracks.size(), 1u);
    EXPECT_EQ(summarize(*description->audio)[0], (TrackSummary{0, 0.0, 5.0}));
}

// One row gives the writer's colour mode and the picture's background, then the colour text and
// shadow flag they must lead to.
struct ShadowCase
{
    bool ownColour;
    wxColour background;
    const char* colour;
    bool shadow;
};

// The shadow depends on the picture's own background and not on the printed colour: the second row
// prints white and still has no shadow. A background of 1, 0, 0 is no longer black, so the third
// row keeps it.
TEST_F(SlideshowWriter, ABlackBackgroundSwitchesTheShadowOff)
{
    for (const ShadowCase& c :
         {ShadowCase{false, *wxBLACK, "#000000", false}, ShadowCase{true, *wxBLACK, "#FFFFFF", false},
          ShadowCase{true, wxColour(1, 0, 0), "#FFFFFF", true}}) {
        const P<med::CTracklistSlideshowXmlWriter> writer =
            med::CTracklistSlideshowXmlWriter::create(c.ownColour, *wxWHITE, false);
        picture(*writer, 0.0, 2.0, c.background, false, true);
        const auto description = readBack(writer->getInfileText());
        ASSERT_TRUE(description && description->video && description->video->tracks.size() == 1u);
        const Track& track = description->video->tracks[0];
        EXPECT_EQ(paramText(track, "color"), c.colour);
        // The fallback is true, so a missing parameter would fail the two rows that expect no
        // shadow.
        EXPECT_EQ(track.item->params.flag("enableshadow", true), c.shadow) << c.colour;
    }
}

// Each picture prints its own background, however the pictures before it were coloured; with a colour of the
// writer's own every picture prints that.
TEST_F(SlideshowWriter, EachPicturePrintsItsOwnBackground)
{
    // Ordered to exercise the kept colour text: the same colour twice, a different one, one that
    // differs from the first by a single step of blue, and one that differs from it only in alpha.
    // Leaving out any of these parts in the comparison of colours would print a stale text.
    const wxColour backgrounds[] = {wxColour(0x10, 0x20, 0x30), wxColour(0x10, 0x20, 0x30), *wxWHITE,
                                    wxColour(0x10, 0x20, 0x31), wxColour(0x10, 0x20, 0x30, 0x80)};
    for (const bool own : {false, true}) {
        const P<med::CTracklistSlideshowXmlWriter> writer =
            med::CTracklistSlideshowXmlWriter::create(own, wxColour(0xAB, 0xCD, 0xEF), false);
        for (std::size_t i = 0; i < std::size(backgrounds); ++i)
            picture(*writer, 2.0 * double(i), 2.0, backgrounds[i]);
        const auto description = readBack(writer->getInfileText());
        ASSERT_TRUE(description && description->video);
        ASSERT_EQ(description->video->tracks.size(), std::size(backgrounds));
        // A background that is not fully opaque is printed with its alpha as two more digits, so
        // 0x80 gives "#10203080".
        const std::vector<std::string> expected =
            own ? std::vector<std::string>(std::size(backgrounds), "#ABCDEF")
                : std::vector<std::string>{"#102030", "#102030", "#FFFFFF", "#102031", "#10203080"};
        for (std::size_t i = 0; i < std::size(backgrounds); ++i)
            EXPECT_EQ(paramText(description->video->tracks[i], "color"), expected[i])
                << "picture " << i << " own " << own;
    }
}

// Goes through the four combinations of the motion flag and an effect of the picture's own. The
// flag decides the sequence, while the motion parameters appear if either is given.
TEST_F(SlideshowWriter, KenBurnsMotionThePicturesOwnOrADrawnOne)
{
    // Every draw returns the same number, so the motion drawn for the second picture can be made
    // again below, however many draws came before.
    med::CKenBurnsRandomParams::setDrawSource([]() -> std::uint32_t { return 0x40000000u; });
    const P<med::CKenBurnsParams> own = med::CKenBurnsParams::create();
    own->setStart(0.1, 0.2, 1.5);
    own->setEnd(0.3, 0.4, 1.0);
    const P<med::CTracklistSlideshowXmlWriter> writer =
        med::CTracklistSlideshowXmlWriter::create(false, *wxBLACK, false);
    picture(*writer, 0.0, 2.0, *wxWHITE, true, true, own);
    picture(*writer, 2.0, 2.0, *wxWHITE, true);
    picture(*writer, 4.0, 2.0, *wxWHITE, false, true, own);
    picture(*writer, 6.0, 2.0, *wxWHITE, false);
    const auto description = readBack(writer->getInfileText());
    // The source is shared by all users of the random parameters, so it is put back before the
    // assertion, which could leave the test early.
    med::CKenBurnsRandomParams::setDrawSource(nullptr);
    ASSERT_TRUE(description && description->video && description->video->tracks.size() == 4u);
    const auto& tracks = description->video->tracks;
    // The four parameters of every picture come first and the six of the motion follow, whether
    // the motion is the picture's own or drawn.
    const std::vector<std::string> withMotion = {"enableshadow", "rotation", "color", "first", "startx",
                                                 "starty",       "startz",   "endx",  "endy",  "endz"};
    EXPECT_EQ(tracks[0].item->src, kKenBurnsSrc);
    EXPECT_EQ(paramNames(tracks[0]), withMotion);
    EXPECT_EQ(tracks[0].item->params.number("startz", 0), 1.5);
    EXPECT_EQ(tracks[0].item->params.number("endy", 0), 0.4);
    // The drawn motion is the one the random parameters give for the same draw.
    EXPECT_EQ(tracks[1].item->src, kKenBurnsSrc);
    EXPECT_EQ(paramNames(tracks[1]), withMotion);
    // A bare filter outside the writer receives the motion for the same draw and serves as the
    // reference. The source has to be set once more because it was put back above.
    const P<kestrel::infilexml::CFilter> drawn = kestrel::infilexml::CFilter::create();
    med::CKenBurnsRandomParams::setDrawSource([]() -> std::uint32_t { return 0x40000000u; });
    med::CKenBurnsRandomParams::create()->addToInfileParams(*drawn);
    med::CKenBurnsRandomParams::setDrawSource(nullptr);
    for (const char* name : {"startx", "starty", "startz", "endx", "endy", "endz"}) {
        auto* value = dynamic_cast<kestrel::infilexml::CFloat*>(drawn->findParameter(name).get());
        ASSERT_TRUE(value) << name;
        // The written value has been turned into text and read again, hence the small tolerance. A
        // missing parameter would read as -100.
        EXPECT_NEAR(tracks[1].item->params.number(name, -100), value->getValue(), 1e-5) << name;
    }
    // Parameters without the flag still move the picture; neither gives a still picture.
    EXPECT_EQ(tracks[2].item->src, kStillSrc);
    EXPECT_EQ(paramNames(tracks[2]), withMotion);
    EXPECT_EQ(tracks[3].item->src, kStillSrc);
    EXPECT_EQ(paramNames(tracks[3]).size(), 4u);
}

// The clip would last 10 seconds, but the time stays at 0. The whole text is compared with that of
// an untouched writer, which also rules out stray audio tracks. Both writers have fades on, so the
// closing fade is the same in both.
TEST_F(SlideshowWriter, VideoClipsLeaveNoTrace)
{
    const P<med::CTracklistSlideshowXmlWriter> writer =
        med::CTracklistSlideshowXmlWriter::create(false, *wxBLACK, true);
    writer->writeVideo(wxFileName("/movies/a.mp4"), {{1.0, 2.0}}, 0.0, 0.0, 10.0, 1.0, true, nullptr);
    EXPECT_EQ(writer->getCurrentTime(), 0.0);
    const P<med::CTracklistSlideshowXmlWriter> plain = med::CTracklistSlideshowXmlWriter::create(false, *wxBLACK, true);
    EXPECT_EQ(writer->getInfileText(), plain->getInfileText());
}

// The first picture is shorter than a second, so the opening fade shrinks to its 0.4. The show
// ends at 0.4 + 5 = 5.4, which puts the closing fade at 4.4.
TEST_F(SlideshowWriter, FadesThroughBlackOpenAndCloseTheShow)
{
    const P<med::CTracklistSlideshowXmlWriter> writer =
        med::CTracklistSlideshowXmlWriter::create(false, *wxBLACK, true);
    picture(*writer, 0.0, 0.4);
    picture(*writer, 0.4, 5.0);
    const auto description = readBack(writer->getInfileText());
    ASSERT_TRUE(description && description->video);
    const auto fades = tracksWithSrc(*description->video, kFadeSrc);
    ASSERT_EQ(fades.size(), 2u);
    // Both fades use the index 10000000, far from the pictures' indices that start at -100000.
    EXPECT_EQ((TrackSummary{fades[0]->index, fades[0]->start, fades[0]->duration}), (TrackSummary{10000000, 0.0, 0.4}));
    EXPECT_EQ(paramText(*fades[0], "fadein"), "true");
    EXPECT_EQ(paramText(*fades[0], "alphafade"), "false");
    EXPECT_EQ((TrackSummary{fades[1]->index, fades[1]->start, fades[1]->duration}), (TrackSummary{10000000, 4.4, 1.0}));
    EXPECT_EQ(paramText(*fades[1], "fadein"), "false");
}

TEST_F(SlideshowWriter, CreditsThatCoverThePictureArePrecededByAFade)
{
    struct Case
    {
        double start;
        bool transparent;
        std::size_t fades; // the closing fade included
    };
    for (const Case& c : {Case{0.5, false, 1}, Case{1.0, false, 1}, Case{5.0, false, 2}, Case{5.0, true, 1}}) {
        const P<med::CTracklistSlideshowXmlWriter> writer =
            med::CTracklistSlideshowXmlWriter::create(false, *wxBLACK, true);
        const P<med::CCreditsWizardResult> credits = med::CCreditsWizardResult::create();
        // Credits without a background colour set are the transparent case.
        if (!c.transparent)
            credits->setBackgroundColour(*wxRED);
        credits->setFadeInOut(false);
        writer->writeCredits(credits, c.start, 3.0);
        const auto description = readBack(writer->getInfileText());
        ASSERT_TRUE(description && description->video);
        const auto fades = tracksWithSrc(*description->video, kFadeSrc);
        // Stops here on a wrong count, so that the first fade is read below only when it exists.
        ASSERT_EQ(fades.size(), c.fades) << c.start;
        // The fade before the credits is written along with them and the closing one only at
        // output, so the first of the two is the one to check.
        if (c.fades == 2) {
            EXPECT_EQ(fades[0]->start, c.start - 1.0);
            EXPECT_EQ(fades[0]->duration, 1.0);
            EXPECT_EQ(paramText(*fades[0], "fadein"), "false");
        }
    }
}

} // namespace
