/*
 * Runs the engine's animation and audio source nodes inside small NVX graphs and checks what
 * reaches a test sink. Helpers write a show as XML around generated media, request a node for a
 * graph and connect its output port to the sink. Working the graph then fills the sink's received
 * list, which the tests read back table by table, with the end of stream as the last entry. The
 * render and decode counters belong to the whole process, so tests take a reading first and
 * compare differences.
 */
#include "engine/include/nvx.h"
#include "engine/kestrel/tests/engine_loader.h"
#include "engine/nvx/tests/test_nodes.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "cmake/test_main/test_paths.h"

namespace {

using kestreltest::Ref;
namespace gen = kestrel::media::testgen;

// One context, one graph and one sink for a single test. Tests declare it before the node's Ref,
// so the Ref is destroyed first, while the graph still exists.
struct Graph
{
    NVXContext ctx = nullptr;
    NVXGraph graph = nullptr;
    // Members are destroyed after the destructor's body, so the sink object still exists while the
    // graph that uses it is released.
    nvxtest::TestNode sink{nvxtest::TestNode::Sink};
    Graph()
    {
        nvx_create(&ctx);
        graph = nvx_newGraph(ctx, 0);
        nvxtest::addNode(graph, sink, "sink");
    }
    ~Graph()
    {
        nvx_release(graph);
        nvx_destroy(ctx);
    }
    // A null node gives false, so a refused request also fails in the tests that only assert the
    // connection.
    bool connect(KestrelINVXSourceNode* node)
    {
        return node && nvx_graphCreateConnection(graph, node->outputPortId(), sink.in);
    }
    // Works until the sink has the end of stream; false when the graph fails.
    bool run()
    {
        // The bound turns a graph that keeps working without ever delivering its end into a false
        // result instead of a hang.
        for (int step = 0; step < 1000000 && !sink.ended; ++step)
            if (!nvx_graphWork(graph))
                return false;
        return sink.ended;
    }
};

// The call's result is dropped: a key it does not write reads as -1, a value no expectation here
// asks for.
int64_t intOf(NVXTable t, const char* key)
{
    int64_t v = -1;
    nvx_tableGetInt(t, key, &v);
    return v;
}

double doubleOf(NVXTable t, const char* key)
{
    double v = -1;
    nvx_tableGetDouble(t, key, &v);
    return v;
}

std::string sourcePicture()
{
    // Initialised on the first call only, so every show in the process names the same file.
    static const std::string path = [] {
        const std::string file = gen::makeTempFolder("source_nodes") + "/picture.png";
        gen::PictureSpec spec;
        spec.width = 320;
        spec.height = 180;
        // As 0xRRGGBB this is red 200, green 100, blue 50: far enough from the black background
        // for the red check on the centre pixel to tell them apart.
        spec.rgb = 0xC86432;
        gen::writePicture(file, spec);
        return file;
    }();
    return path;
}

// 9 s (or `seconds`) of one picture; the still effect comes from the built-in table's source beside the tests.
std::string sourceShow(const std::string& seconds = "9")
{
    // The list, the track and the filter get the same duration, so the still covers the whole
    // show; at 25 frames a second the default 9 gives 225 frames.
    return "<infile><videotracklist duration=\"" + seconds + "\"><track start=\"0\" duration=\"" + seconds +
           "\" index=\"-100000\"><filter duration=\"" + seconds +
           "\" src=\"still\\still.kseq\"><uri name=\"first\" value=\"file://" + sourcePicture() +
           "\"/><string name=\"color\" value=\"#000000\"/></filter></track></videotracklist></infile>";
}

// A figure of the engine's benchmark diagnostics: the number after `key`.
int64_t renderCounter(const std::string& key)
{
    auto counters = kestreltest::entry<const char* (*)()>("KestrelBench_renderCounters");
    const std::string text = counters();
    const size_t at = text.find(key);
    // The key includes its trailing space, and stoll stops at the first character after the
    // digits. A missing key gives -1, which a caller can tell from a real count.
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + key.size()));
}

// The engine's count of pictures decoded for canvases.
int64_t picturesDecoded()
{
    return renderCounter("pictures decoded ");
}

