#include "engine/render/video_source.h"

#include "engine/media/file_reference.h"
#include "engine/media/media_decoder.h"
#include "engine/media/media_log.h"
#include "engine/render/effects/picture_canvas.h"
#include "engine/render/render_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

namespace kestrel::render {

namespace {

std::atomic<uint64_t> g_decodedFrames{0};

// Frames decoded ahead of the furthest one asked for, and frames kept behind it for render threads that lag
// (the encoder's render-ahead ring holds 8).
constexpr int kAhead = 8;
constexpr int kBehind = 8;
// A request further than this past the decoded frames seeks instead of decoding its way there.
constexpr double kSeekDistance = 2.0;
// Seeks land this many source frames early, so the render threads just behind the one that asked find
// their frames too.
constexpr int kSeekLead = 8;

struct ClipSetup
{
    std::string src;
    double startTime = 0.0;
    std::optional<std::array<int, 4>> clippingRect;
    double rotation = 0.0;
    bool mirrorHorizontal = false;
    bool mirrorVertical = false;
    int width = 0; // the track rectangle
    int height = 0;
    double fps = 25.0;
};

// Where the fitted picture goes, worked out once the source's size is known.
struct Geometry
{
    int cropX = 0, cropY = 0, cropW = 0, cropH = 0; // displayed source pixels
    bool cropped = false;
    int scaledW = 0, scaledH = 0; // the cropped picture scaled, before mirroring and turning
};

Geometry fit(const ClipSetup& setup, int sourceW, int sourceH, double pixelAspect)
{
    Geometry g;
    g.cropW = sourceW;
    g.cropH = sourceH;
    if (setup.clippingRect) {
        const auto& r = *setup.clippingRect;
        const int x0 = std::clamp(r[0], 0, sourceW);
        const int y0 = std::clamp(r[1], 0, sourceH);
        const int x1 = std::clamp(static_cast<int>(std::min<int64_t>(int64_t{r[0]} + r[2], sourceW)), x0, sourceW);
        const int y1 = std::clamp(static_cast<int>(std::min<int64_t>(int64_t{r[1]} + r[3], sourceH)), y0, sourceH);
        if (x1 > x0 && y1 > y0) {
            g.cropX = x0;
            g.cropY = y0;
            g.cropW = x1 - x0;
            g.cropH = y1 - y0;
            g.cropped = g.cropW != sourceW || g.cropH != sourceH;
        } else {
            media::mediaLog(media::LOG_WARNING,
                            "the clipping rectangle of \"%s\" lies outside its %dx%d picture; "
                            "the whole picture shows",
                            setup.src.c_str(), sourceW, sourceH);
        }
    }
    const double aspect = g.cropW * (pixelAspect > 0 ? pixelAspect : 1.0) / g.cropH; // width over height, upright
    const auto turns = snappedQuarterTurns(setup.rotation);
    const double W = setup.width;
    const double H = setup.height;
    double scale; // pixels per unit of height
    if (turns) {
        const double turnedAspect = *turns % 2 ? 1.0 / aspect : aspect;
        const double outH = turnedAspect > W / H ? W / turnedAspect : H;
        scale = *turns % 2 ? outH * turnedAspect : outH;
    } else {
        const double c = std::fabs(std::cos(setup.rotation));
        const double s = std::fabs(std::sin(setup.rotation));
        scale = std::min(W / (aspect * c + s), H / (aspect * s + c));
    }
    g.scaledW = std::max(1, static_cast<int>(std::lround(scale * aspect)));
    g.scaledH = std::max(1, static_cast<int>(std::lround(scale)));
    return g;
}

// Crops and scales a BGRA picture.
class CCropScaler
{
public:
    void run(const media::CBgraFrame& src, const Geometry& g, media::CBgraFrame& dst)
    {
        m_context.reset(sws_getCachedContext(m_context.release(), g.cropW, g.cropH, AV_PIX_FMT_BGRA, dst.width(),
                                             dst.height(), AV_PIX_FMT_BGRA,
                                             SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr));
        if (!m_context)
            throw std::runtime_error("the picture cannot be scaled");
        const uint8_t* srcPlanes[4] = {src.row(g.cropY) + static_cast<ptrdiff_t>(g.cropX) * 4, nullptr, nullptr,
                                       nullptr};
        const int srcStrides[4] = {src.stride(), 0, 0, 0};
        uint8_t* dstPlanes[4] = {dst.data(), nullptr, nullptr, nullptr};
        const int dstStrides[4] = {dst.stride(), 0, 0, 0};
        sws_scale(m_context.get(), srcPlanes, srcStrides, 0, g.cropH, dstPlanes, dstStrides);
    }

private:
    media::SwsContextPtr m_context;
};

struct Cached
{
    double time = 0.0;
    media::CBgraFrame picture; // the fitted picture, shared with renders
};

// The decoder of one clip item and the frames it has converted. Whoever holds `busy` drives the decoder: the
// read-ahead task on the pool, or a render thread that would otherwise wait for a task that has no thread to
// run on.
class CClipState : public std::enable_shared_from_this<CClipState>
{
public:
    explicit CClipState(ClipSetup setup) : m_setup(std::move(setup)) {}

