/*
 * Checks the folder cursor and the file objects of the platform file system against real files in
 * fresh temporary folders. The helpers turn a path into a file URI, open a cursor on it and drain
 * the cursor into plain entries, so that a test can compare whole listings at once. The file
 * object tests compare what an object reports with what stat says about the same file, and change
 * flags both ways to see the mode bits follow. TMPDIR has to name an existing folder, as each test
 * folder is made below it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/core/error/uri_error.h"
#include "framework/core/io/pathes.h"
#include "framework/platform/file_object.h"
#include "framework/platform/native_file_system.h"
#include "framework/platform/native_paths.h"
#include "tests/support/file_text.h"

namespace {

using peru::P;
using peru::String;

std::string makeTempFolder()
{
    // mkdtemp overwrites the six X in place, so the string handed in is also the finished path; it
    // needs a writable buffer, hence data() on a non-const string.
    std::string pattern = std::string(std::getenv("TMPDIR")) + "/objXXXXXX";
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
}

// A copy of what the cursor says at one position, since the cursor itself moves on with the next
// call.
struct Entry
{
    std::string name;
    bool folder;
    std::string uri;
};

// Uses the cursor up. It stands before the first entry when opened, so next() has to succeed once
// before a name, kind or URI is read.
std::vector<Entry> list(const P<peru::IFileObjectCursor>& cursor)
{
    std::vector<Entry> out;
    while (cursor->next())
        out.push_back({cursor->getName().str(), cursor->isFolder(), cursor->getURI()->toString().str()});
    return out;
}

std::vector<std::string> names(const std::vector<Entry>& entries)
{
    std::vector<std::string> out;
    for (const Entry& e : entries)
        out.push_back(e.name);
    return out;
}

// The local reference to the file system ends on return, so the tests read a cursor that has to
// work without it. The folder comes without a final "/".
P<peru::IFileObjectCursor> cursorOf(const std::string& folder, const char* pattern)
{
    P<peru::win32::CFileSystem> fs = peru::adoptPtr(new peru::win32::CFileSystem);
    return fs->createFolderCursor(*peru::win32::fileUriOf(folder), String(std::string(pattern)));
}

TEST(FolderCursor, ListsSortedWithoutDotEntriesAndFiltersByPattern)
{
    const std::string folder = makeTempFolder();
    // "b.jpg" and "B.JPG" are two files here, which needs a case-sensitive file system below
    // TMPDIR.
    for (const char* name : {"b.jpg", "B.JPG", "a.png", "Zeta.txt", "...", ".hidden.jpg", "\xc3\xa9t\xc3\xa9.jpg"})
        testsupport::writeFileText(folder + "/" + name, "x");
    ::mkdir((folder + "/Pictures").c_str(), 0700);
    // One level further down: this name must turn up neither in the full listing nor under
    // "*.jpg", as the cursor does not descend by itself.
    testsupport::writeFileText(folder + "/Pictures/inner.jpg", "x");

    // Case-insensitive by code point, ties by exact code point; "." and ".." never, "..." and hidden
    // entries always.
    const std::vector<Entry> all = list(cursorOf(folder, ""));
    // "B.JPG" and "b.jpg" are equal without case, so the code points decide: 0x42 comes before
    // 0x62. The name starting with \xc3\xa9 (U+00E9) sorts behind "Zeta.txt", as there is no
    // collation by language.
    EXPECT_EQ(names(all), (std::vector<std::string>{"...", ".hidden.jpg", "a.png", "B.JPG", "b.jpg", "Pictures",
                                                    "Zeta.txt", "\xc3\xa9t\xc3\xa9.jpg"}));
    for (const Entry& e : all) {
        EXPECT_EQ(e.folder, e.name == "Pictures");
        // The final "/" is what tells a folder's URI from a file's.
        EXPECT_EQ(e.uri.back() == '/', e.folder) << e.uri;
    }
    EXPECT_EQ(names(list(cursorOf(folder, "*"))), names(all));
    // "*.*" means everything, even "Pictures", which has no dot.
    EXPECT_EQ(names(list(cursorOf(folder, "*.*"))), names(all));

    struct Case
    {
        const char* pattern;
        std::vector<std::string> names;
    };
    // "?" stands for exactly one character, so "?.JPG" leaves out ".hidden.jpg". "*ic*" shows that
    // folders are filtered like files. The pattern with \xc3\x89 (U+00C9) finds the name with
    // \xc3\xa9 (U+00E9), so case is ignored beyond ASCII too.
    for (const Case& c : {Case{"*.jpg", {".hidden.jpg", "B.JPG", "b.jpg", "\xc3\xa9t\xc3\xa9.jpg"}},
                          Case{"?.JPG", {"B.JPG", "b.jpg"}}, Case{"*ic*", {"Pictures"}}, Case{"z*", {"Zeta.txt"}},
                          Case{"\xc3\x89T\xc3\x89.*", {"\xc3\xa9t\xc3\xa9.jpg"}}, Case{"*.gif", {}}})
        EXPECT_EQ(names(list(cursorOf(folder, c.pattern))), c.names) << c.pattern;

    // A folder URI without its final "/" still lists its own entries.
    P<peru::IFileObjectCursor> cursor = cursorOf(folder, "a.png");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->getURI()->toString().str(), peru::win32::fileUriOf(folder + "/a.png")->toString().str());
    EXPECT_EQ(cursor->getSize(), 1);
    EXPECT_FALSE(cursor->next());
    // Asking again behind the end stays false and does not start over.
    EXPECT_FALSE(cursor->next());
}

TEST(FolderCursor, ChildCursorsAndMissingFolders)
{
    const std::string folder = makeTempFolder();
    ::mkdir((folder + "/sub").c_str(), 0700);
    testsupport::writeFileText(folder + "/sub/inner.txt", "x");
    testsupport::writeFileText(folder + "/top.txt", "x");

    // "sub" sorts before "top.txt", so the first step lands on the folder and the second on the
    // file.
    P<peru::IFileObjectCursor> cursor = cursorOf(folder, "");
    ASSERT_TRUE(cursor->next());
    ASSERT_EQ(cursor->getName().str(), "sub");
    P<peru::IFileObjectCursor> child = cursor->openChildCursor();
    ASSERT_TRUE(child->next());
    EXPECT_EQ(child->getURI()->toString().str(), peru::win32::fileUriOf(folder + "/sub/inner.txt")->toString().str());
    // The parent goes on from its own place, undisturbed by the child cursor opened and moved in
    // between.
    ASSERT_TRUE(cursor->next());
    try {
        cursor->openChildCursor();
        ADD_FAILURE() << "a file has no child cursor";
    } catch (const peru::CError& e) {
        EXPECT_EQ(e.getText().str(), "The file object is not a folder.");
    }

    // A missing folder is no error for a cursor: it is just empty, unlike getFileObject, which
    // throws for a missing file.
    EXPECT_FALSE(cursorOf(folder + "/missing", "")->next());
}

TEST(FileObject, DescribesFilesAndFolders)
{
    const std::string folder = makeTempFolder();
    testsupport::writeFileText(folder + "/data.bin", "12345");
    P<peru::win32::CFileSystem> fs = peru::adoptPtr(new peru::win32::CFileSystem);

    P<peru::IFileObject> file = fs->getFileObject(*peru::win32::fileUriOf(folder + "/data.bin"));
    EXPECT_TRUE(file->isFile());
    EXPECT_EQ(file->getType(), 0);
    EXPECT_FALSE(file->hasChildren());
    EXPECT_EQ(file->getName().str(), "data.bin");
    EXPECT_EQ(file->getSize(), 5);
    struct stat info
    {
    };
    ASSERT_EQ(::stat((folder + "/data.bin").c_str(), &info), 0);
    EXPECT_EQ(file->getLastWriteTime(), peru::win32::unixTimeToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec));
    EXPECT_LE(file->getCreationTime(), file->getLastWriteTime());
    EXPECT_EQ(file->getURI()->toString().str(), file->getURI()->toString().str());
    EXPECT_EQ(file->getFlags(), 0);

    P<peru::IFileObject> dir = fs->getFileObject(*peru::win32::fileUriOf(folder + "/"));
    EXPECT_TRUE(dir->isFolder());
    EXPECT_TRUE(dir->hasFileSystemChildren());
    // The URI ends in "/", yet the name is the component before it: ".../objAb12Cd/" gives
    // "objAb12Cd". The root has no such component and gives an empty name.
    EXPECT_EQ(dir->getName().str(), folder.substr(folder.rfind('/') + 1)) << "the folder's last component";
    EXPECT_EQ(fs->getFileObject(*peru::win32::fileUriOf("/"))->getName().str(), "");

    EXPECT_THROW(fs->getFileObject(*peru::win32::fileUriOf(folder + "/missing.txt")), peru::CFileNotFoundError);
    // 1900-01-01 is the origin; the Unix epoch lies 70 years (17 leap days) later.
    EXPECT_EQ(peru::win32::unixTimeToFileTime(0, 0), 2208988800LL * 1000000);
    // Times count microseconds, so the 999 nanoseconds are dropped. The offset is (70 * 365 + 17)
    // * 86400 = 2208988800 seconds.
    EXPECT_EQ(peru::win32::unixTimeToFileTime(1, 999), 2208988801LL * 1000000);
}

TEST(FileObject, FlagsFromNamesAndWriteBits)
{
    struct Case
    {
        const char* name;
        mode_t mode;
        std::int32_t flags;
    };
    // A leading dot gives 1, a mode without any write bit gives 2, both together 3. In 0464 the
    // group may still write and in 0446 the others may, so neither counts as read-only. An empty
    // name is not hidden.
    for (const Case& c : {Case{"a.txt", 0644, 0}, Case{".a.txt", 0644, 1}, Case{"a.txt", 0444, 2}, Case{".a", 0400, 3},
                          Case{"a", 0464, 0}, Case{"a", 0446, 0}, Case{"", 0555, 2}})
        EXPECT_EQ(peru::win32::fileFlagsOf(c.name, c.mode), c.flags) << c.name << " " << std::oct << c.mode;

    const std::string folder = makeTempFolder();
    testsupport::writeFileText(folder + "/f.txt", "x");
    ::chmod((folder + "/f.txt").c_str(), 0664);
    P<peru::win32::CFileSystem> fs = peru::adoptPtr(new peru::win32::CFileSystem);
    P<peru::IFileObject> file = fs->getFileObject(*peru::win32::fileUriOf(folder + "/f.txt"));
    file->getURI();
    file->setFlags(peru::kFileFlagReadOnly);
    struct stat info
    {
    };
    ::stat((folder + "/f.txt").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0444u) << "every write bit cleared";
    EXPECT_EQ(file->getFlags(), peru::kFileFlagReadOnly);

    // Hidden cannot be set here: the request is left alone, the write bit comes back.
    file->setFlags(peru::kFileFlagHidden);
    ::stat((folder + "/f.txt").c_str(), &info);
    // Only the owner's write bit returns: 0664 became 0444 and is now 0644, so the group's bit is
    // lost on the way.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(file->getFlags(), 0);
    // A newly made object agrees, so the flags come from the file and not just from what the first
    // object was told.
    EXPECT_EQ(fs->getFileObject(*peru::win32::fileUriOf(folder + "/f.txt"))->getFlags(), 0);

    const std::int64_t created = file->getCreationTime();
    file->setCreationTime(0);
    EXPECT_EQ(file->getCreationTime(), created) << "left as it is";
    ::unlink((folder + "/f.txt").c_str());
    EXPECT_THROW(file->setFlags(0), peru::CFileNotFoundError);
    // Setting the creation time changes nothing on an existing file, but still reports a missing
    // one.
    EXPECT_THROW(file->setCreationTime(0), peru::CFileNotFoundError);
}

} // namespace
