// Test source module zvk_testsource.so: "test.animation" and "test.audio" stand in for the engine's source nodes.
// They use the same port names, the same demand rule (nothing is made or sent while nothing downstream wants it)
// and the same end of stream. Settings arrive as a node command "settings" before the first work step:
//   animation: width, height, framerate (fract), length (s), color (0xRRGGBB), highentropy (noise plus a pan),
//              alt (0: no yuv420p planes)
//   audio:     samplerate, channels, length (s), frequency, format ("pcm.s16" or "flt"; default: as downstream asks)
#include "engine/include/nvx.h"
#include "engine/media/bgra_frame.h"
#include "engine/media/colour.h"
#include "engine/media/kernels.h"
#include "engine/tests/media_gen/media_gen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace kestrel::media;

// Feeds a media graph with synthetic pictures and a sine tone, made one table at a time as the
// graph asks for work. Module init registers a plugin for each kind of source; its create callback
// builds a Source and hands the pointer to the graph, which passes it back to the work, command
// and destroy callbacks. The shared work step asks next() for a table, holds it until the output
// queue takes it, and stops once the end-of-stream table has gone out. Lengths become frame or
// sample counts inside next(), from whatever settings have arrived by then.
int64_t getInt(NVXTable t, const char* key, int64_t fallback)
{
    int64_t v = 0;
    // The fallback is returned when the getter reports failure. Callers that pass a field's
    // current value therefore keep it when the key is absent.
    return nvx_tableGetInt(t, key, &v) ? v : fallback;
}

double getDouble(NVXTable t, const char* key, double fallback)
{
    double v = 0;
    return nvx_tableGetDouble(t, key, &v) ? v : fallback;
}

NVXTable endOfStream(NVXContext ctx, const char* type)
{
    NVXTable t = nvx_newTable(ctx);
    nvx_tableSetInt(t, "endofstream", 1);
    nvx_tableSetString(t, "mediatype", type);
    return t;
}

// State and delivery logic common to both sources; a subclass supplies settings() and next(). At
// most one table is held in `waiting`, and the counters in the subclasses advance when a table is
// made, not when it is delivered.
struct Source
{
    // Must stay virtual: sourceDestroy deletes through a Source pointer, and Animation owns a
    // vector. A table the queue has not taken by then is still owned here.
    virtual ~Source() { nvx_release(waiting); }
    NVXGraph graph = nullptr;
    NVXId node = 0, outPort = 0;
    NVXList out = nullptr;
    NVXTable waiting = nullptr; // made, not yet taken
    bool ended = false;

    NVXContext context() const { return nvx_objectGetContext(graph); }
    virtual void settings(NVXTable t) = 0;
    virtual NVXTable next() = 0; // nullptr after the end of stream

    // Returns 1 for success, including when there is nothing to do, and 0 for failure. One call
    // delivers at most one table.
    int32_t work()
    {
        // `out` stays null until sourceConnect runs, so work before the connection is a quiet
        // no-op rather than an error.
        if (!out || ended)
            return 1;
        // A table left from a refused push is offered again as it is, without a new demand check.
        // Calling next() again here would skip a frame or a block of samples.
        if (!waiting) {
            if (!nvx_portHasDownstreamDemand(graph, outPort))
                return 1;
            waiting = next();
            // Null means that the data allocation failed. The end of the stream comes as a table
            // of its own, so it does not take this path.
            if (!waiting) {
                nvx_setLastError(context(), "test source: out of memory");
                return 0;
            }
        }
        // The reference held in `waiting` is dropped only after a successful push, which keeps the
        // table readable for the end-of-stream check below.
        if (nvx_listPushBack(out, waiting)) {
            int64_t eos = 0;
            // The stream counts as ended only once its last table is in the queue. Setting `ended`
            // when that table is made would lose it if the queue refused it.
            if (nvx_tableGetInt(waiting, "endofstream", &eos) && eos) {
                ended = true;
                nvx_nodeSetFinishedForNow(graph, node, 1);
            }
            nvx_release(waiting);
            waiting = nullptr;
        }
        return 1;
    }
};

struct Animation final : Source
{
    int width = 320, height = 180;
    int64_t rateNum = 25, rateDen = 1;
    double length = 1.0;
    uint32_t color = 0x3366CC;
    bool highEntropy = false;
    bool alt = true;
    int64_t frame = 0, frames = -1;
    std::vector<uint8_t> texture; // high entropy: twice the width, panned across
    uint32_t seed = 0x9E3779B9u;

