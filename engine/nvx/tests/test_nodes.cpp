/*
 * Runs scripted source, pass-through and sink nodes inside a graph and records what happens to
 * them. addNode registers one set of callbacks with the TestNode as their user pointer, connect
 * stores the queues the graph hands over, and work moves at most one table per call according to
 * the role. Tests then read the recorded tables, commands and flags from the TestNode. The graph
 * holds only a plain pointer to it, so the TestNode must stay in place and outlive its node.
 */
#include "engine/nvx/tests/test_nodes.h"

#include <cmath>

namespace nvxtest {

namespace {

// Ports are told apart by the ids stored in addNode, so those must be set before a connection is
// made. A command port matches neither id and is accepted without storing its queue. A null queue
// clears the stored pointer.
int32_t connect(NVXGraph, NVXId port, NVXId, NVXList queue, void* user) noexcept
{
    auto* n = static_cast<TestNode*>(user);
    if (n->refuseConnection) {
        nvx_setLastError(nvx_objectGetContext(queue), "test node refuses");
        return 0;
    }
    if (port == n->in) {
        n->inQueue = queue;
        if (n->inCapacity > 0 && queue)
            nvx_listSetCapacity(queue, n->inCapacity);
    } else if (port == n->out) {
        n->outQueue = queue;
    }
    return 1;
}

int32_t command(NVXGraph, NVXId, NVXId port, NVXTable cmd, void* user) noexcept
{
    auto* n = static_cast<TestNode*>(user);
    // The copy keeps the command as it was on arrival, and the destructor releases it. Entry i of
    // commands arrived on entry i of commandPorts.
    n->commands.push_back(nvx_tableClone(cmd));
    n->commandPorts.push_back(port);
    return 1;
}

// Returns a reference the caller owns, or nullptr when the source has nothing left. With count 3
// and no script, sent 0 to 2 give frames, 3 gives the end-of-stream table and 4 gives nullptr.
NVXTable nextSourceTable(TestNode& n)
{
    NVXContext ctx = nvx_objectGetContext(n.graph);
    if (!n.script.empty()) {
        if (n.sent >= static_cast<int64_t>(n.script.size()))
            return nullptr;
        NVXTable t = n.script[static_cast<size_t>(n.sent)];
        // The script keeps its own reference, and this second one ends up in emitted. The
        // destructor releases both.
        nvx_addRef(t);
        return t;
    }
    if (n.sent > n.count)
        return nullptr;
    if (n.sent == n.count) {
        NVXTable eos = nvx_newTable(ctx);
        nvx_tableSetInt(eos, "endofstream", 1);
        nvx_tableSetString(eos, "mediatype", "video");
        return eos;
    }
    // Allocated once at 4 bytes per pixel, so 32 bytes for the default 4 by 2. A size changed
    // after the first frame does not reallocate it.
    if (!n.picture)
        n.picture = nvx_newData(ctx, static_cast<size_t>(n.width) * n.height * 4);
    // When times is set it needs at least count entries, because the index is not checked.
    // Otherwise frame 10 at 25 fps is due at 0.4 seconds.
    double time = n.times.empty() ? static_cast<double>(n.sent) / n.fps : n.times[static_cast<size_t>(n.sent)];
    return makeFrame(ctx, n.picture, n.sent, time, n.width, n.height);
}

bool isEnd(NVXTable t)
{
    int64_t eos = 0;
    return nvx_tableGetInt(t, "endofstream", &eos) && eos;
}

int32_t work(NVXGraph graph, NVXId node, void* user) noexcept
{
    auto* n = static_cast<TestNode*>(user);
    ++n->workCalls;
    if (n->reportWaiting)
        nvx_nodeReportWaiting(graph, node);
    switch (n->role) {
    case TestNode::Source:
        if (!n->outQueue || !nvx_portHasDownstreamDemand(graph, n->out))
            return 1;
        // A table the queue refused stays in waiting and is offered again on the next call. Since
        // sent grows only after a successful push, no frame is skipped or numbered twice.
        if (!n->waiting) {
            n->waiting = nextSourceTable(*n);
            if (!n->waiting) {
                nvx_nodeSetFinishedForNow(graph, node, 1);
                return 1;
            }
        }
        if (nvx_listPushBack(n->outQueue, n->waiting)) {
            n->emitted.push_back(n->waiting);
            n->waiting = nullptr;
            ++n->sent;
        }
        return 1;
    case TestNode::Pass:
        // Input is taken only once the output queue is empty, so this node holds back at most one
        // table downstream.
        if (n->inQueue && n->outQueue && nvx_listGetCount(n->outQueue) == 0) {
            if (NVXObject t = nvx_listPopFront(n->inQueue)) {
                bool end = isEnd(static_cast<NVXTable>(t));
                int32_t ok = nvx_listPushBack(n->outQueue, t);
                // The queue takes its own reference on a push, so the popped one is given up
                // whether or not the push worked.
                nvx_release(t);
                if (!ok)
                    return 0;
                if (end)
                    nvx_nodeSetFinishedForNow(graph, node, 1);
            }
        }
        return 1;
    case TestNode::Sink:
        if (n->inQueue) {
            // The test comes before the pop, so with failAfter 2 the sink keeps two tables and the
            // next call fails, even if its queue is empty. A value of 0 fails the first call with
            // a queue connected.
            if (n->failAfter >= 0 && static_cast<int64_t>(n->received.size()) >= n->failAfter) {
                nvx_setLastError(nvx_objectGetContext(graph), "disk full");
                return 0;
            }
            if (auto* t = static_cast<NVXTable>(nvx_listPopFront(n->inQueue))) {
                // The popped reference is kept here instead of being released, and the destructor
                // gives it back.
                n->received.push_back(t);
                if (isEnd(t)) {
                    n->ended = true;
                    nvx_nodeSetFinishedForNow(graph, node, 1);
                }
            }
        } else {
            nvx_nodeSetFinishedForNow(graph, node, 1); // nothing connected: done once it has worked
        }
        return 1;
    }
    return 1;
}

void destroy(void* user) noexcept
{
    // Only sets a flag, because the TestNode belongs to the test and not to the graph.
    static_cast<TestNode*>(user)->destroyed = true;
}

} // namespace

TestNode::~TestNode()
{
    for (auto* list : {&script, &emitted, &received, &commands})
        for (NVXTable t : *list)
            nvx_release(t);
    // Still set when the last push was refused. A table that was accepted has moved to emitted, so
    // it is not released twice.
    nvx_release(waiting);
    nvx_release(picture);
}

// Tables without a "seq" value, such as the end-of-stream table, are left out, so the result can
// be shorter than received.
std::vector<int64_t> TestNode::receivedSeq() const
{
    std::vector<int64_t> seq;
    for (NVXTable t : received) {
        int64_t s = -1;
        if (nvx_tableGetInt(t, "seq", &s))
            seq.push_back(s);
    }
    return seq;
}

// Returns 0 when the node cannot be created. The formats list applies to the input port only, so a
// source ignores it.
NVXId addNode(NVXGraph graph, TestNode& node, const char* name, bool commandPort, NVXList formats)
{
    node.graph = graph;
    node.id = nvx_graphNewNode(graph, name, &node, work, destroy);
    if (!node.id)
        return 0;
    nvx_nodeSetCommandCallback(graph, node.id, command);
    std::string base = name;
    if (node.role != TestNode::Source)
        node.in =
            nvx_nodeAddPort(graph, node.id, (base + ".in").c_str(), NVX_PORT_IN, NVX_PORT_DATA, formats, 1, 1, connect);
    if (node.role != TestNode::Sink)
        node.out = nvx_nodeAddPort(graph, node.id, (base + ".out").c_str(), NVX_PORT_OUT, NVX_PORT_DATA, nullptr, 1, 1,
                                   connect);
    if (commandPort)
        node.commandIn = nvx_nodeAddPort(graph, node.id, (base + ".commandin").c_str(), NVX_PORT_IN, NVX_PORT_COMMAND,
                                         nullptr, 0, 1, connect);
    return node.id;
}

NVXTable makeFrame(NVXContext ctx, NVXData picture, int64_t seq, double time, int width, int height)
{
    NVXTable t = nvx_newTable(ctx);
    nvx_tableSetString(t, "mediatype", "video");
    nvx_tableSetString(t, "format", "rgb.interleaved");
    nvx_tableSetInt(t, "bitsperpixel", 32);
    nvx_tableSetInt(t, "width", width);
    nvx_tableSetInt(t, "height", height);
    // Four bytes per pixel make a row of 16 bytes at width 4. The alternative planes reuse the
    // same buffer, which is large enough because yuv420p needs only 12 of the 32 bytes of a 4 by 2
    // frame.
    nvx_tableSetInt(t, "linedelta", static_cast<int64_t>(width) * 4);
    nvx_tableSetInt(t, "firstlineoffset", 0);
    nvx_tableSetData(t, "data", picture);
    nvx_tableSetString(t, "alt.format", "yuv420p");
    nvx_tableSetData(t, "alt.data", picture);
    nvx_tableSetInt(t, "alt.linedelta", width);
    nvx_tableSetDouble(t, "presentationtime", time);
    nvx_tableSetInt(t, "seq", seq);
    return t;
}

std::string lastError(NVXContext ctx)
{
    return toString(nvx_getLastError(ctx));
}

std::string toString(NVXString s)
{
    std::string text = nvx_stringGetValue(s);
    nvx_release(s);
    return text;
}

} // namespace nvxtest
