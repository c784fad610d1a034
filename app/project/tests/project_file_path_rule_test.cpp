/*
 * Tries med::projectEntryToLocalFile on a table of entries, with real files made beforehand: a
 * picture, a FIFO and a symbolic link in a fresh folder. An accepted entry yields the local path,
 * a refused one an empty string. The test runs from inside that folder and goes back to the saved
 * directory at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/project/files/project_path_rule.h"

namespace {

// Returns the new folder, or an empty string when it cannot be made; mkdtemp writes the final name
// over the X's in place.
std::string pathRuleTestFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/path-rule-XXXXXX";
    return ::mkdtemp(folder.data()) ? folder : std::string();
}

TEST(ProjectPathRule, OnlyRegularLocalFilesAreTaken)
{
    const std::string folder = pathRuleTestFolder();
    ASSERT_FALSE(folder.empty());
    const std::string picture = folder + "/a b.jpg";
    std::ofstream(picture) << "x";
    const std::string fifo = folder + "/pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = folder + "/link.jpg";
    ASSERT_EQ(::symlink(picture.c_str(), link.c_str()), 0);
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(folder.c_str()), 0) << "so that the relative entry would name a file if it were taken";
    std::ofstream(folder + "/a.jpg") << "x";

    // An escape is decoded, so "/a%20b.jpg" yields the path of "a b.jpg", and a link comes back
    // under its own name, not its target's.
    struct Case
    {
        std::string entry;
        std::string expected;
    } const cases[] = {
        {"file://" + folder + "/a%20b.jpg", picture},
        {"file://localhost" + folder + "/a%20b.jpg", picture},
        {picture, picture},
        {"file://" + link, link},
        {"file://" + folder + "/a%20b.jpg%00.txt", ""},
        {"file://" + fifo, ""},
        {fifo, ""},
        {"/dev/zero", ""},
        {"file:///dev/zero", ""},
        {"http://example.com" + picture, ""},
        {"file://otherhost/x.jpg", ""},
        {"file://otherhost" + picture, ""},
        {"//otherhost" + picture, ""},
        {"a.jpg", ""},
        {"file:a.jpg", ""},
        {"file:///C:/x.jpg", ""},
        {"C:/x.jpg", ""},
        {"C:\\x.jpg", ""},
        {"file://" + folder, ""},
        {"file://" + folder + "/gone.jpg", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(med::projectEntryToLocalFile(wxString::FromUTF8(c.entry)).utf8_string(), c.expected) << c.entry;
    EXPECT_EQ(::chdir(saved), 0);
}

} // namespace
