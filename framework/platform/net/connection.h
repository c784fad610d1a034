#pragma once
// TCP connections to IPv4 addresses, each offered as a pair of framework streams. Sockets are
// non-blocking from the start; every stream operation has a blocking form, which waits with
// poll, and a form that does only what the socket allows now. The process-wide connection
// manager asks its factories from the last registered to the first.
//
// Blocking waits are bounded: a connect that sees no answer within the connect time-out and a
// blocking read or write that sees no progress within the idle time-out raise the socket error
// 10060, so a silent peer cannot hang its caller.
#include <cstdint>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/io/stream.h"
#include "framework/core/thread/thread.h"
#include "framework/platform/net/net_address.h"

namespace peru::net {

struct IConnection : virtual IBase
{
    virtual bool isConnected() = 0;
    virtual void waitConnected() = 0;
    virtual P<IInStream> getInStream() = 0;
    virtual P<IOutStream> getOutStream() = 0;
    virtual P<INetAddress> getLocalAddress() = 0;
    virtual P<INetAddress> getRemoteAddress() = 0;
    // Closes the input stream, then the output stream.
    virtual void close() = 0;
};

struct IConnectionFactory : virtual IBase
{
    // Null when this factory does not handle the address.
    virtual P<IConnection> tryCreateConnection(INetAddress& address, std::int32_t option, bool flag) = 0;
    // Never null.
    virtual P<IConnection> createConnection(INetAddress& address, std::int32_t option, bool flag) = 0;
};

struct IConnectionManager : virtual IConnectionFactory
{
    virtual void addFactory(const P<IConnectionFactory>& factory) = 0;
    virtual bool removeFactory(const P<IConnectionFactory>& factory) = 0;
};

class CConnectionManager : public CObject, public virtual IConnectionManager
{
public:
    CConnectionManager();

    P<IConnection> tryCreateConnection(INetAddress& address, std::int32_t option, bool flag) override;
    P<IConnection> createConnection(INetAddress& address, std::int32_t option, bool flag) override;
    void addFactory(const P<IConnectionFactory>& factory) override;
    bool removeFactory(const P<IConnectionFactory>& factory) override;

private:
    P<IMutex> m_mutex;
    std::vector<P<IConnectionFactory>> m_factories;
};

// The time-outs of every connection, milliseconds (connect 30 s, idle 60 s unless set).
void setConnectTimeout(std::int32_t milliseconds);
std::int32_t getConnectTimeout();
void setIdleTimeout(std::int32_t milliseconds);
std::int32_t getIdleTimeout();
// Milliseconds on the steady clock, for the deadlines of connections and fetches.
std::int64_t nowMillis();

P<IConnectionManager>& getConnectionManager();
void createConnectionManager(P<IConnectionManager>& out);
P<IConnection> createConnection(INetAddress& address, std::int32_t option, bool flag);

namespace win32 {

// Socket error numbers of the error texts.
enum : std::int32_t {
    kSocketAddressInUse = 10048,
    kSocketNetworkUnreachable = 10051,
    kSocketNetworkReset = 10052,
    kSocketConnectionAborted = 10053,
    kSocketConnectionReset = 10054,
    kSocketShutDown = 10058,
    kSocketTimedOut = 10060,
    kSocketConnectionRefused = 10061,
    kSocketHostDown = 10064,
    kSocketHostUnreachable = 10065,
};

// An errno as the socket error number of the text table; an errno without a counterpart stays
// itself (below 10000, so it never meets the table).
std::int32_t socketErrorFromErrno(int errnoValue);

class CSocketError : public CError
{
public:
    explicit CSocketError(std::int32_t code);
    P<CException> clone() const override;
    std::int32_t getCode() const { return m_code; }

private:
    std::int32_t m_code;
};

// Poll results of the socket test.
enum : std::uint32_t { kSocketReadable = 1, kSocketWritable = 2, kSocketInError = 4 };

class CSocket : public CObject
{
public:
    // Takes the descriptor over and makes it non-blocking.
    explicit CSocket(int handle);
    ~CSocket() override;

