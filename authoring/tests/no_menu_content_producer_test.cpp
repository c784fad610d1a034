/*
 * Checks the disc content that is produced for a slideshow without a menu. Helpers build one
 * description for video and one for audio and print both to text; noMenuProduce passes these texts
 * and four disc flags to the producer and returns its content. The tests then look at the display
 * settings, at the single entry and at the track lists joined from the two texts, and one of them
 * also has the engine read the result. Texts that cannot be used must raise CDiscMenuError.
 */
#include <gtest/gtest.h>

#include "authoring/producers/no_menu_content_producer.h"
#include "engine/tests/description_support/engine_reads.h"
#include "render/description/disc_menu_error.h"
#include "render/description/node_text.h"
#include "render/description/track_items.h"

namespace ix = kestrel::infilexml;
namespace dm = brm::discmenuxml;

namespace {

// A description as the slideshow writer hands it over: printed, then held by the toolkit.
wxString noMenuPrinted(ix::CInfile& infile)
{
    // The bytes are decoded as UTF-8 so that paths with umlauts survive. FromUTF8 returns an empty
    // string for bytes that are not valid UTF-8.
    const std::string bytes = ix::textBytes(ix::writeNodeAsText(infile, "infile"));
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

wxString noMenuVideoText()
{
    peru::P<ix::CInfile> infile = ix::CInfile::create();
    // This id does not reach the result: the producer's list is expected to be called
    // "slideshow-video".
    infile->getVideoTracklist()->setListId("video");
    infile->getVideoTracklist()->setDuration(9);
    for (int i = 0; i < 2; ++i) {
        // The tracks start at 0 and 4 and last 5 each, so they overlap from 4 to 5 and the second
        // ends at 9, the duration set for the list.
        peru::P<ix::CTrack> track = ix::CTrack::createIndexed(i, 4 * i, 5);
        track->setItem(ix::CVideo::create(0, 5, peru::String(std::string(i ? "/bilder/öl.jpg" : "/bilder/a.jpg"))));
        infile->getVideoTracklist()->addTrack(track);
    }
    // The audio list of the video text is not the one used.
    infile->getAudioTracklist()->addTrack(ix::CTrack::createIndexed(0, 0, 1));
    return noMenuPrinted(*infile);
}

wxString noMenuAudioText()
{
    peru::P<ix::CInfile> infile = ix::CInfile::create();
    // The video list of this description stays empty. As with the video text, the list id is
    // replaced, here by "slideshow-audio".
    infile->getAudioTracklist()->setListId("audio");
    infile->getAudioTracklist()->setDuration(9);
    peru::P<ix::CTrack> track = ix::CTrack::createIndexed(0, 0, 9);
    track->setItem(ix::CAudio::create(0, 9, peru::String(std::string("/musik/ä.mp3"))));
    infile->getAudioTracklist()->addTrack(track);
    return noMenuPrinted(*infile);
}

peru::P<dm::CContent> noMenuProduce(bool pal, bool bluray, bool lines720, bool wide, const wxString& video,
                                    const wxString& audio)
{
    // The producer is held through its base class, and this reference to it ends on return, so
    // callers work with the content alone.
    peru::P<med::CMenuContentProducerBase> producer = peru::adoptPtr<med::CMenuContentProducerBase>(
        new med::CNoMenuContentProducer(pal, bluray, lines720, wide, video, audio));
    return producer->produceContent();
}

} // namespace

TEST(NoMenuContentProducer, DisplaySettingsAndSizesFollowTheDisc)
{
    const struct
    {
        // The flags act separately: pal selects the display format, wide the aspect, and bluray
        // the format. The sizes are 0 for a DVD; for Blu-ray, lines720 chooses between 1280x720
        // and 1920x1080.
        bool pal, bluray, lines720, wide;
        const char* displayFormat;
        const char* format;
        const char* aspect;
        std::int32_t width, height;
    } cases[] = {
        {false, false, false, false, "ntsc", "dvd", "43", 0, 0},
        {true, false, true, true, "pal", "dvd", "169", 0, 0}, // 720 lines counts only for Blu-ray
        {true, true, false, true, "pal", "bluray", "169", 1920, 1080},
        {false, true, true, false, "ntsc", "bluray", "43", 1280, 720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.displayFormat << " " << c.format << " " << c.width);
        peru::P<dm::CContent> content =
            noMenuProduce(c.pal, c.bluray, c.lines720, c.wide, noMenuVideoText(), noMenuAudioText());
        const std::string text = content->toXmlText().str();
        // The leading space in the searched text matters: without it, format=" would also match
        // the end of displayformat=".
        EXPECT_NE(text.find(std::string(" displayformat=\"") + c.displayFormat + "\""), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(" format=\"") + c.format + "\""), std::string::npos);
        EXPECT_NE(text.find(std::string(" aspect=\"") + c.aspect + "\""), std::string::npos);
        const dm::CDisplaySettings& display = *content->getDisplaySettings();
        EXPECT_EQ(display.getWidth(), c.width);
        EXPECT_EQ(display.getHeight(), c.height);
        // The count is asserted first because the next line takes entry 0 by index.
        ASSERT_EQ(content->getInfiles()->getInfileCount(), 1);
        const dm::CInfile& entry = *content->getInfiles()->getInfileAt(0);
        // The entry repeats the size of the display settings, so both places have to change
        // together.
        EXPECT_EQ(entry.getVideoWidth(), c.width);
        EXPECT_EQ(entry.getVideoHeight(), c.height);
    }
}

