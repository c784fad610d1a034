/*
 * Checks how user and system folders are derived from the environment and the user-dirs file, and
 * how a private folder is made inside a shared one. HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and
 * TMPDIR must be set and should name scratch folders, because the tests create entries there and
 * overwrite and delete user-dirs.dirs. Results go through a helper that turns a missing folder
 * into the text "<null>", so one comparison covers both outcomes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
#include "framework/core/error/error.h"
#include "framework/platform/folders.h"
#include "framework/platform/system.h"

namespace {

using peru::P;

std::string env(const char* name)
{
    return std::getenv(name);
}

// The path of a folder URI, or "<null>".
std::string foldersPathOf(const P<peru::IURI>& uri)
{
    if (!uri)
        return "<null>";
    EXPECT_TRUE(uri->isScheme("file")) << uri->toString().str();
    return peru::getSystem()->uriToPath(*uri, false).str();
}

// The folder methods are called on the concrete class, so these tests need the running system to
// be a CSystem.
peru::win32::CSystem& foldersSys()
{
    return *dynamic_cast<peru::win32::CSystem*>(peru::getSystem().get());
}

TEST(Folders, TableFromTheXdgFolders)
{
    const std::string home = env("HOME");
    const std::string config = env("XDG_CONFIG_HOME");
    const std::string music = env("TMPDIR") + "/Music Folder";
    ::mkdir((home + "/Docs").c_str(), 0700);
    ::mkdir(music.c_str(), 0700);
    const std::string dirs = config + "/user-dirs.dirs";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // first lookup. The entries cover a $HOME prefix, an absolute path with a space, and a folder
    // that does not exist.
    std::ofstream(dirs) << "# written by the test\n"
                           "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                           "XDG_MUSIC_DIR=\""
                        << music
                        << "\"\n"
                           "XDG_PICTURES_DIR=\"$HOME/does not exist\"\n";
    struct Case
    {
        std::int32_t kind;
        std::string path;
    };
    // Kinds 0, 4, 6, 7, 9 and even -1 share the documents folder, 1 takes the music entry, and 5
    // lies below the configuration folder. Kinds 2, 3 and 8 come out as the home folder.
    for (const Case& c : {Case{0, home + "/Docs/"}, Case{4, home + "/Docs/"}, Case{1, music + "/"},
                          Case{2, home + "/"}, Case{3, home + "/"}, Case{5, config + "/autostart/"},
                          Case{6, home + "/Docs/"}, Case{7, home + "/Docs/"}, Case{8, home + "/"},
                          Case{9, home + "/Docs/"}, Case{-1, home + "/Docs/"}})
        EXPECT_EQ(foldersPathOf(foldersSys().getUserFolder(c.kind)), c.path) << c.kind;

    EXPECT_EQ(foldersPathOf(foldersSys().getLocalAppDataFolder()), env("XDG_DATA_HOME") + "/");
    EXPECT_EQ(foldersPathOf(foldersSys().getDesktopFolder()), home + "/") << "no desktop named: the home folder";
    EXPECT_EQ(foldersPathOf(foldersSys().getTempFolder()), env("TMPDIR") + "/");
    EXPECT_EQ(foldersPathOf(foldersSys().getWindowsFolder()), "<null>");
    EXPECT_EQ(foldersPathOf(foldersSys().getSpecialFolder(54)), "<null>");
    EXPECT_EQ(foldersPathOf(foldersSys().getSpecialFolder(55)), "<null>");
    EXPECT_EQ(foldersPathOf(foldersSys().getSpecialFolder(40)), home + "/");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(foldersPathOf(foldersSys().getCurrentFolder()), std::string(cwd) + "/");
    EXPECT_EQ(foldersPathOf(foldersSys().getAbsolutePath()), std::string(cwd) + "/");
    // Looks at the URI text itself, as the final slash is what marks a folder there.
    EXPECT_EQ(foldersSys().getUserFolder(1)->toString().str().back(), '/');

    // Without the file, every user folder is the home folder.
    ::unlink(dirs.c_str());
    // The entries worked a moment ago, so the file must not be remembered from the earlier
    // lookups.
    EXPECT_EQ(foldersPathOf(foldersSys().getUserFolder(0)), home + "/");
    EXPECT_EQ(foldersPathOf(foldersSys().getUserFolder(1)), home + "/");
}

TEST(Folders, TemporaryFolderWithoutTmpdirIsTmp)
{
    // A copy is needed: the text getenv points to may not survive unsetenv. The value goes back at
    // the end because other tests build paths from TMPDIR.
    const std::string saved = env("TMPDIR");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(foldersPathOf(foldersSys().getTempFolder()), "/tmp/");
    ::setenv("TMPDIR", saved.c_str(), 1);
}

} // namespace

namespace {

std::string freshSharedFolder()
{
    // mkdtemp replaces the six X in place, so pattern then holds the real name. It makes the
    // folder 0700; the chmod to 01777 opens it to all users with the sticky bit, like /tmp.
    std::string pattern = env("TMPDIR") + "/sharedXXXXXX";
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    ::chmod(pattern.c_str(), 01777);
    return pattern;
}

// The user's folder in a shared folder: made or taken as ours and 0700; a name held by another user, by a file or
// by a link goes to the next name of the row, the same on every call; when every name is held, the error says why.
TEST(Folders, SharedPrivateFolderIsOursAndPrivateOrTheNextName)
{
    // Giving a folder to another user takes root. Otherwise the chown in that row fails, the
    // folder stays ours and the usual name is expected.
    const bool root = ::getuid() == 0;
    struct Row
    {
        const char* name;
        std::function<void(const std::string&)> plant; // puts something at the usual name
        int expectedSuffix;                             // 0: the usual name, n: ".n"
    };
    // The open folder gets its mode from a separate chmod, because the umask would trim bits from
    // the mode given to mkdir.
    const std::vector<Row> rows = {
        {"missing", [](const std::string&) {}, 0},
        {"ours, open to all", [](const std::string& p) { ::mkdir(p.c_str(), 0700), ::chmod(p.c_str(), 0777); }, 0},
        {"a file", [](const std::string& p) { std::ofstream(p) << "x"; }, 1},
        {"a link to a folder of ours", [](const std::string& p) { ::symlink(env("HOME").c_str(), p.c_str()); }, 1},
        {"another user's", [](const std::string& p) { ::mkdir(p.c_str(), 0700), ::chown(p.c_str(), 65534, 65534); },
         root ? 1 : 0},
        {"two names held",
         [](const std::string& p) {
             // The file blocks the usual name and the link blocks ".1", which leaves ".2".
             std::ofstream(p) << "x";
             ::symlink("/", (p + ".1").c_str());
         },
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string shared = freshSharedFolder();
        const std::string usual = shared + "/stem-" + std::to_string(::getuid());
        row.plant(usual);
        const std::string expected = row.expectedSuffix ? usual + "." + std::to_string(row.expectedSuffix) : usual;
        // The shared folder may be given with or without its final slash; the two calls use one
        // form each.
        EXPECT_EQ(peru::win32::sharedPrivateFolder(shared + "/", "stem"), expected);
        EXPECT_EQ(peru::win32::sharedPrivateFolder(shared, "stem"), expected) << "the same folder again";
        // Defines a zeroed variable; the word struct tells the type from the function of the same
        // name.
        struct stat info
        {
        };
        // lstat does not follow links, so a link to a suitable folder would not pass as one.
        ASSERT_EQ(::lstat(expected.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, ::getuid());
    }

    const std::string shared = freshSharedFolder();
    const std::string usual = shared + "/stem-" + std::to_string(::getuid());
    std::ofstream(usual) << "x";
    // Together with the usual name this blocks ten names, up to ".9", so the search has to give
    // up.
    for (int i = 1; i < 10; ++i)
        std::ofstream(usual + "." + std::to_string(i)) << "x";
    try {
        peru::win32::sharedPrivateFolder(shared, "stem");
        ADD_FAILURE() << "no name is free";
    } catch (const peru::CException& error) {
        // The error has to mention the usual name, not just the last one tried.
        EXPECT_NE(error.getText().str().find("\"" + usual + "\" is not a folder"), std::string::npos)
            << error.getText().str();
    }
    // Returns the reason as text instead of raising. The parent is missing too, and it is not made
    // along the way.
    EXPECT_EQ(peru::win32::makePrivateFolder(shared + "/missing/deeper"),
              "\"" + shared + "/missing/deeper\" cannot be made: No such file or directory");
}

} // namespace
