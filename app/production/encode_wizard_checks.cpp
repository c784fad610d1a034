// The production wizard's disc-target panels, the checks made when the user leaves a page, and what is
// remembered when the wizard finishes.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/core/production_model/anvil_handler.h"
#include "app/production/encode_wizard.h"
#include "app/production/valid_file_name.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/core/toolkit/glue.h"
#include "framework/platform/file_system_volume.h"
#include "framework/platform/thread.h"

namespace med {

namespace {

// Written with LL so the product is computed in 64 bits; ten times 1024 cubed is 10,737,418,240,
// more than a 32-bit int holds. onPageChanging refuses only amounts below the limit, so exactly
// this many bytes passes.
constexpr std::int64_t kWizardChecksDvdSpace = 10LL * 1024 * 1024 * 1024;
constexpr std::int64_t kWizardChecksBluRaySpace = 30LL * 1024 * 1024 * 1024;

wxString wizardChecksText(const char* key, const char* defaultText)
{
    return peru::localizeWx(peru::String(key), peru::String(defaultText));
}

// How long the window waits for the target's file system: it may be a network share that hangs, and a share that
// answers does so well within it.
constexpr std::chrono::milliseconds kTargetAnswerWait{1000};

// The step's answer, asked on a thread of its own; none when it did not come in time (the thread then ends whenever
// the share answers, unwaited for).
template <class Answer> std::optional<Answer> askTargetShare(std::function<Answer()> step)
{
    // Owned jointly by the waiting caller and the worker through the shared_ptr. After a timeout
    // the caller returns while the worker may still be stuck in its step, so the lock and the
    // answer must outlive this call for the late write to land in valid memory.
    struct Shared
    {
        std::mutex lock;
        std::condition_variable answered;
        std::optional<Answer> answer;
    };
    const auto shared = std::make_shared<Shared>();
    // Starting a thread can throw when the system has no resources left; the caller then gets the
    // same empty result as for a share that did not answer.
    try {
        // The step moves into the thread and can run long after the caller has returned, so
        // whatever it captures must be held by value, as checkTargetFile does with its paths.
        std::thread([shared, step = std::move(step)] {
            peru::win32::prepareStartedThread();
            const peru::CReadingThreadMark held;
            // The toolkit's reports of a failed step would come up as boxes; the checks tell the user themselves.
            const wxLogNull quiet;
            // Run before the lock is taken: wait_for has to get the mutex back before it can
            // report a timeout, so a step hanging with the lock held would hang the window as
            // well.
            Answer answer = step();
            const std::lock_guard<std::mutex> lock(shared->lock);
            shared->answer = std::move(answer);
            shared->answered.notify_all();
        }).detach();
    } catch (...) {
        return std::nullopt;
    }
    std::unique_lock<std::mutex> lock(shared->lock);
    // The predicate covers an answer that arrived before the wait began, whose notification would
    // otherwise be missed, and it ignores spurious wake-ups.
    shared->answered.wait_for(lock, kTargetAnswerWait, [&] { return shared->answer.has_value(); });
    return shared->answer;
}

// Whether the native path is there, of the kind the mode says (through links, as the toolkit looks).
bool nativeIsA(const std::string& native, mode_t kind)
{
    struct stat info
    {
    };
    // A failed stat counts as "not there" whatever the reason, a missing entry or a folder that
    // may not be searched. S_IFMT strips the permission bits, so only the kind is compared.
    return ::stat(native.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

// A null page, or one that is not a CXrcHelpWizardPage, gives an empty name, which matches none of
// the page names onPageChanging compares with.
wxString wizardChecksPageName(wxWizardPage* page)
{
    auto* xrcPage = dynamic_cast<CXrcHelpWizardPage*>(page);
    return xrcPage ? xrcPage->getPanelName() : wxString();
}

} // namespace

// ---- disc panels ------------------------------------------------------------------------------------------------

CEncodeWizard::CProfileFormatSelectionDVDPanel::CProfileFormatSelectionDVDPanel(wxWindow* parent, const wxString& id,
                                                                                const wxString& title,
                                                                                const wxString& description)
    : CProfileFormatSelectionPanelBase(parent, id, title, description, std::string())
{}

CEncodeWizard::CProfileFormatSelectionBluRayPanel::CProfileFormatSelectionBluRayPanel(
    wxWindow* parent, const wxString& id, const wxString& title, const wxString& description, bool flag)
    : CProfileFormatSelectionPanelBase(parent, id, title, description, std::string()), m_flag(flag)
{}

// The panel goes into m_formatPanels even when there is no list or sizer to show it in, because
// the selection lookups go through that vector and not through the window tree.
void CEncodeWizard::addFormatPanel(CProfileFormatSelectionPanelBase* panel)
{
    if (m_formatList && m_formatList->GetSizer())
        m_formatList->GetSizer()->Add(panel, 0, wxLEFT | wxRIGHT, 10);
    m_formatPanels.push_back(panel);
}

namespace {

// The first selected panel in the order of addFormatPanel wins; null when none is selected, which
// callers have to expect.
CEncodeWizard::CProfileFormatSelectionPanelBase*
wizardChecksSelectedPanel(const std::vector<CEncodeWizard::CProfileFormatSelectionPanelBase*>& panels)
{
    for (CEncodeWizard::CProfileFormatSelectionPanelBase* panel : panels)
        if (panel->isSelected())
            return panel;
    return nullptr;
}

} // namespace

// The panel's class tells the kind of target. With nothing selected the cast is applied to null
// and stays null, so the answer is false, as it is for a file format.
bool CEncodeWizard::isDvdPanelSelected() const
{
    return dynamic_cast<CProfileFormatSelectionDVDPanel*>(wizardChecksSelectedPanel(m_formatPanels)) != nullptr;
}

bool CEncodeWizard::isBlurayPanelSelected() const
{
    return dynamic_cast<CProfileFormatSelectionBluRayPanel*>(wizardChecksSelectedPanel(m_formatPanels)) != nullptr;
}

bool CEncodeWizard::isBlurayFlagChosen() const
{
    auto* panel = dynamic_cast<CProfileFormatSelectionBluRayPanel*>(wizardChecksSelectedPanel(m_formatPanels));
    return panel && panel->getFlag();
}

// ---- checks -----------------------------------------------------------------------------------------------------

void CEncodeWizard::showErrorBox(const char* titleKey, const char* title, const wxString& text)
{
    wxMessageDialog box(this, text, wizardChecksText(titleKey, title), wxOK | wxICON_ERROR);
    box.ShowModal();
}

// Anything other than Yes counts as a refusal, including closing the box.
bool CEncodeWizard::askQuestion(const char* titleKey, const char* title, const wxString& text)
{
    wxMessageDialog box(this, text, wizardChecksText(titleKey, title), wxYES_NO | wxICON_QUESTION);
    return box.ShowModal() == wxID_YES;
}

// False means the free space is unknown, not that it is short: without an app, or when the query
// throws, freeBytes must not be used. onPageChanging tests the result first and lets the page
// change go on.
bool CEncodeWizard::queryWorkFolderFreeSpace(std::int64_t& freeBytes) const
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    if (!app)
        return false;
    try {
        peru::win32::CVolumeManager::getFreeSpace(peru::toNativePathWx(app->getTempFolder().GetFullPath()), &freeBytes,
                                                  nullptr);
        return true;
    } catch (...) {
        // An unknown free space does not stop a production.
        return false;
    }
}

// With neither flag set no disc is needed and the check passes. If both were set, only the DVD
// state would be asked. A missing app or handler is reported like a missing disc, and drive is
// handed on as it comes, wxNOT_FOUND included.
bool CEncodeWizard::checkDiscPresent(bool dvd, bool bluray, int drive)
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    const peru::P<IAnvilHandler> handler = app ? app->getAnvilHandler() : nullptr;
    if (dvd) {
        if (!handler || handler->getDvdDiscState(drive) != kAnvilDiscUsable) {
            showErrorBox(
                "med.CEncodeWizard.InvalidDisc.Title", "Disc missing",
                wizardChecksText("med.CEncodeWizard.InvalidDisc.Message", "Please insert an empty CD/DVD disc."));
            return false;
        }
    } else if (bluray) {
        if (!handler || handler->getBluRayDiscState(drive) != kAnvilDiscUsable) {
            showErrorBox(
                "med.CEncodeWizard.InvalidDisc.Title", "Disc missing",
                wizardChecksText("med.CEncodeWizard.InvalidBluray.Message", "Please insert an empty Blu-ray disc."));
            return false;
        }
    }
    return true;
}

// Goes from cheap to costly: the name first, then the existing file, the folder, and last a trial
// open. False means the page must not be left, and the user has been told or has declined a
// question. Each of the four share requests can hold the window for up to a second. Without a file
// field there is nothing to check, so the result is true.
bool CEncodeWizard::checkTargetFile()
{
    auto* edit = wxDynamicCast(FindWindow(XRCID("FileEdit")), wxTextCtrl);
    if (!edit)
        return true;
    const auto invalidName = [this] {
        showErrorBox("med.CEncodeWizard.InvalidFile.Title", "Filename invalid",
                     wizardChecksText("med.CEncodeWizard.InvalidFile.Message",
                                      "The filename you have entered is invalid. Please set a valid filename."));
    };
    wxFileName file;
    // makeValidFileName fills in file even when it returns false; that text goes into the field,
    // so the user sees it before trying again.
    if (!makeValidFileName(edit->GetValue(), file)) {
        invalidName();
        edit->SetValue(file.GetFullPath());
        return false;
    }
    if (!isValidTargetFileName(file)) {
        invalidName();
        return false;
    }

    const wxString path = file.GetFullPath();
    const std::string native = peru::toNativePathWx(path);
    const wxString folder = file.GetPath(wxPATH_GET_VOLUME);
    const std::string nativeFolder = peru::toNativePathWx(folder);
    const auto cannotCreate = [this](const wxString& what) {
        wxString text = wizardChecksText("med.CEncodeWizard.CantCreateDir.Message",
                                         "The directory \"%DIRECTORY%\"cannot be created.");
        text.Replace(wxS("%DIRECTORY%"), what);
        showErrorBox("med.CEncodeWizard.CantCreateDir.Title", "Error creating directory", text);
    };
    // A target whose share does not answer cannot be written now.
    const std::optional<bool> exists = askTargetShare<bool>([native] { return nativeIsA(native, S_IFREG); });
    if (!exists) {
        cannotCreate(path);
        return false;
    }
    if (*exists &&
        !askQuestion("med.CEncodeWizard.FileExists.Title", "Overwrite file",
                     wizardChecksText("med.CEncodeWizard.FileExists.Message",
                                      "The file you have entered already exists. Do you want to overwrite it?")))
        return false;

    const std::optional<bool> folderExists =
        askTargetShare<bool>([nativeFolder] { return nativeIsA(nativeFolder, S_IFDIR); });
    if (!folderExists) {
        cannotCreate(folder);
        return false;
    }
    if (!*folderExists) {
        wxString text = wizardChecksText("med.CEncodeWizard.DirNotExist.Message",
                                         "The directory \"%DIRECTORY%\"does not exist. Should it be created?");
        text.Replace(wxS("%DIRECTORY%"), folder);
        if (!askQuestion("med.CEncodeWizard.DirNotExist.Title", "Directory does not exist", text))
            return false;
        // wxPATH_MKDIR_FULL creates missing parent folders too. A timeout is treated as a failure
        // here, although the thread may still finish creating the folder later.
        const std::optional<bool> made =
            askTargetShare<bool>([folder] { return wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL); });
        if (!made || !*made) {
            cannotCreate(folder);
            return false;
        }
    }

