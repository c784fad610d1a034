// The converters of zvk_ffmpeg05 fed by the test source module, with their targets negotiated from downstream.
#include "engine/media/colour.h"
#include "engine/tests/encode_support/probe.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using probe::connect;

NVXTable table(NVXContext ctx)
{
    return nvx_newTable(ctx);
}

int64_t getInt(NVXTable t, const char* key)
{
    // The -1 stays when the key is missing, so a lost key fails a comparison with 0 or any real
    // size.
    int64_t v = -1;
    nvx_tableGetInt(t, key, &v);
    return v;
}

const char* getString(NVXTable t, const char* key)
{
    const char* s = nvx_tableGetString(t, key);
    // An empty string in place of null lets strcmp be called on the result and makes a missing key
    // fail as an ordinary mismatch.
    return s ? s : "";
}

// x counts bytes, not pixels: a BGRA caller passes four times the column plus the channel. Missing
// data is reported and read as 0, so the test goes on.
uint8_t sampleAt(NVXTable t, const char* key, const char* strideKey, int x, int y)
{
    const uint8_t* p = nullptr;
    size_t size = 0;
    EXPECT_EQ(nvx_tableGetData(t, key, &p, &size), 1) << key;
    return p ? p[static_cast<size_t>(getInt(t, strideKey)) * y + x] : 0;
}

// Rows start at "data" (the grabber's sink ignores an offset) and each plane's stride holds its row.
void expectRowLayout(NVXTable f)
{
    EXPECT_EQ(getInt(f, "firstlineoffset"), 0);
    const int64_t width = getInt(f, "width"), height = getInt(f, "height");
    const bool rgb = std::strcmp(getString(f, "format"), "rgb.interleaved") == 0;
    const bool planar = !rgb;
    struct Plane
    {
        const char *data, *stride;
        int64_t bytes, rows;
    };
    // The bytes and rows each plane must hold. For 161x91 in yuv420p that is 161 x 91 for luma
    // and, rounded up, 81 x 46 for each chroma plane; yuv422p keeps the full number of rows.
    std::vector<Plane> planes{{"data", "linedelta", rgb ? width * 4 : width, height}};
    if (planar) {
        const bool halfRows = std::strcmp(getString(f, "format"), "yuv420p") == 0;
        for (const auto& [data, stride] : {std::pair{"data.1", "linedelta.1"}, std::pair{"data.2", "linedelta.2"}})
            planes.push_back({data, stride, (width + 1) / 2, halfRows ? (height + 1) / 2 : height});
    }
    for (const Plane& p : planes) {
        SCOPED_TRACE(p.data);
        const int64_t stride = getInt(f, p.stride);
        EXPECT_GT(stride, 0);
        EXPECT_GE(stride, p.bytes);
        const uint8_t* bytes = nullptr;
        size_t size = 0;
        // A fatal assertion is possible because the function returns void. It ends the check of
        // this table only; the caller goes on.
        ASSERT_EQ(nvx_tableGetData(f, p.data, &bytes, &size), 1);
        // The last row may stop after its pixels, so a buffer without trailing padding passes.
        EXPECT_GE(static_cast<int64_t>(size), stride * (p.rows - 1) + p.bytes);
    }
}

// The test source's frame number, read from its code blocks in a BGRA table.
int frameCode(NVXTable f)
{
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    // A value that no expected frame number equals, since those start at 0.
    if (nvx_tableGetData(f, "data", &bytes, &size) != 1)
        return -2;
    const int width = static_cast<int>(getInt(f, "width")), height = static_cast<int>(getInt(f, "height"));
    const int64_t stride = getInt(f, "linedelta");
    kestrel::media::CBgraFrame picture = kestrel::media::CBgraFrame::allocate(width, height);
    // Copied row by row, because the strides of the table and of the picture may differ.
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.row(y), bytes + stride * y, static_cast<size_t>(width) * 4);
    return kestrel::media::testgen::readFrameCode(picture);
}

