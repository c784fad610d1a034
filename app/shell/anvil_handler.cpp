// The disc handler lives below the shell, so the shell itself makes it and holds its getter.
#include "app/production/model/anvil_handler.h"
#include "app/shell/movie_editor_app.h"

namespace med {

namespace {

void createAnvilHandler(peru::P<peru::IBase>& out)
{
    out = CAnvilDummyHandler::create();
}

[[maybe_unused]] const bool g_registered =
    (registerAppServiceCreator(AppService::anvilHandler, &createAnvilHandler), true);

} // namespace

peru::P<IAnvilHandler> CMovieEditorApp::getAnvilHandler() const
{
    return peru::P<IAnvilHandler>(dynamic_cast<IAnvilHandler*>(getService(AppService::anvilHandler).get()));
}

} // namespace med

// Referenced by the linker option of every program that links the shell, so the registration above is
// never dropped from the link.
extern "C" {
extern const int lumetta_app_shell_services_anchor;
const int lumetta_app_shell_services_anchor = 1;
}
