#include "engine/render/render_pool.h"
#include "engine/render/renderer.h"
#include "engine/render/tests/test_effects.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace kestrel::render {
namespace {

using test::filterTrack;
using test::pixelAt;
using test::show;
using test::solidTrack;

constexpr uint32_t kBlack = 0xFF000000u;

// Channels of 0xAARRGGBB within `tolerance` of each other.
::testing::AssertionResult near(uint32_t actual, uint32_t expected, int tolerance = 1)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>(actual >> shift & 0xFF);
        const int e = static_cast<int>(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

bool sameBytes(const media::CBgraFrame& a, const media::CBgraFrame& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<size_t>(a.width()) * 4) != 0)
            return false;
    return true;
}

bool uniform(const media::CBgraFrame& frame, uint32_t colour, int tolerance = 0)
{
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (!near(frame.pixel(x, y), colour, tolerance))
                return false;
    return true;
}

uint32_t scaled(uint32_t colour, double k)
{
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= static_cast<uint32_t>(std::lround((colour >> shift & 0xFF) * k)) << shift;
    return out;
}

const std::string kCrossfade = "xfade\\xfade.kseq";

TEST(Compositor, CrossfadeOfTwoPicturesGivesTheMeanAtHalfway)
{
    // Pictures overlap from 2 s to 3 s; the transition above them pops exactly those two layers.
    const auto renderer = test::makeRenderer(show(
        solidTrack(0, 3, -100000, "#C86400") + solidTrack(2, 3, -99999, "#0032FA") + filterTrack(2, 1, 0, kCrossfade)));
    EXPECT_EQ(renderer->frameCount(), 125);
    EXPECT_TRUE(uniform(renderer->renderFrame(49), 0xFFC86400u));
    // p = (12 + 0.5) / 25 = 0.5 in the transition's thirteenth frame.
    EXPECT_TRUE(near(renderer->renderFrame(62).pixel(5, 5), 0xFF644B7Du));
    EXPECT_TRUE(uniform(renderer->renderFrame(75), 0xFF0032FAu));
}

TEST(Compositor, TrackRectanglesEnabledFlagAndNothingBelow)
{
    const auto right = test::makeRenderer(show(solidTrack(0, 1, 0, "#00FF00", "x=\"0.5\" width=\"0.5\"")));
    const auto frame = right->renderFrame(0);
    for (int y = 0; y < frame.height(); y += 5) {
        EXPECT_EQ(pixelAt(frame, 31, y), kBlack);
        EXPECT_EQ(pixelAt(frame, 32, y), 0xFF00FF00u);
        EXPECT_EQ(pixelAt(frame, 63, y), 0xFF00FF00u);
    }

    // A disabled track is not there at all, not even as a transparent layer a transition could pop.
    const std::string disabled =
        "<track duration=\"1\" start=\"0\" index=\"5\" enabled=\"0\"><filter duration=\"1\" "
        "src=\"solid/solid.kfilter\"><string name=\"color\" value=\"#FFFFFF\"/></filter></track>";
    const auto withDisabled = test::makeRenderer(show(solidTrack(0, 1, 0, "#102030") + disabled));
    EXPECT_TRUE(uniform(withDisabled->renderFrame(10), 0xFF102030u));
}

