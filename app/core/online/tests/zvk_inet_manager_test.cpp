/*
 * Drives the manager against two libraries: a table of lambdas that notes calls in one global
 * recorder and gives programmed answers, and the program's own library, whose settings can be read
 * back. The fixture resets the recorder and swaps the process-wide link openers for recording ones
 * before each test, then restores them. Building a manager already runs the whole start-up
 * sequence, so its calls stay in the recorder until a test clears the list. Texts from the table
 * are allocated here and released through the table's own free entries, which makes the hand-back
 * visible. The last test checks the choice of the help book alone, without a manager.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/core/online/link_opener.h"
#include "app/core/online/zvk_inet_manager.h"
#include "framework/core/io/uri.h"
#include "framework/platform/information.h"

namespace {

using peru::P;
using peru::String;
using zvk_manager2::CZvkInetManager;

// A stand-in library that writes down every call and answers what the test programs.
struct Recorder
{
    // In call order with the arguments spelled out, so whole sequences can be compared.
    std::vector<std::string> calls;
    // Shared by the menu, problem report, support and channel flag entries: one value is what all
    // of them answer.
    std::int32_t answer = 0;
    ZvkIconHandle icon = 0;
    // Link key to address. A key with no entry makes the library answer null.
    std::map<std::string, std::string> links;
    // Kept with its context so that a test can play the library and call back.
    ZvkCloseApplicationCallback callback = nullptr;
    void* context = nullptr;
};
// The table's lambdas capture nothing, so this is where they find their state.
Recorder g_recorder;

// Null is spelled out to keep it distinct from an empty text, which shows as nothing between the
// parentheses.
std::string u8(const char16_t* text)
{
    return text ? String(text).str() : "(null)";
}

void record(const std::string& call)
{
    g_recorder.calls.push_back(call);
}

// Allocates with new[], so the text must come back through the entry that uses delete[]. The
// terminator is copied too: "2013" takes five units.
char16_t* wide(const char16_t* text)
{
    const std::size_t length = std::char_traits<char16_t>::length(text);
    char16_t* copy = new char16_t[length + 1];
    std::memcpy(copy, text, (length + 1) * sizeof(char16_t));
    return copy;
}

// The entries are matched to the fields by position. Several share a signature, so swapping two of
// them can compile and show up only in the recorded names. The table is static because a reference
// to it is returned.
const zvknet::Library& recordingLibrary()
{
    static const zvknet::Library library{
        [](std::int32_t v) {
            record("Init(" + std::to_string(v) + ")");
            return std::int32_t(0);
        },
        [](const char16_t* t) { record("SetBaseFolder(" + u8(t) + ")"); },
        [](ZvkRegistryRoot r, const char16_t* t) { record("SetRegistryKey(" + std::to_string(r) + "," + u8(t) + ")"); },
        [](ZvkRegistryRoot r, const char16_t* t) {
            record("SetUserRegistryKey(" + std::to_string(r) + "," + u8(t) + ")");
        },
        [](const char16_t* t) { record("SetProductFile(" + u8(t) + ")"); },
        [](const char16_t* t) { record("SetProductID(" + u8(t) + ")"); },
        [](const char16_t* t) { record("SetProductName(" + u8(t) + ")"); },
        [](const char16_t* t) { record("SetProductEdition(" + u8(t) + ")"); },
        [](const char16_t* t) { record("SetProductVersion(" + u8(t) + ")"); },
        [](const char16_t* t) { record("SetProductLang(" + u8(t) + ")"); },
        [](std::int32_t kind) {
            record("GetMenuItemsCount(" + std::to_string(kind) + ")");
            return std::int32_t(3);
        },
        [](std::int32_t kind, std::int32_t index) {
            record("GetMenuItemsID(" + std::to_string(kind) + "," + std::to_string(index) + ")");
            // The offset keeps ids apart from indexes: index 2 gives id 102.
            return std::int32_t(100 + index);
        },
        [](std::int32_t kind, std::int32_t index) {
            record("GetMenuItemsText(" + std::to_string(kind) + "," + std::to_string(index) + ")");
            return wide(u"Neuigkeiten \u00e4");
        },
        [](std::int32_t, std::int32_t) {
            record("GetMenuItemsImage");
            return g_recorder.icon;
        },
        [](ZvkWindowHandle owner, std::int32_t id) {
            record("ProcessMenuItem(" + std::to_string(owner) + "," + std::to_string(id) + ")");
            return g_recorder.answer;
        },
        [] { return std::int32_t(2); },
        [](std::int32_t index) { return index == 0 ? wide(u"news") : nullptr; },
        [](const char16_t* id) { return wide((u8(id) == "news" ? u"News" : u"?")); },
        [](const char16_t*) { return wide(u"Description"); },
        [](const char16_t*) { return wide(u"Hint"); },
        [](const char16_t*) { return g_recorder.answer; },
        [](const char16_t*) { return g_recorder.answer; },
        [](const char16_t* id, std::int32_t on) {
            record("ChannelsEnable(" + u8(id) + "," + std::to_string(on) + ")");
        },
        [](const char16_t* key, const char16_t* id, const char16_t* version, const char16_t* edition,
           const char16_t* language, std::int32_t flags) -> char* {
            record("MakeLinkTargetURL(" + u8(key) + "," + u8(id) + "," + u8(version) + "," + u8(edition) + "," +
                   u8(language) + "," + std::to_string(flags) + ")");
            // Looked up by key alone; the product data is only recorded.
            const auto found = g_recorder.links.find(u8(key));
            if (found == g_recorder.links.end())
                return nullptr;
            // One more than the length, for the terminator, and new[] to match FreeString below.
            char* text = new char[found->second.size() + 1];
            std::memcpy(text, found->second.c_str(), found->second.size() + 1);
            return text;
        },
        [](const char16_t* version) {
            record("GetProductDisplayVersion(" + u8(version) + ")");
            return wide(u"2013");
        },
        [] { record("ProblemReportClearFiles"); },
        [](const char16_t* path) { record("ProblemReportAddFile(" + u8(path) + ")"); },
        [](ZvkWindowHandle) { return g_recorder.answer; },
        [](ZvkWindowHandle) { return g_recorder.answer; },
        [](ZvkCloseApplicationCallback callback, void* context) {
            record("SetOnCloseApplicationCallback");
            g_recorder.callback = callback;
            g_recorder.context = context;
        },
        [](std::int32_t flags) { record("Shutdown(" + std::to_string(flags) + ")"); },
        [] { record("Destroy"); },
        [](char* text) {
            // Noted so that a test can see that the manager gave the text back, and when.
            record("FreeString");
            delete[] text;
        },
        [](char16_t* text) {
            record("FreeWideString");
            delete[] text;
        },
    };
    return library;
}

// The defaults give a manager with registry use on the recording library. The owner handle 0x1234
// shows up in recorded calls in decimal, as 4660.
P<CZvkInetManager> makeManager(bool useRegistry = true, const zvknet::Library& library = recordingLibrary(),
                               const String& baseFolder = String("/opt/lumetta"))
{
    return peru::adoptPtr(new CZvkInetManager(0x1234, String("Tarvolen Lumetta 2013"), String("0666"), String("1.0.2"),
                                              String(""), String("Software\\Tarvolen\\Tarvolen Lumetta 2013"),
                                              String("de-de"), baseFolder, useRegistry, library));
}

std::size_t count(const std::string& call)
{
    // Each comparison adds 0 or 1.
    std::size_t n = 0;
    for (const auto& c : g_recorder.calls)
        n += c == call;
    return n;
}

class InetManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_recorder = Recorder();
        // One address per outcome: a help book for the viewer, a web address for the browser and a
        // script address that must be refused. The other seven keys have none.
        g_recorder.links = {{"translation", "file:///opt/lumetta/lang/MovieEditor-en-us.htb"},
                            {"homepage", "http://example.org/lumetta?x=%C3%A4"},
                            {"friend", "javascript:alert(1)"}};
        // linkOpeners() returns a reference to shared state, so the real openers are saved before
        // they are overwritten.
        saved = zvk_manager2::linkOpeners();
        zvk_manager2::linkOpeners() = zvk_manager2::LinkOpeners{[this](const peru::IURI& book) {
                                                                    shownBooks.push_back(book.toString().str());
                                                                    return true;
                                                                },
                                                                [this](const peru::IURI& address) {
                                                                    // Records the ASCII form, in which characters
                                                                    // outside ASCII appear as percent escapes.
                                                                    launched.push_back(address.toASCIIString().str());
                                                                    return true;
                                                                }};
    }
    // The recording openers capture this fixture, so they must be gone before it is destroyed.
    // TearDown also runs after a failed assertion.
    void TearDown() override { zvk_manager2::linkOpeners() = saved; }

    zvk_manager2::LinkOpeners saved;
    std::vector<std::string> shownBooks;
    std::vector<std::string> launched;
};

TEST_F(InetManagerTest, InitialisationHandsTheProductToTheLibraryInOrder)
{
    const P<CZvkInetManager> manager = makeManager();
    // The root keys are printed in decimal: 2147483650 is 0x80000002, the local machine, and
    // 2147483649 is 0x80000001, the current user. The empty edition is still handed over.
    std::vector<std::string> expected = {
        "Init(2)",
        "SetBaseFolder(/opt/lumetta)",
        "SetRegistryKey(2147483650,Software\\Tarvolen\\Tarvolen Lumetta 2013\\zvk_inet)",
        "SetUserRegistryKey(2147483649,Software\\Tarvolen\\Tarvolen Lumetta 2013\\zvk_inet)",
        "SetProductFile(/opt/lumetta/product.xml)",
        "SetProductID(0666)",
        "SetProductName(Tarvolen Lumetta 2013)",
        "SetProductEdition()",
        "SetProductVersion(1.0.2)",
        "SetProductLang(de-de)",
    };
    // Each key is asked for once, and only an answer that is not null is freed, straight after its
    // own call. With three known addresses that makes 10 settings, 10 lookups and 3 frees, 23
    // calls in all.
    for (const char* key : CZvkInetManager::kLinkKeys) {
        expected.push_back(std::string("MakeLinkTargetURL(") + key + ",0666,1.0.2,,de-de,0)");
        if (g_recorder.links.count(key))
            expected.push_back("FreeString");
    }
    EXPECT_EQ(g_recorder.calls, expected);

    // The first manager is still alive here, so no Destroy mixes into the second sequence.
    g_recorder.calls.clear();
    const P<CZvkInetManager> withoutRegistry = makeManager(false);
    // Guards the indexing below.
    ASSERT_GE(g_recorder.calls.size(), 3u);
    EXPECT_EQ(g_recorder.calls[1], "SetBaseFolder(/opt/lumetta)");
    EXPECT_EQ(g_recorder.calls[2], "SetProductID(0666)") << "no registry keys and no product file";
}

TEST_F(InetManagerTest, TheLinkTableHoldsTheParsedAddressOfEveryKey)
{
    const P<CZvkInetManager> manager = makeManager();
    EXPECT_EQ(manager->getLinkTarget(String("translation"))->toString().str(),
              "file:///opt/lumetta/lang/MovieEditor-en-us.htb");
    EXPECT_EQ(manager->getLinkTarget(String("homepage"))->getHost().str(), "example.org");
    // The table keeps even a scheme that will not be opened; the refusal comes only when a link is
    // opened.
    EXPECT_TRUE(manager->getLinkTarget(String("friend"))->isScheme(String("javascript")));
    // A null answer becomes an empty address that is still in the table, so these keys give an
    // empty URI.
    for (const char* key : {"advertising", "newsletter", "products", "support", "update", "mytarvolen", "product"})
        EXPECT_TRUE(manager->getLinkTarget(String(key))->isEmpty()) << key << ": the library gave no address";
    // A key outside the list gives null, which a caller has to tell apart from the empty URI
    // above.
    EXPECT_FALSE(manager->getLinkTarget(String("unknown")));
}

TEST_F(InetManagerTest, LinksOpenBooksInTheHelpViewerAndWebAddressesInTheBrowserOnly)
{
    const P<CZvkInetManager> manager = makeManager();
    EXPECT_TRUE(manager->openLink(String("translation")));
    EXPECT_EQ(shownBooks, std::vector<std::string>{"file:///opt/lumetta/lang/MovieEditor-en-us.htb"});
    EXPECT_TRUE(launched.empty()) << "a help book never goes to the browser";

    EXPECT_TRUE(manager->openLink(String("homepage")));
    // The escapes come out in lower case: %C3%A4 from the library is %c3%a4 here.
    EXPECT_EQ(launched, std::vector<std::string>{"http://example.org/lumetta?x=%c3%a4"});

    // Three different reasons: "friend" has a refused scheme, "support" has an empty address and
    // "unknown" has no address object at all.
    for (const char* key : {"friend", "support", "unknown"})
        EXPECT_FALSE(manager->openLink(String(key))) << key;
    // The counts are unchanged, so the refusals above reached neither opener.
    EXPECT_EQ(shownBooks.size(), 1u);
    EXPECT_EQ(launched.size(), 1u);

    // Other schemes and files that are no book are refused by the opener itself.
    for (const char* address : {"JavaScript:alert(1)", "file:///etc/passwd", "ftp://example.org/x", "mailto:a@b.c",
                                "file:///opt/lumetta/lang/book.htb.sh"})
        EXPECT_FALSE(zvk_manager2::openLinkAddress(*peru::parseURI(String(address)))) << address;
    // Scheme and file ending are compared without regard to case. The ending has to close the
    // name, which is why book.htb.sh was refused above.
    EXPECT_TRUE(zvk_manager2::openLinkAddress(*peru::parseURI(String("HTTPS://example.org/"))));
    EXPECT_TRUE(zvk_manager2::openLinkAddress(*peru::parseURI(String("file:///x/MovieEditor-en-us.HTB"))));
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_EQ(shownBooks.size(), 2u);
}

TEST_F(InetManagerTest, AFailingOpenerIsReportedAsFalse)
{
    const P<CZvkInetManager> manager = makeManager();
    // Replaces the fixture's recorders for this test only; TearDown still puts back the openers
    // saved before.
    zvk_manager2::linkOpeners() =
        zvk_manager2::LinkOpeners{[](const peru::IURI&) { return false; }, [](const peru::IURI&) { return false; }};
    EXPECT_FALSE(manager->openLink(String("translation")));
    EXPECT_FALSE(manager->openLink(String("homepage")));
}

TEST_F(InetManagerTest, ShutdownReachesTheLibraryOnceAndTheDestructorDestroysIt)
{
    {
        // The inner block ends the manager's life, so the destructor's call can be counted after
        // it.
        const P<CZvkInetManager> manager = makeManager();
        manager->shutdown();
        manager->shutdown();
        // The second call stops at the manager's own flag.
        EXPECT_EQ(count("Shutdown(0)"), 1u);
        EXPECT_EQ(count("Destroy"), 0u);
    }
    EXPECT_EQ(count("Destroy"), 1u);
}

TEST_F(InetManagerTest, LibraryAnswersBecomeTruthValues)
{
    const P<CZvkInetManager> manager = makeManager();
    // Each row is one library answer and what the five methods make of it. Processing and sending
    // fail on 1 and 7 and succeed otherwise; support is available on 8 alone; 1 alone asks to
    // close; a channel flag is true on 1 alone. So 1 means failure for one group and yes for
    // another.
    const struct
    {
        std::int32_t answer;
        bool processed;
        bool sent;
        bool support;
        bool close;
        bool flag;
    } cases[] = {
        {0, true, true, false, false, false},   {1, false, false, false, true, true},
        {7, false, false, false, false, false}, {8, true, true, true, false, false},
        {2, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        g_recorder.answer = c.answer;
        EXPECT_EQ(manager->processMenuItem(42), c.processed) << c.answer;
        EXPECT_EQ(manager->problemReportSend(), c.sent) << c.answer;
        // Reset for each row, because canContactSupport() only ever sets it to true and a value
        // left from row 1 would carry over.
        bool close = false;
        EXPECT_EQ(manager->canContactSupport(close), c.support) << c.answer;
        EXPECT_EQ(close, c.close) << c.answer;
        EXPECT_EQ(manager->channelsGetEnabled(String("news")), c.flag) << c.answer;
        EXPECT_EQ(manager->channelsSettingsAllowed(String("news")), c.flag) << c.answer;
    }
    // The calls made after processMenuItem() in the loop record nothing in this table, so the last
    // entry is still the menu call.
    EXPECT_EQ(g_recorder.calls.back(), "ProcessMenuItem(4660,42)") << "the owner window's handle goes along";
}

TEST_F(InetManagerTest, MenuEntriesAndChannelsComeAsFrameworkValuesAndTheLibrarysTextsAreFreed)
{
    const P<CZvkInetManager> manager = makeManager();
    // Drops the start-up calls so that the list below can be compared exactly.
    g_recorder.calls.clear();
    EXPECT_EQ(manager->getSettingsMenuItemCount(), 3);
    // The recorded kinds show how the three menus are told apart: 0 for settings, 1 for internet,
    // 2 for help.
    EXPECT_EQ(manager->getInternetMenuItemID(2), 102);
    EXPECT_EQ(manager->getHelpMenuItemText(1), String(u"Neuigkeiten \u00e4"));
    EXPECT_EQ(g_recorder.calls, (std::vector<std::string>{"GetMenuItemsCount(0)", "GetMenuItemsID(1,2)",
                                                          "GetMenuItemsText(2,1)", "FreeWideString"}));

    g_recorder.icon = 0;
    EXPECT_FALSE(manager->getSettingsMenuItemImage(0)) << "no icon handle, no icon";
    // A made-up handle is enough: any number but zero yields an icon object.
    g_recorder.icon = 987654;
    EXPECT_TRUE(manager->getHelpMenuItemImage(0));

    EXPECT_EQ(manager->channelsGetCount(), 2);
    EXPECT_EQ(manager->channelsGetID(0), String("news"));
    EXPECT_TRUE(manager->channelsGetID(1).isEmpty()) << "a null answer is an empty text";
    EXPECT_EQ(manager->channelsGetName(String("news")), String("News"));
    EXPECT_EQ(manager->channelsGetDescription(String("news")), String("Description"));
    EXPECT_EQ(manager->channelsGetHint(String("news")), String("Hint"));
    manager->channelsEnable(String("news"), true);
    // back() needs a list that is not empty.
    ASSERT_FALSE(g_recorder.calls.empty());
    EXPECT_EQ(g_recorder.calls.back(), "ChannelsEnable(news,1)");
    EXPECT_EQ(manager->getProductDisplayVersion(String("1.0.2")), String("2013"));

    manager->problemReportClearFiles();
    manager->problemReportAddFile(*peru::parseURI(String("file:///tmp/zvk/med.log")));
    // The library gets a plain path, not the file address the caller passed.
    EXPECT_EQ(g_recorder.calls.back(), "ProblemReportAddFile(/tmp/zvk/med.log)");
}

// Counts how often the close request arrives, so a replaced listener can be seen to stay
// untouched.
struct CountingListener : peru::CObject, virtual CZvkInetManager::IListener
{
    void onCloseApplication() override { ++calls; }
    int calls = 0;
};

TEST_F(InetManagerTest, TheLibrarysCloseRequestReachesTheCurrentListener)
{
    const P<CZvkInetManager> manager = makeManager();
    const P<CountingListener> first = peru::adoptPtr(new CountingListener);
    const P<CountingListener> second = peru::adoptPtr(new CountingListener);
    manager->setOnCloseApplicationCallback(first);
    ASSERT_TRUE(g_recorder.callback);
    // Plays the library: the stored context leads back to the manager, which looks up its listener
    // at this moment. That is why the same call reaches the second listener after the switch.
    g_recorder.callback(g_recorder.context);
    manager->setOnCloseApplicationCallback(second);
    g_recorder.callback(g_recorder.context);
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);
    // The callback stays registered with the library, so calling it again tests the manager's own
    // check for a null listener.
    manager->setOnCloseApplicationCallback(nullptr);
    g_recorder.callback(g_recorder.context);
    EXPECT_EQ(second->calls, 1) << "no listener, nothing to tell";
}

std::string makeTempFolder(const char* name)
{
    // As mkdtemp rewrites the X in place, the returned pattern is the real folder name.
    std::string pattern = std::string(std::getenv("TMPDIR")) + "/" + name + "XXXXXX";
    // EXPECT rather than ASSERT, since the function returns a value.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
}

// Our own library: no entries, no channels, nothing sent, links to the help book.
TEST_F(InetManagerTest, OurLibraryOffersNothingOnlineAndLinksToTheHelpBook)
{
    // The space, the umlaut and the "#" all need escaping in an address, where a bare "#" would
    // start the fragment. The paths compared below therefore show that the way from path to
    // address and back loses nothing.
    const std::string base = makeTempFolder("lumetta ä#");
    ::mkdir((base + "/lang").c_str(), 0700);
    const P<CZvkInetManager> manager = makeManager(true, zvknet::ownLibrary(), String(base));

    // Read after construction, so it holds what the manager handed over at start.
    const zvknet::Settings settings = zvknet::currentSettings();
    EXPECT_EQ(settings.version, 2);
    EXPECT_EQ(settings.baseFolder, base);
    EXPECT_EQ(settings.registryKey, "Software\\Tarvolen\\Tarvolen Lumetta 2013\\zvk_inet");
    EXPECT_EQ(settings.userRegistryRoot, 0x80000001u);
    EXPECT_EQ(settings.productFile, base + "/product.xml");
    EXPECT_EQ(settings.productId, "0666");
    EXPECT_EQ(settings.productName, "Tarvolen Lumetta 2013");
    EXPECT_EQ(settings.productVersion, "1.0.2");
    EXPECT_EQ(settings.productLanguage, "de-de");

    EXPECT_EQ(manager->getSettingsMenuItemCount() + manager->getInternetMenuItemCount() +
                  manager->getHelpMenuItemCount() + manager->channelsGetCount(),
              0);
    EXPECT_FALSE(manager->processMenuItem(1));
    bool close = false;
    EXPECT_FALSE(manager->canContactSupport(close));
    // Still false, and support was refused, so the answer was neither 1 nor 8.
    EXPECT_FALSE(close);
    EXPECT_FALSE(manager->problemReportSend());
    EXPECT_EQ(manager->getProductDisplayVersion(String("1.0.2")), String("1.0.2"));

    // Without a German book the English one; every key the same book.
    for (const char* key : CZvkInetManager::kLinkKeys) {
        // These addresses were fetched when the manager was built, before any book existed.
        const P<peru::IURI> link = manager->getLinkTarget(String(key));
        EXPECT_EQ(peru::win32::nativePath(*link), base + "/lang/MovieEditor-en-us.htb") << key;
    }
    // The temporary stream is closed at the end of the statement, so the file exists before the
    // next lookup.
    std::ofstream(base + "/lang/MovieEditor-de-de.htb") << "book";
    // Asks the library afresh. getLinkTarget() would still give the English book from the table
    // filled at construction.
    EXPECT_EQ(peru::win32::nativePath(*peru::parseURI(manager->makeLinkTargetURL(String("support")))),
              base + "/lang/MovieEditor-de-de.htb");

    // Even a null listener registers the manager's callback with the library.
    manager->setOnCloseApplicationCallback(nullptr);
    EXPECT_TRUE(zvknet::currentSettings().hasCloseCallback) << "stored, never called";
    manager->shutdown();
    EXPECT_TRUE(zvknet::currentSettings().shutDown);
}

TEST(HelpBookPath, TheTagsBookThenItsLowerCaseThenEnglish)
{
    const std::string base = makeTempFolder("books");
    ::mkdir((base + "/lang").c_str(), 0700);
    // No English book is created, so the cases that end at en-us show that this last choice is
    // returned without a file behind it.
    std::ofstream(base + "/lang/MovieEditor-fr-fr.htb") << "book";
    std::ofstream(base + "/lang/MovieEditor-it-IT.htb") << "book";
    // "fr-FR" has no file of that spelling and falls to the lower-case one, while "it-IT" is found
    // as given. "de-de" has no book, and the empty tag and the tags with path separators end at
    // English as well.
    const struct
    {
        const char* tag;
        const char* book;
    } cases[] = {{"fr-fr", "fr-fr"}, {"fr-FR", "fr-fr"},   {"it-IT", "it-IT"},      {"de-de", "en-us"},
                 {"", "en-us"},      {"../../x", "en-us"}, {"fr/../fr-fr", "en-us"}};
    for (const auto& c : cases)
        EXPECT_EQ(zvknet::helpBookPath(base + "/", c.tag), base + "/lang/MovieEditor-" + c.book + ".htb") << c.tag;
}

} // namespace
