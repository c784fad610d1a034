/*
 * Exercises the music list with real media and with made-up items, each test on a fresh manager.
 * Files generated on disk go through addFiles, which must probe them, take those with sound and
 * report the others. Items built by hand test the list order, the total, the writer's calls and
 * the dump, where exact lengths matter and no media is needed. Two recording classes stand in for
 * the tracklist writer and the log and keep what the manager sends them. The application and its
 * Kestrel handler are shared by the tests, so changes to them must be undone.
 */
#include "app/production/music/music_manager.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/core/language/app_log.h"
#include "app/shell/movie_editor_app.h"
#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/toolkit/glue.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/writers/tracklist_writer.h"

namespace {

namespace gen = kestrel::media::testgen;

// Compared as a whole with the text that addFiles hands back, so it must match character for
// character, including the empty line that separates it from the file names.
const wxString kMusicOpenError =
    "Folowing files couldn't be opened. Either no codec is installed or the file is erroneous.\n\n";

// A tone, a picture and a clip without sound, made once for the whole program.
struct MusicFiles
{
    wxString tone, picture, silent;
};

const MusicFiles& musicFiles()
{
    // The lambda runs on the first call only; later calls return the same paths, so the media is
    // generated once however many tests ask for it.
    static const MusicFiles files = [] {
        const std::string folder = gen::makeTempFolder("music_manager");
        MusicFiles f{folder + "/tone.wav", folder + "/picture.png", folder + "/silent.mp4"};
        // The last value, 3.9, is the length in seconds that the first test expects back from
        // getDuration.
        gen::writeWav(f.tone.ToStdString(), {44100, 2, 440.0, 0.5, 3.9});
        gen::writePicture(f.picture.ToStdString(), gen::PictureSpec{});
        gen::ClipSpec clip;
        clip.seconds = 1.0;
        // The clip is otherwise an ordinary video, so its refusal tests for a missing sound stream
        // and not for an unreadable file.
        clip.audio = false;
        gen::writeClip(f.silent.ToStdString(), clip);
        return f;
    }();
    return files;
}

// Keeps path and length of each writeMusic call in order. The other write and reset calls only
// raise a counter, which lets a test prove that music output touches no other kind of track. The
// getters return neutral values and are not counted.
class CRecordingMusicWriter : public peru::CObject, public virtual med::ITracklistWriter
{
public:
    void writeVideo(const wxFileName&, const med::CutList&, double, double, double, double, bool,
                    const peru::P<med::IExtraParams>&) override
    {
        ++others;
    }
    void writePicture(const wxFileName&, double, double, double, double, const wxColour&, bool, bool, bool,
                      const peru::P<med::IExtraParams>&) override
    {
        ++others;
    }
    void writeTransition(const peru::P<med::CPluginItem>&, double, double, bool, bool, std::int32_t) override
    {
        ++others;
    }
    void writeMusic(const wxFileName& file, double duration) override
    {
        music.emplace_back(file.GetFullPath(), duration);
    }
    void writeSubtitle(std::int32_t, const peru::P<graphics::CGraphicDocument>&, double, double, double,
                       std::int32_t) override
    {
        ++others;
    }
    void writeCredits(const peru::P<med::CCreditsWizardResult>&, double, double) override { ++others; }
    void resetVideoTracklist(bool) override { ++others; }
    void resetAudioTracklist(bool) override { ++others; }
    double getCurrentTime() override { return 0; }
    wxString getXml() override { return wxString(); }
    wxString getInfileText() override { return wxString(); }
    wxXmlNode* takeInfileElement() override { return nullptr; }

    std::vector<std::pair<wxString, double>> music;
    int others = 0;
};

// Keeps only what arrives through logMessage, joined as "area: text"; exceptions, details and
// files are dropped and so cannot disturb the comparison of lines.
class CRecordingMusicLog : public peru::CObject, public virtual wxutil::ILogManager
{
public:
    void logMessage(const wxString& area, const wxString& text) override { lines.push_back(area + ": " + text); }
    void logException(const wxString&, const wxString&) override {}
    void logDetail(const wxString&, const wxString&) override {}
    void logFile(const wxString&, const wxFileName&) override {}
    wxString getLogFilePath() override { return wxString(); }

    std::vector<wxString> lines;
};

wxArrayString musicPaths(std::initializer_list<wxString> paths)
{
    wxArrayString out;
    for (const wxString& path : paths)
        out.Add(path);
    return out;
}

// Title, path and length are given directly, so the expected sums are exact and the path need not
// name an existing file.
peru::P<med::CMusicItem> knownItem(const wxString& title, const wxString& path, double duration)
{
    peru::P<med::CMusicItem> item;
    peru::createInto<med::CMusicItem>(item, title, path, duration);
    return item;
}

class MusicManager : public testing::Test
{
protected:
    // Runs once before the first test of the suite. The application outlives the suite, so the
    // handler is created only if nothing has created it already.
    static void SetUpTestSuite()
    {
        const peru::P<med::CMovieEditorApp>& app = med::getMovieEditorApp();
        if (!app->getKestrelHandler())
            app->createService(med::AppService::kestrelHandler);
    }

