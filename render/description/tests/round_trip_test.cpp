/*
 * Checks that an infile tree survives being printed as XML text and read back. Most tests follow
 * one path: buildFullTree makes a tree, print or writeNodeAsText turns it into text, and a read or
 * a parse helper builds nodes from that text, which are compared by text, by class or by field.
 * Others cover partial text, repeated or removed lists, rejected input and the dependents of an
 * infile. The C numeric locale is process-wide state, so the test that switches it has to put it
 * back before the next test runs.
 */
#include <clocale>
#include <functional>
#include <string>

#include "render/description/disc_menu_error.h"
#include "render/description/tests/description_fixture.h"

namespace {

using namespace testing_infile;

// Prints the tree, reads that text into an infile and prints it again. Equal texts alone would not
// reveal a value that is missing from both, so the first text is also searched for fragments from
// the tree.
TEST(InfileRoundTripTest, EveryKindPrintsTheSameTextAfterReadingBack)
{
    const std::string first = print(*buildFullTree(), "infile");
    const std::string second = reprint<CInfile>(first, "infile");
    // Two details of the fragments below matter when editing them. The literal with the file name
    // is split after \x9F because the next letter, e, is a hex digit and would otherwise become
    // part of the escape. The loop track starts at 14, which matches the 10 of the first clip plus
    // the 4 of the nested list.
    EXPECT_EQ(second, first);
    // The text carries what the tree held, in the order the nodes write it.
    for (const char* expected : {
             "<infile id=\"show\">\n\t<videotracklist duration=\"3600.5\" id=\"main\">\n",
             "<track duration=\"10\" x=\"0.25\" width=\"0.5\" start=\"0\" index=\"0\" enabled=\"1\">",
             "<video id=\"clip1\" duration=\"10\" starttime=\"1.25\" src=\"file:///home/u/Gr\xC3\xBC\xC3\x9F"
             "e.mp4\" rotation=\"0\" mirrorvertical=\"0\" mirrorhorizontal=\"1\">\n\t\t\t\t<clippingrect x=\"1\" "
             "y=\"2\" width=\"640\" height=\"480\" />",
             "<videotracklist duration=\"4\" id=\"inner\">",
             "<video duration=\"0\" starttime=\"0\" infile-id=\"other\" rotation=\"0\" mirrorvertical=\"0\" "
             "mirrorhorizontal=\"0\" />",
             "<track duration=\"30\" start=\"14\" index=\"2\" enabled=\"1\">\n\t\t\t<loop>\n\t\t\t\t<video",
             "<movie src=\"file:///m1.mpg\" />\n\t\t\t\t<movie infile-id=\"movie2\" />",
             "<effect uri=\"kestrel-filter:fade\">\n\t\t\t\t<parameter>\n\t\t\t\t\t<float name=\"alpha\" "
             "value=\"0.5\" />\n\t\t\t\t\t<integer name=\"steps\" value=\"-3\" />\n\t\t\t\t\t<string name=\"mode\" "
             "value=\"soft\" />",
             "<parameter rotation=\"90\" uri=\"file:///p.jpg\" shadow=\"true\">\n\t\t\t\t\t<start x=\"0.1\" "
             "y=\"0.2\" z=\"1\" />\n\t\t\t\t\t<end x=\"0.3\" y=\"0.4\" z=\"1.5\" />\n\t\t\t\t\t<color r=\"10\" "
             "g=\"20\" b=\"30\" />",
             "<string name=\"text\" usesmime=\"1\">\n\t\t\t\t\t<![CDATA[R3LDvMOfZQ==]]>\n\t\t\t\t</string>",
             "<bool name=\"\" value=\"false\" />",
             "<uri name=\"image\" value=\"file:///x.png\" />",
             "<filter duration=\"5\" src=\"creditsfilter/filter_credits.filter\">\n\t\t\t\t<passthrough "
             "name=\"plugindata_0\">&lt;page n=&quot;1&quot;/&gt;</passthrough>",
             "<filter duration=\"3\" src=\"subtitlefilter/filter_subtitle.filter\">\n\t\t\t\t<passthrough "
             "name=\"plugindata\">PGRvYz4=</passthrough>",
             "<filter duration=\"5\" src=\"authoringfilter/filter_authoring.filter\">\n\t\t\t\t<string "
             "name=\"skinpath\" value=\"skins/blue\" />\n\t\t\t\t<passthrough name=\"plugindata\">&lt;doc/&gt;"
             "</passthrough>\n\t\t\t\t<boolean name=\"noalpha\" value=\"1\" />",
             "<filter duration=\"3\" src=\"blackframefilter/filter_blackframe.filter\" />",
             "<track duration=\"3\" start=\"3\" index=\"0\" enabled=\"0\">\n\t\t\t<filter duration=\"3\" "
             "src=\"mergefilter/filter_merge.filter\" />",
             "<audio duration=\"20\" starttime=\"0\" fade-in=\"1.5\" fade-out=\"2\" src=\"file:///song.mp3\" />",
             "<audio duration=\"4\" starttime=\"0\" src=\"silent\" />",
         })
        EXPECT_NE(first.find(expected), std::string::npos) << expected;
    // With position 0, rfind can match at the very start alone, so this checks that the text does
    // not begin with an XML declaration.
    EXPECT_EQ(first.rfind("<?xml", 0), std::string::npos);
}

// Looks at the nodes themselves, since two equal texts do not show which classes the reader
// created.
TEST(InfileRoundTripTest, ReadBackGivesTheSameNodes)
{
    CParsed parsed(print(*buildFullTree(), "infile"));
    peru::P<CInfile> infile = CInfile::create();
    infile->read(parsed.root());
    peru::P<CVideoTracklist> video = infile->getVideoTracklist();
    // A fatal assertion, because the fixed track indexes used below depend on this count.
    ASSERT_EQ(video->getTrackCount(), 12);
    EXPECT_EQ(video->getId().str(), "main");

    // The cast gives null when the item has another class, so each cast is asserted before the
    // pointer is used.
    auto* nested = dynamic_cast<CVideoTracklist*>(video->getTrack(1)->getItem().get());
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->getTrackCount(), 1);
    auto* loop = dynamic_cast<CLoop*>(video->getTrack(2)->getItem().get());
    ASSERT_TRUE(loop);
    EXPECT_TRUE(dynamic_cast<CVideo*>(loop->getItem().get()));
    auto* theme = dynamic_cast<CTheme*>(video->getTrack(3)->getItem().get());
    ASSERT_TRUE(theme);
    ASSERT_EQ(theme->getMovieCount(), 3);
    EXPECT_EQ(theme->getMovieAt(1)->getInfileId().str(), "movie2");
    EXPECT_EQ(theme->getMovieAt(2)->getSrc().str(), "file:///m3.mpg");

