#pragma once
// A main window test whose every case runs alone in a process of its own: a window manager started after this
// process's earlier windows, or one that has gone, may keep the keyboard from a new window; what the toolkit learns of
// a manager outlasts the case that started it.
#include <X11/Xlib.h>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/uiaction.h>

#include "app/project/tests/gui/main_window_test_support.h"
#include "tests/support/own_process.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

namespace main_window_test {

// The case's process holds the program, an X connection of its own, a folder for its files and, when asked, a
// window manager; the window the case opens in `frame` is closed after it.
template <class Frame> class WindowCaseOfItsOwn : public testing::Test
{
protected:
    explicit WindowCaseOfItsOwn(const char* folderPrefix, bool underManager)
        : m_folderPrefix(folderPrefix), m_underManager(underManager)
    {}
    void SetUp() override
    {
        m_elsewhere = testsupport::ranInAProcessOfItsOwn();
        if (m_elsewhere)
            return;
        ASSERT_TRUE(prepareProgram());
        if (m_underManager) {
            ASSERT_EQ(m_manager.start(), "");
        }
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        folder = wxFileName::CreateTempFileName(m_folderPrefix);
        wxRemoveFile(folder);
        wxFileName::Mkdir(folder);
    }
    void TearDown() override
    {
        if (m_elsewhere)
            return;
        wxUIActionSimulator().MouseUp();
        closeWindow(frame);
        testsupport::flushEvents();
        if (display)
            XCloseDisplay(display);
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        releaseProgram();
    }
    // The case ran in a process of its own; this one has nothing more to do.
    bool ranElsewhere() const { return m_elsewhere; }

    Frame* frame = nullptr;
    Display* display = nullptr;
    wxString folder;

private:
    const char* m_folderPrefix;
    bool m_underManager;
    bool m_elsewhere = false;
    testsupport::CWindowManager m_manager;
};

} // namespace main_window_test
