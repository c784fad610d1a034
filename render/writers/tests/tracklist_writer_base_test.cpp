// The writers' common part, seen through the movie writer, which adds nothing to it for these items.
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "framework/core/error/app_error.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_shape.h"
#include "render/writers/movie_writer.h"
#include "render/writers/tests/tracklist_writer_test_support.h"
#include "render/discmenu/content.h"
#include "render/model/credits_wizard_result.h"

namespace {

using namespace writer_test;
using kestrel::render::Description;
using kestrel::render::Track;
using peru::P;

// Exercises the writers' common part end to end: items go in through the write calls, the finished
// description comes out as text, and the checks run on what the engine's parser makes of that
// text. The fixture installs the test host first and then creates a fresh writer, and the tests
// call read() once their items are written. Reading back also compares the description reader's
// own print with the text, so a test can fail there before its own checks run. The parameterized
// credits tests reuse the same fixture. Host settings live in one static object shared by the
// whole program, so a test that changes them has to put them back.
class TracklistWriterBase : public testing::Test
{
protected:
    void SetUp() override
    {
        // The host goes in before the writer is created, so that its folders and its descriptor
        // catalogue are in place for whatever the writer looks up.
        prepareHost();
        writer = med::CTracklistKestrelXmlWriter::create();
    }
    // A picture that sets the show's length.
    void lasting(double seconds)
    {
        // The picture starts at 0.0 and lasts the given seconds, so lasting(75.0) gives both lists
        // a duration of 75.0. It also brings a silent audio track, which shows up when no usable
        // music follows.
        writer->writePicture(wxFileName("/pictures/a.jpg"), seconds, 0.0, seconds, 0.0, *wxWHITE, false, false, false,
                             nullptr);
    }
    // Returns null when the text does not parse, and either list of the result may be null too.
    // That is why the tests assert the pointers before they look inside.
    std::shared_ptr<Description> read() { return readBack(writer->getInfileText()); }

