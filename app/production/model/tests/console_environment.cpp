// The toolkit as a console program: pictures and XML, no window, font or screen, so that the
// sanitizer build runs these tests too.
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
