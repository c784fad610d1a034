#pragma once
// Whether this process still has a file open: a deleted file keeps its space on the disk for as long as a descriptor
// is open on it.
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

// True when a descriptor of this process is open on the file at path, or on what is left of it once deleted.
inline bool processHoldsFile(const std::string& path)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && (target == path || target == path + " (deleted)"))
            return true;
    }
    return false;
}

} // namespace testsupport
