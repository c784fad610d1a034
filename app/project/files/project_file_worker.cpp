#include "app/project/files/project_file_worker.h"

#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "app/project/files/project_file_reader.h"
#include "app/project/state_result_signal.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/toolkit/glue.h"
#include "framework/platform/thread.h"

namespace med {

namespace {

// Every failure reaches the GUI thread as a CError; the signal is set last in every case. The cause of a
// failure that is no CError is kept for the log, which belongs to the GUI thread.
void projectWorkerRun(const peru::P<CStateResultSignal>& signal, const std::function<wxString()>& body,
                      const std::shared_ptr<std::string>& cause)
{
    try {
        signal->setResult(body());
    } catch (const CError& error) {
        signal->setError(error);
    } catch (const std::exception& error) {
        *cause = error.what();
        signal->setError(CError(16, "unknown exception while saving projectxml"));
    } catch (...) {
        *cause = "an exception of unknown type";
        signal->setError(CError(16, "unknown exception while saving projectxml"));
    }
    signal->signalDone();
}

wxString projectWorkerStartAndWait(std::function<wxString()> body)
{
    const peru::P<CStateResultSignal> signal = CStateResultSignal::create();
    const auto cause = std::make_shared<std::string>();
    std::thread([signal, body = std::move(body), cause] {
        peru::win32::prepareStartedThread();
        projectWorkerRun(signal, body, cause);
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
    const wxString failure =
        peru::localizeWx(u"med.CSlideshowMovieEditorFrame.projectfileerror", u"could not read the project xml");
    return projectWorkerStartAndWait([reader, text, failure]() -> wxString {
        reader->setText(text);
        return reader->parse() ? wxString() : failure;
    });
}

wxString printProjectOnWorker(std::function<wxString()> print)
{
    return projectWorkerStartAndWait(std::move(print));
}

} // namespace med
