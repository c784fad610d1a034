// The project file through the show alone, with no window: saved, loaded and saved again it reads the same, and a
// project of the first file version loads into the values the show expects.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/xml/xml.h>

#include "app/project/files/show_project_loader.h"
#include "app/project/main_frame/credits_fit.h"
#include "app/project/tests/shipped_descriptors.h"
#include "app/show/show_project.h"
#include "cmake/test_main/test_paths.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/toolkit/xml_load.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/graphic_text.h"
#include "render/description/node_text.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"
#include "render/writers/tracklist_writer_base.h"
#include "render/writers/xml_writer.h"
#include "tests/support/crafted_pictures.h"

namespace {

using namespace med;
using peru::P;

// Names and texts outside Latin: Thai and Devanagari take three bytes a character, the clef and the face four.
constexpr const char* kOutsideLatinPicture = "ทะเล 𝄞.jpg";
constexpr const char* kOutsideLatinSong = "यात्रा 😀.mp3";
constexpr const char* kOutsideLatinTitle = "F\xc3\xbcr alle, สวัสดี नमस्ते 𝄞";
constexpr const char* kMarkupPicture = "Tom & Jerry <\"bei\"> 'Nacht'.jpg";

class ShowProjectFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without a display: no window, font of the screen or started toolkit may be needed.
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp ? tmp : "/tmp") + "/showprojectXXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        for (const char* file :
             {"a.jpg", "b.jpg", "clip.mp4", "song.mp3", kOutsideLatinPicture, kOutsideLatinSong, kMarkupPicture})
            std::ofstream(folder + "/" + file) << "x";
        base = wxString::FromUTF8(folder) + "/";
        plugins = shipped.plugins;
        ASSERT_GE(plugins->getTransitionCount(), 2);
        for (std::int32_t i = 0; i < plugins->getTransitionCount(); ++i)
            source.installedTransitions.push_back(plugins->getTransition(i));
    }
    void TearDown() override { wxFileName::Rmdir(wxString::FromUTF8(folder), wxPATH_RMDIR_RECURSIVE); }

    // The first and the second shipped transition.
    P<CPluginItem> transition(int index) const { return plugins->getTransition(index); }
    P<CShow> emptyShow() const { return CShow::create(peru::adoptPtr(new CSlideDuration(CSlideDurationDefaults{}))); }
    P<CShow> load(const wxString& text) const
    {
        const P<CShow> show = emptyShow();
        const CShowLoadResult result =
            loadShowProjectText(text, *show, plugins, source, [](const wxString&) { return 100.0; });
        EXPECT_TRUE(result.read) << text;
        EXPECT_TRUE(result.messages.empty()) << result.messages;
        return show;
    }

    // Opening credits, a rotated picture with a motion of its own, a manual fixed transition, a fixed picture, a
    // clip with a cut, two titles and music: every kind the file knows, laid out; then as many more pictures, some
    // named with every character markup escapes, and a second song.
    P<CShow> everyKindShow(int morePictures = 0) const;

    // The embedded render description names the shipped descriptors.
    const projecttest::CShippedDescriptors shipped;
    std::string folder;
    wxString base;
    P<CPluginManager> plugins;
    CShowLayoutSource source;
};

constexpr const char* kCreditsText = "Directed by nobody";
const std::vector<std::string> kCellTexts = {"Day", "Place", "Monday", "Lake"};

// A page in the titles' frame of a 4:3 show, as the track list gives its titles: the text in a text element, or
// without a text a point.
P<graphics::CGraphicDocument> textDocument(const char* text)
{
    const P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    document->SetContentBox(graphics::CDoubleRect(0, 0, 160, 120));
    if (!text) {
        document->AddElement(graphics::CGraphicPoint::Create());
        return document;
    }
    const P<graphics::CGraphicElement> element = graphics::CGraphicText::Create();
    element->SetSize(120, 30);
    static_cast<graphics::CGraphicText&>(*element).SetText(wxString::FromUTF8(text), true);
    document->AddElement(element);
    return document;
}

// A two by two table with a text in every cell.
P<graphics::CGraphicDocument> tableDocument()
{
    const P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    document->SetContentBox(graphics::CDoubleRect(0, 0, 160, 120));
    const P<graphics::CGraphicElement> element = graphics::CGraphicTable::Create();
    graphics::CGraphicTable& table = *graphics::AsGraphicTable(element.get());
    table.Resize(2, 2);
    for (int i = 0; i < 4; ++i) {
        wxRichTextBuffer text;
        text.AddParagraph(kCellTexts[i]);
        table.GetCell(i % 2, i / 2)->SetRichTextBuffer(&text);
    }
    document->AddElement(element);
    return document;
}

// The texts of a page's text elements and table cells, in document order.
std::vector<std::string> pageTexts(const graphics::CGraphicDocument& document)
{
    std::vector<std::string> texts;
    for (int i = 0; i < document.GetCount(); ++i) {
        const P<graphics::CGraphicElement> element = document.GetElement(i);
        if (const auto* text = dynamic_cast<const graphics::CGraphicText*>(element.get()))
            texts.push_back(text->GetPlainText().utf8_string());
        else if (const graphics::CGraphicTable* table = graphics::AsGraphicTable(element.get()))
            for (int row = 0; row < table->GetRowCount(); ++row)
                for (int col = 0; col < table->GetColCount(); ++col)
                    if (const wxRichTextBuffer* cell = table->GetCell(col, row)->GetRichTextBuffer())
                        texts.push_back(cell->GetText().utf8_string());
    }
    return texts;
}

CShowItem showItem(ShowItemKind kind, double length)
{
    CShowItem item;
    item.kind = kind;
    item.length = length;
    return item;
}

