// The main window's project files: the opening step, New, Load, Save, Save as and the autosave. The
// project text itself comes from and goes to the window's loadState and saveState.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "app/production/new_project_wizard.h"
#include "app/production/status/kestrel_status_frame.h"
#include "app/project/files/project_file_opening.h"
#include "app/project/files/project_file_reader.h"
#include "app/project/files/project_file_store.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/key_stand_in.h"
#include "graphics/document/toolkit_helpers.h"

namespace med {

namespace {

// Runs a save or a load; false with the reason when it throws or reports a failure. Whatever
// it throws ends here: a damaged file must never take the program down.
// Short enough that the window's events are not held up noticeably, long enough not to spin a core.
constexpr int kProjectWriteRoundMilliseconds = 10;
// How long a stopped write is waited for: one that hears the stop ends with nothing left beside the target.
constexpr std::chrono::milliseconds kProjectWriteStopGrace{250};
constexpr int kAutosaveEndWaitMilliseconds = 2000;
// What the show's snapshot takes of the window's time at once, between its events.
constexpr std::chrono::milliseconds kProjectTakingSlice{25};

template <class Save> bool filesSaveOrReason(Save&& save, wxString& reason)
{
    try {
        return save();
    } catch (...) {
        reason = projectFileFailure(std::current_exception());
    }
    return false;
}

} // namespace

bool CSlideshowMovieEditorFrame::projectFileExists(const wxFileName& file, bool whenUnknown)
{
    return m_projectFilePresence.exists(peru::toNativePathWx(file.GetFullPath()), peru::CFilePresence::kMoment,
                                        whenUnknown);
}

bool CSlideshowMovieEditorFrame::beginProjectFileWork()
{
    if (m_projectFileBusy)
        return false;
    m_projectFileBusy = true;
    // The window is disabled for most of the work, and the toolkit would drop a close; onClose holds it.
    m_closeStandIn = std::make_unique<peru::CCloseStandIn>(*this);
    return true;
}

void CSlideshowMovieEditorFrame::endProjectFileWork()
{
    m_projectFileBusy = false;
    m_closeStandIn.reset();
    m_loadProgress = nullptr;
    // Once the command that ran the work has returned, with the project the window has then.
    if (m_afterProjectWork != AfterProjectWork::nothing)
        CallAfter(&CSlideshowMovieEditorFrame::carryOutAfterProjectWork);
}

// Tells the window each end of a dialog while something waits for none to run.
struct CSlideshowMovieEditorFrame::AfterDialogs : wxModalDialogHook
{
    explicit AfterDialogs(CSlideshowMovieEditorFrame& owner) : frame(owner) { Register(); }
    ~AfterDialogs() override { Unregister(); }
    int Enter(wxDialog*) override { return wxID_NONE; }
    void Exit(wxDialog*) override { frame.CallAfter(&CSlideshowMovieEditorFrame::carryOutAfterProjectWork); }
    CSlideshowMovieEditorFrame& frame;
};

void CSlideshowMovieEditorFrame::carryOutAfterProjectWork()
{
    // A box the work's end shows is answered first; the question comes after it, not over it.
    if (m_projectFileBusy || graphics::components::modalRunUnderWay()) {
        if (!m_afterDialogs)
            m_afterDialogs = std::make_shared<AfterDialogs>(*this);
        return;
    }
    m_afterDialogs.reset();
    switch (std::exchange(m_afterProjectWork, AfterProjectWork::nothing)) {
    case AfterProjectWork::quit:
        closeFromOutside();
        break;
    case AfterProjectWork::close:
        Close();
        break;
    case AfterProjectWork::nothing:
        break;
    }
}

CSlideshowMovieEditorFrame::ProjectFileWork::ProjectFileWork(CSlideshowMovieEditorFrame& frame) : m_frame(frame)
{
    if (!m_frame.beginProjectFileWork())
        throw CError(16, wxS("Another project load or save is running"));
}

bool CSlideshowMovieEditorFrame::openInitialProject(bool offerAutosaveFile, int wizardMode, const wxString& path)
{
    if (offerAutosaveFile && m_application) {
        m_autosaveOffered = true;
        const wxFileName autosaveFile = offerAutosave(this, m_application->getAutosaveFile(), wxDateTime::Now());
        m_autosaveOffered = false;
        if (autosaveFile.IsOk()) {
            loadProjectFile(autosaveFile, false, true);
            restartAutosaveTimer();
            prepareDialogPicturesWhenIdle();
            return true;
        }
    }

    int answer = CNewProjectWizard::resultNone;
    wxString chosen;
    // A project on a share that does not answer is opened: its load shows the progress, whose Abort ends the wait.
    if (opensDirectly(path, getProjectFileExtension(),
                      [this](const wxString& file) { return projectFileExists(wxFileName(file), true); })) {
        answer = CNewProjectWizard::resultOpenFile;
        chosen = path;
    } else {
        wxArrayString types;
        types.Add(getProjectFileDescription() + wxS("|*") + getProjectFileExtension());
        auto* wizard = new CNewProjectWizardSlideshow(this, types, wxString());
        wizard->collectPages();
        answer = wizard->run(offerAutosaveFile, wizardMode != 0);
        const int aspect = wizard->getAspectChoice();
        chosen = wizard->getSelectedFile();
        wizard->Destroy();
        if (answer == CNewProjectWizard::resultNewProject) {
            if (m_application)
                m_application->setAspectRatio(aspect);
            fitPreviewToShow(true);
            newProject();
        }
    }
    // Shown with its progress and Abort as from the Load menu, at start-up too: a large project takes a while.
    if (answer == CNewProjectWizard::resultOpenFile && !chosen.empty())
        loadProjectFile(wxFileName(chosen), true);
    restartAutosaveTimer();
    // The window now waits for the user: time to draw the pictures of dialogs.
    prepareDialogPicturesWhenIdle();
    return answer == CNewProjectWizard::resultNewProject || answer == CNewProjectWizard::resultOpenFile ||
           offerAutosaveFile;
}

void CSlideshowMovieEditorFrame::onNewProject(wxCommandEvent&)
{
    if (!confirmLeaveModifiedProject())
        return;
    openInitialProject(false, 1, wxString());
}

void CSlideshowMovieEditorFrame::onLoadProject(wxCommandEvent&)
{
    loadProject();
}

void CSlideshowMovieEditorFrame::loadProject()
{
    if (!confirmLeaveModifiedProject())
        return;
    const wxArrayString files =
        m_application ? m_application->runOpenFilesDialog(
                            this, peru::localizeWx(u"med.CSlideshowMovieEditorFrame.loadprojecttitle", u"Load project"),
                            getProjectFileWildcard(), false, wxS("loadProject"))
                      : wxArrayString();
    if (!files.IsEmpty())
        loadProjectFile(wxFileName(files[0]), true);
    updateTitle();
}

bool CSlideshowMovieEditorFrame::loadProjectFile(const wxFileName& file, bool showProgress, bool fromAutosave)
{
    // A load that is stopped or breaks leaves the project the window had, with its history: the load reads the new
    // one apart and hands it to the window only once it is read.
    const CProjectFileState previousState = m_fileState;
    noteProjectLoadResult(false);
    m_loadingProjectFile = file.GetFullPath();
    wxString reason;
    bool cancelled = false;
    const bool broke = !filesSaveOrReason(
        [&] {
            try {
                // Read and parsed on the load thread: a large file holds no window.
                loadStateFromFile(file.GetFullPath(), showProgress);
            } catch (const CProjectLoadCancelled&) {
                cancelled = true;
            }
            return true;
        },
        reason);
    m_loadingProjectFile.clear();
    if (cancelled) {
        // The user stopped it: the project that was there stays, and nothing more is said.
        if (m_application)
            m_application->logMessage(wxS("loading the project was cancelled: ") + file.GetFullPath() + wxS("\n"));
        m_fileState = previousState;
        if (m_history)
            m_history->forgetChangesOutsideSteps();
        updateTitle();
        return false;
    }
    if (broke) {
        if (m_application)
            m_application->logError(wxS("loading the project failed: ") + reason);
        m_fileState = previousState;
        if (m_history)
            m_history->forgetChangesOutsideSteps();
        updateTitle();
        showProjectFileError(this, projectLoadErrorText(file.GetFullPath(), reason));
        return false;
    }
    const bool succeeded = m_projectLoadSucceeded;
    m_fileState.loaded(file, succeeded, fromAutosave, m_trackList && m_trackList->hasItems());
    if (succeeded && m_projectLoadLeftOut)
        m_fileState.markModified();
    // Music left out: the file holds what the window no longer shows, whatever steps are taken.
    m_writtenPlace = isModified() ? std::nullopt : std::optional(getProjectPlace());
    updateTitle();
    return succeeded;
}

void CSlideshowMovieEditorFrame::saveStateBytes(std::string& bytes, bool showProgress)
{
    wxString text;
    saveState(text, showProgress);
    bytes = text.utf8_string();
}

void CSlideshowMovieEditorFrame::loadStateFromFile(const wxString& path, bool showProgress)
{
    wxString text;
    // An unreadable file reaches the reader empty, which refuses it with the load error box.
    if (!readProjectText(path, text))
        text.clear();
    loadState(text, showProgress);
}

bool CSlideshowMovieEditorFrame::saveProject()
{
    // Unknown on a share that does not answer: the write goes there, and its progress's Abort ends the wait.
    if (m_fileState.saveNeedsFileChoice([this](const wxFileName& file) { return projectFileExists(file, true); })) {
        // A project opened through a link that now leads nowhere: the user hears why Save asks where to save it.
        const wxFileName file = m_fileState.getProjectFile();
        if (file.IsOk())
            if (const wxString problem = projectLinkProblem(file.GetFullPath()); !problem.empty())
                showSaveError(file.GetFullPath(), problem);
        return saveProjectAs();
    }
    const wxFileName file = m_fileState.getProjectFile();
    return saveProjectFile(file);
}

bool CSlideshowMovieEditorFrame::saveProjectAs()
{
    const wxString description = getProjectFileDescription();
    const wxString extension = getProjectFileExtension();
    const wxString filter =
        wxString::Format("*%s (*%s)|*%s|%s (*.*)|*.*", description, extension, extension,
                         peru::localizeWx(u"med.CSlideshowMovieEditorFrame.allfiles", u"All files"));
    wxArrayString patterns;
    patterns.Add(wxS("*") + extension);
    wxFileName chosen;
    if (!m_application ||
        !m_application->runFileDialog(
            this, peru::localizeWx(u"med.CSlideshowMovieEditorFrame.saveprojecttitle", u"Save project"),
            peru::localizeWx(u"med.CSlideshowMovieEditorFrame.defaultfilename", u"MyProject"), wxFileName(), filter,
            patterns, chosen))
        return false;
    // A name without extension gets the project's, so that the load filter and the command line find the file; an
    // extension typed in any letter case stays. The dialog asked about replacing the name as typed only.
    if (chosen.GetExt().empty()) {
        chosen.SetExt(extension.AfterFirst('.'));
        // Asked as though it existed when the share does not answer: nothing is replaced unasked.
        if (projectFileExists(chosen, true)) {
            wxString question = peru::localizeWx(u"med.CSlideshowMovieEditorFrame.replaceproject",
                                                 u"\"%FILENAME%\" already exists. Do you want to replace it?");
            question.Replace(wxS("%FILENAME%"), chosen.GetFullPath());
            if (wxMessageBox(question, kProductName, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES)
                return false;
        }
    }
    return saveProjectFile(chosen);
}

bool CSlideshowMovieEditorFrame::saveProjectFile(const wxFileName& file)
{
    const CShowHistory::Place place = getProjectPlace();
    const wxString target = file.GetFullPath();
    wxString reason;
    bool stopped = false;
    const bool written = filesSaveOrReason(
        [&] {
            // The show is taken a slice at a time while the window answers; the file is printed and written on the
            // write's thread, beside the target, and moved over it only once whole, so a failed or stopped write
            // leaves the old project whole.
            const ProjectFileWork busy(*this);
            peru::P<CProjectFileWrite> write;
            if (!waitForProjectWrite(
                    [&] {
                        return CProjectFileWrite::start(takeProjectWriteSource(), target, kProjectFileMode,
                                                        kMaxProjectFileBytes);
                    },
                    write)) {
                stopped = true;
                return false;
            }
            switch (write->getState()) {
            case CProjectFileWrite::State::written:
                if (write->isDescriptionLeftOut() && m_application)
                    m_application->logMessage(wxS("the project was saved without its render description: ") + target +
                                              wxS("\n"));
                return true;
            case CProjectFileWrite::State::stopped:
            case CProjectFileWrite::State::running:
                // Running: stopped while its thread is held; the target is never replaced.
                stopped = true;
                return false;
            default:
                reason = write->getReason();
                return false;
            }
        },
        reason);
    if (!written) {
        // Nothing reached the file: the changes are still unsaved.
        if (stopped) {
            if (m_application)
                m_application->logMessage(wxS("saving the project was cancelled: ") + target + wxS("\n"));
        } else {
            if (m_application)
                m_application->logError(wxS("saving the project failed: ") + reason);
            showSaveError(target, reason);
        }
        updateTitle();
        return false;
    }
    // What was written is the project as it stood when the save began: a change since stays unsaved.
    projectWrittenAt(file, place);
    if (m_trackList && m_trackList->hasItems())
        m_trackList->setEmptyText(wxString());
    return true;
}

std::chrono::steady_clock::duration CSlideshowMovieEditorFrame::projectTakingSlice() const
{
    return kProjectTakingSlice;
}

peru::P<IProjectWriteSource> CSlideshowMovieEditorFrame::takeProjectWriteSource()
{
    std::string bytes;
    saveStateBytes(bytes, false);
    return projectWriteSourceOf(std::move(bytes));
}

bool CSlideshowMovieEditorFrame::waitForProjectWrite(const std::function<peru::P<CProjectFileWrite>()>& start,
                                                     peru::P<CProjectFileWrite>& write)
{
    constexpr int kSteps = 1000;
    // The window's commands wait for the write; its paint, the progress and Abort go on. The thumbnails wait too:
    // their workers would take the processor from the printing, and what they find would change the show.
    struct Held
    {
        CSlideshowMovieEditorFrame& frame;
        CKestrelStatusFrame* status;
        peru::P<CTrackListBoxVideoItemResolver> resolver;
        ~Held()
        {
            frame.m_saveProgress = nullptr;
            status->Destroy();
            frame.Enable();
            if (resolver) {
                try {
                    resolver->resume();
                } catch (...) {
                    // No worker could start: the thumbnails wait for the next job's attempt.
                }
            }
        }
    } held{*this, new CKestrelStatusFrame(this), nullptr};
    m_saveProgress = held.status;
    if (m_trackList)
        if (const peru::P<CTrackListBoxVideoItemResolver> resolver = m_trackList->getResolver();
            resolver && !resolver->isPaused()) {
            resolver->pause();
            held.resolver = resolver;
        }
    Disable();
    wxEventLoopGuarantor loop;
    // Up from the start: copying a long show takes most of a second, and Abort stops it too. The bar pulses until the
    // write tells how far it is.
    CKestrelStatusFrame& status = *held.status;
    status.setHideProgressText(true);
    status.setTitleAndPump(peru::localizeWx("med.CSlideshowEditorFrame.savestate", "Saving project"));
    status.setStatusText2(wxString());
    status.setProgress(-1, -1);
    status.Show();
    const peru::CKeyStandIn keys(*this, status);
    // A slice at a time: with the window disabled and the thumbnails waiting, the show stands as Save found it.
    const peru::P<CShowProjectSnapshot> snapshot = beginProjectSnapshot({});
    while (snapshot && !snapshot->takeMore(projectTakingSlice())) {
        graphics::DispatchPendingEvents();
        if (status.isAbortRequested())
            return false;
        status.setProgress(-1, -1);
    }
    m_wholeSnapshot = snapshot;
    try {
        write = start();
    } catch (...) {
        m_wholeSnapshot = nullptr;
        throw;
    }
    m_wholeSnapshot = nullptr;
    status.setProgress(static_cast<int>(write->getProgress() * kSteps), kSteps);
    bool stopAsked = false;
    std::optional<std::chrono::steady_clock::time_point> stopped;
    while (!write->getFinished().wait(0)) {
        status.setProgress(static_cast<int>(write->getProgress() * kSteps), kSteps);
        graphics::DispatchPendingEvents();
        if (!stopAsked && status.isAbortRequested()) {
            stopAsked = true;
            if (write->stop())
                stopped = std::chrono::steady_clock::now();
        }
        // A stopped write never replaces the target: one that does not end soon (held in the kernel by a hung share)
        // is left to end on its own, and lets go of what it wrote beside the target then.
        if (stopped && std::chrono::steady_clock::now() - *stopped > kProjectWriteStopGrace)
            return true;
        write->getFinished().wait(kProjectWriteRoundMilliseconds);
    }
    return true;
}

void CSlideshowMovieEditorFrame::showSaveError(const wxString& target, const wxString& reason)
{
    wxString message = peru::localizeWx(u"med.CSlideshowMovieEditorFrame.saveerror",
                                        u"The project could not be saved to \"%FILENAME%\".");
    message.Replace(wxS("%FILENAME%"), target);
    // The system's reason ("No space left on device") tells the user what to do about it.
    if (!reason.empty())
        message += wxS("\n\n") + reason;
    wxMessageBox(message, kProductName, wxOK | wxICON_ERROR, this);
}

// The window's end cuts it: the write's thread then tells nobody.
struct CSlideshowMovieEditorFrame::AutosaveLink
{
    std::mutex lock;
    CSlideshowMovieEditorFrame* frame = nullptr;
};

void CSlideshowMovieEditorFrame::autosave()
{
    if (!m_application)
        return;
    // The last one still being written: this turn is skipped, its change waits.
    if (!m_fileState.takeAutosaveTurn(m_projectFileBusy || isAutosaveWriting()))
        return;
    m_application->logMessage(wxS("doing autosave\n"));
    if (!m_autosaveLink) {
        m_autosaveLink = std::make_shared<AutosaveLink>();
        m_autosaveLink->frame = this;
    }
    // Unasked, so it never holds the window: the show is taken a slice at a time between the window's events, into
    // room made on a thread of its own before, then written on the write's thread, which tells the window its end.
    const std::shared_ptr<AutosaveLink> link = m_autosaveLink;
    m_autosaveRoom = makeProjectSnapshotRoom([link] {
        const std::lock_guard<std::mutex> hold(link->lock);
        if (link->frame)
            link->frame->CallAfter(&CSlideshowMovieEditorFrame::beginAutosaveSlices);
    });
    if (!m_autosaveRoom)
        startAutosaveWrite(nullptr);
}

void CSlideshowMovieEditorFrame::beginAutosaveSlices()
{
    // One ended meanwhile, or a room still being made (the call of one before it).
    if (!m_autosaveRoom || !m_autosaveRoom->isFinished())
        return;
    const peru::P<CSnapshotRoomMaking> room = std::move(m_autosaveRoom);
    m_autosaveTaking = beginProjectSnapshot(room->take());
    if (m_autosaveTaking)
        nextAutosaveSlice();
    else
        startAutosaveWrite(nullptr);
}

void CSlideshowMovieEditorFrame::nextAutosaveSlice()
{
    // A timer, not a call after: calls posted from one another run in one go, and the window's input and paint would
    // wait for all the slices.
    if (!m_autosaveSliceTimer) {
        m_autosaveSliceTimer = std::make_unique<wxTimer>();
        m_autosaveSliceTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { takeMoreForAutosave(); });
    }
    m_autosaveSliceTimer->StartOnce(1);
}

void CSlideshowMovieEditorFrame::takeMoreForAutosave()
{
    if (!m_autosaveTaking)
        return;
    if (!m_projectFileBusy && !m_autosaveTaking->takeMore(projectTakingSlice())) {
        nextAutosaveSlice();
        return;
    }
    const peru::P<CShowProjectSnapshot> whole = std::move(m_autosaveTaking);
    startAutosaveWrite(whole);
}

void CSlideshowMovieEditorFrame::startAutosaveWrite(const peru::P<CShowProjectSnapshot>& snapshot)
{
    if (!m_application)
        return;
    wxString reason;
    // Without progress the modified flag stays: the autosave file is no saved project. A load or save begun meanwhile
    // has the show: the next turn writes it.
    const bool started =
        !m_projectFileBusy && filesSaveOrReason(
                                  [&] {
                                      m_wholeSnapshot = snapshot;
                                      const std::shared_ptr<AutosaveLink> link = m_autosaveLink;
                                      m_autosaveWrite = CProjectFileWrite::start(
                                          takeProjectWriteSource(), m_application->getAutosaveFile().GetFullPath(),
                                          kAutosaveFileMode, kMaxProjectFileBytes, [link] {
                                              const std::lock_guard<std::mutex> hold(link->lock);
                                              if (link->frame)
                                                  link->frame->CallAfter(&CSlideshowMovieEditorFrame::settleAutosave);
                                          });
                                      return true;
                                  },
                                  reason);
    m_wholeSnapshot = nullptr;
    if (!started) {
        // The next turn tries again.
        m_fileState.autosaveFailed();
        if (!reason.empty())
            m_application->logError(wxS("autosave failed: ") + reason);
    }
}

void CSlideshowMovieEditorFrame::settleAutosave()
{
    if (!m_autosaveWrite || !m_autosaveWrite->isFinished())
        return;
    const peru::P<CProjectFileWrite> write = std::move(m_autosaveWrite);
    if (write->getState() == CProjectFileWrite::State::written)
        return;
    // The next turn tries again.
    m_fileState.autosaveFailed();
    if (m_application)
        m_application->logError(wxS("autosave failed: ") + (write->getState() == CProjectFileWrite::State::stopped
                                                                ? wxString(wxS("stopped"))
                                                                : write->getReason()));
}

void CSlideshowMovieEditorFrame::endAutosaveWrite()
{
    if (m_autosaveLink) {
        const std::lock_guard<std::mutex> hold(m_autosaveLink->lock);
        m_autosaveLink->frame = nullptr;
    }
    // Not written: it hears the show no more.
    if (m_autosaveSliceTimer)
        m_autosaveSliceTimer->Stop();
    // A room still being made goes with its thread.
    m_autosaveRoom = nullptr;
    m_autosaveTaking = nullptr;
    if (m_autosaveWrite) {
        m_autosaveWrite->stop();
        // A write held by its disk is not waited for longer: the next start removes what it leaves beside the file.
        m_autosaveWrite->getFinished().wait(kAutosaveEndWaitMilliseconds);
        m_autosaveWrite = nullptr;
    }
}

void CSlideshowMovieEditorFrame::keepProjectInAutosave()
{
    endAutosaveWrite();
    if (!m_application || !isModified())
        return;
    // The autosave there may be older than the project: it is written again whatever its turn said.
    m_autosaveKept = true;
    const wxString target = m_application->getAutosaveFile().GetFullPath();
    wxString reason;
    peru::P<CProjectFileWrite> write;
    filesSaveOrReason(
        [&] {
            const peru::P<CShowProjectSnapshot> snapshot = beginProjectSnapshot({});
            while (snapshot && !snapshot->takeMore(projectTakingSlice())) {
            }
            m_wholeSnapshot = snapshot;
            write = CProjectFileWrite::start(takeProjectWriteSource(), target, kAutosaveFileMode, kMaxProjectFileBytes);
            return true;
        },
        reason);
    m_wholeSnapshot = nullptr;
    if (write && write->getFinished().wait(kAutosaveEndWaitMilliseconds) &&
        write->getState() == CProjectFileWrite::State::written) {
        m_application->logMessage(wxS("the changed project is kept in the autosave\n"));
        return;
    }
    // One held on its disk is left to end on its own; the autosave before it stays.
    if (write)
        write->stop();
    m_application->logError(wxS("the changed project could not be kept in the autosave: ") +
                            (write ? write->getReason() : reason));
}

} // namespace med
