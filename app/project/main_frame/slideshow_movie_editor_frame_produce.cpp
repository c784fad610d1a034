// The produce command: the production wizard, the window's side of the production controller (the encode status
// dialog, the messages, the burn run), the finished dialog's actions, and the render descriptions both the
// production and the preview play.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/production/disc/kestrel_encode_status_dialog.h"
#include "app/production/encode_progress_listener.h"
#include "app/production/encode_status_dialog.h"
#include "app/production/finished_encoding_dialog.h"
#include "app/production/music/music_manager.h"
#include "app/production/slideshow_encode_wizard.h"
#include "app/project/files/project_render_description.h"
#include "app/project/main_frame/error_text.h"
#include "app/project/main_frame/produce_controller.h"
#include "app/project/main_frame/produce_plan.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/shell/media_file_helpers.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show.h"
#include "app/show/show_layout.h"
#include "app/show/show_project.h"
#include "framework/core/error/app_error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "render/preview/overlay_panel.h"
#include "render/writers/tracklist_writer.h"

namespace med {

namespace {

// The encode status dialog, shown while a file is produced; the window stays disabled meanwhile.
class CDialogProduceStatus final : public IProduceStatus
{
public:
    // The window is locked for exactly the life of this object: disabled here and enabled in the
    // destructor. An exception during the production therefore unlocks it too.
    explicit CDialogProduceStatus(wxWindow& frame) : m_frame(frame), m_dialog(new CEncodeStatusDialog(&frame))
    {
        m_frame.Disable();
    }
    ~CDialogProduceStatus() override
    {
        // Destroy() is the toolkit's way to end a window. It lets events still waiting for the
        // dialog be dealt with, which a plain delete would not.
        m_dialog->Destroy();
        m_frame.Enable();
    }
    // A copy would destroy the same dialog and enable the window a second time.
    CDialogProduceStatus(const CDialogProduceStatus&) = delete;
    CDialogProduceStatus& operator=(const CDialogProduceStatus&) = delete;

    // The listener is given this object's dialog to report to, so it is meant for use while the
    // status object lives.
    peru::P<kestrel::nvxstatus::IProcessListener> createListener(bool twoPass, double duration) override
    {
        return peru::adoptPtr(new CKestrelEncodeProcess(m_dialog, twoPass, duration));
    }
    bool run(const peru::P<mge::IGraphBuilder>& builder, const peru::P<mge::IEncoder>& encoder,
             const peru::P<peru::IURI>& target, std::int64_t estimatedSize, bool twoPass, bool upload) override
    {
        return m_dialog->runJob(builder, encoder, target, estimatedSize, twoPass, upload);
    }
    wxString getUploadedAddress() override { return m_dialog->uploadResultText(); }
    void requestAbort() { m_dialog->requestAbort(); }

private:
    wxWindow& m_frame;
    // Held as a bare pointer because the toolkit deletes the dialog after the Destroy() in the
    // destructor.
    CEncodeStatusDialog* m_dialog;
};

// The window's answers to the production controller.
class CFrameProduceHost final : public IProduceHost
{
public:
    // Holds the window by reference. The host is a local object in produceFile and produceDisc,
    // both methods of that window, so it does not outlive it.
    explicit CFrameProduceHost(CSlideshowMovieEditorFrame& frame) : m_frame(frame) {}

