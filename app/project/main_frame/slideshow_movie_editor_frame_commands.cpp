// The program commands of the Settings and Help menus and the online-services entries.
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/core/dialogs/about_dialog.h"
#include "app/core/dialogs/language_dialog.h"
#include "app/core/language/app_log.h"
#include "app/core/online/zvk_inet_manager.h"
#include "app/core/production_model/anvil_handler.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/main_frame/zvk_inet_listener_bridge.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/uri.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "render/enginelink/kestrel_handler.h"

namespace med {

namespace {

const wxString kFrameCommandsCopyright = wxS("Copyright (c) 2013 Tarvolen. All rights reserved.");

} // namespace

// The event's id is turned into an offset from kOnlineItemFirstId, so an id two above it reaches
// processMenuItem as 2. The menu's ids must therefore stay consecutive and in the order the
// manager expects.
void CSlideshowMovieEditorFrame::onOnlineServicesMenu(wxCommandEvent& event)
{
    const peru::P<zvk_manager2::CZvkInetManager> online =
        m_application ? m_application->getZvkInetManager() : peru::P<zvk_manager2::CZvkInetManager>();
    // A false answer ends the program; without a manager the command does nothing.
    if (online && !online->processMenuItem(event.GetId() - kOnlineItemFirstId))
        endApplication();
}

void CSlideshowMovieEditorFrame::onHelpContents(wxCommandEvent&)
{
    if (m_application)
        m_application->showHelpTopic(wxS("introduction"));
}

// The dialog fills a local identifier, and setLanguage gets its tag as text. Cancelling leaves the
// stored language alone.
void CSlideshowMovieEditorFrame::onSelectLanguage(wxCommandEvent&)
{
    const peru::P<CSkinManager>& skins = getSkinManager();
    // Without a skin manager the dialog gets an empty bitmap.
    const wxBitmap title = skins ? *skins->getBitmap(wxS("SelectLanguageTitle.png"))->getBitmap() : wxBitmap();
    auto* dialog = new common::dialog::wx::CLanguageDialog(this, title);
    zvk_lang::CLanguageID language;
    const bool accepted =
        dialog->run(m_application ? m_application->getZvkInetManager() : peru::P<zvk_manager2::CZvkInetManager>(),
                    peru::String("movieeditor"), language);
    // The dialog answers the empty identifier for the current language: the stored choice stays then.
    if (accepted && language.isValid() && m_application)
        m_application->setLanguage(peru::toWxString(language.toTag()));
    // The dialog is made with new and is a window, so it goes through Destroy, not delete. The
    // choice lies in a local variable and does not depend on it.
    dialog->Destroy();
}

void CSlideshowMovieEditorFrame::onAbout(wxCommandEvent&)
{
    const peru::P<zvk_manager2::CZvkInetManager> online =
        m_application ? m_application->getZvkInetManager() : peru::P<zvk_manager2::CZvkInetManager>();
    // The online manager may turn the built-in version text into the one to display; without a
    // manager kVersionText is shown as it is.
    const wxString version =
        online ? peru::toWxString(online->getProductDisplayVersion(peru::fromWxString(kVersionText))) : kVersionText;
    const peru::P<CSkinManager>& skins = getSkinManager();
    const wxBitmap picture = skins ? *skins->getBitmap(wxS("aboutdialog.png"))->getBitmap() : wxBitmap();
    auto* dialog = new common::dialog::wx::CAboutDialog(this, picture, kFrameCommandsCopyright, kProductName, version);
    dialog->setApplicationName(kProductName);
    dialog->SetBackgroundColour(*wxWHITE);
    // The -1 keeps the width the dialog already has; only the height is set.
    dialog->SetSize(-1, 450);
    dialog->run();
    dialog->Destroy();
}

// There are three ways out: the report is sent, the program ends because canContactSupport asked
// for it, or the user gets a message box. A failed send takes the last way too, as it falls
// through to the code after the branches.
void CSlideshowMovieEditorFrame::onSendProblemReport(wxCommandEvent&)
{
    const peru::P<zvk_manager2::CZvkInetManager> online =
        m_application ? m_application->getZvkInetManager() : peru::P<zvk_manager2::CZvkInetManager>();
    // Set by canContactSupport and read in the else branch. It stays false when there is no
    // manager, so that case leads to the message box.
    bool close = false;
    if (online && online->canContactSupport(close)) {
        // Written before the log is attached, so that the state of the engine and the disc handler
        // is in the file that goes out. A manager can only have come from m_application, so the
        // pointer is not null in this branch.
        writeProblemReportLog();
        const peru::P<wxutil::ILogManager> log = m_application->getLogManager();
        // The list is emptied before the log is added, so a second report does not carry the files
        // of the first.
        online->problemReportClearFiles();
        if (log) {
            peru::P<peru::IURI> file;
            peru::pathToURI(file, peru::fromWxString(log->getLogFilePath()));
            // With no URI for the path, the report still goes out, only without the log.
            if (file)
                online->problemReportAddFile(*file);
        }
        if (online->problemReportSend())
            return;
    } else if (close) {
        endApplication();
        return;
    }
    // Refused or not sent: the user hears it, and where the log is that the support would ask for.
    wxString text = peru::localizeWx(u"med.CSlideshowMovieEditorFrame.problemreportfailed.message",
                                     u"The problem report could not be sent from this program.");
    const peru::P<wxutil::ILogManager> log = m_application ? m_application->getLogManager() : nullptr;
    if (log && !log->getLogFilePath().empty()) {
        // The placeholder is replaced after the translation is fetched, so each language can put
        // the path where its sentence needs it.
        wxString where = peru::localizeWx(u"med.CSlideshowMovieEditorFrame.problemreportfailed.log",
                                          u"You can send the program's log file to the support yourself: %FILENAME%");
        where.Replace(wxS("%FILENAME%"), log->getLogFilePath());
        text += wxS("\n\n") + where;
    }
    wxMessageDialog(this, text,
                    peru::localizeWx(u"med.CSlideshowMovieEditorFrame.problemreportfailed.title", u"Problem report"),
                    wxOK | wxICON_WARNING)
        .ShowModal();
}

void CSlideshowMovieEditorFrame::tellNotOpened(const wxString& path)
{
    wxString text = peru::localizeWx(u"med.CSlideshowMovieEditorFrame.notopened.message",
                                     u"\"%FILENAME%\" could not be opened: no program on this system opens it.");
    text.Replace(wxS("%FILENAME%"), path);
    wxMessageDialog(this, text, peru::localizeWx(u"med.CSlideshowMovieEditorFrame.notopened.title", u"Not opened"),
                    wxOK | wxICON_WARNING)
        .ShowModal();
}

// Needs m_application, which it uses unchecked: call it only where that is known to be set. The
// order is state first, then the crash log, then the backup of the log.
void CSlideshowMovieEditorFrame::writeProblemReportLog()
{
    m_application->logMessage(
        wxString::Format("Hardware Support enabled = %s", m_application->getHardwareSupport() ? "true" : "false"));
    const peru::P<CKestrelHandler> engine = m_application->getKestrelHandler();
    // A missing engine logs an empty text, and the entries after it are still written.
    m_application->logMessage(engine ? engine->getDecodeInfoDebugText() : wxString());
    const peru::P<IAnvilHandler> disc = m_application->getAnvilHandler();
    m_application->logMessage(disc ? disc->getComponentText() : wxString());
    m_application->logMessage(disc ? disc->getComponentStatusText() : wxString());

    // Only copying whole files needs the log manager; the messages above have already gone through
    // the application.
    const peru::P<wxutil::ILogManager> log = m_application->getLogManager();
    if (!log)
        return;
    const wxFileName crashLog = m_application->getCrashLogFile();
    // The heading is tied to the file's existence, so a log without it means no crash log was
    // found.
    if (crashLog.FileExists()) {
        m_application->logMessage(wxS("################################"));
        m_application->logMessage(wxS("######### CRASHLOG #############"));
        m_application->logMessage(wxS("################################"));
        log->logFile(wxS("med"), crashLog);
    }
    // The backup's name is derived from the current log's path, so it follows the log wherever
    // that is kept.
    const wxFileName previous = makeBackupFileName(wxFileName(log->getLogFilePath()));
    if (previous.FileExists()) {
        for (int i = 0; i < 3; ++i)
            m_application->logMessage(wxS("#################################"));
        log->logFile(wxS("med"), previous);
    }
}

CSlideshowMovieEditorFrameZvkInetListenerBridge::CSlideshowMovieEditorFrameZvkInetListenerBridge(
    CSlideshowMovieEditorFrame* frame)
    : m_frame(frame)
{}

void CSlideshowMovieEditorFrameZvkInetListenerBridge::onCloseApplication()
{
    // The frame pointer may be null, and the request is then dropped. It goes to closeFromOutside,
    // as a quit held back during project work does in carryOutAfterProjectWork.
    if (m_frame)
        m_frame->closeFromOutside();
}

} // namespace med
