#pragma once
// The program's table of long-lived services: the libraries that make them register their creators, and the
// application object makes and owns the services in their order.
#include "framework/core/object/object.h"

namespace med {

// The services the application object owns, in the order it creates them.
enum class AppService {
    encodingProfiles,
    inetManager,
    randomNumberGenerator,
    kestrelHandler,
    pluginManager,
    themeManager,
    nvxVideoManager,
    anvilHandler,
    logManager,
    previewContext,
    graphicElementFactory,
    kenBurnsTemplates,
    count
};

// Makes a service; the library that holds the service registers it.
using AppServiceCreator = void (*)(peru::P<peru::IBase>& out);
void registerAppServiceCreator(AppService service, AppServiceCreator creator);
AppServiceCreator getAppServiceCreator(AppService service);

} // namespace med
