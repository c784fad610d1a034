// Graphs: nodes, ports, connections, static command nodes, the scheduler, demand, stalls, XML and status.
#include "engine/nvx/tests/test_nodes.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace nvxtest;

namespace {

// Holds the context, one graph at a time and the test nodes behind it. A test calls makeGraph,
// then add for each node, then connects ports and works the graph. Tests that loop over several
// graphs have to tear each one down themselves, in the order TearDown uses: the graph first, then
// the nodes.
class NvxGraph : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(nvx_create(&ctx), 1); }
    void TearDown() override
    {
        nvx_release(graph); // before the nodes: their destroy callbacks touch them
        nodes.clear();
        nvx_destroy(ctx);
    }

    void makeGraph(int32_t mode = 0)
    {
        graph = nvx_newGraph(ctx, mode);
        ASSERT_NE(graph, nullptr);
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a reference. A failed addNode is therefore reported, but the test goes
    // on.
    TestNode& add(TestNode::Role role, const char* name, bool commandPort = false, NVXList formats = nullptr)
    {
        nodes.push_back(std::make_unique<TestNode>(role));
        EXPECT_NE(addNode(graph, *nodes.back(), name, commandPort, formats), 0u) << lastError(ctx);
        return *nodes.back();
    }
    // Works until the graph is finished; the number of steps, or -1 when a step failed.
    int runToEnd(int limit = 100000)
    {
        for (int steps = 1; steps <= limit; ++steps) {
            if (!nvx_graphWork(graph))
                return -1;
            if (nvx_graphGetFinishedForNow(graph))
                return steps;
        }
        // One more than the limit means "still running", which a caller can tell from a real step
        // count: with a limit of 3000, a graph that finishes in the last step gives 3000 and one
        // that does not gives 3001.
        return limit + 1;
    }
    // The caller releases the table. Node tables read out of it are borrowed and end with it.
    NVXTable status() { return nvx_graphGetStatusTable(graph); }

    NVXContext ctx = nullptr;
    // Must be set back to null by a test that releases the graph itself, or TearDown would release
    // it a second time.
    NVXGraph graph = nullptr;
    // The graph's callbacks hold on to the nodes, so their addresses must not change; the
    // unique_ptr keeps each one in place while more are added.
    std::deque<std::unique_ptr<TestNode>> nodes;
};

// The sequence numbers a sink should have seen: 0 up to n - 1, so iota(5) is 0, 1, 2, 3, 4.
std::vector<int64_t> iota(int64_t n)
{
    std::vector<int64_t> v;
    for (int64_t i = 0; i < n; ++i)
        v.push_back(i);
    return v;
}

} // namespace

TEST_F(NvxGraph, SourcePassSinkMovesAThousandTablesInOrderThenFinishes)
{
    makeGraph();
    TestNode& sink = add(TestNode::Sink, "t.sink"); // made first: the schedule must not follow creation order
    TestNode& pass = add(TestNode::Pass, "t.pass");
    TestNode& source = add(TestNode::Source, "t.source");
    source.count = 1000;
    ASSERT_EQ(nvx_graphCreateConnection(graph, source.out, pass.in), 1) << lastError(ctx);
    ASSERT_EQ(nvx_graphCreateConnection(graph, pass.out, sink.in), 1) << lastError(ctx);

    int steps = runToEnd();
    ASSERT_GT(steps, 0) << lastError(ctx);
    // A thousand tables and the end of the stream take 1001 steps when each step carries one table
    // the whole way; the limit leaves four to spare.
    EXPECT_LE(steps, 1005) << "sources first: one table through every node per step";
    EXPECT_EQ(sink.receivedSeq(), iota(1000));
    EXPECT_TRUE(sink.ended);

    NVXTable st = status();
    EXPECT_STREQ(nvx_tableGetString(st, "graph.state"), "finished");
    // Node entries are keyed by id, not by name, as two nodes may share a name.
    NVXTable sinkStatus = nvx_tableGetTable(st, ("node." + std::to_string(sink.id)).c_str());
    ASSERT_NE(sinkStatus, nullptr);
    int64_t in = 0, calls = 0;
    EXPECT_TRUE(nvx_tableGetInt(sinkStatus, "tablesin", &in));
    EXPECT_TRUE(nvx_tableGetInt(sinkStatus, "workcalls", &calls));
    // The end of the stream arrives as a table of its own: 1000 + 1. It is not among the sequence
    // numbers compared above.
    EXPECT_EQ(in, 1001);
    // The graph's own count must agree with what the node counted in its callback.
    EXPECT_EQ(calls, sink.workCalls);
    nvx_release(st);

    // Once finished, nobody is called again.
    int before = source.workCalls + pass.workCalls + sink.workCalls;
    // Working a finished graph is not an error; it succeeds and does nothing.
    EXPECT_EQ(nvx_graphWork(graph), 1);
    EXPECT_EQ(source.workCalls + pass.workCalls + sink.workCalls, before);
}

