// The preview's extractors, loaded as the program loads the engine: frames pulled by time with render-ahead,
// sound pulled packet by packet, and the preview panel's calling sequence without a toolkit.
#include "engine/include/nvx.h"
#include "engine/kestrel/tests/engine_loader.h"
#include "engine/nvx/tests/test_nodes.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cmake/test_main/test_paths.h"

namespace {

using kestreltest::Ref;
namespace gen = kestrel::media::testgen;

// Guards a test against hanging; never a measure of speed.
constexpr auto kHang = std::chrono::seconds(120);

// Ends in a slash because the filter's source in `show` is relative to it. Requests hold a bare
// pointer into this string, which lives as long as the process.
const std::string kAnimations = "file://" + lumetta::test::path("LUMETTA_DATA") + "/animations/";

// Prints the shortest form, so 4.0 becomes "4" and 0.2 stays "0.2". `playInfileNodeOnce` relies on
// this when it cuts a show apart by its literal opening text.
std::string num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Written once, on the first call, and shared by the tests that follow. At 640 by 360 it has the
// same proportions as the default 320 by 180 output.
const std::string& picture()
{
    static const std::string path = [] {
        const std::string file = gen::makeTempFolder("extractors") + "/picture.png";
        gen::PictureSpec spec;
        spec.width = 640;
        spec.height = 360;
        spec.rgb = 0xC86432;
        gen::writePicture(file, spec);
        return file;
    }();
    return path;
}

// One picture moving and zooming over the whole show, so that every frame differs from its neighbours.
std::string show(double seconds)
{
    // The list, the track and the filter all get the same duration, so the show's length is
    // exactly `seconds`: at 25 frames a second, `show(10)` has 250 frames and `show(0.2)` has 5.
    return "<infile><videotracklist duration=\"" + num(seconds) + "\"><track start=\"0\" duration=\"" + num(seconds) +
           "\" index=\"-100000\"><filter duration=\"" + num(seconds) +
           "\" src=\"kenburns\\kenburns.kseq\"><boolean name=\"enableshadow\" value=\"0\"/><float name=\"rotation\" "
           "value=\"0\"/><string name=\"color\" value=\"#000000\"/><uri name=\"first\" value=\"file://" +
           picture() +
           "\"/><float name=\"startx\" value=\"0\"/><float name=\"starty\" value=\"0\"/><float name=\"startz\" "
           "value=\"0\"/><float name=\"endx\" value=\"0.3\"/><float name=\"endy\" value=\"0.2\"/><float "
           "name=\"endz\" value=\"0.5\"/></filter></track></videotracklist></infile>";
}

const std::string& music()
{
    static const std::string path = [] {
        const std::string file = gen::makeTempFolder("extractors") + "/music.wav";
        gen::writeWav(file, {44100, 2, 440.0, 0.5, 12.0});
        return file;
    }();
    return path;
}

// One track from time 0 without fades. `src` goes into the attribute unescaped, so it must not
// contain quotes or markup.
std::string sound(double seconds, const std::string& src)
{
    return "<infile><audiotracklist duration=\"" + num(seconds) + "\"><track start=\"0\" duration=\"" + num(seconds) +
           "\" index=\"0\"><audio duration=\"" + num(seconds) + "\" starttime=\"0\" fade-in=\"0\" fade-out=\"0\" src=\"" +
           src + "\"/></track></audiotracklist></infile>";
}

// Records what the render-ahead thread reports; waits on it without timing anything.
struct Listener : kestrel::IBufferedExtractorListener
{
    // Guards `statuses` and `threads`, which the render-ahead thread writes while the test reads.
    // `started` is atomic and needs no lock. A listener is declared before its extractor, so it is
    // destroyed after it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> statuses;
    std::set<std::thread::id> threads;
    std::atomic<int> started{0};
    // When set, the next status report releases this extractor once from inside the callback. It
    // is not guarded by the mutex, so set it before `start`.
    kestrel::IAnimationExtractor* releaseInside = nullptr;

