#include "app/project/files/project_file_worker.h"

#include <exception>
#include <memory>
#include <string>

#include "app/project/files/project_file_reader.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/error.h"
#include "framework/core/toolkit/glue.h"
#include "framework/platform/toolkit/aside_run.h"

namespace med {

namespace {

// The body runs beside the window; every failure reaches the caller as a CError, and the cause of one that is no
// CError goes to the log.
wxString projectWorkerStartAndWait(std::function<wxString()> body, const char* work)
{
    const auto text = std::make_shared<wxString>();
    std::string cause;
    bool known = false;
    try {
        peru::win32::runAside([text, body = std::move(body)](peru::win32::CAsideRun&) { *text = body(); });
        return *text;
    } catch (const CError&) {
        throw;
    } catch (const peru::CException& error) {
        cause = error.getText().str();
        known = true;
    } catch (const std::exception& error) {
        cause = error.what();
    } catch (...) {
        cause = "an exception of unknown type";
    }
    if (!cause.empty())
        if (const peru::P<CMovieEditorApp>& app = getMovieEditorApp())
            app->logError(wxS("project worker failed: ") + wxString::FromUTF8(cause));
    throw CError(16,
                 known ? wxString::FromUTF8(cause) : wxString::Format("unknown exception while %s projectxml", work));
}

} // namespace

wxString parseProjectOnWorker(const peru::P<CSettingsReader>& reader, const wxString& text)
{
    // Handed over here: a copy for the worker's function would double a large project's text.
    reader->setText(text);
    return parseProjectOnWorker(reader);
}

wxString parseProjectOnWorker(const peru::P<CSettingsReader>& reader)
{
    return parseProjectOnWorker(reader, ProjectMediaMeasures{});
}

wxString parseProjectOnWorker(const peru::P<CSettingsReader>& reader, const ProjectMediaMeasures& measures)
{
    const wxString failure =
        peru::localizeWx(u"med.CSlideshowMovieEditorFrame.projectfileerror", u"could not read the project xml");
    return projectWorkerStartAndWait(
        [reader, failure, measures]() -> wxString {
            const bool parsed = reader->parse();
            // What was read before a refusal is replayed too: its media are measured here as well.
            if (!reader->wasCancelled() && (measures.music || measures.clip))
                reader->measureMedia(measures);
            return parsed ? wxString() : failure;
        },
        "loading");
}

wxString printProjectOnWorker(std::function<wxString()> print)
{
    return projectWorkerStartAndWait(std::move(print), "saving");
}

} // namespace med
