// The theme catalogue in the application object's service table.
#include "app/shell/movie_editor_app.h"
#include "app/shell/themes/theme_manager.h"

namespace med {

namespace {

void createThemeManager(peru::P<peru::IBase>& out)
{
    peru::createInto<CThemeManager>(out);
}

void scanThemeCatalogue(peru::IBase& service)
{
    if (auto* manager = dynamic_cast<CThemeManager*>(&service))
        manager->scanThemes();
}

[[maybe_unused]] const bool g_themesRegistered =
    (registerAppServiceCreator(AppService::themeManager, &createThemeManager),
     registerThemeScan(&scanThemeCatalogue), true);

} // namespace

peru::P<CThemeManager> CMovieEditorApp::getThemeManager() const
{
    return peru::P<CThemeManager>(dynamic_cast<CThemeManager*>(getService(AppService::themeManager).get()));
}

} // namespace med

// Referenced by the linker option of every program that links this library, so the registration
// above is never dropped from the link.
extern "C" {
extern const int lumetta_app_shell_themes_services_anchor;
const int lumetta_app_shell_themes_services_anchor = 1;
}