    void renderStarted() noexcept override { ++started; }
    void renderIdle() noexcept override {}
    void bufferStatus(int32_t filled, int32_t capacity) noexcept override
    {
        // Done before the mutex is taken, so the release does not run with this listener's lock
        // held.
        if (releaseInside) {
            releaseInside->release(); // refused: the test still holds its reference
            releaseInside = nullptr;
        }
        std::lock_guard lock(mutex);
        statuses.emplace_back(filled, capacity);
        threads.insert(std::this_thread::get_id());
        changed.notify_all();
    }
    // Gives (-1, -1) before the first report, which `Player::buffer` treats like a nearly empty
    // ring.
    std::pair<int, int> last()
    {
        std::lock_guard lock(mutex);
        return statuses.empty() ? std::make_pair(-1, -1) : statuses.back();
    }
    // The predicate runs with the mutex held, so it must not call `last`, which would lock it
    // again. It gets the whole history, so a report made before the wait began counts too. False
    // means that nothing matched within `kHang`.
    template <class P> bool waitFor(P predicate)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kHang, [&] { return predicate(statuses); });
    }
};

// The request borrows `text`, which has to live until the entry point returns. Many tests pass a
// temporary that is gone after that statement, so the extractor cannot lean on it later.
KestrelAnimationRequest animationRequest(const std::string& text, int width = 320, int height = 180)
{
    KestrelAnimationRequest r{};
    r.height = height;
    r.width = width;
    r.infileText = text.c_str();
    r.cachePath = "C:\\";
    // 25/1 makes a frame 0.04 s long, the step behind the times expected in these tests.
    r.frameRateNum = 25;
    r.frameRateDen = 1;
    r.filterBaseUri = "";
    r.animationBaseUri = kAnimations.c_str();
    r.themeBaseUri = "";
    return r;
}

// The caller owns the result, which is null on failure. With `renderAhead` 1 another thread fills
// a ring of frames; with 0 the frame is rendered on the thread that asks for it.
kestrel::IAnimationExtractor* videoExtractor(const std::string& text, Listener* listener = nullptr,
                                             kestrel::IContext* context = nullptr, int renderAhead = 1, int width = 320,
                                             int height = 180)
{
    const KestrelAnimationRequest r = animationRequest(text, width, height);
    return Kestrel(getAnimationExtractor)(0, context, &r, renderAhead, 0, listener);
}

// Rate 0 leaves the choice to the engine, which the first audio test expects to be 44100. The
// caller owns the result.
kestrel::IAudioExtractor* audioExtractor(const std::string& text, int rate = 0)
{
    KestrelAudioRequest r{};
    r.sampleRate = rate;
    r.infileText = text.c_str();
    r.cachePath = "C:\\";
    r.filterBaseUri = r.animationBaseUri = r.themeBaseUri = "";
    return Kestrel(getAudioExtractor)(0, nullptr, &r, 0, 0);
}

int64_t frameIndex(kestrel::IAnimation* a)
{
    // Rounds, because 0.04 has no exact binary form: a time a hair below 1.96 must still give
    // frame 49, not 48.
    return std::llround(a->currentTime() * 25.0);
}

// Returns the rows packed without padding, `width * 4` bytes each, so images with different
// strides can be compared directly. The copy is made before the frame is unlocked. A failed lock
// gives an empty vector.
std::vector<uint8_t> lockedPixels(kestrel::IAnimationExtractor* e)
{
    const uint8_t* pixels = nullptr;
    int32_t stride = 0;
    std::vector<uint8_t> out;
    if (!e->lockFrame(&pixels, &stride))
        return out;
    for (int y = 0; y < e->height(); ++y)
        out.insert(out.end(), pixels + static_cast<ptrdiff_t>(y) * stride, pixels + y * stride + e->width() * 4);
    e->unlockFrame();
    return out;
}

// Posts a message of kind 1 and drops the test's own reference on return. A failed assertion here
// leaves only this helper, not the calling test.
void postInterrupt(kestrel::IAnimation* a)
{
    Ref<kestrel::IMessage> m(Kestrel(createMessage)(1));
    ASSERT_TRUE(m);
    a->postMessage(m.get());
}

// ---- video -----------------------------------------------------------------------------------------------------

