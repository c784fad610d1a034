#include "framework/platform/disk_stream.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/error/error.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/stream_error.h"
#include "framework/core/object/singleton.h"
#include "framework/core/text/native_path.h"
#include "framework/platform/system_error.h"

namespace peru::win32 {

namespace {
// Another exclusive holder may unlink and replace the file between our open and our lock;
// after this many replacements in a row we give up as if it were still held.
constexpr int kReplacedRetries = 16;

[[noreturn]] void throwInvalidMode()
{
    throw CInvalidArgError(String(), String(), nullptr, nullptr);
}

// What the program writes through its streams (its log, lock files, pages it shows) is its user's alone.
int openRetrying(const char* path, int flags)
{
    int fd;
    do
        fd = ::open(path, flags, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Whether path still names the file open as fd (it may have been unlinked or replaced).
bool pathNamesFile(const std::string& path, const struct stat& open)
{
    struct stat now;
    return ::stat(path.c_str(), &now) == 0 && now.st_dev == open.st_dev && now.st_ino == open.st_ino;
}

[[noreturn]] void throwFailure(int errnoValue, IBase* context = nullptr, ErrnoUse use = ErrnoUse::general)
{
    throwErrno(errnoValue, String(), context, use);
}
} // namespace

CDiskIOStream::CDiskIOStream(const IURI& uri, std::int32_t share, std::int32_t creation, std::int32_t access,
                             bool deleteOnClose)
    : m_uri(uri.clone()), m_deleteOnClose(deleteOnClose)
{
    if ((uri.hasScheme() && !uri.isScheme("file")) || !uri.hasPath() || uri.getPath().isEmpty())
        throw CFileNotFoundError(m_uri);
    if (share < 0 || share > 2 || creation < 1 || creation > 3)
        throwInvalidMode();
    String path;
    uriToPath(path, uri, false);
    // A file on another host has no local path.
    if (path.isEmpty())
        throw CFileNotFoundError(m_uri);
    m_path = toNativePath(path);

    int flags = O_CLOEXEC | O_NOCTTY;
    if ((access & 3) == 3)
        flags |= O_RDWR;
    else if (access & 2)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (creation != 1)
        flags |= O_CREAT;

    for (int attempt = 0;; ++attempt) {
        const int fd = openRetrying(m_path.c_str(), flags);
        if (fd < 0)
            throwFailure(errno, m_uri.get());
        struct stat info;
        int failure = 0;
        ErrnoUse use = ErrnoUse::general;
        if (::fstat(fd, &info) != 0)
            failure = errno;
        else if (S_ISDIR(info.st_mode))
            failure = EISDIR;
        else if (share == 0) {
            int locked;
            do
                locked = ::flock(fd, LOCK_EX | LOCK_NB);
            while (locked != 0 && errno == EINTR);
            if (locked != 0) {
                failure = errno;
                use = ErrnoUse::shareLock;
            } else if (!pathNamesFile(m_path, info)) {
                ::close(fd);
                if (attempt < kReplacedRetries)
                    continue;
                throwSystemError(kErrorSharingViolation, String(), nullptr);
            }
        }
        // Truncating only now, with the lock held, keeps an exclusive holder's data intact.
        if (!failure && creation == 2 && info.st_size != 0 && ::ftruncate(fd, 0) != 0)
            failure = errno;
        if (failure) {
            ::close(fd);
            throwFailure(failure, m_uri.get(), use);
        }
        m_fd = fd;
        break;
    }
    initMutexMember(m_mutex);
}

CDiskIOStream::~CDiskIOStream()
{
    closeFile();
}

void CDiskIOStream::closeFile() noexcept
{
    const int fd = m_fd.exchange(-1);
    if (fd < 0)
        return;
    // Unlinked while the lock (if any) is still held, and only when the path still names this
    // file: another process may have replaced it.
    if (m_deleteOnClose) {
        struct stat info;
        if (::fstat(fd, &info) == 0 && pathNamesFile(m_path, info))
            ::unlink(m_path.c_str());
    }
    ::close(fd);
}

void CDiskIOStream::checkOpen() const
{
    if (m_fd.load() < 0)
        throw CStreamClosedError();
}

std::int64_t CDiskIOStream::getPosition()
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0)
        throwFailure(errno);
    return position;
}

std::int64_t CDiskIOStream::getSize()
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    struct stat info;
    if (::fstat(m_fd, &info) != 0)
        throwFailure(errno);
    return info.st_size;
}

