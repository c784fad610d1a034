// Graphs, nodes, ports, connections, static command nodes and the work scheduler.
#include "engine/nvx/graph.h"
#include "engine/nvx/log_routing.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <queue>
#include <tuple>
#include <unordered_set>

using namespace nvx;

namespace {

// Steps in a row without a moved table, a waiting report or the end before an encode is declared stuck.
constexpr uint32_t kStallSteps = 2000;

// Resolves the public handle for the entry points. They treat a null result as final and return 0
// or null without adding a message of their own.
nvx_graph* graphArg(NVXGraph g, const char* fn)
{
    return checked<nvx_graph>(g, Kind::Graph, fn);
}

// Nodes and ports are looked up in separate maps, so a port's id does not count as a node here.
// The message carries fn, the name of the public function that was called, because the helper's
// own name would tell a caller nothing.
Node* nodeArg(nvx_graph* g, NVXId id, const char* fn)
{
    Node* n = g->node(id);
    if (!n)
        fail(g->context, "%s: no node %" PRIu64 " in this graph", fn, id);
    return n;
}

// The counterpart of nodeArg for ports. A caller that gets null has had the error reported already
// and just returns.
Port* portArg(nvx_graph* g, NVXId id, const char* fn)
{
    Port* p = g->port(id);
    if (!p)
        fail(g->context, "%s: no port %" PRIu64 " in this graph", fn, id);
    return p;
}

// Builds "node:port" for error messages. An unknown owner gives "?:port", so the label can be used
// while reporting a failure without a further check.
std::string portLabel(nvx_graph* g, const Port* p)
{
    Node* n = g->node(p->node);
    return (n ? n->name : std::string("?")) + ":" + p->name;
}

// Format lists are handed over for good: frozen, so the port can give them out borrowed without a lock.
bool adoptFormats(nvx_context* ctx, NVXList formats, nvx_list*& out, const char* fn)
{
    // A null list is a success with out left null: the port then simply states no formats. Callers
    // must therefore test the return value, not out.
    out = nullptr;
    if (!formats)
        return true;
    auto* l = checked<nvx_list>(formats, Kind::List, fn);
    if (!l)
        return false;
    // Held over both the check and the freeze, so nobody who takes the same mutex can slip in
    // another item between them. The later casts of the items to nvx_table rest on this check.
    std::lock_guard lock(l->mutex);
    for (Object* o : l->items) {
        if (o->kind != Kind::Table) {
            fail(ctx, "%s: a format list holds tables only, not a %s", fn, kindName(o->kind));
            return false;
        }
    }
    l->frozen = true;
    // The port gets a reference of its own. It is given back in ~nvx_graph, either from the port
    // itself or from keep when the list was replaced.
    l->addRef();
    out = l;
    return true;
}

// Live connection indices of a port, in the order they were made.
const Connection* connectionAt(nvx_graph* g, const Port* p, int32_t index)
{
    // The index counts within this port's own list, whose entries are positions in g->connections.
    // A port holding {4, 7} answers index 1 with g->connections[7]. The pointer goes into a
    // vector, so it must not be held across the making of another connection.
    if (index < 0 || static_cast<size_t>(index) >= p->connections.size())
        return nullptr;
    return &g->connections[p->connections[static_cast<size_t>(index)]];
}

NVXId peerOf(const Connection& c, NVXId port)
{
    // The port must be one of the two ends; for any other id this would return c.from or c.to
    // without noticing.
    return c.from == port ? c.to : c.from;
}

// The node's only data input and only data output, when it has exactly one of each.
bool singleDataPath(nvx_graph* g, const Node* n, Port*& in, Port*& out)
{
    in = out = nullptr;
    // Command ports are left out of the count, so a converter with an extra command input still
    // has a single data path. With two inputs, in is left at the last one seen, which is why
    // callers may use in and out only after a true result.
    int ins = 0, outs = 0;
    for (NVXId id : n->ports) {
        Port* p = g->port(id);
        if (!p || p->portClass != NVX_PORT_DATA)
            continue;
        if (p->direction == NVX_PORT_IN) {
            in = p;
            ++ins;
        } else {
            out = p;
            ++outs;
        }
    }
    return ins == 1 && outs == 1;
}

// Nodes that leave a key of the frames alone, so a format lookup looks past them (the converters of the modules
// and our frame-rate converter).
bool transparentFor(const std::string& plugin, const char* key)
{
    // One plug-in and the keys it passes through unchanged; unused places are null. Asking for
    // "width" goes past "framerateconvert" but stops at "ffmpeg05.imageresizer", which has only
    // format and framerate listed.
    struct Entry
    {
        const char* plugin;
        const char* keys[4];
    };
    static constexpr Entry kEntries[] = {
        {"framerateconvert", {"format", "width", "height", nullptr}},
        {"ffmpeg05.imageresizer", {"format", "framerate", nullptr, nullptr}},
        {"ffmpeg05.imageconverter", {"width", "height", "framerate", nullptr}},
        {"ffmpeg05.audioconvert", {"format", "width", "height", "framerate"}},
    };
    for (const Entry& e : kEntries) {
        // Matched against the name the node was created under. A node that is not in the table, or
        // has no plug-in name, ends the lookup.
        if (plugin != e.plugin)
            continue;
        for (const char* k : e.keys)
            if (k && std::strcmp(k, key) == 0)
                return true;
    }
    return false;
}

// Two NaNs count as equal here, although == says otherwise. Without that, each repeated lookup of
// a NaN format value would look like a change and add another answer to keep.
bool sameValue(const Value& a, const Value& b)
{
    return a.type == b.type && a.i == b.i && a.num == b.num && a.den == b.den &&
           (a.d == b.d || (a.d != a.d && b.d != b.d)) && a.s == b.s && a.obj == b.obj;
}

void appendAttr(std::string& out, const char* name, const std::string& value)
{
    out += ' ';
    out += name;
    out += "=\"";
    // Names and error texts come from callers, so they are escaped before they go between the
    // quotes.
    appendXmlEscaped(out, value);
    out += '"';
}

void appendAttr(std::string& out, const char* name, uint64_t value)
{
    appendAttr(out, name, std::to_string(value));
}

const char* stateName(nvx_graph* g)
{
    // Failed is tested first, so a graph whose nodes are all finished still shows the failure. A
    // graph without nodes counts as finished.
    return g->failed ? "failed" : g->allFinished() ? "finished" : "running";
}

// Taken from the steady clock, so a difference of two readings cannot go negative when the system
// time is set. Only differences mean anything.
uint64_t nowUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Shared by both public create calls. The plug-in's createFn builds the node through the graph's
// own functions and returns its id; this function then checks that id and completes the node with
// the plug-in name and box flag, which are therefore not yet set while createFn runs.
NVXId createNode(NVXGraph graph, const char* pluginName, int32_t flags, bool box, const char* fn)
{
    nvx_graph* g = graphArg(graph, fn);
    if (!g)
        return 0;
    if (!pluginName || !*pluginName) {
        fail(g->context, "%s: no plug-in name", fn);
        return 0;
    }
    try {
        NVXPlugin found = nvx_findPluginWithName(g->context, pluginName);
        if (!found) {
            fail(g->context, "%s: no plug-in named \"%s\"", fn, pluginName);
            return 0;
        }
        auto* plugin = static_cast<nvx_plugin*>(found);
        NVXId id = 0;
        std::string why;
        if (plugin->createFn) {
            // Emptied first, so that a message found after the call belongs to this call and not
            // to an older failure on the thread.
            clearThreadError();
            id = plugin->createFn(plugin, g, pluginName, flags, plugin->user);
            if (!id)
                why = threadError();
        } else {
            why = "the plug-in makes no nodes";
        }
        // Gives back the reference from the lookup once createFn has returned. Nothing below may
        // touch plugin; the messages use the caller's pluginName.
        plugin->release();
        if (!id) {
            fail(g->context, "%s: plug-in \"%s\" could not create a node%s%s", fn, pluginName, why.empty() ? "" : ": ",
                 why.c_str());
            return 0;
        }
        // The id comes from plug-in code, so it is looked up before use; an id from another graph
        // may not exist in this one.
        Node* n = g->node(id);
        if (!n) {
            fail(g->context, "%s: plug-in \"%s\" returned %" PRIu64 ", which is no node of this graph", fn, pluginName,
                 id);
            return 0;
        }
        // transparentFor matches on this name, so it decides whether format lookups can pass the
        // node. It is the name the caller asked for.
        n->plugin = pluginName;
        n->box = box;
        return id;
    } catch (...) {
        failException(g->context, fn);
    }
    return 0;
}

// Undoes a connection without erasing its slot. Ports store positions in g->connections, so
// removing slot 2 of 5 would make every stored 3 and 4 point at the wrong connection. Both ends
// forget the index instead, and the slot stays behind as a dead one.
void detachConnection(nvx_graph* g, size_t index)
{
    Connection& c = g->connections[index];
    for (NVXId id : {c.from, c.to}) {
        if (Port* p = g->port(id))
            p->connections.erase(std::remove(p->connections.begin(), p->connections.end(), index),
                                 p->connections.end());
    }
    // A connector may have kept the queue; it stays valid until the graph dies.
    g->keep.push_back(c.queue);
    // A null queue is the mark of a dead slot. Loops over g->connections must test it, while loops
    // over a port's own indices meet live slots only.
    c.queue = nullptr;
    c.from = c.to = 0;
    g->orderDirty = true;
}

} // namespace

