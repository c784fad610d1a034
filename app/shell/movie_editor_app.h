#pragma once
// The application object: one per process, created on first use by its accessor and released at
// exit. It knows the program's folders, holds the remembered settings and owns the
// long-lived services through its service table.
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

class wxXmlResource;

#include "framework/core/object/object.h"
#include "framework/platform/help.h"
#include "render/model/host.h"
#include "render/model/service_table.h"

namespace wxutil {
struct ILogManager;
}
namespace graphics {
class CDoubleRect;
}
namespace zvk_manager2 {
class CZvkInetManager;
}
class wxWindow;
namespace peru {
class CMersenneTwisterRandomNumberGenerator;
}

namespace med {

class CKestrelHandler;
class CNVXVideoManager;
class CPluginManager;
class CThemeManager;
class CKenBurnsEffectListLoader;
struct IAnvilHandler;
namespace profile {
struct IMediaFormats;
}

// Adds the XRC handlers of a library above this one; every registered adder runs once, before the first
// layout file loads.
using XrcHandlerAdder = void (*)(wxXmlResource& resources);
void registerXrcHandlerAdder(XrcHandlerAdder adder);
void addRegisteredXrcHandlers(wxXmlResource& resources);

// The values remembered between runs, at their defaults.
struct RememberedSettings
{
    wxString lastDiscTitle;
    bool lastAddMenuState = true;
    double globalPictureDuration = 30;
    double globalElementDuration = 15;
    double globalFadeInOutDuration = 1;
    bool displaySafeZone = false;
    wxFileName lastEncodedFileSaveDir;
    std::int32_t lastQualitySliderPosition = 50;
    std::pair<std::int32_t, std::int32_t> lastWindowSize{-1, -1};
    std::pair<std::int32_t, std::int32_t> lastWindowPosition{-1, -1};
    std::int32_t lastSashPosition = -1;
    bool windowMaximized = false;
    wxString lastSelectedProfile;
    wxString lastSelectedFormat;
    wxFileName loadProjectFolder;
    wxFileName openMusicFolder;
    wxFileName addFileFolder;
    std::int32_t autosaveInterval = 5;
    std::int32_t lastDriveIndex = 0;
    wxString language;
    bool hardwareSupport = true;
    bool lastFadeInOut = true;
    bool lastKenBurns = false;
    wxArrayString lastRandomPlugins;
    double singlePictureDuration = 3.0;
    double singleTransitionDuration = 2.5;
    double lastAverageUploadSpeed = 0;
    std::map<wxString, std::pair<wxString, wxString>> portalLogins;
};

class CMovieEditorApp : public peru::CObject, public IHost
{
public:
    CMovieEditorApp();
    ~CMovieEditorApp() override;

    // The start of the program: the folders in their order, the language and help, then the services
    // in their order; beforeEngine runs just before the engine handler is made. Throws med::CError
    // code 8 for a missing folder and code 9 when there is no engine handler.
    void construct(const wxFileName& programFolder, void (*beforeEngine)() = nullptr);
    // Language packs, element factories and dialog layouts; false when the layouts cannot load.
    bool onInit();
    void addLanguagePacks();
    void setLanguage(const wxString& tag);
    void updateHelpFile();
    wxFileName getHelpFile() const { return m_helpFile; }
    void showHelpTopic(const wxString& topic);
    // Shows "Error loading XRC file" and returns false when "med.xrc" does not load.
    bool loadXrc();

    // The log under the area "med"; dropped without a log manager.
    void setLogManager(const peru::P<wxutil::ILogManager>& manager);
    peru::P<wxutil::ILogManager> getLogManager() const;
    void logMessage(const wxString& text) const override;
    void logException(const wxString& text) const;
    void logDetail(const wxString& text) const;
    void logError(const wxString& text) const;

    // (0, 0, 160, h), h the whole part of 160 over the engine's display aspect: the frame of subtitle
    // documents. Defined with the start-up, which knows the engine.
    graphics::CDoubleRect getReferenceRect();
    static graphics::CDoubleRect referenceRectFor(double displayAspect);

    // Starts in the key's remembered folder and remembers the folder of the first chosen file; empty
    // when cancelled.
    wxArrayString runOpenFilesDialog(wxWindow* parent, const wxString& title, const wxString& wildcard, bool multiple,
                                     const wxString& key);
    // A save dialog that asks before overwriting; extraPatterns is accepted for the callers and unused.
    bool runFileDialog(wxWindow* parent, const wxString& title, const wxString& defaultName,
                       const wxFileName& startFolder, const wxString& wildcard, const wxArrayString& extraPatterns,
                       wxFileName& out);

