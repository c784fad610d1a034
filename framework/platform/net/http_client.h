#pragma once
// The HTTP/1.1 client: one GET of an "http" address over a plain TCP connection, directly or
// through the user's proxy, with redirects followed; and the input stream that delivers the body.
// Every step exists blocking and not: the GUI thread steps without waiting and keeps its events
// flowing in between. A fetch is bounded: at most 10 redirects, the connection time-outs, and a
// limit on the whole fetch (300 s unless set).
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/data/value_list.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/io/stream.h"
#include "framework/core/object/array.h"
#include "framework/platform/net/connection.h"
#include "framework/platform/net/http_response.h"
#include "framework/platform/net/name_resolver.h"

namespace peru::net {

class CHTTPRequest : public CObject
{
public:
    CHTTPRequest();

    void setMethod(const String& method);
    // The request target as it goes on the request line.
    void setTarget(const String& target);
    void setOutStream(const P<IOutStream>& out);
    // The null String removes the header.
    void setHeader(const String& name, const String& value);
    bool sendHead(bool blocking);
    std::int32_t writeBody(const void* bytes, std::int32_t count, bool blocking);
    bool finish(bool blocking);
    // The head as it goes out (built on first use).
    const std::string& getHeadBytes();
    void discardHead();

private:
    void buildHead();

    String m_method;
    String m_target;
    P<IOutStream> m_out;
    String m_version{"HTTP/1.1"};
    CValueList m_headers{false};
    std::string m_head;
    std::int32_t m_headWritten = 0;
    std::int32_t m_headState = 0;
    std::int64_t m_bodyWritten = 0;
};

// Told of the request body's progress by the operation it is registered with.
struct IHTTPListener : virtual IBase
{
    // On every step that is still sending the head: the body's size, -1 when unknown, 0 without a body.
    virtual void onSendStart(std::int64_t bodySize) = 0;
    // After every write of body bytes: the count sent so far.
    virtual void onSendProgress(std::int64_t sent) = 0;
    // On every step that finishes the request.
    virtual void onSendComplete() = 0;
};

class CHTTPOperation : public CObject
{
public:
    CHTTPOperation();

    // The list does not own its listeners: remove one before it goes away. Listeners are told
    // from the last registered to the first, and may remove themselves or others while told.
    void addListener(IHTTPListener* listener);
    // Removes the first registration of the listener; an unknown one is ignored.
    void removeListener(IHTTPListener* listener);

    const P<CHTTPRequest>& getRequest() const { return m_request; }
    const P<CHTTPResponse>& getResponse() const { return m_response; }
    // Null: no body ("Content-Length" 0). A body must be resetable for redirects.
    void setRequestBody(const P<IInStream>& body);
    bool step(bool blocking);
    void reset();

private:
    bool sendBody(bool blocking);
    template <class Call> void notify(Call call);

    P<CHTTPRequest> m_request;
    P<CHTTPResponse> m_response;
    P<IInStream> m_body;
    P<IStreamMarker> m_marker;
    bool m_markerTaken = false;
    std::int32_t m_state = 0;
    std::vector<unsigned char> m_sendBuffer;
    std::int32_t m_sendFill = 0;
    std::int32_t m_sendPosition = 0;
    std::int64_t m_bodySent = 0;
    TFrailArray<IHTTPListener> m_listeners;
};

class CHTTPClient : public CObject
{
public:
    static constexpr std::int32_t kMaxRedirects = 10;

    CHTTPClient();

    void open(const IURI& address);
    virtual bool step(bool blocking);
    const P<CHTTPOperation>& getOperation() const { return m_operation; }
    P<INetAddress> getResolvedAddress() const { return m_resolvedAddress; }
    // The limit of the whole fetch, counted from its first step; milliseconds.
    void setFetchTimeout(std::int32_t milliseconds) { m_fetchTimeout = milliseconds; }
    // Raises the time-out error once the fetch has run out of time.
    void checkDeadline();

private:
    bool redirected();
    void attachConnection();

    P<IURI> m_address;
    P<IURI> m_target;
    P<IURI> m_proxy;
    P<CHTTPOperation> m_operation;
    P<IURI> m_resolving;
    std::int32_t m_state = 0;
    P<INetNameResolution> m_resolution;
    P<INetAddress> m_resolvedAddress;
    P<IConnection> m_connection;
    std::int32_t m_redirects = 0;
    std::int32_t m_fetchTimeout = 300000;
    std::int64_t m_deadline = -1;
};

class CHTTPError : public CURIError
{
public:
    CHTTPError(std::int32_t status, const String& reason, const P<INetAddress>& server, const P<IURI>& address);
    P<CException> clone() const override;
    std::int32_t getStatus() const { return m_status; }

private:
    CHTTPError(const String& text, const P<IURI>& address, std::int32_t status);
    std::int32_t m_status;
};

class CHTTPInStream : public CObject, public virtual IInStream
{
public:
    static constexpr std::int64_t kDefaultMaxBodySize = 100LL * 1024 * 1024;

    explicit CHTTPInStream(const IURI& address, std::int64_t maxBodySize = kDefaultMaxBodySize);

    std::int32_t readFully(void* buffer, std::int32_t count) override;
    std::int32_t read(void* buffer, std::int32_t count) override;
    std::int32_t readAvailable(void* buffer, std::int32_t count) override;
    void skipFully(std::int32_t count) override;
    std::int32_t skip(std::int32_t count) override;
    std::int32_t skipAvailable(std::int32_t count) override;
    bool isAtEnd() override;
    std::int64_t getPosition() override { return m_position; }
    std::int64_t getSize() override;
    bool isClosed() override { return !m_client; }
    void close() override;
    P<IURI> getURI() override { return m_address; }

    void setFetchTimeout(std::int32_t milliseconds);

private:
    void checkOpen();
    // The response once its head is in; null before.
    CHTTPResponse* getResponse(bool blocking);
    std::int32_t readBody(void* buffer, std::int32_t count, bool blocking);
    std::int32_t skipBody(std::int32_t count, bool blocking);

    P<IURI> m_address;
    P<CHTTPClient> m_client;
    P<CHTTPResponse> m_response;
    std::int64_t m_contentLength = -1;
    std::int64_t m_position = 0;
    std::int64_t m_maxBodySize;
    std::vector<unsigned char> m_scratch;
};

} // namespace peru::net
