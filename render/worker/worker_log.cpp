/*
 * Sends ordinary log lines and crash reports through one shared descriptor, which is standard
 * error until a log file has been opened. The signal handler reads that descriptor when the signal
 * arrives, so the handlers can be installed before or after the log is opened.
 */
#include "render/worker/worker_log.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace mge::slv {

namespace {

int g_workerLogFd = STDERR_FILENO;

// A write may take only part of the bytes, so the loop carries on from where it stopped; a failed
// write drops the rest.
void workerLogWriteAll(const char* text, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(g_workerLogFd, text, count);
        if (written <= 0)
            return;
        text += written;
        count -= static_cast<std::size_t>(written);
    }
}

// Only async-signal-safe calls from here on; backtrace was warmed up at installation.
void workerLogOnFatalSignal(int signal)
{
    // The 13 characters, at most 10 digits and the newline fit in 32 bytes.
    char text[32] = "fatal signal ";
    std::size_t length = std::strlen(text);
    char digits[12];
    int count = 0;
    // Digits come out lowest first, so 15 is stored as 5, 1 and copied back in reverse; the count
    // test lets 0 still give one digit.
    for (unsigned value = static_cast<unsigned>(signal); count == 0 || value > 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    while (count > 0)
        text[length++] = digits[--count];
    text[length++] = '\n';
    workerLogWriteAll(text, length);
    void* frames[64];
    const int depth = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, depth, g_workerLogFd);
    ::_exit(3);
}

} // namespace

bool openWorkerLog(const std::string& path)
{
    // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link; the mode counts
    // only when the file is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    g_workerLogFd = fd;
    return true;
}

void workerLog(const std::string& line)
{
    const std::string text = "mge_slv[" + std::to_string(::getpid()) + "]: " + line + "\n";
    workerLogWriteAll(text.data(), text.size());
}

void installCrashHandlers()
{
    // The first call loads the unwinder, which must not happen inside a signal handler.
    void* warmUp[2];
    ::backtrace(warmUp, 2);
    // A stack overflow must still find a stack to report on.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action
    {
    };
    action.sa_handler = workerLogOnFatalSignal;
    // SA_RESETHAND restores the default action on entry, so a repeat of the same fault inside the
    // handler ends the process instead of re-entering it.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE})
        ::sigaction(signal, &action, nullptr);
}

} // namespace mge::slv
