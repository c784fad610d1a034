// The preview context in the program's service table.
#include "render/preview/services.h"

#include <mutex>

#include "framework/core/toolkit/sub_folder.h"
#include "render/model/host.h"
#include "render/preview/preview_app.h"
#include "render/preview/skin_manager.h"

namespace kestrel::wx::preview {

namespace {

// Folders the program has not formed yet stay empty.
void createPreviewContext(peru::P<peru::IBase>& out)
{
    peru::P<CApp> context;
    peru::createInto<CApp>(context);
    // With no host the context is still handed out, just without either folder set.
    if (const med::IHost* host = med::getHost()) {
        const peru::P<CSkinManager> skin = context->getSkinManager();
        if (host->getProgramFolder().IsOk())
            skin->setSkinPath(med::subFolder(med::subFolder(host->getProgramFolder(), "skins"), "wxpreview"));
        if (host->getSkinFolder().IsOk())
            skin->setOverrideFolder(host->getSkinFolder());
    }
    out = context;
}

} // namespace

void registerRenderPreviewServices()
{
    med::registerAppServiceCreator(med::AppService::previewContext, &createPreviewContext);
}

peru::P<CApp> CApp::getInstance()
{
    med::IHost* host = med::getHost();
    if (!host)
        return peru::P<CApp>();
    // Two first requests must not make two contexts.
    static std::mutex creation;
    // Held over both the check and the creation: a second caller waits here and then finds the
    // service that the first one made.
    std::lock_guard<std::mutex> lock(creation);
    peru::P<peru::IBase> service = host->getService(med::AppService::previewContext);
    if (!service) {
        host->createService(med::AppService::previewContext);
        service = host->getService(med::AppService::previewContext);
    }
    // The table hands the service out as a plain IBase, so the cast gives null when it is absent
    // or of another type. A caller has to test the result, as CSkinManager::getInstance does.
    return peru::P<CApp>(dynamic_cast<CApp*>(service.get()));
}

} // namespace kestrel::wx::preview
