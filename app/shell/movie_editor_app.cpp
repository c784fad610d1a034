/*
 * Implements the application object's folders, remembered settings and service table. The
 * constructor seeds default folders and installs the object as the host for the libraries below;
 * formFolders() must then run before the program, work and user folder getters return anything but
 * empty names. Settings and services each have their own mutex, and getters return copies or new
 * references, so a caller holds no lock while using the result. The typed service getters all go
 * through getService() and a dynamic_cast.
 */
#include "app/shell/movie_editor_app.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/tokenzr.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/kenburns/kenburns_effect_list_loader.h"
#include "app/core/themes/theme_manager.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/object/singleton.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/sub_folder.h"
#include "framework/platform/folders.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/enginelink/nvx_video.h"
#include "render/model/plugin_items.h"

namespace med {

namespace {

void createMovieEditorApp(peru::P<CMovieEditorApp>& out)
{
    peru::createInto<CMovieEditorApp>(out);
}

// Turns a service into its table index, or -1 for a value outside the table, `count` itself
// included. Callers must test for -1 before indexing.
int slotOf(AppService service)
{
    const int slot = static_cast<int>(service);
    return slot >= 0 && slot < static_cast<int>(AppService::count) ? slot : -1;
}

wxFileName folderName(const std::string& path)
{
    // DirName takes the last component as a folder, so "/home/ann" keeps "ann" in the path instead
    // of treating it as a file name. An empty path stays an empty name.
    return path.empty() ? wxFileName() : wxFileName::DirName(peru::fromNativePathWx(path));
}

std::string executableFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    // readlink writes no terminating zero, so the length comes from its result.
    const std::string text(path, static_cast<std::size_t>(n));
    // The last slash is kept: "/opt/editor/bin/app" gives "/opt/editor/bin/".
    return text.substr(0, text.rfind('/') + 1);
}

// Makes every missing level with the given mode; false when the folder cannot be had.
bool makeFolders(const std::string& path, mode_t mode)
{
    // The search starts at 1 to skip the root slash: "/a/b/c" makes "/a" and "/a/b" here, then the
    // whole path below. Failures in the loop are ignored because an unusable level makes the last
    // mkdir fail as well.
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), mode);
    return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

[[noreturn]] void throwMissingFolder(const wxString& path)
{
    throw CError(8, wxString::Format("directory \"%s\" does not exist", path));
}

// Makes a folder of the program's own private, with the levels above it; refused with the reason otherwise.
void formPrivateFolder(const std::string& path)
{
    // The result is not needed: makePrivateFolder has the last word, and its non-empty answer
    // becomes the error text.
    makeFolders(path, 0700);
    if (const std::string problem = peru::win32::makePrivateFolder(path); !problem.empty())
        throw CError(8, wxString::FromUTF8("The private folder " + problem + "."));
}

std::string stateHome()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // Only an absolute path is accepted; an unset, empty or relative value falls back to
    // ".local/state" in the home folder.
    return state && *state == '/' ? std::string(state) : peru::win32::homeFolder() + "/.local/state";
}

} // namespace


CMovieEditorApp::CMovieEditorApp()
{
    // These defaults hold until setSettings() or a single setter replaces them.
    const wxFileName home = folderName(peru::win32::homeFolder());
    m_settings.lastEncodedFileSaveDir = home;
    m_settings.loadProjectFolder = home;
    m_settings.openMusicFolder = getMyMusicFolder();
    m_settings.addFileFolder = getMyPicturesFolder();
    // The libraries below the program reach the folders and services through it.
    setHost(this);
}

CMovieEditorApp::~CMovieEditorApp()
{
    debugOutput("~CMovieEditorApp done\n");
    // The services go while this object is still the host, so one that reaches for the host during
    // its release still finds it. The host is cleared afterwards, and only if no other object has
    // taken its place.
    releaseServices();
    if (getHost() == this)
        setHost(nullptr);
}

void CMovieEditorApp::checkFolderExists(const wxFileName& folder)
{
    if (!folder.DirExists())
        throwMissingFolder(folder.GetFullPath());
}

void CMovieEditorApp::formFolders()
{
    formFolders(folderName(executableFolder()));
}

