// For test programs that need pictures and XML but no display: the toolkit runs as a console program
// (no window, font or screen may be touched), so the sanitizer build can run them.
#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {

class ConsoleToolkitEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(wxInitialize());
        wxInitAllImageHandlers();
        delete wxLog::SetActiveTarget(new wxLogStderr());
    }
    void TearDown() override
    {
        delete wxLog::SetActiveTarget(nullptr);
        wxUninitialize();
    }
};

const testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new ConsoleToolkitEnvironment);

} // namespace
