// Damaged and crafted project files through the real window: loaded as the program loads them, laid out, the clip
// editor, the track list and the status bar painted once, then saved. Nothing a file holds may take the window down,
// and what the window saves has its pictures in their order with durations it can show and produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/statusbr.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/project_file_test_program.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/slide_duration.h"
#include "cmake/test_main/test_paths.h"
#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/toolkit/xml_load.h"

using namespace med;
namespace gen = kestrel::media::testgen;

namespace {

class DamagedProjectFrame : public CSlideshowEditorFrame
{
public:
    void promptAddFiles() override {}
    DamagedProjectFrame() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }
    void exitMainLoop() override {}
};

// What a saved project holds of its main track, in order: "name duration" of each picture and "transition duration"
// of each transition; every duration as read back.
struct SavedTrack
{
    std::vector<std::string> pictures;
    std::vector<double> durations;
};

SavedTrack savedTrackOf(const wxString& text)
{
    SavedTrack track;
    wxXmlDocument document;
    const wxScopedCharBuffer bytes = text.utf8_str();
    if (!peru::loadXmlText(document, std::string_view(bytes.data(), bytes.length())) || !document.GetRoot())
        return track;
    for (const wxXmlNode* part = document.GetRoot()->GetChildren(); part; part = part->GetNext()) {
        if (part->GetName() != "tracks")
            continue;
        for (const wxXmlNode* item = part->GetChildren(); item; item = item->GetNext()) {
            if (item->GetType() != wxXML_ELEMENT_NODE)
                continue;
            double duration = std::nan("");
            item->GetAttribute("duration").ToCDouble(&duration);
            track.durations.push_back(duration);
            if (item->GetName() == "picture")
                track.pictures.push_back(wxFileName(item->GetAttribute("filename")).GetFullName().utf8_string());
        }
    }
    return track;
}

// The project's own part of a saved text: its embedded render description prints numbers finer than the project
// keeps them (1e-300 against 0.000000).
wxString withoutRenderDescription(const wxString& text)
{
    const int start = text.Find("<kestrel-xml>");
    const int end = text.Find("</kestrel-xml>");
    return start == wxNOT_FOUND || end == wxNOT_FOUND ? text : text.Left(start) + text.Mid(end);
}

// The first line where the projects of the two texts differ, both ways; empty when they are the same.
std::string firstDifference(const wxString& a, const wxString& b)
{
    const wxArrayString left = wxSplit(withoutRenderDescription(a), '\n', 0);
    const wxArrayString right = wxSplit(withoutRenderDescription(b), '\n', 0);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const wxString x = i < left.size() ? left[i] : wxString("(none)");
        const wxString y = i < right.size() ? right[i] : wxString("(none)");
        if (x != y)
            return (x.Left(300) + "\n  against\n" + y.Left(300)).utf8_string();
    }
    return {};
}

struct DamagedCase
{
    std::string name;
    std::string settings;
    // Items of the track in place of the two pictures; empty keeps them.
    std::string tracks;
    // The subtitles element's content.
    std::string subtitles;
    // Music under the show, for the settings that fit it to the music.
    bool music = false;
};

std::string setting(const char* key, const std::string& value)
{
    return std::string("<setting key=\"") + key + "\" value=\"" + value + "\"/>";
}

