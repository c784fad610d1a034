/*
 * Opens disk streams for URIs, with one template behind all nine openers, which differ only in the
 * stream class they build and the interface they return it as. Null means the URI is not for this
 * factory; a file that cannot be opened raises from the stream's constructor instead. The factory
 * keeps no state between calls.
 */
#include "framework/core/io/stream_manager.h"
#include "framework/platform/disk_stream.h"

namespace peru::win32 {

namespace {
bool serves(const IURI& uri)
{
    // Looks at the scheme alone: a "file" URI with an empty path passes here and then raises
    // CFileNotFoundError in the constructor.
    return !uri.hasScheme() || uri.isScheme("file");
}

template <class Interface, class Stream, class... Args> P<Interface> tryOpen(const IURI& uri, Args... args)
{
    if (!serves(uri))
        return nullptr;
    // The arguments reach the constructor by position, so their order must match its parameters;
    // swapped integers would still compile.
    return adoptPtr<Interface>(new Stream(uri, args...));
}
} // namespace

P<IInStream> CDiskStreamFactory::tryOpenInStream(const IURI& uri, std::int32_t share)
{
    // CDiskInStream fixes creation at 1, so a missing file raises and is not created.
    return tryOpen<IInStream, CDiskInStream>(uri, share);
}

P<IResetableInStream> CDiskStreamFactory::tryOpenResetableInStream(const IURI& uri, std::int32_t share)
{
    return tryOpen<IResetableInStream, CDiskInStream>(uri, share);
}

P<ISeekableInStream> CDiskStreamFactory::tryOpenSeekableInStream(const IURI& uri, std::int32_t share)
{
    return tryOpen<ISeekableInStream, CDiskInStream>(uri, share);
}

P<IOutStream> CDiskStreamFactory::tryOpenOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                   bool deleteOnClose)
{
    // Creation is checked in CDiskIOStream, where anything outside 1 to 3 raises.
    return tryOpen<IOutStream, CDiskOutStream>(uri, share, creation, deleteOnClose);
}

P<IResetableOutStream> CDiskStreamFactory::tryOpenResetableOutStream(const IURI& uri, std::int32_t share,
                                                                     std::int32_t creation, bool deleteOnClose)
{
    return tryOpen<IResetableOutStream, CDiskOutStream>(uri, share, creation, deleteOnClose);
}

P<ISeekableOutStream> CDiskStreamFactory::tryOpenSeekableOutStream(const IURI& uri, std::int32_t share,
                                                                   std::int32_t creation, bool deleteOnClose)
{
    return tryOpen<ISeekableOutStream, CDiskOutStream>(uri, share, creation, deleteOnClose);
}

// IO streams always read and write, whatever else the caller asks for.
P<IIOStream> CDiskStreamFactory::tryOpenIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                 bool deleteOnClose)
{
    // Access 3 sets bit 0 (read) and bit 1 (write), so the file opens with O_RDWR.
    return tryOpen<IIOStream, CDiskIOStream>(uri, share, creation, 3, deleteOnClose);
}

P<IResetableIOStream> CDiskStreamFactory::tryOpenResetableIOStream(const IURI& uri, std::int32_t share,
                                                                   std::int32_t creation, bool deleteOnClose)
{
    return tryOpen<IResetableIOStream, CDiskIOStream>(uri, share, creation, 3, deleteOnClose);
}

P<ISeekableIOStream> CDiskStreamFactory::tryOpenSeekableIOStream(const IURI& uri, std::int32_t share,
                                                                 std::int32_t creation, bool deleteOnClose)
{
    return tryOpen<ISeekableIOStream, CDiskIOStream>(uri, share, creation, 3, deleteOnClose);
}

void createStreamManagerWithDiskFactory(P<IStreamManager>& out)
{
    // Cleared first and filled last: if building or registering raises, the caller holds an empty
    // pointer, not a manager without its disk factory.
    out.reset();
    P<IStreamManager> manager = adoptPtr<IStreamManager>(new CStreamManager());
    manager->registerFactory(adoptPtr<IStreamFactory>(new CDiskStreamFactory()));
    out = std::move(manager);
}

} // namespace peru::win32