TEST(VideoExtractor, TenSecondsGiveEveryFrameInOrderWithTheRingReportedThenTheEnd)
{
    Listener listener;
    Ref<kestrel::IAnimationExtractor> e(videoExtractor(show(10), &listener));
    ASSERT_TRUE(e) << kestreltest::lastError().message;
    EXPECT_EQ(e->width(), 320);
    EXPECT_EQ(e->height(), 180);
    EXPECT_EQ(e->frameRateNum(), 25);
    EXPECT_EQ(e->frameRateDen(), 1);
    EXPECT_DOUBLE_EQ(e->frameDuration(), 0.04);
    EXPECT_DOUBLE_EQ(e->length(), 10.0);
    EXPECT_DOUBLE_EQ(e->startTime(), 0.0);
    e->start();
    int frames = 0;
    while (e->nextFrame()) {
        // Frame n must carry index n, so a skipped or repeated frame stops the test at once.
        ASSERT_EQ(frameIndex(e.get()), frames);
        ++frames;
    }
    EXPECT_EQ(frames, 250);
    EXPECT_EQ(listener.last(), std::make_pair(8, 8)) << "the last status before the end is a full ring";
    EXPECT_FALSE(e->nextFrame());
    EXPECT_EQ(listener.started.load(), 1);
    // Declared last, so it is unlocked before the extractor is released. Releasing with the mutex
    // held could leave a reporting thread stuck in `bufferStatus`.
    std::lock_guard lock(listener.mutex);
    ASSERT_FALSE(listener.statuses.empty());
    for (auto [filled, capacity] : listener.statuses) {
        EXPECT_EQ(capacity, 8);
        EXPECT_GE(filled, 0);
        EXPECT_LE(filled, 8);
    }
    EXPECT_EQ(listener.threads.size(), 1u) << "one render-ahead thread reports";
    EXPECT_FALSE(listener.threads.count(std::this_thread::get_id()));
}

TEST(VideoExtractor, AShowShorterThanTheRingReportsItFullOnceRendered)
{
    Listener listener;
    Ref<kestrel::IAnimationExtractor> e(videoExtractor(show(0.2), &listener));
    ASSERT_TRUE(e);
    e->start();
    // Only 5 frames exist, yet the ring must report 8 of 8 once they are rendered. Otherwise a
    // player that waits for more than 6 frames, like `Player::buffer`, would never begin a short
    // show.
    EXPECT_TRUE(listener.waitFor([](auto& s) { return !s.empty() && s.back() == std::make_pair(8, 8); }));
    int frames = 0;
    while (e->nextFrame())
        ++frames;
    EXPECT_EQ(frames, 5);
}

TEST(VideoExtractor, SeekRewindAndFrameDropGiveTheFramesOfTheirTimes)
{
    Ref<kestrel::IAnimationExtractor> e(videoExtractor(show(10)));
    ASSERT_TRUE(e);
    e->start();
    ASSERT_TRUE(e->nextFrame());
    EXPECT_TRUE(e->seek(5.0, true));
    ASSERT_TRUE(e->nextFrame());
    EXPECT_DOUBLE_EQ(e->currentTime(), 5.0);
    ASSERT_TRUE(e->nextFrame());
    EXPECT_DOUBLE_EQ(e->currentTime(), 5.04);

    e->rewind();
    e->setFrameDrop(0.5);
    std::set<int64_t> distinct;
    // Below every index, so frame 0 also passes the strictly rising check.
    int64_t previous = -1;
    while (e->nextFrame()) {
        const int64_t n = frameIndex(e.get());
        EXPECT_GT(n, previous);
        previous = n;
        distinct.insert(n);
    }
    // Half of the 250 frames, with one frame of slack for how the dropping rounds.
    EXPECT_NEAR(static_cast<double>(distinct.size()), 125.0, 1.0);
    EXPECT_NEAR(e->droppedFrames(), 125, 1);

    // The same frames again after a seek: the dropped ones depend on the frame number alone.
    e->seek(0, true);
    std::set<int64_t> again;
    while (e->nextFrame())
        again.insert(frameIndex(e.get()));
    EXPECT_EQ(again, distinct);
}

TEST(VideoExtractor, FramesEqualTheSameFramesRenderedOnTheCallingThread)
{
    Ref<kestrel::IAnimationExtractor> ahead(videoExtractor(show(2)));
    // Renders on this thread and is never started; it only needs the seek and the call for the
    // next frame.
    Ref<kestrel::IAnimationExtractor> here(videoExtractor(show(2), nullptr, nullptr, 0));
    ASSERT_TRUE(ahead && here);
    ahead->start();
    // Forward, back and then to the last frame: at 25 frames a second these are the frames 25, 10
    // and 49 of 50.
    for (double t : {1.0, 0.4, 1.96}) {
        ahead->seek(t, true);
        here->seek(t, true);
        ASSERT_TRUE(ahead->nextFrame());
        ASSERT_TRUE(here->nextFrame());
        ASSERT_EQ(frameIndex(ahead.get()), frameIndex(here.get()));
        const auto a = lockedPixels(ahead.get());
        // Also rules out two failed locks, whose empty vectors would compare equal, and keeps the
        // index below in range.
        ASSERT_EQ(a.size(), 320u * 180 * 4);
        EXPECT_EQ(a, lockedPixels(here.get())) << "at " << t;
        // The fourth byte of the centre pixel, at row 90 and column 160: (28800 + 160) * 4 + 3 =
        // 115843.
        EXPECT_EQ(a[(90 * 320 + 160) * 4 + 3], 255) << "opaque";
    }
}