    int getHandle() const { return m_handle; }
    // The poll bits within timeout ms (negative: without limit). Once any event was seen the
    // socket counts as connected and the test is not run again.
    std::uint32_t test(std::int32_t timeout);
    bool isConnected();
    // Raises the time-out error when nothing happens within the connect time-out.
    void waitConnected();
    void closeHandle();
    // A steady-clock time (milliseconds) after which every blocking wait on this socket fails
    // with the time-out error; -1 for none.
    void setDeadline(std::int64_t deadline) { m_deadline = deadline; }
    // How long a blocking wait may last: the idle time-out cut to the deadline. Raises the
    // time-out error once the deadline has passed.
    std::int32_t waitBudget(std::int32_t idle) const;

private:
    int m_handle;
    std::int64_t m_deadline = -1;
    bool m_connected = false;
    // Steady-clock milliseconds after which a connect that has not answered has failed.
    std::int64_t m_connectDeadline;
};

class CSocketInStream : public CObject, public virtual IInStream
{
public:
    CSocketInStream(const P<CSocket>& socket, bool shutDownOnClose, bool closeSocketOnClose);

    std::int32_t readFully(void* buffer, std::int32_t count) override;
    std::int32_t read(void* buffer, std::int32_t count) override;
    std::int32_t readAvailable(void* buffer, std::int32_t count) override;
    void skipFully(std::int32_t count) override;
    std::int32_t skip(std::int32_t count) override;
    std::int32_t skipAvailable(std::int32_t count) override;
    bool isAtEnd() override { return m_atEnd; }
    std::int64_t getPosition() override { return m_bytesRead; }
    std::int64_t getSize() override { return -1; }
    bool isClosed() override { return !m_socket; }
    void close() override;
    P<IURI> getURI() override { return nullptr; }

private:
    // Reads until count bytes came or the peer closed; the count read.
    std::int32_t readBlocking(unsigned char* buffer, std::int32_t count);
    void checkOpen();

    P<CSocket> m_socket;
    bool m_shutDownOnClose;
    bool m_closeSocketOnClose;
    std::int64_t m_bytesRead = 0;
    bool m_atEnd = false;
    std::vector<unsigned char> m_skipBuffer;
};

class CSocketOutStream : public CObject, public virtual IOutStream
{
public:
    CSocketOutStream(const P<CSocket>& socket, bool disconnectOnClose, bool closeSocketOnClose);

    void write(const void* buffer, std::int32_t count) override;
    std::int32_t writeAvailable(const void* buffer, std::int32_t count) override;
    // Not offered by sockets.
    void flush() override;
    std::int64_t getPosition() override { return m_bytesWritten; }
    std::int64_t getSize() override { return -1; }
    bool isClosed() override { return !m_socket; }
    void close() override;
    P<IURI> getURI() override { return nullptr; }

private:
    void checkOpen();

    P<CSocket> m_socket;
    bool m_disconnectOnClose;
    bool m_closeSocketOnClose;
    std::int64_t m_bytesWritten = 0;
};

class CSocketConnection : public CObject, public virtual IConnection
{
public:
    explicit CSocketConnection(const P<CSocket>& socket);
    ~CSocketConnection() override;

    bool isConnected() override;
    void waitConnected() override;
    P<IInStream> getInStream() override;
    P<IOutStream> getOutStream() override;
    P<INetAddress> getLocalAddress() override { return m_localAddress; }
    P<INetAddress> getRemoteAddress() override { return m_remoteAddress; }
    void close() override;

    // A stream of this connection was closed; the socket goes once both are.
    virtual void streamClosed(IBase* stream);
    // Null once the socket is closed.
    const P<CSocket>& getSocket() const { return m_socket; }

    class CInStream : public CSocketInStream
    {
    public:
        CInStream(const P<CSocket>& socket, CSocketConnection* connection);
        void close() override;
        CSocketConnection* m_connection;
    };

    class COutStream : public CSocketOutStream
    {
    public:
        COutStream(const P<CSocket>& socket, CSocketConnection* connection);
        void close() override;
        CSocketConnection* m_connection;
    };

protected:
    P<CSocket> m_socket;
    P<INetAddress> m_localAddress;
    P<INetAddress> m_remoteAddress;
    P<CInStream> m_inStream;
    P<COutStream> m_outStream;
};

class CTCPConnection : public CSocketConnection
{
public:
    explicit CTCPConnection(const P<CSocket>& socket);
};

class CTCPConnectionFactory : public CObject, public virtual IConnectionFactory
{
public:
    P<IConnection> tryCreateConnection(INetAddress& address, std::int32_t option, bool flag) override;
    P<IConnection> createConnection(INetAddress& address, std::int32_t option, bool flag) override;

    static P<IConnection> connect(const ITCPAddress& address);
};

} // namespace win32

} // namespace peru::net
