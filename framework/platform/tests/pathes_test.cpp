/*
 * Checks conversion between paths and URIs in both directions, then the probing, file name and
 * environment variable calls of the object getPathes returns. Small helpers turn UTF-8 text into
 * String and results back into plain text, so expected values can be written as byte strings. The
 * table tests name the current row with SCOPED_TRACE, so a failure shows its input. Probing needs
 * real files, so a fixture makes a folder with one file for each of those tests, while the
 * variable tests work on the environment of the test process itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/core/io/pathes.h"
#include "framework/core/object/services.h"
#include "tests/support/text_values.h"

namespace {

using peru::P;
using peru::String;

String utf8(const std::string& text)
{
    return String(text);
}

// The path starts empty, so a URI without a local path compares equal to "". The parse result is
// dereferenced at once, so the text must be parseable.
std::string pathOf(const char* uriText, bool otherSchemesAsText = false)
{
    String path;
    peru::uriToPath(path, *peru::parseURI(utf8(uriText)), otherSchemesAsText);
    return testsupport::shown(path);
}

P<peru::IURI> uriOf(const std::string& path)
{
    P<peru::IURI> uri;
    peru::pathToURI(uri, utf8(path));
    return uri;
}

TEST(PathesTest, TheServiceIsOneObject)
{
    P<peru::IPathes>& first = peru::getPathes();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), peru::getPathes().get());
}

struct UriToPathCase
{
    const char* uri;
    const char* path;
};

// An empty path means the URI names nothing local. Escapes are decoded once, so a%25b gives a%b,
// and %5C gives a backslash that stays part of the name.
const std::vector<UriToPathCase> kUriToPathCases = {
    {"file:///home/u/a%20b/c.txt", "/home/u/a b/c.txt"},
    {"FILE:///tmp/x", "/tmp/x"},
    {"file://localhost/tmp/x", "/tmp/x"},
    {"file://LocalHost/tmp/x", "/tmp/x"},
    // Other hosts are not reachable as local paths.
    {"file://server/share/x", ""},
    // A drive-letter URI from a Windows-made project names a path that does not exist here.
    {"file:///C:/x/y.jpg", "/C:/x/y.jpg"},
    {"file:///tmp/a%5Cb", "/tmp/a\\b"},
    {"file:///tmp/a/./b/../c", "/tmp/a/c"},
    {"rel/a%25b", "rel/a%b"},
    {"", ""},
    {"file://localhost", ""},
    {"x://h/p", ""},
};

TEST(PathesTest, UriToPathTable)
{
    for (const UriToPathCase& c : kUriToPathCases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(pathOf(c.uri), c.path);
    }
    EXPECT_EQ(pathOf("x://h/p", true), "x://h/p");
    EXPECT_EQ(pathOf("file:///a", true), "/a");
    EXPECT_EQ(pathOf("", true), "");
}

// What any of these names becomes as a URI comes back as the same text.
const std::vector<std::string> kRoundTripPaths = {
    "/home/u/pic.jpg",
    "/",
    "/tmp/dir/",
    "rel/dir/pic.jpg",
    "pic.jpg",
    "../up/pic.jpg",
    "/home/u/My Pictures/a b.jpg",
    " lead and trail ",
    "/tmp/100%/x%20y%",
    "/home/j\xc3\xbcrgen/Bilder/\xc3\xa9t\xc3\xa9 \xe2\x82\xac.jpg",
    "/tmp/\xf0\x9f\x98\x80.png",
    "/tmp/back\\slash.jpg",
    "C:/Users/u/pic.jpg",
    "C:\\Users\\u\\pic.jpg",
    "/tmp/a?b#c;d=e@f&g+h$i,j:k.jpg",
    "/tmp/[x]{y}<z>\"q\"|^`.jpg",
};

TEST(PathesTest, PathsRoundTrip)
{
    for (const std::string& path : kRoundTripPaths) {
        SCOPED_TRACE(path);
        const P<peru::IURI> uri = uriOf(path);
        ASSERT_TRUE(uri);
        String back;
        peru::uriToPath(back, *uri, false);
        EXPECT_EQ(testsupport::shown(back), path);
        // C:/Users/u/pic.jpg has no leading slash and takes the other branch, where hasScheme must
        // be false: its C must not be read as a scheme.
        if (path[0] == '/') {
            // Absolute paths are "file" URIs whose text also survives a round trip.
            EXPECT_TRUE(uri->isScheme("file"));
            const std::string text = uri->toString().str();
            // rfind with position 0 is a starts-with test. Together the two lines demand exactly
            // three slashes, so the path's own slash must not be added twice.
            EXPECT_EQ(text.rfind("file:///", 0), 0u) << text;
            EXPECT_NE(text.rfind("file:////", 0), 0u) << text;
            String again;
            // The first trip used the URI object; this one parses its text again, so a # or ? left
            // unescaped would cut the name short here.
            peru::uriToPath(again, *peru::parseURI(uri->toString()), false);
            EXPECT_EQ(testsupport::shown(again), path);
        } else {
            EXPECT_TRUE(uri->isRelative());
            EXPECT_FALSE(uri->hasScheme());
        }
    }
}

TEST(PathesTest, AbsolutePathsBecomeFileUris)
{
    EXPECT_EQ(testsupport::shown(uriOf("/home/u/a b/%.jpg")->toString()), "file:///home/u/a%20b/%25.jpg");
    EXPECT_EQ(testsupport::shown(uriOf("/home/u/a b/%.jpg")->toASCIIString()), "file:///home/u/a%20b/%25.jpg");
    EXPECT_EQ(testsupport::shown(uriOf("/tmp/back\\slash")->toString()), "file:///tmp/back%5cslash");
    // Resolving a relative name against the folder's URI gives the file's URI.
    const P<peru::IURI> folder = uriOf("/home/u/");
    // The trailing slash of the folder matters: by the standard URI rules a base of /home/u would
    // lose its last segment and give /home/sub%20dir/x.jpg.
    const peru::CURI file(*folder, *uriOf("sub dir/x.jpg"));
    EXPECT_EQ(testsupport::shown(file.toString()), "file:///home/u/sub%20dir/x.jpg");
}

TEST(PathesTest, FileUrlTextIsTheUnescapedPath)
{
    EXPECT_EQ(testsupport::shown(peru::parseURI("file:///home/a%20b/c%25")->toFileURLText()), "file:///home/a b/c%");
    EXPECT_EQ(testsupport::shown(uriOf("/tmp/back\\slash")->toFileURLText()), "file:///tmp/back\\slash");
}

class PathesProbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pathes-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern must be writable and holds
        // the real folder name only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        // The space and the two-byte letter are escaped in the URI, so probing finds the file only
        // if it decodes them.
        m_file = m_folder + "/a b \xc3\xa9.jpg";
        FILE* f = std::fopen(m_file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    void TearDown() override
    {
        // The file goes first because rmdir removes only an empty folder.
        std::remove(m_file.c_str());
        rmdir(m_folder.c_str());
    }
    static bool probe(const P<peru::IURI>& uri) { return peru::getPathes()->probePath(*uri); }

    std::string m_folder;
    std::string m_file;
};

TEST_F(PathesProbeTest, OnlyExistingFilesCanBeOpened)
{
    EXPECT_TRUE(probe(uriOf(m_file)));
    EXPECT_TRUE(probe(peru::parseURI(uriOf(m_file)->toString())));
    EXPECT_FALSE(probe(uriOf(m_folder)));
    EXPECT_FALSE(probe(uriOf(m_folder + "/")));
    EXPECT_FALSE(probe(uriOf(m_folder + "/missing.jpg")));
    EXPECT_FALSE(probe(peru::parseURI("")));
    // The raw path is still escaped, so it can be joined into URI text; only the scheme here, and
    // the host below, differ from a URI that can be opened.
    EXPECT_FALSE(probe(peru::parseURI("x://h" + uriOf(m_file)->getRawPath())));
    EXPECT_FALSE(probe(peru::parseURI("file://server" + uriOf(m_file)->getRawPath())));
}

struct FileNameCase
{
    const char* name;
    const char* before;
    bool valid;
    const char* after;
};

// isValidFileName appends to the text it is given: "x" with the name a?b:c becomes "x, ?, :".
// Repeated characters are listed again, a valid name leaves the text alone, and an empty name
// counts as valid.
const std::vector<FileNameCase> kFileNameCases = {
    {"holiday 2013 (1).jpg", "", true, ""},
    {"ok.jpg", "kept", true, "kept"},
    {"a?b:c", "", false, "?, :"},
    {"a?b:c", "x", false, "x, ?, :"},
    {"\"*/:<>?\\|", "", false, "\", *, /, :, <, >, ?, \\, |"},
    {"??", "", false, "?, ?"},
    {"caf\xc3\xa9 & co; #1 %.jpg", "", true, ""},
    {"", "", true, ""},
};

