#include "engine/media/bgra_frame.h"

#include "engine/media/media_error.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace kestrel::media {
namespace {
constexpr int kPadding = 64;

size_t bufferSize(int width, int height)
{
    return static_cast<size_t>(bgraStride(width)) * static_cast<size_t>(height) + kPadding;
}

constexpr size_t kHugePage = size_t(2) << 20;

// Pictures of 1.5 MiB and more (decoded photos, canvases, render frames and their planes at large sizes) are backed
// by 2 MiB pages where the system gives them on request, and their pages are kept for the next such pictures: first
// touching a page costs more than anything drawn on it (the kernel faults it in and clears it, and a virtual machine
// may have to find it first). An export frees a canvas and a decoded photo for each picture it passes and makes the
// next ones of about the same sizes, so the idle pages serve a show of any length, whatever the sizes:
// - a picture takes the part it needs of the smallest idle block that holds it, the rest staying idle, and idle
//   neighbours join again;
// - a picture larger than every idle block takes idle blocks, the largest first, moved side by side into one range of
//   its size (the kernel moves the pages themselves, without copying), and only what they lack is fresh.
// Idle blocks are marked free to the kernel (MADV_FREE): under memory pressure it takes their pages back, otherwise
// they are reused as they are. They still count as the process's memory, so idle and used blocks together hold no
// more than the most that was ever in use at once and kBigBlockSlackBytes: a block with fresh pages first lets go of
// idle ones that would take it past that. At most kMaxIdle blocks are idle at once: beyond that, idle blocks are
// moved side by side into one.
class CBlockRecycler
{
public:
    static CBlockRecycler& instance()
    {
        static CBlockRecycler* recycler = new CBlockRecycler(); // outlives every frame, also at exit
        return *recycler;
    }

    // A block of at least `size` bytes (a multiple of 2 MiB); its capacity in `capacity`.
    void* take(size_t size, size_t& capacity)
    {
        std::vector<Idle> dropped;
        std::vector<Idle> parts; // idle blocks to move side by side into the new one, in order
        {
            std::lock_guard lock(m_mutex);
            // The smallest idle block that holds it; where blocks can be cut, only the part needed.
            auto best = m_idle.end();
            for (auto it = m_idle.begin(); it != m_idle.end(); ++it)
                if (it->capacity >= size && (kCanCut || it->capacity <= 2 * size) &&
                    (best == m_idle.end() || it->capacity < best->capacity))
                    best = it;
            if (best != m_idle.end()) {
                uint8_t* block = best->data;
                capacity = best->capacity;
                if (kCanCut && capacity > size) {
                    *best = {block + size, capacity - size};
                    capacity = size;
                } else {
                    m_idle.erase(best);
                }
                m_idleBytes -= capacity;
                m_liveBytes += capacity;
                ++m_live;
                ++m_reused;
                return block;
            }
            m_highWater = std::max(m_highWater, m_liveBytes + size);
            if (kCanCut) {
                // The largest idle blocks first, the last one cut to what is still lacking.
                std::sort(m_idle.begin(), m_idle.end(), byCapacity);
                size_t gathered = 0;
                while (!m_idle.empty() && gathered < size) {
                    Idle part = m_idle.back();
                    if (part.capacity > size - gathered) {
                        m_idle.back() = {part.data + (size - gathered), part.capacity - (size - gathered)};
                        part.capacity = size - gathered;
                    } else {
                        m_idle.pop_back();
                    }
                    m_idleBytes -= part.capacity;
                    gathered += part.capacity;
                    parts.push_back(part);
                }
            }
            // The idle blocks beyond what was once in use at the same time go, smallest first.
            while (!m_idle.empty() && m_liveBytes + m_idleBytes + size > m_highWater + kBigBlockSlackBytes) {
                auto smallest = std::min_element(m_idle.begin(), m_idle.end(), byCapacity);
                dropped.push_back(*smallest);
                m_idleBytes -= smallest->capacity;
                m_idle.erase(smallest);
            }
        }
        for (const Idle& d : dropped)
            unmapBlock(d.data, d.capacity);
        size_t kept = 0;
        void* block = parts.empty() ? mapBlock(size) : joinBlocks(parts, size, kept);
        if (!block)
            return nullptr;
#ifdef MADV_HUGEPAGE
        madvise(block, size, MADV_HUGEPAGE);
#endif
        capacity = size;
        std::lock_guard lock(m_mutex);
        m_liveBytes += capacity;
        ++m_live;
        if (kept == 0)
            ++m_made;
        else
            ++m_reused;
        m_freshBytes += size - kept;
        return block;
    }

