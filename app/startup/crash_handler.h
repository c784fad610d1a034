#pragma once
// The last word of a process that a fatal signal ends: a plain-text report of the fault (what, where, the
// registers, the loaded modules and the raw stack) written to "crashlog.log", after which the signal takes its
// default action. Everything it does is async-signal-safe: the text is built in a static buffer and written with
// open/write/close; nothing of the rest of the program is used, so it works in a damaged process.
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace crashhandler {

// The exception codes the report names for a signal and its si_code.
constexpr std::uint32_t kDatatypeMisalignment = 0x80000002;
constexpr std::uint32_t kBreakpoint = 0x80000003;
constexpr std::uint32_t kSingleStep = 0x80000004;
constexpr std::uint32_t kAccessViolation = 0xC0000005;
constexpr std::uint32_t kInPageError = 0xC0000006;
constexpr std::uint32_t kIllegalInstruction = 0xC000001D;
constexpr std::uint32_t kIntDivideByZero = 0xC0000094;
constexpr std::uint32_t kPrivilegedInstruction = 0xC0000096;
constexpr std::uint32_t kStackOverflow = 0xC00000FD;
// What an abort is reported as: a code the report has no description for.
constexpr std::uint32_t kFatalAppExit = 0x40000015;

// The report written at most this many stack frames.
constexpr int kMaxFrames = 32;

class CCrashHandler
{
public:
    // Both texts are copied (and cut to fit); no allocation.
    CCrashHandler(const char* product, const char* version);

    // Builds the report of the signal and writes it to path (mode 0600, an existing file replaced, a symbolic link
    // at the path refused). Never throws, never allocates.
    void writeReport(const char* path, int signal, const siginfo_t* info, const void* context);

private:
    char m_product[64];
    char m_version[32];
};

// The description of an exception code, as the report states it; "Unknown exception code." for any other.
const char* describeExceptionCode(std::uint32_t code);

// Collects the loaded modules for the report when the loader's list changed since the last time. Never called
// from the handler, which must not take the loader's lock: at installation and at the start of every thread.
void refreshCrashModules() noexcept;

// Lets the unwinder set itself up before any crash.
void warmUpUnwinder() noexcept;

} // namespace crashhandler

namespace med {

// Stores the report path ("crashlog.log" in the work folder), collects the loaded modules and installs the
// handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGTRAP on an alternate stack of its own; every
// thread the program starts gets an alternate stack of its own as well.
void installCrashHandler(const char* reportPath);

// The handler itself: writes the report with the product name and version, then lets the signal end the process.
void topLevelExceptionFilter(int signal, siginfo_t* info, void* context);

} // namespace med
