/*
 * Writes a text report when a fatal signal hits the process, then lets the signal end it.
 * installCrashHandler prepares the report path, the alternate stack, the module table and the
 * unwinder in advance. On a crash topLevelExceptionFilter calls writeReport, which classifies the
 * signal, gathers text in one static buffer through the crashAppend functions and writes it out in
 * two steps, before and after the stack walk. refreshCrashModules fills the module tables under a
 * mutex and passes them to the handler through an atomic index, so the handler takes no lock for
 * them.
 */
#include "app/startup/crash_handler.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include "framework/platform/thread.h"

namespace crashhandler {

namespace {

// Deep stacks dump many bytes; what does not fit is cut off rather than allocated.
constexpr std::size_t kReportCapacity = 1 << 20;
char g_crashReport[kReportCapacity];
std::size_t g_crashLength = 0;

void crashAppend(const char* text)
{
    // The + 1 keeps the last byte for the terminator, so at most 1048575 characters are stored and
    // further text is dropped without notice to the caller.
    while (*text && g_crashLength + 1 < kReportCapacity)
        g_crashReport[g_crashLength++] = *text++;
    g_crashReport[g_crashLength] = '\0';
}

void crashAppendChar(char c)
{
    const char text[2] = {c, '\0'};
    crashAppend(text);
}

// At least minDigits lower-case hexadecimal digits ("%08lx", "%02x").
void crashAppendHex(std::uint64_t value, int minDigits)
{
    // A 64-bit value has at most 16 digits. They are produced lowest first, padded with zeros and
    // sent out backwards: 0x2B with minDigits 8 is stored as b, 2 and six zeros, and appears as
    // 0000002b.
    char digits[17];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0 && n < 16);
    while (n < minDigits && n < 16)
        digits[n++] = '0';
    while (n > 0)
        crashAppendChar(digits[--n]);
}

void crashAppendDecimal(long long value)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude of
    // 2^63 does not fit the signed type. Its 19 digits fit in the array.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        crashAppendChar('-');
    while (n > 0)
        crashAppendChar(digits[--n]);
}

void crashAppendHexLine(const char* label, std::uint64_t value)
{
    crashAppend(label);
    crashAppend("0x");
    crashAppendHex(value, 8);
    crashAppend("\n");
}

// "%e" of an x87 register: its 64-bit significand and its sign and exponent word.
void crashAppendExtended(const unsigned short significand[4], unsigned short exponentWord)
{
    std::uint64_t mantissa = 0;
    for (int i = 3; i >= 0; --i)
        mantissa = (mantissa << 16) | significand[i];
    const bool negative = (exponentWord & 0x8000) != 0;
    const int exponent = exponentWord & 0x7FFF;
    if (negative)
        crashAppendChar('-');
    if (exponent == 0x7FFF) {
        // The shift drops the integer bit, which x87 stores explicitly; the fraction bits alone
        // tell infinity from a NaN.
        crashAppend((mantissa << 1) == 0 ? "inf" : "nan");
        return;
    }
    // The significand counts units of 2^-63 and the exponent has a bias of 16383. For 1.0 the
    // mantissa is 2^63 and the exponent 16383, so ldexp scales by 2^-63. An x87 value outside the
    // range of double becomes 0 or infinity here and takes the branch below.
    double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    if (value == 0 || !std::isfinite(value)) {
        crashAppend(value == 0 ? "0.000000e+00" : "inf");
        return;
    }
    int power = static_cast<int>(std::floor(std::log10(value)));
    // Seven significant digits as one integer: 1234.5 has power 3 and gives 1234500, printed as
    // 1.234500e+03. Rounding can reach eight digits, as 9.9999999 gives 10000000; that is cut to
    // 1000000 with power 1. The other branch covers a logarithm that came out one too high.
    long long digits = std::llround(value / std::pow(10.0, power) * 1e6);
    if (digits >= 10000000) {
        digits /= 10;
        ++power;
    } else if (digits < 1000000) {
        digits *= 10;
        --power;
    }
    crashAppendDecimal(digits / 1000000);
    crashAppendChar('.');
    char fraction[7];
    long long rest = digits % 1000000;
    for (int i = 5; i >= 0; --i, rest /= 10)
        fraction[i] = static_cast<char>('0' + rest % 10);
    fraction[6] = '\0';
    crashAppend(fraction);
    crashAppend(power < 0 ? "e-" : "e+");
    if (power > -10 && power < 10)
        crashAppendChar('0');
    crashAppendDecimal(power < 0 ? -power : power);
}