    // An existing target keeps its content until the encode writes it: the user may still cancel.
    const bool existed = *exists;
    // Tries real write access instead of reading permission bits. An existing file is opened
    // without O_TRUNC, which keeps its content; a new one is created with O_EXCL, so a file that
    // appeared since the first question makes the trial fail rather than being opened and then
    // deleted.
    const std::optional<bool> writable = askTargetShare<bool>([native, existed] {
        const int fd = existed ? ::open(native.c_str(), O_WRONLY | O_CLOEXEC)
                               : ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        // Removes only the empty file this trial created itself; with existed set, the user's own
        // file would be lost here.
        if (!existed)
            ::unlink(native.c_str());
        return true;
    });
    if (!writable || !*writable) {
        cannotCreate(path);
        return false;
    }
    return true;
}

// Runs before a page is left. Each refusal vetoes the event and returns without calling the base
// class; each path that lets the change through ends in CWizard::onPageChanging. The order
// matters: the profile is taken over first, then the length limit, the disc and the space are
// checked, and the file target comes last.
void CEncodeWizard::onPageChanging(wxWizardEvent& event)
{
    wxWizardPage* page = event.GetPage();
    const bool forward = event.GetDirection();
    const wxString name = wizardChecksPageName(page);

    // Done before the direction is looked at, so the icon follows the selected format when going
    // back as well.
    if (m_selectedFormat) {
        const std::string icon = m_selectedFormat->getTopRightIcon();
        setTopRightIcon(icon.empty() ? wxNullBitmap : skinBitmap(icon));
    }
    // Going back is never held up by a check, so a user with an invalid entry can still return and
    // change the target.
    if (!forward || !page) {
        CWizard::onPageChanging(event);
        return;
    }

    const bool formatPage = name == wxS("med.EncodeWizard.SelectFormat");
    if (formatPage || name == wxS("med.EncodeWizard.SelectProfile")) {
        // The quality page can be reached from the format page or from the profile page, so its
        // Back link is pointed at whichever is being left now.
        if (m_qualityPage)
            m_qualityPage->SetPrev(page);
        // Takes the first selected profile panel; when none is selected, m_selectedProfile keeps
        // its earlier value.
        if (m_selectedFormat)
            for (CProfileFormatSelectionPanel* panel : getProfilePanels(m_selectedFormat.get()))
                if (panel->isSelected()) {
                    m_selectedProfile = panel->getProfile();
                    break;
                }
        // The upload choice starts afresh whenever the format page is left forwards: the tick is
        // cleared along with hiding the panels, so no hidden tick stays behind from a format
        // chosen before.
        if (formatPage) {
            if (auto* upload = wxDynamicCast(FindWindow(XRCID("UploadToServiceCheckBox")), wxCheckBox))
                upload->SetValue(false);
            for (const char* panelName : {"UploadToServicePanel", "UploadSpeedPanel"})
                if (wxWindow* panel = FindWindow(XRCID(panelName)))
                    panel->Hide();
        }
    }

    if (formatPage && m_selectedFormat) {
        const peru::P<profile::IMediaParameter> parameters = m_selectedFormat->getParameters();
        // Zero, also used when there are no parameters, means no limit. The value is in seconds:
        // with 900, a movie of 900 passes, one of 901 is refused, and the message says 15 minutes.
        const int maxDuration = parameters ? parameters->getInt("maxduration", 0) : 0;
        if (maxDuration > 0 && maxDuration < m_duration) {
            wxString text = wizardChecksText("med.CEncodeWizard.maxdurationreached.message",
                                             "The maximum duration of %MINUTES% minutes has been reached for this "
                                             "format. Please shorten your movie to use this outputformat.");
            text.Replace(wxS("%MINUTES%"), wxString::Format(wxS("%d"), maxDuration / 60));
            showErrorBox("med.CEncodeWizard.maxdurationreached.title", "Maximum duration limit reached", text);
            event.Veto();
            return;
        }
    }

    auto* driveCombo = wxDynamicCast(FindWindow(XRCID("DriveCombo")), wxComboBox);
    const int drive = driveCombo ? driveCombo->GetSelection() : wxNOT_FOUND;
    // The disc title page ends the wizard only when no page follows it. If one does, this block is
    // skipped and the change goes through at the bottom without a disc check.
    if (name == wxS("med.EncodeWizard.SelectDiscTitle") && !page->GetNext()) {
        const bool dvd = isDvdPanelSelected();
        const bool bluray = isBlurayPanelSelected();
        if (!checkDiscPresent(dvd, bluray, drive)) {
            event.Veto();
            return;
        }
        // Kept for onWizardFinished, which uses them to tell a disc production from a file one.
        m_dvdChosen = dvd;
        m_blurayChosen = bluray;
        if (const peru::P<CMovieEditorApp>& app = getMovieEditorApp())
            app->setLastDriveIndex(drive);
        CWizard::onPageChanging(event);
        return;
    }

    if (name == wxS("med.EncodeWizard.SelectBurner")) {
        const bool bluray = isBlurayPanelSelected();
        if (!checkDiscPresent(isDvdPanelSelected(), bluray, drive)) {
            event.Veto();
            return;
        }
        std::int64_t freeBytes = 0;
        // With 20 GiB free a DVD goes ahead and a Blu-ray is stopped. An unknown amount ends the
        // condition early and lets the change through.
        if (queryWorkFolderFreeSpace(freeBytes) &&
            freeBytes < (bluray ? kWizardChecksBluRaySpace : kWizardChecksDvdSpace)) {
            showErrorBox("med.CEncodeWizard.FreeSpace.Title", "Not enough disc space availiable for encoding",
                         wizardChecksText("med.CEncodeWizard.FreeSpace.Message",
                                          "Please make sure that the temp volume has at least 10gb (DVD) or (30GB "
                                          "Blu-ray) of free space left."));
            event.Veto();
            return;
        }
        CWizard::onPageChanging(event);
        return;
    }

    // Reached by pages without a disc branch of their own. The target file is checked only on the
    // last page, so the overwrite and folder questions are not asked earlier.
    if (!page->GetNext() && !checkTargetFile()) {
        event.Veto();
        return;
    }
    CWizard::onPageChanging(event);
}

