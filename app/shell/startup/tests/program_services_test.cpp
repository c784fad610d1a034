/*
 * Checks that full registration leaves nothing missing, then empties two hooks and expects exactly
 * their names.
 */
#include "app/shell/startup/program_services.h"

#include <gtest/gtest.h>

#include "graphics/dialogs/acquire/download_status.h"
#include "render/model/service_table.h"

namespace {

// The test program links what the program links: once registered, nothing is missing; each hole is named.
TEST(ProgramServices, AMissingServiceIsNamed)
{
    med::registerProgramServices();
    EXPECT_EQ(med::missingProgramServices(), std::vector<wxString>());

    // Kept so that both hooks can be put back; they outlive this test.
    const med::AppServiceCreator themes = med::getAppServiceCreator(med::AppService::themeManager);
    const graphics::components::DownloadStatusMaker status = graphics::components::getDownloadStatusMaker();
    med::registerAppServiceCreator(med::AppService::themeManager, nullptr);
    graphics::components::setDownloadStatusMaker(nullptr);
    const std::vector<wxString> missing = med::missingProgramServices();
    // Restored before the comparison, so a mismatch leaves the hooks filled.
    med::registerAppServiceCreator(med::AppService::themeManager, themes);
    graphics::components::setDownloadStatusMaker(status);
    // The order matters: the theme catalogue comes from the service table, the status window from
    // the checks after it.
    EXPECT_EQ(missing, (std::vector<wxString>{"theme catalogue", "download status window"}));
}

} // namespace