TEST(NoMenuContentProducer, OneEntryWithTheSlideshowsTrackLists)
{
    peru::P<dm::CContent> content = noMenuProduce(true, false, false, true, noMenuVideoText(), noMenuAudioText());
    ASSERT_EQ(content->getInfiles()->getInfileCount(), 1);
    const dm::CInfile& entry = *content->getInfiles()->getInfileAt(0);
    // The entry and the description inside it carry the same id.
    EXPECT_EQ(entry.getId(), peru::String("slideshow"));
    ix::CInfile& description = *entry.getRenderDescription();
    EXPECT_EQ(description.getId(), peru::String("slideshow"));

    const ix::CVideoTracklist& video = *description.getVideoTracklist();
    EXPECT_EQ(video.getListId(), peru::String("slideshow-video"));
    EXPECT_DOUBLE_EQ(video.getDuration(), 9);
    ASSERT_EQ(video.getTrackCount(), 2);
    // Start 4 belongs to the second track built by the helper, 4 * 1, which shows that positions
    // and order are carried over.
    EXPECT_DOUBLE_EQ(video.getTrack(1)->getStart(), 4);
    auto* picture = dynamic_cast<ix::CVideo*>(video.getTrack(1)->getItem().get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getSrc().str(), "/bilder/öl.jpg");

    const ix::CAudioTracklist& audio = *description.getAudioTracklist();
    EXPECT_EQ(audio.getListId(), peru::String("slideshow-audio"));
    // The video text has one audio track too, so the count alone cannot tell which text was used.
    // The item and its path below can, because that other track was given no item.
    ASSERT_EQ(audio.getTrackCount(), 1);
    auto* music = dynamic_cast<ix::CAudio*>(audio.getTrack(0)->getItem().get());
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->getSrc().str(), "/musik/ä.mp3");

    // The engine plays what the entry describes.
    const std::string bytes = ix::textBytes(ix::writeNodeAsText(description, "infile"));
    // The description is printed and read again by the engine's own reader, so this also covers
    // the written form and not only the objects in memory.
    std::shared_ptr<kestrel::render::Description> read = kestrel::render::testing::engineReads(bytes);
    // The pointer is tested before its members, and the assertion stops the test before the lines
    // below use them.
    ASSERT_TRUE(read && read->video && read->audio);
    EXPECT_EQ(read->video->id, "slideshow-video");
    EXPECT_EQ(read->video->tracks.size(), 2u);
    EXPECT_EQ(read->audio->tracks.size(), 1u);
}

TEST(NoMenuContentProducer, UnreadableTextsRaise)
{
    const wxString video = noMenuVideoText();
    const wxString audio = noMenuAudioText();
    // Each case spoils one text and leaves the other valid, so the error can only come from the
    // spoiled one. Well-formed XML is not enough: the list that the text is meant to supply must
    // be present.
    const struct
    {
        const char* name;
        wxString video, audio;
    } cases[] = {
        {"video text not XML", "<infile><videotracklist", audio},
        {"video text without its list", "<infile><audiotracklist/></infile>", audio},
        {"audio text without its list", video, "<infile/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only CDiscMenuError or a type derived from it passes; another exception, or none, fails
        // the case.
        EXPECT_THROW(noMenuProduce(false, false, false, false, c.video, c.audio), dm::CDiscMenuError);
    }
}
