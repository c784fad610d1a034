#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <vector>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "framework/core/error/uri_error.h"
#include "framework/core/io/stream_error.h"
#include "framework/platform/net/connection.h"
#include "framework/platform/net/name_resolver.h"
#include "framework/platform/net/proxy_manager.h"

namespace {

using namespace peru;
using namespace peru::net;

std::string text(const String& s)
{
    return s.str();
}

// ---- addresses ----

TEST(NetAddress, ParseIPTable)
{
    struct Case
    {
        const char* text;
        std::uint32_t ip;
        const char* error; // null when it parses
    };
    const Case cases[] = {
        {"192.168.0.1", 0xC0A80001u, nullptr},
        {"0.0.0.0", 0u, nullptr},
        {"255.255.255.255", 0xFFFFFFFFu, nullptr},
        {"127.000.0.01", 0x7F000001u, nullptr},
        {"256.1.1.1", 0, "Error parsing IP address."},
        {"1.2.3", 0, "Error parsing IP address."},
        {"1.2.3.4x", 0, "Error parsing IP address."},
        {"1.2.3.4.", 0, "Error parsing IP address."},
        {"1..2.3", 0, "Error parsing integer."},
        {"a.b.c.d", 0, "Error parsing integer."},
        {"4294967297.1.1.1", 0, "Error parsing IP address."},
    };
    for (const Case& c : cases) {
        CIPAddress address;
        if (!c.error) {
            address.parseIP(String(c.text));
            EXPECT_EQ(address.getIP(), c.ip) << c.text;
            continue;
        }
        try {
            address.parseIP(String(c.text));
            ADD_FAILURE() << c.text << " parsed";
        } catch (const CParseError& error) {
            EXPECT_EQ(text(error.getText()), c.error) << c.text;
        }
    }
    CIPAddress address;
    address.parseIP(String("192.168.0.1"));
    EXPECT_EQ(text(address.toString()), "192.168.0.1");
}

TEST(NetAddress, TextsAndEquality)
{
    CTCPAddress withPort(0x0A000001u, 80);
    CTCPAddress noPort(0x0A000001u, -1);
    EXPECT_EQ(text(withPort.toString()), "10.0.0.1:80");
    EXPECT_EQ(text(noPort.toString()), "10.0.0.1");

    P<INetAddress> copy = withPort.clone();
    EXPECT_TRUE(withPort.equals(copy.get()));
    EXPECT_FALSE(withPort.equals(&noPort));
    CTCPAddress otherIP(0x0A000002u, 80);
    EXPECT_FALSE(withPort.equals(&otherIP));

    // A plain IP address is not a TCP address, but a TCP address is an IP address.
    CIPAddress ip(0x0A000001u);
    EXPECT_FALSE(withPort.equals(&ip));
    EXPECT_TRUE(ip.equals(&withPort));
    EXPECT_FALSE(ip.equals(nullptr));
    CTCPAddress fromIP(ip, 443);
    EXPECT_EQ(text(fromIP.toString()), "10.0.0.1:443");
}

// ---- name resolution ----

// Answers one "dns" name with a fixed address, at once.
class CFakeResolver : public CObject, public virtual INetNameResolver
{
public:
    CFakeResolver(const char* host, std::uint32_t ip) : m_host(host), m_ip(ip) {}

    P<INetAddress> resolve(const IURI& name) override
    {
        ++asked;
        if (!name.isScheme("dns") || name.getPath().str() != m_host)
            return nullptr;
        return P<INetAddress>(adoptPtr(new CIPAddress(m_ip)));
    }
    P<INetAddress> resolveOrThrow(const IURI& name) override { return resolve(name); }
    P<INetNameResolution> startResolution(const IURI& name) override
    {
        P<INetAddress> address = resolve(name);
        if (!address)
            return nullptr;
        return P<INetNameResolution>(adoptPtr(new CDone(name, address)));
    }
    P<INetNameResolution> startResolutionOrThrow(const IURI& name) override { return startResolution(name); }

