/*
 * Fills in the dialogs and services the program reaches through registered hooks, and names those
 * that still have none. Registration belongs before the check, which otherwise could list hooks
 * that were just not filled yet.
 */
#include "app/shell/startup/program_services.h"

#include "app/shell/dialogs/services.h"
#include "app/shell/music/select_music_dialog.h"
#include "graphics/dialogs/acquire/download_status.h"
#include "graphics/dialogs/services.h"
#include "graphics/editor/element_dialogs.h"
#include "render/model/service_table.h"

namespace med {

void registerProgramServices()
{
    graphics::components::registerElementDialogs();
    common::dialog::wx::registerShellDialogServices();
}

std::vector<wxString> missingProgramServices()
{
    // Pairs each service with the name reported for it; a service left out of this table goes
    // unchecked.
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
    // Looks for a creator without calling it, so a service whose creation would fail still counts
    // as present.
    for (const auto& r : required)
        if (!getAppServiceCreator(r.service))
            missing.push_back(r.name);
    // The three hooks from here on have getters of their own outside the table, so their names
    // come after the table's.
    if (!graphics::components::GetElementDialogs())
        missing.push_back("element dialogs");
    if (!graphics::components::getDownloadStatusMaker())
        missing.push_back("download status window");
    if (!getSlideDurationOpener())
        missing.push_back("slide duration dialog");
    return missing;
}

} // namespace med
