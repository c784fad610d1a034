/*
 * Fetches an "http" address and hands out the response body as a stream. Reads on CHTTPInStream
 * drive CHTTPClient::step(), which resolves the name, connects, and then lets CHTTPOperation send
 * the request through CHTTPRequest and wait for the response head. Client, operation and request
 * each keep their progress in a state number, so a step that cannot go on returns false and the
 * next call resumes there. A redirect puts client and operation back to state 0. Once the head is
 * in, body bytes come straight from CHTTPResponse, counted against the stream's bound. One
 * deadline, started by the first step, spans all of this.
 */
#include "framework/platform/net/http_client.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "framework/core/error/error_hooks.h"
#include "framework/core/io/stream_error.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/number_conversion.h"
#include "framework/core/text/string_format.h"
#include "framework/platform/net/proxy_manager.h"

namespace peru::net {

namespace {

// UTF-8 text as Latin-1 bytes; characters beyond Latin-1 cannot go into a head and become "?".
std::string latin1Bytes(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t code = c;
        std::size_t length = 1;
        // Joins 5 and 6 payload bits: C3 A9 gives 3 * 64 + 0x29 = 0xE9, one byte of output, while
        // C4 80 gives 0x100 and so "?". A stray continuation byte is copied as it is.
        if (c >= 0xC0 && c < 0xE0 && i + 1 < utf8.size()) {
            code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            length = 2;
        } else if (c >= 0xE0) {
            // Just beyond the range, so that a three- or four-byte sequence yields a single "?"
            // and is passed over whole.
            code = 0x100;
            length = c >= 0xF0 ? 4 : 3;
        }
        out += code <= 0xFF ? static_cast<char>(code) : '?';
        i += length;
    }
    return out;
}

// Every line break in a header value (CR LF, CR or LF) becomes CR LF blank: a folded line.
std::string foldValue(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' || value[i] == '\n') {
            // CR LF is one break; if the LF were not skipped here, it would add a second folded
            // line.
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            out += "\r\n ";
        } else {
            out += value[i];
        }
    }
    return out;
}

} // namespace

// ---- request ----

CHTTPRequest::CHTTPRequest() = default;

// Takes the request back to before its first byte. The next send builds the head again from the
// method, target and headers of that moment; the headers themselves are kept.
void CHTTPRequest::discardHead()
{
    m_head.clear();
    m_headWritten = 0;
    m_headState = 0;
    m_bodyWritten = 0;
}

void CHTTPRequest::setMethod(const String& method)
{
    m_method = method;
    discardHead();
}

void CHTTPRequest::setTarget(const String& target)
{
    m_target = target;
    discardHead();
}

void CHTTPRequest::setOutStream(const P<IOutStream>& out)
{
    m_out = out;
    discardHead();
}

// Unlike the other setters, this leaves a head that is already built alone, so a change shows only
// in a head built later. Set headers before the first send or after something that discards the
// head.
void CHTTPRequest::setHeader(const String& name, const String& value)
{
    if (value.isNull())
        m_headers.remove(name);
    else
        m_headers.setString(name, value);
}

void CHTTPRequest::buildHead()
{
    std::string head = m_method.str() + " " + m_target.str() + " " + m_version.str() + "\r\n";
    // The list's own order: for the headers of a fetch "Connection", "Host", "Content-Length".
    P<IConstEnum> names = m_headers.createNameEnum();
    while (names->hasNext()) {
        PC<IBase> entry;
        names->next(entry);
        const String name(const_cast<IString*>(interfaceCast<IString>(entry.get())));
        head += name.str() + ": " + foldValue(m_headers.getString(name, String()).str()) + "\r\n";
    }
    head += "\r\n";
    // Converted as a whole, so that m_head.size() is the number of bytes that go out and
    // sendHead() can measure its progress against it.
    m_head = latin1Bytes(head);
    m_headWritten = 0;
    m_headState = 1;
}

const std::string& CHTTPRequest::getHeadBytes()
{
    if (m_headState == 0)
        buildHead();
    return m_head;
}

// Head states: 0 not built, 1 built and perhaps partly sent, 2 sent, 3 request finished. True
// means that the whole head is out, so repeated calls after that are harmless and write nothing.
bool CHTTPRequest::sendHead(bool blocking)
{
    if (m_headState == 0)
        buildHead();
    if (m_headState == 1) {
        const auto left = static_cast<std::int32_t>(m_head.size()) - m_headWritten;
        if (blocking) {
            m_out->write(m_head.data() + m_headWritten, left);
            m_headWritten += left;
        } else {
            // The stream may take only a part: if it takes 150 of 200 bytes, the next call offers
            // the remaining 50.
            m_headWritten += m_out->writeAvailable(m_head.data() + m_headWritten, left);
        }
        if (m_headWritten >= static_cast<std::int32_t>(m_head.size()))
            m_headState = 2;
    }
    return m_headState >= 2;
}

