/*
 * Serves local clients over a Unix-domain stream socket and keeps the list of their connections. A
 * server is used in one of two ways: start() runs serverThread, which alternates between
 * pollClients and acceptPeer until stop() signals an eventfd, while waitForClient accepts a single
 * peer on the caller's own thread. Both open the socket through listenSocket and hand accepted
 * peers to addConnection. m_mutex guards the connections and the listeners, and it is held while
 * listeners are called. stop() ends either use: it joins the thread, drops the connections and
 * removes the socket file.
 */
#include "framework/platform/pipe_server.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "framework/core/object/singleton.h"
#include "framework/core/text/string_format.h"

namespace peru::win32 {

namespace {

const char* trusteeText(std::uint32_t trustee)
{
    switch (trustee) {
    case 0:
        return "BA";
    case 1:
        return "AU";
    case 2:
        return "AN";
    case 3:
        return "BG";
    default:
        return "";
    }
}

// Bit 8 wins over the others: 8 or 9 gives "GA" alone, while 3 gives "GRGW".
std::string rightsText(std::uint32_t rights)
{
    if (rights & 8)
        return "GA";
    std::string text;
    if (rights & 1)
        text += "GR";
    if (rights & 2)
        text += "GW";
    if (rights & 4)
        text += "GX";
    return text;
}

sockaddr_un socketAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() adds no terminator. The last byte of sun_path is left alone and the struct starts
    // zeroed, so the path always ends in a zero.
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    return address;
}

// True when someone accepts connections on the socket file (or is too busy to).
bool isSomeoneListening(const std::string& path)
{
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Without a probe nothing is known about the file, so it counts as in use and listenSocket
    // leaves it in place.
    if (probe < 0)
        return true;
    const sockaddr_un address = socketAddress(path);
    const int result = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // Saved before close(), which may change errno.
    const int error = errno;
    ::close(probe);
    // Only ECONNREFUSED shows that no socket is listening behind the file. The probe does not
    // block, so a full backlog fails with EAGAIN, which counts as a listener.
    return result == 0 || error != ECONNREFUSED;
}

// Nothing reads the eventfd back, so after this write it stays readable. Both the poll in
// acceptPeer and the later check in serverThread therefore see the same stop, even if it comes
// between them.
void signalStop(int eventFd)
{
    const std::uint64_t one = 1;
    while (::write(eventFd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

} // namespace

// One allowing entry for trustee 1 with rights 3 gives "D:(A;OICI;GRGW;;;AU)"; a count of 0 gives
// just "D:".
String buildSecurityDescriptor(const SecurityEntry* entries, std::int32_t count)
{
    std::string text = "D:";
    for (std::int32_t i = 0; i < count; ++i) {
        text += "(";
        text += entries[i].allow ? "A;" : "D;";
        text += "OICI;" + rightsText(entries[i].rights) + ";;;" + trusteeText(entries[i].trustee) + ")";
    }
    return String(text);
}

CPipeServer::CPipeServer(const String& name) : m_path(pipeSocketPath(name))
{
    initMutexMember(m_mutex);
    createSignal(m_clientConnected);
    createSignal(m_listening);
    createSignal(m_startFailed);
    createSignal(m_clientGone);
    createSignal(m_startFinished);
}

CPipeServer::~CPipeServer()
{
    stop();
}

// Repeated calls reuse the open socket, so several waitForClient calls share one until stop(). On
// failure m_listenSocket stays -1, which keeps closeListeningSocket from removing a file that
// belongs to another server.
bool CPipeServer::listenSocket()
{
    if (m_listenSocket >= 0)
        return true;
    struct stat info
    {
    };
    if (::lstat(m_path.c_str(), &info) == 0) {
        // Only a socket of ours that nobody listens on any more is stale; anything else is left.
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid() || isSomeoneListening(m_path))
            return false;
        ::unlink(m_path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_un address = socketAddress(m_path);
    // bind() creates the file and fails if the name exists, which is why a stale one is unlinked
    // first. When bind fails the file is not this server's and stays; when a later step fails it
    // is, and is unlinked.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return false;
    }
    // The folder admits nobody else meanwhile.
    if (::chmod(m_path.c_str(), 0600) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        ::unlink(m_path.c_str());
        return false;
    }
    m_listenSocket = fd;
    return true;
}

void CPipeServer::closeListeningSocket() noexcept
{
    if (m_listenSocket < 0)
        return;
    ::close(m_listenSocket);
    m_listenSocket = -1;
    ::unlink(m_path.c_str());
}

bool CPipeServer::getPeerCredentials(int socket, PeerCredentials& out)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    out.pid = credentials.pid;
    out.uid = credentials.uid;
    return true;
}

// The user must match in every case; an expected pid of 0 admits any process of that user. The
// atomic is read once, so both comparisons use the same value even if the owner changes it
// meanwhile.
bool CPipeServer::isExpectedPeer(int socket)
{
    PeerCredentials peer;
    if (!getPeerCredentials(socket, peer) || peer.uid != ::geteuid())
        return false;
    const std::int32_t expected = m_expectedPid;
    return expected == 0 || peer.pid == expected;
}

int CPipeServer::acceptPeer(std::int32_t timeoutMs, int stopFd)
{
    using Clock = std::chrono::steady_clock;
    // A fixed deadline keeps interruptions and rejected peers from extending the wait: with 1000
    // ms, a peer turned away after 300 ms leaves about 700 for the next poll. A timeout of 0 still
    // accepts a peer that is already queued.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd entries[2] = {{m_listenSocket, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(entries, stopFd >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        // Stop takes precedence: if a peer and the stop event are ready together, the peer is not
        // accepted.
        if (ready <= 0 || (stopFd >= 0 && entries[1].revents))
            return -1;
        const int peer = ::accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            // The peer may have gone between poll and accept, or a signal came; neither is a
            // reason to give up, so the wait goes on with the time left.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                continue;
            return -1;
        }
        if (isExpectedPeer(peer))
            return peer;
        ::close(peer);
    }
}

