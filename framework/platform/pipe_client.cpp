/*
 * Carries bytes over a Unix-domain stream socket for both ends of a pipe. A client made from a
 * name derives its socket path and must call connect; one made from an accepted socket starts
 * connected. Reads, writes and byte counts go through checkedSocket, which refuses a missing or
 * broken socket, and the two stream parts forward to these same methods. The socket number and the
 * broken and aborted flags are atomic, and a mutex covers replacing, closing or shutting down the
 * socket.
 */
#include "framework/platform/pipe_client.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "framework/core/error/error.h"
#include "framework/core/error/system_error.h"
#include "framework/platform/folders.h"
#include "framework/platform/native_paths.h"
#include "framework/platform/system_error.h"

namespace peru::win32 {

namespace {

[[noreturn]] void throwPipeError(const char* text)
{
    throw CException(String(text), String::null());
}

} // namespace

// Each end works out the folder for itself, so they meet only when their environments lead to the
// same one. A runtime folder that is relative or not private falls through to the work folder.
std::string pipeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        std::string folder = withoutTrailingSlash(runtime);
        if (isPrivateFolder(folder))
            return folder;
    }
    // The work folder; the encoding worker finds the pipe by the same rule.
    const char* tmp = std::getenv("TMPDIR");
    return sharedPrivateFolder(tmp && *tmp == '/' ? tmp : "/tmp", "zvk_tmp");
}

std::string pipeSocketPath(const String& name)
{
    const std::string file = name.isNull() ? std::string() : name.str();
    const bool refused = file.empty() || file.front() == '.' || file.find('/') != std::string::npos ||
                         file.find('\0') != std::string::npos;
    if (refused)
        throw CInvalidArgError(String("name"), String("pipeSocketPath"), nullptr, nullptr);
    std::string path = pipeFolder() + "/" + file;
    // Equality is refused too, because the terminating zero must fit: with the 108 bytes of Linux,
    // the longest path has 107. The copy in connect depends on this limit.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        throw CInvalidArgError(String("name"), String("pipeSocketPath"), nullptr, nullptr);
    return path;
}

String CPipeClient::CStreamPart::toString() const
{
    return m_client.toString();
}

// The path is made here, so a bad name raises from the constructor and not from connect.
CPipeClient::CPipeClient(const String& name) : m_path(pipeSocketPath(name)) {}

// The path stays empty, so once closed such an end cannot connect again.
CPipeClient::CPipeClient(int acceptedSocket) : m_socket(acceptedSocket) {}

CPipeClient::~CPipeClient()
{
    close();
}

bool CPipeClient::connect()
{
    // A broken socket still counts as open here; close must come before a new connection.
    if (m_socket.load() >= 0)
        return true;
    if (m_path.empty())
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address supplies the terminator that copy does not write.
    m_path.copy(address.sun_path, m_path.size());
    // A server whose backlog is full is a busy pipe: connect waits up to a second for room.
    timeval busyWait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &busyWait, sizeof(busyWait));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return false;
    }
    // Zero removes the limit again; otherwise a later send to a slow reader would fail after a
    // second.
    timeval none{0, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof(none));
    std::lock_guard<std::mutex> lock(m_socketGuard);
    // The flags are reset before the number is published, so that no thread sees the new socket
    // with the old flags. An abortRead from before this point is forgotten.
    m_broken = false;
    m_aborted = false;
    m_socket = fd;
    return true;
}

bool CPipeClient::close()
{
    std::lock_guard<std::mutex> lock(m_socketGuard);
    // The exchange lets just one call get the number; closing it twice could hit an unrelated
    // descriptor that has since reused it.
    const int fd = m_socket.exchange(-1);
    if (fd >= 0) {
        // Wakes a read that may still wait on it.
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    return true;
}

bool CPipeClient::getPeerCredentials(std::int32_t& pid, std::uint32_t& uid)
{
    std::lock_guard<std::mutex> lock(m_socketGuard);
    const int fd = m_socket.load();
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    pid = credentials.pid;
    uid = credentials.uid;
    return true;
}

void CPipeClient::markBroken() noexcept
{
    m_broken = true;
}

bool CPipeClient::isConnected()
{
    const int fd = m_socket.load();
    if (fd < 0 || m_broken)
        return false;
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    int ready;
    do {
        // A time-out of zero makes this a look at the current state, never a wait.
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0 || (entry.revents & (POLLERR | POLLNVAL))) {
        markBroken();
        return false;
    }
    // The other side has gone; what it sent before stays readable.
    if (entry.revents & (POLLHUP | POLLRDHUP)) {
        int waiting = 0;
        // If the peer sent 10 bytes and left, the answer stays true until they are read; then the
        // count is 0 and the pipe is marked broken.
        if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting == 0) {
            markBroken();
            return false;
        }
    }
    return true;
}

