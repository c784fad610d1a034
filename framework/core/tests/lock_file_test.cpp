/*
 * Checks that a CLockFile shuts out a second holder, in the same process and from another one, and
 * that its file goes away with it. For the second case the test program starts itself again,
 * limited to the one test that takes the lock. Two pipes join the processes: a byte from the child
 * says that the lock is held, and closing the child's input tells it to finish.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/core/error/error.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/core/util/lock_file.h"
#include "tests/support/file_text.h"

extern char** environ;

using namespace peru;

namespace {

std::string lockPath(const char* name)
{
    ::mkdir(std::getenv("TMPDIR"), 0700);
    // The process id keeps test programs that run side by side off each other's files.
    return std::string(std::getenv("TMPDIR")) + "/" + name + "_" + std::to_string(::getpid()) + ".lock";
}

} // namespace

// Run by the test below in a child process: holds the lock until its standard input closes.
TEST(LockFile, ChildHolder)
{
    const char* path = std::getenv("LUMETTA_LOCK_CHILD");
    if (!path)
        GTEST_SKIP() << "only run as a child";
    CLockFile lock(*getSystem()->pathToURI(String(path)));
    if (::write(1, "\x01", 1) != 1)
        return;
    char c;
    // Ends when read() returns 0, after the parent has closed its end; the lock is then released
    // on leaving the function.
    while (::read(0, &c, 1) > 0) {
    }
}

TEST(LockFile, ExclusiveWhileItLives)
{
    const std::string path = lockPath("inproc");
    P<IURI> uri = getSystem()->pathToURI(String(path));
    {
        CLockFile first(*uri);
        EXPECT_TRUE(testsupport::pathExists(path));
        EXPECT_ANY_THROW(CLockFile second(*uri));
        // The refused attempt must not remove the file of the lock that is still held.
        EXPECT_TRUE(testsupport::pathExists(path));
    }
    EXPECT_FALSE(testsupport::pathExists(path));
    CLockFile again(*uri);
}

TEST(LockFile, HeldByAChildProcess)
{
    const std::string path = lockPath("child");
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    // If the child kept this write end of its own input, its read() would never see the end and
    // both processes would wait forever.
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    const std::string variable = "LUMETTA_LOCK_CHILD=" + path;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    std::string filter = "--gtest_filter=LockFile.ChildHolder";
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, exe, &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The child's own output may come first; its mark says it holds the lock.
    char c = 0;
    // Stays false if the child ends without its mark: the parent has closed its copy of the write
    // end, so read() returns 0 instead of hanging.
    bool held = false;
    while (::read(fromChild[0], &c, 1) == 1)
        if (c == '\x01') {
            held = true;
            break;
        }
    ASSERT_TRUE(held);
    P<IURI> uri = getSystem()->pathToURI(String(path));
    EXPECT_ANY_THROW(CLockFile refused(*uri));
    ::close(toChild[1]);
    char buffer[4096];
    // Empties the pipe until the child exits, so that its last output can't block it while the
    // parent waits.
    while (::read(fromChild[0], buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fromChild[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(testsupport::pathExists(path));
    CLockFile mine(*uri);
}
