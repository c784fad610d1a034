#include "engine/ffmpeg_support/segmented_codec.h"

#include "engine/media/media_error.h"

#include <sched.h>
#include <unistd.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace zvk {

using kestrel::media::AvCodecContextPtr;
using kestrel::media::AvFramePtr;
using kestrel::media::AvPacketPtr;

SegmentedCodec::SegmentedCodec(NVXContext ctx, std::vector<AvCodecContextPtr> codecs, int segmentFrames, bool keepStats,
                               std::shared_ptr<Doorbell> bell, size_t queueBytes, size_t minFrames)
    : m_bell(std::move(bell)), m_segment(std::max(1, segmentFrames)), m_keepStats(keepStats), m_queueBytes(queueBytes),
      m_minQueued(minFrames > 0 ? minFrames : static_cast<size_t>(m_segment))
{
    if (codecs.empty())
        throw std::runtime_error("no encoder for the segments");
    m_pending.resize(codecs.size());
    m_stats.resize(codecs.size());
    m_localPts.assign(codecs.size(), 0);
    m_streamPts.resize(codecs.size());
    // Each instance's FIFO may hold all that the queue holds: room is decided by the whole queue.
    const size_t depth = std::max<size_t>(static_cast<size_t>(m_segment), 1024);
    for (AvCodecContextPtr& c : codecs)
        m_instances.push_back(std::make_unique<CodecThread>(ctx, std::move(c), keepStats, m_bell, depth));
}

SegmentedCodec::~SegmentedCodec() = default;

AVCodecContext* SegmentedCodec::codec() const noexcept
{
    return m_instances.front()->codec();
}

bool SegmentedCodec::hasRoom()
{
    if (m_maxQueued == 0)
        return true; // nothing sized yet
    size_t queued = 0;
    for (const auto& instance : m_instances)
        queued += instance->queued();
    return queued < m_maxQueued;
}

namespace {

// The bytes of a frame of that format and size with rows padded to 64 bytes, and each plane's.
size_t paddedFrameBytes(const AVFrame& frame, ptrdiff_t strides[4], size_t sizes[4])
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    int lines[4] = {};
    if (av_image_fill_linesizes(lines, format, frame.width) < 0)
        throw std::runtime_error("a frame of an unknown pixel format");
    for (int p = 0; p < 4; ++p)
        strides[p] = (lines[p] + 63) & ~63;
    if (av_image_fill_plane_sizes(sizes, format, frame.height, strides) < 0)
        throw std::runtime_error("a frame too large to queue");
    size_t total = 0;
    for (int p = 0; p < 4; ++p)
        total += sizes[p];
    return total;
}

} // namespace

void SegmentedCodec::sizeQueue(const AVFrame& frame)
{
    ptrdiff_t strides[4] = {};
    size_t sizes[4] = {};
    const size_t total = paddedFrameBytes(frame, strides, sizes);
    if (m_frameBytes == 0) {
        m_frameBytes = total;
        m_maxQueued = std::max<size_t>(m_minQueued, m_queueBytes / std::max<size_t>(1, total));
    } else if (total != m_frameBytes) {
        throw std::runtime_error("the frame size changed within the stream");
    }
}

AvFramePtr SegmentedCodec::pooledCopy(const AVFrame& frame)
{
    ptrdiff_t strides[4] = {};
    size_t sizes[4] = {};
    const size_t total = paddedFrameBytes(frame, strides, sizes);
    if (!m_pool) {
        // Frames wait in buffers that come back to this pool: a steady encode allocates no fresh pages.
        m_pool.reset(av_buffer_pool_init(total + 64, nullptr));
        if (!m_pool)
            throw kestrel::media::CMediaError("out of memory (frame queue)", AVERROR(ENOMEM));
    }
    AvFramePtr copy = kestrel::media::allocFrame();
    copy->buf[0] = av_buffer_pool_get(m_pool.get());
    if (!copy->buf[0])
        throw kestrel::media::CMediaError("out of memory (frame queue)", AVERROR(ENOMEM));
    uint8_t* at = copy->buf[0]->data;
    for (int p = 0; p < 4 && sizes[p]; ++p) {
        copy->data[p] = at;
        copy->linesize[p] = static_cast<int>(strides[p]);
        at += sizes[p];
    }
    copy->format = frame.format;
    copy->width = frame.width;
    copy->height = frame.height;
    av_frame_copy_props(copy.get(), &frame);
    const auto format = static_cast<AVPixelFormat>(frame.format);
    av_image_copy(copy->data, copy->linesize, const_cast<const uint8_t**>(frame.data), frame.linesize, format,
                  frame.width, frame.height);
    return copy;
}

