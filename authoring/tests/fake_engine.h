/*
 * Stands in for the rendering engine and its threads, so that animation code can be driven step by
 * step from one test thread. A test fills the engine's list with extractors, installs engine and
 * runner through the scope object, and starts the code under test. Work and GUI calls then collect
 * in the runner until drain executes them, and the requests and counters recorded by the fakes can
 * be examined. The reference counts start at one, as for objects fresh from new, and the scope has
 * to end before another test installs its own pair.
 */
#pragma once
// An engine that makes scripted frame extractors, and a runner whose workers and GUI calls wait in
// queues until the test lets them run.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/data/movie_animation.h"

namespace authoring_test {

// Deletes itself when the count reaches zero, so it must be made with new and must not be touched
// after the last release.
struct FakeMessage final : kestrel::IMessage
{
    std::atomic<int> refs{1};
    void addRef() noexcept override { ++refs; }
    void release() noexcept override
    {
        if (--refs == 0)
            delete this;
    }
    int32_t kind() const noexcept override { return 1; }
};

struct FakeContext final : kestrel::IContext
{
    std::atomic<int> refs{1};
    std::vector<std::pair<std::string, std::string>> infiles;
    bool plain = false;
    void addRef() noexcept override { ++refs; }
    void release() noexcept override
    {
        if (--refs == 0)
            delete this;
    }
    int32_t kind() const noexcept override { return 2; }
    bool addInfile(const char* id, const char* text) noexcept override
    {
        // Stores copies of both strings, so the record stays readable after the caller's buffers
        // are gone. Neither pointer may be null.
        infiles.emplace_back(id, text);
        return true;
    }
    void setPlainFile(bool on) noexcept override { plain = on; }
    const char* serialize() noexcept override { return ""; }
};

// Frames at the scripted times, each filled with one colour (B, G, R bytes of the index).
struct FakeExtractor final : kestrel::IAnimationExtractor
{
    std::atomic<int> refs{1};
    std::atomic<bool> destroyed{false};
    std::atomic<int> shutdowns{0};
    std::atomic<int> messages{0};
    std::vector<double> times;
    // -1 stands before the first frame: nextFrame moves to 0 first, and currentTime reports 0.0
    // until then.
    int index = -1;
    int32_t w = 8;
    int32_t h = 4;
    // Stays at -1 until setFrameDrop is called, which lets a test tell "not set" from a fraction
    // of 0; seekedTo works the same way for seek.
    double frameDrop = -1;
    double seekedTo = -1;
    int starts = 0;
    std::vector<std::uint8_t> pixels;
    // Counted by the test, which keeps its own reference.
    void addRef() noexcept override { ++refs; }
    void release() noexcept override { --refs; }

    void start() noexcept override { ++starts; }
    void shutdown() noexcept override { ++shutdowns; }
    void rewind() noexcept override { index = -1; }
    bool seek(double seconds, bool) noexcept override
    {
        // Records the target without moving the index, so the frames still come in scripted order
        // after a seek.
        seekedTo = seconds;
        return true;
    }
    bool nextFrame() noexcept override
    {
        // With two scripted times the calls give true, true, false. After a shutdown no further
        // frame comes, not even after a rewind.
        if (shutdowns > 0 || index + 1 >= int(times.size()))
            return false;
        ++index;
        return true;
    }
    double currentTime() const noexcept override { return index >= 0 ? times[std::size_t(index)] : 0.0; }
    double frameDuration() const noexcept override { return 0.04; }
    double length() const noexcept override { return 2.0; }
    void postMessage(kestrel::IMessage*) noexcept override { ++messages; }
    int32_t width() const noexcept override { return w; }
    int32_t height() const noexcept override { return h; }
    int32_t frameRateNum() const noexcept override { return 25; }
    int32_t frameRateDen() const noexcept override { return 1; }
    int32_t pixelAspectNum() const noexcept override { return 1; }
    int32_t pixelAspectDen() const noexcept override { return 1; }
    bool lockFrame(const uint8_t** out, int32_t* stride) noexcept override
    {
        // Rows padded beyond the width, as engine frames may be.
        const int32_t rowBytes = w * 4 + 16;
        // For the default 8 by 4 picture a row takes 48 bytes and the buffer 192. Assigning again
        // may move the buffer, so a pointer handed out earlier is valid just until the next lock.
        pixels.assign(std::size_t(rowBytes * h), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                std::uint8_t* p = &pixels[std::size_t(y * rowBytes + x * 4)];
                p[0] = 10;                       // blue
                // Green tells the frames apart: frame 0 has 20, frame 3 has 23.
                p[1] = std::uint8_t(20 + index); // green
                p[2] = 200;                      // red
                p[3] = 255;
            }
        *out = pixels.data();
        *stride = rowBytes;
        return true;
    }
    void unlockFrame() noexcept override {}
    double startTime() const noexcept override { return 0.0; }
    void setFrameDrop(double fraction) noexcept override { frameDrop = fraction; }
    int32_t droppedFrames() const noexcept override { return 0; }
};

class FakeEngine : public peru::CObject, public authed::data::IAnimationEngine
{
public:
    // The extractors handed out, in order; null makes the creation fail.
    std::vector<FakeExtractor*> extractors;
    // The list holds a reference of its own to each context, so a test can still read the recorded
    // infiles after the code under test has let go. The destructor gives these references back.
    std::vector<FakeContext*> contexts;
    std::vector<kestrel::CAnimationRequest> requests;
    std::vector<std::string> requestTexts;
    std::size_t next = 0;

