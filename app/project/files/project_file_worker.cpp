#include "app/project/files/project_file_worker.h"

#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "app/project/files/project_file_reader.h"
#include "app/project/state_result_signal.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/error.h"
#include "framework/core/toolkit/glue.h"
#include "framework/platform/thread.h"

namespace med {

namespace {

// Every failure reaches the GUI thread as a CError; the signal is set last in every case. The cause of a
// failure that is no CError is kept for the log, which belongs to the GUI thread.
void projectWorkerRun(const peru::P<CStateResultSignal>& signal, const std::function<wxString()>& body,
                      const std::shared_ptr<std::string>& cause, const char* work)
{
    const wxString unknown = wxString::Format("unknown exception while %s projectxml", work);
    try {
        signal->setResult(body());
    } catch (const CError& error) {
        signal->setError(error);
    } catch (const peru::CException& error) {
        *cause = error.getText().str();
        signal->setError(CError(16, wxString::FromUTF8(*cause)));
    } catch (const std::exception& error) {
        *cause = error.what();
        signal->setError(CError(16, unknown));
    } catch (...) {
        *cause = "an exception of unknown type";
        signal->setError(CError(16, unknown));
    }
    signal->signalDone();
}

wxString projectWorkerStartAndWait(std::function<wxString()> body, const char* work)
{
    const peru::P<CStateResultSignal> signal = CStateResultSignal::create();
    const auto cause = std::make_shared<std::string>();
    std::thread([signal, body = std::move(body), cause, work] {
        peru::win32::prepareStartedThread();
        projectWorkerRun(signal, body, cause, work);
    }).detach();
    try {
        return signal->waitForResult();
    } catch (const CError&) {
        if (!cause->empty())
            if (const peru::P<CMovieEditorApp>& app = getMovieEditorApp())
                app->logError(wxS("project worker failed: ") + wxString::FromUTF8(*cause));
        throw;
    }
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