bool CDiskIOStream::isClosed()
{
    return m_fd.load() < 0;
}

void CDiskIOStream::close()
{
    CMutexLocker lock(m_mutex);
    closeFile();
}

P<IURI> CDiskIOStream::getURI()
{
    return m_uri;
}

std::int32_t CDiskIOStream::read(void* buffer, std::int32_t count)
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    if (count < 0)
        throwFailure(EINVAL);
    ssize_t n;
    do
        n = ::read(m_fd, buffer, static_cast<std::size_t>(count));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        throwFailure(errno);
    return static_cast<std::int32_t>(n);
}

std::int32_t CDiskIOStream::readFully(void* buffer, std::int32_t count)
{
    if (read(buffer, count) < count)
        throw CEndOfStreamError();
    return count;
}

void CDiskIOStream::skipFully(std::int32_t count)
{
    seekRelative(count);
}

std::int32_t CDiskIOStream::skip(std::int32_t count)
{
    CMutexLocker lock(m_mutex);
    const std::int64_t size = getSize();
    const std::int64_t position = getPosition();
    std::int64_t n = count;
    if (position + n > size)
        n = std::max<std::int64_t>(size - position, std::numeric_limits<std::int32_t>::min());
    seekRelative(n);
    return static_cast<std::int32_t>(n);
}

bool CDiskIOStream::isAtEnd()
{
    return getPosition() >= getSize();
}

// The system may take fewer bytes than offered (a signal, a full pipe); the rest goes in
// further calls, so that a write either stores everything or raises.
void CDiskIOStream::write(const void* buffer, std::int32_t count)
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    if (count < 0)
        throwFailure(EINVAL);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t left = static_cast<std::size_t>(count);
    while (left > 0) {
        const ssize_t n = ::write(m_fd, bytes, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwFailure(errno);
        }
        // Nothing taken and no error: the device is full in all but name.
        if (n == 0)
            throwFailure(ENOSPC);
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::int32_t CDiskIOStream::writeAvailable(const void* buffer, std::int32_t count)
{
    write(buffer, count);
    return count;
}

void CDiskIOStream::flush()
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    // Devices and pipes have nothing to synchronise.
    if (::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        throwFailure(errno);
}

P<IStreamMarker> CDiskIOStream::createMarker()
{
    return adoptPtr<IStreamMarker>(new CMarker(getPosition()));
}

void CDiskIOStream::resetTo(IStreamMarker& marker)
{
    seekFromStart(checkedInterfaceCast<IMarker>(&marker)->getPosition());
}

void CDiskIOStream::seek(std::int64_t offset, int whence)
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    if (::lseek(m_fd, static_cast<off_t>(offset), whence) < 0)
        throwFailure(errno);
}

void CDiskIOStream::seekFromStart(std::int64_t offset)
{
    seek(offset, SEEK_SET);
}

void CDiskIOStream::seekFromEnd(std::int64_t offset)
{
    seek(offset, SEEK_END);
}

void CDiskIOStream::seekRelative(std::int64_t offset)
{
    seek(offset, SEEK_CUR);
}

CDiskInStream::CDiskInStream(const IURI& uri, std::int32_t share) : m_stream(uri, share, 1, 1, false) {}

CDiskOutStream::CDiskOutStream(const IURI& uri, std::int32_t share, std::int32_t creation, bool deleteOnClose)
    : m_stream(uri, share, creation, 2, deleteOnClose)
{}

} // namespace peru::win32
