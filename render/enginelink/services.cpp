// The engine handler in the program's service table.
#include "framework/core/text/wx_string.h"
#include "render/encode/kestrel_handler.h"
#include "render/enginelink/host_rasteriser.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/enginelink/nvx_video.h"
#include "render/model/host.h"
#include "render/model/service_table.h"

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

peru::P<CKestrelHandlerDisplaySystemInfo> CKestrelHandler::queryDisplayInfo()
{
    // Without a host the program's first settings serve.
    const IHost* host = getHost();
    return host ? queryDisplayInfo(host->getOutputMode(), host->getVideoNorm(), host->getAspectRatio())
                : queryDisplayInfo(0, 1, 1);
}

void setKestrelWorkFolder()
{
    if (const IHost* host = getHost())
        kestrel::setHostWorkFolder(peru::toNativePathWx(host->getTempFolder().GetPath()));
}

} // namespace med

// Referenced by the linker option of every program that links this library, so the registration
// above is never dropped from the link.
extern "C" {
extern const int lumetta_render_engine_services_anchor;
const int lumetta_render_engine_services_anchor = 1;
}