bool SegmentedCodec::submit(AvFramePtr& frame)
{
    if (m_finishing || !frame)
        return false;
    sizeQueue(*frame);
    if (!hasRoom())
        return false;
    const size_t instance = static_cast<size_t>((m_submitted / m_segment) % static_cast<int64_t>(m_instances.size()));
    // A frame that holds its pixels (the render's planes, kept by their table) waits as it is: a copy of 3 MB a frame
    // at 1080p cost the driving thread more than any other step it takes. Only one whose pixels belong to the caller
    // is copied.
    const bool own = frame->buf[0] != nullptr;
    AvFramePtr queued = own ? std::move(frame) : pooledCopy(*frame);
    const int64_t streamPts = queued->pts;
    const AVPictureType type = queued->pict_type;
    // Every segment opens a GOP, so it decodes on its own wherever it lands in the joined stream.
    queued->pict_type = m_submitted % m_segment == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    queued->pts = m_localPts[instance];
    if (!m_instances[instance]->submit(queued)) {
        if (own) {
            queued->pts = streamPts;
            queued->pict_type = type;
            frame = std::move(queued);
        }
        return false;
    }
    ++m_localPts[instance];
    m_streamPts[instance].push_back(streamPts);
    frame.reset();
    ++m_submitted;
    return true;
}

bool SegmentedCodec::waitForRoom(int maxMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, maxMs));
    for (;;) {
        const uint64_t rings = m_bell->rings();
        if (hasRoom() || !error().empty())
            return hasRoom();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        m_bell->waitPast(rings, static_cast<int>(left));
    }
}

void SegmentedCodec::finish()
{
    m_finishing = true;
    for (const auto& instance : m_instances)
        instance->finish();
}

void SegmentedCodec::collect()
{
    AvPacketPtr packet;
    std::string stats;
    for (size_t i = 0; i < m_instances.size(); ++i)
        while (m_instances[i]->takePacket(packet, m_keepStats ? &stats : nullptr)) {
            if (!m_streamPts[i].empty()) {
                const int64_t shift = m_streamPts[i].front() - packet->pts;
                m_streamPts[i].pop_front();
                packet->pts += shift;
                if (packet->dts != AV_NOPTS_VALUE)
                    packet->dts += shift;
            }
            m_pending[i].push_back(std::move(packet));
            m_stats[i] += stats;
        }
}

bool SegmentedCodec::takePacket(AvPacketPtr& packet, std::string* stats)
{
    if (stats)
        stats->clear();
    collect();
    const int64_t instances = static_cast<int64_t>(m_instances.size());
    for (;;) {
        const int64_t first = m_outSegment * m_segment;
        if (first >= m_submitted)
            return false; // nothing of this segment was submitted yet
        // One packet per frame (these encoders neither delay nor skip frames): the segment is out once it has
        // given as many packets as it took frames, and it has taken all it will once the next one has begun.
        const bool closed = m_finishing || m_submitted >= first + m_segment;
        const int64_t frames = std::min(m_segment, m_submitted - first);
        const size_t instance = static_cast<size_t>(m_outSegment % instances);
        if (closed && (m_outInSegment >= frames ||
                       (m_pending[instance].empty() && m_finishing && m_instances[instance]->drained()))) {
            ++m_outSegment;
            m_outInSegment = 0;
            continue;
        }
        if (m_pending[instance].empty())
            return false;
        packet = std::move(m_pending[instance].front());
        m_pending[instance].pop_front();
        ++m_outInSegment;
        return true;
    }
}

bool SegmentedCodec::drained()
{
    collect();
    for (size_t i = 0; i < m_instances.size(); ++i)
        if (!m_instances[i]->drained() || !m_pending[i].empty())
            return false;
    return true;
}

bool SegmentedCodec::busy()
{
    for (const auto& instance : m_instances)
        if (instance->busy())
            return true;
    return false;
}

std::string SegmentedCodec::error()
{
    for (const auto& instance : m_instances)
        if (std::string e = instance->error(); !e.empty())
            return e;
    return {};
}

int segmentedInstances(int width, int height)
{
    if (const char* forced = std::getenv("ZVK_SEGMENTED_ENCODERS")) {
        const int n = std::atoi(forced);
        if (n >= 1 && n <= 8)
            return n;
    }
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
    // Below this size the encoder keeps up with the render on its own thread. On two cores one instance left a
    // sixth to a third of them idle while the render waited for it; on eight the render keeps four busy.
    if (static_cast<int64_t>(width) * height < 1280 * 720 / 2 || cores < 2)
        return 1;
    return cores >= 8 ? 4 : cores >= 6 ? 3 : 2;
}

} // namespace zvk
