// The Ken Burns library's services: the default templates in the application object's table and the
// random motion behind the toolkit helpers' hook.
#include "app/core/kenburns/services.h"

#include "app/core/kenburns/kenburns_effect_list_loader.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "render/model/host.h"
#include "render/model/kenburns_params.h"

namespace med {

namespace {

void createKenBurnsTemplates(peru::P<peru::IBase>& out)
{
    peru::P<CKenBurnsEffectListLoader> loader = CKenBurnsEffectListLoader::create();
    // A missing file is not checked for: it simply gives an empty list, as does a program without a host.
    if (const IHost* host = getHost()) {
        const wxFileName file(host->getSkinFolder().GetPath(), "kenburns_effects.xml");
        loader->load(file.GetFullPath());
    }
    out = loader;
}

void drawKenBurnsMotion(double& startX, double& startY, double& startZoom, double& endX, double& endY,
                        double& endZoom)
{
    CKenBurnsRandomParams::create()->drawRandomMotion(startX, startY, startZoom, endX, endY, endZoom);
}

} // namespace

void registerKenBurnsServices()
{
    registerAppServiceCreator(AppService::kenBurnsTemplates, &createKenBurnsTemplates);
    setKenBurnsRandomHook(&drawKenBurnsMotion);
}

} // namespace med