// Reads memory that may not be mapped without faulting: the kernel answers EFAULT instead.
bool crashReadMemory(std::uint64_t address, void* out, std::size_t size)
{
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

char g_executableName[256] = "";

// Copies as much as fits, always terminated.
void crashCopy(char* target, std::size_t size, const char* source)
{
    // size must be at least 1, because the terminator is written in every case. With size 4,
    // "abcd" becomes "abc".
    std::size_t n = 0;
    for (; n + 1 < size && source[n]; ++n)
        target[n] = source[n];
    target[n] = '\0';
}

// The loaded modules as last collected, outside the handler: the handler must not ask the loader, whose lock a
// crashing thread may hold. Two tables, so that a collection never writes the one the handler reads.
struct CrashModule
{
    char name[128];
    std::uint64_t low;
    std::uint64_t high;
};

constexpr int kMaxModules = 1024;

struct CrashModuleTable
{
    int count = 0;
    CrashModule modules[kMaxModules];
};

CrashModuleTable g_moduleTables[2];
// Index of the table the handler may read; -1 until the first collection is complete.
std::atomic<int> g_currentModules{-1};
// Taken by refreshCrashModules alone, to keep two threads from collecting at once; it also covers
// the two counts below.
std::mutex g_modulesGuard;
unsigned long long g_moduleAdds = 0;
unsigned long long g_moduleSubs = 0;

struct CrashModuleSearch
{
    std::uint64_t address = 0;
    bool found = false;
    char name[256] = "";
    std::uint64_t base = 0;
};

const char* crashBaseName(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/')
            name = c + 1;
    return name;
}

int crashCollectModule(dl_phdr_info* info, std::size_t, void* data)
{
    auto* table = static_cast<CrashModuleTable*>(data);
    if (table->count >= kMaxModules)
        return 1;
    // The empty range lets the first loadable segment set both ends; a module without one keeps
    // high at 0 and is skipped below. Segments at 0x1000 and 0x3000 with size 0x500 each, loaded
    // at 0x10000, give the range 0x11000 to 0x13500, gaps included.
    std::uint64_t low = ~0ULL;
    std::uint64_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const std::uint64_t start = info->dlpi_addr + header.p_vaddr;
        if (start < low)
            low = start;
        if (start + header.p_memsz > high)
            high = start + header.p_memsz;
    }
    if (high <= low)
        return 0;
    // The loader reports the main program with an empty name, so the name found by
    // installCrashHandler is used for it.
    const char* name = info->dlpi_name && *info->dlpi_name ? crashBaseName(info->dlpi_name) : g_executableName;
    CrashModule& module = table->modules[table->count++];
    crashCopy(module.name, sizeof module.name, name);
    module.low = low;
    module.high = high;
    return 0;
}

// The loader's counts of loads and unloads, to tell whether the modules changed since the last collection.
int crashReadModuleCounts(dl_phdr_info* info, std::size_t size, void* data)
{
    auto* counts = static_cast<unsigned long long*>(data);
    if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
        counts[0] = info->dlpi_adds;
        counts[1] = info->dlpi_subs;
    }
    // The counts are the same for every module, so the first call is enough.
    return 1;
}

const CrashModuleTable* crashModules()
{
    const int current = g_currentModules.load();
    return current >= 0 ? &g_moduleTables[current] : nullptr;
}