// ---- nvx_graph ---------------------------------------------------------------------------------------------------

nvx_graph::~nvx_graph()
{
    // Nodes first: their destroy callbacks may still drain the queues they remembered.
    for (auto& n : nodes)
        if (n->destroy)
            n->destroy(n->user);
    // The command tables go only after all destroy callbacks have run, since a callback may still
    // look at a table it was given.
    for (auto& n : nodes)
        if (n->staticCommand)
            n->staticCommand->release();
    // Dead slots have no queue here; theirs moved to keep and is released below, so each reference
    // is dropped once.
    for (Connection& c : connections)
        if (c.queue)
            c.queue->release();
    for (auto& [id, p] : ports)
        if (p->formats)
            p->formats->release();
    // Holds what was replaced while somebody might still have it borrowed: old format lists, old
    // format answers and the queues of detached connections.
    for (Object* o : keep)
        o->release();
    for (auto& [key, v] : formatAnswers)
        v->release();
}

// Nodes are owned by unique_ptr, so the pointer stays good while more nodes are added. Callbacks
// may therefore create nodes without upsetting a caller that holds one.
Node* nvx_graph::node(NVXId id)
{
    auto it = nodeById.find(id);
    return it == nodeById.end() ? nullptr : it->second;
}

// As with nodes, the Port itself does not move when the map grows, so a pointer survives a
// callback that adds ports.
Port* nvx_graph::port(NVXId id)
{
    auto it = ports.find(id);
    return it == ports.end() ? nullptr : it->second.get();
}

