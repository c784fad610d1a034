/*
 * Checks the small helpers that carry texts, paths and number steps between the program's own
 * types and the toolkit's. Expected results are written out as literals, apart from the
 * path-to-URI test, which runs the shortcut and the system's own route side by side and demands
 * equal text. Outputs filled by reference start with old content or are used twice, so a helper
 * that adds instead of replacing is noticed.
 */
#include <gtest/gtest.h>

#include "framework/core/io/uri.h"
#include "framework/core/system/system.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/sub_folder.h"

TEST(ToolkitGlue, LocalizedTexts)
{
    // No language carries this key: the default comes back unchanged.
    EXPECT_EQ(peru::localizeWx(peru::String("med.test.nokey"), peru::String("Start- and endtime not set")),
              wxString(wxT("Start- and endtime not set")));
    peru::String out;
    peru::localizeInto(out, peru::String("med.test.nokey"), peru::String("Default"));
    EXPECT_EQ(out.str(), "Default");
}

TEST(ToolkitGlue, Paths)
{
    // A backslash is a name character here: kept as it is.
    EXPECT_EQ(med::toForwardSlashPath(wxT("C:\\dir\\a.jpg")), wxString(wxT("C:\\dir\\a.jpg")));
    EXPECT_EQ(med::toForwardSlashPath(wxT("/dir/a.jpg")), wxString(wxT("/dir/a.jpg")));
    // The opposite direction does replace: the forward slash becomes a backslash even on a system
    // where that is no separator.
    EXPECT_EQ(med::toBackslashPath(wxT("zoom/in.xml")), wxString(wxT("zoom\\in.xml")));

    // The number goes between name and extension, so the backup keeps its file type.
    EXPECT_EQ(med::makeBackupFileName(wxFileName(wxT("/var/log/app.log"))).GetFullPath(),
              wxString(wxT("/var/log/app.1.log")));
    // Without an extension the dot after the number still appears, so the name ends in a point.
    EXPECT_EQ(med::makeBackupFileName(wxFileName(wxT("/var/log/app"))).GetFullName(), wxString(wxT("app.1.")));

    const wxString uri = peru::pathToURIWxString(wxT("/tmp/a b.txt"));
    EXPECT_TRUE(uri.StartsWith(wxT("file:")));
    EXPECT_EQ(peru::uriTextToPathWx(uri), wxString(wxT("/tmp/a b.txt")));
    // A URI of another scheme has no local path and yields an empty string, which callers must
    // test for.
    EXPECT_TRUE(peru::uriTextToPathWx(wxT("http://example.com/a")).IsEmpty());
}

// The paths converted without the URI's own machinery give the URI it gives, and those it must escape or resolve
// still go through it.
TEST(ToolkitGlue, PathsGiveTheUriTheSystemGives)
{
    for (const char* path :
         {"/work/s-save-fixture/a.jpg", "/a", "/A_b-9/c.d.e", "/x/.hidden/y..z", "/tmp/a b.txt", "/tmp/Tom & Jerry.jpg",
          "/tmp/a%20b", "/tmp/./a.jpg", "/tmp/../a.jpg", "/tmp//a.jpg", "/tmp/a/", "/tmp/~user/a.jpg",
          "/tmp/caf\xc3\xa9.jpg", "/tmp/a#b?c.jpg", "relative/a.jpg", "/", "/.", "/.."}) {
        const wxString wide = wxString::FromUTF8(path);
        const peru::P<peru::IURI> uri = peru::pathToURIViaSystem(peru::fromWxString(wide));
        // The pointer is used on the next line, so a null result has to end the test here.
        ASSERT_TRUE(uri) << path;
        EXPECT_EQ(peru::pathToURIWxString(wide).utf8_string(), peru::toWxString(uri->toString()).utf8_string()) << path;
    }
}

TEST(ToolkitGlue, LinearSteps)
{
    // The old 9 must be gone afterwards. The step is (1 - 0) / 4 = 0.25 and the end value 1 is
    // left out, giving 0, 0.25, 0.5, 0.75.
    std::vector<double> steps{9};
    med::fillLinearSteps(0, 1, 4, steps);
    EXPECT_EQ(steps, (std::vector<double>{0, 0.25, 0.5, 0.75}));
    // A count of zero must empty the vector without dividing by it.
    med::fillLinearSteps(0, 1, 0, steps);
    EXPECT_TRUE(steps.empty());
}

TEST(ToolkitGlue, SubFolders)
{
    const struct
    {
        wxFileName folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {wxFileName::DirName("/opt/prog"), "skins", "/opt/prog/skins/"},
        {wxFileName::DirName("/opt/prog/skins/"), "my themes", "/opt/prog/skins/my themes/"},
        {wxFileName("/opt/prog/lumetta"), "skins", "/opt/prog/skins/"}, // the file name is left out
        {wxFileName(), "lang", "lang/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(med::subFolder(c.folder, c.name).GetFullPath(), wxString(c.expected)) << c.expected;
}
