#pragma once
// The fuzz input as a file of this process's own, for the readers that take a path.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace enginefuzz {

// The file's path, empty when it cannot be made; written gets how many of the bytes are in it.
inline std::string fuzzFile(const char* kind, const std::uint8_t* data, std::size_t size,
                            std::uint64_t* written = nullptr)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path =
        std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/engine-fuzz-" + kind + "-" + std::to_string(getpid());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::string();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w <= 0)
            break;
        done += static_cast<std::size_t>(w);
    }
    ::close(fd);
    if (written)
        *written = done;
    return path;
}

} // namespace enginefuzz