struct Graph
{
    // Declared before g because g is created from its context. The destructor releases g in its
    // body, while the engine is still alive.
    probe::Engine engine;
    NVXGraph g = nvx_newGraph(engine.ctx, 0);
    ~Graph() { nvx_release(g); }
    NVXId make(const char* plugin)
    {
        const NVXId id = nvx_graphDirectCreateNode(g, plugin, 0);
        EXPECT_NE(id, 0u) << plugin << ": " << probe::lastError(engine.ctx);
        return id;
    }
    // Gives length * fps frames: 2.0 s at 30 makes 60, 0.08 s at 25 makes 2. With alt the source
    // also attaches yuv420p planes, which the converter may take as they are.
    NVXId animation(int w, int h, int64_t fps, double length, uint32_t color, bool alt)
    {
        const NVXId id = make("test.animation");
        NVXTable s = table(engine.ctx);
        nvx_tableSetInt(s, "width", w);
        nvx_tableSetInt(s, "height", h);
        // A fraction is a whole part plus numerator over denominator, so this is 0 + fps / 1.
        nvx_tableSetFract(s, "framerate", 0, fps, 1);
        nvx_tableSetDouble(s, "length", length);
        nvx_tableSetInt(s, "color", color);
        nvx_tableSetInt(s, "alt", alt ? 1 : 0);
        probe::settings(g, id, s);
        nvx_release(s);
        return id;
    }
};

// One sink states format, size and rate, and three nodes in a row must each pick up the part that
// concerns them. The converter stands before the resizer, so colour is decided at 720x576 and not
// at the final size.
TEST(FfmpegConverters, ChainDeliversTheSinksFormatSizeAndRateOnTheGrid)
{
    Graph t;
    const NVXId source = t.animation(720, 576, 30, 2.0, 0x2040C0, true);
    const NVXId conv = t.make("ffmpeg05.imageconverter");
    const NVXId resize = t.make("ffmpeg05.imageresizer");
    const NVXId frc = t.make("framerateconvert");
    NVXTable want = table(t.engine.ctx);
    nvx_tableSetString(want, "format", "yuv420p");
    nvx_tableSetInt(want, "width", 352);
    nvx_tableSetInt(want, "height", 288);
    nvx_tableSetFract(want, "framerate", 0, 25, 1);
    probe::Sink sink(t.g, "sink", want);
    nvx_release(want);
    connect(t.g, source, "kestrel.animation.out", conv, "ffmpeg05.imageconvert.in");
    connect(t.g, conv, "ffmpeg05.imageconvert.out", resize, "ffmpeg05.imageresize.in");
    connect(t.g, resize, "ffmpeg05.imageresize.out", frc, "framerateconvert.in");
    connect(t.g, frc, "framerateconvert.out", sink.node, "sink.in");
    ASSERT_TRUE(probe::run(t.g, 10000)) << probe::lastError(t.engine.ctx);

    // Two seconds at 25 frames per second; the source's 60 frames have been thinned out to the
    // sink's grid.
    ASSERT_EQ(sink.tables.size(), 50u);
    for (size_t n = 0; n < sink.tables.size(); ++n) {
        NVXTable f = sink.tables[n];
        SCOPED_TRACE(n);
        EXPECT_STREQ(getString(f, "format"), "yuv420p");
        EXPECT_EQ(getInt(f, "width"), 352);
        EXPECT_EQ(getInt(f, "height"), 288);
        EXPECT_EQ(getInt(f, "frameindex"), static_cast<int64_t>(n));
        // Starting values that the checks below reject, so a missing key cannot pass.
        double time = -1, par = 0;
        nvx_tableGetDouble(f, "presentationtime", &time);
        nvx_tableGetDouble(f, "pixelaspectratio", &par);
        EXPECT_DOUBLE_EQ(time, static_cast<double>(n) / 25.0);
        // 2.04545 * 0.5 = 1.0227: the source's pixels are square, and the resizer makes up for the
        // narrower storage.
        EXPECT_NEAR(par, (720.0 / 352.0) * (288.0 / 576.0), 1e-9);
        EXPECT_STREQ(getString(f, "colorspace"), "bt601");
        EXPECT_STREQ(getString(f, "colorrange"), "limited");
        EXPECT_EQ(getInt(f, "firstlineoffset"), 0);
        EXPECT_FALSE(nvx_tableHas(f, "alt.data")) << "the alt planes do not fit the new size";
        int64_t whole = 0, num = 0, den = 0;
        ASSERT_EQ(nvx_tableGetFract(f, "framerate", &whole, &num, &den), 1);
        // Compares without dividing, so any spelling of 25 is accepted: 0 + 50/2 gives 50 on both
        // sides.
        EXPECT_EQ(whole * den + num, 25 * den);
    }
}