    // The picture shown at media time `target`; empty when the clip cannot be decoded.
    media::CBgraFrame frameAt(double target)
    {
        std::unique_lock lock(m_mutex);
        m_closeAsked = false;
        media::CBgraFrame found;
        if (!m_failed && !resolve(target, found)) {
            const auto waiting = m_waiting.insert(target);
            while (!m_failed && !m_stopping && !resolve(target, found)) {
                if (!m_busy) {
                    m_busy = true;
                    pump(lock, false);
                    m_busy = false;
                    m_changed.notify_all();
                } else {
                    m_changed.wait(lock);
                }
            }
            m_waiting.erase(waiting);
        }
        if (m_failed || found.empty())
            return {};
        // A later frame would have been due: the file is shorter than its track (cut short, or written so).
        if (m_atEnd && !m_endLogged && target > m_frames.back().time + 0.75 / m_sourceFps) {
            media::mediaLog(media::LOG_WARNING,
                            "the video \"%s\" ends at %.2f s, before the %.2f s its track asks "
                            "for; its last frame stays",
                            m_setup.src.c_str(), m_frames.back().time, target);
            m_endLogged = true;
        }
        m_high = std::max(m_high, target);
        readAheadLocked();
        return found;
    }

    // Waits for the step that drives the decoder to end (one frame at most, when no render waits).
    void close()
    {
        std::unique_lock lock(m_mutex);
        m_closeAsked = true;
        m_changed.wait(lock, [&] { return !m_busy; });
        if (m_closeAsked)
            closeLocked();
        m_closeAsked = false;
    }

    bool isOpen()
    {
        std::lock_guard lock(m_mutex);
        return m_decoder != nullptr || !m_frames.empty();
    }

    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (!m_busy)
            closeLocked();
    }

    int width() const { return m_setup.width; }
    int height() const { return m_setup.height; }
    const ClipSetup& setup() const { return m_setup; }

private:
    double half() const { return 0.5 / m_sourceFps; }

    // The frame with the largest media time <= target + half a frame, when the cache can tell.
    bool resolve(double target, media::CBgraFrame& out) const
    {
        if (m_frames.empty())
            return false;
        const double limit = target + half();
        if (m_frames.front().time > limit) {
            if (!m_frontIsFirst)
                return false;
            out = m_frames.front().picture.share();
            return true;
        }
        auto next = std::upper_bound(m_frames.begin(), m_frames.end(), limit,
                                     [](double t, const Cached& c) { return t < c.time; });
        if (next == m_frames.end() && !m_atEnd)
            return false;
        out = std::prev(next)->picture.share();
        return true;
    }

    int aheadOfHigh() const
    {
        const double limit = m_high + half();
        return static_cast<int>(
            std::count_if(m_frames.begin(), m_frames.end(), [&](const Cached& c) { return c.time > limit; }));
    }

    void readAheadLocked()
    {
        if (m_busy || m_taskQueued || m_atEnd || m_failed || m_stopping || aheadOfHigh() >= kAhead)
            return;
        m_taskQueued = true;
        std::weak_ptr<CClipState> weak = weak_from_this();
        CRenderPool::shared().post([weak] {
            if (const auto self = weak.lock())
                self->readAheadTask();
        });
    }

