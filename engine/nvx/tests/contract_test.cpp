// The program's status node and grabber sink, as copies, in graphs of the library.
#include "engine/nvx/tests/contract_nodes.h"
#include "engine/nvx/tests/test_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace nvxtest;

namespace {

// Records what the status node reports, stamping each picture with the current tick. The clock
// pointer must be set before the first picture arrives; buildStatusGraph does that.
struct Listener : contract::IProcessListener
{
    void setPosition(NVXId, double time) override { positions.push_back(time); }
    void setPicture(const contract::Image& image) override
    {
        pictures.push_back({*clock, image.width, image.height, image.lineDelta, image.data});
    }
    // Counts positions, so with abortAfter at 5 the fifth frame still passes and the next step is
    // refused. A negative value never aborts.
    bool isAborted() override { return abortAfter >= 0 && static_cast<int>(positions.size()) >= abortAfter; }

    struct Picture
    {
        uint64_t tick;
        int32_t width, height;
        int64_t lineDelta;
        // Kept only to compare addresses; the pixels are not read through it after the call.
        const uint8_t* data;
    };
    const uint64_t* clock = nullptr;
    std::vector<double> positions;
    std::vector<Picture> pictures;
    int abortAfter = -1;
};

class NvxContract : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(nvx_create(&ctx), 1); }
    void TearDown() override
    {
        // The graph goes first because its nodes point into the objects reset below, and the
        // context goes after them because their destructors still call the library with it.
        nvx_release(graph);
        source.reset();
        status.reset();
        dump.reset();
        nvx_destroy(ctx);
    }

    // source -> nvxstatus.0 -> sink, as the encode graphs carry it.
    void buildStatusGraph(int width, int height, int64_t frames)
    {
        // The lambda reads the fixture's clock at each call, so advancing that one variable moves
        // both the node's time and the listener's ticks.
        status = std::make_unique<contract::StatusNodeRGB>(ctx, "nvxstatus.0", [this] { return clock; });
        status->fillFormats();
        status->setListener(&listener);
        listener.clock = &clock;
        graph = nvx_newGraph(ctx, 0);
        source = std::make_unique<TestNode>(TestNode::Source);
        source->width = width;
        source->height = height;
        source->count = frames;
        addNode(graph, *source, "t.source");
        statusNode = nvx_graphDirectCreateNode(graph, "nvxstatus.0", 0);
        ASSERT_NE(statusNode, 0u) << lastError(ctx);
        sink = std::make_unique<TestNode>(TestNode::Sink);
        addNode(graph, *sink, "t.sink");
        ASSERT_EQ(
            nvx_graphCreateConnection(graph, source->out, nvx_graphFindNodePort(graph, statusNode, "nvxstatus.0.in")),
            1);
        ASSERT_EQ(
            nvx_graphCreateConnection(graph, nvx_graphFindNodePort(graph, statusNode, "nvxstatus.0.out"), sink->in), 1);
    }
    // The encoder's loop: work until finished; the clock moves 40 ms a step.
    int encode()
    {
        // Returns the number of steps taken, -1 when a step fails and 0 when the limit is reached,
        // so a caller testing for more than 0 rules out both failures. The clock moves before the
        // work, which puts the first step at 10040.
        for (int steps = 1; steps < 100000; ++steps) {
            clock += 40;
            if (!nvx_graphWork(graph))
                return -1;
            if (nvx_graphGetFinishedForNow(graph))
                return steps;
        }
        return 0;
    }
    // The grabber's loop: everything unfinished, then steps until done or the sink saw the end.
    void grab()
    {
        // Without this, a finished state left on the nodes could end the loop before its first
        // step.
        nvx_graphSetAllFinishedForNow(graph, 0);
        // A failed assertion here only leaves grab, not the calling test, so callers check
        // endOfStream afterwards.
        for (int steps = 0; steps < 100000 && !nvx_graphGetFinishedForNow(graph) && !dump->endOfStream; ++steps)
            ASSERT_EQ(nvx_graphWork(graph), 1) << lastError(ctx);
    }

    NVXContext ctx = nullptr;
    NVXGraph graph = nullptr;
    // Starts beyond the longest interval of 4000 ms; a clock starting near 0 would hold back the
    // first picture, since lastPicture begins at 0.
    uint64_t clock = 10000;
    Listener listener;
    std::unique_ptr<TestNode> source, sink;
    std::unique_ptr<contract::StatusNodeRGB> status;
    std::unique_ptr<contract::DumpSink> dump;
    NVXId statusNode = 0;
};

} // namespace