    // GoogleTest constructs a new fixture for each test, so every test starts with an empty list.
    // The lambda is needed because createInto fills an existing pointer instead of returning one.
    peru::P<med::CMusicManager> music = [] {
        peru::P<med::CMusicManager> m;
        peru::createInto<med::CMusicManager>(m);
        return m;
    }();
};

// A tone is probed for its length; files without sound are refused and named with their extensions.
TEST_F(MusicManager, AddFilesTakesSoundAndNamesTheRest)
{
    const MusicFiles& files = musicFiles();
    // Seeded so that a text left alone can be told from one that was overwritten.
    wxString message = "untouched";
    music->addFiles(nullptr, musicPaths({files.picture, files.tone, files.silent}), false, message);

    // An ASSERT, because the lines below use the item at index 0 and must not run without it.
    ASSERT_EQ(music->getCount(), 1);
    const peru::P<med::CMusicItem> tone = music->getItem(0);
    EXPECT_EQ(tone->getTitle(), "tone");
    EXPECT_EQ(tone->getFile().GetFullPath(), files.tone);
    EXPECT_EQ(tone->getURIText(), peru::pathToURIWxString(files.tone));
    EXPECT_NEAR(tone->getDuration(), 3.9, 0.05);
    EXPECT_TRUE(tone->isPlayable());
    // The refused files appear in the order they were passed, although the accepted tone stood
    // between them. The seed text is gone: the message is replaced, not extended.
    EXPECT_EQ(message, kMusicOpenError + "picture.png\nsilent.mp4\n");

    // Every file playable: the out text keeps what it had.
    message = "untouched";
    // The same tone again: duplicates are kept, so the count becomes 2 and the total 2 x 3.9 = 7.8
    // seconds.
    music->addFiles(nullptr, musicPaths({files.tone}), false, message);
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(music->getCount(), 2);
    EXPECT_NEAR(music->getTotalDuration(), 7.8, 0.1);

    // A missing file is refused like one without sound.
    music->addFiles(nullptr, musicPaths({files.tone + ".missing"}), false, message);
    EXPECT_EQ(message, kMusicOpenError + "tone.wav.missing\n");
    EXPECT_EQ(music->getCount(), 2);
}

// Items by index, the total and the writer's calls follow the list order; an empty list gives nothing.
TEST_F(MusicManager, ListOrderForIndexTotalAndWriter)
{
    CRecordingMusicWriter empty;
    music->write(empty);
    EXPECT_TRUE(empty.music.empty());
    EXPECT_EQ(music->getTotalDuration(), 0.0);
    EXPECT_FALSE(music->getItem(0));

    music->add(knownItem("b", "/music/b.mp3", 2.5));
    music->add(knownItem("a", "/music/a.ogg", 4.0));
    music->add(knownItem("c", "/music/c.wav", 1.25));
    // With three items the valid indices are 0 to 2, so this tries one below, the first past the
    // end and one further.
    for (const int index : {-1, 3, 4})
        EXPECT_FALSE(music->getItem(index)) << index;
    EXPECT_EQ(music->getItem(2)->getTitle(), "c");
    // 2.5 + 4.0 + 1.25; these lengths are exact in binary, so no wide tolerance is needed.
    EXPECT_DOUBLE_EQ(music->getTotalDuration(), 7.75);

    CRecordingMusicWriter writer;
    music->write(writer);
    // The items went in as b, a, c, so sorting by title or path would show up here.
    EXPECT_EQ(writer.music, (std::vector<std::pair<wxString, double>>{
                                {"/music/b.mp3", 2.5}, {"/music/a.ogg", 4.0}, {"/music/c.wav", 1.25}}));
    EXPECT_EQ(writer.others, 0);

    music->clear();
    EXPECT_EQ(music->getCount(), 0);
}

// The log gets a heading and one line per item with its URI and length.
TEST_F(MusicManager, DumpWritesOneLinePerItem)
{
    const peru::P<med::CMovieEditorApp>& app = med::getMovieEditorApp();
    peru::P<CRecordingMusicLog> log;
    peru::createInto<CRecordingMusicLog>(log);
    // The log manager belongs to the shared application, so the recorder is taken off again right
    // after the dump and before the check. The local pointer keeps the recorded lines alive.
    app->setLogManager(log);
    music->add(knownItem("b", "/music/b.mp3", 2.5));
    // The space in the path makes the URI differ from the plain path, and 61.126 must be rounded
    // to 61.13, not cut to 61.12.
    music->add(knownItem("a", "/music/a b.ogg", 61.126));
    music->dump();
    app->setLogManager(nullptr);
    EXPECT_EQ(log->lines, (std::vector<wxString>{"med: MusicManager items:",
                                                 "med: " + peru::pathToURIWxString("/music/b.mp3") + " [2.50 s]",
                                                 "med: " + peru::pathToURIWxString("/music/a b.ogg") + " [61.13 s]"}));
}

} // namespace