    void readAheadTask()
    {
        std::unique_lock lock(m_mutex);
        m_taskQueued = false;
        if (m_busy || m_stopping)
            return;
        m_busy = true;
        pump(lock, true);
        m_busy = false;
        m_changed.notify_all();
    }

    void closeLocked()
    {
        m_decoder.reset();
        m_frames.clear();
        m_atEnd = false;
        m_positioned = false;
        m_frontIsFirst = false;
        m_high = -std::numeric_limits<double>::infinity();
    }

    // The smallest waiting time the cache cannot answer.
    std::optional<double> unresolved() const
    {
        media::CBgraFrame unused;
        for (double t : m_waiting)
            if (!resolve(t, unused))
                return t;
        return std::nullopt;
    }

    // Drives the decoder while a render waits for a frame it lacks, or (read-ahead) until kAhead frames lie
    // past the furthest one asked for. Called with `m_busy` taken; the lock is dropped while decoding.
    void pump(std::unique_lock<std::mutex>& lock, bool readAhead)
    {
        while (!m_stopping && !m_failed && !(m_closeAsked && m_waiting.empty())) {
            // Read-ahead never reopens a clip that was closed.
            if (!m_decoder && (readAhead || !open(lock)))
                break;
            const auto wanted = unresolved();
            if (wanted) {
                const double limit = *wanted + half();
                const bool behind = !m_frames.empty() && m_frames.front().time > limit && !m_frontIsFirst;
                // (Not again after a seek for this very time: past the end, only the last frame is there.)
                const bool farAhead = !m_frames.empty() && !m_atEnd && limit > m_frames.back().time + kSeekDistance &&
                                      limit > m_seekedTo + kSeekDistance;
                const bool farFromStart = !m_positioned && limit > kSeekDistance;
                if (behind || farAhead || farFromStart || (m_frames.empty() && m_atEnd))
                    seek(lock, *wanted);
                else
                    decodeNext(lock);
            } else if (readAhead && !m_atEnd && aheadOfHigh() < kAhead) {
                decodeNext(lock);
            } else {
                break;
            }
            m_changed.notify_all();
        }
        if (m_stopping)
            closeLocked();
    }

    bool open(std::unique_lock<std::mutex>& lock)
    {
        const std::string path = media::resolveFileReference(m_setup.src);
        lock.unlock();
        std::unique_ptr<media::CVideoDecoder> decoder;
        std::string error;
        try {
            if (path.empty())
                throw std::runtime_error("it names no local file");
            decoder = std::make_unique<media::CVideoDecoder>(path);
            if (decoder->width() <= 0 || decoder->height() <= 0)
                throw std::runtime_error("it has no picture size");
        } catch (const std::exception& e) {
            error = e.what();
            decoder.reset();
        }
        lock.lock();
        if (!decoder) {
            if (!m_logged)
                media::mediaLog(media::LOG_ERROR, "the video \"%s\" cannot be decoded (%s); it shows black",
                                m_setup.src.c_str(), error.c_str());
            m_logged = true;
            m_failed = true;
            return false;
        }
        const AVRational rate = decoder->frameRate();
        m_sourceFps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : m_setup.fps;
        if (!(m_sourceFps > 0.5 && m_sourceFps < 1000))
            m_sourceFps = m_setup.fps;
        m_geometry = fit(m_setup, decoder->width(), decoder->height(), decoder->pixelAspect());
        m_decoder = std::move(decoder);
        m_frames.clear();
        m_atEnd = false;
        m_positioned = false;
        m_frontIsFirst = false;
        return true;
    }

    void seek(std::unique_lock<std::mutex>& lock, double wanted)
    {
        const double to = std::max(0.0, wanted + half() - kSeekLead / m_sourceFps) - 0.002;
        m_frames.clear();
        m_atEnd = false;
        m_high = wanted;
        lock.unlock();
        try {
            m_decoder->seek(to);
        } catch (const std::exception& e) {
            lock.lock();
            failMidway(e.what());
            return;
        }
        lock.lock();
        m_positioned = true;
        m_seekedTo = to;
        m_firstAfterPosition = true;
    }

