/*
 * Writes language packs to temporary folders and checks what becomes of them: which files a pack
 * keeps, which one suits a requested language, what is logged and which texts reach the localizer.
 * The manager loads packs by name; setting a language then picks the best file of each pack, fills
 * the localizer in loading order and calls the listeners. The last test reads the shipped packs
 * and has to run in the folder that contains "lang".
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/language/language_manager.h"
#include "framework/core/locale/log.h"
#include "framework/core/locale/string_localizer.h"
#include "pack_writer.h"

using packtest::Pack;
using peru::String;
using zvk_lang::CLanguageID;

namespace {

// Keeps each written entry as "level area: text" and leaves out the last number, so entries can be
// compared as exact strings. Entering and leaving areas is not recorded.
struct RecordingLog : peru::CLogBase
{
    void setLogLevel(std::int32_t) override {}
    std::int32_t getLogLevel() override { return 0; }
    void enterArea(std::int32_t, const String&, const String&, std::int64_t) override {}
    void leaveArea(std::int32_t, const String&, const String&, std::int64_t) override {}
    void write(std::int32_t level, const String& area, const String& text, std::int64_t) override
    {
        entries.push_back(std::to_string(level) + " " + area.str() + ": " + text.str());
    }
    std::vector<std::string> entries;
};

struct PackFolder
{
    PackFolder()
    {
        // The counter separates several folders within one run, and the process id separates runs
        // that share the temporary folder.
        static int counter = 0;
        path = std::string(std::getenv("TMPDIR")) + "/packs_" + std::to_string(::getpid()) + "_" +
               std::to_string(++counter);
        std::filesystem::create_directories(path);
    }
    // Removes the folder with its files, so a PackFolder must live as long as packs are still read
    // from it.
    ~PackFolder() { std::filesystem::remove_all(path); }
    std::string add(const std::string& name, const Pack& pack) const
    {
        pack.write(path + "/" + name);
        return path + "/" + name;
    }
    String folder() const { return String(path); }
    std::string path;
};

CLanguageID tag(const char* text)
{
    return CLanguageID::fromText(String(text), CLanguageID::kTag);
}

struct Fixture : testing::Test
{
    // The manager's initialiser uses log and texts, so they must stay declared before it.
    peru::P<RecordingLog> log = peru::adoptPtr(new RecordingLog);
    peru::P<peru::CStringLocalizer> texts = peru::adoptPtr(new peru::CStringLocalizer);
    peru::P<zvk_lang::CLanguageManager> manager = peru::adoptPtr(new zvk_lang::CLanguageManager(log, texts));

    // A key that is missing comes back as "default", which is how the tests see that a text is
    // gone.
    std::string text(const char* key) { return texts->localize(String(key), String("default")).str(); }
};

// The listeners of a test append to one shared list, so it shows the order of calls across them.
// The list is held by reference and must outlive them.
struct Listener : zvk_lang::ILanguageManagerListener, peru::CObject
{
    Listener(std::vector<std::string>& heard, std::string name) : heard(heard), name(std::move(name)) {}
    void languageChanged(const CLanguageID& language) override { heard.push_back(name + ":" + language.toTag().str()); }
    std::vector<std::string>& heard;
    std::string name;
};

} // namespace

using LanguagePackTest = Fixture;

TEST_F(LanguagePackTest, BestFileByLanguageAndCountry)
{
    struct Case
    {
        const char* requested;
        std::vector<std::string> fileTags;
        int best;
    };
    // A file gains from the same language and from the same country. A full match wins wherever it
    // stands, as de-DE does in second place. Of several files that match only the language, the
    // first is kept. A file that matches only the country is still taken, and -1 means that
    // nothing matched.
    const Case cases[] = {
        {"de-DE", {"de-AT", "de-CH"}, 0},
        {"de-DE", {"de-CH", "de-AT"}, 0},
        {"de-DE", {"de-AT", "de-DE"}, 1},
        {"de-DE", {"de-DE", "de-AT"}, 0},
        {"en-DE", {"de-DE"}, 0},
        {"en-DE", {"fr-FR"}, -1},
        // One file matches only the country, the other only the language: the later one wins.
        {"en-DE", {"de-DE", "en-US"}, 1},
        {"en-DE", {"en-US", "de-DE"}, 1},
        {"de", {"de-AT", "de"}, 1},
    };
    for (const Case& c : cases) {
        PackFolder folder;
        for (std::size_t i = 0; i < c.fileTags.size(); ++i)
            folder.add(std::to_string(i) + ".zvkLang", Pack{c.fileTags[i]});
        // The files are named by their number, so an index in the pack is also the index in
        // fileTags.
        zvk_lang::CLanguagePack pack(folder.folder(), String("med"), log.get(), texts.get());
        SCOPED_TRACE(std::string(c.requested) + " " + std::to_string(c.fileTags.size()));
        ASSERT_EQ(pack.getFileCount(), static_cast<std::int32_t>(c.fileTags.size()));
        EXPECT_EQ(pack.findBestFile(tag(c.requested)), c.best);
    }
}

TEST_F(LanguagePackTest, BuildingKeepsTheModulesReadableFilesAndLogsTheRest)
{
    PackFolder folder;
    // The id is in capitals while the pack is asked for as "med": the two are compared without
    // regard to case.
    Pack german{"de-DE", "MED", {{u"med.title", u"Titel"}}};
    folder.add("a_de.zvkLang", german);
    folder.add("b_other.zvkLang", Pack{"fr-FR", "otherModule"});
    const std::string full = Pack{"it-IT"}.bytes();
    const std::string truncated = folder.path + "/c_cut.zvkLang";
    std::ofstream(truncated, std::ios::binary) << full.substr(0, full.size() / 2);
    std::ofstream(folder.path + "/d_text.zvkLang") << "not a language file at all";
    // A folder with the right extension, and below a file with something after it, are passed over
    // without a log entry.
    std::filesystem::create_directories(folder.path + "/e_folder.zvkLang");
    folder.add("f_en.zvkLang.txt", Pack{"en-US"});
    folder.add("g_en.zvkLang", Pack{"en-US", "med"});

    zvk_lang::CLanguagePack pack(folder.folder(), String("med"), log.get(), texts.get());
    // Only a_de and g_en are kept. The file of the other module is readable and is left out
    // silently; it is the third one counted below for the empty pack name.
    ASSERT_EQ(pack.getFileCount(), 2);
    const peru::P<zvk_lang::CLanguageFile> file = pack.getFile(0);
    EXPECT_EQ(file->getApplicationId().str(), "MED");
    EXPECT_EQ(file->getAuthor().str(), "Tester");
    EXPECT_EQ(file->getComment().str(), "test pack");
    EXPECT_EQ(file->getEnglishLanguageName().str(), "German");
    EXPECT_EQ(file->getEnglishCountryName().str(), "Germany");
    EXPECT_EQ(file->getNativeLanguageName().str(), "Native");
    EXPECT_EQ(file->getNativeCountryName().str(), "Land");
    EXPECT_EQ(file->getNativePath().str(), folder.path + "/a_de.zvkLang");
    EXPECT_EQ(pack.getFile(1)->getLanguageID().toTag().str(), "en-US");
    // An index past the end gives an empty handle.
    EXPECT_FALSE(pack.getFile(2));

    // Only the cut file and the plain text file are logged, one entry each, and neither stops the
    // files after it from loading.
    ASSERT_EQ(log->entries.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(log->entries[0].rfind("4 zvk_lang::manager: Type: ", 0), 0u);
    EXPECT_NE(log->entries[0].find("Text: error while loading '" + truncated + "'"), std::string::npos);
    EXPECT_NE(log->entries[1].find("d_text.zvkLang'"), std::string::npos);

    // An empty pack name takes every readable file.
    EXPECT_EQ(zvk_lang::CLanguagePack(folder.folder(), String(""), log.get(), texts.get()).getFileCount(), 3);
    // A damaged file found on activation leaves the earlier texts and reports failure.
    EXPECT_TRUE(pack.activateFile(0));
    EXPECT_EQ(text("med.title"), "Titel");
    // Overwrites the file after the pack has listed it. The failure that follows shows that
    // activation reads the file again.
    std::ofstream(folder.path + "/a_de.zvkLang", std::ios::binary) << german.bytes().substr(0, 40);
    EXPECT_FALSE(pack.activateFile(0));
    // An index of -1 is what findBestFile returns without a match, and activating it counts as
    // success.
    EXPECT_TRUE(pack.activateFile(-1));
}

TEST_F(LanguagePackTest, ManagerLoadsPacksOnceAndFillsTheLocalizer)
{
    PackFolder folder;
    folder.add("med_de.zvkLang", Pack{"de-DE", "med", {{u"med.a", u"A-med"}, {u"shared", u"from med"}}});
    folder.add("med_fr.zvkLang", Pack{"fr-FR", "med", {{u"med.a", u"A-fr"}}});
    folder.add("ui_de.zvkLang", Pack{"de-AT", "ui", {{u"shared", u"from ui"}, {u"ui.b", u"B-ui"}}});
    PackFolder empty;

    manager->loadPack(folder.folder(), String("med"));
    // The same name in capitals counts as loaded already, so it adds neither files nor a log
    // entry. The empty folder further down does add a pack, with no files.
    manager->loadPack(folder.folder(), String("MED"));
    manager->loadPack(folder.folder(), String("ui"));
    manager->loadPack(empty.folder(), String("nothing"));
    const std::vector<std::string> added = {"2 zvk_lang::manager: Added 'med' (files=2)",
                                            "2 zvk_lang::manager: Added 'ui' (files=1)",
                                            "2 zvk_lang::manager: Added 'nothing' (files=0)"};
    EXPECT_EQ(log->entries, added);
    EXPECT_EQ(manager->getFileCount(String("Med")), 2);
    EXPECT_EQ(manager->getFileCount(String("unknown")), 0);
    EXPECT_FALSE(manager->getFile(String("unknown"), 0));
    EXPECT_EQ(manager->getFile(String("ui"), 0)->getLanguageID().toTag().str(), "de-AT");
    EXPECT_FALSE(manager->findPack(String("none")));
    // Before a language is set, the manager holds a valid identifier that names no language.
    EXPECT_TRUE(manager->getLanguage().isValid());
    EXPECT_FALSE(manager->getLanguage().hasLanguage());

    std::vector<std::string> heard;
    Listener first(heard, "first");
    Listener second(heard, "second");
    manager->addListener(&first);
    manager->addListener(&second);

    // A text set from outside the packs must vanish, since setting a language clears the localizer
    // before filling it.
    texts->set(String("stale"), String("old"));
    // The "ui" pack has only de-AT, which is close enough to serve de-DE.
    EXPECT_TRUE(manager->setLanguage(tag("de-DE")));
    EXPECT_EQ(text("stale"), "default");
    EXPECT_EQ(text("med.a"), "A-med");
    EXPECT_EQ(text("ui.b"), "B-ui");
    // The later pack overwrites a key of an earlier one.
    EXPECT_EQ(text("shared"), "from ui");
    EXPECT_EQ(manager->getLanguage().toTag().str(), "de-DE");

    // Added after the first change, so it hears only the later ones.
    Listener late(heard, "late");
    manager->addListener(&late);
    // One pack with a matching file is enough for success. The "ui" pack has no French, so its
    // texts fall back to the default.
    EXPECT_TRUE(manager->setLanguage(tag("fr-FR")));
    EXPECT_EQ(text("med.a"), "A-fr");
    EXPECT_EQ(text("ui.b"), "default");
    // Without a matching file the result is false, but the localizer is still emptied and the
    // listeners are still told, as the ja-JP entries show.
    EXPECT_FALSE(manager->setLanguage(tag("ja-JP")));
    EXPECT_EQ(text("med.a"), "default");
    const std::vector<std::string> order = {"first:de-DE", "second:de-DE", "first:fr-FR", "second:fr-FR",
                                            "late:fr-FR",  "first:ja-JP",  "second:ja-JP", "late:ja-JP"};
    EXPECT_EQ(heard, order);
}

TEST_F(LanguagePackTest, MissingFolderGivesAnEmptyPack)
{
    // A folder that does not exist is no error: the pack is registered with no files and logged
    // like any other.
    manager->loadPack(String("/nonexistent/folder/for/packs"), String("med"));
    EXPECT_EQ(manager->getFileCount(String("med")), 0);
    EXPECT_EQ(log->entries.back(), "2 zvk_lang::manager: Added 'med' (files=0)");
}

// The packs shipped in "lang" beside the program (the tests run there).
TEST_F(LanguagePackTest, ShippedEnglishPacks)
{
    const char* modules[] = {"MovieEditor", "MovieFilter", "MovieAnimations", "graphics", "peru", "wxwidgets", "common"};
    for (const char* module : modules) {
        manager->loadPack(String((std::filesystem::current_path() / "lang").string()), String(module));
        SCOPED_TRACE(module);
        // Each module must find exactly one file, although they all load from the same folder: the
        // application id in the file decides.
        ASSERT_EQ(manager->getFileCount(String(module)), 1);
        const peru::P<zvk_lang::CLanguageFile> file = manager->getFile(String(module), 0);
        EXPECT_EQ(file->getLanguageID().toTag().str(), "en-US");
        EXPECT_EQ(file->getNativeLanguageName().str(), "English");
    }
    EXPECT_TRUE(manager->setLanguage(tag("en-US")));
    // The key is in none of these packs, so the localizer's default comes back even though the
    // language was set.
    EXPECT_EQ(text("med.anything"), "default");
}
