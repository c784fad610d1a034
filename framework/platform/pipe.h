#pragma once
// Named pipes: a server that accepts clients and clients that connect to it by name, each end
// carrying framework streams. Here a pipe is a Unix-domain stream socket whose file is named after
// the pipe inside a private folder of the user (pipe_client.h).
#include <cstdint>

#include "framework/core/io/stream.h"
#include "framework/core/thread/thread.h"

namespace peru {

struct IPipeServer;
struct IPipeClient;

struct IPipeInStream : virtual IInStream
{
    // Reads always wait for their bytes; a time-out is accepted and has no effect.
    virtual void setTimeout(std::int32_t milliseconds) = 0;
    // The bytes that can be read without waiting.
    virtual std::int32_t getBytesAvailable() = 0;
};

struct IPipeOutStream : virtual IOutStream
{
};

// One end of a pipe. Used by one thread at a time; only abortRead may come from another.
struct IPipeClient : virtual IBase
{
    // True when connected. False when nobody offers the pipe or it stayed busy for a second.
    virtual bool connect() = 0;
    virtual bool close() = 0;
    // False once the other side has gone and nothing is left to read.
    virtual bool isConnected() = 0;
    // All count bytes or an error.
    virtual bool write(const void* buffer, std::int32_t count) = 0;
    virtual bool writeByte(std::uint8_t value) = 0;
    // Returns only when count bytes have arrived; CFinishedError when the other side closed,
    // CAbortedError after abortRead.
    virtual void readExactly(void* buffer, std::int32_t count) = 0;
    virtual std::int32_t getBytesAvailable() = 0;
    // The name the worker link uses for getBytesAvailable.
    std::int32_t availableChecked() { return getBytesAvailable(); }
    // Null unless connected. They live as long as the client.
    virtual P<IPipeInStream> getInStream() = 0;
    virtual P<IPipeOutStream> getOutStream() = 0;
    virtual P<IBase> getAttachment() = 0;
    virtual void setAttachment(const P<IBase>& attachment) = 0;
    // Ends a blocked read (and every later one) with CAbortedError; from any thread.
    virtual void abortRead() = 0;
};

struct IPipeServerListener : virtual IBase
{
    virtual void onClientConnected(IPipeServer* server, IPipeClient* client) = 0;
    virtual void onClientDisconnected(IPipeServer* server, IPipeClient* client) = 0;
    virtual void onDataAvailable(IPipeServer* server, IPipeClient* client) = 0;
};

struct IPipeServer : virtual IBase
{
    struct IPipeCreatedListener : virtual IBase
    {
        // Called once the pipe can be connected to and before the server waits; false gives up.
        virtual bool onPipeCreated() = 0;
    };

    // Runs a thread that accepts any number of clients and reports them to the listeners.
    virtual void start() = 0;
    // Accepts one client. Without a created-listener nothing is told; a negative time-out waits
    // without limit. Null when the pipe cannot be made, the listener gives up or the time passes.
    virtual P<IPipeClient> waitForClient(IPipeCreatedListener* listener, std::int32_t timeoutMs = -1) = 0;
    // The name the worker link uses for waitForClient.
    P<IPipeClient> run(IPipeCreatedListener* listener, std::int32_t timeoutMs = -1)
    {
        return waitForClient(listener, timeoutMs);
    }
    virtual void stop() = 0;
    // Accepted and without effect.
    virtual void setTickLimit(std::int64_t limit) = 0;
    virtual bool isRunning() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual std::int32_t getClientCount() = 0;
    virtual P<IPipeClient> getClient(std::int32_t index) = 0;
    virtual P<ISignal> getClientConnectedSignal() = 0;
    virtual P<ISignal> getClientGoneSignal() = 0;
    virtual P<ISignal> getListeningSignal() = 0;
    // Writes to every connected client; returns the number of connections.
    virtual std::int32_t writeToAllClients(const void* buffer, std::int32_t count) = 0;
    // Reports at most one event: a client gone, or data waiting, the newest connection first.
    virtual void pollClients() = 0;
    virtual void setWaitTimeout(std::int32_t milliseconds) = 0;
    // The socket file's path.
    virtual String getFullPipeName() = 0;
    // The broadcast stream while a client is connected, else null.
    virtual P<IOutStream> getOutStream() = 0;
    virtual void addListener(IPipeServerListener* listener) = 0;
    virtual void addListener(const PFrail<IPipeServerListener>& listener) = 0;
    virtual void removeListener(IPipeServerListener* listener) = 0;
    // Accepts only the process with this id (0: any process of this user).
    virtual void setExpectedPeerPid(std::int32_t pid) = 0;
};

struct IPipeManager : virtual IBase
{
    virtual void createServer(P<IPipeServer>& out, const String& name) = 0;
    // An unconnected client.
    virtual void createClient(P<IPipeClient>& out, const String& name) = 0;
};

P<IPipeManager>& getPipeManager();
void createPipeManager(P<IPipeManager>& out);

} // namespace peru
