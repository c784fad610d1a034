// What the program hands the engine when it loads it, and the preview's forwarding handler.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <sys/stat.h>

#include "engine/tests/media_gen/media_gen.h"
#include "render/encode/kestrel_handler.h"
#include "render/enginelink/host_rasteriser.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/enginelink/preview_handler.h"
#include "render/model/plain_host.h"

namespace {

namespace gen = kestrel::media::testgen;

// The path sits at namespace scope so that recordingPlugin, which has no arguments or captures,
// can return it. The test fills it before it installs the function.
std::string g_path;
std::string recordingPlugin()
{
    return g_path;
}

// The recorded struct is read back from the plugin itself: the handler loads the library and hands
// over the services, then the test opens the same library and asks it what it received.
TEST(EngineHostServices, ThePainterAndTheHostsFoldersReachTheEngine)
{
    // A program folder with what the program insists on.
    const std::string program = gen::makeTempFolder("render_engine_host_services");
    for (const char* sub : {"/skins", "/skins/default", "/animations", "/profile", "/filter", "/lang", "/themes"})
        ::mkdir((program + sub).c_str(), 0700);
    med::CPlainHost host;
    host.formFolders(wxFileName::DirName(wxString::FromUTF8(program)));
    med::setHost(&host);
    med::setKestrelWorkFolder();
    // The host is a local object that setHost knows by address, so it is taken back as soon as the
    // work folder has been passed on. The handler below is built without a host.
    med::setHost(nullptr);

    g_path = kestrel::getProgramFolder() + "/render_enginelink_recording_plugin.so";
    kestrel::setPluginPathFunction(&recordingPlugin);
    // The path function must be installed while the handler is constructed, because the library is
    // looked for during construction. Afterwards the function and the work folder can be reset
    // without changing what was handed over.
    med::CKestrelHandler handler;
    kestrel::setPluginPathFunction(nullptr);
    kestrel::setHostWorkFolder("");

    // RTLD_NOLOAD gives a handle only if the library is already in the process. A null here
    // therefore means that the handler did not load it, and no fresh copy without recorded
    // services can hide that.
    void* library = dlopen(g_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    using Recorded = const KestrelHostServices* (*)();
    const auto recorded = reinterpret_cast<Recorded>(dlsym(library, "recording_hostServices"));
    ASSERT_NE(recorded, nullptr);
    const KestrelHostServices* services = recorded();
    EXPECT_EQ(services->size, sizeof(KestrelHostServices));
    EXPECT_EQ(services->version, 1u);
    EXPECT_EQ(services->rasterize, &med::rasteriseForEngine);
    EXPECT_NE(services->log, nullptr);
    // The work folder was reset before this comparison, so a match shows that the struct still
    // carries the path from the time of loading.
    EXPECT_EQ(std::string(services->workFolderUtf8), host.getTempFolder().GetPath().utf8_string());
    EXPECT_EQ(std::string(services->programFolderUtf8), kestrel::getProgramFolder());
    // This gives back the reference that dlopen took above; the services pointer is not used after
    // it.
    dlclose(library);
}

TEST(EngineHostServices, WithoutTheToolkitNothingIsPainted)
{
    const std::string xml = "<graphicdocument/>";
    // Both structs start zeroed, so a null picture pointer after the call means that the painter
    // set none.
    KestrelRasterRequest request{};
    request.size = sizeof request;
    request.documentXml = xml.c_str();
    request.targetWidth = 16;
    KestrelRasterResult result{};
    EXPECT_EQ(med::rasteriseForEngine(nullptr, &request, &result), 0);
    EXPECT_EQ(result.bgraPremultiplied, nullptr);
    EXPECT_EQ(med::rasteriseForEngine(nullptr, nullptr, &result), 0);
}

TEST(PreviewHandler, ForwardsToTheProcessWideEngineLink)
{
    kestrel::wx::preview::CKestrelHandler preview;
    kestrel::IContext* context = preview.createContext(2);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->kind(), 0) << "the preview's kind whatever is asked";
    context->release();

    // Unlike the context's kind, the message's kind is passed through: 1 goes in and 1 comes out.
    kestrel::IMessage* message = preview.createMessage(1);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->kind(), 1);
    message->release();

    // The size and the frame rate are usable and only the text is cut off inside a tag, so the
    // failure has to be the parse error.
    KestrelAnimationRequest broken{};
    broken.width = 160;
    broken.height = 90;
    broken.infileText = "<infile><videotracklist";
    broken.frameRateNum = 25;
    broken.frameRateDen = 1;
    EXPECT_EQ(preview.getAnimationExtractor(broken, nullptr, 1, 0, nullptr), nullptr);
    // The error is fetched through the preview as well, and the caller releases what it gets.
    kestrel::IError* error = preview.getLastError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->getCode(), KESTREL_ERR_INFILE_PARSE);
    error->release();

    // One track with one "silent" item from 0 to 1 gives a length of 1.0 without needing a media
    // file.
    KestrelAudioRequest audio{};
    audio.infileText = "<infile><audiotracklist duration=\"1\"><track start=\"0\" duration=\"1\" index=\"0\">"
                       "<audio duration=\"1\" starttime=\"0\" fade-in=\"0\" fade-out=\"0\" src=\"silent\"/>"
                       "</track></audiotracklist></infile>";
    audio.filterBaseUri = audio.animationBaseUri = audio.themeBaseUri = "";
    kestrel::IAudioExtractor* extractor = preview.getAudioExtractor(audio, 0, 0);
    ASSERT_NE(extractor, nullptr) << "silence of one second";
    EXPECT_DOUBLE_EQ(extractor->length(), 1.0);
    extractor->release();
}

} // namespace