    void failMidway(const char* what)
    {
        if (!m_logged)
            media::mediaLog(media::LOG_WARNING, "the video \"%s\" cannot be decoded further (%s); its last frame stays",
                            m_setup.src.c_str(), what);
        m_logged = true;
        m_atEnd = true;
        if (m_frames.empty())
            m_failed = true;
    }

    void decodeNext(std::unique_lock<std::mutex>& lock)
    {
        if (!m_positioned) {
            m_positioned = true;
            m_seekedTo = -std::numeric_limits<double>::infinity();
            m_firstAfterPosition = true;
        }
        const Geometry g = m_geometry;
        lock.unlock();
        Cached cached;
        bool got = false;
        std::string error;
        try {
            media::CBgraFrame picture;
            if (g.cropped) {
                media::CBgraFrame whole;
                got = m_decoder->nextBgra(whole, m_pool);
                if (got) {
                    picture = m_pool.acquire(g.scaledW, g.scaledH);
                    m_cropScaler.run(whole, g, picture);
                    picture.time = whole.time;
                }
            } else {
                got = m_decoder->nextBgra(picture, m_pool, g.scaledW, g.scaledH);
            }
            if (got) {
                g_decodedFrames.fetch_add(1, std::memory_order_relaxed);
                cached.time = picture.time;
                cached.picture = finish(std::move(picture));
            }
        } catch (const std::exception& e) {
            error = e.what();
            got = false;
        }
        lock.lock();
        if (!error.empty()) {
            failMidway(error.c_str());
            return;
        }
        if (!got) {
            m_atEnd = true;
            if (m_frames.empty()) {
                if (m_seekedTo > 0) {
                    // Nothing after the seek: decode from the start instead, up to the last frame.
                    lock.unlock();
                    try {
                        m_decoder->seek(0);
                    } catch (const std::exception&) {
                    }
                    lock.lock();
                    m_atEnd = false;
                    m_seekedTo = 0;
                    m_firstAfterPosition = true;
                } else {
                    failMidway("it holds no frame");
                }
                return;
            }
            return;
        }
        if (m_firstAfterPosition) {
            m_frontIsFirst = cached.time > m_seekedTo + 0.001;
            m_firstAfterPosition = false;
        }
        if (!m_frames.empty() && cached.time <= m_frames.back().time)
            return; // a repeated timestamp: the first one counts
        m_frames.push_back(std::move(cached));
        trim();
    }

    // Mirrors, turns and places the scaled picture; its bars are the caller's.
    media::CBgraFrame finish(media::CBgraFrame picture)
    {
        int mirror = 1;
        if (m_setup.mirrorHorizontal && m_setup.mirrorVertical)
            mirror = 3;
        else if (m_setup.mirrorHorizontal)
            mirror = 2;
        else if (m_setup.mirrorVertical)
            mirror = 4;
        const double time = picture.time;
        if (mirror != 1)
            picture = media::orientFrame(picture, mirror, &m_pool);
        if (m_setup.rotation != 0.0)
            picture = turnedPicture(picture, m_setup.rotation);
        picture.time = time;
        return picture;
    }

    // Drops the oldest frames once the cache is full, but none a waiting render needs. Read-ahead stops kAhead
    // frames past the furthest request, so kBehind frames stay behind it for renders that lag.
    void trim()
    {
        const double limit =
            (m_waiting.empty() ? std::numeric_limits<double>::infinity() : *m_waiting.begin()) + half();
        while (m_frames.size() > static_cast<size_t>(kAhead + kBehind + 1) && m_frames[1].time <= limit) {
            m_frames.pop_front();
            m_frontIsFirst = false;
        }
    }

    const ClipSetup m_setup;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_busy = false;
    bool m_taskQueued = false;
    bool m_stopping = false;
    bool m_closeAsked = false;
    bool m_failed = false;
    bool m_logged = false;
    bool m_endLogged = false;

    // Driven only by the holder of `m_busy`.
    std::unique_ptr<media::CVideoDecoder> m_decoder;
    media::CFramePool m_pool{4};
    CCropScaler m_cropScaler;