// Stops with an exception at the first required folder that is missing; members assigned before
// that keep their new values. Later folders build on earlier ones, such as the disc menu folder on
// the themes folder, so the order matters.
void CMovieEditorApp::formFolders(const wxFileName& programFolder)
{
    m_programFolder = programFolder;
    m_skinFolder = subFolder(subFolder(m_programFolder, "skins"), "default");
    checkFolderExists(m_skinFolder);
    m_animationsFolder = subFolder(m_programFolder, "animations");
    checkFolderExists(m_animationsFolder);

    // The work folder is the user's own and private; where someone else holds its name, the next free one serves.
    const char* tmp = std::getenv("TMPDIR");
    try {
        // TMPDIR counts only when it is an absolute path; otherwise "/tmp" is the base.
        m_workFolder = folderName(peru::win32::sharedPrivateFolder(tmp && *tmp == '/' ? tmp : "/tmp", "zvk_tmp"));
    } catch (const peru::CException& error) {
        // Rethrown as code 8, so callers handle an unusable work folder like a missing program
        // folder.
        throw CError(8, wxString::FromUTF8(error.getText().str()));
    }

    m_profileFolder = subFolder(m_programFolder, "profile");
    checkFolderExists(m_profileFolder);
    m_filterFolder = subFolder(m_programFolder, "filter");
    checkFolderExists(m_filterFolder);
    m_languageFolder = subFolder(m_programFolder, "lang");
    checkFolderExists(m_languageFolder);
    m_themesFolder = subFolder(m_programFolder, "themes");
    checkFolderExists(m_themesFolder);
    // The misc and disc menu paths are only named, not tested, so their absence does not stop the
    // start.
    m_miscFolder = subFolder(m_programFolder, "misc");
    m_discMenuSkinFolder = subFolder(m_themesFolder, "menu");
    m_defaultDiscMenuTheme = m_discMenuSkinFolder;
    m_defaultDiscMenuTheme.SetFullName("simplemenu.authedtheme");

    m_userFolder = subFolder(getAppDataFolder(), "Tarvolen Lumetta 2013");
    makeFolders(peru::toNativePathWx(m_userFolder.GetPath()), 0700);
    // The state (autosave) and settings folders are ours alone.
    formPrivateFolder(peru::toNativePathWx(getAutosaveFile().GetPath()));
    formPrivateFolder(peru::win32::xdgConfigHome() + "/Tarvolen/Tarvolen Lumetta 2013");
}

wxFileName CMovieEditorApp::getLastDefaultEditorImagePath() const
{
    // This path is not part of the settings record but shares its lock with the setter.
    std::lock_guard<std::mutex> lock(m_settingsGuard);
    return m_lastDefaultEditorImagePath;
}

wxFileName CMovieEditorApp::getAutosaveFile() const
{
    wxFileName file = folderName(stateHome() + "/Tarvolen/Tarvolen Lumetta 2013");
    // formFolders() takes the path part of this name to make the folder, so changing the folder
    // here moves both.
    file.SetFullName("autosave.tmp");
    return file;
}

wxFileName CMovieEditorApp::getTempFolderFile(const wxString& name) const
{
    // Works on a copy, so the work folder member keeps its empty file name. Nothing is created on
    // disk.
    wxFileName file = m_workFolder;
    file.SetFullName(name);
    return file;
}

wxFileName CMovieEditorApp::getAppDataFolder()
{
    return folderName(peru::win32::xdgDataHome());
}

wxFileName CMovieEditorApp::getMyPicturesFolder()
{
    return folderName(peru::win32::xdgUserDir("PICTURES"));
}

wxFileName CMovieEditorApp::getMyMusicFolder()
{
    return folderName(peru::win32::xdgUserDir("MUSIC"));
}

RememberedSettings CMovieEditorApp::getSettings() const
{
    std::lock_guard<std::mutex> lock(m_settingsGuard);
    return m_settings;
}

// Replaces the whole record: a value stored by a single setter between a caller's getSettings()
// and this call is overwritten.
void CMovieEditorApp::setSettings(const RememberedSettings& settings)
{
    std::lock_guard<std::mutex> lock(m_settingsGuard);
    m_settings = settings;
}

void CMovieEditorApp::setPortalLogin(const wxString& portal, const wxString& user, const wxString& password)
{
    std::lock_guard<std::mutex> lock(m_settingsGuard);
    m_settings.portalLogins[portal] = {user, password};
}

wxFileName CMovieEditorApp::getLastFolder(const wxString& key) const
{
    std::lock_guard<std::mutex> lock(m_settingsGuard);
    if (key == "loadProject")
        return m_settings.loadProjectFolder;
    if (key == "openMusic")
        return m_settings.openMusicFolder;
    if (key == "addFile")
        return m_settings.addFileFolder;
    // Any key other than the three above ends here.
    return folderName(peru::win32::homeFolder());
}

void CMovieEditorApp::setLastFolder(const wxString& key, const wxFileName& folder)
{
    std::lock_guard<std::mutex> lock(m_settingsGuard);
    if (key == "loadProject")
        m_settings.loadProjectFolder = folder;
    else if (key == "openMusic")
        m_settings.openMusicFolder = folder;
    else if (key == "addFile")
        m_settings.addFileFolder = folder;
}

// Names must not contain ";", since splitNameList() would cut them there. "a" and "b" give "a;b";
// an empty name at the front leaves no trace, because the separator is added only once there is
// text.
wxString CMovieEditorApp::joinNameList(const wxArrayString& names)
{
    wxString text;
    for (const wxString& name : names) {
        if (!text.empty())
            text += ";";
        text += name;
    }
    return text;
}

