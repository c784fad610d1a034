/*
 * Builds language packs as byte strings, writes them to temporary files and loads them with
 * CResourceFile. The helpers nest from the inside out: entries go into a data chunk, data chunks
 * into STMP tables, and tables with descriptive chunks into a URESFILE file. The tests cover what
 * a sound pack yields, which description chunks count, how language and identifier choose a table,
 * and that damaged bytes end in an exception.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "chunk_test_support.h"
#include "framework/core/error/error.h"
#include "framework/core/locale/resource_file.h"
#include "framework/core/locale/string_localizer.h"
#include "framework/core/thread/thread.h"

using namespace chunktest;
using namespace peru;

namespace {

// Name and process number together keep the packs of different tests and of parallel runs apart.
std::string tempPath(const char* name)
{
    return std::string(std::getenv("TMPDIR")) + "/" + name + "_" + std::to_string(::getpid()) + ".zvkLang";
}

// Writes the bytes to a file that is removed with the object.
struct LangFile
{
    LangFile(const char* name, const std::string& bytes) : path(tempPath(name))
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the pack can be read right after construction.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~LangFile() { ::unlink(path.c_str()); }
    String native() const { return String(path); }
    std::string path;
};

// One table entry: its number, key and text, followed by two more texts, of which the first is
// absent and the second is empty. The reader expects all four texts, so leaving one out would
// shift everything behind it.
std::string entry(std::int32_t number, const std::u16string& key, const std::u16string& text)
{
    return i32(number) + chunktest::text(key) + chunktest::text(text) + absentText() + chunktest::text(u"");
}

std::string dataChunk(const std::vector<std::string>& entries)
{
    // The entry count stands in front of the entries, which is why the damage tests can state a
    // wrong one.
    std::string payload = i32(static_cast<std::int32_t>(entries.size()));
    for (const std::string& e : entries)
        payload += e;
    return chunk("data", payload);
}

// Only the tag varies; the two fixed texts come back as getLanguageText2 and getLanguageText3.
std::string langChunk(const std::u16string& tag)
{
    return chunk("lang", text(tag) + text(u"Deutsch") + text(u"German"));
}

std::string uresfile(const std::string& chunks)
{
    return file("URESFILE", chunks);
}

// The pack a translator would ship: a description, an old table and the current one of 801 entries.
std::string fullPack()
{
    std::vector<std::string> many;
    for (int i = 0; i < 801; ++i) {
        const std::string n = std::to_string(i);
        // The digits are plain ASCII, so widening each char to char16_t gives the right UTF-16
        // text.
        many.push_back(
            entry(i, u"med.key." + std::u16string(n.begin(), n.end()), u"Text " + std::u16string(n.begin(), n.end())));
    }
    many.push_back(entry(900, u"med.CMainFrame.Title", u"Diashow \u00fcber alles"));
    many.push_back(entry(901, u"med.empty", u""));
    // The pack also holds things to be passed over: an unknown "junk" chunk, a pair in xdid that
    // is not the author, and a first table that the second replaces. The second table's identifier
    // differs from the pack's only in case.
    return uresfile(
        chunk("RSID", text(u"med")) + langChunk(u"de-DE") + chunk("apid", text(u"Lumetta") + text(u"0666")) +
        chunk("cmnt", text(u"Translated by hand")) +
        chunk("xdid", i32(2) + text(u"ZVK_LANG_AUTHOR") + text(u"A. Translator") + text(u"other") + text(u"value")) +
        chunk("vers", i32(7)) + chunk("junk", "ignored") +
        chunk("STMP", langChunk(u"de-DE") + dataChunk({entry(1, u"old.key", u"old")})) +
        chunk("STMP", chunk("RSID", text(u"MED")) + dataChunk(many)));
}

} // namespace

TEST(ResourceFileTest, PackLoadsIntoTheLocalizer)
{
    LangFile pack("full", fullPack());
    CResourceFile header;
    // Reading the header alone gives the description but no entries, hence the count of 0 although
    // the pack has tables.
    header.loadHeader(pack.native());
    EXPECT_EQ(header.getEntryCount(), 0);
    EXPECT_EQ(header.getTagText(), String("de-DE"));

    CResourceFile resources;
    resources.load(pack.native());
    EXPECT_EQ(resources.getTagText(), String("de-DE"));
    EXPECT_EQ(resources.getLanguageText2(), String("Deutsch"));
    EXPECT_EQ(resources.getLanguageText3(), String("German"));
    EXPECT_EQ(resources.getApidText1(), String("Lumetta"));
    EXPECT_EQ(resources.getApidText2(), String("0666"));
    EXPECT_EQ(resources.getComment(), String("Translated by hand"));
    EXPECT_EQ(resources.getAuthor(), String("A. Translator"));
    EXPECT_EQ(resources.getVersion(), 7);
    // Only the last table stays; past 800 entries the table doubles.
    EXPECT_EQ(resources.getEntryCount(), 803);
    EXPECT_EQ(resources.getBucketCount(), 2000);

    CStringLocalizer localizer;
    std::int32_t walked = 0;
    // Each call of next moves the cursor on and returns false after the last entry. The steps are
    // counted to show that no entry is left out or visited twice.
    for (auto cursor = resources.begin(); resources.next(cursor); ++walked)
        localizer.set(cursor.entry->key, cursor.entry->text);
    EXPECT_EQ(walked, 803);
    EXPECT_EQ(localizer.localize(String("med.key.800"), String("default")), String("Text 800"));
    EXPECT_EQ(localizer.localize(String("med.CMainFrame.Title"), String("default")),
              String(u"Diashow \u00fcber alles"));
    // An empty text is still a translation and wins over the default; only a key that is not
    // there, like old.key from the replaced table, falls back to it.
    EXPECT_EQ(localizer.localize(String("med.empty"), String("default")), String(""));
    EXPECT_EQ(localizer.localize(String("old.key"), String("default")), String("default"));
}

TEST(ResourceFileTest, DescriptionRules)
{
    struct Case
    {
        const char* name;
        std::string chunks;
        bool hasTag;
        const char* comment;
        const char* author;
    };
    // A lang chunk behind a cmnt chunk is ignored, while fullPack shows that one behind RSID is
    // read. In xdid the number counts pairs, not texts. With 3 pairs, the first sets the author to
    // A, the second has no key and is passed over, and the third has an absent value and takes the
    // author away again.
    const std::vector<Case> cases = {
        {"description after another kind is not read", chunk("cmnt", text(u"c")) + langChunk(u"de"), false, "c", ""},
        {"description first", langChunk(u"de") + chunk("cmnt", text(u"c")), true, "c", ""},
        {"a later author wins",
         chunk("xdid", i32(2) + text(u"ZVK_LANG_AUTHOR") + text(u"A") + text(u"ZVK_LANG_AUTHOR") + text(u"B")), false,
         "", "B"},
        {"an absent value removes the author",
         chunk("xdid", i32(3) + text(u"ZVK_LANG_AUTHOR") + text(u"A") + absentText() + text(u"skipped") +
                           text(u"ZVK_LANG_AUTHOR") + absentText()),
         false, "", ""},
        {"absent and empty texts read as empty", chunk("cmnt", absentText()) + chunk("apid", text(u"") + text(u"")),
         false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LangFile pack("rules", uresfile(c.chunks));
        CResourceFile resources;
        resources.loadHeader(pack.native());
        // A missing tag is told by a null string, not by an empty one.
        EXPECT_EQ(!resources.getTagText().isNull(), c.hasTag);
        EXPECT_EQ(resources.getComment(), String(c.comment));
        EXPECT_EQ(resources.getAuthor(), String(c.author));
        // None of these packs sets a first apid text with content, and yet the getter must not
        // return null.
        EXPECT_FALSE(resources.getApidText1().isNull());
    }
}

TEST(ResourceFileTest, TagMatching)
{
    LangFile pack("tags", uresfile(langChunk(u"de-DE")));
    CResourceFile resources;
    resources.loadHeader(pack.native());
    struct Case
    {
        const char* other;
        std::int32_t mode;
        bool expected;
    };
    // All cases ask the same de-DE pack, and the mode decides which side may be the longer one.
    // Mode 2 accepts the shorter de but not de-AT, mode 4 accepts the longer de-DE-x but not de,
    // and mode 6 accepts de-DE alone, in any case. Mode 1 accepts even de-AT, but not en-US.
    const std::vector<Case> cases = {
        {"de", 2, true},       {"de", 0, true},      {"de", 4, false},    {"de-de", 6, true},  {"DE-dE", 6, true},
        {"de-DE-x", 6, false}, {"de-DE-x", 4, true}, {"de-AT", 1, true},  {"de-AT", 2, false}, {"en-US", 1, false},
        {"en-US", 2, false},   {"en-US", 4, false},  {"en-US", 6, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resources.matches(String(c.other), c.mode), c.expected) << c.other << " mode " << c.mode;

    const CLanguageTag privateTag(String("x-klingon-foo"));
    // A leading x is kept together with the subtag after it, so the three parts of the text give
    // two subtags.
    ASSERT_EQ(privateTag.getSubtags().size(), 2u);
    EXPECT_EQ(privateTag.getSubtags()[0], u"x-klingon");
    EXPECT_EQ(privateTag.getSubtags()[1], u"foo");
}

TEST(ResourceFileTest, TablesChosenByLanguageAndIdentifier)
{
    // Each table gives the same key a different text, so the text found tells which table was
    // loaded. The first has a language but no identifier, the second has both, and the third has
    // an identifier but no language.
    LangFile pack("choose", uresfile(chunk("STMP", langChunk(u"en-US") + dataChunk({entry(1, u"k", u"english")})) +
                                     chunk("STMP", chunk("RSID", text(u"Other")) + langChunk(u"de-DE") +
                                                       dataChunk({entry(1, u"k", u"deutsch")})) +
                                     chunk("STMP", chunk("RSID", text(u"med")) + dataChunk({entry(1, u"k", u"any")}))));
    struct Case
    {
        const char* tag;
        // Null asks for no particular identifier.
        const char16_t* id;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        {"en", nullptr, u"any"},      // a table without a language is always taken, and it is the last
        {"en", u"OTHER", nullptr},    // the English table has no identifier; the German one is German
        {"de", u"other", u"deutsch"}, // identifiers compare without case
        {"fr", u"MED", u"any"},
    };
    for (const Case& c : cases) {
        CResourceFile resources;
        // The last fitting table stays. For de and other, the English table fails on its language,
        // the German one fits, and the third fails on its identifier med, which leaves deutsch.
        resources.load(pack.native(), String(c.tag), 2, c.id ? String(c.id) : String::null());
        auto cursor = resources.begin();
        // No expected text means that no table fits: the load succeeds, but there is nothing to
        // walk over.
        if (!c.expected) {
            EXPECT_FALSE(resources.next(cursor)) << c.tag;
            continue;
        }
        ASSERT_TRUE(resources.next(cursor)) << c.tag;
        EXPECT_EQ(cursor.entry->text, String(c.expected)) << c.tag;
    }
}

TEST(ResourceFileTest, DamagedPacksRaiseParseErrors)
{
    const std::string good = entry(1, u"k", u"v");
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // Counts and lengths must be held against the bytes really there. In the case with one entry
    // too many, a second entry would need its number and four text counts, 20 bytes, but only 10
    // follow. The lengths 1LL << 40 and 1LL << 33 have their low 32 bits zero, so cutting them to
    // 32 bits would turn them into 0 and hide the damage.
    const std::vector<Case> cases = {
        {"another file type", file("URESFILX", langChunk(u"de"))},
        {"negative text count", uresfile(chunk("cmnt", i32(-1)))},
        {"text count beyond its chunk", uresfile(chunk("cmnt", i32(3) + "ab"))},
        {"huge text count", uresfile(chunk("cmnt", i32(0x7FFFFFFF)))},
        {"number cut short", uresfile(chunk("vers", "\x01\x02"))},
        {"negative pair count", uresfile(chunk("xdid", i32(-5)))},
        {"huge pair count", uresfile(chunk("xdid", i32(0x10000000) + text(u"a") + text(u"b")))},
        {"negative entry count", uresfile(chunk("STMP", chunk("data", i32(-1) + good)))},
        {"huge entry count", uresfile(chunk("STMP", chunk("data", i32(0x7FFFFFFF) + good)))},
        {"entry count one too many", uresfile(chunk("STMP", chunk("data", i32(2) + good + std::string(10, '\0'))))},
        {"table length beyond the file", uresfile(chunkWithLength("STMP", 1LL << 40, chunk("data", i32(0))))},
        {"file length beyond the file", std::string("URESFILE") + i64(1LL << 33) + langChunk(u"de")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LangFile pack("damaged", c.bytes);
        CResourceFile resources;
        EXPECT_THROW(resources.load(pack.native()), CParseError);
    }
    // A file cut off inside its header ends the stream.
    LangFile cut("cut", "URESFI");
    CResourceFile resources;
    // The file ends after 6 of the 8 signature bytes. Any standard exception is accepted here, not
    // just a parse error.
    EXPECT_THROW(resources.load(cut.native()), std::exception);
}

TEST(ResourceFileTest, RandomDamageNeverCrashesOrHangs)
{
    const std::string original =
        uresfile(langChunk(u"de-DE") + chunk("xdid", i32(1) + text(u"a") + text(u"b")) +
                 chunk("STMP", dataChunk({entry(1, u"key", u"text"), entry(2, u"k2", u"t2")})));
    // The standard fixes the output of mt19937, so a fixed seed repeats the same damage in every
    // run and a failing round can be found again.
    std::mt19937 random(20131);
    LangFile pack("fuzz", original);
    for (int round = 0; round < 400; ++round) {
        // Each round starts from the undamaged bytes, so damage does not add up.
        std::string bytes = original;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] = static_cast<char>(random());
        // Every fifth round, 80 of the 400, also cuts the pack to a random shorter length, which
        // may be 0.
        if (round % 5 == 0)
            bytes.resize(random() % bytes.size());
        std::ofstream(pack.path, std::ios::binary | std::ios::trunc) << bytes;
        CResourceFile resources;
        try {
            resources.load(pack.native());
            // A damaged pack may still load, but it can't yield more than the two entries that
            // were written.
            EXPECT_LE(resources.getEntryCount(), 2);
        } catch (const std::exception&) {
            // Any clear error will do; crashes, hangs and runaway allocations are what this looks for.
        }
    }
}