    Geometry m_geometry;
    double m_sourceFps = 25.0;
    std::deque<Cached> m_frames; // in presentation order, contiguous from where decoding started
    bool m_atEnd = false;        // the decoder has no frame after m_frames.back()
    bool m_positioned = false;   // decoding has started (from the start or a seek)
    bool m_firstAfterPosition = false;
    double m_seekedTo = 0.0;
    bool m_frontIsFirst = false; // nothing precedes m_frames.front() in the file
    double m_high = -std::numeric_limits<double>::infinity();
    std::multiset<double> m_waiting;
};

class CVideoClip final : public IEffectInstance
{
public:
    explicit CVideoClip(ClipSetup setup) : m_state(std::make_shared<CClipState>(std::move(setup))) {}
    ~CVideoClip() override { m_state->stop(); }

    void render(media::CBgraFrame& dst, const ItemTime& time) const override
    {
        const media::CBgraFrame picture = m_state->frameAt(m_state->setup().startTime + time.tau);
        if (picture.empty()) {
            dst.fill(0xFF000000u);
            return;
        }
        dst.fill(0);
        // Centred; a picture turned by a free angle may exceed the rectangle by a pixel and is cut.
        const int x0 = (dst.width() - picture.width()) / 2;
        const int y0 = (dst.height() - picture.height()) / 2;
        const int fromX = std::max(0, -x0);
        const int fromY = std::max(0, -y0);
        const int w = std::min(picture.width() - fromX, dst.width() - std::max(0, x0));
        const int h = std::min(picture.height() - fromY, dst.height() - std::max(0, y0));
        for (int y = 0; y < h; ++y)
            std::memcpy(dst.row(std::max(0, y0) + y) + static_cast<ptrdiff_t>(std::max(0, x0)) * 4,
                        picture.row(fromY + y) + static_cast<ptrdiff_t>(fromX) * 4, static_cast<size_t>(w) * 4);
    }

    void release() override { m_state->close(); }
    bool holdsResources() const override { return m_state->isOpen(); }

private:
    std::shared_ptr<CClipState> m_state;
};

} // namespace

std::shared_ptr<IEffectInstance> prepareVideoClip(const Item& item, int width, int height, double fps)
{
    ClipSetup setup;
    setup.src = item.src;
    setup.startTime = item.startTime;
    setup.clippingRect = item.clippingRect;
    setup.rotation = std::isfinite(item.rotation) ? item.rotation : 0.0;
    setup.mirrorHorizontal = item.mirrorHorizontal;
    setup.mirrorVertical = item.mirrorVertical;
    setup.width = width;
    setup.height = height;
    setup.fps = fps;
    return std::make_shared<CVideoClip>(std::move(setup));
}

std::shared_ptr<IEffectInstance> prepareMovieClip(const std::string& src, int width, int height, double fps)
{
    Item item;
    item.kind = EItemKind::Video;
    item.src = src;
    return prepareVideoClip(item, width, height, fps);
}

double videoFileLength(const std::string& src)
{
    const std::string path = media::resolveFileReference(src);
    try {
        if (path.empty())
            throw std::runtime_error("it names no local file");
        media::CVideoDecoder decoder(path, 1);
        const AVStream* stream = decoder.stream();
        double end = 0.0;
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
            const double start =
                stream->start_time != AV_NOPTS_VALUE ? stream->start_time * av_q2d(stream->time_base) : 0.0;
            end = start + stream->duration * av_q2d(stream->time_base);
        } else if (decoder.format()->duration > 0) {
            const double start = decoder.format()->start_time != AV_NOPTS_VALUE
                                     ? decoder.format()->start_time / double(AV_TIME_BASE)
                                     : 0.0;
            end = start + decoder.format()->duration / double(AV_TIME_BASE);
        }
        return std::max(0.0, end - decoder.origin());
    } catch (const std::exception& e) {
        media::mediaLog(media::LOG_ERROR, "the video \"%s\" cannot be read (%s)", src.c_str(), e.what());
        return 0.0;
    }
}

uint64_t decodedVideoFrames()
{
    return g_decodedFrames.load();
}

} // namespace kestrel::render