// The module holding the address, from the last collection.
CrashModuleSearch crashFindModule(std::uint64_t address)
{
    CrashModuleSearch search;
    search.address = address;
    if (const CrashModuleTable* table = crashModules()) {
        for (int i = 0; i < table->count; ++i) {
            const CrashModule& module = table->modules[i];
            if (address >= module.low && address < module.high) {
                search.found = true;
                search.base = module.low;
                crashCopy(search.name, sizeof search.name, module.name);
                break;
            }
        }
    }
    return search;
}

void crashAppendModuleList()
{
    const CrashModuleTable* table = crashModules();
    for (int i = 0; table && i < table->count; ++i) {
        const CrashModule& module = table->modules[i];
        // "% 12s : %08x-%08x\n"
        for (std::size_t width = std::strlen(module.name); width < 12; ++width)
            crashAppendChar(' ');
        crashAppend(module.name);
        crashAppend(" : ");
        crashAppendHex(module.low, 8);
        crashAppendChar('-');
        crashAppendHex(module.high, 8);
        crashAppend("\n");
    }
}

// What crashClassify made of a signal. The defaults stand for a plain fatal exit, and only the
// first parameterCount entries of parameters are printed. For an access violation parameters[0] is
// 1 for a write and 0 otherwise, and parameters[1] is the address.
struct CrashException
{
    std::uint32_t code = kFatalAppExit;
    std::uint32_t flags = 0;
    int parameterCount = 0;
    std::uint64_t parameters[2] = {};
};

CrashException crashClassify(int signal, const siginfo_t* info, const ucontext_t* context)
{
    CrashException e;
    const int code = info ? info->si_code : 0;
    // A signal sent by a process carries its sender in place of an address.
    const std::uint64_t faultAddress = info && code > 0 ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0;
    switch (signal) {
    case SIGSEGV: {
        e.code = kAccessViolation;
        // A fault just beside the stack pointer is the guard page below the stack.
        if (context) {
            // The distance is taken in both directions, since a push faults below the stack
            // pointer while a function that has already moved it faults at or above. With RSP
            // 0x7ffc1000 and a fault at 0x7ffc0ff8 it is 8, well within 65536. Address 0 stands
            // for no known address and is excluded.
            const auto sp = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RSP]);
            const std::uint64_t distance = faultAddress > sp ? faultAddress - sp : sp - faultAddress;
            if (code == SEGV_ACCERR || code == SEGV_MAPERR)
                if (distance <= 65536 && faultAddress != 0)
                    e.code = kStackOverflow;
        }
        // Bit 1 of the x86 page fault error code is set for a write.
        const bool write = context && (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
        e.parameterCount = 2;
        e.parameters[0] = write ? 1 : 0;
        e.parameters[1] = faultAddress;
        break;
    }
    case SIGBUS:
        e.code = code == BUS_ADRALN ? kDatatypeMisalignment : kInPageError;
        if (e.code == kInPageError) {
            e.parameterCount = 2;
            e.parameters[1] = faultAddress;
        }
        break;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV:
            e.code = kIntDivideByZero;
            break;
        case FPE_INTOVF:
            e.code = 0xC0000095;
            break;
        case FPE_FLTDIV:
            e.code = 0xC000008E;
            break;
        case FPE_FLTOVF:
            e.code = 0xC0000091;
            break;
        case FPE_FLTUND:
            e.code = 0xC0000093;
            break;
        case FPE_FLTRES:
            e.code = 0xC000008F;
            break;
        case FPE_FLTSUB:
            e.code = 0xC000008C;
            break;
        default:
            e.code = 0xC0000090;
            break;
        }
        break;
    case SIGILL:
        e.code = code == ILL_PRVOPC || code == ILL_PRVREG ? kPrivilegedInstruction : kIllegalInstruction;
        break;
    case SIGTRAP:
        // int3 arrives as SI_KERNEL, a debugger's breakpoint as TRAP_BRKPT; both are breakpoints.
        e.code = code == TRAP_TRACE ? kSingleStep : kBreakpoint;
        if (e.code == kBreakpoint)
            e.parameterCount = 1;
        break;
    // SIGABRT ends up here. flags 1 makes the report call the exception noncontinuable.
    default:
        e.code = kFatalAppExit;
        e.flags = 1;
        break;
    }
    return e;
}

