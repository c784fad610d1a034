/*
 * Sorts the given paths into folders and plain files, then walks the folders from a timer handler
 * that runs inside the dialog's modal loop. The traverser keeps the matching files and reports
 * each folder entered back to the dialog, which shows its name. Cancel sets a flag that the
 * traverser reads after dispatching events, so the walk unwinds by itself and the dialog closes
 * afterwards. The modal result tells the collector whether to take the files over.
 */
#include "app/production/status/file_collector.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/wx_util.h"
#include "framework/core/util/random.h"
#include "graphics/document/toolkit_helpers.h"

namespace med {

wxDirTraverseResult CExtensionsFileTraverser::OnFile(const wxString& path)
{
    graphics::DispatchPendingEvents();
    if (m_stopped)
        return wxDIR_STOP;
    // The comparison ignores case and looks only at the end of the path, so ".jpg" takes "A.JPG".
    // Leaving the loop at the first match keeps a file from being added twice when "jpg" is listed
    // as well.
    for (const wxString& extension : m_extensions) {
        if (path.length() >= extension.length() && path.Right(extension.length()).IsSameAs(extension, false)) {
            m_foundFiles.Add(path);
            break;
        }
    }
    return wxDIR_CONTINUE;
}

wxDirTraverseResult CExtensionsFileTraverser::OnDir(const wxString& path)
{
    if (m_listener)
        m_listener->onFolderEntered(path);
    graphics::DispatchPendingEvents();
    return m_stopped ? wxDIR_STOP : wxDIR_CONTINUE;
}

void CExtensionsFileTraverser::appendFoundFiles(wxArrayString& out) const
{
    for (const wxString& file : m_foundFiles)
        out.Add(file);
}

// clang-format off
wxBEGIN_EVENT_TABLE(CFileCollector::CFileCollectorDialog, wxDialog)
    EVT_BUTTON(XRCID("CancelButton"), CFileCollector::CFileCollectorDialog::onCancel)
    EVT_TIMER(CFileCollector::CFileCollectorDialog::kTimerId, CFileCollector::CFileCollectorDialog::onSearch)
wxEND_EVENT_TABLE()
// clang-format on

CFileCollector::CFileCollectorDialog::CFileCollectorDialog(wxWindow* parent)
{
    // Loading creates the controls, so the label can be looked up only after this.
    wxXmlResource::Get()->LoadDialog(this, parent, wxS("med.FileCollectorDialog"));
    m_traverser = new CExtensionsFileTraverser(this);
    m_folderLabel = XRCCTRL(*this, "ActualDirectoryStaticText", wxStaticText);
    if (m_folderLabel)
        m_folderLabel->SetLabel(
            peru::localizeWx("med.CFileCollectorDialog.CheckingForDirectories", "Checking folders..."));
    SetTitle(peru::localizeWx("med.CFileCollectorDialog.Title", "Searching for files"));
    m_timer = new wxTimer(this, kTimerId);
}

CFileCollector::CFileCollectorDialog::~CFileCollectorDialog()
{
    delete m_traverser;
    delete m_timer;
}

void CFileCollector::CFileCollectorDialog::onFolderEntered(const wxString& folder)
{
    if (m_folderLabel)
        m_folderLabel->SetLabel(folder);
}

void CFileCollector::CFileCollectorDialog::onCancel(wxCommandEvent&)
{
    // The dialog is not ended here, because the search may still be running further up the call
    // stack; onSearch ends it once the walk has returned.
    m_cancelled = true;
    m_traverser->stop();
}

void CFileCollector::CFileCollectorDialog::onSearch(wxTimerEvent&)
{
    // The timer repeats, so without this a later tick could start the search again.
    m_timer->Stop();
    // Links to folders are not entered: a link back to an ancestor would make the search endless.
    const int flags = wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW;
    for (const wxString& folder : m_folders) {
        // The traverser reports only the folders below the starting one, so the starting folder is
        // named here.
        onFolderEntered(folder);
        // A stop ends only the current Traverse call; this check keeps the remaining folders from
        // being opened, and also covers a Cancel pressed before the first tick.
        if (m_traverser->isStopped())
            break;
        wxDir dir(folder);
        if (dir.IsOpened())
            dir.Traverse(*m_traverser, wxEmptyString, flags);
    }
    EndModal(m_cancelled ? wxID_ABORT : wxID_OK);
}

CFileCollector::CFileCollector(wxWindow* parent, bool sort) : m_dialog(new CFileCollectorDialog(parent)), m_sort(sort)
{
    m_dialog->CentreOnParent(wxBOTH);
}

CFileCollector::~CFileCollector()
{
    m_dialog->Destroy();
}

void CFileCollector::collect(const wxArrayString& paths, const wxArrayString& extensions, wxArrayString& out)
{
    m_extensions = extensions;
    m_files.Clear();
    m_folders.Clear();
    for (const wxString& path : paths) {
        // Only existing folders go to the search; a path that does not exist therefore counts as a
        // plain file.
        if (wxFileName::DirExists(path))
            m_folders.Add(path);
        else
            m_files.Add(path);
    }
    // Emptied only after the paths are read, so the same list may be passed as input and output.
    out.Clear();

    if (!m_folders.IsEmpty()) {
        m_dialog->setFolders(m_folders);
        m_dialog->getTraverser().setExtensions(m_extensions);
        // Started before ShowModal, which blocks: the tick arrives in the modal loop, with the
        // dialog already up.
        m_dialog->getTimer().Start(250);
        if (m_dialog->ShowModal() != wxID_OK)
            return;
        m_dialog->getTraverser().appendFoundFiles(out);
    }
    for (const wxString& file : m_files)
        out.Add(file);

    if (m_sort) {
        auto& comparer = peru::getNaturalNoCaseComparer();
        // Names that compare equal keep their order: files from folders first, then plain files.
        std::stable_sort(out.begin(), out.end(), [&comparer](const wxString& a, const wxString& b) {
            return comparer.compare(peru::fromWxString(a), peru::fromWxString(b)) < 0;
        });
    }
}

void CFileCollector::collectPathList(const char16_t* pathList, const wxArrayString& extensions, wxArrayString& out)
{
    wxArrayString paths;
    wxutil::splitMultiString(pathList, paths);
    collect(paths, extensions, out);
}

} // namespace med
