/*
 * Checks the stored form of a memory block, a four-byte count followed by that many bytes, by
 * passing blocks through the data streams over a memory stream. One test writes two blocks and
 * reads them back from the same stream, rewinding in between. The other feeds byte arrays that end
 * early or carry a negative count, and checks both the exception and what the block holds
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/data/memory_block.h"
#include "framework/core/error/error.h"
#include "framework/core/io/data_stream.h"
#include "framework/core/io/memory_stream.h"
#include "framework/core/io/stream_error.h"

using namespace peru;

namespace {

P<CMemoryIOStream> streamOf(const void* bytes, std::int32_t n)
{
    return adoptPtr(new CMemoryIOStream(adoptPtr<IMemoryBlock>(new CMemoryBlock(n, bytes))));
}

} // namespace

TEST(MemoryBlockSerialTest, WrittenAndReadBackThroughAMemoryStream)
{
    const unsigned char payload[] = {0xDE, 0xAD, 0x00, 0xBE, 0xEF};
    auto stream = adoptPtr(new CMemoryIOStream());
    CDataOutStream writer(P<IOutStream>(stream.get()));
    CMemoryBlock(5, payload).writeTo(writer);
    CMemoryBlock().writeTo(writer);

    // The count is little-endian, then the bytes.
    const auto* data = static_cast<const unsigned char*>(stream->getBlock()->getData());
    // An empty block still writes its count, so the 13 bytes are 4 + 5 for the first block and 4
    // for the second.
    ASSERT_EQ(stream->getSize(), 4 + 5 + 4);
    EXPECT_EQ(0, std::memcmp(data, "\x05\x00\x00\x00", 4));
    EXPECT_EQ(0, std::memcmp(data + 4, payload, 5));

    stream->seekFromStart(0);
    CDataInStream reader(P<IInStream>(stream.get()));
    // The starting sizes differ from the stored ones: reading must grow the first block from 2 to
    // 5 and shrink the second from 3 to 0.
    CMemoryBlock first(2), second(3);
    EXPECT_TRUE(first.readFrom(reader));
    EXPECT_TRUE(second.readFrom(reader));
    ASSERT_EQ(first.getSize(), 5);
    EXPECT_EQ(0, std::memcmp(first.getData(), payload, 5));
    EXPECT_EQ(second.getSize(), 0);
    EXPECT_TRUE(stream->isAtEnd());
}

TEST(MemoryBlockSerialTest, BadInputRaises)
{
    // Announces 8 bytes, holds 3.
    const unsigned char shortBody[] = {8, 0, 0, 0, 1, 2, 3};
    // The P returned by streamOf ends with this statement, so the reader has to hold a reference
    // of its own for the stream to last until the read.
    CDataInStream shortReader(P<IInStream>(streamOf(shortBody, sizeof shortBody).get()));
    CMemoryBlock block;
    EXPECT_THROW(block.readFrom(shortReader), CEndOfStreamError);
    // The block takes the announced size even though the read fails, so after the exception its
    // size does not tell how many bytes arrived.
    EXPECT_EQ(block.getSize(), 8);

    // A count cut short is an early end as well.
    const unsigned char shortCount[] = {8, 0};
    CDataInStream countReader(P<IInStream>(streamOf(shortCount, sizeof shortCount).get()));
    EXPECT_THROW(block.readFrom(countReader), CEndOfStreamError);

    // A negative count never reaches the block.
    const unsigned char negative[] = {0xFF, 0xFF, 0xFF, 0xFF, 1};
    // Four 0xFF bytes read as a signed 32-bit count give -1.
    CDataInStream negativeReader(P<IInStream>(streamOf(negative, sizeof negative).get()));
    const unsigned char kept[] = {4, 5};
    CMemoryBlock untouched(2, kept);
    EXPECT_THROW(untouched.readFrom(negativeReader), CParseError);
    ASSERT_EQ(untouched.getSize(), 2);
    EXPECT_EQ(0, std::memcmp(untouched.getData(), kept, 2));
}
