// The multiplexer node shared by "ffmpeg05.muxxer" and "m2tsmux": they differ only in their port names.
#pragma once

#include "engine/include/nvx.h"

#include <string>
#include <utility>
#include <vector>

namespace zvk {

struct MuxerLayout
{
    std::string label;       // the plug-in's name, for messages
    std::string commandPort; // takes "format", "mux.streamcount" and "uri"
    // Per stream: its command port (the write command) and its data port. Streams enter the file in this order.
    std::vector<std::pair<std::string, std::string>> streams;
};

// A node that writes the streams given by their write commands into the container of the nvx format "format"
// (mpegts in m2ts mode for "mux.m2ts.*"). The destroy callback closes a partial file. 0 on failure.
NVXId createMuxerNode(NVXGraph graph, const char* nodeName, const MuxerLayout& layout) noexcept;

} // namespace zvk
