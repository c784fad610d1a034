/*
 * Checks how the application is constructed: the order in which services are made and destroyed,
 * what a missing creator or folder does, and the temp folders and help file names available
 * afterwards. The fixture builds a program tree in a new folder, points the XDG variables into it
 * and saves the service creators, which teardown registers again. Most tests fill the slots with
 * recording creators, whose objects write their making and their end to one shared list. A test
 * that reads this list has to clear it first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <wx/filename.h>

#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/util/random.h"

namespace {

// A program tree under the test's temporary folder, with the state and data folders private to it.
class AppStartup : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[512];
        std::snprintf(pattern, sizeof pattern, "%s/startupXXXXXX", std::getenv("TMPDIR"));
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        for (const char* folder : {"/program", "/program/skins", "/program/skins/default", "/program/skins/graphics",
                                   "/program/skins/wxpreview", "/program/animations", "/program/profile",
                                   "/program/filter", "/program/lang", "/program/themes"})
            ASSERT_EQ(::mkdir((m_root + folder).c_str(), 0700), 0) << folder;
        ::setenv("XDG_STATE_HOME", (m_root + "/state").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        // Saved at the index of the slot number, so m_saved[n] is the creator of slot n; teardown
        // and one test rely on it.
        for (int slot = 0; slot < static_cast<int>(med::AppService::count); ++slot)
            m_saved.push_back(med::getAppServiceCreator(static_cast<med::AppService>(slot)));
    }
    void TearDown() override
    {
        for (int slot = 0; slot < static_cast<int>(med::AppService::count); ++slot)
            med::registerAppServiceCreator(static_cast<med::AppService>(slot), m_saved[slot]);
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }
    wxFileName program() const { return wxFileName::DirName(wxString::FromUTF8(m_root + "/program")); }

    std::string m_root;
    std::vector<med::AppServiceCreator> m_saved;
};

// Shared by the tests in this program: +name for a service made, -name for one destroyed, in the
// order it happens.
std::vector<std::string> g_events;

// Records when it is made and when it goes.
class CRecorded : public peru::CObject
{
public:
    explicit CRecorded(std::string name) : m_name(std::move(name)) { g_events.push_back("+" + m_name); }
    ~CRecorded() override { g_events.push_back("-" + m_name); }

private:
    std::string m_name;
};

// A creator takes nothing but the output reference, so the slot is a template argument and each
// slot gets its own function.
template <med::AppService service> void recordingCreator(peru::P<peru::IBase>& out)
{
    // Follows the order of the AppService values: slot 2 is random. A new service needs a name at
    // its place, or the index runs past the table.
    static const char* const names[] = {"profiles", "inet",    "random", "engine", "plugins", "themes",
                                         "grabbers", "anvil",   "log",    "preview", "factory"};
    peru::createInto<CRecorded>(out, names[static_cast<int>(service)]);
}

// The fold makes one registration per index, so the indices 0 to count - 1 fill every slot.
template <std::size_t... slot> void registerRecorders(std::index_sequence<slot...>)
{
    (med::registerAppServiceCreator(static_cast<med::AppService>(slot),
                                    &recordingCreator<static_cast<med::AppService>(slot)>),
     ...);
}

TEST_F(AppStartup, MakesTheServicesInOrderAndReleasesThemInReverse)
{
    registerRecorders(std::make_index_sequence<static_cast<std::size_t>(med::AppService::count)>());
    g_events.clear();
    bool engineFolderSet = false;
    // A static can be used inside the lambda without a capture; a local could not.
    static bool* flag = &engineFolderSet;
    {
        med::CMovieEditorApp app;
        app.construct(program(), [] {
            *flag = true;
            g_events.push_back("work folder");
        });
        EXPECT_TRUE(engineFolderSet);
        // The callback runs before the engine is made. Four of the eleven slots (profiles, inet,
        // log, factory) are not made by construct, though recorders stand ready for them.
        EXPECT_EQ(g_events, (std::vector<std::string>{"work folder", "+engine", "+anvil", "+random", "+plugins",
                                                      "+themes", "+preview", "+grabbers"}));
        g_events.clear();
    }
    // Not a strict mirror of the making: preview and anvil go first, and the engine, made before
    // random, also goes before it.
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"-preview", "-anvil", "-grabbers", "-themes", "-plugins", "-engine", "-random"}));

    struct stat info
    {
    };
    ASSERT_EQ(::stat((m_root + "/state/Tarvolen/Tarvolen Lumetta 2013").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the autosave folder is private";
}

TEST_F(AppStartup, UnregisteredServicesAreSkippedWithALine)
{
    registerRecorders(std::make_index_sequence<static_cast<std::size_t>(med::AppService::count)>());
    med::registerAppServiceCreator(med::AppService::themeManager, nullptr);
    ::setenv("LUMETTA_DEBUG_OUTPUT", "1", 1);
    // The capture spans the whole life of the app, because the second expected line comes from its
    // destructor.
    testing::internal::CaptureStderr();
    {
        med::CMovieEditorApp app;
        app.construct(program());
        EXPECT_EQ(app.getService(med::AppService::themeManager), nullptr);
        EXPECT_NE(app.getService(med::AppService::nvxVideoManager), nullptr) << "the start goes on";
    }
    const std::string output = testing::internal::GetCapturedStderr();
    ::unsetenv("LUMETTA_DEBUG_OUTPUT");
    EXPECT_NE(output.find("no theme manager in this program\n"), std::string::npos) << output;
    EXPECT_NE(output.find("~CMovieEditorApp done\n"), std::string::npos) << output;
}

TEST_F(AppStartup, MissingFoldersAndEngineStopTheStart)
{
    // The folders are all there, so the engine is the one thing missing.
    med::registerAppServiceCreator(med::AppService::kestrelHandler, nullptr);
    med::CMovieEditorApp withoutEngine;
    try {
        withoutEngine.construct(program());
        FAIL() << "no engine";
    } catch (const med::CError& e) {
        EXPECT_EQ(e.getCode(), 9);
        EXPECT_STREQ(e.getMessage(), "Could not load kestrelplugin.dll");
    }

    registerRecorders(std::make_index_sequence<static_cast<std::size_t>(med::AppService::count)>());
    // A removed folder is not made again. On the second pass both are gone and the message must
    // name filter, so construct has to check filter before skins/wxpreview.
    for (const char* folder : {"/program/skins/wxpreview", "/program/filter"}) {
        ASSERT_EQ(::rmdir((m_root + folder).c_str()), 0);
        med::CMovieEditorApp app;
        try {
            app.construct(program());
            FAIL() << folder;
        } catch (const med::CError& e) {
            EXPECT_EQ(e.getCode(), 8);
            const std::string path = m_root + folder + "/";
            EXPECT_EQ(std::string(e.getMessage()), "directory \"" + path + "\" does not exist");
        }
    }
}

TEST_F(AppStartup, UniqueTempPathsAreNewPrivateFolders)
{
    registerRecorders(std::make_index_sequence<static_cast<std::size_t>(med::AppService::count)>());
    // A recorder cannot give random numbers, so the creator saved from slot 2 goes back; the 2 has
    // to match the value of randomNumberGenerator.
    med::registerAppServiceCreator(med::AppService::randomNumberGenerator, m_saved[2]);
    med::CMovieEditorApp app;
    app.construct(program());
    ASSERT_NE(app.getRandomNumberGenerator(), nullptr);
    const wxFileName first = app.getUniqueTempPath();
    const wxFileName second = app.getUniqueTempPath();
    EXPECT_NE(first.GetFullPath(), second.GetFullPath());
    for (const wxFileName& folder : {first, second}) {
        struct stat info
        {
        };
        ASSERT_EQ(::stat(folder.GetPath().utf8_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // Each new folder sits directly in the temp folder: the temp path plus the folder's own
        // last name gives the whole path.
        EXPECT_EQ(folder.GetPath(wxPATH_GET_SEPARATOR), app.getTempFolder().GetPath(wxPATH_GET_SEPARATOR) +
                                                             folder.GetDirs().Last() + "/");
        ::rmdir(folder.GetPath().utf8_str());
    }
}

TEST_F(AppStartup, HelpFallsBackToEnglish)
{
    registerRecorders(std::make_index_sequence<static_cast<std::size_t>(med::AppService::count)>());
    med::CMovieEditorApp app;
    app.construct(program());
    app.setLanguage("de-de");
    // The lang folder is still empty, so the English name comes back without an English book on
    // disk.
    EXPECT_EQ(app.getHelpFile().GetFullName(), "MovieEditor-en-us.chm") << "no German help";
    // The book as the program ships it: the help service reads the ".htb" beside the name it is given.
    const std::string german = m_root + "/program/lang/MovieEditor-de-de.htb";
    std::FILE* file = std::fopen(german.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    app.setLanguage("de-de");
    EXPECT_EQ(app.getHelpFile().GetFullName(), "MovieEditor-de-de.chm");
    EXPECT_EQ(app.getLanguage(), "de-de");
}

} // namespace