wxArrayString CMovieEditorApp::splitNameList(const wxString& text)
{
    wxArrayString names;
    // With a delimiter that is not white space the tokenizer also returns empty names between two
    // separators: "a;;b" gives "a", "" and "b". Empty text gives an empty list.
    wxStringTokenizer tokens(text, ";");
    while (tokens.HasMoreTokens())
        names.Add(tokens.GetNextToken());
    return names;
}

peru::P<peru::IBase> CMovieEditorApp::getService(AppService service) const
{
    const int slot = slotOf(service);
    std::lock_guard<std::mutex> lock(m_servicesGuard);
    // The new reference is taken under the lock, so the object stays alive for the caller even if
    // another thread replaces the slot right afterwards.
    return slot >= 0 ? m_services[slot] : peru::P<peru::IBase>();
}

void CMovieEditorApp::createService(AppService service)
{
    const AppServiceCreator creator = getAppServiceCreator(service);
    peru::P<peru::IBase> object;
    // Runs without the table's lock, so a creator may ask for other services.
    if (creator)
        creator(object);
    // Also reached without a creator: the null object then empties the slot and releases whatever
    // was in it.
    setService(service, object);
}

void CMovieEditorApp::setService(AppService service, const peru::P<peru::IBase>& object)
{
    const int slot = slotOf(service);
    if (slot < 0)
        return;
    // Declared outside the inner block so that it outlives the lock guard. The mutex is not
    // recursive, so a release under the lock would hang once the service called getService().
    peru::P<peru::IBase> previous;
    {
        std::lock_guard<std::mutex> lock(m_servicesGuard);
        previous = std::move(m_services[slot]);
        m_services[slot] = object;
    }
    // Released outside the lock: a service may ask the table for another while it goes.
}

void CMovieEditorApp::releaseServices()
{
    // Goes from the highest slot down, so a service being released can still get those in lower
    // slots, while higher ones already give null. This matches the reverse of creation only if
    // services are created in enum order.
    for (int slot = static_cast<int>(AppService::count) - 1; slot >= 0; --slot)
        setService(static_cast<AppService>(slot), nullptr);
}

peru::P<IPluginCatalogue> CMovieEditorApp::getPluginCatalogue() const
{
    // The temporary from getService() lives to the end of the full expression, so the object
    // cannot go before the result holds its own reference. An empty slot or an object of another
    // type gives null. The other typed getters work the same way.
    return peru::P<IPluginCatalogue>(dynamic_cast<IPluginCatalogue*>(getService(AppService::pluginManager).get()));
}

peru::P<peru::IBase> CMovieEditorApp::getEngineHandler() const
{
    return getService(AppService::kestrelHandler);
}

peru::P<peru::IBase> CMovieEditorApp::getVideoManager() const
{
    return getService(AppService::nvxVideoManager);
}

peru::P<CKestrelHandler> CMovieEditorApp::getKestrelHandler() const
{
    return peru::P<CKestrelHandler>(dynamic_cast<CKestrelHandler*>(getService(AppService::kestrelHandler).get()));
}

peru::P<CNVXVideoManager> CMovieEditorApp::getNVXVideoManager() const
{
    return peru::P<CNVXVideoManager>(dynamic_cast<CNVXVideoManager*>(getService(AppService::nvxVideoManager).get()));
}

peru::P<CPluginManager> CMovieEditorApp::getPluginManager() const
{
    return peru::P<CPluginManager>(dynamic_cast<CPluginManager*>(getService(AppService::pluginManager).get()));
}

peru::P<CThemeManager> CMovieEditorApp::getThemeManager() const
{
    return peru::P<CThemeManager>(dynamic_cast<CThemeManager*>(getService(AppService::themeManager).get()));
}

// The const_cast lets a const getter fill the table. If no creator is registered the slot stays
// empty, so the result is null and the next call tries again.
peru::P<CKenBurnsEffectListLoader> CMovieEditorApp::getKenBurnsTemplates() const
{
    // Read once per run, on first use.
    if (!getService(AppService::kenBurnsTemplates))
        const_cast<CMovieEditorApp*>(this)->createService(AppService::kenBurnsTemplates);
    return peru::P<CKenBurnsEffectListLoader>(
        dynamic_cast<CKenBurnsEffectListLoader*>(getService(AppService::kenBurnsTemplates).get()));
}

void CMovieEditorApp::setFocusWindowHandle(std::uintptr_t window)
{
    // Kept even when there is no engine handler yet; a handler installed later is not told from
    // here and has to be given the value of getFocusWindowHandle().
    m_focusWindow = window;
    if (const peru::P<CKestrelHandler> handler = getKestrelHandler())
        handler->setFocusWindow(window);
}

// The first call runs the constructor, so the host and default settings are in place from then on,
// while the program folders still wait for formFolders().
peru::P<CMovieEditorApp>& getMovieEditorApp()
{
    return peru::singletonInstance<CMovieEditorApp, &createMovieEditorApp>();
}

} // namespace med