TEST_F(NvxGraph, ConnectingInToOutWorksLikeOutToIn)
{
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "in -> out" : "out -> in");
        makeGraph();
        TestNode& source = add(TestNode::Source, "t.source");
        TestNode& sink = add(TestNode::Sink, "t.sink");
        // Set before connecting, since the receiver's connector decides the capacity at that
        // moment.
        sink.inCapacity = 3;
        source.count = 20;
        ASSERT_EQ(reversed ? nvx_graphCreateConnection(graph, sink.in, source.out)
                           : nvx_graphCreateConnection(graph, source.out, sink.in),
                  1);
        // Both ends hold the same list: what the source pushes is what the sink pops, with no
        // copying between two queues.
        EXPECT_EQ(source.outQueue, sink.inQueue);
        EXPECT_EQ(nvx_portGetQueue(graph, source.out, 0), sink.inQueue);
        EXPECT_EQ(nvx_listGetCapacity(sink.inQueue), 3) << "the receiver's connector has the last word";
        EXPECT_EQ(nvx_portGetPeer(graph, source.out, 0), sink.in);
        EXPECT_EQ(nvx_portGetPeer(graph, sink.in, 0), source.out);
        EXPECT_EQ(nvx_portGetConnectionCount(graph, sink.in), 1);
        ASSERT_GT(runToEnd(), 0);
        EXPECT_EQ(sink.receivedSeq(), iota(20));
        // Released inside the loop so that the destroyed flags can be read while the test nodes
        // still exist; only then are they cleared.
        nvx_release(graph);
        graph = nullptr;
        EXPECT_TRUE(source.destroyed && sink.destroyed);
        nodes.clear();
    }
}