TEST(VideoExtractor, AnInterruptWakesABlockedNextFrameWhichReturnsTheFrameAtTheNewPosition)
{
    Ref<kestrel::IAnimationExtractor> e(videoExtractor(show(10)));
    ASSERT_TRUE(e);
    // Not started: the ring stays empty and nextFrame waits.
    std::promise<void> entering;
    bool got = false;
    double time = -1;
    std::thread player([&] {
        // Signals just before the call, so the player may or may not be waiting yet when the seek
        // arrives. The outcome must be the same either way.
        entering.set_value();
        got = e->nextFrame();
        time = e->currentTime();
    });
    entering.get_future().wait();
    // The ring is still empty here, so the first frame delivered must already be the one at 7.0,
    // not the one at 0.
    e->seek(7.0, true);
    postInterrupt(e.get());
    e->start();
    // `got` and `time` are plain variables; the join is what makes them readable here.
    player.join();
    EXPECT_TRUE(got);
    EXPECT_DOUBLE_EQ(time, 7.0);
}

TEST(VideoExtractor, ShutdownOnAnotherThreadEndsAWaitingNextFrame)
{
    Ref<kestrel::IAnimationExtractor> e(videoExtractor(show(10)));
    ASSERT_TRUE(e);
    std::promise<void> entering;
    // Starts true, so only a `nextFrame` that really returned false can pass the check below.
    bool got = true;
    std::thread player([&] {
        entering.set_value();
        got = e->nextFrame();
    });
    entering.get_future().wait();
    e->shutdown();
    player.join();
    EXPECT_FALSE(got);
    EXPECT_FALSE(e->nextFrame());
}

TEST(VideoExtractor, AnEncodingContextRendersFromCreation)
{
    // Kind 2 is what makes the difference: `start` is never called here, while the extractors
    // without a context in the tests above wait for it.
    Ref<kestrel::IContext> context(Kestrel(createContext)(0, 2));
    ASSERT_TRUE(context);
    Listener listener;
    Ref<kestrel::IAnimationExtractor> e(videoExtractor(show(3), &listener, context.get()));
    ASSERT_TRUE(e);
    EXPECT_TRUE(listener.waitFor([](auto& s) { return !s.empty() && s.back().first > 0; }))
        << "a frame is rendered before start";
}

TEST(VideoExtractor, AReleaseFromInsideTheListenerIsRefused)
{
    Listener listener;
    // A raw pointer, because the test itself gives up the last reference at the end, after the one
    // refused inside the callback.
    kestrel::IAnimationExtractor* e = videoExtractor(show(1), &listener);
    ASSERT_TRUE(e);
    listener.releaseInside = e;
    e->start();
    ASSERT_TRUE(listener.waitFor([](auto& s) { return !s.empty(); }));
    // Had the release inside the callback taken effect, this call would use a destroyed object.
    ASSERT_TRUE(e->nextFrame()) << "the object lives on";
    e->release();
}

// An extractor shut down or released while the pool still renders ahead for it: the pool's tasks for it end
// without touching the freed extractor (the sanitizer build checks that), and the next extractor of the same show
// renders from its first frame.
TEST(VideoExtractor, AnExtractorEndedWhileThePoolRendersLeavesTheNextOneWorking)
{
    for (const bool shutdownFirst : {true, false}) {
        SCOPED_TRACE(shutdownFirst ? "shut down, then released" : "released");
        // Each pass has its own listener, destroyed soon after the release, so no report may
        // arrive once the extractor is gone.
        Listener listener;
        kestrel::IAnimationExtractor* e = videoExtractor(show(10), &listener);
        ASSERT_TRUE(e) << kestreltest::lastError().message;
        e->start();
        // At this point at most 8 of the 250 frames can be waiting in the ring, so there is plenty
        // left to render when the extractor ends.
        ASSERT_TRUE(listener.waitFor([](auto& s) { return !s.empty() && s.back().first > 0; }))
            << "the pool renders ahead";
        if (shutdownFirst)
            e->shutdown();
        e->release();
    }
    Ref<kestrel::IAnimationExtractor> next(videoExtractor(show(10)));
    ASSERT_TRUE(next);
    next->start();
    ASSERT_TRUE(next->nextFrame());
    EXPECT_EQ(frameIndex(next.get()), 0);
}

