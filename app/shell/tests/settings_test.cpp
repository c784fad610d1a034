/*
 * Checks how the application object's settings travel to and from the user's and the machine's
 * stores, with passwords kept apart in a keyring. The fixture points both stores at files under
 * TMPDIR and puts in a keyring held in memory, so each test starts with nothing stored. A test
 * writes values into a file, calls loadSettings on an application object and compares its getters,
 * or sets values, calls saveSettings and looks at the file or at a second object. A recording log,
 * set before the load, shows which values were refused.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <vector>

#include "app/core/language/app_log.h"
#include "app/shell/keyring.h"
#include "app/shell/movie_editor_app.h"
#include "framework/platform/registry.h"
#include "tests/support/file_text.h"

namespace {

// The section writeStore fills has to be this same key, or loadSettings would find none of the
// values.
const wxString kKey = "Software\\Tarvolen\\Tarvolen Lumetta 2013";

// A keyring in memory, or one that refuses everything.
class CFakeKeyring : public med::IPasswordKeyring
{
public:
    // Passwords are kept under portal and user joined by a slash, such as "tube/someone", and
    // storing again replaces the old one. An unavailable keyring answers false and keeps nothing.
    bool store(const wxString& portal, const wxString& user, const wxString& password) override
    {
        if (!available)
            return false;
        passwords[portal + "/" + user] = password;
        return true;
    }
    // On false the caller's password is left as it was. The iterator is used only after the
    // comparison with end().
    bool lookup(const wxString& portal, const wxString& user, wxString& password) override
    {
        const auto found = passwords.find(portal + "/" + user);
        if (!available || found == passwords.end())
            return false;
        password = found->second;
        return true;
    }

    // A test sets this to false to act as a system without a keyring. It has to do so before the
    // save or load it wants to affect.
    bool available = true;
    std::map<wxString, wxString> passwords;
};

// The user's and the machine's stores in files of the test's own.
class Settings : public testing::Test
{
protected:
    // Runs before each test. Files left by an earlier test or run are removed, so a test that
    // writes no store starts from an empty one.
    void SetUp() override
    {
        const std::string tmp = std::getenv("TMPDIR");
        m_user = tmp + "/settings_user";
        m_machine = tmp + "/settings_machine";
        std::remove(m_user.c_str());
        std::remove(m_machine.c_str());
        peru::win32::setRegistryFilePath(peru::win32::kHKeyCurrentUser, m_user);
        peru::win32::setRegistryFilePath(peru::win32::kHKeyLocalMachine, m_machine);
        // The program gets a plain pointer to a member of the fixture, so TearDown has to withdraw
        // it before the fixture is destroyed.
        med::setPasswordKeyring(&m_keyring);
    }
    void TearDown() override
    {
        peru::win32::setRegistryFilePath(peru::win32::kHKeyCurrentUser, "");
        peru::win32::setRegistryFilePath(peru::win32::kHKeyLocalMachine, "");
        med::setPasswordKeyring(nullptr);
    }
    // Values written straight into a store file.
    static void writeStore(const std::string& path, const std::vector<peru::win32::RegistryValue>& values)
    {
        // The parent keys are listed before the key that holds the values, as a registry tree has
        // them. The whole file is written anew, so values of an earlier call are gone.
        peru::win32::RegistryData data;
        data.push_back({"Software", {}});
        data.push_back({"Software\\Tarvolen", {}});
        data.push_back({"Software\\Tarvolen\\Tarvolen Lumetta 2013", values});
        std::ofstream(path) << peru::win32::formatRegistry(data);
    }
    // Builds a 32-bit value as its four bytes, lowest first: 250 becomes fa 00 00 00. The cast to
    // unsigned makes the shifts well defined for negative numbers, and -5 becomes fb ff ff ff.
    static peru::win32::RegistryValue dword(const std::string& name, std::int32_t value)
    {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xff);
        return {name, peru::win32::kRegDword, bytes};
    }
    // Builds a text as the registry keeps it, in two-byte characters with a closing zero: "de"
    // becomes 64 00 65 00 00 00. The high byte is simply zero, so this works for ASCII only.
    static peru::win32::RegistryValue text(const std::string& name, const std::string& value)
    {
        std::string bytes;
        for (char c : value + std::string(1, '\0')) {
            bytes += c;
            bytes += '\0';
        }
        return {name, peru::win32::kRegSz, bytes};
    }
    // Returns the raw text of a file, past the store's own reading. A file that cannot be opened
    // gives an empty text.
    static std::string fileText(const std::string& path)
    {
        std::ostringstream out;
        out << std::ifstream(path).rdbuf();
        return out.str();
    }

    std::string m_user;
    std::string m_machine;
    // Every test gets a new fixture object and so an empty keyring, while application objects made
    // one after another within a test share it, as successive runs of the program would.
    CFakeKeyring m_keyring;
};

TEST_F(Settings, ConvertsWhatItReads)
{
    // Transition durations are stored in hundredths of a second, so 250 is read as 2.5. Window
    // size and position count only as pairs: x without y leaves the size at -1, -1, while the
    // position has both and is taken.
    writeStore(m_user, {dword("med.aspectratio", 2), dword("med.lastqualitysliderposition", 35),
                        dword("med.singletransitionduration", 250), dword("med.lastwindowsize.x", 800),
                        dword("med.lastwindowposition.x", 10), dword("med.lastwindowposition.y", 20),
                        text("med.lastrandomplugins", "Fade;Wipe"), text("med.language", "fr-fr")});
    writeStore(m_machine, {text("defaultLangID", "de-de")});
    med::CMovieEditorApp app;
    app.loadSettings(kKey);
    EXPECT_EQ(app.getAspectRatio(), 2);
    EXPECT_EQ(app.getLastQualitySliderPosition(), 35);
    EXPECT_DOUBLE_EQ(app.getSingleTransitionDuration(), 2.5);
    EXPECT_EQ(app.getLastWindowSize(), std::make_pair(-1, -1)) << "a lone x is not used";
    EXPECT_EQ(app.getLastWindowPosition(), std::make_pair(10, 20));
    // The array is built from a count and a pointer to two strings. The temporary std::array lives
    // until the end of the statement, long enough for them to be copied.
    EXPECT_EQ(app.getLastRandomPlugins(), (wxArrayString{2, std::array<wxString, 2>{"Fade", "Wipe"}.data()}));
    EXPECT_EQ(app.getLanguage(), "fr-fr") << "the user's language before the machine's";

    // The file is replaced and loaded into the same object. The language is no longer in it, so
    // the user's "fr-fr" from the first load has to give way to the machine's "de-de".
    writeStore(m_user, {dword("med.lastqualitysliderposition", 100), dword("med.aspectratio", 1)});
    app.loadSettings(kKey);
    EXPECT_EQ(app.getLastQualitySliderPosition(), 100);
    EXPECT_EQ(app.getAspectRatio(), 1);
    EXPECT_EQ(app.getLanguage(), "de-de") << "no user language: the machine's";
}

TEST_F(Settings, DurationsOutOfTheirRangeKeepTheirDefaults)
{
    struct Case
    {
        // The stored number and the three durations it should lead to. A value in range comes back
        // unchanged in all three, and one outside it gives 30, 15 and 1.
        std::int32_t stored;
        double picture, element, fade;
    };
    // The defaults are 30, 15 and 1 seconds; no item lasts longer than a day.
    for (const Case& c : {Case{45, 45, 45, 45}, Case{0, 0, 0, 0}, Case{86400, 86400, 86400, 86400}, Case{-5, 30, 15, 1},
                          Case{std::numeric_limits<std::int32_t>::min(), 30, 15, 1}, Case{86401, 30, 15, 1},
                          Case{std::numeric_limits<std::int32_t>::max(), 30, 15, 1}}) {
        SCOPED_TRACE(c.stored);
        // One number goes into all three settings, counted in whole seconds. 86400 is 24 times
        // 3600 and still taken; 86401 is one too many and falls back to the defaults, not to the
        // bound.
        writeStore(m_user, {dword("med.globalpictureduration", c.stored), dword("med.globalelementduration", c.stored),
                            dword("med.globalfadeinoutduration", c.stored)});
        // A new object for each case, so that no duration can be left over from the case before.
        med::CMovieEditorApp app;
        app.loadSettings(kKey);
        EXPECT_DOUBLE_EQ(app.getGlobalPictureDuration(), c.picture);
        EXPECT_DOUBLE_EQ(app.getGlobalElementDuration(), c.element);
        EXPECT_DOUBLE_EQ(app.getGlobalFadeInOutDuration(), c.fade);
    }
}

// Records what the program logs as errors.
class SettingsLog : public peru::CObject, public wxutil::ILogManager
{
public:
    void logMessage(const wxString&, const wxString&) override {}
    // Only this kind of entry is kept; the other calls are swallowed, so the size of errors is the
    // number of refusals reported. The title is dropped and the text kept as UTF-8.
    void logException(const wxString&, const wxString& text) override { errors.push_back(text.utf8_string()); }
    void logDetail(const wxString&, const wxString&) override {}
    void logFile(const wxString&, const wxFileName&) override {}
    wxString getLogFilePath() override { return wxString(); }

    std::vector<std::string> errors;
};

TEST_F(Settings, WhatTheFileHoldsBeyondItsLimitsKeepsItsDefaultsAndIsLogged)
{
    med::CMovieEditorApp app;
    const peru::P<SettingsLog> log = peru::adoptPtr(new SettingsLog);
    // The test keeps its own pointer to the log and so can read errors after the load. It has to
    // be set before loadSettings, which does the reporting.
    app.setLogManager(peru::P<wxutil::ILogManager>(log.get()));
    // One value too long: the others are read.
    writeStore(m_user, {dword("med.lastqualitysliderposition", 70),
                        text("med.lastdisctitle", std::string(peru::win32::kMaxRegistryLineBytes, 'x'))});
    app.loadSettings(kKey);
    EXPECT_EQ(app.getLastQualitySliderPosition(), 70);
    EXPECT_EQ(app.getLastDiscTitle(), "");
    ASSERT_EQ(log->errors.size(), 1u);
    // The log shows the setting's name and the beginning of its stored line, which is enough to
    // find it in the file.
    EXPECT_NE(log->errors[0].find("med.lastdisctitle=sz:xxx"), std::string::npos) << log->errors[0];

    // The file too large: its first megabyte is read, and what follows keeps its default.
    log->errors.clear();
    // The order matters: the quality value stands first and so within the part that is read, while
    // the title comes after all the fillers.
    std::vector<peru::win32::RegistryValue> many{dword("med.lastqualitysliderposition", 80)};
    // A line such as med.filler0=sz:filler has 21 characters, so 60000 of them make over 1.2
    // million bytes and push the title past the first megabyte.
    for (int i = 0; i < 60000; ++i)
        many.push_back(text("med.filler" + std::to_string(i), "filler"));
    many.push_back(text("med.lastdisctitle", "Beyond"));
    writeStore(m_user, many);
    app.loadSettings(kKey);
    EXPECT_EQ(app.getLastQualitySliderPosition(), 80);
    EXPECT_EQ(app.getLastDiscTitle(), "");
    // A file that is too large gives one line with its path, not one for each value lost behind
    // the limit.
    ASSERT_EQ(log->errors.size(), 1u);
    EXPECT_NE(log->errors[0].find(m_user), std::string::npos) << log->errors[0];
    app.setLogManager(nullptr);
}

// Every setting the program reads, as a text: what a user sees of it after a start.
std::string settingsSeen(const med::CMovieEditorApp& app)
{
    // Joins the settings into one line, so that two starts can be compared as texts. A setting
    // that is missing here can go wrong without the test below noticing, so a new one has to be
    // added.
    const med::RememberedSettings s = app.getSettings();
    std::ostringstream out;
    out << s.globalPictureDuration << ' ' << s.globalElementDuration << ' ' << s.globalFadeInOutDuration << ' '
        << s.displaySafeZone << s.lastFadeInOut << s.lastKenBurns << s.hardwareSupport << s.lastAddMenuState
        << s.windowMaximized << ' ' << s.singlePictureDuration << ' ' << s.singleTransitionDuration << ' '
        << s.lastSashPosition << ' ' << app.getAspectRatio() << ' ' << s.lastQualitySliderPosition << ' '
        << s.lastWindowSize.first << 'x' << s.lastWindowSize.second << ' ' << s.lastWindowPosition.first << ','
        << s.lastWindowPosition.second << ' ' << s.lastDriveIndex << ' ' << s.autosaveInterval << ' '
        << s.lastAverageUploadSpeed << " [" << med::CMovieEditorApp::joinNameList(s.lastRandomPlugins) << "] ["
        << s.lastEncodedFileSaveDir.GetFullPath() << "] [" << app.getLastDefaultEditorImagePath().GetFullPath() << "] ["
        << s.loadProjectFolder.GetFullPath() << "] [" << s.openMusicFolder.GetFullPath() << "] ["
        << s.addFileFolder.GetFullPath() << "] [" << s.language << "] [" << s.lastDiscTitle << "] ["
        << s.lastSelectedProfile << "] [" << s.lastSelectedFormat << "]";
    // Only the user name of each log-in goes into the text. The password stays out, so a failed
    // comparison does not print it.
    for (const auto& [portal, login] : s.portalLogins)
        out << " [" << portal << ':' << login.first << ']';
    return out.str();
}

// A value of the wrong kind, outside its range or beyond its length, in any setting the program reads: that
// setting keeps its default, the log names it, and every other setting of the file is read.
TEST_F(Settings, EveryValueItCannotTakeKeepsItsDefaultWithALogLine)
{
    // Lengths of one more than 4096 and one more than 1024. The folder cases put a slash in front,
    // which makes them 4098 characters long.
    const std::string letters4097(4097, 'a');
    const std::string letters1025(1025, 'a');
    struct Case
    {
        // Serves twice: as the name in the line written to the file, and as the text that the log
        // entry has to contain.
        const char* name;
        // The line after "name=".
        std::string stored;
        // True puts the line into the machine's store instead of the user's, for the language that
        // is read from there.
        bool machine = false;
    };
    // A dword is written as a hexadecimal number and read as signed: ffffffff is -1, ffffff9c is
    // -100, 000000fa is 250. 00030d40 is 200000, more than the 86400 seconds of a day. The qword
    // holds an acceptable 250 and is refused for its kind alone.
    const Case cases[] = {
        // Numbers stored as texts, or as numbers of another size.
        {"med.globalpictureduration", "sz:abc"},
        {"med.globalelementduration", "sz:15"},
        {"med.globalfadeinoutduration", "sz:"},
        {"med.displaysafezone", "sz:true"},
        {"med.lastfadeinout", "sz:0"},
        {"med.lastkenburns", "binary:0100000000000000"},
        {"med.singlepictureduration", "sz:abc"},
        {"med.singletransitionduration", "qword:00000000000000fa"},
        {"med.lastsashposition", "sz:300"},
        {"med.hardwaresupport", "sz:no"},
        {"med.aspectratio", "sz:1"},
        {"med.lastqualitysliderposition", "sz:90"},
        {"med.lastaddmenustate", "sz:0"},
        {"med.lastwindowsize.x", "sz:1e300"},
        {"med.lastwindowsize.y", "sz:1e300"},
        {"med.lastwindowposition.x", "sz:10"},
        {"med.lastwindowposition.y", "sz:10"},
        {"med.windowmaximized", "sz:1"},
        {"med.lastdriveindex", "sz:2"},
        {"med.autosaveinterval", "hex(4):0700000000"},
        {"med.lastaverageuploadspeed", "sz:12.5"},
        // Numbers outside their range.
        {"med.globalpictureduration", "dword:ffffffff"},
        {"med.singlepictureduration", "dword:80000000"},
        {"med.lastsashposition", "dword:00100000"},
        {"med.lastwindowsize.x", "dword:7fffffff"},
        {"med.lastwindowposition.y", "dword:80000000"},
        {"med.lastdriveindex", "dword:ffffffff"},
        {"med.lastaverageuploadspeed", "dword:ffffff9c"},
        // A -1, or a value beyond the range, takes the default and not the nearest bound.
        {"med.aspectratio", "dword:ffffffff"},
        {"med.aspectratio", "dword:00000003"},
        {"med.lastqualitysliderposition", "dword:ffffffff"},
        {"med.lastqualitysliderposition", "dword:000000fa"},
        {"med.autosaveinterval", "dword:ffffffff"},
        {"med.autosaveinterval", "dword:7fffffff"},
        {"med.globalelementduration", "dword:00030d40"},
        {"med.singletransitionduration", "dword:ffffffff"},
        // Texts stored as numbers, or longer than the program writes them.
        {"med.lastrandomplugins", "dword:00000001"},
        {"med.lastrandomplugins", "sz:" + std::string(peru::win32::kMaxRegistryLineBytes, 'a')},
        {"med.lastencodedfilesavedir", "sz:/" + letters4097},
        {"med.lastdefaulteditorimagepath", "dword:00000001"},
        {"med.lastloadprojectpath", "sz:/" + letters4097},
        {"med.lastloadmusicpath", "binary:2f00"},
        {"med.lastaddfilepath", "sz:/" + letters4097},
        {"med.language", "sz:" + std::string(65, 'x')},
        {"med.language", "dword:00000409"},
        {"med.lastdisctitle", "sz:" + letters1025},
        {"med.lastselectedprofile", "dword:00000001"},
        {"med.lastselectedformat", "sz:" + letters1025},
        {"med.portaldata.tube.username", "dword:00000001"},
        {"med.portaldata.tube.username", "sz:" + letters1025},
        {"defaultLangID", "dword:00000407", true},
        {"defaultLangID", "sz:" + std::string(65, 'x'), true},
    };
    const std::string key = "[Software\\Tarvolen\\Tarvolen Lumetta 2013]\n";
    // Values of the user's on both sides of the one that cannot be taken.
    const std::vector<std::pair<std::string, std::string>> before = {{"med.lastselectedprofile", "sz:Before"},
                                                                     {"med.autosaveinterval", "dword:00000007"}};
    const std::vector<std::pair<std::string, std::string>> after = {{"med.lastselectedformat", "sz:After"},
                                                                    {"med.lastkenburns", "dword:00000001"}};
    // Leaves out the setting under test: the neighbours include names that are cases too, such as
    // med.autosaveinterval, and the file would otherwise hold that name twice.
    const auto lines = [](const std::vector<std::pair<std::string, std::string>>& values, const char* leftOut) {
        std::string text;
        for (const auto& [name, stored] : values)
            if (name != leftOut)
                text += name + "=" + stored + "\n";
        return text;
    };
    // The store reads a file again when it has changed: each one written here has a time of its own, as files
    // written seconds apart have.
    long written = 0;
    // Returns nothing because the ASSERT inside it needs a function without a result.
    const auto write = [&](const std::string& path, const std::string& text) {
        testsupport::writeFileText(path, text);
        // Braces are evaluated from left to right, so the counter is raised first and both times
        // get the new value: 1, 2, 3 and so on seconds after the epoch. Two files of equal size
        // written in quick succession could otherwise pass for the same one.
        const timespec times[2] = {{++written, 0}, {written, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    // Plays one start of the program, with the case's line in its file or without it, and returns
    // what settingsSeen makes of it. errors may be null when the caller does not want the log.
    const auto seenWith = [&](const Case& c, bool withIt, std::vector<std::string>* errors) {
        const std::string line = withIt ? std::string(c.name) + "=" + c.stored + "\n" : std::string();
        // The line stands between the two groups of neighbours, so a reader that stopped at it
        // would lose the later group, and one that dropped what it had would lose the earlier.
        write(m_user, key + lines(before, c.name) + (c.machine ? "" : line) + lines(after, c.name));
        // The user's file gives no valid language, so the machine's shows in the result: "de-de"
        // for the user's cases. A machine case without its line leaves the machine's file with no
        // language at all.
        write(m_machine, key + (c.machine ? line : "defaultLangID=sz:de-de\n"));
        med::CMovieEditorApp app;
        const peru::P<SettingsLog> log = peru::adoptPtr(new SettingsLog);
        app.setLogManager(peru::P<wxutil::ILogManager>(log.get()));
        // A refused value is reported through the log and must not reach the caller as an
        // exception.
        EXPECT_NO_THROW(app.loadSettings(kKey));
        app.setLogManager(nullptr);
        if (errors)
            *errors = log->errors;
        return settingsSeen(app);
    };
    for (const Case& c : cases) {
        // The stored text is cut to 40 characters because some cases are very long and would flood
        // a failure message.
        SCOPED_TRACE(std::string(c.name) + "=" + c.stored.substr(0, 40));
        std::vector<std::string> errors;
        const std::string seen = seenWith(c, true, &errors);
        // The same as without the value: every other setting of the file is read.
        EXPECT_EQ(seen, seenWith(c, false, nullptr));
        // Exactly one entry: the refused value is reported once, and none of its neighbours is
        // complained about.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.name), std::string::npos) << errors[0];
        EXPECT_LT(errors[0].size(), 300u) << "the log names the value, it does not repeat it";
    }
}

TEST_F(Settings, AnEmptyStoreIsNotRead)
{
    // The keys are there but hold no values. That is what counts as an empty store, even though
    // the file itself has text in it.
    writeStore(m_user, {});
    writeStore(m_machine, {text("defaultLangID", "de-de")});
    med::CMovieEditorApp app;
    app.setLanguage("en-us");
    app.setGlobalPictureDuration(12);
    app.loadSettings(kKey);
    EXPECT_EQ(app.getLanguage(), "en-us") << "the machine's language is not asked either";
    // The two settings part ways here: the language set before the load stays, while the duration
    // goes from 12 back to its default of 30.
    EXPECT_DOUBLE_EQ(app.getGlobalPictureDuration(), 30);
}

TEST_F(Settings, WritesAndReadsBack)
{
    {
        med::CMovieEditorApp app;
        // Global durations are stored in whole seconds, and the fraction is cut: 7.9 is written as
        // 7 and comes back as 7. The transition's 2.5 is written as 250 hundredths and comes back
        // exactly.
        app.setGlobalPictureDuration(7.9);
        app.setSingleTransitionDuration(2.5);
        app.setLastRandomPlugins(wxArrayString{2, std::array<wxString, 2>{"Fade", "Wipe"}.data()});
        app.setPortalLogin("tube", "someone", "secret-word");
        // An empty password makes this log-in incomplete, so no entry for "half" may come back
        // after the load.
        app.setPortalLogin("half", "nobody", "");
        app.saveSettings(kKey);
    }
    const std::string stored = fileText(m_user);
    EXPECT_NE(stored.find("med.lastrandomplugins"), std::string::npos);
    EXPECT_EQ(stored.find("secret-word"), std::string::npos) << "no password in the settings file";
    struct stat info
    {
    };
    ASSERT_EQ(::stat(m_user.c_str(), &info), 0);
    // Only the owner may read and write the settings file; the mask leaves just the permission
    // bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Reads the values through the store and not through the application, to check the form they
    // are stored in. The fallbacks 0 and "" differ from what is expected, so a missing value fails
    // the test.
    const peru::P<peru::win32::CRegistryValueStore> store = peru::win32::newRegistryValueStore(
        peru::win32::kHKeyCurrentUser, peru::String(std::string(kKey.utf8_str())), peru::kValueStoreRead);
    EXPECT_EQ(store->getInt("med.globalpictureduration", 0), 7);
    EXPECT_EQ(store->getInt("med.singletransitionduration", 0), 250);
    EXPECT_EQ(store->getString("med.lastrandomplugins", "").str(), "Fade;Wipe");

    // The object that saved is gone by now, so what this one shows can only come from the file and
    // the keyring.
    med::CMovieEditorApp app;
    app.loadSettings(kKey);
    EXPECT_DOUBLE_EQ(app.getGlobalPictureDuration(), 7);
    EXPECT_DOUBLE_EQ(app.getSingleTransitionDuration(), 2.5);
    EXPECT_EQ(med::CMovieEditorApp::joinNameList(app.getLastRandomPlugins()), "Fade;Wipe");
    const auto logins = app.getSettings().portalLogins;
    // Checked with ASSERT because at() throws for a portal that is not there.
    ASSERT_EQ(logins.count("tube"), 1u);
    EXPECT_EQ(logins.at("tube"), std::make_pair(wxString("someone"), wxString("secret-word"))) << "from the keyring";
    EXPECT_EQ(logins.count("half"), 0u) << "a log-in without password is not written";
}

TEST_F(Settings, DurationsComeBackToTheHundredthAfterEveryRestart)
{
    // Durations whose hundredfold lies just below the whole number in binary (2.3 * 100 is 229.99...).
    const double picture = 2.3, transition = 0.29;
    {
        // Rounding is what counts here: cutting 229.99 would store 229 and bring back 2.29, and
        // 0.29 would come back as 0.28.
        med::CMovieEditorApp app;
        app.setSinglePictureDuration(picture);
        app.setSingleTransitionDuration(transition);
        app.saveSettings(kKey);
    }
    // Two restarts with a save between them, so that an error which grows with each round of
    // loading and saving shows as well. After the second load nothing more is read, so no save
    // follows.
    for (int restart = 0; restart < 2; ++restart) {
        med::CMovieEditorApp app;
        app.loadSettings(kKey);
        EXPECT_DOUBLE_EQ(app.getSinglePictureDuration(), picture) << "restart " << restart;
        EXPECT_DOUBLE_EQ(app.getSingleTransitionDuration(), transition) << "restart " << restart;
        if (restart == 0)
            app.saveSettings(kKey);
    }
}

// A save replaces the file once, with every value in it, so that a save cut short leaves the last whole one.
TEST_F(Settings, ASaveReplacesTheFileOnceWithEveryValue)
{
    // A whole file has to be in place before the watch starts. Since this write comes first, its
    // own events are not counted.
    writeStore(m_user, {dword("med.globalpictureduration", 1), text("med.lastdisctitle", "Before")});
    const std::size_t slash = m_user.rfind('/');
    // Without blocking, read returns an error once the queue is empty, which ends the loop below;
    // a blocking read would wait there for ever.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The folder is watched and not the file: a rename puts another file under the name, and a
    // watch on the old one would not report the arrival.
    ASSERT_GE(::inotify_add_watch(watch, m_user.substr(0, slash).c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    {
        med::CMovieEditorApp app;
        app.setGlobalPictureDuration(7);
        app.setLastDiscTitle("After");
        app.saveSettings(kKey);
    }
    // The new file is renamed into place once; the writer may close it after that (it holds its lock until the
    // rename), which names the file too, but nothing is written into the file in place before it.
    int replacements = 0;
    // Counts closings after writing under the settings file's own name while no rename has been
    // seen. A file written in place would show up here.
    int writesBeforeIt = 0;
    // The events are read straight out of this buffer through a cast pointer, so it has to be
    // aligned as they are.
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        // One read can return several events of different lengths, so the inner loop walks through
        // all n bytes.
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Events without a name have len 0. Comparing names also leaves out the writer's
            // temporary file and everything else that happens in the folder.
            if (event->len > 0 && std::string(event->name) == m_user.substr(slash + 1)) {
                if (event->mask & IN_MOVED_TO)
                    ++replacements;
                else if (replacements == 0)
                    ++writesBeforeIt;
            }
            // The name follows the fixed part and is padded, and len includes the padding. For
            // "settings_user", 13 characters and a zero are padded to 16, so the next event lies
            // 16 + 16 = 32 bytes on.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(replacements, 1);
    EXPECT_EQ(writesBeforeIt, 0);
    med::CMovieEditorApp app;
    app.loadSettings(kKey);
    EXPECT_DOUBLE_EQ(app.getGlobalPictureDuration(), 7);
    EXPECT_EQ(app.getSettings().lastDiscTitle, "After");
}

TEST_F(Settings, WithoutAKeyringAPasswordLastsThisRun)
{
    m_keyring.available = false;
    med::CMovieEditorApp app;
    app.setPortalLogin("tube", "someone", "secret-word");
    app.saveSettings(kKey);
    // A refusing keyring must not make the save fall back to writing the password into the file.
    EXPECT_EQ(fileText(m_user).find("secret-word"), std::string::npos);
    // The file has only the user name and the keyring answers false, so the password can only be
    // the one this object already held; the load keeps it.
    app.loadSettings(kKey);
    EXPECT_EQ(app.getSettings().portalLogins.at("tube").second, "secret-word");

    // A second object stands for the next run. It finds the user name in the file, while the
    // password is empty because nothing outside the first object kept it.
    med::CMovieEditorApp next;
    next.loadSettings(kKey);
    EXPECT_EQ(next.getSettings().portalLogins.at("tube"), std::make_pair(wxString("someone"), wxString()))
        << "the next run asks again";
}

} // namespace