    auto* filter = dynamic_cast<CFilter*>(video->getTrack(6)->getItem().get());
    ASSERT_TRUE(filter);
    auto* mime = dynamic_cast<CString*>(filter->findParameter("text").get());
    ASSERT_TRUE(mime);
    EXPECT_TRUE(mime->getBase64());
    // The value comes back decoded, not as the base64 characters that stand in the CDATA section.
    EXPECT_EQ(mime->getValue().str(), "Grüße");

    // Ready-made filters come back as plain filters with the same src and parameters.
    for (int i : {7, 8, 9, 10, 11}) {
        auto* item = video->getTrack(i)->getItem().get();
        // typeid on the dereferenced pointer compares the exact dynamic class. A dynamic_cast to
        // CFilter would also accept a derived filter and prove less.
        EXPECT_EQ(typeid(*item), typeid(CFilter)) << i;
    }
    // The loop above has checked that track 7 holds exactly a CFilter, which is what the
    // static_cast relies on.
    auto* credits = static_cast<CFilter*>(video->getTrack(7)->getItem().get());
    ASSERT_EQ(credits->getParameterCount(), 2);
    EXPECT_EQ(credits->getParameterAt(1)->getName().str(), "plugindata_1");
    EXPECT_EQ(static_cast<CPassThrough*>(credits->getParameterAt(1).get())->getValue().str(), "<page n=\"2\"/>");

    // Silence is recognised by its src after reading, so the item is looked up as a plain CAudio.
    auto* silent = dynamic_cast<CAudio*>(infile->getAudioTracklist()->getTrack(1)->getItem().get());
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->isSilent());
    EXPECT_DOUBLE_EQ(silent->getDuration(), 4);
}