std::vector<DamagedCase> damagedCases()
{
    const std::string background = setting("background.enabled", "true") + setting("background.castshadows", "true") +
                                   setting("background.automaticcolor", "false");
    const std::string automatic = setting("autolengthenabled", "true");
    std::vector<DamagedCase> cases;
    for (const char* value : {"1e20", "1e300", "-5", "nan", "inf", "-inf", "0", "1e-300", "2,5", "garbage", ""})
        cases.push_back({std::string("picture duration ") + value, setting("pictureduration", value), "", ""});
    for (const char* value : {"1e20", "1e300", "-3", "nan", "2,5", "garbage"})
        cases.push_back({std::string("transition duration ") + value, setting("transitionduration", value), "", ""});
    for (const char* value : {"-3", "7", "nan", "1e308", "garbage"})
        cases.push_back({std::string("transition proportion ") + value + " with automatic length",
                         automatic + setting("transitionproportion", value), "", "", true});
    for (const char* value : {"garbage", "", "#12345", "#GGGGGG", "rgb(300,-1,2)", "#FF00FF80"})
        cases.push_back(
            {std::string("background colour ") + value, background + setting("background.color", value), "", ""});
    cases.push_back({"Ken Burns type garbage",
                     setting("kenburnseffect", "true") + setting("kennburnseffecttype", "garbage"), "", ""});
    // Values of the items themselves.
    for (const char* value : {"1e20", "-5", "nan", "1e-300", "0"})
        cases.push_back({std::string("item durations ") + value, "",
                         std::string("<picture filename=\"@a\" duration=\"") + value + "\" rotation=\"" + value +
                             "\"/><transition name=\"crossfade\" duration=\"" + value +
                             "\"/><picture filename=\"@b\" duration=\"" + value + "\"/>",
                         ""});
    cases.push_back({"credits without pages", "",
                     "<picture filename=\"@a\"/><credits duration=\"1e20\"/><picture filename=\"@b\"/>", ""});
    cases.push_back({"Ken Burns motion out of range", "",
                     "<picture filename=\"@a\" duration=\"4\"><kenburns><float name=\"startx\" value=\"1e300\"/>"
                     "<float name=\"startz\" value=\"-1e300\"/><float name=\"endz\" value=\"nan\"/>"
                     "<float name=\"endx\" value=\"-inf\"/></kenburns></picture><picture filename=\"@b\"/>",
                     ""});
    for (const char* value : {"1e20", "-5", "nan", "1e-300"})
        cases.push_back({std::string("title times ") + value, "", "",
                         std::string("<subtitle order=\"0\" fromposition=\"") + value + "\" duration=\"" + value +
                             "\" fadeduration=\"" + value + "\" specialuse=\"" + value +
                             "\"><documentdata><document version=\"1\"><text type=\"text\" rotation=\"" + value +
                             "\"><center x=\"" + value + "\" y=\"" + value + "\"/><size width=\"" + value +
                             "\" height=\"" + value + "\"/></text></document></documentdata></subtitle>"});
    cases.push_back({"title order past the titles", "", "",
                     "<subtitle order=\"2147483647\" fromposition=\"1\" duration=\"2\"><documentdata><document "
                     "version=\"1\"/></documentdata></subtitle><subtitle order=\"-2147483648\" fromposition=\"1\" "
                     "duration=\"2\"/>"});
    return cases;
}

