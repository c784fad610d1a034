// The main window's project files: the opening step, New, Load, Save, Save as and the autosave. The
// project text itself comes from and goes to the window's loadState and saveState.
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/production/new_project_wizard.h"
#include "app/project/files/project_file_opening.h"
#include "app/project/files/project_file_reader.h"
#include "app/project/files/project_file_store.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/toolkit/glue.h"

namespace med {

namespace {

// Runs a save or a load; false with the reason when it throws or reports a failure. Whatever
// it throws ends here: a damaged file must never take the program down.
template <class Save> bool filesSaveOrReason(Save&& save, wxString& reason)
{
    try {
        return save();
    } catch (const CError& e) {
        reason = wxString::FromUTF8(e.getMessage());
    } catch (const peru::CException& e) {
        reason = wxString::FromUTF8(e.getText().str());
    } catch (const std::exception& e) {
        reason = wxString::FromUTF8(e.what());
    } catch (...) {
        reason = wxS("an exception of unknown type");
    }
    return false;
}

} // namespace

bool CSlideshowMovieEditorFrame::beginProjectFileWork()
{
    if (m_projectFileBusy)
        return false;
    m_projectFileBusy = true;
    return true;
}

CSlideshowMovieEditorFrame::ProjectFileWork::ProjectFileWork(CSlideshowMovieEditorFrame& frame) : m_frame(frame)
{
    if (!m_frame.beginProjectFileWork())
        throw CError(16, wxS("Another project load or save is running"));
}

bool CSlideshowMovieEditorFrame::openInitialProject(bool offerAutosaveFile, int wizardMode, const wxString& path)
{
    if (offerAutosaveFile && m_application) {
        const wxFileName autosaveFile = offerAutosave(this, m_application->getAutosaveFile(), wxDateTime::Now());
        if (autosaveFile.IsOk()) {
            loadProjectFile(autosaveFile, false, true);
            restartAutosaveTimer();
            prepareDialogPicturesWhenIdle();
            return true;
        }
    }

    int answer = CNewProjectWizard::resultNone;
    wxString chosen;
    if (opensDirectly(path, getProjectFileExtension())) {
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
    // Refused before any of it is read; the project the window has stays.
    if (const wxString refusal = projectFileRefusal(file.GetFullPath()); !refusal.empty()) {
        if (m_application)
            m_application->logError(wxS("loading the project failed: ") + refusal);
        showProjectFileError(this, projectLoadErrorText(file.GetFullPath(), refusal));
        return false;
    }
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
        updateTitle();
        return false;
    }
    if (broke) {
        if (m_application)
            m_application->logError(wxS("loading the project failed: ") + reason);
        m_fileState = previousState;
        updateTitle();
        showProjectFileError(this, projectLoadErrorText(file.GetFullPath(), reason));
        return false;
    }
    const bool succeeded = m_projectLoadSucceeded;
    m_fileState.loaded(file, succeeded, fromAutosave, m_trackList && m_trackList->hasItems());
    if (succeeded && m_projectLoadLeftOut)
        m_fileState.markModified();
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
    if (m_fileState.saveNeedsFileChoice()) {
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
        if (chosen.FileExists()) {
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
    const CProjectFileState previous = m_fileState;
    m_fileState.setProjectFile(file);
    const wxString target = file.GetFullPath();
    std::string bytes;
    wxString reason;
    const bool written = filesSaveOrReason(
        [&] {
            saveStateBytes(bytes, true);
            // Written beside the target first and moved over it, so a failed write leaves the old project whole.
            return writeProjectBytesAtomically(target, bytes, kProjectFileMode, &reason);
        },
        reason);
    if (!written) {
        if (m_application)
            m_application->logError(wxS("saving the project failed: ") + reason);
        // Nothing reached the file: the changes are still unsaved.
        m_fileState = previous;
        showSaveError(target, reason);
        updateTitle();
        return false;
    }
    m_fileState.saved(file);
    updateTitle();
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

void CSlideshowMovieEditorFrame::autosave()
{
    if (!m_application || !m_fileState.takeAutosaveTurn(m_projectFileBusy))
        return;
    m_application->logMessage(wxS("doing autosave\n"));
    wxString reason;
    const bool written = filesSaveOrReason(
        [&] {
            std::string bytes;
            // Without progress saveState leaves the modified flag: the autosave file is no saved project.
            saveStateBytes(bytes, false);
            return writeProjectBytesAtomically(m_application->getAutosaveFile().GetFullPath(), bytes, kAutosaveFileMode,
                                               &reason);
        },
        reason);
    Enable();
    if (!written) {
        // The next turn tries again.
        m_fileState.autosaveFailed();
        m_application->logError(wxS("autosave failed: ") + reason);
    }
}

} // namespace med
