#include "app/project/files/project_file_worker.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/project/files/project_file_reader.h"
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

// The body runs beside the window; every failure reaches the caller as a CError, and the cause of one that is no
// CError goes to the log. Empty when the wait gave up at stopAsked: the body runs on, and the caller touches
// nothing it shares with it.
std::optional<wxString> projectWorkerStartAndWait(std::function<wxString()> body, const char* work,
                                                  const std::function<bool()>& stopAsked = {})
{
    const auto text = std::make_shared<wxString>();
    std::string cause;
    bool known = false;
    try {
        std::optional<std::chrono::steady_clock::time_point> askedAt;
        const auto waiting = [&stopAsked, &askedAt] {
            if (!stopAsked || !stopAsked())
                return true;
            const auto now = std::chrono::steady_clock::now();
            if (!askedAt)
                askedAt = now;
            return now - *askedAt < kStopGrace;
        };
        if (!peru::win32::runAside([text, body = std::move(body)](peru::win32::CAsideRun&) { *text = body(); },
                                   waiting))
            return std::nullopt;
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
