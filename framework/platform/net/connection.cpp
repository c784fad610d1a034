/*
 * Opens IPv4 TCP sockets without blocking and wraps each in a connection with one input and one
 * output stream. A request goes from the manager to its factories, and the TCP factory starts the
 * connect and returns before it is answered. The streams share one socket object, which finds out
 * by poll when the connect has been answered and limits how long a wait may last. Blocking reads
 * and writes repeat the non-blocking forms with polls in between. Closing a stream shuts down its
 * direction, and the descriptor is closed once both streams have reported back to the connection.
 */
#include "framework/platform/net/connection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/io/stream_error.h"
#include "framework/core/object/singleton.h"
#include "framework/core/text/number_conversion.h"

namespace peru::net {

namespace {

// Read once for each socket, when it is constructed, so a change affects later sockets only. The
// idle time-out is read anew before each wait and so affects open connections too.
std::atomic<std::int32_t> g_connectTimeout{30000};
std::atomic<std::int32_t> g_idleTimeout{60000};

// Waits for the events on the socket, at most timeout ms; the poll result bits, 0 on expiry.
short pollSocket(int handle, short events, std::int32_t timeout)
{
    pollfd entry{handle, events, 0};
    // The end is fixed before the loop so that signals cannot stretch the wait: with a timeout of
    // 500 and an interruption after 200 ms, the next poll gets 300. A negative timeout gives -1,
    // and poll then waits without limit.
    const std::int64_t deadline = timeout < 0 ? -1 : nowMillis() + timeout;
    for (;;) {
        std::int32_t wait = -1;
        if (deadline >= 0)
            wait = static_cast<std::int32_t>(std::max<std::int64_t>(0, deadline - nowMillis()));
        const int result = ::poll(&entry, 1, wait);
        if (result > 0)
            return entry.revents;
        if (result == 0)
            return 0;
        // A failing poll is reported as an event, not as expiry, so the stream loops go on to recv
        // or send, which raise the actual error.
        if (errno != EINTR)
            return POLLERR;
    }
}

} // namespace

void setConnectTimeout(std::int32_t milliseconds)
{
    g_connectTimeout = milliseconds;
}

std::int32_t getConnectTimeout()
{
    return g_connectTimeout;
}

void setIdleTimeout(std::int32_t milliseconds)
{
    g_idleTimeout = milliseconds;
}

std::int32_t getIdleTimeout()
{
    return g_idleTimeout;
}

std::int64_t nowMillis()
{
    // The steady clock does not follow changes of the system time, so deadlines built on it
    // neither jump nor stall. The values are good for differences only, not as a date.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- manager ----

CConnectionManager::CConnectionManager()
{
    initMutexMember(m_mutex);
}

P<IConnection> CConnectionManager::tryCreateConnection(INetAddress& address, std::int32_t option, bool flag)
{
    std::vector<P<IConnectionFactory>> factories;
    {
        // Asked outside the lock, as the resolver manager asks its resolvers.
        CMutexLocker lock(m_mutex);
        // The reversed copy puts the newest factory first and holds a reference to each, so one
        // removed meanwhile stays alive until this search ends.
        factories.assign(m_factories.rbegin(), m_factories.rend());
    }
    for (const P<IConnectionFactory>& factory : factories) {
        // The first connection offered wins. Null means "not my address" and passes the request
        // on, while an exception from a factory ends the search.
        if (P<IConnection> connection = factory->tryCreateConnection(address, option, flag))
            return connection;
    }
    return nullptr;
}

P<IConnection> CConnectionManager::createConnection(INetAddress& address, std::int32_t option, bool flag)
{
    P<IConnection> connection = tryCreateConnection(address, option, flag);
    if (!connection)
        throw CError(localize("peru.net.CConnectionManager.UnsupportedAddressType",
                              "Cannot create network connection. The address type is not supported."),
                     String());
    return connection;
}

void CConnectionManager::addFactory(const P<IConnectionFactory>& factory)
{
    CMutexLocker lock(m_mutex);
    // Duplicates are not filtered: a factory added twice is asked twice and has to be removed
    // twice.
    m_factories.push_back(factory);
}

bool CConnectionManager::removeFactory(const P<IConnectionFactory>& factory)
{
    CMutexLocker lock(m_mutex);
    for (auto it = m_factories.begin(); it != m_factories.end(); ++it) {
        // Factories are matched by identity, and only the earliest registered entry goes, so the
        // order of the others is kept.
        if (it->get() == factory.get()) {
            m_factories.erase(it);
            return true;
        }
    }
    return false;
}

void createConnectionManager(P<IConnectionManager>& out)
{
    out.reset();
    P<IConnectionManager> manager = adoptPtr(new CConnectionManager());
    // The TCP factory is registered first and is therefore asked last, which lets a factory added
    // later take over TCP addresses.
    manager->addFactory(P<IConnectionFactory>(adoptPtr(new win32::CTCPConnectionFactory())));
    out = manager;
}

P<IConnectionManager>& getConnectionManager()
{
    return singletonInstance<IConnectionManager, &createConnectionManager>();
}

P<IConnection> createConnection(INetAddress& address, std::int32_t option, bool flag)
{
    return getConnectionManager()->createConnection(address, option, flag);
}

namespace win32 {

// ---- errors ----

std::int32_t socketErrorFromErrno(int errnoValue)
{
    // Gives one numbering to the error texts and to callers that compare codes: ECONNREFUSED
    // becomes 10061, for instance, while EACCES has no case and stays as it is.
    switch (errnoValue) {
    case ECONNRESET:
        return kSocketConnectionReset;
    case ECONNREFUSED:
        return kSocketConnectionRefused;
    case ETIMEDOUT:
        return kSocketTimedOut;
    case EHOSTUNREACH:
        return kSocketHostUnreachable;
    case ENETUNREACH:
        return kSocketNetworkUnreachable;
    case EPIPE:
        return kSocketShutDown;
    case ECONNABORTED:
        return kSocketConnectionAborted;
    case ENETRESET:
        return kSocketNetworkReset;
    case EHOSTDOWN:
        return kSocketHostDown;
    case EADDRINUSE:
        return kSocketAddressInUse;
    default:
        return errnoValue;
    }
}

namespace {
String socketErrorText(std::int32_t code)
{
    String text;
    switch (code) {
    case kSocketNetworkReset:
        text = localize("peru.net.win32.CSocketError.ConnectionFailure",
                        "The connection was closed due to a network failure (code=%CODE%).");
        break;
    case kSocketConnectionAborted:
        text = localize("peru.net.win32.CSocketError.ConnectionAborted",
                        "The connection was closed due to a timeout or protocol failure (code=%CODE%).");
        break;
    case kSocketConnectionReset:
        text = localize("peru.net.win32.CSocketError.RemoteConnectionClose",
                        "The connection was closed by the remote host (code=%CODE%).");
        break;
    case kSocketTimedOut:
        text = localize("peru.net.win32.CSocketError.ConnectionTimeOut", "The connection timed out (code=%CODE%).");
        break;
    case kSocketConnectionRefused:
        text = localize("peru.net.win32.CSocketError.ConnectionRefused",
                        "Connection refused by the remote side (code=%CODE%).");
        break;
    case kSocketHostDown:
        text = localize("peru.net.win32.CSocketError.RemoteHostDown",
                        "The remote host is not available (code=%CODE%).");
        break;
    case kSocketHostUnreachable:
        text = localize("peru.net.win32.CSocketError.NoRouteToHost", "No route to remote host (code=%CODE%).");
        break;
    default:
        // Also serves codes that have a constant but no text of their own, such as 10051 and
        // 10058, and errno values passed through unchanged.
        text = localize("peru.net.win32.CSocketError.General", "Network socket error (code=%CODE%).");
        break;
    }
    String result;
    // The number is filled in after the text is chosen, so translations must keep the %CODE%
    // marker to show it.
    text.replaceTo(result, String("%CODE%"), intToString(code));
    return result;
}

[[noreturn]] void throwErrnoSocketError(int errnoValue)
{
    throw CSocketError(socketErrorFromErrno(errnoValue));
}
} // namespace

CSocketError::CSocketError(std::int32_t code) : CError(socketErrorText(code), String()), m_code(code)
{
}

P<CException> CSocketError::clone() const
{
    // Copies through the concrete type, so the clone keeps the code as well as the text.
    return P<CException>(adoptPtr(new CSocketError(*this)));
}

// ---- socket ----

CSocket::CSocket(int handle) : m_handle(handle), m_connectDeadline(nowMillis() + getConnectTimeout())
{
    // The stream code relies on recv and send returning at once, so the flag is set here for any
    // descriptor, whoever opened it. The other status flags are kept.
    const int flags = ::fcntl(m_handle, F_GETFL, 0);
    if (flags >= 0)
        ::fcntl(m_handle, F_SETFL, flags | O_NONBLOCK);
    // Notes at once a connect that has already been answered; with a time-out of 0 this does not
    // wait.
    test(0);
}

CSocket::~CSocket()
{
    closeHandle();
}

void CSocket::closeHandle()
{
    if (m_handle >= 0) {
        ::close(m_handle);
        // The -1 makes a second call harmless, which matters because the connection closes the
        // handle and the destructor calls this again. Without it, a descriptor number reused by
        // then would be closed.
        m_handle = -1;
    }
}

std::uint32_t CSocket::test(std::int32_t timeout)
{
    if (m_handle < 0)
        return 0;
    // Writability is what signals a finished connect, so POLLOUT is requested even when the caller
    // only means to read.
    const short events = pollSocket(m_handle, POLLIN | POLLOUT, timeout);
    std::uint32_t result = 0;
    if (events & POLLIN)
        result |= kSocketReadable;
    if (events & POLLOUT)
        result |= kSocketWritable;
    if (events & (POLLERR | POLLHUP | POLLNVAL))
        result |= kSocketInError;
    // An error counts as connected too: it ends the wait for the connect, and the next recv or
    // send reports the cause. A refused connect thus surfaces as 10061 rather than as a time-out.
    if (result)
        m_connected = true;
    return result;
}

bool CSocket::isConnected()
{
    if (m_connected)
        return true;
    test(0);
    // Lets callers that only use the non-blocking forms see the connect time-out as well, since
    // those forms come through here. A handle closed before it was connected gives false instead.
    if (!m_connected && m_handle >= 0 && nowMillis() >= m_connectDeadline)
        throw CSocketError(kSocketTimedOut);
    return m_connected;
}

void CSocket::waitConnected()
{
    while (!m_connected) {
        const std::int64_t left = m_connectDeadline - nowMillis();
        // The handle is checked here because test() returns at once for a closed socket, and the
        // loop would otherwise spin until the deadline.
        if (left <= 0 || m_handle < 0)
            throw CSocketError(kSocketTimedOut);
        // Waits in slices of at most a second, so both deadlines are looked at again between
        // polls. With 30000 ms left the slice is 1000, with 400 left it is 400.
        test(waitBudget(static_cast<std::int32_t>(std::min<std::int64_t>(left, 1000))));
    }
}

std::int32_t CSocket::waitBudget(std::int32_t idle) const
{
    if (m_deadline < 0)
        return idle;
    const std::int64_t left = m_deadline - nowMillis();
    if (left <= 0)
        throw CSocketError(kSocketTimedOut);
    // With 5000 ms left to the deadline, an idle time-out of 60000 is cut to 5000; with 90000 left
    // it stays 60000.
    return static_cast<std::int32_t>(std::min<std::int64_t>(left, idle));
}

// ---- input stream ----

CSocketInStream::CSocketInStream(const P<CSocket>& socket, bool shutDownOnClose, bool closeSocketOnClose)
    : m_socket(socket), m_shutDownOnClose(shutDownOnClose), m_closeSocketOnClose(closeSocketOnClose)
{
}

void CSocketInStream::checkOpen()
{
    if (!m_socket)
        throw CStreamClosedError();
}

std::int32_t CSocketInStream::readAvailable(void* buffer, std::int32_t count)
{
    checkOpen();
    checkStreamCount(count, "readAvailable");
    // A count of 0 must not reach recv, whose result of 0 would be taken for the end of the
    // stream. Before the connect is answered there is simply nothing to read yet.
    if (count == 0 || !m_socket->isConnected())
        return 0;
    const ssize_t got = ::recv(m_socket->getHandle(), buffer, static_cast<std::size_t>(count), MSG_NOSIGNAL);
    if (got > 0) {
        // Every read and skip passes through here, so the position also counts skipped bytes.
        m_bytesRead += got;
        return static_cast<std::int32_t>(got);
    }
    if (got == 0) {
        // The peer has finished sending. This flag is what tells a final 0 from the 0 that means
        // "nothing right now".
        m_atEnd = true;
        return 0;
    }
    // These are not failures: no data has arrived or a signal came first, and the caller may try
    // again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    throwErrnoSocketError(errno);
}

std::int32_t CSocketInStream::readBlocking(unsigned char* buffer, std::int32_t count)
{
    checkOpen();
    checkStreamCount(count, "read");
    m_socket->waitConnected();
    std::int32_t total = 0;
    while (total < count) {
        // Tries before polling, so data that has already arrived costs no wait. A request for 100
        // bytes that gets 60 goes round again for the other 40 at buffer + 60.
        total += readAvailable(buffer + total, count - total);
        if (total >= count || m_atEnd)
            break;
        // The idle time-out starts afresh after each piece, so a slow but steady peer may take
        // longer than that in total; only the socket's own deadline limits the whole.
        const short events = pollSocket(m_socket->getHandle(), POLLIN, m_socket->waitBudget(getIdleTimeout()));
        if (events == 0) {
            m_socket->waitBudget(getIdleTimeout());
            throw CSocketError(kSocketTimedOut);
        }
    }
    return total;
}

std::int32_t CSocketInStream::read(void* buffer, std::int32_t count)
{
    return readBlocking(static_cast<unsigned char*>(buffer), count);
}

std::int32_t CSocketInStream::readFully(void* buffer, std::int32_t count)
{
    const std::int32_t got = readBlocking(static_cast<unsigned char*>(buffer), count);
    // The bytes that did arrive are already in the buffer and in the position when this is raised.
    if (got < count)
        throw CEndOfStreamError();
    return got;
}

void CSocketInStream::skipFully(std::int32_t count)
{
    checkOpen();
    m_skipBuffer.resize(1024);
    while (count > 0) {
        // Reads in pieces to keep the buffer small: skipping 2500 bytes takes 1024, 1024 and 452.
        // The end of the stream raises an error through readFully.
        const std::int32_t piece = std::min<std::int32_t>(count, 1024);
        readFully(m_skipBuffer.data(), piece);
        count -= piece;
    }
}

std::int32_t CSocketInStream::skip(std::int32_t count)
{
    checkOpen();
    m_skipBuffer.resize(1024);
    std::int32_t total = 0;
    while (total < count) {
        const std::int32_t piece = std::min<std::int32_t>(count - total, 1024);
        const std::int32_t got = read(m_skipBuffer.data(), piece);
        total += got;
        // read() blocks until the piece is full, so a short one means the peer closed; the caller
        // learns of it from the smaller total.
        if (got < piece)
            break;
    }
    return total;
}

std::int32_t CSocketInStream::skipAvailable(std::int32_t count)
{
    checkOpen();
    m_skipBuffer.resize(1024);
    std::int32_t total = 0;
    while (total < count) {
        const std::int32_t piece = std::min<std::int32_t>(count - total, 1024);
        const std::int32_t got = readAvailable(m_skipBuffer.data(), piece);
        total += got;
        // Here a short piece only means that no more has arrived yet, so the skip ends without
        // waiting.
        if (got < piece)
            break;
    }
    return total;
}

void CSocketInStream::close()
{
    if (!m_socket)
        return;
    // The handle may already be gone, because others hold the same socket object and can close it.
    if (m_shutDownOnClose && m_socket->getHandle() >= 0)
        ::shutdown(m_socket->getHandle(), SHUT_RD);
    if (m_closeSocketOnClose)
        m_socket->closeHandle();
    // Dropping the reference is what marks the stream closed; isClosed() and checkOpen() look at
    // nothing else.
    m_socket.reset();
    m_skipBuffer = {};
}

// ---- output stream ----

CSocketOutStream::CSocketOutStream(const P<CSocket>& socket, bool disconnectOnClose, bool closeSocketOnClose)
    : m_socket(socket), m_disconnectOnClose(disconnectOnClose), m_closeSocketOnClose(closeSocketOnClose)
{
}

void CSocketOutStream::checkOpen()
{
    if (!m_socket)
        throw CStreamClosedError();
}

std::int32_t CSocketOutStream::writeAvailable(const void* buffer, std::int32_t count)
{
    checkOpen();
    checkStreamCount(count, "writeAvailable");
    if (count == 0 || !m_socket->isConnected())
        return 0;
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, raised as a socket error;
    // without it SIGPIPE would by default end the process.
    const ssize_t sent = ::send(m_socket->getHandle(), buffer, static_cast<std::size_t>(count), MSG_NOSIGNAL);
    if (sent >= 0) {
        m_bytesWritten += sent;
        return static_cast<std::int32_t>(sent);
    }
    // A full send buffer gives 0, not an error; write() then polls until there is room.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR)
        return 0;
    throwErrnoSocketError(errno);
}

void CSocketOutStream::write(const void* buffer, std::int32_t count)
{
    checkOpen();
    checkStreamCount(count, "write");
    m_socket->waitConnected();
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::int32_t total = 0;
    while (total < count) {
        // send may take only part of the data: if 3000 of 8000 bytes go out, the next round offers
        // the other 5000. After an error the position tells how much the system had accepted.
        total += writeAvailable(bytes + total, count - total);
        if (total >= count)
            break;
        const short events = pollSocket(m_socket->getHandle(), POLLOUT, m_socket->waitBudget(getIdleTimeout()));
        if (events == 0)
            throw CSocketError(kSocketTimedOut);
    }
}

void CSocketOutStream::flush()
{
    throwMethodNotImplemented();
}

void CSocketOutStream::close()
{
    if (!m_socket)
        return;
    // Ends the sending direction only: the peer sees the end of the data, while this side can
    // still read its answer.
    if (m_disconnectOnClose && m_socket->getHandle() >= 0)
        ::shutdown(m_socket->getHandle(), SHUT_WR);
    if (m_closeSocketOnClose)
        m_socket->closeHandle();
    m_socket.reset();
}

// ---- connection ----

CSocketConnection::CSocketConnection(const P<CSocket>& socket) : m_socket(socket)
{
    // The streams get a plain pointer back to the connection, as a counted reference would form a
    // cycle that keeps all three alive. The destructor has to clear it for that reason.
    m_inStream = adoptPtr(new CInStream(socket, this));
    m_outStream = adoptPtr(new COutStream(socket, this));
}

CSocketConnection::~CSocketConnection()
{
    // Streams that outlive the connection no longer report to it.
    if (m_inStream)
        m_inStream->m_connection = nullptr;
    if (m_outStream)
        m_outStream->m_connection = nullptr;
}

bool CSocketConnection::isConnected()
{
    return m_socket && m_socket->isConnected();
}

void CSocketConnection::waitConnected()
{
    if (m_socket)
        m_socket->waitConnected();
}

P<IInStream> CSocketConnection::getInStream()
{
    return P<IInStream>(m_inStream);
}

P<IOutStream> CSocketConnection::getOutStream()
{
    return P<IOutStream>(m_outStream);
}

void CSocketConnection::close()
{
    // Each close may drop this connection's stream; hold them for the call.
    if (P<CInStream> in = m_inStream)
        in->close();
    if (P<COutStream> out = m_outStream)
        out->close();
}

void CSocketConnection::streamClosed(IBase* stream)
{
    // Both pointers are compared as IBase because the stream classes use virtual inheritance and
    // differently typed pointers to one object may differ. A stream that is no longer held matches
    // neither branch.
    if (m_inStream && stream == static_cast<IBase*>(m_inStream.get()))
        m_inStream.reset();
    else if (m_outStream && stream == static_cast<IBase*>(m_outStream.get()))
        m_outStream.reset();
    // With one stream still open the descriptor must stay, as that stream uses the same socket.
    if (!m_inStream && !m_outStream && m_socket) {
        m_socket->closeHandle();
        m_socket.reset();
    }
}

CSocketConnection::CInStream::CInStream(const P<CSocket>& socket, CSocketConnection* connection)
    : CSocketInStream(socket, true, false), m_connection(connection)
{
}

void CSocketConnection::CInStream::close()
{
    if (isClosed())
        return;
    // streamClosed() drops the connection's reference, which may be the last one; this one keeps
    // the object alive until the call returns.
    P<IBase> keep(static_cast<IBase*>(this));
    // Runs before the report, so the shutdown happens while the descriptor is still open.
    CSocketInStream::close();
    if (m_connection)
        m_connection->streamClosed(this);
}

CSocketConnection::COutStream::COutStream(const P<CSocket>& socket, CSocketConnection* connection)
    : CSocketOutStream(socket, true, false), m_connection(connection)
{
}

void CSocketConnection::COutStream::close()
{
    if (isClosed())
        return;
    // Needed for the same reason as in the input stream: the report may release the last other
    // reference.
    P<IBase> keep(static_cast<IBase*>(this));
    CSocketOutStream::close();
    if (m_connection)
        m_connection->streamClosed(this);
}

namespace {
P<INetAddress> addressOf(const sockaddr_in& address)
{
    return P<INetAddress>(adoptPtr(new CTCPAddress(ntohl(address.sin_addr.s_addr), ntohs(address.sin_port))));
}
} // namespace

CTCPConnection::CTCPConnection(const P<CSocket>& socket) : CSocketConnection(socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    // An address that cannot be queried stays null, so callers of the getters must allow for that.
    if (::getsockname(socket->getHandle(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_localAddress = addressOf(address);
    // The previous call wrote its result into length, so it is set again.
    length = sizeof(address);
    if (::getpeername(socket->getHandle(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_remoteAddress = addressOf(address);
}

// ---- factory ----

P<IConnection> CTCPConnectionFactory::connect(const ITCPAddress& address)
{
    // SOCK_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (handle < 0)
        throwErrnoSocketError(errno);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    // Only the low 16 bits of the port count, so 65616 would connect to port 80.
    target.sin_port = htons(static_cast<std::uint16_t>(address.getPort() & 0xFFFF));
    target.sin_addr.s_addr = htonl(address.getIP());
    // EINPROGRESS is the normal result for a non-blocking socket, and after EINTR the connect also
    // goes on in the background. Both are left to the socket's later polls.
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0 &&
        errno != EINPROGRESS && errno != EINTR) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(handle);
        throwErrnoSocketError(error);
    }
    P<CSocket> socket;
    // Until the CSocket is fully constructed nothing else owns the descriptor, and a constructor
    // that throws runs no destructor, so it is closed here.
    try {
        socket = adoptPtr(new CSocket(handle));
    } catch (...) {
        ::close(handle);
        throw;
    }
    return P<IConnection>(adoptPtr(new CTCPConnection(socket)));
}

P<IConnection> CTCPConnectionFactory::tryCreateConnection(INetAddress& address, std::int32_t, bool)
{
    ITCPAddress* tcp = interfaceCast<ITCPAddress>(&address);
    // Null lets the manager go on to the next factory. Neither form uses the option or the flag.
    if (!tcp)
        return nullptr;
    return connect(*tcp);
}

P<IConnection> CTCPConnectionFactory::createConnection(INetAddress& address, std::int32_t, bool)
{
    return connect(*checkedInterfaceCast<ITCPAddress>(&address));
}

} // namespace win32

} // namespace peru::net
