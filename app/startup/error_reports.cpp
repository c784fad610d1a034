/*
 * Turns a caught error into entries of the application's log. Each function builds a CReport
 * inside guarded: the constructor logs the header, and each line call then logs a getter's label
 * and its value as two separate details. Entries go out one by one, so when a getter or the log
 * throws halfway, what was already logged stays and the rest is dropped without a word.
 */
#include "app/startup/error_reports.h"

#include "app/shell/movie_editor_app.h"
#include "engine/include/kestrel_abi.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "render/encode/encoder.h"
#include "render/enginelink/kestrel_error.h"

namespace med {

namespace {

wxString fromPeru(const peru::String& text)
{
    return wxString::FromUTF8(text.str());
}

// Holds the application object for the whole report; a report never throws.
class CReport
{
public:
    explicit CReport(const wxString& header) : m_app(getMovieEditorApp())
    {
        if (m_app)
            m_app->logException(header);
    }
    void line(const char* label, const wxString& value)
    {
        // The arguments are evaluated before this check, so the caller's getters run even when
        // there is no application to log to.
        if (!m_app)
            return;
        m_app->logDetail(label);
        m_app->logDetail(value);
    }
    void line(const char* label, std::int32_t value) { line(label, wxString::Format("%d", value)); }

private:
    peru::P<CMovieEditorApp> m_app;
};

// Runs write and drops whatever it throws. The reports are called while another exception is being
// handled, and an exception leaving this noexcept function would end the process through
// std::terminate.
template <class Write> void guarded(Write write) noexcept
{
    try {
        write();
    } catch (...) {
    }
}

} // namespace

void reportKestrelError(const CKestrelError& e, const kestrel::IError* included)
{
    guarded([&] {
        CReport report("CKestrelError");
        report.line("e.getCode()", e.getCode());
        report.line("e.getWhat()", peru::utf8ToWxString(e.getCodeName()));
        report.line("e.getString()", peru::utf8ToWxString(e.getMessage()));
        report.line("e.getXML()", peru::utf8ToWxString(e.getDetails()));
        // This return leaves only the lambda; a null included simply ends the report after the
        // outer error's values.
        if (!included)
            return;
        // A second header sets the engine error's values apart from those of the error that
        // carries it, since several labels differ only in their prefix.
        CReport inner("CKestrelError included kestrel::IError");
        inner.line("pError->getCode()", included->getCode());
        inner.line("pError->getString()", peru::utf8ToWxString(included->getString()));
        inner.line("pError->getWhat()", peru::utf8ToWxString(included->getWhat()));
        inner.line("pError->getAdditionalCode()", included->getAdditionalCode());
        inner.line("pError->getXML()", peru::utf8ToWxString(included->getXML()));
    });
}

void reportKestrelEngineError(const kestrel::IError& e)
{
    guarded([&] {
        CReport report("kestrel::IError");
        report.line("e.getCode()", e.getCode());
        report.line("e.getString()", peru::utf8ToWxString(e.getString()));
        report.line("e.getWhat()", peru::utf8ToWxString(e.getWhat()));
        report.line("e.getAdditionalCode()", e.getAdditionalCode());
        report.line("e.getXML()", peru::utf8ToWxString(e.getXML()));
    });
}

// The labels are fixed log text and not always the getter that is called: "e.getString()" shows
// getMessage(), "e.getWhat()" shows getCodeName() and "e.getXML()" shows getDetails(), the same
// pairing as in reportKestrelError.
void reportMedError(const IError& e)
{
    guarded([&] {
        CReport report("med::IError");
        report.line("e.getCode()", e.getCode());
        report.line("e.getString()", peru::utf8ToWxString(e.getMessage()));
        report.line("e.getWhat()", peru::utf8ToWxString(e.getCodeName()));
        report.line("e.getXML()", peru::utf8ToWxString(e.getDetails()));
    });
}

void reportMgeError(const mge::IError& e)
{
    guarded([&] {
        CReport report("mpl::IError");
        report.line("e.getErrorCode()", e.getErrorCode());
        report.line("e.getErrorString()", peru::utf8ToWxString(e.getErrorString()));
        report.line("e.getAdditionalErrorString()", peru::utf8ToWxString(e.getAdditionalErrorString()));
        report.line("e.getNvxLog()", peru::utf8ToWxString(e.getNvxLog()));
        report.line("e.getGraphXml()", peru::utf8ToWxString(e.getGraphXml()));
    });
}

void reportEncodeError(const brm::filesystem::CEncodeError& e)
{
    guarded([&] {
        CReport report("brm::filesystem::CEncodeError");
        report.line("pErr->getType()", fromPeru(e.getType()));
        report.line("pErr->getText()", fromPeru(e.getText()));
        report.line("pErr->getInfileId()", fromPeru(e.getInfileId()));
    });
}

void reportFileSystemError(const brm::filesystem::CError& e)
{
    guarded([&] {
        CReport report("brm::filesystem::CError");
        report.line("pErr->getType()", fromPeru(e.getType()));
        report.line("pErr->getText()", fromPeru(e.getText()));
    });
}

void reportPeruError(const peru::CException& e)
{
    guarded([&] {
        // The header is the same for every peru::CException, whatever its derived class.
        CReport report("peru::CError");
        report.line("pErr->getType()", fromPeru(e.getType()));
        report.line("pErr->getText()", fromPeru(e.getText()));
    });
}

void reportStdException(const std::exception& e)
{
    guarded([&] {
        CReport report("std::exception");
        // A null text leaves the header alone in the log. ISO 8859-1 gives every byte a character,
        // so the conversion cannot fail on odd bytes; the UTF-8 pair C3 A9 is logged as two
        // characters, not one.
        if (const char* what = e.what())
            report.line("pErr->what()", wxString(what, wxConvISO8859_1));
    });
}

void reportUnknownException()
{
    // Nothing can be asked of an exception of unknown type, so the constructor's header is the
    // whole report.
    guarded([] { CReport report("unknown exception"); });
}

} // namespace med