    int asked = 0;

private:
    class CDone : public CObject, public virtual INetNameResolution
    {
    public:
        CDone(const IURI& name, const P<INetAddress>& address) : m_name(cloneURI(name)), m_address(address) {}
        P<IURI> getName() override { return m_name; }
        bool isDone() override { return true; }
        void wait() override {}
        P<INetAddress> getAddress() override { return m_address; }
        void cancel() override {}

    private:
        P<IURI> m_name;
        P<INetAddress> m_address;
    };

    std::string m_host;
    std::uint32_t m_ip;
};

std::uint32_t ipOf(const P<INetAddress>& address)
{
    IIPAddress* ip = interfaceCast<IIPAddress>(address.get());
    return ip ? ip->getIP() : 0;
}

TEST(NetResolver, ManagerAsksTheLastAddedFirst)
{
    CNetNameResolverManager manager;
    P<CFakeResolver> first = adoptPtr(new CFakeResolver("host.test", 0x01010101u));
    P<CFakeResolver> second = adoptPtr(new CFakeResolver("host.test", 0x02020202u));
    P<CFakeResolver> other = adoptPtr(new CFakeResolver("other.test", 0x03030303u));
    manager.addResolver(P<INetNameResolver>(first));
    manager.addResolver(P<INetNameResolver>(second));
    manager.addResolver(P<INetNameResolver>(other));

    P<IURI> name = parseURI(String("dns:host.test"));
    EXPECT_EQ(ipOf(manager.resolve(*name)), 0x02020202u);
    EXPECT_EQ(first->asked, 0);
    EXPECT_EQ(other->asked, 1);
    P<INetNameResolution> resolution = manager.startResolution(*name);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(ipOf(resolution->getAddress()), 0x02020202u);

    EXPECT_TRUE(manager.removeResolver(P<INetNameResolver>(second)));
    EXPECT_FALSE(manager.removeResolver(P<INetNameResolver>(second)));
    EXPECT_EQ(ipOf(manager.resolve(*name)), 0x01010101u);

    P<IURI> unknown = parseURI(String("dns:nowhere.test"));
    EXPECT_FALSE(manager.resolve(*unknown));
    try {
        manager.resolveOrThrow(*unknown);
        ADD_FAILURE();
    } catch (const CURIError& error) {
        EXPECT_EQ(text(error.getText()), "Error resolving the network name 'dns:nowhere.test'.");
    }
    try {
        manager.startResolutionOrThrow(*unknown);
        ADD_FAILURE();
    } catch (const CURIError& error) {
        EXPECT_EQ(text(error.getText()),
                  "Error resolving the network name 'dns:nowhere.test'. The naming scheme is not supported.");
    }
}

TEST(NetResolver, ProcessManagerResolvesTcpNamesThroughDns)
{
    P<INetNameResolverManager>& manager = getNetNameResolverManager();
    auto* concrete = interfaceCast<CNetNameResolverManager>(manager.get());
    ASSERT_TRUE(concrete);
    ASSERT_EQ(concrete->getResolverCount(), 2);
    EXPECT_TRUE(interfaceCast<CTCPUDPNameResolver>(concrete->getResolver(0).get()));
    EXPECT_TRUE(interfaceCast<peru::net::win32::CDNSNameResolver>(concrete->getResolver(1).get()));

    // A fake "dns" resolver stands in for the network; added last, it is asked first.
    P<INetNameResolver> fake(adoptPtr(new CFakeResolver("web.test", 0x0A010203u)));
    manager->addResolver(fake);
    P<IURI> tcp = parseURI(String("tcp://web.test:8080"));
    P<INetAddress> address = manager->resolve(*tcp);
    EXPECT_EQ(text(address->toString()), "10.1.2.3:8080");
    P<INetNameResolution> resolution = manager->startResolutionOrThrow(*tcp);
    resolution->wait();
    EXPECT_TRUE(resolution->isDone());
    EXPECT_EQ(text(resolution->getName()->toString()), "tcp://web.test:8080");
    EXPECT_EQ(resolution->getAddress().get(), resolution->getAddress().get());
    EXPECT_EQ(text(resolution->getAddress()->toString()), "10.1.2.3:8080");
    // "udp" names resolve to nothing even when the host exists.
    EXPECT_FALSE(manager->resolve(*parseURI(String("udp://web.test:53"))));
    EXPECT_TRUE(manager->removeResolver(fake));
}

TEST(NetResolver, DnsResolverOfDottedAddresses)
{
    // A dotted host is answered by the system's resolver without asking any name server.
    P<IURI> tcp = parseURI(String("tcp://127.0.0.1:1234"));
    P<INetNameResolution> resolution = getNetNameResolverManager()->startResolutionOrThrow(*tcp);
    resolution->wait();
    ASSERT_TRUE(resolution->isDone());
    EXPECT_EQ(text(resolution->getAddress()->toString()), "127.0.0.1:1234");

    peru::net::win32::CDNSNameResolver dns;
    EXPECT_FALSE(dns.startResolution(*parseURI(String("dns://127.0.0.1"))));
    EXPECT_FALSE(dns.startResolution(*parseURI(String("tcp://127.0.0.1:1"))));
    EXPECT_THROW(dns.startResolutionOrThrow(*parseURI(String("dns://127.0.0.1"))), CURIError);
    EXPECT_THROW(CTCPUDPNameResolver().resolveOrThrow(*parseURI(String("dns:127.0.0.1"))),
                 CURITypeNotSupportedError);
    EXPECT_EQ(ipOf(dns.resolveOrThrow(*parseURI(String("dns:127.0.0.1")))), 0x7F000001u);
}

// A lookup that waits until the test lets it answer.
class CHeldResolution : public peru::net::win32::CDNSNameResolver::CResolution
{
public:
    using CResolution::CResolution;
    std::promise<void> release;
    std::promise<void> finished;

protected:
    bool lookUpHost(const std::string&, std::uint32_t& ip, std::int32_t&) override
    {
        release.get_future().wait();
        ip = 0x7F000001u;
        finished.set_value();
        return true;
    }
};

TEST(NetResolver, CancelEndsWithoutAddress)
{
    P<CHeldResolution> resolution = adoptPtr(new CHeldResolution(*parseURI(String("dns:held.test"))));
    std::future<void> finished = resolution->finished.get_future();
    resolution->start();
    EXPECT_FALSE(resolution->isDone());
    EXPECT_FALSE(resolution->getAddress());
    resolution->cancel();
    EXPECT_TRUE(resolution->isDone());
    resolution->wait();
    // The late answer of the lookup thread is dropped.
    resolution->release.set_value();
    finished.wait();
    EXPECT_FALSE(resolution->getAddress());
    EXPECT_EQ(resolution->getError(), 0);
}

TEST(NetResolver, AnswerArrivesWithoutDispatching)
{
    P<CHeldResolution> resolution = adoptPtr(new CHeldResolution(*parseURI(String("dns:held.test"))));
    resolution->start();
    std::thread answer([&] { resolution->release.set_value(); });
    resolution->wait();
    answer.join();
    EXPECT_TRUE(resolution->isDone());
    EXPECT_EQ(ipOf(resolution->getAddress()), 0x7F000001u);
}

// ---- connections over loopback ----

// A listening socket on 127.0.0.1 with a port of the system's choice.
class CListener
{
public:
    CListener()
    {
        m_handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(m_handle, 4), 0);
        socklen_t length = sizeof(address);
        ::getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~CListener() { closeListener(); }
    void closeListener()
    {
        if (m_handle >= 0)
            ::close(m_handle);
        m_handle = -1;
    }
    int accept() { return ::accept(m_handle, nullptr, nullptr); }
    int port() const { return m_port; }

private:
    int m_handle = -1;
    int m_port = 0;
};

P<IConnection> connectTo(int port)
{
    CTCPAddress address(0x7F000001u, port);
    return createConnection(address, 0, true);
}

// Short time-outs for the tests, put back afterwards.
class NetConnection : public testing::Test
{
protected:
    void SetUp() override
    {
        setConnectTimeout(5000);
        setIdleTimeout(5000);
    }
    void TearDown() override
    {
        setConnectTimeout(30000);
        setIdleTimeout(60000);
    }
};

TEST_F(NetConnection, RefusedPortFailsAtFirstUse)
{
    int port = 0;
    {
        CListener closed;
        port = closed.port();
    }
    P<IConnection> connection = connectTo(port);
    connection->waitConnected();
    EXPECT_TRUE(connection->isConnected());
    char byte = 0;
    try {
        connection->getInStream()->readAvailable(&byte, 1);
        ADD_FAILURE() << "no error";
    } catch (const peru::net::win32::CSocketError& error) {
        EXPECT_EQ(error.getCode(), 10061);
        EXPECT_EQ(text(error.getText()), "Connection refused by the remote side (code=10061).");
    }
}

TEST_F(NetConnection, ReadsOfEachKind)
{
    CListener listener;
    P<IConnection> connection = connectTo(listener.port());
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);
    P<IInStream> in = connection->getInStream();
    char buffer[1000];
    // Nothing sent yet: an available read gets nothing and the stream has not ended.
    EXPECT_EQ(in->readAvailable(buffer, 10), 0);
    EXPECT_FALSE(in->isAtEnd());