// Returns the order in which nodes are worked, senders before receivers, from a cache that is
// rebuilt when orderDirty is set. It is returned by value on purpose: a work callback may add
// nodes or connections, and the step in progress goes on with its own copy. A node added in the
// middle of a step gets its first call in the next one.
std::vector<NVXId> nvx_graph::schedule()
{
    if (!orderDirty)
        return order;
    // Kahn's algorithm over node edges; among ready nodes the oldest goes first. Nodes on a loop follow in creation
    // order (they still get their calls; a loop without progress ends as a stall).
    std::unordered_map<NVXId, std::vector<NVXId>> next;
    std::unordered_map<NVXId, int> incoming;
    for (const Connection& c : connections) {
        if (!c.queue)
            continue;
        Port* from = port(c.from);
        Port* to = port(c.to);
        // A node connected to itself would wait for itself and never become ready, so that edge is
        // left out.
        if (!from || !to || from->node == to->node)
            continue;
        // Two connections between the same pair add two entries and count two. The loop below
        // takes both off again, so the receiver becomes ready exactly once.
        next[from->node].push_back(to->node);
        ++incoming[to->node];
    }
    // priority_queue puts the largest on top, so the comparison is turned round to bring up the
    // lowest order. With a sink made first (order 0), a source second (1) and the source feeding
    // the sink, only the source starts ready; the result is source, sink.
    auto later = [this](NVXId a, NVXId b) { return node(a)->order > node(b)->order; };
    std::priority_queue<NVXId, std::vector<NVXId>, decltype(later)> ready(later);
    // The lookup also creates a zero for nodes without any incoming edge, which makes them ready
    // from the start.
    for (auto& n : nodes)
        if (incoming[n->id] == 0)
            ready.push(n->id);
    std::vector<NVXId> result;
    std::unordered_set<NVXId> placed;
    while (!ready.empty()) {
        NVXId id = ready.top();
        ready.pop();
        result.push_back(id);
        placed.insert(id);
        for (NVXId to : next[id])
            if (--incoming[to] == 0)
                ready.push(to);
    }
    // What is left sits on a loop or behind one, as its count never came down to zero.
    for (auto& n : nodes)
        if (!placed.count(n->id))
            result.push_back(n->id);
    order = result;
    orderDirty = false;
    return order;
}

// Adds up the pushes and pops of all live queues. nvx_graphWork compares two readings, so only a
// change matters: one table passed through a queue adds 2, one left waiting in it adds 1. Queues
// are locked one after the other, so with other threads at work the sum is no exact snapshot.
uint64_t nvx_graph::queueMoves() const
{
    uint64_t moves = 0;
    for (const Connection& c : connections) {
        if (!c.queue)
            continue;
        std::lock_guard lock(c.queue->mutex);
        moves += c.queue->pushed + c.queue->popped;
    }
    return moves;
}

// True for an empty graph. Static command nodes are finished from birth and so do not keep this
// false.
bool nvx_graph::allFinished() const
{
    for (auto& n : nodes)
        if (!n->finished)
            return false;
    return true;
}

extern "C" {

NVXGraph nvx_newGraph(NVXContext ctx, int32_t mode) noexcept
{
    auto* c = checked<nvx_context>(ctx, Kind::Context, __func__);
    if (!c)
        return nullptr;
    // In nvx_graphWork, mode 0 measures the work time of nodes and watches for stalls; mode 1 does
    // neither.
    if (mode != 0 && mode != 1) {
        fail(c, "nvx_newGraph: unknown mode %d", mode);
        return nullptr;
    }
    try {
        return new nvx_graph(c, mode);
    } catch (...) {
        failException(c, __func__);
    }
    return nullptr;
}

NVXId nvx_graphDirectCreateNode(NVXGraph graph, const char* pluginName, int32_t flags) noexcept
{
    return createNode(graph, pluginName, flags, false, __func__);
}

NVXId nvx_graphDirectCreateNodeInBox(NVXGraph graph, const char* pluginName, int32_t flags) noexcept
{
    // Same as direct: a node that needs a thread owns one, and commands stay synchronous.
    return createNode(graph, pluginName, flags, true, __func__);
}

// With several nodes of the same name the oldest is found, as creating nodes does not refuse
// duplicates. No match gives 0 without an error message.
NVXId nvx_graphFindNode(NVXGraph graph, const char* nodeName) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    if (!g || !nodeName)
        return 0;
    try {
        for (auto& n : g->nodes)
            if (n->name == nodeName)
                return n->id;
    } catch (...) {
        failException(g->context, __func__);
    }
    return 0;
}

// An unknown node is reported as an error, a missing port is just 0, so callers can probe for
// optional ports.
NVXId nvx_graphFindNodePort(NVXGraph graph, NVXId node, const char* portName) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Node* n = g ? nodeArg(g, node, __func__) : nullptr;
    if (!n || !portName)
        return 0;
    try {
        for (NVXId id : n->ports)
            if (g->port(id)->name == portName)
                return id;
    } catch (...) {
        failException(g->context, __func__);
    }
    return 0;
}