TEST(VideoExtractor, BadRequestsFailWithTheirErrorAndMissingSizesBecomeTheDefault)
{
    const std::string text = show(1);
    const KestrelAnimationRequest r = animationRequest(text);
    // The request is good; the 1 as fifth argument, where the helpers pass 0, is what gets
    // refused.
    EXPECT_EQ(Kestrel(getAnimationExtractor)(0, nullptr, &r, 1, 1, nullptr), nullptr);
    EXPECT_EQ(kestreltest::lastError().code, KESTREL_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Kestrel(getAnimationExtractor)(0, nullptr, nullptr, 1, 0, nullptr), nullptr);
    EXPECT_EQ(kestreltest::lastError().code, KESTREL_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(videoExtractor("<infile><bogus/></infile>"), nullptr);
    EXPECT_EQ(kestreltest::lastError().code, KESTREL_ERR_INFILE_PARSE);

    // A size of -1 by -1 becomes 320 by 240. The height tells this default from the 180 lines the
    // helper would use.
    Ref<kestrel::IAnimationExtractor> e(videoExtractor(text, nullptr, nullptr, 1, -1, -1));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->width(), 320);
    EXPECT_EQ(e->height(), 240);
}

// ---- audio -----------------------------------------------------------------------------------------------------

TEST(AudioExtractor, PacketsCoverTheShowAndTheClockNamesTheNextPacket)
{
    Ref<kestrel::IAudioExtractor> a(audioExtractor(sound(9, "file://" + music())));
    ASSERT_TRUE(a) << kestreltest::lastError().message;
    EXPECT_EQ(a->sampleRate(), 44100);
    EXPECT_DOUBLE_EQ(a->length(), 9.0);
    a->start();
    int64_t frames = 0;
    double peak = 0;
    while (a->hasMore()) {
        const double clock = a->currentTime();
        Ref<kestrel::IAudioPacket> p(a->nextPacket());
        ASSERT_TRUE(p);
        // Exact equality on purpose: the clock read before the call and the packet's time have to
        // be the same value, not merely close.
        ASSERT_EQ(p->time(), clock);
        ASSERT_DOUBLE_EQ(p->time(), static_cast<double>(frames) / 44100);
        ASSERT_EQ(p->channelCount(), 2);
        ASSERT_EQ(p->sampleRate(), 44100);
        // The sample count covers both channels, so a packet of 4096 samples holds 2048 frames and
        // 8192 bytes.
        ASSERT_EQ(p->sizeBytes(), p->sampleCount() * 2);
        ASSERT_LE(p->sampleCount(), 2048 * 2);
        for (int i = 0; i < p->sampleCount(); ++i)
            peak = std::max(peak, std::abs(static_cast<double>(p->data()[i])));
        frames += p->sampleCount() / 2;
    }
    // 396900 frames; at no more than 2048 a packet, that takes at least 194 packets.
    EXPECT_EQ(frames, 9 * 44100);
    EXPECT_GT(peak, 8000) << "the music is heard";
    EXPECT_EQ(a->nextPacket(), nullptr);

    // Seeking works again after the end was reached. One packet later the clock stands 2048 /
    // 44100, about 0.046 s, further on, so the first packet after a seek is a full one.
    ASSERT_TRUE(a->seek(2.5));
    EXPECT_DOUBLE_EQ(a->currentTime(), 2.5);
    Ref<kestrel::IAudioPacket> p(a->nextPacket());
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->time(), 2.5);
    EXPECT_DOUBLE_EQ(a->currentTime(), 2.5 + 2048.0 / 44100);
    a->rewind();
    EXPECT_EQ(a->currentTime(), 0.0);
    a->halt();
}

