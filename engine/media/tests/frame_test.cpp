#include "engine/media/bgra_frame.h"
#include "engine/media/media_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace kestrel::media;

namespace {

TEST(FramePool, ReusesReleasedBuffers)
{
    CFramePool pool;
    const uint8_t* first = nullptr;
    {
        CBgraFrame a = pool.acquire(64, 32);
        first = a.data();
        EXPECT_EQ(a.stride() % 64, 0);
        EXPECT_GE(a.stride(), 64 * 4);
    }
    CBgraFrame b = pool.acquire(64, 32);
    EXPECT_EQ(b.data(), first);
    CBgraFrame c = pool.acquire(64, 32); // b is still held
    EXPECT_NE(c.data(), first);
    CBgraFrame shared = b.share();
    EXPECT_TRUE(b.isShared());
    EXPECT_EQ(shared.data(), b.data());
}

TEST(FramePool, FramesOutliveThePool)
{
    CBgraFrame kept;
    {
        CFramePool pool;
        kept = pool.acquire(8, 8);
    }
    kept.fill(0xFF112233u);
    EXPECT_EQ(kept.pixel(7, 7), 0xFF112233u);
}

// A cleared pool gives its idle buffers back at once; a frame still in use stays good and is freed when it is dropped.
TEST(FramePool, ClearingLetsGoOfIdleBuffersAndFreesTheOthersAsTheyComeBack)
{
    CFramePool pool;
    CBgraFrame kept = pool.acquire(2048, 1024); // 8 MB each: large blocks, counted
    pool.acquire(2048, 1024);                   // straight back to the pool, idle there
    const size_t held = bigBlockCounts().liveBytes;
    pool.clear();
    const size_t cleared = bigBlockCounts().liveBytes;
    EXPECT_LT(cleared, held) << "the idle buffer went";
    kept.fill(0xFF445566u);
    EXPECT_EQ(kept.pixel(2047, 1023), 0xFF445566u);
    kept = CBgraFrame();
    EXPECT_LT(bigBlockCounts().liveBytes, cleared) << "the frame in use went once it was dropped";
    CBgraFrame again = pool.acquire(2048, 1024);
    again.fill(0xFF000000u);
    EXPECT_EQ(again.pixel(0, 0), 0xFF000000u);
}

// Large pictures (canvases, decoded photos) take the blocks that earlier ones of their size freed, so a long show
// does not fault in and clear fresh pages for each picture; a smaller picture takes a part of an idle block instead of
// fresh pages (under the address checker blocks come from the allocator and cannot be cut: it is made fresh or from a
// smaller idle block).
TEST(LargePictures, FreedBlocksServeTheNextPictures)
{
    const BigBlockCounts before = bigBlockCounts();
    const uint8_t* first = nullptr;
    {
        CBgraFrame canvas = CBgraFrame::allocate(2592, 1472); // 15 MB
        first = canvas.data();
        canvas.fill(0xFF000000u);
    }
    for (int i = 0; i < 5; ++i) {
        CBgraFrame next = CBgraFrame::allocate(2592, 1472);
        EXPECT_EQ(next.data(), first) << i;
        next.fill(0xFF102030u);
        EXPECT_EQ(next.pixel(2591, 1471), 0xFF102030u);
    }
    {
        CBgraFrame again = CBgraFrame::allocate(2592, 1472);
        EXPECT_EQ(again.data(), first);
    }
    {
        const BigBlockCounts idle = bigBlockCounts();
        CBgraFrame small = CBgraFrame::allocate(1024, 1024);
#ifdef KESTREL_ADDRESS_CHECKED
        EXPECT_NE(small.data(), first);
#else
        EXPECT_EQ(bigBlockCounts().freshBytes, idle.freshBytes);
#endif
    }
    // Eight large blocks were asked for: the 15 MB one made once and taken six times again, the 4 MiB one made
    // fresh or taken from a block an earlier case of this process left idle.
    const BigBlockCounts after = bigBlockCounts();
    EXPECT_EQ((after.made - before.made) + (after.reused - before.reused), 8);
    EXPECT_GE(after.reused - before.reused, 6);
    EXPECT_LE(after.made - before.made, 2);
    EXPECT_GE(after.idle, 1u);
}

// Idle blocks count as the process's memory: when the pictures change size from one to the next, the blocks of the
// earlier sizes may not pile up on top of those in use. Two pictures are held at a time, as in a crossfade. However
// long the show, once its sizes have all come by, the pictures take no fresh pages (blocks that can be cut and joined).
TEST(LargePictures, IdleAndUsedBlocksNeverExceedTheMostUsedAtOnce)
{
    const BigBlockCounts before = bigBlockCounts();
    const std::pair<int, int> sizes[] = {{2592, 1472}, {4000, 3000}, {2592, 1472}, {1600, 1200}, {5000, 3200},
                                         {3000, 2000}, {1600, 1200}, {4000, 3000}, {2592, 1472}, {5000, 3200}};
    CBgraFrame held[2];
    size_t needed = 0;
    size_t freshAfterFirstRound = 0;
    const size_t rounds = 4;
    for (size_t i = 0; i < rounds * std::size(sizes); ++i) {
        if (i == std::size(sizes))
            freshAfterFirstRound = bigBlockCounts().freshBytes;
        const auto [width, height] = sizes[i % std::size(sizes)];
        held[i % 2] = CBgraFrame();
        held[i % 2] = CBgraFrame::allocate(width, height);
        held[i % 2].fill(0xFF000000u | static_cast<uint32_t>(i));
        const BigBlockCounts now = bigBlockCounts();
        needed = std::max(needed, now.liveBytes);
        EXPECT_LE(now.liveBytes + now.idleBytes, now.peakBytes + kBigBlockSlackBytes) << "after picture " << i;
        if (i > 0) { // the picture still held keeps its pixels
            EXPECT_EQ(held[(i + 1) % 2].pixel(0, 0), 0xFF000000u | static_cast<uint32_t>(i - 1)) << i;
        }
    }
    held[0] = CBgraFrame();
    held[1] = CBgraFrame();
    const BigBlockCounts after = bigBlockCounts();
    EXPECT_LE(after.peakBytes, std::max(before.peakBytes, needed));
    EXPECT_LE(after.idleBytes, after.peakBytes + kBigBlockSlackBytes);
    EXPECT_GT(after.reused, before.reused); // the sizes that come again still take their blocks
#ifndef KESTREL_ADDRESS_CHECKED
    EXPECT_EQ(after.freshBytes, freshAfterFirstRound) << "fresh pages after the first round";
#endif
}

// The cases below size their pictures past all the blocks that earlier cases of the process left idle, which add
// up over a whole run: rows this wide keep such a picture within the 32768 rows a picture may have.
constexpr int kWide = 32000;

// A picture takes only the part it needs of an idle block larger than it: the rest serves the next picture, and the
// parts join again once both are free. Each part is exactly its picture's size: a picture written to its last spare
// byte leaves its neighbour's pixels as they were. (Under the address checker blocks come from the allocator and are
// not cut.)
TEST(LargePictures, PicturesTakeOnlyTheirPartOfAnIdleBlock)
{
#ifdef KESTREL_ADDRESS_CHECKED
    GTEST_SKIP() << "blocks from the allocator are not cut";
#else
    // Blocks are whole 2 MiB pages of the picture's rows and its 64 spare bytes.
    const auto block = [](int rows) { return (size_t(kWide) * 4 * rows + 64 + (size_t(2) << 20) - 1) >> 21 << 21; };
    // Larger than all the blocks earlier cases left idle: it takes them all, and is then the only idle block. Only
    // the pages written below are ever touched.
    const int rows = static_cast<int>((bigBlockCounts().idleBytes + (size_t(160) << 20)) / (kWide * 4));
    const uint8_t* whole = nullptr;
    {
        CBgraFrame all = CBgraFrame::allocate(kWide, rows);
        whole = all.data();
    }
    const BigBlockCounts before = bigBlockCounts();
    ASSERT_EQ(before.idle, 1u);
    CBgraFrame front = CBgraFrame::allocate(kWide, rows / 2);
    CBgraFrame back = CBgraFrame::allocate(kWide - 1, rows / 3);
    EXPECT_EQ(front.data(), whole);
    EXPECT_EQ(back.data(), whole + block(rows / 2));
    EXPECT_EQ(bigBlockCounts().freshBytes, before.freshBytes);
    // The last row and spare bytes of the front picture, the first row of the back one.
    const size_t tail = static_cast<size_t>(front.stride()) + 64;
    std::memset(back.row(0), 0x22, static_cast<size_t>(back.stride()));
    std::memset(front.row(front.height() - 1), 0x11, tail);
    EXPECT_EQ(back.pixel(0, 0), 0x22222222u);
    EXPECT_EQ(back.pixel(7998, 0), 0x22222222u);
    front = CBgraFrame();
    back = CBgraFrame();
    const BigBlockCounts joined = bigBlockCounts();
    EXPECT_EQ(joined.idle, 1u);
    CBgraFrame again = CBgraFrame::allocate(kWide, rows);
    EXPECT_EQ(again.data(), whole);
    EXPECT_EQ(bigBlockCounts().freshBytes, before.freshBytes);
#endif
}

// A picture larger than every idle block takes the idle blocks moved side by side: only what they lack is fresh
// memory. (Under the address checker blocks come from the allocator and cannot move: it makes a new one.) The sizes
// are beyond all the blocks earlier cases left idle, and the pages are not touched, so the case costs no memory.
TEST(LargePictures, ALargerPictureTakesTheIdleBlocks)
{
    // Blocks are whole 2 MiB pages of the picture's rows and its 64 spare bytes.
    const auto block = [](int rows) { return (size_t(kWide) * 4 * rows + 64 + (size_t(2) << 20) - 1) >> 21 << 21; };
    const int rows = static_cast<int>((bigBlockCounts().idleBytes + (size_t(160) << 20)) / (kWide * 4));
    {
        CBgraFrame first = CBgraFrame::allocate(kWide, rows);
        ASSERT_FALSE(first.empty());
    }
    BigBlockCounts before = bigBlockCounts();
    CBgraFrame larger = CBgraFrame::allocate(kWide, rows + 250); // 32 MB more
    BigBlockCounts after = bigBlockCounts();
#ifdef KESTREL_ADDRESS_CHECKED
    EXPECT_EQ(after.made, before.made + 1);
    EXPECT_EQ(after.freshBytes - before.freshBytes, block(rows + 250));
#else
    EXPECT_EQ(after.made, before.made);
    EXPECT_EQ(after.reused, before.reused + 1);
    EXPECT_EQ(after.freshBytes - before.freshBytes, block(rows + 250) - block(rows));
    EXPECT_EQ(after.idle, 0u);
#endif
    larger.row(rows + 249)[(kWide - 1) * 4 + 3] = 7;
    larger.row(0)[0] = 9;
    EXPECT_EQ(larger.row(rows + 249)[(kWide - 1) * 4 + 3], 7);
    EXPECT_EQ(larger.row(0)[0], 9);

    // Two idle blocks apart from each other (a picture held between them): a picture of both and a little more takes
    // both, and only the little more is fresh.
    const int aRows = rows / 2, bRows = rows / 3, bothRows = aRows + bRows + 100;
    {
        CBgraFrame a = CBgraFrame::allocate(kWide, aRows);
        CBgraFrame between = CBgraFrame::allocate(kWide, 100);
        CBgraFrame b = CBgraFrame::allocate(kWide, bRows);
        a = CBgraFrame();
        b = CBgraFrame();
        before = bigBlockCounts();
        CBgraFrame both = CBgraFrame::allocate(kWide, bothRows);
        after = bigBlockCounts();
        both.row(0)[0] = 1;
        both.row(bothRows - 1)[(kWide - 1) * 4 + 3] = 2;
        EXPECT_EQ(both.row(0)[0], 1);
        EXPECT_EQ(both.row(bothRows - 1)[(kWide - 1) * 4 + 3], 2);
    }
#ifndef KESTREL_ADDRESS_CHECKED
    EXPECT_EQ(before.idleBytes, block(aRows) + block(bRows));
    EXPECT_EQ(after.made, before.made);
    EXPECT_EQ(after.freshBytes - before.freshBytes, block(bothRows) - block(aRows) - block(bRows));
    EXPECT_EQ(after.idle, 0u);
#endif
}

// Pictures given back while many blocks are idle keep their pages: beyond a few idle blocks they are moved side by
// side into fewer, not let go of, and a picture of all their sizes together then takes no fresh pages. Pictures held
// between them keep the blocks apart. (Under the address checker blocks come from the allocator and are not moved.)
TEST(LargePictures, ManyIdleBlocksKeepTheirPages)
{
#ifdef KESTREL_ADDRESS_CHECKED
    GTEST_SKIP() << "blocks from the allocator are not moved";
#else
    // Larger than all the blocks earlier cases left idle: it takes them all, so the blocks freed below are the only
    // idle ones.
    const int rows = static_cast<int>((bigBlockCounts().idleBytes + (size_t(4) << 20)) / (kWide * 4));
    const CBgraFrame earlier = CBgraFrame::allocate(kWide, rows);
    ASSERT_EQ(bigBlockCounts().idle, 0u);
    // One 2 MiB page each: 511 rows of 4096 bytes and the 64 spare bytes.
    constexpr int kPictures = 12;
    std::vector<CBgraFrame> freed, between;
    for (int i = 0; i < kPictures; ++i) {
        freed.push_back(CBgraFrame::allocate(1024, 511));
        between.push_back(CBgraFrame::allocate(1024, 511));
    }
    freed.clear();
    const BigBlockCounts idle = bigBlockCounts();
    EXPECT_EQ(idle.idleBytes, size_t(kPictures) << 21) << "idle pages let go of";
    EXPECT_LE(idle.idle, 8u);
    const CBgraFrame all = CBgraFrame::allocate(1024, 512 * kPictures - 1);
    EXPECT_EQ(bigBlockCounts().freshBytes, idle.freshBytes);
    EXPECT_EQ(bigBlockCounts().idle, 0u);
#endif
}

// However the sizes asked of a frame pool change, each frame it hands out is of its own size: every frame written to
// its last spare byte leaves all the others as they were, whether pooled, cut from an idle block or small.
TEST(FramePool, FramesOfChangingSizesAreEachTheirOwnSize)
{
    CFramePool pool(2); // fewer sizes than asked for below: pools are dropped and made again
    const std::pair<int, int> sizes[] = {{1920, 1080}, {480, 1080}, {240, 540}, {1281, 721}, {1920, 1080}, {999, 1}};
    std::vector<CBgraFrame> held;
    std::vector<uint8_t> marks;
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < std::size(sizes); ++i) {
            const auto [w, h] = sizes[i];
            CBgraFrame frame = (i + round) % 3 ? pool.acquire(w, h) : CBgraFrame::allocate(w, h);
            ASSERT_EQ(frame.width(), w);
            ASSERT_EQ(frame.height(), h);
            ASSERT_EQ(frame.stride(), bgraStride(w));
            const auto mark = static_cast<uint8_t>(held.size() + 1);
            std::memset(frame.data(), mark, static_cast<size_t>(frame.stride()) * h + 64);
            held.push_back(std::move(frame));
            marks.push_back(mark);
            if (held.size() > 7) { // some go back as the next ones come
                held.erase(held.begin() + static_cast<ptrdiff_t>(round));
                marks.erase(marks.begin() + static_cast<ptrdiff_t>(round));
            }
            for (size_t k = 0; k < held.size(); ++k) {
                const CBgraFrame& f = held[k];
                const size_t bytes = static_cast<size_t>(f.stride()) * f.height() + 64;
                ASSERT_EQ(f.data()[0], marks[k]) << "frame " << k;
                ASSERT_EQ(f.data()[bytes - 1], marks[k]) << "frame " << k;
                ASSERT_EQ(f.data()[bytes / 2], marks[k]) << "frame " << k;
            }
        }
}