// Credits of 7 s at the show's beginning on a background of one colour.
CShowItem creditsItem()
{
    CShowItem credits = showItem(ShowItemKind::credits, 7);
    credits.autoResizable = false;
    credits.credits = CCreditsWizardResult::create();
    credits.credits->setDuration(7);
    credits.credits->setBackgroundColour(wxColour(1, 2, 3));
    credits.credits->setPosition(CCreditsWizardResult::cp_begin);
    credits.credits->addPage(textDocument(kCreditsText));
    return credits;
}

P<CShow> ShowProjectFiles::everyKindShow(int morePictures) const
{
    const P<CShow> show = emptyShow();
    CSlideDuration& settings = *show->getSettings();
    settings.setPictureDuration(4.5);
    settings.setTransitionDuration(1.5);
    settings.setBackgroundEnabled(true);
    settings.setBackgroundAutomaticColor(false);
    settings.setBackgroundColor(wxColour(0x10, 0x20, 0x30));
    settings.setGlobalFadeInOut(true);
    settings.setRandomTransitions({transition(1)});
    settings.setTitle(wxString::FromUTF8(kOutsideLatinTitle));
    show->setDisplaySystem(2, 2);

    CShowItem credits = creditsItem();
    show->appendItem(ShowTrack::main, credits);
    CShowItem a = showItem(ShowItemKind::picture, 1);
    a.file = wxFileName(base + "a.jpg");
    a.rotation = 1.5707963;
    a.kenBurns = CKenBurnsParams::create(kbetCustom);
    a.kenBurns->setStart(0.25, 0.5, 0.4);
    show->appendItem(ShowTrack::main, a);
    CShowItem spin = showItem(ShowItemKind::transition, 2.5);
    spin.transition = transition(0);
    spin.manual = true;
    spin.autoResizable = false;
    show->appendItem(ShowTrack::main, spin);
    CShowItem b = showItem(ShowItemKind::picture, 3);
    b.file = wxFileName(base + wxString::FromUTF8(kOutsideLatinPicture));
    b.autoResizable = false;
    show->appendItem(ShowTrack::main, b);
    CShowItem clip = showItem(ShowItemKind::videoClip, 8);
    clip.file = wxFileName(base + "clip.mp4");
    clip.fileOffset = 0.5;
    clip.cuts = {{1.0, 2.5}};
    show->appendItem(ShowTrack::main, clip);
    for (int i = 0; i < 3; ++i) {
        CShowItem title = showItem(ShowItemKind::title, 2);
        title.start = 8 + i;
        title.fadeDuration = 0.5;
        title.specialUse = i % 2;
        // A point, a text and a table.
        title.document = i == 0 ? textDocument(nullptr) : i == 1 ? textDocument(kOutsideLatinTitle) : tableDocument();
        show->appendItem(ShowTrack::titles, title);
    }
    show->addMusic({wxFileName(base + wxString::FromUTF8(kOutsideLatinSong)), 100});
    for (int i = 0; i < morePictures; ++i) {
        CShowItem more = showItem(ShowItemKind::picture, 2);
        more.file = wxFileName(base + (i % 3 ? wxString("b.jpg") : wxString::FromUTF8(kMarkupPicture)));
        show->appendItem(ShowTrack::main, more);
    }
    if (morePictures > 0)
        show->addMusic({wxFileName(base + "song.mp3"), 30});
    double picture = 0, transitionLength = 0;
    computeShowDurations(*show, picture, transitionLength);
    layoutShow(*show, source, picture, transitionLength);
    return show;
}

TEST_F(ShowProjectFiles, SaveLoadSaveThroughTheShowGivesTheSameBytes)
{
    const P<CShow> show = everyKindShow();

    const wxString first = composeShowProjectText(*show);
    const P<CShow> loaded = load(first);
    const wxString second = composeShowProjectText(*loaded);
    const wxString third = composeShowProjectText(*load(second));
    EXPECT_EQ(third, second) << "save, load, save through the show";
    EXPECT_EQ(second, first);
    // The embedded render description went along.
    EXPECT_NE(first.Find("<kestrel-xml>"), wxNOT_FOUND);
    // Producing's descriptions, the titles' pages in them, are those of the show that was saved.
    wxString video, audio, loadedVideo, loadedAudio;
    writeShowRenderDescriptions(*show, video, audio);
    writeShowRenderDescriptions(*loaded, loadedVideo, loadedAudio);
    EXPECT_NE(video.Find("plugindata"), wxNOT_FOUND);
    EXPECT_EQ(loadedVideo, video);
    EXPECT_EQ(loadedAudio, audio);

    // The show read back, laid out as the window lays it out.
    std::string kinds;
    for (const CShowItem& item : loaded->getItems(ShowTrack::main))
        kinds += "PVTCt"[int(item.kind)];
    ASSERT_EQ(kinds, "CPTPTV") << "the opening credits first, a new transition between the pictures and the clip";
    const std::vector<CShowItem>& items = loaded->getItems(ShowTrack::main);
    EXPECT_DOUBLE_EQ(items[1].start, 7);
    EXPECT_DOUBLE_EQ(items[1].length, 4.5);
    EXPECT_DOUBLE_EQ(items[2].length, 2.5);
    ASSERT_TRUE(items[2].transition && items[4].transition);
    EXPECT_EQ(items[2].transition->getName(), transition(0)->getName());
    EXPECT_EQ(items[4].transition->getName(), transition(1)->getName()) << "the random list's";
    EXPECT_DOUBLE_EQ(items[5].fileOffset, 0.5);
    const std::vector<CShowItem>& titles = loaded->getItems(ShowTrack::titles);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[1].specialUse, 1);
    EXPECT_EQ(pageTexts(*titles[0].document), std::vector<std::string>{});
    EXPECT_EQ(pageTexts(*titles[1].document), std::vector<std::string>{kOutsideLatinTitle});
    EXPECT_EQ(pageTexts(*titles[2].document), kCellTexts);
    ASSERT_EQ(items[0].credits->getPageCount(), 1);
    EXPECT_EQ(pageTexts(*items[0].credits->getPage(0)), std::vector<std::string>{kCreditsText});
    EXPECT_EQ(loaded->getAspectKind(), 2);
    EXPECT_EQ(loaded->getVideoNorm(), 2);
    EXPECT_EQ(loaded->getSettings()->getTitle(), wxString::FromUTF8(kOutsideLatinTitle));
    EXPECT_EQ(items[3].file.GetFullName(), wxString::FromUTF8(kOutsideLatinPicture));
    ASSERT_EQ(loaded->getMusic().size(), 1u);
    EXPECT_EQ(loaded->getMusic()[0].file.GetFullName(), wxString::FromUTF8(kOutsideLatinSong));
    EXPECT_EQ(loaded->getSettings()->getBackgroundColor(), wxColour(0x10, 0x20, 0x30));
}