// Joins an output and an input, given in either order. All checks come first; then the queue and
// the slot are made and entered at both ports, and only then are the two ends asked. A refusal at
// that point is undone: ends that had accepted are called again with a null queue, and the slot is
// detached.
int32_t nvx_graphCreateConnection(NVXGraph graph, NVXId portA, NVXId portB) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    if (!g)
        return 0;
    Port* a = portArg(g, portA, __func__);
    Port* b = a ? portArg(g, portB, __func__) : nullptr;
    if (!b)
        return 0;
    try {
        // Only a's direction is looked at here. If both ports have the same direction, one of the
        // two roles ends up wrong, and the check below catches it.
        Port* out = a->direction == NVX_PORT_OUT ? a : b;
        Port* in = a->direction == NVX_PORT_OUT ? b : a;
        if (out->direction != NVX_PORT_OUT || in->direction != NVX_PORT_IN) {
            fail(g->context, "Cannot connect %s to %s: both are %s ports", portLabel(g, a).c_str(),
                 portLabel(g, b).c_str(), a->direction == NVX_PORT_IN ? "input" : "output");
            return 0;
        }
        if (out->portClass != in->portClass) {
            fail(g->context, "Cannot connect %s to %s: a data port and a command port", portLabel(g, out).c_str(),
                 portLabel(g, in).c_str());
            return 0;
        }
        for (Port* p : {out, in}) {
            // A negative maximum means no limit. With a maximum of 1 and one connection present, 1
            // >= 1 refuses the second.
            if (p->maxConnections >= 0 && static_cast<int64_t>(p->connections.size()) >= p->maxConnections) {
                fail(g->context, "Cannot connect %s to %s: %s takes at most %d connection(s)",
                     portLabel(g, out).c_str(), portLabel(g, in).c_str(), portLabel(g, p).c_str(), p->maxConnections);
                return 0;
            }
        }
        // Looking from the output side is enough, since a connection always stores its output as
        // from and its input as to.
        for (size_t i : out->connections) {
            if (g->connections[i].to == in->id) {
                fail(g->context, "Cannot connect %s to %s: already connected", portLabel(g, out).c_str(),
                     portLabel(g, in).c_str());
                return 0;
            }
        }
        // The reference from nvx_newList passes to the connection slot. Nothing has been entered
        // yet, so a failure here needs no undoing.
        NVXList queue = nvx_newList(g->context, 1);
        if (!queue)
            return 0;
        g->connections.push_back({out->id, in->id, static_cast<nvx_list*>(queue)});
        // Entered at both ports before the callbacks run, so a callback can already ask for its
        // peer and queue through the port functions.
        size_t index = g->connections.size() - 1;
        out->connections.push_back(index);
        in->connections.push_back(index);
        g->orderDirty = true;

        // The sender first, so that a capacity the receiver sets is the one that stays.
        Node* outNode = g->node(out->node);
        Node* inNode = g->node(in->node);
        const NVXId outId = out->id, inId = in->id;
        std::string refusal;
        std::vector<std::tuple<NVXId, NVXId, Node*>> accepted;
        for (auto [self, peer, n] : {std::tuple{outId, inId, outNode}, std::tuple{inId, outId, inNode}}) {
            // A port without a callback accepts silently. It is not put in accepted, so it gets no
            // undo call either.
            Port* p = g->port(self);
            if (!p->onConnect)
                continue;
            clearThreadError();
            if (!p->onConnect(g, self, peer, queue, n->user)) {
                refusal = portLabel(g, p) + " refused the connection";
                // Copied into refusal right away, because the undo calls below run foreign code
                // that may overwrite the thread's error.
                std::string why = threadError();
                if (!why.empty())
                    refusal += ": " + why;
                break;
            }
            accepted.emplace_back(self, peer, n);
        }
        // A static command node hands its table over right here, so the peer's ports exist when this returns.
        if (refusal.empty() && outNode->staticCommand) {
            // Without a command callback the table would have nowhere to go, so the connection is
            // refused like any other.
            if (!inNode->command) {
                refusal = "node \"" + inNode->name + "\" takes no commands";
            } else {
                clearThreadError();
                // The command runs inside this call, on the caller's thread. It gets the input
                // port's id, whereas nvx_graphDoNodeCommand passes 0, so the callback can tell the
                // two apart.
                if (!inNode->command(g, inNode->id, inId, outNode->staticCommand, inNode->user)) {
                    refusal = "node \"" + inNode->name + "\" refused the command of \"" + outNode->name + "\"";
                    std::string why = threadError();
                    if (!why.empty())
                        refusal += ": " + why;
                } else {
                    // The table went past the queue, so the counters are raised by hand. The
                    // status table then shows one table out for the command node and one in for
                    // its peer.
                    std::lock_guard lock(g->connections[index].queue->mutex);
                    ++g->connections[index].queue->pushed; // counts as a table moved
                    ++g->connections[index].queue->popped;
                }
            }
        }
        if (!refusal.empty()) {
            std::string label = portLabel(g, g->port(outId)) + " to " + portLabel(g, g->port(inId));
            // The ends that accepted forget the queue before it goes.
            for (auto [self, peer, n] : accepted)
                g->port(self)->onConnect(g, self, peer, nullptr, n->user);
            // Comes after the undo calls, which thus still find the connection in place. The queue
            // goes to keep rather than being released.
            detachConnection(g, index);
            fail(g->context, "Cannot connect %s: %s", label.c_str(), refusal.c_str());
            return 0;
        }
        return 1;
    } catch (...) {
        failException(g->context, __func__);
    }
    return 0;
}

// Makes a node that only carries a command: no work callback and a single command output, which
// has the same name as the node. The command runs when that port is connected, not during
// nvx_graphWork.
int32_t nvx_graphAddNewStaticCommandNode(NVXGraph graph, const char* command, NVXTable table, const char* nodeName,
                                         NVXNode* outOrNull) noexcept
{
    if (outOrNull)
        *outOrNull = nullptr;
    nvx_graph* g = graphArg(graph, __func__);
    if (!g)
        return 0;
    if (!command || !nodeName || !*nodeName) {
        fail(g->context, "nvx_graphAddNewStaticCommandNode: a command node needs a command and a name");
        return 0;
    }
    if (table && !checked<nvx_table>(table, Kind::Table, __func__))
        return 0;
    try {
        // Works on a clone because "command" is written into it, which must not show up in the
        // caller's table. Without a table, the command name is all that is sent.
        NVXTable copy = table ? nvx_tableClone(table) : nvx_newTable(g->context);
        if (!copy || !nvx_tableSetString(copy, "command", command)) {
            nvx_release(copy);
            return 0;
        }
        auto n = std::make_unique<Node>();
        n->id = g->newId();
        n->order = g->nodes.size();
        n->name = nodeName;
        // Finished from the start and kept so: the functions that set the flag skip static command
        // nodes. Otherwise a node that gets no work calls could hold the graph up forever.
        n->finished = true;
        n->staticCommand = static_cast<nvx_table*>(copy);
        auto p = std::make_unique<Port>();
        p->id = g->newId();
        p->node = n->id;
        p->name = nodeName;
        p->direction = NVX_PORT_OUT;
        p->portClass = NVX_PORT_COMMAND;
        n->ports.push_back(p->id);
        // Taken out now, as n is moved into the graph before the handle is made.
        NVXId id = n->id;
        g->ports.emplace(p->id, std::move(p));
        g->nodeById.emplace(id, n.get());
        g->nodes.push_back(std::move(n));
        g->orderDirty = true;
        // The handle carries the id, not the Node, so it has to be passed through nvx_nodeGetID
        // before use with the graph functions.
        if (outOrNull)
            *outOrNull = new nvx_node(g->context, id);
        return 1;
    } catch (...) {
        failException(g->context, __func__);
    }
    return 0;
}

