/*
 * Forks a child for each fault, installs the crash handler there and lets the fault end the child,
 * while the parent collects the signal and then reads the report file. The crash helpers each
 * raise one kind of fault, and CrashHandler gives every test a new folder and the path of a report
 * that does not exist yet. The order matters: the report may be read once crashInChild has
 * returned, because waitpid has then seen the child end.
 */
#include "app/startup/crash_handler.h"
#include "framework/platform/thread.h"
#include "tests/support/file_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// mkdtemp overwrites the six X's in place, so the name has to sit in a writable string. An empty
// answer means that no folder was made, and SetUp stops the test on it.
std::string crashTestFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/crash-XXXXXX";
    return ::mkdtemp(folder.data()) ? folder : std::string();
}

int crashCount(const std::string& text, const std::string& part)
{
    int n = 0;
    // The search goes on one character after each find, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Installs the handler in a child, runs the fault there and answers the signal that ended the child.
int crashInChild(const std::string& report, const std::function<void()>& fault)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Installed after the fork, so the test process keeps its own signal handling.
        med::installCrashHandler(report.c_str());
        fault();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // -1 means that the child ended without a signal, for example because the fault returned and
    // _exit(0) was reached.
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// The volatile access keeps the compiler from dropping a write whose result nobody reads.
__attribute__((noinline)) void crashWriteAt(volatile int* address)
{
    *address = 1;
}

__attribute__((noinline)) int crashReadAt(volatile int* address)
{
    return *address;
}

// Written in assembly because a C++ division by zero is undefined and the compiler could remove
// it. cltd extends the sign of eax into edx, then idivl divides the pair, so 1 by 0 raises SIGFPE.
__attribute__((noinline)) int crashDivide(int dividend, int divisor)
{
    int quotient = 0;
    __asm__ volatile("cltd\n\tidivl %2" : "=a"(quotient) : "a"(dividend), "r"(divisor) : "edx");
    return quotient;
}

// Never reached: the stack runs out first.
volatile int g_crashRunawayLimit = -1;

__attribute__((noinline)) int crashRunaway(int depth)
{
    if (depth == g_crashRunawayLimit)
        return 0;
    // Each call takes at least these 256 bytes, so the stack is used up after a limited number of
    // calls. Reading frame[0] after the inner call keeps the recursion from becoming a loop.
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    const int below = crashRunaway(depth + 1);
    __asm__ volatile("" ::: "memory");
    return below + frame[0];
}

// Faults at the bottom of a known depth: crashRecurse(60) makes 61 nested calls before the one
// with depth 0 reads from 0x10.
__attribute__((noinline)) int crashRecurse(int depth)
{
    volatile int local = depth;
    if (depth == 0)
        return crashReadAt(reinterpret_cast<volatile int*>(0x10));
    const int below = crashRecurse(depth - 1);
    // Keeps each call a frame of its own.
    __asm__ volatile("" ::: "memory");
    return below + local;
}

class CrashHandler : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = crashTestFolder();
        ASSERT_FALSE(m_folder.empty());
        m_report = m_folder + "/crashlog.log";
    }

    std::string m_folder;
    std::string m_report;
};

