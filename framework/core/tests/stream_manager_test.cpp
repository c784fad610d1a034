/*
 * Tests how CStreamManager passes a URI on to its registered factories, how streams copy in buffer
 * steps, and what the stream errors say. A fake factory answers for a single scheme and counts its
 * calls, which makes the order of asking visible. An output stream that records its writes shows
 * the size of each copy step as well as the bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/io/memory_stream.h"
#include "framework/core/io/stream_error.h"
#include "framework/core/io/stream_manager.h"

namespace {

using peru::P;

// Answers only for its own scheme, with a memory stream, and counts what it was asked.
class CFakeFactory : public peru::CObject, public virtual peru::IStreamFactory
{
public:
    explicit CFakeFactory(const char* scheme) : m_scheme(scheme) {}
    // Counts refused calls as well as answered ones.
    int asked = 0;

    // One memory stream class serves all nine kinds of stream; the template argument only picks
    // the interface it is returned as. The URI is handed to the stream so that getURI can name it
    // later. Null means the scheme is not this factory's.
    template <class I> P<I> answer(const peru::IURI& uri)
    {
        ++asked;
        if (!uri.isScheme(m_scheme))
            return nullptr;
        return peru::adoptPtr<I>(new peru::CMemoryIOStream(nullptr, &uri));
    }
    // Every open form below calls its try form and passes the result through here, so both forms
    // share one decision and one count.
    template <class I> P<I> require(P<I> stream, const peru::IURI& uri)
    {
        return peru::requireStream(std::move(stream), uri);
    }

    P<peru::IInStream> tryOpenInStream(const peru::IURI& u, std::int32_t) override
    {
        return answer<peru::IInStream>(u);
    }
    P<peru::IInStream> openInStream(const peru::IURI& u, std::int32_t s) override
    {
        return require(tryOpenInStream(u, s), u);
    }
    P<peru::IResetableInStream> tryOpenResetableInStream(const peru::IURI& u, std::int32_t) override
    {
        return answer<peru::IResetableInStream>(u);
    }
    P<peru::IResetableInStream> openResetableInStream(const peru::IURI& u, std::int32_t s) override
    {
        return require(tryOpenResetableInStream(u, s), u);
    }
    P<peru::ISeekableInStream> tryOpenSeekableInStream(const peru::IURI& u, std::int32_t) override
    {
        return answer<peru::ISeekableInStream>(u);
    }
    P<peru::ISeekableInStream> openSeekableInStream(const peru::IURI& u, std::int32_t s) override
    {
        return require(tryOpenSeekableInStream(u, s), u);
    }
    // Start, count and the flag play no part in the answer, so the forms for writing behave just
    // like those for reading.
    P<peru::IOutStream> tryOpenOutStream(const peru::IURI& u, std::int32_t, std::int32_t, bool) override
    {
        return answer<peru::IOutStream>(u);
    }
    P<peru::IOutStream> openOutStream(const peru::IURI& u, std::int32_t s, std::int32_t c, bool d) override
    {
        return require(tryOpenOutStream(u, s, c, d), u);
    }
    P<peru::IResetableOutStream> tryOpenResetableOutStream(const peru::IURI& u, std::int32_t, std::int32_t,
                                                           bool) override
    {
        return answer<peru::IResetableOutStream>(u);
    }
    P<peru::IResetableOutStream> openResetableOutStream(const peru::IURI& u, std::int32_t s, std::int32_t c,
                                                        bool d) override
    {
        return require(tryOpenResetableOutStream(u, s, c, d), u);
    }
    P<peru::ISeekableOutStream> tryOpenSeekableOutStream(const peru::IURI& u, std::int32_t, std::int32_t, bool) override
    {
        return answer<peru::ISeekableOutStream>(u);
    }
    P<peru::ISeekableOutStream> openSeekableOutStream(const peru::IURI& u, std::int32_t s, std::int32_t c,
                                                      bool d) override
    {
        return require(tryOpenSeekableOutStream(u, s, c, d), u);
    }
    P<peru::IIOStream> tryOpenIOStream(const peru::IURI& u, std::int32_t, std::int32_t, bool) override
    {
        return answer<peru::IIOStream>(u);
    }
    P<peru::IIOStream> openIOStream(const peru::IURI& u, std::int32_t s, std::int32_t c, bool d) override
    {
        return require(tryOpenIOStream(u, s, c, d), u);
    }
    P<peru::IResetableIOStream> tryOpenResetableIOStream(const peru::IURI& u, std::int32_t, std::int32_t, bool) override
    {
        return answer<peru::IResetableIOStream>(u);
    }
    P<peru::IResetableIOStream> openResetableIOStream(const peru::IURI& u, std::int32_t s, std::int32_t c,
                                                      bool d) override
    {
        return require(tryOpenResetableIOStream(u, s, c, d), u);
    }
    P<peru::ISeekableIOStream> tryOpenSeekableIOStream(const peru::IURI& u, std::int32_t, std::int32_t, bool) override
    {
        return answer<peru::ISeekableIOStream>(u);
    }
    P<peru::ISeekableIOStream> openSeekableIOStream(const peru::IURI& u, std::int32_t s, std::int32_t c,
                                                    bool d) override
    {
        return require(tryOpenSeekableIOStream(u, s, c, d), u);
    }

private:
    peru::String m_scheme;
};

// Every try form of a manager, as one call each.
std::vector<bool> tryAll(peru::IStreamManager& m, const peru::IURI& u)
{
    // A braced list is evaluated from left to right, so the results stand in the order of these
    // calls. Each stream is dropped as soon as it has been turned into a bool.
    return {bool(m.tryOpenInStream(u, 1)),
            bool(m.tryOpenResetableInStream(u, 1)),
            bool(m.tryOpenSeekableInStream(u, 1)),
            bool(m.tryOpenOutStream(u, 0, 2, false)),
            bool(m.tryOpenResetableOutStream(u, 0, 2, false)),
            bool(m.tryOpenSeekableOutStream(u, 0, 2, false)),
            bool(m.tryOpenIOStream(u, 0, 2, false)),
            bool(m.tryOpenResetableIOStream(u, 0, 2, false)),
            bool(m.tryOpenSeekableIOStream(u, 0, 2, false))};
}

// With nobody to ask, the nine try forms return null, while the open forms raise an error that
// carries the URI asked for.
TEST(StreamManagerTest, WithoutFactoriesNothingOpens)
{
    auto manager = peru::adoptPtr(new peru::CStreamManager());
    peru::CURI uri("mem://host/file.bin");
    EXPECT_EQ(tryAll(*manager, uri), std::vector<bool>(9, false));
    try {
        manager->openInStream(uri, 1);
        // FAIL returns from the test at once; an error of another type would pass the handler
        // below and fail the test as well.
        FAIL() << "no error";
    } catch (const peru::CFileNotFoundError& error) {
        ASSERT_TRUE(error.getURI());
        EXPECT_EQ(error.getURI()->toString().str(), "mem://host/file.bin");
    }
    EXPECT_THROW(manager->openSeekableIOStream(uri, 0, 2, false), peru::CFileNotFoundError);
}

TEST(StreamManagerTest, OneFactoryServesItsSchemeUntilUnregistered)
{
    auto manager = peru::adoptPtr(new peru::CStreamManager());
    auto factory = peru::adoptPtr(new CFakeFactory("mem"));
    manager->registerFactory(factory);
    peru::CURI mine("mem://host/a");
    peru::CURI other("x://h/p");

    EXPECT_EQ(tryAll(*manager, mine), std::vector<bool>(9, true));
    EXPECT_EQ(tryAll(*manager, other), std::vector<bool>(9, false));
    // A registered factory that refuses the scheme leads to the same error as having no factory at
    // all.
    EXPECT_THROW(manager->openOutStream(other, 0, 2, false), peru::CFileNotFoundError);
    P<peru::IInStream> in = manager->openInStream(mine, 1);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->getURI()->toString().str(), "mem://host/a");

    manager->unregisterFactory(factory);
    EXPECT_EQ(tryAll(*manager, mine), std::vector<bool>(9, false));
    // The manager let go of its reference.
    EXPECT_EQ(factory->getRefCount(), 1);
}

TEST(StreamManagerTest, FactoriesAreAskedInRegistrationOrder)
{
    auto manager = peru::adoptPtr(new peru::CStreamManager());
    auto first = peru::adoptPtr(new CFakeFactory("mem"));
    auto second = peru::adoptPtr(new CFakeFactory("mem"));
    auto unknown = peru::adoptPtr(new CFakeFactory("mem"));
    manager->registerFactory(first);
    manager->registerFactory(second);
    // Removing a factory that was never registered must leave the other two in place and in order.
    manager->unregisterFactory(unknown);

    EXPECT_TRUE(manager->tryOpenInStream(peru::CURI("mem:///a"), 1));
    // The first factory answers the mem URI, so the second is not asked and the counts are 1 and
    // 0. Both refuse the x URI, which makes them 2 and 1.
    EXPECT_EQ(first->asked, 1);
    EXPECT_EQ(second->asked, 0);
    EXPECT_FALSE(manager->tryOpenInStream(peru::CURI("x:///a"), 1));
    EXPECT_EQ(first->asked, 2);
    EXPECT_EQ(second->asked, 1);
}

// Records the size of every write it gets.
class CRecordingOut : public peru::CObject, public virtual peru::IOutStream
{
public:
    std::vector<std::int32_t> writes;
    std::string bytes;
    // Bytes are only ever appended, so position and size are the same number.
    std::int64_t getPosition() override { return std::int64_t(bytes.size()); }
    std::int64_t getSize() override { return std::int64_t(bytes.size()); }
    bool isClosed() override { return false; }
    void close() override {}
    P<peru::IURI> getURI() override { return nullptr; }
    void write(const void* buffer, std::int32_t count) override
    {
        writes.push_back(count);
        bytes.append(static_cast<const char*>(buffer), std::size_t(count));
    }
    // Takes everything offered, so a caller never has to repeat a partial write.
    std::int32_t writeAvailable(const void* buffer, std::int32_t count) override
    {
        write(buffer, count);
        return count;
    }
    void flush() override {}
};

// Gives the bytes 3, 10, 17 and so on, wrapping at 256. Neighbours differ, so a byte lost or
// doubled in copying shows in the comparison.
std::string pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = char(i * 7 + 3);
    return s;
}

TEST(StreamCopyTest, ReadAllCopiesInBufferSteps)
{
    const std::string data = pattern(10000);
    for (bool ownBuffer : {false, true}) {
        peru::CMemoryIOStream source;
        source.write(data.data(), 10000);
        // Writing left the position at the end; without going back there would be nothing to read.
        source.seekFromStart(0);
        CRecordingOut target;
        std::vector<char> buffer(4096);
        // Without a buffer from the caller the copy must still go in steps of the given size:
        // 10000 bytes give 4096, 4096 and the remaining 1808 either way.
        source.readAll(target, ownBuffer ? buffer.data() : nullptr, 4096);
        EXPECT_EQ(target.writes, (std::vector<std::int32_t>{4096, 4096, 1808})) << ownBuffer;
        EXPECT_EQ(target.bytes, data);
        EXPECT_TRUE(source.isAtEnd());
    }
}

TEST(StreamCopyTest, WriteAllMirrorsReadAll)
{
    const std::string data = pattern(5000);
    peru::CMemoryIOStream source;
    source.write(data.data(), 5000);
    // Copying starts at the current position, so 4000 of the 5000 bytes remain, written as 3000
    // and 1000.
    source.seekFromStart(1000);
    CRecordingOut target;
    target.writeAll(source, nullptr, 3000);
    EXPECT_EQ(target.writes, (std::vector<std::int32_t>{3000, 1000}));
    EXPECT_EQ(target.bytes, data.substr(1000));
    // A buffer size of zero is refused even though the source is at its end and nothing is left to
    // copy.
    EXPECT_THROW(target.writeAll(source, nullptr, 0), peru::CInvalidArgError);
}

TEST(StreamErrorTest, TextsWithAndWithoutURI)
{
    P<peru::IURI> uri = peru::adoptPtr<peru::IURI>(new peru::CURI("mem://h/x"));
    EXPECT_EQ(peru::CStreamClosedError().getText().str(), "The stream has been closed.");
    // The URI goes in before the full stop, and without one the brackets are left out entirely.
    EXPECT_EQ(peru::CStreamClosedError(uri).getText().str(), "The stream has been closed (uri: 'mem://h/x').");
    EXPECT_EQ(peru::CEndOfStreamError().getText().str(), "Unexpected end of data stream.");
    peru::CEndOfStreamError withUri(uri);
    EXPECT_EQ(withUri.getText().str(), "Unexpected end of data stream (uri: 'mem://h/x').");
    // The error keeps a copy of its own.
    EXPECT_NE(withUri.getURI().get(), uri.get());
    // The clone comes back as the base type, but must still be the same kind of error with the
    // same text, so that it can be handled like the first one.
    P<peru::CException> copy = withUri.clone();
    EXPECT_NE(dynamic_cast<peru::CEndOfStreamError*>(copy.get()), nullptr);
    EXPECT_EQ(copy->getText().str(), withUri.getText().str());
}

} // namespace
