/*
 * Hands out video frames and sound packets that a caller pulls one at a time. With render-ahead, a
 * coordinator thread posts the next frames to the shared render pool, finished frames land in a
 * small ring, and nextFrame takes them from there; without it, nextFrame renders on the calling
 * thread. The video side shares one VideoState, whose mutex guards the position and the ring and
 * whose single condition variable announces every change to them that a waiter depends on. A seek
 * or a new frame drop just moves the window of wanted frames, and late results outside it are
 * discarded. Sound is mixed on the caller's thread under a lock of its own.
 */
#include "engine/kestrel/extractors.h"

#include "engine/common/thread_signal_stack.h"
#include "engine/include/nvx.h"
#include "engine/kestrel/engine_error.h"
#include "engine/kestrel/kestrel_log.h"
#include "engine/kestrel/source_nodes.h"
#include "engine/render/audio_mixer.h"
#include "engine/render/render_error.h"
#include "engine/render/render_pool.h"
#include "engine/render/renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kestrel::engine {
namespace {

// Both the number of frames rendered ahead and the total reported to bufferStatus.
constexpr int kRing = 8;
// Every so many frames handed out, tracks that lie behind the position free their canvases and decoders.
constexpr int kReleaseEvery = 25;

// The extractor whose listener the calling thread is inside, if any.
thread_local const void* t_inCallback = nullptr;

// What the coordinator, the pool tasks and the callers share; pool tasks keep it alive past the object.
struct VideoState
{
    // Guards the changing fields below. The renderer pointer, frames and frameDuration are set
    // before the coordinator starts and stay fixed, so they are read without it.
    std::mutex mutex;
    // Shared by the coordinator and by callers waiting in nextFrame, hence notify_all throughout:
    // notify_one could wake the wrong one.
    std::condition_variable wake;
    std::shared_ptr<render::CRenderer> renderer;
    int64_t frames = 0;
    double frameDuration = 0.04;

    int64_t readPos = 0;  // nextFrame hands out the first kept frame at or after it
    int64_t current = -1; // the frame nextFrame handed out last (-1 after a seek)
    std::shared_ptr<const media::CBgraFrame> currentFrame;
    double drop = 0;
    int32_t dropped = 0;
    int64_t handedOut = 0;
    std::map<int64_t, std::shared_ptr<const media::CBgraFrame>> ring;
    // Frames posted to the pool and not yet finished. They stay listed even when a seek makes them
    // unwanted, so seeking back does not post the same frame twice.
    std::set<int64_t> rendering;
    bool started = false;
    // Not reset once set: start() does not revive an extractor after shutdown().
    bool stopped = false;
    bool failed = false;
    // The status the listener heard last. The initial pair matches no real status, so the first
    // one is certain to be reported.
    std::pair<int32_t, int32_t> reported{-1, -1};

