#pragma once
// A seekable read-write stream over one memory block. The block may be shared with the caller:
// bytes written through the stream show in it at once.
#include "framework/core/data/memory_block.h"
#include "framework/core/io/stream.h"
#include "framework/core/thread/thread.h"

namespace peru {

class CMemoryIOStream : public CObject, public virtual ISeekableIOStream
{
public:
    struct IMarker : virtual IStreamMarker
    {
        virtual std::int64_t getPosition() = 0;
    };
    class CMarker : public CObject, public virtual IMarker
    {
    public:
        explicit CMarker(std::int64_t position) : m_position(position) {}
        void invalidate() override {}
        std::int64_t getPosition() override { return m_position; }

    private:
        std::int64_t m_position;
    };

    // Without a block the stream starts with an empty one of its own; the URI is copied.
    explicit CMemoryIOStream(const P<IMemoryBlock>& block = nullptr, const IURI* uri = nullptr);

    std::int64_t getPosition() override;
    std::int64_t getSize() override;
    bool isClosed() override;
    void close() override;
    P<IURI> getURI() override;

    std::int32_t readFully(void* buffer, std::int32_t count) override;
    std::int32_t read(void* buffer, std::int32_t count) override;
    std::int32_t readAvailable(void* buffer, std::int32_t count) override { return read(buffer, count); }
    void skipFully(std::int32_t count) override;
    std::int32_t skip(std::int32_t count) override;
    std::int32_t skipAvailable(std::int32_t count) override { return skip(count); }
    bool isAtEnd() override;

    void write(const void* buffer, std::int32_t count) override;
    std::int32_t writeAvailable(const void* buffer, std::int32_t count) override;
    void flush() override;

    P<IStreamMarker> createMarker() override;
    void resetTo(IStreamMarker& marker) override;

    // Outside 0 ... size raises CInvalidArgError and leaves the position alone.
    void seekFromStart(std::int64_t offset) override;
    void seekFromEnd(std::int64_t offset) override;
    void seekRelative(std::int64_t offset) override;

    // The block itself, not a copy.
    const P<IMemoryBlock>& getBlock() const { return m_block; }

private:
    void checkOpen();
    // Reads or skips (buffer null) up to count bytes; the caller holds the lock.
    std::int32_t take(void* buffer, std::int32_t count);

    P<IMutex> m_mutex;
    P<IMemoryBlock> m_block;
    P<IURI> m_uri;
    std::int64_t m_position = 0;
    bool m_closed = false;
};

} // namespace peru