TEST_F(NvxGraph, RefusedConnections)
{
    makeGraph();
    TestNode& a = add(TestNode::Pass, "a", true);
    TestNode& b = add(TestNode::Pass, "b", true);
    TestNode& picky = add(TestNode::Sink, "picky");
    picky.refuseConnection = true;
    NVXNode cmd = nullptr;
    ASSERT_EQ(nvx_graphAddNewStaticCommandNode(graph, "write", nullptr, "command:write", &cmd), 1);
    NVXId cmdPort = nvx_graphFindNodePort(graph, nvx_nodeGetID(cmd), "command:write");
    // Only the handle goes; the node stays in the graph, and the port id found above remains
    // usable in the cases below.
    nvx_release(cmd);

    // Uses up the single connection a.out and b.in may have. The max-1 case below relies on it.
    ASSERT_EQ(nvx_graphCreateConnection(graph, a.out, b.in), 1);
    struct Case
    {
        const char* what;
        NVXId x, y;
        const char* error;
    };
    // Each pair is meant to fail for one reason. In the max-1 case picky would refuse as well, but
    // the full port is what must be reported. For picky's own refusal b.out is used, which is
    // still free, so the attempt gets as far as the connector.
    const Case cases[] = {
        {"two outputs", a.out, b.out, "both are output ports"},
        {"two inputs", a.in, b.in, "both are input ports"},
        {"data to command", a.out, b.commandIn, "a data port and a command port"},
        {"second connection on a max-1 port", a.out, picky.in, "takes at most 1 connection"},
        {"unknown port", a.out, 9999, "no port 9999"},
        {"connector refuses", b.out, picky.in, "refused the connection: test node refuses"},
        {"command to a node port that keeps nothing", cmdPort, b.in, "a data port and a command port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nvx_graphCreateConnection(graph, c.x, c.y), 0);
        EXPECT_NE(lastError(ctx).find(c.error), std::string::npos) << lastError(ctx);
    }
    // A refused attempt must leave no trace: picky.in and b.out still have no connection, and
    // a.out keeps the one made before the loop.
    EXPECT_EQ(nvx_portGetConnectionCount(graph, picky.in), 0);
    EXPECT_EQ(nvx_portGetConnectionCount(graph, b.out), 0);
    EXPECT_EQ(nvx_portGetConnectionCount(graph, a.out), 1);
    EXPECT_EQ(b.outQueue, nullptr) << "the sender that accepted was told the connection did not come about";
    // The queue from the good connection a.out to b.in survives the refusals that involved b.
    EXPECT_NE(b.inQueue, nullptr);

    // Ordinary misses answer with their result and leave the real error standing.
    const std::string refusal = lastError(ctx);
    NVXTable t = nvx_newTable(ctx);
    int64_t v = 0;
    EXPECT_EQ(nvx_tableGetInt(t, "absent", &v), 0);
    EXPECT_EQ(nvx_tableGetString(t, "absent"), nullptr);
    EXPECT_EQ(nvx_tableRemove(t, "absent"), 0);
    EXPECT_EQ(nvx_graphFindNode(graph, "nobody"), 0u);
    EXPECT_EQ(nvx_graphFindNodePort(graph, a.id, "a.nowhere"), 0u);
    EXPECT_EQ(nvx_findPluginWithName(ctx, "t.nothing"), nullptr);
    NVXList full = nvx_newList(ctx, 1);
    EXPECT_EQ(nvx_listPushBack(full, t), 1);
    // A full list is normal back-pressure, so this 0 sets no error either.
    EXPECT_EQ(nvx_listPushBack(full, t), 0);
    nvx_release(full);
    nvx_release(t);
    EXPECT_EQ(lastError(ctx), refusal);
}

TEST_F(NvxGraph, SinkFailureStopsTheGraphAndTheStatusNamesTheNode)
{
    makeGraph();
    TestNode& source = add(TestNode::Source, "t.source");
    TestNode& sink = add(TestNode::Sink, "t.sink");
    source.count = 100;
    // The sink takes ten tables and then fails, well before the source's hundred are through.
    sink.failAfter = 10;
    ASSERT_EQ(nvx_graphCreateConnection(graph, source.out, sink.in), 1);

    EXPECT_EQ(runToEnd(), -1);
    EXPECT_EQ(sink.received.size(), 10u);
    // The context's error puts the node's name in front of the node's own message; the status
    // entry checked below carries the bare "disk full".
    EXPECT_NE(lastError(ctx).find("node \"t.sink\" failed: disk full"), std::string::npos) << lastError(ctx);
    // Kept to show that the next work call returns 0 without calling the sink again.
    int calls = sink.workCalls;
    EXPECT_EQ(nvx_graphWork(graph), 0) << "a failed graph stays failed";
    EXPECT_EQ(sink.workCalls, calls);

    NVXTable st = status();
    EXPECT_STREQ(nvx_tableGetString(st, "graph.state"), "failed");
    EXPECT_STREQ(nvx_tableGetString(st, "graph.failednode"), "t.sink");
    NVXTable node = nvx_tableGetTable(st, ("node." + std::to_string(sink.id)).c_str());
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(nvx_tableGetString(node, "lasterror"), "disk full");
    nvx_release(st);
    // The failure has to be visible in the XML and in the log as well, not only through the last
    // error.
    EXPECT_NE(toString(nvx_graphToXMLString(graph)).find("state=\"failed\""), std::string::npos);
    NVXLog log = nvx_getLog(ctx);
    EXPECT_NE(toString(nvx_logGetText(log)).find("error: node \"t.sink\" failed: disk full"), std::string::npos);
    nvx_release(log);
}

TEST_F(NvxGraph, StaticCommandNodeDeliversAtConnectionAndNeverHoldsTheGraph)
{
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "in -> out" : "out -> in");
        makeGraph();
        TestNode& sink = add(TestNode::Sink, "t.sink", true);
        NVXTable params = nvx_newTable(ctx);
        nvx_tableSetString(params, "uri", "file:///tmp/x.bin");
        NVXNode cmd = nullptr;
        ASSERT_EQ(nvx_graphAddNewStaticCommandNode(graph, "write", params, "command:write", &cmd), 1);
        // The command delivered below does carry "command", so the name was added to the node's
        // own table and the caller's was left alone.
        EXPECT_FALSE(nvx_tableHas(params, "command")) << "the node keeps a copy";
        nvx_release(params);
        NVXId cmdNode = nvx_nodeGetID(cmd);
        // Dropping the handle does not remove the node: the lookup by name right after still finds
        // the same id.
        nvx_release(cmd);
        EXPECT_EQ(nvx_graphFindNode(graph, "command:write"), cmdNode);
        NVXId cmdPort = nvx_graphFindNodePort(graph, cmdNode, "command:write");
        ASSERT_NE(cmdPort, 0u);
        // A static command node is finished from the start, before its command has been delivered
        // anywhere.
        EXPECT_EQ(nvx_nodeGetFinishedForNow(graph, cmdNode), 1);

        // Checked first, so that the single command found afterwards can only come from the
        // connection call.
        ASSERT_TRUE(sink.commands.empty());
        ASSERT_EQ(reversed ? nvx_graphCreateConnection(graph, sink.commandIn, cmdPort)
                           : nvx_graphCreateConnection(graph, cmdPort, sink.commandIn),
                  1)
            << lastError(ctx);
        ASSERT_EQ(sink.commands.size(), 1u) << "delivered before the connection call returned";
        EXPECT_STREQ(nvx_tableGetString(sink.commands[0], "command"), "write");
        EXPECT_STREQ(nvx_tableGetString(sink.commands[0], "uri"), "file:///tmp/x.bin");
        // A command that comes over a connection names the port it came in on, unlike a node
        // command, which reports port 0.
        EXPECT_EQ(sink.commandPorts[0], sink.commandIn);

        // The command node counts as finished even after everything is marked unfinished.
        nvx_graphSetAllFinishedForNow(graph, 0);
        // Tried both ways, for the whole graph and for this node alone; neither may make the
        // command node unfinished, or the graph would wait for a node that has nothing left to do.
        nvx_nodeSetFinishedForNow(graph, cmdNode, 0);
        EXPECT_EQ(nvx_nodeGetFinishedForNow(graph, cmdNode), 1);
        EXPECT_EQ(nvx_graphGetFinishedForNow(graph), 0) << "the sink has not finished yet";
        // Nothing is connected to the sink's data input, so its first work call is enough.
        EXPECT_EQ(runToEnd(), 1) << "finishes as soon as the sink has";
        EXPECT_EQ(nvx_graphGetFinishedForNow(graph), 1);

        nvx_release(graph);
        graph = nullptr;
        nodes.clear();
    }
}

