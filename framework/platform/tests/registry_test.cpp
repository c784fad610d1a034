/*
 * Tests a registry kept as text files, one per root key, through its value stores and through the
 * free functions that parse, format and read such files. RegistryTest gives a test a key of its
 * own in the shared user file, while RegistryFileTest points the user root at a private file that
 * the test writes whole. Tests then compare three views of the same data: what a store returns,
 * what the parser returns, and the raw text on disk. The file path is a setting outside the
 * stores, so tests that change it set it again before they end. Later tests check limits, kept
 * copies, two writers at once, writes cut short and a linked file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "framework/core/data/enum.h"
#include "framework/core/data/memory_block.h"
#include "framework/core/error/error.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/text/istring.h"
#include "framework/platform/registry.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/file_text.h"

extern char** environ;

namespace {

using peru::P;
using peru::String;
using peru::win32::kHKeyCurrentUser;
using peru::win32::newRegistryValueStore;

// Each test has a key of its own: test processes run side by side on one registry file.
std::string g_key;

// The stored bytes of a value, as the file gives them back.
peru::win32::RegistryValue stored(const std::string& key, const std::string& name)
{
    // Reads and parses the file anew, past the store's getters, so a test sees the type and bytes
    // that were written and not a converted value.
    const auto data =
        peru::win32::parseRegistry(testsupport::readFileText(peru::win32::registryFilePath(kHKeyCurrentUser)));
    // Path and name are compared exactly here, case included, unlike the store's own lookups.
    // Nothing found gives a default-made value.
    for (const auto& k : data)
        if (k.path == key)
            for (const auto& v : k.values)
                if (v.name == name)
                    return v;
    return {};
}

// Drains the enumerator in its own order without sorting, so comparing the result with a list
// checks the order too. The enumerator must not be null, even for a key that does not exist.
std::vector<std::string> names(const P<peru::IEnum>& all)
{
    std::vector<std::string> out;
    while (all->hasNext()) {
        P<peru::IBase> next;
        all->next(next);
        out.push_back(String(P<peru::IString>(dynamic_cast<peru::IString*>(next.get()))).str());
    }
    return out;
}

class RegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The key ends in the running test's name, so TearDown can find it again from the same
        // name.
        g_key =
            std::string("Software\\Tarvolen\\Tests\\") + testing::UnitTest::GetInstance()->current_test_info()->name();
        // Opening for writing makes the key when it is not there yet.
        store = newRegistryValueStore(kHKeyCurrentUser, String(g_key), peru::kValueStoreRead | peru::kValueStoreWrite);
    }
    void TearDown() override
    {
        P<peru::win32::CRegistryValueStore> tests =
            newRegistryValueStore(kHKeyCurrentUser, "Software\\Tarvolen\\Tests", 1);
        // Asked first because deleteSubStore throws for a sub-store that does not exist. The
        // deletion takes everything below the key with it, so a test need not remove its values or
        // sub-stores.
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        if (tests->hasSubStore(String(name)))
            tests->deleteSubStore(String(name));
    }
    P<peru::win32::CRegistryValueStore> store;
};

// Each setter has a fixed stored type and byte layout, checked first in the file and then by
// reading back. Changing either would make values already stored unreadable to the getters.
TEST_F(RegistryTest, ValueEncodings)
{
    struct Case
    {
        const char* name;
        std::uint32_t type;
        std::string bytes;
    };
    store->setBool("flag", true);
    store->setDouble("ratio", 1.5);
    store->setString("text", "ab");
    store->setInt("count", -2);
    store->setInt64("big", 0x0102030405060708LL);
    const unsigned char raw[] = {0, 1, 0xFE, 0xFF};
    store->setBinary("raw", raw, sizeof raw);
    store->setString("wide", u"\u00e9\U0001F600");
    // Bytes are little-endian and text is UTF-16 with its terminator. 1.5 is 0x3FF8000000000000,
    // so it ends in F8 3F; -2 is FE FF FF FF; "ab" takes 6 bytes. U+1F600 becomes the pair D83D
    // DE00, stored 3D D8 00 DE. The lengths are given because the literals hold zero bytes, at
    // which a plain conversion would stop.
    for (const Case& c :
         {Case{"flag", 4, std::string("\x01\0\0\0", 4)}, Case{"ratio", 3, std::string("\0\0\0\0\0\0\xF8\x3F", 8)},
          Case{"text", 1, std::string("a\0b\0\0\0", 6)}, Case{"count", 4, std::string("\xFE\xFF\xFF\xFF", 4)},
          Case{"big", 11, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
          Case{"raw", 3, std::string("\x00\x01\xFE\xFF", 4)},
          Case{"wide", 1, std::string("\xE9\x00\x3D\xD8\x00\xDE\x00\x00", 8)}}) {
        const auto value = stored(g_key, c.name);
        EXPECT_EQ(value.type, c.type) << c.name;
        EXPECT_EQ(value.bytes, c.bytes) << c.name;
    }
    // A bool is stored as a DWORD, so it can be read as an int as well.
    EXPECT_EQ(store->getInt("flag", 0), 1);
    EXPECT_TRUE(store->getBool("flag", false));
    EXPECT_EQ(store->getDouble("ratio", 0), 1.5);
    EXPECT_EQ(store->getString("text", "").str(), "ab");
    // The same two characters come back as UTF-8: C3 A9 for U+00E9 and F0 9F 98 80 for U+1F600.
    EXPECT_EQ(store->getString("wide", "").str(), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(store->getInt("count", 0), -2);
    EXPECT_EQ(store->getInt64("big", 0), 0x0102030405060708LL);
    P<peru::IMemoryBlock> block = store->getMemoryBlock("raw", nullptr);
    ASSERT_TRUE(block);
    EXPECT_EQ(std::string(static_cast<const char*>(block->getData()), 4), std::string("\x00\x01\xFE\xFF", 4));

    // The file is text, private to the user.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(peru::win32::registryFilePath(kHKeyCurrentUser).c_str(), &info), 0);
    // The mask drops the file-type bits; 0600 lets the owner read and write and gives nobody else
    // access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = testsupport::readFileText(peru::win32::registryFilePath(kHKeyCurrentUser));
    EXPECT_NE(text.find("[" + g_key + "]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("text=sz:ab\n"), std::string::npos) << text;
    EXPECT_NE(text.find("flag=dword:00000001\n"), std::string::npos) << text;
    // Binary values are written as hex in stored byte order, so 1.5 ends in f83f here too, whereas
    // a dword is written as a number, highest digit first.
    EXPECT_NE(text.find("ratio=binary:000000000000f83f\n"), std::string::npos) << text;
}

TEST_F(RegistryTest, TypeAndSizeRules)
{
    // Starts true so that the first check below proves the getter cleared it on a mismatch.
    bool found = true;
    const unsigned char two[] = {1, 2};
    store->setBinary("short", two, 2);
    EXPECT_EQ(store->getInt("short", 7, &found), 7);
    EXPECT_FALSE(found) << "wrong type and size";
    // A mismatch has two outcomes. A value no larger than the DWORD asked for gives the default
    // and clears found, but a larger one throws: 16 characters and a terminator are 34 bytes
    // against 4.
    store->setString("long", "sixteen chars!!!");
    EXPECT_THROW(store->getInt("long", 7, &found), peru::CError) << "longer than a DWORD";
    // No bytes at all, not even a terminator, which the getter treats as no value: the caller's
    // default comes back instead of an empty text.
    store->setValue("empty", peru::win32::kRegSz, "", 0);
    EXPECT_EQ(store->getString("empty", "default", &found).str(), "default");
    EXPECT_FALSE(found);
    store->setInt("number", 5);
    EXPECT_EQ(store->getString("number", "default", &found).str(), "default") << "not a text";
    EXPECT_FALSE(found);
    EXPECT_EQ(store->getInt64("number", 9, &found), 9) << "a DWORD is no QWORD";
    EXPECT_FALSE(found);
    EXPECT_EQ(store->getDouble("missing", 2.5, &found), 2.5);
    EXPECT_FALSE(found);
    EXPECT_TRUE(store->getMemoryBlock("number", nullptr, &found).isNull());
    EXPECT_FALSE(found);
    store->setInt("number", 6);
    EXPECT_EQ(store->getInt("NUMBER", 0, &found), 6) << "names ignore case; the value was replaced";
    EXPECT_TRUE(found);
    // Names stand in the order they were first set. Writing "number" again kept its place and
    // added no second entry, and the failed read of "missing" created nothing.
    EXPECT_EQ(names(store->getValueNames()), (std::vector<std::string>{"short", "long", "empty", "number"}));
}

TEST_F(RegistryTest, KeysSubStoresAndDeletion)
{
    // Opened for writing three levels down, where none of the levels exists yet.
    P<peru::win32::CRegistryValueStore> deep =
        newRegistryValueStore(kHKeyCurrentUser, String(g_key + "\\a\\b\\c"), peru::kValueStoreWrite);
    EXPECT_TRUE(store->hasSubStore("a"));
    P<peru::IValueStore> a = store->openSubStore("a", peru::kValueStoreRead);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->hasSubStore("b"));
    // Sub-store names ignore case as value names do: "B" finds "b".
    EXPECT_TRUE(a->openSubStore("B", peru::kValueStoreRead)->hasSubStore("c")) << "every level was made";
    // openSubStore gives null for a missing key when reading, while newRegistryValueStore below
    // gives an object that is not open. Callers must check in different ways.
    EXPECT_TRUE(store->openSubStore("none", peru::kValueStoreRead).isNull());
    P<peru::IValueStore> made = store->openSubStore("made", peru::kValueStoreWrite);
    ASSERT_TRUE(made);
    made->setInt("x", 1);
    // Direct children only: "b" and "c" lie further down and are not listed.
    EXPECT_EQ(names(store->getSubStoreNames()), (std::vector<std::string>{"a", "made"}));

    // A missing key opens as an empty store: reads give defaults, writes are refused.
    P<peru::win32::CRegistryValueStore> missing =
        newRegistryValueStore(kHKeyCurrentUser, "Software\\Nobody\\Here", peru::kValueStoreRead);
    EXPECT_FALSE(missing->isOpen());
    EXPECT_FALSE(missing->hasValue("x"));
    EXPECT_TRUE(names(missing->getValueNames()).empty());
    EXPECT_EQ(missing->getInt("x", 3), 3);
    EXPECT_THROW(missing->setInt("x", 1), peru::CError);
    // On a missing key a deletion reports that nothing was found, the same error as for a missing
    // value in a key that exists.
    EXPECT_THROW(missing->deleteValue("x"), peru::CFileNotFoundError);

    EXPECT_THROW(store->deleteValue("never"), peru::CFileNotFoundError);
    store->setInt("gone", 1);
    store->deleteValue("gone");
    EXPECT_FALSE(store->hasValue("gone"));
    store->deleteSubStore("a");
    EXPECT_FALSE(store->hasSubStore("a"));
    EXPECT_FALSE(newRegistryValueStore(kHKeyCurrentUser, String(g_key + "\\a\\b"), 1)->isOpen())
        << "with everything below it";
    // A second deletion is an error, not a silent success, which is why TearDown asks before it
    // deletes.
    EXPECT_THROW(store->deleteSubStore("a"), peru::CFileNotFoundError);
    EXPECT_EQ(made->getInt("x", 0), 1) << "the other sub-store is untouched";
}

TEST_F(RegistryTest, ReadOnlyAndEmptyRoots)
{
    const std::string machine = std::string(std::getenv("TMPDIR")) + "/machine-registry";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the store reads it. In a stored text "%25" stands for a single "%".
    std::ofstream(machine) << "[Software\\Tarvolen]\ndefaultLangID=dword:00000407\nname=sz:100%25 ok\n";
    peru::win32::setRegistryFilePath(peru::win32::kHKeyLocalMachine, machine);
    P<peru::win32::CRegistryValueStore> hklm =
        newRegistryValueStore(peru::win32::kHKeyLocalMachine, "Software\\Tarvolen", peru::kValueStoreRead);
    EXPECT_EQ(hklm->getInt("defaultLangID", 0), 0x407);
    EXPECT_EQ(hklm->getString("name", "").str(), "100% ok");
    EXPECT_THROW(hklm->setInt("defaultLangID", 9), peru::CError);
    // On the machine root the opening itself throws when writing is asked for, so no key is made.
    // The store above, opened for reading, throws only at the set.
    EXPECT_THROW(newRegistryValueStore(peru::win32::kHKeyLocalMachine, "Software\\X", peru::kValueStoreWrite),
                 peru::CError);
    // The refused set must have left the value as it was.
    EXPECT_EQ(hklm->getInt("defaultLangID", 0), 0x407);
    peru::win32::setRegistryFilePath(peru::win32::kHKeyLocalMachine, "");

    P<peru::win32::CRegistryValueStore> classes =
        newRegistryValueStore(peru::win32::kHKeyClassesRoot, ".jpg", peru::kValueStoreRead);
    EXPECT_FALSE(classes->isOpen());
    EXPECT_TRUE(names(classes->getSubStoreNames()).empty());
}

TEST_F(RegistryTest, ParsingKeepsAwkwardNamesAndSkipsBrokenLines)
{
    // This name holds the characters that give a line its structure, and the value holds a line
    // break and the escape sign. Both must survive the way to the file and back, or one value
    // would be read as several lines.
    store->setString("a=b [c] #d", "line one\nline two 100%");
    // The empty name is a value like others, separate from the key itself.
    store->setString("", "default value");
    EXPECT_EQ(store->getString("a=b [c] #d", "").str(), "line one\nline two 100%");
    EXPECT_EQ(store->getString("", "").str(), "default value");
    // Seven value lines, of which two are sound. The others have a number that is not hex, an odd
    // count of hex digits, no equals sign, or a type number too large for 32 bits. A broken line
    // is dropped alone and the lines after it are still read.
    const auto data = peru::win32::parseRegistry("[K]\nok=dword:2\nbad=dword:xyz\nodd=binary:abc\nnoequals\n"
                                                 "med.bad=hex(99999999999999999999999):00\n"
                                                 "wide=hex(4294967296):00\n"
                                                 "other=hex(7):6100\n");
    ASSERT_EQ(data.size(), 1u);
    ASSERT_EQ(data[0].values.size(), 2u);
    EXPECT_EQ(data[0].values[0].bytes, std::string("\x02\0\0\0", 4));
    EXPECT_EQ(data[0].values[1].type, 7u);
    // Formatting gives one fixed form: "dword:2" comes back with eight digits, and a blank line
    // closes the key. Tests that compare whole files depend on this.
    EXPECT_EQ(peru::win32::formatRegistry(data), "[K]\nok=dword:00000002\nother=hex(7):6100\n\n");
}

// A settings file of the user's own, for the cases that write it whole.
class RegistryFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The file is named after the test, so tests running side by side do not write over one
        // another.
        path = std::string(std::getenv("TMPDIR")) + "/registry-" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        peru::win32::setRegistryFilePath(kHKeyCurrentUser, path);
    }
    void TearDown() override
    {
        peru::win32::setRegistryFilePath(kHKeyCurrentUser, std::string());
        // Removes the settings file alone. Copies kept beside it have names of their own, and the
        // tests that cause them remove them.
        std::remove(path.c_str());
    }
    // Replaces the file behind the stores' backs, as another program would.
    void write(const std::string& text) const { testsupport::writeBytes(path, text); }
    std::string path;
};

TEST_F(RegistryFileTest, ManyKeysAreAllReadAndTheLastOfTwoNamesWins)
{
    std::string text = "[Software\\Tarvolen]\n";
    for (int i = 0; i < 20000; ++i)
        text += "med.key" + std::to_string(i) + "=dword:" + std::to_string(i % 10) + "\n";
    // Differs from the first header and from med.key7 in case only, so it must reopen the same key
    // and replace the value there, 7 by then, with 9.
    text += "[software\\TARVOLEN]\nMED.KEY7=dword:9\n";
    for (int i = 0; i < 2000; ++i)
        text += "[Software\\Other" + std::to_string(i) + "]\nx=sz:" + std::to_string(i) + "\n";
    write(text);
    std::vector<std::string> refused;
    const auto data = peru::win32::parseRegistry(text, &refused);
    EXPECT_TRUE(refused.empty());
    // The 2,000 other keys and the one key written under two headers.
    ASSERT_EQ(data.size(), 2001u) << "a key named twice is one key";
    ASSERT_EQ(data[0].values.size(), 20000u);
    EXPECT_EQ(data[0].values[7].name, "MED.KEY7") << "in its place, as the later line names it";
    EXPECT_EQ(data[0].values[7].bytes, std::string("\x09\0\0\0", 4)) << "the later line wins";

    const P<peru::win32::CRegistryValueStore> store =
        newRegistryValueStore(kHKeyCurrentUser, "Software\\Tarvolen", peru::kValueStoreRead);
    // Takes 21 samples, from 0 to 19940, under names whose case differs from the file's. For
    // example, 997 must give 997 % 10 = 7.
    for (int i = 0; i < 20000; i += 997)
        EXPECT_EQ(store->getInt(String("MED.key" + std::to_string(i)), -1), i == 7 ? 9 : i % 10) << i;
    EXPECT_EQ(names(store->getValueNames()).size(), 20000u);
    EXPECT_EQ(
        newRegistryValueStore(kHKeyCurrentUser, "Software\\Other1999", peru::kValueStoreRead)->getString("x", "").str(),
        "1999");
    EXPECT_TRUE(peru::win32::registryRefusals(kHKeyCurrentUser).empty());

    // A change by another process is read at once.
    write("[Software\\Tarvolen]\nmed.key0=dword:5\n");
    // The store was opened before the file changed. Had it held on to what it read then, med.key0
    // would still be 0 and med.key1 would still exist.
    EXPECT_EQ(store->getInt("med.key0", -1), 5);
    EXPECT_FALSE(store->hasValue("med.key1"));
}

TEST_F(RegistryFileTest, LinesAndFilesBeyondTheirLimitsAreLeftOutAndSaid)
{
    // As long as a whole line may be, so a line holding this text and anything more is over the
    // limit.
    const std::string longText(peru::win32::kMaxRegistryLineBytes, 'a');
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> kept;
        std::size_t refusals;
    };
    // The limit counts the whole line, name and type included. "v=sz:" is 5 bytes, so a value 5
    // bytes shorter than the limit makes a line of exactly the limit, which is kept.
    const Case cases[] = {
        {"a value one byte too long",
         "[K]\nbefore=dword:1\nlong=sz:" + longText + "\nafter=dword:2\n",
         {"before", "after"},
         1},
        {"a value just within", "[K]\nv=sz:" + longText.substr(5) + "\n", {"v"}, 0},
        {"a name too long", "[K]\n" + longText + "=dword:1\nafter=dword:2\n", {"after"}, 1},
        // The values under a key that is left out belong to no key.
        {"a key too long", "[K]\na=dword:1\n[" + longText + "]\nb=dword:2\n[K]\nc=dword:3\n", {"a", "c"}, 1},
        {"many long lines: the first few said, the rest counted",
         "[K]\n" +
             [&] {
                 std::string lines;
                 // Forty lines are refused but six entries are expected, so a badly damaged file
                 // cannot flood the log.
                 for (int i = 0; i < 40; ++i)
                     lines += "v" + std::to_string(i) + "=sz:" + longText + "\n";
                 return lines;
             }() +
             "ok=dword:1\n",
         {"ok"},
         6},
    };
    for (const Case& c : cases) {
        std::vector<std::string> refused;
        const auto data = peru::win32::parseRegistry(c.text, &refused);
        std::vector<std::string> kept;
        for (const auto& key : data)
            if (key.path == "K")
                for (const auto& value : key.values)
                    kept.push_back(value.name);
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(refused.size(), c.refusals) << c.what;
        // Without this cap a refused line would carry its whole length into the log.
        for (const std::string& line : refused)
            EXPECT_LT(line.size(), 300u) << c.what << ": the log names the line, it does not repeat it";
    }

    // A file beyond its limit: its first lines are read, what follows them is not, and that is said.
    std::string large = "[K]\nv=dword:1\n";
    // The text's own length goes into each name, and since it grows with every line no two names
    // are the same.
    while (large.size() <= peru::win32::kMaxRegistryFileBytes)
        large += "padding" + std::to_string(large.size()) + "=dword:0\n";
    // Stands after the limit has been passed, so finding it would mean that the reader went on too
    // far.
    large += "late=dword:2\n";
    write(large);
    const P<peru::win32::CRegistryValueStore> store =
        newRegistryValueStore(kHKeyCurrentUser, "K", peru::kValueStoreRead);
    EXPECT_EQ(store->getInt("v", -1), 1);
    EXPECT_EQ(store->getInt("late", -1), -1);
    const std::vector<std::string> refused = peru::win32::registryRefusals(kHKeyCurrentUser);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find(path), std::string::npos) << refused[0];
    // Taking the list empties it, so the count after the save covers that save alone.
    peru::win32::takeRegistryKeptCopies();
    // A save keeps the file beside before it writes what was read with its change.
    newRegistryValueStore(kHKeyCurrentUser, "K", peru::kValueStoreWrite)->setInt("w", 3);
    EXPECT_EQ(testsupport::readFileText(path + ".~1~"), large);
    // The replacement holds the part that was read and the new value, which brings it back under
    // the limit. The rest survives in the copy.
    EXPECT_EQ(store->getInt("v", -1), 1);
    EXPECT_EQ(store->getInt("w", -1), 3);
    EXPECT_TRUE(peru::win32::registryRefusals(kHKeyCurrentUser).empty()) << "the new file is read whole";
    EXPECT_EQ(peru::win32::takeRegistryKeptCopies().size(), 1u);
    std::remove((path + ".~1~").c_str());
}

// The file is read in pieces, as its text is parsed whole: lines long or short wherever the pieces end, with or
// without a '\r' before their end, the last with no end.
TEST_F(RegistryFileTest, TheFileIsReadAsItsTextIsParsed)
{
    const std::size_t limit = peru::win32::kMaxRegistryLineBytes;
    // The '\r' counts towards the limit: 5 bytes of "v=sz:", limit - 6 of text and 1 for '\r' make
    // exactly the limit. One more letter, as in the third case, goes beyond it.
    const std::string justWithin(limit - 6, 'a');
    struct Case
    {
        const char* what;
        std::string text;
    };
    // For the lines at a piece's end: "[K]\n" is 4 bytes, the name 65,523 and "=dword:1" 8,
    // together 65,535, so the line's end is byte 65,536, the last of the first piece. With a name
    // one byte longer the line's end is the first byte of the second piece.
    const Case cases[] = {
        {"a long value across a piece's end", "[K]\na=dword:1\nv=sz:" + std::string(70000, 'x') + "\nb=dword:2\n"},
        {"a value just within, with its \\r", "[K]\nv=sz:" + justWithin + "\r\nb=dword:2"},
        {"a value a byte beyond, with its \\r", "[K]\nv=sz:" + justWithin + "a\r\nb=dword:2\n"},
        {"a long key, its values after it left out",
         "[K]\na=dword:1\n[" + std::string(limit, 'k') + "]\r\nb=dword:2\n[K]\nc=dword:3\n"},
        {"a long line that ends the file", "[K]\na=dword:1\nv=sz:" + std::string(200000, 'y')},
        // The first piece is 65,536 bytes: its last byte the line's end, then the line's last.
        {"a line ending on a piece's end", "[K]\n" + std::string(65523, 'n') + "=dword:1\nb=dword:2\n"},
        {"a line ending a byte later", "[K]\n" + std::string(65524, 'n') + "=dword:1\nb=dword:2\n"},
        {"damaged lines", "x=dword:1\n[K]\nbad=dword:xyz\nnoequals\nok=dword:1\n"},
        {"comments and blank lines", "; a comment\n\n[K]\n# another\nok=dword:1\n"},
        {"a long comment, passed over", "[K]\n;" + std::string(70000, 'c') + "\nok=dword:1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> parsedRefused;
        // The parse of the whole text is the yardstick. Formatting both results lets one
        // comparison cover keys, names, types, bytes and order.
        const std::string parsed = peru::win32::formatRegistry(peru::win32::parseRegistry(c.text, &parsedRefused));
        // The stream is opened for reading only, so the constant text behind the cast is not
        // written to.
        std::FILE* file = ::fmemopen(const_cast<char*>(c.text.data()), c.text.size(), "r");
        ASSERT_NE(file, nullptr);
        std::vector<std::string> refused;
        // Starts false, so a whole read has to be reported and cannot be assumed.
        bool whole = false;
        const std::string read =
            peru::win32::formatRegistry(peru::win32::readRegistryFile(file, path, &refused, &whole));
        // The reader leaves the stream open; closing it is the caller's task.
        std::fclose(file);
        EXPECT_EQ(read, parsed);
        EXPECT_EQ(refused, parsedRefused);
        // whole must agree with the refusals: one line left out is enough to make it false, and a
        // comment passed over is not.
        EXPECT_EQ(whole, refused.empty());
    }
}

// A file that could not be read whole (a line left out, or the file beyond its limit) is kept beside under the
// next free name before a write replaces it, and the log hears where; a file read whole is replaced alone.
TEST_F(RegistryFileTest, AFileNotReadWholeIsKeptBesideBeforeAWriteReplacesIt)
{
    const std::string damaged = "[K]\nv=dword:1\nodd=dword:xyz\n";
    write(damaged);
    // Takes the first copy name, so the save has to go on to ".~2~" and must not write over this
    // file.
    testsupport::writeFileText(path + ".~1~", "a copy of the user's own");
    peru::win32::takeRegistryKeptCopies();
    const P<peru::win32::CRegistryValueStore> store =
        newRegistryValueStore(kHKeyCurrentUser, "K", peru::kValueStoreRead | peru::kValueStoreWrite);
    store->setInt("w", 2);
    EXPECT_EQ(testsupport::readFileText(path + ".~1~"), "a copy of the user's own");
    EXPECT_EQ(testsupport::readFileText(path + ".~2~"), damaged);
    // The damaged line is gone from the new file, because a save writes back only what was parsed.
    // The copy is the one place that still has it.
    EXPECT_EQ(testsupport::readFileText(path), "[K]\nv=dword:00000001\nw=dword:00000002\n\n");
    const std::vector<std::string> kept = peru::win32::takeRegistryKeptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].find(path + ".~2~"), std::string::npos) << kept[0];

    // Read whole now: the next write keeps nothing more.
    store->setInt("w", 3);
    EXPECT_FALSE(testsupport::pathExists(path + ".~3~"));
    EXPECT_TRUE(peru::win32::takeRegistryKeptCopies().empty());

    std::remove((path + ".~1~").c_str());
    std::remove((path + ".~2~").c_str());
}

// A file something grows beyond what is read at every start leaves no more than three copies beside it: the first,
// nearest to what the user had, and the two newest; the log names those that went. Copies left from before (up to
// the 99 names once tried) are cut down the same way, and the write goes on.
TEST_F(RegistryFileTest, NoMoreThanTheFirstAndTheTwoNewestCopiesAreKept)
{
    // Gives the endings of the copies' names, such as "1~", in order of their numbers. As text
    // "100~" would come before "99~"; stoull reads the digits and stops at the "~".
    const auto copies = [&] {
        std::vector<std::string> names;
        const std::string folder = path.substr(0, path.rfind('/'));
        const std::string prefix = path.substr(path.rfind('/') + 1) + ".~";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0)
                names.push_back(name.substr(prefix.size()));
        }
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return std::stoull(a) < std::stoull(b); });
        return names;
    };
    // The start number is part of the text, so the contents tell which save a copy was taken at.
    const auto damaged = [](int start) {
        return "[K]\nv=dword:1\nodd=dword:xyz\nstart=sz:" + std::to_string(start) + "\n";
    };
    peru::win32::takeRegistryKeptCopies();
    const P<peru::win32::CRegistryValueStore> store =
        newRegistryValueStore(kHKeyCurrentUser, "K", peru::kValueStoreRead | peru::kValueStoreWrite);
    for (int start = 1; start <= 6; ++start) {
        SCOPED_TRACE(start);
        // Damages the file again before each save; otherwise the file written by the previous save
        // would be read whole and no copy made.
        write(damaged(start));
        store->setInt("w", start);
        const std::vector<std::string> kept = peru::win32::takeRegistryKeptCopies();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_NE(kept[0].find(path + ".~" + std::to_string(start) + "~"), std::string::npos) << kept[0];
        // The fourth save is the first with a copy too many: 1, 2 and 3 exist, 4 is added and 2
        // goes, which is start - 2.
        if (start > 3) {
            EXPECT_NE(kept[0].find(path + ".~" + std::to_string(start - 2) + "~ is removed"), std::string::npos)
                << kept[0];
        }
        std::vector<std::string> expected{"1~"};
        // Begins at 2 so the first copy is not listed twice: start 1 gives just "1~", start 2
        // gives 1 and 2, and start 4 gives 1, 3 and 4.
        for (int number = std::max(2, start - 1); number <= start; ++number)
            expected.push_back(std::to_string(number) + "~");
        EXPECT_EQ(copies(), expected);
        EXPECT_EQ(testsupport::readFileText(path + ".~1~"), damaged(1));
        EXPECT_EQ(testsupport::readFileText(path + ".~" + std::to_string(start) + "~"), damaged(start));
    }

    // 99 copies from before: the new one is the hundredth, and all but the first and the newest go.
    for (int number = 1; number <= 99; ++number)
        testsupport::writeFileText(path + ".~" + std::to_string(number) + "~", "taken " + std::to_string(number));
    write(damaged(7));
    store->setInt("w", 7);
    // The next number follows the highest in use, and numbering goes on past two digits.
    EXPECT_EQ(copies(), (std::vector<std::string>{"1~", "99~", "100~"}));
    EXPECT_EQ(testsupport::readFileText(path + ".~100~"), damaged(7));
    EXPECT_EQ(store->getInt("w", -1), 7);
    const std::vector<std::string> kept = peru::win32::takeRegistryKeptCopies();
    ASSERT_EQ(kept.size(), 1u);
    // Copies 2 to 98 go, 97 in all. The log names three and counts the other 94.
    EXPECT_NE(kept[0].find("and 94 more are removed"), std::string::npos) << kept[0];
    EXPECT_LT(kept[0].size(), 1000u) << "the log names a few, not every one";
    // The list is made once before the loop, so removing files does not disturb it.
    for (const std::string& number : copies())
        std::remove((path + ".~" + number).c_str());
}

// A file read whole that a write would grow beyond the limit of a read loses values to the cut: it is kept beside
// before it is replaced, as one that could not be read whole.
TEST_F(RegistryFileTest, AFileAWriteGrowsBeyondTheLimitIsKeptBeside)
{
    std::string full = "[K]\nv=dword:00000001\n";
    // A line here is at most 40 bytes, so the text ends just under the limit with less than 40
    // bytes or so to spare. It is already in the form a save writes, so the new value alone makes
    // it grow.
    for (int i = 0; full.size() + 40 < peru::win32::kMaxRegistryFileBytes; ++i)
        full += "padding" + std::to_string(i) + "=sz:" + std::string(20, 'p') + "\n";
    full += "\n";
    write(full);
    peru::win32::takeRegistryKeptCopies();
    const P<peru::win32::CRegistryValueStore> store =
        newRegistryValueStore(kHKeyCurrentUser, "K", peru::kValueStoreRead | peru::kValueStoreWrite);
    ASSERT_EQ(store->getInt("v", -1), 1);
    ASSERT_TRUE(peru::win32::registryRefusals(kHKeyCurrentUser).empty()) << "read whole";
    // Adds 106 bytes, "w=sz:", the text and the line's end, which is more than the room left.
    store->setString("w", String(std::string(100, 'w')));
    EXPECT_EQ(testsupport::readFileText(path + ".~1~"), full);
    // The value just set must survive the cut; what is dropped has to come from the rest of the
    // file.
    EXPECT_EQ(store->getString("w", "").str(), std::string(100, 'w'));
    EXPECT_LE(testsupport::readFileText(path).size(), peru::win32::kMaxRegistryFileBytes);
    EXPECT_TRUE(peru::win32::registryRefusals(kHKeyCurrentUser).empty()) << "the new file is read whole";
    const std::vector<std::string> kept = peru::win32::takeRegistryKeptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].find("grew beyond what is read of it"), std::string::npos) << kept[0];
    std::remove((path + ".~1~").c_str());
}

// A file far beyond the limit, one 50 MB value or a million keys, is not held in memory: the value is stepped over,
// and the keys are read no further than the limit.
TEST_F(RegistryFileTest, LargeFilesAreReadWithoutBeingHeld)
{
    // The value is 52,428,800 bytes. "w" stands after it and must still be found, so the reader
    // has to pass over the long line and not stop there.
    const std::string oneValue = "[K]\nv=sz:" + std::string(50u << 20, 'x') + "\nw=dword:00000001\n";
    std::string millionKeys = "[K]\n";
    for (int i = 0; i < 1000000; ++i)
        millionKeys += "med.key" + std::to_string(i) + "=dword:00000001\n";
    // Goes over pointers, since a list of strings would copy both large texts.
    for (const std::string* text : std::initializer_list<const std::string*>{&oneValue, &millionKeys}) {
        write(*text);
        const bool keys = text == &millionKeys;
        const long growth = testsupport::peakMemoryGrowthKiB([keys] {
            const P<peru::win32::CRegistryValueStore> store =
                newRegistryValueStore(kHKeyCurrentUser, "K", peru::kValueStoreRead);
            const bool read = keys ? store->getInt("med.key1", -1) == 1 && store->getInt("med.key999999", -1) == -1
                                   : store->getString("v", "").length() == 0 && store->getInt("w", -1) == 1;
            // Wrong values abort, and the check on growth below then sees a negative number. One
            // result thus covers a crash and a wrong read.
            if (!read)
                std::abort();
        });
        EXPECT_GE(growth, 0) << "the read crashed or read what it should not";
        // A megabyte of keys parsed takes some 8 MB, twice that under the address sanitizer: far below the file.
        EXPECT_LT(growth, 24 * 1024) << text->size() << " bytes";
    }
}

// Run by TwoProcessesKeepEachOthersValues in child processes.
TEST(RegistryWriter, DISABLED_WriteFifty)
{
    const char* id = std::getenv("LUMETTA_REGISTRY_WRITER");
    const char* key = std::getenv("LUMETTA_REGISTRY_KEY");
    ASSERT_NE(id, nullptr);
    ASSERT_NE(key, nullptr);
    P<peru::win32::CRegistryValueStore> store = newRegistryValueStore(kHKeyCurrentUser, String(std::string(key)),
                                                                      peru::kValueStoreRead | peru::kValueStoreWrite);
    for (int i = 0; i < 50; ++i)
        store->setInt(String(std::string(id) + "-" + std::to_string(i)), i);
}

TEST_F(RegistryTest, TwoProcessesKeepEachOthersValues)
{
    char exe[4096] = {};
    // readlink adds no terminator. The zeroed buffer and the one byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::vector<pid_t> children;
    for (const char* id : {"first", "second"}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.push_back(std::string("LUMETTA_REGISTRY_WRITER=") + id);
        env.push_back("LUMETTA_REGISTRY_KEY=" + g_key);
        // Pointers are taken only once env is complete, since adding to the vector may move its
        // strings. The null at the end closes the list, as posix_spawn requires.
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=RegistryWriter.DISABLED_WriteFifty";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {exe, filter.data(), disabled.data(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, exe, nullptr, nullptr, argv, envp.data()), 0);
        children.push_back(child);
    }
    // Both children are started before the first is waited for, so their writes can overlap.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A save rewrites the whole file, so a writer that worked from an old read would wipe out the
    // other's values. All 100 must be there with their own numbers.
    for (const char* id : {"first", "second"})
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(store->getInt(String(std::string(id) + "-" + std::to_string(i)), -1), i) << id << i;
}

// A settings write the disk cuts short (full, or the file grown too large) raises the system's error and leaves the
// file as it was, for one value and for a batch of them alike. A file-size limit stops the write whoever runs the
// test: before its first byte, after some, and a byte short of the new file.
TEST_F(RegistryTest, AWriteCutShortRaisesTheErrorAndKeepsTheFile)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/registryXXXXXX";
    // mkdtemp writes the real name over the X's in place, so folder is right only after this call.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string file = folder + "/registry";
    // Works through its destructor, so the path and the folder are put right even when an ASSERT
    // leaves the test early, and before TearDown opens the user root again.
    struct Restore
    {
        std::string folder;
        ~Restore()
        {
            peru::win32::setRegistryFilePath(kHKeyCurrentUser, "");
            std::filesystem::remove_all(folder);
        }
    } restore{folder};
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string title(4000, 't');
    peru::win32::setRegistryFilePath(kHKeyCurrentUser, file);
    P<peru::win32::CRegistryValueStore> own =
        newRegistryValueStore(kHKeyCurrentUser, String(g_key), peru::kValueStoreRead | peru::kValueStoreWrite);
    own->setString("title", "before");
    own->setInt("count", 1);
    const std::string before = testsupport::readFileText(file);
    // What the file holds after the write when nothing stops it, from a copy of it.
    testsupport::writeFileText(file + ".whole", before);
    // The store opened on the first file now writes to this one: the path is looked up at each
    // change, not held from the opening.
    peru::win32::setRegistryFilePath(kHKeyCurrentUser, file + ".whole");
    own->setString("title", String(title));
    const std::string after = testsupport::readFileText(file + ".whole");
    std::filesystem::remove(file + ".whole");
    // A write makes a lock file beside the settings file. It is removed here so that the listing
    // below holds what belongs to the first file.
    std::filesystem::remove(file + ".whole.lock");
    peru::win32::setRegistryFilePath(kHKeyCurrentUser, file);
    ASSERT_GT(after.size(), before.size());
    // Taken before the failures, so a temporary file left by one of them shows up as a difference.
    const std::vector<std::string> beside = entries();

    // All three limits are below the new file's size, so each write must fail, at a different
    // point.
    const struct
    {
        const char* name;
        rlim_t limit;
    } limits[] = {{"no byte fits", 0}, {"the first bytes fit", 64}, {"all but the last byte fit", after.size() - 1}};
    // EFBIG is the error the system gives for a write past the file-size limit.
    const std::string tooLarge = std::string("threw: ") + std::strerror(EFBIG);
    for (const auto& l : limits) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(testing::Message() << l.name << (batch ? ", a batch" : ", one value"));
            const std::string result = testsupport::underFileSizeLimit(l.limit, [&] {
                try {
                    // In a batch the error has to come out of one of these calls, the commit
                    // included, and neither change may reach the file.
                    if (batch) {
                        own->beginChanges();
                        own->setString("title", String(title));
                        own->setInt("count", 1);
                        own->commitChanges();
                    } else {
                        own->setString("title", String(title));
                    }
                } catch (const peru::CException& e) {
                    return "threw: " + e.getText().str();
                }
                return std::string("written");
            });
            EXPECT_EQ(result, tooLarge);
            EXPECT_EQ(testsupport::readFileText(file), before);
            EXPECT_EQ(entries(), beside) << "nothing is left beside it";
        }
    }
    // With exactly the new file's size allowed the same write succeeds. So the limit was what
    // stopped the others, and a save needs no file larger than the result.
    const std::string whole = testsupport::underFileSizeLimit(after.size(), [&] {
        own->setString("title", String(title));
        return std::string("written");
    });
    EXPECT_EQ(whole, "written");
    EXPECT_EQ(testsupport::readFileText(file), after);
}

} // namespace

namespace {

// The settings file may be a link (into a folder of the user's own settings): a change is written to the file the
// link leads to, private to the user as ever, and the link stays; nothing is left beside either.
TEST(RegistryFile, AChangeIsWrittenThroughALinkInTheFilesPlace)
{
    namespace fs = std::filesystem;
    const std::string folder = std::string(std::getenv("TMPDIR")) + "/linked-registry";
    // Clears what an earlier run that stopped halfway may have left.
    fs::remove_all(folder);
    fs::create_directories(folder + "/dotfiles");
    std::ofstream(folder + "/dotfiles/registry") << "[Software\\Tarvolen\\Linked]\nold=dword:00000001\n";
    // Starts readable by everyone, so 0600 at the end shows that the save set the mode and did not
    // copy the old one.
    ASSERT_EQ(::chmod((folder + "/dotfiles/registry").c_str(), 0644), 0);
    // The target is relative, so it has to be resolved from the link's folder and not from the
    // working directory.
    ASSERT_EQ(::symlink("dotfiles/registry", (folder + "/registry").c_str()), 0);
    peru::win32::setRegistryFilePath(kHKeyCurrentUser, folder + "/registry");
    {
        const P<peru::win32::CRegistryValueStore> linked = newRegistryValueStore(
            kHKeyCurrentUser, "Software\\Tarvolen\\Linked", peru::kValueStoreRead | peru::kValueStoreWrite);
        linked->setInt("new", 2);
        EXPECT_EQ(linked->getInt("old", 0), 1);
    }
    peru::win32::setRegistryFilePath(kHKeyCurrentUser, "");

    // Replacing the file at the link's own path would have put a plain file here and left the
    // target with its old text.
    EXPECT_TRUE(fs::is_symlink(folder + "/registry"));
    const std::string text = testsupport::readFileText(folder + "/dotfiles/registry");
    EXPECT_NE(text.find("old=dword:00000001\n"), std::string::npos) << text;
    EXPECT_NE(text.find("new=dword:00000002\n"), std::string::npos) << text;
    struct stat info
    {
    };
    ASSERT_EQ(::stat((folder + "/dotfiles/registry").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(entry.path().lexically_relative(folder).string());
    std::sort(entries.begin(), entries.end());
    // The lock stands beside the link, not beside its target. No copy is listed, as the file was
    // read whole, and no temporary file is left in either folder.
    EXPECT_EQ(entries, (std::vector<std::string>{"dotfiles", "dotfiles/registry", "registry", "registry.lock"}));
    fs::remove_all(folder);
}

} // namespace
