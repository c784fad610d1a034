/*
 * Tests the sound analyser from the transform up to the drawn picture: the levels of analyzeAudio,
 * the peak hold of CAudioAnalyzerCache, the fill report of CBufferedExtractorListener and the bars
 * of CAudioAnalyzerAnimationExtractor, read pixel by pixel. Sound goes in as FakePacket objects
 * passed through feed. Time is the shared g_now, which a test sets to 5000 before building what
 * reads it and then moves by hand. The last test runs on tickCount instead, with two threads on
 * one analyser.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "render/preview/audio_analyzer.h"
#include "render/preview/buffered_extractor_listener.h"
#include "render/preview/preview_helpers.h"
#include "render/preview/skin_manager.h"

namespace {

using namespace kestrel::wx::preview;

// An engine packet of interleaved samples that tells when its last reference goes.
class FakePacket final : public kestrel::IAudioPacket
{
public:
    // The counter, where one is given, has to outlive the packet, because it is raised when the
    // last reference goes.
    FakePacket(std::vector<std::int16_t> samples, std::int32_t channels, int* released = nullptr)
        : m_samples(std::move(samples)), m_channels(channels), m_released(released)
    {}
    void addRef() noexcept override { ++m_refs; }
    void release() noexcept override
    {
        if (--m_refs == 0) {
            if (m_released)
                ++*m_released;
            delete this;
        }
    }
    const int16_t* data() const noexcept override { return m_samples.data(); }
    int32_t sizeBytes() const noexcept override { return int32_t(m_samples.size() * 2); }
    // Counts the samples of both channels, not frames: 1024 samples in two channels are 512
    // frames.
    int32_t sampleCount() const noexcept override { return int32_t(m_samples.size()); }
    int32_t channelCount() const noexcept override { return m_channels; }
    int32_t sampleRate() const noexcept override { return 44100; }
    double time() const noexcept override { return 0; }

private:
    std::vector<std::int16_t> m_samples;
    std::int32_t m_channels;
    int* m_released;
    // Starts at 1 for the creator, who gives that reference up in feed.
    int m_refs = 1;
};

// Frames whose first sample is `first` and second `second`.
std::vector<std::int16_t> constantFrames(std::int32_t samples, std::int32_t channels, std::int16_t first,
                                         std::int16_t second = 0)
{
    // The length counts samples over all channels and has to be a multiple of the channel count;
    // with two channels an odd length would write past the end. Channels after the second stay 0.
    std::vector<std::int16_t> out(std::size_t(samples), 0);
    for (std::int32_t i = 0; i < samples; i += channels) {
        out[std::size_t(i)] = first;
        if (channels > 1)
            out[std::size_t(i + 1)] = second;
    }
    return out;
}

// The analyser keeps a reference of its own; the caller's goes at once.
struct PacketFeed
{
    FakePacket* p;
};
PacketFeed packet(std::vector<std::int16_t> samples, std::int32_t channels, int* released = nullptr)
{
    return {new FakePacket(std::move(samples), channels, released)};
}
void feed(CAudioAnalyzerAnimationExtractor& analyzer, double time, PacketFeed packet)
{
    // The order matters: released first, the count would reach 0 and the packet would be deleted
    // before the analyser had taken its reference.
    analyzer.addPacket(time, packet.p);
    packet.p->release();
}

// Milliseconds. A global, so that fakeTick can return it without an argument and a test can move
// time by adding to it. The value carries over from test to test, hence the reset at the start of
// those that use it.
std::uint32_t g_now = 5000;
std::uint32_t fakeTick()
{
    return g_now;
}

// In these cases N is half the number of frames and the result has N / 2 bins: 1024 samples in two
// channels are 512 frames, N is 256 and 128 bins come out.
TEST(AudioAnalysis, TransformSizeFollowsTheFrames)
{
    const std::vector<std::int16_t> samples = constantFrames(1024, 2, 0);
    const auto stereo = analyzeAudio({{samples.data(), 1024}}, 2);
    EXPECT_EQ(stereo->count, 128) << "512 frames: N 256";
    const auto mono = analyzeAudio({{samples.data(), 1024}}, 1);
    EXPECT_EQ(mono->count, 256) << "1024 frames: N 512";
    // 600 and 424 samples are 300 and 212 frames, together the same 512 as in one piece.
    const auto split = analyzeAudio({{samples.data(), 600}, {samples.data(), 424}}, 2);
    EXPECT_EQ(split->count, 128) << "frames add up over the packets";
    // With N at 1 the integer half is 0, so the result exists but holds no bins.
    EXPECT_EQ(analyzeAudio({{samples.data(), 4}}, 2)->count, 0) << "two frames: N 1";
}

TEST(AudioAnalysis, LevelsOfTheInput)
{
    // The frame's input is its first sample plus half its second: 1000 - 500.
    const std::vector<std::int16_t> halves = constantFrames(1024, 2, 1000, -1000);
    const auto half = analyzeAudio({{halves.data(), 1024}}, 2);
    // The level is 40 per factor of ten above 100: log10(500) is 2.699, which gives about 27.96.
    EXPECT_NEAR(half->values[0], (std::log10(500.0) - 2) * 40, 1e-4);

    // 1000 gives (3 - 2) * 40 = 40 and 10000 gives 80. 100 is the foot of the scale; 50 would come
    // to about -12 and 0 has no logarithm, and both are held at 0.
    struct Case
    {
        std::int16_t sample;
        float level;
    } cases[] = {{100, 0}, {50, 0}, {0, 0}, {1000, 40}, {10000, 80}};
    for (const Case& c : cases) {
        const std::vector<std::int16_t> samples = constantFrames(1024, 2, c.sample);
        const auto result = analyzeAudio({{samples.data(), 1024}}, 2);
        EXPECT_NEAR(result->values[0], c.level, 1e-4) << c.sample;
        // A constant input has nothing but a zero-frequency part, so the bins after the first must
        // be exactly 0.
        for (std::int32_t k = 1; k < result->count; ++k)
            ASSERT_EQ(result->values[std::size_t(k)], 0) << c.sample << " bin " << k;
        EXPECT_NEAR(magnitudeToLevel(c.sample), c.level, 1e-4);
    }

    // A cosine of amplitude 2000 at bin 8 shows half its amplitude there and nothing elsewhere.
    std::vector<std::int16_t> tone(1024);
    // The tone makes 8 turns in 256 frames, which puts it in bin 8 of N 256, and half of 2000 is
    // 1000, level 40. The second channel stays 0 and adds nothing. Rounding to whole samples is
    // why the tolerance is wider here.
    for (std::size_t f = 0; f < 512; ++f)
        tone[f * 2] = std::int16_t(std::lround(2000 * std::cos(2 * std::numbers::pi * 8 * double(f) / 256)));
    const auto spectrum = analyzeAudio({{tone.data(), 1024}}, 2);
    EXPECT_NEAR(spectrum->values[8], 40, 0.05);
    // Reads as: zero exactly where k is not 8. What the rounding leaves in other bins lies far
    // below 100 and so comes out as 0.
    for (std::int32_t k = 0; k < spectrum->count; ++k)
        EXPECT_EQ(spectrum->values[std::size_t(k)] == 0, k != 8) << k;

    // With one channel a frame's second sample is the next frame's.
    std::vector<std::int16_t> mono(1024);
    // Even frames give 1000 + 0 / 2 = 1000, odd ones 0 + 1000 / 2 = 500. The mean of 750 is what
    // bin 0 shows, about level 35.
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = i % 2 ? 0 : 1000;
    EXPECT_NEAR(analyzeAudio({{mono.data(), 1024}}, 1)->values[0], (std::log10(750.0) - 2) * 40, 1e-4);
}

TEST(AudioAnalysis, PeaksHoldThenFall)
{
    g_now = 5000;
    // Two levels, a hold of 1000 ms and a fall of 3 per step. 60.9 is stored as 60, so levels are
    // cut to whole numbers.
    CAudioAnalyzerCache peaks(2, 1000, 3, &fakeTick);
    const float first[] = {60.9f, 10};
    peaks.update(first, 2);
    EXPECT_EQ(peaks.getValue(0), 60);
    g_now += 1000;
    peaks.decayStep();
    EXPECT_EQ(peaks.getValue(0), 60) << "held for a second";
    // The hold ends only after more than 1000 ms: at exactly 1000 the level still stands, at 1001
    // it falls. From then on the fall goes by calls, not by time, as the next step shows with the
    // clock unchanged.
    g_now += 1;
    peaks.decayStep();
    EXPECT_EQ(peaks.getValue(0), 57);
    peaks.decayStep();
    EXPECT_EQ(peaks.getValue(0), 54) << "3 per step once the hold is over";
    // Level 1 has fallen from 10 to 4 by now, so 11 raises it and starts its hold anew, while 20
    // is below the 54 of level 0 and changes nothing.
    const float lower[] = {20, 11};
    peaks.update(lower, 2);
    EXPECT_EQ(peaks.getValue(0), 54) << "a lower value does not replace a level";
    EXPECT_EQ(peaks.getValue(1), 11);
    peaks.decayStep();
    EXPECT_EQ(peaks.getValue(1), 11) << "a raised level holds again";
    // Level 0 is at 51, so 17 steps bring it to 0 and the other 13 show that it stays there.
    for (int i = 0; i < 30; ++i)
        peaks.decayStep();
    EXPECT_EQ(peaks.getValue(0), 0) << "never below 0";
    const float high[] = {99, 99, 99};
    peaks.update(high, 3);
    peaks.reset();
    EXPECT_EQ(peaks.getValue(0), 0);
    EXPECT_EQ(peaks.getValue(1), 0);
}

TEST(BufferedExtractorListener, ReportsTheLastFillUnlessDisabled)
{
    CBufferedExtractorListener listener;
    // Started at -1 so that the zeros below can only have been written by getFill.
    std::int32_t filled = -1, capacity = -1;
    listener.getFill(filled, capacity);
    EXPECT_EQ(filled, 0);
    EXPECT_EQ(capacity, 0);
    kestrel::IBufferedExtractorListener& engineSide = listener;
    engineSide.renderStarted();
    EXPECT_FALSE(listener.isIdle());
    engineSide.bufferStatus(7, 30);
    listener.getFill(filled, capacity);
    EXPECT_EQ(filled, 7);
    EXPECT_EQ(capacity, 30);
    // A disabled listener answers 20 of 20, which reads as a full buffer, in place of the 7 of 30
    // last reported.
    listener.setEnabled(false);
    listener.getFill(filled, capacity);
    EXPECT_EQ(filled, 20);
    EXPECT_EQ(capacity, 20);
    engineSide.renderIdle();
    EXPECT_TRUE(listener.isIdle());
}

class AnalyzerPicture : public testing::Test
{
protected:
    // kBaseline is row 172, the first row below the bars. Its 20 has to agree with the bottom
    // margin that make sets; the 8 is the picture's own margin.
    static constexpr std::int32_t kWidth = 272, kHeight = 200, kBaseline = kHeight - 8 - 20;

    // No skin manager is passed; the colours expected in that case are the same values that
    // CSkinManager's constructor enters. The clock is set first, since the analyser may read it
    // from its construction on.
    peru::P<CAudioAnalyzerAnimationExtractor> make(double length = 10)
    {
        g_now = 5000;
        peru::P<CAudioAnalyzerAnimationExtractor> analyzer;
        peru::createInto<CAudioAnalyzerAnimationExtractor>(analyzer, length, kWidth, kHeight, peru::P<CSkinManager>(),
                                                           &fakeTick);
        analyzer->setBottomMargin(20);
        analyzer->start();
        return analyzer;
    }
    // Copies the picture while it is locked, so that a test can read it after the analyser has
    // moved on. One copy for the whole picture works because the rows have no padding, which the
    // stride check ensures.
    static std::vector<std::uint32_t> frame(CAudioAnalyzerAnimationExtractor& analyzer)
    {
        const std::uint8_t* pixels = nullptr;
        std::int32_t stride = 0;
        EXPECT_TRUE(analyzer.lockFrame(&pixels, &stride));
        EXPECT_EQ(stride, analyzer.width() * 4);
        std::vector<std::uint32_t> words(std::size_t(analyzer.width() * analyzer.height()));
        std::memcpy(words.data(), pixels, words.size() * 4);
        analyzer.unlockFrame();
        return words;
    }
    // Counts rows in kWidth, so it fits only pictures of the fixture's size, not one taken after a
    // resize.
    static std::uint32_t at(const std::vector<std::uint32_t>& words, int x, int y)
    {
        return words[std::size_t(y * kWidth + x)];
    }
};

TEST_F(AnalyzerPicture, BarsStandWhereTheirLevelsPutThem)
{
    const auto analyzer = make();
    EXPECT_EQ(frame(*analyzer), std::vector<std::uint32_t>(kWidth * kHeight, 0xFF000000u))
        << "before the first analysis: a cleared picture";
    // Level 40 in bin 0, nothing elsewhere: 64 bars 3 pixels wide.
    feed(*analyzer, 0.05, packet(constantFrames(1024, 2, 1000), 2));
    ASSERT_TRUE(analyzer->nextFrame());
    ASSERT_EQ(analyzer->getBarCount(), 64);
    EXPECT_EQ(analyzer->getBarLevel(0), 40);
    const std::vector<std::uint32_t> words = frame(*analyzer);

    const std::uint32_t peak = 0xFF1AB6FF, black = 0xFF000000;
    for (int x = 8; x < 11; ++x) {
        EXPECT_EQ(at(words, x, kBaseline - 41), black) << "above the bar";
        EXPECT_EQ(at(words, x, kBaseline - 40), peak) << "the peak mark covers the bar's top row";
        // Gradient row 2 of 40 from (26, 182, 255) towards (0, 51, 179); rows 0 and 1 lie under a band.
        EXPECT_EQ(at(words, x, kBaseline - 38), 0xFF19B0FCu);
        // The change from the top colour is cut to whole numbers. Row 39 takes 25, 127 and 74 from
        // (26, 182, 255) and leaves (1, 55, 181); row 2 takes 1, 6 and 3.
        EXPECT_EQ(at(words, x, kBaseline - 1), 0xFF0137B5u) << "row 39 of 40, almost the bottom colour";
        EXPECT_EQ(at(words, x, kBaseline), black) << "below the baseline";
    }
    // White at opacity 50 over the rows 3 and 4 above the foot, every 4 rows up.
    const auto plain = at(words, 8, kBaseline - 5);
    for (const int y : {kBaseline - 4, kBaseline - 3, kBaseline - 8, kBaseline - 7})
        EXPECT_GT((at(words, 8, y) >> 16) & 0xFF, ((plain >> 16) & 0xFF) + 30) << y;
    for (const int y : {kBaseline - 2, kBaseline - 5, kBaseline - 6})
        EXPECT_LT(at(words, 8, y) & 0xFF0000, 0x100000u) << y;
    // Opacity 50 of 255 moves a colour that share of the way to white: 3 + 49 = 52, 65 + 37 = 102,
    // 187 + 13 = 200.
    EXPECT_EQ(at(words, 8, kBaseline - 4), 0xFF3466C8u) << "(3, 65, 187) lightened";

    EXPECT_EQ(at(words, 7, kBaseline - 20), black) << "left margin";
    EXPECT_EQ(at(words, 11, kBaseline - 20), black) << "1 pixel between bars";
    // Empty bars are one row high, covered by their peak mark; the last bar ends 8 pixels from the right.
    for (const int x : {12, 14, 16, 260, 262}) {
        EXPECT_EQ(at(words, x, kBaseline - 1), peak) << x;
        EXPECT_EQ(at(words, x, kBaseline - 2), black) << x;
    }
    EXPECT_EQ(at(words, 263, kBaseline - 1), black);
}

TEST_F(AnalyzerPicture, LoudBarsAreTintedAndPeaksFall)
{
    const auto analyzer = make();
    // Level 80: the top colour becomes (200, 1, 1).
    feed(*analyzer, 0.05, packet(constantFrames(1024, 2, 10000), 2));
    ASSERT_TRUE(analyzer->nextFrame());
    std::vector<std::uint32_t> words = frame(*analyzer);
    // 200 - 5, 1 + 1 and 1 + 4, with the fractions cut off, give (195, 2, 5).
    EXPECT_EQ(at(words, 9, kBaseline - 78), 0xFFC30205u) << "row 2 of 80 between (200, 1, 1) and (0, 51, 179)";

    // No new sound: bars fall after 10 ms, the peak mark after a second.
    g_now += 11;
    feed(*analyzer, 0.2, packet(constantFrames(1024, 2, 0), 2));
    ASSERT_TRUE(analyzer->nextFrame());
    EXPECT_EQ(analyzer->getBarLevel(0), 77);
    EXPECT_EQ(analyzer->getPeakLevel(0), 80);
    // Now 1011 ms have passed since the peak was set, so its hold is over and it falls by 3 along
    // with the bar.
    g_now += 1000;
    ASSERT_TRUE(analyzer->nextFrame());
    EXPECT_EQ(analyzer->getBarLevel(0), 74);
    EXPECT_EQ(analyzer->getPeakLevel(0), 77);
    // Each picture shows the levels before that frame's fall: peak 77 over a bar of 74.
    ASSERT_TRUE(analyzer->nextFrame());
    words = frame(*analyzer);
    EXPECT_EQ(at(words, 9, kBaseline - 80), 0xFF000000u);
    EXPECT_EQ(at(words, 9, kBaseline - 77), 0xFF1AB6FFu);
    // The peak mark is one row high, so black shows between it at 77 and the bar's top row at 74.
    EXPECT_EQ(at(words, 9, kBaseline - 76), 0xFF000000u);
    EXPECT_NE(at(words, 9, kBaseline - 74), 0xFF000000u);
}

TEST_F(AnalyzerPicture, TintFollowsTheLevel)
{
    // Level 65 tints by a = 127: (26 + 87, 182 - 90, 255 - 126).
    const auto analyzer = make();
    // 4217 is about 10 to the power 3.625, and 1.625 * 40 is 65.
    feed(*analyzer, 0.05, packet(constantFrames(1024, 2, 4217), 2));
    ASSERT_TRUE(analyzer->nextFrame());
    ASSERT_EQ(analyzer->getBarLevel(0), 65);
    const std::vector<std::uint32_t> words = frame(*analyzer);
    // Row 3 of 65 between (113, 92, 129) and (0, 51, 179).
    EXPECT_EQ(at(words, 9, kBaseline - 62), 0xFF6C5B83u);
}

TEST_F(AnalyzerPicture, QueueTimeAndEnd)
{
    // Declared before the analyser and so destroyed after it, which keeps the counter there for
    // packets released at the analyser's end.
    int released = 0;
    const auto analyzer = make(1.0);
    feed(*analyzer, 0.01, packet(constantFrames(1024, 2, 1000), 2, &released));
    feed(*analyzer, 0.5, packet(constantFrames(1024, 2, 1000), 2, &released));
    // The first frame takes the time to 0.04. The packet of 0.01 is then too old, while that of
    // 0.5 is shown although its time has not come, and it stays held until the seek.
    ASSERT_TRUE(analyzer->nextFrame());
    EXPECT_EQ(released, 1) << "a packet older than the play time is dropped";
    EXPECT_EQ(analyzer->getBarLevel(0), 40) << "the next one is shown";
    EXPECT_NEAR(analyzer->currentTime(), 0.04, 1e-12);

    // A length of 1.0 at 0.04 a frame takes about 25 frames; the limit of 30 stops a loop that
    // would never end. The time may pass the length by one frame at most.
    int frames = 1;
    while (analyzer->nextFrame())
        ASSERT_LT(++frames, 30);
    EXPECT_GE(analyzer->currentTime(), 1.0 - 1e-9) << "playing ends once the time reaches the length";
    EXPECT_LE(analyzer->currentTime(), 1.04 + 1e-9);

    analyzer->seek(0.5, true);
    EXPECT_EQ(analyzer->currentTime(), 0.5);
    EXPECT_EQ(released, 2) << "a seek empties the queue";
    EXPECT_EQ(analyzer->getBarLevel(0), 0);
    EXPECT_TRUE(analyzer->nextFrame());

    analyzer->resize(100, 50);
    EXPECT_EQ(analyzer->width(), 100);
    EXPECT_EQ(analyzer->height(), 50);
    EXPECT_EQ(analyzer->getBarCount(), 0) << "the levels start again at the new size";
    const std::uint8_t* pixels = nullptr;
    std::int32_t stride = 0;
    analyzer->lockFrame(&pixels, &stride);
    EXPECT_EQ(stride, 400);
    analyzer->unlockFrame();

    analyzer->rewind();
    EXPECT_EQ(analyzer->currentTime(), 0);
    EXPECT_EQ(analyzer->frameRateNum(), 25);
    EXPECT_EQ(analyzer->frameRateDen(), 1);
    EXPECT_EQ(analyzer->frameDuration(), 0.04);
    EXPECT_EQ(analyzer->length(), 1.0);
}

} // namespace

namespace {

// The player thread feeds, analyses and reads pictures while the GUI thread resizes.
TEST(AnalyzerThreads, ResizingWhilePlaying)
{
    peru::P<CAudioAnalyzerAnimationExtractor> analyzer;
    peru::createInto<CAudioAnalyzerAnimationExtractor>(analyzer, 1000.0, 160, 120, peru::P<CSkinManager>(), &tickCount);
    analyzer->setBottomMargin(10);
    analyzer->start();
    // The player thread just notes a failure here; the check itself is made after the join.
    std::atomic<bool> sizesOk{true};
    std::thread player([&] {
        for (int frame = 0; frame < 300; ++frame) {
            // The packet's time lies 0.01 ahead of the time the next frame reaches, so it is not
            // dropped as too old. The largest sample, 299 * 97 = 29003, still fits 16 bits.
            feed(*analyzer, 0.04 * frame + 0.05, packet(constantFrames(1024, 2, std::int16_t(frame * 97)), 2));
            analyzer->nextFrame();
            const std::uint8_t* pixels = nullptr;
            std::int32_t stride = 0;
            analyzer->lockFrame(&pixels, &stride);
            // The picture cannot change size while it is locked.
            const std::int32_t w = analyzer->width(), h = analyzer->height();
            if (stride != w * 4)
                sizesOk = false;
            // The very last pixel is read: it lies inside the buffer and is opaque only if width,
            // height and stride belong to the same picture.
            std::uint32_t last = 0;
            std::memcpy(&last, pixels + std::size_t(h - 1) * std::size_t(stride) + std::size_t(w - 1) * 4, 4);
            if ((last >> 24) != 0xFF)
                sizesOk = false;
            analyzer->unlockFrame();
        }
    });
    // Sizes run from 100 x 60 to 280 x 160, so the picture both grows and shrinks while the player
    // draws.
    for (int i = 0; i < 100; ++i)
        analyzer->resize(100 + (i % 7) * 30, 60 + (i % 5) * 25);
    // The thread uses the analyser and the flag by reference, so it has to end before they go out
    // of scope.
    player.join();
    EXPECT_TRUE(sizesOk);
}

} // namespace
