// Small nodes for the graph tests, written against nvx.h only: a source of numbered video frames, a pass-through
// and a sink that keeps what it receives.
#pragma once

#include "engine/include/nvx.h"

#include <string>
#include <vector>

namespace nvxtest {

struct TestNode
{
    enum Role { Source, Pass, Sink };
    explicit TestNode(Role r) : role(r) {}
    ~TestNode();
    TestNode(const TestNode&) = delete;
    TestNode& operator=(const TestNode&) = delete;

    Role role;
    NVXGraph graph = nullptr;
    NVXId id = 0, in = 0, out = 0, commandIn = 0;
    NVXList inQueue = nullptr, outQueue = nullptr;
    int workCalls = 0;
    bool destroyed = false;
    bool ended = false;

    // Source: count frames at fps (or the given times), then end of stream. A script, when set, is sent instead.
    int64_t count = 0;
    double fps = 25.0;
    std::vector<double> times;
    std::vector<NVXTable> script; // owned
    int64_t sent = 0;
    int width = 4, height = 2;
    NVXData picture = nullptr;     // shared by all frames
    std::vector<NVXTable> emitted; // owned references, in order
    NVXTable waiting = nullptr;    // built but not yet taken by the queue
    bool reportWaiting = false;

    // Sink: received tables (owned references); failAfter >= 0 fails the work call after that many.
    std::vector<NVXTable> received;
    int64_t failAfter = -1;
    int32_t inCapacity = 0; // > 0: raised in the connector
    bool refuseConnection = false;
    std::vector<NVXTable> commands; // owned copies
    std::vector<NVXId> commandPorts;

    std::vector<int64_t> receivedSeq() const;
};

// Node named name with ports "<name>.in" / "<name>.out" as the role needs, and "<name>.commandin" when asked.
NVXId addNode(NVXGraph graph, TestNode& node, const char* name, bool commandPort = false, NVXList formats = nullptr);

// A numbered video frame as a source emits it (with alt.* planes).
NVXTable makeFrame(NVXContext ctx, NVXData picture, int64_t seq, double time, int width, int height);

std::string lastError(NVXContext ctx);
std::string toString(NVXString s); // releases s

} // namespace nvxtest