    void settings(NVXTable t) override
    {
        width = static_cast<int>(getInt(t, "width", width));
        height = static_cast<int>(getInt(t, "height", height));
        int64_t whole = 0, n = 0, d = 0;
        if (nvx_tableGetFract(t, "framerate", &whole, &n, &d) && d > 0) {
            // Folds the mixed fraction into one numerator: 29 and 97/100 becomes 2997/100.
            rateNum = whole * d + n;
            rateDen = d;
        }
        length = getDouble(t, "length", length);
        color = static_cast<uint32_t>(getInt(t, "color", color));
        // These two fall back to fixed values, not to the current ones: a settings table without
        // them switches noise off and the yuv420p planes on.
        highEntropy = getInt(t, "highentropy", 0) != 0;
        alt = getInt(t, "alt", 1) != 0;
        // Makes next() count the frames again from the new length and rate; the position in
        // `frame` is kept.
        frames = -1;
    }

    // A xorshift generator with a fixed starting seed, so a new node repeats the same noise on
    // every run. The seed must not be zero, as the shifts and xors would then yield zero for ever.
    uint32_t random()
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    }

    void paint(CBgraFrame& f)
    {
        if (!highEntropy) {
            // Sets alpha to opaque above the colour: 0x3366CC becomes 0xFF3366CC.
            f.fill(0xFF000000u | color);
            return;
        }
        const int tw = 2 * width;
        // Built once, on the first noisy frame. Each colour channel gets 96 to 159, mid-range
        // values that leave room for the grain.
        if (texture.empty()) {
            texture.resize(static_cast<size_t>(tw) * height * 4);
            for (size_t i = 0; i < texture.size(); i += 4) {
                const uint32_t r = random();
                texture[i] = static_cast<uint8_t>(96 + (r & 63));
                texture[i + 1] = static_cast<uint8_t>(96 + ((r >> 8) & 63));
                texture[i + 2] = static_cast<uint8_t>(96 + ((r >> 16) & 63));
                texture[i + 3] = 255;
            }
        }
        // A pan of 3 px per frame over coloured noise, plus a grain of fresh noise in every frame.
        const int offset = static_cast<int>((frame * 3) % width);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = f.row(y);
            std::memcpy(row, texture.data() + (static_cast<size_t>(y) * tw + offset) * 4,
                        static_cast<size_t>(width) * 4);
            for (int x = 0; x < width; ++x) {
                // Grain runs from -8 to 7 and is shared by the three colour channels, so it
                // changes brightness and leaves alpha alone. Over the texture the sum is 88 to
                // 166; the clamp matters if either range is widened.
                const int grain = static_cast<int>(random() & 15) - 8;
                for (int c = 0; c < 3; ++c) {
                    const int v = row[x * 4 + c] + grain;
                    row[x * 4 + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                }
            }
        }
    }

    // Matches the free callback of av_buffer_create; `opaque` is the data object whose extra
    // reference the buffer holds.
    static void releaseData(void* opaque, uint8_t*) { nvx_release(opaque); }

    NVXTable next() override
    {
        if (frames < 0)
            frames = std::llround(length * rateNum / rateDen);
        if (frame >= frames)
            return endOfStream(context(), "video");
        const int stride = bgraStride(width);
        NVXData data = nvx_newData(context(), static_cast<size_t>(stride) * (height + 1));
        if (!data)
            return nullptr;
        // The picture is a view of the data object's own memory, so painting fills the table's
        // payload without a copy. This second reference belongs to the AVBuffer and goes back
        // through releaseData; the first is released below, after the table has been given the
        // data.
        nvx_addRef(data);
        CBgraFrame picture = CBgraFrame::wrap(
            AvBufferPtr(av_buffer_create(nvx_dataGetPointer(data), nvx_dataGetSize(data), releaseData, data, 0)), width,
            height, stride);
        paint(picture);
        // The code's 14 blocks of 8 px start at x = 8 and end at 120, and one row of them ends at
        // y = 16. Smaller pictures go out without a number.
        if (width >= 120 && height >= 16)
            testgen::drawFrameCode(picture, static_cast<int>(frame));
        NVXTable t = nvx_newTable(context());
        nvx_tableSetString(t, "mediatype", "video");
        nvx_tableSetString(t, "format", "rgb.interleaved");
        nvx_tableSetInt(t, "bitsperpixel", 32);
        nvx_tableSetInt(t, "rgb.offset.r", 16);
        nvx_tableSetInt(t, "rgb.offset.g", 8);
        nvx_tableSetInt(t, "rgb.offset.b", 0);
        nvx_tableSetInt(t, "width", width);
        nvx_tableSetInt(t, "height", height);
        nvx_tableSetData(t, "data", data);
        nvx_tableSetInt(t, "linedelta", stride);
        nvx_tableSetInt(t, "firstlineoffset", 0);
        // Computed from the frame index, not summed up, so rounding errors do not build up: frame
        // 10 at 25/1 is at 0.4 s.
        nvx_tableSetDouble(t, "presentationtime", static_cast<double>(frame) * rateDen / rateNum);
        nvx_tableSetDouble(t, "duration", static_cast<double>(rateDen) / rateNum);
        nvx_tableSetInt(t, "frameindex", frame);
        nvx_tableSetFract(t, "framerate", 0, rateNum, rateDen);
        nvx_tableSetDouble(t, "pixelaspectratio", 1.0);
        nvx_release(data);
        if (alt) {
            // The same picture as limited-range yuv420p, with the matrix of the converter's size rule.
            const EColorMatrix matrix = matrixForSize(width, height);
            // Strides are rounded up to multiples of 64, and odd sizes round chroma up. Width 330
            // gives a luma stride of 384 and, from 165 chroma samples, a chroma stride of 192;
            // height 181 gives 91 chroma rows.
            const int strideY = (width + 63) / 64 * 64, strideC = ((width + 1) / 2 + 63) / 64 * 64;
            const int chromaRows = (height + 1) / 2;
            NVXData y = nvx_newData(context(), static_cast<size_t>(strideY) * height);
            NVXData u = nvx_newData(context(), static_cast<size_t>(strideC) * chromaRows);
            NVXData v = nvx_newData(context(), static_cast<size_t>(strideC) * chromaRows);
            // Must follow paint() and drawFrameCode(), so that the planes show the same content
            // and number as the RGB data.
            kernels::bgraToYuv420p(kernels::ImageView(picture),
                                   kernels::YuvPlanes{nvx_dataGetPointer(y), nvx_dataGetPointer(u),
                                                      nvx_dataGetPointer(v), strideY, strideC, strideC},
                                   matrix);
            nvx_tableSetString(t, "alt.format", "yuv420p");
            nvx_tableSetData(t, "alt.data", y);
            nvx_tableSetData(t, "alt.data.1", u);
            nvx_tableSetData(t, "alt.data.2", v);
            nvx_tableSetInt(t, "alt.linedelta", strideY);
            nvx_tableSetInt(t, "alt.linedelta.1", strideC);
            nvx_tableSetInt(t, "alt.linedelta.2", strideC);
            nvx_tableSetString(t, "alt.colorspace", matrixName(matrix));
            nvx_release(y);
            nvx_release(u);
            nvx_release(v);
        }
        ++frame;
        return t;
    }
};