TEST(Timeline, LoopRepeatsItsItemAndGapsSnapToTheGrid)
{
    // test.ramp shows red = round(10 tau): a 2 s item looped over 5 s restarts at 2 s and 4 s.
    const auto loop = test::makeRenderer(
        show("<track duration=\"5\" start=\"0\" index=\"0\" enabled=\"1\"><loop><filter duration=\"2\" "
             "src=\"ramp/ramp.kfilter\"/></loop></track>"));
    EXPECT_EQ(loop->frameCount(), 125);
    for (int frame : {0, 50, 100})
        EXPECT_EQ(pixelAt(loop->renderFrame(frame), 0, 0), kBlack) << frame;
    EXPECT_EQ(pixelAt(loop->renderFrame(49), 0, 0), 0xFF140000u);
    EXPECT_EQ(pixelAt(loop->renderFrame(99), 0, 0), 0xFF140000u);
    EXPECT_EQ(pixelAt(loop->renderFrame(124), 0, 0), 0xFF0A0000u);

    // "%g" keeps six digits: the first track ends at 1000.01 + 234.546 = 1234.556 s, the next starts at
    // 1234.56 s. Snapped to the grid they meet, so no frame in between is black.
    const auto gap = test::makeRenderer(
        show(solidTrack(1000.01, 234.546, -100000, "#808080") + solidTrack(1234.56, 10, -99999, "#404040")));
    for (int64_t n = 30860; n < 30870; ++n)
        EXPECT_NE(pixelAt(gap->renderFrame(n), 0, 0), kBlack) << n;
    EXPECT_EQ(pixelAt(gap->renderFrame(30863), 0, 0), 0xFF808080u);
    EXPECT_EQ(pixelAt(gap->renderFrame(30864), 0, 0), 0xFF404040u);
}

TEST(Compositor, FadesCoverTheWholeFrameWhateverTheirIndex)
{
    const std::string picture = solidTrack(0, 4, -100000, "#FFFFFF");
    const std::string overlay = filterTrack(0, 4, 10000000, "overlay/overlay.kfilter",
                                            "<string name=\"color\" value=\"#0000FF\"/><integer name=\"alpha\" "
                                            "value=\"255\"/>",
                                            "x=\"0.5\" width=\"0.5\"");
    const std::string fadeIn = filterTrack(0, 2, 10000000, "fade\\fade.kfilter",
                                           "<string name=\"fadein\" value=\"true\"/><string name=\"alphafade\" "
                                           "value=\"false\"/>");
    // The fade is written before the title at the same index; the title must fade in with the picture.
    const auto faded = test::makeRenderer(show(picture + fadeIn + overlay));
    const auto plain = test::makeRenderer(show(picture + overlay));
    EXPECT_TRUE(uniform(faded->renderFrame(0), kBlack)) << "a fade-in starts fully black";
    const auto middle = faded->renderFrame(20); // q = 20 / 49
    const auto reference = plain->renderFrame(20);
    for (int x : {10, 50})
        EXPECT_TRUE(near(pixelAt(middle, x, 10), scaled(pixelAt(reference, x, 10), 20.0 / 49.0)));
    EXPECT_TRUE(sameBytes(faded->renderFrame(50), reference)) << "after the fade";

    // The fade-out's last frame is black.
    const auto fadeOut = test::makeRenderer(
        show(picture + filterTrack(3, 1, 10000000, "fade\\fade.kfilter", "<string name=\"fadein\" value=\"false\"/>")));
    EXPECT_TRUE(uniform(fadeOut->renderFrame(99), kBlack));
    EXPECT_FALSE(uniform(fadeOut->renderFrame(98), kBlack));
}

TEST(Compositor, SubtitleLayersAlphaFadeAndMergeDown)
{
    // overlay at n, its alpha fade at n + 1, the merge at n + 2, over a picture.
    const std::string tracks =
        solidTrack(0, 4, -100000, "#000000") +
        filterTrack(0, 4, 10000000, "overlay/overlay.kfilter",
                    "<string name=\"color\" value=\"#FFFFFF\"/><integer name=\"alpha\" value=\"255\"/>") +
        filterTrack(0, 1, 10000001, "fade\\fade.kfilter",
                    "<string name=\"fadein\" value=\"true\"/><string name=\"alphafade\" value=\"true\"/>") +
        filterTrack(0, 4, 10000002, "special\\special.kfilter");
    const auto renderer = test::makeRenderer(show(tracks));
    EXPECT_EQ(pixelAt(renderer->renderFrame(0), 3, 3), kBlack) << "fully transparent on the first frame";
    EXPECT_TRUE(near(pixelAt(renderer->renderFrame(12), 3, 3), scaled(0xFFFFFF, 12.0 / 24.0)));
    EXPECT_EQ(pixelAt(renderer->renderFrame(30), 3, 3), 0xFFFFFFFFu);
}

