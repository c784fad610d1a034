/*
 * Exercises the template list against real files in a temporary folder, and the random motion hook
 * against a host with a known generator. The file tests share one fixture: they write a file by
 * hand or through save(), load it, then compare both the list and the bytes left on disk. Between
 * them they cover the round trip, file permissions, broken and out-of-range input, the limits on
 * count and size, and the defaults that ship with the program. The hook test stands apart, since
 * it changes the installed host's generator and puts the old one back at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <sys/stat.h>

#include <wx/filename.h>

#include "app/core/kenburns/kenburns_effect_list_loader.h"
#include "cmake/test_main/test_paths.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/util/random.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/plain_host.h"

namespace {

using med::CKenBurnsEffectListLoader;
using med::CKenBurnsEffectListLoaderItem;
using peru::P;

// Gives the whole file as it is on disk; binary mode keeps line ends unchanged, so results can be
// compared byte for byte. A file that cannot be opened gives an empty string.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const std::string& path, const std::string& text)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Gives each test a fresh folder of its own, so the fixed file names used below cannot collide
// between tests or with parallel runs.
class KenBurnsTemplates : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kbXXXXXX";
        // mkdtemp() replaces the trailing X characters in place, so it needs a writable buffer,
        // and the folder's name may be taken from the pattern only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    std::string path(const char* name) const { return m_folder + "/" + name; }

    std::string m_folder;
};

// Deliberately irregular: the root has an arbitrary name, an unrelated element comes before
// "effects", one number uses a decimal comma, one effect has nothing but a text, and one child is
// not an effect at all.
const char* const kKenBurnsSample = R"(<?xml version="1.0" encoding="UTF-8"?>
<anything>
 <other/>
 <effects>
  <effect textid="kb.zoomin" text="Zoom in" img="48x48_kb_zoomin.png">
   <float name="startx" value="0.100000"/>
   <float name="endz" value="0,150000"/>
  </effect>
  <effect text="Mine"/>
  <notaneffect text="skipped"/>
 </effects>
</anything>
)";

TEST_F(KenBurnsTemplates, LoadSaveLoadKeepsTheList)
{
    writeAll(path("in.xml"), kKenBurnsSample);
    P<CKenBurnsEffectListLoader> loader = CKenBurnsEffectListLoader::create();
    ASSERT_TRUE(loader->load(path("in.xml")));
    // Of the three children of "effects" only the two named "effect" count.
    ASSERT_EQ(loader->getCount(), 2u);
    EXPECT_EQ(loader->getItem(0)->getTextId(), "kb.zoomin");
    EXPECT_EQ(loader->getItem(0)->getImage(), "48x48_kb_zoomin.png");
    EXPECT_DOUBLE_EQ(loader->getItem(0)->getParams()->getStartX(), 0.1);
    // The sample spells this value "0,150000"; a comma is read like a point.
    EXPECT_DOUBLE_EQ(loader->getItem(0)->getParams()->getEndZ(), 0.15);
    EXPECT_EQ(loader->getItem(1)->getText(), "Mine");
    // The second effect has no parameter elements, so its parameters keep what a new item starts
    // with.
    EXPECT_EQ(loader->getItem(1)->getParams()->getEndZ(), 0);
    EXPECT_EQ(loader->getItem(1)->getParams()->getType(), 4);

    ASSERT_TRUE(loader->save(path("out.xml")));
    const std::string saved = readAll(path("out.xml"));
    // The root is written under the program's own name, whatever the loaded file called it.
    EXPECT_NE(saved.find("<movieeditor>"), std::string::npos);
    EXPECT_NE(saved.find(R"(<effect textid="kb.zoomin" text="Zoom in" img="48x48_kb_zoomin.png">)"), std::string::npos)
        << saved;
    // The tag closes with ">" and not "/>", which shows that parameters are written as children
    // even for an effect that had none in the sample.
    EXPECT_NE(saved.find(R"(<effect text="Mine">)"), std::string::npos) << saved;
    // The value that came in with a comma goes out with a point.
    EXPECT_NE(saved.find(R"(<float name="endz" value="0.150000"/>)"), std::string::npos) << saved;

    P<CKenBurnsEffectListLoader> again = CKenBurnsEffectListLoader::create();
    ASSERT_TRUE(again->load(path("out.xml")));
    ASSERT_EQ(again->getCount(), loader->getCount());
    for (std::size_t i = 0; i < again->getCount(); ++i) {
        EXPECT_EQ(again->getItem(i)->getTextId(), loader->getItem(i)->getTextId());
        EXPECT_EQ(again->getItem(i)->getText(), loader->getItem(i)->getText());
        EXPECT_EQ(again->getItem(i)->getImage(), loader->getItem(i)->getImage());
        EXPECT_EQ(again->getItem(i)->getParams()->getStartX(), loader->getItem(i)->getParams()->getStartX());
        EXPECT_EQ(again->getItem(i)->getParams()->getEndZ(), loader->getItem(i)->getParams()->getEndZ());
    }
    // Loading must not have changed the file.
    EXPECT_EQ(readAll(path("out.xml")), saved);
    // The folders do not exist, so no file can be created there and save() has to report it.
    EXPECT_FALSE(again->save(path("missing/folder/out.xml")));
}

TEST_F(KenBurnsTemplates, EmptyListWritesAnEmptyEffectsElement)
{
    P<CKenBurnsEffectListLoader> loader = CKenBurnsEffectListLoader::create();
    {
        // The user's templates are theirs alone, whatever the umask lets through.
        const struct OpenUmask
        {
            // With a mask of 0 no permission bits are removed, so the 0600 checked below can only
            // come from save() itself. The destructor puts the old mask back even when the
            // assertion leaves the test early.
            const mode_t before = ::umask(0);
            ~OpenUmask() { ::umask(before); }
        } open;
        ASSERT_TRUE(loader->save(path("empty.xml")));
    }
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path("empty.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string saved = readAll(path("empty.xml"));
    EXPECT_NE(saved.find("<effects/>"), std::string::npos) << saved;
    // An empty list is a valid file: it loads with true, so it is not mistaken for a broken one.
    EXPECT_TRUE(loader->load(path("empty.xml")));
    EXPECT_EQ(loader->getCount(), 0u);
}

TEST_F(KenBurnsTemplates, MalformedUserFileIsSetAside)
{
    // None of the three elements is closed, so the text is not well-formed XML and load() fails.
    const std::string broken = "<movieeditor><effects><effect text=\"Lost?\">";
    writeAll(path("kenburns_effects.xml"), broken);
    P<CKenBurnsEffectListLoader> user = CKenBurnsEffectListLoader::create();
    const wxString message = med::loadUserKenBurnsTemplates(*user, path("kenburns_effects.xml"));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(user->getCount(), 0u);
    // The renamed file holds the same bytes, so the user can still repair it by hand.
    EXPECT_EQ(readAll(path("kenburns_effects.xml.broken")), broken);

    P<CKenBurnsEffectListLoaderItem> item = CKenBurnsEffectListLoaderItem::create();
    item->setText("Added");
    user->append(item);
    // Saving under the original name works after the rename, and the copy set aside stays
    // untouched, as the next line checks.
    ASSERT_TRUE(user->save(path("kenburns_effects.xml")));
    EXPECT_EQ(readAll(path("kenburns_effects.xml.broken")), broken);
    P<CKenBurnsEffectListLoader> again = CKenBurnsEffectListLoader::create();
    EXPECT_TRUE(med::loadUserKenBurnsTemplates(*again, path("kenburns_effects.xml")).empty());
    ASSERT_EQ(again->getCount(), 1u);
    EXPECT_EQ(again->getItem(0)->getText(), "Added");

    // A missing file is simply an empty list, with nothing to report.
    EXPECT_TRUE(med::loadUserKenBurnsTemplates(*again, path("none.xml")).empty());
    EXPECT_EQ(again->getCount(), 0u);
}

// A hand-made file with values no view can have keeps its templates, their values brought into range, and saves
// them so.
TEST_F(KenBurnsTemplates, CraftedValuesLoadInRangeAndSaveSo)
{
    writeAll(path("crafted.xml"), "<movieeditor><effects><effect text=\"Far\">"
                                  "<float name=\"startx\" value=\"-1e300\"/><float name=\"startz\" value=\"-1e300\"/>"
                                  "<float name=\"endy\" value=\"1e400\"/><float name=\"endz\" value=\"2\"/>"
                                  "</effect></effects></movieeditor>");
    P<CKenBurnsEffectListLoader> loader = CKenBurnsEffectListLoader::create();
    ASSERT_TRUE(loader->load(path("crafted.xml")));
    ASSERT_TRUE(loader->save(path("saved.xml")));
    // Loaded again from the saved file, so the checks below hold for what was written and not just
    // for the values in memory.
    ASSERT_TRUE(loader->load(path("saved.xml")));
    ASSERT_EQ(loader->getCount(), 1u);
    const P<med::CKenBurnsParams> params = loader->getItem(0)->getParams();
    // Values too far out end at a bound: -1e300 becomes -10 for startx and -4.95 for startz, and 2
    // becomes 0.495 for endz. The 1e400 of endy is beyond what a double can hold and ends as 0
    // instead.
    EXPECT_DOUBLE_EQ(params->getStartX(), -10);
    EXPECT_DOUBLE_EQ(params->getStartZ(), -4.95);
    EXPECT_DOUBLE_EQ(params->getEndY(), 0);
    EXPECT_DOUBLE_EQ(params->getEndZ(), 0.495);
}

// A user template as the dialog writes it, about 330 bytes.
std::string userTemplate(std::size_t number)
{
    return "  <effect text=\"Template " + std::to_string(number) +
           "\">\n"
           "   <float name=\"startx\" value=\"0.100000\"/>\n   <float name=\"starty\" value=\"0.050000\"/>\n"
           "   <float name=\"startz\" value=\"0.150000\"/>\n   <float name=\"endx\" value=\"0.000000\"/>\n"
           "   <float name=\"endy\" value=\"0.000000\"/>\n   <float name=\"endz\" value=\"0.000000\"/>\n"
           "  </effect>\n";
}

std::string templateFile(std::size_t count, const std::string& padding = "")
{
    // The padding goes inside "effects" after the last template, so it adds bytes without changing
    // the number of templates.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<movieeditor>\n <effects>\n";
    for (std::size_t i = 0; i < count; ++i)
        text += userTemplate(i);
    return text + padding + " </effects>\n</movieeditor>\n";
}

// The list shows at most kMaxKenBurnsTemplates of a file of at most kMaxKenBurnsTemplateFileBytes. A file beyond
// either is shown in part (or not at all), said so, and kept as it is: nothing sets it aside or saves over it.
TEST_F(KenBurnsTemplates, AFileBeyondTheBoundsIsShownInPartAndKeptAsItIs)
{
    const std::size_t most = med::kMaxKenBurnsTemplates;
    // Each row gives the file and what load() must make of it. 1000 templates fit exactly and are
    // not partial; 1003 load, but only 1000 are kept; two templates with a comment of 1048576
    // dashes exceed the byte limit, so nothing is loaded and the file still counts as partial.
    const struct
    {
        const char* name;
        std::string text;
        bool loads;
        std::size_t count;
        bool partial;
    } cases[] = {
        {"as many as shown", templateFile(most), true, most, false},
        {"more than shown", templateFile(most + 3), true, most, true},
        {"more bytes than read", templateFile(2, "<!--" + std::string(med::kMaxKenBurnsTemplateFileBytes, '-') + "-->"),
         false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the rows themselves: only the one expected to fail may exceed the byte limit. At
        // about 330 bytes each, 1003 templates stay near 331 KB, so that row tests the count limit
        // alone.
        ASSERT_EQ(c.text.size() > med::kMaxKenBurnsTemplateFileBytes, !c.loads);
        writeAll(path("kenburns_effects.xml"), c.text);
        P<CKenBurnsEffectListLoader> loader = CKenBurnsEffectListLoader::create();
        EXPECT_EQ(loader->load(path("kenburns_effects.xml")), c.loads);
        EXPECT_EQ(loader->isPartial(), c.partial);
        ASSERT_EQ(loader->getCount(), c.count);
        if (c.count > 0) {
            // The last item is number 999 when 1000 are kept, which shows that the list is cut at
            // its end and keeps the file's order.
            EXPECT_EQ(loader->getItem(c.count - 1)->getText(), "Template " + std::to_string(c.count - 1));
        }

        P<CKenBurnsEffectListLoader> user = CKenBurnsEffectListLoader::create();
        // The same file through the user's entry point, which must report a partial file yet
        // neither change nor rename it, as the checks below show.
        const wxString message = med::loadUserKenBurnsTemplates(*user, path("kenburns_effects.xml"));
        EXPECT_EQ(message.empty(), !c.partial) << message;
        EXPECT_EQ(user->getCount(), c.count);
        EXPECT_EQ(readAll(path("kenburns_effects.xml")), c.text);
        EXPECT_FALSE(wxFileName::FileExists(path("kenburns_effects.xml.broken")));
    }
}

// The tester's file of 200,000 templates (66 MB) costs the reader next to nothing: refused by its size, unread.
TEST_F(KenBurnsTemplates, AHugeFileIsRefusedWithoutBeingRead)
{
    {
        // The block ends the stream's life, so the file is complete on disk before it is measured.
        std::ofstream out(path("kenburns_effects.xml"), std::ios::binary);
        out << "<movieeditor><effects>\n";
        // Written one template at a time, so the test itself never holds the whole text in memory.
        for (std::size_t i = 0; i < 200000; ++i)
            out << userTemplate(i);
        out << "</effects></movieeditor>\n";
    }
    const long growth = testsupport::peakMemoryGrowthKiB([&] {
        P<CKenBurnsEffectListLoader> loader = CKenBurnsEffectListLoader::create();
        med::loadUserKenBurnsTemplates(*loader, path("kenburns_effects.xml"));
    });
    EXPECT_GE(growth, 0);
    // The bound is 8 MiB in KiB, far below the 66 MB of the file, so reading it whole would fail
    // the test.
    EXPECT_LT(growth, 8 * 1024);
    std::remove(path("kenburns_effects.xml").c_str());
}

TEST_F(KenBurnsTemplates, ShippedDefaultsLoad)
{
    P<CKenBurnsEffectListLoader> loader = CKenBurnsEffectListLoader::create();
    ASSERT_TRUE(loader->load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/kenburns_effects.xml"));
    // A lower bound, so templates may be added to the defaults without changing the test.
    ASSERT_GE(loader->getCount(), 17u);
    for (std::size_t i = 0; i < loader->getCount(); ++i) {
        EXPECT_FALSE(loader->getItem(i)->getTextId().empty()) << i;
        EXPECT_FALSE(loader->getItem(i)->getText().empty()) << i;
        EXPECT_FALSE(loader->getItem(i)->getImage().empty()) << i;
    }
}

} // namespace

namespace {

// Replaces the host's generator with one of known seed, so the motion drawn through the hook can
// be predicted, and restores the earlier one at the end.
TEST(KenBurnsRandomHook, ToolkitHelpersDrawFromTheHost)
{
    med::CPlainHost& host = testsupport::installedPlainHost();
    const P<peru::CMersenneTwisterRandomNumberGenerator> saved = host.random;
    host.random = peru::adoptPtr(new peru::CMersenneTwisterRandomNumberGenerator(5489u));
    ASSERT_TRUE(med::getKenBurnsRandomHook());
    // Starts from 1 and not 0, so outputs the hook leaves alone are noticed: untouched, the first
    // five would add up to 5.
    double v[6] = {1, 1, 1, 1, 1, 1};
    med::getKenBurnsRandomHook()(v[0], v[1], v[2], v[3], v[4], v[5]);
    // The first MT19937 output seeded 5489 falls in row 13: zoom in to the centre.
    EXPECT_EQ(v[0] + v[1] + v[2] + v[3] + v[4], 0);
    // The expected value is 0.15 rounded to float and widened again, about 0.150000006, which this
    // comparison tells apart from the double 0.15.
    EXPECT_DOUBLE_EQ(v[5], static_cast<float>(0.15));
    host.random = saved;
}

} // namespace
