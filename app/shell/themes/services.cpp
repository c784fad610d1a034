// The theme catalogue in the application object's service table.
#include "app/shell/themes/services.h"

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
    // A service of another type gives a null pointer here, so nothing is scanned.
    if (auto* manager = dynamic_cast<CThemeManager*>(&service))
        manager->scanThemes();
}

} // namespace

void registerThemeServices()
{
    registerAppServiceCreator(AppService::themeManager, &createThemeManager);
    registerThemeScan(&scanThemeCatalogue);
}

peru::P<CThemeManager> CMovieEditorApp::getThemeManager() const
{
    // The cast gives null when the table's entry is null or of another type, so callers must be
    // ready for an empty pointer rather than an exception.
    return peru::P<CThemeManager>(dynamic_cast<CThemeManager*>(getService(AppService::themeManager).get()));
}

} // namespace med