// Pushes out the rest of the head first. Returns 0 while the head is incomplete, and also after
// finish(), so the caller must keep the bytes and offer them again.
std::int32_t CHTTPRequest::writeBody(const void* bytes, std::int32_t count, bool blocking)
{
    sendHead(blocking);
    if (m_headState != 2)
        return 0;
    std::int32_t written = count;
    if (blocking)
        m_out->write(bytes, count);
    else
        written = m_out->writeAvailable(bytes, count);
    m_bodyWritten += written;
    return written;
}

// Writes no end mark of its own; it only makes sure that the head is out and then bars further
// body bytes.
bool CHTTPRequest::finish(bool blocking)
{
    sendHead(blocking);
    if (m_headState == 2)
        m_headState = 3;
    return m_headState == 3;
}

// ---- operation ----

CHTTPOperation::CHTTPOperation()
    : m_request(adoptPtr(new CHTTPRequest())), m_response(adoptPtr(new CHTTPResponse()))
{
}

void CHTTPOperation::addListener(IHTTPListener* listener)
{
    m_listeners.add(PFrail<IHTTPListener>(listener, false));
}

void CHTTPOperation::removeListener(IHTTPListener* listener)
{
    m_listeners.remove(listener);
}

template <class Call> void CHTTPOperation::notify(Call call)
{
    // Last to first, re-reading the count, so that a listener may remove entries while it is told.
    for (std::int32_t i = m_listeners.getCount() - 1; i >= 0; i = std::min(i - 1, m_listeners.getCount() - 1)) {
        // With four entries and i at 3, a listener that removes two leaves a count of 2, and the
        // next index is min(2, 1) = 1, still inside the list.
        const PFrail<IHTTPListener> listener = m_listeners.get(i);
        if (listener)
            call(*listener.get());
    }
}

// Keeps the length header in step with the body: the size if known, no header at all for size -1.
// The marker belongs to the former stream and is dropped with it.
void CHTTPOperation::setRequestBody(const P<IInStream>& body)
{
    m_body = body;
    m_marker.reset();
    m_markerTaken = false;
    if (!body)
        m_request->setHeader(String("Content-Length"), String("0"));
    else if (body->getSize() == -1)
        m_request->setHeader(String("Content-Length"), String::null());
    else
        m_request->setHeader(String("Content-Length"), int64ToString(body->getSize()));
}

// Returns true once the body has been handed over completely, or if there is none. Bytes read but
// not yet accepted stay between m_sendPosition and m_sendFill, so a later call sends them before
// it reads more.
bool CHTTPOperation::sendBody(bool blocking)
{
    if (!m_body)
        return true;
    if (!m_markerTaken) {
        // Taken before the first byte is read, so that reset() can go back to the start. A null
        // marker does no harm until then.
        m_marker = checkedInterfaceCast<IResetableInStream>(m_body.get())->createMarker();
        m_markerTaken = true;
    }
    m_sendBuffer.resize(2048);
    for (;;) {
        while (m_sendPosition < m_sendFill) {
            const std::int32_t taken = m_request->writeBody(m_sendBuffer.data() + m_sendPosition,
                                                            m_sendFill - m_sendPosition, blocking);
            m_sendPosition += taken;
            m_bodySent += taken;
            notify([this](IHTTPListener& listener) { listener.onSendProgress(m_bodySent); });
            // The stream accepts nothing at present; the unsent rest waits in the buffer for the
            // next step.
            if (taken == 0)
                return false;
        }
        m_sendFill = blocking ? m_body->read(m_sendBuffer.data(), 2048) : m_body->readAvailable(m_sendBuffer.data(), 2048);
        m_sendPosition = 0;
        if (m_sendFill == 0)
            break;
    }
    // An empty read means either the end or, when not blocking, that the body has no data yet;
    // only the former completes it.
    return m_body->isAtEnd();
}