// Frames composed so far in the process.
int64_t framesComposed()
{
    return renderCounter("frames from an opaque bottom ") + renderCounter("cleared ");
}

// Requests an animation node at 25 frames a second. The settings carry bare pointers into `text`,
// and callers often pass a temporary that dies at the end of their statement, so the node may not
// depend on that pointer after the request returns.
KestrelINVXSourceNode* sourceAnimationNode(NVXGraph graph, const std::string& text, int width = 160, int height = 90)
{
    static const std::string animations = "file://" + lumetta::test::path("LUMETTA_DATA") + "/animations/";
    // The last member is the engine context. Null is enough here because these shows refer to no
    // description registered on one.
    KestrelNodeRequest request{0, graph, nullptr};
    KestrelVideoNodeSettings settings{};
    settings.width = width;
    settings.height = height;
    settings.renderDescription = text.c_str();
    settings.baseUri = "file:///C:/";
    settings.frameRateNum = 25;
    settings.frameRateDen = 1;
    settings.filterBaseUri = "";
    settings.animationBaseUri = animations.c_str();
    settings.themeBaseUri = "";
    // Null when the request is refused, with the reason in lastError. Otherwise the caller has to
    // release the node, through a Ref or by calling release() itself.
    return Kestrel(getAnimationNVXNode)(&request, &settings);
}

KestrelINVXSourceNode* sourceAudioNode(NVXGraph graph, const std::string& text, int rate = 48000)
{
    KestrelNodeRequest request{0, graph, nullptr};
    KestrelAudioNodeSettings settings{};
    settings.sampleRate = rate;
    settings.bitrate = 128;
    settings.renderDescription = text.c_str();
    settings.baseUri = "file:///C:/";
    return Kestrel(getAudioNVXNode)(&request, &settings);
}

std::string sourceMusic(double seconds)
{
    static const std::string wav = [] {
        const std::string file = gen::makeTempFolder("source_nodes") + "/music.wav";
        // The file is at 44100 while the node is asked for 48000, so the audio test goes through
        // resampling. The level 0.5 is what its peak check expects.
        gen::writeWav(file, {44100, 2, 1000.0, 0.5, 12.0});
        return file;
    }();
    return "<infile><audiotracklist><track start=\"0\" duration=\"" + std::to_string(seconds) +
           "\" index=\"0\"><audio duration=\"" + std::to_string(seconds) +
           "\" starttime=\"0\" fade-in=\"1\" fade-out=\"1\" src=\"" + wav + "\"/></track></audiotracklist></infile>";
}

