#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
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
    EXPECT_EQ(foldersSys().getUserFolder(1)->toString().str().back(), '/');

    // Without the file, every user folder is the home folder.
    ::unlink(dirs.c_str());
    EXPECT_EQ(foldersPathOf(foldersSys().getUserFolder(0)), home + "/");
    EXPECT_EQ(foldersPathOf(foldersSys().getUserFolder(1)), home + "/");
}

TEST(Folders, TemporaryFolderWithoutTmpdirIsTmp)
{
    const std::string saved = env("TMPDIR");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(foldersPathOf(foldersSys().getTempFolder()), "/tmp/");
    ::setenv("TMPDIR", saved.c_str(), 1);
}

} // namespace
