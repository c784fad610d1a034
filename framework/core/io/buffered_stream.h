#pragma once
// A first-in, first-out byte queue with a stream face on both ends: writers append chunks, a
// reader takes bytes from the front. It never waits and has no lock: its owner serialises the
// writer and the reader.
#include <deque>

#include "framework/core/data/memory_block.h"
#include "framework/core/io/stream.h"

namespace peru {

class CBufferedIOStream : public CObject, public virtual IInStream, public virtual IOutStream
{
public:
    CBufferedIOStream() = default;

    // Always 0: a queue has no place of its own.
    std::int64_t getPosition() override { return 0; }
    // The bytes waiting.
    std::int64_t getSize() override { return m_size; }
    bool isClosed() override { return !m_open; }
    // Queued bytes stay readable.
    void close() override { m_open = false; }
    P<IURI> getURI() override { return nullptr; }

    // Takes nothing when fewer than count bytes wait.
    std::int32_t readFully(void* buffer, std::int32_t count) override;
    std::int32_t read(void* buffer, std::int32_t count) override;
    std::int32_t readAvailable(void* buffer, std::int32_t count) override { return read(buffer, count); }
    void skipFully(std::int32_t count) override;
    std::int32_t skip(std::int32_t count) override;
    std::int32_t skipAvailable(std::int32_t count) override { return skip(count); }
    // True only after close, even while bytes wait, so a reader copying to the end stops at
    // the writer's close.
    bool isAtEnd() override { return !m_open; }

    void write(const void* buffer, std::int32_t count) override;
    std::int32_t writeAvailable(const void* buffer, std::int32_t count) override;
    void flush() override {}

    // Drops every queued byte; open or closed stays as it was.
    void clear();

private:
    // Takes count bytes from the front, copying them when buffer is given.
    void takeFront(void* buffer, std::int32_t count);

    bool m_open = true;
    std::int32_t m_size = 0;
    std::int32_t m_readOffset = 0;
    std::deque<P<IMemoryBlock>> m_chunks;
};

} // namespace peru