NVXId nvx_nodeGetID(NVXNode node) noexcept
{
    auto* n = checked<nvx_node>(node, Kind::Node, __func__);
    return n ? n->id : 0;
}

// A bad graph handle also gives 0, the same as a graph that still has work.
int32_t nvx_graphGetFinishedForNow(NVXGraph graph) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    return g && g->allFinished() ? 1 : 0;
}

// Does one step: each unfinished node with a work callback is called once, in schedule order. The
// caller repeats this until the graph is finished or 0 comes back. A failure is final for the
// graph.
int32_t nvx_graphWork(NVXGraph graph) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    if (!g)
        return 0;
    // Once failed, no node is called again; later calls just give the first failure once more.
    if (g->failed) {
        quietFail(g->context, g->failure);
        return 0;
    }
    // From here on the function must leave through the end, where the old log context is put back.
    // That is why errors set result instead of returning.
    NVXContext previousLog = nvx_setThreadLogContext(g->context);
    int32_t result = 1;
    try {
        ++g->steps;
        // Waiting reports count for one step only. The flag is atomic, so a report may come from
        // another thread while the nodes work.
        g->waitingReported.store(false, std::memory_order_relaxed);
        // Read before any node runs, as the stall check below compares against it.
        const uint64_t before = g->queueMoves();
        const bool timed = g->mode == 0;
        for (NVXId id : g->schedule()) {
            // The flags are tested when the node's turn comes. A node finished by an earlier one
            // in this same step is therefore skipped already.
            Node* n = g->node(id);
            if (!n || n->finished || n->staticCommand || !n->work)
                continue;
            clearThreadError();
            const uint64_t start = timed ? nowUs() : 0;
            const int32_t ok = n->work(g, id, n->user);
            // Counted before the result is looked at, so the failing call is included.
            ++n->workCalls;
            if (timed)
                n->workTimeUs += nowUs() - start;
            if (!ok) {
                std::string why = threadError();
                // lasterror and the graph's failure text are never left empty for a failed node,
                // even if the callback gave no reason.
                n->lastError = why.empty() ? "work failed without a message" : why;
                g->failed = true;
                g->failedNode = id;
                g->failure = "node \"" + n->name + "\" failed: " + n->lastError;
                fail(g->context, "%s", g->failure.c_str());
                result = 0;
                // The nodes after the failed one are not called in this step, nor in any later
                // one.
                break;
            }
        }
        if (result && g->mode == 0) {
            // A step counts as progress if a queue counter changed, a node reported waiting or
            // everything is finished. If the sum was 10 before and one table was pushed, 11
            // differs from 10 and the idle count starts again at zero.
            const bool progressed =
                g->queueMoves() != before || g->waitingReported.load(std::memory_order_relaxed) || g->allFinished();
            if (progressed) {
                // Only idle steps in a row add up. After 1999 of them a single moved table starts
                // the count afresh; the 2000th in a row fails the graph.
                g->idleSteps = 0;
            } else if (++g->idleSteps >= kStallSteps) {
                // failedNode is left alone, because a stall cannot be pinned on one node.
                g->failed = true;
                g->failure = "graph stalled: no table moved in " + std::to_string(kStallSteps) + " work steps";
                fail(g->context, "%s", g->failure.c_str());
                result = 0;
            }
        }
    } catch (...) {
        // An exception may have cut the step off half way, so the graph is marked failed rather
        // than continued.
        g->failed = true;
        g->failure = "nvx_graphWork: out of memory";
        failException(g->context, __func__);
        result = 0;
    }
    nvx_setThreadLogContext(previousLog);
    return result;
}