int CPipeClient::checkedSocket()
{
    const int fd = m_socket.load();
    if (fd < 0 || m_broken)
        throwPipeError("Invalid pipe handle");
    return fd;
}

std::int32_t CPipeClient::getBytesAvailable()
{
    const int fd = checkedSocket();
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

bool CPipeClient::write(const void* buffer, std::int32_t count)
{
    checkStreamCount(count, "write");
    const int fd = checkedSocket();
    const char* data = static_cast<const char*>(buffer);
    std::int32_t done = 0;
    while (done < count) {
        // MSG_NOSIGNAL turns a write to a departed peer into an error instead of a SIGPIPE, which
        // by default ends the process. A send may take only part: if 6 of 10 bytes go, the next
        // round sends 4 from offset 6.
        const ssize_t sent = ::send(fd, data + done, static_cast<std::size_t>(count - done), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            throwPipeError("Error write data to pipe");
        done += static_cast<std::int32_t>(sent);
    }
    return true;
}

// Unlike write, a failed send is reported as false; a missing or broken socket still raises.
bool CPipeClient::writeByte(std::uint8_t value)
{
    const int fd = checkedSocket();
    ssize_t sent;
    do {
        sent = ::send(fd, &value, 1, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == 1;
}

void CPipeClient::readExactly(void* buffer, std::int32_t count)
{
    checkStreamCount(count, "readExactly");
    const int fd = checkedSocket();
    char* data = static_cast<char*>(buffer);
    std::int32_t done = 0;
    while (done < count) {
        // Checked before each recv as well, since bytes that arrived before the shutdown could
        // still be read. A count of 0 returns without looking at the flag.
        if (m_aborted)
            throw CAbortedError(String("Read was aborted"));
        const ssize_t got = ::recv(fd, data + done, static_cast<std::size_t>(count - done), 0);
        if (got > 0) {
            done += static_cast<std::int32_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // An aborted read sees its socket shut down, which reads as the end.
        if (m_aborted)
            throw CAbortedError(String("Read was aborted"));
        // A result of 0 is the orderly end and leaves errno unset, so it is tested first.
        if (got == 0 || errno == ECONNRESET || errno == EPIPE)
            throw CFinishedError(String("Pipe was closed"));
        // Saved at once, because building the message may change errno.
        const int error = errno;
        throw CException(String("Error read data from pipe: ") + getErrorText(errorCodeFromErrno(error)),
                         String::null());
    }
}

void CPipeClient::abortRead()
{
    std::lock_guard<std::mutex> lock(m_socketGuard);
    // Set before the shutdown, so that the reader it wakes finds the flag and raises CAbortedError
    // rather than CFinishedError. The descriptor stays open until close.
    m_aborted = true;
    if (const int fd = m_socket.load(); fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

P<IPipeInStream> CPipeClient::getInStream()
{
    // The connection is tested only when the stream is handed out; a later loss shows in the
    // stream's own calls.
    return isConnected() ? P<IPipeInStream>(&m_inStream) : nullptr;
}

P<IPipeOutStream> CPipeClient::getOutStream()
{
    return isConnected() ? P<IPipeOutStream>(&m_outStream) : nullptr;
}

P<IBase> CPipeClient::getAttachment()
{
    return m_attachment;
}

void CPipeClient::setAttachment(const P<IBase>& attachment)
{
    m_attachment = attachment;
}

std::int32_t CPipeClient::CInStream::readFully(void* buffer, std::int32_t count)
{
    m_client.readExactly(buffer, count);
    return count;
}

std::int32_t CPipeClient::CInStream::read(void* buffer, std::int32_t count)
{
    checkStreamCount(count, "read");
    // Asking for no more than is waiting keeps readExactly from blocking: with 30 bytes there, a
    // count of 100 reads 30. This holds only while no other thread reads. A result of 0 means
    // nothing is waiting now, not the end.
    const std::int32_t take = std::min(count, m_client.getBytesAvailable());
    if (take > 0)
        m_client.readExactly(buffer, take);
    return std::max(take, 0);
}

void CPipeClient::COutStream::write(const void* buffer, std::int32_t count)
{
    m_client.write(buffer, count);
}

std::int32_t CPipeClient::COutStream::writeAvailable(const void* buffer, std::int32_t count)
{
    m_client.write(buffer, count);
    // The full count is right because write sends everything or raises; it may therefore wait for
    // room.
    return count;
}

} // namespace peru::win32
