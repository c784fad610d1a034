#pragma once
// The bytes this process has read so far, as the kernel counts them (/proc/self/io, "rchar"; a sparse file's holes
// count as read): a test tells by them whether a file was read through without timing it.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace testsupport {

inline std::int64_t bytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("rchar:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    return 0;
}

} // namespace testsupport