TEST(SourceNodes, AnimationGivesEveryFrameWithItsTimeIndexAndYuvPlanesThenTheEnd)
{
    Graph g;
    Ref<KestrelINVXSourceNode> node(sourceAnimationNode(g.graph, sourceShow()));
    ASSERT_TRUE(node) << kestreltest::lastError().message;
    // The port found by node and port name has to be the one the object reports, since graphs may
    // be wired either way.
    EXPECT_EQ(nvx_graphFindNodePort(g.graph, nvx_graphFindNode(g.graph, "kestrel.animation"), "kestrel.animation.out"),
              node->outputPortId());
    ASSERT_TRUE(g.connect(node.get()));
    ASSERT_TRUE(g.run()) << nvxtest::lastError(g.ctx);

    // 9 s at 25 frames a second is 225 frames, plus one table for the end of stream.
    ASSERT_EQ(g.sink.received.size(), 226u);
    for (int64_t n = 0; n < 225; ++n) {
        NVXTable t = g.sink.received[static_cast<size_t>(n)];
        ASSERT_EQ(intOf(t, "frameindex"), n);
        ASSERT_DOUBLE_EQ(doubleOf(t, "presentationtime"), n / 25.0);
        ASSERT_STREQ(nvx_tableGetString(t, "format"), "rgb.interleaved");
        ASSERT_STREQ(nvx_tableGetString(t, "alt.format"), "yuv420p");
        ASSERT_EQ(intOf(t, "width"), 160);
        ASSERT_EQ(intOf(t, "height"), 90);
    }
    // The picture shows, and its planes hold the same picture as limited-range BT.601.
    NVXTable middle = g.sink.received[100];
    const uint8_t* bgra = nullptr;
    const uint8_t* luma = nullptr;
    size_t size = 0;
    ASSERT_TRUE(nvx_tableGetData(middle, "data", &bgra, &size));
    ASSERT_GE(size, static_cast<size_t>(intOf(middle, "linedelta") * 90));
    // Row 45, pixel 80 of 160x90, at four bytes a pixel in the order blue, green, red, alpha. The
    // row offset goes through linedelta because rows may be longer than their pixels.
    const uint8_t* centre = bgra + 45 * intOf(middle, "linedelta") + 80 * 4;
    EXPECT_GT(centre[2], 100);
    EXPECT_EQ(centre[3], 255);
    ASSERT_TRUE(nvx_tableGetData(middle, "alt.data", &luma, &size));
    // Full-range luma squeezed into 16 to 235. Red 200, green 100, blue 50 give 59.8 + 58.7 + 5.7
    // = 124.2, and 16 + 124.2 * 219 / 255 is about 122.7. The tolerance of 2 below leaves room for
    // rounding.
    const double y = 16 + (0.299 * centre[2] + 0.587 * centre[1] + 0.114 * centre[0]) * 219.0 / 255.0;
    EXPECT_NEAR(luma[45 * intOf(middle, "alt.linedelta") + 80], y, 2.0);
    EXPECT_STREQ(nvx_tableGetString(middle, "alt.colorspace"), "bt601");
    EXPECT_EQ(intOf(g.sink.received.back(), "endofstream"), 1);
}

// The two passes of an encode: the second node shares the first's prepared show and starts from its beginning while
// the first is still in the graph. The first lets go of its last track's picture once it has handed on its last frame
// (8.6 s: that track ends between the node's regular releases), so the second decodes it again when it comes to it.
TEST(SourceNodes, AnimationLetsGoOfItsLastPictureWithItsLastFrame)
{
    const std::string show = sourceShow("8.6");
    Graph first;
    Ref<KestrelINVXSourceNode> firstPass(sourceAnimationNode(first.graph, show));
    ASSERT_TRUE(first.connect(firstPass.get()));
    const int64_t before = picturesDecoded();
    // A reading of -1 would mean the figure is absent from the diagnostics, and the differences
    // below would say nothing.
    ASSERT_GE(before, 0);
    ASSERT_TRUE(first.run()) << nvxtest::lastError(first.ctx);
    // 8.6 s at 25 frames a second is 215 frames, plus the end of stream.
    ASSERT_EQ(first.sink.received.size(), 216u);
    EXPECT_EQ(picturesDecoded(), before + 1);

    Graph second;
    Ref<KestrelINVXSourceNode> secondPass(sourceAnimationNode(second.graph, show));
    ASSERT_TRUE(second.connect(secondPass.get()));
    ASSERT_TRUE(second.run()) << nvxtest::lastError(second.ctx);
    ASSERT_EQ(second.sink.received.size(), 216u);
    // Had the first node kept its picture, the second would have found it in the shared show and
    // the count would still be before + 1.
    EXPECT_EQ(picturesDecoded(), before + 2);
}

