/*
 * Runs the system object's file operations (move, copy, delete, create, unique names, trash) on
 * real files and checks both the result and what is left after a refusal. The fixture gives each
 * test its own root folder; paths become URIs through fileOpsUri, or through fileOpsNativeUri for
 * names that are not UTF-8, and go to the system object. Results are mostly read back with plain
 * system calls, so that the code under test does not vouch for itself. The environment has to
 * supply TMPDIR and, for the trash, XDG_DATA_HOME. Tests that cross file systems use /dev/shm and
 * are skipped if it is not a second one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/core/text/native_path.h"
#include "framework/core/util/random.h"
#include "framework/platform/file_object.h"
#include "framework/platform/system.h"
#include "tests/support/file_text.h"

namespace {

using peru::P;
using peru::String;

peru::ISystem& fileOpsSys()
{
    return *peru::getSystem();
}

// lstat looks at the entry itself, so a symbolic link counts as existing even if its target is
// gone.
bool exists(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

P<peru::IURI> fileOpsUri(const std::string& path)
{
    return fileOpsSys().pathToURI(String(path));
}

// A private folder per test; removed afterwards.
class FileOperations : public ::testing::Test
{
protected:
    // The test's name and the process id keep tests that run side by side out of each other's
    // folder. TMPDIR may exist already, so that mkdir's result is not looked at; a leftover root
    // is removed first, as the checked mkdir fails on an existing folder.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = std::string(std::getenv("TMPDIR")) + "/fileops_" + info->name() + "_" + std::to_string(::getpid());
        ::mkdir(std::getenv("TMPDIR"), 0700);
        std::system(("rm -rf '" + m_root + "'").c_str());
        ASSERT_EQ(::mkdir(m_root.c_str(), 0700), 0);
    }
    void TearDown() override
    {
        // The write bits come back first: entries of a folder without them cannot be removed by an
        // ordinary user.
        std::system(("chmod -R u+w '" + m_root + "' 2>/dev/null; rm -rf '" + m_root + "'").c_str());
    }
    std::string path(const std::string& name) const { return m_root + "/" + name; }
    std::string m_root;
};

TEST_F(FileOperations, MoveFilesWithAndWithoutReplace)
{
    testsupport::writeFileText(path("a"), "A");
    testsupport::writeFileText(path("b"), "B");
    // Without replace, an existing destination is an error and both files stay as they were.
    EXPECT_THROW(fileOpsSys().moveFile(*fileOpsUri(path("a")), *fileOpsUri(path("b")), false), peru::CFileError);
    EXPECT_EQ(testsupport::readFileText(path("b")), "B");
    EXPECT_TRUE(exists(path("a")));

    fileOpsSys().moveFile(*fileOpsUri(path("a")), *fileOpsUri(path("b")), true);
    EXPECT_EQ(testsupport::readFileText(path("b")), "A");
    EXPECT_FALSE(exists(path("a")));

    fileOpsSys().moveFile(*fileOpsUri(path("b")), *fileOpsUri(path("c")), false);
    EXPECT_EQ(testsupport::readFileText(path("c")), "A");

    // A failed replacing move keeps the destination.
    testsupport::writeFileText(path("d"), "D");
    // The source is missing, so the destination must not be removed before the move is known to
    // work.
    EXPECT_THROW(fileOpsSys().moveFile(*fileOpsUri(path("missing")), *fileOpsUri(path("d")), true), peru::CFileError);
    EXPECT_EQ(testsupport::readFileText(path("d")), "D");
}

TEST_F(FileOperations, MoveAcrossFileSystems)
{
    const std::string other = "/dev/shm/fileops_" + std::to_string(::getpid());
    struct stat a
    {
    }, b{};
    // Different st_dev values show that the two folders lie on different file systems, where a
    // plain rename fails with EXDEV.
    if (::mkdir(other.c_str(), 0700) != 0 || ::stat(other.c_str(), &a) != 0 || ::stat(m_root.c_str(), &b) != 0 ||
        a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    testsupport::writeFileText(path("x"), "cross");
    ::chmod(path("x").c_str(), 0640);
    fileOpsSys().moveFile(*fileOpsUri(path("x")), *fileOpsUri(other + "/x"), false);
    EXPECT_FALSE(exists(path("x")));
    EXPECT_EQ(testsupport::readFileText(other + "/x"), "cross");
    struct stat moved
    {
    };
    ::stat((other + "/x").c_str(), &moved);
    // The content had to be copied into a new file here, so the mode is not kept by itself as it
    // is with a rename.
    EXPECT_EQ(moved.st_mode & 0777, 0640u);
    testsupport::writeFileText(path("y"), "again");
    EXPECT_THROW(fileOpsSys().moveFile(*fileOpsUri(path("y")), *fileOpsUri(other + "/x"), false), peru::CFileError);
    // The refused move has left the source in place, so the same file can be moved again, now with
    // replace.
    fileOpsSys().moveFile(*fileOpsUri(path("y")), *fileOpsUri(other + "/x"), true);
    EXPECT_EQ(testsupport::readFileText(other + "/x"), "again");
    // Folders do not cross file systems.
    ::mkdir(path("f").c_str(), 0700);
    EXPECT_THROW(fileOpsSys().moveFolder(*fileOpsUri(path("f") + "/"), *fileOpsUri(other + "/f/"), false),
                 peru::CFileError);
    // The refused move leaves the source folder where it was.
    EXPECT_TRUE(exists(path("f")));
    // This folder lies outside the fixture's root, so TearDown does not reach it.
    std::system(("rm -rf '" + other + "'").c_str());
}

TEST_F(FileOperations, MoveFolderReplacingKeepsNothingOld)
{
    ::mkdir(path("src").c_str(), 0700);
    testsupport::writeFileText(path("src/new"), "N");
    ::mkdir(path("dst").c_str(), 0700);
    testsupport::writeFileText(path("dst/old"), "O");
    // Without replace, an existing folder is refused and its content is untouched.
    EXPECT_THROW(fileOpsSys().moveFolder(*fileOpsUri(path("src/")), *fileOpsUri(path("dst/")), false),
                 peru::CFileError);
    EXPECT_TRUE(exists(path("dst/old")));
    fileOpsSys().moveFolder(*fileOpsUri(path("src/")), *fileOpsUri(path("dst/")), true);
    EXPECT_EQ(testsupport::readFileText(path("dst/new")), "N");
    // Replacing swaps the whole folder and does not merge: "old" is gone, although the source had
    // no file of that name.
    EXPECT_FALSE(exists(path("dst/old")));
    EXPECT_FALSE(exists(path("src")));
    // Only the moved folder is left: no aside copy.
    EXPECT_EQ(std::system(("test $(ls -A '" + m_root + "' | wc -l) -eq 1").c_str()), 0);
}

TEST_F(FileOperations, CopyKeepsModeAndTime)
{
    testsupport::writeFileText(path("a"), "content");
    ::chmod(path("a").c_str(), 0604);
    // The first value is the access time, the second the modification time. They differ, so a copy
    // that mixed them up would fail the check for 1200000000 below.
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    ::utimensat(AT_FDCWD, path("a").c_str(), times, 0);
    fileOpsSys().copyFile(*fileOpsUri(path("a")), *fileOpsUri(path("b")), false);
    struct stat info
    {
    };
    ::stat(path("b").c_str(), &info);
    EXPECT_EQ(testsupport::readFileText(path("b")), "content");
    // 0604 is a mode that the usual defaults do not yield (0666 under a umask of 022 gives 0644),
    // so it can only have come from the source.
    EXPECT_EQ(info.st_mode & 0777, 0604u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1200000000);
    testsupport::writeFileText(path("c"), "keep");
    try {
        fileOpsSys().copyFile(*fileOpsUri(path("a")), *fileOpsUri(path("c")), false);
        // Reached only if the copy did not throw.
        FAIL() << "copied over an existing file";
    } catch (const peru::CFileError& e) {
        // Looks for a part of the message only, so the wording around it may change.
        EXPECT_NE(std::string(e.what()).find("Error copying file"), std::string::npos);
    }
    EXPECT_EQ(testsupport::readFileText(path("c")), "keep");
    fileOpsSys().copyFile(*fileOpsUri(path("a")), *fileOpsUri(path("c")), true);
    EXPECT_EQ(testsupport::readFileText(path("c")), "content");
    // Onto itself: refused, the file intact.
    EXPECT_THROW(fileOpsSys().copyFile(*fileOpsUri(path("a")), *fileOpsUri(path("a")), true), peru::CFileError);
    EXPECT_EQ(testsupport::readFileText(path("a")), "content");
}

TEST_F(FileOperations, DeleteFilesAndTrees)
{
    testsupport::writeFileText(path("ro"), "x");
    ::chmod(path("ro").c_str(), 0400);
    // A read-only file can be deleted, as unlinking asks for write permission on the folder and
    // not on the file.
    EXPECT_TRUE(fileOpsSys().deleteFileByURI(*fileOpsUri(path("ro"))));
    EXPECT_FALSE(exists(path("ro")));
    // Nothing there to delete is reported as false and not thrown; the same goes for a URI that is
    // no file, as in the next check.
    EXPECT_FALSE(fileOpsSys().deleteFileByURI(*fileOpsUri(path("ro"))));
    EXPECT_FALSE(fileOpsSys().deleteFileByURI(*peru::parseURI(String("http://example.com/a"))));

    // A tree with a link to an outside folder: the link goes, the outside stays.
    ::mkdir(path("outside").c_str(), 0700);
    testsupport::writeFileText(path("outside/precious"), "P");
    ::mkdir(path("tree").c_str(), 0700);
    ::mkdir(path("tree/sub").c_str(), 0700);
    testsupport::writeFileText(path("tree/sub/f"), "f");
    testsupport::writeFileText(path("tree/ro"), "r");
    ::chmod(path("tree/ro").c_str(), 0400);
    // One link to a folder and one to a file, at different depths: following either during the
    // deletion would destroy "precious".
    ASSERT_EQ(::symlink(path("outside").c_str(), path("tree/sub/link").c_str()), 0);
    ASSERT_EQ(::symlink(path("outside/precious").c_str(), path("tree/filelink").c_str()), 0);
    EXPECT_TRUE(fileOpsSys().deleteFolderByURI(*fileOpsUri(path("tree") + "/")));
    EXPECT_FALSE(exists(path("tree")));
    EXPECT_EQ(testsupport::readFileText(path("outside/precious")), "P");
    // A second deletion finds no tree and says so with false.
    EXPECT_FALSE(fileOpsSys().deleteFolderByURI(*fileOpsUri(path("tree") + "/")));

    // A link named as the tree is not followed.
    ASSERT_EQ(::symlink(path("outside").c_str(), path("linkedtree").c_str()), 0);
    // The final "/" matters: the system resolves "linkedtree/" to the folder behind the link, so
    // the check has to look at the link without it.
    EXPECT_FALSE(fileOpsSys().deleteFolderByURI(*fileOpsUri(path("linkedtree") + "/")));
    EXPECT_EQ(testsupport::readFileText(path("outside/precious")), "P");

    ::mkdir(path("empty").c_str(), 0700);
    EXPECT_TRUE(fileOpsSys().removeFolderByURI(*fileOpsUri(path("empty/"))));
    EXPECT_FALSE(fileOpsSys().removeFolderByURI(*fileOpsUri(path("empty/"))));
    // removeFolderByURI takes empty folders only. "outside" still holds "precious", so this
    // throws, while a missing folder above gave just false.
    EXPECT_THROW(fileOpsSys().removeFolderByURI(*fileOpsUri(path("outside/"))), peru::CError);
}

TEST_F(FileOperations, CreateFolders)
{
    // Creates the missing parents "a" and "a/b" as well. With false as the last argument a folder
    // that exists already is accepted, as the repeated call shows; with true it is an error.
    fileOpsSys().createFolder(*fileOpsUri(path("a/b/c/")), false);
    EXPECT_TRUE(fileOpsSys().isFolder(*fileOpsUri(path("a/b/c/"))));
    fileOpsSys().createFolder(*fileOpsUri(path("a/b/c/")), false);
    EXPECT_THROW(fileOpsSys().createFolder(*fileOpsUri(path("a/b/c/")), true), peru::CError);
    // With a trailing separator a new folder is no "already exists".
    fileOpsSys().createFolder(*fileOpsUri(path("a/new/")), true);
    EXPECT_TRUE(fileOpsSys().isFolder(*fileOpsUri(path("a/new/"))));
    testsupport::writeFileText(path("file"), "x");
    EXPECT_FALSE(fileOpsSys().isFolder(*fileOpsUri(path("file"))));
    EXPECT_FALSE(fileOpsSys().isFolder(*fileOpsUri(path("missing"))));
    EXPECT_TRUE(fileOpsSys().isFolder(*fileOpsUri("/")));
    // A file in the folder's place is an error even where an existing folder would be accepted.
    EXPECT_THROW(fileOpsSys().createFolder(*fileOpsUri(path("file")), false), peru::CError);
    EXPECT_EQ(fileOpsSys().getFileSize(*fileOpsUri(path("file"))), 1u);
    EXPECT_EQ(fileOpsSys().findFile(*fileOpsUri(path("file"))), 1u);
    // A missing file is answered in different ways: getFileSize throws, while isFolder and
    // getFileAttributes give a value that tests false.
    EXPECT_THROW(fileOpsSys().getFileSize(*fileOpsUri(path("missing"))), peru::CFileNotFoundError);
    EXPECT_TRUE(fileOpsSys().fileExists(*fileOpsUri(path("file"))));
    EXPECT_FALSE(fileOpsSys().getFileAttributes(*fileOpsUri(path("missing"))));
}

TEST_F(FileOperations, UniqueNames)
{
    P<peru::IURI> file = fileOpsSys().createUniqueFile(*fileOpsUri(m_root + "/"), String("tmp"), String(".png"));
    const std::string name = file->getFileName().str();
    // The prefix, eight hexadecimal digits and the extension, such as "tmp0A1B2C3D.png": 3 + 8 + 4
    // = 15 characters, with the extension starting at 11.
    ASSERT_EQ(name.size(), 3u + 8 + 4);
    EXPECT_EQ(name.substr(0, 3), "tmp");
    EXPECT_EQ(name.substr(11), ".png");
    for (char c : name.substr(3, 8))
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << name;
    const std::string filePath = fileOpsSys().uriToPath(*file, false).str();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(filePath.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    // Only the owner may read or write the new file; the folder below gets 0700 on the same
    // principle.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    P<peru::IURI> folder = fileOpsSys().createUniqueFolder(*fileOpsUri(m_root + "/"), String("dir"), String());
    EXPECT_TRUE(folder->endsWithSlash());
    ASSERT_EQ(::stat(fileOpsSys().uriToPath(*folder, false).str().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    P<peru::IURI> temp = fileOpsSys().createTempFile(String("t"), String());
    // Deletion gives true only for a file that was there, so this also shows that the temporary
    // file was really created.
    EXPECT_TRUE(fileOpsSys().deleteFileByURI(*temp));
    // The folder for a unique file has to exist; it is not created on the way.
    EXPECT_THROW(fileOpsSys().createUniqueFile(*fileOpsUri(path("missing/")), String("x"), String()), peru::CError);
}

// The first name drawn is taken already: the unique file gets the next one, and the file there keeps its content.
TEST_F(FileOperations, UniqueFileNeverTakesAnExistingName)
{
    using Generator = peru::CMersenneTwisterRandomNumberGenerator;
    // Puts a generator with a known seed in the place of the shared one for the length of a scope.
    // The destructor puts the old one back even if the code in between throws, so later tests do
    // not draw from the seeded one.
    struct SeededDraws
    {
        // Initialised before the constructor's body runs, so it holds the generator from before
        // the swap.
        P<Generator> saved = peru::getRandomNumberGenerator();
        SeededDraws() { peru::getRandomNumberGenerator() = peru::adoptPtr(new Generator(7)); }
        ~SeededDraws() { peru::getRandomNumberGenerator() = saved; }
    };
    char digits[16];
    // A second generator with the same seed yields the same first number, which foretells the name
    // that will be tried first. The format has to match the one used for unique names: eight
    // upper-case digits, filled with zeros, so 0x1F would be "0000001F".
    std::snprintf(digits, sizeof digits, "%08X", Generator(7).nextInt());
    const std::string taken = std::string("tmp") + digits + ".png";
    testsupport::writeFileText(path(taken), "kept");

    P<peru::IURI> file;
    {
        // The scope ends right after the call, so the shared generator is back before the checks;
        // the file's URI is declared outside to outlast it.
        const SeededDraws draws;
        file = fileOpsSys().createUniqueFile(*fileOpsUri(m_root + "/"), String("tmp"), String(".png"));
    }
    EXPECT_NE(file->getFileName().str(), taken);
    EXPECT_EQ(testsupport::readFileText(path(taken)), "kept");
    // The new file is a separate, empty one, so the name that was taken was neither reused nor cut
    // to nothing.
    EXPECT_EQ(testsupport::readFileText(path(file->getFileName().str())), "");
}

TEST_F(FileOperations, TrashOnTheSameFileSystem)
{
    // The test's data folder lies on the same file system as its temporary folder.
    testsupport::writeFileText(path("bin"), "trash me");
    EXPECT_TRUE(fileOpsSys().deleteFileViaShell(*fileOpsUri(path("bin"))));
    EXPECT_FALSE(exists(path("bin")));
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files";
    // Searches by content and not by name, as the trash may store a file under a different name.
    EXPECT_EQ(std::system(("grep -rqs 'trash me' '" + trash + "'").c_str()), 0);
    ::mkdir(path("binfolder").c_str(), 0700);
    EXPECT_TRUE(fileOpsSys().deleteFolderViaShell(*fileOpsUri(path("binfolder/"))));
    EXPECT_FALSE(exists(path("binfolder")));
    // The file went to the trash above, so asking again finds nothing and gives false.
    EXPECT_FALSE(fileOpsSys().deleteFileViaShell(*fileOpsUri(path("bin"))));
}

TEST_F(FileOperations, TrashRefusedIsAnErrorNeverADeletion)
{
    const std::string other = "/dev/shm/fileops_trash_" + std::to_string(::getpid());
    struct stat a
    {
    }, b{};
    // The fixture's root serves for comparison: the test needs a file system other than the one
    // holding TMPDIR.
    if (::mkdir(other.c_str(), 0700) != 0 || ::stat(other.c_str(), &a) != 0 || ::stat(m_root.c_str(), &b) != 0 ||
        a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    testsupport::writeFileText(other + "/f", "keep");
    // A read-only folder on a file system without a usable trash: the shell reports an error.
    ::chmod(other.c_str(), 0500);
    try {
        fileOpsSys().deleteFileViaShell(*fileOpsUri(other + "/f"));
        // Two outcomes are accepted. Success has to mean that the file has left its place, which
        // can happen where permissions do not bind the user, as for root; an error has to leave
        // the file with its content.
        EXPECT_TRUE(exists(other + "/f") == false) << "reported success but kept the file";
    } catch (const peru::CError& e) {
        EXPECT_NE(std::string(e.what()).find("shell error"), std::string::npos) << e.what();
        EXPECT_EQ(testsupport::readFileText(other + "/f"), "keep");
    }
    ::chmod(other.c_str(), 0700);
    // The folder lies outside the fixture's root, so the test removes it itself, after the write
    // bit was restored above.
    std::system(("rm -rf '" + other + "'").c_str());
}

} // namespace

namespace {

// Goes through fromNativePath, so that bytes which are not UTF-8 survive the way into a String and
// the URI; fileOpsUri hands its text over directly.
P<peru::IURI> fileOpsNativeUri(const std::string& bytes)
{
    return fileOpsSys().pathToURI(peru::fromNativePath(bytes));
}

// The entries of a folder as the system's cursor names them, back in bytes.
std::vector<std::string> fileOpsListedBytes(const std::string& folder)
{
    std::vector<std::string> names;
    P<peru::IFileObjectCursor> cursor;
    peru::createInto<peru::win32::CFileSystemFolderCursor>(cursor, *fileOpsNativeUri(folder + "/"), String());
    while (cursor->next()) {
        names.push_back(peru::toNativePath(cursor->getName()));
        // Checks the way back for each entry: its URI has to give the same bytes as folder and
        // name put together, with a final "/" for a folder.
        EXPECT_EQ(peru::toNativePath(fileOpsSys().uriToPath(*cursor->getURI(), false)),
                  folder + "/" + names.back() + (cursor->isFolder() ? "/" : ""));
    }
    return names;
}

} // namespace

// Names that are not UTF-8 (Latin-1 bytes of an old camera or archive) keep their bytes through every operation.
TEST_F(FileOperations, NamesThatAreNotUtf8KeepTheirBytes)
{
    // A lone \xe9 opens a three-byte sequence in UTF-8, but here "t" or the end of the name
    // follows, so the name is not valid UTF-8.
    const std::string folder = path("Fotos \xe9t\xe9");
    fileOpsSys().createFolder(*fileOpsNativeUri(folder + "/"), true);
    ASSERT_TRUE(exists(folder));
    EXPECT_TRUE(fileOpsSys().isFolder(*fileOpsNativeUri(folder)));
    // Written by its bytes without the system object, so the lookups below succeed only if the URI
    // leads to exactly these bytes.
    testsupport::writeFileText(folder + "/caf\xe9.jpg", "abc");
    EXPECT_EQ(fileOpsSys().getFileSize(*fileOpsNativeUri(folder + "/caf\xe9.jpg")), 3u);
    EXPECT_TRUE(fileOpsSys().fileExists(*fileOpsNativeUri(folder + "/caf\xe9.jpg")));
    // \xc3\xa9 is the UTF-8 form of the letter that \xe9 is in Latin-1. The two are different
    // names on disk and must not be taken for each other.
    EXPECT_FALSE(fileOpsSys().fileExists(*fileOpsNativeUri(folder + "/caf\xc3\xa9.jpg"))) << "another name";

    // The bytes \xff and \xfe occur nowhere in valid UTF-8, so this name cannot pass by chance.
    fileOpsSys().copyFile(*fileOpsNativeUri(folder + "/caf\xe9.jpg"), *fileOpsNativeUri(folder + "/\xff\xfe.jpg"),
                          false);
    fileOpsSys().moveFile(*fileOpsNativeUri(folder + "/caf\xe9.jpg"), *fileOpsNativeUri(folder + "/na\xefve.jpg"),
                          false);
    EXPECT_EQ(testsupport::readFileText(folder + "/\xff\xfe.jpg"), "abc");
    EXPECT_EQ(testsupport::readFileText(folder + "/na\xefve.jpg"), "abc");
    EXPECT_FALSE(exists(folder + "/caf\xe9.jpg"));

    const P<peru::IURI> unique =
        fileOpsSys().createUniqueFile(*fileOpsNativeUri(folder + "/"), peru::fromNativePath("t\xe9"), String());
    const std::string uniquePath = peru::toNativePath(fileOpsSys().uriToPath(*unique, false));
    // rfind with position 0 tests for a beginning: the prefix's \xe9 has to be in the new file's
    // name unchanged.
    EXPECT_EQ(uniquePath.rfind(folder + "/t\xe9", 0), 0u) << uniquePath;
    EXPECT_TRUE(exists(uniquePath));
    // Also clears the file away before the listing below, which expects just the copied and the
    // moved file.
    EXPECT_TRUE(fileOpsSys().deleteFileByURI(*unique));

    EXPECT_EQ(fileOpsListedBytes(folder), (std::vector<std::string>{"na\xefve.jpg", "\xff\xfe.jpg"}));
    EXPECT_TRUE(fileOpsSys().deleteFolderByURI(*fileOpsNativeUri(folder + "/")));
    EXPECT_FALSE(exists(folder));
}