    // Frame drop f keeps frame n exactly when floor((n+1)(1-f)) > floor(n(1-f)): reproducible for any seek.
    bool kept(int64_t n) const
    {
        if (drop <= 0)
            return true;
        const double keep = 1.0 - drop;
        // With a drop of 0.25 keep is 0.75, and n = 0 to 3 gives floors 0, 1, 2, 3 for n + 1
        // against 0, 0, 1, 2 for n: frame 0 goes and frames 1, 2 and 3 stay, then the pattern
        // repeats. The choice depends on n alone, not on what was played before.
        return std::floor(static_cast<double>(n + 1) * keep) > std::floor(static_cast<double>(n) * keep);
    }
    int64_t nextKept(int64_t n) const
    {
        while (n < frames && !kept(n))
            ++n;
        return n;
    }
    // The next (up to) eight kept frames from the position: what the ring holds. `all` tells whether they are
    // the last ones of the show.
    std::vector<int64_t> window(bool* all = nullptr) const
    {
        std::vector<int64_t> out;
        int64_t n = nextKept(readPos);
        while (n < frames && static_cast<int>(out.size()) < kRing) {
            out.push_back(n);
            n = nextKept(n + 1);
        }
        // n is now the first kept frame past the window. With 10 frames and no drop, position 2
        // gives 2 to 9 and n = 10, so these are the last ones; position 1 gives 1 to 8 and n = 9,
        // so they are not.
        if (all)
            *all = n >= frames;
        return out;
    }
    bool inWindow(int64_t n) const
    {
        const auto w = window();
        return std::find(w.begin(), w.end(), n) != w.end();
    }
    // (filled, 8), or (8, 8) once every frame left in the show is rendered.
    std::pair<int32_t, int32_t> status() const
    {
        bool all = false;
        int32_t filled = 0;
        for (int64_t n : window(&all))
            if (ring.count(n))
                ++filled;
            else
                all = false;
        // Near the end fewer than eight frames remain, so a plain count could not reach 8. With
        // three frames left, two rendered give (2, 8) and all three give (8, 8); an empty window
        // also gives (8, 8).
        return all ? std::make_pair(kRing, kRing) : std::make_pair(filled, kRing);
    }
    void prune()
    {
        // The window is computed once here, since inWindow would walk it again for each entry.
        // Frames still rendering are left alone; renderInto checks them when they finish.
        const auto w = window();
        for (auto it = ring.begin(); it != ring.end();)
            it = std::find(w.begin(), w.end(), it->first) == w.end() ? ring.erase(it) : std::next(it);
    }
};

void renderInto(const std::shared_ptr<VideoState>& state, int64_t n)
{
    std::shared_ptr<const media::CBgraFrame> frame;
    std::string error;
    try {
        // Rendering runs without the lock, so callers can seek, read the time or shut down
        // meanwhile.
        frame = std::make_shared<const media::CBgraFrame>(state->renderer->renderFrame(n));
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::lock_guard lock(state->mutex);
    // Must happen on failure too, or the frame would count as in progress for good and not be
    // posted again.
    state->rendering.erase(n);
    if (!error.empty()) {
        logf(NVX_LOG_ERROR, "frame %lld does not render: %s", static_cast<long long>(n), error.c_str());
        // Stays set: from here on takeAhead answers false, also after a seek.
        state->failed = true;
    } else if (!state->stopped && state->inWindow(n)) {
        // Stored only if the position still wants this frame; a seek or shutdown during rendering
        // makes the result useless, and it is freed.
        state->ring[n] = std::move(frame);
    }
    state->wake.notify_all();
}

class CAnimationExtractor final : public IAnimationExtractor
{
public:
    CAnimationExtractor(std::shared_ptr<render::CRenderer> renderer, bool renderAhead, bool startNow,
                        IBufferedExtractorListener* listener)
        : m_state(std::make_shared<VideoState>()), m_renderAhead(renderAhead), m_listener(listener)
    {
        const auto& f = renderer->format();
        m_width = f.width;
        m_height = f.height;
        m_rateNum = f.rateNum;
        m_rateDen = f.rateDen;
        m_state->frames = renderer->frameCount();
        m_state->frameDuration = static_cast<double>(f.rateDen) / f.rateNum;
        m_state->renderer = std::move(renderer);
        // Without render-ahead there is no coordinator, and renderHere does not look at this flag.
        m_state->started = startNow && renderAhead;
        if (m_renderAhead)
            m_coordinator = std::thread([this] {
                common::giveThreadASignalStack();
                coordinate();
            });
    }

    void addRef() noexcept override { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept override
    {
        // The last release would run the destructor on the coordinator thread, which cannot join
        // itself. The marker is thread-local, so other threads may still release while a callback
        // runs.
        if (t_inCallback == this) {
            logLine(NVX_LOG_ERROR, "program error: an extractor was released from inside its listener; the "
                                   "reference is kept");
            return;
        }
        // The acquire-release order makes the other holders' earlier writes visible to the thread
        // that deletes the object.
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    void start() noexcept override
    {
        std::lock_guard lock(m_state->mutex);
        // Until this is set in render-ahead mode nothing is posted, so a nextFrame call with
        // frames left waits here for start or shutdown.
        m_state->started = true;
        m_state->wake.notify_all();
    }
    void shutdown() noexcept override
    {
        {
            // The inner block gives the lock back before the join; the coordinator needs it to see
            // stopped and leave its loop.
            std::lock_guard lock(m_state->mutex);
            m_state->stopped = true;
            m_state->ring.clear();
            m_state->wake.notify_all();
        }
        // A listener may call shutdown from its callback, on the coordinator thread itself. The
        // join is then left to a later call, at the latest the one in the destructor; after a
        // join, further calls skip this.
        if (m_coordinator.joinable() && std::this_thread::get_id() != m_coordinator.get_id())
            m_coordinator.join();
    }
    void rewind() noexcept override { seek(startTime(), true); }
    bool seek(double seconds, bool) noexcept override
    {
        std::lock_guard lock(m_state->mutex);
        auto& s = *m_state;
        // The frame shown at that time (the tolerance keeps times printed with a few digits on their own frame).
        const double frame =
            std::isfinite(seconds) ? std::floor(seconds * m_rateNum / m_rateDen + 1e-6) : 0.0;
        // Clamping happens in double, since converting an out-of-range double to an integer is
        // undefined. At 25/1 and 100 frames, 10 s gives 250 and is clamped to 100, the end of the
        // show. At 30/1, 0.0333333333 s gives 0.999999999, which the 1e-6 lifts to frame 1. A time
        // that is not finite goes to frame 0.
        s.readPos = static_cast<int64_t>(std::clamp(frame, 0.0, static_cast<double>(s.frames)));
        // currentTime now reports the new position, while lockFrame goes on giving the old picture
        // until nextFrame succeeds.
        s.current = -1;
        // Frames that also lie in the new window survive, so a short seek reuses them.
        s.prune();
        s.wake.notify_all();
        return true;
    }
    bool nextFrame() noexcept override
    {
        try {
            return m_renderAhead ? takeAhead() : renderHere();
        } catch (const std::exception& e) {
            logf(NVX_LOG_ERROR, "a frame does not render: %s", e.what());
            return false;
        }
    }
    double currentTime() const noexcept override
    {
        std::lock_guard lock(m_state->mutex);
        // At 25/1 this is 0.4 s after frame 10 was handed out; after a seek it is the time of the
        // new position.
        const int64_t n = m_state->current >= 0 ? m_state->current : m_state->readPos;
        return static_cast<double>(n) * m_state->frameDuration;
    }
    double frameDuration() const noexcept override { return m_state->frameDuration; }
    double length() const noexcept override { return static_cast<double>(m_state->frames) * m_state->frameDuration; }
    void postMessage(IMessage* message) noexcept override
    {
        if (!message || message->kind() != 1)
            return;
        // Interrupt and resync: every wait re-reads the position, and work that lies outside it is dropped.
        std::lock_guard lock(m_state->mutex);
        m_state->prune();
        m_state->wake.notify_all();
    }

    int32_t width() const noexcept override { return m_width; }
    int32_t height() const noexcept override { return m_height; }
    int32_t frameRateNum() const noexcept override { return m_rateNum; }
    int32_t frameRateDen() const noexcept override { return m_rateDen; }
    int32_t pixelAspectNum() const noexcept override { return 1; }
    int32_t pixelAspectDen() const noexcept override { return 1; }
    bool lockFrame(const uint8_t** pixels, int32_t* strideBytes) noexcept override
    {
        std::lock_guard lock(m_state->mutex);
        // The extra reference keeps the pixels valid while nextFrame replaces the current frame.
        // It lasts until unlockFrame or the next lockFrame, so one picture is locked at a time.
        // Before the first frame there is nothing to lock and the answer is false.
        m_locked = m_state->currentFrame;
        if (!m_locked)
            return false;
        if (pixels)
            *pixels = m_locked->data();
        if (strideBytes)
            *strideBytes = m_locked->stride();
        return true;
    }
    void unlockFrame() noexcept override
    {
        std::lock_guard lock(m_state->mutex);
        m_locked.reset();
    }
    double startTime() const noexcept override { return 0.0; }
    void setFrameDrop(double fraction) noexcept override
    {
        std::lock_guard lock(m_state->mutex);
        // At most 60 percent of the frames can be dropped; a value that is not finite turns
        // dropping off.
        m_state->drop = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 0.6) : 0.0;
        m_state->prune();
        m_state->wake.notify_all();
    }
    int32_t droppedFrames() const noexcept override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->dropped;
    }

private:
    ~CAnimationExtractor()
    {
        // Once the coordinator has ended, nothing calls the listener again.
        shutdown();
    }

    void hand(VideoState& s, int64_t n, std::shared_ptr<const media::CBgraFrame> frame)
    {
        // Must come before readPos moves: at position 4 with frame 5 as the next kept one, this
        // adds 1. The caller holds the mutex.
        s.dropped += static_cast<int32_t>(n - s.readPos);
        s.current = n;
        s.currentFrame = std::move(frame);
        s.readPos = n + 1;
        ++s.handedOut;
    }

    bool renderHere()
    {
        auto& s = *m_state;
        int64_t n = 0;
        {
            // Held just to choose the frame; the rendering below runs unlocked so that other calls
            // do not wait for it.
            std::lock_guard lock(s.mutex);
            if (s.stopped)
                return false;
            n = s.nextKept(s.readPos);
            if (n >= s.frames) {
                s.readPos = s.frames;
                return false;
            }
        }
        auto frame = std::make_shared<const media::CBgraFrame>(s.renderer->renderFrame(n));
        std::lock_guard lock(s.mutex);
        hand(s, n, std::move(frame));
        return true;
    }

    bool takeAhead()
    {
        auto& s = *m_state;
        std::unique_lock lock(s.mutex);
        // Each wake-up starts over from the current position, so a seek during the wait changes
        // which frame is awaited, and a shutdown or failed render ends it.
        for (;;) {
            if (s.stopped || s.failed)
                return false;
            const int64_t n = s.nextKept(s.readPos);
            if (n >= s.frames) {
                // The listener hears of the full ring before the caller hears of the end.
                if (s.started && m_listener)
                    s.wake.wait(lock, [&] {
                        // Status (8, 8) is the one the coordinator reports once nothing is left to
                        // render. The wait also ends on shutdown, or when a seek brings frames
                        // back into reach.
                        return s.stopped || s.reported == std::make_pair(kRing, kRing) || s.nextKept(s.readPos) < s.frames;
                    });
                // A seek back during the wait means this is no longer the end, so the search
                // starts again.
                if (s.nextKept(s.readPos) < s.frames && !s.stopped)
                    continue;
                return false;
            }
            auto it = s.ring.find(n);
            if (it != s.ring.end()) {
                auto frame = std::move(it->second);
                s.ring.erase(it);
                hand(s, n, std::move(frame));
                // Taking a frame moves the window on, and the coordinator has to wake to post the
                // next one.
                s.wake.notify_all();
                if (s.handedOut % kReleaseEvery == 0) {
                    const int64_t from = s.readPos;
                    // Frees the lock before releaseOutside, so pool tasks and other callers are
                    // not held up. With kReleaseEvery at 25 this happens on the 25th, 50th and
                    // 75th frame handed out, and so on.
                    lock.unlock();
                    s.renderer->releaseOutside(from, INT64_MAX);
                }
                return true;
            }
            s.wake.wait(lock);
        }
    }

    template <class F> void callListener(std::unique_lock<std::mutex>& lock, F&& call)
    {
        if (!m_listener)
            return;
        // The listener may call back into seek, currentTime or start, which take this same mutex,
        // so it must not be held here. Anything read before the call can be out of date
        // afterwards, which is why coordinate goes back to the top of its loop after each
        // callback.
        lock.unlock();
        t_inCallback = this;
        call();
        t_inCallback = nullptr;
        lock.lock();
    }

    // The render-ahead thread: keeps the ring's frames rendering on the pool and tells the listener.
    void coordinate()
    {
        // Each pass waits for start, announces it once, posts what the window lacks, reports a
        // changed status, reports going idle, and then sleeps. No wake-up is lost, because the
        // lock is held from the checks until the wait releases it.
        auto& s = *m_state;
        std::unique_lock lock(s.mutex);
        bool announced = false;
        bool idle = false;
        while (!s.stopped) {
            if (!s.started) {
                s.wake.wait(lock);
                continue;
            }
            if (!announced) {
                announced = true;
                callListener(lock, [&] { m_listener->renderStarted(); });
                continue;
            }
            s.prune();
            bool busy = false;
            for (int64_t n : s.window()) {
                if (s.ring.count(n))
                    continue;
                // Counts frames already being rendered as well, so idle means that the whole
                // window is in the ring.
                busy = true;
                // insert reports false for a frame already in progress, which prevents a second
                // post. The task captures the shared state and not this, so it can finish after
                // the extractor is gone.
                if (s.rendering.insert(n).second)
                    render::CRenderPool::shared().post([state = m_state, n] { renderInto(state, n); });
            }
            const auto status = s.status();
            if (status != s.reported) {
                callListener(lock, [&] { m_listener->bufferStatus(status.first, status.second); });
                // Set after the callback has returned, since takeAhead waits on this value to be
                // sure the listener has heard of the full ring before the caller hears of the end.
                s.reported = status;
                s.wake.notify_all();
                continue;
            }
            const bool wasIdle = idle;
            idle = !busy;
            // Fires on the change from busy to idle, not on each idle pass.
            if (idle && !wasIdle) {
                // Whatever changed while the listener ran is looked at again before waiting.
                callListener(lock, [&] { m_listener->renderIdle(); });
                continue;
            }
            s.wake.wait(lock);
        }
    }

    std::shared_ptr<VideoState> m_state;
    const bool m_renderAhead;
    IBufferedExtractorListener* const m_listener;
    int32_t m_width = 0, m_height = 0, m_rateNum = 25, m_rateDen = 1;
    std::shared_ptr<const media::CBgraFrame> m_locked;
    // Starts at 1 for the creator, who passes that reference on to the caller.
    std::atomic<int32_t> m_refs{1};
    std::thread m_coordinator;
};

// ---- audio -----------------------------------------------------------------------------------------------------

constexpr int kPacketFrames = 2048;

// One block of interleaved stereo samples. It owns its data and does not change after
// construction, so it can outlive the extractor and be read without a lock.
class CAudioPacket final : public IAudioPacket
{
public:
    CAudioPacket(std::vector<int16_t> samples, int32_t rate, double time)
        : m_samples(std::move(samples)), m_rate(rate), m_time(time)
    {}
    void addRef() noexcept override { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept override
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    const int16_t* data() const noexcept override { return m_samples.data(); }
    // A full packet of 2048 frames holds 4096 samples, or 8192 bytes; sampleCount counts both
    // channels together.
    int32_t sizeBytes() const noexcept override { return static_cast<int32_t>(m_samples.size() * sizeof(int16_t)); }
    int32_t sampleCount() const noexcept override { return static_cast<int32_t>(m_samples.size()); }
    int32_t channelCount() const noexcept override { return 2; }
    int32_t sampleRate() const noexcept override { return m_rate; }
    double time() const noexcept override { return m_time; }

private:
    ~CAudioPacket() = default;
    std::vector<int16_t> m_samples;
    int32_t m_rate;
    double m_time;
    std::atomic<int32_t> m_refs{1};
};

// Pulls sound from the mixer, which it owns. The mutex keeps reads, seeks and position queries
// from overlapping when several threads use the extractor.
class CAudioExtractor final : public IAudioExtractor
{
public:
    explicit CAudioExtractor(std::unique_ptr<render::CAudioMixer> mixer) : m_mixer(std::move(mixer)) {}

    void addRef() noexcept override { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept override
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    IAudioPacket* nextPacket() noexcept override
    {
        try {
            std::lock_guard lock(m_mutex);
            // Taken before the read moves the position, so the packet carries the time of its
            // first sample.
            const double time = static_cast<double>(m_mixer->position()) / m_mixer->rate();
            m_mix.resize(static_cast<size_t>(kPacketFrames) * 2);
            const int frames = m_mixer->read(m_mix.data(), kPacketFrames);
            // The end of the sound and a mixing error both answer NULL; an error also writes a log
            // line.
            if (frames <= 0)
                return nullptr;
            // Sized by what was read, so the last packet may be short: 500 frames give 1000
            // samples.
            std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
            render::floatToS16(m_mix.data(), samples.data(), samples.size());
            return new CAudioPacket(std::move(samples), m_mixer->rate(), time);
        } catch (const std::exception& e) {
            logf(NVX_LOG_ERROR, "the sound does not mix: %s", e.what());
            return nullptr;
        }
    }
    // Mixing runs on the caller's thread: nothing in here waits, so a kind-1 message has nothing to wake.
    void postMessage(IMessage*) noexcept override {}
    void start() noexcept override
    {
        std::lock_guard lock(m_mutex);
        m_running = true;
    }
    void halt() noexcept override
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    bool hasMore() const noexcept override
    {
        std::lock_guard lock(m_mutex);
        return m_mixer->position() < m_mixer->frameCount();
    }
    void rewind() noexcept override { seek(0.0); }
    bool seek(double seconds) noexcept override
    {
        try {
            std::lock_guard lock(m_mutex);
            // A time that is not finite goes to the start, as in the video seek.
            m_mixer->seek(std::isfinite(seconds) ? seconds : 0.0);
            return true;
        } catch (const std::exception& e) {
            logf(NVX_LOG_ERROR, "the sound cannot seek: %s", e.what());
            return false;
        }
    }
    double currentTime() const noexcept override
    {
        std::lock_guard lock(m_mutex);
        return static_cast<double>(m_mixer->position()) / m_mixer->rate();
    }
    int32_t sampleRate() const noexcept override { return m_mixer->rate(); }
    double length() const noexcept override
    {
        return static_cast<double>(m_mixer->frameCount()) / m_mixer->rate();
    }

private:
    ~CAudioExtractor() = default;
    mutable std::mutex m_mutex;
    std::unique_ptr<render::CAudioMixer> m_mixer;
    std::vector<float> m_mix;
    bool m_running = false;
    std::atomic<int32_t> m_refs{1};
};

} // namespace

IAnimationExtractor* createAnimationExtractor(IContext* context, const KestrelAnimationRequest* request,
                                              int32_t renderAhead, int32_t reserved,
                                              IBufferedExtractorListener* listener)
{
    if (!request || !request->infileText)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "a video extractor needs a request with a description");
    if (reserved != 0)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "the reserved argument must be 0");
    render::RenderFormat format;
    // Width and height count only as a pair: 1280 by 0 leaves both at the format's defaults. The
    // frame rate below works the same way, which also keeps a zero denominator out.
    if (request->width > 0 && request->height > 0) {
        format.width = request->width;
        format.height = request->height;
    }
    if (request->frameRateNum > 0 && request->frameRateDen > 0) {
        format.rateNum = request->frameRateNum;
        format.rateDen = request->frameRateDen;
    }
    auto renderer = preparedRenderer(context, request->infileText, request->filterBaseUri, request->animationBaseUri,
                                     format, false);
    // The movie animation paints its first picture straight away: its extractors render from creation.
    const bool startNow = context && context->kind() == 2;
    // The early start applies to kind 2 contexts and, in the constructor, only with render-ahead.
    // The returned object carries one reference for the caller.
    return new CAnimationExtractor(std::move(renderer), renderAhead != 0, startNow, listener);
}

IAudioExtractor* createAudioExtractor(IContext*, const KestrelAudioRequest* request)
{
    if (!request || !request->infileText)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "an audio extractor needs a request with a description");
    auto description = readDescription(request->infileText, false, nullptr, nullptr);
    // Without a positive rate the sound is mixed at 44100. The 2 passed to the mixer must agree
    // with channelCount and with the buffer sizes in nextPacket.
    const int rate = request->sampleRate > 0 ? request->sampleRate : 44100;
    try {
        return new CAudioExtractor(std::make_unique<render::CAudioMixer>(std::move(description), rate, 2));
    } catch (const render::CRenderError& error) {
        // Keeps the renderer's code, which recordException would otherwise not recognise.
        throw CEngineError(error.code(), error.what());
    }
}

} // namespace kestrel::engine