TEST(PathesTest, ValidFileNames)
{
    for (const FileNameCase& c : kFileNameCases) {
        SCOPED_TRACE(c.name);
        String invalid = utf8(c.before);
        EXPECT_EQ(peru::getPathes()->isValidFileName(utf8(c.name), invalid), c.valid);
        EXPECT_EQ(testsupport::shown(invalid), c.after);
    }
}

std::string expanded(const std::string& text)
{
    String out;
    peru::getPathes()->expandEnvironmentStrings(out, utf8(text));
    return testsupport::shown(out);
}

std::string folded(const std::string& text)
{
    String out;
    peru::getPathes()->unexpandEnvironmentStrings(out, utf8(text));
    return testsupport::shown(out);
}

TEST(PathesTest, EnvironmentVariablesExpand)
{
    ASSERT_EQ(setenv("LUMETTA_PATHES_VAR", "/v \xc3\xa9", 1), 0);
    ASSERT_EQ(setenv("LUMETTA_PATHES_EMPTY", "", 1), 0);
    unsetenv("LUMETTA_PATHES_NONE");
    // A variable set to nothing expands to nothing, but an unset one stays as written, and its
    // closing percent sign does not open the next name. The split literal keeps the b from being
    // read as part of the hex escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"%LUMETTA_PATHES_VAR%/x", "/v \xc3\xa9/x"},
        {"a%LUMETTA_PATHES_VAR%b%LUMETTA_PATHES_VAR%", "a/v \xc3\xa9"
                                                       "b/v \xc3\xa9"},
        {"[%LUMETTA_PATHES_EMPTY%]", "[]"},
        {"%LUMETTA_PATHES_NONE%/x", "%LUMETTA_PATHES_NONE%/x"},
        {"%LUMETTA_PATHES_NONE%LUMETTA_PATHES_VAR%", "%LUMETTA_PATHES_NONE%LUMETTA_PATHES_VAR%"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"no variables", "no variables"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(expanded(text), expected);
    }
}

TEST(PathesTest, HomeFoldsToAVariable)
{
    const char* homeValue = std::getenv("HOME");
    ASSERT_TRUE(homeValue && *homeValue && std::string(homeValue) != "/");
    std::string home = homeValue;
    // Without trailing slashes, home + "/pics" has a single slash at the join, as the expected
    // texts need.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    EXPECT_EQ(folded(home + "/pics/a.jpg"), "%HOME%/pics/a.jpg");
    EXPECT_EQ(folded(home), "%HOME%");
    // Folding needs a whole path component: a sibling folder whose name merely begins like home
    // stays as it is, and so does home in the middle of a path.
    EXPECT_EQ(folded(home + "x/a.jpg"), home + "x/a.jpg");
    EXPECT_EQ(folded("/elsewhere" + home), "/elsewhere" + home);
    EXPECT_EQ(folded("rel/a.jpg"), "rel/a.jpg");
    EXPECT_EQ(expanded(folded(home + "/pics/a b.jpg")), home + "/pics/a b.jpg");
}

} // namespace
