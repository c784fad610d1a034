// Entry point of the zvk_ffmpeg05 module: converters, the encoder, the multiplexer and the grabber's decoder.
#include "engine/ffmpeg_support/support.h"
#include "engine/nvx_ffmpeg/nodes.h"

namespace {

// The constructor of the global runs while the module is loaded, so the log sink is in place
// before nvx_moduleInit is called.
struct LogSinkInstaller
{
    LogSinkInstaller() { zvk::installMediaLogSink(); }
} g_logSink;

} // namespace

extern "C" int32_t nvx_moduleInit(NVXContext ctx) noexcept
{
    static constexpr struct
    {
        const char* name;
        NVXCreateNodeFn create;
    } kPlugins[] = {
        {"ffmpeg05.imageconverter", zvk::createImageConverter},
        {"ffmpeg05.imageresizer", zvk::createImageResizer},
        {"ffmpeg05.audioconvert", zvk::createAudioConverter},
        {"ffmpeg05.encoder", zvk::createEncoder},
        {"ffmpeg05.muxxer", zvk::createMuxer},
        {"zvk.avdecoder", zvk::createAvDecoder},
    };
    // The first failure ends the loop and reports 0 for the whole module.
    for (const auto& p : kPlugins) {
        NVXPlugin plugin = nvx_newPlugin(ctx, p.name);
        if (!plugin)
            return 0;
        nvx_pluginSetCreateNodeCallback(plugin, p.create);
        const int32_t added = nvx_addPlugin(ctx, plugin);
        // The local reference is dropped before the result is looked at, so success and failure
        // share one release.
        nvx_release(plugin);
        if (!added)
            return 0;
    }
    return 1;
}
