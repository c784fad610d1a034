/*
 * Feeds hand-written HTTP replies to CHTTPResponse through an in-memory stream and checks the
 * status line, headers, body and error texts that come out. A test builds its reply with
 * responseOf, choosing how many bytes a non-waiting read may yield and whether the stream reports
 * an end once drained. The head is read with readHead or, where a test skips that call, by the
 * body calls themselves. bodyOf and errorText then poll without waiting, under a fixed number of
 * rounds, so a parser that never finishes fails a check instead of hanging.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/core/error/error.h"
#include "framework/core/io/stream_error.h"
#include "framework/platform/net/http_response.h"

namespace {

using namespace peru;
using namespace peru::net;

// Hands out scripted bytes, at most `step` per call that does not wait. Unless `closes`, the
// stream stays open once the bytes are gone, as a server that keeps its connection does.
class CScriptStream : public CObject, public virtual IInStream
{
public:
    CScriptStream(std::string data, std::int32_t step, bool closes)
        : m_data(std::move(data)), m_step(step), m_closes(closes)
    {
    }

    std::int32_t readAvailable(void* buffer, std::int32_t count) override
    {
        // Only this call honours the step. With a step of 1 a request for 7 bytes yields one, so
        // the parser has to keep its place in the middle of a line.
        return take(buffer, std::min(count, m_step));
    }
    // Neither this nor readFully blocks or throws: when the script runs short they return what is
    // left, possibly 0.
    std::int32_t read(void* buffer, std::int32_t count) override { return take(buffer, count); }
    std::int32_t readFully(void* buffer, std::int32_t count) override { return take(buffer, count); }
    void skipFully(std::int32_t) override {}
    std::int32_t skip(std::int32_t) override { return 0; }
    std::int32_t skipAvailable(std::int32_t) override { return 0; }
    bool isAtEnd() override { return m_atEnd; }
    std::int64_t getPosition() override { return static_cast<std::int64_t>(m_at); }
    std::int64_t getSize() override { return -1; }
    bool isClosed() override { return false; }
    void close() override {}
    P<IURI> getURI() override { return nullptr; }

    void append(const std::string& more) { m_data += more; }

private:
    // Copies the next bytes of the script and returns how many there were. With 2 bytes left and 7
    // asked for it returns 2 and, if the stream closes, marks the end.
    std::int32_t take(void* buffer, std::int32_t count)
    {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(count), m_data.size() - m_at));
        std::memcpy(buffer, m_data.data() + m_at, static_cast<std::size_t>(n));
        m_at += static_cast<std::size_t>(n);
        // The end shows only after a request came up short. A read that takes exactly the last
        // bytes leaves isAtEnd false, and the next one returns 0 and sets it.
        if (n < count && m_closes && m_at == m_data.size())
            m_atEnd = true;
        return n;
    }

    std::string m_data;
    // Never passes m_data.size(), which keeps the unsigned subtraction in take from wrapping.
    std::size_t m_at = 0;
    std::int32_t m_step;
    bool m_closes;
    bool m_atEnd = false;
};

P<CHTTPResponse> responseOf(const std::string& data, std::int32_t step = 1 << 20, bool closes = true)
{
    return adoptPtr(new CHTTPResponse(P<IInStream>(adoptPtr(new CScriptStream(data, step, closes)))));
}

// The whole body, read without waiting until the response reports its end (bounded).
std::string bodyOf(CHTTPResponse& response)
{
    std::string body;
    // Deliberately small: a 16-byte chunk needs at least three calls, so a chunk's remaining
    // length must survive between them.
    char buffer[7];
    // A call may add nothing. The bound matters for streams that stay open, where a missed end
    // would otherwise loop for ever.
    for (int i = 0; i < 100000 && !response.isBodyEnd(); ++i)
        body.append(buffer, static_cast<std::size_t>(response.readBody(buffer, sizeof buffer, false)));
    return body;
}

// Runs a reply through head and body and returns the text of the first CException, or an empty
// string if none is thrown. The try block spans both stages, so the text alone does not tell which
// one failed.
std::string errorText(const std::string& data)
{
    try {
        P<CHTTPResponse> response = responseOf(data);
        response->readHead(false);
        char buffer[64];
        for (int i = 0; i < 100 && !response->isBodyEnd(); ++i)
            response->readBody(buffer, sizeof buffer, false);
    } catch (const CException& error) {
        return error.getText().str();
    }
    return "";
}

// Expected alike for a bad status line, a head over the cap and a broken chunk.
const char* const kIllegal = "The response received from the HTTP server does not have the expected format.";

TEST(HttpResponse, StatusLineTable)
{
    struct Case
    {
        const char* line;
        std::int32_t status;
        const char* reason;
        // Null means the line must parse; otherwise status and reason are not looked at.
        const char* error;
    };
    // The version is not compared with HTTP, so "X" passes, and the reason may hold spaces or be
    // absent. A number with a letter stuck to it breaks the format, while a word in its place
    // fails in the integer parser, with another text.
    const Case cases[] = {
        {"HTTP/1.1 200 OK", 200, "OK", nullptr},
        {"HTTP/1.0 404 Not Found", 404, "Not Found", nullptr},
        {"HTTP/1.1 204", 204, "", nullptr},
        {"X 302 ", 302, "", nullptr},
        {"HTTP/1.1 200x OK", 0, nullptr, kIllegal},
        {"HTTP/1.1", 0, nullptr, kIllegal},
        {"HTTP/1.1 OK", 0, nullptr, "Error parsing integer."},
    };
    for (const Case& c : cases) {
        // The first line break ends the status line and the second is the empty line that ends the
        // head.
        const std::string data = std::string(c.line) + "\r\n\r\n";
        if (c.error) {
            EXPECT_EQ(errorText(data), c.error) << c.line;
            continue;
        }
        P<CHTTPResponse> response = responseOf(data);
        ASSERT_TRUE(response->readHead(true)) << c.line;
        EXPECT_EQ(response->getStatus(), c.status);
        EXPECT_EQ(response->getReasonPhrase().str(), c.reason);
    }
    P<CHTTPResponse> response = responseOf("HTTP/1.1 503 Busy\r\n\r\n");
    response->readHead(true);
    EXPECT_EQ(response->getVersion().str(), "HTTP/1.1");
    EXPECT_TRUE(response->isServerError());
    EXPECT_FALSE(response->isClientError());
}

TEST(HttpResponse, HeadersMergeAndContinue)
{
    // Repeated names are joined with a bare comma in order of arrival, and lookup ignores case.
    // The line starting with a tab continues "Folded": its outer blanks go and a line break joins
    // the parts. The line without a colon is dropped without spoiling its neighbours. An empty
    // header and a missing one both read as "".
    P<CHTTPResponse> response = responseOf("HTTP/1.1 200 OK\r\nX-Set: a=1\r\nx-set: b=2\r\nFolded: one\r\n\t two \r\n"
                                           "no colon here\r\nEmpty:\r\n\r\n");
    ASSERT_TRUE(response->readHead(true));
    EXPECT_EQ(response->getHeader(String("X-SET")).str(), "a=1,b=2");
    EXPECT_EQ(response->getHeader(String("folded")).str(), "one\r\ntwo");
    EXPECT_EQ(response->getHeader(String("Empty")).str(), "");
    EXPECT_EQ(response->getHeader(String("missing")).str(), "");
}

TEST(HttpResponse, HeadOneByteAtATime)
{
    const std::string head = "HTTP/1.1 200 OK\r\nA: b\r\n\r\n";
    P<CHTTPResponse> response = responseOf(head + "body", 1);
    // The head is 25 bytes long, so 24 calls answer false and the 25th answers true.
    std::size_t calls = 0;
    while (!response->readHead(false)) {
        ++calls;
        ASSERT_LT(calls, head.size());
    }
    // Parsed on the call that brought its last byte.
    EXPECT_EQ(calls + 1, head.size());
    EXPECT_EQ(bodyOf(*response), "body");
}

TEST(HttpResponse, HeadGrowsUpToTheCap)
{
    // The headers make a head of 6,509 bytes, which takes at least ten reads of 700. The last read
    // may bring body bytes along, and these must still come out of the body.
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 100; ++i)
        head += "X-Header-" + std::to_string(i) + ": " + std::string(50, 'v') + "\r\n";
    P<CHTTPResponse> response = responseOf(head + "\r\nrest", 700);
    while (!response->readHead(false)) {
    }
    EXPECT_EQ(response->getHeader(String("x-header-99")).str(), std::string(50, 'v'));
    EXPECT_EQ(bodyOf(*response), "rest");

    // A head that never ends within the cap is not read on and on.
    std::string endless = "HTTP/1.1 200 OK\r\n";
    // Grows to 70,001 bytes without an empty line, so the cap lies above the head accepted earlier
    // and below this.
    while (endless.size() < 70000)
        endless += "X: y\r\n";
    EXPECT_EQ(errorText(endless), kIllegal);
    // Here the stream ends before the empty line, which is reported differently from a head that
    // is too long.
    EXPECT_EQ(errorText("HTTP/1.1 200 OK\r\nX: y\r\n"), "Unexpected end of data stream.");
}

TEST(HttpResponse, ChunkedBodies)
{
    struct Case
    {
        const char* coding;
        const char* body;
        const char* expected;
        const char* error;
    };
    // Sizes are hexadecimal, so 0000010 announces 16 bytes; the coding's case and anything after a
    // semicolon are ignored. In "3\r\nabcd" the d stands where the line break must follow, which
    // is an error. "gzip, chunked" is not decoded: its body comes out raw, chunk framing included.
    const Case cases[] = {
        {"chunked", "5\r\nhello\r\n0\r\n\r\n", "hello", nullptr},
        {"CHUNKED", "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n", "abcdefg", nullptr},
        {"chunked", "4;abc\r\nwxyz\r\n0\r\n\r\n", "wxyz", nullptr},
        {"chunked", "0000010\r\n0123456789abcdef\r\n0\r\n\r\n", "0123456789abcdef", nullptr},
        {"chunked", "12345678\r\n", nullptr, kIllegal},
        {"chunked", "3\r\nabcd\r\n0\r\n\r\n", nullptr, kIllegal},
        {"gzip, chunked", "5\r\nhello\r\n0\r\n\r\n", "5\r\nhello\r\n0\r\n\r\n", nullptr},
    };
    for (const Case& c : cases) {
        const std::string data = std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: ") + c.coding + "\r\n\r\n" + c.body;
        if (c.error) {
            EXPECT_EQ(errorText(data), c.error) << c.body;
            continue;
        }
        // Byte by byte and in larger steps; the server keeps its connection open.
        for (std::int32_t step : {1, 5, 4096}) {
            // Plain chunked bodies end at the zero chunk, so they must finish on an open stream.
            // The raw "gzip, chunked" body has no such mark and needs the stream to close.
            P<CHTTPResponse> response = responseOf(data, step, std::string(c.coding) != "chunked" && std::string(c.coding) != "CHUNKED");
            EXPECT_EQ(bodyOf(*response), c.expected) << c.body << " step " << step;
            EXPECT_TRUE(response->isBodyEnd());
        }
    }
}

TEST(HttpResponse, IdentityBodyEndsWithTheConnection)
{
    P<CHTTPResponse> response = responseOf("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcdef", 3, false);
    char buffer[16];
    std::string body;
    // A fixed count of calls, because this body never reports its end. The whole reply is 44
    // bytes, or 15 reads of 3.
    for (int i = 0; i < 100; ++i)
        body.append(buffer, static_cast<std::size_t>(response->readBody(buffer, sizeof buffer, false)));
    // Content-Length does not stop the body; only the end of the connection does.
    EXPECT_EQ(body, "abcdef");
    EXPECT_FALSE(response->isBodyEnd());

    P<CHTTPResponse> closing = responseOf("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcdef");
    // Asking for 16 bytes when 6 remain makes the stream's read fall short, so this single call
    // also uncovers the end.
    EXPECT_EQ(closing->readBody(buffer, sizeof buffer, true), 6);
    EXPECT_TRUE(closing->isBodyEnd());

    // Clears the parsed status and headers, so nothing of the old reply shows through.
    closing->reset();
    EXPECT_EQ(closing->getStatus(), 0);
    EXPECT_EQ(closing->getHeader(String("Content-Length")).str(), "");
}

} // namespace