P<CPipeClient> CPipeServer::addConnection(int socket)
{
    P<CPipeClient> client = adoptPtr(new CPipeClient(socket));
    // Held through the notification, which locks m_mutex again, so the mutex must be one its
    // holder can take twice. The connection is stored first, so a listener already finds the
    // client through getClient.
    CMutexLocker locker(m_mutex);
    m_connections.push_back(adoptPtr(new CConnection(client)));
    fireClientConnected(this, client.get());
    return client;
}

// Null means that the socket could not be opened, the listener declined, or no accepted peer came
// in time. In the last two cases the socket stays open for another call or stop().
P<IPipeClient> CPipeServer::waitForClient(IPipeCreatedListener* listener, std::int32_t timeoutMs)
{
    m_listening->reset();
    if (!listenSocket())
        return nullptr;
    // Called once the socket is listening, so a client process launched from here can connect at
    // once; its connection waits in the backlog until acceptPeer runs.
    if (listener && !listener->onPipeCreated())
        return nullptr;
    // No stop descriptor is passed, so the stop event does not end this wait; a negative timeout
    // lasts until a peer is accepted or an error occurs.
    const int peer = acceptPeer(timeoutMs, -1);
    if (peer < 0)
        return nullptr;
    return addConnection(peer);
}

// Does nothing while a thread is held. Otherwise it blocks until serverThread reports that it
// listens or has failed, for at most 5000 ms; after a failure or timeout stop() cleans up before
// the throw, so start() can be tried again.
void CPipeServer::start()
{
    if (m_thread)
        return;
    m_listening->reset();
    m_startFailed->reset();
    m_clientConnected->reset();
    m_clientGone->reset();
    // Else a second start would pass its wait at once, on the first start's signal.
    m_startFinished->reset();
    m_stopEvent = ::eventfd(0, EFD_CLOEXEC);
    if (m_stopEvent < 0)
        throw CException(String("Error starting Pipe Server"), String::null());
    getThreadManager()->createThread(m_thread, makeThreadFunction(this, &CPipeServer::serverThread, false));
    const bool finished = m_startFinished->wait(5000);
    if (!finished || m_startFailed->isSet()) {
        stop();
        throw CException(String("Error starting Pipe Server"), String::null());
    }
}

void CPipeServer::serverThread()
{
    // Nothing may leave a framework thread; a failure before listening is a failed start.
    try {
        m_listening->reset();
        if (!listenSocket()) {
            // Set before m_startFinished, because start() looks at the failure signal as soon as
            // its wait ends.
            m_startFailed->set();
            m_startFinished->set();
            return;
        }
        m_listening->set();
        m_startFinished->set();
        for (;;) {
            // Existing clients are looked at once per round, so data or a disconnect may go
            // unnoticed for up to m_waitTimeout, 1000 ms by default, when no new peer arrives.
            pollClients();
            const int peer = acceptPeer(m_waitTimeout, m_stopEvent);
            if (peer >= 0) {
                addConnection(peer);
                m_clientConnected->set();
                continue;
            }
            // acceptPeer returns -1 for a timeout, an error and a stop alike. This poll without
            // waiting tells a stop apart; otherwise the loop continues.
            pollfd stop{m_stopEvent, POLLIN, 0};
            if (::poll(&stop, 1, 0) > 0)
                break;
        }
    } catch (...) {
        m_startFailed->set();
        m_startFinished->set();
    }
    m_listening->reset();
}

// The order matters: the thread is joined before its connections are cleared, so it cannot add
// another, and before the eventfd it polls is closed. The join happens without m_mutex, which the
// thread needs to finish its round; do not call this between lock() and unlock(). A repeated call
// finds nothing left to do.
void CPipeServer::stop()
{
    if (m_stopEvent >= 0)
        signalStop(m_stopEvent);
    if (m_thread)
        m_thread->join();
    {
        CMutexLocker locker(m_mutex);
        m_connections.clear();
    }
    if (m_stopEvent >= 0) {
        ::close(m_stopEvent);
        m_stopEvent = -1;
    }
    m_thread.reset();
    closeListeningSocket();
}

void CPipeServer::setTickLimit(std::int64_t limit)
{
    CMutexLocker locker(m_mutex);
    m_tickLimit = limit;
}

