// The remembered settings in the user's settings store, read once at start and written once at a normal end.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "app/shell/keyring.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/data/enum.h"
#include "framework/core/error/error.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/string.h"
#include "framework/platform/folders.h"
#include "framework/platform/registry.h"

namespace med {

namespace {

constexpr const char* kPortalPrefix = "med.portaldata.";

peru::String settingsToPeru(const wxString& text)
{
    return peru::String(std::string(text.utf8_str()));
}

wxString fromPeru(const peru::String& text)
{
    return wxString::FromUTF8(text.str());
}

wxFileName homeFolder()
{
    return wxFileName::DirName(wxString::FromUTF8(peru::win32::homeFolder()));
}

// A value in seconds stored as a whole number of hundredths: rounded to the nearest, so that a value read back
// and written again stays what it was (2.3 s is 230, not 229).
std::int32_t hundredths(double seconds)
{
    const double scaled = std::round(seconds * 100);
    if (std::isnan(scaled))
        return 0;
    return static_cast<std::int32_t>(std::clamp<double>(scaled, std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()));
}

// A store with at least one value or sub-store; null when the key is missing or empty.
peru::P<peru::win32::CRegistryValueStore> openFilled(std::uintptr_t root, const wxString& keyPath)
{
    peru::P<peru::win32::CRegistryValueStore> store =
        peru::win32::newRegistryValueStore(root, settingsToPeru(keyPath), peru::kValueStoreRead);
    if (!store || !store->isOpen())
        return nullptr;
    if (!store->getValueNames()->hasNext() && !store->getSubStoreNames()->hasNext())
        return nullptr;
    return store;
}

std::vector<wxString> valueNames(peru::win32::CRegistryValueStore& store)
{
    std::vector<wxString> names;
    const peru::P<peru::IEnum> all = store.getValueNames();
    while (all->hasNext()) {
        peru::P<peru::IBase> next;
        all->next(next);
        if (auto* name = dynamic_cast<peru::IString*>(next.get()))
            names.push_back(fromPeru(peru::String(peru::P<peru::IString>(name))));
    }
    return names;
}

class CSettingsReader
{
public:
    explicit CSettingsReader(peru::win32::CRegistryValueStore& store) : m_store(store) {}

