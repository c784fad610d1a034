/*
 * Checks that openRegularFile and openRegularFileStream accept regular files and links to them,
 * and refuse everything else with a fitting errno. The test lays out a file, links, a FIFO and a
 * folder in a folder of its own, runs both functions over one table of paths, and then removes
 * what it made.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/io/regular_file.h"

namespace {

// The process number in the name keeps test programs running at the same time apart. TMPDIR is
// used only when it is an absolute path, so the links made from this folder's path resolve from
// anywhere.
std::string regularFileFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/regular_file_" + std::to_string(::getpid());
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

// Only a regular file, or a link to one, opens; nothing else waits or feeds. An ordinary open of the FIFO would wait
// here for a writer that never comes: the alarm ends the test program instead.
TEST(RegularFile, OnlyRegularFilesOpenAndNothingWaits)
{
    const std::string folder = regularFileFolder();
    const std::string picture = folder + "/picture.jpg";
    std::FILE* written = std::fopen(picture.c_str(), "wb");
    ASSERT_NE(written, nullptr);
    std::fputs("JPEG", written);
    std::fclose(written);
    ASSERT_EQ(::symlink(picture.c_str(), (folder + "/linked.jpg").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder + "/fifo.jpg").c_str(), 0600), 0);
    // A link to a device must be refused by what it points to, not by its name: reading /dev/zero
    // would never come to an end.
    ASSERT_EQ(::symlink("/dev/zero", (folder + "/zero.png").c_str()), 0);
    ::mkdir((folder + "/folder.jpg").c_str(), 0700);

    const struct
    {
        std::string path;
        int error; // 0: opens
    } cases[] = {
        {picture, 0},
        {folder + "/linked.jpg", 0},
        {folder + "/fifo.jpg", EINVAL},
        {folder + "/zero.png", EINVAL},
        {"/dev/null", EINVAL},
        {folder + "/folder.jpg", EISDIR},
        {folder + "/missing.jpg", ENOENT},
        {"", ENOENT},
    };
    ::alarm(30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared for each path, so that a value left by the case before cannot pass for this
        // one's error.
        errno = 0;
        const int fd = peru::openRegularFile(c.path);
        if (c.error == 0) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads wait as usual";
            // With this flag the descriptor is closed when the process starts another program
            // through exec.
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            char text[8] = {};
            // The buffer has room for 8 bytes, but the file holds just the 4 of "JPEG", read
            // directly or through the link.
            EXPECT_EQ(::read(fd, text, sizeof text), 4);
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
        }
        std::FILE* stream = peru::openRegularFileStream(c.path);
        // The stream form must accept and refuse the same paths as the descriptor form.
        EXPECT_EQ(stream != nullptr, c.error == 0);
        if (stream) {
            char text[8] = {};
            EXPECT_EQ(std::fread(text, 1, sizeof text, stream), 4u);
            std::fclose(stream);
        }
    }
    ::alarm(0);
    // Unlinking a link leaves its target alone, so /dev/zero is not touched. The folder has to be
    // empty before rmdir can remove it.
    for (const char* name : {"/picture.jpg", "/linked.jpg", "/fifo.jpg", "/zero.png"})
        ::unlink((folder + name).c_str());
    ::rmdir((folder + "/folder.jpg").c_str());
    ::rmdir(folder.c_str());
}

} // namespace