void crashAppendContext(const ucontext_t* context)
{
    // x86-64 registers in the sections of the x86 report; the debug registers cannot be read from user space.
    const greg_t* r = context->uc_mcontext.gregs;
    crashAppend("Context:\n\n");
    if (const _libc_fpstate* fp = context->uc_mcontext.fpregs) {
        crashAppend("Floating Point State:\n");
        crashAppendHexLine("Control:      ", fp->cwd);
        crashAppendHexLine("Status:       ", fp->swd);
        crashAppendHexLine("Tag:          ", fp->ftw);
        crashAppendHexLine("ErrorOffset:  ", fp->rip);
        crashAppendHexLine("DataOffset:   ", fp->rdp);
        crashAppendHexLine("DataSelector: ", 0);
        crashAppend("Registers:\n");
        for (int i = 0; i < 8; ++i) {
            crashAppend("  ");
            crashAppendDecimal(i);
            crashAppend(": ");
            crashAppendExtended(fp->_st[i].significand, fp->_st[i].exponent);
            crashAppend("\n");
        }
        crashAppendHexLine("Cr0NpxState: ", 0);
        crashAppend("\n");
    }
    // One saved register slot packs four selectors of 16 bits: CS lowest, then GS, FS and SS. The
    // value 0x002b000000000033 is read as SegCS 0x33 and SegSS 0x2b.
    const auto segments = static_cast<std::uint64_t>(r[REG_CSGSFS]);
    crashAppend("Segment registers:\n");
    crashAppendHexLine("GS: ", (segments >> 16) & 0xFFFF);
    crashAppendHexLine("FS: ", (segments >> 32) & 0xFFFF);
    crashAppendHexLine("ES: ", 0);
    crashAppendHexLine("DS: ", 0);
    crashAppend("\n");
    crashAppend("Integer registers:\n");
    const struct
    {
        const char* label;
        int index;
    } integers[] = {{"RAX: ", REG_RAX}, {"RBX: ", REG_RBX}, {"RCX: ", REG_RCX}, {"RDX: ", REG_RDX}, {"RDI: ", REG_RDI},
                    {"RSI: ", REG_RSI}, {"R8:  ", REG_R8},  {"R9:  ", REG_R9},  {"R10: ", REG_R10}, {"R11: ", REG_R11},
                    {"R12: ", REG_R12}, {"R13: ", REG_R13}, {"R14: ", REG_R14}, {"R15: ", REG_R15}};
    for (const auto& reg : integers)
        crashAppendHexLine(reg.label, static_cast<std::uint64_t>(r[reg.index]));
    crashAppend("\n");
    crashAppend("Control registers:\n");
    crashAppendHexLine("RBP:    ", static_cast<std::uint64_t>(r[REG_RBP]));
    crashAppendHexLine("RIP:    ", static_cast<std::uint64_t>(r[REG_RIP]));
    crashAppendHexLine("RSP:    ", static_cast<std::uint64_t>(r[REG_RSP]));
    crashAppendHexLine("SegCS:  ", segments & 0xFFFF);
    crashAppendHexLine("SegSS:  ", (segments >> 48) & 0xFFFF);
    crashAppendHexLine("EFlags: ", static_cast<std::uint64_t>(r[REG_EFL]));
    crashAppend("\n");
    if (const _libc_fpstate* fp = context->uc_mcontext.fpregs) {
        // The FXSAVE area is the x86 report's 512 extended-register bytes.
        crashAppend("Extended registers:");
        const auto* bytes = reinterpret_cast<const unsigned char*>(fp);
        for (int i = 0; i < 512; ++i) {
            if (i % 16 == 0)
                crashAppend("\n");
            else if (i % 4 == 0)
                crashAppend(" ");
            crashAppendHex(bytes[i], 2);
        }
        crashAppend("\n\n");
    }
}