class DamagedProjectWindow : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_media = new std::string(
            project_file_test::openSuiteMedia("damagedproject", {{"a.png", 0xCC3333}, {"b.png", 0x3333CC}}, 20.0));
        ASSERT_FALSE(s_media->empty());
    }
    static void TearDownTestSuite()
    {
        project_file_test::closeSuiteMedia(*s_media);
        delete s_media;
        s_media = nullptr;
    }
    void SetUp() override
    {
        m_aspect = getMovieEditorApp()->getAspectRatio();
        m_frame = main_window_test::openWindow<DamagedProjectFrame>();
        m_frame->SetSize(1100, 760);
    }
    void TearDown() override
    {
        main_window_test::closeWindow(m_frame);
        getMovieEditorApp()->setAspectRatio(m_aspect);
    }

    static std::string uri(const char* name) { return "file://" + *s_media + "/" + name; }

    std::string project(const DamagedCase& c) const
    {
        std::string tracks = c.tracks.empty() ? "<picture filename=\"@a\" duration=\"4\"/>"
                                                "<picture filename=\"@b\" duration=\"4\"/>"
                                              : c.tracks;
        tracks = std::regex_replace(tracks, std::regex("@a"), uri("a.png"));
        tracks = std::regex_replace(tracks, std::regex("@b"), uri("b.png"));
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<movieeditor slideshow=\"true\" version=\"2\"><tracks>" +
               tracks + "</tracks><settings>" + c.settings + "</settings><musicitems>" +
               (c.music ? "<music filename=\"" + uri("song.wav") + "\"/>" : std::string()) +
               "</musicitems><subtitles>" + c.subtitles +
               "</subtitles><display-system norm=\"pal\" aspect-ratio=\"16:9\"/><title default=\"\" name=\"x\"/>"
               "</movieeditor>";
    }

    // Loads the text from a file as File > Load does (a load that fails says so in a box and leaves the project
    // the window had), lays the window out, paints it, moves through the show and saves it; the saved text. The
    // boxes the load showed go to `boxes`.
    wxString loadPaintAndSave(const std::string& text, std::vector<std::string>* boxes = nullptr)
    {
        const wxString path = wxString::FromUTF8(*s_media) + "/show.sedprj";
        std::ofstream(path.utf8_string(), std::ios::binary) << text;
        main_window_test::DialogAnswers answers({wxID_OK, wxID_OK, wxID_OK});
        std::vector<wxString> texts;
        answers.onBox = [&](const wxString& message) { texts.push_back(message); };
        m_frame->loadProjectFile(wxFileName(path), false);
        m_frame->SendSizeEvent();
        wxYield();
        for (const double at : {0.0, 1.0, 1e9}) {
            m_frame->selectTime(at, true);
            m_frame->Refresh();
            m_frame->Update();
            wxYield();
        }
        wxString saved;
        m_frame->saveState(saved, false);
        if (boxes)
            for (std::size_t i = 0; i < answers.seen.size(); ++i)
                boxes->push_back(answers.seen[i] + (i < texts.size() ? ": " + texts[i].utf8_string() : ""));
        return saved;
    }

    // The status bar's times are times: minutes and seconds, never negative.
    void expectStatusTimes(const std::string& name)
    {
        const std::regex time(".*: [0-9]{2,}:[0-5][0-9]");
        for (const int field : {2, 3}) {
            const std::string shown = m_frame->getStatusBarWindow()->GetStatusText(field).utf8_string();
            EXPECT_TRUE(std::regex_match(shown, time)) << name << ": " << shown;
        }
    }

    static void expectSane(const std::string& name, const SavedTrack& track, bool ordered)
    {
        for (const double duration : track.durations)
            EXPECT_TRUE(duration >= 0 && duration <= peru::number_rule::kMaxItemSeconds)
                << name << ": a duration of " << duration;
        if (ordered) {
            EXPECT_EQ(track.pictures, (std::vector<std::string>{"a.png", "b.png"})) << name;
        }
    }

    static std::string* s_media;
    int m_aspect = 0;
    DamagedProjectFrame* m_frame = nullptr;
};

std::string* DamagedProjectWindow::s_media = nullptr;

TEST_F(DamagedProjectWindow, DamagedValuesOpenAndSaveWithThePicturesInOrderAndSaneDurations)
{
    for (const DamagedCase& c : damagedCases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> boxes;
        const wxString saved = loadPaintAndSave(project(c), &boxes);
        expectStatusTimes(c.name);
        const SavedTrack track = savedTrackOf(saved);
        expectSane(c.name, track, true);
        // A load that went through saves what reads back as it was saved.
        const wxString again = loadPaintAndSave(saved.utf8_string());
        if (boxes.empty()) {
            EXPECT_EQ(firstDifference(again, saved), "") << c.name;
        }
    }
}

