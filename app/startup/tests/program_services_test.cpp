/*
 * Checks that registering the program's services leaves none reported missing, and that emptied
 * slots are reported by name. The registrations are shared by the whole process, so the first test
 * puts back what it takes out, and the second empties the slots itself before filling them again.
 */
#include "app/startup/program_services.h"

#include <gtest/gtest.h>

#include "app/production/music/select_music_dialog.h"
#include "graphics/document/download_status.h"
#include "graphics/editor/element_dialogs.h"
#include "render/model/service_table.h"

namespace {

// The test program links what the program links: once registered, nothing is missing; each hole is named.
TEST(ProgramServices, AMissingServiceIsNamed)
{
    med::registerProgramServices();
    EXPECT_EQ(med::missingProgramServices(), std::vector<wxString>());

    const med::AppServiceCreator themes = med::getAppServiceCreator(med::AppService::themeManager);
    const graphics::components::DownloadStatusMaker status = graphics::components::getDownloadStatusMaker();
    med::registerAppServiceCreator(med::AppService::themeManager, nullptr);
    graphics::components::setDownloadStatusMaker(nullptr);
    // Taken while both slots are empty; the comparison waits until they are filled again.
    const std::vector<wxString> missing = med::missingProgramServices();
    med::registerAppServiceCreator(med::AppService::themeManager, themes);
    graphics::components::setDownloadStatusMaker(status);
    EXPECT_EQ(missing, (std::vector<wxString>{"theme catalogue", "download status window"}));
}

// Start-up alone fills every slot, whatever the test program registered first, and may register twice.
TEST(ProgramServices, StartUpRegistersEveryService)
{
    // Clearing first matters: services left from an earlier test would hide one that start-up
    // forgets.
    for (int slot = 0; slot < static_cast<int>(med::AppService::count); ++slot)
        med::registerAppServiceCreator(static_cast<med::AppService>(slot), nullptr);
    graphics::components::SetElementDialogs(peru::P<graphics::components::IElementDialogs>());
    graphics::components::setDownloadStatusMaker(nullptr);
    med::registerSlideDurationOpener(nullptr);
    // Proves the slots really are empty, without which the empty list below would show nothing.
    ASSERT_EQ(med::missingProgramServices().size(), 12u);

    med::registerProgramServices();
    EXPECT_EQ(med::missingProgramServices(), std::vector<wxString>());
    med::registerProgramServices();
    EXPECT_EQ(med::missingProgramServices(), std::vector<wxString>());
}

} // namespace