    ASSERT_EQ(::send(peer, "hello", 5, 0), 5);
    EXPECT_EQ(in->readFully(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");

    const std::string block(300, 'x');
    ASSERT_EQ(::send(peer, block.data(), block.size(), 0), 300);
    ::close(peer);
    EXPECT_EQ(in->read(buffer, 1000), 300);
    EXPECT_TRUE(in->isAtEnd());
    EXPECT_EQ(in->getPosition(), 305);
    EXPECT_EQ(in->readAvailable(buffer, 10), 0);
    EXPECT_THROW(in->readFully(buffer, 1), CEndOfStreamError);
    EXPECT_EQ(in->getSize(), -1);
    EXPECT_FALSE(in->getURI());
}

TEST_F(NetConnection, WritesReachThePeerAndAddressesAreKnown)
{
    CListener listener;
    P<IConnection> connection = connectTo(listener.port());
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);
    connection->waitConnected();
    P<IOutStream> out = connection->getOutStream();
    out->write("ping", 4);
    EXPECT_EQ(out->getPosition(), 4);
    EXPECT_THROW(out->flush(), CMethodNotImplementedError);
    char buffer[4];
    ASSERT_EQ(::recv(peer, buffer, 4, MSG_WAITALL), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(text(connection->getLocalAddress()->toString()).rfind("127.0.0.1:", 0), 0u);
    ::close(peer);
}

TEST_F(NetConnection, SilentPeerTimesOut)
{
    // The listener's backlog completes the connect, but nobody ever answers.
    CListener listener;
    setIdleTimeout(200);
    P<IConnection> connection = connectTo(listener.port());
    char byte = 0;
    try {
        connection->getInStream()->read(&byte, 1);
        ADD_FAILURE() << "no time-out";
    } catch (const peru::net::win32::CSocketError& error) {
        EXPECT_EQ(error.getCode(), 10060);
        EXPECT_EQ(text(error.getText()), "The connection timed out (code=10060).");
    }
}

TEST_F(NetConnection, SocketClosesAfterTheSecondStream)
{
    CListener listener;
    P<IConnection> connection = connectTo(listener.port());
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);
    auto* socketConnection = interfaceCast<peru::net::win32::CSocketConnection>(connection.get());
    ASSERT_TRUE(socketConnection);
    P<peru::net::win32::CSocket> socket = socketConnection->getSocket();
    P<IInStream> in = connection->getInStream();
    P<IOutStream> out = connection->getOutStream();

    in->close();
    EXPECT_TRUE(in->isClosed());
    EXPECT_GE(socket->getHandle(), 0);
    EXPECT_TRUE(socketConnection->getSocket());
    char byte = 0;
    EXPECT_THROW(in->read(&byte, 1), CStreamClosedError);
    // The output still works after the input closed.
    out->write("x", 1);
    ASSERT_EQ(::recv(peer, &byte, 1, 0), 1);

    out->close();
    EXPECT_LT(socket->getHandle(), 0);
    EXPECT_FALSE(socketConnection->getSocket());
    EXPECT_EQ(::recv(peer, &byte, 1, 0), 0);
    ::close(peer);
}

TEST(NetSocketError, TextsByCode)
{
    struct Case
    {
        int errnoValue;
        std::int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {ECONNRESET, 10054, "The connection was closed by the remote host (code=10054)."},
        {ECONNABORTED, 10053, "The connection was closed due to a timeout or protocol failure (code=10053)."},
        {ENETRESET, 10052, "The connection was closed due to a network failure (code=10052)."},
        {EHOSTDOWN, 10064, "The remote host is not available (code=10064)."},
        {EHOSTUNREACH, 10065, "No route to remote host (code=10065)."},
        {EADDRINUSE, 10048, "Network socket error (code=10048)."},
        {ENETUNREACH, 10051, "Network socket error (code=10051)."},
        {EPIPE, 10058, "Network socket error (code=10058)."},
        {EBADF, EBADF, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(peru::net::win32::socketErrorFromErrno(c.errnoValue), c.code);
        peru::net::win32::CSocketError error(c.code);
        if (c.text)
            EXPECT_EQ(text(error.getText()), c.text);
        else
            EXPECT_EQ(text(error.getText()), "Network socket error (code=" + std::to_string(EBADF) + ").");
    }
}

TEST(NetConnectionManager, AsksTheLastFactoryFirstAndRefusesOtherAddresses)
{
    CConnectionManager manager;
    CIPAddress plain(0x7F000001u);
    EXPECT_FALSE(manager.tryCreateConnection(plain, 0, true));
    try {
        manager.createConnection(plain, 0, true);
        ADD_FAILURE();
    } catch (const CError& error) {
        EXPECT_EQ(text(error.getText()), "Cannot create network connection. The address type is not supported.");
    }
    P<IConnectionFactory> tcp(adoptPtr(new peru::net::win32::CTCPConnectionFactory()));
    manager.addFactory(tcp);
    EXPECT_FALSE(manager.tryCreateConnection(plain, 0, true));
    EXPECT_THROW(tcp->createConnection(plain, 0, true), CCastError);
    EXPECT_TRUE(manager.removeFactory(tcp));
    EXPECT_FALSE(manager.removeFactory(tcp));
}

// ---- proxy settings ----

std::string proxyOf(const char* server, const char* bypass, const char* scheme, const char* host)
{
    ProxySettings settings;
    settings.useProxy = true;
    settings.server = server;
    settings.bypass = bypass;
    P<IURI> proxy = decideProxy(settings, String(scheme), String(host));
    return proxy ? text(proxy->toString()) : "direct";
}

TEST(NetProxy, ParserTable)
{
    struct Case
    {
        const char* server;
        const char* scheme;
        const char* expected;
    };
    const Case cases[] = {
        {"proxy:3128", "http", "tcp://proxy:3128"},
        {"ftp=f:21;http=h:8000", "http", "tcp://h:8000"},
        {"ftp=f:21;http=h:8000", "gopher", "direct"},
        {"p:1;http=h:2", "http", "tcp://h:2"},
        {"http=h:2;p:1", "http", "tcp://h:2"},
        {"HTTP=h:2", "http", "tcp://h:2"},
        {"http=h", "http", "tcp://h"},
        {";;http=h:0;;", "http", "tcp://h"},
        {"http=:80", "http", "direct"},
        {"", "http", "direct"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proxyOf(c.server, "", c.scheme, "server"), c.expected) << c.server;

    EXPECT_THROW(proxyOf("http=h:x1", "", "http", "server"), CParseError);
    ProxySettings off;
    off.server = "proxy:3128";
    EXPECT_FALSE(decideProxy(off, String("http"), String("server")));
}

TEST(NetProxy, BypassTable)
{
    struct Case
    {
        const char* bypass;
        const char* host;
        bool bypassed;
    };
    const Case cases[] = {
        {"<local>", "server", true},      {"<local>", "server.test", false}, {"<LOCAL>", "server", false},
        {"*.intra", "a.intra", true},     {"*.intra", "A.INTRA", true},      {"*.intra", "intra", false},
        {"10.1.*", "10.1.2.3", true},     {"serv?r", "server", true},        {"serv?r", "servr", false},
        {"*", "anything", true},          {"a*", "a", true},                 {"*a", "a", true},                 {"a**", "a", false},
        {"x;;*.test", "web.test", true},  {"x", "web.test", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isBypassed(c.bypass, c.host), c.bypassed) << c.bypass << " " << c.host;
    EXPECT_EQ(proxyOf("proxy:3128", "<local>", "http", "server"), "direct");
    EXPECT_EQ(proxyOf("proxy:3128", "<local>", "http", "server.test"), "tcp://proxy:3128");
}

TEST(NetProxy, EnvironmentTranslation)
{
    struct Case
    {
        const char* httpProxy;
        const char* noProxy;
        const char* server;
        const char* bypass;
        bool error;
    };
    const Case cases[] = {
        {"proxy:3128", nullptr, "http=proxy:3128", "", false},
        {"http://proxy:3128/", nullptr, "http=proxy:3128", "", false},
        {"HTTP://user:secret@proxy", nullptr, "http=proxy", "", false},
        {"proxy", "example.com, .other.org,*,10.0.0.0/8,,", "http=proxy",
         "example.com;*.example.com;other.org;*.other.org;*;", false},
        {"https://proxy:3128", nullptr, "", "", true},
        {"proxy:port", nullptr, "", "", true},
        {"http://:3128", nullptr, "", "", true},
    };
    for (const Case& c : cases) {
        ProxySettings settings = translateProxyEnvironment(c.httpProxy, c.noProxy);
        EXPECT_EQ(!settings.error.empty(), c.error) << c.httpProxy;
        if (c.error)
            continue;
        EXPECT_TRUE(settings.useProxy);
        EXPECT_EQ(settings.server, c.server) << c.httpProxy;
        EXPECT_EQ(settings.bypass, c.bypass) << c.httpProxy;
    }
    EXPECT_FALSE(translateProxyEnvironment(nullptr, "x").useProxy);
    EXPECT_FALSE(translateProxyEnvironment("", nullptr).useProxy);
}

// Puts the proxy variables back after each test.
class NetProxyEnvironment : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"};
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST_F(NetProxyEnvironment, ManagerReadsTheEnvironmentAtEveryCall)
{
    P<IProxyManager>& manager = getProxyManager();
    EXPECT_FALSE(manager->getProxy(String("http"), String("web.test")));

    ::setenv("HTTP_PROXY", "proxy.test:3128", 1);
    ::setenv("no_proxy", "local.test", 1);
    P<IURI> proxy = manager->getProxy(String("http"), String("web.test"));
    ASSERT_TRUE(proxy);
    EXPECT_EQ(text(proxy->toString()), "tcp://proxy.test:3128");
    EXPECT_FALSE(manager->getProxy(String("http"), String("a.local.test")));
    EXPECT_FALSE(manager->getProxy(String("ftp"), String("web.test")));

    // A setting that cannot be read fails every request rather than going direct.
    ::setenv("http_proxy", "proxy.test:31x8", 1);
    for (int i = 0; i < 2; ++i) {
        try {
            manager->getProxy(String("http"), String("web.test"));
            ADD_FAILURE();
        } catch (const CParseError& error) {
            EXPECT_EQ(text(error.getText()), "Error parsing integer.");
        }
    }
}

} // namespace