    ~FakeEngine() override
    {
        for (FakeContext* context : contexts)
            context->release();
    }

    mge::kestrel::TKestrelRef<kestrel::IContext> createContext(std::int32_t) override
    {
        auto* context = new FakeContext();
        // The count starts at one; this second reference is for the list, the other goes out with
        // the returned handle.
        context->addRef();
        contexts.push_back(context);
        return mge::kestrel::TKestrelRef<kestrel::IContext>(context);
    }
    mge::kestrel::TKestrelRef<kestrel::IMessage> createMessage(std::int32_t) override
    {
        return mge::kestrel::TKestrelRef<kestrel::IMessage>(new FakeMessage());
    }
    mge::kestrel::TKestrelRef<kestrel::IAnimationExtractor>
    getAnimationExtractor(const kestrel::CAnimationRequest& request, kestrel::IContext*, std::int32_t,
                          std::int32_t) override
    {
        requests.push_back(request);
        // The request is copied as a struct, which copies just the pointer to its text. The text
        // itself is kept here, since the caller may free it after the call; null is stored as an
        // empty string.
        requestTexts.emplace_back(request.infileText ? request.infileText : "");
        FakeExtractor* extractor = next < extractors.size() ? extractors[next] : nullptr;
        // Moves on before the null check, so a null entry makes exactly one creation fail and the
        // next call gets the following extractor.
        ++next;
        if (!extractor)
            throw std::runtime_error("no extractor");
        // Adds the reference that goes with the returned handle; the test's own one is untouched.
        extractor->addRef();
        return mge::kestrel::TKestrelRef<kestrel::IAnimationExtractor>(extractor);
    }
};

// Collects work instead of starting threads. Nothing runs until drain is called, and then it runs
// on the calling thread, which makes the order of events repeatable.
class QueuedRunner : public peru::CObject, public authed::data::IAnimationRunner
{
public:
    void runDetached(std::function<void()> work) override
    {
        std::lock_guard lock(m_mutex);
        m_workers.push_back(std::move(work));
    }
    void runOnGuiThread(std::function<void()> call) override
    {
        std::lock_guard lock(m_mutex);
        m_gui.push_back(std::move(call));
    }
    std::size_t workerCount()
    {
        std::lock_guard lock(m_mutex);
        return m_workers.size();
    }
    // Runs everything queued, and what that queues, workers first.
    void drain()
    {
        // The lock covers just the taking of one call. Running the call under it would deadlock as
        // soon as the call queued something, because std::mutex is not recursive. The worker queue
        // is looked at again after each call, so work queued by a GUI call runs before the next
        // GUI call.
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(m_mutex);
                if (!m_workers.empty()) {
                    call = std::move(m_workers.front());
                    m_workers.pop_front();
                } else if (!m_gui.empty()) {
                    call = std::move(m_gui.front());
                    m_gui.pop_front();
                } else {
                    return;
                }
            }
            call();
        }
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_workers;
    std::deque<std::function<void()>> m_gui;
};

// Installs the engine and the runner for one test.
struct FakeEngineScope
{
    FakeEngineScope(const peru::P<FakeEngine>& engine, const peru::P<QueuedRunner>& runner)
    {
        authed::data::setAnimationEngine(peru::P<authed::data::IAnimationEngine>(engine));
        authed::data::setAnimationRunner(peru::P<authed::data::IAnimationRunner>(runner));
    }
    ~FakeEngineScope()
    {
        // Puts empty pointers in place rather than an earlier pair, so scopes must not be nested.
        authed::data::setAnimationEngine({});
        authed::data::setAnimationRunner({});
    }
};

} // namespace authoring_test