// However long a project asks its transitions to be beyond the settings' range of 5 s (its setting, or a
// transition's own kept length), the show opens with none longer than that range or the pictures it joins, and so
// after the slideshow settings' OK: five pictures of 4 s never make a show, or a production, longer than five
// pictures and four transitions of 5 s.
TEST_F(DamagedProjectWindow, TransitionsBeyondTheSettingsRangeOpenHeld)
{
    std::vector<DamagedCase> cases;
    const std::string pictures = "<picture filename=\"@a\"/><picture filename=\"@b\"/><picture filename=\"@a\"/>"
                                 "<picture filename=\"@b\"/><picture filename=\"@a\"/>";
    for (const char* value : {"1e20", "1e300", "86400", "5.5", "-5", "nan", "garbage", "0"})
        cases.push_back({std::string("transition duration ") + value,
                         setting("pictureduration", "4") + setting("transitionduration", value), pictures, ""});
    cases.push_back({"a transition kept a day long",
                     setting("pictureduration", "4") + setting("transitionduration", "1"),
                     "<picture filename=\"@a\"/><transition name=\"crossfade\" duration=\"1e20\" "
                     "autoresizable=\"false\"/><picture filename=\"@b\"/>",
                     ""});
    const std::regex productionLength("<videotracklist duration=\"([^\"]*)\"");
    const auto expectHeld = [&](const std::string& when) {
        SCOPED_TRACE(when);
        // Every picture lasts 4 s.
        double pictures = 0;
        for (const CShowItem& item : m_frame->getTrackList()->getShow()->getItems(ShowTrack::main)) {
            if (item.kind == ShowItemKind::picture) {
                EXPECT_DOUBLE_EQ(item.length, 4);
                pictures += item.length;
            } else {
                EXPECT_GE(item.length, 0);
                EXPECT_LE(item.length, 5);
            }
        }
        const double most = 2 * pictures;
        EXPECT_LE(m_frame->getTrackList()->getTotalLength(), most);
        wxString video, audio;
        m_frame->writeRenderDescriptions(video, audio);
        std::smatch length;
        const std::string text = video.utf8_string();
        ASSERT_TRUE(std::regex_search(text, length, productionLength));
        EXPECT_LE(std::stod(length[1].str()), most);
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        loadPaintAndSave(project(c));
        expectHeld("opened");
        main_window_test::DialogStep user([](wxDialog& dialog) {
            wxCommandEvent ok(wxEVT_BUTTON, XRCID("OKButton"));
            ok.SetEventObject(dialog.FindWindow(XRCID("OKButton")));
            dialog.ProcessWindowEvent(ok);
        });
        wxCommandEvent durations(wxEVT_BUTTON, XRCID("ChangePictureDurationButton"));
        m_frame->ProcessWindowEvent(durations);
        EXPECT_EQ(user.shown, 1);
        expectHeld("after the slideshow settings' OK");
    }
}

// Durations within the settings' ranges are the show's as the file gives them, even where a transition outlasts the
// pictures it joins: three 1 s pictures with 5 s transitions open as a show of 13 s, are produced so and saved so, and
// stay so after the slideshow settings' OK.
TEST_F(DamagedProjectWindow, TransitionsWithinTheSettingsRangeOpenAndSaveAsTheFileGivesThem)
{
    const DamagedCase c{"1 s pictures, 5 s transitions",
                        setting("pictureduration", "1") + setting("transitionduration", "5"),
                        "<picture filename=\"@a\"/><picture filename=\"@b\"/><picture filename=\"@a\"/>", ""};
    const std::regex productionLength("<videotracklist duration=\"([^\"]*)\"");
    const auto expectAsGiven = [&](const wxString& saved) {
        std::vector<double> lengths;
        for (const CShowItem& item : m_frame->getTrackList()->getShow()->getItems(ShowTrack::main))
            lengths.push_back(item.length);
        EXPECT_EQ(lengths, (std::vector<double>{1, 5, 1, 5, 1}));
        EXPECT_DOUBLE_EQ(m_frame->getTrackList()->getTotalLength(), 13);
        wxString video, audio;
        m_frame->writeRenderDescriptions(video, audio);
        std::smatch length;
        const std::string text = video.utf8_string();
        ASSERT_TRUE(std::regex_search(text, length, productionLength));
        EXPECT_DOUBLE_EQ(std::stod(length[1].str()), 13);
        EXPECT_EQ(savedTrackOf(saved).durations, (std::vector<double>{1, 5, 1, 5, 1}));
        EXPECT_NE(saved.Find("key=\"transitionduration\" value=\"5"), wxNOT_FOUND) << saved;
    };
    const wxString saved = loadPaintAndSave(project(c));
    {
        SCOPED_TRACE("opened");
        expectAsGiven(saved);
    }
    {
        SCOPED_TRACE("opened again");
        expectAsGiven(loadPaintAndSave(saved.utf8_string()));
    }
    main_window_test::DialogStep user([](wxDialog& dialog) {
        wxCommandEvent ok(wxEVT_BUTTON, XRCID("OKButton"));
        ok.SetEventObject(dialog.FindWindow(XRCID("OKButton")));
        dialog.ProcessWindowEvent(ok);
    });
    wxCommandEvent durations(wxEVT_BUTTON, XRCID("ChangePictureDurationButton"));
    m_frame->ProcessWindowEvent(durations);
    EXPECT_EQ(user.shown, 1);
    SCOPED_TRACE("after the slideshow settings' OK");
    wxString afterOk;
    m_frame->saveState(afterOk, false);
    expectAsGiven(afterOk);
}

