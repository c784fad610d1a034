// Graphs, nodes, ports and connections. Nodes and ports live in stable storage (callbacks may add ports or nodes
// while the scheduler walks the graph) and are found by id; ids are unique within a graph.
#pragma once

#include "engine/nvx/core.h"

#include <map>
#include <memory>
#include <unordered_map>

namespace nvx {

struct Connection
{
    NVXId from = 0; // output port
    NVXId to = 0;   // input port
    nvx_list* queue = nullptr;
};

struct Port
{
    NVXId id = 0;
    NVXId node = 0;
    std::string name;
    int32_t direction = NVX_PORT_IN;
    int32_t portClass = NVX_PORT_DATA;
    nvx_list* formats = nullptr; // frozen; nullptr = any
    int32_t minConnections = 0;
    int32_t maxConnections = -1;
    NVXConnectFn onConnect = nullptr;
    bool open = true;                // demand (input ports)
    std::vector<size_t> connections; // indices into nvx_graph::connections
};

struct Node
{
    NVXId id = 0;
    size_t order = 0; // creation order
    std::string name;
    std::string plugin; // "" for nodes made directly with nvx_graphNewNode
    bool box = false;
    void* user = nullptr;
    NVXWorkFn work = nullptr;
    NVXNodeDestroyFn destroy = nullptr;
    NVXCommandFn command = nullptr;
    bool finished = false;
    nvx_table* staticCommand = nullptr; // static command nodes: the table they hand over
    std::vector<NVXId> ports;

    uint64_t workCalls = 0;
    uint64_t workTimeUs = 0;
    std::string lastError;
};

} // namespace nvx

struct nvx_graph final : nvx::Object
{
    nvx_graph(nvx_context* ctx, int32_t m) : Object(nvx::Kind::Graph, ctx), mode(m) {}
    ~nvx_graph() override;

    nvx::Node* node(NVXId id);
    nvx::Port* port(NVXId id);
    NVXId newId() { return ++lastId; }
    std::vector<NVXId> schedule(); // topological order, sources first, ties by creation order
    uint64_t queueMoves() const;   // pushes plus pops on every connection queue
    bool allFinished() const;

    int32_t mode;
    NVXId lastId = 0;
    std::vector<std::unique_ptr<nvx::Node>> nodes; // creation order
    std::unordered_map<NVXId, nvx::Node*> nodeById;
    std::unordered_map<NVXId, std::unique_ptr<nvx::Port>> ports;
    std::vector<nvx::Connection> connections;
    bool orderDirty = true;
    std::vector<NVXId> order;

    uint64_t steps = 0;
    uint32_t idleSteps = 0;
    std::atomic<bool> waitingReported{false};
    bool failed = false;
    NVXId failedNode = 0;
    std::string failure;

    // Objects handed out as borrowed that must outlive a replacement: format lists that a port gave up, queues of
    // connections that were refused after a connector saw them, values of format lookups.
    std::vector<nvx::Object*> keep;
    std::map<std::pair<NVXId, std::string>, nvx_value*> formatAnswers;
};

struct nvx_node final : nvx::Object
{
    nvx_node(nvx_context* ctx, NVXId i) : Object(nvx::Kind::Node, ctx), id(i) {}
    NVXId id;
};
