// Graphs, nodes, ports and the scheduler: declared in the contract, not built yet. Every call fails cleanly so
// callers see "not implemented" instead of a crash.
#include "engine/nvx/core.h"

using namespace nvx;

namespace {

void notImplemented(nvx_context* ctx, const char* fn)
{
    fail(ctx, "%s: not implemented", fn);
}

} // namespace

extern "C" {

NVXGraph nvx_newGraph(NVXContext ctx, int32_t) noexcept
{
    if (checked<nvx_context>(ctx, Kind::Context, __func__))
        notImplemented(ctx, __func__);
    return nullptr;
}

NVXId nvx_graphDirectCreateNode(NVXGraph, const char*, int32_t) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

NVXId nvx_graphDirectCreateNodeInBox(NVXGraph, const char*, int32_t) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

NVXId nvx_graphFindNode(NVXGraph, const char*) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

NVXId nvx_graphFindNodePort(NVXGraph, NVXId, const char*) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

int32_t nvx_graphCreateConnection(NVXGraph, NVXId, NVXId) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

int32_t nvx_graphAddNewStaticCommandNode(NVXGraph, const char*, NVXTable, const char*, NVXNode* out) noexcept
{
    if (out)
        *out = nullptr;
    notImplemented(nullptr, __func__);
    return 0;
}

NVXId nvx_nodeGetID(NVXNode) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

int32_t nvx_graphGetFinishedForNow(NVXGraph) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

int32_t nvx_graphWork(NVXGraph) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

NVXString nvx_graphToXMLString(NVXGraph) noexcept
{
    notImplemented(nullptr, __func__);
    return nullptr;
}

NVXTable nvx_graphGetStatusTable(NVXGraph) noexcept
{
    notImplemented(nullptr, __func__);
    return nullptr;
}

NVXId nvx_graphNewNode(NVXGraph, const char*, void*, NVXWorkFn, NVXNodeDestroyFn) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

void nvx_nodeSetCommandCallback(NVXGraph, NVXId, NVXCommandFn) noexcept
{
    notImplemented(nullptr, __func__);
}

void* nvx_nodeGetUserData(NVXGraph, NVXId) noexcept
{
    notImplemented(nullptr, __func__);
    return nullptr;
}

void nvx_nodeSetFinishedForNow(NVXGraph, NVXId, int32_t) noexcept
{
    notImplemented(nullptr, __func__);
}

int32_t nvx_nodeGetFinishedForNow(NVXGraph, NVXId) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

void nvx_graphSetAllFinishedForNow(NVXGraph, int32_t) noexcept
{
    notImplemented(nullptr, __func__);
}

void nvx_nodeReportWaiting(NVXGraph, NVXId) noexcept
{
    notImplemented(nullptr, __func__);
}

int32_t nvx_graphDoNodeCommand(NVXGraph, NVXId, NVXTable) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

NVXId nvx_nodeAddPort(NVXGraph, NVXId, const char*, int32_t, int32_t, NVXList, int32_t, int32_t, NVXConnectFn) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

NVXList nvx_portGetFormats(NVXGraph, NVXId) noexcept
{
    notImplemented(nullptr, __func__);
    return nullptr;
}

int32_t nvx_portSetFormats(NVXGraph, NVXId, NVXList) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

int32_t nvx_portGetConnectionCount(NVXGraph, NVXId) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

NVXId nvx_portGetPeer(NVXGraph, NVXId, int32_t) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

NVXList nvx_portGetQueue(NVXGraph, NVXId, int32_t) noexcept
{
    notImplemented(nullptr, __func__);
    return nullptr;
}

int32_t nvx_portFindDownstreamFormat(NVXGraph, NVXId, const char*, NVXValue* out) noexcept
{
    if (out)
        *out = nullptr;
    notImplemented(nullptr, __func__);
    return 0;
}

int32_t nvx_portSetDemand(NVXGraph, NVXId, int32_t) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

int32_t nvx_portHasDownstreamDemand(NVXGraph, NVXId) noexcept
{
    notImplemented(nullptr, __func__);
    return 0;
}

} // extern "C"
