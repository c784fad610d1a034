// The engine handler in the application object's service table.
#include "app/shell/movie_editor_app.h"
#include "framework/core/text/wx_string.h"
#include "render/encode/kestrel_handler.h"
#include "render/engine/host_rasteriser.h"
#include "render/engine/kestrel_handler.h"
#include "render/engine/nvx_video.h"

namespace med {

namespace {

void createKestrelHandler(peru::P<peru::IBase>& out)
{
    peru::createInto<CKestrelHandler>(out);
}

void createNVXVideoManager(peru::P<peru::IBase>& out)
{
    peru::createInto<CNVXVideoManager>(out);
}

[[maybe_unused]] const bool g_registered =
    (registerAppServiceCreator(AppService::kestrelHandler, &createKestrelHandler), true);
[[maybe_unused]] const bool g_grabbers =
    (registerAppServiceCreator(AppService::nvxVideoManager, &createNVXVideoManager), true);

// Every engine loaded in a program with this library can have its documents painted.
[[maybe_unused]] const bool g_rasteriser = (kestrel::setHostRasteriser(&rasteriseForEngine, nullptr), true);

} // namespace

peru::P<CKestrelHandler> CMovieEditorApp::getKestrelHandler() const
{
    return peru::P<CKestrelHandler>(dynamic_cast<CKestrelHandler*>(getService(AppService::kestrelHandler).get()));
}

peru::P<CNVXVideoManager> CMovieEditorApp::getNVXVideoManager() const
{
    return peru::P<CNVXVideoManager>(dynamic_cast<CNVXVideoManager*>(getService(AppService::nvxVideoManager).get()));
}

void CMovieEditorApp::setFocusWindowHandle(std::uintptr_t window)
{
    m_focusWindow = window;
    if (const peru::P<CKestrelHandler> handler = getKestrelHandler())
        handler->setFocusWindow(window);
}

peru::P<CKestrelHandlerDisplaySystemInfo> CKestrelHandler::queryDisplayInfo()
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    return queryDisplayInfo(app->getOutputMode(), app->getVideoNorm(), app->getAspectRatio());
}

void setKestrelWorkFolder()
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    if (app)
        kestrel::setHostWorkFolder(peru::toNativePathWx(app->getTempFolder().GetPath()));
}

} // namespace med

// Referenced by the linker option of every program that links this library, so the registration
// above is never dropped from the link.
extern "C" {
extern const int lumetta_render_engine_services_anchor;
const int lumetta_render_engine_services_anchor = 1;
}
