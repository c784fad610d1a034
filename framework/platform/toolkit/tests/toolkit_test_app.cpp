#include "toolkit_test_app.h"

#include <chrono>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "tests/support/dialog_step.h"

namespace toolkit_test {

namespace {

// The virtual X server resets itself whenever its last client leaves and refuses connections
// meanwhile; with several test processes coming and going, one may arrive during a reset. Wait
// for the server, and hold one connection of our own so it cannot reset under us.
bool holdDisplayConnection()
{
    using OpenDisplay = void* (*)(const char*);
    auto open = reinterpret_cast<OpenDisplay>(::dlsym(RTLD_DEFAULT, "XOpenDisplay"));
    if (!open)
        return true;
    for (int attempt = 0; attempt < 400; ++attempt) {
        if (open(nullptr))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

class CToolkitEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "framework_platform_toolkit_tests";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(holdDisplayConnection()) << "no display";
        wxApp::SetInstance(new wxApp);
        m_started = wxEntryStart(argc, argv);
        ASSERT_TRUE(m_started) << "the toolkit could not start";
        ASSERT_TRUE(wxTheApp->CallOnInit());
        m_dialogGuard = std::make_unique<testsupport::UnexpectedDialogGuard>();
    }
    void TearDown() override
    {
        m_dialogGuard.reset();
        if (!m_started)
            return;
        wxTheApp->OnExit();
        wxEntryCleanup();
    }

private:
    bool m_started = false;
    std::unique_ptr<testsupport::UnexpectedDialogGuard> m_dialogGuard;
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