    // The first file below the profile folder becomes the encoding-profile set; none leaves it empty.
    void loadEncodingProfiles();
    // The online-services manager, owned by the main window's native handle.
    void createInetManager(std::uintptr_t owner);

    // A new, private, empty folder in the work folder; med::CError code 19 when none can be made.
    wxFileName getUniqueTempPath();

    // The remembered settings in the user's store (key path such as "Software\Tarvolen\...").
    void loadSettings(const wxString& keyPath);
    void saveSettings(const wxString& keyPath);
    void readDefaultLanguage(const wxString& keyPath);

    bool hasPoorAudioDecoder() const { return m_poorAudioDecoder; }
    void setPoorAudioDecoder(bool value) { m_poorAudioDecoder = value; }
    bool getMoreThemesFlag() const { return false; }
    // The window the media engine treats as its focus window (a native handle, 0 for none). The setter also
    // hands it to the engine handler, so it is defined with the handler.
    std::uintptr_t getFocusWindowHandle() const { return m_focusWindow; }
    void setFocusWindowHandle(std::uintptr_t window);
    // Links by key (such as "morethemes") lead nowhere in this program.
    void openLink(const wxString&) {}

    // Forms the program folders in their order, testing those the program cannot run without
    // (med::CError code 8) and making the work and user folders.
    void formFolders();
    // The same beneath another program folder.
    void formFolders(const wxFileName& programFolder);
    // med::CError code 8, "directory "<path>" does not exist", when the folder is missing.
    static void checkFolderExists(const wxFileName& folder);

    wxFileName getProgramFolder() const override { return m_programFolder; }
    wxFileName getSkinFolder() const override { return m_skinFolder; }
    wxFileName getAnimationsFolder() const override { return m_animationsFolder; }
    wxFileName getFilterFolder() const override { return m_filterFolder; }
    wxFileName getLanguageFolder() const { return m_languageFolder; }
    wxFileName getThemesFolder() const override { return m_themesFolder; }
    wxFileName getMiscFolder() const { return m_miscFolder; }
    wxFileName getProfileFolder() const { return m_profileFolder; }
    // The work folder.
    wxFileName getTempFolder() const override { return m_workFolder; }
    wxFileName getUserFolder() const { return m_userFolder; }
    wxFileName getDiscMenuSkinFolder() const { return m_discMenuSkinFolder; }
    wxFileName getDefaultDiscMenuTheme() const { return m_defaultDiscMenuTheme; }
    // The names the disc-menu producers ask by: the same folder and file.
    wxFileName getMenuThemeFolder() const override { return m_discMenuSkinFolder; }
    wxFileName getDefaultMenuThemeFile() const override { return m_defaultDiscMenuTheme; }
    wxFileName getLastDefaultEditorImagePath() const;

    // Kept where a reboot does not empty it, unlike the work folder.
    wxFileName getAutosaveFile() const;
    wxFileName getCrashLogFile() const { return getTempFolderFile("crashlog.log"); }
    wxFileName getTempFolderFile(const wxString& name) const;

    // The user's folders; empty when the desktop has none.
    static wxFileName getAppDataFolder();
    static wxFileName getMyPicturesFolder();
    static wxFileName getMyMusicFolder();

    std::int32_t getOutputMode() const override { return m_outputMode; }
    std::int32_t getAspectRatio() const override { return m_aspectRatio; }
    void setAspectRatio(std::int32_t kind) { m_aspectRatio = kind; }
    // 4/3 for kind 2, else 16/9.
    double getAspectRatioValue() const override { return m_aspectRatio == 2 ? 4.0 / 3.0 : 16.0 / 9.0; }
    std::int32_t getVideoNorm() const override { return m_videoNorm; }
    void setVideoNorm(std::int32_t norm) { m_videoNorm = norm; }

    // The whole record at once, for the registry settings; worker threads read while the GUI
    // thread writes, so every access goes through the record's lock.
    RememberedSettings getSettings() const;
    void setSettings(const RememberedSettings& settings);

