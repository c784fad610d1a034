// The catalogue library's services in the application object's table.
#include "app/core/catalogues/services.h"

#include "app/core/catalogues/plugin_manager.h"
#include "render/model/service_table.h"

namespace med {

namespace {

void createPluginManager(peru::P<peru::IBase>& out)
{
    peru::createInto<CPluginManager>(out);
}

} // namespace

void registerCatalogueServices()
{
    registerAppServiceCreator(AppService::pluginManager, &createPluginManager);
}

} // namespace med
