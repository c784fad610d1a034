/*
 * Checks how a memory block's size, capacity and content change. A table applies one operation to
 * a fresh block per row and compares the bytes and the exact capacity afterwards. Further tests
 * cover construction from null or negative input, growth byte by byte, and the exact results of
 * comparing two blocks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "framework/core/data/memory_block.h"

namespace {

using Bytes = std::vector<unsigned char>;
using peru::CMemoryBlock;

// An empty block gives a null pointer and size 0, which makes an empty range and so an empty
// vector.
Bytes memoryBlockContents(const CMemoryBlock& block)
{
    const auto* data = static_cast<const unsigned char*>(block.getData());
    return Bytes(data, data + block.getSize());
}

struct MemoryBlockCase
{
    const char* name;
    Bytes start;
    std::function<void(CMemoryBlock&)> operation;
    Bytes expected;
    // The exact capacity expected after the operation, not a lower bound.
    std::int32_t capacity;
};

TEST(MemoryBlockTest, OperationsTable)
{
    const unsigned char abc[] = {7, 8, 9};
    // Growing by append and calling reserve set the capacity exactly, while setSize, remove, fill
    // and a shorter assign keep the buffer: assigning 2 bytes to a block of 3 leaves capacity 3.
    // The arguments of remove are offset and count, so remove(1, 2) on {1, 2, 3, 4, 5} drops 2 and
    // 3. The lambdas hold abc by reference and must not outlive this test.
    const std::vector<MemoryBlockCase> cases = {
        {"append to empty", {}, [&](CMemoryBlock& b) { b.append(abc, 3); }, {7, 8, 9}, 3},
        {"append grows exactly", {1, 2}, [&](CMemoryBlock& b) { b.append(abc, 2); }, {1, 2, 7, 8}, 4},
        {"append nothing", {1}, [&](CMemoryBlock& b) { b.append(abc, 0); }, {1}, 1},
        {"reserve truncates", {1, 2, 3, 4, 5}, [](CMemoryBlock& b) { b.reserve(2); }, {1, 2}, 2},
        {"reserve grows, size kept", {1, 2}, [](CMemoryBlock& b) { b.reserve(6); }, {1, 2}, 6},
        {"reserve 0 frees", {1, 2}, [](CMemoryBlock& b) { b.reserve(0); }, {}, 0},
        {"ensureCapacity below keeps", {1, 2, 3}, [](CMemoryBlock& b) { b.ensureCapacity(2); }, {1, 2, 3}, 3},
        {"setSize shrinks, capacity kept", {1, 2, 3}, [](CMemoryBlock& b) { b.setSize(1); }, {1}, 3},
        {"remove middle", {1, 2, 3, 4, 5}, [](CMemoryBlock& b) { b.remove(1, 2); }, {1, 4, 5}, 5},
        {"remove tail", {1, 2, 3}, [](CMemoryBlock& b) { b.remove(1, 2); }, {1}, 3},
        {"remove nothing", {1, 2, 3}, [](CMemoryBlock& b) { b.remove(3, 0); }, {1, 2, 3}, 3},
        {"fill uses the low byte", {1, 2, 3}, [](CMemoryBlock& b) { b.fill(0x1FF); }, {0xFF, 0xFF, 0xFF}, 3},
        {"assign replaces", {1, 2, 3}, [&](CMemoryBlock& b) { b.assign(abc, 2); }, {7, 8}, 3},
        {"makeWritable keeps an own buffer", {1, 2}, [](CMemoryBlock& b) { b.makeWritable(); }, {1, 2}, 2},
    };
    for (const MemoryBlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryBlock block(static_cast<std::int32_t>(c.start.size()), c.start.empty() ? nullptr : c.start.data());
        c.operation(block);
        EXPECT_EQ(memoryBlockContents(block), c.expected);
        EXPECT_EQ(block.getCapacity(), c.capacity);
        // The data pointer is null exactly when the capacity is 0; a block with size 0 but some
        // capacity would keep its buffer.
        EXPECT_EQ(block.getData() == nullptr, c.capacity == 0);
    }
}

TEST(MemoryBlockTest, CreationAndExactGrowth)
{
    const CMemoryBlock empty(0, nullptr);
    EXPECT_EQ(empty.getSize(), 0);
    EXPECT_EQ(empty.getCapacity(), 0);
    EXPECT_EQ(empty.getData(), nullptr);
    // A negative size counts as 0 instead of failing.
    EXPECT_EQ(CMemoryBlock(-3, nullptr).getCapacity(), 0);

    // Without source bytes the block still gets its full size; the content is not checked because
    // nothing was given to fill it.
    CMemoryBlock uninitialised(5, nullptr);
    EXPECT_EQ(uninitialised.getSize(), 5);
    EXPECT_EQ(uninitialised.getCapacity(), 5);

    peru::P<peru::IMemoryBlock> block = peru::newMemoryBlock(2);
    EXPECT_EQ(block->getSize(), 2);
    // Every growth reallocates to exactly the size asked for.
    const unsigned char one = 1;
    // The block starts with 2 bytes, so i is both the size and the capacity due after each append.
    for (std::int32_t i = 3; i <= 6; ++i) {
        block->append(&one, 1);
        EXPECT_EQ(block->getCapacity(), i);
    }
}

TEST(MemoryBlockTest, CompareAndStartsWith)
{
    struct Row
    {
        Bytes a;
        Bytes b;
        std::int32_t compare;
        bool startsWith;
    };
    // Different sizes decide first, and the result is their difference: 2 bytes against 5 give -3
    // whatever the bytes are. With equal sizes the bytes compare as unsigned, so 0x80 ranks above
    // 0x7F; as signed chars the order would be reversed. An empty block is a prefix of every row
    // it is tried on, including another empty one.
    const std::vector<Row> rows = {
        {{1, 2}, {9, 9, 9, 9, 9}, -3, false},
        {{9, 9, 9, 9, 9}, {1, 2}, 3, false},
        {{0x80}, {0x7F}, 1, false},
        {{0x7F}, {0x80}, -1, false},
        {{1, 2, 3}, {1, 2, 3}, 0, true},
        {{1, 2, 3}, {1, 2}, 1, true},
        {{1, 2}, {1, 2, 3}, -1, false},
        {{1, 2}, {}, 2, true},
        {{}, {}, 0, true},
    };
    for (const Row& row : rows) {
        const CMemoryBlock a(static_cast<std::int32_t>(row.a.size()), row.a.data());
        const CMemoryBlock b(static_cast<std::int32_t>(row.b.size()), row.b.data());
        EXPECT_EQ(a.compare(b), row.compare);
        EXPECT_EQ(a.startsWith(b), row.startsWith);
    }
}

} // namespace
