/*
 * Exercises two byte streams that share an interface but keep different rules. The first works
 * over a growable memory block with a movable position, so its tests run writes and seeks and then
 * compare bytes, size and position. The second is a queue: reads take bytes off the front, so its
 * size shrinks while its position stays at 0. The two also part ways on a fixed-size read that
 * runs short, where the first consumes what was there and the queue keeps it, and on reads after
 * close, which the first refuses and the queue still serves.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/io/buffered_stream.h"
#include "framework/core/io/memory_stream.h"
#include "framework/core/io/stream_error.h"

namespace {

using peru::P;

// Builds the text from the block's size, not from a terminator, so spare capacity stays out of the
// comparison and zero bytes would be kept.
std::string blockText(const peru::IMemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), std::size_t(block.getSize()));
}

struct MemoryCase
{
    const char* name;
    std::function<void(peru::CMemoryIOStream&)> run;
    std::string bytes;
    // Expected position after the run; it is below the size when the last write ends inside the
    // existing bytes.
    std::int64_t position;
};

TEST(MemoryStreamTest, WritesSeeksAndOverwrites)
{
    const std::vector<MemoryCase> cases = {
        {"write to empty", [](auto& s) { s.write("0123456789", 10); }, "0123456789", 10},
        {"overwrite in the middle keeps size",
         [](auto& s) {
             s.write("0123456789", 10);
             s.seekFromStart(4);
             s.write("ab", 2);
         },
         "0123ab6789", 6},
        {"seekFromEnd(0) appends",
         [](auto& s) {
             s.write("0123456789", 10);
             s.seekFromStart(4);
             s.write("ab", 2);
             // The overwrite left the position at 6. Moving to the end at 10 makes the next write
             // append, so size and position both become 11.
             s.seekFromEnd(0);
             s.write("Z", 1);
         },
         "0123ab6789Z", 11},
        {"relative and from-end seeks",
         [](auto& s) {
             s.write("0123456789", 10);
             // 10 - 3 puts the position at 7 and the relative step takes it to 5, so "xy" replaces
             // bytes 5 and 6 and the position ends at 7.
             s.seekFromEnd(-3);
             s.seekRelative(-2);
             s.write("xy", 2);
         },
         "01234xy789", 7},
        {"write straddling the end grows",
         [](auto& s) {
             s.write("0123", 4);
             // Of the four bytes written at 2, two replace "23" and two extend the stream, so the
             // size becomes 2 + 4 = 6, not 4 + 4.
             s.seekFromStart(2);
             s.write("abcd", 4);
         },
         "01abcd", 6},
    };
    for (const MemoryCase& c : cases) {
        peru::CMemoryIOStream stream;
        c.run(stream);
        EXPECT_EQ(blockText(*stream.getBlock()), c.bytes) << c.name;
        EXPECT_EQ(stream.getSize(), std::int64_t(c.bytes.size())) << c.name;
        EXPECT_EQ(stream.getPosition(), c.position) << c.name;
    }
}

TEST(MemoryStreamTest, SharesTheCallersBlockAndGrowsByDoubling)
{
    P<peru::IMemoryBlock> block = peru::newMemoryBlock(0);
    peru::CMemoryIOStream stream(block);
    // Single-byte writes make the block outgrow its capacity again and again, starting from
    // nothing.
    for (int i = 0; i < 100; ++i)
        stream.write("x", 1);
    EXPECT_EQ(block->getSize(), 100);
    EXPECT_EQ(blockText(*block), std::string(100, 'x'));
    // Doubling: a handful of reallocations leave room to spare, never exactly 100.
    EXPECT_GE(block->getCapacity(), 100);
    // Doubling a capacity below 100 ends below 200, so this bound leaves some slack and still
    // catches runaway growth.
    EXPECT_LE(block->getCapacity(), 256);
}

TEST(MemoryStreamTest, ReadsSkipsAndTheEnd)
{
    peru::CMemoryIOStream stream;
    stream.write("0123456789", 10);
    stream.seekFromStart(2);
    char buffer[16] = {};
    EXPECT_EQ(stream.read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "234");
    EXPECT_EQ(stream.skip(2), 2);
    // The position is now 2 + 3 + 2 = 7, so a request for 16 bytes gets the three that remain.
    EXPECT_EQ(stream.readAvailable(buffer, 16), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_TRUE(stream.isAtEnd());
    // At the end a plain read reports 0 instead of raising, unlike the fixed-size calls below.
    EXPECT_EQ(stream.read(buffer, 4), 0);

    // A fixed-size read short of data consumes what was there, then raises.
    stream.seekFromStart(6);
    EXPECT_THROW(stream.readFully(buffer, 10), peru::CEndOfStreamError);
    EXPECT_EQ(stream.getPosition(), 10);
    stream.seekFromStart(8);
    // Two bytes remain after position 8. The failed skip still moves past them, just as the failed
    // read does.
    EXPECT_THROW(stream.skipFully(3), peru::CEndOfStreamError);
    EXPECT_EQ(stream.getPosition(), 10);
}

TEST(MemoryStreamTest, SeekLimitsAndMarkers)
{
    peru::CMemoryIOStream stream;
    stream.write("0123456789", 10);
    stream.seekFromStart(5);
    // Valid positions run from 0 to the size inclusive. The relative seek fails because 5 + 6 is
    // 11, and a refused seek leaves the position where it was.
    EXPECT_THROW(stream.seekFromStart(11), peru::CInvalidArgError);
    EXPECT_THROW(stream.seekFromStart(-1), peru::CInvalidArgError);
    EXPECT_THROW(stream.seekRelative(6), peru::CInvalidArgError);
    EXPECT_EQ(stream.getPosition(), 5);
    stream.seekFromStart(10);
    EXPECT_TRUE(stream.isAtEnd());

    stream.seekFromStart(3);
    P<peru::IStreamMarker> marker = stream.createMarker();
    char buffer[16];
    // Runs to the end so that the reset has a move to undo; the next byte read must be the one at
    // the marked position 3.
    stream.read(buffer, 16);
    stream.resetTo(*marker);
    EXPECT_EQ(stream.read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], '3');

    // A marker of another stream class is refused.
    struct CForeignMarker : peru::CObject, virtual peru::IStreamMarker
    {
        void invalidate() override {}
    };
    CForeignMarker foreign;
    EXPECT_THROW(stream.resetTo(foreign), peru::CCastError);
}

TEST(MemoryStreamTest, ClosedStreamAnswersQueriesOnly)
{
    P<peru::IURI> uri = peru::adoptPtr<peru::IURI>(new peru::CURI("mem://h/x"));
    // A null block still gives a writable stream, and the URI is passed so that the error text
    // below can quote it.
    peru::CMemoryIOStream stream(nullptr, uri.get());
    stream.write("abc", 3);
    stream.close();
    EXPECT_TRUE(stream.isClosed());
    EXPECT_EQ(stream.getSize(), 3);
    EXPECT_EQ(stream.getPosition(), 3);
    EXPECT_EQ(stream.getURI()->toString().str(), "mem://h/x");
    char buffer[4];
    const std::vector<std::function<void()>> refused = {
        [&] { stream.read(buffer, 1); },      [&] { stream.skip(1); },
        [&] { stream.write("x", 1); },        [&] { stream.flush(); },
        [&] { stream.seekFromStart(0); },     [&] { stream.createMarker(); },
        [&] { stream.readFully(buffer, 1); }, [&] { stream.seekFromEnd(0); },
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
        try {
            refused[i]();
            // A call that returns normally is reported by its index and the loop goes on, so one
            // run shows each operation that was let through.
            ADD_FAILURE() << "operation " << i << " passed";
        } catch (const peru::CStreamClosedError& error) {
            EXPECT_EQ(error.getText().str(), "The stream has been closed (uri: 'mem://h/x').");
        }
    }
}

TEST(BufferedStreamTest, QueueTakesFromTheFront)
{
    peru::CBufferedIOStream queue;
    queue.write("abc", 3);
    queue.write("", 0);
    queue.write("defgh", 5);
    EXPECT_EQ(queue.getSize(), 8);
    char buffer[16] = {};
    // Six bytes span both non-empty writes: "abc" from the first and "def" from the second,
    // leaving "gh".
    EXPECT_EQ(queue.read(buffer, 6), 6);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    EXPECT_EQ(queue.getSize(), 2);
    EXPECT_EQ(queue.getPosition(), 0);
    EXPECT_EQ(queue.read(buffer, 10), 2);
    EXPECT_EQ(std::string(buffer, 2), "gh");
    EXPECT_EQ(queue.read(buffer, 10), 0);
    // An empty queue that is still open returns 0 bytes yet is not at its end, since more may be
    // written; closing is what ends it.
    EXPECT_FALSE(queue.isAtEnd());

    queue.write("12345", 5);
    EXPECT_EQ(queue.skip(2), 2);
    EXPECT_EQ(queue.readAvailable(buffer, 1), 1);
    EXPECT_EQ(buffer[0], '3');
    // After skipping "12" and reading "3", this drops "4" and leaves one byte.
    queue.skipFully(1);
    EXPECT_EQ(queue.getSize(), 1);
}

TEST(BufferedStreamTest, ShortFixedReadTakesNothing)
{
    peru::CBufferedIOStream queue;
    queue.write("xy", 2);
    char buffer[4];
    // Both fixed-size calls must compare the request with the queued size before removing
    // anything, so the two bytes are still there for the exact read below.
    EXPECT_THROW(queue.readFully(buffer, 4), peru::CEndOfStreamError);
    EXPECT_THROW(queue.skipFully(3), peru::CEndOfStreamError);
    EXPECT_EQ(queue.getSize(), 2);
    EXPECT_EQ(queue.readFully(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "xy");
}

TEST(BufferedStreamTest, CloseEndsTheStreamButKeepsQueuedBytes)
{
    peru::CBufferedIOStream queue;
    queue.write("abcdef", 6);
    queue.close();
    EXPECT_TRUE(queue.isClosed());
    EXPECT_TRUE(queue.isAtEnd());
    char buffer[8];
    // The queued bytes still come out although the stream already reports its end, so a loop that
    // stops on isAtEnd would miss them.
    EXPECT_EQ(queue.read(buffer, 8), 6);
    // A copy to the end stops at close even with bytes left.
    queue.write("more", 4);
    peru::CMemoryIOStream target;
    queue.readAll(target, nullptr, 16);
    EXPECT_EQ(target.getSize(), 0);
    // Clearing drops the bytes but does not reopen the queue.
    queue.clear();
    EXPECT_EQ(queue.getSize(), 0);
    EXPECT_TRUE(queue.isClosed());
}

} // namespace
