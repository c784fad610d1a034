// The engine handler in the program's service table.
#include "render/enginelink/services.h"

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

} // namespace

void registerRenderEngineLinkServices()
{
    registerAppServiceCreator(AppService::kestrelHandler, &createKestrelHandler);
    registerAppServiceCreator(AppService::nvxVideoManager, &createNVXVideoManager);
    // Every engine loaded in the program can have its documents painted.
    kestrel::setHostRasteriser(&rasteriseForEngine, nullptr);
}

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
