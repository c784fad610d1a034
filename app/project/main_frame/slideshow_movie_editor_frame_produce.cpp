// The produce command: the production wizard, the file branch through the media-graph library and the encode
// status dialog, the disc branch, the finished dialog's actions, and the render descriptions both the
// production and the preview play.
#include <exception>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "app/production/disc/kestrel_encode_status_dialog.h"
#include "app/production/encode_progress_listener.h"
#include "app/production/encode_status_dialog.h"
#include "app/production/finished_encoding_dialog.h"
#include "app/production/slideshow_encode_wizard.h"
#include "app/project/files/project_render_description.h"
#include "app/project/main_frame/produce_plan.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/main_frame/error_text.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/shell/catalogues/plugin_manager.h"
#include "app/shell/media_file_helpers.h"
#include "app/shell/movie_editor_app.h"
#include "app/shell/music/music_manager.h"
#include "authoring/producers/menu_content_producer.h"
#include "authoring/producers/no_menu_content_producer.h"
#include "framework/core/error/app_error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "render/description/writers/tracklist_writer.h"
#include "render/encode/encoder.h"
#include "render/encode/graph_builder_factory.h"
#include "render/preview/overlay_panel.h"

namespace med {

namespace {

peru::P<peru::IURI> producePathUri(const wxString& path)
{
    peru::P<peru::IURI> uri;
    peru::pathToURI(uri, peru::fromWxString(path));
    return uri;
}

std::string produceFolderUriText(const wxFileName& folder)
{
    return peru::pathToURIWxString(folder.GetPath(wxPATH_GET_SEPARATOR)).utf8_string();
}

// The media-graph context of one production; destroyed last, after everything made from it.
class ProduceContext
{
public:
    ProduceContext()
    {
        if (nvx_create(&m_context) != 1 || !m_context)
            throw CError(2, wxS("The media-graph library could not create a context"));
    }
    ~ProduceContext()
    {
        if (m_context)
            nvx_destroy(m_context);
    }
    ProduceContext(const ProduceContext&) = delete;
    ProduceContext& operator=(const ProduceContext&) = delete;
    NVXContext get() const { return m_context; }

private:
    NVXContext m_context = nullptr;
};

} // namespace

void CSlideshowMovieEditorFrame::onProduceCommand(wxCommandEvent& event)
{
    const int id = event.GetId();
    produce(id >= kProduceFirstId && id <= kProduceLastId ? id - kProduceFirstId : 0);
}

void CSlideshowMovieEditorFrame::writeRenderDescriptions(wxString& video, wxString& audio)
{
    if (!m_trackList)
        throw CError(2, wxS("There is no track list to describe"));
    {
        const peru::P<ITracklistWriter> writer = createTracklistWriter();
        m_trackList->writeTo(*writer);
        writer->resetAudioTracklist(true);
        video = writer->getInfileText();
    }
    const peru::P<ITracklistWriter> writer = createTracklistWriter();
    m_trackList->writeTo(*writer);
    writer->resetVideoTracklist(true);
    if (m_musicManager)
        m_musicManager->write(*writer);
    audio = writer->getInfileText();
}

void CSlideshowMovieEditorFrame::getRenderDescriptionText(wxString& text)
{
    const peru::P<ITracklistWriter> writer = createTracklistWriter();
    ProjectRenderSources sources;
    sources.writeTrackList = [this](ITracklistWriter& w) {
        if (m_trackList)
            m_trackList->writeTo(w);
    };
    sources.hasMusic = m_musicManager && m_musicManager->getCount() > 0;
    sources.writeMusic = [this](ITracklistWriter& w) { m_musicManager->write(w); };
    sources.globalFadeInOut = isGlobalFadeInOut();
    if (sources.globalFadeInOut && m_application)
        if (const peru::P<CPluginManager> plugins = m_application->getPluginManager())
            sources.fade = plugins->getSpecialFilter100();
    text = composeRenderDescriptionText(*writer, sources);
}

CEncodeWizard* CSlideshowMovieEditorFrame::createEncodeWizard(int)
{
    return nullptr;
}

CEncodeWizard* CSlideshowEditorFrame::createEncodeWizard(int kind)
{
    return new CSlideshowEncodeWizard(this, getTrackList() ? getTrackList()->getTotalLength() : 0.0, kind);
}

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
        if (choice.dvd || choice.bluray) {
            choice.drive = wizard->getDriveSelection();
            choice.speed = wizard->getSpeed();
            choice.discLabel = wizard->getDiscLabel();
            choice.addMenu = wizard->isAddMenuChosen();
            choice.pal = wizard->isPalChosen();
            choice.bluray1080 = choice.bluray && wizard->isBlurayFlagChosen();
        } else {
            choice.profile = wizard->getSelectedProfile();
            choice.format = wizard->getSelectedFormat();
            choice.bitrate = wizard->getBitrateResult();
            choice.targetFile = wizard->getTargetFileName();
            choice.quality = wizard->getQuality();
            choice.upload = wizard->isUploadChosen();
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

bool CSlideshowMovieEditorFrame::burnDisc(int drive, double speed, const peru::P<brm::discmenuxml::CContent>& content,
                                          const wxString& label, bool bluray)
{
    auto* dialog = new CKestrelEncodeStatusDialog(this);
    const bool burned = dialog->run(drive, speed, content, label, bluray);
    dialog->Destroy();
    return burned;
}

void CSlideshowMovieEditorFrame::produce(int kind)
{
    stopAutosaveTimer();
    if (m_previewPanel)
        m_previewPanel->stop();

    ProduceChoice choice;
    bool go = runProduceWizard(kind, choice);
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
            const wxString text = currentErrorText();
            if (m_application)
                m_application->logError(wxS("producing failed: ") + text);
            wxMessageBox(text, kProductName, wxOK | wxICON_ERROR, this);
        }
    }
    restartAutosaveTimer();
}