NVXString nvx_graphToXMLString(NVXGraph graph) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    if (!g)
        return nullptr;
    try {
        std::string out = "<graph";
        appendAttr(out, "mode", static_cast<uint64_t>(g->mode));
        appendAttr(out, "state", stateName(g));
        appendAttr(out, "steps", g->steps);
        out += '>';
        for (auto& n : g->nodes) {
            out += "<node";
            appendAttr(out, "id", n->id);
            appendAttr(out, "name", n->name);
            appendAttr(out, "plugin", n->plugin);
            appendAttr(out, "finished", n->finished ? 1 : 0);
            appendAttr(out, "box", n->box ? 1 : 0);
            out += '>';
            for (NVXId pid : n->ports) {
                Port* p = g->port(pid);
                out += "<port";
                appendAttr(out, "id", p->id);
                appendAttr(out, "name", p->name);
                appendAttr(out, "direction", p->direction == NVX_PORT_IN ? "in" : "out");
                appendAttr(out, "class", p->portClass == NVX_PORT_DATA ? "data" : "command");
                appendAttr(out, "connections", p->connections.size());
                out += '>';
                if (p->formats) {
                    // Read without the list's lock, which is possible because adoptFormats froze
                    // the list and checked that it holds only tables.
                    for (Object* f : p->formats->items) {
                        NVXString text = nvx_tableToXMLString(g->context, static_cast<nvx_table*>(f));
                        out += "<format>";
                        // Put in as it is: the text is XML already, and escaping it would turn its
                        // tags into plain text.
                        out += nvx_stringGetValue(text);
                        out += "</format>";
                        nvx_release(text);
                    }
                }
                out += "</port>";
            }
            out += "</node>";
        }
        for (const Connection& c : g->connections) {
            // Skips the dead slots that refused connections leave behind.
            if (!c.queue)
                continue;
            out += "<connection";
            appendAttr(out, "from", c.from);
            appendAttr(out, "to", c.to);
            // A negative count would turn into a huge number in the unsigned conversion; it is
            // shown as 0 instead.
            appendAttr(out, "queued", static_cast<uint64_t>(std::max(0, nvx_listGetCount(c.queue))));
            // Goes through the text overload to keep the sign: -1 appears as "-1", not as
            // 18446744073709551615.
            appendAttr(out, "capacity", std::to_string(nvx_listGetCapacity(c.queue)));
            out += "/>";
        }
        out += "</graph>";
        return new nvx_string(std::move(out));
    } catch (...) {
        failException(g->context, __func__);
    }
    return nullptr;
}

// Gives one table per node under "node.<id>" and the state of the whole graph under "graph." keys.
// The id is used as the key because node names may repeat.
NVXTable nvx_graphGetStatusTable(NVXGraph graph) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    if (!g)
        return nullptr;
    NVXTable status = nvx_newTable(g->context);
    if (!status)
        return nullptr;
    try {
        for (auto& n : g->nodes) {
            // Inputs count what was popped, outputs what was pushed. If a source pushed 10 tables
            // and its sink popped 7, the source shows tablesout 10 and the sink tablesin 7.
            uint64_t in = 0, out = 0;
            for (NVXId pid : n->ports) {
                Port* p = g->port(pid);
                for (size_t ci : p->connections) {
                    // Needs no null test, since detaching a connection takes its index out of both
                    // ports.
                    nvx_list* q = g->connections[ci].queue;
                    std::lock_guard lock(q->mutex);
                    if (p->direction == NVX_PORT_IN)
                        in += q->popped;
                    else
                        out += q->pushed;
                }
            }
            NVXTable t = nvx_newTable(g->context);
            if (!t)
                break;
            nvx_tableSetString(t, "name", n->name.c_str());
            nvx_tableSetString(t, "plugin", n->plugin.c_str());
            nvx_tableSetInt(t, "finished", n->finished ? 1 : 0);
            nvx_tableSetInt(t, "workcalls", static_cast<int64_t>(n->workCalls));
            nvx_tableSetInt(t, "tablesin", static_cast<int64_t>(in));
            nvx_tableSetInt(t, "tablesout", static_cast<int64_t>(out));
            // Gathered in mode 0 only; in mode 1 nothing is added to it.
            nvx_tableSetInt(t, "worktimeus", static_cast<int64_t>(n->workTimeUs));
            nvx_tableSetString(t, "lasterror", n->lastError.c_str());
            nvx_tableSet(status, ("node." + std::to_string(n->id)).c_str(), nvx_asValue(t));
            nvx_release(t);
        }
        nvx_tableSetString(status, "graph.state", stateName(g));
        nvx_tableSetInt(status, "graph.steps", static_cast<int64_t>(g->steps));
        // Null when no node of the graph is recorded as failed, for instance after a stall. The
        // name is then empty, while graph.error still tells the reason.
        Node* failedNode = g->node(g->failedNode);
        nvx_tableSetString(status, "graph.failednode", failedNode ? failedNode->name.c_str() : "");
        nvx_tableSetInt(status, "graph.failednodeid", static_cast<int64_t>(g->failedNode));
        nvx_tableSetString(status, "graph.error", g->failure.c_str());
        return status;
    } catch (...) {
        failException(g->context, __func__);
    }
    nvx_release(status);
    return nullptr;
}

// Called from a plug-in's createFn or by a caller directly. nodeUser is handed to the node's
// callbacks, and destroy receives it when the graph dies. If 0 is returned, destroy does not run,
// so nodeUser stays with the caller.
NVXId nvx_graphNewNode(NVXGraph graph, const char* nodeName, void* nodeUser, NVXWorkFn work,
                       NVXNodeDestroyFn destroy) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    if (!g)
        return 0;
    if (!nodeName || !*nodeName) {
        fail(g->context, "nvx_graphNewNode: a node needs a name");
        return 0;
    }
    try {
        auto n = std::make_unique<Node>();
        n->id = g->newId();
        // The position in nodes, which only grows, so no two nodes share an order and the schedule
        // has no ties.
        n->order = g->nodes.size();
        n->name = nodeName;
        n->user = nodeUser;
        // May be null. The node then gets no calls, but it still counts when the graph asks
        // whether all nodes are finished.
        n->work = work;
        n->destroy = destroy;
        NVXId id = n->id;
        g->nodeById.emplace(id, n.get());
        g->nodes.push_back(std::move(n));
        g->orderDirty = true;
        return id;
    } catch (...) {
        failException(g->context, __func__);
    }
    return 0;
}

// May be called again to swap the callback. A null one makes the node refuse commands and static
// command connections.
void nvx_nodeSetCommandCallback(NVXGraph graph, NVXId node, NVXCommandFn fn) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    if (Node* n = g ? nodeArg(g, node, __func__) : nullptr)
        n->command = fn;
}

