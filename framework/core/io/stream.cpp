/*
 * Holds the code that the stream interfaces share: one copy loop, the shortcuts to the stream
 * manager and the check of byte counts. readAll and writeAll run the same loop from opposite ends
 * and pass their own name for the error. Neither closes or flushes a stream.
 */
#include "framework/core/io/stream.h"

#include <memory>

#include "framework/core/error/error.h"
#include "framework/core/io/stream_manager.h"
#include "framework/core/object/services.h"

namespace peru {

namespace {
// A size of 0 or less would copy nothing forever.
void copyStream(IInStream& source, IOutStream& target, void* buffer, std::int32_t bufferSize, const char* method)
{
    if (bufferSize <= 0)
        throw CInvalidArgError("bufferSize", method, nullptr, nullptr);
    // Frees the allocated buffer even when read or write raises; a caller's buffer is not freed
    // here.
    std::unique_ptr<unsigned char[]> own;
    if (!buffer) {
        own.reset(new unsigned char[bufferSize]);
        buffer = own.get();
    }
    while (!source.isAtEnd()) {
        // Only the n bytes read are written: 10 bytes left and a size of 4 give 4, 4 and 2.
        const std::int32_t n = source.read(buffer, bufferSize);
        target.write(buffer, n);
    }
}
} // namespace

void IInStream::readAll(IOutStream& target, void* buffer, std::int32_t bufferSize)
{
    copyStream(*this, target, buffer, bufferSize, "readAll");
}

void IOutStream::writeAll(IInStream& source, void* buffer, std::int32_t bufferSize)
{
    copyStream(source, *this, buffer, bufferSize, "writeAll");
}

P<IInStream> openInStream(const IURI& uri, std::int32_t share)
{
    return getStreamManager()->openInStream(uri, share);
}

P<IOutStream> openOutStream(const IURI& uri, std::int32_t share, std::int32_t creation, bool deleteOnClose)
{
    return getStreamManager()->openOutStream(uri, share, creation, deleteOnClose);
}

void checkStreamCount(std::int32_t count, const char* method)
{
    if (count < 0)
        throw CInvalidArgError("count", method, nullptr, nullptr);
}

} // namespace peru