    void loadProduceModule(nvx_context* context, const std::string& name) override
    {
        m_frame.loadProduceModule(context, name);
    }
    std::unique_ptr<IProduceStatus> openProduceStatus() override
    {
        // Creating the status opens the dialog and disables the window; the caller owns the result
        // and ends both by letting it go.
        auto status = std::make_unique<CDialogProduceStatus>(m_frame);
        // The end was asked while the production was made ready: it stops as at its Abort, before anything is encoded.
        if (m_frame.isEndAsked())
            status->requestAbort();
        return status;
    }
    void showOldPlayerNotice() override
    {
        wxMessageBox(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.wmp9error.message",
                                      u"Windows Media Player is missing on your system or is older than "
                                      u"Windows Media Player 9. Please install at least Windows Media Player "
                                      u"9 for WMV encoding."),
                     peru::localizeWx(u"med.CSlideshowMovieEditorFrame.wmp9error.title", u"Windows Media Player"),
                     wxOK | wxICON_INFORMATION, &m_frame);
    }
    bool burnDisc(int drive, double speed, const peru::P<brm::discmenuxml::CContent>& content, const wxString& label,
                  bool bluray) override
    {
        return m_frame.burnDisc(drive, speed, content, label, bluray);
    }

private:
    CSlideshowMovieEditorFrame& m_frame;
};

// The program's folders and settings as a production reads them.
ProduceEnvironment produceEnvironment(const peru::P<CMovieEditorApp>& application, double showLength)
{
    // The length is set before the application is tested, so it is right even without one. The
    // folders, the wide flag and the callbacks then keep their defaults.
    ProduceEnvironment environment;
    environment.showLength = showLength;
    if (!application)
        return environment;
    environment.workFolder = application->getTempFolder();
    environment.filterFolder = application->getFilterFolder();
    environment.animationsFolder = application->getAnimationsFolder();
    // Kind 1 is the wide picture, as in previewPictureSize.
    environment.wide = application->getAspectRatio() == 1;
    // The callbacks hold their own counted pointer to the application, captured by value, because
    // they are called after this function has returned.
    environment.log = [application](const wxString& line) { application->logMessage(line); };
    // The folder name is asked for when the callback runs, so a production that never calls it
    // uses up no unique path.
    environment.makeDiscFolder = [application] { return application->getUniqueTempPath(); };
    environment.rememberDiscChoice = [application](const wxString& label, bool addMenu) {
        application->setLastDiscTitle(label);
        application->setLastAddMenuState(addMenu);
    };
    return environment;
}

} // namespace

void CSlideshowMovieEditorFrame::onProduceCommand(wxCommandEvent& event)
{
    // The menu ids stand for the kinds in order: kProduceFirstId gives 0, the next id 1 and so on.
    // A command with an id outside the range, such as one from another control, counts as kind 0.
    const int id = event.GetId();
    produce(id >= kProduceFirstId && id <= kProduceLastId ? id - kProduceFirstId : 0);
}

// Writes the show as the two texts that the preview and the productions work from. A missing track
// list throws instead of leaving the texts empty; the callers run inside a try block that turns
// this into a message for the user.
void CSlideshowMovieEditorFrame::writeRenderDescriptions(wxString& video, wxString& audio)
{
    if (!m_trackList)
        throw CError(2, wxS("There is no track list to describe"));
    writeShowRenderDescriptions(*m_trackList->getShow(), video, audio);
}

// Composes one text for the whole show. The sources carry callbacks instead of finished text, and
// these refer to the local show by reference; that works because the text is composed before this
// method returns.
void CSlideshowMovieEditorFrame::getRenderDescriptionText(wxString& text)
{
    const peru::P<ITracklistWriter> writer = createTracklistWriter();
    const peru::P<CShow> show = m_trackList ? m_trackList->getShow() : nullptr;
    ProjectRenderSources sources;
    // Without a show this callback writes nothing, so the text is still composed, just without
    // tracks.
    sources.writeTrackList = [&show](ITracklistWriter& w) {
        if (!show)
            return;
        // Both durations are worked out together, but the track writer needs only the one for the
        // transitions.
        double pictureDuration = 0, transitionDuration = 0;
        computeShowDurations(*show, pictureDuration, transitionDuration);
        writeShowTracks(*show, transitionDuration, show->getAspectRatio(), w);
    };
    // False for a missing show as well as for one without music. This matters because writeMusic
    // below reads the show without a test of its own.
    sources.hasMusic = show && !show->getMusic().empty();
    sources.writeMusic = [&show](ITracklistWriter& w) {
        for (const CShowMusic& music : show->getMusic())
            w.writeMusic(music.file, music.duration);
    };
    sources.globalFadeInOut = isGlobalFadeInOut();
    // The fade filter is looked up only when the global fade is switched on; otherwise, or without
    // a plugin manager, sources.fade keeps its default.
    if (sources.globalFadeInOut && m_application)
        if (const peru::P<CPluginManager> plugins = m_application->getPluginManager())
            sources.fade = plugins->getSpecialFilter100();
    text = composeRenderDescriptionText(*writer, sources);
}

// This window has no wizard of its own. The null makes runProduceWizard return false, so a produce
// command ends without producing unless a derived window supplies a wizard.
CEncodeWizard* CSlideshowMovieEditorFrame::createEncodeWizard(int)
{
    return nullptr;
}

// The slideshow window's wizard. It is told the show's length, or 0 when there is no track list
// yet.
CEncodeWizard* CSlideshowEditorFrame::createEncodeWizard(int kind)
{
    return new CSlideshowEncodeWizard(this, getTrackList() ? getTrackList()->getTotalLength() : 0.0, kind);
}

