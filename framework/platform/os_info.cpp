/*
 * Describes the running Linux system in one line, from its os-release file and uname, and answers
 * Windows version tests from the header's constants. The two halves share nothing: the text
 * reflects the real machine, while the tests compare against 6.1 whatever the kernel is. The
 * redirected os-release path is the one piece of changeable state, and a mutex guards it.
 */
#include "framework/platform/os_info.h"

#include <fstream>
#include <mutex>
#include <sys/utsname.h>
#include <vector>

namespace peru::win32 {

namespace {

std::mutex g_osReleaseGuard;
std::string g_osReleasePath;

// A value of os-release: shell-style, optionally quoted, with backslash escapes inside quotes.
std::string unquote(const std::string& value)
{
    // A lone quote character fails the size test; without it, one character would count as both
    // opening and closing quote.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return value;
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        // The bound keeps the closing quote from being taken as escaped: in "a\" the backslash is
        // the last inner character and stays.
        if (value.front() == '"' && value[i] == '\\' && i + 2 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

std::string prettyName()
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_osReleaseGuard);
        // Copied under the lock, so the file is read without holding it.
        path = g_osReleasePath;
    }
    // A redirected file stands alone; the system's own is in one of two places.
    const std::vector<std::string> candidates =
        path.empty() ? std::vector<std::string>{"/etc/os-release", "/usr/lib/os-release"} : std::vector{path};
    for (const std::string& candidate : candidates) {
        std::ifstream file(candidate);
        if (!file)
            continue;
        std::string line;
        while (std::getline(file, line)) {
            if (line.rfind("PRETTY_NAME=", 0) == 0)
                return unquote(line.substr(12));
        }
        // The first file that opens decides, even when it has no PRETTY_NAME line; the result is
        // then "Linux".
        break;
    }
    return "Linux";
}

} // namespace

void setOsReleasePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_osReleaseGuard);
    g_osReleasePath = path;
}

String osInfoText()
{
    utsname names{};
    ::uname(&names);
    std::string text = prettyName() + " (kernel " + names.release + ")";
    const std::string machine = names.machine;
    // "x86_64" and "aarch64" end in 64; a machine such as "armv7l" matches neither test and gets
    // no suffix.
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686")
        text += ", 32-bit";
    else if (machine.size() >= 2 && machine.compare(machine.size() - 2, 2, "64") == 0)
        text += ", 64-bit";
    return String(text);
}

bool isWindowsNT() noexcept
{
    return true;
}

bool isWindowsVersionAtLeast(std::uint32_t ntMajor, std::uint32_t ntMinor, std::uint32_t, std::uint32_t) noexcept
{
    // Needed for a pair such as 5 and -1, which the comparison of major numbers alone would let
    // pass.
    if (ntMajor == 0xFFFFFFFFu || ntMinor == 0xFFFFFFFFu)
        return false;
    return kOSMajorVersion > ntMajor || (kOSMajorVersion == ntMajor && kOSMinorVersion >= ntMinor);
}

bool isWindowsNTVersion(std::uint32_t major, std::uint32_t minor) noexcept
{
    if (major == 0xFFFFFFFFu || minor == 0xFFFFFFFFu)
        return false;
    // The major number must match exactly: 6.0 and 6.1 pass, 5.1 and 6.2 do not.
    return kOSMajorVersion == major && kOSMinorVersion >= minor;
}

} // namespace peru::win32
