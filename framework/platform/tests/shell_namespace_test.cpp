/*
 * Checks that item lists, their shellid: URIs and plain file paths translate into one another, and
 * that the file system object opens and lists items through either form. The tests build a list
 * from bytes or from a path, hand it to the Win32 system interface as raw memory where a call
 * needs that, and compare the result with a file URI or with the bytes of another list. Raw lists
 * sit in a small owner that returns them to the allocator they came from. Real files are written,
 * so TMPDIR and HOME must be set and writable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/core/error/uri_error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/object/services.h"
#include "framework/platform/native_file_system.h"
#include "framework/platform/native_paths.h"
#include "framework/platform/shell_namespace.h"
#include "framework/platform/system.h"
#include "tests/support/text_values.h"

namespace {

using peru::P;
using peru::String;
using peru::win32::CItemIDList;

std::string shellMakeTempFolder()
{
    std::string pattern = std::string(std::getenv("TMPDIR")) + "/shXXXXXX";
    // mkdtemp replaces the six X in place, so the string's own buffer must be passed and pattern
    // then holds the name of the new folder.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
}

void shellWriteFile(const std::string& path)
{
    // The stream is a temporary that closes at the end of this statement, so the one byte is in
    // the file before a caller asks for its size.
    std::ofstream(path) << "x";
}

// Drains the enumeration into texts in the order it delivers them, so that whole chains can be
// compared with ==.
std::vector<std::string> shellTexts(const P<peru::IEnum>& e)
{
    std::vector<std::string> out;
    while (e->hasNext()) {
        P<peru::IBase> element;
        e->next(element);
        out.push_back(element->toString().str());
    }
    return out;
}

peru::win32::IWin32System& shellWin32()
{
    return *peru::checkedInterfaceCast<peru::win32::IWin32System>(peru::getSystem().get());
}

// A raw list owned by the system's allocator.
struct RawList
{
    // Takes over a list the system returned. With the null default the object serves as an out
    // parameter: a call writes to &list and the destructor then frees what it wrote.
    explicit RawList(peru::win32::ItemIDList* list = nullptr) : list(list) {}
    explicit RawList(const CItemIDList& items)
    {
        const std::vector<std::uint8_t> bytes = items.toBytes();
        // The memory must come from allocShellMemory because the destructor hands it to
        // freeShellMemory.
        list = static_cast<peru::win32::ItemIDList*>(shellWin32().allocShellMemory(bytes.size()));
        std::memcpy(list, bytes.data(), bytes.size());
    }
    ~RawList() { shellWin32().freeShellMemory(list); }
    // A copy would hold the same pointer, and the list would be freed twice.
    RawList(const RawList&) = delete;
    RawList& operator=(const RawList&) = delete;
    std::vector<std::uint8_t> bytes() const
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(list);
        // The size includes the two zero bytes that end a list, so an empty list yields {0, 0} and
        // the result compares directly with CItemIDList::toBytes().
        return std::vector<std::uint8_t>(p, p + peru::win32::itemIDListSize(list));
    }
    peru::win32::ItemIDList* list = nullptr;
};

TEST(ShellId, CodecRoundTrip)
{
    // The length 3 is given explicitly because the first byte is zero and would otherwise end the
    // string. The slash in the second item shows that item bytes cannot be mistaken for URI
    // separators.
    const CItemIDList two(std::vector<std::string>{std::string("\x00\xff\x10", 3), "Ab/"});
    P<peru::IURI> text = peru::win32::itemIDListToURI(two, false);
    // Each item becomes one path segment of two lowercase hex digits per byte: 'A', 'b', '/' are
    // 41, 62, 2f.
    EXPECT_EQ(text->toString().str(), "shellid:/00ff10/41622f");
    EXPECT_EQ(peru::win32::uriToItemIDList(*text)->toBytes(), two.toBytes());
    // Each item starts with a two-byte length, low byte first, that counts itself: three bytes of
    // data give 5, 0. A length of zero ends the list.
    EXPECT_EQ(two.toBytes(), (std::vector<std::uint8_t>{5, 0, 0, 0xff, 0x10, 5, 0, 'A', 'b', '/', 0, 0}));

    P<peru::IURI> folder = peru::win32::itemIDListToURI(two, true);
    EXPECT_EQ(folder->toString().str(), "shellid:/00ff10/41622f/");
    EXPECT_EQ(peru::win32::uriToItemIDList(*folder)->toBytes(), two.toBytes()) << "the final / is ignored";

    P<peru::IURI> desktop = peru::win32::desktopShellURI();
    EXPECT_EQ(desktop->toString().str(), "shellid:/");
    P<CItemIDList> empty = peru::win32::uriToItemIDList(*desktop);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(empty->toBytes(), (std::vector<std::uint8_t>{0, 0}));
    // The scheme is matched without regard to case, and 41 42 decodes to "AB".
    EXPECT_EQ(peru::win32::uriToItemIDList(*testsupport::parsedUri("SHELLID:/4142"))->getItem(0), "AB");

    // Each malformed form has its own error: a digit that is not hex, half a byte (three digits),
    // a missing slash after the scheme, and a foreign scheme.
    EXPECT_THROW(peru::win32::uriToItemIDList(*testsupport::parsedUri("shellid:/4g")), peru::CParseError);
    EXPECT_THROW(peru::win32::uriToItemIDList(*testsupport::parsedUri("shellid:/414")), peru::CURIFormatError);
    EXPECT_THROW(peru::win32::uriToItemIDList(*testsupport::parsedUri("shellid:4142")), peru::CURIFormatError);
    EXPECT_THROW(peru::win32::uriToItemIDList(*testsupport::parsedUri("file:///a")), peru::CURITypeNotSupportedError);

    CItemIDList one(std::vector<std::string>{"x"});
    EXPECT_TRUE(one.removeLast());
    EXPECT_TRUE(one.isEmpty());
    // Removing from an empty list reports false instead of throwing.
    EXPECT_FALSE(one.removeLast());
    EXPECT_TRUE(CItemIDList().isNull());
}

TEST(ShellNamespace, DesktopListsUserFoldersAndVolumes)
{
    P<peru::win32::CFileSystem> fs = peru::adoptPtr(new peru::win32::CFileSystem);
    P<peru::IFileObject> desktop = fs->getFileObject(*testsupport::parsedUri("shellid:/"));
    EXPECT_TRUE(desktop->isFolder());
    EXPECT_EQ(desktop->getName().str(), "Desktop");
    // A folder without a size of its own reports -1, not 0, which would look like an empty file.
    EXPECT_EQ(desktop->getSize(), -1);
    EXPECT_EQ(desktop->getURI()->toString().str(), "shellid:/");
    EXPECT_THROW(desktop->setFlags(0), peru::CReadOnlyError);

    // The cursor starts before the first child, so next() must succeed before any getter is used.
    P<peru::IFileObjectCursor> cursor = fs->createShellFolderCursor(*testsupport::parsedUri("shellid:/"));
    std::vector<std::string> names;
    std::vector<std::string> uris;
    std::string homeURI;
    while (cursor->next()) {
        names.push_back(cursor->getName().str());
        uris.push_back(cursor->getURI()->toString().str());
        EXPECT_TRUE(cursor->isFolder());
        EXPECT_TRUE(cursor->getURI()->isScheme(String("file"))) << "every child has a path";
        if (names.back() == "Home")
            homeURI = cursor->getURI()->toString().str();
    }
    // Six user folders and at least one volume. This has to be an assertion that ends the test,
    // since the iterators below step six places into both vectors.
    ASSERT_GE(names.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
              (std::vector<std::string>{"Home", "Desktop", "Documents", "Pictures", "Music", "Videos"}));
    // The volumes follow; the root file system is always one, whatever the mount table says.
    EXPECT_NE(std::find(uris.begin() + 6, uris.end(), peru::win32::fileUriOf("/")->toString().str()), uris.end())
        << ::testing::PrintToString(uris);
    // The trailing slash belongs to the expected URI, because folder URIs end in one.
    EXPECT_EQ(homeURI, peru::win32::fileUriOf(std::string(std::getenv("HOME")) + "/")->toString().str());
}

TEST(ShellNamespace, ItemListsOfNamespaceItemsGiveTheirPaths)
{
    const std::string home = std::getenv("HOME");
    shellWriteFile(home + "/visible.txt");
    shellWriteFile(home + "/.hidden.txt");
    // The desktop's first child is Home; its shell URI carries the item list.
    P<peru::win32::CFileSystem> fs = peru::adoptPtr(new peru::win32::CFileSystem);
    P<peru::IFileObjectCursor> desktop = fs->createShellFolderCursor(*testsupport::parsedUri("shellid:/"));
    // Moves onto the first child; openChildCursor() below works on the cursor's current item.
    ASSERT_TRUE(desktop->next());
    P<peru::IFileObjectCursor> homeCursor = desktop->openChildCursor();
    std::vector<std::string> inHome;
    while (homeCursor->next())
        inHome.push_back(homeCursor->getName().str());
    EXPECT_NE(std::find(inHome.begin(), inHome.end(), "visible.txt"), inHome.end());
    EXPECT_EQ(std::find(inHome.begin(), inHome.end(), ".hidden.txt"), inHome.end()) << "hidden items are not asked for";

    const CItemIDList homeItem(std::vector<std::string>{std::string("K\x28", 2)});
    // The second item is the letter F followed by the file's name, and it is resolved relative to
    // the item before it.
    const CItemIDList fileItem(std::vector<std::string>{std::string("K\x28", 2), "Fvisible.txt"});
    RawList raw(fileItem);
    EXPECT_EQ(shellWin32().getURIFromItemIDList(raw.list, false)->toString().str(),
              peru::win32::fileUriOf(home + "/visible.txt")->toString().str());
    RawList homeRaw(homeItem);
    EXPECT_EQ(shellWin32().getPathFromItemIDList(homeRaw.list, false).str(), home + "/") << "a folder ends in /";

    RawList leaf;
    // The parent is returned and the last item goes out through the second argument. Both are
    // lists of their own, freed separately, and raw stays intact for the checks further down.
    RawList parent(shellWin32().splitItemIDList(raw.list, &leaf.list));
    EXPECT_EQ(parent.bytes(), homeItem.toBytes());
    EXPECT_EQ(leaf.bytes(), CItemIDList(std::vector<std::string>{"Fvisible.txt"}).toBytes());
    RawList homeLeaf;
    RawList desktopParent(shellWin32().splitItemIDList(homeRaw.list, &homeLeaf.list));
    EXPECT_EQ(desktopParent.bytes(), (std::vector<std::uint8_t>{0, 0})) << "a one-item list has the desktop as parent";
    EXPECT_EQ(homeLeaf.bytes(), homeItem.toBytes());
    RawList copy(shellWin32().copyItemIDList(raw.list));
    EXPECT_EQ(copy.bytes(), raw.bytes());

    // A shell item of a file: its URI is the file's, and it can be changed.
    P<peru::IFileObject> item = fs->getFileObject(*peru::win32::itemIDListToURI(fileItem, false));
    EXPECT_EQ(item->getURI()->toString().str(), peru::win32::fileUriOf(home + "/visible.txt")->toString().str());
    EXPECT_EQ(item->getSize(), 1);
    // The flag is set on the real file behind the item list, so it is cleared again below and does
    // not outlive the test.
    item->setFlags(peru::kFileFlagReadOnly);
    EXPECT_EQ(item->getFlags(), peru::kFileFlagReadOnly);
    item->setFlags(0);

    // A list that names nothing of the file system has no path.
    RawList bogus(CItemIDList(std::vector<std::string>{"Fno-parent"}));
    EXPECT_TRUE(shellWin32().getPathFromItemIDList(bogus.list, false).isNull());
    EXPECT_EQ(shellWin32().getURIFromItemIDList(bogus.list, false), nullptr);
    EXPECT_THROW(fs->getFileObject(*peru::win32::itemIDListToURI(
                     CItemIDList(std::vector<std::string>{"Fno-parent", "Fchild"}), false)),
                 peru::CError);
}

TEST(ShellNamespace, LinksAreSymbolicLinks)
{
    const std::string folder = shellMakeTempFolder();
    shellWriteFile(folder + "/target.txt");
    ASSERT_EQ(::symlink((folder + "/target.txt").c_str(), (folder + "/link").c_str()), 0);
    P<CItemIDList> link = peru::win32::pathToItemIDList(String(folder + "/link"));
    RawList raw(*link);
    // The second argument decides whether a link is followed: true gives the target's path, false
    // the path of the link itself.
    EXPECT_EQ(shellWin32().getPathFromItemIDList(raw.list, true).str(), folder + "/target.txt");
    EXPECT_EQ(shellWin32().getPathFromItemIDList(raw.list, false).str(), folder + "/link");
    RawList target(shellWin32().getLinkTarget(raw.list, false));
    EXPECT_EQ(target.bytes(), peru::win32::pathToItemIDList(String(folder + "/target.txt"))->toBytes());

    P<CItemIDList> plain = peru::win32::pathToItemIDList(String(folder + "/target.txt"));
    RawList plainRaw(*plain);
    // A list that is not a link has no target. With true as second argument the call returns an
    // equal list instead of null, again one the caller must free.
    EXPECT_EQ(shellWin32().getLinkTarget(plainRaw.list, false), nullptr);
    RawList fallback(shellWin32().getLinkTarget(plainRaw.list, true));
    EXPECT_EQ(fallback.bytes(), plainRaw.bytes());
}

TEST(ShellNamespace, NoShellObjectsAreHandedOut)
{
    RawList desktop(CItemIDList(std::vector<std::string>{}));
    // Starts out non-null so that the check below proves getParentFolder() cleared it before
    // throwing. It is only a second pointer to memory that desktop owns.
    peru::win32::ItemIDList* leaf = desktop.list;
    EXPECT_THROW(shellWin32().bindToFolder(desktop.list, typeid(peru::IBase)), peru::CMethodNotImplementedError);
    EXPECT_THROW(shellWin32().getParentFolder(desktop.list, typeid(peru::IBase), &leaf),
                 peru::CMethodNotImplementedError);
    EXPECT_EQ(leaf, nullptr);
    EXPECT_THROW(shellWin32().getUIObject(desktop.list, typeid(peru::IBase), 0), peru::CMethodNotImplementedError);
    EXPECT_THROW(shellWin32().getDesktopShellFolder(), peru::CMethodNotImplementedError);
}

TEST(ShellNamespace, PathURIsLeadFromTheDesktopDownToTheItem)
{
    const std::string folder = shellMakeTempFolder();
    ::mkdir((folder + "/a").c_str(), 0700);
    ::mkdir((folder + "/a/b").c_str(), 0700);
    shellWriteFile(folder + "/a/b/c.jpg");
    P<peru::win32::CFileSystem> fs = peru::adoptPtr(new peru::win32::CFileSystem);
    const std::vector<std::string> chain = shellTexts(fs->getPathURIs(*peru::win32::fileUriOf(folder + "/a/b/c.jpg")));
    // Desktop, mount point, a, b and the file make five, even if the temporary folder were itself
    // a mount point. The indexing below relies on this.
    ASSERT_GE(chain.size(), 5u);
    EXPECT_EQ(chain.front(), "shellid:/");
    EXPECT_EQ(chain.back(), peru::win32::fileUriOf(folder + "/a/b/c.jpg")->toString().str());
    // Counted from the end, because the number of folders between the mount point and the
    // temporary folder depends on the machine.
    EXPECT_EQ(chain[chain.size() - 2], peru::win32::fileUriOf(folder + "/a/b/")->toString().str());
    EXPECT_EQ(chain[chain.size() - 3], peru::win32::fileUriOf(folder + "/a/")->toString().str());
    // rfind with position 0 can only match at the start, which makes it a prefix test.
    EXPECT_EQ(chain[1].rfind("file:///", 0), 0u) << "a volume's mount point comes next";
    EXPECT_EQ(chain[1].back(), '/');

    // A shell URI gives the same chain, and its items the same file objects.
    P<CItemIDList> list = peru::win32::pathToItemIDList(String(folder + "/a/b/c.jpg"));
    P<peru::IURI> shell = peru::win32::itemIDListToURI(*list, false);
    EXPECT_EQ(shellTexts(fs->getPathURIs(*shell)), chain);
    EXPECT_EQ(peru::win32::CFileSystem::toFileURI(*shell)->toString().str(), chain.back());
    EXPECT_EQ(fs->getFileObject(*shell)->getURI()->toString().str(), chain.back());
    // Dropping the last item leaves the list of folder b, and true marks its URI as a folder. The
    // pattern then has to find c.jpg there.
    P<peru::IFileObjectCursor> cursor = fs->createFolderCursor(
        *peru::win32::itemIDListToURI(*list->prefix(list->getItemCount() - 1), true), String("*.jpg"));
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->getURI()->toString().str(), chain.back());

    EXPECT_EQ(shellTexts(fs->getPathURIs(*testsupport::parsedUri("shellid:/"))), std::vector<std::string>{"shellid:/"});
    EXPECT_THROW(fs->getPathURIs(*testsupport::parsedUri("x://h/p")), peru::CURITypeNotSupportedError);
    EXPECT_THROW(peru::win32::CFileSystem::toFileURI(*testsupport::parsedUri("x://h/p")),
                 peru::CURITypeNotSupportedError);
    // The desktop's list is empty and has no file item to translate, so its file URI is that of
    // the user's desktop folder.
    EXPECT_EQ(peru::win32::CFileSystem::toFileURI(*testsupport::parsedUri("shellid:/"))->toString().str(),
              peru::getSystem()->getDesktopFolder()->toString().str());
}

} // namespace