// Raw stack bytes from start up to end, 16 to a line; false when a byte could not be read.
bool crashDumpBytes(std::uint64_t start, std::uint64_t end)
{
    for (std::uint64_t line = start; line < end; line += 16) {
        crashAppendHex(line, 8);
        crashAppend(": ");
        const std::uint64_t count = end - line < 16 ? end - line : 16;
        unsigned char bytes[16];
        // The whole line is tried first, with one system call. If that fails it is read byte by
        // byte, so the readable bytes in front of an unmapped page still appear before the dump
        // stops. A range of 24 bytes gives one line of 16 and one of 8.
        const bool whole = crashReadMemory(line, bytes, count);
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!whole && !crashReadMemory(line + i, &bytes[i], 1)) {
                crashAppend("\n");
                return false;
            }
            crashAppendHex(bytes[i], 2);
            crashAppend(" ");
        }
        crashAppend("\n");
    }
    return true;
}

// One frame of the walk: where it runs, and its frame address (the caller's stack pointer at the call).
struct CrashFrame
{
    std::uint64_t address;
    std::uint64_t frame;
};

struct CrashUnwind
{
    CrashFrame frames[kMaxFrames + 64];
    // Counts skipped frames until the fault's frame is found, then the stored ones.
    int count;
    std::uint64_t faultAddress;
    bool found; // the fault's frame was reached
};

// Static, so the frames take no room on the 64 KiB signal stack.
CrashUnwind g_crashUnwind;

_Unwind_Reason_Code crashCollectFrame(_Unwind_Context* context, void* user)
{
    auto* unwind = static_cast<CrashUnwind*>(user);
    int beforeInstruction = 0;
    const std::uint64_t address = _Unwind_GetIPInfo(context, &beforeInstruction);
    // The handler's own frames and the signal's trampoline come first: the walk starts at the fault's frame.
    if (!unwind->found) {
        // Frames are skipped until one has exactly the RIP saved in the signal context. More than
        // 64 misses end the walk with found still false, which sends crashAppendStack to its
        // frame-pointer walk.
        if (address != unwind->faultAddress)
            return ++unwind->count > 64 ? _URC_END_OF_STACK : _URC_NO_REASON;
        unwind->found = true;
        unwind->count = 0;
    }
    unwind->frames[unwind->count++] = {address, static_cast<std::uint64_t>(_Unwind_GetCFA(context))};
    return unwind->count >= kMaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// The walk by the unwind tables, which also crosses code built without frame pointers (the C library, FFmpeg):
// each frame's bytes run from the fault's stack pointer, or the frame before's frame address, up to its own.
// false when the fault's frame cannot be found.
bool crashAppendUnwoundStack(const ucontext_t* context)
{
    g_crashUnwind.count = 0;
    g_crashUnwind.found = false;
    g_crashUnwind.faultAddress = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RIP]);
    _Unwind_Backtrace(&crashCollectFrame, &g_crashUnwind);
    // Nothing has been appended yet, so the caller can still write its own heading and dump.
    if (!g_crashUnwind.found || g_crashUnwind.count == 0)
        return false;
    crashAppend("Stack Dump:\n");
    std::uint64_t start = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RSP]);
    for (int n = 0; n < g_crashUnwind.count; ++n) {
        const CrashFrame& f = g_crashUnwind.frames[n];
        crashAppend("Current Address: ");
        crashAppendHex(f.address, 8);
        crashAppend("\n");
        // A frame that pushed nothing yet has no bytes of its own.
        const bool climbs = f.frame >= start && f.frame - start <= (1U << 20);
        // Ending early still returns true: the heading and some frames are already in the report,
        // and false would make the caller add a second dump. A frame address below start, or more
        // than 1 MiB above it, ends the walk, as the bytes between would not be one frame's.
        if (climbs && !crashDumpBytes(start, f.frame)) {
            crashAppend("\n");
            return true;
        }
        crashAppend("\n");
        if (!climbs)
            return true;
        start = f.frame;
    }
    return true;
}