bool CPipeServer::isRunning()
{
    return static_cast<bool>(m_thread);
}

// Lets a caller hold the list still over several calls, such as getClientCount followed by
// getClient, since pollClients may otherwise remove an entry and shift the indexes in between.
void CPipeServer::lock()
{
    m_mutex->lock();
}

void CPipeServer::unlock()
{
    m_mutex->unlock();
}

std::int32_t CPipeServer::getClientCount()
{
    CMutexLocker locker(m_mutex);
    return static_cast<std::int32_t>(m_connections.size());
}

P<IPipeClient> CPipeServer::getClient(std::int32_t index)
{
    CMutexLocker locker(m_mutex);
    if (index < 0 || index >= static_cast<std::int32_t>(m_connections.size()))
        throw CInvalidArgError(String("index"), String("getClient"), P<IBase>(this), nullptr);
    return m_connections[static_cast<std::size_t>(index)]->getClient();
}

std::int32_t CPipeServer::writeToAllClients(const void* buffer, std::int32_t count)
{
    CMutexLocker locker(m_mutex);
    if (m_connections.empty())
        throw CException(String("Error write to server clients. No clients connected."), String::null());
    for (std::size_t i = 0; i < m_connections.size(); ++i) {
        P<CPipeClient> client = m_connections[i]->getClient();
        if (client->isConnected())
            client->write(buffer, count);
    }
    // Counts the connections held, including disconnected ones that were skipped: with three held
    // and one of them gone, two are written to and 3 is returned.
    return static_cast<std::int32_t>(m_connections.size());
}

// Handles at most one event per call, going from the newest connection to the oldest: the first
// client found disconnected or with data waiting ends the walk.
void CPipeServer::pollClients()
{
    bool removed = false;
    {
        CMutexLocker locker(m_mutex);
        for (std::size_t i = m_connections.size(); i-- > 0;) {
            P<CPipeClient> client = m_connections[i]->getClient();
            if (!client->isConnected()) {
                // Fired before the erase, so listeners can still find the client in the list.
                fireClientDisconnected(this, client.get());
                m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                break;
            }
            if (client->getBytesAvailable() > 0) {
                fireDataAvailable(this, client.get());
                break;
            }
        }
    }
    // Set after the lock is released, so a thread woken by it finds the entry gone and is not held
    // up by this one.
    if (removed)
        m_clientGone->set();
}

P<IOutStream> CPipeServer::getOutStream()
{
    CMutexLocker locker(m_mutex);
    // The stream is a member whose reference calls go to the server, so holding it keeps the
    // server alive. With no connections there is no stream to give.
    return m_connections.empty() ? nullptr : P<IOutStream>(&m_outStream);
}

void CPipeServer::addListener(IPipeServerListener* listener)
{
    addListener(PFrail<IPipeServerListener>(listener, false));
}

void CPipeServer::addListener(const PFrail<IPipeServerListener>& listener)
{
    CMutexLocker locker(m_mutex);
    m_listeners.add(PFrail<IPipeServerListener>(listener.get(), false));
}

void CPipeServer::removeListener(IPipeServerListener* listener)
{
    CMutexLocker locker(m_mutex);
    m_listeners.remove(listener);
}

// Takes m_mutex itself, so it can also be called by code that does not hold it. Entries that yield
// a null pointer are skipped.
void CPipeServer::fireClientConnected(IPipeServer* server, IPipeClient* client)
{
    CMutexLocker locker(m_mutex);
    for (std::int32_t i = m_listeners.getCount(); i-- > 0;)
        if (PFrail<IPipeServerListener> listener = m_listeners.get(i))
            listener->onClientConnected(server, client);
}

void CPipeServer::fireClientDisconnected(IPipeServer* server, IPipeClient* client)
{
    CMutexLocker locker(m_mutex);
    for (std::int32_t i = m_listeners.getCount(); i-- > 0;)
        if (PFrail<IPipeServerListener> listener = m_listeners.get(i))
            listener->onClientDisconnected(server, client);
}

void CPipeServer::fireDataAvailable(IPipeServer* server, IPipeClient* client)
{
    // A client with an attachment is served by whoever attached it.
    if (client->getAttachment())
        return;
    CMutexLocker locker(m_mutex);
    for (std::int32_t i = m_listeners.getCount(); i-- > 0;)
        if (PFrail<IPipeServerListener> listener = m_listeners.get(i))
            listener->onDataAvailable(server, client);
}

void CPipeManager::createServer(P<IPipeServer>& out, const String& name)
{
    // The new server has no socket yet; start() or waitForClient() opens it.
    createInto<CPipeServer>(out, name);
}

void CPipeManager::createClient(P<IPipeClient>& out, const String& name)
{
    createInto<CPipeClient>(out, name);
}

} // namespace peru::win32

namespace peru {

void createPipeManager(P<IPipeManager>& out)
{
    createInto<win32::CPipeManager>(out);
}

P<IPipeManager>& getPipeManager()
{
    return singletonInstance<IPipeManager, &createPipeManager>();
}

} // namespace peru
