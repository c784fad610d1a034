/*
 * Starts the real program in this process and steers it through hooks: run() swaps some of the
 * program's parts for wrappers, Enter() decides what becomes of modal dialogs, and the scenario
 * body runs from the main loop once the opening step has returned. Moments are awaited with
 * waitFor(), which keeps the event loop turning, and the figures are gathered in memory until
 * writeReport() puts them in the file. A failure takes the place of all figures there. The main
 * frame is known only from the opening step on, so methods that use m_frame must not be called
 * earlier.
 */
#include "bench/window/driver.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

// The main window's headers hold transitions by pointer and need their class.
#include "app/core/catalogues/plugin_manager.h"

#include "app/core/dialogs/splash_frame.h"
#include "app/production/new_project_wizard.h"
#include "app/production/select_file_order_dialog.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/startup/startup.h"
#include "framework/platform/toolkit/window_state.h"
#include "tests/support/drop_files.h"
#include "tests/support/private_user_folders.h"
#include "tests/support/program_user.h"

namespace windowbench {

double millisSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

bool onScreen(const wxWindow& window)
{
    return window.IsShownOnScreen() && peru::win32::isWindowMapped(window);
}

CProgramDriver::CProgramDriver(DriverOptions options) : m_options(std::move(options))
{
    Register();
}

CProgramDriver::~CProgramDriver()
{
    Unregister();
}

void CProgramDriver::figure(const std::string& name, double milliseconds)
{
    m_figures.emplace_back(name, milliseconds);
}

void CProgramDriver::fail(const std::string& why)
{
    // The first failure is kept, since later ones may only be its consequences.
    if (m_failure.empty())
        m_failure = why;
}

void CProgramDriver::writeReport()
{
    std::ofstream out(m_options.reportFile);
    if (!m_failure.empty()) {
        out << "failed\t" << m_failure << "\n";
        return;
    }
    for (const auto& [name, millis] : m_figures)
        out << name << "\t" << millis << "\n";
}

// The condition is tested before the clock, so one that holds at once returns true without a turn
// of the loop, and one that comes true in the last turn still counts. Time is looked at between
// turns only: a modal dialog opened inside a turn can hold the wait past its limit.
bool CProgramDriver::waitFor(const std::function<bool()>& condition, double seconds)
{
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!condition()) {
        if (Clock::now() > until)
            return false;
        wxTheApp->Yield(true);
        // Each turn also runs the idle handlers, as the program's own events do; a turn every 5 ms takes the moment a
        // window comes within a few milliseconds without turning the loop much faster than a playing preview does.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int CProgramDriver::run(const ScenarioBody& body)
{
    const testsupport::PrivateUserFolders folders = testsupport::makePrivateUserFolders();
    if (folders.root.empty()) {
        fail("TMPDIR is not set");
        writeReport();
        return 1;
    }
    med::ProgramParts parts = med::defaultProgramParts();
    std::unique_ptr<wxTimer> splashWatch;
    const auto create = parts.createMainFrame;
    // The splash comes right after the main window is made, and its wait serves the toolkit's timers.
    parts.createMainFrame = [this, create, &splashWatch] {
        // Made here and not before runProgram, because a wxTimer needs the toolkit to be up. The
        // pointer lives in run(), so that the opening step below can stop the timer too.
        splashWatch = std::make_unique<wxTimer>();
        splashWatch->Bind(wxEVT_TIMER, [this, &splashWatch](wxTimerEvent&) {
            for (wxWindow* window : wxTopLevelWindows)
                if (dynamic_cast<common::dialog::wx::CSplashFrame*>(window) && onScreen(*window)) {
                    figure("start to the splash", millisSince(m_options.started));
                    splashWatch->Stop();
                    return;
                }
        });
        splashWatch->Start(2);
        return create();
    };
    const auto opening = parts.openInitialProject;
    // Stands in for the opening step: it notes the frame, takes the start figure, then calls the
    // program's own step, whose wizard reaches Enter() and answerWizard().
    parts.openInitialProject = [this, opening, body, &splashWatch](med::CSlideshowMovieEditorFrame& frame, bool offer,
                                                                   bool second, const wxString& project) {
        m_frame = &frame;
        splashWatch->Stop();
        if (!waitFor([&frame] { return onScreen(frame); }, 30))
            fail("the main window did not come on the screen");
        wxTheApp->Yield(true);
        figure("start to the main window", millisSince(m_options.started));
        const bool goesOn = opening(frame, offer, second, project);
        // Queued, so the body starts only after this step has returned to the program. The report
        // is written before Quit is sent, and a failed start skips the body but still reports and
        // quits.
        frame.CallAfter([this, body] {
            if (!failed())
                body(*this);
            writeReport();
            command(wxID_EXIT);
        });
        return goesOn;
    };
    parts.launchProblemReport = [](const peru::IURI&) { return true; };
    char word[] = "lumetta";
    char* argv[] = {word, nullptr};
    const int code = med::runProgram(1, argv, parts);
    // Without a frame the queued step above never ran, so nothing has written the report yet.
    if (!m_frame) {
        fail("the program ended before its main window opened (exit code " + std::to_string(code) + ")");
        writeReport();
    }
    return code;
}

void CProgramDriver::answerWizard(wxDialog& wizard)
{
    // A wizard that does not show in time is still filled in and ended below, so the run gets as
    // far as its report.
    if (!waitFor([&wizard] { return onScreen(wizard); }, 30))
        fail("the new-project wizard did not come on the screen");
    wxTheApp->Yield(true);
    figure("start to a usable wizard", millisSince(m_options.started));
    testsupport::chooseNewWideProject(wizard);
    wizard.EndModal(wxID_OK);
}

// wxID_NONE lets the dialog open as usual; another value becomes its result without it being
// shown. The timed dialog is tested first, because it may be of a kind that is otherwise answered
// here, such as the file order dialog.
int CProgramDriver::Enter(wxDialog* dialog)
{
    if (m_timedDialog && m_timedDialog(*dialog)) {
        // The dialog's own loop has not started yet; the queued call runs inside it. If the dialog
        // is not on the screen within 60 s, m_timedMillis stays at -1, but the dialog is cancelled
        // all the same, so that the caller's open() can return.
        dialog->CallAfter([this, dialog] {
            if (waitFor([dialog] { return onScreen(*dialog); }, 60)) {
                wxTheApp->Yield(true);
                m_timedMillis = millisSince(m_timedFrom);
            }
            dialog->EndModal(wxID_CANCEL);
        });
        return wxID_NONE;
    }
    if (dynamic_cast<med::CNewProjectWizard*>(dialog)) {
        dialog->CallAfter([this, dialog] { answerWizard(*dialog); });
        return wxID_NONE;
    }
    if (dynamic_cast<med::CSelectFileOrderDialog*>(dialog))
        return wxID_OK;
    // "Add files?" after the new project, "Save?" at Quit: no.
    if (dynamic_cast<wxMessageDialog*>(dialog))
        return wxID_NO;
    // Cancelled instead of shown, as nobody is there to answer it and the run would hang.
    fail("an unexpected dialog: " + dialog->GetTitle().utf8_string());
    return wxID_CANCEL;
}

bool CProgramDriver::addPhotos(int count, bool waitForThumbnails)
{
    if (count > static_cast<int>(m_options.photos.size())) {
        fail("too few photos");
        return false;
    }
    wxArrayString files;
    for (int i = 0; i < count; ++i)
        files.Add(wxString::FromUTF8(m_options.photos[static_cast<std::size_t>(i)]));
    med::CSlideshowTrackListBox* list = m_frame->getTrackList();
    const wxPoint inList = list->GetScreenRect().GetPosition() + wxPoint(40, 40);
    wxDropFilesEvent drop = testsupport::dropFilesEvent(files, m_frame->ScreenToClient(inList));
    m_frame->GetEventHandler()->ProcessEvent(drop);
    // The whole list is counted, not just the new pictures, so the list must hold none before the
    // call.
    if (!waitFor([&] { return !m_frame->isAddingFiles() && list->countPictures() == count; }, 300)) {
        fail("the photos did not come into the track list");
        return false;
    }
    if (!waitForThumbnails)
        return true;
    const bool thumbnails = waitFor(
        [&] {
            if (list->getResolver() && list->getResolver()->getPendingCount() != 0)
                return false;
            // The status text is brought up to date before it is read; otherwise an old message
            // could decide the wait.
            m_frame->updatePreviewStatus();
            return !m_frame->getStatusBarWindow()->GetStatusText(0).Contains("Creating previews");
        },
        300);
    if (!thumbnails)
        fail("the thumbnails were not made");
    return thumbnails;
}

void CProgramDriver::movePointerTo(const wxPoint& screenPoint)
{
    wxUIActionSimulator user;
    const wxRect frame = m_frame->GetScreenRect();
    // The first stop is the middle of the frame's top edge, 4 pixels down: for a frame 1200 wide
    // at (0, 0) that is (600, 4).
    for (const wxPoint& at : {frame.GetTopLeft() + wxPoint(frame.width / 2, 4), screenPoint}) {
        user.MouseMove(at);
        waitFor([] { return true; });
        wxTheApp->Yield(true);
    }
}

void CProgramDriver::command(int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(m_frame);
    // The handlers run before this returns, so a modal dialog opened by the command has closed by
    // then, as timeModalDialog() needs of its open().
    m_frame->ProcessWindowEvent(event);
}

double CProgramDriver::timeModalDialog(const std::function<bool(wxDialog&)>& isTheDialog,
                                       const std::function<void()>& open)
{
    // Enter() compares dialogs with this test while open() runs and writes the time. Clearing it
    // afterwards gives later dialogs their ordinary answers.
    m_timedDialog = isTheDialog;
    m_timedMillis = -1;
    m_timedFrom = Clock::now();
    open();
    m_timedDialog = nullptr;
    return m_timedMillis;
}

} // namespace windowbench
