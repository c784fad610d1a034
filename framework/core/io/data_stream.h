/*
 * Declares interfaces that add integer transfer to plain streams, and adapters that implement them
 * over an existing stream. Apart from the integer calls, an adapter's methods forward to the
 * wrapped stream, so position, size and closed state live there. Nothing is buffered in between,
 * so integers and raw bytes can be mixed freely, but they must be read back in the order they were
 * written.
 */
#pragma once
// Streams that also carry 32-bit integers, for objects that serialise themselves. Integers are
// stored little-endian, as the chunk and language files store theirs.
#include <cstdint>

#include "framework/core/data/serializable.h"
#include "framework/core/io/stream.h"

namespace peru {

// Virtual inheritance leaves one IOutStream base in a class that reaches it by several paths.
struct IDataWriter : virtual IOutStream
{
    virtual void writeInt32(std::int32_t value) = 0;
};

struct IDataReader : virtual IInStream
{
    // CEndOfStreamError when fewer than four bytes are left.
    virtual std::int32_t readInt32() = 0;
};

// Writes through another output stream.
class CDataOutStream : public CObject, public virtual IDataWriter
{
public:
    explicit CDataOutStream(const P<IOutStream>& stream);

    void writeInt32(std::int32_t value) override;

    std::int64_t getPosition() override { return m_stream->getPosition(); }
    std::int64_t getSize() override { return m_stream->getSize(); }
    bool isClosed() override { return m_stream->isClosed(); }
    // Closes the wrapped stream itself, so whoever else holds that stream finds it closed too.
    void close() override { m_stream->close(); }
    P<IURI> getURI() override { return m_stream->getURI(); }
    void write(const void* buffer, std::int32_t count) override { m_stream->write(buffer, count); }
    std::int32_t writeAvailable(const void* buffer, std::int32_t count) override
    {
        return m_stream->writeAvailable(buffer, count);
    }
    void flush() override { m_stream->flush(); }

private:
    P<IOutStream> m_stream;
};

// Reads through another input stream.
class CDataInStream : public CObject, public virtual IDataReader
{
public:
    explicit CDataInStream(const P<IInStream>& stream);

    std::int32_t readInt32() override;

    std::int64_t getPosition() override { return m_stream->getPosition(); }
    std::int64_t getSize() override { return m_stream->getSize(); }
    bool isClosed() override { return m_stream->isClosed(); }
    void close() override { m_stream->close(); }
    P<IURI> getURI() override { return m_stream->getURI(); }
    // Moves the same position readInt32 uses, so a raw read between two integers shifts where the
    // next one starts.
    std::int32_t readFully(void* buffer, std::int32_t count) override { return m_stream->readFully(buffer, count); }
    std::int32_t read(void* buffer, std::int32_t count) override { return m_stream->read(buffer, count); }
    std::int32_t readAvailable(void* buffer, std::int32_t count) override
    {
        return m_stream->readAvailable(buffer, count);
    }
    void skipFully(std::int32_t count) override { m_stream->skipFully(count); }
    std::int32_t skip(std::int32_t count) override { return m_stream->skip(count); }
    std::int32_t skipAvailable(std::int32_t count) override { return m_stream->skipAvailable(count); }
    bool isAtEnd() override { return m_stream->isAtEnd(); }

private:
    P<IInStream> m_stream;
};

} // namespace peru
