/*
 * Runs the problem report against real files in a fresh temporary folder and checks the page it
 * writes, the path it hands to the launcher and what it logs. The fixture keeps template and logo
 * in one folder and the written pages in another; report() writes a template, builds a new report
 * object and replaces the launcher with a recorder, so no browser starts. A test then calls show()
 * with the fake log and reads the page back through onlyPage(). That helper expects exactly one
 * page in the work folder, so a test that reads a second page deletes the first one before.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/core/language/app_log.h"
#include "app/core/online/problem_report.h"
#include "framework/core/io/uri.h"
#include "framework/platform/information.h"
#include "tests/support/file_text.h"

namespace {

using common::components::wx::CProblemReport;

// Keeps exceptions only, as "area: text" in UTF-8. The report reads its log from whatever path a
// test has put here.
struct FakeLog : peru::CObject, virtual wxutil::ILogManager
{
    void logMessage(const wxString&, const wxString&) override {}
    void logException(const wxString& area, const wxString& text) override
    {
        exceptions.push_back(std::string((area + wxS(": ") + text).utf8_str()));
    }
    void logDetail(const wxString&, const wxString&) override {}
    void logFile(const wxString&, const wxFileName&) override {}
    wxString getLogFilePath() override { return wxString::FromUTF8(path); }

    std::string path;
    std::vector<std::string> exceptions;
};

// The whole name must match: "cmn", eight upper-case hex digits and ".htm", as in cmn0012ABCD.htm,
// so a logo copied beside the page is not counted. The order is the directory's own, and a folder
// that cannot be opened gives an empty list.
std::vector<std::string> pagesIn(const std::string& folder)
{
    std::vector<std::string> pages;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::regex_match(entry->d_name, std::regex("cmn[0-9A-F]{8}\\.htm")))
                pages.push_back(folder + "/" + entry->d_name);
        ::closedir(dir);
    }
    return pages;
}

wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

class ProblemReportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X in place, so it needs a writable buffer. TMPDIR must be set
        // for the run.
        std::string pattern = std::string(std::getenv("TMPDIR")) + "/reportXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        misc = root + "/misc";
        work = root + "/work";
        ::mkdir(misc.c_str(), 0700);
        ::mkdir(work.c_str(), 0700);
        log.path = root + "/med.log";
        // Holds all five characters that get escaped and one placeholder, so the same log serves
        // the escaping and the replacement checks.
        testsupport::writeFileText(log.path, "line one\n<script>alert('x')</script> & \"q\"\nproduct #PRODUCT#\n");
        testsupport::writeFileText(misc + "/tarvolenLogo.png", "PNG bytes");
    }

    // The report over the test's folders; each opened page is recorded.
    CProblemReport& report(const std::string& templateText, bool opens = true)
    {
        testsupport::writeFileText(misc + "/problemreport.html", templateText);
        // Each call replaces the previous object, so a reference from an earlier call must not be
        // used after the next one.
        reportObject = peru::adoptPtr(
            new CProblemReport(wx(misc + "/problemreport.html"), wx(misc + "/tarvolenLogo.png"), wxS("1.0.2.12 (0666)"),
                               wxS("de-DE"), wxS("Tarvolen Lumetta 2013"), wxS("0666"), wxS("en-US"), wx(work)));
        // Records the page even when it then answers false, which lets a test tell "launcher
        // failed" from "launcher never called".
        reportObject->setLauncher([this, opens](const peru::IURI& page) {
            opened.push_back(peru::win32::nativePath(page));
            return opens;
        });
        return *reportObject;
    }

    // Returns a value, so it can only use EXPECT and has to handle the empty list itself before
    // indexing.
    std::string onlyPage()
    {
        const std::vector<std::string> pages = pagesIn(work);
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? std::string() : testsupport::readFileText(pages[0]);
    }

    std::string root, misc, work;
    FakeLog log;
    peru::P<CProblemReport> reportObject;
    std::vector<std::string> opened;
};

TEST_F(ProblemReportTest, EveryOccurrenceOfEveryPlaceholderIsReplaced)
{
    // #NAMEDESC# and #VERSION# appear twice to show that replacement goes on after the first hit;
    // the brackets make values that are replaced by nothing visible.
    report("<title>#REPORTTITLE#</title>#NAMEDESC#|#NAMEDESC#|#VERSION#|#PRODUCT#|#LANG#|#SYSLANG#|#ENCODING#|"
           "#FORMENCTYPE#|[#FORMACTION#]|[#EDITION#]|[#THOUGHTS#]|#TYPEMESSAGE#|#SUBMITCONTROLTEXT#|#VERSION#")
        .show(log);
    EXPECT_EQ(onlyPage(), "<title>Problem Report: Tarvolen Lumetta 2013</title>Name:|Name:|1.0.2.12 (0666)|0666|"
                          "de-DE|en-US|UTF-8|application/x-www-form-urlencoded|[]|[]|[]|Please enter a message.|"
                          "Submit|1.0.2.12 (0666)");
    EXPECT_TRUE(log.exceptions.empty());
    // An assertion, because the next lines index the first entry.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], pagesIn(work)[0]) << "the written page is what is opened";
    struct stat info
    {
    };
    ASSERT_EQ(::stat(opened[0].c_str(), &info), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the page is private";
}

TEST_F(ProblemReportTest, TheLogArrivesEscapedAndPlaceholdersInsideItAreStillReplaced)
{
    report("<pre>#REPORT#</pre>").show(log);
    // The log's own #PRODUCT# comes out as 0666, so the log text has to be in the page before that
    // placeholder is replaced.
    EXPECT_EQ(onlyPage(), "<pre>line one\n&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;\n"
                          "product 0666\n</pre>");
    // The two UTF-8 bytes of the last letter pass through unchanged; only the five ASCII
    // characters are rewritten.
    EXPECT_EQ(CProblemReport::escapeHtml("a<b>&\"'c\xc3\xa4"), "a&lt;b&gt;&amp;&quot;&#39;c\xc3\xa4");
}

TEST_F(ProblemReportTest, TheLogoIsNamedByItsURIOrCopiedBesideThePage)
{
    // With #LOGO# in the template the logo is referred to by its address; a template that names
    // the file directly, as further down, gets a copy in the work folder instead.
    report("<img src=\"#LOGO#\"><img src=\"#LOGO#\">").show(log);
    const std::string uri = "file://" + misc + "/tarvolenLogo.png";
    EXPECT_EQ(onlyPage(), "<img src=\"" + uri + "\"><img src=\"" + uri + "\">");
    EXPECT_NE(::access((work + "/tarvolenLogo.png").c_str(), F_OK), 0) << "named, so not copied";

    ::unlink(pagesIn(work)[0].c_str());
    // An older copy, even one that is a link elsewhere, is replaced and never written through.
    testsupport::writeFileText(root + "/elsewhere.png", "keep");
    ASSERT_EQ(::symlink((root + "/elsewhere.png").c_str(), (work + "/tarvolenLogo.png").c_str()), 0);
    report("<img src=\"tarvolenLogo.png\">").show(log);
    EXPECT_EQ(onlyPage(), "<img src=\"tarvolenLogo.png\">");
    EXPECT_EQ(testsupport::readFileText(work + "/tarvolenLogo.png"), "PNG bytes");
    EXPECT_EQ(testsupport::readFileText(root + "/elsewhere.png"), "keep");
    EXPECT_TRUE(log.exceptions.empty());
}

TEST_F(ProblemReportTest, AMissingLogoLeavesThePlaceholder)
{
    ::unlink((misc + "/tarvolenLogo.png").c_str());
    report("<img src=\"#LOGO#\">").show(log);
    EXPECT_EQ(onlyPage(), "<img src=\"#LOGO#\">");
    // A missing logo is no error, unlike an unreadable template or log.
    EXPECT_TRUE(log.exceptions.empty());
}

TEST_F(ProblemReportTest, TwoReportsWriteTwoPages)
{
    report("#VERSION#").show(log);
    report("#VERSION#").show(log);
    // The pages come from two separate report objects, so their names have to differ across
    // objects too.
    const std::vector<std::string> pages = pagesIn(work);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0], pages[1]);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ProblemReportTest, UnreadableTemplateOrLogIsLoggedAndThePageBuiltWithout)
{
    // report() writes the template, so it can only be removed between that call and show().
    CProblemReport& shown = report("#REPORT#");
    ::unlink((misc + "/problemreport.html").c_str());
    shown.show(log);
    EXPECT_EQ(log.exceptions, std::vector<std::string>{"ProblemReport: read problemreport.html"});
    // The page is still written and opened, just with no content.
    EXPECT_EQ(onlyPage(), "");
    EXPECT_EQ(opened.size(), 1u);

    ::unlink(pagesIn(work)[0].c_str());
    log.exceptions.clear();
    log.path = root + "/missing.log";
    report("[#REPORT#]").show(log);
    // The message has the fixed name log.txt, whatever the real file is called.
    EXPECT_EQ(log.exceptions, std::vector<std::string>{"ProblemReport: read log.txt"});
    EXPECT_EQ(onlyPage(), "[]");
}

TEST_F(ProblemReportTest, APageThatCannotBeOpenedIsLoggedAndDeleted)
{
    report("#VERSION#", false).show(log);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(pagesIn(work).empty());
    // The launcher was called once, and its false answer leads to both the deletion and this
    // entry.
    EXPECT_EQ(log.exceptions, std::vector<std::string>{"ProblemReport: send problem report"});

    log.exceptions.clear();
    opened.clear();
    ::unlink((work + "/tarvolenLogo.png").c_str());
    // rmdir takes only an empty folder, which is why the logo is unlinked first; the page is
    // already gone.
    ASSERT_EQ(::rmdir(work.c_str()), 0);
    report("#VERSION#").show(log);
    EXPECT_TRUE(opened.empty()) << "no page folder, no page";
    EXPECT_EQ(log.exceptions, std::vector<std::string>{"ProblemReport: send problem report"});
}

} // namespace

namespace {

// readlink adds no terminator, so the text is built from the returned length. The slash is kept:
// "/a/b/test" gives "/a/b/". If the link cannot be read the text is empty, rfind gives npos, npos
// + 1 wraps to 0 and the result is empty.
std::string executableFolder()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string text(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return text.substr(0, text.rfind('/') + 1);
}

// The template the program ships carries every placeholder and posts nowhere.
TEST_F(ProblemReportTest, TheShippedTemplateIsFilledCompletely)
{
    const std::string shipped = testsupport::readFileText(executableFolder() + "misc/problemreport.html");
    ASSERT_FALSE(shipped.empty());
    for (const char* placeholder :
         {"#NAMEDESC#",    "#EMAILDESC#", "#EMAILIMPORTANT#",    "#THOUGHTSDESC#", "#SYSTEMREPORTDESC#",
          "#REPORTTITLE#", "#TASKDESC#",  "#SUBMITCONTROLTEXT#", "#ERRORTEXT#",    "#SUCCESSTEXT#",
          "#REPORT#",      "#THOUGHTS#",  "#PRODUCT#",           "#EDITION#",      "#VERSION#",
          "#LANG#",        "#SYSLANG#",   "#ENCODING#",          "#FORMACTION#",   "#FORMENCTYPE#",
          "#TYPENAME#",    "#TYPEEMAIL#", "#INVALIDEMAIL#",      "#TYPEMESSAGE#",  "#LOGO#"})
        EXPECT_NE(shipped.find(placeholder), std::string::npos) << placeholder;

    report(shipped).show(log);
    const std::string page = onlyPage();
    // The closing "#" is required, so a colour such as #FFF in the style does not count as a
    // leftover.
    EXPECT_FALSE(std::regex_search(page, std::regex("#[A-Z]+#"))) << "a placeholder was left";
    EXPECT_FALSE(std::regex_search(page, std::regex("https?:"))) << "nothing on the page reaches out";
    // Without an action attribute the form names no address to send to.
    EXPECT_EQ(page.find(" action="), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert"), std::string::npos);
}

} // namespace