TEST_F(NvxGraph, NodeCommandsAreSynchronous)
{
    makeGraph();
    TestNode& sink = add(TestNode::Sink, "t.sink");
    NVXTable cmd = nvx_newTable(ctx);
    nvx_tableSetString(cmd, "command", "skiptotime");
    nvx_tableSetDouble(cmd, "presentationtime", 2.5);
    EXPECT_EQ(nvx_graphDoNodeCommand(graph, sink.id, cmd), 1);
    // No work call has been made in between: the command callback ran inside
    // nvx_graphDoNodeCommand.
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commandPorts[0], 0u) << "a node command comes on no port";
    double t = 0;
    EXPECT_TRUE(nvx_tableGetDouble(sink.commands[0], "presentationtime", &t));
    EXPECT_EQ(t, 2.5);

    // Made without any callbacks, so there is nothing to hand a command to. That is a failure with
    // an error, not a silent success.
    NVXId plain = nvx_graphNewNode(graph, "plain", nullptr, nullptr, nullptr);
    EXPECT_EQ(nvx_graphDoNodeCommand(graph, plain, cmd), 0);
    EXPECT_NE(lastError(ctx).find("takes no commands"), std::string::npos);
    // No node has this id; the call must fail rather than pick some other node.
    EXPECT_EQ(nvx_graphDoNodeCommand(graph, 4242, cmd), 0);
    nvx_release(cmd);
}

