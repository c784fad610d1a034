// A project path that names no regular file.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/project/files/project_file_store.h"

namespace {

// A FIFO or a device under a project's name is no project, and is refused at once: an ordinary open of the FIFO would
// wait for a writer for ever, and the window with it (the alarm ends the test program instead).
TEST(ProjectFileText, AFifoOrADeviceIsNoProject)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/projfifoXXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string fifo = folder + "/show.sedprj", zero = folder + "/zero.sedprj";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    ::alarm(30);
    wxString text = "before";
    EXPECT_FALSE(med::readProjectText(wxString::FromUTF8(fifo), text));
    EXPECT_FALSE(med::readProjectText(wxString::FromUTF8(zero), text));
    ::alarm(0);
    ::unlink(fifo.c_str());
    ::unlink(zero.c_str());
    ::rmdir(folder.c_str());
}

} // namespace
