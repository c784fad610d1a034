/*
 * Tests reading and editing of chunk files, where each chunk is a four-byte id, an eight-byte
 * length and a payload that may itself be a list of chunks. The support helpers build the bytes, a
 * stream is laid over them, and iterators opened from the file walk the lists. Editing goes
 * through a stream on one nested payload, and the tests then check that later bytes moved and that
 * the lengths of the enclosing chunks changed with it. Edited files are opened again from their
 * raw bytes, so the check does not rest on state held by the open iterators.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chunk_test_support.h"
#include "framework/core/data/memory_block.h"
#include "framework/core/error/error.h"
#include "framework/core/io/chunk_file.h"
#include "framework/core/io/memory_stream.h"
#include "framework/core/io/stream_error.h"

using namespace chunktest;
using chf::CChunkFile;
using chf::CChunkIterator;
using chf::CChunkStream;
using chf::CPeruFileStream;
using chf::TChunkRef;

namespace {

// A chunk-file stream over a writable memory stream holding bytes.
struct MemoryFile
{
    // The stream is built from memory, so memory must stay declared before stream: members are
    // initialised in declaration order.
    explicit MemoryFile(const std::string& bytes)
        : memory(peru::adoptPtr(new peru::CMemoryIOStream(peru::adoptPtr<peru::IMemoryBlock>(
              new peru::CMemoryBlock(static_cast<std::int32_t>(bytes.size()), bytes.data()))))),
          stream(new CPeruFileStream(peru::P<peru::IBase>(memory.get())))
    {}
    // Copies the backing block directly, past the chunk stream, so a test sees what was really
    // written.
    std::string bytes() const
    {
        const auto& block = memory->getBlock();
        return std::string(static_cast<const char*>(block->getData()), static_cast<std::size_t>(block->getSize()));
    }

    peru::P<peru::CMemoryIOStream> memory;
    TChunkRef<CPeruFileStream> stream;
};

// Copies the id in memory order without swapping, so the result compares directly with the four
// letters given to chunk().
std::string idText(std::uint32_t id)
{
    std::string out(4, ' ');
    std::memcpy(out.data(), &id, 4);
    return out;
}

// Opens a stream on the current chunk and reads it to its full size. The iterator must stand on a
// chunk, that is, next() must have returned true.
std::string payloadOf(CChunkIterator& list)
{
    TChunkRef<CChunkStream> view(list.openStream());
    std::string out(static_cast<std::size_t>(view->getSize()), '\0');
    view->read(out.data(), static_cast<std::int32_t>(out.size()));
    return out;
}

// Every chunk of a list as "id" or "id:payload"; chunks named LIST are walked as nested lists.
std::string walk(CChunkIterator& list)
{
    std::string out;
    while (list.next()) {
        const std::string id = idText(list.getId());
        // Only the id decides whether a payload is treated as a list; the format has no other
        // marker that this walk looks at.
        if (id == "LIST") {
            TChunkRef<CChunkIterator> inner(list.openIterator());
            out += "LIST(" + walk(*inner.get()) + ")";
        } else {
            out += id + ":" + payloadOf(list) + " ";
        }
    }
    return out;
}

} // namespace

// Ten trailing bytes cannot hold a 12-byte chunk header, so they end the list quietly. Empty
// payloads and empty nested lists are valid and must not stop the walk.
TEST(ChunkFileTest, ListsAreWalked)
{
    struct Case
    {
        const char* name;
        std::string payload;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty file", "", ""},
        {"trailing bytes shorter than a header are ignored", chunk("abcd", "12345678") + std::string(10, 'x'),
         "abcd:12345678 "},
        {"zero-length chunk, then another", chunk("zero", "") + chunk("next", "hello"), "zero: next:hello "},
        {"nested lists", chunk("LIST", chunk("aaaa", "1") + chunk("LIST", chunk("bbbb", "22"))) + chunk("tail", "3"),
         "LIST(aaaa:1 LIST(bbbb:22 ))tail:3 "},
        {"empty nested list", chunk("LIST", ""), "LIST()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile memory(file("TESTFILE", c.payload));
        TChunkRef<CChunkFile> list(CChunkFile::open(*memory.stream.get()));
        EXPECT_STREQ(list->getType(), "TESTFILE");
        EXPECT_EQ(walk(*list.get()), c.expected);
        // Ended lists stay ended; rewinding starts over.
        EXPECT_FALSE(list->next());
        list->rewind();
        EXPECT_EQ(walk(*list.get()), c.expected);
    }
}

// A length is refused as soon as it reaches outside its own container, even when the bytes exist
// further on. In the nested case the inner chunk claims 20 bytes where its parent has 4 left, and
// the 40 padding bytes after the parent must not make up for that. With INT64_MAX - 4, adding the
// 12-byte header would overflow, so a plain sum of position and length could pass the check.
TEST(ChunkFileTest, MalformedLengthsAreRejected)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const std::string good = chunk("aaaa", "1234");
    const std::vector<Case> cases = {
        {"file length negative", std::string("TESTFILE") + i64(-1) + good},
        {"file length beyond the stream", std::string("TESTFILE") + i64(1000) + good},
        {"file length enormous", std::string("TESTFILE") + i64(INT64_MAX) + good},
        {"chunk length negative", file("TESTFILE", chunkWithLength("aaaa", -12, "1234"))},
        {"chunk length one beyond its list", file("TESTFILE", chunkWithLength("aaaa", 5, "1234"))},
        {"chunk length enormous", file("TESTFILE", chunkWithLength("aaaa", INT64_MAX - 4, "1234"))},
        {"second chunk beyond its list", file("TESTFILE", good + chunkWithLength("bbbb", 100, "x"))},
        {"nested chunk beyond its parent, inside the file",
         file("TESTFILE", chunk("LIST", chunkWithLength("inner", 20, "1234")) + std::string(40, 'p'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile memory(c.bytes);
        // Opening and walking share one block because a bad file length and a bad chunk length may
        // be found at different stages.
        EXPECT_THROW(
            {
                TChunkRef<CChunkFile> list(CChunkFile::open(*memory.stream.get()));
                walk(*list.get());
            },
            peru::CParseError);
    }
    // A file shorter than its own header ends the stream.
    MemoryFile tiny("TESTFI");
    // Six bytes are less than the 16-byte file header of type and length. This is reported as end
    // of stream, not as a parse error.
    EXPECT_THROW(CChunkFile::open(*tiny.stream.get()), peru::CEndOfStreamError);
}

TEST(ChunkFileTest, GrowingANestedPayloadMovesTheRestAndRewritesEveryLength)
{
    // The tail chunk spans several 64 KB copy blocks.
    std::string big(150000, '\0');
    // Neighbouring bytes differ, so a tail that landed at the wrong offset would show up in the
    // final comparison.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + 3);
    MemoryFile memory(
        file("TESTFILE", chunk("LIST", chunk("head", "12345") + chunk("next", "ab")) + chunk("tail", big)));
    const std::size_t oldSize = memory.bytes().size();
    {
        TChunkRef<CChunkFile> top(CChunkFile::open(*memory.stream.get()));
        ASSERT_TRUE(top->next());
        TChunkRef<CChunkIterator> list(top->openIterator());
        ASSERT_TRUE(list->next());
        TChunkRef<CChunkStream> head(list->openStream());
        ASSERT_EQ(head->getSize(), 5);
        // Writing starts at the end of the 5-byte payload, so all ten bytes need new room and the
        // chunk grows to 15.
        head->seek(5);
        head->write("0123456789", 10);
        EXPECT_EQ(head->getSize(), 15);
        EXPECT_EQ(list->getCurrentLength(), 15);
        // Two 12-byte headers plus payloads of 15 and 2 bytes make 41, up from 31. The list and
        // its parent's current chunk must agree on this without being reopened.
        EXPECT_EQ(list->getSize(), 12 + 15 + 12 + 2);
        EXPECT_EQ(top->getCurrentLength(), 12 + 15 + 12 + 2);
        // The sibling after the grown chunk is found where it moved to.
        ASSERT_TRUE(list->next());
        EXPECT_EQ(payloadOf(*list.get()), "ab");
    }
    const std::string bytes = memory.bytes();
    ASSERT_EQ(bytes.size(), oldSize + 10);
    // The stored file length leaves out the 16-byte file header but includes the header of each
    // chunk: 12 + 41 for LIST and 12 + 150000 for the tail.
    EXPECT_EQ(bytes.substr(0, 16), std::string("TESTFILE") + i64(12 + 12 + 15 + 12 + 2 + 12 + 150000));
    MemoryFile reread(bytes);
    TChunkRef<CChunkFile> top(CChunkFile::open(*reread.stream.get()));
    EXPECT_EQ(walk(*top.get()), "LIST(head:123450123456789 next:ab )tail:" + big + " ");
}

TEST(ChunkFileTest, InsertAndRemoveSpaceAcrossCopyBlocks)
{
    std::string bytes(200000, '\0');
    // The period of 251 does not divide a 64 KB block, so blocks written in the wrong order would
    // not look alike.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    MemoryFile memory(bytes);
    memory.stream->seek(0);
    // The old and new ranges overlap by all but 100 bytes, so a copy in the wrong direction would
    // overwrite bytes before they are read. Only the moved bytes are compared, not the contents of
    // the gap.
    memory.stream->insertSpace(100);
    EXPECT_EQ(memory.stream->getSize(), 200100);
    EXPECT_EQ(memory.bytes().substr(100), bytes);

    // Inserting at the end grows the stream by the count.
    memory.stream->seek(200100);
    memory.stream->insertSpace(7);
    EXPECT_EQ(memory.stream->getSize(), 200107);

    // Framework streams cannot be cut shorter; the refusal moves nothing.
    const std::string before = memory.bytes();
    memory.stream->seek(0);
    // The content is compared afterwards because a failure halfway through the move would leave
    // the file damaged.
    EXPECT_THROW(memory.stream->removeSpace(100), std::exception);
    EXPECT_EQ(memory.bytes(), before);
}

namespace {

// A stream that can also be cut shorter, for the removal paths.
class CStringStream : public chf::CBaseStream
{
public:
    explicit CStringStream(std::string bytes) : data(std::move(bytes)) {}
    std::int64_t getPosition() override { return position; }
    std::int64_t getSize() override { return static_cast<std::int64_t>(data.size()); }
    void seek(std::int64_t p) override { position = p; }
    void write(const void* bytes, std::int32_t count) override
    {
        // A write that ends past the end grows the string first, since memcpy would otherwise run
        // outside its storage. A write inside the data leaves the size alone.
        if (position + count > getSize())
            data.resize(static_cast<std::size_t>(position + count));
        std::memcpy(data.data() + position, bytes, static_cast<std::size_t>(count));
        position += count;
    }
    void read(void* bytes, std::int32_t count) override
    {
        // Throws before copying, so a short read changes neither the buffer nor the position.
        if (position + count > getSize())
            throw std::runtime_error("read past the end");
        std::memcpy(bytes, data.data() + position, static_cast<std::size_t>(count));
        position += count;
    }
    void truncate(std::int64_t size) override { data.resize(static_cast<std::size_t>(size)); }
    // Growing by resize fills the new bytes with zeros and leaves the position where it was.
    void extend(std::int64_t size) override { data.resize(static_cast<std::size_t>(size)); }

    std::string data;
    std::int64_t position = 0;
};

} // namespace

TEST(ChunkFileTest, RemovingFromANestedPayloadShrinksEveryEnclosingChunk)
{
    // At 140000 bytes the tail is longer than two 64 KB blocks, and the marked first and last
    // bytes reveal a move that loses either end.
    std::string big(140000, 'q');
    big[0] = 'A';
    big.back() = 'Z';
    TChunkRef<CStringStream> stream(new CStringStream(
        file("TESTFILE", chunk("LIST", chunk("head", "12345") + chunk("next", "ab")) + chunk("tail", big))));
    {
        TChunkRef<CChunkFile> top(CChunkFile::open(*stream.get()));
        ASSERT_TRUE(top->next());
        TChunkRef<CChunkIterator> list(top->openIterator());
        ASSERT_TRUE(list->next());
        TChunkRef<CChunkStream> head(list->openStream());
        head->seek(1);
        // Removing three bytes at offset 1 of "12345" drops "234" and leaves "15". The next
        // sibling, the LIST length, the file length and the tail all have to follow.
        head->removeSpace(3);
        EXPECT_EQ(head->getSize(), 2);
        ASSERT_TRUE(list->next());
        EXPECT_EQ(payloadOf(*list.get()), "ab");
    }
    TChunkRef<CStringStream> reread(new CStringStream(stream->data));
    TChunkRef<CChunkFile> top(CChunkFile::open(*reread.get()));
    EXPECT_EQ(walk(*top.get()), "LIST(head:15 next:ab )tail:" + big + " ");
}