TEST_F(NvxGraph, ClosedInputTakesNothingUntilOpened)
{
    makeGraph();
    TestNode& source = add(TestNode::Source, "t.source");
    TestNode& pass = add(TestNode::Pass, "t.pass");
    TestNode& sink = add(TestNode::Sink, "t.sink");
    source.count = 5;
    ASSERT_EQ(nvx_graphCreateConnection(graph, source.out, pass.in), 1);
    ASSERT_EQ(nvx_graphCreateConnection(graph, pass.out, sink.in), 1);
    EXPECT_EQ(nvx_portHasDownstreamDemand(graph, source.out), 1);
    // Closing the last input is felt at the very front, because the pass node hands the question
    // on to what is behind it.
    ASSERT_EQ(nvx_portSetDemand(graph, sink.in, 0), 1);
    EXPECT_EQ(nvx_portHasDownstreamDemand(graph, source.out), 0) << "seen through the pass node";
    EXPECT_EQ(nvx_portHasDownstreamDemand(graph, pass.out), 0);

    // A closed input is a pause, not a failure, so these steps must succeed. Fifty stays far below
    // the 2000 idle steps after which StallDetection expects a graph to give up.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(nvx_graphWork(graph), 1);
    // The source has held its tables back altogether; none are waiting in the queues in between.
    EXPECT_EQ(source.sent, 0);
    EXPECT_TRUE(sink.received.empty());

    // After reopening, the stream must start at 0 and be complete, so nothing was dropped while
    // the input was closed.
    ASSERT_EQ(nvx_portSetDemand(graph, sink.in, 1), 1);
    ASSERT_GT(runToEnd(), 0);
    EXPECT_EQ(sink.receivedSeq(), iota(5));

    EXPECT_EQ(nvx_portSetDemand(graph, source.out, 0), 0) << "only inputs take demand";
}

TEST_F(NvxGraph, StallDetection)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        bool waiting;
        bool stalls;
    };
    for (const Case& c :
         {Case{"a loop without progress", 0, false, true}, Case{"a node waiting on its threads", 0, true, false},
          Case{"a grabbing graph", 1, false, false}}) {
        SCOPED_TRACE(c.what);
        makeGraph(c.mode);
        TestNode& a = add(TestNode::Pass, "a");
        TestNode& b = add(TestNode::Pass, "b");
        // A node that reports waiting tells the scheduler that progress may still come from
        // elsewhere, so idle steps do not count as a stall.
        b.reportWaiting = c.waiting;
        // The two pass nodes feed each other and there is no source, so no table ever enters the
        // loop and no step can make progress.
        ASSERT_EQ(nvx_graphCreateConnection(graph, a.out, b.in), 1);
        ASSERT_EQ(nvx_graphCreateConnection(graph, b.out, a.in), 1);
        // The limit lies above the 2000 steps a stall takes to be declared; a lower one could not
        // tell a stalling graph from a patient one.
        int steps = runToEnd(3000);
        if (c.stalls) {
            EXPECT_EQ(steps, -1);
            // The stall is declared after exactly 2000 steps without progress, and each step calls
            // the node once.
            EXPECT_EQ(a.workCalls, 2000);
            EXPECT_NE(lastError(ctx).find("graph stalled"), std::string::npos) << lastError(ctx);
            NVXTable st = status();
            EXPECT_STREQ(nvx_tableGetString(st, "graph.state"), "failed");
            nvx_release(st);
        } else {
            EXPECT_EQ(steps, 3001) << "still running";
        }
        nvx_release(graph);
        graph = nullptr;
        nodes.clear();
    }
}