TEST(Orientation, EveryExifCodeShowsThePictureUpright)
{
    // A 3 x 2 picture whose pixels are numbered; each case lists the displayed rows.
    CBgraFrame src = CBgraFrame::allocate(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            *reinterpret_cast<uint32_t*>(src.row(y) + x * 4) = static_cast<uint32_t>(y * 3 + x);
    struct Case
    {
        int orientation;
        std::vector<std::vector<uint32_t>> rows;
    };
    const Case cases[] = {
        {1, {{0, 1, 2}, {3, 4, 5}}},   {2, {{2, 1, 0}, {5, 4, 3}}},
        {3, {{5, 4, 3}, {2, 1, 0}}},   {4, {{3, 4, 5}, {0, 1, 2}}},
        {5, {{0, 3}, {1, 4}, {2, 5}}}, {6, {{3, 0}, {4, 1}, {5, 2}}}, // stored turned left: turn right to show
        {7, {{5, 2}, {4, 1}, {3, 0}}}, {8, {{2, 5}, {1, 4}, {0, 3}}},
    };
    for (const Case& c : cases) {
        const CBgraFrame out = orientFrame(src, c.orientation);
        ASSERT_EQ(out.height(), static_cast<int>(c.rows.size())) << c.orientation;
        ASSERT_EQ(out.width(), static_cast<int>(c.rows[0].size())) << c.orientation;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                EXPECT_EQ(out.pixel(x, y), c.rows[y][x]) << "orientation " << c.orientation << " at " << x << "," << y;
    }
    EXPECT_EQ(orientationForQuarterTurns(1), 6);
    EXPECT_EQ(orientationForQuarterTurns(-1), 8);
    EXPECT_EQ(orientationForQuarterTurns(2), 3);
}

std::vector<std::pair<int, std::string>> g_lines;
void collect(int level, const char* line)
{
    g_lines.emplace_back(level, line);
}

void avLog(std::string& pending, std::string& line, bool& complete, int* prefix, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    complete = formatAvLogLine(nullptr, LOG_WARNING, fmt, args, prefix, pending, line);
    va_end(args);
}

TEST(MediaLog, SinkAndAvLineAssembly)
{
    mediaLog(LOG_ERROR, "dropped %d", 1); // no sink yet: nothing happens
    setMediaLogSink(&collect);
    mediaLog(LOG_WARNING, "value %d", 42);
    setMediaLogSink(nullptr);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].first, LOG_WARNING);
    EXPECT_EQ(g_lines[0].second, "value 42");

    // FFmpeg hands over a line in pieces; only the piece with the newline completes it.
    std::string pending, line;
    bool complete = false;
    int prefix = 1;
    avLog(pending, line, complete, &prefix, "part %d, ", 1);
    EXPECT_FALSE(complete);
    avLog(pending, line, complete, &prefix, "part %d\n", 2);
    ASSERT_TRUE(complete);
    EXPECT_EQ(line, "part 1, part 2");
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(formatFreeImageMessage(-1, "bad"), "FreeImage: bad");
}

} // namespace
