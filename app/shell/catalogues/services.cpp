// The catalogue library's services in the application object's table.
#include "app/shell/catalogues/plugin_manager.h"
#include "app/shell/movie_editor_app.h"

namespace med {

namespace {

void createPluginManager(peru::P<peru::IBase>& out)
{
    peru::createInto<CPluginManager>(out);
}

[[maybe_unused]] const bool g_registered =
    (registerAppServiceCreator(AppService::pluginManager, &createPluginManager), true);

} // namespace

peru::P<CPluginManager> CMovieEditorApp::getPluginManager() const
{
    return peru::P<CPluginManager>(dynamic_cast<CPluginManager*>(getService(AppService::pluginManager).get()));
}

} // namespace med

// Referenced by the linker option of every program that links this library, so the registration
// above is never dropped from the link.
extern "C" {
extern const int lumetta_app_shell_catalogues_services_anchor;
const int lumetta_app_shell_catalogues_services_anchor = 1;
}