TEST_F(NvxGraph, PluginNodesDirectAndInBox)
{
    makeGraph();
    NVXPlugin plugin = nvx_newPlugin(ctx, "t.plug");
    // Static because the create callback is a plain function pointer and its lambda cannot
    // capture. The count is set back to 0 for when the test runs more than once in a process.
    static TestNode* made[2];
    static int count;
    count = 0;
    nvx_pluginSetUserData(plugin, &made);
    nvx_pluginSetCreateNodeCallback(plugin, [](NVXPlugin, NVXGraph g, const char* name, int32_t, void*) noexcept {
        // The test owns these nodes, not the graph or the plug-in; it deletes them at the end.
        auto* n = new TestNode(TestNode::Pass);
        made[count++] = n;
        return addNode(g, *n, name);
    });
    ASSERT_EQ(nvx_addPlugin(ctx, plugin), 1);

    // Creation order fixes the slots: made[0] is the direct node and made[1] the boxed one.
    NVXId direct = nvx_graphDirectCreateNode(graph, "t.plug", 0);
    NVXId boxed = nvx_graphDirectCreateNodeInBox(graph, "t.plug", 0);
    ASSERT_NE(direct, 0u);
    ASSERT_NE(boxed, 0u);
    EXPECT_EQ(nvx_graphFindNode(graph, "t.plug"), direct) << "the first of that name";
    // Port names start with the name of the node, here "t.plug", also for a node inside a box.
    EXPECT_NE(nvx_graphFindNodePort(graph, boxed, "t.plug.in"), 0u);
    EXPECT_EQ(nvx_graphFindNodePort(graph, boxed, "T.plug.in"), 0u) << "case-sensitive";
    EXPECT_EQ(nvx_graphDirectCreateNode(graph, "t.unknown", 0), 0u);
    EXPECT_NE(lastError(ctx).find("no plug-in named \"t.unknown\""), std::string::npos);

    // Nodes outlive the removal of their plug-in and end with the graph.
    ASSERT_EQ(nvx_removePlugin(ctx, plugin), 1);
    nvx_release(plugin);
    EXPECT_FALSE(made[0]->destroyed);
    std::string xml = toString(nvx_graphToXMLString(graph));
    EXPECT_NE(xml.find("name=\"t.plug\" plugin=\"t.plug\" finished=\"0\" box=\"1\""), std::string::npos) << xml;
    nvx_release(graph);
    graph = nullptr;
    EXPECT_TRUE(made[0]->destroyed && made[1]->destroyed);
    // Only after the graph is released, since its destroy callbacks still write to the nodes.
    delete made[0];
    delete made[1];
}

