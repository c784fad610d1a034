#pragma once
// The process-wide stream manager: asks its factories in registration order and hands out the
// first stream one of them opens. The platform registers the disk stream factory when it
// creates the manager (services.h, getStreamManager()).
#include "framework/core/io/stream.h"
#include "framework/core/object/array.h"
#include "framework/core/thread/thread.h"

namespace peru {

// Every raising open form of a factory, through its try form: the file-not-found error for the
// URI when nobody opened a stream.
class CStreamFactoryBase : public CObject, public virtual IStreamFactory
{
public:
    P<IInStream> openInStream(const IURI& uri, std::int32_t share) final;
    P<IResetableInStream> openResetableInStream(const IURI& uri, std::int32_t share) final;
    P<ISeekableInStream> openSeekableInStream(const IURI& uri, std::int32_t share) final;
    P<IOutStream> openOutStream(const IURI& uri, std::int32_t share, std::int32_t creation, bool deleteOnClose) final;
    P<IResetableOutStream> openResetableOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                  bool deleteOnClose) final;
    P<ISeekableOutStream> openSeekableOutStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                bool deleteOnClose) final;
    P<IIOStream> openIOStream(const IURI& uri, std::int32_t share, std::int32_t creation, bool deleteOnClose) final;
    P<IResetableIOStream> openResetableIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                                bool deleteOnClose) final;
    P<ISeekableIOStream> openSeekableIOStream(const IURI& uri, std::int32_t share, std::int32_t creation,
                                              bool deleteOnClose) final;
};

class CStreamManager : public CStreamFactoryBase, public virtual IStreamManager
{
public:
    CStreamManager();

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

    void registerFactory(const P<IStreamFactory>& factory) override;
    void unregisterFactory(const P<IStreamFactory>& factory) override;

private:
    // Runs ask on each factory under the lock until one answers.
    template <class Stream, class Ask> P<Stream> firstAnswer(Ask ask);

    P<IMutex> m_mutex;
    TCleaningSimpleArray<P<IStreamFactory>> m_factories{10};
};

// The open forms of every factory: CFileNotFoundError for the URI when nobody opened a stream.
[[noreturn]] void throwNoStreamFor(const IURI& uri);

template <class Stream> P<Stream> requireStream(P<Stream>&& stream, const IURI& uri)
{
    if (!stream)
        throwNoStreamFor(uri);
    return std::move(stream);
}

} // namespace peru