    std::pair<std::int32_t, std::int32_t> getLastWindowSize() const
    {
        return read(&RememberedSettings::lastWindowSize);
    }
    void setLastWindowSize(std::int32_t width, std::int32_t height)
    {
        write(&RememberedSettings::lastWindowSize, {width, height});
    }
    std::int32_t getLastSashPosition() const { return read(&RememberedSettings::lastSashPosition); }
    void setLastSashPosition(std::int32_t value) { write(&RememberedSettings::lastSashPosition, value); }
    std::pair<std::int32_t, std::int32_t> getLastWindowPosition() const
    {
        return read(&RememberedSettings::lastWindowPosition);
    }
    void setLastWindowPosition(std::int32_t x, std::int32_t y)
    {
        write(&RememberedSettings::lastWindowPosition, {x, y});
    }
    bool getWindowMaximized() const { return read(&RememberedSettings::windowMaximized); }
    void setWindowMaximized(bool value) { write(&RememberedSettings::windowMaximized, value); }
    std::int32_t getLastDriveIndex() const { return read(&RememberedSettings::lastDriveIndex); }
    void setLastDriveIndex(std::int32_t value) { write(&RememberedSettings::lastDriveIndex, value); }
    wxString getLastSelectedFormat() const { return read(&RememberedSettings::lastSelectedFormat); }
    void setLastSelectedFormat(const wxString& value) { write(&RememberedSettings::lastSelectedFormat, value); }
    wxString getLastSelectedProfile() const { return read(&RememberedSettings::lastSelectedProfile); }
    void setLastSelectedProfile(const wxString& value) { write(&RememberedSettings::lastSelectedProfile, value); }
    wxString getLastDiscTitle() const { return read(&RememberedSettings::lastDiscTitle); }
    void setLastDiscTitle(const wxString& value) { write(&RememberedSettings::lastDiscTitle, value); }
    bool getLastKenBurns() const { return read(&RememberedSettings::lastKenBurns); }
    void setLastKenBurns(bool value) { write(&RememberedSettings::lastKenBurns, value); }
    double getLastAverageUploadSpeed() const { return read(&RememberedSettings::lastAverageUploadSpeed); }
    wxArrayString getLastRandomPlugins() const { return read(&RememberedSettings::lastRandomPlugins); }
    void setLastRandomPlugins(const wxArrayString& value) { write(&RememberedSettings::lastRandomPlugins, value); }
    bool getLastFadeInOut() const { return read(&RememberedSettings::lastFadeInOut); }
    void setLastFadeInOut(bool value) { write(&RememberedSettings::lastFadeInOut, value); }
    bool getLastAddMenuState() const { return read(&RememberedSettings::lastAddMenuState); }
    void setLastAddMenuState(bool value) { write(&RememberedSettings::lastAddMenuState, value); }
    wxString getLanguage() const { return read(&RememberedSettings::language); }
    void setLastDefaultEditorImagePath(const wxFileName& value)
    {
        std::lock_guard<std::mutex> lock(m_settingsGuard);
        m_lastDefaultEditorImagePath = value;
    }
    double getGlobalPictureDuration() const { return read(&RememberedSettings::globalPictureDuration); }
    void setGlobalPictureDuration(double value) { write(&RememberedSettings::globalPictureDuration, value); }
    double getGlobalElementDuration() const { return read(&RememberedSettings::globalElementDuration); }
    void setGlobalElementDuration(double value) { write(&RememberedSettings::globalElementDuration, value); }
    double getGlobalFadeInOutDuration() const { return read(&RememberedSettings::globalFadeInOutDuration); }
    void setGlobalFadeInOutDuration(double value) { write(&RememberedSettings::globalFadeInOutDuration, value); }
    bool getDisplaySafeZone() const { return read(&RememberedSettings::displaySafeZone); }
    void setDisplaySafeZone(bool value) { write(&RememberedSettings::displaySafeZone, value); }
    std::int32_t getLastQualitySliderPosition() const { return read(&RememberedSettings::lastQualitySliderPosition); }
    void setLastQualitySliderPosition(std::int32_t value)
    {
        write(&RememberedSettings::lastQualitySliderPosition, value);
    }
    std::int32_t getAutosaveInterval() const { return read(&RememberedSettings::autosaveInterval); }
    void setAutosaveInterval(std::int32_t value) { write(&RememberedSettings::autosaveInterval, value); }
    double getSinglePictureDuration() const { return read(&RememberedSettings::singlePictureDuration); }
    void setSinglePictureDuration(double value) { write(&RememberedSettings::singlePictureDuration, value); }
    double getSingleTransitionDuration() const { return read(&RememberedSettings::singleTransitionDuration); }
    void setSingleTransitionDuration(double value) { write(&RememberedSettings::singleTransitionDuration, value); }
    wxFileName getLastEncodedFileSaveDir() const { return read(&RememberedSettings::lastEncodedFileSaveDir); }
    void setLastEncodedFileSaveDir(const wxFileName& value)
    {
        write(&RememberedSettings::lastEncodedFileSaveDir, value);
    }
    bool getHardwareSupport() const { return read(&RememberedSettings::hardwareSupport); }
    void setHardwareSupport(bool value) { write(&RememberedSettings::hardwareSupport, value); }
    // Inserts or replaces the portal's entry.
    void setPortalLogin(const wxString& portal, const wxString& user, const wxString& password);