TEST(AudioExtractor, SilentOrMissingSourcesPlayAsSilenceAndBadTextFails)
{
    // A file that does not exist is no error: it plays as zeros for its full duration, just like
    // the "silent" source.
    for (const std::string& src : {std::string("silent"), std::string("file:///no/such/music.wav")}) {
        Ref<kestrel::IAudioExtractor> a(audioExtractor(sound(2, src), 48000));
        ASSERT_TRUE(a) << src;
        int64_t frames = 0;
        // Pulls until null without calling `start`, and each packet has to be released by hand.
        while (kestrel::IAudioPacket* p = a->nextPacket()) {
            for (int i = 0; i < p->sampleCount(); ++i)
                ASSERT_EQ(p->data()[i], 0) << src;
            frames += p->sampleCount() / 2;
            p->release();
        }
        EXPECT_EQ(frames, 2 * 48000) << src;
        EXPECT_FALSE(a->hasMore());
    }
    EXPECT_EQ(audioExtractor("<infile><bogus/></infile>"), nullptr);
    EXPECT_EQ(kestreltest::lastError().code, KESTREL_ERR_INFILE_PARSE);
}

// ---- the same frames as the encode's node ----------------------------------------------------------------------

TEST(VideoExtractor, FramesEqualTheAnimationNodesByteForByte)
{
    // Kept in a variable because the node settings below hold only a pointer to it.
    const std::string text = show(2);
    NVXContext ctx = nullptr;
    ASSERT_TRUE(nvx_create(&ctx));
    NVXGraph graph = nvx_newGraph(ctx, 0);
    nvxtest::TestNode sink{nvxtest::TestNode::Sink};
    nvxtest::addNode(graph, sink, "sink");
    KestrelNodeRequest request{0, graph, nullptr};
    KestrelVideoNodeSettings settings{};
    settings.width = 320;
    settings.height = 180;
    settings.renderDescription = text.c_str();
    settings.baseUri = "file:///C:/";
    settings.frameRateNum = 25;
    settings.frameRateDen = 1;
    settings.filterBaseUri = "";
    settings.animationBaseUri = kAnimations.c_str();
    settings.themeBaseUri = "";
    {
        // The inner scope releases the node before the graph and the context are torn down below.
        Ref<KestrelINVXSourceNode> node(Kestrel(getAnimationNVXNode)(&request, &settings));
        ASSERT_TRUE(node);
        ASSERT_TRUE(nvx_graphCreateConnection(graph, node->outputPortId(), sink.in));
        // The step limit turns a graph that never reaches its end into a failed size check instead
        // of a hang.
        for (int step = 0; step < 1000000 && !sink.ended; ++step)
            ASSERT_TRUE(nvx_graphWork(graph));
        // Two seconds at 25 frames a second give 50 frames, and one further item arrives after
        // them, which the comparison leaves out.
        ASSERT_EQ(sink.received.size(), 51u);

        Ref<kestrel::IAnimationExtractor> e(videoExtractor(text));
        ASSERT_TRUE(e);
        e->start();
        for (size_t n = 0; n < 50; ++n) {
            ASSERT_TRUE(e->nextFrame());
            const std::vector<uint8_t> pixels = lockedPixels(e.get());
            const uint8_t* data = nullptr;
            size_t size = 0;
            int64_t stride = 0;
            ASSERT_TRUE(nvx_tableGetData(sink.received[n], "data", &data, &size));
            ASSERT_TRUE(nvx_tableGetInt(sink.received[n], "linedelta", &stride));
            // Compares row by row, because the node's rows are `linedelta` bytes apart while the
            // copied ones are packed at 1280 bytes.
            for (int y = 0; y < 180; ++y)
                ASSERT_EQ(std::memcmp(pixels.data() + y * 320 * 4, data + y * stride, 320 * 4), 0)
                    << "frame " << n << " row " << y;
        }
        EXPECT_FALSE(e->nextFrame());
    }
    nvx_release(graph);
    nvx_destroy(ctx);
}

// ---- the preview panel's calling sequence ----------------------------------------------------------------------

// The player thread of the preview, without a toolkit: the sound clock is simulated by the packets taken, the
// panel's buffering rule (pause below 2 frames, resume above 6) by waiting on the listener.
struct Player
{
    // Borrowed pointers; whoever fills them in releases the objects. Either extractor may be null
    // for `notifyExtractors`, and `audio` also for `feedAudio`, but `play` needs `video` and
    // `listener`, and `seek` and `stop` need both extractors.
    kestrel::IAnimationExtractor* video = nullptr;
    kestrel::IAudioExtractor* audio = nullptr;
    Listener* listener = nullptr;
    double audioClock = 0; // the end of the sound handed to the simulated device
    std::vector<double> frames;

