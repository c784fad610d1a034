// The plug-ins of zvk_ffmpeg05.
#pragma once

#include "engine/include/nvx.h"

#include <deque>

namespace zvk {

NVXId createImageConverter(NVXPlugin, NVXGraph, const char* nodeName, int32_t flags, void* user) noexcept;
NVXId createImageResizer(NVXPlugin, NVXGraph, const char* nodeName, int32_t flags, void* user) noexcept;
NVXId createAudioConverter(NVXPlugin, NVXGraph, const char* nodeName, int32_t flags, void* user) noexcept;
NVXId createEncoder(NVXPlugin, NVXGraph, const char* nodeName, int32_t flags, void* user) noexcept;
NVXId createMuxer(NVXPlugin, NVXGraph, const char* nodeName, int32_t flags, void* user) noexcept;
NVXId createAvDecoder(NVXPlugin, NVXGraph, const char* nodeName, int32_t flags, void* user) noexcept;

// A node with one data input and one data output that turns each table into at most one table.
struct FilterNode
{
    virtual ~FilterNode();
    NVXGraph graph = nullptr;
    NVXId node = 0, inPort = 0, outPort = 0;
    NVXList in = nullptr, out = nullptr; // borrowed
    std::deque<NVXTable> outbox;         // made but not yet taken downstream (owned)
    bool ended = false;
    const char* label = "";

    NVXContext context() const { return nvx_objectGetContext(graph); }
    // Appends what the input table t (reference handed over) gives; false with the last error set.
    virtual bool transform(NVXTable t, std::deque<NVXTable>& out) = 0;
    // Appends what is still to go out before the end of stream (audio remainder).
    virtual bool drain(std::deque<NVXTable>&) { return true; }

    // Adds the node and its two ports; 0 on failure.
    NVXId install(NVXGraph g, const char* nodeName, const char* inName, const char* outName);
};

} // namespace zvk
