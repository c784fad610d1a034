// The shell's services in the application object's table: the random number generator, and the disc handler, which
// lives below the shell, so the shell itself makes it and holds its getter.
#include "app/core/production_model/anvil_handler.h"
#include "app/shell/movie_editor_app.h"
#include "app/shell/services.h"
#include "framework/core/util/random.h"

namespace med {

namespace {

// The random number generator as the table holds it.
void createRandomNumberGenerator(peru::P<peru::IBase>& out)
{
    peru::createInto<peru::CMersenneTwisterRandomNumberGenerator>(out);
}

void createAnvilHandler(peru::P<peru::IBase>& out)
{
    out = CAnvilDummyHandler::create();
}

} // namespace

void registerShellServices()
{
    registerAppServiceCreator(AppService::randomNumberGenerator, &createRandomNumberGenerator);
    registerAppServiceCreator(AppService::anvilHandler, &createAnvilHandler);
}

peru::P<IAnvilHandler> CMovieEditorApp::getAnvilHandler() const
{
    return peru::P<IAnvilHandler>(dynamic_cast<IAnvilHandler*>(getService(AppService::anvilHandler).get()));
}

} // namespace med