// Red (255, 0, 0) by the size rule: BT.709 from 1280 wide, BT.601 at 720 x 576, limited range; the same from
// the pool's alt planes, from our kernel and from swscale.
TEST(FfmpegConverters, ColourRulesHoldOnEveryPath)
{
    // y, cb and cr are the expected samples in limited range. For BT.601, red gives 16 + 219 *
    // 0.299 = 81, 128 - 224 * 0.299 / 1.772 = 90 and 128 + 112 = 240. For BT.709, 0.2126 and
    // 1.8556 take those places and give 63 and 102.
    struct Case
    {
        int w, h;
        bool alt;
        const char* target;
        int y, cb, cr;
        const char* space;
    };
    // For each size, alt with yuv420p takes the ready planes, yuv420p without alt runs the kernel,
    // and yuv422p goes through the scaler. The three must agree on the numbers.
    const Case cases[] = {
        {1280, 720, true, "yuv420p", 63, 102, 240, "bt709"},  {1280, 720, false, "yuv420p", 63, 102, 240, "bt709"},
        {1280, 720, false, "yuv422p", 63, 102, 240, "bt709"}, {720, 576, true, "yuv420p", 81, 90, 240, "bt601"},
        {720, 576, false, "yuv420p", 81, 90, 240, "bt601"},   {720, 576, false, "yuv422p", 81, 90, 240, "bt601"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.target + (c.alt ? " alt" : ""));
        Graph t;
        const NVXId source = t.animation(c.w, c.h, 25, 0.08, 0xFF0000, c.alt);
        const NVXId conv = t.make("ffmpeg05.imageconverter");
        NVXTable want = table(t.engine.ctx);
        nvx_tableSetString(want, "format", c.target);
        probe::Sink sink(t.g, "sink", want);
        nvx_release(want);
        connect(t.g, source, "kestrel.animation.out", conv, "ffmpeg05.imageconvert.in");
        connect(t.g, conv, "ffmpeg05.imageconvert.out", sink.node, "sink.in");
        ASSERT_TRUE(probe::run(t.g, 1000)) << probe::lastError(t.engine.ctx);
        // 0.08 s at 25 frames per second; the second frame is looked at, so its frameindex must be
        // 1.
        ASSERT_EQ(sink.tables.size(), 2u);
        NVXTable f = sink.tables[1];
        EXPECT_STREQ(getString(f, "format"), c.target);
        EXPECT_STREQ(getString(f, "colorspace"), c.space);
        EXPECT_STREQ(getString(f, "colorrange"), "limited");
        // Far from the frame code in the top-left corner.
        const int x = c.w / 2, y = c.h / 2;
        EXPECT_NEAR(sampleAt(f, "data", "linedelta", x, y), c.y, 1);
        // Chroma has half the columns in both formats, but half the rows only in yuv420p. strcmp
        // is non-zero for yuv422p, which then uses y as it is: at 1280x720 the sample is (320,
        // 180) in yuv420p and (320, 360) in yuv422p.
        EXPECT_NEAR(sampleAt(f, "data.1", "linedelta.1", x / 2, std::strcmp(c.target, "yuv420p") ? y : y / 2), c.cb, 1);
        EXPECT_NEAR(sampleAt(f, "data.2", "linedelta.2", x / 2, std::strcmp(c.target, "yuv420p") ? y : y / 2), c.cr, 1);
        EXPECT_EQ(getInt(f, "frameindex"), 1);
    }
}

