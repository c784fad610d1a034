// The body of registerLinkedServices() for one program, included by the source the build writes for it
// (lumetta_linked_services in cmake/Lumetta.cmake), which first defines LUMETTA_LINKS_<library> for each linked
// library that offers services.
#include "linked_services.h"

#if LUMETTA_LINKS_framework_platform
#include "framework/platform/platform.h"
#endif
#if LUMETTA_LINKS_framework_platform_toolkit
#include "framework/platform/toolkit/services.h"
#endif
#if LUMETTA_LINKS_graphics_dialogs
#include "graphics/dialogs/services.h"
#endif
#if LUMETTA_LINKS_render_enginelink
#include "render/enginelink/services.h"
#endif
#if LUMETTA_LINKS_render_preview
#include "render/preview/services.h"
#endif
#if LUMETTA_LINKS_authoring
#include "authoring/services.h"
#endif
#if LUMETTA_LINKS_app_core_dialogs
#include "app/core/dialogs/services.h"
#endif
#if LUMETTA_LINKS_app_core_catalogues
#include "app/core/catalogues/services.h"
#endif
#if LUMETTA_LINKS_app_core_themes
#include "app/core/themes/services.h"
#endif
#if LUMETTA_LINKS_app_core_kenburns
#include "app/core/kenburns/services.h"
#endif
#if LUMETTA_LINKS_app_shell
#include "app/shell/services.h"
#endif
#if LUMETTA_LINKS_app_production
#include "app/production/services.h"
#endif
#if LUMETTA_LINKS_app_project
#include "app/project/movie_editor_controls.h"
#endif

namespace lumetta {

// Each library has one macro that guards both its include above and its call here, so a new
// library needs a block in both places. A macro that is not defined counts as 0 in #if: a program
// that links only authoring compiles one include and one call, and a program with none gets an
// empty function that still links. The function is not inline, so only one source of a program may
// include this body.
void registerLinkedServices()
{
#if LUMETTA_LINKS_framework_platform
    // The calls run from the lowest library to the highest; a new one belongs after those of the
    // libraries it builds on.
    peru::win32::registerPlatformServices();
#endif
#if LUMETTA_LINKS_framework_platform_toolkit
    // Has a macro separate from the platform's own, so a program can link the platform without its
    // toolkit part.
    peru::win32::registerPlatformToolkitServices();
#endif
#if LUMETTA_LINKS_graphics_dialogs
    graphics::components::registerElementDialogs();
#endif
#if LUMETTA_LINKS_render_enginelink
    med::registerRenderEngineLinkServices();
#endif
#if LUMETTA_LINKS_render_preview
    kestrel::wx::preview::registerRenderPreviewServices();
#endif
#if LUMETTA_LINKS_authoring
    authed::registerAuthoringServices();
#endif
#if LUMETTA_LINKS_app_core_dialogs
    common::dialog::wx::registerShellDialogServices();
#endif
#if LUMETTA_LINKS_app_core_catalogues
    med::registerCatalogueServices();
#endif
#if LUMETTA_LINKS_app_core_themes
    med::registerThemeServices();
#endif
#if LUMETTA_LINKS_app_core_kenburns
    med::registerKenBurnsServices();
#endif
#if LUMETTA_LINKS_app_shell
    med::registerShellServices();
#endif
#if LUMETTA_LINKS_app_production
    med::registerProductionServices();
#endif
#if LUMETTA_LINKS_app_project
    // The app libraries come last, and this one declares its call in movie_editor_controls.h
    // rather than in a services.h.
    med::registerProjectControls();
#endif
}

} // namespace lumetta