// The states are tested in ascending order, so one call runs through as many as it can: 0 head, 1
// body, 2 finishing, 3 waiting for the response head, 4 done. The response body is not read here.
bool CHTTPOperation::step(bool blocking)
{
    if (m_state == 0) {
        const std::int64_t size = m_body ? m_body->getSize() : 0;
        notify([size](IHTTPListener& listener) { listener.onSendStart(size); });
        m_bodySent = 0;
        if (m_request->sendHead(blocking))
            m_state = 1;
    }
    if (m_state == 1 && sendBody(blocking))
        m_state = 2;
    if (m_state == 2) {
        notify([](IHTTPListener& listener) { listener.onSendComplete(); });
        m_bodySent = 0;
        if (m_request->finish(blocking))
            m_state = 3;
    }
    if (m_state == 3 && m_response->readHead(blocking))
        m_state = 4;
    return m_state == 4;
}

// Prepares the same request for another connection. A body that was never started needs no
// rewinding; one that was started must have given a marker, or this throws. Clearing fill and
// position drops leftover bytes, which would otherwise go out ahead of the rewound body.
void CHTTPOperation::reset()
{
    m_request->discardHead();
    m_response->reset();
    m_state = 0;
    m_sendPosition = 0;
    m_sendFill = 0;
    if (m_body && m_markerTaken) {
        if (!m_marker)
            throw CError(localize("peru.net.CHTTPOperation.cannotReset.requestBodyStreamNotResetable",
                                  "Cannot reset HTTP operation because the request body stream is not resetable."),
                         String());
        checkedInterfaceCast<IResetableInStream>(m_body.get())->resetTo(*m_marker);
    }
}

// ---- client ----

CHTTPClient::CHTTPClient() : m_operation(adoptPtr(new CHTTPOperation()))
{
}

// Sets up the request without connecting. Another scheme is refused before any member changes. The
// client's state, redirect count and deadline are left alone, since redirected() calls this in the
// middle of a fetch.
void CHTTPClient::open(const IURI& address)
{
    if (!address.isScheme("http"))
        throw CURITypeNotSupportedError(cloneURI(address));
    m_address = cloneURI(address);
    const String port = address.hasPort() && !address.getPortText().isEmpty() ? address.getPortText() : String("80");
    m_target = createURI(String("tcp"), String::null(), address.getHost(), port, String::null(), String::null(),
                         String::null());
    m_proxy = getProxyManager()->getProxy(String("http"), address.getHost());
    if (m_proxy && !m_proxy->hasPort())
        m_proxy = createURI(String("tcp"), String::null(), m_proxy->getHost(), String("8080"), String::null(),
                            String::null(), String::null());
    m_operation->setRequestBody(nullptr);
    m_operation->getRequest()->setMethod(String("GET"));
    // "/" for an address without a path; the fragment stays with the client.
    String target = address.getRawPath().isEmpty() ? String("/") : address.getRawPath();
    if (address.hasQuery())
        target = target + "?" + address.getRawQuery();
    if (m_proxy)
        target = String("http://") + address.getRawAuthority() + target;
    m_operation->getRequest()->setTarget(target);
}

// A negative deadline means that the clock has not started; the first call starts it. Redirects do
// not restart it, so a chain of them shares one limit.
void CHTTPClient::checkDeadline()
{
    if (m_deadline < 0)
        m_deadline = nowMillis() + m_fetchTimeout;
    else if (nowMillis() >= m_deadline)
        throw win32::CSocketError(win32::kSocketTimedOut);
}

// Must run for each new connection before the operation's first step on it. Setting the out stream
// discards the old head, so the next one carries the new Host, which names the target server even
// when the connection goes to a proxy.
void CHTTPClient::attachConnection()
{
    m_operation->getRequest()->setOutStream(m_connection->getOutStream());
    m_operation->getResponse()->setInStream(m_connection->getInStream());
    m_operation->getRequest()->setHeader(String("Host"), m_target->getHost() + ":" + m_target->getPortText());
    m_operation->getRequest()->setHeader(String("Connection"), String("close"));
}

// Returns true if a new fetch has been set up. Without a usable Location, or with one that leads
// to another scheme, it returns false and the redirect response itself becomes the result.
bool CHTTPClient::redirected()
{
    const P<CHTTPResponse>& response = m_operation->getResponse();
    const std::int32_t status = response->getStatus();
    if (status != 301 && status != 302 && status != 303 && status != 307)
        return false;
    const String location = response->getHeader(String("Location"));
    if (location.isEmpty())
        return false;
    P<IURI> next = parseURI(location);
    // Servers send relative addresses too; they name a place on the current server.
    if (!next->hasScheme())
        next->resolve(*m_address);
    if (!next->isScheme("http"))
        return false;
    // Ten redirects are followed; the eleventh throws, naming the address that sent it.
    if (m_redirects >= kMaxRedirects)
        throw CURIError(String("Too many redirects"), m_address);
    ++m_redirects;
    // The new address was resolved against m_address above, which open() now replaces. open() also
    // clears the request body, so the reset that follows has nothing to rewind.
    open(*next);
    m_operation->reset();
    if (m_connection)
        m_connection->close();
    m_connection.reset();
    m_state = 0;
    return true;
}

