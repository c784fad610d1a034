// Compiled into every window test program that needs no more than a started toolkit.
// Starts the toolkit once for the whole test program (under a virtual X server), and turns the
// toolkit's assertions and unexpected modal dialogs into test failures instead of windows nobody can close.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

// Before Xlib, whose macros would clash with the toolkit's headers.
#include "tests/support/dialog_step.h"

#include <X11/Xlib.h>

namespace {

// The virtual X server resets when its last client leaves and refuses connections meanwhile,
// which a test process started just then would take for a missing display. The connection is
// held until the toolkit has its own, so the server cannot reset in between.
Display* waitForDisplay()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr))
            return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "toolkit assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

class ToolkitEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        static char* argv[] = {program_invocation_short_name, nullptr};
        int argc = 1;
        Display* display = waitForDisplay();
        ASSERT_TRUE(display) << "no X display";
        // Without an application object of its own the toolkit would start a console one.
        wxApp::SetInstance(new wxApp());
        const bool started = wxEntryStart(argc, argv);
        XCloseDisplay(display);
        ASSERT_TRUE(started);
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxSetAssertHandler(&failOnAssert);
        // As the program does at start.
        wxInitAllImageHandlers();
        // Warnings go to stderr rather than to a dialog.
        delete wxLog::SetActiveTarget(new wxLogStderr());
        m_dialogGuard = std::make_unique<testsupport::UnexpectedDialogGuard>();
    }
    void TearDown() override
    {
        m_dialogGuard.reset();
        wxEntryCleanup();
    }

private:
    std::unique_ptr<testsupport::UnexpectedDialogGuard> m_dialogGuard;
};

const testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

} // namespace