// The project is printed straight into bytes, its render description a few hundred tracks at a time: the bytes are
// those the toolkit's Save writes of the project's tree with the description parsed whole, as it was saved before.
TEST_F(ShowProjectFiles, TheProjectIsPrintedAsTheToolkitSavesTheWholeTree)
{
    const P<CShow> show = everyKindShow(700);
    const std::string printed = composeShowProjectText(*show).utf8_string();

    const P<CXmlWriter> project = CXmlWriter::create(true, 2);
    const P<ITracklistWriter> render = createShowRenderWriter(*show);
    writeShowProject(*show, *project, *render);
    auto* description = dynamic_cast<CKestrelWriterBase*>(render.get());
    ASSERT_NE(description, nullptr);
    // Made ready for output as a save does, once.
    delete render->takeInfileElement();
    wxXmlDocument whole;
    ASSERT_TRUE(peru::loadXmlText(whole, kestrel::infilexml::writeNodeAsBytes(*description->getInfile(), "infile")));
    project->setEmbeddedRenderDescription(whole.DetachRoot());
    project->getXmlBytes();
    wxMemoryOutputStream out;
    ASSERT_TRUE(project->getDocument().Save(out, 1));
    std::string saved(std::size_t(out.GetLength()), '\0');
    out.CopyTo(saved.data(), saved.size());

    const auto differ = std::mismatch(printed.begin(), printed.end(), saved.begin(), saved.end());
    const std::size_t at = std::size_t(differ.first - printed.begin());
    EXPECT_TRUE(printed == saved) << "sizes " << printed.size() << " and " << saved.size() << ", first difference at "
                                  << at << ":\n"
                                  << printed.substr(at > 200 ? at - 200 : 0, 400) << "\n---\n"
                                  << saved.substr(at > 200 ? at - 200 : 0, 400);
    std::size_t tracks = 0;
    for (std::size_t at = printed.find("<track "); at != std::string::npos; at = printed.find("<track ", at + 1))
        ++tracks;
    EXPECT_GT(tracks, 1000u) << "pieces of both lists";
    EXPECT_NE(printed.find("Tom%20&amp;%20Jerry"), std::string::npos) << printed.substr(0, 2000);
}

