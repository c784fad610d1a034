/*
 * Fills the program's service registrations and then tells which required ones are still empty.
 * The start calls registerProgramServices first and missingProgramServices right after it, before
 * the application object is made; a non-empty answer is shown to the user and ends the start.
 */
#include "app/startup/program_services.h"

#include "app/core/catalogues/services.h"
#include "app/core/dialogs/services.h"
#include "app/core/kenburns/services.h"
#include "app/core/themes/services.h"
#include "app/production/music/select_music_dialog.h"
#include "app/production/services.h"
#include "app/project/movie_editor_controls.h"
#include "app/shell/services.h"
#include "authoring/services.h"
#include "framework/platform/platform.h"
#include "framework/platform/toolkit/services.h"
#include "graphics/dialogs/services.h"
#include "graphics/document/download_status.h"
#include "graphics/editor/element_dialogs.h"
#include "render/enginelink/services.h"
#include "render/model/service_table.h"
#include "render/preview/services.h"

namespace med {

// runProgram has already called the two platform registrations by the time this runs, so both are
// called twice in one start and must bear it.
void registerProgramServices()
{
    // Lowest library first, as the libraries are ordered. The program registers the platform's two before anything
    // else (runProgram); here they are named for the whole list.
    peru::win32::registerPlatformServices();
    peru::win32::registerPlatformToolkitServices();
    graphics::components::registerElementDialogs();
    registerRenderEngineLinkServices();
    kestrel::wx::preview::registerRenderPreviewServices();
    authed::registerAuthoringServices();
    common::dialog::wx::registerShellDialogServices();
    registerCatalogueServices();
    registerThemeServices();
    registerKenBurnsServices();
    registerShellServices();
    registerProductionServices();
    registerProjectControls();
}

// Asks only whether something is registered and creates no service. The names come in table order,
// followed by the three checked one by one: with the theme catalogue and the element dialogs
// absent, the result is "theme catalogue", "element dialogs", which the caller joins with commas
// into its message.
std::vector<wxString> missingProgramServices()
{
    // Services looked up by their AppService value; a new one the program cannot run without needs
    // a row here, with the name the user will read.
    static const struct
    {
        AppService service;
        const char* name;
    } required[] = {
        {AppService::randomNumberGenerator, "random number generator"},
        {AppService::kestrelHandler, "media engine handler"},
        {AppService::pluginManager, "transition and filter catalogue"},
        {AppService::themeManager, "theme catalogue"},
        {AppService::nvxVideoManager, "frame grabber manager"},
        {AppService::anvilHandler, "disc handler"},
        {AppService::previewContext, "preview context"},
        {AppService::graphicElementFactory, "disc menu element factory"},
        {AppService::kenBurnsTemplates, "Ken Burns templates"},
    };
    std::vector<wxString> missing;
    for (const auto& r : required)
        if (!getAppServiceCreator(r.service))
            missing.push_back(r.name);
    // These last three have getters of their own instead of an AppService value, so the table
    // cannot cover them.
    if (!graphics::components::GetElementDialogs())
        missing.push_back("element dialogs");
    if (!graphics::components::getDownloadStatusMaker())
        missing.push_back("download status window");
    if (!getSlideDurationOpener())
        missing.push_back("slide duration dialog");
    return missing;
}

} // namespace med
