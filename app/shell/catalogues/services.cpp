// The catalogue library's services in the application object's table.
#include "app/shell/catalogues/services.h"

#include "app/shell/catalogues/plugin_manager.h"
#include "app/shell/movie_editor_app.h"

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

peru::P<CPluginManager> CMovieEditorApp::getPluginManager() const
{
    return peru::P<CPluginManager>(dynamic_cast<CPluginManager*>(getService(AppService::pluginManager).get()));
}

} // namespace med