TEST_F(NvxContract, StatusNodePassesTablesOnUnchangedAndReportsEachPosition)
{
    buildStatusGraph(8, 4, 30);
    ASSERT_GT(encode(), 0) << lastError(ctx);
    // Includes the end table, which is passed on too, whereas the position count below leaves it
    // out.
    ASSERT_EQ(sink->received.size(), source->emitted.size());
    for (size_t i = 0; i < sink->received.size(); ++i)
        EXPECT_EQ(sink->received[i], source->emitted[i]) << "table " << i << " was not passed on as it came";
    // The status node never touches this key, so finding it shows that entries the node does not
    // know survive the passage.
    EXPECT_STREQ(nvx_tableGetString(sink->received[0], "alt.format"), "yuv420p");
    ASSERT_EQ(listener.positions.size(), 30u) << "one position per frame, none for the end";
    for (size_t i = 0; i < 30; ++i)
        EXPECT_DOUBLE_EQ(listener.positions[i], i / 25.0);
    EXPECT_EQ(nvx_nodeGetFinishedForNow(graph, statusNode), 1);

    // After the end it passes nothing on.
    nvx_nodeSetFinishedForNow(graph, statusNode, 0);
    // The finished flag was just cleared, so the next step really runs the node; it must move
    // nothing and set the flag again.
    size_t received = sink->received.size();
    EXPECT_EQ(nvx_graphWork(graph), 1);
    EXPECT_EQ(sink->received.size(), received);
    EXPECT_EQ(nvx_nodeGetFinishedForNow(graph, statusNode), 1);
}

// "At most every 250 ms, every second above 700 lines, every four seconds above 1000 lines": the heights on
// both sides of each threshold, 10 s of frames with the clock moving 40 ms a step. The first picture goes out at
// once, then the first frame after each interval has passed, never sooner; each is the frame's own picture.
TEST_F(NvxContract, StatusNodeHandsPicturesOutAtTheIntervalOfTheirSize)
{
    struct Case
    {
        int height;
        uint64_t atMostEvery;
    };
    for (const Case& c : {Case{576, 250}, Case{700, 250}, Case{701, 1000}, Case{1000, 1000}, Case{1001, 4000},
                          Case{1080, 4000}}) {
        SCOPED_TRACE(std::to_string(c.height) + " lines");
        // Also clears the listener's clock pointer, which buildStatusGraph sets again for each
        // case.
        listener = Listener{};
        clock = 10000;
        buildStatusGraph(64, c.height, 250);
        ASSERT_GT(encode(), 0) << lastError(ctx);
        ASSERT_FALSE(listener.pictures.empty());
        EXPECT_EQ(listener.pictures[0].tick, 10040u) << "the first picture goes out at once";
        // Frames come 40 ms apart, so the real gap is the first multiple of 40 above the interval:
        // 280 for 250, 1040 for 1000 and 4040 for 4000.
        for (size_t i = 1; i < listener.pictures.size(); ++i) {
            const uint64_t gap = listener.pictures[i].tick - listener.pictures[i - 1].tick;
            EXPECT_GT(gap, c.atMostEvery) << "picture " << i << " came too soon";
            EXPECT_LE(gap, c.atMostEvery + 40) << "picture " << i << " waited past the first frame it could take";
        }
        // The leading 250 is the number of frames, not an interval. The divisor is the number of
        // frames from one picture to the next, in whole numbers: 290 / 40 = 7 gives 1 + 249 / 7 =
        // 36 pictures, 1040 / 40 = 26 gives 10, and 4040 / 40 = 101 gives 3.
        const size_t expected = 1 + (250 - 1) / ((c.atMostEvery + 40) / 40);
        EXPECT_EQ(listener.pictures.size(), expected);
        for (const auto& p : listener.pictures) {
            EXPECT_EQ(p.width, 64);
            EXPECT_EQ(p.height, c.height);
            EXPECT_EQ(p.lineDelta, 64 * 4);
            EXPECT_EQ(p.data, nvx_dataGetPointer(source->picture)) << "the frame's own pixels, not a copy";
        }
        nvx_release(graph);
        // Keeps TearDown from releasing the last case's graph a second time.
        graph = nullptr;
        status.reset();
        source.reset();
        sink.reset();
    }
}

TEST_F(NvxContract, AbortMakesTheWorkStepFail)
{
    buildStatusGraph(8, 4, 100);
    listener.abortAfter = 5;
    EXPECT_EQ(encode(), -1);
    // Stays at 5 because the node asks about the abort before it takes the next table.
    EXPECT_EQ(listener.positions.size(), 5u) << "no table taken once aborted";
    NVXTable st = nvx_graphGetStatusTable(graph);
    EXPECT_STREQ(nvx_tableGetString(st, "graph.failednode"), "nvxstatus.0");
    nvx_release(st);
    // The listener still reports the abort, so a further step fails as well.
    EXPECT_EQ(nvx_graphWork(graph), 0);
}