// Frames are rendered ahead on the pool while the encoder takes the ones before, but no more of them than their bytes
// allow: small frames fill the whole ring of eight, 1080p frames (11 MB each with their planes) only four.
TEST(SourceNodes, AnimationRendersAheadAsManyFramesAsTheRingsBytesHold)
{
    struct Case
    {
        int width, height;
        int64_t fewest, most; // frames rendered beyond those the sink took
    };
    // A 1080p frame takes 1920 * 1080 * 4 = 8294400 bytes, and its yuv420p planes another 3110400.
    // A 720p frame with planes is about 5 MB, so eight of those need less than four at 1080p. The
    // upper limits allow two frames over the expected number.
    for (const Case& c : {Case{160, 90, 8, 10}, Case{1280, 720, 8, 10}, Case{1920, 1080, 4, 6}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Graph g;
        Ref<KestrelINVXSourceNode> node(sourceAnimationNode(g.graph, sourceShow(), c.width, c.height));
        ASSERT_TRUE(node) << kestreltest::lastError().message;
        ASSERT_TRUE(g.connect(node.get()));
        const int64_t before = framesComposed();
        // Works only until the first frame arrives, so that the sink can be closed while the node
        // is still rendering ahead.
        for (int step = 0; step < 10000 && g.sink.received.empty(); ++step)
            ASSERT_TRUE(nvx_graphWork(g.graph)) << nvxtest::lastError(g.ctx);
        ASSERT_FALSE(g.sink.received.empty());
        // The sink stops taking: the renders already started finish, and nothing more starts.
        nvx_portSetDemand(g.graph, g.sink.in, 0);
        // Until the fewest have been rendered (bounded), then until nothing more comes for a while.
        const auto ahead = [&] { return framesComposed() - before - static_cast<int64_t>(g.sink.received.size()); };
        // No graph work is done while waiting, so any growth comes from renders on the pool. The
        // wait ends after about 10 s at most, and the checks below then decide.
        for (int wait = 0; wait < 2000 && ahead() < c.fewest; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Settled means 40 equal readings in a row, 5 ms apart, so about 200 ms without a new
        // frame. Any change starts the count again; without this wait the upper limit could be
        // checked too early.
        for (int settled = 0, wait = 0, last = -1; settled < 40 && wait < 2000; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const int now = static_cast<int>(ahead());
            settled = now == last ? settled + 1 : 0;
            last = now;
        }
        EXPECT_GE(ahead(), c.fewest);
        EXPECT_LE(ahead(), c.most);
    }
}

TEST(SourceNodes, AudioGivesExactlyTheShowsFramesInBlocksThenTheEnd)
{
    Graph g;
    Ref<KestrelINVXSourceNode> node(sourceAudioNode(g.graph, sourceMusic(9)));
    ASSERT_TRUE(node) << kestreltest::lastError().message;
    ASSERT_TRUE(g.connect(node.get()));
    ASSERT_TRUE(g.run()) << nvxtest::lastError(g.ctx);
    int64_t frames = 0;
    double peak = 0;
    // Leaves out the last table, which is the end of stream. Written as i + 1 so that an empty
    // list does not wrap the unsigned size.
    for (size_t i = 0; i + 1 < g.sink.received.size(); ++i) {
        NVXTable t = g.sink.received[i];
        ASSERT_STREQ(nvx_tableGetString(t, "format"), "pcm.s16");
        ASSERT_EQ(intOf(t, "samplerate"), 48000);
        ASSERT_EQ(intOf(t, "channels"), 2);
        // Time follows from the frames counted so far: the second block starts at 1024 / 48000 s,
        // so a gap or overlap between blocks fails here.
        ASSERT_DOUBLE_EQ(doubleOf(t, "presentationtime"), frames / 48000.0);
        const int64_t n = intOf(t, "samples");
        // The last block with sound may be short: 432000 frames are 421 blocks of 1024 and a
        // remainder of 896.
        if (i + 2 < g.sink.received.size()) {
            ASSERT_EQ(n, 1024);
        }
        const uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_TRUE(nvx_tableGetData(t, "data", &data, &size));
        // Two channels of two bytes each make four bytes a frame.
        ASSERT_EQ(size, static_cast<size_t>(n) * 4);
        for (size_t k = 0; k < size / 2; ++k) {
            int16_t s = 0;
            // Copied out because the byte pointer promises no alignment for int16_t.
            std::memcpy(&s, data + k * 2, 2);
            peak = std::max(peak, static_cast<double>(std::abs(s)));
        }
        frames += n;
    }
    EXPECT_EQ(frames, 9 * 48000);
    // The maximum is taken over the whole show, so the fades at its ends do not lower it; the
    // target is 16384.
    EXPECT_NEAR(peak, 0.5 * 32768, 400) << "the music, resampled, at its level";
    EXPECT_EQ(intOf(g.sink.received.back(), "endofstream"), 1);
}

TEST(SourceNodes, NothingIsRenderedOrSentWhileTheEndOfTheChainIsClosed)
{
    for (bool audio : {false, true}) {
        SCOPED_TRACE(audio ? "audio" : "animation");
        Graph g;
        Ref<KestrelINVXSourceNode> node(audio ? sourceAudioNode(g.graph, sourceMusic(2))
                                              : sourceAnimationNode(g.graph, sourceShow()));
        ASSERT_TRUE(g.connect(node.get()));
        // Demand is closed before the first work step, so even the first frame must not leave the
        // node.
        nvx_portSetDemand(g.graph, g.sink.in, 0);
        for (int step = 0; step < 50; ++step)
            nvx_graphWork(g.graph);
        EXPECT_TRUE(g.sink.received.empty());
        // A frame sent but not yet taken would sit in this queue without showing in received.
        EXPECT_TRUE(nvx_listPopFront(g.sink.inQueue) == nullptr) << "nothing waits in the queue either";
    }
    // Reopened, the same node starts at its beginning.
    Graph g;
    Ref<KestrelINVXSourceNode> node(sourceAnimationNode(g.graph, sourceShow()));
    ASSERT_TRUE(g.connect(node.get()));
    nvx_portSetDemand(g.graph, g.sink.in, 0);
    for (int step = 0; step < 50; ++step)
        ASSERT_TRUE(nvx_graphWork(g.graph));
    nvx_portSetDemand(g.graph, g.sink.in, 1);
    ASSERT_TRUE(g.run()) << nvxtest::lastError(g.ctx);
    // The full count with index 0 in front shows that the steps made while closed used up no
    // frames.
    ASSERT_EQ(g.sink.received.size(), 226u);
    EXPECT_EQ(intOf(g.sink.received.front(), "frameindex"), 0);
}

TEST(SourceNodes, ReleasingTheObjectBeforeTheGraphFailsTheNextWorkCleanly)
{
    for (bool audio : {false, true}) {
        SCOPED_TRACE(audio ? "audio" : "animation");
        Graph g;
        // A plain pointer, because the test releases the node itself and a Ref would release it a
        // second time.
        KestrelINVXSourceNode* node =
            audio ? sourceAudioNode(g.graph, sourceMusic(9)) : sourceAnimationNode(g.graph, sourceShow());
        ASSERT_TRUE(g.connect(node));
        // A few steps first, so that the node is already at work when it is released.
        for (int step = 0; step < 5; ++step)
            ASSERT_TRUE(nvx_graphWork(g.graph));
        node->release(); // renders in flight finish; nothing new starts
        // The graph still holds its side of the node, so working it must report an error through
        // the context instead of touching the released object.
        EXPECT_FALSE(nvx_graphWork(g.graph));
        EXPECT_NE(nvxtest::lastError(g.ctx).find("released"), std::string::npos) << nvxtest::lastError(g.ctx);
    }
}

TEST(SourceNodes, BadRequestsFailWithTheirError)
{
    Graph g;
    EXPECT_FALSE(sourceAnimationNode(g.graph, "<infile><bogus/></infile>"));
    EXPECT_EQ(kestreltest::lastError().code, KESTREL_ERR_INFILE_PARSE);
    // This description is well formed; only the filter's source is unknown, which has to give a
    // different code from the parse error above.
    EXPECT_FALSE(sourceAnimationNode(g.graph, "<infile><videotracklist><track start=\"0\" duration=\"1\" index=\"0\">"
                                              "<filter duration=\"1\" src=\"nothing\\here.kfilter\"/></track>"
                                              "</videotracklist></infile>"));
    EXPECT_EQ(kestreltest::lastError().code, KESTREL_ERR_UNKNOWN_EFFECT);
    // The description is filled in, so the missing graph is what the request is refused for.
    KestrelNodeRequest noGraph{0, nullptr, nullptr};
    KestrelAudioNodeSettings settings{};
    settings.renderDescription = "<infile/>";
    EXPECT_FALSE(Kestrel(getAudioNVXNode)(&noGraph, &settings));
    EXPECT_EQ(kestreltest::lastError().code, KESTREL_ERR_INVALID_ARGUMENT);
}

} // namespace