// Stores the choices in the app as defaults for later. The event is skipped so that other handlers
// still receive it.
void CEncodeWizard::onWizardFinished(wxWizardEvent& event)
{
    event.Skip();
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    if (app) {
        // A disc production leaves the remembered save folder as it was. Otherwise the file name
        // is cut off and the folder kept: /films/trip.mp4 is stored as /films/.
        if (!m_dvdChosen && !m_blurayChosen) {
            auto* edit = wxDynamicCast(FindWindow(XRCID("FileEdit")), wxTextCtrl);
            wxFileName folder(edit ? edit->GetValue() : wxString());
            folder.SetFullName(wxString());
            app->setLastEncodedFileSaveDir(folder);
        }

        CProfileFormatSelectionPanelBase* chosen = wizardChecksSelectedPanel(m_formatPanels);
        if (chosen)
            app->setLastSelectedFormat(chosen->getId());
        // The disc panels derive straight from the panel base, so this cast gives null for them,
        // as it does when nothing is selected. Both cases clear the remembered profile below, so
        // it cannot be paired with a format it does not belong to.
        auto* formatPanel = dynamic_cast<CProfileFormatSelectionPanel*>(chosen);
        if (formatPanel && formatPanel->getFormat()) {
            for (CProfileFormatSelectionPanel* panel : getProfilePanels(formatPanel->getFormat().get()))
                if (panel->isSelected()) {
                    app->setLastSelectedProfile(panel->getId());
                    break;
                }
        } else {
            app->setLastSelectedProfile(wxString());
        }

        if (m_selectedFormat) {
            const peru::P<profile::IMediaParameter> parameters = m_selectedFormat->getParameters();
            const wxString portal =
                parameters ? wxString::FromUTF8(parameters->getString("portaluploaderkey", "")) : wxString();
            // Only formats with a portal key touch the stored login. Leaving the box unticked
            // overwrites an earlier login with empty strings, which is how a user makes the app
            // forget it.
            if (!portal.empty()) {
                auto* remember = wxDynamicCast(FindWindow(XRCID("SaveLoginData")), wxCheckBox);
                if (remember && remember->GetValue())
                    app->setPortalLogin(portal, getServiceUsername(), getServicePassword());
                else
                    app->setPortalLogin(portal, wxString(), wxString());
            }
        }
    }
    // Outside the app check, so the timer stops even when there is no app to store anything in.
    if (m_driveTimer.IsRunning())
        m_driveTimer.Stop();
}

} // namespace med
