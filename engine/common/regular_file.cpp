/*
 * Opens a path for reading only if it names a regular file, either as a descriptor or as a stdio
 * stream over that descriptor. Failures return -1 or null with the reason in errno.
 */
#include "engine/include/kestrel_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel::common {

int openRegularFile(const std::string& path)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; it is cleared again once
    // the file proves regular.
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // The check uses the open descriptor, so it judges the very file that will be read, even if
    // the path is replaced meanwhile.
    struct stat status;
    int problem = 0;
    if (::fstat(fd, &status) != 0)
        problem = errno;
    else if (S_ISDIR(status.st_mode))
        problem = EISDIR;
    else if (!S_ISREG(status.st_mode))
        problem = EINVAL;
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        problem = errno;
    if (problem != 0) {
        ::close(fd);
        // Set after close, which may change errno itself.
        errno = problem;
        return -1;
    }
    return fd;
}

std::FILE* openRegularFileStream(const std::string& path)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor, and fclose closes both.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int problem = errno;
        ::close(fd);
        errno = problem;
    }
    return file;
}

} // namespace kestrel::common