// Frame-pointer walk from the fault's frame: each saved frame pointer leads to the caller's, the word above it
// is the return address into the caller. Used where the unwind tables do not reach the fault.
void crashAppendStack(const ucontext_t* context)
{
    if (crashAppendUnwoundStack(context))
        return;
    crashAppend("Stack Dump:\n");
    std::uint64_t address = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RIP]);
    std::uint64_t frame = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RBP]);
    for (int n = 0; n < kMaxFrames; ++n) {
        crashAppend("Current Address: ");
        crashAppendHex(address, 8);
        crashAppend("\n");
        std::uint64_t words[2] = {};
        if (!crashReadMemory(frame, words, sizeof words)) {
            crashAppend("\n");
            return;
        }
        const std::uint64_t next = words[0];
        // A chain that does not climb the stack is not a frame chain any more.
        const bool climbs = next > frame && next - frame <= (1U << 20);
        // The bytes from frame up to next include the two words just read. With frame 0x7000 and
        // next 0x7040 four lines are written, and the walk goes on at 0x7040 with the return
        // address as the new current address.
        if (climbs && !crashDumpBytes(frame, next)) {
            crashAppend("\n");
            return;
        }
        crashAppend("\n");
        if (!climbs)
            return;
        address = words[1];
        frame = next;
    }
}

} // namespace

void warmUpUnwinder() noexcept
{
    _Unwind_Backtrace([](_Unwind_Context*, void*) { return _URC_END_OF_STACK; }, nullptr);
}

// Called at installation and handed over as the thread start hook. It does nothing when the
// loader's counts equal those of the last collection; otherwise it fills the table not in use and
// switches to it.
void refreshCrashModules() noexcept
{
    std::lock_guard<std::mutex> lock(g_modulesGuard);
    // The counts are read before the modules are collected: a library loaded in between leaves the
    // stored counts behind the loader's, so the next call collects again.
    unsigned long long counts[2] = {~0ULL, ~0ULL};
    ::dl_iterate_phdr(&crashReadModuleCounts, counts);
    if (g_currentModules.load() >= 0 && counts[0] == g_moduleAdds && counts[1] == g_moduleSubs)
        return;
    const int next = g_currentModules.load() == 0 ? 1 : 0;
    g_moduleTables[next].count = 0;
    ::dl_iterate_phdr(&crashCollectModule, &g_moduleTables[next]);
    // Stored only after the table is complete, because from here on the handler reads it. The
    // first collection goes to table 0, the second to table 1, the third to table 0 again.
    g_currentModules.store(next);
    g_moduleAdds = counts[0];
    g_moduleSubs = counts[1];
}

CCrashHandler::CCrashHandler(const char* product, const char* version)
{
    crashCopy(m_product, sizeof m_product, product);
    crashCopy(m_version, sizeof m_version, version);
}

