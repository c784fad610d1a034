#pragma once
// The pipe server: a listening Unix-domain socket in the user's private folder (pipe_client.h).
// Every accepted peer must run as this user and, when the owner has named the process it
// started, be that process; any other peer is closed and the server keeps waiting.
#include <sys/types.h>
#include <vector>

#include "framework/core/object/array.h"
#include "framework/platform/pipe_client.h"

namespace peru::win32 {

// One entry of a security descriptor. Trustee kinds: 0 built-in administrators, 1 authenticated
// users, 2 anonymous, 3 built-in guests. Rights: 8 all, else 1 read, 2 write, 4 execute.
struct SecurityEntry
{
    std::uint32_t trustee = 0;
    bool allow = true;
    std::uint32_t rights = 0;
};

// The descriptor's text, as the Windows pipe had it. Nothing enforces it here: the folder and
// socket modes and the peer check do.
String buildSecurityDescriptor(const SecurityEntry* entries, std::int32_t count);

class CPipeServer : public CObject, public virtual IPipeServer
{
public:
    // The name must make a valid socket file (pipeSocketPath).
    explicit CPipeServer(const String& name);
    ~CPipeServer() override;
    CPipeServer(const CPipeServer&) = delete;
    CPipeServer& operator=(const CPipeServer&) = delete;

    virtual void fireClientConnected(IPipeServer* server, IPipeClient* client);
    virtual void fireClientDisconnected(IPipeServer* server, IPipeClient* client);
    virtual void fireDataAvailable(IPipeServer* server, IPipeClient* client);

    void start() override;
    P<IPipeClient> waitForClient(IPipeCreatedListener* listener, std::int32_t timeoutMs = -1) override;
    void stop() override;
    void setTickLimit(std::int64_t limit) override;
    bool isRunning() override;
    void lock() override;
    void unlock() override;
    std::int32_t getClientCount() override;
    P<IPipeClient> getClient(std::int32_t index) override;
    P<ISignal> getClientConnectedSignal() override { return m_clientConnected; }
    P<ISignal> getClientGoneSignal() override { return m_clientGone; }
    P<ISignal> getListeningSignal() override { return m_listening; }
    std::int32_t writeToAllClients(const void* buffer, std::int32_t count) override;
    void pollClients() override;
    void setWaitTimeout(std::int32_t milliseconds) override { m_waitTimeout = milliseconds; }
    String getFullPipeName() override { return String(m_path); }
    P<IOutStream> getOutStream() override;
    void addListener(IPipeServerListener* listener) override;
    void addListener(const PFrail<IPipeServerListener>& listener) override;
    void removeListener(IPipeServerListener* listener) override;
    void setExpectedPeerPid(std::int32_t pid) override { m_expectedPid = pid; }

protected:
    struct PeerCredentials
    {
        pid_t pid = 0;
        uid_t uid = 0;
    };
    // The peer of an accepted socket as the kernel reports it; false when it cannot tell.
    virtual bool getPeerCredentials(int socket, PeerCredentials& out);

private:
    class CConnection : public CObject
    {
    public:
        explicit CConnection(const P<CPipeClient>& client) : m_client(client) {}
        P<CPipeClient> getClient() const { return m_client; }

    private:
        P<CPipeClient> m_client;
    };

    // The broadcast stream; a part of its server, whose references it shares.
    class COutStream final : public virtual IOutStream
    {
    public:
        explicit COutStream(CPipeServer& server) : m_server(server) {}
        void addRef() const noexcept override { m_server.addRef(); }
        void release() const noexcept override { m_server.release(); }
        bool getInterfaceInfo(const std::type_info&, IBase*&, AggregateNode*&) override { return true; }
        String toString() const override { return m_server.toString(); }
        std::int64_t getPosition() override { return -1; }
        std::int64_t getSize() override { return -1; }
        bool isClosed() override { return false; }
        void close() override {}
        P<IURI> getURI() override { return nullptr; }
        void write(const void* buffer, std::int32_t count) override { m_server.writeToAllClients(buffer, count); }
        std::int32_t writeAvailable(const void* buffer, std::int32_t count) override
        {
            m_server.writeToAllClients(buffer, count);
            return count;
        }
        void flush() override {}

    private:
        CPipeServer& m_server;
    };

    // Creates the listening socket (once); false when the pipe cannot be offered.
    bool listenSocket();
    void closeListeningSocket() noexcept;
    // One accepted socket that passes the peer check, or -1. Waits up to timeoutMs (negative:
    // without limit) and, when stopFd is given, until it becomes readable (then -1).
    int acceptPeer(std::int32_t timeoutMs, int stopFd);
    bool isExpectedPeer(int socket);
    P<CPipeClient> addConnection(int socket);
    void serverThread();

    std::string m_path;
    P<IMutex> m_mutex;
    P<ISignal> m_clientConnected;
    P<ISignal> m_listening;
    P<ISignal> m_startFailed;
    P<ISignal> m_clientGone;
    P<ISignal> m_startFinished;
    int m_stopEvent = -1;
    int m_listenSocket = -1;
    std::atomic<std::int32_t> m_waitTimeout{1000};
    std::int64_t m_tickLimit = 0;
    std::atomic<std::int32_t> m_expectedPid{0};
    std::vector<P<CConnection>> m_connections;
    COutStream m_outStream{*this};
    TFrailArray<IPipeServerListener> m_listeners;
    P<IThread> m_thread;
};

class CPipeManager : public CObject, public virtual IPipeManager
{
public:
    void createServer(P<IPipeServer>& out, const String& name) override;
    void createClient(P<IPipeClient>& out, const String& name) override;
};

} // namespace peru::win32
