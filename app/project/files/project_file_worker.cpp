#include "app/project/files/project_file_worker.h"

#include <exception>
#include <thread>

#include "app/project/files/project_file_reader.h"
#include "app/project/state_result_signal.h"
#include "framework/core/toolkit/glue.h"

namespace med {

namespace {

// Every failure reaches the GUI thread as a CError; the signal is set last in every case.
void projectWorkerRun(const peru::P<CStateResultSignal>& signal, const std::function<wxString()>& body)
{
    try {
        signal->setResult(body());
    } catch (const CError& error) {
        signal->setError(error);
    } catch (...) {
        signal->setError(CError(16, "unknown exception while saving projectxml"));
    }
    signal->signalDone();
}

wxString projectWorkerStartAndWait(std::function<wxString()> body)
{
    const peru::P<CStateResultSignal> signal = CStateResultSignal::create();
    std::thread([signal, body = std::move(body)] { projectWorkerRun(signal, body); }).detach();
    return signal->waitForResult();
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