const char* describeExceptionCode(std::uint32_t code)
{
    switch (code) {
    case 0x80000002:
        return "The thread tried to read or write data that is misaligned on hardware that does not provide "
               "alignment. For example, 16-bit values must be aligned on 2-byte boundaries; 32-bit values on 4-byte "
               "boundaries, and so on.";
    case 0x80000003:
        return "A breakpoint was encountered.";
    case 0x80000004:
        return "A trace trap or other single-instruction mechanism signaled that one instruction has been executed.";
    case 0xC0000005:
        return "The thread tried to read from or write to a virtual address for which it does not have the "
               "appropriate access.";
    case 0xC0000006:
        return "The thread tried to access a page that was not present, and the system was unable to load the page. "
               "For example, this exception might occur if a network connection is lost while running a program "
               "over the network.";
    case 0xC000001D:
        return "The thread tried to execute an invalid instruction.";
    case 0xC0000025:
        return "The thread tried to continue execution after a noncontinuable exception occurred.";
    case 0xC0000026:
        return "An exception handler returned an invalid disposition to the exception dispatcher. Programmers using "
               "a high-level language such as C should never encounter this exception.";
    case 0xC000008C:
        return "The thread tried to access an array element that is out of bounds and the underlying hardware "
               "supports bounds checking.";
    case 0xC000008D:
        return "One of the operands in a floating-point operation is denormal. A denormal value is one that is too "
               "small to represent as a standard floating-point value.";
    case 0xC000008E:
        return "The thread tried to divide a floating-point value by a floating-point divisor of zero.";
    case 0xC000008F:
        return "The result of a floating-point operation cannot be represented exactly as a decimal fraction.";
    case 0xC0000090:
        return "This exception represents any floating-point exception not included in this list.";
    case 0xC0000091:
        return "The exponent of a floating-point operation is greater than the magnitude allowed by the "
               "corresponding type.";
    case 0xC0000092:
        return "The stack overflowed or underflowed as the result of a floating-point operation.";
    case 0xC0000093:
        return "The exponent of a floating-point operation is less than the magnitude allowed by the corresponding "
               "type.";
    case 0xC0000094:
        return "The thread tried to divide an integer value by an integer divisor of zero.";
    case 0xC0000095:
        return "The result of an integer operation caused a carry out of the most significant bit of the result.";
    case 0xC0000096:
        return "The thread tried to execute an instruction whose operation is not allowed in the current machine "
               "mode.";
    case 0xC00000FD:
        return "The thread used up its stack.";
    default:
        return "Unknown exception code.";
    }
}

// Builds the report and writes it to path, replacing what was there. info and rawContext may be
// null: without a context the crash address comes from info, and the register and stack sections
// are left out. If the file cannot be opened nothing is written and the caller is not told.
void CCrashHandler::writeReport(const char* path, int signal, const siginfo_t* info, const void* rawContext)
{
    const auto* context = static_cast<const ucontext_t*>(rawContext);
    g_crashLength = 0;
    g_crashReport[0] = '\0';
    const CrashException e = crashClassify(signal, info, context);
    const std::uint64_t address = context ? static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RIP])
                                          : reinterpret_cast<std::uint64_t>(info ? info->si_addr : nullptr);
    const CrashModuleSearch module = crashFindModule(address);

    crashAppend(m_product);
    crashAppend(" ");
    crashAppend(m_version);
    crashAppend("\n\n\nFatal Exception at 0x");
    crashAppendHex(address, 8);
    crashAppend(" (");
    crashAppend(module.found ? module.name : "");
    crashAppend(", base address: 0x");
    crashAppendHex(module.found ? module.base : 0, 8);
    crashAppend("):\n\n");
    crashAppend(describeExceptionCode(e.code));
    crashAppend("\n\n");
    if (e.parameterCount > 0) {
        crashAppend("Additional Information:\n");
        // Index of the first parameter to print as a bare number. The access violation text
        // already uses both, so it moves to 2; a stack overflow, which also has two, prints them
        // as plain hexadecimal lines.
        int first = 0;
        if (e.code == kAccessViolation && e.parameterCount >= 2) {
            const std::uint64_t at = e.parameters[1];
            // An address of 0 also comes from faults for which crashClassify has no address, such
            // as a signal sent by a process, so the text does not choose between read and write.
            if (at != 0 && at != 0xFFFFFFFF) {
                crashAppend(e.parameters[0] == 0 ? "Attempted to read at 0x" : "Attempted to write at 0x");
                crashAppendHex(at, 8);
                crashAppend("\n");
            } else {
                crashAppend("Attempted to read/write at 0x00000000\n");
            }
            first = 2;
        }
        for (int i = first; i < e.parameterCount; ++i) {
            crashAppend("0x");
            crashAppendHex(e.parameters[i], 8);
            crashAppend("\n");
        }
        crashAppend("\n");
    }
    crashAppend(e.flags == 0 ? "The exception is continuable." : "The exception is noncontinuable.");
    crashAppend("\n\n");
    if (context)
        crashAppendContext(context);
    // The heading is taken back by resetting the length when no module follows it, as happens
    // before the first collection.
    std::size_t listStart = g_crashLength;
    crashAppend("Module Addresses:\n");
    const std::size_t headingEnd = g_crashLength;
    crashAppendModuleList();
    if (g_crashLength == headingEnd) {
        g_crashLength = listStart;
        g_crashReport[g_crashLength] = '\0';
    }
    crashAppend("\n");

    // O_NOFOLLOW makes the open fail if path is a symbolic link. The mode given here counts only
    // for a new file, so fchmod below gives an existing one the same 0600.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    // What is known so far goes out before the walk, which reads a stack that may be damaged.
    std::size_t written = 0;
    // written is kept between the two calls, so the second sends only what the stack walk added:
    // after 3000 bytes and growth to 9000 it writes 6000. A failed write ends the attempt and
    // leaves written at what was sent.
    const auto writeOut = [fd, &written] {
        while (written < g_crashLength) {
            const ssize_t n = ::write(fd, g_crashReport + written, g_crashLength - written);
            if (n <= 0)
                return;
            written += static_cast<std::size_t>(n);
        }
    };
    writeOut();
    if (context) {
        crashAppendStack(context);
        writeOut();
    }
    ::close(fd);
}

} // namespace crashhandler