    // "loadProject", "openMusic" and "addFile" are remembered; any other key gives the home
    // folder and is not stored.
    wxFileName getLastFolder(const wxString& key) const;
    void setLastFolder(const wxString& key, const wxFileName& folder);

    // ";" between the names.
    static wxString joinNameList(const wxArrayString& names);
    static wxArrayString splitNameList(const wxString& text);

    // The service table: a new reference, or null when the service does not exist.
    peru::P<peru::IBase> getService(AppService service) const override;
    // Makes the service through its registered creator; without one the slot stays empty.
    void createService(AppService service) override;
    // Installs a service and releases the one it replaces.
    void setService(AppService service, const peru::P<peru::IBase>& object);
    // Releases every service, the last created first.
    void releaseServices();

    // The typed getters of the table's services.
    peru::P<CKestrelHandler> getKestrelHandler() const;
    peru::P<CNVXVideoManager> getNVXVideoManager() const;
    peru::P<CPluginManager> getPluginManager() const;
    peru::P<CThemeManager> getThemeManager() const;
    // The default templates, read from the skin folder on first use.
    peru::P<CKenBurnsEffectListLoader> getKenBurnsTemplates() const;
    peru::P<profile::IMediaFormats> getEncodingProfiles() const;
    peru::P<IAnvilHandler> getAnvilHandler() const;
    peru::P<zvk_manager2::CZvkInetManager> getZvkInetManager() const;
    peru::P<peru::CMersenneTwisterRandomNumberGenerator> getRandomNumberGenerator() const override;
    // What the libraries below the program reach through the host.
    peru::P<IPluginCatalogue> getPluginCatalogue() const override;
    peru::P<peru::IBase> getEngineHandler() const override;
    peru::P<peru::IBase> getVideoManager() const override;

private:
    // Unregistered services are left out with a log line.
    void createOrSkip(AppService service);

    template <class T> T read(T RememberedSettings::*member) const
    {
        std::lock_guard<std::mutex> lock(m_settingsGuard);
        return m_settings.*member;
    }
    template <class T> void write(T RememberedSettings::*member, const T& value)
    {
        std::lock_guard<std::mutex> lock(m_settingsGuard);
        m_settings.*member = value;
    }

    wxFileName m_skinFolder;
    wxFileName m_programFolder;
    wxFileName m_animationsFolder;
    wxFileName m_filterFolder;
    wxFileName m_languageFolder;
    wxFileName m_workFolder;
    wxFileName m_themesFolder;
    wxFileName m_miscFolder;
    wxFileName m_profileFolder;
    wxFileName m_userFolder;
    wxFileName m_discMenuSkinFolder;
    wxFileName m_defaultDiscMenuTheme;
    wxFileName m_lastDefaultEditorImagePath;
    wxFileName m_helpFile;
    peru::P<peru::IHelp> m_help;
    bool m_poorAudioDecoder = false;
    std::uintptr_t m_focusWindow = 0;
    mutable std::mutex m_servicesGuard;
    peru::P<peru::IBase> m_services[static_cast<int>(AppService::count)];
    std::int32_t m_outputMode = 0;
    std::int32_t m_aspectRatio = 1;
    std::int32_t m_videoNorm = 1;
    mutable std::mutex m_settingsGuard;
    RememberedSettings m_settings;
};

peru::P<CMovieEditorApp>& getMovieEditorApp();

// Text for a developer watching the program: to stderr when LUMETTA_DEBUG_OUTPUT is "1", else nowhere.
void debugOutput(const wxString& text);

} // namespace med