// Sends its tables, then the end of stream, one per work call.
struct TableSource
{
    NVXGraph graph = nullptr;
    NVXId node = 0, out = 0;
    NVXList queue = nullptr;
    std::vector<NVXTable> tables; // owned until handed on, or to the end where `keep`
    size_t sent = 0;
    bool ended = false;
    // When false, the source gives up its reference right after the push, so only the nodes
    // downstream decide how long the table lives.
    bool keep = true;
    ~TableSource()
    {
        for (NVXTable t : tables)
            nvx_release(t);
    }
    // The graph keeps the address of this object, so it must not move afterwards. There is no
    // destroy callback, because the test owns the object on its stack.
    void install(NVXGraph g)
    {
        graph = g;
        node = nvx_graphNewNode(g, "tables", this, work, nullptr);
        out = nvx_nodeAddPort(g, node, "tables.out", NVX_PORT_OUT, NVX_PORT_DATA, nullptr, 1, 1,
                              [](NVXGraph, NVXId, NVXId, NVXList q, void* user) noexcept -> int32_t {
                                  // A lambda without captures converts to the plain function
                                  // pointer the port needs; the object arrives through user.
                                  static_cast<TableSource*>(user)->queue = q;
                                  return 1;
                              });
    }
    static int32_t work(NVXGraph g, NVXId id, void* user) noexcept
    {
        auto* s = static_cast<TableSource*>(user);
        // Waits until the previous table has been taken, so one table at most is queued. Having
        // nothing to do is success, not failure.
        if (!s->queue || nvx_listGetCount(s->queue) > 0)
            return 1;
        if (s->sent < s->tables.size()) {
            // A reference to the slot, not a copy: setting it to null below clears the vector's
            // entry, and the destructor does not give up the same reference again.
            NVXTable& t = s->tables[s->sent++];
            nvx_listPushBack(s->queue, t);
            if (!s->keep) {
                nvx_release(t);
                t = nullptr;
            }
        } else if (!s->ended) {
            // Reached only when the tables are used up. The ended flag keeps later work calls from
            // sending a second end of stream.
            NVXTable eos = nvx_newTable(nvx_objectGetContext(g));
            nvx_tableSetInt(eos, "endofstream", 1);
            nvx_tableSetString(eos, "mediatype", "video");
            nvx_listPushBack(s->queue, eos);
            nvx_release(eos);
            s->ended = true;
            nvx_nodeSetFinishedForNow(g, id, 1);
        }
        return 1;
    }
};

// A flat grey YUV frame of 64 x 64 as a decoder hands it on.
NVXTable greyFrame(NVXContext ctx, const char* format, const char* range, int level)
{
    NVXTable t = nvx_newTable(ctx);
    nvx_tableSetString(t, "mediatype", "video");
    nvx_tableSetString(t, "format", format);
    nvx_tableSetInt(t, "width", 64);
    nvx_tableSetInt(t, "height", 64);
    nvx_tableSetInt(t, "firstlineoffset", 0);
    nvx_tableSetString(t, "colorspace", "bt601");
    // A null range leaves the key out, as for yuvj420p, where the format name itself says full
    // range.
    if (range)
        nvx_tableSetString(t, "colorrange", range);
    nvx_tableSetDouble(t, "presentationtime", 0.0);
    const char* keys[][2] = {{"data", "linedelta"}, {"data.1", "linedelta.1"}, {"data.2", "linedelta.2"}};
    for (int i = 0; i < 3; ++i) {
        // Chroma of a 64 x 64 picture in 4:2:0 is 32 x 32. The planes have no padding, so side is
        // also the stride.
        const int side = i ? 32 : 64;
        NVXData d = nvx_newData(ctx, static_cast<size_t>(side * side));
        // 128 is neutral chroma, so the picture is grey and level alone sets its brightness.
        std::memset(nvx_dataGetPointer(d), i ? 128 : level, static_cast<size_t>(side * side));
        nvx_tableSetData(t, keys[i][0], d);
        nvx_tableSetInt(t, keys[i][1], side);
        // The table holds the data now; without this release the buffer would outlive it.
        nvx_release(d);
    }
    return t;
}