void* nvx_nodeGetUserData(NVXGraph graph, NVXId node) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Node* n = g ? nodeArg(g, node, __func__) : nullptr;
    return n ? n->user : nullptr;
}

// A finished node gets no more work calls, so it cannot take the flag back from its own work
// callback. Something else has to clear it when new work arrives.
void nvx_nodeSetFinishedForNow(NVXGraph graph, NVXId node, int32_t finished) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Node* n = g ? nodeArg(g, node, __func__) : nullptr;
    if (n && !n->staticCommand) // command nodes never hold a graph up
        n->finished = finished != 0;
}

int32_t nvx_nodeGetFinishedForNow(NVXGraph graph, NVXId node) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Node* n = g ? nodeArg(g, node, __func__) : nullptr;
    return n && n->finished ? 1 : 0;
}

// Passing 0 makes the nodes eligible for work again, for a further run. It clears neither a
// failure nor the count of idle steps.
void nvx_graphSetAllFinishedForNow(NVXGraph graph, int32_t finished) noexcept
{
    if (nvx_graph* g = graphArg(graph, __func__))
        for (auto& n : g->nodes)
            if (!n->staticCommand)
                n->finished = finished != 0;
}

// For a node that waits on something outside the graph, so that its quiet steps are not taken for
// a stall. It must be repeated in each such step, and a report made between two steps is wiped
// when the next one starts. Which node reported is not kept.
void nvx_nodeReportWaiting(NVXGraph graph, NVXId node) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    if (g && nodeArg(g, node, __func__))
        g->waitingReported.store(true, std::memory_order_relaxed);
}

// Runs the command at once, on the caller's thread, and returns its outcome. The port argument is
// 0, as the command came over no connection.
int32_t nvx_graphDoNodeCommand(NVXGraph graph, NVXId node, NVXTable cmd) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Node* n = g ? nodeArg(g, node, __func__) : nullptr;
    if (!n || !checked<nvx_table>(cmd, Kind::Table, __func__))
        return 0;
    try {
        if (!n->command) {
            fail(g->context, "nvx_graphDoNodeCommand: node \"%s\" takes no commands", n->name.c_str());
            return 0;
        }
        clearThreadError();
        if (n->command(g, node, 0, cmd, n->user))
            return 1;
        std::string why = threadError();
        // Read for the message only; a table without a "command" entry is still passed to the
        // node.
        const char* name = nvx_tableGetString(cmd, "command");
        fail(g->context, "node \"%s\" refused the command \"%s\"%s%s", n->name.c_str(), name ? name : "",
             why.empty() ? "" : ": ", why.c_str());
    } catch (...) {
        failException(g->context, __func__);
    }
    return 0;
}

// Adds a port under a name unique within the node. All arguments are checked before anything is
// changed, so a refused call leaves the node as it was.
NVXId nvx_nodeAddPort(NVXGraph graph, NVXId node, const char* portName, int32_t direction, int32_t portClass,
                      NVXList formats, int32_t minConnections, int32_t maxConnections, NVXConnectFn onConnect) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Node* n = g ? nodeArg(g, node, __func__) : nullptr;
    if (!n)
        return 0;
    try {
        if (!portName || !*portName) {
            fail(g->context, "nvx_nodeAddPort: a port of node \"%s\" needs a name", n->name.c_str());
            return 0;
        }
        // A maximum of -1 means unlimited and 0 is refused, since such a port could never be
        // connected. So 1..-1 and 0..1 are accepted, while 2..1 and 0..0 are not.
        if ((direction != NVX_PORT_IN && direction != NVX_PORT_OUT) ||
            (portClass != NVX_PORT_DATA && portClass != NVX_PORT_COMMAND) || minConnections < 0 ||
            maxConnections < -1 || maxConnections == 0 || (maxConnections > 0 && minConnections > maxConnections)) {
            fail(g->context, "nvx_nodeAddPort: port \"%s\": invalid direction %d, class %d or connection counts %d..%d",
                 portName, direction, portClass, minConnections, maxConnections);
            return 0;
        }
        // nvx_graphFindNodePort takes the first match, so a second port of the same name could not
        // be found.
        for (NVXId id : n->ports) {
            if (g->port(id)->name == portName) {
                fail(g->context, "nvx_nodeAddPort: node \"%s\" already has a port \"%s\"", n->name.c_str(), portName);
                return 0;
            }
        }
        nvx_list* list = nullptr;
        // The last check on purpose: adopting freezes the caller's list, which should not happen
        // if the port is refused for another reason.
        if (!adoptFormats(g->context, formats, list, __func__))
            return 0;
        auto p = std::make_unique<Port>();
        p->id = g->newId();
        p->node = node;
        p->name = portName;
        p->direction = direction;
        p->portClass = portClass;
        p->formats = list;
        p->minConnections = minConnections;
        p->maxConnections = maxConnections;
        p->onConnect = onConnect;
        NVXId id = p->id;
        // The work order is not marked dirty, because a port without connections adds no edge.
        g->ports.emplace(id, std::move(p));
        n->ports.push_back(id);
        return id;
    } catch (...) {
        failException(g->context, __func__);
    }
    return 0;
}

// The list is borrowed and must not be released by the caller. It stays valid until the graph
// dies, even if the port gets new formats in the meantime. Null means that the port states none.
NVXList nvx_portGetFormats(NVXGraph graph, NVXId port) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Port* p = g ? portArg(g, port, __func__) : nullptr;
    return p ? p->formats : nullptr;
}

