#pragma once
// A program start runs once in a process: the program's single-instance lock and its process-wide start state (the
// application object and the other services, released only when the process ends) would carry over to the next.
// Where other cases share this process, such a case runs again alone in a child process, whose result it takes.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <wx/app.h>
#include <wx/clipbrd.h>

namespace testsupport {

// True when the case ran in a child process of its own (its result is already recorded); false when this process
// runs this case alone and the caller goes on with it.
inline bool ranInAProcessOfItsOwn()
{
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() == 1)
        return false;
    const testing::TestInfo& info = *unit.current_test_info();
    std::string program = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=") + info.test_suite_name() + "." + info.name();
    char* argv[] = {program.data(), filter.data(), nullptr};
    // The child's window asks the clipboard's owner what it offers, and this process answers nobody while it waits
    // for the child: a clipboard an earlier case filled here is given up first (a process whose toolkit opened no
    // display has none).
    using GetDefault = void* (*)();
    static const auto display = reinterpret_cast<GetDefault>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    if (wxTheApp && display && display() && wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    if (const int error = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, ::environ); error != 0) {
        [error] { FAIL() << "the case's own process could not start: " << std::strerror(error); }();
        return true;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A fatal failure: after a plain one the caller's skip no longer counts, and this process would run the case
    // a second time itself.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        [] { FAIL() << "the case failed in its own process"; }();
    return true;
}

} // namespace testsupport