    void notifyExtractors()
    {
        Ref<kestrel::IMessage> m(Kestrel(createMessage)(1));
        if (video)
            video->postMessage(m.get());
        if (audio)
            audio->postMessage(m.get());
    }
    // Takes whole packets until the clock reaches `until`, so it can overshoot by up to one
    // packet. At the end of the sound it simply stops.
    void feedAudio(double until)
    {
        while (audio && audio->hasMore() && audioClock < until) {
            const double clock = audio->currentTime();
            Ref<kestrel::IAudioPacket> p(audio->nextPacket());
            ASSERT_TRUE(p);
            ASSERT_EQ(p->time(), clock);
            // The packet's start plus its length: 4096 stereo samples at 44100 starting from 0
            // move the clock to about 0.046 s.
            audioClock = p->time() + p->sampleCount() / 2.0 / p->sampleRate();
        }
    }
    // Waits while the ring holds fewer than 2 frames until it holds more than 6; false when it never does.
    bool buffer()
    {
        const auto filled = listener->last().first;
        if (filled >= 2)
            return true;
        // Looks at the latest report first, so a ring that filled up in the meantime lets the
        // player go on at once. Near the end the engine reports a full ring, which keeps this from
        // waiting for frames that do not exist.
        return listener->waitFor([](auto& s) { return !s.empty() && s.back().first > 6; });
    }
    // Plays to the end, or `count` frames; true at the end of the show.
    bool play(int count = INT32_MAX)
    {
        for (int i = 0; i < count; ++i) {
            // False therefore has two meanings, a wait that gave up or `count` frames played.
            // Callers check the recorded frames as well.
            if (!buffer())
                return false;
            if (!video->nextFrame())
                return true;
            frames.push_back(video->currentTime());
            // Keeps the sound one second ahead of the picture just shown.
            feedAudio(video->currentTime() + 1.0);
        }
        return false;
    }
    void seek(double t)
    {
        // Interrupts before and after the move: the first for a call still waiting at the old
        // position, the second once both extractors stand at the new one.
        notifyExtractors();
        audio->halt();
        audio->start();
        audio->seek(t);
        audioClock = t;
        video->seek(t, false);
        notifyExtractors();
        // The checks after a seek must see only frames from the new position.
        frames.clear();
    }
    void stop()
    {
        // Only rewinds. To play again, the caller posts an interrupt and starts both extractors,
        // as `playInfileNodeOnce` does.
        audio->rewind();
        video->rewind();
        frames.clear();
    }
};

::testing::AssertionResult monotonicFrom(const std::vector<double>& frames, double start)
{
    // An empty list fails too, so a run that delivered nothing cannot pass. Gaps between frames
    // are allowed; standing still or going back is not.
    if (frames.empty() || std::abs(frames.front() - start) > 1e-9)
        return ::testing::AssertionFailure() << "does not start at " << start;
    for (size_t i = 1; i < frames.size(); ++i)
        if (!(frames[i] > frames[i - 1]))
            return ::testing::AssertionFailure() << "goes back at " << frames[i];
    return ::testing::AssertionSuccess();
}