TEST_F(NvxContract, DumpSinkGetsFramesOnThe25fpsGridThroughFramerateconvert)
{
    // The sink has to exist before the "dump" node is created, because its constructor registers
    // the plug-in of that name.
    dump = std::make_unique<contract::DumpSink>(ctx, 96, 54);
    graph = nvx_newGraph(ctx, 1);
    source = std::make_unique<TestNode>(TestNode::Source);
    source->fps = 30.0;
    source->count = 90; // 3 s
    addNode(graph, *source, "t.decoder");
    NVXId frc = nvx_graphDirectCreateNodeInBox(graph, "framerateconvert", 0);
    NVXId sinkNode = nvx_graphDirectCreateNode(graph, "dump", 0);
    ASSERT_NE(frc, 0u);
    ASSERT_NE(sinkNode, 0u);
    ASSERT_EQ(nvx_graphCreateConnection(graph, source->out, nvx_graphFindNodePort(graph, frc, "framerateconvert.in")),
              1);
    // Passes the sink's port first, the reverse of the other connections, so either order of the
    // two ports has to work.
    ASSERT_EQ(nvx_graphCreateConnection(graph, nvx_graphFindNodePort(graph, sinkNode, "dump.videoin"),
                                        nvx_graphFindNodePort(graph, frc, "framerateconvert.out")),
              1);

    grab();
    ASSERT_TRUE(dump->endOfStream);
    // 90 frames at 30 per second last 3 s, which is 75 frames at 25 per second.
    ASSERT_EQ(dump->frames.size(), 75u);
    for (size_t k = 0; k < dump->frames.size(); ++k) {
        const auto& f = dump->frames[k];
        SCOPED_TRACE("frame " + std::to_string(k));
        EXPECT_DOUBLE_EQ(f.time, k / 25.0);
        EXPECT_EQ(f.frameIndex, static_cast<int64_t>(k));
        EXPECT_EQ(f.rateNum, 25);
        EXPECT_EQ(f.rateDen, 1);
        // Output k shows the last input that has begun by then: k = 4 gives 4.8 and so input 4, k
        // = 5 gives input 6, and input 5 is dropped. The small addend keeps a product that should
        // be whole from being rounded down to the number below.
        EXPECT_EQ(f.seq, static_cast<int64_t>(std::floor(k * 30.0 / 25.0 + 1e-9))) << "the frame shown at that time";
        EXPECT_EQ(f.firstLineOffset, 0);
        EXPECT_GT(f.lineDelta, 0);
    }

    // Seek as the grabber does: the decoder jumps, and framerateconvert is told to skip to the time.
    nvx_release(graph);
    graph = nullptr;
    source.reset();
    dump.reset(); // a sink per graph, as the grabber makes one per open
    dump = std::make_unique<contract::DumpSink>(ctx, 96, 54);
    graph = nvx_newGraph(ctx, 1);
    source = std::make_unique<TestNode>(TestNode::Source);
    source->fps = 30.0;
    source->count = 90;
    addNode(graph, *source, "t.decoder");
    frc = nvx_graphDirectCreateNodeInBox(graph, "framerateconvert", 0);
    sinkNode = nvx_graphDirectCreateNode(graph, "dump", 0);
    nvx_graphCreateConnection(graph, source->out, nvx_graphFindNodePort(graph, frc, "framerateconvert.in"));
    nvx_graphCreateConnection(graph, nvx_graphFindNodePort(graph, frc, "framerateconvert.out"),
                              nvx_graphFindNodePort(graph, sinkNode, "dump.videoin"));
    // A few steps first, so that the seek meets a graph with tables already under way.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(nvx_graphWork(graph), 1);
    nvx_release(source->waiting);
    // Cleared along with the release, so the source neither sends this table after the jump nor
    // releases it again.
    source->waiting = nullptr;
    source->sent = 61; // the decoder's first frame at or after 2.0 s, 2.0333
    NVXTable cmd = nvx_newTable(ctx);
    nvx_tableSetString(cmd, "command", "skiptotime");
    // Lies between the output times 2.00 and 2.04, so the first frame expected after the seek is
    // number 51, at 51 / 25 = 2.04 s.
    nvx_tableSetDouble(cmd, "presentationtime", 2.02);
    ASSERT_EQ(nvx_graphDoNodeCommand(graph, frc, cmd), 1);
    nvx_release(cmd);
    dump->frames.clear(); // what the grabber had before the seek
    grab();
    ASSERT_TRUE(dump->endOfStream);
    std::vector<contract::DumpSink::Frame> after;
    // Separates the frames after the seek from one that may still have been in a queue when the
    // command was given.
    for (const auto& f : dump->frames)
        if (f.time >= 2.0)
            after.push_back(f);
    EXPECT_LE(dump->frames.size() - after.size(), 1u) << "at most the frame that was on its way";
    // Frame numbers 51 to 74, up to the end of the 3 s source.
    ASSERT_EQ(after.size(), 24u); // 2.04 ... 2.96
    EXPECT_EQ(after[0].frameIndex, 51) << "the first input at 2.0333 snaps to 2.04";
    EXPECT_EQ(after[0].seq, 61);
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_EQ(after[i].frameIndex, after[i - 1].frameIndex + 1);
}
