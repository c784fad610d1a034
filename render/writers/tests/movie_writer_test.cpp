// The movie writer: clips in pieces around their cuts, their sound, and plain pictures over silence.
#include "render/writers/movie_writer.h"
#include "render/writers/tests/tracklist_writer_test_support.h"

namespace {

using namespace writer_test;
using kestrel::render::Track;
using peru::P;

// Each test gets a new writer after the host is prepared, so track numbers and the show's time
// start afresh.
class MovieWriter : public testing::Test
{
protected:
    void SetUp() override
    {
        prepareHost();
        writer = med::CTracklistKestrelXmlWriter::create();
    }
    P<med::CTracklistKestrelXmlWriter> writer;
};

// One entry serves for both the video track and the audio track of a piece, as the two must agree
// in index, start, duration and in-point.
struct PieceExpectation
{
    TrackSummary track;
    double inPoint;
    double fadeIn;
    double fadeOut;
};

TEST_F(MovieWriter, CutsSplitAClipIntoPiecesThatFollowEachOther)
{
    // The clip starts at 4 in the show, is read from 2 and fills 10 seconds, with 5 to 7 cut out.
    // The first piece plays 2 to 5 and takes 3 seconds. The second goes on at 7 in the file,
    // placed at 7 in the show, and fills the remaining 7. The cut does not shorten the clip, which
    // still ends at 14.
    writer->writeVideo(wxFileName("/movies/a.mp4"), {{5.0, 7.0}}, 4.0, 2.0, 10.0, 0.5, true, nullptr);
    EXPECT_EQ(writer->getCurrentTime(), 14.0);
    const auto description = readBack(writer->getInfileText());
    ASSERT_TRUE(description && description->video && description->audio);
    const int v = med::CKestrelWriterBase::kFirstVideoTrack;
    // The first piece ends at a cut (fade 0, so 1 s each way); the last keeps the caller's fade.
    const std::vector<PieceExpectation> expected = {{{v, 4.0, 3.0}, 2.0, 1.0, 1.0}, {{v + 1, 7.0, 7.0}, 7.0, 0.5, 0.5}};
    ASSERT_EQ(description->video->tracks.size(), expected.size());
    ASSERT_EQ(description->audio->tracks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Track& video = description->video->tracks[i];
        const Track& audio = description->audio->tracks[i];
        EXPECT_EQ(summarize(*description->video)[i], expected[i].track);
        EXPECT_EQ(summarize(*description->audio)[i], expected[i].track);
        EXPECT_EQ(video.item->kind, kestrel::render::EItemKind::Video);
        EXPECT_EQ(video.item->src, "file:///movies/a.mp4");
        EXPECT_EQ(video.item->startTime, expected[i].inPoint);
        EXPECT_EQ(video.item->duration, expected[i].track.duration);
        EXPECT_EQ(audio.item->src, "file:///movies/a.mp4");
        EXPECT_EQ(audio.item->startTime, expected[i].inPoint);
        EXPECT_EQ(audio.item->fadeIn, expected[i].fadeIn) << i;
        EXPECT_EQ(audio.item->fadeOut, expected[i].fadeOut) << i;
    }
}

// Both clips ask for a fade of 2. The very first piece fades in over 1 second all the same and
// only its fade-out keeps the 2, while the second clip keeps 2 at both ends.
TEST_F(MovieWriter, OnlyTheFirstPieceAlwaysFadesInOverOneSecond)
{
    writer->writeVideo(wxFileName("/movies/a.mp4"), {}, 0.0, 0.0, 5.0, 2.0, true, nullptr);
    writer->writeVideo(wxFileName("/movies/b.mp4"), {}, 5.0, 1.0, 5.0, 2.0, false, nullptr);
    const auto description = readBack(writer->getInfileText());
    ASSERT_TRUE(description && description->audio);
    // Clips with sound of their own leave no silent fallback over the show.
    ASSERT_EQ(description->audio->tracks.size(), 2u);
    // Audio tracks come in the order the clips were written, so the second is the clip without
    // sound.
    const auto& first = *description->audio->tracks[0].item;
    const auto& second = *description->audio->tracks[1].item;
    EXPECT_EQ(first.fadeIn, 1.0);
    EXPECT_EQ(first.fadeOut, 2.0);
    EXPECT_FALSE(first.silent());
    // Without sound a silent item of the piece's length, faded like the sound would be.
    EXPECT_TRUE(second.silent());
    EXPECT_EQ(second.duration, 5.0);
    EXPECT_EQ(second.fadeIn, 2.0);
    EXPECT_EQ(second.fadeOut, 2.0);
}

TEST_F(MovieWriter, PicturesArePlainSequencesOverSilence)
{
    // Motion and shadow are asked for here, yet the track must carry only the picture and its
    // rotation. The picture's own length of 9 is not used either: the track lasts the 3 seconds
    // requested.
    writer->writePicture(wxFileName("/pictures/a.jpg"), 9.0, 1.0, 3.0, 1.5, *wxBLACK, true, true, true, nullptr);
    writer->writePicture(wxFileName("/pictures/b.jpg"), 9.0, 4.0, 3.0, 0.0, *wxBLACK, false, false, false, nullptr);
    EXPECT_EQ(writer->getCurrentTime(), 7.0);
    const auto description = readBack(writer->getInfileText());
    ASSERT_TRUE(description && description->video && description->audio);
    const int v = med::CKestrelWriterBase::kFirstVideoTrack;
    // The second picture starts where the first ends, at 4, and takes the next track index.
    EXPECT_EQ(summarize(*description->video), (std::vector<TrackSummary>{{v, 1.0, 3.0}, {v + 1, 4.0, 3.0}}));
    // Both pictures' silence, then the fallback over the whole show.
    EXPECT_EQ(summarize(*description->audio),
              (std::vector<TrackSummary>{{v, 1.0, 3.0}, {v + 1, 4.0, 3.0}, {0, 0.0, 7.0}}));
    const Track& track = description->video->tracks[0];
    EXPECT_EQ(track.item->src, "still\\still.kseq");
    // The names are compared in order, so the picture has to be written before its rotation.
    EXPECT_EQ(paramNames(track), (std::vector<std::string>{"first", "rotation"}));
    EXPECT_EQ(paramText(track, "first"), "file:///pictures/a.jpg");
    EXPECT_EQ(track.item->params.number("rotation", 0), 1.5);
    EXPECT_TRUE(description->audio->tracks[0].item->silent());
}

} // namespace