struct Audio final : Source
{
    int rate = 48000, channels = 2;
    double length = 1.0, frequency = 440.0;
    int64_t sent = 0, total = -1;
    // -1 means undecided; next() then settles it once and keeps it for the rest of the stream.
    int formatKnown = -1; // 1 float, 0 s16; "format" in the settings fixes it

    void settings(NVXTable t) override
    {
        rate = static_cast<int>(getInt(t, "samplerate", rate));
        channels = static_cast<int>(getInt(t, "channels", channels));
        length = getDouble(t, "length", length);
        frequency = getDouble(t, "frequency", frequency);
        if (const char* f = nvx_tableGetString(t, "format"))
            formatKnown = std::strcmp(f, "flt") == 0 ? 1 : 0;
        total = -1;
    }

    // Asks what the nodes downstream accept. The value is put in a scratch table so that the
    // string getter can read it. Prefixes are compared, so "fltp" and "dbl" also count as float;
    // with no answer the result is false and s16 is sent.
    bool wantsFloat()
    {
        NVXValue v = nullptr;
        if (!nvx_portFindDownstreamFormat(graph, outPort, "format", &v))
            return false;
        NVXTable probe = nvx_newTable(context());
        nvx_tableSet(probe, "format", v);
        const char* f = nvx_tableGetString(probe, "format");
        const bool isFloat = f && (std::strncmp(f, "flt", 3) == 0 || std::strncmp(f, "dbl", 3) == 0);
        nvx_release(probe);
        return isFloat;
    }

