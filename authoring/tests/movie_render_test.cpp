/*
 * Checks how movies describe themselves for rendering. createInfile() lays out a description for a
 * given length, getInfile() gives the movie's own one, and fillAnimationRequest() passes it on as
 * text in a request record. The helpers build slideshows with tracks of chosen lengths and reduce
 * track lists to pairs of start and duration, so an expected timeline can be written as a short
 * list. Themes bring in nested movies as dependents and take their minimum length from a file. The
 * last test turns to the path manager, whose single instance the threads share.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include <wx/ffile.h>
#include <wx/filename.h>

#include "authoring/data/movie.h"
#include "authoring/data/path_manager.h"
#include "framework/core/text/wx_string.h"
#include "render/description/track_items.h"

using namespace authed::data;
using kestrel::infilexml::CAudio;
using kestrel::infilexml::CInfile;
using kestrel::infilexml::CTrack;

namespace {

// A slideshow whose own description is one video track of the length and one audio track.
peru::P<CSlideshow> slideshowOf(double videoLength, double audioLength, bool silent)
{
    peru::P<CInfile> infile = CInfile::create();
    // A length of 0 leaves the list without a track, instead of adding an empty one; the case with
    // sound only depends on this.
    if (videoLength > 0) {
        auto video = CTrack::create(0, 0.0, videoLength);
        video->setItem(kestrel::infilexml::CVideo::create(0, videoLength, peru::String("file:///p.mp4")));
        infile->getVideoTracklist()->addTrack(video);
    }
    if (audioLength > 0) {
        auto audio = CTrack::create(0, 0.0, audioLength);
        if (silent)
            audio->setItem(kestrel::infilexml::CSilentAudio::create(audioLength));
        else
            audio->setItem(CAudio::create(0, audioLength, peru::String("file:///m.mp3")));
        infile->getAudioTracklist()->addTrack(audio);
    }
    peru::P<CSlideshow> slideshow = CSlideshow::create();
    slideshow->setInfileXml(*infile);
    return slideshow;
}

// Keeps only the times, so whether a track is silent has to be checked apart. The pairs are
// compared exactly, which suits the whole numbers used here.
std::vector<std::pair<double, double>> spans(const kestrel::infilexml::CTracklist& list)
{
    std::vector<std::pair<double, double>> result;
    for (std::int32_t i = 0; i < list.getTrackCount(); ++i)
        result.emplace_back(list.getTrack(i)->getStart(), list.getTrack(i)->getDuration());
    return result;
}

bool isSilentTrack(const peru::P<CTrack>& track)
{
    // Silence is a CAudio as well, so the cast alone does not tell them apart. An item of another
    // kind gives null here and counts as not silent.
    const CAudio* audio = peru::interfaceCast<CAudio>(track->getItem().get());
    return audio && audio->isSilent();
}

using Spans = std::vector<std::pair<double, double>>;

} // namespace

TEST(MovieRender, RepeatsTheOwnDescriptionToTheLength)
{
    peru::P<CInfile> result = slideshowOf(4, 4, false)->createInfile(0, 10);
    // Ten seconds from a source of four: two full copies and a last one cut to the 2 seconds that
    // remain.
    EXPECT_EQ(spans(*result->getVideoTracklist()), (Spans{{0, 4}, {4, 4}, {8, 2}}));
    EXPECT_EQ(spans(*result->getAudioTracklist()), (Spans{{0, 4}, {4, 4}, {8, 2}}));
    EXPECT_DOUBLE_EQ(result->getVideoTracklist()->getDuration(), 10);
    EXPECT_DOUBLE_EQ(result->getAudioTracklist()->getDuration(), 10);
}

TEST(MovieRender, EdgesOfTheRepetition)
{
    // Length 0: no video, and one silent track of length 0.
    peru::P<CInfile> none = slideshowOf(4, 4, false)->createInfile(0, 0);
    EXPECT_TRUE(none->getVideoTracklist()->isEmpty());
    EXPECT_EQ(none->getVideoTracklist()->getDuration(), 0);
    EXPECT_EQ(none->getAudioTracklist()->getDuration(), 0);
    // Stops the test if the list is empty, since the next checks look at track 0.
    ASSERT_EQ(none->getAudioTracklist()->getTrackCount(), 1);
    EXPECT_TRUE(isSilentTrack(none->getAudioTracklist()->getTrack(0)));
    EXPECT_EQ(none->getAudioTracklist()->getTrack(0)->getDuration(), 0);

    // Silent sources give one silent track of the full length.
    peru::P<CInfile> quiet = slideshowOf(3, 3, true)->createInfile(0, 7);
    EXPECT_EQ(spans(*quiet->getAudioTracklist()), (Spans{{0, 7}}));
    EXPECT_TRUE(isSilentTrack(quiet->getAudioTracklist()->getTrack(0)));
    // The pictures are still repeated piece by piece beside the single silent track: 3 + 3 + 1 =
    // 7.
    EXPECT_EQ(spans(*quiet->getVideoTracklist()), (Spans{{0, 3}, {3, 3}, {6, 1}}));

    // A source without video ends at once, with silence of the length.
    peru::P<CInfile> soundOnly = slideshowOf(0, 5, false)->createInfile(0, 10);
    EXPECT_TRUE(soundOnly->getVideoTracklist()->isEmpty());
    EXPECT_EQ(soundOnly->getVideoTracklist()->getDuration(), 0);
    // The sound is laid down once with its own 5 seconds and is not repeated up to 10.
    EXPECT_EQ(spans(*soundOnly->getAudioTracklist()), (Spans{{0, 5}}));

    // An editable movie without a description: nothing to repeat, silence of the length.
    peru::P<CInfile> empty = CSlideshow::create()->createInfile(0, 6);
    EXPECT_TRUE(empty->getVideoTracklist()->isEmpty());
    EXPECT_EQ(spans(*empty->getAudioTracklist()), (Spans{{0, 6}}));
    EXPECT_TRUE(isSilentTrack(empty->getAudioTracklist()->getTrack(0)));
}

TEST(MovieRender, EditableDescriptionsNeedAParsableInfile)
{
    peru::P<CSlideshow> movie = CSlideshow::create();
    // A new slideshow has no text to parse, and that gives null just as unusable text does.
    EXPECT_EQ(movie->getInfile(0), nullptr);
    movie->setInfileText("<kestrel-xml><infile");
    EXPECT_EQ(movie->getInfile(0), nullptr);
    // This text is well formed but has no infile element, which also gives null and not an empty
    // description.
    movie->setInfileText("<kestrel-xml><other/></kestrel-xml>");
    EXPECT_EQ(movie->getInfile(0), nullptr);
    wxString deep;
    // Five thousand elements, each inside the one before and none of them closed. The text has to
    // be turned down like the others, without using up the stack on the way.
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";
    movie->setInfileText(deep);
    EXPECT_EQ(movie->getInfile(0), nullptr);
    // Good text works after all the failures, so a failed parse does not stick to the movie.
    movie->setInfileText("<kestrel-xml><infile id=\"x\"/></kestrel-xml>");
    ASSERT_NE(movie->getInfile(0), nullptr);
    EXPECT_EQ(movie->getInfile(0)->getId(), peru::String("x"));
}

TEST(MovieRender, MovieFilePlaysItselfWithItsSoundOrSilence)
{
    peru::P<CMovieFile> file = CMovieFile::create();
    file->setFileName(wxFileName("/clips/holiday.mp4"));
    // Only the duration is set. Without an audio duration the file counts as soundless and gets a
    // silent track.
    file->setDuration(8);
    peru::P<CInfile> silent = file->getInfile(0);
    EXPECT_EQ(silent->getVideoTracklist()->getListId(), peru::String("movie0"));
    EXPECT_EQ(silent->getAudioTracklist()->getListId(), peru::String("audio0"));
    EXPECT_EQ(spans(*silent->getVideoTracklist()), (Spans{{0, 8}}));
    auto* video =
        peru::interfaceCast<kestrel::infilexml::CVideo>(silent->getVideoTracklist()->getTrack(0)->getItem().get());
    ASSERT_NE(video, nullptr);
    // The path turns into a file URI: two slashes belong to the scheme and the third begins the
    // path.
    EXPECT_EQ(video->getSrc(), peru::String("file:///clips/holiday.mp4"));
    EXPECT_EQ(video->getDuration(), 8);
    ASSERT_EQ(silent->getAudioTracklist()->getTrackCount(), 1);
    EXPECT_TRUE(isSilentTrack(silent->getAudioTracklist()->getTrack(0)));

    file->setAudioDuration(7.5);
    peru::P<CInfile> sound = file->getInfile(0);
    auto* audio = peru::interfaceCast<CAudio>(sound->getAudioTracklist()->getTrack(0)->getItem().get());
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(audio->isSilent());
    EXPECT_EQ(audio->getDuration(), 7.5);
    // Picture and sound come from the same file, so both items name the same source.
    EXPECT_EQ(audio->getSrc(), video->getSrc());
    // The sound itself is 7.5 seconds long, yet its list lasts 8 like the pictures.
    EXPECT_EQ(sound->getAudioTracklist()->getDuration(), 8);
}

TEST(MovieRender, AnimationRequestSizesAndTexts)
{
    struct Case
    {
        const char* name;
        peru::P<CMovie> movie;
        std::int32_t height;
    };
    peru::P<CSlideshow> wide = slideshowOf(4, 0, false);
    peru::P<CSlideshow> classic = slideshowOf(4, 0, false);
    classic->setAspectRatio(kAspect4To3);
    peru::P<CMovieFile> hd = CMovieFile::create();
    // 1280x720 is 16:9, while the aspect ratio set below says 4:3. The expected height of 337
    // shows that a known size wins; the file without a size falls back on its aspect ratio.
    hd->setWidth(1280);
    hd->setHeight(720);
    hd->setAspectRatio(kAspect4To3);
    hd->setDuration(3);
    peru::P<CMovieFile> unknownSize = CMovieFile::create();
    unknownSize->setAspectRatio(kAspect4To3);
    peru::P<CMovieTheme> theme = CMovieTheme::create();
    // Heights for a width of 600: 600 * 9 / 16 = 337.5, cut to 337, and 600 * 3 / 4 = 450. The
    // theme, with no aspect ratio set, comes out as 16:9.
    const Case cases[] = {{"16:9 slideshow", wide, 337},
                          {"4:3 slideshow", classic, 450},
                          {"1280x720 file", hd, 337},
                          {"file without size", unknownSize, 450},
                          {"theme", theme, 337}};
    for (const Case& c : cases) {
        kestrel::CAnimationRequest request;
        // Fills the record with junk first, so a field that is not written shows up instead of
        // passing as zero. The two reserved fields are checked for this reason.
        std::memset(&request, 0xAB, sizeof request);
        c.movie->fillAnimationRequest(request, 0, 123, 600);
        EXPECT_EQ(request.width, 600) << c.name;
        EXPECT_EQ(request.height, c.height) << c.name;
        EXPECT_EQ(request.frameRateNum, 25);
        EXPECT_EQ(request.frameRateDen, 1);
        EXPECT_STREQ(request.cachePath, "C:\\");
        EXPECT_STREQ(request.filterBaseUri, "file:///c:/");
        EXPECT_STREQ(request.animationBaseUri, "file:///c:/");
        EXPECT_STREQ(request.themeBaseUri, "file:///c:/");
        EXPECT_EQ(request.reserved9, 0);
        EXPECT_EQ(request.reserved10, 0);
        // Compares addresses, not characters. The request borrows the movie's text, so it is good
        // only while the movie keeps that text.
        EXPECT_EQ(request.infileText, c.movie->getRequestText().c_str()) << "points into the movie";
        EXPECT_NE(std::strstr(request.infileText, "<infile"), nullptr) << c.name;
        // The text describes the pictures only; the audio list is left out for all five movies.
        EXPECT_EQ(std::strstr(request.infileText, "audiotracklist"), nullptr) << c.name;
    }
}

TEST(MovieRender, AbsurdFileSizesStillGiveAHeightTheRecordHolds)
{
    peru::P<CMovieFile> tall = CMovieFile::create();
    tall->setWidth(1);
    tall->setHeight(2000000000);
    kestrel::CAnimationRequest request;
    tall->fillAnimationRequest(request, 0, 0, 600);
    // 600 * 2000000000 / 1 is far beyond 32 bits, so the height stops at the largest value the
    // field can hold.
    EXPECT_EQ(request.height, 2147483647);
}

TEST(MovieRender, ThemeDescribesEachNestedMovieOnce)
{
    peru::P<CSlideshow> slideshow = slideshowOf(5, 5, false);
    peru::P<CMovieFile> file = CMovieFile::create();
    file->setFileName(wxFileName("/clips/a.mp4"));
    peru::P<CMovieTheme> theme = CMovieTheme::create();
    theme->setSource("waves/theme.xml");
    theme->setDuration(20);
    theme->addMovie(slideshow);
    theme->addMovie(file);
    // The slideshow goes in a second time: three entries, but only two different movies.
    theme->addMovie(slideshow);

    peru::P<CInfile> description = theme->createInfile(0, 12);
    EXPECT_EQ(description->getVideoTracklist()->getListId(), peru::String("movie0"));
    // The length asked for, 12, takes the place of the theme's own 20.
    EXPECT_EQ(description->getVideoTracklist()->getDuration(), 12);
    EXPECT_EQ(spans(*description->getAudioTracklist()), (Spans{{0, 12}}));
    EXPECT_TRUE(isSilentTrack(description->getAudioTracklist()->getTrack(0)));
    auto* item =
        peru::interfaceCast<kestrel::infilexml::CTheme>(description->getVideoTracklist()->getTrack(0)->getItem().get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getSrc(), peru::String("waves/theme.xml"));
    EXPECT_EQ(item->getDuration(), 12);
    ASSERT_EQ(item->getMovieCount(), 3);
    // The slideshow's entries point to its description by id, so both share one dependent. The
    // file is named by its URI and needs no dependent, which leaves a count of 1.
    const peru::String id = peru::fromWxString(slideshow->getInfileId());
    EXPECT_EQ(item->getMovieAt(0)->getInfileId(), id);
    EXPECT_EQ(item->getMovieAt(1)->getSrc(), peru::String("file:///clips/a.mp4"));
    EXPECT_EQ(item->getMovieAt(2)->getInfileId(), id);

    ASSERT_EQ(description->getDependentCount(), 1);
    EXPECT_EQ(description->getDependentAt(0)->getId(), id);
    // The dependent leads back to the slideshow object itself; the cast brings both pointers to
    // the same type for the comparison.
    EXPECT_EQ(description->getDependentAt(0)->getSource().get(), static_cast<peru::IBase*>(slideshow.get()));
    EXPECT_EQ(theme->getInfile(0)->getVideoTracklist()->getDuration(), 20) << "its own description lasts its duration";
}

TEST(MovieRender, ThemeThatListsItselfIsDescribedOnce)
{
    peru::P<CMovieTheme> theme = CMovieTheme::create();
    // The theme becomes a movie of its own list, so a description that followed every entry down
    // would never end.
    theme->addMovie(theme);
    peru::P<CInfile> description = theme->createInfile(0, 5);
    ASSERT_EQ(description->getDependentCount(), 1);
    // The nested description stops at one level: it lists no dependents of its own.
    EXPECT_EQ(description->getDependentAt(0)->getDependentCount(), 0);
    theme->clearMovies(); // breaks the reference cycle
}

TEST(MovieRender, ThemeMinimumLengthComesFromItsFile)
{
    const wxString folder = wxFileName::CreateTempFileName("theme");
    // CreateTempFileName() leaves a file behind. It is removed so that its unique name can serve
    // for a folder.
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    const auto writeTheme = [&](const wxString& name, const char* text) {
        // The file is closed when out goes out of scope, so the text is on disk before a theme
        // reads it.
        wxFFile out(folder + "/" + name, "w");
        out.Write(wxString(text));
    };
    writeTheme("long.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><theme length=\"12.5\"/>");
    writeTheme("zero.xml", "<theme length=\"0\"/>");
    writeTheme("broken.xml", "<theme length=");

    peru::P<CMovieTheme> theme = CMovieTheme::create();
    theme->setMinDuration(4);
    // Only a length above zero in the file counts. Zero, broken XML, a missing file and an empty
    // source all fall back on the 4 set above.
    const struct
    {
        wxString source;
        double expected;
    } cases[] = {{folder + "/long.xml", 12.5},
                 {folder + "/zero.xml", 4},
                 {folder + "/broken.xml", 4},
                 {folder + "/missing.xml", 4},
                 {"", 4}};
    for (const auto& c : cases) {
        // The same theme takes the sources in turn, so the 12.5 from the first file must not
        // linger when the second one is read.
        theme->setSource(c.source);
        EXPECT_EQ(theme->getMinDuration(), c.expected) << c.source;
    }
    // A relative source is found in the current folder while the path manager names none.
    const wxString before = wxFileName::GetCwd();
    ASSERT_TRUE(wxFileName::SetCwd(folder));
    theme->setSource("long.xml");
    EXPECT_EQ(theme->getMinDuration(), 12.5);
    // The current folder belongs to the whole process: it is put back for the other tests, and
    // before the removal, since Windows does not delete a folder that is in use as the current
    // one.
    wxFileName::SetCwd(before);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);

    peru::P<CSlideshow> slideshow = CSlideshow::create();
    // A slideshow has no theme file to ask, so it returns the value it was given.
    slideshow->setMinDuration(9);
    EXPECT_EQ(slideshow->getMinDuration(), 9);
}

TEST(PathManager, OneInstanceWithEmptyFoldersForEveryThread)
{
    // Each thread writes its own slot, and the slots are read only after both joins, so no lock is
    // needed.
    CPathManager* seen[2] = {};
    std::thread first([&] { seen[0] = &CPathManager::getInstance(); });
    std::thread second([&] { seen[1] = &CPathManager::getInstance(); });
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &CPathManager::getInstance());
    // The folders stay empty until something names them. The instance is shared by the whole
    // process, so a test that set one and left it would break these checks.
    EXPECT_EQ(seen[0]->getFirstFolder().GetFullPath(), "");
    EXPECT_EQ(seen[0]->getSecondFolder().GetFullPath(), "");
    EXPECT_EQ(seen[0]->getThirdFolder().GetFullPath(), "");
}