TEST(Compositor, ALoneLayerLeavesOrArrivesThroughATransition)
{
    // The last picture runs into a transition with nothing after it: it is the outgoing layer and fades out.
    const auto outgoing =
        test::makeRenderer(show(solidTrack(0, 3, -100000, "#FF8040") + filterTrack(2, 1, 0, kCrossfade)));
    EXPECT_TRUE(near(pixelAt(outgoing->renderFrame(50), 0, 0), scaled(0xFF8040, 1.0 - 0.5 / 25)));
    EXPECT_TRUE(near(pixelAt(outgoing->renderFrame(74), 0, 0), scaled(0xFF8040, 0.5 / 25)));

    // A picture that starts with the transition is the incoming layer and fades in.
    const auto incoming =
        test::makeRenderer(show(solidTrack(2, 3, -100000, "#FF8040") + filterTrack(2, 1, 0, kCrossfade)));
    EXPECT_TRUE(near(pixelAt(incoming->renderFrame(50), 0, 0), scaled(0xFF8040, 0.5 / 25)));
    EXPECT_TRUE(near(pixelAt(incoming->renderFrame(74), 0, 0), scaled(0xFF8040, 1.0 - 0.5 / 25)));
}

TEST(Compositor, NestedListsAndClipsRenderInTheirRectangles)
{
    const std::string nested = "<track duration=\"2\" x=\"0.25\" y=\"0.25\" width=\"0.5\" height=\"0.5\" start=\"0\" "
                               "index=\"1\" enabled=\"1\"><videotracklist duration=\"2\" id=\"inner\">" +
                               solidTrack(0, 2, 0, "#00FF00") + "</videotracklist></track>";
    const std::string clip = "<track duration=\"2\" start=\"0\" index=\"2\" x=\"0.75\" enabled=\"1\"><video "
                             "duration=\"2\" starttime=\"0\" src=\"file:///nowhere.mp4\"/></track>";
    const auto renderer = test::makeRenderer(show(solidTrack(0, 2, 0, "#FF0000") + nested + clip));
    const auto frame = renderer->renderFrame(10);
    EXPECT_EQ(pixelAt(frame, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(frame, 20, 12), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(frame, 60, 30), kBlack) << "a clip that is not decoded shows black";
}

// A show with every role, moving sources and a static one.
std::string busyShow()
{
    return show(filterTrack(0, 3, -100000, "ramp/ramp.kfilter") + solidTrack(2, 3, -99999, "#336699") +
                filterTrack(2, 1, 0, kCrossfade) +
                filterTrack(1, 3, 10000000, "overlay/overlay.kfilter",
                            "<string name=\"color\" value=\"#FFEE00\"/><integer name=\"alpha\" value=\"100\"/>",
                            "x=\"0.1\" y=\"0.6\" width=\"0.8\" height=\"0.3\"") +
                filterTrack(1, 1, 10000001, "fade\\fade.kfilter",
                            "<string name=\"fadein\" value=\"true\"/><string name=\"alphafade\" value=\"true\"/>") +
                filterTrack(1, 3, 10000002, "special\\special.kfilter") +
                filterTrack(0, 1, 10000003, "fade\\fade.kfilter", "<string name=\"fadein\" value=\"true\"/>"));
}

TEST(RenderPool, FramesAreTheSameWhateverTheThreadsAndTheOrder)
{
    const auto renderer = test::makeRenderer(busyShow(), 96, 54);
    const size_t count = static_cast<size_t>(renderer->frameCount());
    ASSERT_EQ(count, 125u);
    std::vector<media::CBgraFrame> sequential(count);
    for (size_t n = 0; n < count; ++n)
        sequential[n] = renderer->renderFrame(static_cast<int64_t>(n));

    for (int threads : {1, 7}) {
        CRenderPool pool(threads);
        EXPECT_EQ(pool.threadCount(), threads);
        // A fresh renderer, so its static layers are first rendered by whichever thread comes first.
        const auto fresh = test::makeRenderer(busyShow(), 96, 54);
        std::vector<media::CBgraFrame> frames(count);
        pool.parallelFor(count, [&](size_t i) {
            const size_t n = count - 1 - i; // from the end, as after a seek
            frames[n] = fresh->renderFrame(static_cast<int64_t>(n));
        });
        for (size_t n = 0; n < count; ++n)
            ASSERT_TRUE(sameBytes(frames[n], sequential[n])) << threads << " threads, frame " << n;
    }
    // Seeking back and forth gives the same frame again.
    for (int64_t n : {70, 10, 70, 124, 0, 70})
        EXPECT_TRUE(sameBytes(renderer->renderFrame(n), sequential[static_cast<size_t>(n)])) << n;
    EXPECT_GE(CRenderPool::shared().threadCount(), 1);
}

// The pool's threads take and give pictures of many sizes at once, large ones in blocks cut from and joined into one
// another, from one frame pool and alone: each picture is its taker's, whole, for as long as it holds it.
TEST(RenderPool, ThreadsTakeAndGivePicturesOfManySizesAtOnce)
{
    CRenderPool pool(4);
    media::CFramePool frames(3);
    std::atomic<int> overwritten{0};
    pool.parallelFor(48, [&](size_t task) {
        std::mt19937 rng(static_cast<unsigned>(task));
        std::vector<std::pair<media::CBgraFrame, uint8_t>> held;
        for (int k = 0; k < 12; ++k) {
            const int w = 256 + static_cast<int>(rng() % 768);
            const int h = 256 + static_cast<int>(rng() % 768);
            media::CBgraFrame frame =
                k % 2 ? frames.acquire(512 + 256 * (k % 4), 768) : media::CBgraFrame::allocate(w, h);
            const auto mark = static_cast<uint8_t>(task * 16 + static_cast<size_t>(k) + 1);
            std::memset(frame.data(), mark, static_cast<size_t>(frame.stride()) * frame.height() + 64);
            held.emplace_back(std::move(frame), mark);
            if (held.size() > 3)
                held.erase(held.begin());
            for (const auto& [f, m] : held) {
                const size_t bytes = static_cast<size_t>(f.stride()) * f.height() + 64;
                for (size_t at = 0; at < bytes; at += 4093)
                    overwritten += f.data()[at] != m;
                overwritten += f.data()[bytes - 1] != m;
            }
        }
    });
    EXPECT_EQ(overwritten, 0);
}

TEST(Compositor, FastKernelsStayWithinOneOfTheReference)
{
    RenderOptions reference;
    reference.referenceKernels = true;
    const auto fast = test::makeRenderer(busyShow(), 96, 54);
    const auto slow = test::makeRenderer(busyShow(), 96, 54, 25, reference);
    for (int64_t n : {5, 30, 60, 100}) {
        const auto a = fast->renderFrame(n);
        const auto b = slow->renderFrame(n);
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                ASSERT_TRUE(near(a.pixel(x, y), b.pixel(x, y))) << n << " at " << x << "," << y;
    }
}

TEST(Compositor, EmptyAndEndlessShows)
{
    EXPECT_EQ(test::makeRenderer("<infile/>")->frameCount(), 0);
    const auto empty = test::makeRenderer(show("", 2));
    EXPECT_EQ(empty->frameCount(), 50);
    EXPECT_TRUE(uniform(empty->renderFrame(10), kBlack));
    EXPECT_TRUE(uniform(empty->renderFrame(500), kBlack)) << "past the end";
    // Absurd times neither overflow nor allocate.
    const auto huge = test::makeRenderer(show(solidTrack(-1e300, 1e308, 0, "#FFFFFF")));
    EXPECT_TRUE(uniform(huge->renderFrame(3), 0xFFFFFFFFu));
}

} // namespace
} // namespace kestrel::render