    bool dword(const char* name, std::int32_t& out)
    {
        if (!m_store.hasValue(name))
            return false;
        bool found = false;
        const std::int32_t value = m_store.getInt(name, 0, &found);
        if (found)
            out = value;
        return found;
    }
    bool text(const wxString& name, wxString& out)
    {
        const peru::String key = settingsToPeru(name);
        if (!m_store.hasValue(key))
            return false;
        bool found = false;
        const peru::String value = m_store.getString(key, peru::String(), &found);
        if (found)
            out = fromPeru(value);
        return found;
    }

private:
    peru::win32::CRegistryValueStore& m_store;
};

} // namespace

void CMovieEditorApp::loadSettings(const wxString& keyPath)
{
    setGlobalPictureDuration(30);
    setGlobalFadeInOutDuration(1);
    setDisplaySafeZone(false);
    // What the settings files hold beyond their limits is left at its defaults, and said once.
    for (const std::uintptr_t root : {peru::win32::kHKeyCurrentUser, peru::win32::kHKeyLocalMachine})
        for (const std::string& refused : peru::win32::registryRefusals(root))
            logError(wxString::FromUTF8(refused));
    const peru::P<peru::win32::CRegistryValueStore> store = openFilled(peru::win32::kHKeyCurrentUser, keyPath);
    if (!store)
        return;
    CSettingsReader reader(*store);
    RememberedSettings s = getSettings();
    std::int32_t number = 0;
    wxString text;
    if (reader.dword("med.globalpictureduration", number))
        s.globalPictureDuration = peru::number_rule::duration(number, s.globalPictureDuration);
    if (reader.dword("med.globalelementduration", number))
        s.globalElementDuration = peru::number_rule::duration(number, s.globalElementDuration);
    if (reader.dword("med.globalfadeinoutduration", number))
        s.globalFadeInOutDuration = peru::number_rule::duration(number, s.globalFadeInOutDuration);
    if (reader.dword("med.displaysafezone", number))
        s.displaySafeZone = number != 0;
    if (reader.dword("med.lastfadeinout", number))
        s.lastFadeInOut = number != 0;
    if (reader.dword("med.lastkenburns", number))
        s.lastKenBurns = number != 0;
    if (reader.text("med.lastrandomplugins", text))
        s.lastRandomPlugins = splitNameList(text);
    if (reader.dword("med.singlepictureduration", number))
        s.singlePictureDuration = peru::number_rule::duration(number / 100.0, s.singlePictureDuration);
    if (reader.dword("med.singletransitionduration", number))
        s.singleTransitionDuration = peru::number_rule::duration(number / 100.0, s.singleTransitionDuration);
    if (reader.dword("med.lastsashposition", number) && number > 0)
        s.lastSashPosition = number;
    if (reader.dword("med.hardwaresupport", number))
        s.hardwareSupport = number != 0;
    if (reader.dword("med.aspectratio", number))
        m_aspectRatio = number == 1 ? 1 : 2;
    if (reader.dword("med.lastqualitysliderposition", number))
        s.lastQualitySliderPosition = std::clamp(number, 0, 100);

    // Folders fall back to the home folder when absent or not a valid name.
    const auto folder = [&](const char* name, wxFileName& member, const wxFileName& fallback, bool mustBeValid) {
        member = fallback;
        if (!reader.text(name, text))
            return false;
        const wxFileName parsed = wxFileName::DirName(text);
        member = mustBeValid && (!parsed.IsOk() || text.empty()) ? fallback : parsed;
        return true;
    };
    folder("med.lastencodedfilesavedir", s.lastEncodedFileSaveDir, homeFolder(), true);
    wxFileName editorImages;
    folder("med.lastdefaulteditorimagepath", editorImages, wxFileName(), false);
    folder("med.lastloadprojectpath", s.loadProjectFolder, homeFolder(), true);
    if (!folder("med.lastloadmusicpath", s.openMusicFolder, homeFolder(), true))
        s.openMusicFolder = getMyMusicFolder();
    if (!folder("med.lastaddfilepath", s.addFileFolder, homeFolder(), true))
        s.addFileFolder = getMyPicturesFolder();

    wxString language;
    const bool hasLanguage = reader.text("med.language", language);
    if (reader.text("med.lastdisctitle", text))
        s.lastDiscTitle = text;
    if (reader.dword("med.lastaddmenustate", number))
        s.lastAddMenuState = number != 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (reader.dword("med.lastwindowsize.x", x) && reader.dword("med.lastwindowsize.y", y))
        s.lastWindowSize = {x, y};
    if (reader.dword("med.lastwindowposition.x", x) && reader.dword("med.lastwindowposition.y", y))
        s.lastWindowPosition = {x, y};
    if (reader.dword("med.windowmaximized", number))
        s.windowMaximized = number != 0;
    if (reader.dword("med.lastdriveindex", number))
        s.lastDriveIndex = number;
    if (reader.text("med.lastselectedprofile", text))
        s.lastSelectedProfile = text;
    if (reader.text("med.lastselectedformat", text))
        s.lastSelectedFormat = text;
    if (reader.dword("med.autosaveinterval", number))
        s.autosaveInterval = peru::number_rule::autosaveMinutes(number);
    if (reader.dword("med.lastaverageuploadspeed", number))
        s.lastAverageUploadSpeed = number / 100.0;

    // Passwords are never in this store but in the keyring; without one, those of this run stay.
    std::map<wxString, std::pair<wxString, wxString>> logins;
    for (const wxString& name : valueNames(*store)) {
        if (!name.StartsWith(kPortalPrefix))
            continue;
        const wxString portal = name.Mid(wxStrlen(kPortalPrefix)).BeforeFirst('.');
        wxString user;
        if (logins.count(portal) || !reader.text(kPortalPrefix + portal + ".username", user))
            continue;
        wxString password;
        if (!getPasswordKeyring().lookup(portal, user, password)) {
            const auto known = s.portalLogins.find(portal);
            if (known != s.portalLogins.end() && known->second.first == user)
                password = known->second.second;
        }
        logins[portal] = {user, password};
    }
    s.portalLogins = std::move(logins);
    s.language = getLanguage();
    setSettings(s);
    setLastDefaultEditorImagePath(editorImages);

    if (hasLanguage)
        setLanguage(language);
    else
        readDefaultLanguage(keyPath);
}

void CMovieEditorApp::readDefaultLanguage(const wxString& keyPath)
{
    const peru::P<peru::win32::CRegistryValueStore> store = openFilled(peru::win32::kHKeyLocalMachine, keyPath);
    if (!store)
        return;
    wxString language;
    if (CSettingsReader(*store).text("defaultLangID", language))
        setLanguage(language);
}

void CMovieEditorApp::saveSettings(const wxString& keyPath)
{
    peru::P<peru::win32::CRegistryValueStore> store;
    try {
        store = peru::win32::newRegistryValueStore(peru::win32::kHKeyCurrentUser, settingsToPeru(keyPath),
                                                   peru::kValueStoreWrite);
    } catch (const peru::CException& error) {
        logError("could not open the settings " + keyPath + ": " + fromPeru(error.getText()));
        return;
    }
    bool failed = false;
    const auto guarded = [&](const std::function<void()>& write) {
        try {
            write();
        } catch (const peru::CError&) {
            failed = true;
        }
    };
    const auto dword = [&](const char* name, std::int32_t value) { guarded([&] { store->setInt(name, value); }); };
    const auto text = [&](const wxString& name, const wxString& value) {
        guarded([&] { store->setString(settingsToPeru(name), settingsToPeru(value)); });
    };
    // Every value goes to the file in one replacement: a save cut short leaves the last whole one.
    store->beginChanges();
    const RememberedSettings s = getSettings();
    dword("med.globalpictureduration", static_cast<std::int32_t>(s.globalPictureDuration));
    dword("med.globalelementduration", static_cast<std::int32_t>(s.globalElementDuration));
    dword("med.globalfadeinoutduration", static_cast<std::int32_t>(s.globalFadeInOutDuration));
    dword("med.displaysafezone", s.displaySafeZone ? 1 : 0);
    text("med.lastencodedfilesavedir", s.lastEncodedFileSaveDir.GetFullPath());
    text("med.language", s.language);
    dword("med.aspectratio", m_aspectRatio);
    dword("med.lastqualitysliderposition", s.lastQualitySliderPosition);
    dword("med.lastwindowsize.x", s.lastWindowSize.first);
    dword("med.lastwindowsize.y", s.lastWindowSize.second);
    dword("med.lastwindowposition.x", s.lastWindowPosition.first);
    dword("med.lastwindowposition.y", s.lastWindowPosition.second);
    dword("med.windowmaximized", s.windowMaximized ? 1 : 0);
    dword("med.lastdriveindex", s.lastDriveIndex);
    text("med.lastselectedprofile", s.lastSelectedProfile);
    text("med.lastselectedformat", s.lastSelectedFormat);
    dword("med.autosaveinterval", s.autosaveInterval);
    text("med.lastloadprojectpath", s.loadProjectFolder.GetFullPath());
    text("med.lastloadmusicpath", s.openMusicFolder.GetFullPath());
    text("med.lastaddfilepath", s.addFileFolder.GetFullPath());
    text("med.lastdisctitle", s.lastDiscTitle);
    dword("med.lastaddmenustate", s.lastAddMenuState ? 1 : 0);
    dword("med.hardwaresupport", s.hardwareSupport ? 1 : 0);
    dword("med.lastfadeinout", s.lastFadeInOut ? 1 : 0);
    dword("med.lastkenburns", s.lastKenBurns ? 1 : 0);
    dword("med.lastsashposition", s.lastSashPosition);
    dword("med.lastaverageuploadspeed", hundredths(s.lastAverageUploadSpeed));
    dword("med.singlepictureduration", hundredths(s.singlePictureDuration));
    dword("med.singletransitionduration", hundredths(s.singleTransitionDuration));
    text("med.lastrandomplugins", joinNameList(s.lastRandomPlugins));
    for (const auto& [portal, login] : s.portalLogins) {
        if (login.first.empty() || login.second.empty())
            continue;
        text(kPortalPrefix + portal + ".username", login.first);
        if (!getPasswordKeyring().store(portal, login.first, login.second))
            logError("no keyring took the password of the portal " + portal + "; it is kept for this run only");
    }
    try {
        store->commitChanges();
    } catch (const peru::CException& error) {
        logError("could not write the settings to " + keyPath + ": " + fromPeru(error.getText()));
        return;
    }
    if (failed)
        logError("could not write every setting to " + keyPath);
}

} // namespace med
