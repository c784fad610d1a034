#include "app/project/main_frame/produce_controller.h"

#include <utility>

#include "app/shell/media_file_helpers.h"
#include "authoring/producers/menu_content_producer.h"
#include "authoring/producers/no_menu_content_producer.h"
#include "framework/core/error/app_error.h"
#include "framework/core/io/file_replacement.h"
#include "framework/core/io/pathes.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "render/encode/graph_builder_factory.h"
#include "render/encode/nvx_ref.h"

namespace med {

peru::P<peru::IURI> productionUri(const wxString& path)
{
    peru::P<peru::IURI> uri;
    peru::pathToURI(uri, peru::fromWxString(path));
    return uri;
}

namespace {

// Others may play a produced video; only its owner writes it.
constexpr mode_t kProducedVideoMode = 0644;

// Empty for a folder that is not known.
std::string productionFolderUriText(const wxFileName& folder)
{
    if (!folder.IsOk())
        return std::string();
    return peru::pathToURIWxString(folder.GetPath(wxPATH_GET_SEPARATOR)).utf8_string();
}

// The passes' files always go; the file itself when the run did not make it.
void discardProductionFiles(mge::IGraphBuilder& builder, bool succeeded)
{
    builder.deleteTemporaryFiles();
    if (!succeeded)
        builder.deleteOutputFiles();
}

// The builder as the status sees it: deleting the output files also lets go of the partial video the production
// holds open, so that the disk has a failed production's space back at once, while the failure is shown.
class CProduceOutputBuilder : public mge::IGraphBuilder, public peru::CObject
{
public:
    CProduceOutputBuilder(peru::P<mge::IGraphBuilder> inner, peru::CFileReplacement& output)
        : m_inner(std::move(inner)), m_output(output)
    {}