    NVXTable next() override
    {
        if (total < 0)
            total = std::llround(length * rate);
        // work() reaches this only after it has seen downstream demand, so the format question is
        // not put before something wants data.
        if (formatKnown < 0)
            formatKnown = wantsFloat() ? 1 : 0;
        if (sent >= total)
            return endOfStream(context(), "audio");
        // Blocks hold 1024 samples per channel and the last one the rest: 48000 samples make 46
        // full blocks and one of 896.
        const int64_t n = std::min<int64_t>(1024, total - sent);
        const size_t bytes = static_cast<size_t>(n) * channels * (formatKnown ? 4 : 2);
        NVXData data = nvx_newData(context(), bytes);
        if (!data)
            return nullptr;
        uint8_t* p = nvx_dataGetPointer(data);
        for (int64_t i = 0; i < n; ++i) {
            // The phase comes from the absolute sample index, so the sine runs on across block
            // borders without a click.
            const double s = 0.5 * std::sin(2.0 * M_PI * frequency * static_cast<double>(sent + i) / rate);
            for (int c = 0; c < channels; ++c) {
                if (formatKnown) {
                    const float f = static_cast<float>(s);
                    std::memcpy(p + (i * channels + c) * 4, &f, 4);
                } else {
                    // The peak of 0.5 scales to 16383.5 and rounds to 16384, well inside the int16
                    // range.
                    const int16_t v = static_cast<int16_t>(std::lround(s * 32767.0));
                    // Samples are interleaved: with two channels, sample 3 of channel 1 lies at
                    // byte (3 * 2 + 1) * 2 = 14. memcpy stores the value in the byte buffer
                    // without a typed pointer.
                    std::memcpy(p + (i * channels + c) * 2, &v, 2);
                }
            }
        }
        NVXTable t = nvx_newTable(context());
        nvx_tableSetString(t, "mediatype", "audio");
        nvx_tableSetString(t, "format", formatKnown ? "flt" : "pcm.s16");
        nvx_tableSetInt(t, "samplerate", rate);
        nvx_tableSetInt(t, "channels", channels);
        nvx_tableSetInt(t, "samples", n);
        nvx_tableSetData(t, "data", data);
        nvx_tableSetDouble(t, "presentationtime", static_cast<double>(sent) / rate);
        nvx_release(data);
        sent += n;
        return t;
    }
};

int32_t sourceConnect(NVXGraph, NVXId, NVXId, NVXList queue, void* user) noexcept
{
    static_cast<Source*>(user)->out = queue;
    return 1;
}

// An exception must not leave a noexcept callback, as that would end the process. A failed texture
// allocation, for one, is reported as 0 instead.
int32_t sourceWork(NVXGraph, NVXId, void* user) noexcept
{
    try {
        return static_cast<Source*>(user)->work();
    } catch (...) {
        return 0;
    }
}

// Commands with another name, or none, are ignored and still reported as handled.
int32_t sourceCommand(NVXGraph, NVXId, NVXId, NVXTable cmd, void* user) noexcept
{
    const char* name = nvx_tableGetString(cmd, "command");
    if (name && std::strcmp(name, "settings") == 0)
        static_cast<Source*>(user)->settings(cmd);
    return 1;
}

void sourceDestroy(void* user) noexcept
{
    delete static_cast<Source*>(user);
}

// Builds a T and ties it to a new graph node, returning 0 on failure. The callbacks read the user
// pointer back as a Source, so Source must stay at the start of T: do not put another base before
// it.
template <typename T> NVXId create(NVXGraph graph, const char* nodeName, const char* portName) noexcept
{
    auto* s = new (std::nothrow) T;
    if (!s)
        return 0;
    s->graph = graph;
    s->node = nvx_graphNewNode(graph, nodeName, s, sourceWork, sourceDestroy);
    if (!s->node) {
        // Without a node nobody else owns the object, so it is deleted here. Once the node exists,
        // sourceDestroy frees it, which is why a failed port below does not delete it.
        delete s;
        return 0;
    }
    nvx_nodeSetCommandCallback(graph, s->node, sourceCommand);
    s->outPort = nvx_nodeAddPort(graph, s->node, portName, NVX_PORT_OUT, NVX_PORT_DATA, nullptr, 1, 1, sourceConnect);
    return s->outPort ? s->node : 0;
}

NVXId createAnimation(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    return create<Animation>(graph, nodeName, "kestrel.animation.out");
}

NVXId createAudio(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    return create<Audio>(graph, nodeName, "kestrel.audio.out");
}

} // namespace

// Returns 1 only if both plugins were registered, and stops at the first failure.
extern "C" int32_t nvx_moduleInit(NVXContext ctx) noexcept
{
    const std::pair<const char*, NVXCreateNodeFn> plugins[] = {{"test.animation", createAnimation},
                                                               {"test.audio", createAudio}};
    for (const auto& [name, fn] : plugins) {
        NVXPlugin plugin = nvx_newPlugin(ctx, name);
        if (!plugin)
            return 0;
        nvx_pluginSetCreateNodeCallback(plugin, fn);
        const int32_t added = nvx_addPlugin(ctx, plugin);
        // Drops the local reference whether or not the plugin was added, so the failure return
        // below has nothing left to release.
        nvx_release(plugin);
        if (!added)
            return 0;
    }
    return 1;
}