// Shows the wizard and copies the user's answers into choice. Cancelling returns false and leaves
// choice as it was. The answers are plain values read before the wizard is destroyed, so the
// production does not depend on it.
bool CSlideshowMovieEditorFrame::runProduceWizard(int kind, ProduceChoice& choice)
{
    CEncodeWizard* wizard = createEncodeWizard(kind);
    if (!wizard)
        return false;
    wizard->buildPages();
    const bool produce = wizard->run();
    if (produce) {
        choice.dvd = wizard->isDvdChosen();
        choice.bluray = wizard->isBlurayChosen();
        // Disc and file productions need different answers. Only the fields of the chosen branch
        // are filled; the others keep their defaults and should not be read for the wrong kind.
        if (choice.dvd || choice.bluray) {
            choice.drive = wizard->getDriveSelection();
            choice.speed = wizard->getSpeed();
            choice.discLabel = wizard->getDiscLabel();
            choice.addMenu = wizard->isAddMenuChosen();
            choice.pal = wizard->isPalChosen();
            // The flag counts only for a Blu-ray disc. For a DVD it comes out false, whatever the
            // wizard's page says.
            choice.bluray1080 = choice.bluray && wizard->isBlurayFlagChosen();
        } else {
            choice.profile = wizard->getSelectedProfile();
            choice.format = wizard->getSelectedFormat();
            choice.bitrate = wizard->getBitrateResult();
            choice.targetFile = wizard->getTargetFileName();
            choice.quality = wizard->getQuality();
            choice.upload = wizard->isUploadChosen();
            // The account and the description are taken over only for an upload, so a plain file
            // production carries no password along.
            if (choice.upload) {
                choice.serviceUser = wizard->getServiceUsername();
                choice.servicePassword = wizard->getServicePassword();
                choice.serviceTitle = wizard->getServiceTitle();
                choice.serviceDescription = wizard->getServiceDescription();
                choice.serviceKeywords = wizard->getServiceKeywords();
            }
            choice.estimatedSize = wizard->getEstimatedSize();
        }
    }
    wizard->Destroy();
    return produce;
}

void CSlideshowMovieEditorFrame::loadProduceModule(nvx_context* context, const std::string& name)
{
    // A module that does not load shows up when the builder is made.
    nvx_loadPluginModule(context, name.c_str());
}

// Runs the disc status dialog with this window as its parent. The result is kept in a local
// because the dialog is destroyed before the method returns.
bool CSlideshowMovieEditorFrame::burnDisc(int drive, double speed, const peru::P<brm::discmenuxml::CContent>& content,
                                          const wxString& label, bool bluray)
{
    auto* dialog = new CKestrelEncodeStatusDialog(this);
    const bool burned = dialog->run(drive, speed, content, label, bluray);
    dialog->Destroy();
    return burned;
}

// The whole produce command: stop the preview, ask the wizard, warn about a poor audio decoder,
// then make a disc or a file. Each step can clear go, and the later ones are then skipped. Errors
// of the production itself are caught, logged and shown here.
void CSlideshowMovieEditorFrame::produce(int kind)
{
    m_producing = true;
    // Used as a guard and not as an owner: its deleter frees nothing but sets m_producing back to
    // false. The flag is thus cleared on every way out, also when an exception leaves this method.
    const std::unique_ptr<bool, void (*)(bool*)> producing(&m_producing, [](bool* flag) { *flag = false; });
    stopAutosaveTimer();
    // Playback ends before the wizard opens, so preview and production do not run side by side.
    if (m_previewPanel)
        m_previewPanel->stop();

    ProduceChoice choice;
    bool go = runProduceWizard(kind, choice);
    // The end asked as the wizard closed: nothing is produced.
    if (isEndAsked())
        go = false;
    // Asked only when the user wants to produce, after the wizard. Cancel gives the production up,
    // although the wizard was confirmed.
    if (go && m_application && m_application->hasPoorAudioDecoder()) {
        const int answer = wxMessageBox(
            peru::localizeWx(u"med.CEncodeWizard.win7mp3warning.message",
                             u"Please note that your current audio codec could result in poor audio quality. For a "
                             u"better quality install another audio codec or refer to the support."),
            peru::localizeWx(u"med.CEncodeWizard.win7mp3warning.caption", u"Poor audio decoder found"),
            wxOK | wxCANCEL | wxICON_EXCLAMATION, this);
        go = answer == wxOK;
    }
    if (go) {
        try {
            if (choice.dvd || choice.bluray)
                produceDisc(choice);
            else
                produceFile(choice);
        } catch (...) {
            // The production ends, the program goes on.
            Enable();
            // Fetched inside the handler, where the exception is still current. The same text goes
            // to the log and to the message box.
            const wxString text = currentErrorText();
            if (m_application)
                m_application->logError(wxS("producing failed: ") + text);
            wxMessageBox(text, kProductName, wxOK | wxICON_ERROR, this);
        }
    }
    // Reached after a cancelled wizard, a finished production and a caught error alike, so the
    // autosave stopped above resumes in each case.
    restartAutosaveTimer();
}

