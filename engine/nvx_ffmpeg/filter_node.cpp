/*
 * Runs the work loop shared by nodes with one input queue and one output queue. Connecting a port
 * stores its queue; a work call first moves the outbox downstream, then pops an input table and
 * lets transform refill the outbox. A refused push ends the call and leaves the unsent tables for
 * the next one. The end-of-stream table goes through the same outbox, behind what drain appends,
 * so it leaves last.
 */
#include "engine/ffmpeg_support/support.h"
#include "engine/nvx_ffmpeg/nodes.h"

#include <exception>

namespace zvk {

namespace {

int32_t filterConnect(NVXGraph, NVXId port, NVXId, NVXList queue, void* user) noexcept
{
    auto* f = static_cast<FilterNode*>(user);
    (port == f->inPort ? f->in : f->out) = queue;
    return 1;
}

int32_t filterSteps(NVXGraph graph, NVXId node, FilterNode* f);

// An exception (an FFmpeg allocation that failed) fails the node.
int32_t filterWork(NVXGraph graph, NVXId node, void* user) noexcept
{
    auto* f = static_cast<FilterNode*>(user);
    try {
        return filterSteps(graph, node, f);
    } catch (const std::exception& e) {
        nvx_setLastError(f->context(), "%s: %s", f->label, e.what());
    } catch (...) {
        nvx_setLastError(f->context(), "%s: unknown failure", f->label);
    }
    return 0;
}

int32_t filterSteps(NVXGraph graph, NVXId node, FilterNode* f)
{
    if (!f->in || !f->out)
        return 1;
    for (;;) {
        while (!f->outbox.empty()) {
            NVXTable t = f->outbox.front();
            if (!nvx_listPushBack(f->out, t))
                return 1;
            // The table leaves the outbox only once the push succeeded; our reference is dropped
            // after isEndOfStream has read it.
            f->outbox.pop_front();
            const bool end = isEndOfStream(t);
            nvx_release(t);
            if (end) {
                f->ended = true;
                nvx_nodeSetFinishedForNow(graph, node, 1);
                return 1;
            }
        }
        auto* t = static_cast<NVXTable>(nvx_listPopFront(f->in));
        if (!t)
            return 1;
        if (isEndOfStream(t)) {
            const bool ok = f->drain(f->outbox);
            f->outbox.push_back(t);
            if (!ok)
                return 0;
            continue;
        }
        if (!f->transform(t, f->outbox))
            return 0;
    }
}

void filterDestroy(void* user) noexcept
{
    delete static_cast<FilterNode*>(user);
}

} // namespace

FilterNode::~FilterNode()
{
    for (NVXTable t : outbox)
        nvx_release(t);
}

NVXId FilterNode::install(NVXGraph g, const char* nodeName, const char* inName, const char* outName)
{
    graph = g;
    node = nvx_graphNewNode(g, nodeName, this, filterWork, filterDestroy);
    if (!node) {
        // Without a node no filterDestroy will run, so the object deletes itself here. Callers
        // must not touch it after install returns 0.
        delete this;
        return 0;
    }
    inPort = nvx_nodeAddPort(g, node, inName, NVX_PORT_IN, NVX_PORT_DATA, nullptr, 1, 1, filterConnect);
    outPort = nvx_nodeAddPort(g, node, outName, NVX_PORT_OUT, NVX_PORT_DATA, nullptr, 1, 1, filterConnect);
    return inPort && outPort ? node : 0;
}

} // namespace zvk
