/*
 * Exercises the application object from outside: its one shared instance, its table of services,
 * the folders and files it names, the settings it remembers and the catalogues it hands out. A
 * typical test makes an object of its own on the stack, fills a slot by createService or
 * setService, asks the getters, then calls releaseServices and sees the slot empty again. Folder
 * tests build a program folder under TMPDIR and pass it to formFolders before they ask for paths.
 * HOME, TMPDIR, XDG_DATA_HOME and XDG_CONFIG_HOME have to be set, because getenv results go
 * straight into strings, which cannot be made from null.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/kenburns/kenburns_effect_list_loader.h"
#include "app/core/production_model/anvil_handler.h"
#include "app/core/themes/theme_manager.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "graphics/document/geometry.h"
#include "render/encode/kestrel_handler.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/profiles/media_formats.h"

namespace {

// Threads racing the accessors get the one instance each.
TEST(MovieEditorApp, AccessorsHandOutOneInstanceToEveryThread)
{
    med::CMovieEditorApp* apps[4] = {};
    std::thread threads[4];
    // The lambda takes i by value because the loop goes on changing it while the threads run. Each
    // thread writes only its own element of apps, so the array needs no lock.
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&, i] { apps[i] = med::getMovieEditorApp().get(); });
    // The joins come before apps is read: they order the threads' writes before the checks, and a
    // std::thread destroyed while still joinable ends the program.
    for (auto& t : threads)
        t.join();
    // Comparing with element 0 is enough to show all four equal. The null check is needed beside
    // it, since four nulls would be equal too.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(apps[i], nullptr);
        EXPECT_EQ(apps[i], apps[0]);
    }
}

} // namespace

namespace {

// A service that tells when it goes.
class CTestService : public peru::CObject
{
public:
    // Keeps a reference to the caller's flag, so the flag has to outlive the service. The
    // destructor writes to it when the last reference goes.
    explicit CTestService(bool& gone) : m_gone(gone) {}
    ~CTestService() override { m_gone = true; }

private:
    bool& m_gone;
};

// A creator receives nothing but the out pointer, so the flag it gives to the service has to be
// reachable from namespace scope.
bool g_serviceGone = false;

void createTestService(peru::P<peru::IBase>& out)
{
    peru::createInto<CTestService>(out, g_serviceGone);
}

TEST(MovieEditorApp, ServicesAreMadeHandedOutAndReleasedThroughTheTable)
{
    // The theme library linked here registered its creator; this test puts its own in the slot and gives it back.
    const med::AppServiceCreator linked = med::getAppServiceCreator(med::AppService::themeManager);
    // A null creator empties the slot, which lets the test see createService leave the table
    // untouched instead of failing.
    med::registerAppServiceCreator(med::AppService::themeManager, nullptr);
    med::CMovieEditorApp app;
    app.createService(med::AppService::themeManager);
    EXPECT_EQ(app.getService(med::AppService::themeManager), nullptr) << "no creator: the slot stays empty";

    med::registerAppServiceCreator(med::AppService::themeManager, &createTestService);
    app.createService(med::AppService::themeManager);
    // The table holds one reference and this pointer a second, hence the count of 2 below. The
    // casts work on the raw pointer and add none.
    peru::P<peru::IBase> service = app.getService(med::AppService::themeManager);
    ASSERT_NE(service, nullptr);
    EXPECT_NE(dynamic_cast<CTestService*>(service.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CTestService*>(service.get())->getRefCount(), 2) << "a reference of the caller's own";
    service = nullptr;
    EXPECT_FALSE(g_serviceGone) << "the table holds it";
    // With the test's own pointer dropped, the table's reference is the last one, so the
    // destructor runs inside this call and the flag is already set on the next line.
    app.releaseServices();
    EXPECT_TRUE(g_serviceGone);
    EXPECT_EQ(app.getService(med::AppService::themeManager), nullptr);
    // The registration outlives this test's app object: the catalogue test further down creates
    // its theme manager through the linked creator.
    med::registerAppServiceCreator(med::AppService::themeManager, linked);
}

// This slot is filled with setService from an object loaded by the test, where other tests let
// createService make one. The getter has to return that very object.
TEST(MovieEditorApp, HandsOutTheInstalledEncodingProfiles)
{
    med::CMovieEditorApp app;
    EXPECT_EQ(app.getEncodingProfiles(), nullptr) << "none until they are loaded";
    const std::string path = std::string(std::getenv("TMPDIR")) + "/app_profiles.xml";
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
    // file closed before loadMediaFormats opens it.
    std::ofstream(path) << "<mediaformats><format type=\"wmv\"/></mediaformats>";
    peru::P<med::profile::IMediaFormats> profiles = med::profile::loadMediaFormats(wxString::FromUTF8(path));
    ASSERT_TRUE(profiles);
    app.setService(med::AppService::encodingProfiles, profiles);
    EXPECT_EQ(app.getEncodingProfiles(), profiles);
    app.releaseServices();
    EXPECT_EQ(app.getEncodingProfiles(), nullptr);
}

TEST(MovieEditorApp, MakesTheNullDiscHandler)
{
    med::CMovieEditorApp app;
    EXPECT_EQ(app.getAnvilHandler(), nullptr) << "none until it is made";
    app.createService(med::AppService::anvilHandler);
    // The local pointer holds a reference of its own. The null expected after releaseServices
    // therefore tells of the table's slot, not of the handler's end.
    const peru::P<med::IAnvilHandler> handler = app.getAnvilHandler();
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->getDriveNames().IsEmpty());
    EXPECT_EQ(handler->getDvdDiscState(0), 0);
    app.releaseServices();
    EXPECT_EQ(app.getAnvilHandler(), nullptr);
}

TEST(MovieEditorApp, RememberedFoldersAndNameLists)
{
    med::CMovieEditorApp app;
    // DirName takes the whole path as a folder, so the full path ends in a separator. Both sides
    // of the comparisons are formed this way.
    const wxString home = wxFileName::DirName(wxString::FromUTF8(std::getenv("HOME"))).GetFullPath();
    // A key with nothing stored falls back to the home folder, whether the program knows it, as
    // "loadProject", or not, as "anything". "addFile" is the exception below: it falls back to the
    // pictures folder.
    EXPECT_EQ(app.getLastFolder("loadProject").GetFullPath(), home);
    EXPECT_EQ(app.getLastFolder("anything").GetFullPath(), home);
    const wxFileName elsewhere = wxFileName::DirName("/tmp/elsewhere");
    app.setLastFolder("openMusic", elsewhere);
    app.setLastFolder("anything", elsewhere);
    EXPECT_EQ(app.getLastFolder("openMusic").GetFullPath(), elsewhere.GetFullPath());
    EXPECT_EQ(app.getLastFolder("anything").GetFullPath(), home) << "other keys are not stored";
    EXPECT_EQ(app.getLastFolder("addFile").GetFullPath(), med::CMovieEditorApp::getMyPicturesFolder().GetFullPath());

    wxArrayString names;
    // The separator stands only between names: no name gives an empty text, one name stands alone,
    // two give "fade;wipe". Splitting that text returns the same two names.
    EXPECT_EQ(med::CMovieEditorApp::joinNameList(names), "");
    names.Add("fade");
    EXPECT_EQ(med::CMovieEditorApp::joinNameList(names), "fade");
    names.Add("wipe");
    EXPECT_EQ(med::CMovieEditorApp::joinNameList(names), "fade;wipe");
    EXPECT_EQ(med::CMovieEditorApp::splitNameList("fade;wipe"), names);

    // A fresh object answers 16:9. Number 2 selects 4:3, and a number without a ratio of its own,
    // such as 7, gives 16:9 again.
    EXPECT_DOUBLE_EQ(app.getAspectRatioValue(), 16.0 / 9.0);
    app.setAspectRatio(2);
    EXPECT_DOUBLE_EQ(app.getAspectRatioValue(), 4.0 / 3.0);
    app.setAspectRatio(7);
    EXPECT_DOUBLE_EQ(app.getAspectRatioValue(), 16.0 / 9.0);

    EXPECT_DOUBLE_EQ(app.getGlobalPictureDuration(), 30);
    EXPECT_EQ(app.getAutosaveInterval(), 5);
    app.setLastWindowSize(800, 600);
    EXPECT_EQ(app.getLastWindowSize(), std::make_pair(800, 600));
    app.setPortalLogin("portal", "me", "secret");
    // Log-ins are kept by portal, so the second call replaces the first: one entry remains and its
    // password is "other".
    app.setPortalLogin("portal", "me", "other");
    EXPECT_EQ(app.getSettings().portalLogins.size(), 1u);
    EXPECT_EQ(app.getSettings().portalLogins.at("portal").second, "other");
}

TEST(MovieEditorApp, FoldersAndNamedFiles)
{
    const std::string state = std::string(std::getenv("HOME")) + "/state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // The same object answers both autosave questions below with different paths, so the
    // environment is read at each call and not kept from construction.
    med::CMovieEditorApp app;
    EXPECT_EQ(app.getAutosaveFile().GetFullPath(),
              wxString::FromUTF8(state + "/Tarvolen/Tarvolen Lumetta 2013/autosave.tmp"));
    ::unsetenv("XDG_STATE_HOME");
    // Without XDG_STATE_HOME the path falls back to .local/state under the home folder, with the
    // same two subfolders.
    EXPECT_EQ(app.getAutosaveFile().GetFullPath(),
              wxString::FromUTF8(std::string(std::getenv("HOME")) +
                                 "/.local/state/Tarvolen/Tarvolen Lumetta 2013/autosave.tmp"));
    EXPECT_EQ(med::CMovieEditorApp::getAppDataFolder().GetFullPath(),
              wxFileName::DirName(wxString::FromUTF8(std::getenv("XDG_DATA_HOME"))).GetFullPath());

    // An existing folder passes without a word; an exception here would fail the test.
    med::CMovieEditorApp::checkFolderExists(wxFileName::DirName(wxString::FromUTF8(std::getenv("HOME"))));
    // The exception is caught by hand because its code and text are both checked. ADD_FAILURE is
    // reached only when nothing was thrown.
    try {
        med::CMovieEditorApp::checkFolderExists(wxFileName::DirName("/no/such/folder"));
        ADD_FAILURE() << "a missing folder raises";
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 8);
        EXPECT_STREQ(error.getMessage(), "directory \"/no/such/folder/\" does not exist");
    }
}

TEST(MovieEditorApp, FormsTheProgramFoldersAndRefusesMissingOnes)
{
    const std::string tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's inside this string, so afterwards program holds the name of the
    // folder really made.
    std::string program = tmp + "/programXXXXXX";
    ASSERT_NE(::mkdtemp(program.data()), nullptr);
    // The work folder's name ends in the user's number, for example zvk_tmp-1000. What an earlier
    // run left there is removed first: unlink takes a file or a link, rmdir an empty folder.
    const std::string work = tmp + "/zvk_tmp-" + std::to_string(::getuid());
    ::unlink(work.c_str());
    ::rmdir(work.c_str());
    // Everything but /themes is made, so that the first formFolders call fails on that one. /skins
    // comes before /skins/default because mkdir makes one level at a time.
    for (const char* folder : {"/skins", "/skins/default", "/animations", "/profile", "/filter", "/lang"})
        ::mkdir((program + folder).c_str(), 0700);
    const wxFileName programFolder = wxFileName::DirName(wxString::FromUTF8(program));

    med::CMovieEditorApp app;
    try {
        app.formFolders(programFolder);
        ADD_FAILURE() << "the theme folder is missing";
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 8);
        EXPECT_EQ(std::string(error.getMessage()), "directory \"" + program + "/themes/\" does not exist");
    }
    struct stat info
    {
    };
    // lstat does not follow links, so it describes what stands at the name itself. The mask 0777
    // below leaves the permission bits and drops the file type.
    ASSERT_EQ(::lstat(work.c_str(), &info), 0) << "the work folder was made on the way";
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ::mkdir((program + "/themes").c_str(), 0700);
    // The same object is used again after the failed call: formFolders can be repeated once the
    // missing folder is there.
    app.formFolders(programFolder);
    EXPECT_EQ(app.getTempFolder().GetFullPath(), wxString::FromUTF8(work + "/"));
    EXPECT_EQ(app.getTempFolderFile("med.log").GetFullPath(), wxString::FromUTF8(work + "/med.log"));
    EXPECT_EQ(app.getCrashLogFile().GetFullName(), "crashlog.log");
    EXPECT_EQ(app.getSkinFolder().GetFullPath(), wxString::FromUTF8(program + "/skins/default/"));
    // The test never makes this theme file, so the path is formed without asking whether it
    // exists. Both getters give the same one.
    EXPECT_EQ(app.getDefaultDiscMenuTheme().GetFullPath(),
              wxString::FromUTF8(program + "/themes/menu/simplemenu.authedtheme"));
    EXPECT_EQ(app.getDefaultMenuThemeFile().GetFullPath(),
              wxString::FromUTF8(program + "/themes/menu/simplemenu.authedtheme"));
    EXPECT_EQ(app.getMenuThemeFolder().GetFullPath(), wxString::FromUTF8(program + "/themes/menu/"));
    EXPECT_TRUE(app.getUserFolder().DirExists());
    EXPECT_EQ(app.getUserFolder().GetDirs().Last(), "Tarvolen Lumetta 2013");

    // A work folder of ours that others may enter is made private; a link planted in its place, or another
    // user's folder, is passed over for the next name.
    ASSERT_EQ(::chmod(work.c_str(), 0777), 0);
    app.formFolders(programFolder);
    ASSERT_EQ(::lstat(work.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::rmdir(work.c_str());
    // The link leads to a real folder of the same user, so only its being a link can make
    // formFolders pass it over and take the name with ".1".
    ASSERT_EQ(::symlink(program.c_str(), work.c_str()), 0);
    app.formFolders(programFolder);
    EXPECT_EQ(app.getTempFolder().GetFullPath(), wxString::FromUTF8(work + ".1/"));
    ::unlink(work.c_str());
    ::rmdir((work + ".1").c_str());

    // The state and settings folders are private too; one that is not a folder is refused with the reason.
    const std::string settings = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Tarvolen/Tarvolen Lumetta 2013";
    ASSERT_EQ(::chmod(settings.c_str(), 0755), 0);
    app.formFolders(programFolder);
    ASSERT_EQ(::lstat(settings.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // GetPath drops the file name and the last separator, which gives a name that rename and
    // ofstream can use for the folder itself.
    const std::string state = app.getAutosaveFile().GetPath().utf8_string();
    const std::string aside = state + ".aside";
    ASSERT_EQ(::rename(state.c_str(), aside.c_str()), 0);
    std::ofstream(state) << "x";
    try {
        app.formFolders(programFolder);
        ADD_FAILURE() << "the state folder is a file";
    } catch (const med::CError& error) {
        EXPECT_EQ(std::string(error.getMessage()), "The private folder \"" + state + "\" is not a folder.");
    }
    ::unlink(state.c_str());
    // The real state folder goes back for whatever runs later. The file had to be removed first,
    // since a folder cannot be renamed onto a file.
    ASSERT_EQ(::rename(aside.c_str(), state.c_str()), 0);
}

} // namespace

namespace {

TEST(MovieEditorApp, ReferenceRectFollowsTheDisplayAspect)
{
    // The width is fixed at 160 and the height follows as 160 divided by the aspect: 90 for 16:9,
    // 120 for 4:3. For 2.35 the quotient is about 68.09 and the height 68, a whole number, so
    // exact comparison works.
    for (const auto& [aspect, height] : {std::pair{16.0 / 9.0, 90.0}, std::pair{4.0 / 3.0, 120.0}, std::pair{2.35, 68.0}}) {
        const graphics::CDoubleRect rect = med::CMovieEditorApp::referenceRectFor(aspect);
        EXPECT_EQ(rect.x, 0.0);
        EXPECT_EQ(rect.y, 0.0);
        EXPECT_EQ(rect.width, 160.0);
        EXPECT_EQ(rect.height, height) << aspect;
    }
}

// Only the first file of the profile folder is read; an empty folder leaves the set empty.
TEST(MovieEditorApp, LoadsTheFirstProfileFile)
{
    char pattern[512];
    // A TMPDIR too long for the buffer would cut off the X's; mkdtemp then fails and the assertion
    // stops the test before any folder is made.
    std::snprintf(pattern, sizeof pattern, "%s/profilesXXXXXX", std::getenv("TMPDIR"));
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    for (const char* folder : {"/skins", "/skins/default", "/animations", "/profile", "/filter", "/lang", "/themes"})
        ASSERT_EQ(::mkdir((root + folder).c_str(), 0700), 0);
    med::CMovieEditorApp app;
    app.formFolders(wxFileName::DirName(wxString::FromUTF8(root)));
    // The profile folder is still empty: the call returns without an exception and the getter
    // stays null. The second call looks into the folder afresh and finds the file.
    app.loadEncodingProfiles();
    EXPECT_EQ(app.getEncodingProfiles(), nullptr);
    std::ofstream(root + "/profile/formats.xml") << "<mediaformats><format type=\"wmv\"/></mediaformats>";
    app.loadEncodingProfiles();
    ASSERT_NE(app.getEncodingProfiles(), nullptr);
    EXPECT_EQ(app.getEncodingProfiles()->getFormatCount(), 1);
}

} // namespace

namespace {

// The stand-in engine that keeps what it is handed, beside the test program.
std::string g_focusPluginPath;
// The path function takes no arguments, so the path reaches it through the variable above, which
// has to be set before the handler is created.
std::string focusRecordingPlugin()
{
    return g_focusPluginPath;
}

// The application object keeps the focus window and hands it to its engine handler, when it has one.
TEST(MovieEditorApp, TheFocusWindowReachesTheEngine)
{
    const peru::P<med::CMovieEditorApp>& app = med::getMovieEditorApp();
    // This test works on the shared instance, so the slot is emptied first. The first handle,
    // 0x51, then has no engine to go to and is only remembered.
    app->setService(med::AppService::kestrelHandler, nullptr);
    app->setFocusWindowHandle(0x51);
    EXPECT_EQ(app->getFocusWindowHandle(), 0x51u);

    g_focusPluginPath = kestrel::getProgramFolder() + "/render_enginelink_recording_plugin.so";
    // The path function has to be in place while createService makes the handler, and is withdrawn
    // straight after.
    kestrel::setPluginPathFunction(&focusRecordingPlugin);
    app->createService(med::AppService::kestrelHandler);
    kestrel::setPluginPathFunction(nullptr);
    ASSERT_TRUE(app->getKestrelHandler());
    app->setFocusWindowHandle(0x1234);
    EXPECT_EQ(app->getFocusWindowHandle(), 0x1234u);

    // RTLD_NOLOAD gives a handle only if the library is already loaded, so a result shows that the
    // handler loaded this very file. The symbol looked up next therefore reads the state the
    // handler wrote to.
    void* library = dlopen(g_focusPluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    using Focus = std::uintptr_t (*)();
    const auto focus = reinterpret_cast<Focus>(dlsym(library, "recording_focusWindow"));
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus(), 0x1234u);
    // The handler goes before dlclose, so the test's own handle keeps the library mapped until the
    // handler has finished with it.
    app->setService(med::AppService::kestrelHandler, nullptr);
    dlclose(library);
}

} // namespace

namespace {

// The catalogues come from the libraries below, through the table; the theme catalogue is read at start-up only.
TEST(MovieEditorApp, HandsOutTheCataloguesOfItsTable)
{
    med::CMovieEditorApp app;
    EXPECT_EQ(app.getPluginManager(), nullptr);
    EXPECT_EQ(app.getThemeManager(), nullptr);
    app.createService(med::AppService::pluginManager);
    app.createService(med::AppService::themeManager);
    const peru::P<med::CPluginManager> plugins = app.getPluginManager();
    ASSERT_NE(plugins, nullptr);
    EXPECT_EQ(plugins->getTransitionCount(), 0) << "created empty";
    // The cast turns the manager into the interface type first: a base part may lie at another
    // address than the whole object, and the comparison needs the same part on both sides.
    EXPECT_EQ(app.getPluginCatalogue().get(), static_cast<med::IPluginCatalogue*>(plugins.get()))
        << "the lower libraries' catalogue is the same";
    const peru::P<med::CThemeManager> themes = app.getThemeManager();
    ASSERT_NE(themes, nullptr);
    EXPECT_EQ(themes->getThemeCount(), 0);
    app.releaseServices();
    EXPECT_EQ(app.getPluginManager(), nullptr);
    EXPECT_EQ(app.getThemeManager(), nullptr);
}

// The default templates come from the skin folder of the host the application object is, once per run.
TEST(MovieEditorApp, ReadsTheKenBurnsTemplatesOnceFromTheSkinFolder)
{
    std::string program = std::string(std::getenv("TMPDIR")) + "/kbXXXXXX";
    ASSERT_NE(::mkdtemp(program.data()), nullptr);
    for (const char* folder : {"/skins", "/skins/default", "/animations", "/profile", "/filter", "/lang", "/themes"})
        ::mkdir((program + folder).c_str(), 0700);
    const std::string file = program + "/skins/default/kenburns_effects.xml";
    // Two effects, one with a textid and one with only a text; both count, hence the 2 below.
    std::ofstream(file) << R"(<movieeditor><effects><effect textid="kb.zoomin" text="Zoom in"/><effect text="Mine"/>)"
                           "</effects></movieeditor>";
    med::CMovieEditorApp app;
    app.formFolders(wxFileName::DirName(wxString::FromUTF8(program)));
    const peru::P<med::CKenBurnsEffectListLoader> first = app.getKenBurnsTemplates();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getCount(), 2u);
    // The file now lists no effects. A second reading would give a count of 0, so the same pointer
    // and the count of 2 show that the first result was kept.
    std::ofstream(file) << "<movieeditor><effects/></movieeditor>";
    EXPECT_EQ(app.getKenBurnsTemplates().get(), first.get());
    EXPECT_EQ(app.getKenBurnsTemplates()->getCount(), 2u);
}

} // namespace
