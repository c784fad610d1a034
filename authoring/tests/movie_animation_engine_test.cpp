// The movie animation over the real media engine: the extractor is made and shut down on worker threads,
// and the hand-over waits in a queue that this test's thread serves as the GUI thread would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/rawbmp.h>

#include "authoring/data/movie_animation.h"
#include "engine/tests/media_gen/media_gen.h"

using namespace authed::data;

namespace {

// Guards against a hang; never a measure of speed.
constexpr auto kHang = std::chrono::seconds(120);

// Forwards to the engine's extractor and tells when the last reference is gone.
struct CountingExtractor final : kestrel::IAnimationExtractor
{
    // Expects inner to come with a reference meant for this object, which release() gives back at
    // the end.
    explicit CountingExtractor(kestrel::IAnimationExtractor* inner) : inner(inner) {}
    kestrel::IAnimationExtractor* inner;
    // Starts at 1, so the reference handed out by getAnimationExtractor() is already counted.
    std::atomic<int> refs{1};
    std::atomic<int> shutdowns{0};
    // Guards released, which is set on whichever thread drops the last reference while the test
    // waits on gone.
    std::mutex mutex;
    std::condition_variable gone;
    bool released = false;

    void addRef() noexcept override { ++refs; }
    void release() noexcept override
    {
        // The last release does not delete the object, because the test still reads released and
        // shutdowns afterwards and deletes the wrapper itself. The inner extractor is let go
        // first, so whoever sees released knows that this has been done.
        if (--refs > 0)
            return;
        inner->release();
        std::lock_guard lock(mutex);
        released = true;
        // Notifying under the lock keeps the waiter from going on, and so from deleting this
        // object, before the call has returned.
        gone.notify_all();
    }
    void start() noexcept override { inner->start(); }
    void shutdown() noexcept override
    {
        // Atomic, since the shutdown comes from a worker while the count is read on the test's
        // thread.
        ++shutdowns;
        inner->shutdown();
    }
    // The remaining calls pass straight through, so the animation meets the engine's real frames,
    // sizes and times.
    void rewind() noexcept override { inner->rewind(); }
    bool seek(double s, bool exact) noexcept override { return inner->seek(s, exact); }
    bool nextFrame() noexcept override { return inner->nextFrame(); }
    double currentTime() const noexcept override { return inner->currentTime(); }
    double frameDuration() const noexcept override { return inner->frameDuration(); }
    double length() const noexcept override { return inner->length(); }
    void postMessage(kestrel::IMessage* m) noexcept override { inner->postMessage(m); }
    int32_t width() const noexcept override { return inner->width(); }
    int32_t height() const noexcept override { return inner->height(); }
    int32_t frameRateNum() const noexcept override { return inner->frameRateNum(); }
    int32_t frameRateDen() const noexcept override { return inner->frameRateDen(); }
    int32_t pixelAspectNum() const noexcept override { return inner->pixelAspectNum(); }
    int32_t pixelAspectDen() const noexcept override { return inner->pixelAspectDen(); }
    bool lockFrame(const uint8_t** p, int32_t* s) noexcept override { return inner->lockFrame(p, s); }
    void unlockFrame() noexcept override { inner->unlockFrame(); }
    double startTime() const noexcept override { return inner->startTime(); }
    void setFrameDrop(double f) noexcept override { inner->setFrameDrop(f); }
    int32_t droppedFrames() const noexcept override { return inner->droppedFrames(); }
};

// The engine plug-in, with every extractor wrapped so the test sees its end.
class CountingEngine : public peru::CObject, public IAnimationEngine
{
public:
    explicit CountingEngine(const peru::P<IAnimationEngine>& real) : m_real(real) {}
    TKestrelRef<kestrel::IContext> createContext(std::int32_t kind) override { return m_real->createContext(kind); }
    TKestrelRef<kestrel::IMessage> createMessage(std::int32_t kind) override { return m_real->createMessage(kind); }
    TKestrelRef<kestrel::IAnimationExtractor> getAnimationExtractor(const kestrel::CAnimationRequest& request,
                                                                    kestrel::IContext* context,
                                                                    std::int32_t renderAhead,
                                                                    std::int32_t reserved) override
    {
        TKestrelRef<kestrel::IAnimationExtractor> real =
            m_real->getAnimationExtractor(request, context, renderAhead, reserved);
        // The local reference ends with this function, so the wrapper needs one of its own to keep
        // the engine's extractor alive.
        real->addRef();
        auto* counting = new CountingExtractor(real.get());
        {
            // Extractors are asked for on worker threads, hence the lock around the list.
            std::lock_guard lock(mutex);
            made.push_back(counting);
        }
        return TKestrelRef<kestrel::IAnimationExtractor>(counting);
    }
    std::mutex mutex;
    // Raw pointers on purpose: the wrappers outlive their last release() and are deleted at the
    // end of the test.
    std::vector<CountingExtractor*> made;

private:
    peru::P<IAnimationEngine> m_real;
};

// Workers are real threads; calls for the GUI thread wait until the test serves them.
class ThreadRunner : public peru::CObject, public IAnimationRunner
{
public:
    // Nobody can join a detached thread, so the test has to wait for its effects, through
    // serveUntil() or through the extractor's gone.
    void runDetached(std::function<void()> work) override { std::thread(std::move(work)).detach(); }
    // Called from workers. It only queues the call, which then runs on the thread that is inside
    // serveUntil().
    void runOnGuiThread(std::function<void()> call) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        m_changed.notify_all();
    }
    // Serves GUI calls until the condition holds; false on a hang.
    template <class Condition> bool serveUntil(Condition condition)
    {
        // One end point for the whole wait, not a fresh 120 seconds for each call served.
        const auto end = std::chrono::steady_clock::now() + kHang;
        // The condition is tested only between calls, so it should be something a queued call
        // brings about, as the hand-over does for IsPlaying().
        while (!condition()) {
            std::function<void()> call;
            {
                std::unique_lock lock(m_mutex);
                // The predicate covers calls queued before the wait began as well as spurious
                // wake-ups. A false result means that the queue was still empty at the end point.
                if (!m_changed.wait_until(lock, end, [this] { return !m_calls.empty(); }))
                    return false;
                call = std::move(m_calls.front());
                m_calls.pop_front();
            }
            // Runs outside the lock: a call that queues another one would otherwise lock m_mutex
            // twice on the same thread.
            call();
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_calls;
};

std::string num(double value)
{
    // %g writes at most six significant digits and drops trailing zeros, so 2.0 becomes "2" and 32
    // characters are ample.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Two seconds of one picture panning and zooming, so that every frame differs from the one before.
std::string slideshow(const std::string& picture)
{
    const std::string d = num(2.0);
    // The single filter lasts as long as its track. The movement comes from the gap between the
    // start values, all 0, and the end values 0.3, 0.2 and 0.5; with equal values the frames would
    // not differ. The picture's path goes in as it is, so it must not contain characters that XML
    // reserves.
    return "<infile><videotracklist duration=\"" + d + "\"><track start=\"0\" duration=\"" + d +
           "\" index=\"-100000\"><filter duration=\"" + d +
           "\" src=\"kenburns\\kenburns.kseq\"><boolean name=\"enableshadow\" value=\"0\"/><float name=\"rotation\" "
           "value=\"0\"/><string name=\"color\" value=\"#000000\"/><uri name=\"first\" value=\"file://" +
           picture +
           "\"/><float name=\"startx\" value=\"0\"/><float name=\"starty\" value=\"0\"/><float name=\"startz\" "
           "value=\"0\"/><float name=\"endx\" value=\"0.3\"/><float name=\"endy\" value=\"0.2\"/><float "
           "name=\"endz\" value=\"0.5\"/></filter></track></videotracklist></infile>";
}

// Copies the pixels out as red, green and blue, row by row; 160 by 90 gives 43200 bytes. The copy
// stays as it is when the animation moves on to another frame.
std::vector<unsigned char> pixelsOf(const wxBitmap& bitmap)
{
    std::vector<unsigned char> bytes;
    // The pixel access wants a bitmap that is not const, though nothing is written through it
    // here.
    wxAlphaPixelData data(const_cast<wxBitmap&>(bitmap));
    wxAlphaPixelData::Iterator row(data);
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        // p walks along the line while row stays at its start, because OffsetY() moves straight
        // down from where the iterator stands.
        wxAlphaPixelData::Iterator p = row;
        for (int x = 0; x < bitmap.GetWidth(); ++x, ++p) {
            bytes.push_back(p.Red());
            bytes.push_back(p.Green());
            bytes.push_back(p.Blue());
        }
        row.OffsetY(data, 1);
    }
    return bytes;
}

// Follows one animation from Play() to the release of its extractor. The engine and the runner
// have to be in place before Play(), since it needs both to get an extractor made and handed over.
TEST(MovieAnimationEngine, FramesArriveAndChangeAndStopReleasesTheExtractor)
{
    const std::string picture = kestrel::media::testgen::makeTempFolder("movie-animation") + "/picture.png";
    kestrel::media::testgen::PictureSpec spec;
    spec.width = 320;
    spec.height = 180;
    kestrel::media::testgen::writePicture(picture, spec);

    const peru::P<IAnimationEngine> plugin = getAnimationEngine();
    // Kept under its own type, because the list of wrappers is not part of the interface that
    // setAnimationEngine() takes.
    peru::P<CountingEngine> engine(peru::adoptPtr(new CountingEngine(plugin)));
    peru::P<ThreadRunner> runner(peru::adoptPtr(new ThreadRunner()));
    setAnimationEngine(peru::P<IAnimationEngine>(engine));
    setAnimationRunner(peru::P<IAnimationRunner>(runner));

    {
        // The animation lives only inside this block, so it is gone before the engine and the
        // runner are taken away below.
        std::string text = slideshow(picture);
        kestrel::CAnimationRequest request{};
        request.width = 160;
        request.height = 90;
        request.frameRateNum = 25;
        request.frameRateDen = 1;
        // A bare pointer into text, good only until text changes.
        request.infileText = text.c_str();
        request.cachePath = "C:\\";
        request.filterBaseUri = "";
        request.animationBaseUri = "";
        request.themeBaseUri = "";
        peru::P<CMovieAnimation> animation(
            peru::adoptPtr(new CMovieAnimation(160, nullptr, false, request, {}, 0, 160, 90, 0, 0)));
        text.clear(); // the animation keeps its own copy

        animation->Play();
        // Play() returns before there is an extractor. A worker makes it and queues the hand-over,
        // which runs here.
        ASSERT_TRUE(runner->serveUntil([&] { return animation->IsPlaying(); }));
        EXPECT_EQ(animation->GetWidth(), 160);
        EXPECT_EQ(animation->GetHeight(), 90);

        ASSERT_TRUE(animation->NextFrame());
        ASSERT_NE(animation->GetCurrentFrame(), nullptr);
        const std::vector<unsigned char> early = pixelsOf(*animation->GetCurrentFrame());
        // Ten frames at 25 a second are 0.4 seconds of movement, well inside the two seconds of
        // the show.
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(animation->NextFrame());
        const std::vector<unsigned char> later = pixelsOf(*animation->GetCurrentFrame());
        EXPECT_NE(early, later);
        EXPECT_NEAR(animation->GetDelay(), 40, 1); // 25 frames a second

        animation->Stop();
        EXPECT_FALSE(animation->IsPlaying());
        ASSERT_EQ(engine->made.size(), 1u);
        CountingExtractor* extractor = engine->made[0];
        {
            std::unique_lock lock(extractor->mutex);
            // Stop() leaves shutdown and release to a worker, so the count below means something
            // only after this wait.
            ASSERT_TRUE(extractor->gone.wait_for(lock, kHang, [&] { return extractor->released; }));
        }
        EXPECT_EQ(extractor->shutdowns, 1);
    }
    // Empty references take the test's engine and runner out again, so later tests do not meet
    // them.
    setAnimationEngine({});
    setAnimationRunner({});
    // By now the animation has ended and the last release has been waited for, so nothing refers
    // to the wrappers any more.
    for (CountingExtractor* extractor : engine->made)
        delete extractor;
}

} // namespace
