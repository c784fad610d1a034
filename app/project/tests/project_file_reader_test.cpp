/*
 * Feeds project texts to med::CSettingsReader and checks what comes back. A text is set, parse()
 * turns it into records, and replay() turns the records into calls on a sink; the sink here writes
 * the calls down as lines, which the tests compare with an expected list. Messages, settings,
 * titles and records are asked of the reader directly. Parsing has three outcomes that the tests
 * keep apart: true, false, and a thrown med::CError; after the last two a test may still replay
 * what had been read by then. The fixture supplies small real files, since entries of missing
 * files are left out.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "app/project/files/project_file_reader.h"
#include "framework/core/error/app_error.h"
#include "framework/core/locale/string_localizer.h"
#include "framework/core/object/services.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_container.h"
#include "render/model/kenburns_params.h"

namespace {

using peru::P;

// Every call as one line of text, so a test compares the whole replay at once.
class RecordingProjectSink : public med::IProjectFileSink
{
public:
    // Numbers go through number() and files through name(), so the expected lines hold neither the
    // run's folder nor trailing zeros.
    std::vector<std::string> calls;
    // One flat list over the subtitles: a subtitle of two elements fills two places here but one
    // in subtitleItems, so the indexes of the two lists drift apart.
    std::vector<P<graphics::CGraphicElement>> subtitleElements;
    std::vector<P<peru::IBase>> subtitleItems;
    // What addMusicFiles hands back as its message; a test sets it before the replay to see where
    // the reader puts it.
    wxString musicMessage;

    void setDisplaySystem(std::int32_t aspect, std::int32_t norm) override
    {
        calls.push_back("display " + std::to_string(aspect) + " " + std::to_string(norm));
    }
    void addVideoClipItem(const wxString& file, double start, double duration, const med::ProjectCutList& cuts) override
    {
        // The cuts are appended in the order given, as in "video clip.mp4 1 6 [1,3] [4.5,5]";
        // without cuts the line ends after the duration.
        std::string line = "video " + name(file) + " " + number(start) + " " + number(duration);
        for (const auto& cut : cuts)
            line += " [" + number(cut.first) + "," + number(cut.second) + "]";
        calls.push_back(line);
    }
    void addPictureItem(const wxString& file, double duration, double rotation, bool autoResizable,
                        const P<med::CKenBurnsParams>& kb) override
    {
        std::string line = "picture " + name(file) + " " + number(duration) + " " + number(rotation) + " " +
                           (autoResizable ? "auto" : "fixed");
        // Null parameters append nothing. Otherwise the type and three of the values follow, as in
        // "kb4(0.25,0.1,-0.5)" for start x, start z and end y.
        if (kb)
            line += " kb" + std::to_string(kb->getType()) + "(" + number(kb->getStartX()) + "," +
                    number(kb->getStartZ()) + "," + number(kb->getEndY()) + ")";
        calls.push_back(line);
    }
    void addTransitionItem(const P<med::CPluginItem>&, double duration, bool, bool) override
    {
        // The plug-in and the two flags are not written down; a test that cares for the flags
        // reads the transition's record instead.
        calls.push_back("transition " + number(duration));
    }
    void addCreditsItem(const P<med::CCreditsWizardResult>&, double duration) override
    {
        calls.push_back("credits " + number(duration));
    }
    void addMusicFiles(const wxArrayString& files, bool reportAtOnce, wxString& messages) override
    {
        std::string line = std::string("music ") + (reportAtOnce ? "at-once" : "later");
        for (const wxString& file : files)
            line += " " + name(file);
        calls.push_back(line);
        // Overwrites the caller's text, and with an empty one unless a test has set musicMessage.
        messages = musicMessage;
    }
    P<peru::IBase> addSubtitleWithElement(const P<graphics::CGraphicElement>& element, double from, double duration,
                                          double fade, std::int32_t specialUse) override
    {
        subtitleElements.push_back(element);
        return subtitle("subtitle-one", from, duration, fade, specialUse);
    }
    P<peru::IBase> addSubtitleWithElements(const std::vector<P<graphics::CGraphicElement>>& elements, double from,
                                           double duration, double fade, std::int32_t specialUse) override
    {
        // An empty vector adds nothing here, yet the call is still written down, as "subtitle-0".
        subtitleElements.insert(subtitleElements.end(), elements.begin(), elements.end());
        return subtitle("subtitle-" + std::to_string(elements.size()), from, duration, fade, specialUse);
    }

private:
    static std::string number(double value)
    {
        char text[32];
        // %g keeps six significant digits and drops trailing zeros: 30.0 becomes "30", 2.0354057
        // becomes "2.03541", and 864000 still fits without an exponent.
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    // The file name only: the folder differs per run.
    static std::string name(const wxString& path) { return path.AfterLast('/').utf8_string(); }
    P<peru::IBase> subtitle(const std::string& kind, double from, double duration, double fade, int specialUse)
    {
        calls.push_back(kind + " " + number(from) + " " + number(duration) + " " + number(fade) + " " +
                        std::to_string(specialUse));
        // A fresh object per subtitle gives it an identity of its own, and the list keeps a
        // reference to it, so a test can later compare an element's owner with it.
        subtitleItems.push_back(peru::adoptPtr<peru::IBase>(new peru::CObject));
        return subtitleItems.back();
    }
};

class ProjectFileReader : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp ? tmp : "/tmp") + "/project-XXXXXX";
        // mkdtemp replaces the X's in place, so folder holds the real name from here on; a failure
        // ends the set-up before files are written into it.
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        // One letter of content is enough, since the tests look at names and at whether a file is
        // there, not at a decoded picture or clip.
        for (const char* file : {"a.jpg", "b.jpg", "clip.mp4", "song.mp3"})
            std::ofstream(folder + "/" + file) << "x";
    }

    std::string uri(const char* file) const { return "file://" + folder + "/" + file; }

    // A slideshow project of version 2 around the given children of the root.
    static std::string project(const std::string& body,
                               const std::string& rootAttributes = R"(version="2" slideshow="true")")
    {
        // rootAttributes stands for the whole attribute list, so a case that passes its own must
        // name both version and slideshow; leaving one out is how its absence is tested.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><movieeditor " + rootAttributes + ">" + body +
               "</movieeditor>";
    }
    static std::string withHeader(const std::string& more)
    {
        // A project without a title or a display system is refused, so a body that is meant to be
        // read needs this in front; it replays as "display 1 1".
        return R"(<title name="Trip"/><display-system norm="pal" aspect-ratio="16:9"/>)" + more;
    }

    P<med::CSettingsReader> read(const std::string& text, bool& parsed)
    {
        // The null is the missing catalogue, without which a transition finds no descriptor. The
        // false makes the replay hand music on as "later", where true gives "at-once".
        P<med::CSettingsReader> reader = med::CSettingsReader::create(nullptr, false);
        reader->setText(wxString::FromUTF8(text));
        // When parse() throws, parsed is not written and the reader is not returned, so a test
        // that needs the reader after an error has to create it itself.
        parsed = reader->parse();
        return reader;
    }
    std::vector<std::string> replayed(const P<med::CSettingsReader>& reader)
    {
        // A new sink drops the lines of an earlier replay, but musicMessage with them, so a test
        // that sets a message has to call replay() itself.
        sink = RecordingProjectSink();
        reader->replay(sink);
        return sink.calls;
    }

    std::string folder;
    RecordingProjectSink sink;
};

using Calls = std::vector<std::string>;

TEST_F(ProjectFileReader, RefusesWhatIsNoProjectOfThisKind)
{
    const std::string header = withHeader("");
    // The malformed case is cut after 80 characters: the XML declaration takes 38 and the opening
    // root tag 42, so what is left is a root that is never closed. A change to the text that
    // project() builds moves that cut.
    struct Case
    {
        const char* what;
        std::string text;
        bool parsed;
    } const cases[] = {
        {"a written project", project(header), true},
        {"slideshow in capitals", project(header, R"(version="2" slideshow="TRUE")"), true},
        {"version absent", project(header, R"(slideshow="true")"), true},
        {"another root", "<movie version=\"2\" slideshow=\"true\">" + header + "</movie>", false},
        {"version 3", project(header, R"(version="3" slideshow="true")"), false},
        {"slideshow absent", project(header, R"(version="2")"), false},
        {"slideshow false", project(header, R"(version="2" slideshow="false")"), false},
        {"malformed", project(header).substr(0, 80), false},
        {"no title", project(R"(<display-system norm="pal" aspect-ratio="16:9"/>)"), false},
        {"no display system", project(R"(<title name="x"/>)"), false},
        {"unknown norm", project(R"(<title/><display-system norm="secam" aspect-ratio="16:9"/>)"), false},
        {"no norm", project(R"(<title/><display-system aspect-ratio="16:9"/>)"), false},
        {"unknown aspect", project(R"(<title/><display-system norm="ntsc" aspect-ratio="2.35:1"/>)"), false},
        {"setting without key", project(withHeader(R"(<settings><setting value="1"/></settings>)")), false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a value that read() failed to write
        // cannot pass for the right answer.
        bool parsed = !c.parsed;
        read(c.text, parsed);
        EXPECT_EQ(parsed, c.parsed) << c.what;
    }

    bool parsed = false;
    P<med::CSettingsReader> reader =
        read(project(R"(<title/><display-system norm="NTSC" aspect-ratio="4:3"/>)"), parsed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(reader->getFileVersion(), 2);
    // The aspect comes first, then the norm: 4:3 with ntsc is "2 2", while the header's 16:9 with
    // pal is "1 1". The capitals show that the norm is matched in either case.
    EXPECT_EQ(replayed(reader), Calls({"display 2 2"}));
}

TEST_F(ProjectFileReader, AbsentValuesTakeTheirDefaults)
{
    bool parsed = false;
    P<med::CSettingsReader> reader = read(
        project(withHeader("<tracks><picture filename=\"" + uri("a.jpg") + "\"/><transition name=\"Fade\"/></tracks>"),
                R"(version="2" slideshow="true")"),
        parsed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(reader->getTitleName(), "Trip");
    EXPECT_EQ(reader->getDefaultTitle(), "My Movie");
    EXPECT_EQ(replayed(reader), Calls({"display 1 1", "picture a.jpg 30 0 auto"}))
        << "no catalogue: the transition finds no descriptor";
    // Display system, picture and transition. The transition keeps its record with the default
    // values even though the replay above made no call for it, so its defaults can only be checked
    // here.
    ASSERT_EQ(reader->getRecords().size(), 3u);
    const auto& transition = std::get<med::ProjectTransitionRecord>(reader->getRecords()[2]);
    EXPECT_EQ(transition.duration, 3);
    EXPECT_TRUE(transition.autoResizable);
    EXPECT_FALSE(transition.manualTransition);

    // The default title is the language's text of its key.
    P<peru::IStringLocalizer>& texts = peru::getStringLocalizer();
    // texts is a reference to the program's one localizer, so the assignment below swaps it for
    // everybody and it has to be put back. That happens before the title is asked for: "Mein Film"
    // still comes out, so the text is looked up while reading and not in getDefaultTitle(). The
    // key has to be spelled exactly as the reader asks for it.
    const P<peru::IStringLocalizer> saved = texts;
    texts = peru::adoptPtr(new peru::CStringLocalizer);
    texts->set(peru::String(u"med.CSettingsReader.defaulttitlte"), peru::String(u"Mein Film"));
    reader = read(project(withHeader("")), parsed);
    texts = saved;
    EXPECT_EQ(reader->getDefaultTitle(), "Mein Film");
    reader = read(project(R"(<title default="Given"/><display-system norm="pal" aspect-ratio="16:9"/>)"), parsed);
    EXPECT_EQ(reader->getDefaultTitle(), "Given");
    EXPECT_EQ(reader->getTitleName(), "");
}

TEST_F(ProjectFileReader, TracksAreReadInDocumentOrderWithSkips)
{
    // Of these eight entries three are to be skipped: the clip without a start time, the picture
    // without attributes, and the clip whose start time is "soon". A clip needs its times, whereas
    // a picture falls back to 30 seconds and no rotation, as the last one does with "long" and an
    // empty angle.
    const std::string tracks =
        "<tracks>"
        "<video filename=\"" +
        uri("clip.mp4") +
        "\" duration=\"4\"/>"
        "<picture filename=\"" +
        uri("a.jpg") +
        "\" duration=\"2.5\" rotation=\"90\" autoresizable=\"FALSE\">"
        "<kenburns><float name=\"startx\" value=\"0.25\"/><float name=\"startz\" value=\"0.1\"/>"
        "<float name=\"endy\" value=\"-0.5\"/></kenburns></picture>"
        "<video filename=\"" +
        uri("clip.mp4") +
        "\" starttime=\"1\" duration=\"6\"><cuts>"
        "<cut from=\"2\" to=\"2\"/><cut from=\"1\" to=\"3\"/><cut from=\"4,5\" to=\"5\"/></cuts></video>"
        "<picture/>"
        "<video filename=\"" +
        uri("clip.mp4") +
        "\" starttime=\"0\" duration=\"1\"/>"
        "<picture filename=\"" +
        uri("b.jpg") +
        "\" duration=\"7\"/>"
        "<video filename=\"" +
        uri("clip.mp4") +
        "\" starttime=\"soon\" duration=\"1\"/>"
        "<picture filename=\"" +
        uri("b.jpg") +
        "\" duration=\"long\" rotation=\"\"/>"
        "</tracks>";
    bool parsed = false;
    P<med::CSettingsReader> reader = read(project(withHeader(tracks)), parsed);
    ASSERT_TRUE(parsed);
    // 90 radians less 14 full turns (87.9646) leaves 2.0354. The cut from 2 to 2 is empty and
    // dropped, and "4,5" is read with a decimal comma as 4.5.
    EXPECT_EQ(replayed(reader), Calls({"display 1 1", "picture a.jpg 2.5 2.03541 fixed kb4(0.25,0.1,-0.5)",
                                       "video clip.mp4 1 6 [1,3] [4.5,5]", "video clip.mp4 0 1",
                                       "picture b.jpg 7 0 auto", "picture b.jpg 30 0 auto"}))
        << "a value that is no number takes the default; an angle of 90 radians is read as the same turn";
    // Entries skipped for a missing name or time are not reported here; the messages list files
    // that could not be found. leftSomethingOut() is what tells of both.
    EXPECT_EQ(reader->getMessages(), "");
}

TEST_F(ProjectFileReader, UnknownTrackElementsRaiseTheXmlErrorAndKeepWhatWasRead)
{
    // A transition is a known track element in version 2 but not in 0 or 1, so the same element is
    // accepted or refused by the file's version; "slide" is refused even in 2.
    struct Case
    {
        const char* version;
        const char* element;
        const char* text;
    } const cases[] = {
        {"1", "transition", "CSettingsReader::readTracks unknown field \"transition\" in saved file for fileversion 1"},
        {"0", "transition", "CSettingsReader::readTracks unknown field \"transition\" in saved file for fileversion 0"},
        {"2", "slide", "CSettingsReader::readTracks unknown field \"slide\" in saved file for fileversion 2"},
    };
    for (const Case& c : cases) {
        const std::string text =
            project(withHeader("<tracks><picture filename=\"" + uri("a.jpg") + "\"/><" + c.element +
                               " name=\"Fade\"/><picture filename=\"" + uri("b.jpg") + "\"/></tracks>"),
                    std::string("version=\"") + c.version + "\" slideshow=\"true\"");
        // Created here and not through read(), because parse() throws and the reader is still
        // needed afterwards.
        P<med::CSettingsReader> reader = med::CSettingsReader::create(nullptr, false);
        reader->setText(wxString::FromUTF8(text));
        try {
            reader->parse();
            ADD_FAILURE() << c.element << " in version " << c.version << " was accepted";
        } catch (const med::CError& error) {
            EXPECT_EQ(error.getCode(), 7);
            EXPECT_STREQ(error.getCodeName(), "XMLError");
            EXPECT_STREQ(error.getMessage(), c.text);
        }
        // The record of a.jpg was made before the error and can be replayed; b.jpg stands behind
        // the unknown element and is never reached, so the error ends the reading and does not
        // skip just one element.
        EXPECT_EQ(replayed(reader), Calls({"display 1 1", "picture a.jpg 30 0 auto"})) << c.element;
    }
}

TEST_F(ProjectFileReader, SettingsKeepTheFirstValueOfAKeyAndListsTheirItems)
{
    // Holds a key given twice as a single value, another given twice as a list, a count that does
    // not match its items, an item without a value, and an empty count.
    bool parsed = false;
    P<med::CSettingsReader> reader =
        read(project(withHeader(R"(<settings><setting key="pictureduration" value="4.000000"/>)"
                                R"(<setting key="pictureduration" value="9"/>)"
                                R"(<setting key="Transition" value="Fade"/>)"
                                R"(<setting key="randomplugins" count="7"><item value="A"/>)"
                                R"(<item/><item value="C"/></setting>)"
                                R"(<setting key="randomplugins" count="1"><item value="Z"/></setting>)"
                                R"(<setting key="empty" count=""/></settings>)")),
             parsed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(reader->getSetting("pictureduration"), "4.000000");
    EXPECT_EQ(reader->getSetting("Transition"), "Fade");
    EXPECT_EQ(reader->getSetting("transition"), "") << "keys are case-sensitive";
    EXPECT_EQ(reader->getSetting("missing"), "");
    EXPECT_EQ(reader->getSetting("empty"), "") << "an empty count makes a single value";
    // The length comes from the items and not from the count, which says 7 for three of them. The
    // item without a value keeps its place as an empty string, and the second list under the same
    // key, with "Z", is ignored.
    const wxArrayString list = reader->getListSetting("randomplugins");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "A");
    EXPECT_EQ(list[1], "");
    EXPECT_EQ(list[2], "C");
    // A key stored as a single value is not turned into a list of one.
    EXPECT_TRUE(reader->getListSetting("pictureduration").empty());
}

// A "subtitle" element whose document holds the given number of points.
std::string projectFileSubtitle(const std::string& attributes, int elements)
{
    P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    for (int i = 0; i < elements; ++i)
        document->AddElement(graphics::CGraphicPoint::Create());
    // The element is made with new and not deleted here: SetRoot below gives it to the XML
    // document, which frees it with itself.
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "documentdata");
    P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    document->SaveXml(node, store.get());
    wxXmlDocument xml;
    xml.SetRoot(node);
    wxStringOutputStream out;
    xml.Save(out, wxXML_NO_INDENTATION);
    std::string data = out.GetString().utf8_string();
    // Save puts an XML declaration in front of the root, and a declaration is not allowed in the
    // middle of the project text, so the data is taken from the root element on.
    data = data.substr(data.find("<documentdata"));
    return "<subtitle " + attributes + ">" + data + "</subtitle>";
}

TEST_F(ProjectFileReader, SubtitlesFollowTheirOrder)
{
    // Start times 10, 20 and 30 mark the three subtitles, so a replayed line tells which of them
    // it came from, whatever its place.
    auto subtitles = [](const char* a, const char* b, const char* c) {
        return std::string("<subtitles>") +
               projectFileSubtitle(std::string("fromposition=\"10\" duration=\"1\" ") + a, 1) +
               projectFileSubtitle(std::string("fromposition=\"20\" duration=\"2\" ") + b, 1) +
               projectFileSubtitle(std::string("fromposition=\"30\" duration=\"3\" ") + c, 1) + "</subtitles>";
    };
    // The order of the n-th subtitle names which subtitle is replayed n-th; it is not the
    // subtitle's own place. Orders 2, 0, 1 therefore give the third, first and second, that is 30,
    // 10, 20, where sorting by order would give 20, 30, 10. A repeated or an absent order makes
    // the replay keep the document's order.
    struct Case
    {
        std::string subtitles;
        Calls expected;
    } const cases[] = {
        {subtitles(R"(order="2")", R"(order="0")", R"(order="1")"),
         {"subtitle-one 30 3 -1 0", "subtitle-one 10 1 -1 0", "subtitle-one 20 2 -1 0"}},
        {subtitles(R"(order="0")", R"(order="0")", R"(order="1")"),
         {"subtitle-one 10 1 -1 0", "subtitle-one 20 2 -1 0", "subtitle-one 30 3 -1 0"}},
        {subtitles(R"(order="1")", "", R"(order="0")"),
         {"subtitle-one 10 1 -1 0", "subtitle-one 20 2 -1 0", "subtitle-one 30 3 -1 0"}},
        {subtitles(R"(order="1")", R"(order="5")", R"(order="0")"),
         {"subtitle-one 20 2 -1 0", "subtitle-one 10 1 -1 0"}},
        {subtitles(R"(order="1")", R"(order="3")", R"(order="0")"),
         {"subtitle-one 20 2 -1 0", "subtitle-one 10 1 -1 0"}},
    };
    // In the last two cases an order points past the three subtitles. Orders 1, 5, 0 give the
    // second, nothing, and the first; the third is named by no order and is not replayed. 3 is the
    // smallest order that is past the end, as they count from 0.
    for (const Case& c : cases) {
        bool parsed = false;
        P<med::CSettingsReader> reader = read(project(withHeader(c.subtitles)), parsed);
        EXPECT_TRUE(parsed);
        Calls expected = {"display 1 1"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(replayed(reader), expected);
    }
}

TEST_F(ProjectFileReader, SubtitleDocumentsMakeOneOrManyElementItems)
{
    // Four subtitles with one, two, no document and an empty document. The one without a document
    // still counts as number 2, otherwise order 3 of the last would point past the end and
    // "subtitle-0" would be missing. Absent fade and special use become -1 and 0.
    const std::string text = project(withHeader(
        "<subtitles>" +
        projectFileSubtitle(R"(fromposition="1" duration="2" fadeduration="0.5" specialuse="3" order="0")", 1) +
        projectFileSubtitle(R"(fromposition="4" duration="5" order="1")", 2) +
        R"(<subtitle fromposition="6" duration="1" order="2"/>)" +
        projectFileSubtitle(R"(fromposition="8" duration="1" order="3")", 0) + "</subtitles>"));
    bool parsed = false;
    P<med::CSettingsReader> reader = read(text, parsed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(replayed(reader),
              Calls({"display 1 1", "subtitle-one 1 2 0.5 3", "subtitle-2 4 5 -1 0", "subtitle-0 8 1 -1 0"}))
        << "a subtitle without document data is left out";
    // One element from the first subtitle and two from the second; the empty document adds none.
    ASSERT_EQ(sink.subtitleElements.size(), 3u);
    // The sink does not touch the owner, so it is the replay that sets it, to the item the sink
    // returned. Both elements of the second subtitle share one item, hence index 1 twice.
    EXPECT_EQ(sink.subtitleElements[0]->getOwnerItem(), sink.subtitleItems[0].get());
    EXPECT_EQ(sink.subtitleElements[1]->getOwnerItem(), sink.subtitleItems[1].get());
    EXPECT_EQ(sink.subtitleElements[2]->getOwnerItem(), sink.subtitleItems[1].get());
}

TEST_F(ProjectFileReader, MissingTimesOrFileNamesFailTheParseButKeepWhatWasRead)
{
    const std::string picture = "<tracks><picture filename=\"" + uri("a.jpg") + "\"/></tracks>";
    const std::string goodMusic = "<music filename=\"" + uri("song.mp3") + "\"/>";
    // Music is handed on in one call for the whole list, so an entry without a name loses the good
    // song before it as well. Subtitles are kept one by one: the first survives when the second
    // has no start. What was read from earlier sections stays in both cases.
    struct Case
    {
        const char* what;
        std::string body;
        Calls expected;
    } const cases[] = {
        {"music without file name",
         picture + "<musicitems>" + goodMusic + "<music duration=\"3\"/></musicitems>",
         {"display 1 1", "picture a.jpg 30 0 auto"}},
        {"subtitle without start",
         picture + "<musicitems>" + goodMusic + "</musicitems><subtitles>" +
             projectFileSubtitle(R"(fromposition="1" duration="2" order="0")", 1) +
             projectFileSubtitle(R"(duration="2" order="1")", 1) + "</subtitles>",
         {"display 1 1", "picture a.jpg 30 0 auto", "music later song.mp3", "subtitle-one 1 2 -1 0"}},
        {"subtitle without duration",
         "<subtitles>" + projectFileSubtitle(R"(fromposition="1")", 1) + "</subtitles>",
         {"display 1 1"}},
    };
    for (const Case& c : cases) {
        // Set to true so that the check below proves that the read wrote false.
        bool parsed = true;
        P<med::CSettingsReader> reader = read(project(withHeader(c.body)), parsed);
        EXPECT_FALSE(parsed) << c.what;
        EXPECT_EQ(replayed(reader), c.expected) << c.what;
    }
}

TEST_F(ProjectFileReader, EntriesOfMissingFilesAreLeftOutAndListed)
{
    // Five entries are to be left out: a missing file, a device, a web address, a relative name
    // although a.jpg exists in the folder, and a file on another host. One picture and one song
    // remain.
    const std::string text =
        project(withHeader("<tracks><picture filename=\"" + uri("gone.jpg") +
                           "\"/><picture filename=\"/dev/zero\"/>"
                           "<picture filename=\"http://example.com/c.jpg\"/><picture filename=\"" +
                           uri("a.jpg") +
                           "\"/>"
                           "<video filename=\"a.jpg\" starttime=\"0\" duration=\"1\"/></tracks>"
                           "<musicitems><music filename=\"file://otherhost/x.mp3\"/><music filename=\"" +
                           uri("song.mp3") + "\"/></musicitems>"));
    // Here the second argument is true, which shows in the replay as "music at-once".
    P<med::CSettingsReader> reader = med::CSettingsReader::create(nullptr, true);
    reader->setText(wxString::FromUTF8(text));
    ASSERT_TRUE(reader->parse());
    // Set on the sink directly and followed by a direct replay, since replayed() would start with
    // a new sink and lose it.
    sink.musicMessage = "song.mp3 cannot be played\n";
    reader->replay(sink);
    EXPECT_EQ(sink.calls, Calls({"display 1 1", "picture a.jpg 30 0 auto", "music at-once song.mp3"}));
    // The missing file was written as a URI but is listed by its plain path, while the entries
    // that name no local path appear as they stand in the file. They follow the order of the
    // document, tracks before music, and the sink's own message comes last without a heading.
    EXPECT_EQ(reader->getMessages().utf8_string(),
              "The following files of the project were not found and were left out:\n\n" + folder +
                  "/gone.jpg\n/dev/zero\nhttp://example.com/c.jpg\na.jpg\nfile://otherhost/x.mp3\n"
                  "song.mp3 cannot be played\n");
}

// Whether the read left out anything the file holds, whatever it names in its messages: the window's project is then
// not the file's, and a save would write it without.
TEST_F(ProjectFileReader, WhatTheReadLeavesOutOfTheFileIsTold)
{
    const std::string picture = "<picture filename=\"" + uri("a.jpg") + "\"/>";
    // The counter-example: picture, clip, credits, music and subtitle with nothing missing. The
    // credits hold an empty list of documents, which is enough for them to load at the replay.
    const std::string whole =
        "<tracks>" + picture + "<video filename=\"" + uri("clip.mp4") +
        "\" starttime=\"0\" duration=\"1\"/><credits duration=\"2\" type=\"ct_fading\" position=\"cp_end\" "
        "background=\"bt_transparent\"><documents/></credits></tracks>"
        "<musicitems><music filename=\"" +
        uri("song.mp3") + "\"/></musicitems><subtitles>" +
        projectFileSubtitle(R"(fromposition="1" duration="2" order="0")", 1) + "</subtitles>";
    // The cases mix entries that the messages would name, such as a missing file, with others that
    // they pass over in silence, such as a picture without a file name; the flag has to be set for
    // both.
    struct Case
    {
        const char* what;
        std::string body;
        bool leftOut;
    } const cases[] = {
        {"nothing", whole, false},
        {"a picture whose file is gone",
         "<tracks>" + picture + "<picture filename=\"" + uri("gone.jpg") + "\"/></tracks>", true},
        {"a picture without a file name", "<tracks>" + picture + "<picture duration=\"3\"/></tracks>", true},
        {"a clip whose file is gone",
         "<tracks><video filename=\"" + uri("gone.mp4") + "\" starttime=\"0\" duration=\"1\"/></tracks>", true},
        {"a clip without its times", "<tracks><video filename=\"" + uri("clip.mp4") + "\" duration=\"1\"/></tracks>",
         true},
        {"music whose file is gone", "<musicitems><music filename=\"" + uri("gone.mp3") + "\"/></musicitems>", true},
        {"a transition not installed", "<tracks>" + picture + "<transition name=\"Fade\"/>" + picture + "</tracks>",
         true},
        {"a title without its document", R"(<subtitles><subtitle fromposition="1" duration="2"/></subtitles>)", true},
        {"a title whose order is past the titles",
         "<subtitles>" + projectFileSubtitle(R"(fromposition="1" duration="2" order="0")", 1) +
             projectFileSubtitle(R"(fromposition="3" duration="2" order="4")", 1) + "</subtitles>",
         true},
    };
    for (const Case& c : cases) {
        bool parsed = false;
        P<med::CSettingsReader> reader = read(project(withHeader(c.body)), parsed);
        EXPECT_TRUE(parsed) << c.what;
        // The flag is asked for after the replay because a transition that is not installed keeps
        // its record through the read, and it is the replay that passes over it.
        replayed(reader);
        EXPECT_EQ(reader->leftSomethingOut(), c.leftOut) << c.what;
    }
}

} // namespace

namespace {

TEST_F(ProjectFileReader, DamagedNumbersAreClampedOrRefused)
{
    const std::string a = uri("a.jpg");
    const std::string clip = uri("clip.mp4");
    const std::string credits =
        R"( type="ct_fading" position="cp_end" background="bt_transparent"><documents/></credits>)";
    // Too large a finite number is cut to a limit: 86400 seconds for a duration and 864000 for a
    // clip's start. One that is negative or too large for a double counts as no number and takes
    // the default, 30 for a picture and 3 for credits. A null call means that the replay only has
    // to get through; those values are checked on the records below.
    struct Case
    {
        const char* what;
        std::string tracks;
        const char* call;
    } const cases[] = {
        {"a day at most", "<picture filename=\"" + a + "\" duration=\"1e12\"/>", "picture a.jpg 86400 0 auto"},
        {"past a double", "<picture filename=\"" + a + "\" duration=\"1e400\"/>", "picture a.jpg 30 0 auto"},
        {"negative", "<picture filename=\"" + a + "\" duration=\"-5\"/>", "picture a.jpg 30 0 auto"},
        {"huge angle", "<picture filename=\"" + a + "\" duration=\"4\" rotation=\"1e20\"/>", nullptr},
        {"transition", "<transition name=\"x\" duration=\"-1\"/>", nullptr},
        {"credits", "<credits duration=\"1e400\"" + credits, "credits 3"},
        {"long credits", "<credits duration=\"1e9\"" + credits, "credits 86400"},
        {"clip", "<video filename=\"" + clip + "\" starttime=\"1e300\" duration=\"1e300\"/>",
         "video clip.mp4 864000 86400"},
    };
    for (const Case& c : cases) {
        bool parsed = false;
        P<med::CSettingsReader> reader = read(project(withHeader("<tracks>" + c.tracks + "</tracks>")), parsed);
        ASSERT_TRUE(parsed) << c.what;
        const Calls calls = replayed(reader);
        if (c.call) {
            EXPECT_EQ(calls, Calls({"display 1 1", c.call})) << c.what;
        }
    }
    bool parsed = false;
    P<med::CSettingsReader> reader =
        read(project(withHeader("<tracks><picture filename=\"" + a + "\" rotation=\"1e20\"/></tracks>")), parsed);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(reader->getRecords().size(), 2u);
    // Record 0 is the display system, so the picture is record 1. The angle is reduced to one turn
    // around zero, and just that range is checked, not a particular value for 1e20.
    const double rotation = std::get<med::ProjectPictureRecord>(reader->getRecords()[1]).rotation;
    EXPECT_GT(rotation, -3.1416);
    EXPECT_LE(rotation, 3.1416);
    // Without a catalogue the transition makes no sink call, so its duration is read from the
    // record: -1 is refused and becomes the default of 3.
    reader = read(project(withHeader("<tracks><transition name=\"x\" duration=\"-1\"/></tracks>")), parsed);
    ASSERT_EQ(reader->getRecords().size(), 2u);
    EXPECT_EQ(std::get<med::ProjectTransitionRecord>(reader->getRecords()[1]).duration, 3);

    // A version or order past the integers is no version this program wrote.
    read(project(withHeader(""), R"(version="99999999999999999999" slideshow="true")"), parsed);
    EXPECT_FALSE(parsed);
    // One below the smallest 32-bit integer, -2147483648, so the lower bound is tested right at
    // its edge, while the number before it is far past the upper one.
    read(project(withHeader(""), R"(version="-2147483649" slideshow="true")"), parsed);
    EXPECT_FALSE(parsed);
}

TEST_F(ProjectFileReader, DeepNestingIsRefusedBeforeAnyTreeIsBuilt)
{
    // The nesting is put where each element belongs, credits among the tracks and document data in
    // a subtitle, so that it is the depth which is refused and not an element in the wrong place.
    // The 100000 opening tags have as many closing ones, so the text is well formed.
    for (const char* element : {"credits", "documentdata"}) {
        std::string deep;
        for (int i = 0; i < 100000; ++i)
            deep += std::string("<") + element + ">";
        for (int i = 0; i < 100000; ++i)
            deep += std::string("</") + element + ">";
        const std::string text = element == std::string("credits")
                                     ? project(withHeader("<tracks>" + deep + "</tracks>"))
                                     : project(withHeader("<subtitles><subtitle fromposition=\"0\" duration=\"1\">" +
                                                          deep + "</subtitle></subtitles>"));
        bool parsed = false;
        // The refusal is a thrown error, unlike the malformed text in the first test, for which
        // parse() returns false.
        EXPECT_THROW(read(text, parsed), med::CError) << element;
    }
}

TEST_F(ProjectFileReader, CreditsAreLoadedAtReplayAndTheirErrorsLeaveIt)
{
    // Three credits and a picture: the first gives a duration, the second takes the default of 3,
    // and the third has neither type, position nor background, so it cannot be loaded.
    const std::string text = project(withHeader(
        R"(<tracks><credits duration="12" type="ct_fading" position="cp_end" background="bt_transparent">)"
        R"(<documents/></credits><credits type="ct_scrolling" position="cp_begin" background="bt_transparent">)"
        R"(<documents/></credits><credits duration="5"/>)"
        "<picture filename=\"" +
        uri("a.jpg") + "\"/></tracks>"));
    bool parsed = false;
    P<med::CSettingsReader> reader = read(text, parsed);
    ASSERT_TRUE(parsed) << "the credits' own content is only looked at when it is loaded";
    // Replayed by hand, because the exception would leave replayed() before it could return the
    // calls; they stay in the fixture's sink.
    sink = RecordingProjectSink();
    EXPECT_THROW(reader->replay(sink), med::CError);
    // The calls made before the error are not taken back, and the picture behind the broken
    // credits is never handed on, so a caller that catches the error is left with part of the
    // project.
    EXPECT_EQ(sink.calls, Calls({"display 1 1", "credits 12", "credits 3"}));
}

} // namespace