void CSlideshowMovieEditorFrame::produceFile(const ProduceChoice& choice)
{
    if (!choice.format || !choice.profile || !choice.bitrate)
        throw CError(2, wxS("The production wizard chose no format"));
    const peru::P<peru::IURI> target = producePathUri(choice.targetFile);
    const wxFileName workFolder = m_application ? m_application->getTempFolder() : wxFileName();
    const peru::P<peru::IURI> temporary = producePathUri(workFolder.GetPath(wxPATH_GET_SEPARATOR));

    // Everything made below is released before the context ends; the dialog is destroyed on every path.
    struct DialogGuard
    {
        CEncodeStatusDialog* dialog;
        void destroy()
        {
            if (dialog)
                dialog->Destroy();
            dialog = nullptr;
        }
        ~DialogGuard() { destroy(); }
    } status{new CEncodeStatusDialog(this)};
    Disable();
    wxString uploadedAddress;

    const ProducePlan plan = makeProducePlan(*choice.format, *choice.profile, *choice.bitrate, choice.quality);
    bool succeeded = false;
    {
        ProduceContext context;
        for (const std::string& module : plan.contextModules)
            loadProduceModule(context.get(), module);
        const peru::P<mge::IGraphBuilderFactory> factory = mge::kestrel::createGraphBuilderFactory(context.get(), 0);
        if (!plan.builderModule.empty())
            loadProduceModule(context.get(), plan.builderModule);

        peru::P<mge::IGraphBuilder> builder;
        switch (plan.builder) {
        case ProduceBuilderKind::ffmpeg:
            builder = factory->createFfmpegBuilder(false, target, plan.multiplexer.c_str(), temporary, plan.twoPass);
            break;
        case ProduceBuilderKind::wmf: {
            const CFileVersion version = CWindowsMediaPlayerTool().getVersion();
            if (m_application)
                m_application->logMessage(wxS("WMP Version: ") + wxString::Format("%d.%d.%d.%d", version.majorNumber,
                                                                                  version.minorNumber, version.build,
                                                                                  version.revision));
            // Our encoder module stands for the player: below 9 it is missing.
            if (version.majorNumber < 9)
                wxMessageBox(
                    peru::localizeWx(u"med.CSlideshowMovieEditorFrame.wmp9error.message",
                                     u"Windows Media Player is missing on your system or is older than "
                                     u"Windows Media Player 9. Please install at least Windows Media Player "
                                     u"9 for WMV encoding."),
                    peru::localizeWx(u"med.CSlideshowMovieEditorFrame.wmp9error.title", u"Windows Media Player"),
                    wxOK | wxICON_INFORMATION, this);
            builder = factory->createWmfBuilder(false, target, plan.twoPass);
            break;
        }
        case ProduceBuilderKind::blurayM2ts:
            builder = factory->createBlurayM2TSBuilder(false, target, temporary, plan.twoPass);
            break;
        }
        if (!builder)
            throw CError(2, wxS("No graph builder was made for the chosen format"));

        wxString videoText;
        wxString audioText;
        writeRenderDescriptions(videoText, audioText);
        const std::string videoBytes = produceDescriptionBytes(videoText);
        const std::string audioBytes = produceDescriptionBytes(audioText);
        const std::string filterUri =
            m_application ? produceFolderUriText(m_application->getFilterFolder()) : std::string();
        const std::string animationUri =
            m_application ? produceFolderUriText(m_application->getAnimationsFolder()) : std::string();

        VideoEncoderInfo video = plan.video;
        video.renderDescription = videoBytes.c_str();
        video.baseUri = kProduceBaseUri;
        video.listener = peru::adoptPtr(
            new CKestrelEncodeProcess(status.dialog, plan.twoPass, m_trackList ? m_trackList->getTotalLength() : 0.0));
        video.filterBaseUri = filterUri.c_str();
        video.animationBaseUri = animationUri.c_str();
        AudioEncoderInfo audio = plan.audio;
        audio.renderDescription = audioBytes.c_str();
        audio.baseUri = kProduceBaseUri;

        if (m_application) {
            m_application->logMessage(wxS("Selectedprofile"));
            for (const wxString& line : plan.logLines)
                m_application->logMessage(line);
        }
        // The portal key and the service login have no upload step to go to in this program.
        const peru::P<mge::IEncoder> encoder = builder->createEncoder({video}, {audio}, nullptr);
        succeeded = status.dialog->runJob(builder, encoder, target, choice.estimatedSize, plan.twoPass, choice.upload);
        if (succeeded && choice.upload)
            uploadedAddress = status.dialog->uploadResultText();
    }
    status.destroy();
    Enable();
    if (!succeeded)
        return;
    auto* finished = new CFinishedEncodingDialog(this, uploadedAddress);
    const std::int32_t action = finished->run();
    finished->Destroy();
    runFinishedAction(action, choice.targetFile, uploadedAddress);
}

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
        wxCommandEvent event(wxEVT_MENU, kLoadProjectId);
        ProcessWindowEvent(event);
        break;
    }
    case CFinishedEncodingDialog::kActionOpenFolder:
        if (!system || !system->shellExecute(*producePathUri(wxFileName(target).GetPath())))
            tellNotOpened(wxFileName(target).GetPath());
        break;
    case CFinishedEncodingDialog::kActionPlayFile:
        // No player of our own stands behind the default application.
        if (!system || !system->shellExecute(*producePathUri(target)))
            tellNotOpened(target);
        break;
    case CFinishedEncodingDialog::kActionOpenAddress:
        if (system && !uploadedAddress.empty())
            if (const peru::P<peru::IURI> address = peru::parseURI(peru::fromWxString(uploadedAddress)))
                system->shellExecute(*address);
        break;
    default:
        break;
    }
}

