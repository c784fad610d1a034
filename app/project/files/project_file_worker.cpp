#include "app/project/files/project_file_worker.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/project/files/project_file_reader.h"
#include "app/project/state_result_signal.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/error.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/core/toolkit/glue.h"
#include "framework/platform/toolkit/aside_run.h"

namespace med {

namespace {

// How long a worker that heard Abort is waited for: one that answers ends with what it holds let go at once; one held
// in the kernel is left to end on its own.
constexpr std::chrono::milliseconds kStopGrace{250};

// Every failure reaches the window's thread as a CError in the signal, which is set last in every case. The cause of
// a failure that is no CError is kept for the log, which belongs to the window's thread.
void projectWorkerRun(CStateResultSignal& signal, const std::function<wxString()>& body, std::string& cause,
                      const char* work)
{
    const wxString unknown = wxString::Format("unknown exception while %s projectxml", work);
    try {
        signal.setResult(body());
    } catch (const CError& error) {
        signal.setError(error);
    } catch (const peru::CException& error) {
        cause = error.getText().str();
        signal.setError(CError(16, wxString::FromUTF8(cause)));
    } catch (const std::exception& error) {
        cause = error.what();
        signal.setError(CError(16, unknown));
    } catch (...) {
        cause = "an exception of unknown type";
        signal.setError(CError(16, unknown));
    }
    signal.signalDone();
}

// The body runs beside the window, which dispatches its events until the body has handed its result or error over
// and ended: the wait sleeps between rounds rather than asking the signal again and again. The error is thrown here.
// Empty when the wait gave up at stopAsked: the body runs on, and the caller touches nothing it shares with it.
std::optional<wxString> projectWorkerStartAndWait(std::function<wxString()> body, const char* work,
                                                  const std::function<bool()>& stopAsked = {})
{
    const peru::P<CStateResultSignal> signal = CStateResultSignal::create();
    const auto cause = std::make_shared<std::string>();
    std::optional<std::chrono::steady_clock::time_point> askedAt;
    const auto waiting = [&stopAsked, &askedAt] {
        if (!stopAsked || !stopAsked())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (!askedAt)
            askedAt = now;
        return now - *askedAt < kStopGrace;
    };
    if (!peru::win32::runAside([signal, cause, body = std::move(body),
                                work](peru::win32::CAsideRun&) { projectWorkerRun(*signal, body, *cause, work); },
                               waiting))
        return std::nullopt;
    // The body ended, and it signals in every case.
    wxASSERT(signal->isDone());
    if (!signal->hasError())
        return signal->getResult();
    if (!cause->empty())
        if (const peru::P<CMovieEditorApp>& app = getMovieEditorApp())
            app->logError(wxS("project worker failed: ") + wxString::FromUTF8(*cause));
    throw signal->getError();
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
    // Abort ends the wait even while the file's own read is held in the kernel (a hung network share).
    const std::optional<wxString> parsed = projectWorkerStartAndWait(
        [reader, failure, measures]() -> wxString {
            // Marked: a program that ends while the file's read is held does not wait for it.
            const peru::CReadingThreadMark reading;
            const bool parsed = reader->parse();
            // What was read before a refusal is replayed too: its media are measured here as well.
            if (!reader->wasCancelled() && (measures.music || measures.clip))
                reader->measureMedia(measures);
            return parsed ? wxString() : failure;
        },
        "loading", [reader] { return reader->isAbortRequested(); });
    if (parsed)
        return *parsed;
    // The thread keeps the reader and ends on its own; the frame it reported to may go now.
    reader->cutStatusFrame();
    throw CProjectLoadCancelled();
}

wxString printProjectOnWorker(std::function<wxString()> print)
{
    return *projectWorkerStartAndWait(std::move(print), "saving");
}

} // namespace med