    P<med::CTracklistKestrelXmlWriter> writer;
};

// A writer that was given nothing still yields both lists. The video list is empty, while the
// audio list holds one silent track of index 0, start 0.0 and length 0.0.
TEST_F(TracklistWriterBase, AnEmptyWriterGivesOneSilentTrackOfNoLength)
{
    const auto description = read();
    ASSERT_TRUE(description && description->video && description->audio);
    EXPECT_EQ(description->video->id, "movietrack0");
    EXPECT_EQ(description->audio->id, "audiotrack0");
    EXPECT_TRUE(description->video->tracks.empty());
    // Asserted and not merely expected, because the next lines take element 0 of the list.
    ASSERT_EQ(description->audio->tracks.size(), 1u);
    EXPECT_EQ(summarize(*description->audio)[0], (TrackSummary{0, 0.0, 0.0}));
    EXPECT_TRUE(description->audio->tracks[0].item->silent());
}

TEST_F(TracklistWriterBase, MusicRepeatsFromTheFirstEntryAndIsCutToTheShow)
{
    lasting(75.0);
    writer->writeMusic(wxFileName("/music/one.mp3"), 30.0);
    writer->writeMusic(wxFileName("/music/two.mp3"), 20.0);
    const auto description = read();
    ASSERT_TRUE(description && description->audio);
    // The first file fills 0 to 30 and the second 30 to 50. The first then starts over at 50 and
    // gets 75 - 50 = 25 of its 30 seconds. The index goes up with every piece, also for a repeated
    // file, and the picture's silent track is gone.
    EXPECT_EQ(summarize(*description->audio),
              (std::vector<TrackSummary>{{0, 0.0, 30.0}, {1, 30.0, 20.0}, {2, 50.0, 25.0}}));
    const std::vector<std::string> files = {"one.mp3", "two.mp3", "one.mp3"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& item = *description->audio->tracks[i].item;
        EXPECT_EQ(item.src, "file:///music/" + files[i]);
        // The repeated piece plays from its own beginning and is cut at its end. The cut piece
        // keeps the same one second fades as the whole ones.
        EXPECT_EQ(item.startTime, 0.0);
        EXPECT_EQ(item.fadeIn, 1.0);
        EXPECT_EQ(item.fadeOut, 1.0);
    }
    // The show's length comes from the picture: 50 seconds of music neither shorten it nor does
    // the repeat extend it.
    EXPECT_EQ(description->video->duration, 75.0);
    EXPECT_EQ(description->audio->duration, 75.0);
}

// The limit itself is excluded: a length of exactly 1.0 is dropped and 1.01 is kept. A dropped
// entry takes no part in the repetition either, so every track comes from the long file.
TEST_F(TracklistWriterBase, MusicOfOneSecondOrLessIsLeftOut)
{
    lasting(3.0);
    writer->writeMusic(wxFileName("/music/short.mp3"), 1.0);
    writer->writeMusic(wxFileName("/music/long.mp3"), 1.01);
    const auto description = read();
    ASSERT_TRUE(description && description->audio);
    ASSERT_EQ(description->audio->tracks.size(), 3u);
    for (const Track& track : description->audio->tracks)
        EXPECT_EQ(track.item->src, "file:///music/long.mp3");
    // Two full pieces take 2.02 seconds and leave 0.98 for the third. It is written although it is
    // shorter than a second, since the limit applies to the entry's own length and not to the cut
    // piece. The sum of fractions is not exact in binary, hence the tolerance.
    EXPECT_NEAR(description->audio->tracks[2].duration, 3.0 - 2.02, 1e-9);
}

TEST_F(TracklistWriterBase, OnlyMusicOfOneSecondFallsBackToSilence)
{
    lasting(3.0);
    writer->writeMusic(wxFileName("/music/short.mp3"), 1.0);
    const auto description = read();
    ASSERT_TRUE(description && description->audio);
    // The picture's own silence and the fallback over the whole show.
    ASSERT_EQ(description->audio->tracks.size(), 2u);
    for (const Track& track : description->audio->tracks)
        EXPECT_TRUE(track.item->silent());
    // The second track is the fallback: it starts at 0.0 and covers the full 3.0 seconds, with
    // index 0.
    EXPECT_EQ(summarize(*description->audio)[1], (TrackSummary{0, 0.0, 3.0}));
}

// Three calls leave one track. A length of 0.00005 counts as none and a null transition is passed
// over, so what remains must be the third call, at 2.0 for 0.5 seconds.
TEST_F(TracklistWriterBase, TransitionsOfNoLengthAreSkippedOthersCarryTheirDefaults)
{
    writer->writeTransition(crossfade(), 1.0, 0.00005, false, false, 0);
    writer->writeTransition(nullptr, 1.0, 0.5, false, false, 0);
    writer->writeTransition(crossfade(), 2.0, 0.5, true, true, 0);
    const auto description = read();
    ASSERT_TRUE(description && description->video);
    ASSERT_EQ(description->video->tracks.size(), 1u);
    const Track& track = description->video->tracks[0];
    EXPECT_EQ(summarize(*description->video)[0], (TrackSummary{0, 2.0, 0.5}));
    EXPECT_EQ(track.item->kind, kestrel::render::EItemKind::Filter);
    EXPECT_EQ(track.item->src, "crossfade\\crossfade.kseq");
    EXPECT_EQ(track.item->duration, 0.5);
    // The expected parameters are produced from the transition's own defaults, so the count
    // follows the test catalogue's descriptor and is not written down a second time here.
    const P<kestrel::infilexml::CFilter> expected = kestrel::infilexml::CFilter::create();
    crossfade()->createDefaultParams()->addToInfileParams(*expected);
    // Guards the two lines below: without it an empty set on both sides would compare equal, and
    // taking the first name would read past the end.
    ASSERT_GT(expected->getParameterCount(), 0);
    ASSERT_EQ(paramNames(track).size(), std::size_t(expected->getParameterCount()));
    EXPECT_EQ(paramNames(track)[0], "fadein");
    // Transitions do not lengthen the show.
    EXPECT_EQ(writer->getCurrentTime(), 0.0);
}

// The decoded XML of a page text: unpadded Base64 of a document saved under "graphicdocument".
wxString decodePage(const std::string& text)
{
    // The length of the text need not be a multiple of four, as the padding signs are left off. A
    // failure here is recorded but does not stop the decoding.
    EXPECT_EQ(text.find('='), std::string::npos);
    const std::vector<unsigned char> bytes = graphics::Base64Decode(text);
    // The stream reads the vector's memory in place, so bytes has to outlive it.
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxXmlDocument document;
    // A fatal assertion cannot be used in a function that returns a value. The failure is returned
    // as a text that matches no element name and shows up in the caller's comparison.
    if (!document.Load(in) || !document.GetRoot())
        return "(no XML)";
    return document.GetRoot()->GetName();
}

// Each subtitle reserves three neighbouring indexes: its own filter, its fades, then the special
// filter. The middle one stays reserved when there is no fade, so the second subtitle begins at n
// + 3 either way. The last argument, 7 or 8 here, does not influence the indexes.
TEST_F(TracklistWriterBase, EverySubtitleTakesThreeIndexesAndFadesItsOwnOpacity)
{
    writer->writeSubtitle(5, graphics::CGraphicDocument::Create(), 1.0, 4.0, 0.0, 7);
    writer->writeSubtitle(5, graphics::CGraphicDocument::Create(), 6.0, 4.0, 0.5, 8);
    const auto description = read();
    ASSERT_TRUE(description && description->video);
    const int n = med::CKestrelWriterBase::kFirstOverlayTrack;
    // The first subtitle has a fade of 0.0 and leaves n + 1 unused. The second runs from 6.0 to
    // 10.0 with fades of 0.5, so its fade-in starts at 6.0 and its fade-out at 6.0 + 4.0 - 0.5 =
    // 9.5, both on n + 4. The special filter spans the subtitle's full time.
    EXPECT_EQ(summarize(*description->video), (std::vector<TrackSummary>{{n, 1.0, 4.0},
                                                                         {n + 2, 1.0, 4.0},
                                                                         {n + 3, 6.0, 4.0},
                                                                         {n + 4, 6.0, 0.5},
                                                                         {n + 4, 9.5, 0.5},
                                                                         {n + 5, 6.0, 4.0}}));
    const auto& tracks = description->video->tracks;
    // Positions in the list and not track indexes: 0 and 2 are the subtitle filters on n and n +
    // 3.
    for (std::size_t i : {0u, 2u}) {
        EXPECT_EQ(tracks[i].item->src, kSubtitleSrc);
        EXPECT_EQ(decodePage(paramText(tracks[i], "plugindata")), "graphicdocument");
    }
    for (std::size_t i : {1u, 5u})
        EXPECT_EQ(tracks[i].item->src, kSpecialSrc);
    EXPECT_EQ(paramText(tracks[3], "fadein"), "true");
    EXPECT_EQ(paramText(tracks[4], "fadein"), "false");
    for (std::size_t i : {3u, 4u}) {
        EXPECT_EQ(tracks[i].item->src, kFadeSrc);
        EXPECT_EQ(paramNames(tracks[i]), (std::vector<std::string>{"fadein", "alphafade"}));
        // The alpha fade acts on the subtitle's opacity. The fades of credits are written with
        // "false" here.
        EXPECT_EQ(paramText(tracks[i], "alphafade"), "true");
    }
    // Subtitles lie over the show and do not advance the time, though the second one ends at 10.0.
    EXPECT_EQ(writer->getCurrentTime(), 0.0);
}

// One row of the credits table: background, fade and position are what the credits are given,
// special and fades are what the description must then contain.
struct CreditsCase
{
    // Becomes the last part of the test's name, so it may hold letters and digits but no spaces,
    // and must differ from the other rows.
    const char* name;
    int background; // 1 single colour, 3 transparent
    // What is asked for; whether fades are really written is the separate expectation in fades.
    bool fade;
    // The rows use 0 for the beginning, 1 for the end and 2 for a time stamp.
    int position;
    bool special;
    bool fades;
};

class CreditsTracks : public TracklistWriterBase, public testing::WithParamInterface<CreditsCase>
{
};

// Credits of 5 seconds are written at 10.0. Unlike subtitles they move the current time, to 15.0,
// and their own track comes first in the list.
TEST_P(CreditsTracks, FadesAndSpecialFilterFollowBackgroundPositionAndFading)
{
    const CreditsCase& c = GetParam();
    const P<med::CCreditsWizardResult> credits = med::CCreditsWizardResult::create();
    if (c.background == 3)
        credits->setBackgroundTransparent();
    else
        credits->setBackgroundColour(wxColour(0x12, 0xAB, 0x0F));
    credits->setFadeInOut(c.fade);
    credits->setPosition(c.position);
    writer->writeCredits(credits, 10.0, 5.0);
    EXPECT_EQ(writer->getCurrentTime(), 15.0);
    const auto description = read();
    ASSERT_TRUE(description && description->video);
    const auto& list = *description->video;
    ASSERT_FALSE(list.tracks.empty());
    EXPECT_EQ(summarize(list)[0], (TrackSummary{9999999, 10.0, 5.0}));
    // In these rows the special filter goes with the transparent background and with nothing else.
    EXPECT_EQ(tracksWithSrc(list, kSpecialSrc).size(), c.special ? 1u : 0u);
    const auto fades = tracksWithSrc(list, kFadeSrc);
    if (c.fades) {
        ASSERT_EQ(fades.size(), 2u);
        // The fades sit one index above the credits' own 9999999. The fade-out stands first in the
        // list and starts at 10.0 + 5.0 - 1.0 = 14.0; the fade-in follows and starts with the
        // credits at 10.0.
        EXPECT_EQ((TrackSummary{fades[0]->index, fades[0]->start, fades[0]->duration}),
                  (TrackSummary{10000000, 14.0, 1.0}));
        EXPECT_EQ(paramText(*fades[0], "fadein"), "false");
        EXPECT_EQ((TrackSummary{fades[1]->index, fades[1]->start, fades[1]->duration}),
                  (TrackSummary{10000000, 10.0, 1.0}));
        EXPECT_EQ(paramText(*fades[1], "fadein"), "true");
        EXPECT_EQ(paramText(*fades[1], "alphafade"), "false");
    } else {
        EXPECT_TRUE(fades.empty());
    }
}

// Four of the five rows ask for fading, but two get it: the coloured background at the beginning
// and at the end. A transparent background or a time stamp position suppresses the fades even when
// they were asked for.
INSTANTIATE_TEST_SUITE_P(Credits, CreditsTracks,
                         testing::Values(CreditsCase{"TransparentNeverFades", 3, true, 0, true, false},
                                         CreditsCase{"AtATimeStamp", 1, true, 2, false, false},
                                         CreditsCase{"AtTheBeginning", 1, true, 0, false, true},
                                         CreditsCase{"AtTheEnd", 1, true, 1, false, true},
                                         CreditsCase{"WithoutFading", 1, false, 0, false, false}),
                         [](const testing::TestParamInfo<CreditsCase>& info) { return info.param.name; });

TEST_F(TracklistWriterBase, CreditsParametersAndPagesInOrder)
{
    const P<med::CCreditsWizardResult> credits = med::CCreditsWizardResult::create();
    credits->setBackgroundColour(wxColour(0x12, 0xAB, 0x0F));
    credits->setBackgroundImage(wxFileName("/pictures/back.png"));
    credits->setType(med::CCreditsWizardResult::ct_fading);
    credits->addPage(graphics::CGraphicDocument::Create());
    credits->addPage(graphics::CGraphicDocument::Create());
    writer->writeCredits(credits, 0.0, 6.0);
    const auto description = read();
    ASSERT_TRUE(description && description->video && !description->video->tracks.empty());
    const Track& track = description->video->tracks[0];
    // The order of the parameters is part of the check. Pages are numbered from 0 in the order
    // they were added.
    EXPECT_EQ(paramNames(track), (std::vector<std::string>{"skinpath", "backgroundtype", "type", "color", "imagepath",
                                                           "plugindata_0", "plugindata_1"}));
    // The image was set after the colour and decides the type, yet the colour is still written
    // next to it.
    EXPECT_EQ(paramText(track, "backgroundtype"), "bt_image");
    EXPECT_EQ(paramText(track, "type"), "ct_fading");
    // The last component, 0x0F, shows that each one is padded to two upper-case digits.
    EXPECT_EQ(paramText(track, "color"), "#12AB0F");
    EXPECT_EQ(paramText(track, "imagepath"), "file:///pictures/back.png");
    // Searching backwards from position 0 can match at the very start and nowhere else, so a
    // result of 0 means the text begins with the prefix.
    EXPECT_EQ(paramText(track, "skinpath").rfind("file://", 0), 0u);
    EXPECT_EQ(decodePage(paramText(track, "plugindata_1")), "graphicdocument");
}

// Every page is written as one screen 100 units wide: a page kept without that box (a scrolling page) gets it,
// so that its text is painted at the screen's scale and not stretched over the whole picture.
TEST_F(TracklistWriterBase, CreditsPagesAreWrittenWithTheScreensBox)
{
    const P<med::CCreditsWizardResult> credits = med::CCreditsWizardResult::create();
    credits->setType(med::CCreditsWizardResult::ct_scrolling);
    credits->setBackgroundTransparent();
    const P<graphics::CGraphicDocument> scrolling = graphics::CGraphicDocument::Create();
    // The shape lies at 10 to 40 across and 0 to 10 down, so a box taken from the page's contents
    // would differ from the expected screen box.
    scrolling->AddElement(peru::adoptPtr<graphics::CGraphicElement>(new graphics::CGraphicShape(
        graphics::CDoubleRect(10.0, 0.0, 30.0, 10.0), wxPen(*wxRED, 1), wxBrush(*wxRED))));
    const P<graphics::CGraphicDocument> boxed = graphics::CGraphicDocument::Create();
    boxed->SetContentBox(graphics::CDoubleRect(0.0, 0.0, 50.0, 50.0));
    credits->addPage(scrolling);
    credits->addPage(boxed);
    writer->writeCredits(credits, 0.0, 6.0);
    const auto description = read();
    ASSERT_TRUE(description && description->video && !description->video->tracks.empty());
    const Track& track = description->video->tracks[0];
    // Reads a written page back into a document and gives its box as text. The early returns spell
    // out std::string because all returns of the lambda must have the same type.
    const auto box = [&](const char* name) {
        const std::vector<unsigned char> bytes = graphics::Base64Decode(paramText(track, name));
        wxMemoryInputStream in(bytes.data(), bytes.size());
        wxXmlDocument xml;
        const P<graphics::CGraphicDocument> page = graphics::CGraphicDocument::Create();
        if (!xml.Load(in) || !xml.GetRoot())
            return std::string("(no XML)");
        page->LoadXml(xml.GetRoot(), graphics::CBase64Resources::Create().get());
        if (!page->HasContentBox())
            return std::string("(no box)");
        const graphics::CDoubleRect r = page->GetContentBox();
        return wxString::Format("%g,%g,%g,%.2f", r.x, r.y, r.width, r.height).utf8_string();
    };
    // The height follows from the width and the picture's shape: 100 * 9 / 16 = 56.25.
    EXPECT_EQ(box("plugindata_0"), "0,0,100,56.25") << "16:9";
    EXPECT_EQ(box("plugindata_1"), "0,0,50,50.00") << "a page's own box stays";
    EXPECT_FALSE(scrolling->HasContentBox()) << "the credits themselves are left as they are";
}

// The flag decides between removing and emptying: true takes the list out of the text altogether,
// false keeps the list and its duration but drops its tracks.
TEST_F(TracklistWriterBase, ResetsDropAListOrEmptyIt)
{
    lasting(4.0);
    writer->resetAudioTracklist(true);
    const wxString text = writer->getInfileText();
    EXPECT_EQ(text.Find("audiotracklist"), wxNOT_FOUND);
    const auto description = readBack(text);
    ASSERT_TRUE(description);
    EXPECT_FALSE(description->audio);
    ASSERT_TRUE(description->video);
    // Dropping the audio list leaves the picture's video track alone.
    EXPECT_EQ(description->video->tracks.size(), 1u);

    const P<med::CTracklistKestrelXmlWriter> second = med::CTracklistKestrelXmlWriter::create();
    second->writePicture(wxFileName("/pictures/a.jpg"), 4.0, 0.0, 4.0, 0.0, *wxWHITE, false, false, false, nullptr);
    second->resetVideoTracklist(false);
    const auto emptied = readBack(second->getInfileText());
    ASSERT_TRUE(emptied && emptied->video);
    EXPECT_TRUE(emptied->video->tracks.empty());
    // The length stays at 4.0 although no track is left to account for it.
    EXPECT_EQ(emptied->video->duration, 4.0);

    // Without a video list the fades of later credits are skipped, and the text has no list.
    const P<med::CTracklistKestrelXmlWriter> third = med::CTracklistKestrelXmlWriter::create();
    third->resetVideoTracklist(true);
    third->writeMusic(wxFileName("/music/one.mp3"), 30.0);
    // The subtitle asks for fades of 0.5, so both its own track and its fades meet the missing
    // list; the call must get through without adding one.
    third->writeSubtitle(0, graphics::CGraphicDocument::Create(), 0.0, 2.0, 0.5, 0);
    const wxString audioOnly = third->getInfileText();
    EXPECT_EQ(audioOnly.Find("videotracklist"), wxNOT_FOUND);
    const auto audio = readBack(audioOnly);
    ASSERT_TRUE(audio && audio->audio);
    EXPECT_FALSE(audio->video);
}

TEST_F(TracklistWriterBase, TheElementTreeIsTheText)
{
    lasting(2.0);
    // The caller owns the element it takes, and deleting the root deletes the children with it.
    std::unique_ptr<wxXmlNode> root(writer->takeInfileElement());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "infile");
    const wxXmlNode* first = root->GetChildren();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetName(), "videotracklist");
    ASSERT_TRUE(first->GetNext());
    EXPECT_EQ(first->GetNext()->GetName(), "audiotracklist");
}

