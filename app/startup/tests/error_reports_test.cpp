/*
 * Calls each med::report function with an exception and checks the lines that reach the log. The
 * functions find their log through the global application object, so the fixture puts a recording
 * log there before each test and takes it out afterwards. Each recorded line starts with M, E or D
 * for the log method that was called.
 */
#include "app/startup/error_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/language/app_log.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/error.h"
#include "render/enginelink/kestrel_error.h"

namespace {

// Keeps every line with its entry kind.
class CRecordingLog : public peru::CObject, public virtual wxutil::ILogManager
{
public:
    void logMessage(const wxString& area, const wxString& text) override { add("M", area, text); }
    void logException(const wxString& area, const wxString& text) override { add("E", area, text); }
    void logDetail(const wxString& area, const wxString& text) override { add("D", area, text); }
    void logFile(const wxString&, const wxFileName&) override {}
    wxString getLogFilePath() override { return wxString(); }

    std::vector<std::string> lines;

private:
    void add(const char* kind, const wxString& area, const wxString& text)
    {
        lines.push_back(std::string(kind) + " " + std::string(area.utf8_str()) + ": " + std::string(text.utf8_str()));
    }
};

class ErrorReports : public testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture keeps its own pointer to the log, so the lines can still be read after the
        // application has let go of it.
        peru::createInto<CRecordingLog>(m_log);
        med::getMovieEditorApp()->setLogManager(peru::P<wxutil::ILogManager>(m_log.get()));
    }
    // The application object outlives the test, so a log left in it would reach into the next one.
    void TearDown() override { med::getMovieEditorApp()->setLogManager(nullptr); }

    peru::P<CRecordingLog> m_log;
};

// An exception whose what() gives nothing.
class CSilent : public std::exception
{
public:
    const char* what() const noexcept override { return nullptr; }
};

TEST_F(ErrorReports, EachKindWritesItsHeaderAndEveryPair)
{
    med::reportKestrelError(med::CKestrelError(nullptr), nullptr);
    // Each pair is two detail lines, a name and then its value: names stand at the odd indexes,
    // values at the even ones from 2 to 8.
    ASSERT_EQ(m_log->lines.size(), 9u) << "a header and four pairs";
    EXPECT_EQ(m_log->lines[0], "E med: CKestrelError");
    EXPECT_EQ(m_log->lines[1], "D med: e.getCode()");
    EXPECT_EQ(m_log->lines[3], "D med: e.getWhat()");
    EXPECT_EQ(m_log->lines[8], "D med: ") << "an empty value is still written";

    m_log->lines.clear();
    med::reportStdException(CSilent());
    // A what() that gives null leaves the header without any pair.
    EXPECT_EQ(m_log->lines, (std::vector<std::string>{"E med: std::exception"}));

    m_log->lines.clear();
    med::reportPeruError(peru::CException("broken", "CException"));
    EXPECT_EQ(m_log->lines, (std::vector<std::string>{"E med: peru::CError", "D med: pErr->getType()",
                                                      "D med: CException", "D med: pErr->getText()",
                                                      "D med: broken"}));

    m_log->lines.clear();
    med::reportEncodeError(brm::filesystem::CEncodeError("", "encode", "item3"));
    EXPECT_EQ(m_log->lines, (std::vector<std::string>{"E med: brm::filesystem::CEncodeError", "D med: pErr->getType()",
                                                      "D med: encode", "D med: pErr->getText()", "D med: ",
                                                      "D med: pErr->getInfileId()", "D med: item3"}));

    m_log->lines.clear();
    med::reportStdException(std::runtime_error("d\xe9j\xe0"));
    ASSERT_EQ(m_log->lines.size(), 3u);
    // The byte e9 becomes c3 a9 and e0 becomes c3 a0 in UTF-8.
    EXPECT_EQ(m_log->lines[2], "D med: d\xc3\xa9j\xc3\xa0") << "what() is read as ISO-8859-1";

    m_log->lines.clear();
    med::reportUnknownException();
    EXPECT_EQ(m_log->lines, (std::vector<std::string>{"E med: unknown exception"}));
}

TEST_F(ErrorReports, NothingIsWrittenWithoutALog)
{
    med::getMovieEditorApp()->setLogManager(nullptr);
    // With no log set the call must simply return, and the recording log, now detached, must stay
    // empty.
    med::reportStdException(std::runtime_error("lost"));
    EXPECT_TRUE(m_log->lines.empty());
}

} // namespace