// Full-range grey from a decoder (yuvj420p, or yuv420p marked "full") keeps its levels through the converter
// node into BGRA, as limited range does with its own levels.
TEST(FfmpegConverters, FullRangeGreyReachesBgraThroughTheConverterNode)
{
    struct Case
    {
        const char* format;
        const char* range;
        int level, bgra;
    };
    // Full-range levels must come out unchanged. Limited ones are stretched: (235 - 16) * 255 /
    // 219 = 255, and 16 becomes 0. Treating full-range 128 as limited would give about 130,
    // outside the tolerance of 1.
    const Case cases[] = {{"yuvj420p", nullptr, 255, 255},  {"yuvj420p", nullptr, 0, 0},
                          {"yuv420p", "full", 255, 255},    {"yuv420p", "full", 128, 128},
                          {"yuv420p", "limited", 235, 255}, {"yuv420p", "limited", 16, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + (c.range ? c.range : "") + " " + std::to_string(c.level));
        Graph t;
        TableSource source;
        source.install(t.g);
        source.tables.push_back(greyFrame(t.engine.ctx, c.format, c.range, c.level));
        const NVXId conv = t.make("ffmpeg05.imageconverter");
        NVXTable want = table(t.engine.ctx);
        nvx_tableSetString(want, "format", "rgb.interleaved");
        probe::Sink sink(t.g, "sink", want);
        nvx_release(want);
        connect(t.g, source.node, "tables.out", conv, "ffmpeg05.imageconvert.in");
        connect(t.g, conv, "ffmpeg05.imageconvert.out", sink.node, "sink.in");
        ASSERT_TRUE(probe::run(t.g, 1000)) << probe::lastError(t.engine.ctx);
        ASSERT_EQ(sink.tables.size(), 1u);
        NVXTable f = sink.tables[0];
        ASSERT_STREQ(getString(f, "format"), "rgb.interleaved");
        // Byte 32 * 4 + x in row 32. Colour may be off by one through rounding, but alpha must be
        // exactly 255.
        for (int x : {0, 1, 2, 3}) // B, G, R, A of a pixel in the middle
            EXPECT_NEAR(sampleAt(f, "data", "linedelta", 32 * 4 + x, 32), x == 3 ? 255 : c.bgra, x == 3 ? 0 : 1);
    }
}

// A null wish leaves the converter's target at NONE and the resizer's width at 0, so both hand on
// the very table they received. That the alt planes survive shows that no new table was built.
TEST(FfmpegConverters, WithoutADownstreamFormatFramesPassUnchanged)
{
    Graph t;
    const NVXId source = t.animation(320, 180, 25, 0.12, 0x336699, true);
    const NVXId conv = t.make("ffmpeg05.imageconverter");
    const NVXId resize = t.make("ffmpeg05.imageresizer");
    probe::Sink sink(t.g, "sink", nullptr);
    connect(t.g, source, "kestrel.animation.out", conv, "ffmpeg05.imageconvert.in");
    connect(t.g, conv, "ffmpeg05.imageconvert.out", resize, "ffmpeg05.imageresize.in");
    connect(t.g, resize, "ffmpeg05.imageresize.out", sink.node, "sink.in");
    ASSERT_TRUE(probe::run(t.g, 1000)) << probe::lastError(t.engine.ctx);
    // 0.12 s at 25 frames per second.
    ASSERT_EQ(sink.tables.size(), 3u);
    for (NVXTable f : sink.tables) {
        EXPECT_STREQ(getString(f, "format"), "rgb.interleaved");
        EXPECT_EQ(getInt(f, "width"), 320);
        EXPECT_TRUE(nvx_tableHas(f, "alt.data")) << "a pass-through keeps the alt planes";
    }
}