// States: 0 start, 1 resolving, 2 resolved, 3 connecting, 4 connected, 5 exchanging, 6 response
// head in. Blocking repeats until 6; otherwise one pass goes as far as it can without waiting and
// returns false if that is short of 6.
bool CHTTPClient::step(bool blocking)
{
    do {
        if (m_state == 6)
            return true;
        checkDeadline();
        if (m_state == 0) {
            // With a proxy it is the proxy's name that is looked up, and also the one that a
            // failure reports.
            m_resolving = m_proxy ? m_proxy : m_target;
            m_resolution = getNetNameResolverManager()->startResolutionOrThrow(*m_resolving);
            m_state = 1;
        }
        if (m_state == 1) {
            // Polls every 10 ms, checking the deadline each time, so a slow lookup cannot outlast
            // the fetch limit.
            while (blocking && !m_resolution->isDone()) {
                checkDeadline();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (m_resolution->isDone()) {
                m_resolvedAddress = m_resolution->getAddress();
                m_resolution.reset();
                if (!m_resolvedAddress) {
                    String text;
                    localize("peru.CHTTPClient.AdressNotFound", "The adress %URI% could'nt be resolved.")
                        .replaceTo(text, String("%URI%"), m_resolving->toString());
                    throw CURIError(text, nullptr);
                }
                m_state = 2;
            }
        }
        if (m_state == 2) {
            // A socket connection is given the fetch's own deadline, as checkDeadline() cannot run
            // while a call on the socket is waiting.
            m_connection = createConnection(*m_resolvedAddress, 0, true);
            if (auto* socketConnection = interfaceCast<win32::CSocketConnection>(m_connection.get()))
                if (socketConnection->getSocket())
                    socketConnection->getSocket()->setDeadline(m_deadline);
            m_state = 3;
        }
        if (m_state == 3) {
            if (blocking)
                m_connection->waitConnected();
            if (m_connection->isConnected())
                m_state = 4;
        }
        if (m_state == 4) {
            attachConnection();
            m_state = 5;
        }
        // redirected() is asked only once the response head is in. If it returns true, the state
        // is 0 again and a blocking call loops to the new address.
        if (m_state == 5 && m_operation->step(blocking) && !redirected())
            m_state = 6;
    } while (blocking && m_state != 6);
    return m_state == 6;
}

// ---- error ----

namespace {
// Gives, for status 404 without a known server, "HTTP error 404 (unknown): Not Found". The reason
// is appended after formatting, so a percent sign in it is not read as a placeholder.
String httpErrorText(std::int32_t status, const String& reason, const P<INetAddress>& server)
{
    CStringFormat format(String("%s %d (%s)"));
    format.pushString(localize("peru.net.CHTTPError.msg", "HTTP error"));
    format.pushInt(status, true);
    format.pushString(server ? server->toString() : String("unknown"));
    String text = format.getResult();
    if (!reason.isEmpty())
        text = text + ": " + reason;
    return text;
}
} // namespace

CHTTPError::CHTTPError(std::int32_t status, const String& reason, const P<INetAddress>& server,
                       const P<IURI>& address)
    : CURIError(httpErrorText(status, reason, server), address), m_status(status)
{
}

P<CException> CHTTPError::clone() const
{
    return P<CException>(adoptPtr(new CHTTPError(*this)));
}

// ---- input stream ----

CHTTPInStream::CHTTPInStream(const IURI& address, std::int64_t maxBodySize)
    : m_address(cloneURI(address)), m_client(adoptPtr(new CHTTPClient())), m_maxBodySize(maxBodySize)
{
    m_client->open(address);
}

// Has an effect only before the first step, which fixes the deadline. Ignored on a closed stream.
void CHTTPInStream::setFetchTimeout(std::int32_t milliseconds)
{
    if (m_client)
        m_client->setFetchTimeout(milliseconds);
}

void CHTTPInStream::checkOpen()
{
    if (!m_client)
        throw CStreamClosedError(m_address);
}

// The response is kept once its head has arrived, so the client is not stepped again. The status
// is tested on every call: after an error response each further read throws the same error.
CHTTPResponse* CHTTPInStream::getResponse(bool blocking)
{
    if (!m_response && m_client->step(blocking))
        m_response = m_client->getOperation()->getResponse();
    if (!m_response)
        return nullptr;
    if (m_response->isClientError() || m_response->isServerError())
        throw CHTTPError(m_response->getStatus(), m_response->getReasonPhrase(), m_client->getResolvedAddress(),
                         m_address);
    return m_response.get();
}

std::int32_t CHTTPInStream::readBody(void* buffer, std::int32_t count, bool blocking)
{
    checkOpen();
    checkStreamCount(count, "read");
    CHTTPResponse* response = getResponse(blocking);
    if (!response)
        return 0;
    m_client->checkDeadline();
    // One byte beyond the bound tells a body that is too large from one that just fits.
    const std::int64_t room = m_maxBodySize - m_position + 1;
    // With a bound of 100 and 98 bytes delivered, room is 3: a third byte proves the body too
    // large and throws, while two just fit. The position does not advance on that throw.
    const auto asked = static_cast<std::int32_t>(std::min<std::int64_t>(count, std::max<std::int64_t>(room, 0)));
    const std::int32_t got = response->readBody(buffer, asked, blocking);
    if (m_position + got > m_maxBodySize)
        throw CError(String("HTTP response body too large"), String());
    m_position += got;
    return got;
}

std::int32_t CHTTPInStream::read(void* buffer, std::int32_t count)
{
    return readBody(buffer, count, true);
}

std::int32_t CHTTPInStream::readAvailable(void* buffer, std::int32_t count)
{
    return readBody(buffer, count, false);
}

// Throws if the body ends early; the bytes read until then are in the buffer and already counted
// in the position.
std::int32_t CHTTPInStream::readFully(void* buffer, std::int32_t count)
{
    std::int32_t total = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (total < count) {
        const std::int32_t got = readBody(bytes + total, count - total, true);
        if (got == 0)
            break;
        total += got;
    }
    if (total < count)
        throw CEndOfStreamError(m_address);
    return total;
}

// Skips by reading into a scratch buffer, so skipped bytes count toward the body limit and the
// deadline applies. 2500 bytes go as 1024, 1024 and 452; a short piece stops the loop.
std::int32_t CHTTPInStream::skipBody(std::int32_t count, bool blocking)
{
    checkOpen();
    m_scratch.resize(1024);
    std::int32_t total = 0;
    while (total < count) {
        const std::int32_t piece = std::min<std::int32_t>(count - total, 1024);
        const std::int32_t got = readBody(m_scratch.data(), piece, blocking);
        total += got;
        if (got < piece)
            break;
    }
    return total;
}

std::int32_t CHTTPInStream::skip(std::int32_t count)
{
    return skipBody(count, true);
}

std::int32_t CHTTPInStream::skipAvailable(std::int32_t count)
{
    return skipBody(count, false);
}

void CHTTPInStream::skipFully(std::int32_t count)
{
    if (skipBody(count, true) < count)
        throw CEndOfStreamError(m_address);
}

// Does not wait: false may just mean that the head or the end has not been seen yet. It can move
// the fetch along and throw its errors.
bool CHTTPInStream::isAtEnd()
{
    checkOpen();
    CHTTPResponse* response = getResponse(false);
    return response && response->isBodyEnd();
}

// Returns -1 while the head is outstanding and when the length is absent, malformed or negative; a
// later call then looks again. A valid length is remembered. It is informative only, as reading
// does not rely on it.
std::int64_t CHTTPInStream::getSize()
{
    checkOpen();
    if (m_contentLength == -1) {
        if (CHTTPResponse* response = getResponse(false)) {
            std::string text = response->getHeader(String("Content-Length")).str();
            const std::size_t from = text.find_first_not_of(' ');
            const std::size_t to = text.find_last_not_of(' ');
            if (from != std::string::npos) {
                try {
                    const std::int64_t value = parseInt64(String(text.substr(from, to - from + 1)));
                    if (value >= 0)
                        m_contentLength = value;
                } catch (const CParseError&) {
                }
            }
        }
    }
    return m_contentLength;
}

// The null client is the mark of a closed stream that checkOpen() tests; address and position
// remain available.
void CHTTPInStream::close()
{
    m_response.reset();
    m_client.reset();
}

} // namespace peru::net
