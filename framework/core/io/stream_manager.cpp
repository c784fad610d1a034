/*
 * Finds a stream for a URI by asking the registered factories, and derives the raising open forms
 * from the try forms. A try call on the manager goes through firstAnswer, which walks m_factories
 * under m_mutex and stops at the first non-null stream. An open call, written once in
 * CStreamFactoryBase, makes the virtual try call of the same kind and hands the result to
 * requireStream, which raises the file-not-found error for null. The manager is itself a factory,
 * so it uses both halves.
 */
#include "framework/core/io/stream_manager.h"

#include "framework/core/error/uri_error.h"
#include "framework/core/object/singleton.h"

namespace peru {

void throwNoStreamFor(const IURI& uri)
{
    // The error takes a clone, so it does not depend on the caller's URI, which may be gone when
    // the error is caught.
    throw CFileNotFoundError(uri.clone());
}

CStreamManager::CStreamManager()
{
    // Every method that touches m_factories locks this mutex, so it has to exist before the first
    // call.
    initMutexMember(m_mutex);
}

// The lock stays held while a factory opens its stream, so factories are never asked
// concurrently through the manager.
template <class Stream, class Ask> P<Stream> CStreamManager::firstAnswer(Ask ask)
{
    CMutexLocker lock(m_mutex);
    // An error raised by a factory leaves the loop at once: later factories are not asked, and the
    // locker releases the mutex on the way out.
    for (std::int32_t i = 0; i < m_factories.getCount(); ++i) {
        P<Stream> stream = ask(*m_factories[i]);
        if (stream)
            return stream;
    }
    // Reached with no factories too, so an empty manager answers null rather than raising.
    return nullptr;
}

P<IInStream> CStreamManager::tryOpenInStream(const IURI& uri, std::int32_t share)
{
    // The lambda may hold uri and share by reference because firstAnswer runs it before returning
    // and keeps no copy.
    return firstAnswer<IInStream>([&](IStreamFactory& f) { return f.tryOpenInStream(uri, share); });
}

P<IResetableInStream> CStreamManager::tryOpenResetableInStream(const IURI& uri, std::int32_t share)
{
    // Asks for the resetable form alone; there is no second try with a plainer kind when all
    // factories answer null.
    return firstAnswer<IResetableInStream>([&](IStreamFactory& f) { return f.tryOpenResetableInStream(uri, share); });
}

P<ISeekableInStream> CStreamManager::tryOpenSeekableInStream(const IURI& uri, std::int32_t share)
{
    return firstAnswer<ISeekableInStream>([&](IStreamFactory& f) { return f.tryOpenSeekableInStream(uri, share); });
}

P<IOutStream> CStreamManager::tryOpenOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                               bool deleteOnClose)
{
    // The search ends with the first stream, so a creation mode that truncates takes effect in no
    // later factory.
    return firstAnswer<IOutStream>(
        [&](IStreamFactory& f) { return f.tryOpenOutStream(uri, share, creation, deleteOnClose); });
}

P<IResetableOutStream> CStreamManager::tryOpenResetableOutStream(const IURI& uri, std::int32_t share,
                                                                 std::int32_t creation, bool deleteOnClose)
{
    return firstAnswer<IResetableOutStream>(
        [&](IStreamFactory& f) { return f.tryOpenResetableOutStream(uri, share, creation, deleteOnClose); });
}

P<ISeekableOutStream> CStreamManager::tryOpenSeekableOutStream(const IURI& uri, std::int32_t share,
                                                               std::int32_t creation, bool deleteOnClose)
{
    return firstAnswer<ISeekableOutStream>(
        [&](IStreamFactory& f) { return f.tryOpenSeekableOutStream(uri, share, creation, deleteOnClose); });
}

P<IIOStream> CStreamManager::tryOpenIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                             bool deleteOnClose)
{
    return firstAnswer<IIOStream>(
        [&](IStreamFactory& f) { return f.tryOpenIOStream(uri, share, creation, deleteOnClose); });
}

P<IResetableIOStream> CStreamManager::tryOpenResetableIOStream(const IURI& uri, std::int32_t share,
                                                               std::int32_t creation, bool deleteOnClose)
{
    return firstAnswer<IResetableIOStream>(
        [&](IStreamFactory& f) { return f.tryOpenResetableIOStream(uri, share, creation, deleteOnClose); });
}

P<ISeekableIOStream> CStreamManager::tryOpenSeekableIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                             bool deleteOnClose)
{
    return firstAnswer<ISeekableIOStream>(
        [&](IStreamFactory& f) { return f.tryOpenSeekableIOStream(uri, share, creation, deleteOnClose); });
}

void CStreamManager::registerFactory(const P<IStreamFactory>& factory)
{
    // Shares the lock with firstAnswer, so the list cannot change during a walk, and the call
    // waits while another thread's open is under way.
    CMutexLocker lock(m_mutex);
    // No check for duplicates is made: a factory added twice needs two removals.
    m_factories.add(factory);
}

void CStreamManager::unregisterFactory(const P<IStreamFactory>& factory)
{
    CMutexLocker lock(m_mutex);
    m_factories.remove(factory);
}

P<IInStream> CStreamFactoryBase::openInStream(const IURI& uri, std::int32_t share)
{
    // The try call has returned, and in the manager has released its lock, before requireStream
    // can raise.
    return requireStream(tryOpenInStream(uri, share), uri);
}

P<IResetableInStream> CStreamFactoryBase::openResetableInStream(const IURI& uri, std::int32_t share)
{
    return requireStream(tryOpenResetableInStream(uri, share), uri);
}

P<ISeekableInStream> CStreamFactoryBase::openSeekableInStream(const IURI& uri, std::int32_t share)
{
    return requireStream(tryOpenSeekableInStream(uri, share), uri);
}

P<IOutStream> CStreamFactoryBase::openOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                bool deleteOnClose)
{
    return requireStream(tryOpenOutStream(uri, share, creation, deleteOnClose), uri);
}

P<IResetableOutStream> CStreamFactoryBase::openResetableOutStream(const IURI& uri, std::int32_t share,
                                                                  std::int32_t creation, bool deleteOnClose)
{
    return requireStream(tryOpenResetableOutStream(uri, share, creation, deleteOnClose), uri);
}

P<ISeekableOutStream> CStreamFactoryBase::openSeekableOutStream(const IURI& uri, std::int32_t share,
                                                                std::int32_t creation, bool deleteOnClose)
{
    return requireStream(tryOpenSeekableOutStream(uri, share, creation, deleteOnClose), uri);
}

P<IIOStream> CStreamFactoryBase::openIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                              bool deleteOnClose)
{
    return requireStream(tryOpenIOStream(uri, share, creation, deleteOnClose), uri);
}

P<IResetableIOStream> CStreamFactoryBase::openResetableIOStream(const IURI& uri, std::int32_t share,
                                                                std::int32_t creation, bool deleteOnClose)
{
    return requireStream(tryOpenResetableIOStream(uri, share, creation, deleteOnClose), uri);
}

P<ISeekableIOStream> CStreamFactoryBase::openSeekableIOStream(const IURI& uri, std::int32_t share,
                                                              std::int32_t creation, bool deleteOnClose)
{
    return requireStream(tryOpenSeekableIOStream(uri, share, creation, deleteOnClose), uri);
}

} // namespace peru
