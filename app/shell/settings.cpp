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

// Each login is stored under this prefix, the portal's name and ".username". Loading cuts the
// portal's name out by the length of the prefix, so the closing dot belongs to it.
constexpr const char* kPortalPrefix = "med.portaldata.";

// Names and texts go to the store as UTF-8, and fromPeru reads them back the same way. The two
// must stay a pair, or letters outside ASCII would change between a save and the next load.
peru::String settingsToPeru(const wxString& text)
{
    return peru::String(std::string(text.utf8_str()));
}

// Bytes that are not valid UTF-8 come out as an empty text, since that is how FromUTF8 reports a
// failed conversion.
wxString fromPeru(const peru::String& text)
{
    return wxString::FromUTF8(text.str());
}

wxFileName homeFolder()
{
    // DirName takes the whole path as a folder. The plain constructor would take the last part for
    // a file name when no separator ends the path.
    return wxFileName::DirName(wxString::FromUTF8(peru::win32::homeFolder()));
}

// A value in seconds stored as a whole number of hundredths: rounded to the nearest, so that a value read back
// and written again stays what it was (2.3 s is 230, not 229).
std::int32_t hundredths(double seconds)
{
    const double scaled = std::round(seconds * 100);
    // A NaN passes through clamp, as every comparison with it is false, and converting it to an
    // integer is undefined. So it is caught here and stored as 0.
    if (std::isnan(scaled))
        return 0;
    // The clamp comes before the cast because casting a double beyond the range of the integer is
    // undefined. 30000000 seconds would be 3000000000 hundredths and is stored as 2147483647.
    return static_cast<std::int32_t>(
        std::clamp<double>(scaled, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A store with at least one value or sub-store; null when the key is missing or empty.
peru::P<peru::win32::CRegistryValueStore> openFilled(std::uintptr_t root, const wxString& keyPath)
{
    peru::P<peru::win32::CRegistryValueStore> store =
        peru::win32::newRegistryValueStore(root, settingsToPeru(keyPath), peru::kValueStoreRead);
    if (!store || !store->isOpen())
        return nullptr;
    // Asking hasNext of two fresh enumerations is enough to tell an empty key from a filled one;
    // no value is read for it.
    if (!store->getValueNames()->hasNext() && !store->getSubStoreNames()->hasNext())
        return nullptr;
    return store;
}

// Gathers the names into a list first, so that the caller can read values from the same store
// without an enumeration still under way.
std::vector<wxString> valueNames(peru::win32::CRegistryValueStore& store)
{
    std::vector<wxString> names;
    const peru::P<peru::IEnum> all = store.getValueNames();
    while (all->hasNext()) {
        peru::P<peru::IBase> next;
        all->next(next);
        // An element that is not a string is passed over. The cast yields a plain pointer into the
        // object that next holds, so the text is copied out within this turn of the loop.
        if (auto* name = dynamic_cast<peru::IString*>(next.get()))
            names.push_back(fromPeru(peru::String(peru::P<peru::IString>(name))));
    }
    return names;
}

// The longest texts taken from the settings, in characters: anything longer was not written by the program.
constexpr std::size_t kMaxFolderLength = 4096;
constexpr std::size_t kMaxLanguageLength = 64;
// Limits a single name: the disc title, the profile, the format and a portal's user name.
constexpr std::size_t kMaxNameLength = 1024;
// A list of names joined into one text, hence far longer than the limit for a single name.
constexpr std::size_t kMaxNameListLength = 65536;
// No screen is this many pixels wide: sizes, places and the splitter's sash beyond it were not written by the
// program.
constexpr std::int32_t kMaxScreenPixels = 1 << 16;
// The highest index taken, itself included: 1000 is accepted, 1001 is refused and logged.
constexpr std::int32_t kMaxDriveIndex = 1000;

// Reads each value by the kind its setting has. A value of another kind, beyond its length or outside its range is
// not taken: its setting keeps the default it has, and the log says so, one line for each.
class CSettingsReader
{
public:
    // The store is held by reference and must outlive the reader. The log may be an empty
    // function; refusals are then silent.
    CSettingsReader(peru::win32::CRegistryValueStore& store, std::function<void(const wxString&)> log)
        : m_store(store), m_log(std::move(log))
    {}

    // Returns true if a number was read. In every other case out is untouched, so a caller may
    // pass a variable that already holds its default.
    bool dword(const char* name, std::int32_t& out)
    {
        std::uint32_t type = 0;
        std::size_t size = 0;
        // A missing value is no fault of the settings: it returns false without a line in the log,
        // unlike one of the wrong kind.
        if (!m_store.describeValue(name, type, size))
            return false;
        if (type != peru::win32::kRegDword || size != 4) {
            say(name, "is not a number: it keeps its default");
            return false;
        }
        bool found = false;
        const std::int32_t value = m_store.getInt(name, 0, &found);
        if (found)
            out = value;
        return found;
    }
    // A number from low to high.
    bool ranged(const char* name, std::int32_t low, std::int32_t high, std::int32_t& out)
    {
        // Read into a local first, so that a number outside the range does not reach out. Both
        // ends belong to the range.
        std::int32_t value = 0;
        if (!dword(name, value))
            return false;
        if (value < low || value > high) {
            say(name, wxString::Format("is %d, outside %d to %d: it keeps its default", value, low, high));
            return false;
        }
        out = value;
        return true;
    }
    // Seconds stored as whole units of 1 / scale seconds, from 0 to the longest an item lasts.
    void seconds(const char* name, double scale, double& member)
    {
        std::int32_t value = 0;
        if (!dword(name, value))
            return;
        // The scale is a double, so the division keeps the fraction: 230 with a scale of 100 gives
        // 2.3 seconds, with a scale of 1 it gives 230 seconds.
        const double stored = value / scale;
        // Written as a negated test of the good range, so that a NaN, which fails every
        // comparison, would be refused as well.
        if (!(stored >= 0 && stored <= peru::number_rule::kMaxItemSeconds)) {
            say(name, wxString::Format("is %g seconds, outside 0 to %g: it keeps its default", stored,
                                       peru::number_rule::kMaxItemSeconds));
            return;
        }
        member = stored;
    }
    bool text(const wxString& name, wxString& out, std::size_t maxLength)
    {
        const peru::String key = settingsToPeru(name);
        std::uint32_t type = 0;
        std::size_t size = 0;
        if (!m_store.describeValue(key, type, size))
            return false;
        if (type != peru::win32::kRegSz) {
            say(name, "is not a text: it keeps its default");
            return false;
        }
        bool found = false;
        const peru::String value = m_store.getString(key, peru::String(), &found);
        if (!found)
            return false;
        const wxString text = fromPeru(value);
        // The limit counts characters of the converted text, not the bytes of its UTF-8 form. A
        // text of exactly maxLength characters is still taken.
        if (text.length() > maxLength) {
            say(name, wxString::Format("is longer than %zu characters: it keeps its default", maxLength));
            return false;
        }
        out = text;
        return true;
    }

private:
    void say(const wxString& name, const wxString& why)
    {
        // Calling an empty std::function throws, so the log is tested before each message.
        if (m_log)
            m_log("the setting " + name + " " + why);
    }

    peru::win32::CRegistryValueStore& m_store;
    std::function<void(const wxString&)> m_log;
};

} // namespace

void CMovieEditorApp::loadSettings(const wxString& keyPath)
{
    // These three are set before the store is opened, so they hold even when there is no store and
    // the function returns early.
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
    CSettingsReader reader(*store, [this](const wxString& text) { logError(text); });
    // A working copy: each value read replaces one member, and whatever is absent or refused keeps
    // what the copy already had. Nothing in it takes effect before setSettings below.
    RememberedSettings s = getSettings();
    std::int32_t number = 0;
    wxString text;
    reader.seconds("med.globalpictureduration", 1, s.globalPictureDuration);
    reader.seconds("med.globalelementduration", 1, s.globalElementDuration);
    reader.seconds("med.globalfadeinoutduration", 1, s.globalFadeInOutDuration);
    // Any number but 0 counts as true; saveSettings writes 1 or 0. The other switches are read the
    // same way.
    if (reader.dword("med.displaysafezone", number))
        s.displaySafeZone = number != 0;
    if (reader.dword("med.lastfadeinout", number))
        s.lastFadeInOut = number != 0;
    if (reader.dword("med.lastkenburns", number))
        s.lastKenBurns = number != 0;
    if (reader.text("med.lastrandomplugins", text, kMaxNameListLength))
        s.lastRandomPlugins = splitNameList(text);
    // Stored in hundredths of a second, the counterpart of hundredths() in saveSettings: a stored
    // 250 is 2.5 seconds.
    reader.seconds("med.singlepictureduration", 100, s.singlePictureDuration);
    reader.seconds("med.singletransitionduration", 100, s.singleTransitionDuration);
    // Not above 0: the splitter keeps its own place.
    if (reader.ranged("med.lastsashposition", -kMaxScreenPixels, kMaxScreenPixels, number) && number > 0)
        s.lastSashPosition = number;
    if (reader.dword("med.hardwaresupport", number))
        s.hardwareSupport = number != 0;
    // 1 is 16:9, 2 is 4:3.
    if (reader.ranged("med.aspectratio", 1, 2, number))
        m_aspectRatio = number;
    if (reader.ranged("med.lastqualitysliderposition", 0, 100, number))
        s.lastQualitySliderPosition = number;

    // Folders fall back to the home folder when absent or not a valid name.
    const auto folder = [&](const char* name, wxFileName& member, const wxFileName& fallback, bool mustBeValid) {
        // The fallback is put in first, so a missing or refused value replaces whatever the member
        // held.
        member = fallback;
        if (!reader.text(name, text, kMaxFolderLength))
            return false;
        const wxFileName parsed = wxFileName::DirName(text);
        // With mustBeValid, an empty or unusable text gives the fallback, yet the result is still
        // true because a text was read. The callers below therefore turn to the music or pictures
        // folder only when no text was taken, and otherwise the home folder stands.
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
    // Read here but applied at the very end, after setSettings.
    const bool hasLanguage = reader.text("med.language", language, kMaxLanguageLength);
    if (reader.text("med.lastdisctitle", text, kMaxNameLength))
        s.lastDiscTitle = text;
    if (reader.dword("med.lastaddmenustate", number))
        s.lastAddMenuState = number != 0;
    // Both of a pair or neither; not above 0, the window keeps its own size or place.
    const auto pair = [&](const char* xName, const char* yName, std::pair<std::int32_t, std::int32_t>& member) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        // Both halves are read before they are tested together, so that each one outside its range
        // gets its own line in the log. A width of 800 without a height leaves the pair as it was.
        const bool hasX = reader.ranged(xName, -kMaxScreenPixels, kMaxScreenPixels, x);
        const bool hasY = reader.ranged(yName, -kMaxScreenPixels, kMaxScreenPixels, y);
        if (hasX && hasY)
            member = {x, y};
    };
    pair("med.lastwindowsize.x", "med.lastwindowsize.y", s.lastWindowSize);
    pair("med.lastwindowposition.x", "med.lastwindowposition.y", s.lastWindowPosition);
    if (reader.dword("med.windowmaximized", number))
        s.windowMaximized = number != 0;
    if (reader.ranged("med.lastdriveindex", 0, kMaxDriveIndex, number))
        s.lastDriveIndex = number;
    if (reader.text("med.lastselectedprofile", text, kMaxNameLength))
        s.lastSelectedProfile = text;
    if (reader.text("med.lastselectedformat", text, kMaxNameLength))
        s.lastSelectedFormat = text;
    // 0 is no autosave.
    if (reader.ranged("med.autosaveinterval", 0, peru::number_rule::kMaxAutosaveMinutes, number))
        s.autosaveInterval = number;
    // Stored in hundredths: 1234 is a speed of 12.34. The upper end is the largest number the type
    // holds, so only negative ones are refused.
    if (reader.ranged("med.lastaverageuploadspeed", 0, std::numeric_limits<std::int32_t>::max(), number))
        s.lastAverageUploadSpeed = number / 100.0;

    // Passwords are never in this store but in the keyring; without one, those of this run stay.
    std::map<wxString, std::pair<wxString, wxString>> logins;
    for (const wxString& name : valueNames(*store)) {
        if (!name.StartsWith(kPortalPrefix))
            continue;
        // For "med.portaldata.abc.username" the prefix is cut off and the rest ends at its first
        // dot, which leaves "abc".
        const wxString portal = name.Mid(wxStrlen(kPortalPrefix)).BeforeFirst('.');
        wxString user;
        // Several values may belong to one portal, so one already taken is skipped. A portal
        // without a readable user name is left out altogether.
        if (logins.count(portal) || !reader.text(kPortalPrefix + portal + ".username", user, kMaxNameLength))
            continue;
        wxString password;
        if (!getPasswordKeyring().lookup(portal, user, password)) {
            // Looks in the logins of this run, which are still in s because they are replaced only
            // after the loop. The password is reused only for the same user name, so it cannot end
            // up with another account.
            const auto known = s.portalLogins.find(portal);
            if (known != s.portalLogins.end() && known->second.first == user)
                password = known->second.second;
        }
        // Without any password the login is still kept, with an empty one; saveSettings passes
        // such a login over.
        logins[portal] = {user, password};
    }
    // Replaces the whole map: portals without a user name in the store are gone from s afterwards.
    s.portalLogins = std::move(logins);
    // Puts the current language into the copy, so that setSettings hands back the one in force and
    // a change of language goes through setLanguage below.
    s.language = getLanguage();
    setSettings(s);
    setLastDefaultEditorImagePath(editorImages);

    // True for a stored empty text as well. The machine's default is asked for only when the
    // user's value is missing or was refused.
    if (hasLanguage)
        setLanguage(language);
    else
        readDefaultLanguage(keyPath);
}

// Looks under the same key path in the machine's part of the registry. If nothing usable is there,
// the language stays as it is.
void CMovieEditorApp::readDefaultLanguage(const wxString& keyPath)
{
    const peru::P<peru::win32::CRegistryValueStore> store = openFilled(peru::win32::kHKeyLocalMachine, keyPath);
    if (!store)
        return;
    wxString language;
    CSettingsReader reader(*store, [this](const wxString& text) { logError(text); });
    if (reader.text("defaultLangID", language, kMaxLanguageLength))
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
    // Catches the error of each write by itself, so that one value that cannot be written does not
    // keep the later ones from being saved. The failures are gathered into a single message at the
    // end.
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
    // Taken from the application's own member, as loadSettings puts it there and not into the
    // remembered settings.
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
    // Joined into one text that loadSettings splits again. A list beyond kMaxNameListLength
    // characters would be refused at the next load.
    text("med.lastrandomplugins", joinNameList(s.lastRandomPlugins));
    for (const auto& [portal, login] : s.portalLogins) {
        if (login.first.empty() || login.second.empty())
            continue;
        // Only the user name goes to the store; the password is handed to the keyring. If that
        // fails, the name is still saved.
        text(kPortalPrefix + portal + ".username", login.first);
        if (!getPasswordKeyring().store(portal, login.first, login.second))
            logError("no keyring took the password of the portal " + portal + "; it is kept for this run only");
    }
    try {
        // Must come after the last write, as it ends the group of changes that beginChanges
        // opened.
        store->commitChanges();
    } catch (const peru::CException& error) {
        logError("could not write the settings to " + keyPath + ": " + fromPeru(error.getText()));
        // Leaves before the messages below: once the whole replacement has failed, a note on
        // single values would add nothing.
        return;
    }
    // What the file held beyond what was read is not lost: the file is kept beside, and the log says where.
    for (const std::string& kept : peru::win32::takeRegistryKeptCopies())
        logError(wxString::FromUTF8(kept));
    if (failed)
        logError("could not write every setting to " + keyPath);
}

} // namespace med