// Pairs the host's two numeric settings with the texts they must turn into.
struct DisplayCase
{
    int aspect;
    int norm;
    const char* aspectText;
    const char* normText;
};

TEST_F(TracklistWriterBase, DiscContentHoldsTheShowWithTheApplicationsDisplaySettings)
{
    // A reference to the one shared host, so the values set in the loop are those the writers see.
    med::CPlainHost& host = writer_test::testHost();
    for (const DisplayCase& c : {DisplayCase{1, 1, "169", "pal"}, DisplayCase{2, 2, "43", "ntsc"}}) {
        host.aspectRatio = c.aspect;
        host.videoNorm = c.norm;
        const P<med::CTracklistKestrelXmlWriter> show = med::CTracklistKestrelXmlWriter::create();
        // The last sound fades out over 1 s on the disc, whatever the clip asked for.
        show->writeVideo(wxFileName("/movies/a.mp4"), {}, 0.0, 0.0, 6.0, 2.0, true, nullptr);
        // The converted buffer is a temporary, so the string copies it before it goes away.
        const std::string text(show->getXml().utf8_str());
        // The settings are put back as soon as the text is made and before the first assertion,
        // which could leave the test early and hand changed values to the next one.
        host.aspectRatio = 1;
        host.videoNorm = 1;

        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        ASSERT_FALSE(document.Error()) << text;
        const TiXmlElement* root = document.RootElement();
        ASSERT_EQ(std::string(root->Value()), "content");
        const TiXmlElement* display = root->FirstChildElement("display-settings");
        ASSERT_TRUE(display);
        EXPECT_STREQ(display->Attribute("format"), "dvd");
        EXPECT_STREQ(display->Attribute("aspect"), c.aspectText);
        EXPECT_STREQ(display->Attribute("displayformat"), c.normText);
        const P<brm::discmenuxml::CContent> content = brm::discmenuxml::CContent::create();
        content->read(*root);
        ASSERT_EQ(content->getInfiles()->getInfileCount(), 1);
        EXPECT_EQ(content->getInfiles()->getInfileAt(0)->getId(), peru::String("slideshow"));

        const TiXmlElement* entry = root->FirstChildElement("infiles")->FirstChildElement("infile");
        // Two levels share the name: the outer infile is an entry of the disc's list, the inner
        // one is the description itself.
        ASSERT_TRUE(entry && entry->FirstChildElement("infile"));
        TiXmlPrinter printer;
        // Prints just the inner element, because the engine's parser expects a description as the
        // root.
        entry->FirstChildElement("infile")->Accept(&printer);
        const auto description = kestrel::render::testing::engineReads(printer.Str());
        ASSERT_TRUE(description && description->audio);
        ASSERT_EQ(description->audio->tracks.size(), 1u);
        EXPECT_EQ(description->audio->tracks[0].item->fadeOut, 1.0);
        EXPECT_EQ(description->video->duration, 6.0);
    }
}

} // namespace

namespace {

TEST_F(TracklistWriterBase, AMissingDedicatedFilterIsAClearError)
{
    med::CPlainHost& host = writer_test::testHost();
    // Kept aside because the host builds its catalogue once; without the restore below, later
    // tests in the same program would find none.
    const peru::P<med::IPluginCatalogue> catalogue = host.catalogue;
    host.catalogue = nullptr;
    // A value other than the expected 3, so that the test also fails when nothing is thrown.
    std::int32_t code = -1;
    try {
        writer->writeSubtitle(0, graphics::CGraphicDocument::Create(), 0.0, 2.0, 0.0, 0);
    } catch (const med::CError& e) {
        code = e.getCode();
    }
    host.catalogue = catalogue;
    EXPECT_EQ(code, 3);
}

} // namespace