TEST_F(DamagedProjectWindow, KeptFuzzInputsOpenAndSave)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (const auto& entry :
         fs::directory_iterator(fs::path(lumetta::test::path("LUMETTA_FUZZ_REGRESSIONS")) / "project_file"))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        std::ifstream in(input, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The files the input names are this machine's pictures, so that its items load.
        text = std::regex_replace(text, std::regex("filename=\"[^\"]*\""), "filename=\"" + uri("a.png") + "\"");
        const SavedTrack track = savedTrackOf(loadPaintAndSave(text));
        expectStatusTimes(input.filename().string());
        expectSane(input.filename().string(), track, false);
    }
}

// A project in another encoding than UTF-8 opens as what its declaration (or its byte order mark) says.
TEST_F(DamagedProjectWindow, ProjectsInTheEncodingTheyDeclareOpen)
{
    const auto project = [](const std::string& encoding, const std::string& title) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding +
               "\"?>\n<movieeditor slideshow=\"true\" version=\"2\"><tracks><picture filename=\"" + uri("a.png") +
               "\" duration=\"4\"/><picture filename=\"" + uri("b.png") +
               "\" duration=\"4\"/></tracks><display-system norm=\"pal\" aspect-ratio=\"16:9\"/><title default=\"\" "
               "name=\"" +
               title + "\"/></movieeditor>";
    };
    // UTF-16 of ASCII and Latin-1 text: each byte, then a nought.
    const auto utf16 = [](const std::string& latin1, bool bigEndian) {
        std::string out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
        for (const char c : latin1) {
            out += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
        }
        return out;
    };
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", project("UTF-8", "Caf\xC3\xA9 M\xC3\xBCller")},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + project("UTF-8", "Caf\xC3\xA9 M\xC3\xBCller")},
        {"ISO-8859-1", project("ISO-8859-1", "Caf\xE9 M\xFCller")},
        {"UTF-16 with its mark, little-endian", utf16(project("UTF-16", "Caf\xE9 M\xFCller"), false)},
        {"UTF-16 with its mark, big-endian", utf16(project("UTF-16", "Caf\xE9 M\xFCller"), true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString path = wxString::FromUTF8(*s_media) + "/encoded.sedprj";
        std::ofstream(path.utf8_string(), std::ios::binary) << c.bytes;
        main_window_test::DialogAnswers answers;
        m_frame->getSlideSettings()->setTitle("before");
        EXPECT_TRUE(m_frame->loadProjectFile(wxFileName(path), false));
        EXPECT_TRUE(answers.seen.empty()) << answers.seen.front();
        EXPECT_EQ(m_frame->getSlideSettings()->getTitle().utf8_string(), "Caf\xC3\xA9 M\xC3\xBCller");
        wxString saved;
        m_frame->saveState(saved, false);
        EXPECT_EQ(savedTrackOf(saved).pictures, (std::vector<std::string>{"a.png", "b.png"}));
    }
}

} // namespace
