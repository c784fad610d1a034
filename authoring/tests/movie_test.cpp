/*
 * Exercises the movie kinds of the authoring data: defaults, ids, text conversions, XML reading
 * and writing, copying and cloning. The plain tests mostly work on single movies or on hand-built
 * XML nodes with a base64 store, while the parameterised ones send movies through StoreRoundTrip,
 * once for each store kind. A movie writes itself into a "movie" element; reading goes either into
 * an existing object, which shows what is kept, or through readMovie, whose result is checked with
 * dynamic_cast. The id generator is set by a free function and not per movie, so the test that
 * injects one resets it before ending.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "authoring/data/movie.h"
#include "authoring/tests/store_fixture.h"
#include "framework/core/error/error.h"
#include "render/description/track_items.h"

using namespace authed::data;
using authoring_test::StoreKind;
using authoring_test::StoreRoundTrip;

namespace {

wxXmlNode* element(const wxString& name)
{
    // The caller owns the node. The tests hold it in a unique_ptr, and deleting a wxXmlNode also
    // deletes its children and attributes, so nodes added below it need no cleanup of their own.
    return new wxXmlNode(wxXML_ELEMENT_NODE, name);
}

// The text of a peru::CException thrown by the call, or empty when none is.
template <class F> wxString thrownText(F call)
{
    // Other exception types pass through and fail the test. A CException with an empty text would
    // look the same as no exception, so callers compare with a non-empty message.
    try {
        call();
    } catch (const peru::CException& error) {
        return peru::toWxString(error.getText());
    }
    return wxString();
}

// A description with one video track of the length.
peru::P<kestrel::infilexml::CInfile> oneClip(double length, const char* src)
{
    peru::P<kestrel::infilexml::CInfile> infile = kestrel::infilexml::CInfile::create();
    // The length is given to the track, to its item and to the list, because each of them is set
    // separately here.
    auto track = kestrel::infilexml::CTrack::create(0, 0.0, length);
    track->setItem(kestrel::infilexml::CVideo::create(0, length, peru::String(src)));
    infile->getVideoTracklist()->addTrack(track);
    infile->getVideoTracklist()->setDuration(length);
    return infile;
}

} // namespace

TEST(Movie, FreshMovieWritesItsDefaultsAndNothingElse)
{
    std::unique_ptr<wxXmlNode> node(element("movie"));
    peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    CSlideshow::create()->write(node.get(), store.get());

    const struct
    {
        // A missing attribute comes back as "<absent>" and so fails the comparison, instead of
        // being mistaken for an empty value.
        const char* name;
        const char* value;
    } expected[] = {{"type", "slideshow"},    {"duration", "-1"}, {"menu-entry", "true"}, {"min-duration", "-1"},
                    {"audio-duration", "-1"}, {"width", "0"},     {"height", "0"},        {"aspect-ratio", "16:9"}};
    for (const auto& e : expected)
        EXPECT_EQ(node->GetAttribute(e.name, "<absent>"), e.value) << e.name;
    // The id is drawn when the movie is created, so only its range can be checked: 0 to 99998,
    // both included.
    long id = -1;
    ASSERT_TRUE(node->GetAttribute("id").ToLong(&id));
    EXPECT_GE(id, 0);
    EXPECT_LE(id, 99998);
    EXPECT_FALSE(node->HasAttribute("title"));

    // The finished-files child is written even for a fresh movie. Since it is the first child and
    // has no successor, it is also the only one.
    ASSERT_NE(node->GetChildren(), nullptr);
    EXPECT_EQ(node->GetChildren()->GetName(), "finished-files");
    EXPECT_EQ(node->GetChildren()->GetNext(), nullptr) << "no thumbnails, chapters or attachments";
}

TEST(Movie, IdsComeFromTheInjectedGeneratorScaledBelow99999)
{
    // Two generators with the same seed give the same sequence, so the reference predicts each id.
    // This holds only while creating a movie takes exactly one draw and no other movie is created
    // in between.
    auto generator = peru::adoptPtr(new peru::CMersenneTwisterRandomNumberGenerator(1234));
    peru::CMersenneTwisterRandomNumberGenerator reference(1234);
    setMovieIdGenerator(generator);
    for (int i = 0; i < 3; ++i) {
        // Dividing by 2^32 gives a value from 0 up to but not including 1. A draw of 2147483648,
        // for example, gives 0.5, then 49999.5 after scaling, and the id 49999.
        const double unit = double(reference.nextInt()) / 4294967296.0;
        EXPECT_EQ(CMovieFile::create()->getId(), std::int32_t(std::trunc(unit * 99999.0)));
    }
    // The largest draw stays below 99999.
    EXPECT_EQ(std::int32_t(std::trunc(double(0xFFFFFFFFu) / 4294967296.0 * 99999.0)), 99998);
    // Null takes the injected generator out again, and creating movies still works afterwards.
    // Left in place, it would feed later tests in the same process from this seeded sequence.
    setMovieIdGenerator(nullptr);
    const std::int32_t id = CSlideshow::create()->getId();
    EXPECT_GE(id, 0);
    EXPECT_LE(id, 99998);
}

TEST(Movie, TypeTextsReadIgnoringCaseAndOnlyTheFourKinds)
{
    EXPECT_EQ(movieTypeFromText("Slideshow"), kMovieSlideshow);
    EXPECT_EQ(movieTypeFromText("MOVIE-FILE"), kMovieFile);
    EXPECT_EQ(movieTypeFromText("edited-movie"), kMovieEdited);
    EXPECT_EQ(movieTypeFromText("theme"), kMovieTheme);
    // "custom" is refused here although kMovieCustom is written as "custom" below: the type has a
    // text but cannot be read back from it.
    for (const char* text : {"custom", "movie", ""})
        EXPECT_EQ(thrownText([&] { movieTypeFromText(text); }), "Unknown Movie type") << text;
    EXPECT_EQ(movieTypeToText(kMovieCustom), "custom");
    EXPECT_EQ(thrownText([] { movieTypeToText(4); }), "Unknown Movie type");
    EXPECT_EQ(thrownText([] { movieTypeToText(6); }), "Unknown Movie type");
    // Creating by number answers an unsupported type with null, while the text conversions throw,
    // so callers have to test the pointer.
    EXPECT_EQ(createMovieOfType(5), nullptr);
    EXPECT_EQ(createMovieOfType(kMovieSlideshow)->getType(), kMovieSlideshow);
    EXPECT_EQ(CMovieFile::create()->getTypeDisplayName(), "Movie File");
    // A theme has no display name, yet it starts with a default title.
    EXPECT_EQ(CMovieTheme::create()->getTypeDisplayName(), "");
    EXPECT_EQ(CMovieTheme::create()->getTitle(), "Animated Theme");
}

TEST(Movie, AspectRatioTextsAndFactors)
{
    EXPECT_EQ(aspectRatioToText(0), "16:9");
    EXPECT_EQ(aspectRatioToText(1), "4:3");
    EXPECT_EQ(thrownText([] { aspectRatioToText(2); }), "Unkown Screen Type");
    // Reading is lenient where writing is strict: a text other than "4:3" falls back to 0, which
    // is 16:9, while an unknown number raises when turned into text.
    EXPECT_EQ(aspectRatioFromText("4:3"), 1);
    EXPECT_EQ(aspectRatioFromText("2.35:1"), 0);
    EXPECT_EQ(aspectRatioFromText("4:3 "), 0) << "exact comparison";
    // The factor is height divided by width: 9/16 is 0.5625 and 3/4 is 0.75. An unknown ratio
    // gives 1.0 and does not throw.
    EXPECT_DOUBLE_EQ(aspectHeightRatio(0), 0.5625);
    EXPECT_DOUBLE_EQ(aspectHeightRatio(1), 0.75);
    EXPECT_DOUBLE_EQ(aspectHeightRatio(7), 1.0);
}

TEST(Movie, ReadingKeepsAbsentFieldsAndEmptiesChapters)
{
    peru::P<CMovie> movie = CSlideshow::create();
    // 4:3 differs from the 16:9 of a fresh movie, so a read that reset the field would be noticed.
    movie->setAspectRatio(kAspect4To3);
    movie->setTitle("Kept");
    movie->setDuration(12);
    movie->addChapter(CChapter::create());
    peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();

    std::unique_ptr<wxXmlNode> bare(element("movie"));
    bare->AddAttribute("type", "slideshow");
    // Reading lays the node over the existing object: absent attributes leave their fields alone,
    // but the chapter list is replaced as a whole, even by nothing.
    movie->read(bare.get(), store.get());
    EXPECT_EQ(movie->getAspectRatio(), kAspect4To3) << "absent aspect ratio keeps the value";
    EXPECT_EQ(movie->getTitle(), "Kept");
    EXPECT_EQ(movie->getDuration(), 12);
    EXPECT_EQ(movie->getChapterCount(), 0) << "no chapters child empties the list";

    std::unique_ptr<wxXmlNode> wide(element("movie"));
    // The movie still holds 4:3 from above, so getting 16:9 afterwards shows that an unknown ratio
    // is applied as the fallback and not skipped.
    wide->AddAttribute("aspect-ratio", "2.35:1");
    wide->AddAttribute("menu-entry", "TRUE");
    movie->setMenuEntry(false);
    movie->read(wide.get(), store.get());
    EXPECT_EQ(movie->getAspectRatio(), kAspect16To9);
    EXPECT_TRUE(movie->isMenuEntry());

    std::unique_ptr<wxXmlNode> empty(element("movie"));
    empty->AddAttribute("aspect-ratio", "");
    // The previous read left 16:9 behind, so 4:3 has to be set again. An empty text is treated
    // like an absent attribute, unlike the unknown text before it, which falls back to 16:9.
    movie->setAspectRatio(kAspect4To3);
    movie->read(empty.get(), store.get());
    EXPECT_EQ(movie->getAspectRatio(), kAspect4To3) << "an empty aspect ratio keeps the value";
}

TEST(Movie, ChaptersChildIsFoundIgnoringCaseButChaptersOnlyByExactName)
{
    std::unique_ptr<wxXmlNode> node(element("movie"));
    wxXmlNode* chapters = graphics::NewXmlChild(node.get(), "Chapters");
    // The decimal comma is accepted: "1,5" reads as 1.5.
    graphics::NewXmlChild(chapters, "chapter")->AddAttribute("timestamp", "1,5");
    // The capital letter makes this child be skipped, so three children give two chapters and the
    // one named "Two" ends up at index 1.
    graphics::NewXmlChild(chapters, "Chapter")->AddAttribute("timestamp", "9");
    // A chapter without a timestamp is still read and counted.
    graphics::NewXmlChild(chapters, "chapter")->AddAttribute("name", "Two");
    peru::P<CMovie> movie = CEditedMovie::create();
    peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    movie->read(node.get(), store.get());
    ASSERT_EQ(movie->getChapterCount(), 2);
    EXPECT_DOUBLE_EQ(movie->getChapter(0)->getTimestamp(), 1.5);
    EXPECT_EQ(movie->getChapter(1)->getName(), "Two");
}

// The class adds nothing of its own; it only carries the store kind that each TEST_P below fetches
// with GetParam.
class MovieStores : public testing::TestWithParam<StoreKind>
{
};

TEST_P(MovieStores, EveryKindRoundTrips)
{
    peru::P<CSlideshow> slideshow = CSlideshow::create();
    // The texts hold two-byte and three-byte UTF-8 characters, so a store that mangled the
    // encoding would change them.
    slideshow->setTitle(wxString::FromUTF8("Sommerfest \xC3\xA9t\xC3\xA9 \xE2\x82\xAC"));
    slideshow->setEditorText(wxString::FromUTF8("<editor \xC3\xBC/>"));
    slideshow->setInfileText(wxString::FromUTF8("<kestrel-xml>\xE2\x82\xAC</kestrel-xml>"));
    // Most values set here differ from the defaults, so a field lost on the way shows up.
    // Fractions such as 42.5 and 12.25 are exact in binary, which allows plain equality after
    // reading.
    slideshow->setDuration(42.5);
    slideshow->setAudioDuration(40);
    slideshow->setMinDuration(3);
    slideshow->setWidth(720);
    slideshow->setHeight(576);
    slideshow->setAspectRatio(kAspect4To3);
    slideshow->setMenuEntry(false);
    peru::P<CChapter> chapter = CChapter::create();
    chapter->setTimestamp(12.25);
    chapter->setName("Intro");
    slideshow->addChapter(chapter);

    peru::P<CEditedMovie> edited = CEditedMovie::create();
    peru::P<CMovieFile> file = CMovieFile::create();
    file->setFileName(wxFileName("/media/clips", wxString::FromUTF8("f\xC3\xA4hre.mp4")));
    peru::P<CMovieTheme> theme = CMovieTheme::create();
    theme->setSource("themes/waves.xml");
    theme->addMovie(edited);
    theme->addMovie(file);
    // The same object now stands at positions 0 and 2 of the theme. It should be written in full
    // only once and come back as one shared object, not as two equal copies.
    theme->addMovie(edited);

    StoreRoundTrip trip(GetParam());
    // The order of these writes matters, because the reading part walks the children of the root
    // in the same order.
    trip.write([&](wxXmlNode* root, graphics::IResourceOutputStore* store) {
        slideshow->write(graphics::NewXmlChild(root, "movie"), store);
        file->write(graphics::NewXmlChild(root, "movie"), store);
        theme->write(graphics::NewXmlChild(root, "movie"), store);
    });
    // Three top-level movies, the file again inside the theme, and the edited movie the theme lists twice once.
    EXPECT_EQ(wxString(trip.text()).Replace("finished-files", "", true), 5) << trip.text();

    // An ASSERT that fails inside this lambda leaves only the lambda, which is enough here because
    // nothing follows it in the test.
    trip.read([&](wxXmlNode* root, graphics::IResourceInputStore* store) {
        wxXmlNode* node = root->GetChildren();
        // readSlideshow has to stay in scope, since back is a plain pointer into the object it
        // holds.
        peru::P<CMovie> readSlideshow = authoring_test::readMovie(node, store);
        auto* back = dynamic_cast<CSlideshow*>(readSlideshow.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getTitle(), slideshow->getTitle());
        EXPECT_EQ(back->getEditorText(), slideshow->getEditorText());
        EXPECT_EQ(back->getInfileText(), slideshow->getInfileText());
        EXPECT_EQ(back->getDuration(), 42.5);
        EXPECT_EQ(back->getAudioDuration(), 40);
        EXPECT_EQ(back->getStoredMinDuration(), 3);
        EXPECT_EQ(back->getWidth(), 720);
        EXPECT_EQ(back->getHeight(), 576);
        EXPECT_EQ(back->getId(), slideshow->getId());
        EXPECT_EQ(back->getAspectRatio(), kAspect4To3);
        EXPECT_FALSE(back->isMenuEntry());
        ASSERT_EQ(back->getChapterCount(), 1);
        EXPECT_EQ(back->getChapter(0)->getTimestamp(), 12.25);
        EXPECT_EQ(back->getChapter(0)->getName(), "Intro");

        node = node->GetNext();
        peru::P<CMovie> readFile = authoring_test::readMovie(node, store);
        auto* fileBack = dynamic_cast<CMovieFile*>(readFile.get());
        ASSERT_NE(fileBack, nullptr);
        EXPECT_EQ(fileBack->getFileName().GetFullPath(), file->getFileName().GetFullPath());

        node = node->GetNext();
        peru::P<CMovie> readTheme = authoring_test::readMovie(node, store);
        auto* themeBack = dynamic_cast<CMovieTheme*>(readTheme.get());
        ASSERT_NE(themeBack, nullptr);
        EXPECT_EQ(themeBack->getSource(), "themes/waves.xml");
        ASSERT_EQ(themeBack->getMovieCount(), 3);
        // The pointers are compared, not the contents, because two separate copies with equal
        // fields would be wrong here.
        EXPECT_EQ(themeBack->getMovie(0).get(), themeBack->getMovie(2).get()) << "read back as one object";
        EXPECT_NE(dynamic_cast<CEditedMovie*>(themeBack->getMovie(0).get()), nullptr);
        EXPECT_NE(dynamic_cast<CMovieFile*>(themeBack->getMovie(1).get()), nullptr);
        EXPECT_EQ(themeBack->getMovie(0)->getId(), edited->getId());
    });
}

TEST_P(MovieStores, EmptyTextsWriteNoAttachmentAndAbsentOnesKeepTheText)
{
    peru::P<CSlideshow> slideshow = CSlideshow::create();
    StoreRoundTrip trip(GetParam());
    trip.write([&](wxXmlNode* root, graphics::IResourceOutputStore* store) {
        slideshow->write(graphics::NewXmlChild(root, "movie"), store);
    });
    // An empty text leaves no trace in the stored XML, so neither attachment name may occur in it.
    EXPECT_EQ(trip.text().Find("editor.xml"), wxNOT_FOUND) << trip.text();
    EXPECT_EQ(trip.text().Find("kestrel.xml"), wxNOT_FOUND);
    trip.read([&](wxXmlNode* root, graphics::IResourceInputStore* store) {
        peru::P<CSlideshow> target = CSlideshow::create();
        // The text is set before reading so that it can be seen to survive. Someone reusing a
        // movie object for reading therefore keeps its old text when the attachment is absent.
        target->setEditorText("kept");
        target->read(root->GetChildren(), store);
        EXPECT_EQ(target->getEditorText(), "kept");
    });
}

// The last argument turns the store kind into the suffix of the test name. Googletest wants these
// names unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Stores, MovieStores, testing::Values(StoreKind::Base64, StoreKind::Zip),
                         [](const auto& info) { return std::string(authoring_test::storeName(info.param)); });

TEST(Movie, CopyFromSharesChaptersAndCloneCopiesThem)
{
    peru::P<CSlideshow> source = CSlideshow::create();
    source->setTitle("Source");
    source->setInfileText("text");
    source->setDuration(7);
    source->addChapter(CChapter::create());
    peru::P<CSlideshow> target = CSlideshow::create();
    // The id is copied as well, so both movies carry the same one afterwards. The chapters are
    // shared pointers, so editing a chapter through one movie changes the other.
    target->copyFrom(*source);
    EXPECT_EQ(target->getId(), source->getId());
    EXPECT_EQ(target->getTitle(), "Source");
    EXPECT_EQ(target->getInfileText(), "text");
    ASSERT_EQ(target->getChapterCount(), 1);
    EXPECT_EQ(target->getChapter(0).get(), source->getChapter(0).get());

    // A clone keeps the kind and the id but gets chapter objects of its own, so its chapters can
    // be edited without touching the source.
    peru::P<CMovie> clone = source->clone();
    EXPECT_NE(dynamic_cast<CSlideshow*>(clone.get()), nullptr);
    EXPECT_EQ(clone->getId(), source->getId());
    EXPECT_EQ(clone->getDuration(), 7);
    ASSERT_EQ(clone->getChapterCount(), 1);
    EXPECT_NE(clone->getChapter(0).get(), source->getChapter(0).get());

    // Texts, files and theme movies only come from a movie of the same kind.
    peru::P<CMovieFile> file = CMovieFile::create();
    file->setFileName(wxFileName("/a/b.mp4"));
    peru::P<CMovieFile> otherFile = CMovieFile::create();
    otherFile->copyFrom(*source);
    otherFile->setFileName(wxFileName("/x/y.mp4"));
    // Copying from another kind is allowed and simply leaves the file name alone. The temporary
    // slideshow lives until the end of this statement, long enough for the copy.
    otherFile->copyFrom(*CSlideshow::create());
    EXPECT_EQ(otherFile->getFileName().GetFullPath(), "/x/y.mp4");
    peru::P<CMovieTheme> theme = CMovieTheme::create();
    theme->addMovie(file);
    theme->setSource("t.xml");
    // Unlike chapters, the movies listed in a theme are not duplicated by clone: the copy points
    // to the same file object.
    peru::P<CMovie> themeClone = theme->clone();
    auto* themeCopy = dynamic_cast<CMovieTheme*>(themeClone.get());
    ASSERT_NE(themeCopy, nullptr);
    EXPECT_EQ(themeCopy->getSource(), "t.xml");
    ASSERT_EQ(themeCopy->getMovieCount(), 1);
    EXPECT_EQ(themeCopy->getMovie(0).get(), file.get());
}

TEST(Movie, SetInfileXmlWrapsTheDescriptionIntoBothTexts)
{
    peru::P<CEditedMovie> movie = CEditedMovie::create();
    // One call fills both the infile text and the editor text with the same wrapped description,
    // replacing what either held.
    movie->setInfileXml(*oneClip(4, "file:///v.mp4"));
    const wxString text = movie->getInfileText();
    EXPECT_TRUE(text.StartsWith("<kestrel-xml>\n<infile")) << text;
    EXPECT_TRUE(text.EndsWith("</infile>\n\n</kestrel-xml>\n")) << text;
    EXPECT_EQ(movie->getEditorText(), text);

    StoreRoundTrip trip(StoreKind::Base64);
    trip.write([&](wxXmlNode* root, graphics::IResourceOutputStore* store) {
        movie->write(graphics::NewXmlChild(root, "movie"), store);
    });
    trip.read([&](wxXmlNode* root, graphics::IResourceInputStore* store) {
        peru::P<CMovie> back = authoring_test::readMovie(root->GetChildren(), store);
        // The cast goes to CEditable, which is enough to reach both texts without naming the
        // concrete kind.
        auto* editable = dynamic_cast<CEditable*>(back.get());
        ASSERT_NE(editable, nullptr);
        EXPECT_EQ(editable->getInfileText(), text);
        EXPECT_EQ(editable->getEditorText(), text);
    });
}

TEST(Movie, DurationZeroIsKnown)
{
    peru::P<CMovie> movie = CMovieFile::create();
    EXPECT_TRUE(movie->isDurationUnknown());
    movie->setDuration(0);
    EXPECT_FALSE(movie->isDurationUnknown());
    // Every negative duration tried here counts as unknown, not just the default -1, while 0 is a
    // real length.
    movie->setDuration(-0.001);
    EXPECT_TRUE(movie->isDurationUnknown());
}

TEST(Movie, UnreadableTypeInAThemeFails)
{
    std::unique_ptr<wxXmlNode> node(element("movie"));
    wxXmlNode* movies = graphics::NewXmlChild(node.get(), "movies");
    // The nested type goes through the same text check as movieTypeFromText, so "custom" is
    // refused. The exception leaves the theme's read, which means the entry is not silently
    // skipped.
    graphics::NewXmlChild(movies, "movie")->AddAttribute("type", "custom");
    peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    peru::P<CMovieTheme> theme = CMovieTheme::create();
    EXPECT_EQ(thrownText([&] { theme->read(node.get(), store.get()); }), "Unknown Movie type");
}
