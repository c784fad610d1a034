// BGRA pictures (bytes B, G, R, A; one little-endian 0xAARRGGBB word per pixel) backed by pooled,
// reference-counted buffers, so steady decoding and rendering allocate nothing per frame.
#pragma once

#include "engine/media/av_ptr.h"

#include <cstdint>
#include <list>
#include <mutex>

// Whether the address checker is built in: gcc says so with a macro, clang only as a feature. Its builds take the
// frames' large blocks from the allocator, whose ends it watches, instead of mapping them.
#if defined(__SANITIZE_ADDRESS__)
#define KESTREL_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTREL_ADDRESS_CHECKED 1
#endif
#endif

namespace kestrel::media {

class CBgraFrame
{
public:
    CBgraFrame() = default;
    CBgraFrame(CBgraFrame&&) noexcept = default;
    CBgraFrame& operator=(CBgraFrame&&) noexcept = default;

    // Rows are `stride` bytes apart (a multiple of 64), top-down; the buffer has 64 spare bytes at its
    // end so vector loops may read past the last pixel.
    static CBgraFrame allocate(int width, int height);
    static CBgraFrame wrap(AvBufferPtr buffer, int width, int height, int stride);

    bool empty() const noexcept { return !m_buffer; }
    int width() const noexcept { return m_width; }
    int height() const noexcept { return m_height; }
    int stride() const noexcept { return m_stride; }
    uint8_t* data() noexcept { return m_buffer ? m_buffer->data : nullptr; }
    const uint8_t* data() const noexcept { return m_buffer ? m_buffer->data : nullptr; }
    uint8_t* row(int y) noexcept { return data() + static_cast<ptrdiff_t>(y) * m_stride; }
    const uint8_t* row(int y) const noexcept { return data() + static_cast<ptrdiff_t>(y) * m_stride; }
    uint32_t pixel(int x, int y) const noexcept;

    // Another reference to the same pixels (read-only by agreement while shared).
    CBgraFrame share() const;
    bool isShared() const noexcept { return m_buffer && !av_buffer_is_writable(m_buffer.get()); }
    void fill(uint32_t bgra) noexcept;

    double time = 0.0; // media time in seconds, when the frame comes from a decoder
    double pixelAspect = 1.0;

private:
    AvBufferPtr m_buffer;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
};

int bgraStride(int width);

// Blocks of large pictures made fresh and taken again from those freed before (as they were or grown or cut to the
// size asked), those idle now, those in use now, the most bytes that were in use at once and the bytes of fresh
// pages they took in all (the process's own figures, for tests and the benchmark).
struct BigBlockCounts
{
    int64_t made = 0;
    int64_t reused = 0;
    size_t idle = 0;
    size_t idleBytes = 0;
    size_t live = 0;
    size_t liveBytes = 0;
    size_t peakBytes = 0;
    size_t freshBytes = 0;
};
BigBlockCounts bigBlockCounts();
// How far idle and used blocks together may go past the most bytes in use at once (a small picture made beside
// an idle large block keeps the block for the next large one).
constexpr size_t kBigBlockSlackBytes = size_t(16) << 20;

// Drops a pooled frame on a thread that may never take one from a pool (a codec thread done with it). The pool
// hands buffers on through libavutil's own atomics, which the thread checker cannot see; returning the buffer
// under the lock that CFramePool::acquire takes makes the hand-over visible.
void releasePooledFrame(CBgraFrame&& frame);

// Recycles frame buffers per size. Thread-safe. Keeps pools for the `maxSizes` most recently used sizes;
// a dropped pool frees its buffers once the frames still using them are released.
class CFramePool
{
public:
    explicit CFramePool(size_t maxSizes = 4) : m_maxSizes(maxSizes) {}
    CFramePool(const CFramePool&) = delete;
    CFramePool& operator=(const CFramePool&) = delete;

    CBgraFrame acquire(int width, int height);
    // Lets go of every idle buffer; those still in use are freed as they come back.
    void clear();

private:
    struct Entry
    {
        int width;
        int height;
        AvBufferPoolPtr pool;
    };
    std::mutex m_mutex;
    std::list<Entry> m_entries; // most recent first
    size_t m_maxSizes;
};

// EXIF orientation codes 1..8 (1: as stored; 6: turn 90 degrees clockwise to display; 3: 180; 8: 270).
int orientationForQuarterTurns(int clockwiseQuarterTurns);
// One plane of w x h pixels of bytesPerPixel as displayed for an EXIF orientation (the destination is h x w
// for orientations 5 to 8).
void orientPlane(const uint8_t* src, ptrdiff_t srcStride, int w, int h, int bytesPerPixel, uint8_t* dst,
                 ptrdiff_t dstStride, int exifOrientation);
// The displayed picture of `src` for an EXIF orientation; a new frame from `pool` (or allocated).
CBgraFrame orientFrame(const CBgraFrame& src, int exifOrientation, CFramePool* pool = nullptr);

} // namespace kestrel::media