int32_t nvx_portSetFormats(NVXGraph graph, NVXId port, NVXList formats) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Port* p = g ? portArg(g, port, __func__) : nullptr;
    if (!p)
        return 0;
    try {
        nvx_list* list = nullptr;
        // The new list is taken before the old one is touched, so a refused list leaves the port's
        // formats as they were. A null list clears them.
        if (!adoptFormats(g->context, formats, list, __func__))
            return 0;
        // Someone may still hold the old list, borrowed.
        if (p->formats)
            g->keep.push_back(p->formats);
        p->formats = list;
        return 1;
    } catch (...) {
        failException(g->context, __func__);
    }
    return 0;
}

int32_t nvx_portGetConnectionCount(NVXGraph graph, NVXId port) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Port* p = g ? portArg(g, port, __func__) : nullptr;
    return p ? static_cast<int32_t>(p->connections.size()) : 0;
}

// An index outside the live connections gives 0 without an error. Indices close up when a
// connection is detached, so they should not be stored as lasting names for a peer.
NVXId nvx_portGetPeer(NVXGraph graph, NVXId port, int32_t index) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Port* p = g ? portArg(g, port, __func__) : nullptr;
    if (!p)
        return 0;
    if (const Connection* c = connectionAt(g, p, index))
        return peerOf(*c, port);
    return 0;
}

// The queue is borrowed. Even if its connection is detached later, keep holds it until the graph
// dies.
NVXList nvx_portGetQueue(NVXGraph graph, NVXId port, int32_t index) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Port* p = g ? portArg(g, port, __func__) : nullptr;
    if (!p)
        return nullptr;
    if (const Connection* c = connectionAt(g, p, index))
        return c->queue;
    return nullptr;
}

// Asks what the receivers want for one key, for example "width". If the next input states none and
// belongs to an "ffmpeg05.imageconverter", the search goes on behind that node; if the input after
// it states 1920, that is the answer. The value stays owned by the graph, and finding nothing
// gives 0 without an error.
int32_t nvx_portFindDownstreamFormat(NVXGraph graph, NVXId outPort, const char* key, NVXValue* out) noexcept
{
    if (out)
        *out = nullptr;
    nvx_graph* g = graphArg(graph, __func__);
    Port* p = g ? portArg(g, outPort, __func__) : nullptr;
    if (!p || !key || !out)
        return 0;
    try {
        // Ports already visited, so that nodes connected in a circle end the walk instead of
        // repeating it.
        std::unordered_set<NVXId> seen;
        // Follows single connections only. Where an output feeds several inputs, they could ask
        // for different things, so there is no one answer.
        while (p && p->direction == NVX_PORT_OUT && p->connections.size() == 1 && seen.insert(p->id).second) {
            Port* in = g->port(g->connections[p->connections[0]].to);
            if (in->formats) {
                std::lock_guard lock(in->formats->mutex);
                // The tables are tried in list order, and the first that has the key decides, so
                // the order of a format list is its order of preference.
                for (Object* f : in->formats->items) {
                    if (const Value* v = static_cast<nvx_table*>(f)->find(key)) {
                        // Filed under the port where the search began, not the one where the value
                        // was found. Repeating an unchanged question gives back the same object
                        // and allocates nothing.
                        auto& slot = g->formatAnswers[{outPort, key}];
                        if (!slot || !sameValue(slot->value, *v)) {
                            if (slot)
                                g->keep.push_back(slot); // the previous answer may still be in a caller's hands
                            slot = new nvx_value(*v);
                        }
                        *out = slot;
                        return 1;
                    }
                }
            }
            // The search may pass this node only if it leaves the key alone and has a single data
            // way through. Otherwise what lies behind it says nothing about what this output
            // should deliver.
            Node* n = g->node(in->node);
            Port* nodeIn = nullptr;
            Port* nodeOut = nullptr;
            if (!transparentFor(n->plugin, key) || !singleDataPath(g, n, nodeIn, nodeOut))
                break;
            p = nodeOut;
        }
    } catch (...) {
        failException(g->context, __func__);
    }
    return 0;
}

// Opens or closes an input. The flag is a hint that senders read through
// nvx_portHasDownstreamDemand; nvx_graphWork itself does not look at it, and tables can still be
// queued.
int32_t nvx_portSetDemand(NVXGraph graph, NVXId inPort, int32_t open) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Port* p = g ? portArg(g, inPort, __func__) : nullptr;
    if (!p)
        return 0;
    if (p->direction != NVX_PORT_IN) {
        fail(g->context, "nvx_portSetDemand: %s is not an input port", portLabel(g, p).c_str());
        return 0;
    }
    p->open = open != 0;
    return 1;
}

// Tells a sender whether its output is wanted. One closed input anywhere along the single path
// gives 0, even if the nearest one is open. Where the path ends or splits the answer is 1, so an
// unconnected output and one with two receivers both count as wanted.
int32_t nvx_portHasDownstreamDemand(NVXGraph graph, NVXId outPort) noexcept
{
    nvx_graph* g = graphArg(graph, __func__);
    Port* p = g ? portArg(g, outPort, __func__) : nullptr;
    if (!p)
        return 0;
    try {
        std::unordered_set<NVXId> seen;
        while (p && p->direction == NVX_PORT_OUT && p->connections.size() == 1 && seen.insert(p->id).second) {
            Port* in = g->port(g->connections[p->connections[0]].to);
            if (!in->open)
                return 0;
            Port* nodeIn = nullptr;
            Port* nodeOut = nullptr;
            // Unlike the format lookup, this passes through any plug-in, as demand does not depend
            // on which keys a node changes. At a node with several data inputs or outputs it stops
            // and keeps the answer 1.
            if (!singleDataPath(g, g->node(in->node), nodeIn, nodeOut))
                break;
            p = nodeOut;
        }
        return 1;
    } catch (...) {
        failException(g->context, __func__);
    }
    return 0;
}

} // extern "C"
