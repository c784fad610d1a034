#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/error/error.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/platform/system.h"

namespace {

using peru::P;
using peru::String;

peru::ISystem& sys()
{
    return *peru::getSystem();
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

bool exists(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

P<peru::IURI> uri(const std::string& path)
{
    return sys().pathToURI(String(path));
}

// A private folder per test; removed afterwards.
class FileOperations : public ::testing::Test
{
protected:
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
        std::system(("chmod -R u+w '" + m_root + "' 2>/dev/null; rm -rf '" + m_root + "'").c_str());
    }
    std::string path(const std::string& name) const { return m_root + "/" + name; }
    std::string m_root;
};

TEST_F(FileOperations, MoveFilesWithAndWithoutReplace)
{
    writeFile(path("a"), "A");
    writeFile(path("b"), "B");
    EXPECT_THROW(sys().moveFile(*uri(path("a")), *uri(path("b")), false), peru::CFileError);
    EXPECT_EQ(readAll(path("b")), "B");
    EXPECT_TRUE(exists(path("a")));

    sys().moveFile(*uri(path("a")), *uri(path("b")), true);
    EXPECT_EQ(readAll(path("b")), "A");
    EXPECT_FALSE(exists(path("a")));

    sys().moveFile(*uri(path("b")), *uri(path("c")), false);
    EXPECT_EQ(readAll(path("c")), "A");

    // A failed replacing move keeps the destination.
    writeFile(path("d"), "D");
    EXPECT_THROW(sys().moveFile(*uri(path("missing")), *uri(path("d")), true), peru::CFileError);
    EXPECT_EQ(readAll(path("d")), "D");
}

TEST_F(FileOperations, MoveAcrossFileSystems)
{
    const std::string other = "/dev/shm/fileops_" + std::to_string(::getpid());
    struct stat a
    {
    }, b{};
    if (::mkdir(other.c_str(), 0700) != 0 || ::stat(other.c_str(), &a) != 0 || ::stat(m_root.c_str(), &b) != 0 ||
        a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    writeFile(path("x"), "cross");
    ::chmod(path("x").c_str(), 0640);
    sys().moveFile(*uri(path("x")), *uri(other + "/x"), false);
    EXPECT_FALSE(exists(path("x")));
    EXPECT_EQ(readAll(other + "/x"), "cross");
    struct stat moved
    {
    };
    ::stat((other + "/x").c_str(), &moved);
    EXPECT_EQ(moved.st_mode & 0777, 0640u);
    writeFile(path("y"), "again");
    EXPECT_THROW(sys().moveFile(*uri(path("y")), *uri(other + "/x"), false), peru::CFileError);
    sys().moveFile(*uri(path("y")), *uri(other + "/x"), true);
    EXPECT_EQ(readAll(other + "/x"), "again");
    // Folders do not cross file systems.
    ::mkdir(path("f").c_str(), 0700);
    EXPECT_THROW(sys().moveFolder(*uri(path("f") + "/"), *uri(other + "/f/"), false), peru::CFileError);
    EXPECT_TRUE(exists(path("f")));
    std::system(("rm -rf '" + other + "'").c_str());
}

TEST_F(FileOperations, MoveFolderReplacingKeepsNothingOld)
{
    ::mkdir(path("src").c_str(), 0700);
    writeFile(path("src/new"), "N");
    ::mkdir(path("dst").c_str(), 0700);
    writeFile(path("dst/old"), "O");
    EXPECT_THROW(sys().moveFolder(*uri(path("src/")), *uri(path("dst/")), false), peru::CFileError);
    EXPECT_TRUE(exists(path("dst/old")));
    sys().moveFolder(*uri(path("src/")), *uri(path("dst/")), true);
    EXPECT_EQ(readAll(path("dst/new")), "N");
    EXPECT_FALSE(exists(path("dst/old")));
    EXPECT_FALSE(exists(path("src")));
    // Only the moved folder is left: no aside copy.
    EXPECT_EQ(std::system(("test $(ls -A '" + m_root + "' | wc -l) -eq 1").c_str()), 0);
}

TEST_F(FileOperations, CopyKeepsModeAndTime)
{
    writeFile(path("a"), "content");
    ::chmod(path("a").c_str(), 0604);
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    ::utimensat(AT_FDCWD, path("a").c_str(), times, 0);
    sys().copyFile(*uri(path("a")), *uri(path("b")), false);
    struct stat info
    {
    };
    ::stat(path("b").c_str(), &info);
    EXPECT_EQ(readAll(path("b")), "content");
    EXPECT_EQ(info.st_mode & 0777, 0604u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1200000000);
    writeFile(path("c"), "keep");
    try {
        sys().copyFile(*uri(path("a")), *uri(path("c")), false);
        FAIL() << "copied over an existing file";
    } catch (const peru::CFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Error copying file"), std::string::npos);
    }
    EXPECT_EQ(readAll(path("c")), "keep");
    sys().copyFile(*uri(path("a")), *uri(path("c")), true);
    EXPECT_EQ(readAll(path("c")), "content");
    // Onto itself: refused, the file intact.
    EXPECT_THROW(sys().copyFile(*uri(path("a")), *uri(path("a")), true), peru::CFileError);
    EXPECT_EQ(readAll(path("a")), "content");
}

TEST_F(FileOperations, DeleteFilesAndTrees)
{
    writeFile(path("ro"), "x");
    ::chmod(path("ro").c_str(), 0400);
    EXPECT_TRUE(sys().deleteFileByURI(*uri(path("ro"))));
    EXPECT_FALSE(exists(path("ro")));
    EXPECT_FALSE(sys().deleteFileByURI(*uri(path("ro"))));
    EXPECT_FALSE(sys().deleteFileByURI(*peru::parseURI(String("http://example.com/a"))));

    // A tree with a link to an outside folder: the link goes, the outside stays.
    ::mkdir(path("outside").c_str(), 0700);
    writeFile(path("outside/precious"), "P");
    ::mkdir(path("tree").c_str(), 0700);
    ::mkdir(path("tree/sub").c_str(), 0700);
    writeFile(path("tree/sub/f"), "f");
    writeFile(path("tree/ro"), "r");
    ::chmod(path("tree/ro").c_str(), 0400);
    ASSERT_EQ(::symlink(path("outside").c_str(), path("tree/sub/link").c_str()), 0);
    ASSERT_EQ(::symlink(path("outside/precious").c_str(), path("tree/filelink").c_str()), 0);
    EXPECT_TRUE(sys().deleteFolderByURI(*uri(path("tree") + "/")));
    EXPECT_FALSE(exists(path("tree")));
    EXPECT_EQ(readAll(path("outside/precious")), "P");
    EXPECT_FALSE(sys().deleteFolderByURI(*uri(path("tree") + "/")));

    // A link named as the tree is not followed.
    ASSERT_EQ(::symlink(path("outside").c_str(), path("linkedtree").c_str()), 0);
    EXPECT_FALSE(sys().deleteFolderByURI(*uri(path("linkedtree") + "/")));
    EXPECT_EQ(readAll(path("outside/precious")), "P");

    ::mkdir(path("empty").c_str(), 0700);
    EXPECT_TRUE(sys().removeFolderByURI(*uri(path("empty/"))));
    EXPECT_FALSE(sys().removeFolderByURI(*uri(path("empty/"))));
    EXPECT_THROW(sys().removeFolderByURI(*uri(path("outside/"))), peru::CError);
}

TEST_F(FileOperations, CreateFolders)
{
    sys().createFolder(*uri(path("a/b/c/")), false);
    EXPECT_TRUE(sys().isFolder(*uri(path("a/b/c/"))));
    sys().createFolder(*uri(path("a/b/c/")), false);
    EXPECT_THROW(sys().createFolder(*uri(path("a/b/c/")), true), peru::CError);
    // With a trailing separator a new folder is no "already exists".
    sys().createFolder(*uri(path("a/new/")), true);
    EXPECT_TRUE(sys().isFolder(*uri(path("a/new/"))));
    writeFile(path("file"), "x");
    EXPECT_FALSE(sys().isFolder(*uri(path("file"))));
    EXPECT_FALSE(sys().isFolder(*uri(path("missing"))));
    EXPECT_TRUE(sys().isFolder(*uri("/")));
    EXPECT_THROW(sys().createFolder(*uri(path("file")), false), peru::CError);
    EXPECT_EQ(sys().getFileSize(*uri(path("file"))), 1u);
    EXPECT_EQ(sys().findFile(*uri(path("file"))), 1u);
    EXPECT_THROW(sys().getFileSize(*uri(path("missing"))), peru::CFileNotFoundError);
    EXPECT_TRUE(sys().fileExists(*uri(path("file"))));
    EXPECT_FALSE(sys().getFileAttributes(*uri(path("missing"))));
}

TEST_F(FileOperations, UniqueNames)
{
    P<peru::IURI> file = sys().createUniqueFile(*uri(m_root + "/"), String("tmp"), String(".png"));
    const std::string name = file->getFileName().str();
    ASSERT_EQ(name.size(), 3u + 8 + 4);
    EXPECT_EQ(name.substr(0, 3), "tmp");
    EXPECT_EQ(name.substr(11), ".png");
    for (char c : name.substr(3, 8))
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << name;
    const std::string filePath = sys().uriToPath(*file, false).str();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(filePath.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    P<peru::IURI> folder = sys().createUniqueFolder(*uri(m_root + "/"), String("dir"), String());
    EXPECT_TRUE(folder->endsWithSlash());
    ASSERT_EQ(::stat(sys().uriToPath(*folder, false).str().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    P<peru::IURI> temp = sys().createTempFile(String("t"), String());
    EXPECT_TRUE(sys().deleteFileByURI(*temp));
    EXPECT_THROW(sys().createUniqueFile(*uri(path("missing/")), String("x"), String()), peru::CError);
}

TEST_F(FileOperations, TrashOnTheSameFileSystem)
{
    // The test's data folder lies on the same file system as its temporary folder.
    writeFile(path("bin"), "trash me");
    EXPECT_TRUE(sys().deleteFileViaShell(*uri(path("bin"))));
    EXPECT_FALSE(exists(path("bin")));
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files";
    EXPECT_EQ(std::system(("grep -rqs 'trash me' '" + trash + "'").c_str()), 0);
    ::mkdir(path("binfolder").c_str(), 0700);
    EXPECT_TRUE(sys().deleteFolderViaShell(*uri(path("binfolder/"))));
    EXPECT_FALSE(exists(path("binfolder")));
    EXPECT_FALSE(sys().deleteFileViaShell(*uri(path("bin"))));
}

TEST_F(FileOperations, TrashRefusedIsAnErrorNeverADeletion)
{
    const std::string other = "/dev/shm/fileops_trash_" + std::to_string(::getpid());
    struct stat a
    {
    }, b{};
    if (::mkdir(other.c_str(), 0700) != 0 || ::stat(other.c_str(), &a) != 0 || ::stat(m_root.c_str(), &b) != 0 ||
        a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    writeFile(other + "/f", "keep");
    // A read-only folder on a file system without a usable trash: the shell reports an error.
    ::chmod(other.c_str(), 0500);
    try {
        sys().deleteFileViaShell(*uri(other + "/f"));
        EXPECT_TRUE(exists(other + "/f") == false) << "reported success but kept the file";
    } catch (const peru::CError& e) {
        EXPECT_NE(std::string(e.what()).find("shell error"), std::string::npos) << e.what();
        EXPECT_EQ(readAll(other + "/f"), "keep");
    }
    ::chmod(other.c_str(), 0700);
    std::system(("rm -rf '" + other + "'").c_str());
}

} // namespace
