// Entry point of the zvk_m2tsmux module: "m2tsmux", the multiplexer of ffmpeg05 writing MPEG-TS in m2ts mode
// (192-byte packets). The builders send video to stream 0 and audio to stream 1.
#include "engine/ffmpeg_support/muxer.h"
#include "engine/ffmpeg_support/support.h"

#include <new>

namespace {

struct LogSinkInstaller
{
    LogSinkInstaller() { zvk::installMediaLogSink(); }
} g_logSink;

NVXId createM2tsMuxer(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    try {
        zvk::MuxerLayout layout{"m2tsmux", "m2tsmux.commandin", {}};
        for (int i = 0; i < 8; ++i) {
            const std::string base = "m2tsmux.muxer.stream." + std::to_string(i);
            layout.streams.emplace_back(base + ".commandin", base + ".data");
        }
        return zvk::createMuxerNode(graph, nodeName, layout);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

} // namespace

extern "C" int32_t nvx_moduleInit(NVXContext ctx) noexcept
{
    NVXPlugin plugin = nvx_newPlugin(ctx, "m2tsmux");
    if (!plugin)
        return 0;
    nvx_pluginSetCreateNodeCallback(plugin, createM2tsMuxer);
    const int32_t added = nvx_addPlugin(ctx, plugin);
    nvx_release(plugin);
    return added;
}
