#pragma once
// Reading back what a test made the program write.
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace testsupport {

// The file's bytes as they stand; empty when it cannot be read.
inline std::string readFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether anything exists under the path (links followed).
inline bool pathExists(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace testsupport
