/*
 * Checks how currentError turns whatever exception is being handled into a CError with a kind,
 * details and an extra text. Fake engine and graph errors supply fixed values, and caught throws
 * each error so that currentError sees it in flight. The expected details are exact, line by line,
 * so a changed label or a missing line break fails a row.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include <wx/arrstr.h>

#include "authoring/data/authoring_error.h"

using authed::data::CError;
using authed::data::currentError;

namespace {

// An engine error as the engine hands it out: one reference, released by its holder.
class EngineError : public kestrel::IError
{
public:
    void addRef() noexcept override { ++m_refs; }
    void release() noexcept override
    {
        // The count starts at 1 for the creator, so the release that brings it to 0 deletes the
        // object; nothing may touch it after that.
        if (--m_refs == 0)
            delete this;
    }
    int32_t getCode() const noexcept override { return 5; }
    const char* getString() const noexcept override { return "parse failed"; }
    const char* getWhat() const noexcept override { return "InfileParse"; }
    int32_t getAdditionalCode() const noexcept override { return -3; }
    const char* getXML() const noexcept override { return nullptr; }
    virtual ~EngineError() = default;

private:
    std::atomic<int> m_refs{1};
};

// Each getter gives a different text, apart from the empty log, so a mixed-up pair of lines in the
// details would show.
class GraphError : public mge::IError
{
public:
    const char* getErrorString() const override { return "CouldNotBuildGraph"; }
    const char* getAdditionalErrorString() const override { return "no encoder"; }
    const char* getGraphXml() const override { return "<graph/>"; }
    const char* getNvxLog() const override { return ""; }
    std::int32_t getErrorCode() const override { return 1; }
};

// The throw copies the error with its static type E, so the argument must be passed as its
// concrete class. currentError has to be called inside the handler, where an exception is still
// current.
template <class E> CError caught(const E& error)
{
    try {
        throw error;
    } catch (...) {
        return currentError();
    }
}

// An int belongs to no exception class, so it reaches the last fallback: "unknown exception" with
// empty details.
CError caughtInt()
{
    try {
        throw 7;
    } catch (...) {
        return currentError();
    }
}

} // namespace

// The rows also fix some less obvious results. The encode error takes its kind from its own second
// argument and gives its text without labels, and only it fills the extra text. The wrapped engine
// error repeats its values in a second block that adds the additional code. The single byte E9 in
// the standard error must come out as one accented letter, although it is not valid UTF-8.
TEST(AuthoringError, EveryFamilyGivesItsKindAndDetails)
{
    const wxString none;
    const struct
    {
        const char* name;
        CError error;
        wxString kind;
        wxString details;
        wxString extra;
    } rows[] = {
        {"engine link", caught(kestrel::wx::handler::CKestrelError(nullptr, "no engine")), "CKestrelError",
         "e.getCode()\n0\ne.getWhat()\n\ne.getString()\nno engine\ne.getXML()\n\n", none},
        {"engine link wrapping", caught(kestrel::wx::handler::CKestrelError(new EngineError(), "")), "CKestrelError",
         "e.getCode()\n5\ne.getWhat()\nInfileParse\ne.getString()\nparse failed\ne.getXML()\n\n"
         "CKestrelError included kestrel::IError\n"
         "pError->getCode()\n5\npError->getString()\nparse failed\npError->getWhat()\nInfileParse\n"
         "pError->getAdditionalCode()\n-3\npError->getXML()\n\n",
         none},
        {"application", caught(med::CError(7, "x")), "med::IError",
         "e.getCode()\n7\ne.getString()\nx\ne.getWhat()\nXMLError\ne.getXML()\n\n", none},
        {"media graph", caught(GraphError()), "mpl::IError",
         "e.getErrorCode()\n1\ne.getErrorString()\nCouldNotBuildGraph\ne.getAdditionalErrorString()\nno encoder\n"
         "e.getNvxLog()\n\ne.getGraphXml()\n<graph/>\n",
         none},
        {"encode", caught(brm::filesystem::CEncodeError("disc full", "EncodeError", "movie12")), "EncodeError",
         "disc full", "movie12"},
        {"framework", caught(peru::CError("bad file", "FileError")), "peru::CError",
         "pErr->getType()\nFileError\npErr->getText()\nbad file\n", none},
        {"framework exception", caught(peru::CException("Unknown Movie type", peru::String())), "peru::CError",
         "pErr->getType()\n\npErr->getText()\nUnknown Movie type\n", none},
        {"standard", caught(std::runtime_error("caf\xE9")), "std::exception",
         wxString::FromUTF8("pErr->what()\ncaf\xC3\xA9\n"), none},
        {"anything else", caughtInt(), "unknown exception", "", none},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.getKind(), row.kind) << row.name;
        EXPECT_EQ(row.error.getDetails(), row.details) << row.name;
        EXPECT_EQ(row.error.getExtra(), row.extra) << row.name;
    }
}

// The labels do not match the getter names of med::IError: getString shows getMessage, getWhat
// shows getCodeName and getXML shows getDetails.
TEST(AuthoringError, ApplicationErrorGivesEightLines)
{
    struct Error : med::IError
    {
        std::int32_t getCode() const override { return 7; }
        const char* getMessage() const override { return "x"; }
        const char* getCodeName() const override { return "y"; }
        const char* getDetails() const override { return ""; }
    };
    const CError error{Error()};
    // The '\0' switches off wxSplit's escape character, so a backslash in a text would not swallow
    // a separator.
    wxArrayString lines = wxSplit(error.getDetails(), '\n', '\0');
    // Each of the eight lines ends in a line break, so splitting leaves one more empty piece after
    // the last: 8 + 1 = 9.
    ASSERT_EQ(lines.size(), 9u) << "eight lines and the end of the last";
    const char* expected[] = {"e.getCode()", "7", "e.getString()", "x", "e.getWhat()", "y", "e.getXML()", "", ""};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << i;
}

// The original is destroyed at the end of the inner block, so the assigned copy must hold its
// texts by itself.
TEST(AuthoringError, CopiesKeepTheTexts)
{
    CError copy;
    {
        const CError original = caught(brm::filesystem::CEncodeError("t", "k", "e"));
        copy = original;
    }
    EXPECT_EQ(copy.getKind(), "k");
    EXPECT_EQ(copy.getDetails(), "t");
    EXPECT_EQ(copy.getExtra(), "e");
}
