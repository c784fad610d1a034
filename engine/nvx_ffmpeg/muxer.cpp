// "ffmpeg05.muxxer": video streams 0..7, then audio streams 0..7.
#include "engine/ffmpeg_support/muxer.h"
#include "engine/nvx_ffmpeg/nodes.h"

#include <new>

namespace zvk {

NVXId createMuxer(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    try {
        MuxerLayout layout{"ffmpeg05.muxxer", "ffmpeg05.muxxer.commandin", {}};
        // The order of this list fixes the stream index: video.i is entry i and audio.i is entry 8
        // + i, so audio.2 is entry 10.
        for (const char* kind : {"video.", "audio."})
            for (int i = 0; i < 8; ++i) {
                const std::string base = std::string("ffmpeg05.muxxer.") + kind + std::to_string(i);
                layout.streams.emplace_back(base + ".commandin", base + ".in");
            }
        return createMuxerNode(graph, nodeName, layout);
    } catch (const std::bad_alloc&) {
        // Building the names may throw, and nothing may leave a noexcept function.
        return 0;
    }
}

} // namespace zvk
