// The main window's project files: the opening step, New, Load, Save, Save as and the autosave. The
// project text itself comes from and goes to the window's loadState and saveState.
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/production/new_project_wizard.h"
#include "app/project/files/project_file_opening.h"
#include "app/project/files/project_file_store.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/toolkit/glue.h"

namespace med {

namespace {

// Runs a save; false with the reason when it throws or reports a failure.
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
            newProject();
        }
    }
    if (answer == CNewProjectWizard::resultOpenFile && !chosen.empty())
        loadProjectFile(wxFileName(chosen), !offerAutosaveFile);
    restartAutosaveTimer();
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
                            getProjectFileWildcard(), false,
                            wxS("loadProject"))
                      : wxArrayString();
    if (!files.IsEmpty())
        loadProjectFile(wxFileName(files[0]), true);
    updateTitle();
}

bool CSlideshowMovieEditorFrame::loadProjectFile(const wxFileName& file, bool showProgress, bool fromAutosave)
{
    wxString text;
    // An unreadable file reaches the reader empty, which refuses it with the load error box.
    if (!readProjectText(file.GetFullPath(), text))
        text.clear();
    noteProjectLoadResult(false);
    try {
        loadState(text, showProgress);
    } catch (const CError& error) {
        const wxString message = wxString::FromUTF8(error.getMessage());
        if (m_application)
            m_application->logError(wxS("loading the project failed: ") + message);
        showProjectFileError(this, message);
    }
    const bool succeeded = m_projectLoadSucceeded;
    m_fileState.loaded(file, succeeded, fromAutosave, m_trackList && m_trackList->hasItems());
    updateTitle();
    return succeeded;
}

bool CSlideshowMovieEditorFrame::saveProject()
{
    if (m_fileState.saveNeedsFileChoice())
        return saveProjectAs();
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
    return saveProjectFile(chosen);
}

bool CSlideshowMovieEditorFrame::saveProjectFile(const wxFileName& file)
{
    const CProjectFileState previous = m_fileState;
    m_fileState.setProjectFile(file);
    const wxString target = file.GetFullPath();
    wxString text;
    wxString reason;
    const bool written = filesSaveOrReason(
        [&] {
            saveState(text, true);
            // Written beside the target first and moved over it, so a failed write leaves the old project whole.
            return writeProjectTextAtomically(target, text, kProjectFileMode, &reason);
        },
        reason);
    if (!written) {
        if (m_application)
            m_application->logError(wxS("saving the project failed: ") + reason);
        // Nothing reached the file: the changes are still unsaved.
        m_fileState = previous;
        wxString message = peru::localizeWx(u"med.CSlideshowMovieEditorFrame.saveerror",
                                            u"The project could not be saved to \"%FILENAME%\".");
        message.Replace(wxS("%FILENAME%"), target);
        // The system's reason ("No space left on device") tells the user what to do about it.
        if (!reason.empty())
            message += wxS("\n\n") + reason;
        wxMessageBox(message, kProductName, wxOK | wxICON_ERROR, this);
        updateTitle();
        return false;
    }
    m_fileState.saved(file);
    updateTitle();
    return true;
}

void CSlideshowMovieEditorFrame::autosave()
{
    if (!m_application || !m_fileState.takeAutosaveTurn(m_projectFileBusy))
        return;
    m_application->logMessage(wxS("doing autosave\n"));
    wxString reason;
    const bool written = filesSaveOrReason(
        [&] {
            wxString text;
            // Without progress saveState leaves the modified flag: the autosave file is no saved project.
            saveState(text, false);
            return writeProjectTextAtomically(m_application->getAutosaveFile().GetFullPath(), text,
                                              kAutosaveFileMode, &reason);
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