    void setMetadataUri(const peru::P<peru::IURI>& uri) override { m_inner->setMetadataUri(uri); }
    void setLogFileUri(const peru::P<peru::IURI>& uri) override { m_inner->setLogFileUri(uri); }
    peru::P<mge::IEncoder> createEncoder(std::vector<VideoEncoderInfo> video, std::vector<AudioEncoderInfo> audio,
                                         ::kestrel::IContext* engineContext) override
    {
        return m_inner->createEncoder(std::move(video), std::move(audio), engineContext);
    }
    void deleteTemporaryFiles() override { m_inner->deleteTemporaryFiles(); }
    void deleteOutputFiles() override
    {
        m_inner->deleteOutputFiles();
        m_output.discard();
    }

private:
    peru::P<mge::IGraphBuilder> m_inner;
    peru::CFileReplacement& m_output;
};

} // namespace

CProduceController::CProduceController(IProduceHost& host, ProduceEnvironment environment)
    : m_host(host), m_environment(std::move(environment))
{}

void CProduceController::log(const wxString& line) const
{
    if (m_environment.log)
        m_environment.log(line);
}

ProduceFileResult CProduceController::produceFile(const ProduceChoice& choice)
{
    if (!choice.format || !choice.profile || !choice.bitrate)
        throw CError(2, wxS("The production wizard chose no format"));
    // The video is made under a name of its own beside the file chosen and takes that file's name only once it is
    // complete: a production cut short, even by the end of the program, leaves no broken video under it, and what
    // such a production left goes at the next production of that file.
    peru::CFileReplacement output;
    if (!output.begin(peru::toNativePathWx(choice.targetFile), kProducedVideoMode))
        throw CError(2, wxString::Format("The video \"%s\" could not be created: %s", choice.targetFile,
                                         wxString::FromUTF8(output.failure())));
    const peru::P<peru::IURI> target = productionUri(choice.targetFile);
    const peru::P<peru::IURI> written = productionUri(peru::fromNativePathWx(output.temporaryPath()));
    const peru::P<peru::IURI> temporary = productionUri(m_environment.workFolder.GetPath(wxPATH_GET_SEPARATOR));

    // Shown first and closed last, after everything made from the context below.
    const std::unique_ptr<IProduceStatus> status = m_host.openProduceStatus();
    if (!status)
        throw CError(2, wxS("The production's status could not be shown"));
    const ProducePlan plan = makeProducePlan(*choice.format, *choice.profile, *choice.bitrate, choice.quality);

    ProduceFileResult result;
    mge::kestrel::CContextRef context;
    if (nvx_create(context.put()) != 1 || !context) {
        context.release();
        throw CError(2, wxS("The media-graph library could not create a context"));
    }
    for (const std::string& module : plan.contextModules)
        m_host.loadProduceModule(context.get(), module);
    const peru::P<mge::IGraphBuilderFactory> factory = mge::kestrel::createGraphBuilderFactory(context.get(), 0);
    if (!plan.builderModule.empty())
        m_host.loadProduceModule(context.get(), plan.builderModule);

    peru::P<mge::IGraphBuilder> builder;
    switch (plan.builder) {
    case ProduceBuilderKind::ffmpeg:
        builder = factory->createFfmpegBuilder(false, written, plan.multiplexer.c_str(), temporary, plan.twoPass);
        break;
    case ProduceBuilderKind::wmf: {
        const CFileVersion version = CWindowsMediaPlayerTool().getVersion();
        log(wxS("WMP Version: ") +
            wxString::Format("%d.%d.%d.%d", version.majorNumber, version.minorNumber, version.build, version.revision));
        // Our encoder module stands for the player: below 9 it is missing.
        if (version.majorNumber < 9)
            m_host.showOldPlayerNotice();
        builder = factory->createWmfBuilder(false, written, plan.twoPass);
        break;
    }
    case ProduceBuilderKind::blurayM2ts:
        builder = factory->createBlurayM2TSBuilder(false, written, temporary, plan.twoPass);
        break;
    }
    if (!builder)
        throw CError(2, wxS("No graph builder was made for the chosen format"));
    builder = peru::adoptPtr<mge::IGraphBuilder>(new CProduceOutputBuilder(builder, output));

    const wxString& videoText = m_environment.videoDescription;
    const wxString& audioText = m_environment.audioDescription;
    // The records point into these until the encode has ended.
    const std::string videoBytes = produceDescriptionBytes(videoText);
    const std::string audioBytes = produceDescriptionBytes(audioText);
    const std::string filterUri = productionFolderUriText(m_environment.filterFolder);
    const std::string animationUri = productionFolderUriText(m_environment.animationsFolder);

    VideoEncoderInfo video = plan.video;
    video.renderDescription = videoBytes.c_str();
    video.baseUri = kProduceBaseUri;
    video.listener = status->createListener(plan.twoPass, m_environment.showLength);
    video.filterBaseUri = filterUri.c_str();
    video.animationBaseUri = animationUri.c_str();
    AudioEncoderInfo audio = plan.audio;
    audio.renderDescription = audioBytes.c_str();
    audio.baseUri = kProduceBaseUri;

    log(wxS("Selectedprofile"));
    for (const wxString& line : plan.logLines)
        log(line);
    // The portal key and the service login have no upload step to go to in this program.
    const peru::P<mge::IEncoder> encoder = builder->createEncoder({video}, {audio}, nullptr);
    try {
        result.succeeded = status->run(builder, encoder, target, choice.estimatedSize, plan.twoPass, choice.upload);
    } catch (...) {
        discardProductionFiles(*builder, false);
        throw;
    }
    discardProductionFiles(*builder, result.succeeded);
    if (!result.succeeded)
        return result;
    if (!output.commit())
        throw CError(2, wxString::Format("The video could not be saved as \"%s\": %s", choice.targetFile,
                                         wxString::FromUTF8(output.failure())));
    if (choice.upload)
        result.uploadedAddress = status->getUploadedAddress();
    return result;
}

void CProduceController::produceDisc(const ProduceChoice& choice)
{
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
    const wxFileName temporary = m_environment.makeDiscFolder ? m_environment.makeDiscFolder() : wxFileName();
    folder.path = temporary.GetPath();
    if (m_environment.rememberDiscChoice)
        m_environment.rememberDiscChoice(choice.discLabel, choice.addMenu);
    const wxString& videoText = m_environment.videoDescription;
    const wxString& audioText = m_environment.audioDescription;
    peru::P<CMenuContentProducerBase> producer;
    if (choice.addMenu)
        producer = CMenuContentProducer::create(choice.pal, choice.bluray, choice.bluray1080, m_environment.wide,
                                                videoText, audioText, temporary, choice.discLabel);
    else
        producer = peru::adoptPtr(new CNoMenuContentProducer(choice.pal, choice.bluray, choice.bluray1080,
                                                             m_environment.wide, videoText, audioText));
    const peru::P<brm::discmenuxml::CContent> content = producer->produceContent();
    m_host.burnDisc(choice.drive, choice.speed, content, choice.discLabel, choice.bluray);
}

} // namespace med
