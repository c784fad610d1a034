/*
 * Fills the information objects once, in their constructors, from the system: file times and sizes
 * from stat calls, processor facts from CPUID or /proc/cpuinfo, display modes from a
 * DisplayDevice. File queries first turn the URI into a native path and treat an empty path like a
 * missing file. CFileInformation raises for such a file, while CFileTimes keeps its zeros. Version
 * strings are filled for one file alone, the executable that is running.
 */
#include "framework/platform/information.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "framework/core/data/array.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/uri.h"
#include "framework/core/text/native_path.h"
#include "framework/platform/time_manager.h"

namespace peru::win32 {

namespace {

// The offset is added while the sum is still in microseconds, so kUnixEpochTime must be in
// microseconds too. 2 s and 500000000 ns make 2500000 before the offset; the last division drops
// the rest below a millisecond.
std::int64_t millisOf(std::int64_t seconds, std::int64_t nanoseconds)
{
    return (seconds * 1000000 + nanoseconds / 1000 + kUnixEpochTime) / 1000;
}

String trimmed(const std::string& text)
{
    // Strips blanks and tabs only. For "  ab " begin is 2 and the last kept index 3, so the length
    // is 3 - 2 + 1 = 2.
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return String();
    return String(text.substr(begin, text.find_last_not_of(" \t") - begin + 1));
}

// Compares device and inode rather than paths, so a link to the executable counts as the
// executable too.
bool isOwnExecutable(const struct stat& info)
{
    struct stat own{};
    return ::stat("/proc/self/exe", &own) == 0 && own.st_dev == info.st_dev && own.st_ino == info.st_ino;
}

} // namespace

std::string nativePath(const IURI& uri)
{
    String path;
    uriToPath(path, uri, false);
    return toNativePath(path);
}

CFileVersion::CFileVersion(std::int32_t major, std::int32_t minor, std::int32_t build, std::int32_t revision)
    : m_major(major), m_minor(minor), m_build(build), m_revision(revision)
{
}

String CFileVersion::toString() const
{
    return String(std::to_string(m_major) + "." + std::to_string(m_minor) + "." + std::to_string(m_build) + "." +
                  std::to_string(m_revision));
}

CDisplayInformation::CDisplayInformation(const DisplayDevice& device) : m_name(trimmed(device.name.str()))
{
    createInto<CDisplaySetting>(m_current, device.current);
    createInto<CArray>(m_settings);
    for (const DisplayMode& mode : device.modes) {
        P<IDisplaySetting> setting;
        createInto<CDisplaySetting>(setting, mode);
        m_settings->add(setting.get());
    }
}

CFileTimes::CFileTimes(const IURI& file)
{
    const std::string path = nativePath(file);
    struct statx info{};
    // Flags of 0 make statx follow symbolic links, so the times are those of the target.
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return;
    m_lastAccess = millisOf(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
    m_lastWrite = millisOf(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    // The kernel sets the mask bit only when it really delivered a birth time; without the test a
    // missing one would read as a real date.
    m_creation = (info.stx_mask & STATX_BTIME) ? millisOf(info.stx_btime.tv_sec, info.stx_btime.tv_nsec) : m_lastWrite;
}

CFileInformation::CFileInformation(const IURI& file)
{
    const std::string path = nativePath(file);
    struct stat info{};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        throw CFileNotFoundError(cloneURI(file));
    m_size = static_cast<std::int64_t>(info.st_size);
    // For other files the strings stay as they were built and the version stays null.
    if (isOwnExecutable(info)) {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the
        // name.
        const std::string name = path.substr(path.rfind('/') + 1);
        m_strings[0] = String(kProgramCompanyName);
        m_strings[3] = String(name);
        m_strings[4] = String(kProgramProductName);
        m_strings[5] = String(kProgramProductVersion);
        m_strings[6] = String(kProgramProductName);
        m_strings[7] = String(name);
        createInto<CFileVersion>(m_version, kProgramVersion[0], kProgramVersion[1], kProgramVersion[2],
                                 kProgramVersion[3]);
    }
    // Looks the file up a second time; if it vanished since the stat above, the times are 0 and
    // nothing is raised.
    createInto<CFileTimes>(m_times, file);
}

CProcessorInformation::CProcessorInformation()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        // Kept apart because the next CPUID call overwrites a.
        const unsigned highest = a;
        char vendor[13] = {};
        // The vendor text lies in the registers in the order b, d, c, lowest byte first; the 13th
        // byte stays 0 and ends it.
        for (int i = 0; i < 4; ++i) {
            vendor[i] = static_cast<char>(b >> (8 * i));
            vendor[4 + i] = static_cast<char>(d >> (8 * i));
            vendor[8 + i] = static_cast<char>(c >> (8 * i));
        }
        m_vendor = String(std::string(vendor));
        if (highest >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
            // The fields are stored raw. A signature of 0x000906EA gives stepping 10, model 14,
            // family 6, type 0, extended model 9 and extended family 0.
            m_stepping = static_cast<std::int32_t>(a & 0xF);
            m_model = static_cast<std::int32_t>((a >> 4) & 0xF);
            m_family = static_cast<std::int32_t>((a >> 8) & 0xF);
            m_processorType = static_cast<std::int32_t>((a >> 12) & 0x3);
            m_extendedModel = static_cast<std::int32_t>((a >> 16) & 0xF);
            m_extendedFamily = static_cast<std::int32_t>((a >> 20) & 0xFF);
            m_brandIndex = static_cast<std::int32_t>(b & 0xFF);
        }
        if (highest >= 4) {
            // __cpuid_count does not check that the leaf exists, hence the test of highest before
            // it.
            __cpuid_count(4, 0, a, b, c, d);
            // The top six bits hold a count less one: 3 there gives 4.
            if ((a & 0xF0) != 0)
                m_coresPerPackage = static_cast<std::int32_t>((a >> 26) + 1);
        }
    }
    const unsigned extended = __get_cpuid_max(0x80000000, nullptr);
    if (extended >= 0x80000004) {
        // Three leaves of 16 bytes each make the 48 bytes of the brand text; the 49th byte of text
        // ends it even when all 48 are used.
        unsigned brand[12] = {};
        for (unsigned leaf = 0; leaf < 3; ++leaf)
            __get_cpuid(0x80000002 + leaf, &brand[4 * leaf], &brand[4 * leaf + 1], &brand[4 * leaf + 2],
                        &brand[4 * leaf + 3]);
        char text[49] = {};
        static_assert(sizeof brand == 48);
        __builtin_memcpy(text, brand, 48);
        m_brand = String(std::string(text));
    }
    if (extended >= 0x80000006 && __get_cpuid(0x80000006, &a, &b, &c, &d)) {
        // A register value of 0x01006040 gives line size 64, associativity code 6 and size 256.
        m_l2LineSize = static_cast<std::int32_t>(c & 0xFF);
        m_l2Associativity = static_cast<std::int32_t>((c >> 12) & 0xF);
        m_l2Size = static_cast<std::int32_t>(c >> 16);
    }
#else
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, colon)).str();
        // Skips the colon and the blank after it; with the colon at the end of the line the value
        // is empty.
        const std::string value = line.substr(colon + 1 < line.size() ? colon + 2 : colon + 1);
        // The file repeats its entries for each processor; the isEmpty() tests keep the first.
        if (key == "vendor_id" && m_vendor.isEmpty())
            m_vendor = String(value);
        else if ((key == "model name" || key == "Model") && m_brand.isEmpty())
            m_brand = String(value);
    }
#endif
    // sysconf gives -1 on failure; the count is then 1, so it is never 0.
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    m_logicalProcessors = static_cast<std::int32_t>(online > 0 ? online : 1);
}

} // namespace peru::win32
