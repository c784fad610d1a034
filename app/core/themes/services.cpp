// The theme catalogue in the application object's service table.
#include "app/core/themes/services.h"

#include "app/core/themes/theme_manager.h"
#include "render/model/service_table.h"

namespace med {

namespace {

void createThemeManager(peru::P<peru::IBase>& out)
{
    peru::createInto<CThemeManager>(out);
}

} // namespace

void registerThemeServices()
{
    registerAppServiceCreator(AppService::themeManager, &createThemeManager);
}

} // namespace med