namespace med {

namespace {

char g_crashReportPath[4096] = "";
alignas(16) char g_crashStack[64 * 1024];

} // namespace

void topLevelExceptionFilter(int signal, siginfo_t* info, void* context)
{
    crashhandler::CCrashHandler handler("Tarvolen Lumetta 2013", "1.0.2");
    handler.writeReport(g_crashReportPath, signal, info, context);
    // The handler was reset to the default action: raised again, the signal ends the process as it would have.
    sigset_t set;
    // The kernel blocks a signal while its handler runs. Without the unblocking, raise would leave
    // it pending instead of ending the process here.
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

// Prepares first and registers the signal actions last, so a crash finds the path, the stack and
// the module table in place. reportPath is copied and must not be null.
void installCrashHandler(const char* reportPath)
{
    crashhandler::crashCopy(g_crashReportPath, sizeof g_crashReportPath, reportPath);
    // The name must be known before refreshCrashModules runs, as collecting copies it into the
    // table for the main program. readlink adds no terminator, so one byte is held back for it; if
    // it fails the name stays as it was.
    char executable[sizeof crashhandler::g_executableName] = "";
    const ssize_t n = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (n > 0) {
        executable[n] = '\0';
        crashhandler::crashCopy(crashhandler::g_executableName, sizeof crashhandler::g_executableName,
                                crashhandler::crashBaseName(executable));
    }
    stack_t stack{};
    // When a stack overflows there is no room left on it for a handler; with this one and
    // SA_ONSTACK the report can still be written.
    stack.ss_sp = g_crashStack;
    stack.ss_size = sizeof g_crashStack;
    ::sigaltstack(&stack, nullptr);
    // The modules are known before any crash; every thread started later looks again for new ones.
    crashhandler::refreshCrashModules();
    peru::win32::setThreadStartHook(&crashhandler::refreshCrashModules);
    // The unwinder sets itself up on its first walk: here, not in a handler with the heap perhaps broken.
    crashhandler::warmUpUnwinder();
    struct sigaction action
    {
    };
    action.sa_sigaction = &topLevelExceptionFilter;
    // SA_SIGINFO selects the three-argument handler, which supplies the fault address and
    // registers. SA_RESETHAND restores the default action on entry, and the raise at the end of
    // topLevelExceptionFilter depends on it: otherwise the handler would run again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace med
