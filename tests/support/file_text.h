#pragma once
// Files a test writes for the program and reads back from it.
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

// Writes the text as the file's whole content, replacing what was there.
inline void writeFileText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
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