void playInfileNodeOnce()
{
    // A picture, then a nested description of a second picture in the right half.
    const std::string nested = show(2);
    // Cuts the opening and closing tags off `show(4)` to place its track in a list together with a
    // second one. The cut works only while `num(4)` prints "4". The second track covers seconds 2
    // to 4 and finds its content through the id "inner" in the context.
    const std::string videoText =
        "<infile><videotracklist duration=\"4\">" +
        show(4).substr(std::strlen("<infile><videotracklist duration=\"4\">"),
                       show(4).size() - std::strlen("<infile><videotracklist duration=\"4\">") -
                           std::strlen("</videotracklist></infile>")) +
        "<track duration=\"2\" x=\"0.5\" width=\"0.5\" start=\"2\" index=\"0\" enabled=\"1\"><video duration=\"2\" "
        "starttime=\"0\" infile-id=\"inner\" rotation=\"0\" mirrorvertical=\"0\" mirrorhorizontal=\"0\"/></track>"
        "</videotracklist></infile>";
    const std::string audioText = sound(4, "file://" + music());

    Listener listener;
    Player player;
    player.listener = &listener;
    {
        // Released at the end of this block while the extractor plays on, so the extractor must
        // not depend on the caller's reference to it.
        Ref<kestrel::IContext> context(Kestrel(createContext)(0, 0));
        ASSERT_TRUE(context);
        ASSERT_TRUE(context->addInfile("inner", nested.c_str()));
        const KestrelAnimationRequest vr = animationRequest(videoText);
        player.video = Kestrel(getAnimationExtractor)(0, context.get(), &vr, 1, 0, &listener);
        ASSERT_TRUE(player.video) << kestreltest::lastError().message;
        KestrelAudioRequest ar{44100, 0, audioText.c_str(), "C:\\", "", "", ""};
        player.audio = Kestrel(getAudioExtractor)(0, nullptr, &ar, 0, 0);
        ASSERT_TRUE(player.audio);
    }
    // From here these own the two extractors and `player` merely borrows them. They are declared
    // after `listener`, so they are released before it goes away.
    Ref<kestrel::IAnimationExtractor> video(player.video);
    Ref<kestrel::IAudioExtractor> audio(player.audio);
    EXPECT_DOUBLE_EQ(video->length(), 4.0);
    video->setFrameDrop(0);
    player.notifyExtractors();
    video->start();
    audio->start();

    ASSERT_FALSE(player.play(30));
    ASSERT_TRUE(monotonicFrom(player.frames, 0.0));
    // 2.5 s lies between frame 62 at 2.48 and frame 63 at 2.52, and the earlier one is expected
    // first.
    player.seek(2.5);
    ASSERT_FALSE(player.play(10));
    EXPECT_TRUE(monotonicFrom(player.frames, 2.48)) << "the frame shown at 2.5 s comes first";
    // Ten frames from 2.48 on end at 2.84, and the sound is fed a second beyond that, so 2.86
    // leaves a wide margin.
    EXPECT_GE(player.audioClock, 2.5 + 0.36);

    // Played to the end from a second before it, and from just before it.
    player.seek(3.0);
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(monotonicFrom(player.frames, 3.0));
    // The last of 100 frames starts one frame length before the end: 99 * 0.04 = 3.96.
    EXPECT_DOUBLE_EQ(player.frames.back(), 3.96);
    player.seek(3.9);
    ASSERT_TRUE(player.play());
    // 3.9 s falls within frame 97, which leaves the frames at 3.88, 3.92 and 3.96.
    EXPECT_EQ(player.frames.size(), 3u);
    EXPECT_TRUE(monotonicFrom(player.frames, 3.88));
    EXPECT_DOUBLE_EQ(player.audioClock, 4.0) << "the sound is fed to its end";

    // Stop and play again from the start.
    player.stop();
    player.notifyExtractors();
    video->start();
    audio->start();
    ASSERT_TRUE(player.play());
    // All 4 * 25 frames again, counted from zero because `stop` emptied the list.
    EXPECT_EQ(player.frames.size(), 100u);
    EXPECT_TRUE(monotonicFrom(player.frames, 0.0));
}

TEST(PreviewSequence, PlayInfileNodePlaysSeeksStopsAndRestartsTwice)
{
    // The second run builds everything anew in the same process, so anything the first one left
    // behind in the engine would show.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        playInfileNodeOnce();
    }
}

TEST(PreviewSequence, PlayClipPlaysSoundWithoutAVideoExtractor)
{
    for (int run = 0; run < 2; ++run) {
        const std::string text = sound(3.5, "file://" + music());
        KestrelAudioRequest ar{44100, 0, text.c_str(), "C:\\", "", "", ""};
        Ref<kestrel::IAudioExtractor> audio(Kestrel(getAudioExtractor)(0, nullptr, &ar, 0, 0));
        ASSERT_TRUE(audio);
        Player player;
        player.audio = audio.get();
        player.notifyExtractors();
        audio->start();
        // Far beyond the 3.5 s of sound, so the loop ends because the packets run out and not
        // because the clock reached its target.
        player.feedAudio(100);
        EXPECT_DOUBLE_EQ(player.audioClock, 3.5);
        EXPECT_FALSE(audio->hasMore());
        audio->rewind();
        // Rewinding after the end makes the sound available again without creating a new
        // extractor.
        EXPECT_TRUE(audio->hasMore());
    }
}

} // namespace
