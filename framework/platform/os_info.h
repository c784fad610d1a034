#pragma once
// Operating-system identity. The Windows version record and tests answer as NT 6.1 (Windows 7
// with service pack 1), so no caller takes a path meant for an older Windows.
#include <cstdint>
#include <string>

#include "framework/core/text/string.h"

namespace peru::win32 {

inline constexpr std::uint32_t kOSMajorVersion = 6;
inline constexpr std::uint32_t kOSMinorVersion = 1;
inline constexpr std::uint32_t kOSBuildNumber = 7601;
inline constexpr std::uint32_t kOSPlatformNT = 2;
// What the shell's libraries answer for their version: 6.1.
inline constexpr std::uint32_t kShellDllVersion = (6u << 16) | 1u;

// "<PRETTY_NAME> (kernel <release>), 64-bit" (", 32-bit" on 32-bit x86).
String osInfoText();
// The os-release file read by osInfoText; an empty path restores the system's own.
void setOsReleasePath(const std::string& path);

bool isWindowsNT() noexcept;
// -1 in a pair (all bits set) never passes; the 9x pair never counts here.
bool isWindowsVersionAtLeast(std::uint32_t ntMajor, std::uint32_t ntMinor, std::uint32_t major9x,
                             std::uint32_t minor9x) noexcept;
bool isWindowsNTVersion(std::uint32_t major, std::uint32_t minor) noexcept;

// The same tests under the names some callers use.
inline bool isNTPlatform() noexcept
{
    return isWindowsNT();
}
inline bool isVersionAtLeast(std::uint32_t ntMajor, std::uint32_t ntMinor, std::uint32_t major9x,
                             std::uint32_t minor9x) noexcept
{
    return isWindowsVersionAtLeast(ntMajor, ntMinor, major9x, minor9x);
}
inline bool isNTMajorVersion(std::uint32_t major, std::uint32_t minor) noexcept
{
    return isWindowsNTVersion(major, minor);
}

} // namespace peru::win32
