/*
 * Checks how file types are described, cached, looked up by extension or path, and walked. The
 * manager tests, apart from the one for the shared accessor, build their own CFileTypesManager, so
 * cache sizes count from zero. Pointer comparisons show whether a lookup handed out the cached
 * object or made another. Known extensions such as .png must be present in the machine's MIME
 * database, or the lookups find nothing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/core/data/enum.h"
#include "framework/core/io/uri.h"
#include "framework/core/text/istring.h"
#include "framework/platform/file_types.h"

namespace {

using peru::P;
using peru::String;
using peru::win32::CFileType;
using peru::win32::CFileTypesManager;

// Asks the type for a new enumeration on each call, so the same type can be listed repeatedly.
std::vector<std::string> extensionsOf(peru::IFileType& type)
{
    std::vector<std::string> out;
    P<peru::IEnum> all = type.getExtensions();
    while (all->hasNext()) {
        P<peru::IBase> item;
        all->next(item);
        out.push_back(String(peru::interfaceCast<peru::IString>(item.get())).str());
    }
    return out;
}

TEST(FileType, SystemIconIndexWinsOverTheIconURI)
{
    P<CFileType> type(new CFileType, peru::adopt);
    EXPECT_FALSE(type->getIconURI());
    // -1 is the value of a type that has no system icon index.
    EXPECT_EQ(type->getSystemIconIndex(), -1);
    P<peru::IURI> icon = peru::parseURI("file:///icons/a.png");
    type->setIconURI(icon.get());
    EXPECT_EQ(type->getIconURI()->toString().str(), "file:///icons/a.png");
    type->setSystemIconIndex(7);
    // The index does not have to be set first: it replaces the URI set above in what getIconURI
    // returns, here as "winsysicon:7".
    EXPECT_EQ(type->getIconURI()->toString().str(), "winsysicon:7");
    type->addExtension(".a");
    type->addExtension(".b");
    EXPECT_EQ(extensionsOf(*type), (std::vector<std::string>{".a", ".b"}));
    EXPECT_FALSE(type->isCategory());
}

TEST(FileTypes, PerceivedTypeFromTheMimeType)
{
    // The application/ rows show that the part before the slash is not enough: zip gives 5, a
    // shared library 7 and pdf 0. A type with no rule also gives 0.
    const struct
    {
        const char* mimeType;
        std::int32_t perceived;
    } cases[] = {
        {"image/png", 2},
        {"audio/mpeg", 3},
        {"video/mp4", 4},
        {"text/plain", 1},
        {"application/zip", 5},
        {"application/x-compressed-tar", 5},
        {"application/x-7z-compressed", 5},
        {"application/x-sharedlib", 7},
        {"application/x-ms-dos-executable", 7},
        {"application/pdf", 0},
        {"application/x-nothing-known", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peru::win32::perceivedTypeOfMimeType(c.mimeType), c.perceived) << c.mimeType;
}

TEST(FileTypes, AKnownExtensionHasADescriptionAndIsCached)
{
    CFileTypesManager manager;
    P<peru::IFileType> png = manager.getFileTypeForExtension(".png");
    ASSERT_TRUE(png);
    EXPECT_FALSE(png->getDescription().isEmpty());
    EXPECT_EQ(extensionsOf(*png), std::vector<std::string>{".png"});
    EXPECT_EQ(manager.getCacheSize(), 1u);
    // The key ignores letter case.
    EXPECT_EQ(manager.getFileTypeForExtension(".PNG").get(), png.get());
    EXPECT_EQ(manager.getCacheSize(), 1u);
}

TEST(FileTypes, AnUnknownExtensionGivesNoneAndIsNotCached)
{
    CFileTypesManager manager;
    // One manager serves all three rounds, so an entry left behind by an earlier round would be
    // caught too. An empty extension and a lone dot count as unknown.
    for (const char* extension : {".qqqzzz", "", "."}) {
        EXPECT_FALSE(manager.getFileTypeForExtension(extension)) << extension;
        EXPECT_EQ(manager.getCacheSize(), 0u) << extension;
    }
}

// None of these paths is created by the test, so the answers rest on the text of the URI: its
// ending, and a final slash for folders.
TEST(FileTypes, ProgramsAndFoldersAreTypedByPathOthersByExtension)
{
    CFileTypesManager manager;
    P<peru::IFileType> a = manager.getFileTypeForURI(*peru::parseURI("file:///tmp/a/setup.exe"));
    P<peru::IFileType> b = manager.getFileTypeForURI(*peru::parseURI("file:///tmp/b/setup.exe"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    // Two programs of the same name in different folders get separate types, since each may have
    // its own icon; asking for the first path again returns the cached object.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(manager.getFileTypeForURI(*peru::parseURI("file:///tmp/a/setup.exe")).get(), a.get());

    P<peru::IFileType> one = manager.getFileTypeForURI(*peru::parseURI("file:///tmp/a/one.txt"));
    P<peru::IFileType> two = manager.getFileTypeForURI(*peru::parseURI("file:///tmp/b/two.TXT"));
    ASSERT_TRUE(one);
    // Neither the folder nor the letter case matters for an ordinary file: .txt and .TXT lead to
    // one type.
    EXPECT_EQ(one.get(), two.get());

    P<peru::IFileType> folder = manager.getFileTypeForURI(*peru::parseURI("file:///tmp/a/"));
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->getDescription().isEmpty());
    EXPECT_FALSE(manager.getFileTypeForURI(*peru::parseURI("file:///tmp/a/noextension")));
}

TEST(FileTypes, RegisteredExtensionsComeFromTheMimeDatabase)
{
    const std::vector<std::string> extensions = CFileTypesManager::registeredExtensions();
    // A set for the lookups only; order is checked on the vector itself, as the set would sort it.
    const std::set<std::string> all(extensions.begin(), extensions.end());
    for (const char* known : {".png", ".jpg", ".mp3", ".mp4", ".txt", ".zip"})
        EXPECT_TRUE(all.count(known)) << known;
    EXPECT_TRUE(std::is_sorted(extensions.begin(), extensions.end()));
    // An empty entry would fail here as well, because index 0 of an empty std::string reads the
    // terminating null character.
    for (const std::string& extension : extensions)
        ASSERT_EQ(extension[0], '.') << extension;
}

// Collects the visited types and can end the walk early. Holding a P to each one keeps the objects
// alive, so comparing pointers from two walks is meaningful.
class CCollector : public peru::IFileTypeVisitor
{
public:
    bool visitFileType(peru::IFileType* type, std::intptr_t context) override
    {
        EXPECT_EQ(context, 42);
        types.emplace_back(type);
        // Returning false ends the walk. With stopAfter 3 the sizes 1 and 2 give true and 3 gives
        // false; a negative value never stops.
        return stopAfter < 0 || static_cast<int>(types.size()) < stopAfter;
    }
    std::vector<P<peru::IFileType>> types;
    int stopAfter = -1;
};

TEST(FileTypes, TheWalkListsExtensionsThenTheGroups)
{
    CFileTypesManager manager;
    CCollector stopped;
    stopped.stopAfter = 3;
    // The result tells whether the walk ran to its end, so a stopped one reports false.
    EXPECT_FALSE(manager.forEachFileType(&stopped, 42));
    EXPECT_EQ(stopped.types.size(), 3u);

    CCollector first;
    ASSERT_TRUE(manager.forEachFileType(&first, 42));
    // A lower bound, since the exact number depends on the MIME database.
    ASSERT_GT(first.types.size(), 100u);
    std::vector<std::string> groups;
    bool pngInImages = false;
    bool groupsFollowExtensions = true;
    bool inGroups = false;
    for (const P<peru::IFileType>& type : first.types) {
        auto* win32 = peru::interfaceCast<peru::IWin32FileType>(type.get());
        ASSERT_NE(win32, nullptr);
        if (!win32->isCategory()) {
            // Once false this stays false, so a single plain type after the first group is enough
            // to fail the check.
            groupsFollowExtensions = groupsFollowExtensions && !inGroups;
            continue;
        }
        inGroups = true;
        groups.push_back(type->getDescription().str());
        // 2 is also the perceived type of image/png in the table above.
        if (win32->getCategory() == 2) {
            const std::vector<std::string> members = extensionsOf(*type);
            pngInImages = std::find(members.begin(), members.end(), ".png") != members.end();
        }
    }
    EXPECT_TRUE(groupsFollowExtensions);
    EXPECT_TRUE(pngInImages);
    EXPECT_EQ(groups, (std::vector<std::string>{"Image Files", "Audio Files", "Video Files", "Text Files",
                                                "Compressed Files", "System Files"}));

    // The second walk hands out the same objects in the same order.
    CCollector second;
    ASSERT_TRUE(manager.forEachFileType(&second, 42));
    ASSERT_EQ(second.types.size(), first.types.size());
    for (std::size_t i = 0; i < first.types.size(); ++i)
        ASSERT_EQ(second.types[i].get(), first.types[i].get());
    // Without a visitor there is nobody to stop the walk, and it counts as complete.
    EXPECT_TRUE(manager.forEachFileType(nullptr, 0));
}

TEST(FileTypes, TheAccessorGivesOneManager)
{
    EXPECT_TRUE(peru::getFileTypesManager());
    EXPECT_EQ(peru::getFileTypesManager().get(), peru::getFileTypesManager().get());
}

} // namespace