void CSlideshowMovieEditorFrame::produceDisc(const ProduceChoice& choice)
{
    Disable();
    // The production's own folder goes with all it holds, also when the production fails.
    struct FolderGuard
    {
        wxString path;
        ~FolderGuard()
        {
            if (!path.empty() && wxFileName::DirExists(path))
                wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
        }
    } folder;
    try {
        const wxFileName temporary = m_application ? m_application->getUniqueTempPath() : wxFileName();
        folder.path = temporary.GetPath();
        if (m_application) {
            m_application->setLastDiscTitle(choice.discLabel);
            m_application->setLastAddMenuState(choice.addMenu);
        }
        wxString videoText;
        wxString audioText;
        writeRenderDescriptions(videoText, audioText);
        const bool wide = !m_application || m_application->getAspectRatio() == 1;
        peru::P<CMenuContentProducerBase> producer;
        if (choice.addMenu)
            producer = CMenuContentProducer::create(choice.pal, choice.bluray, choice.bluray1080, wide, videoText,
                                                    audioText, temporary, choice.discLabel);
        else
            producer = peru::adoptPtr(
                new CNoMenuContentProducer(choice.pal, choice.bluray, choice.bluray1080, wide, videoText, audioText));
        const peru::P<brm::discmenuxml::CContent> content = producer->produceContent();
        burnDisc(choice.drive, choice.speed, content, choice.discLabel, choice.bluray);
    } catch (...) {
        Enable();
        throw;
    }
    Enable();
}

} // namespace med
