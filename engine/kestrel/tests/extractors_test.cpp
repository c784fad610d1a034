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

namespace {

using kestreltest::Ref;
namespace gen = kestrel::media::testgen;

// Guards a test against hanging; never a measure of speed.
constexpr auto kHang = std::chrono::seconds(120);

const std::string kAnimations = "file://" + std::string(LUMETTA_DATA) + "/animations/";

std::string num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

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

std::string sound(double seconds, const std::string& src)
{
    return "<infile><audiotracklist duration=\"" + num(seconds) + "\"><track start=\"0\" duration=\"" + num(seconds) +
           "\" index=\"0\"><audio duration=\"" + num(seconds) + "\" starttime=\"0\" fade-in=\"0\" fade-out=\"0\" src=\"" +
           src + "\"/></track></audiotracklist></infile>";
}

// Records what the render-ahead thread reports; waits on it without timing anything.
struct Listener : kestrel::IBufferedExtractorListener
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> statuses;
    std::set<std::thread::id> threads;
    std::atomic<int> started{0};
    kestrel::IAnimationExtractor* releaseInside = nullptr;

    void renderStarted() noexcept override { ++started; }
    void renderIdle() noexcept override {}
    void bufferStatus(int32_t filled, int32_t capacity) noexcept override
    {
        if (releaseInside) {
            releaseInside->release(); // refused: the test still holds its reference
            releaseInside = nullptr;
        }
        std::lock_guard lock(mutex);
        statuses.emplace_back(filled, capacity);
        threads.insert(std::this_thread::get_id());
        changed.notify_all();
    }
    std::pair<int, int> last()
    {
        std::lock_guard lock(mutex);
        return statuses.empty() ? std::make_pair(-1, -1) : statuses.back();
    }
    template <class P> bool waitFor(P predicate)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kHang, [&] { return predicate(statuses); });
    }
};

KestrelAnimationRequest animationRequest(const std::string& text, int width = 320, int height = 180)
{
    KestrelAnimationRequest r{};
    r.height = height;
    r.width = width;
    r.infileText = text.c_str();
    r.cachePath = "C:\\";
    r.frameRateNum = 25;
    r.frameRateDen = 1;
    r.filterBaseUri = "";
    r.animationBaseUri = kAnimations.c_str();
    r.themeBaseUri = "";
    return r;
}

kestrel::IAnimationExtractor* videoExtractor(const std::string& text, Listener* listener = nullptr,
                                             kestrel::IContext* context = nullptr, int renderAhead = 1, int width = 320,
                                             int height = 180)
{
    const KestrelAnimationRequest r = animationRequest(text, width, height);
    return Kestrel(getAnimationExtractor)(0, context, &r, renderAhead, 0, listener);
}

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
    return std::llround(a->currentTime() * 25.0);
}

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
        ASSERT_EQ(frameIndex(e.get()), frames);
        ++frames;
    }
    EXPECT_EQ(frames, 250);
    EXPECT_EQ(listener.last(), std::make_pair(8, 8)) << "the last status before the end is a full ring";
    EXPECT_FALSE(e->nextFrame());
    EXPECT_EQ(listener.started.load(), 1);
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
    int64_t previous = -1;
    while (e->nextFrame()) {
        const int64_t n = frameIndex(e.get());
        EXPECT_GT(n, previous);
        previous = n;
        distinct.insert(n);
    }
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
    Ref<kestrel::IAnimationExtractor> here(videoExtractor(show(2), nullptr, nullptr, 0));
    ASSERT_TRUE(ahead && here);
    ahead->start();
    for (double t : {1.0, 0.4, 1.96}) {
        ahead->seek(t, true);
        here->seek(t, true);
        ASSERT_TRUE(ahead->nextFrame());
        ASSERT_TRUE(here->nextFrame());
        ASSERT_EQ(frameIndex(ahead.get()), frameIndex(here.get()));
        const auto a = lockedPixels(ahead.get());
        ASSERT_EQ(a.size(), 320u * 180 * 4);
        EXPECT_EQ(a, lockedPixels(here.get())) << "at " << t;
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
        entering.set_value();
        got = e->nextFrame();
        time = e->currentTime();
    });
    entering.get_future().wait();
    e->seek(7.0, true);
    postInterrupt(e.get());
    e->start();
    player.join();
    EXPECT_TRUE(got);
    EXPECT_DOUBLE_EQ(time, 7.0);
}

TEST(VideoExtractor, ShutdownOnAnotherThreadEndsAWaitingNextFrame)
{
    Ref<kestrel::IAnimationExtractor> e(videoExtractor(show(10)));
    ASSERT_TRUE(e);
    std::promise<void> entering;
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
    kestrel::IAnimationExtractor* e = videoExtractor(show(1), &listener);
    ASSERT_TRUE(e);
    listener.releaseInside = e;
    e->start();
    ASSERT_TRUE(listener.waitFor([](auto& s) { return !s.empty(); }));
    ASSERT_TRUE(e->nextFrame()) << "the object lives on";
    e->release();
}

TEST(VideoExtractor, BadRequestsFailWithTheirErrorAndMissingSizesBecomeTheDefault)
{
    const std::string text = show(1);
    const KestrelAnimationRequest r = animationRequest(text);
    EXPECT_EQ(Kestrel(getAnimationExtractor)(0, nullptr, &r, 1, 1, nullptr), nullptr);
    EXPECT_EQ(kestreltest::lastError().code, KESTREL_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Kestrel(getAnimationExtractor)(0, nullptr, nullptr, 1, 0, nullptr), nullptr);
    EXPECT_EQ(kestreltest::lastError().code, KESTREL_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(videoExtractor("<infile><bogus/></infile>"), nullptr);
    EXPECT_EQ(kestreltest::lastError().code, KESTREL_ERR_INFILE_PARSE);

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
        ASSERT_EQ(p->time(), clock);
        ASSERT_DOUBLE_EQ(p->time(), static_cast<double>(frames) / 44100);
        ASSERT_EQ(p->channelCount(), 2);
        ASSERT_EQ(p->sampleRate(), 44100);
        ASSERT_EQ(p->sizeBytes(), p->sampleCount() * 2);
        ASSERT_LE(p->sampleCount(), 2048 * 2);
        for (int i = 0; i < p->sampleCount(); ++i)
            peak = std::max(peak, std::abs(static_cast<double>(p->data()[i])));
        frames += p->sampleCount() / 2;
    }
    EXPECT_EQ(frames, 9 * 44100);
    EXPECT_GT(peak, 8000) << "the music is heard";
    EXPECT_EQ(a->nextPacket(), nullptr);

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
    for (const std::string& src : {std::string("silent"), std::string("file:///no/such/music.wav")}) {
        Ref<kestrel::IAudioExtractor> a(audioExtractor(sound(2, src), 48000));
        ASSERT_TRUE(a) << src;
        int64_t frames = 0;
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

} // namespace