TEST_F(CrashHandler, FaultsAreDescribedWithTheirCodesAndAddresses)
{
    // description and detail are two separate pieces of text looked for anywhere in the report. A
    // write to 0 is expected as "read/write", while the accesses at 0x10 and 0x20 are expected
    // with their exact direction.
    const struct
    {
        const char* name;
        std::function<void()> fault;
        int signal;
        const char* description;
        const char* detail;
    } cases[] = {
        {"write to 0", [] { crashWriteAt(nullptr); }, SIGSEGV,
         "The thread tried to read from or write to a virtual address for which it does not have the appropriate "
         "access.\n\nAdditional Information:\n",
         "Attempted to read/write at 0x00000000\n\n"},
        {"read at 0x10", [] { crashReadAt(reinterpret_cast<volatile int*>(0x10)); }, SIGSEGV, "appropriate access.",
         "Attempted to read at 0x00000010\n\n"},
        {"write at 0x20", [] { crashWriteAt(reinterpret_cast<volatile int*>(0x20)); }, SIGSEGV, "appropriate access.",
         "Attempted to write at 0x00000020\n\n"},
        {"sent by a process", [] { ::raise(SIGSEGV); }, SIGSEGV, "appropriate access.",
         "Attempted to read/write at 0x00000000\n\n"},
        {"stack overflow", [] { crashRunaway(0); }, SIGSEGV, "The thread used up its stack.\n\n",
         "Additional Information:\n"},
        {"breakpoint", [] { __asm__ volatile("int3"); }, SIGTRAP,
         "A breakpoint was encountered.\n\nAdditional Information:\n0x00000000\n\n", "The exception is continuable."},
        {"integer division", [] { crashDivide(1, 0); }, SIGFPE,
         "The thread tried to divide an integer value by an integer divisor of zero.\n\nThe exception is", "Context:"},
        {"abort", [] { std::abort(); }, SIGABRT, "Unknown exception code.\n\nThe exception is noncontinuable.",
         "Module Addresses:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crashInChild(m_report, c.fault), c.signal) << "the signal still ends the process";
        const std::string text = testsupport::readFileText(m_report);
        // rfind with position 0 can match at the start alone, so this tests how the report begins.
        EXPECT_EQ(text.rfind("Tarvolen Lumetta 2013 1.0.2\n\n\nFatal Exception at 0x", 0), 0u) << text.substr(0, 200);
        EXPECT_NE(text.find("app_startup_tests"), std::string::npos) << "the faulting module is named";
        EXPECT_NE(text.find(c.description), std::string::npos) << text.substr(0, 600);
        EXPECT_NE(text.find(c.detail), std::string::npos) << text.substr(0, 600);
        EXPECT_EQ(text.find('\r'), std::string::npos);
        struct stat info
        {
        };
        ASSERT_EQ(::stat(m_report.c_str(), &info), 0);
        // Just the owner may read and write the report. Unlinking it afterwards keeps a case whose
        // handler writes nothing from passing on the text of the case before.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ::unlink(m_report.c_str());
    }
}

// A thread of the program that uses up its stack is reported as the main thread is: every thread the program
// starts has an alternate stack of its own for the handler, and the modules are known without asking the loader.
TEST_F(CrashHandler, AStackOverflowOnAnotherThreadIsReported)
{
    EXPECT_EQ(crashInChild(m_report,
                           [] {
                               std::thread([] {
                                   // Must come before the overflow: a signal handler cannot run on
                                   // a stack that has no room left.
                                   peru::win32::prepareStartedThread();
                                   crashRunaway(0);
                               }).join();
                           }),
              SIGSEGV);
    const std::string text = testsupport::readFileText(m_report);
    EXPECT_NE(text.find("The thread used up its stack.\n\n"), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find("app_startup_tests, base address: 0x"), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("Module Addresses:\n"), std::string::npos);
    EXPECT_NE(text.find("libc.so.6 : "), std::string::npos);
}

TEST_F(CrashHandler, StackDumpHasAtMostThirtyTwoFramesAndRegisters)
{
    // 61 nested calls are more than kMaxFrames, so the walk has to stop at its limit.
    EXPECT_EQ(crashInChild(m_report, [] { crashRecurse(60); }), SIGSEGV);
    const std::string text = testsupport::readFileText(m_report);
    EXPECT_EQ(crashCount(text, "Current Address: "), crashhandler::kMaxFrames) << "the walk reaches deep enough";
    EXPECT_NE(text.find("Stack Dump:\n"), std::string::npos);
    EXPECT_NE(text.find("Control registers:\nRBP:    0x"), std::string::npos);
    EXPECT_NE(text.find("Extended registers:\n"), std::string::npos);
    EXPECT_NE(text.find("Module Addresses:\n"), std::string::npos);
    // A frame's bytes: an address, a colon and sixteen two-digit bytes.
    EXPECT_NE(text.find(": 00 00 00 00 "), std::string::npos);
}

// Calls itself down to depth 0 and aborts there: a start at 5 leaves six of its frames on the
// stack.
__attribute__((noinline)) int crashAbortBelow(int depth)
{
    volatile int local = depth;
    if (depth < 0)
        return 0;
    if (depth == 0)
        std::abort();
    const int below = crashAbortBelow(depth - 1);
    __asm__ volatile("" ::: "memory");
    return below + local;
}

// An abort raised inside the C library (as its heap checks raise one) on a thread the engine started: the walk
// crosses the library's frames, which keep no frame pointers, down to the calls that led there.
TEST_F(CrashHandler, AnAbortInsideTheCLibraryOnAWorkerThreadLeavesTheCallers)
{
    // This thread is not prepared as the overflowing one is: its stack still has room when abort
    // raises the signal.
    EXPECT_EQ(crashInChild(m_report, [] { std::thread([] { crashAbortBelow(5); }).join(); }), SIGABRT);
    const std::string text = testsupport::readFileText(m_report);
    const std::size_t dump = text.find("Stack Dump:\n");
    ASSERT_NE(dump, std::string::npos) << text.substr(0, 600);
    // Six frames belong to crashAbortBelow, so eight cannot be reached by them alone.
    EXPECT_GE(crashCount(text.substr(dump), "Current Address: "), 8) << text.substr(dump, 2000);
    // The first frame is the fault's own address, as the report's heading names it.
    const std::size_t heading = text.find("Fatal Exception at 0x") + 21;
    // The 21 above is the length of "Fatal Exception at 0x", so this takes the hex digits up to
    // the next space.
    const std::string fault = text.substr(heading, text.find(' ', heading) - heading);
    // "Stack Dump:\n" has 12 characters and "Current Address: " has 17, so the first frame must
    // follow the dump's title directly and carry the same digits.
    EXPECT_EQ(text.substr(dump + 12, 17 + fault.size()), "Current Address: " + fault);
}

TEST_F(CrashHandler, ReplacesAnOldReportButNeverFollowsALink)
{
    {
        // Bytes of this old file would show behind a new report written over it without cutting it
        // off.
        std::ofstream old(m_report);
        old << std::string(100000, 'x');
    }
    ::chmod(m_report.c_str(), 0644);
    crashInChild(m_report, [] { crashWriteAt(nullptr); });
    std::string text = testsupport::readFileText(m_report);
    EXPECT_EQ(text.find("xxx"), std::string::npos) << "an existing report is replaced";
    EXPECT_NE(text.find("Fatal Exception"), std::string::npos);

    const std::string victim = m_folder + "/victim";
    {
        std::ofstream out(victim);
        out << "keep";
    }
    const std::string link = m_folder + "/linked.log";
    // The child gets the link as its report path, so a handler that followed it would overwrite
    // "keep".
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    crashInChild(link, [] { crashWriteAt(nullptr); });
    EXPECT_EQ(testsupport::readFileText(victim), "keep");
}

} // namespace