    void give(void* data, size_t capacity)
    {
        // Free to the kernel while it is still this caller's: once idle, another thread may take it and write to it.
#ifdef MADV_FREE
        madvise(data, capacity, MADV_FREE);
#endif
        Idle block{static_cast<uint8_t*>(data), capacity};
        std::unique_lock lock(m_mutex);
        m_liveBytes -= capacity;
        --m_live;
        if (kCanCut) {
            // Idle neighbours join it (most often the parts of one block cut before).
            for (size_t i = 0; i < m_idle.size();) {
                const Idle other = m_idle[i];
                if (other.data + other.capacity == block.data || block.data + block.capacity == other.data) {
                    block = {std::min(block.data, other.data), block.capacity + other.capacity};
                    m_idleBytes -= other.capacity;
                    m_idle[i] = m_idle.back();
                    m_idle.pop_back();
                    i = 0;
                } else {
                    ++i;
                }
            }
        }
        while (m_idle.size() >= kMaxIdle) {
            auto smallest = std::min_element(m_idle.begin(), m_idle.end(), byCapacity);
            if (kCanCut) {
                // The smallest idle block and this one moved side by side into one: parts of blocks cut before
                // pile up when the sizes change, and pages let go of here would be fresh pages again later.
                const Idle other = *smallest;
                m_idleBytes -= other.capacity;
                m_idle.erase(smallest);
                lock.unlock();
                const size_t size = block.capacity + other.capacity;
                size_t kept = 0;
                auto* joined = static_cast<uint8_t*>(joinBlocks({block, other}, size, kept));
                if (joined && kept < size) { // what could not be moved would be fresh: not worth keeping
                    unmapBlock(joined, size);
                    joined = nullptr;
                }
                lock.lock();
                if (!joined)
                    return;
                block = {joined, size};
                continue;
            }
            // Keep the larger blocks: they serve every request they fit.
            if (smallest->capacity >= block.capacity) {
                lock.unlock();
                unmapBlock(block.data, block.capacity);
                return;
            }
            const Idle dropped = *smallest;
            m_idleBytes -= dropped.capacity;
            m_idle.erase(smallest);
            lock.unlock();
            unmapBlock(dropped.data, dropped.capacity);
            lock.lock();
        }
        m_idle.push_back(block);
        m_idleBytes += block.capacity;
    }

    BigBlockCounts counts()
    {
        std::lock_guard lock(m_mutex);
        return {m_made, m_reused, m_idle.size(), m_idleBytes, m_live, m_liveBytes, m_highWater, m_freshBytes};
    }

private:
    struct Idle
    {
        uint8_t* data;
        size_t capacity;
    };
    static bool byCapacity(const Idle& a, const Idle& b)
    {
        return a.capacity < b.capacity;
    }