TEST_F(NvxGraph, FormatLookupWalksThroughTransparentNodes)
{
    makeGraph();
    NVXList formats = nvx_newList(ctx, -1);
    NVXTable f = nvx_newTable(ctx);
    nvx_tableSetString(f, "format", "rgb.interleaved");
    nvx_tableSetFract(f, "framerate", 0, 25, 1);
    nvx_tableSetInt(f, "width", 96);
    nvx_listPushBack(formats, f);
    nvx_release(f);
    TestNode& source = add(TestNode::Source, "t.source");
    NVXId frc = nvx_graphDirectCreateNode(graph, "framerateconvert", 0);
    // The formats sit on the sink's input, two connections away from the source, so a lookup from
    // source.out has to cross framerateconvert to reach them.
    TestNode& sink = add(TestNode::Sink, "t.sink", false, formats);
    // The list still holds the table after the release above, so it can be offered again here.
    EXPECT_EQ(nvx_listPushBack(formats, f), 0) << "a port's format list is frozen";
    nvx_release(formats);
    NVXId frcIn = nvx_graphFindNodePort(graph, frc, "framerateconvert.in");
    NVXId frcOut = nvx_graphFindNodePort(graph, frc, "framerateconvert.out");
    ASSERT_EQ(nvx_graphCreateConnection(graph, source.out, frcIn), 1);
    ASSERT_EQ(nvx_graphCreateConnection(graph, frcOut, sink.in), 1);

    // Gives the value as a whole number, or -1 when the lookup finds none. A value that is no
    // number leaves the preset -2. The sum is right for a denominator of 1: a width of 96 reads as
    // 96, 0/1 and gives 96 * 1 + 0; a rate of 25/1 reads as 0, 25/1 and gives 0 * 1 + 25.
    auto lookupInt = [&](NVXId port, const char* key) -> int64_t {
        NVXValue v = nullptr;
        if (!nvx_portFindDownstreamFormat(graph, port, key, &v))
            return -1;
        // A bare value has no getter used here, so it is put into a scratch table and read with
        // the table's conversions.
        NVXTable probe = nvx_newTable(ctx);
        nvx_tableSet(probe, key, v);
        int64_t whole = -2, num = 0, den = 1;
        nvx_tableGetFract(probe, key, &whole, &num, &den);
        nvx_release(probe);
        return whole * den + num;
    };
    EXPECT_EQ(lookupInt(source.out, "width"), 96) << "framerateconvert leaves the size alone";
    EXPECT_EQ(lookupInt(source.out, "framerate"), -1) << "framerateconvert makes the rate: any";
    EXPECT_EQ(lookupInt(frcOut, "framerate"), 25);
    EXPECT_EQ(lookupInt(source.out, "height"), -1) << "named nowhere";
    EXPECT_EQ(nvx_portHasDownstreamDemand(graph, source.out), 1);
    // Demand, unlike the frame rate, passes through framerateconvert unchanged, so the closed sink
    // is seen from the source.
    nvx_portSetDemand(graph, sink.in, 0);
    EXPECT_EQ(nvx_portHasDownstreamDemand(graph, source.out), 0);
}

TEST_F(NvxGraph, XmlText)
{
    makeGraph();
    NVXList formats = nvx_newList(ctx, -1);
    NVXTable f = nvx_newTable(ctx);
    nvx_tableSetString(f, "mediatype", "video");
    nvx_listPushBack(formats, f);
    nvx_release(f);
    TestNode& sink = add(TestNode::Sink, "sink", true, formats);
    nvx_release(formats);
    NVXNode cmd = nullptr;
    ASSERT_EQ(nvx_graphAddNewStaticCommandNode(graph, "write", nullptr, "command:write", nullptr), 1);
    ASSERT_EQ(nvx_graphCreateConnection(
                  graph, nvx_graphFindNodePort(graph, nvx_graphFindNode(graph, "command:write"), "command:write"),
                  sink.commandIn),
              1);
    EXPECT_EQ(cmd, nullptr);
    // Nodes and ports draw their ids from one counter in order of creation: sink 1, its ports 2
    // and 3, the command node 4, its port 5. No step has run, hence steps 0. The command was
    // delivered when the ports were connected, so the connection has nothing queued. The text is
    // compared whole, so a change in attribute order or spacing fails here.
    EXPECT_EQ(toString(nvx_graphToXMLString(graph)),
              "<graph mode=\"0\" state=\"running\" steps=\"0\">"
              "<node id=\"1\" name=\"sink\" plugin=\"\" finished=\"0\" box=\"0\">"
              "<port id=\"2\" name=\"sink.in\" direction=\"in\" class=\"data\" connections=\"0\">"
              "<format><table><value key=\"mediatype\" type=\"string\">video</value></table></format></port>"
              "<port id=\"3\" name=\"sink.commandin\" direction=\"in\" class=\"command\" connections=\"1\"></port>"
              "</node>"
              "<node id=\"4\" name=\"command:write\" plugin=\"\" finished=\"1\" box=\"0\">"
              "<port id=\"5\" name=\"command:write\" direction=\"out\" class=\"command\" connections=\"1\"></port>"
              "</node>"
              "<connection from=\"5\" to=\"3\" queued=\"0\" capacity=\"1\"/>"
              "</graph>");
}
