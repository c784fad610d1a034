/*
 * Runs the HTTP client against a small loopback server and the layers beneath it against memory
 * streams. For the network tests, the server thread records each request head and sends a canned
 * answer, so a test can compare both the bytes the client wrote and what it made of the reply.
 * Proxy variables and time-outs are process-wide, so the test fixture sets them before each test
 * and puts them back after. The last tests bypass sockets to check header folding and the order in
 * which send listeners are told.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "framework/core/io/memory_stream.h"
#include "framework/core/io/stream_error.h"
#include "framework/platform/net/http_client.h"

namespace {

using namespace peru;
using namespace peru::net;

// An HTTP server on 127.0.0.1 inside the test: it serves at most `limit` connections, reads
// each request head (bounded in size and time) and answers with what `reply` gives for it.
class CTestServer
{
public:
    using Reply = std::function<std::string(int index, const std::string& request)>;

    // Does all socket work before starting the thread, so port() and base() are valid and
    // connections are accepted as soon as the constructor returns. The limit bounds the number of
    // answered connections; a byteDelayMs above 0 sends the answer one byte at a time.
    CTestServer(Reply reply, int limit = 12, int byteDelayMs = 0)
        : m_reply(std::move(reply)), m_limit(limit), m_byteDelayMs(byteDelayMs)
    {
        m_handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, which lets the kernel pick a free one; getsockname then reads back
        // which. Tests running side by side therefore do not collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(m_handle, 16), 0);
        socklen_t length = sizeof(address);
        ::getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because serve() uses the listening handle and the other members straight
        // away.
        m_thread = std::thread([this] { serve(); });
    }
    ~CTestServer()
    {
        // The order matters: the thread sees the flag and ends, and only then is the handle
        // closed. Closing first could leave the thread polling a descriptor that is gone or
        // reused.
        m_stop = true;
        m_thread.join();
        ::close(m_handle);
    }

    int port() const { return m_port; }
    std::vector<std::string> requests()
    {
        // Hands out a copy made under the lock, since the server thread may be appending at the
        // same time.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    // Handles one connection at a time: read the head, record it, answer, close. It ends at the
    // connection limit, on m_stop or after 20 seconds, so a client that fails to connect cannot
    // hang the test run.
    void serve()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int served = 0; served < m_limit && !m_stop && std::chrono::steady_clock::now() < until;) {
            pollfd entry{m_handle, POLLIN, 0};
            // The short wait of 50 ms lets the loop notice m_stop soon; a wait without a
            // connection does not count towards the limit.
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            const int peer = ::accept(m_handle, nullptr, nullptr);
            if (peer < 0)
                continue;
            std::string request;
            char buffer[1024];
            // The blank line ends the head. Silence for 2 seconds, a closed peer or 64 KiB ends it
            // as well, and whatever has arrived is still recorded and answered.
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                pollfd in{peer, POLLIN, 0};
                if (::poll(&in, 1, 2000) <= 0)
                    break;
                const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            int index = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Taken before the append, so the first request has index 0. The lock is released
                // before the reply function runs.
                index = static_cast<int>(m_requests.size());
                m_requests.push_back(request);
            }
            const std::string answer = m_reply(index, request);
            if (m_byteDelayMs == 0) {
                ::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
            } else {
                // The delay follows each byte, so the answer trickles. MSG_NOSIGNAL turns a client
                // that has hung up into a failed send instead of a signal that would end the
                // process.
                for (std::size_t i = 0; i < answer.size() && !m_stop; ++i) {
                    if (::send(peer, answer.data() + i, 1, MSG_NOSIGNAL) != 1)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_byteDelayMs));
                }
            }
            ::close(peer);
            ++served;
        }
    }

    Reply m_reply;
    int m_limit;
    int m_byteDelayMs;
    int m_handle = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// Builds a 200 answer. extra must bring its own line ends, such as "Content-Length: 10\r\n";
// without a length the body ends where the server closes the connection.
std::string ok(const std::string& body, const std::string& extra = "")
{
    return "HTTP/1.1 200 OK\r\n" + extra + "\r\n" + body;
}

// No proxy from the machine's environment; put back afterwards.
class HttpClient : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) {
            const char* value = std::getenv(name);
            // An empty optional records that the variable was unset, which differs from set but
            // empty and needs unsetenv on the way back.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        // Short enough that a stuck connection fails the test within seconds.
        setConnectTimeout(5000);
        setIdleTimeout(5000);
    }
    void TearDown() override
    {
        for (auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
        // Puts back fixed values, not ones read in SetUp, so they have to be kept in step with the
        // client's defaults.
        setConnectTimeout(30000);
        setIdleTimeout(60000);
    }

    static P<CHTTPInStream> open(const std::string& address, std::int64_t maxBody = CHTTPInStream::kDefaultMaxBodySize)
    {
        return adoptPtr(new CHTTPInStream(*parseURI(String(address)), maxBody));
    }
    // Relies on read() filling the buffer unless the body ends, so a short read is the last one.
    // The loop count bounds the result at 1,000,000 bytes.
    static std::string readAll(IInStream& in)
    {
        std::string body;
        char buffer[100];
        for (int i = 0; i < 10000; ++i) {
            const std::int32_t got = in.read(buffer, sizeof buffer);
            body.append(buffer, static_cast<std::size_t>(got));
            if (got < static_cast<std::int32_t>(sizeof buffer))
                break;
        }
        return body;
    }

    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST_F(HttpClient, ExactRequestBytesDirect)
{
    CTestServer server([](int, const std::string&) { return ok("hello"); });
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // The fragment stays with the client: the request line below ends with the query, "?x=1".
    P<CHTTPInStream> in = open(server.base() + "/a/b?x=1#part");
    EXPECT_EQ(readAll(*in), "hello");
    // An address without a path is requested as "/".
    P<CHTTPInStream> root = open(server.base());
    EXPECT_EQ(readAll(*root), "hello");
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Comparing whole strings pins the order of the header lines too.
    EXPECT_EQ(requests[0],
              "GET /a/b?x=1 HTTP/1.1\r\nConnection: close\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(requests[1], "GET / HTTP/1.1\r\nConnection: close\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(HttpClient, ExactRequestBytesThroughProxy)
{
    CTestServer proxy([](int, const std::string&) { return ok("via proxy"); });
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    // The origin's name is never looked up: only the proxy is.
    P<CHTTPInStream> in = open("http://origin.test:8000/p?q#f");
    EXPECT_EQ(readAll(*in), "via proxy");
    const std::vector<std::string> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    // To a proxy the request line carries the full address, while Host still names the origin and
    // not the proxy. The fragment is dropped here as well.
    EXPECT_EQ(requests[0], "GET http://origin.test:8000/p?q HTTP/1.1\r\nConnection: close\r\nHost: origin.test:8000\r\n"
                           "Content-Length: 0\r\n\r\n");
}

TEST_F(HttpClient, RedirectsRelativeAndCapped)
{
    // The first request is sent to /final, which answers 200; any later request for another path
    // is sent to /loop, which leads to itself. The test needs 13 connections, more than the
    // default limit of 12, hence the 20 below.
    CTestServer server([](int index, const std::string& request) {
        if (request.rfind("GET /final ", 0) == 0)
            return ok("done");
        if (index == 0)
            return std::string("HTTP/1.1 302 Found\r\nLocation: /final\r\n\r\n");
        return std::string("HTTP/1.1 301 Moved\r\nLocation: /loop\r\n\r\n");
    }, 20);
    P<CHTTPInStream> in = open(server.base() + "/start");
    EXPECT_EQ(readAll(*in), "done");
    // Must hold before the loop starts, because the total at the end counts these two as well.
    ASSERT_EQ(server.requests().size(), 2u);

    P<CHTTPInStream> loop = open(server.base() + "/loop");
    char byte = 0;
    try {
        loop->read(&byte, 1);
        ADD_FAILURE() << "no error";
    } catch (const CURIError& error) {
        EXPECT_EQ(error.getText().str(), "Too many redirects");
        EXPECT_EQ(error.getURI()->toString().str(), server.base() + "/loop");
    }
    // The first fetch and its redirect, then the first request of the loop and ten redirects.
    EXPECT_EQ(server.requests().size(), 2u + 11u);
}

TEST_F(HttpClient, ChunkedBodyOverLoopback)
{
    // The first chunk has an extension after its size and the second has leading zeros; neither
    // changes the size read. 4 gives "wxyz", 3 gives "abc" and 0 ends the body.
    CTestServer server([](int, const std::string&) {
        return ok("4;ext=1\r\nwxyz\r\n0000003\r\nabc\r\n0\r\n\r\n", "Transfer-Encoding: chunked\r\n");
    });
    P<CHTTPInStream> in = open(server.base() + "/c");
    EXPECT_EQ(readAll(*in), "wxyzabc");
    EXPECT_TRUE(in->isAtEnd());
}

TEST_F(HttpClient, BodyBeyondTheBound)
{
    // No Content-Length is sent, so the client can find out only while reading that the body
    // passes the bound.
    CTestServer server([](int, const std::string&) { return ok(std::string(20, 'b')); });
    P<CHTTPInStream> in = open(server.base() + "/big", 10);
    try {
        readAll(*in);
        ADD_FAILURE() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.getText().str(), "HTTP response body too large");
    }
    // The bound is inclusive: 20 bytes pass a limit of 20.
    P<CHTTPInStream> fits = open(server.base() + "/big", 20);
    EXPECT_EQ(readAll(*fits).size(), 20u);
}

TEST_F(HttpClient, WholeFetchLimit)
{
    // One byte every 100 ms keeps every idle time-out happy; only the fetch limit ends it.
    CTestServer server([](int, const std::string&) { return ok(std::string(40, 's')); }, 1, 100);
    P<CHTTPInStream> in = open(server.base() + "/slow");
    // The answer has 59 bytes, 19 of head and 40 of body, so at 100 ms each it would take about 6
    // seconds. The limit of one second ends it well before that.
    in->setFetchTimeout(1000);
    try {
        readAll(*in);
        ADD_FAILURE() << "no time-out";
    } catch (const peru::net::win32::CSocketError& error) {
        EXPECT_EQ(error.getCode(), 10060);
    }
    in->close();
}

TEST_F(HttpClient, NotFoundText)
{
    // The body "gone" must not show up in the error text, which is made of the status, the host
    // with its port, and the reason phrase.
    CTestServer server([](int, const std::string&) { return std::string("HTTP/1.1 404 Not Found\r\n\r\ngone"); });
    P<CHTTPInStream> in = open(server.base() + "/missing");
    const std::string expected = "HTTP error 404 (127.0.0.1:" + std::to_string(server.port()) + "): Not Found";
    char byte = 0;
    // The second round shows that the failure is kept: reading again raises the same error instead
    // of reporting an ordinary end.
    for (int i = 0; i < 2; ++i) {
        try {
            in->read(&byte, 1);
            ADD_FAILURE() << "no error";
        } catch (const CHTTPError& error) {
            EXPECT_EQ(error.getText().str(), expected);
            EXPECT_EQ(error.getStatus(), 404);
        }
    }
    // Questions about the stream raise as well, so a caller cannot mistake the failed fetch for an
    // empty body.
    EXPECT_THROW(in->isAtEnd(), CHTTPError);
    EXPECT_THROW(in->getSize(), CHTTPError);
}

TEST_F(HttpClient, SteppingWithoutWaitingAndSize)
{
    CTestServer server([](int, const std::string&) { return ok("0123456789", "Content-Length: 10\r\n"); });
    P<CHTTPInStream> in = open(server.base() + "/file");
    // The first call only starts the fetch; whether the head is in yet depends on the server.
    const std::int64_t early = in->getSize();
    EXPECT_TRUE(early == -1 || early == 10) << early;
    char buffer[4];
    std::string body;
    // readAvailable gives 0 when nothing has arrived yet, which is not the end; isAtEnd decides
    // that. With a 4-byte buffer the ten bytes need at least three reads, and the sleeps bound the
    // wait at about 5 seconds.
    for (int i = 0; i < 5000 && !in->isAtEnd(); ++i) {
        const std::int32_t got = in->readAvailable(buffer, sizeof buffer);
        body.append(buffer, static_cast<std::size_t>(got));
        if (got == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(body, "0123456789");
    EXPECT_EQ(in->getSize(), 10);
    EXPECT_EQ(in->getPosition(), 10);
    in->close();
    EXPECT_TRUE(in->isClosed());
    EXPECT_THROW(in->read(buffer, 1), CStreamClosedError);
}

TEST_F(HttpClient, ReadFullyAndOtherSchemes)
{
    // "12x" is not a valid length, so the size stays unknown at -1 and the body runs until the
    // connection closes.
    CTestServer server([](int, const std::string&) { return ok("abcd", "Content-Length: 12x\r\n"); }, 2);
    P<CHTTPInStream> in = open(server.base() + "/four");
    char buffer[10];
    // Four bytes cannot fill ten, and readFully raises where read would return a short count.
    EXPECT_THROW(in->readFully(buffer, 10), CEndOfStreamError);
    EXPECT_EQ(in->getSize(), -1);
    P<CHTTPInStream> exact = open(server.base() + "/four");
    EXPECT_EQ(exact->readFully(buffer, 4), 4);
    EXPECT_EQ(exact->getPosition(), 4);
    // The scheme is refused while the stream is being constructed, before any read.
    EXPECT_THROW(open("https://127.0.0.1/"), CURITypeNotSupportedError);
}

} // namespace

namespace {

// "\n", "\r\n" and "\r" each become a line end followed by a space, so a value with breaks stays
// one header. Setting a null value removes the header, and names match whatever their case.
TEST(HttpRequest, HeadFoldsLineBreaksAndRemovesNullValues)
{
    using namespace peru;
    using namespace peru::net;
    P<CHTTPRequest> request = adoptPtr(new CHTTPRequest());
    request->setMethod(String("GET"));
    request->setTarget(String("/"));
    request->setHeader(String("X-Note"), String("one\ntwo\r\nthree\rfour"));
    request->setHeader(String("Gone"), String("x"));
    request->setHeader(String("gone"), String::null());
    EXPECT_EQ(request->getHeadBytes(), "GET / HTTP/1.1\r\nX-Note: one\r\n two\r\n three\r\n four\r\n\r\n");
}

// Writes down what it is told; may act on the operation while it is told of the start.
class CHttpRecordingListener : public CObject, public virtual IHTTPListener
{
public:
    CHttpRecordingListener(std::vector<std::string>& journal, const char* name) : m_journal(journal), m_name(name) {}
    void onSendStart(std::int64_t size) override
    {
        m_journal.push_back(m_name + " start " + std::to_string(size));
        // Runs after the start has been written down, so the journal keeps that entry even if the
        // callback removes this listener.
        if (onStart)
            onStart();
    }
    void onSendProgress(std::int64_t sent) override { m_journal.push_back(m_name + " sent " + std::to_string(sent)); }
    void onSendComplete() override { m_journal.push_back(m_name + " complete"); }

    std::function<void()> onStart;

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
};

// An operation writing its request into memory and reading a canned response from memory.
struct MemoryExchange
{
    // Shares the output stream with the operation, so the test can read what was written after a
    // step.
    MemoryExchange() : operation(adoptPtr(new CHTTPOperation())), sent(adoptPtr(new CMemoryIOStream()))
    {
        operation->getRequest()->setMethod(String("POST"));
        operation->getRequest()->setTarget(String("/upload"));
        operation->getRequest()->setOutStream(P<IOutStream>(sent.get()));
        feedAnswer();
    }
    // Gives the response a fresh stream. A test that resets the operation must call this again,
    // since the earlier answer has been read.
    void feedAnswer()
    {
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        auto received = adoptPtr(new CMemoryIOStream());
        received->write(answer.data(), static_cast<std::int32_t>(answer.size()));
        // Writing leaves the position at the end; without going back, the operation would find
        // nothing to read.
        received->seekFromStart(0);
        operation->getResponse()->setInStream(P<IInStream>(received.get()));
    }
    // Returns everything written so far, the head as well as the body.
    std::string sentBytes() const
    {
        const auto& block = sent->getBlock();
        return std::string(static_cast<const char*>(block->getData()), static_cast<std::size_t>(block->getSize()));
    }

    P<CHTTPOperation> operation;
    P<CMemoryIOStream> sent;
};

TEST(HttpOperation, ListenersFollowTheRequestBody)
{
    using Journal = std::vector<std::string>;
    struct Case
    {
        const char* name;
        std::int32_t bodySize; // -1: no body
        bool blocking;
        Journal expected;
    };
    // The sent figures are running totals, not piece sizes: 5000 bytes go out as 2048, 2048 and
    // 904. Without a body there is no progress entry, but start and completion are still told.
    const std::vector<Case> cases = {
        {"no body", -1, true, {"a start 0", "a complete"}},
        {"body in 2048-byte pieces",
         5000,
         true,
         {"a start 5000", "a sent 2048", "a sent 4096", "a sent 5000", "a complete"}},
        {"without waiting", 10, false, {"a start 10", "a sent 10", "a complete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        MemoryExchange exchange;
        std::string body;
        if (c.bodySize >= 0) {
            body.assign(static_cast<std::size_t>(c.bodySize), 'b');
            auto stream = adoptPtr(new CMemoryIOStream());
            stream->write(body.data(), c.bodySize);
            stream->seekFromStart(0);
            exchange.operation->setRequestBody(P<IInStream>(stream.get()));
        }
        auto listener = adoptPtr(new CHttpRecordingListener(journal, "a"));
        exchange.operation->addListener(listener.get());
        EXPECT_EQ(listener->getRefCount(), 1); // the list does not own it
        bool done = false;
        // Without waiting, one step may not finish the exchange. The cap of ten makes an operation
        // that gets stuck fail instead of looping forever.
        for (int i = 0; i < 10 && !done; ++i)
            done = exchange.operation->step(c.blocking);
        EXPECT_TRUE(done);
        EXPECT_EQ(journal, c.expected);
        // Compares only the tail, since the head comes first. With no body both sides are empty.
        EXPECT_EQ(exchange.sentBytes().substr(exchange.sentBytes().size() - body.size()), body);
        // The listener is destroyed before the exchange, which does not own it, so it has to leave
        // the list here.
        exchange.operation->removeListener(listener.get());
    }
}

// Changes the list in the middle of a notification. Entries are told from the last added to the
// first, so "third" acts while "second" and "first" are still waiting.
TEST(HttpOperation, ListenersMayRemoveEntriesWhileTold)
{
    std::vector<std::string> journal;
    MemoryExchange exchange;
    auto first = adoptPtr(new CHttpRecordingListener(journal, "first"));
    auto second = adoptPtr(new CHttpRecordingListener(journal, "second"));
    auto third = adoptPtr(new CHttpRecordingListener(journal, "third"));
    for (auto* listener : {first.get(), second.get(), third.get()})
        exchange.operation->addListener(listener);
    // Told first, the last one removes itself and the first one, which is then never told.
    third->onStart = [&] {
        exchange.operation->removeListener(third.get());
        exchange.operation->removeListener(first.get());
    };
    EXPECT_TRUE(exchange.operation->step(true));
    // "second" must be told exactly once of each event, although the entries on both sides of it
    // have gone.
    EXPECT_EQ(journal, (std::vector<std::string>{"third start 0", "second start 0", "second complete"}));

    // Removing an unknown listener does nothing; a reset exchange tells the remaining one again.
    exchange.operation->removeListener(third.get());
    exchange.operation->reset();
    // reset() leaves the listener list alone, but the exchange needs a new answer to read.
    exchange.feedAnswer();
    journal.clear();
    EXPECT_TRUE(exchange.operation->step(true));
    EXPECT_EQ(journal, (std::vector<std::string>{"second start 0", "second complete"}));
}

} // namespace
