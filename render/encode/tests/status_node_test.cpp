// The status node in real graphs fed by the test source module: tables pass unchanged, the listener hears of every
// picture's time, sees pictures at most as often as their height allows, and can abort.
#include "render/encode/status_node.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kestrel::nvxstatus;

// Milliseconds handed to the node in place of the real clock; SetUp puts it back to 5000 for each
// test.
std::uint32_t g_now = 0;
// Each call is a picture's worth of time: 100 ms.
std::uint32_t steppingClock()
{
    // The time before the step is returned, so the first call after SetUp gives 5000 and the
    // second 5100.
    const std::uint32_t now = g_now;
    g_now += 100;
    return now;
}

// Records what the node reports. A picture is stored under the time of the latest position, so the
// tests rely on setPosition coming before setPicture for the same picture.
struct StatusNodeListener : peru::CObject, IProcessListener
{
    std::vector<std::pair<NVXId, double>> positions;
    std::vector<double> pictureTimes;
    int pictureWidth = 0, pictureHeight = 0;
    std::uint8_t firstPixel[4] = {};
    bool aborted = false;

    void setPosition(NVXId node, double seconds) override { positions.emplace_back(node, seconds); }
    void setPicture(IImage* image) override
    {
        // The fixture uses the RGB node, so any other kind of image is a failure; the assertion
        // then leaves this method before the pointer is used.
        auto* rgb = dynamic_cast<IRGBImage*>(image);
        ASSERT_NE(rgb, nullptr);
        pictureWidth = rgb->width();
        pictureHeight = rgb->height();
        std::memcpy(firstPixel, rgb->data(), 4);
        // A picture that comes before any position is stored as -1, which matches no expected
        // time.
        pictureTimes.push_back(positions.empty() ? -1 : positions.back().second);
    }
    bool isAborted() override { return aborted; }
};

// Keeps every table it receives, in order.
struct Sink
{
    NVXId id = 0, in = 0;
    std::vector<NVXTable> received;
    // Tables taken from the queue belong to the sink, and the vector of bare handles wouldn't
    // release them.
    ~Sink()
    {
        for (NVXTable t : received)
            nvx_release(t);
    }
    // The graph calls this with the Sink as user pointer. It empties the queue in one go and keeps
    // the end-of-stream table like the others, which is why the tests count one more table than
    // pictures.
    static std::int32_t work(NVXGraph graph, NVXId node, void* user) noexcept
    {
        auto* sink = static_cast<Sink*>(user);
        NVXList queue = nvx_portGetQueue(graph, sink->in, 0);
        while (auto t = static_cast<NVXTable>(queue ? nvx_listPopFront(queue) : nullptr)) {
            sink->received.push_back(t);
            std::int64_t eos = 0;
            // Without this the graph would never count as finished, and run() would go through all
            // its steps.
            if (nvx_tableGetInt(t, "endofstream", &eos) && eos)
                nvx_nodeSetFinishedForNow(graph, node, 1);
        }
        return 1;
    }
};

class StatusNode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(nvx_create(&ctx), 1);
        ASSERT_EQ(nvx_loadPluginModule(ctx, "zvk_testsource.so"), 1);
        // Registers the node type under the name that build() asks for, so it has to exist before
        // any graph is built.
        status = peru::adoptPtr(new CNVXStatusNodeRGB(ctx, "nvxstatus.0"));
        status->fillFormats();
        listener = peru::adoptPtr(new StatusNodeListener);
        status->setListener(listener);
        g_now = 5000;
        // From here on the node's picture interval depends on the count of clock calls and not on
        // how fast the test runs.
        setTickFunction(&steppingClock);
    }
    void TearDown() override
    {
        // The tick function is global, so it is put back before another test can meet the stepping
        // clock.
        setTickFunction(nullptr);
        // The graph goes before the status node type and the context it was made from. It is null
        // here when a test has released it already.
        if (graph)
            nvx_release(graph);
        status = nullptr;
        nvx_destroy(ctx);
    }

    // test.animation -> the status node -> the sink.
    void build(int width, int height, double seconds)
    {
        graph = nvx_newGraph(ctx, 0);
        source = nvx_graphDirectCreateNode(graph, "test.animation", 0);
        // A failed assertion only leaves build(), not the test that called it; run() then meets an
        // unfinished graph.
        ASSERT_NE(source, 0u);
        NVXTable settings = nvx_newTable(ctx);
        nvx_tableSetString(settings, "command", "settings");
        nvx_tableSetInt(settings, "width", width);
        nvx_tableSetInt(settings, "height", height);
        nvx_tableSetDouble(settings, "length", seconds);
        nvx_tableSetInt(settings, "color", 0x3366CC);
        // The extra planes are asked for only from a width of 64, so the 8 pixel wide runs do
        // without them.
        nvx_tableSetInt(settings, "alt", width >= 64 ? 1 : 0);
        ASSERT_EQ(nvx_graphDoNodeCommand(graph, source, settings), 1);
        nvx_release(settings);
        node = nvx_graphDirectCreateNode(graph, "nvxstatus.0", 0);
        ASSERT_NE(node, 0u);
        // The node gets the sink's address at once, though sink.in is filled a line later; that is
        // enough because no work runs before run().
        sink.id = nvx_graphNewNode(graph, "sink", &sink, &Sink::work, nullptr);
        sink.in = nvx_nodeAddPort(graph, sink.id, "sink.in", NVX_PORT_IN, NVX_PORT_DATA, nullptr, 1, 1, nullptr);
        ASSERT_EQ(nvx_graphCreateConnection(graph, nvx_graphFindNodePort(graph, source, "kestrel.animation.out"),
                                            nvx_graphFindNodePort(graph, node, "nvxstatus.0.in")),
                  1);
        ASSERT_EQ(nvx_graphCreateConnection(graph, nvx_graphFindNodePort(graph, node, "nvxstatus.0.out"), sink.in), 1);
    }

    // Work steps until the graph finishes or fails; false on a failure.
    bool run(int maxSteps = 10000)
    {
        for (int i = 0; i < maxSteps && !nvx_graphGetFinishedForNow(graph); ++i)
            if (!nvx_graphWork(graph))
                return false;
        // Running out of steps counts as a failure too, so a graph that hangs ends the test.
        return nvx_graphGetFinishedForNow(graph) == 1;
    }

    NVXContext ctx = nullptr;
    NVXGraph graph = nullptr;
    NVXId source = 0, node = 0;
    Sink sink;
    peru::P<CNVXStatusNodeRGB> status;
    peru::P<StatusNodeListener> listener;
};