TEST(InfileRoundTripTest, NewInfileGoldenText)
{
    // A new infile already owns both lists, and each list prints its id even when it is empty,
    // while the infile itself leaves an empty id out.
    EXPECT_EQ(print(*CInfile::create(), "infile"), "<infile>\n"
                                                   "\t<videotracklist duration=\"0\" id=\"\" />\n"
                                                   "\t<audiotracklist duration=\"0\" id=\"\" />\n"
                                                   "</infile>\n");
    // As a framework string the text holds one character per byte.
    const peru::String text = writeNodeAsText(*buildFullTree(), "infile");
    // A letter such as ü takes two bytes in UTF-8 and therefore two characters in this string;
    // textBytes turns the characters back into bytes for the comparison.
    EXPECT_EQ(textBytes(text), print(*buildFullTree(), "infile"));
}

// A German desktop sets the C library's number format; the text must not change.
TEST(InfileRoundTripTest, GermanNumberLocalePrintsTheSameText)
{
    // Printed before the locale changes, so it is the reference for both later comparisons.
    const std::string expected = print(*buildFullTree(), "infile");
    // Copied into a std::string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // A failed setlocale returns null and leaves the locale as it was, so the skip has nothing to
    // restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale on this machine";
    char probe[16];
    // Proves that the comma is really in force; otherwise the test could pass without testing
    // anything.
    std::snprintf(probe, sizeof probe, "%g", 2.5);
    EXPECT_STREQ(probe, "2,5");
    const std::string german = print(*buildFullTree(), "infile");
    // Reading runs under the comma locale too. A parser that followed it would stop at the point
    // and turn 0.25 into 0.
    const std::string reread = reprint<CInfile>(german, "infile");
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(german, expected);
    EXPECT_EQ(reread, expected);
}

TEST(InfileTextTest, VideoOnlyTextLeavesTheInfileUnchanged)
{
    peru::P<CInfile> infile = buildFullTree();
    // Kept so that the later comparison is by identity: the infile must still hold this very list,
    // not an equal copy.
    peru::P<CAudioTracklist> audio = infile->getAudioTracklist();
    const std::string videoOnly = textBytes(infile->toVideoOnlyText());
    EXPECT_NE(videoOnly.find("<videotracklist"), std::string::npos);
    EXPECT_EQ(videoOnly.find("audiotracklist"), std::string::npos);
    EXPECT_EQ(infile->getAudioTracklist(), audio);

    const std::string audioOnly = textBytes(infile->toAudioOnlyText());
    EXPECT_EQ(audioOnly.find("videotracklist"), std::string::npos);
    EXPECT_NE(audioOnly.find("<audiotracklist"), std::string::npos);
    EXPECT_TRUE(infile->getVideoTracklist());
    // The whole tree is compared with a freshly built one, which would also reveal a change
    // outside the two lists.
    EXPECT_EQ(print(*infile, "infile"), print(*buildFullTree(), "infile"));
}

TEST(InfileTextTest, ListsReadIntoTheInfilesListsInAnyOrder)
{
    // Two video lists append to one list; the second's duration and id win.
    CParsed parsed("<infile id=\"x\"><audiotracklist duration=\"2\"><track duration=\"2\"/></audiotracklist>"
                   "<videotracklist duration=\"1\" id=\"a\"><track duration=\"1\"/></videotracklist>"
                   "<!-- note --><videotracklist duration=\"5\" id=\"b\"><track duration=\"5\"/>"
                   "<other/><track duration=\"6\"/></videotracklist></infile>");
    // The count of 3 is one track from the first video list plus two from the second; the comment
    // node and the unknown element add none. The duration is 5 because the attribute is taken as
    // it stands, although the tracks read add up to 1 + 5 + 6 = 12.
    peru::P<CInfile> infile = CInfile::create();
    infile->read(parsed.root());
    EXPECT_EQ(infile->getVideoTracklist()->getTrackCount(), 3);
    EXPECT_EQ(infile->getVideoTracklist()->getId().str(), "b");
    EXPECT_DOUBLE_EQ(infile->getVideoTracklist()->getDuration(), 5);
    EXPECT_EQ(infile->getAudioTracklist()->getTrackCount(), 1);

    // A removed list is made anew.
    peru::P<CInfile> removed = CInfile::create();
    // With the list set to null there is nothing to append to, so read has to create one. The same
    // parsed document serves again, as read takes its element as const.
    removed->setVideoTracklist(nullptr);
    removed->read(parsed.root());
    ASSERT_TRUE(removed->getVideoTracklist());
    EXPECT_EQ(removed->getVideoTracklist()->getTrackCount(), 3);
}