// The project of a show of every kind, with turns and lengths whose numbers take every form, is the file a known good
// save wrote, byte for byte: the format is fixed, however its writer prints it.
TEST_F(ShowProjectFiles, AProjectOfEveryKindIsTheKnownGoodFile)
{
    const P<CShow> show = everyKindShow(5);
    const double turns[] = {1.0 / 3, 1e-7, -2.5e8, 123456.5, -0.0};
    for (std::size_t i = 0, turned = 0; i < show->getItems(ShowTrack::main).size() && turned < std::size(turns); ++i)
        if (show->getItem(ShowTrack::main, i).kind == ShowItemKind::picture)
            show->changeItem(ShowTrack::main, i, [&](CShowItem& item) { item.rotation = turns[turned++]; });
    show->changeItem(ShowTrack::titles, 0, [](CShowItem& title) {
        title.start = 8.0 / 3;
        title.fadeDuration = 0.1 + 0.2;
    });
    std::string printed = composeShowProjectBytes(*show);
    // The test's folder, as the file's names and its URIs give it.
    for (const std::string& place : {peru::pathToURIWxString(base).utf8_string(), base.utf8_string()})
        for (std::size_t at = printed.find(place); at != std::string::npos; at = printed.find(place, at))
            printed.replace(at, place.size(), "@FOLDER@/");

    std::ifstream in(lumetta::test::path("LUMETTA_PROJECT_TEST_DATA") + "/every_kind_show.sedprj", std::ios::binary);
    ASSERT_TRUE(in) << "no known good file";
    const std::string known((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto differ = std::mismatch(printed.begin(), printed.end(), known.begin(), known.end());
    const std::size_t at = std::size_t(differ.first - printed.begin());
    EXPECT_TRUE(printed == known) << "sizes " << printed.size() << " and " << known.size() << ", first difference at "
                                  << at << ":\n"
                                  << printed.substr(at > 200 ? at - 200 : 0, 400) << "\n---\n"
                                  << known.substr(at > 200 ? at - 200 : 0, 400);
}

// Printing a long show's project takes memory in proportion to its text, well below what its render description's
// whole printed tree and the toolkit's tree of it took (25 times the text; now about 15, most of it the project's
// own tree and the text handed back as the toolkit's string).
TEST_F(ShowProjectFiles, PrintingALongShowTakesMemoryInProportionToItsText)
{
    const P<CShow> show = everyKindShow(3000);
    // Measured first: a print before it would leave its freed memory for this one.
    const long growthKiB = testsupport::peakMemoryGrowthKiB([&show] { composeShowProjectText(*show); });
    const std::size_t textBytes = composeShowProjectText(*show).utf8_string().size();
    ASSERT_GT(growthKiB, 0);
    RecordProperty("text_kib", int(textBytes / 1024));
    RecordProperty("growth_kib", int(growthKiB));
    EXPECT_LT(double(growthKiB) * 1024, 20.0 * double(textBytes))
        << "peak growth " << growthKiB << " KiB for " << textBytes / 1024 << " KiB of text";
}

// The project printed into memory, as far as its write went.
struct ProjectBytes : IXmlBytesOut
{
    std::string bytes;
    void write(std::string_view piece) override { bytes.append(piece); }
    std::uint64_t written() const override { return bytes.size(); }
};

// A write never passes the size it is given. Where the project would pass it with its render description, it is
// written without (the program never reads that description back), and opens as the same show; where it passes it
// even so, nothing beyond the size goes out and the write is refused.
TEST_F(ShowProjectFiles, AProjectIsWrittenWithinTheSizeItIsGiven)
{
    const P<CShow> show = everyKindShow();
    const std::string whole = composeShowProjectBytes(*show);
    const std::size_t open = whole.find("\n <kestrel-xml>");
    const std::string close = "</kestrel-xml>";
    const std::size_t end = whole.find(close);
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string bare = whole.substr(0, open) + whole.substr(end + close.size());

    struct SizeCase
    {
        const char* name;
        std::uint64_t maxBytes;
        const std::string* written;
    };
    const SizeCase cases[] = {{"room for all of it", whole.size(), &whole},
                              {"a byte short of its description", whole.size() - 1, &bare},
                              {"room for the project alone", bare.size(), &bare},
                              {"a byte short of the project", bare.size() - 1, nullptr}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectBytes out;
        const P<CShowProjectSnapshot> snapshot = CShowProjectSnapshot::take(*show);
        if (!c.written) {
            EXPECT_THROW(snapshot->write(out, c.maxBytes), CProjectTooLarge);
            EXPECT_LE(out.bytes.size(), c.maxBytes) << "nothing beyond the size went out";
            continue;
        }
        const bool described = snapshot->write(out, c.maxBytes);
        EXPECT_EQ(described, c.written == &whole);
        ASSERT_TRUE(out.bytes == *c.written) << out.bytes.size() << " bytes for " << c.written->size();
        EXPECT_TRUE(composeShowProjectBytes(*load(wxString::FromUTF8(out.bytes))) == whole) << "the same show opens";
    }
}

// A snapshot copied into memory made beforehand, at once or in slices, writes the project a snapshot into fresh
// memory writes, whatever the room: one short of the show's items, as many, or more (what a show that lost items
// since leaves over).
TEST_F(ShowProjectFiles, ASnapshotInMemoryMadeBeforehandWritesTheSameProject)
{
    const P<CShow> show = everyKindShow();
    const std::string expected = composeShowProjectBytes(*show);
    const std::size_t main = show->getItems(ShowTrack::main).size();
    const std::size_t titles = show->getItems(ShowTrack::titles).size();
    ASSERT_GT(titles, 0u);
    struct RoomCase
    {
        const char* name;
        std::size_t main;
        std::size_t titles;
    };
    const RoomCase cases[] = {
        {"none", 0, 0}, {"short", main - 1, titles - 1}, {"as many", main, titles}, {"more", main + 40, titles + 3}};
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectBytes out;
        CShowProjectSnapshot::take(*show, CShowSnapshotRoom::make(c.main, c.titles))->write(out, std::uint64_t(-1));
        EXPECT_TRUE(out.bytes == expected) << out.bytes.size() << " bytes for " << expected.size();
        const P<CShowProjectSnapshot> sliced =
            CShowProjectSnapshot::begin(*show, CShowSnapshotRoom::make(c.main, c.titles));
        for (int slices = 0; !sliced->takeMore(std::chrono::seconds(0)); ++slices)
            ASSERT_LT(slices, 100);
        ProjectBytes slicedOut;
        sliced->write(slicedOut, std::uint64_t(-1));
        EXPECT_TRUE(slicedOut.bytes == expected)
            << slicedOut.bytes.size() << " bytes in slices for " << expected.size();
    }
}

// An edit made between a snapshot's slices, by its name.
struct SnapshotEdit
{
    const char* name;
    std::function<void(CShow&)> edit;
};

// For each case, a snapshot of a fresh show taken in slices of no time, the edit made after each slice: it becomes
// whole in no more than two slices beyond those of the show left alone, and writes the show as the edits left it.
void expectSnapshotWholeUnderSteadyEdits(const std::function<P<CShow>()>& makeShow,
                                         const std::vector<SnapshotEdit>& cases, int fewestSlicesAlone)
{
    const auto slicesLeftAlone = [&] {
        const P<CShow> show = makeShow();
        const P<CShowProjectSnapshot> snapshot = CShowProjectSnapshot::begin(*show);
        int slices = 1;
        while (!snapshot->takeMore(std::chrono::seconds(0)))
            ++slices;
        return slices;
    }();
    ASSERT_GT(slicesLeftAlone, fewestSlicesAlone);
    for (const SnapshotEdit& c : cases) {
        SCOPED_TRACE(c.name);
        const P<CShow> show = makeShow();
        const P<CShowProjectSnapshot> snapshot = CShowProjectSnapshot::begin(*show);
        int slices = 1;
        bool whole = false;
        // A slice of no time takes a few hundred items; an edit follows each.
        while (!(whole = snapshot->takeMore(std::chrono::seconds(0))) && slices <= slicesLeftAlone + 2) {
            c.edit(*show);
            ++slices;
        }
        if (!whole) {
            ADD_FAILURE() << slices << " slices without the snapshot becoming whole, " << slicesLeftAlone
                          << " for the show left alone";
            continue;
        }
        const std::string expected = composeShowProjectBytes(*show);
        ProjectBytes out;
        snapshot->write(out, std::uint64_t(-1));
        EXPECT_TRUE(out.bytes == expected) << out.bytes.size() << " bytes for " << expected.size();
    }
}

// A snapshot taken a slice at a time while the show changes between its slices holds the show as it stands when its
// last slice ends: what an edit changed of the items taken already is taken again, never a mix of before and after.
// Once whole, it hears the show no more.
TEST_F(ShowProjectFiles, ASnapshotTakenInSlicesHoldsTheShowAsItStandsAtItsLastSlice)
{
    const auto turn = [](std::size_t index) {
        return [index](CShow& show) {
            show.changeItem(ShowTrack::main, index, [](CShowItem& item) { item.rotation += 1; });
        };
    };
    const SnapshotEdit cases[] = {
        {"nothing", [](CShow&) {}},
        {"a picture taken turned", turn(1)},
        {"a picture not taken yet turned", [&](CShow& show) { turn(show.getItems(ShowTrack::main).size() - 2)(show); }},
        {"what the program found of a picture taken",
         [](CShow& show) {
             std::size_t picture = 5;
             while (show.getItem(ShowTrack::main, picture).kind != ShowItemKind::picture)
                 ++picture;
             show.changeFoundOfItem(ShowTrack::main, picture, [](CShowItem& item) { item.rotation = 2; });
         }},
        {"an item inserted before those taken",
         [](CShow& show) { show.insertItem(ShowTrack::main, 3, show.getItem(ShowTrack::main, 1)); }},
        {"an item taken removed", [](CShow& show) { show.removeItem(ShowTrack::main, 2); }},
        {"items taken removed at once",
         [](CShow& show) {
             show.removeItems({show.getItem(ShowTrack::main, 5).id, show.getItem(ShowTrack::main, 9).id});
         }},
        {"an item taken moved to the end",
         [](CShow& show) { show.moveItem(ShowTrack::main, 1, show.getItems(ShowTrack::main).size() - 1); }},
        {"laid out again", [&](CShow& show) { layoutShow(show, source, 3, 1); }},
        {"a title changed",
         [](CShow& show) { show.changeItem(ShowTrack::titles, 1, [](CShowItem& item) { item.fadeDuration = 0.25; }); }},
        {"the settings",
         [](CShow& show) {
             show.getSettings()->setTitle("Another title");
             show.getSettings()->setGlobalFadeInOut(false);
             show.settingsChanged();
         }},
        {"the music",
         [&](CShow& show) {
             show.addMusic({wxFileName(base + "song.mp3"), 12});
         }},
        {"cleared", [](CShow& show) { show.clear(); }},
    };
    for (const SnapshotEdit& c : cases) {
        SCOPED_TRACE(c.name);
        const P<CShow> show = everyKindShow(700);
        const P<CShowProjectSnapshot> snapshot = CShowProjectSnapshot::begin(*show);
        // A slice of no time takes a few hundred items.
        ASSERT_FALSE(snapshot->takeMore(std::chrono::seconds(0)));
        EXPECT_FALSE(snapshot->isWhole());
        c.edit(*show);
        for (int slices = 0; !snapshot->takeMore(std::chrono::seconds(0)); ++slices)
            ASSERT_LT(slices, 100);
        const std::string expected = composeShowProjectBytes(*show);
        show->getSettings()->setTitle("After");
        show->settingsChanged();
        ProjectBytes out;
        snapshot->write(out, std::uint64_t(-1));
        EXPECT_TRUE(out.bytes == expected) << out.bytes.size() << " bytes for " << expected.size();
    }
}

// The user going on editing near the start of a long show while its autosave takes it: each edit between the slices
// once cut the copy back to its place, so that under steady deletes it never reached the end. The snapshot now
// becomes whole in about the slices of a show left alone, and holds the show as it stands after the edits.
TEST_F(ShowProjectFiles, ASnapshotInSlicesBecomesWholeWhileTheShowIsEditedNearItsStartAfterEachSlice)
{
    const auto picture = [](const CShow& show, std::size_t from) {
        while (show.getItem(ShowTrack::main, from).kind != ShowItemKind::picture)
            ++from;
        return from;
    };
    const std::vector<SnapshotEdit> cases = {
        {"a picture deleted as the window deletes, the show laid out again",
         [&](CShow& show) {
             show.removeItems({show.getItem(ShowTrack::main, picture(show, 3)).id});
             layoutShow(show, source, 3, 1);
         }},
        {"an item removed by its place", [](CShow& show) { show.removeItem(ShowTrack::main, 2); }},
        {"a picture inserted, the show laid out again",
         [&](CShow& show) {
             show.insertItem(ShowTrack::main, 3, show.getItem(ShowTrack::main, picture(show, 1)));
             layoutShow(show, source, 3, 1);
         }},
        {"an item moved among those taken", [](CShow& show) { show.moveItem(ShowTrack::main, 1, 4); }},
        {"a title removed",
         [](CShow& show) {
             if (!show.getItems(ShowTrack::titles).empty())
                 show.removeItem(ShowTrack::titles, 0);
         }},
    };
    expectSnapshotWholeUnderSteadyEdits([&] { return everyKindShow(3000); }, cases, 10);
}

// The same for the titles: each edit of a title taken cut their copy back to its place, so that a user editing the
// first titles of a show of a great many kept the autosave from ever taking the last. The edited title alone is taken
// again, and the snapshot holds the titles as they stand after the edits, each with its own document.
TEST_F(ShowProjectFiles, ASnapshotInSlicesBecomesWholeWhileTheTitlesAreEditedNearTheirStartAfterEachSlice)
{
    constexpr int kTitles = 700;
    const auto titledShow = [&] {
        const P<CShow> show = everyKindShow(300);
        for (int i = 0; i < kTitles; ++i) {
            CShowItem title = showItem(ShowItemKind::title, 1);
            title.start = 0.5 * i;
            title.document = textDocument(("Title " + std::to_string(i)).c_str());
            show->appendItem(ShowTrack::titles, title);
        }
        return show;
    };
    const auto last = [](const CShow& show) { return show.getItems(ShowTrack::titles).size() - 1; };
    const std::vector<SnapshotEdit> cases = {
        {"a title taken out", [](CShow& show) { show.removeItem(ShowTrack::titles, 1); }},
        {"a title put in",
         [](CShow& show) {
             CShowItem title = show.getItem(ShowTrack::titles, 2);
             title.document = textDocument("Put in");
             show.insertItem(ShowTrack::titles, 1, title);
         }},
        {"a title moved last", [&](CShow& show) { show.moveItem(ShowTrack::titles, 1, last(show)); }},
        {"the last title moved near the start", [&](CShow& show) { show.moveItem(ShowTrack::titles, last(show), 2); }},
        {"a title moved among those taken", [](CShow& show) { show.moveItem(ShowTrack::titles, 3, 1); }},
        {"a title's text changed",
         [](CShow& show) {
             show.changeItem(ShowTrack::titles, 1, [](CShowItem& title) { title.document = textDocument("Changed"); });
         }},
    };
    expectSnapshotWholeUnderSteadyEdits(titledShow, cases, 6);
}

// What no reader of XML can read is not written: the project's write is refused, its reason given, rather than
// saved as a file the program cannot open again.
TEST_F(ShowProjectFiles, AProjectHoldingACharacterNoProjectFileCanHoldIsRefused)
{
    for (const wxString& title :
         {wxString("a") + wxString(wchar_t(0x1)) + "b", wxString(wchar_t(0x1F)), wxString(wchar_t(0xFFFE))}) {
        const P<CShow> show = everyKindShow();
        show->getSettings()->setTitle(title);
        ProjectBytes out;
        try {
            CShowProjectSnapshot::take(*show)->write(out, std::uint64_t(-1));
            ADD_FAILURE() << "written: " << out.bytes.substr(0, 200);
        } catch (const CProjectTooLarge&) {
            ADD_FAILURE() << "refused for its size";
        } catch (const CError& error) {
            EXPECT_NE(std::string(error.getMessage()).find("character"), std::string::npos) << error.getMessage();
        }
    }
}

// Pictures and songs named with whatever a Linux name may hold: characters a URI or markup escapes, line breaks and
// control characters, bytes that are no UTF-8, the two characters no XML text can hold, a path longer than the system
// takes in one piece. Saved and opened again, each still names its file, and the project opens without a word.
TEST_F(ShowProjectFiles, OddNamesOfFilesNameTheSameFilesAfterSaveAndOpen)
{
    peru::useNativePathConversion();
    std::string deep = folder;
    for (char part = 'a'; part < 'a' + 20; ++part) {
        deep += "/" + std::string(200, part);
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    const std::vector<std::string> names = {"/two words.jpg",
                                            "/hash#.jpg",
                                            "/100%.jpg",
                                            "/%20.jpg",
                                            "/what?.jpg",
                                            "/a+b;c=d&e.jpg",
                                            "/line\nbreak.jpg",
                                            "/control\x01\x1f\x7f.jpg",
                                            "/back\\slash.jpg",
                                            "/caf\xe9 \xff.jpg",
                                            "/\xed\xa0\x80.jpg",
                                            "/ lead trail .jpg",
                                            "/&lt;\"'>.jpg",
                                            "/file:x.jpg",
                                            "/\xef\xbf\xbe\xef\xbf\xbf.jpg",
                                            "/\xef\xb7\x90.jpg",
                                            "/a\r\tb.jpg"};
    const P<CShow> show = emptyShow();
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(folder + name);
    paths.push_back(deep + "/deep.jpg");
    for (const std::string& path : paths) {
        std::ofstream(path) << "x";
        CShowItem item = showItem(ShowItemKind::picture, 2);
        item.file = wxFileName(peru::fromNativePathWx(path));
        show->appendItem(ShowTrack::main, item);
        show->addMusic({wxFileName(peru::fromNativePathWx(path)), 10});
    }

    wxString text;
    try {
        text = composeShowProjectText(*show);
    } catch (const CError& error) {
        FAIL() << "not saved: " << std::string(error.getMessage());
    }
    const P<CShow> loaded = load(text);
    std::vector<std::string> pictures, songs;
    for (const CShowItem& item : loaded->getItems(ShowTrack::main))
        if (item.kind == ShowItemKind::picture)
            pictures.push_back(peru::toNativePathWx(item.file.GetFullPath()));
    for (const auto& song : loaded->getMusic())
        songs.push_back(peru::toNativePathWx(song.file.GetFullPath()));
    EXPECT_EQ(pictures, paths);
    EXPECT_EQ(songs, paths);
}

// Pictures turned as the turn command turns them, a quarter at a time: saved and opened again, each is turned as it
// was, and saved again the file is the same.
TEST_F(ShowProjectFiles, TurnedPicturesOpenTurnedAsTheyWereSaved)
{
    constexpr double pi = 3.14159265358979323846;
    const double turns[] = {0, pi / 2, pi, -pi / 2, 1.5707963, 0.25};
    const P<CShow> show = emptyShow();
    for (const double turn : turns) {
        CShowItem item = showItem(ShowItemKind::picture, 2);
        item.file = wxFileName(base + "a.jpg");
        item.rotation = turn;
        show->appendItem(ShowTrack::main, item);
    }
    double picture = 0, transition = 0;
    computeShowDurations(*show, picture, transition);
    layoutShow(*show, source, picture, transition);
    const wxString first = composeShowProjectText(*show);
    const P<CShow> loaded = load(first);
    std::vector<double> read;
    for (const CShowItem& item : loaded->getItems(ShowTrack::main))
        if (item.kind == ShowItemKind::picture)
            read.push_back(item.rotation);
    ASSERT_EQ(read.size(), std::size(turns));
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_NEAR(read[i], turns[i], 1e-6) << "picture " << i;
    const wxString second = composeShowProjectText(*loaded);
    EXPECT_TRUE(second == first) << second.utf8_string() << "\n----\n" << first.utf8_string();
}

// Credits whose length the show changed after they were made (12 s where the wizard gave 7 s) save and open at the
// show's length, both as the item's and as the credits' own, with no window to keep the credits in step.
TEST_F(ShowProjectFiles, CreditsSaveAndOpenAtTheLengthTheShowHolds)
{
    const P<CShow> show = emptyShow();
    CShowItem credits = creditsItem();
    show->appendItem(ShowTrack::main, credits);
    CShowItem picture = showItem(ShowItemKind::picture, 3);
    picture.file = wxFileName(base + "a.jpg");
    picture.autoResizable = false;
    show->appendItem(ShowTrack::main, picture);
    show->changeItem(ShowTrack::main, 0, [](CShowItem& item) { item.length = 12; });
    double pictureLength = 0, transitionLength = 0;
    computeShowDurations(*show, pictureLength, transitionLength);
    layoutShow(*show, source, pictureLength, transitionLength);
    ASSERT_DOUBLE_EQ(show->getItems(ShowTrack::main)[0].length, 12);

    const P<CShow> loaded = load(composeShowProjectText(*show));
    const std::vector<CShowItem>& items = loaded->getItems(ShowTrack::main);
    ASSERT_FALSE(items.empty());
    ASSERT_EQ(items[0].kind, ShowItemKind::credits);
    EXPECT_DOUBLE_EQ(items[0].length, 12);
    ASSERT_TRUE(items[0].credits);
    EXPECT_DOUBLE_EQ(items[0].credits->getDuration(), 12);
    EXPECT_DOUBLE_EQ(items.back().start, 12) << "the picture follows the credits";
}

// The show holds one length for a credits item, whatever its credits were made with: transparent closing credits the
// show made 12 s long, where the wizard gave them 7 s, leave new opening credits the content less 12 s, and the
// project holds them at 12 s.
TEST_F(ShowProjectFiles, NewCreditsAreFittedAndTheProjectWrittenAtTheLengthTheShowHoldsForStandingCredits)
{
    const P<CShow> show = emptyShow();
    for (const char* name : {"a.jpg", "b.jpg"}) {
        CShowItem picture = showItem(ShowItemKind::picture, 15);
        picture.file = wxFileName(base + name);
        picture.autoResizable = false;
        show->appendItem(ShowTrack::main, picture);
    }
    CShowItem closing = showItem(ShowItemKind::credits, 7);
    closing.autoResizable = false;
    closing.credits = CCreditsWizardResult::create();
    closing.credits->setDuration(7);
    closing.credits->setBackgroundTransparent();
    closing.credits->setPosition(CCreditsWizardResult::cp_end);
    show->appendItem(ShowTrack::main, closing);
    show->changeItem(ShowTrack::main, 2, [](CShowItem& item) { item.length = 12; });
    double pictureLength = 0, transitionLength = 0;
    computeShowDurations(*show, pictureLength, transitionLength);
    layoutShow(*show, source, pictureLength, transitionLength);
    const double content = getContentLength(*show);
    ASSERT_GE(content, 20);
    ASSERT_DOUBLE_EQ(closing.credits->getDuration(), 7) << "the credits keep the length they were made with";

    const P<CCreditsWizardResult> opening = CCreditsWizardResult::create();
    opening->setBackgroundTransparent();
    opening->setPosition(CCreditsWizardResult::cp_begin);
    opening->setDuration(content);
    const CreditsFitting fitting = fitCreditsToShow(*show, *opening);
    EXPECT_EQ(fitting.outcome, CreditsFitting::kShortened);
    EXPECT_DOUBLE_EQ(fitting.room, std::trunc(content - 12));
    EXPECT_DOUBLE_EQ(fitting.duration, std::trunc(content - 12));

    const wxString text = composeShowProjectText(*show);
    const std::regex credits("<credits [^>]*duration=\"([0-9.]+)\"");
    std::smatch found;
    const std::string printed = text.utf8_string();
    ASSERT_TRUE(std::regex_search(printed, found, credits)) << printed.substr(0, 3000);
    EXPECT_DOUBLE_EQ(std::stod(found[1].str()), 12);
}

// A picture put on a title keeps the name of its file and is named after it: a file's name may hold what no XML text
// can. The project saves, and opened again the picture still names its file.
TEST_F(ShowProjectFiles, APictureOnATitleNamedWithWhatNoXmlTextHoldsSavesAndNamesItsFile)
{
    peru::useNativePathConversion();
    for (const char* name : {"/photo\x01.jpg", "/photo\xef\xbf\xbe.jpg", "/line\nbreak\t.jpg", "/caf\xe9 & <b>.jpg"}) {
        SCOPED_TRACE(name);
        const wxString path = peru::fromNativePathWx(folder + name);
        CShowItem title = showItem(ShowItemKind::title, 2);
        title.start = 1;
        title.document = textDocument(nullptr);
        const P<graphics::CGraphicElement> element = graphics::CGraphicImage::Create();
        auto& image = static_cast<graphics::CGraphicImage&>(*element);
        image.SetFileName(wxFileName(path));
        image.SetName(wxFileName(path).GetFullName());
        image.SetSize(40, 22.5);
        title.document->AddElement(element);
        const P<CShow> show = emptyShow();
        show->appendItem(ShowTrack::titles, title);
        wxString text;
        try {
            text = composeShowProjectText(*show);
        } catch (const CError& error) {
            ADD_FAILURE() << "not saved: " << std::string(error.getMessage());
            continue;
        }
        const P<CShow> loaded = load(text);
        ASSERT_EQ(loaded->getItems(ShowTrack::titles).size(), 1u);
        const graphics::CGraphicDocument& page = *loaded->getItems(ShowTrack::titles)[0].document;
        ASSERT_EQ(page.GetCount(), 2);
        const auto* read = dynamic_cast<const graphics::CGraphicImage*>(page.GetElement(1).get());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(peru::toNativePathWx(read->GetFileName().GetFullPath()), folder + name);
    }
}

// Titles in every script and with the characters markup escapes, in a title, on a credits page and as the show's
// title: opened again, each text is as it was written.
TEST_F(ShowProjectFiles, TitlesOfEveryScriptAndOfMarkupReadBackAsTheyWereWritten)
{
    const std::vector<std::string> texts = {
        "a & b < c > d \" e ' f ]]> g &amp; <!-- h --> <![CDATA[ i ]]>",
        "\xd8\xa7\xd9\x84\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xa9 \xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa "
        "\xe4\xb8\xad\xe6\x96\x87 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 "
        "\xce\xb5\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac \xd1\x80\xd1\x83\xd1\x81 " +
            std::string(kOutsideLatinTitle) + " \xf0\x9f\x98\x80\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9",
        "tab\tand  two spaces, \xc2\x85 \xc2\xa0 \xe2\x80\xa8 \xef\xb7\x90 \xf4\x8f\xbf\xbd",
        "  leading and trailing  "};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const P<CShow> show = emptyShow();
        show->getSettings()->setTitle(wxString::FromUTF8(text));
        CShowItem credits = showItem(ShowItemKind::credits, 5);
        credits.credits = CCreditsWizardResult::create();
        credits.credits->setDuration(5);
        credits.credits->addPage(textDocument(text.c_str()));
        show->appendItem(ShowTrack::main, credits);
        CShowItem title = showItem(ShowItemKind::title, 2);
        title.start = 1;
        title.document = textDocument(text.c_str());
        show->appendItem(ShowTrack::titles, title);
        const std::vector<std::string> written = pageTexts(*title.document);

        const P<CShow> loaded = load(composeShowProjectText(*show));
        EXPECT_EQ(loaded->getSettings()->getTitle().utf8_string(), text);
        ASSERT_EQ(loaded->getItems(ShowTrack::titles).size(), 1u);
        EXPECT_EQ(pageTexts(*loaded->getItems(ShowTrack::titles)[0].document), written);
        ASSERT_EQ(loaded->getItems(ShowTrack::main).size(), 1u);
        ASSERT_EQ(loaded->getItems(ShowTrack::main)[0].credits->getPageCount(), 1);
        EXPECT_EQ(pageTexts(*loaded->getItems(ShowTrack::main)[0].credits->getPage(0)), written);
    }
}

TEST_F(ShowProjectFiles, AProjectOfTheFirstVersionLoadsIntoTheShow)
{
    // Version 1 knew no transition entries and no background.
    const wxString text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<movieeditor slideshow=\"true\" version=\"1\">"
                          "<tracks><picture filename=\"" +
                          base +
                          "a.jpg\" duration=\"9\" index=\"0\" rotation=\"0\" autoresizable=\"true\"/>"
                          "<picture filename=\"" +
                          base +
                          "b.jpg\" duration=\"6\" index=\"1\" rotation=\"3.14159\" autoresizable=\"false\"/></tracks>"
                          "<settings><setting key=\"pictureduration\" value=\"4\"/>"
                          "<setting key=\"transitionduration\" value=\"1\"/>"
                          "<setting key=\"background.enabled\" value=\"true\"/>"
                          "<setting key=\"transition\" value=\"" +
                          transition(1)->getName() +
                          "\"/></settings>"
                          "<musicitems/><subtitles/><display-system norm=\"ntsc\" aspect-ratio=\"16:9\"/>"
                          "<title default=\"Old show\" name=\"\"/></movieeditor>";
    const P<CShow> show = load(text);
    const std::vector<CShowItem>& items = show->getItems(ShowTrack::main);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, ShowItemKind::picture);
    EXPECT_DOUBLE_EQ(items[0].length, 4) << "a resizable picture takes the show's duration";
    EXPECT_EQ(items[1].kind, ShowItemKind::transition);
    EXPECT_EQ(items[1].transition->getName(), transition(1)->getName()) << "made anew with the show's transition";
    EXPECT_DOUBLE_EQ(items[1].start, 4);
    EXPECT_DOUBLE_EQ(items[1].length, 1);
    EXPECT_DOUBLE_EQ(items[2].start, 5);
    EXPECT_DOUBLE_EQ(items[2].length, 6);
    EXPECT_NEAR(items[2].rotation, 3.14159, 1e-9);
    EXPECT_FALSE(show->getSettings()->getBackgroundEnabled()) << "version 1 had no background";
    EXPECT_EQ(show->getSettings()->getTitle(), "Old show");
    EXPECT_TRUE(show->getSettings()->isTitleDefault());
    EXPECT_EQ(show->getVideoNorm(), 2);
    EXPECT_EQ(show->getAspectKind(), 1);
}

} // namespace
