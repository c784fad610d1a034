#pragma once
// Byte streams. Files, memory buffers, queues, pipes and sockets all offer these interfaces, and
// streams for URIs are opened through the process-wide stream manager, which asks its factories
// in turn. Positions and sizes are 64-bit; the counts of one call are 32-bit.
//
// The interfaces are stacked so that a stream of a richer kind can be passed wherever a plainer
// one is asked for: an IO stream is an input and an output stream, a seekable stream is a
// resetable one, and every kind of a family shares one declaration of each operation.
#include <cstdint>

#include "framework/core/io/uri.h"

namespace peru {

struct IStreamBase : virtual IBase
{
    virtual std::int64_t getPosition() = 0;
    // -1 when the stream cannot know it (sockets, pipes).
    virtual std::int64_t getSize() = 0;
    virtual bool isClosed() = 0;
    // Reads and writes raise CStreamClosedError from now on.
    virtual void close() = 0;
    // Null for streams that were not opened for a URI.
    virtual P<IURI> getURI() = 0;
};

struct IOutStream;

struct IInStream : virtual IStreamBase
{
    // Copies the rest of this stream into target in steps of bufferSize bytes. Without a buffer
    // one of bufferSize bytes is allocated for the call.
    void readAll(IOutStream& target, void* buffer, std::int32_t bufferSize);

    // Exactly count bytes, or CEndOfStreamError when the stream ends first.
    virtual std::int32_t readFully(void* buffer, std::int32_t count) = 0;
    // Up to count bytes, waiting where the stream can wait; fewer only at the end.
    virtual std::int32_t read(void* buffer, std::int32_t count) = 0;
    // What can be had without waiting; streams that never wait read as read() does.
    virtual std::int32_t readAvailable(void* buffer, std::int32_t count) = 0;
    virtual void skipFully(std::int32_t count) = 0;
    virtual std::int32_t skip(std::int32_t count) = 0;
    virtual std::int32_t skipAvailable(std::int32_t count) = 0;
    // For a stream of known size: the position at or beyond the size.
    virtual bool isAtEnd() = 0;
};

struct IOutStream : virtual IStreamBase
{
    // Copies the rest of source into this stream; the mirror of readAll.
    void writeAll(IInStream& source, void* buffer, std::int32_t bufferSize);

    // Writes all count bytes.
    virtual void write(const void* buffer, std::int32_t count) = 0;
    // What can be written without waiting; streams that never wait write everything.
    virtual std::int32_t writeAvailable(const void* buffer, std::int32_t count) = 0;
    virtual void flush() = 0;
};

struct IIOStream : virtual IInStream, virtual IOutStream
{
};

// A saved position. Only the stream class that made it can read it.
struct IStreamMarker : virtual IBase
{
    // Reserved for markers that have to release something; stream markers do nothing here.
    virtual void invalidate() = 0;
};

struct IResetableStream : virtual IStreamBase
{
    virtual P<IStreamMarker> createMarker() = 0;
    // Moves to the marker's position. A marker of another stream class raises CCastError.
    virtual void resetTo(IStreamMarker& marker) = 0;
};

struct IResetableInStream : virtual IInStream, virtual IResetableStream
{
};

struct IResetableOutStream : virtual IOutStream, virtual IResetableStream
{
};

struct IResetableIOStream : virtual IIOStream, virtual IResetableInStream, virtual IResetableOutStream
{
};

struct ISeekableStream : virtual IResetableStream
{
    virtual void seekFromStart(std::int64_t offset) = 0;
    virtual void seekFromEnd(std::int64_t offset) = 0;
    virtual void seekRelative(std::int64_t offset) = 0;
};

struct ISeekableInStream : virtual IResetableInStream, virtual ISeekableStream
{
};

struct ISeekableOutStream : virtual IResetableOutStream, virtual ISeekableStream
{
};

struct ISeekableIOStream : virtual IResetableIOStream, virtual ISeekableInStream, virtual ISeekableOutStream
{
};

// Share modes: 0 exclusive, 1 others may read, 2 others may read and write.
// Creation modes: 1 open an existing file, 2 create or truncate, 3 open or create.
//
// Each pair has a try form, which answers null when the factory does not serve the URI, and an
// open form, which raises CFileNotFoundError for it instead. Errors of opening the stream itself
// (a missing file, a sharing violation) pass out of both.
struct IStreamFactory : virtual IBase
{
    virtual P<IInStream> tryOpenInStream(const IURI& uri, std::int32_t share) = 0;
    virtual P<IInStream> openInStream(const IURI& uri, std::int32_t share) = 0;
    virtual P<IResetableInStream> tryOpenResetableInStream(const IURI& uri, std::int32_t share) = 0;
    virtual P<IResetableInStream> openResetableInStream(const IURI& uri, std::int32_t share) = 0;
    virtual P<ISeekableInStream> tryOpenSeekableInStream(const IURI& uri, std::int32_t share) = 0;
    virtual P<ISeekableInStream> openSeekableInStream(const IURI& uri, std::int32_t share) = 0;

    virtual P<IOutStream> tryOpenOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                           bool deleteOnClose) = 0;
    virtual P<IOutStream> openOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                        bool deleteOnClose) = 0;
    virtual P<IResetableOutStream> tryOpenResetableOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                             bool deleteOnClose) = 0;
    virtual P<IResetableOutStream> openResetableOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                          bool deleteOnClose) = 0;
    virtual P<ISeekableOutStream> tryOpenSeekableOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                           bool deleteOnClose) = 0;
    virtual P<ISeekableOutStream> openSeekableOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                        bool deleteOnClose) = 0;

    virtual P<IIOStream> tryOpenIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                         bool deleteOnClose) = 0;
    virtual P<IIOStream> openIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                      bool deleteOnClose) = 0;
    virtual P<IResetableIOStream> tryOpenResetableIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                           bool deleteOnClose) = 0;
    virtual P<IResetableIOStream> openResetableIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                        bool deleteOnClose) = 0;
    virtual P<ISeekableIOStream> tryOpenSeekableIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                         bool deleteOnClose) = 0;
    virtual P<ISeekableIOStream> openSeekableIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                      bool deleteOnClose) = 0;
};

struct IStreamManager : virtual IStreamFactory
{
    // Factories are asked in the order they were registered.
    virtual void registerFactory(const P<IStreamFactory>& factory) = 0;
    // Removes the first entry that is this object; an unknown factory is ignored.
    virtual void unregisterFactory(const P<IStreamFactory>& factory) = 0;
};

// The process-wide manager's open forms (getStreamManager(), services.h).
// Raises the invalid-argument error for a negative byte count given to a stream operation.
void checkStreamCount(std::int32_t count, const char* method);

P<IInStream> openInStream(const IURI& uri, std::int32_t share);
P<IOutStream> openOutStream(const IURI& uri, std::int32_t share, std::int32_t creation, bool deleteOnClose);

} // namespace peru