TEST(InfileTextTest, ParseHelpersReplaceOneListOrLeaveTheInfileAlone)
{
    const peru::String text = writeNodeAsText(*buildFullTree(), "infile");
    peru::P<CInfile> infile = CInfile::create();
    peru::P<CAudioTracklist> audio = infile->getAudioTracklist();
    // The text holds both lists, yet each helper takes its own kind: the audio list is still the
    // same object after the video list has been replaced.
    parseVideoTracklist(*infile, text);
    EXPECT_EQ(infile->getVideoTracklist()->getTrackCount(), 12);
    EXPECT_EQ(infile->getAudioTracklist(), audio);
    parseAudioTracklist(*infile, text);
    EXPECT_EQ(infile->getAudioTracklist()->getTrackCount(), 2);

    // The printed bytes themselves read the same: UTF-8 sources stay intact either way.
    peru::P<CInfile> fromBytes = CInfile::create();
    // Here the characters of the string are the printed bytes. The two clips checked below show
    // that both forms give the same source name.
    parseVideoTracklist(*fromBytes, textBytes(text));
    auto* clip = dynamic_cast<CVideo*>(fromBytes->getVideoTracklist()->getTrack(0)->getItem().get());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->getSrc().str(), "file:///home/u/Grüße.mp4");
    clip = dynamic_cast<CVideo*>(infile->getVideoTracklist()->getTrack(0)->getItem().get());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->getSrc().str(), "file:///home/u/Grüße.mp4");

    // Wrapped as a project file stores it.
    peru::P<CInfile> wrapped = CInfile::create();
    // The list must be a child of the root element.
    EXPECT_THROW(parseVideoTracklist(*wrapped, peru::String("<kestrel-xml>") + text + "</kestrel-xml>"),
                 brm::discmenuxml::CDiscMenuError);

    // Every bad text must throw before the infile is changed, so the old list has to stay in place
    // by identity. The cases are empty text, unclosed elements, a well-formed infile without a
    // video list, and text that is not XML.
    peru::P<CVideoTracklist> before = infile->getVideoTracklist();
    for (const char* bad : {"", "<infile><videotracklist>", "<infile><audiotracklist/></infile>", "plain text"}) {
        EXPECT_THROW(parseVideoTracklist(*infile, peru::String(bad)), brm::discmenuxml::CDiscMenuError) << bad;
        EXPECT_EQ(infile->getVideoTracklist(), before);
    }
}

} // namespace

// Dependents are looked up by the id they carry themselves. This test stands outside the unnamed
// namespace but can still use the fixture names, since the using-directive in that namespace
// reaches the rest of the file.
TEST(InfileDependentsTest, FoundByIdAndNeverPrinted)
{
    peru::P<CInfile> infile = CInfile::create();
    // Taken before the dependents are added, so the last check shows that adding them changes
    // nothing in the text.
    const std::string plain = print(*infile, "infile");
    peru::P<CInfile> first = CInfile::create();
    first->setId("movie7");
    peru::P<CInfile> second = CInfile::create();
    second->setId("movie8");
    // The source is passed and later compared as an IBase pointer, so the check is for the same
    // object, not for equal contents.
    second->setSource(peru::P<peru::IBase>(first.get()));
    infile->addDependent(first);
    infile->addDependent(second);
    ASSERT_EQ(infile->getDependentCount(), 2);
    EXPECT_EQ(infile->getDependentAt(1).get(), second.get());
    EXPECT_EQ(infile->findDependent("movie8").get(), second.get());
    EXPECT_EQ(infile->findDependent("movie9"), nullptr);
    EXPECT_EQ(second->getSource().get(), static_cast<peru::IBase*>(first.get()));
    EXPECT_EQ(print(*infile, "infile"), plain);
}