TEST_F(StatusNode, TablesPassUnchangedAndEveryTimeIsReported)
{
    build(64, 36, 0.4);
    ASSERT_TRUE(run());
    // Asserted, because the loop below indexes the first ten tables: 0.4 s at 0.04 s a picture.
    ASSERT_EQ(sink.received.size(), 11u) << "ten pictures and the end of stream";
    for (int i = 0; i < 10; ++i) {
        std::int64_t index = -1;
        EXPECT_TRUE(nvx_tableGetInt(sink.received[i], "frameindex", &index));
        EXPECT_EQ(index, i);
        EXPECT_TRUE(nvx_tableHas(sink.received[i], "alt.data.2")) << "the source's other planes go on too";
    }
    std::int64_t eos = 0;
    EXPECT_TRUE(nvx_tableGetInt(sink.received.back(), "endofstream", &eos) && eos);
    ASSERT_EQ(listener->positions.size(), 10u) << "no position for the end of stream";
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(listener->positions[i].first, node);
        EXPECT_DOUBLE_EQ(listener->positions[i].second, i * 0.04);
    }
    EXPECT_EQ(listener->pictureWidth, 64);
    EXPECT_EQ(listener->pictureHeight, 36);
    // The colour 0x3366CC lies in memory as CC 66 33, so blue comes first.
    EXPECT_EQ(listener->firstPixel[0], 0xCC);
    EXPECT_EQ(listener->firstPixel[1], 0x66);
    EXPECT_EQ(listener->firstPixel[2], 0x33);

    // Finished for now after the end; worked again, it passes nothing.
    nvx_graphSetAllFinishedForNow(graph, 0);
    // The step itself succeeds, but neither a second end of stream nor another position may
    // appear.
    ASSERT_EQ(nvx_graphWork(graph), 1);
    EXPECT_EQ(sink.received.size(), 11u);
    EXPECT_EQ(listener->positions.size(), 10u);
}

TEST_F(StatusNode, PicturesAtMostAsOftenAsTheirHeightAllows)
{
    // Narrow pictures of each height keep the test small; the clock moves 100 ms a picture.
    const struct
    {
        int height;
        std::vector<double> times;
    } cases[] = {{576, {0.0, 0.12, 0.24, 0.36, 0.48, 0.60, 0.72, 0.84, 0.96}}, {720, {0.0, 0.44, 0.88}}, {1080, {0.0}}};
    // Each run has 25 pictures, 0.04 s apart in the film and 100 ms apart on the clock. At height
    // 576 the interval is 250 ms, so every third picture is shown, 0.12 s apart. At 720 it is 1000
    // ms, and the next one comes after 1100 ms, the eleventh picture on, at 0.44 s. At 1080 the
    // 4000 ms outlast the whole run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // The listener outlives the graphs. The clock runs on as well, yet a new graph's first
        // picture is shown at once, so the interval is counted per node and not across graphs.
        listener->positions.clear();
        listener->pictureTimes.clear();
        build(8, c.height, 1.0);
        ASSERT_TRUE(run());
        EXPECT_EQ(listener->pictureTimes.size(), c.times.size());
        // The size check above doesn't stop the test, so the loop keeps to the shorter list.
        for (std::size_t i = 0; i < std::min(c.times.size(), listener->pictureTimes.size()); ++i)
            EXPECT_NEAR(listener->pictureTimes[i], c.times[i], 1e-9) << i;
        nvx_release(graph);
        // Keeps TearDown from releasing the same graph twice.
        graph = nullptr;
        for (NVXTable t : sink.received)
            nvx_release(t);
        sink.received.clear();
    }
    EXPECT_EQ(CNVXStatusNode::pictureInterval(700), 250u);
    EXPECT_EQ(CNVXStatusNode::pictureInterval(701), 1000u);
    EXPECT_EQ(CNVXStatusNode::pictureInterval(1001), 4000u);
}

TEST_F(StatusNode, AnAbortFailsTheNextWorkBeforeATableIsTaken)
{
    build(64, 36, 1.0);
    // A few steps bring pictures through first, so the abort meets a graph in full work.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(nvx_graphWork(graph), 1);
    const std::size_t seen = listener->positions.size();
    ASSERT_GT(seen, 0u);
    listener->aborted = true;
    EXPECT_EQ(nvx_graphWork(graph), 0);
    // An unchanged count shows that the failed step reported no further picture.
    EXPECT_EQ(listener->positions.size(), seen);
    // A failed graph must not look finished, or run() couldn't tell an abort from a normal end.
    EXPECT_FALSE(nvx_graphGetFinishedForNow(graph));
}

} // namespace