// Produces a video file and then offers what to do with it. Errors are not caught here; they go up
// to produce, which shows them.
void CSlideshowMovieEditorFrame::produceFile(const ProduceChoice& choice)
{
    CFrameProduceHost host(*this);
    ProduceEnvironment environment =
        produceEnvironment(m_application, m_trackList ? m_trackList->getTotalLength() : 0.0);
    writeRenderDescriptions(environment.videoDescription, environment.audioDescription);
    // The environment is moved into the controller and must not be read afterwards, so the
    // descriptions have to be written into it before this line.
    CProduceController controller(host, std::move(environment));
    const ProduceFileResult result = controller.produceFile(choice);
    // No finished dialog after a production that did not succeed: its actions, such as playing the
    // file, need a result.
    if (!result.succeeded)
        return;
    auto* finished = new CFinishedEncodingDialog(this, result.uploadedAddress);
    // The action is kept as a number, so the dialog can be destroyed before the action runs. Some
    // actions load another project or start another program, and the dialog should be gone by
    // then.
    const std::int32_t action = finished->run();
    finished->Destroy();
    runFinishedAction(action, choice.targetFile, result.uploadedAddress);
}

// Carries out the button chosen in the finished dialog. The target is the produced file's path;
// the address is used only by the action that opens it and may be empty.
void CSlideshowMovieEditorFrame::runFinishedAction(std::int32_t action, const wxString& target,
                                                   const wxString& uploadedAddress)
{
    const peru::P<peru::ISystem>& system = peru::getSystem();
    switch (action) {
    case CFinishedEncodingDialog::kActionNewProject:
        // As New from the menu: unsaved changes are asked about first.
        if (confirmLeaveModifiedProject())
            newProject();
        break;
    case CFinishedEncodingDialog::kActionOpenProject: {
        // Sends the menu's own load command to this window, so the project is opened by the same
        // handler as from the menu.
        wxCommandEvent event(wxEVT_MENU, kLoadProjectId);
        ProcessWindowEvent(event);
        break;
    }
    case CFinishedEncodingDialog::kActionOpenFolder:
        // The folder of the file is opened, not the file. A missing system service and a failed
        // start are treated the same: the user is told the path.
        if (!system || !system->shellExecute(*productionUri(wxFileName(target).GetPath())))
            tellNotOpened(wxFileName(target).GetPath());
        break;
    case CFinishedEncodingDialog::kActionPlayFile:
        // No player of our own stands behind the default application.
        if (!system || !system->shellExecute(*productionUri(target)))
            tellNotOpened(target);
        break;
    case CFinishedEncodingDialog::kActionOpenAddress:
        // An empty address, or one that cannot be parsed, does nothing and shows no message.
        if (system && !uploadedAddress.empty())
            if (const peru::P<peru::IURI> address = peru::parseURI(peru::fromWxString(uploadedAddress)))
                system->shellExecute(*address);
        break;
    default:
        break;
    }
}

// Makes a DVD or Blu-ray disc. The window is disabled for the whole run, including the writing of
// the descriptions, and enabled again on both ways out.
void CSlideshowMovieEditorFrame::produceDisc(const ProduceChoice& choice)
{
    Disable();
    try {
        CFrameProduceHost host(*this);
        // The show length is passed as 0 here, unlike in produceFile, which passes the track
        // list's total length.
        ProduceEnvironment environment = produceEnvironment(m_application, 0.0);
        writeRenderDescriptions(environment.videoDescription, environment.audioDescription);
        CProduceController(host, std::move(environment)).produceDisc(choice);
    } catch (...) {
        // The window is enabled before the exception travels on to produce, which shows the error
        // in a message box over it.
        Enable();
        throw;
    }
    Enable();
}

} // namespace med
