#include "render/model/service_table.h"

namespace med {

namespace {

// Filled before the program makes its services; constant-initialised, so registration from anywhere in
// start-up finds it ready.
constinit AppServiceCreator g_creators[static_cast<int>(AppService::count)] = {};

int slotOf(AppService service)
{
    const int slot = static_cast<int>(service);
    return slot >= 0 && slot < static_cast<int>(AppService::count) ? slot : -1;
}

} // namespace

void registerAppServiceCreator(AppService service, AppServiceCreator creator)
{
    if (const int slot = slotOf(service); slot >= 0)
        g_creators[slot] = creator;
}

AppServiceCreator getAppServiceCreator(AppService service)
{
    const int slot = slotOf(service);
    return slot >= 0 ? g_creators[slot] : nullptr;
}

} // namespace med