    // Straight from the kernel, aligned to 2 MiB: a block freed to malloc would raise its threshold for mapping
    // (up to 32 MiB), and then every thread's arena keeps as much freed memory again.
    static void* mapBlock(size_t size, int protection = PROT_READ | PROT_WRITE)
    {
#ifdef KESTREL_ADDRESS_CHECKED
        (void)protection;
        return std::aligned_alloc(kHugePage, size); // the address checker watches the block's ends
#else
        const size_t mapped = size + kHugePage;
        void* raw = mmap(nullptr, mapped, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
        if (aligned > start)
            munmap(raw, aligned - start);
        if (const uintptr_t end = start + mapped; end > aligned + size)
            munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
        return reinterpret_cast<void*>(aligned);
#endif
    }
    // One block of `size` bytes made of the idle blocks `parts` (together at most `size`), moved side by side to the
    // start of a range reserved beforehand at the alignment mapBlock gives, so that they keep their large pages; the
    // rest of the range is fresh. `kept`: the bytes of the parts that made it there (a part that cannot be moved is
    // let go of). Null where no range can be had (the parts are then let go of).
    static void* joinBlocks(const std::vector<Idle>& parts, size_t size, size_t& kept)
    {
        kept = 0;
        auto* target = static_cast<uint8_t*>(mapBlock(size, PROT_NONE));
        size_t at = 0;
        for (const Idle& part : parts) {
            if (!target) {
                unmapBlock(part.data, part.capacity);
            } else if (moveBlock(part.data, part.capacity, target + at)) {
                at += part.capacity;
                kept += part.capacity;
            }
        }
        if (!target)
            return nullptr;
        if (at < size && mprotect(target + at, size - at, PROT_READ | PROT_WRITE) != 0) {
            unmapBlock(target, size);
            kept = 0;
            return nullptr;
        }
        return target;
    }

    // Moves the pages of a block to `to`, in one step where the block is one mapping, else 2 MiB at a time (a block
    // joined or grown before may span several).
    static bool moveBlock(uint8_t* block, size_t capacity, uint8_t* to)
    {
#ifdef KESTREL_ADDRESS_CHECKED
        (void)block;
        (void)capacity;
        (void)to;
        return false;
#else
        if (mremap(block, capacity, capacity, MREMAP_MAYMOVE | MREMAP_FIXED, to) != MAP_FAILED)
            return true;
        for (size_t done = 0; done < capacity; done += kHugePage)
            if (mremap(block + done, kHugePage, kHugePage, MREMAP_MAYMOVE | MREMAP_FIXED, to + done) == MAP_FAILED) {
                // What moved stays where it is, to be written over or made fresh; the rest goes.
                munmap(block + done, capacity - done);
                return false;
            }
        return true;
#endif
    }

    static void unmapBlock(void* block, size_t capacity)
    {
#ifdef KESTREL_ADDRESS_CHECKED
        (void)capacity;
        std::free(block);
#else
        munmap(block, capacity);
#endif
    }

    static constexpr size_t kMaxIdle = 8;
    // Blocks from the kernel can be cut, joined and moved; under the address checker they come from the allocator.
#ifdef KESTREL_ADDRESS_CHECKED
    static constexpr bool kCanCut = false;
#else
    static constexpr bool kCanCut = true;
#endif
    std::mutex m_mutex;
    std::vector<Idle> m_idle;
    size_t m_idleBytes = 0;
    size_t m_live = 0, m_liveBytes = 0;
    size_t m_highWater = 0; // the most bytes in use at once, counting the block being made
    int64_t m_made = 0, m_reused = 0;
    size_t m_freshBytes = 0;
};

AVBufferRef* allocateBuffer(size_t size)
{
    if (size < kHugePage / 4 * 3)
        return av_buffer_alloc(size);
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    size_t capacity = 0;
    void* memory = CBlockRecycler::instance().take(rounded, capacity);
    if (!memory)
        return nullptr;
    AVBufferRef* buffer = av_buffer_create(
        static_cast<uint8_t*>(memory), size,
        [](void* opaque, uint8_t* data) { CBlockRecycler::instance().give(data, reinterpret_cast<size_t>(opaque)); },
        reinterpret_cast<void*>(capacity), 0);
    if (!buffer)
        CBlockRecycler::instance().give(memory, capacity);
    return buffer;
}

std::mutex& handOverMutex()
{
    static std::mutex mutex;
    return mutex;
}

void checkSize(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768)
        throw CMediaError("bad picture size " + std::to_string(width) + "x" + std::to_string(height));
}
} // namespace

BigBlockCounts bigBlockCounts()
{
    return CBlockRecycler::instance().counts();
}

int bgraStride(int width)
{
    return (width * 4 + 63) & ~63;
}

void releasePooledFrame(CBgraFrame&& frame)
{
    CBgraFrame dropped = std::move(frame);
    std::lock_guard lock(handOverMutex());
    dropped = CBgraFrame();
}

CBgraFrame CBgraFrame::allocate(int width, int height)
{
    checkSize(width, height);
    AvBufferPtr buffer(allocateBuffer(bufferSize(width, height)));
    if (!buffer)
        throw CMediaError("out of memory (picture)", AVERROR(ENOMEM));
    return wrap(std::move(buffer), width, height, bgraStride(width));
}

CBgraFrame CBgraFrame::wrap(AvBufferPtr buffer, int width, int height, int stride)
{
    CBgraFrame frame;
    frame.m_buffer = std::move(buffer);
    frame.m_width = width;
    frame.m_height = height;
    frame.m_stride = stride;
    return frame;
}

uint32_t CBgraFrame::pixel(int x, int y) const noexcept
{
    uint32_t value;
    std::memcpy(&value, row(y) + x * 4, 4);
    return value;
}

CBgraFrame CBgraFrame::share() const
{
    CBgraFrame frame;
    if (m_buffer) {
        frame.m_buffer.reset(av_buffer_ref(m_buffer.get()));
        if (!frame.m_buffer)
            throw CMediaError("out of memory (picture reference)", AVERROR(ENOMEM));
    }
    frame.m_width = m_width;
    frame.m_height = m_height;
    frame.m_stride = m_stride;
    frame.time = time;
    frame.pixelAspect = pixelAspect;
    return frame;
}