// The converter that takes the frame's yuv420p planes as they are lets the frame's picture go at once: what it hands
// on keeps the planes alive, not the picture, so a picture does not wait in memory for the encoder to be done with
// the planes made from it.
TEST(FfmpegConverters, PlanesTakenAsTheyAreLetThePictureGo)
{
    Graph t;
    const int w = 320, h = 180;
    // Each data's memory starts with its index, which its release counts.
    static int released[4];
    // Static storage keeps its counts when the test is run again in the same process.
    std::fill(std::begin(released), std::end(released), 0);
    void* memory[4] = {};
    // Allocates zeroed memory and writes the index into its first int, which is how the callback
    // knows which of the four buffers it is freeing. Each size must therefore hold at least an
    // int.
    const auto tracked = [&](size_t size, int index) {
        memory[index] = std::calloc(1, size);
        *static_cast<int*>(memory[index]) = index;
        return nvx_wrapData(
            t.engine.ctx, memory[index], size,
            [](void* p) noexcept {
                // The index lies in the memory itself, so it has to be read before free.
                ++released[*static_cast<const int*>(p)];
                std::free(p);
            },
            memory[index]);
    };
    // A chroma row needs 160 bytes but the stride is 192, so the test also covers planes with
    // padding, whose strides must be taken over and not worked out from the width.
    const int strideY = 320, strideC = 192;
    NVXTable frame = table(t.engine.ctx);
    nvx_tableSetString(frame, "mediatype", "video");
    nvx_tableSetString(frame, "format", "rgb.interleaved");
    nvx_tableSetInt(frame, "bitsperpixel", 32);
    nvx_tableSetInt(frame, "width", w);
    nvx_tableSetInt(frame, "height", h);
    nvx_tableSetInt(frame, "linedelta", w * 4);
    nvx_tableSetInt(frame, "firstlineoffset", 0);
    nvx_tableSetDouble(frame, "presentationtime", 0.0);
    nvx_tableSetFract(frame, "framerate", 0, 25, 1);
    // In the order of keys below: the BGRA picture, then luma with 320 * 180 = 57600 bytes and two
    // chroma planes with 192 * 90 = 17280 bytes each.
    const size_t sizes[] = {static_cast<size_t>(w) * 4 * h, static_cast<size_t>(strideY) * h,
                            static_cast<size_t>(strideC) * h / 2, static_cast<size_t>(strideC) * h / 2};
    const char* keys[] = {"data", "alt.data", "alt.data.1", "alt.data.2"};
    for (int i = 0; i < 4; ++i) {
        NVXData d = tracked(sizes[i], i);
        nvx_tableSetData(frame, keys[i], d);
        // From here the frame alone holds the buffer, so a count in released means that no table
        // or wrapper refers to it any more.
        nvx_release(d);
    }
    nvx_tableSetString(frame, "alt.format", "yuv420p");
    // Must be the matrix the converter picks for this size. With another name it would run the
    // kernel into new memory, and the pointer check below would fail.
    nvx_tableSetString(frame, "alt.colorspace", kestrel::media::matrixName(kestrel::media::matrixForSize(w, h)));
    nvx_tableSetInt(frame, "alt.linedelta", strideY);
    nvx_tableSetInt(frame, "alt.linedelta.1", strideC);
    nvx_tableSetInt(frame, "alt.linedelta.2", strideC);
    TableSource source;
    // Otherwise the source would hold the frame, and with it the picture, until the end of the
    // test, and released[0] would stay 0.
    source.keep = false;
    source.install(t.g);
    source.tables.push_back(frame);
    const NVXId conv = t.make("ffmpeg05.imageconverter");
    NVXTable want = table(t.engine.ctx);
    nvx_tableSetString(want, "format", "yuv420p");
    probe::Sink sink(t.g, "sink", want);
    nvx_release(want);
    connect(t.g, source.node, "tables.out", conv, "ffmpeg05.imageconvert.in");
    connect(t.g, conv, "ffmpeg05.imageconvert.out", sink.node, "sink.in");
    ASSERT_TRUE(probe::run(t.g, 100)) << probe::lastError(t.engine.ctx);
    ASSERT_EQ(sink.tables.size(), 1u);
    const uint8_t* y = nullptr;
    size_t size = 0;
    ASSERT_EQ(nvx_tableGetData(sink.tables[0], "data", &y, &size), 1);
    // The same address proves that the luma was neither copied nor computed again.
    EXPECT_EQ(y, memory[1]) << "the luma plane as it was";
    EXPECT_EQ(released[0], 1) << "the picture went back while its planes are held";
    EXPECT_EQ(released[1] + released[2] + released[3], 0) << "the planes are held";
    // The sink's reference is given up by hand, and clearing the list leaves no stale entry
    // behind. It is the last one, so the wrappers, the keeper and then the three planes go before
    // the next line counts them.
    nvx_release(sink.tables[0]);
    sink.tables.clear();
    EXPECT_EQ(released[1] + released[2] + released[3], 3) << "the planes went with the last table holding them";
}

