/*
 * Parses an HTTP response from a stream: first the head, then the body, plain or chunked. One
 * buffer serves both phases: reading the head may bring in body bytes too, and m_pending counts
 * those not yet consumed, which are the last ones before m_fill. readBody() hands them out before
 * it turns to the stream, and calls readChunkSize() at each chunk boundary. Before another
 * response is read, reset() must clear this state.
 */
#include "framework/platform/net/http_response.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/io/stream_error.h"

namespace peru::net {

void throwIllegalResponse()
{
    throw CParseError(localize("peru.net.CHTTPResponse.IllegalResponse",
                               "The response received from the HTTP server does not have the expected format."));
}

namespace {

std::string trimBlanks(const std::string& text)
{
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t'))
        --to;
    return text.substr(from, to - from);
}

String latin1(const std::string& bytes)
{
    return String(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// The extra byte leaves room for the zero that findHead() sets behind the data, even when the
// buffer is full.
CHTTPResponse::CHTTPResponse(const P<IInStream>& in) : m_in(in), m_buffer(1024 + 1)
{
}

// The stream and the buffer with its grown capacity are kept; everything learned from the last
// response goes, including unread bytes.
void CHTTPResponse::reset()
{
    m_fill = 0;
    m_pending = 0;
    m_chunkRemaining = 0;
    m_bodyEnded = false;
    m_chunked = false;
    m_firstChunk = true;
    m_state = 0;
    m_version = String();
    m_reason = String();
    m_status = 0;
    m_headers.clear();
}

String CHTTPResponse::getHeader(const String& name) const
{
    return m_headers.getString(name, String());
}

std::int32_t CHTTPResponse::readStream(unsigned char* buffer, std::int32_t count, bool blocking)
{
    return blocking ? m_in->read(buffer, count) : m_in->readAvailable(buffer, count);
}

// Does one read per call, so even a blocking call can return false: if the buffer fills without
// the end of the head, the next call enlarges it by 1024 bytes and reads on, up to kMaxHeadSize.
bool CHTTPResponse::readHead(bool blocking)
{
    if (m_state > 0)
        return true;
    if (m_fill == m_capacity) {
        if (m_capacity >= kMaxHeadSize)
            throwIllegalResponse();
        std::vector<unsigned char> grown(static_cast<std::size_t>(m_capacity) + 1024 + 1);
        std::memcpy(grown.data(), m_buffer.data(), static_cast<std::size_t>(m_fill));
        m_buffer.swap(grown);
        m_capacity += 1024;
    }
    m_fill += readStream(m_buffer.data() + m_fill, m_capacity - m_fill, blocking);
    findHead();
    // Tested after the search, so a head that arrives together with the end of the stream is still
    // accepted.
    if (m_state == 0 && m_in->isAtEnd())
        throw CEndOfStreamError(m_in->getURI());
    return m_state > 0;
}

void CHTTPResponse::findHead()
{
    m_buffer[static_cast<std::size_t>(m_fill)] = 0;
    // As a C string: a zero byte in the data hides what follows it.
    const char* start = reinterpret_cast<const char*>(m_buffer.data());
    const char* end = std::strstr(start, "\r\n\r\n");
    if (!end)
        return;
    // The 4 counts the blank line's CR LF CR LF. With 1000 bytes read and a head of 300, 700 body
    // bytes are pending, starting at index 300.
    const std::int32_t headLength = static_cast<std::int32_t>(end - start) + 4;
    m_pending = m_fill - headLength;
    const std::string head(start, static_cast<std::size_t>(headLength));
    const std::size_t lineEnd = head.find("\r\n");
    parseStatusLine(head.substr(0, lineEnd));
    parseHeaders(head.substr(lineEnd + 2));
    String coding = m_headers.getString(String("transfer-encoding"), String("identity"));
    m_chunked = coding.toLowerCase() == String("chunked");
    m_state = 1;
}

// "HTTP/1.1 404 Not Found" gives the version, 404 and "Not Found". The reason may be missing, but
// anything other than a blank right after the digits is refused.
void CHTTPResponse::parseStatusLine(const std::string& line)
{
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos)
        throwIllegalResponse();
    m_version = latin1(line.substr(0, blank));
    std::size_t at = blank + 1;
    if (at >= line.size() || line[at] < '0' || line[at] > '9')
        throw CParseError("Error parsing integer.");
    std::uint32_t code = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9')
        code = code * 10 + static_cast<std::uint32_t>(line[at++] - '0');
    m_status = static_cast<std::int32_t>(code);
    if (at == line.size())
        m_reason = String();
    else if (line[at] == ' ')
        m_reason = latin1(line.substr(at + 1));
    else
        throwIllegalResponse();
}

// Lines without a colon are passed over, among them the empty ones at the end of the head.
void CHTTPResponse::parseHeaders(const std::string& text)
{
    String recent = String::null();
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            // A continuation line extends the header before it, its indent replaced by a line
            // break. One that precedes every header is dropped.
            if (!recent.isNull()) {
                const String old = m_headers.getString(recent, String());
                m_headers.setString(recent, old + "\r\n" + latin1(trimBlanks(line)));
            }
        } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
            const String name = latin1(trimBlanks(line.substr(0, colon)));
            String value = latin1(trimBlanks(line.substr(colon + 1)));
            // A repeated header is merged: "1" and then "2" become "1,2".
            if (m_headers.contains(name))
                value = m_headers.getString(name, String()) + "," + value;
            m_headers.setString(name, value);
            recent = name;
        }
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
}

// Turns true only after a read has met the end; an empty body is not recognized before that.
bool CHTTPResponse::isBodyEnd()
{
    return readHead(false) && m_bodyEnded;
}

// Reads the line with the next chunk's size. True means that m_chunkRemaining is set; false means
// that the body has ended or, when not blocking, that the line is incomplete. Nothing is consumed
// until the line is complete, so another call can start over from its first byte.
bool CHTTPResponse::readChunkSize(bool blocking)
{
    // The shortest lines: "0" CR LF for the first chunk, and the same after the CR LF that closes
    // the previous chunk's data.
    const std::int32_t need = m_firstChunk ? 3 : 5;
    for (;;) {
        if (m_pending < 12) {
            std::memmove(m_buffer.data(), m_buffer.data() + (m_fill - m_pending), static_cast<std::size_t>(m_pending));
            m_fill = m_pending;
            // Only what has come: a blocking read of the full 12 bytes would wait for data that a
            // server keeping its connection open after the last chunk never sends.
            std::int32_t got = m_in->readAvailable(m_buffer.data() + m_fill, 12 - m_pending);
            m_fill += got;
            m_pending += got;
        }
        const unsigned char* line = m_buffer.data() + (m_fill - m_pending);
        std::int32_t at = 0;
        bool complete = false;
        bool lineOk = m_pending >= need;
        if (lineOk && !m_firstChunk) {
            if (line[0] != '\r' || line[1] != '\n')
                throwIllegalResponse();
            at = 2;
        }
        std::int32_t value = 0;
        std::int32_t fieldStart = at;
        if (lineOk) {
            bool hexRun = true;
            while (at + 1 < m_pending && !(line[at] == '\r' && line[at + 1] == '\n')) {
                // At most 7 characters before CR LF, so the value fits 32 bits and the longest
                // line, 2 + 7 + 2 = 11 bytes, fits the 12 looked at. Characters after the first
                // non-hex one count here but do not change the value.
                if (at - fieldStart >= 7)
                    throwIllegalResponse();
                const int digit = hexValue(line[at]);
                if (digit < 0)
                    hexRun = false;
                else if (hexRun)
                    value = value * 16 + digit;
                ++at;
            }
            if (at - fieldStart >= 8)
                throwIllegalResponse();
            complete = at + 1 < m_pending;
        }
        if (complete) {
            // For CR LF "1A" CR LF, at is 4, so 6 bytes are consumed and the chunk has 1 * 16 + 10
            // = 26.
            m_pending -= at + 2;
            m_chunkRemaining = value;
            m_firstChunk = false;
            if (value == 0) {
                m_bodyEnded = true;
                return false;
            }
            return true;
        }
        if (m_in->isAtEnd()) {
            m_bodyEnded = true;
            return false;
        }
        if (!blocking)
            return false;
        // Blocking: wait for one more byte, then look again.
        std::memmove(m_buffer.data(), m_buffer.data() + (m_fill - m_pending), static_cast<std::size_t>(m_pending));
        m_fill = m_pending;
        const std::int32_t got = m_in->read(m_buffer.data() + m_fill, 1);
        m_fill += got;
        m_pending += got;
        if (got == 0 && m_in->isAtEnd()) {
            m_bodyEnded = true;
            return false;
        }
    }
}

// Returns what it got, possibly less than count. An unchunked body runs until the stream ends;
// Content-Length is not consulted.
std::int32_t CHTTPResponse::readBody(void* buffer, std::int32_t count, bool blocking)
{
    if (!readHead(blocking))
        return 0;
    if (m_state != 1 || count <= 0 || m_bodyEnded)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    std::int32_t total = 0;
    for (;;) {
        std::int32_t n = count;
        // Before the first chunk, and after a size line that was incomplete, this makes n 0:
        // nothing is copied and control falls through to readChunkSize().
        if (m_chunked)
            n = std::min(n, m_chunkRemaining);
        std::int32_t got = 0;
        if (m_pending > 0) {
            n = std::min(n, m_pending);
            std::memcpy(out, m_buffer.data() + (m_fill - m_pending), static_cast<std::size_t>(n));
            m_pending -= n;
            got = n;
        } else if (n > 0) {
            got = readStream(out, n, blocking);
        }
        out += got;
        count -= got;
        total += got;
        if (m_chunked)
            m_chunkRemaining -= got;
        // Fewer bytes than asked for means that the stream has ended or, when not blocking, has no
        // more for now.
        if (got < n) {
            if (m_in->isAtEnd())
                m_bodyEnded = true;
            return total;
        }
        // Done before the count is tested, so that a read which exactly empties the last chunk can
        // also find the closing zero size and mark the end.
        if (m_chunked && m_chunkRemaining == 0 && !readChunkSize(blocking))
            return total;
        if (count <= 0)
            return total;
    }
}

} // namespace peru::net