void CBgraFrame::fill(uint32_t bgra) noexcept
{
    for (int y = 0; y < m_height; ++y) {
        uint32_t* p = reinterpret_cast<uint32_t*>(row(y));
        for (int x = 0; x < m_width; ++x)
            p[x] = bgra;
    }
}

CBgraFrame CFramePool::acquire(int width, int height)
{
    checkSize(width, height);
    AVBufferRef* buffer = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.begin();
        while (it != m_entries.end() && (it->width != width || it->height != height))
            ++it;
        if (it == m_entries.end()) {
            AvBufferPoolPtr pool(av_buffer_pool_init(bufferSize(width, height), allocateBuffer));
            if (!pool)
                throw CMediaError("out of memory (picture pool)", AVERROR(ENOMEM));
            m_entries.push_front(Entry{width, height, std::move(pool)});
            if (m_entries.size() > m_maxSizes)
                m_entries.pop_back();
        } else if (it != m_entries.begin()) {
            m_entries.splice(m_entries.begin(), m_entries, it);
        }
        std::lock_guard handOver(handOverMutex());
        buffer = av_buffer_pool_get(m_entries.front().pool.get());
    }
    if (!buffer)
        throw CMediaError("out of memory (picture)", AVERROR(ENOMEM));
#ifdef KESTREL_TSAN
    __tsan_acquire(buffer->data);
#endif
    return CBgraFrame::wrap(AvBufferPtr(buffer), width, height, bgraStride(width));
}

void CFramePool::clear()
{
    std::list<Entry> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_entries);
    }
    std::lock_guard handOver(handOverMutex());
    dropped.clear();
}

int orientationForQuarterTurns(int clockwiseQuarterTurns)
{
    switch (((clockwiseQuarterTurns % 4) + 4) % 4) {
    case 1:
        return 6;
    case 2:
        return 3;
    case 3:
        return 8;
    default:
        return 1;
    }
}

void orientPlane(const uint8_t* src, ptrdiff_t srcStride, int w, int h, int bytesPerPixel, uint8_t* dst,
                 ptrdiff_t dstStride, int exifOrientation)
{
    const bool swap = exifOrientation >= 5 && exifOrientation <= 8;
    const int dw = swap ? h : w;
    const int dh = swap ? w : h;
    // Source pixel of destination (x, y): sx = ax + bx * x + cx * y, sy = ay + by * x + cy * y.
    int ax = 0, bx = 1, cx = 0, ay = 0, by = 0, cy = 1;
    switch (exifOrientation) {
    case 2:
        ax = w - 1, bx = -1;
        break;
    case 3:
        ax = w - 1, bx = -1, ay = h - 1, cy = -1;
        break;
    case 4:
        ay = h - 1, cy = -1;
        break;
    case 5:
        bx = 0, cx = 1, by = 1, cy = 0;
        break;
    case 6:
        bx = 0, cx = 1, ay = h - 1, by = -1, cy = 0;
        break;
    case 7:
        ax = w - 1, bx = 0, cx = -1, ay = h - 1, by = -1, cy = 0;
        break;
    case 8:
        ax = w - 1, bx = 0, cx = -1, by = 1, cy = 0;
        break;
    default:
        break;
    }
    const ptrdiff_t stepX = static_cast<ptrdiff_t>(bx) * bytesPerPixel + static_cast<ptrdiff_t>(by) * srcStride;
    for (int y = 0; y < dh; ++y) {
        const uint8_t* s =
            src + static_cast<ptrdiff_t>(ay + cy * y) * srcStride + static_cast<ptrdiff_t>(ax + cx * y) * bytesPerPixel;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
        for (int x = 0; x < dw; ++x, s += stepX)
            std::memcpy(d + x * bytesPerPixel, s, static_cast<size_t>(bytesPerPixel));
    }
}

CBgraFrame orientFrame(const CBgraFrame& src, int exifOrientation, CFramePool* pool)
{
    const int w = src.width();
    const int h = src.height();
    const bool swap = exifOrientation >= 5 && exifOrientation <= 8;
    const int dw = swap ? h : w;
    const int dh = swap ? w : h;
    CBgraFrame dst = pool ? pool->acquire(dw, dh) : CBgraFrame::allocate(dw, dh);
    dst.time = src.time;
    dst.pixelAspect = swap ? 1.0 / src.pixelAspect : src.pixelAspect;
    orientPlane(src.data(), src.stride(), w, h, 4, dst.data(), dst.stride(), exifOrientation);
    return dst;
}

} // namespace kestrel::media
