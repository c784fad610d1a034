#include "toolkit_test_app.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

namespace toolkit_test {

namespace {

class CToolkitEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "framework_platform_toolkit_tests";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }
    void TearDown() override
    {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new CToolkitEnvironment);

} // namespace

bool runUntil(const std::function<bool()>& done)
{
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    for (int round = 0; round < 5000 && !done(); ++round) {
        wxTheApp->ProcessPendingEvents();
        if (!done())
            loop.DispatchTimeout(10);
    }
    return done();
}

void runPending()
{
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    wxTheApp->ProcessPendingEvents();
    while (loop.Pending())
        loop.Dispatch();
}

} // namespace toolkit_test
