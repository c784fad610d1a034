#pragma once
// Streams on local files, and the stream factory that opens them for "file" URIs and plain
// paths. Share mode 0 takes an exclusive, non-blocking flock on the open file, so two
// exclusive openers (in this process or another) refuse each other with a sharing violation;
// modes 1 and 2 take no lock and so do not keep a later writer out.
#include <atomic>
#include <string>

#include "framework/core/io/stream.h"
#include "framework/core/io/stream_manager.h"
#include "framework/core/thread/thread.h"

namespace peru::win32 {

class CDiskIOStream : public CObject, public virtual ISeekableIOStream
{
public:
    // The kind of marker disk streams accept; a marker of one disk stream suits any other.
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

    // share: 0 exclusive, 1 others may read, 2 others may read and write. creation: 1 open an
    // existing file, 2 create or truncate (after the exclusive lock holds), 3 open or create.
    // access: bit 0 read, bit 1 write. The position starts at 0 in every mode.
    CDiskIOStream(const IURI& uri, std::int32_t share, std::int32_t creation, std::int32_t access, bool deleteOnClose);
    ~CDiskIOStream() override;
    CDiskIOStream(const CDiskIOStream&) = delete;
    CDiskIOStream& operator=(const CDiskIOStream&) = delete;

    std::int64_t getPosition() override;
    std::int64_t getSize() override;
    bool isClosed() override;
    // With delete on close the file goes with it. Closing again does nothing.
    void close() override;
    P<IURI> getURI() override;

    // One read: fewer bytes than asked raise CEndOfStreamError, and those bytes stay consumed.
    std::int32_t readFully(void* buffer, std::int32_t count) override;
    // 0 at the end of the file.
    std::int32_t read(void* buffer, std::int32_t count) override;
    std::int32_t readAvailable(void* buffer, std::int32_t count) override { return read(buffer, count); }
    // Seeks by count without looking at the size.
    void skipFully(std::int32_t count) override;
    // Stops at the end of the file; a negative count moves back.
    std::int32_t skip(std::int32_t count) override;
    std::int32_t skipAvailable(std::int32_t count) override { return skip(count); }
    bool isAtEnd() override;

    void write(const void* buffer, std::int32_t count) override;
    std::int32_t writeAvailable(const void* buffer, std::int32_t count) override;
    // Pushes the written bytes to the device.
    void flush() override;

    P<IStreamMarker> createMarker() override;
    void resetTo(IStreamMarker& marker) override;

    // Offsets are not clamped: beyond the end is allowed, before the start is an error.
    void seekFromStart(std::int64_t offset) override;
    void seekFromEnd(std::int64_t offset) override;
    void seekRelative(std::int64_t offset) override;

private:
    void checkOpen() const;
    void seek(std::int64_t offset, int whence);
    void closeFile() noexcept;

    std::atomic<int> m_fd{-1};
    P<IMutex> m_mutex;
    P<IURI> m_uri;
    std::string m_path;
    bool m_deleteOnClose = false;
};

// The read-only face: an existing file, opened for reading.
class CDiskInStream : public CObject, public virtual ISeekableInStream
{
public:
    CDiskInStream(const IURI& uri, std::int32_t share);

    std::int64_t getPosition() override { return m_stream.getPosition(); }
    std::int64_t getSize() override { return m_stream.getSize(); }
    bool isClosed() override { return m_stream.isClosed(); }
    void close() override { m_stream.close(); }
    P<IURI> getURI() override { return m_stream.getURI(); }
    std::int32_t readFully(void* buffer, std::int32_t count) override { return m_stream.readFully(buffer, count); }
    std::int32_t read(void* buffer, std::int32_t count) override { return m_stream.read(buffer, count); }
    std::int32_t readAvailable(void* buffer, std::int32_t count) override
    {
        return m_stream.readAvailable(buffer, count);
    }
    void skipFully(std::int32_t count) override { m_stream.skipFully(count); }
    std::int32_t skip(std::int32_t count) override { return m_stream.skip(count); }
    std::int32_t skipAvailable(std::int32_t count) override { return m_stream.skipAvailable(count); }
    bool isAtEnd() override { return m_stream.isAtEnd(); }
    P<IStreamMarker> createMarker() override { return m_stream.createMarker(); }
    void resetTo(IStreamMarker& marker) override { m_stream.resetTo(marker); }
    void seekFromStart(std::int64_t offset) override { m_stream.seekFromStart(offset); }
    void seekFromEnd(std::int64_t offset) override { m_stream.seekFromEnd(offset); }
    void seekRelative(std::int64_t offset) override { m_stream.seekRelative(offset); }

private:
    CDiskIOStream m_stream;
};

// The write-only face.
class CDiskOutStream : public CObject, public virtual ISeekableOutStream
{
public:
    CDiskOutStream(const IURI& uri, std::int32_t share, std::int32_t creation, bool deleteOnClose);

    std::int64_t getPosition() override { return m_stream.getPosition(); }
    std::int64_t getSize() override { return m_stream.getSize(); }
    bool isClosed() override { return m_stream.isClosed(); }
    void close() override { m_stream.close(); }
    P<IURI> getURI() override { return m_stream.getURI(); }
    void write(const void* buffer, std::int32_t count) override { m_stream.write(buffer, count); }
    std::int32_t writeAvailable(const void* buffer, std::int32_t count) override
    {
        return m_stream.writeAvailable(buffer, count);
    }
    void flush() override { m_stream.flush(); }
    P<IStreamMarker> createMarker() override { return m_stream.createMarker(); }
    void resetTo(IStreamMarker& marker) override { m_stream.resetTo(marker); }
    void seekFromStart(std::int64_t offset) override { m_stream.seekFromStart(offset); }
    void seekFromEnd(std::int64_t offset) override { m_stream.seekFromEnd(offset); }
    void seekRelative(std::int64_t offset) override { m_stream.seekRelative(offset); }

private:
    CDiskIOStream m_stream;
};

// Serves "file" URIs and URIs without a scheme; refuses every other scheme without touching
// the disk. Input streams open for reading, output streams for writing, IO streams for both.
class CDiskStreamFactory : public CStreamFactoryBase
{
public:
    P<IInStream> tryOpenInStream(const IURI& uri, std::int32_t share) override;
    P<IResetableInStream> tryOpenResetableInStream(const IURI& uri, std::int32_t share) override;
    P<ISeekableInStream> tryOpenSeekableInStream(const IURI& uri, std::int32_t share) override;
    P<IOutStream> tryOpenOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                   bool deleteOnClose) override;
    P<IResetableOutStream> tryOpenResetableOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                     bool deleteOnClose) override;
    P<ISeekableOutStream> tryOpenSeekableOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                   bool deleteOnClose) override;
    P<IIOStream> tryOpenIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                 bool deleteOnClose) override;
    P<IResetableIOStream> tryOpenResetableIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                   bool deleteOnClose) override;
    P<ISeekableIOStream> tryOpenSeekableIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                 bool deleteOnClose) override;
};

// The stream manager's creator: a manager with the disk stream factory registered.
void createStreamManagerWithDiskFactory(P<IStreamManager>& out);

} // namespace peru::win32
