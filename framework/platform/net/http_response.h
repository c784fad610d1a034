#pragma once
// The answer of an HTTP server, read from a connection's input stream: the head (status line and
// header lines), then the body, with the chunked transfer coding decoded. Every read is blocking
// or not as asked. A body that is not chunked ends with the connection: requests always ask the
// server to close it.
#include <cstdint>
#include <vector>

#include "framework/core/data/value_list.h"
#include "framework/core/io/stream.h"

namespace peru::net {

class CHTTPResponse : public CObject
{
public:
    // The head may not grow beyond this; a longer one is not a response this client reads.
    static constexpr std::int32_t kMaxHeadSize = 64 * 1024;

    explicit CHTTPResponse(const P<IInStream>& in = nullptr);

    void setInStream(const P<IInStream>& in) { m_in = in; }
    // True once the head is parsed.
    bool readHead(bool blocking);
    // Body bytes copied into buffer; 0 while the head is not yet in.
    std::int32_t readBody(void* buffer, std::int32_t count, bool blocking);
    bool isBodyEnd();
    void reset();

    std::int32_t getStatus() const { return m_status; }
    String getReasonPhrase() const { return m_reason; }
    String getVersion() const { return m_version; }
    // The value, or the empty string.
    String getHeader(const String& name) const;
    bool isChunked() const { return m_chunked; }
    bool isClientError() const { return m_status >= 400 && m_status <= 499; }
    bool isServerError() const { return m_status >= 500 && m_status <= 599; }

private:
    void findHead();
    void parseStatusLine(const std::string& line);
    void parseHeaders(const std::string& text);
    // Reads the next chunk-size line; false when the read has to return now.
    bool readChunkSize(bool blocking);
    std::int32_t readStream(unsigned char* buffer, std::int32_t count, bool blocking);

    P<IInStream> m_in;
    std::int32_t m_state = 0;
    // Capacity bytes and one more for the terminating zero.
    std::vector<unsigned char> m_buffer;
    std::int32_t m_capacity = 1024;
    std::int32_t m_fill = 0;
    std::int32_t m_pending = 0;
    bool m_bodyEnded = false;
    bool m_chunked = false;
    std::int32_t m_chunkRemaining = 0;
    bool m_firstChunk = true;
    String m_version;
    std::int32_t m_status = 0;
    String m_reason;
    CValueList m_headers{false};
};

// The error of a response this client cannot read.
[[noreturn]] void throwIllegalResponse();

} // namespace peru::net