// Every video node's output, the test source's included, on the kernel, alt-plane, swscale and resizer paths.
TEST(FfmpegConverters, EveryNodesFramesStartAtDataWithAPositiveStride)
{
    struct Case
    {
        const char* name;
        // Holds the prefixes of the port names, which differ from the plug-in names: imageconvert
        // here, imageconverter there.
        std::vector<const char*> chain; // between the source and the sink
        bool alt;
        const char* format; // the sink's wish (nullptr: none)
        int width, height;  // 0: none
    };
    // The source makes 322 x 182, whose chroma is 161 x 91, both odd. The last case asks for an
    // odd picture of 161 x 91, where the chroma sizes must be rounded up to 81 x 46.
    const Case cases[] = {
        {"source", {}, true, nullptr, 0, 0},
        {"kernel", {"ffmpeg05.imageconvert"}, false, "yuv420p", 0, 0},
        {"alt planes", {"ffmpeg05.imageconvert"}, true, "yuv420p", 0, 0},
        {"swscale", {"ffmpeg05.imageconvert"}, false, "yuv422p", 0, 0},
        {"resize rgb", {"ffmpeg05.imageresize"}, true, nullptr, 176, 144},
        {"resize yuv", {"ffmpeg05.imageconvert", "ffmpeg05.imageresize"}, true, "yuv420p", 161, 91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph t;
        NVXId from = t.animation(322, 182, 25, 0.12, 0x4080C0, c.alt);
        std::string fromPort = "kestrel.animation.out";
        // Links each node to the one before it; from and fromPort name the open end, which is the
        // source itself when the chain is empty.
        for (size_t i = 0; i < c.chain.size(); ++i) {
            const std::string plugin = std::string(c.chain[i]) == "ffmpeg05.imageconvert" ? "ffmpeg05.imageconverter"
                                                                                          : "ffmpeg05.imageresizer";
            const NVXId node = t.make(plugin.c_str());
            connect(t.g, from, fromPort.c_str(), node, (std::string(c.chain[i]) + ".in").c_str());
            from = node;
            fromPort = std::string(c.chain[i]) + ".out";
        }
        NVXTable want = table(t.engine.ctx);
        if (c.format)
            nvx_tableSetString(want, "format", c.format);
        if (c.width) {
            nvx_tableSetInt(want, "width", c.width);
            nvx_tableSetInt(want, "height", c.height);
        }
        // A case without wishes passes null rather than an empty table, so the nodes find nothing
        // to negotiate.
        probe::Sink sink(t.g, "sink", c.format || c.width ? want : nullptr);
        nvx_release(want);
        connect(t.g, from, fromPort.c_str(), sink.node, "sink.in");
        ASSERT_TRUE(probe::run(t.g, 1000)) << probe::lastError(t.engine.ctx);
        ASSERT_EQ(sink.tables.size(), 3u);
        for (NVXTable f : sink.tables) {
            if (c.format) {
                EXPECT_STREQ(getString(f, "format"), c.format);
            }
            if (c.width) {
                EXPECT_EQ(getInt(f, "width"), c.width);
            }
            expectRowLayout(f);
        }
    }
}

// Output frame k is the input frame shown at k / 25 s: its code says which one it is.
TEST(FfmpegConverters, FramerateconvertKeepsTheFrameShownAtEachGridTime)
{
    // The rates cover uneven dropping, repeating and plain halving. At 30, output 5 is input 6 and
    // input 5 is lost; at 24, outputs 0 and 1 both show input 0; at 50, output k is input 2k.
    for (const int64_t fps : {30, 24, 50}) {
        SCOPED_TRACE(fps);
        Graph t;
        const NVXId source = t.animation(160, 90, fps, 2.0, 0x808080, false);
        const NVXId frc = t.make("framerateconvert");
        NVXTable want = table(t.engine.ctx);
        nvx_tableSetFract(want, "framerate", 0, 25, 1);
        probe::Sink sink(t.g, "sink", want);
        nvx_release(want);
        connect(t.g, source, "kestrel.animation.out", frc, "framerateconvert.in");
        connect(t.g, frc, "framerateconvert.out", sink.node, "sink.in");
        ASSERT_TRUE(probe::run(t.g, 10000)) << probe::lastError(t.engine.ctx);
        // Two seconds on the 25 grid give 50 frames whatever the input rate is.
        ASSERT_EQ(sink.tables.size(), 50u);
        for (size_t k = 0; k < sink.tables.size(); ++k) {
            SCOPED_TRACE(k);
            // The small addend keeps a quotient that should be whole from being floored one too
            // low by rounding. The code is read from the pixels, so it shows which input was
            // really kept, while frameindex must count the outputs.
            EXPECT_EQ(frameCode(sink.tables[k]), static_cast<int>(std::floor(k * fps / 25.0 + 1e-9)));
            EXPECT_EQ(getInt(sink.tables[k], "frameindex"), static_cast<int64_t>(k));
            expectRowLayout(sink.tables[k]);
        }
    }
}

TEST(FfmpegConverters, AudioKeepsItsLengthExactlyAcrossRateAndLayout)
{
    struct Case
    {
        double seconds;
        // Samples wanted in each output block; 0 leaves the key out, so the block size is not
        // checked.
        int64_t block;
    };
    // 1.5 s gives 72000 output samples, 62 blocks of 1152 and a rest of 576. 1.2345 s has no whole
    // number of input samples, which tests the rounding, and 0.7 s has no block size.
    for (const Case c : {Case{1.5, 1152}, Case{1.2345, 1152}, Case{0.7, 0}}) {
        SCOPED_TRACE(c.seconds);
        Graph t;
        const NVXId source = t.make("test.audio");
        NVXTable s = table(t.engine.ctx);
        nvx_tableSetInt(s, "samplerate", 44100);
        nvx_tableSetInt(s, "channels", 2);
        nvx_tableSetDouble(s, "length", c.seconds);
        nvx_tableSetDouble(s, "frequency", 1000.0);
        nvx_tableSetString(s, "format", "pcm.s16");
        probe::settings(t.g, source, s);
        nvx_release(s);
        const NVXId conv = t.make("ffmpeg05.audioconvert");
        NVXTable want = table(t.engine.ctx);
        nvx_tableSetString(want, "format", "fltp");
        nvx_tableSetInt(want, "samplerate", 48000);
        nvx_tableSetInt(want, "channels", 1);
        if (c.block)
            nvx_tableSetInt(want, "samples", c.block);
        probe::Sink sink(t.g, "sink", want);
        nvx_release(want);
        connect(t.g, source, "kestrel.audio.out", conv, "ffmpeg05.audioconvert.in");
        connect(t.g, conv, "ffmpeg05.audioconvert.out", sink.node, "sink.in");
        ASSERT_TRUE(probe::run(t.g, 10000)) << probe::lastError(t.engine.ctx);

        // The expected length is worked out from whole input samples: 1.2345 * 44100 = 54441.45
        // becomes 54441.
        const int64_t inFrames = std::llround(c.seconds * 44100);
        int64_t total = 0;
        float peak = 0;
        for (size_t i = 0; i < sink.tables.size(); ++i) {
            NVXTable b = sink.tables[i];
            EXPECT_STREQ(getString(b, "format"), "fltp");
            EXPECT_EQ(getInt(b, "samplerate"), 48000);
            EXPECT_EQ(getInt(b, "channels"), 1);
            const int64_t n = getInt(b, "samples");
            // The last block is left out because it carries the remainder and may be short.
            if (c.block && i + 1 < sink.tables.size()) {
                EXPECT_EQ(n, c.block);
            }
            double time = -1;
            nvx_tableGetDouble(b, "presentationtime", &time);
            // total still counts the samples before this block, so a gap or an overlap between
            // blocks shows up as a wrong time.
            EXPECT_NEAR(time, static_cast<double>(total) / 48000.0, 1e-9);
            const uint8_t* p = nullptr;
            size_t size = 0;
            ASSERT_EQ(nvx_tableGetData(b, "data", &p, &size), 1);
            // Four bytes per float; with one channel the single plane holds the whole block.
            ASSERT_GE(size, static_cast<size_t>(n) * 4);
            for (int64_t k = 0; k < n; ++k) {
                float v;
                // Copied out because a byte pointer need not be aligned for a float.
                std::memcpy(&v, p + k * 4, 4);
                // Leaves out the first 4800 samples, 0.1 s at the output rate, and the end, where
                // the resampler has no full surroundings. The upper limit uses the smaller input
                // count, so it lies well inside the output: for 0.7 s it stops before 26070 of
                // 33600.
                if (total + k > 4800 && total + k < inFrames - 4800)
                    peak = std::max(peak, std::fabs(v));
            }
            total += n;
        }
        // No sample may be lost or added at the end of stream: 54441 input samples give 59255.51,
        // rounded to 59256. Losing the remainder held back for a full block would show here.
        EXPECT_EQ(total, std::llround(static_cast<double>(inFrames) * 48000.0 / 44100.0));
        // swresample mixes each side of a stereo pair into mono at -3 dB: 0.5 in both channels gives 0.5 * sqrt 2.
        EXPECT_NEAR(peak, 0.5f * std::sqrt(2.0f), 0.02f) << "the sine survives the down-mix and the resampler";
    }
}

} // namespace
