// engine_bench: figures of the engine's graphs.
//   engine_bench --make-fixture DIR [--size WxH] [--highentropy] [--count N]
//                the benchmark's pictures, music, subtitle, DIR/show.xml and the peer's filters (the peer's output
//                size, 1280x720 by default); --highentropy: photos with fine detail and grain, 5 s each with
//                crossfades (20 by default; --count N pictures, past 20 hard links to the first 20)
//   engine_bench --infile SHOW.xml [--format wmv|mux.mpeg2|mux.avi|mux.m2ts.mpeg2.lpcm] [--twopass] [--size WxH]
//                [--out FILE] [--seconds N]        a full encode (N: only the show's first N seconds)
//   engine_bench --infile SHOW.xml --sink null|yuv [--size WxH]   render only / render and convert
//   engine_bench --infile SHOW.xml --sink frames --out FILE [--size WxH]
//                render only, every 25th frame (one a second) appended to FILE as raw BGRA, to compare builds
//   engine_bench [--format ...] [--seconds N] [--highentropy]      encode only, fed by the test source module
//   engine_bench --infile DIR/show.xml --compare [--twopass] [--runs N] [--size WxH]
//                ours and the ffmpeg peer (peer.sh) side by side, interleaved, on all cores and on two
//   engine_bench --grabber                         the frame grabber on a two-second window of 1080p H.264
//   --vector-bits 128|256|512 (any mode)            the engine's kernels use vectors no wider, as on a processor
//                without the wider ones (sets ZVK_VECTOR_BITS for the engine, and for our runs beside the peer)
// Reports wall time, CPU time, peak RSS, frames per second, the driving thread's busy share, the preparation
// time, each node's work time (from the status table) and the render counters; an output file is probed.
#include "bench/engine/fixture.h"
#include "bench/engine/outputs.h"
#include "bench/engine/runs.h"
#include "bench/engine/standin_painter.h"
#include "engine/include/kestrel_abi.h"
#include "engine/include/nvx.h"
#include "engine/nvx/tests/contract_nodes.h"
#include "engine/tests/encode_support/encode_graphs.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using bench::Options;

// Callers use the id unchecked, because a failed creation prints the context's last error and ends
// the process with code 2.
NVXId make(NVXGraph g, const char* plugin)
{
    const NVXId id = nvx_graphDirectCreateNode(g, plugin, 0);
    if (!id) {
        NVXString e = nvx_getLastError(nvx_objectGetContext(g));
        std::fprintf(stderr, "cannot create %s: %s\n", plugin, nvx_stringGetValue(e));
        nvx_release(e);
        std::exit(2);
    }
    return id;
}

// Ports are looked up by name, and a refused connection ends the process. buildRenderOnly passes
// an input port first and an output port second, so the argument order does not stand for the
// direction of the data.
void link(NVXGraph g, NVXId a, const char* pa, NVXId b, const char* pb)
{
    if (!nvx_graphCreateConnection(g, nvx_graphFindNodePort(g, a, pa), nvx_graphFindNodePort(g, b, pb))) {
        std::fprintf(stderr, "cannot connect %s to %s\n", pa, pb);
        std::exit(2);
    }
}

std::string exeFolder()
{
    char exe[4096] = {};
    // readlink writes no terminating zero, so the length comes from its result. If it fails, the
    // fallback path makes the folder ".", the current directory. Otherwise
    // "/opt/bench/engine_bench" gives "/opt/bench".
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./engine_bench");
    return path.substr(0, path.rfind('/'));
}

// The engine as the program loads it, with the stand-in painter as its host, and the node objects the builders
// hold until the graph is done.
void* engine()
{
    // The lambda runs on the first call and later calls get the same handle. Failure ends the
    // process, so callers need not test for null.
    static void* handle = [] {
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a measurement.
        // RTLD_LOCAL keeps the engine's symbols out of the global scope, so its functions are
        // fetched with dlsym.
        void* h = dlopen((exeFolder() + "/kestrelplugin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "%s\n", dlerror());
            std::exit(2);
        }
        // Static because the host structure carries bare pointers to these strings, while the
        // structure itself is gone when the lambda ends.
        static const std::string folder = exeFolder();
        static const std::string work = "/tmp";
        KestrelHostServices host{};
        host.size = sizeof host;
        host.version = 1;
        host.rasterize = bench::rasterize;
        host.programFolderUtf8 = folder.c_str();
        host.workFolderUtf8 = work.c_str();
        auto set = reinterpret_cast<decltype(&Kestrel_setHostServices)>(dlsym(h, "Kestrel_setHostServices"));
        // The services are handed over before the handle is returned, so no node can be created
        // through engine() without them.
        if (!set || !set(&host)) {
            std::fprintf(stderr, "the engine refused the host services\n");
            std::exit(2);
        }
        return h;
    }();
    return handle;
}
// Filled by kestrelAnimation and kestrelAudio. runGraphs releases the entries once the work and
// the reports are done, ahead of the graphs.
std::vector<KestrelINVXSourceNode*> g_nodes;

std::string engineError()
{
    auto getLastError = reinterpret_cast<decltype(&Kestrel_getLastError)>(dlsym(engine(), "Kestrel_getLastError"));
    KestrelIError* e = getLastError ? getLastError() : nullptr;
    // The text is copied into a string before the error object is released.
    const std::string text = e ? e->getString() : "unknown error";
    if (e)
        e->release();
    return text;
}

// Seconds spent creating the engine's source nodes (parsing, resolving, painting the documents).
double g_prepareSeconds = 0.0;

NVXId kestrelAnimation(NVXGraph g, const Options& o)
{
    // Static, so the pointers put into the settings below stay valid after this call returns.
    static const std::string animations = "file://" + exeFolder() + "/animations/";
    static const std::string filters = "file://" + exeFolder() + "/filter/";
    auto create =
        reinterpret_cast<decltype(&Kestrel_getAnimationNVXNode)>(dlsym(engine(), "Kestrel_getAnimationNVXNode"));
    KestrelNodeRequest request{0, g, nullptr};
    KestrelVideoNodeSettings s{};
    s.width = o.width;
    s.height = o.height;
    // Points into the options' own text, so showText must not change while the node may still read
    // it.
    s.renderDescription = o.showText.c_str();
    s.baseUri = "file:///C:/";
    s.frameRateNum = 25;
    s.frameRateDen = 1;
    s.filterBaseUri = filters.c_str();
    s.animationBaseUri = animations.c_str();
    s.themeBaseUri = "";
    // Only the create call is timed; looking up the function lies outside. The figure adds up over
    // the nodes, so a run that builds several sources reports their sum.
    const auto t0 = std::chrono::steady_clock::now();
    // A missing export takes the same path as a failed creation: node is null and the process ends
    // with the engine's error text.
    KestrelINVXSourceNode* node = create ? create(&request, &s) : nullptr;
    g_prepareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!node) {
        std::fprintf(stderr, "kestrel cant create an animation node: %s\n", engineError().c_str());
        std::exit(2);
    }
    g_nodes.push_back(node);
    return node->outputPortId();
}

// The rate comes from the container the graph is built for, so that the source already delivers
// what the audio encoder is set to. Creation time goes into the same total as that of the picture
// nodes.
NVXId kestrelAudio(NVXGraph g, const Options& o, int rate)
{
    auto create = reinterpret_cast<decltype(&Kestrel_getAudioNVXNode)>(dlsym(engine(), "Kestrel_getAudioNVXNode"));
    KestrelNodeRequest request{0, g, nullptr};
    KestrelAudioNodeSettings s{};
    s.sampleRate = rate;
    s.bitrate = 128;
    s.renderDescription = o.showText.c_str();
    s.baseUri = "file:///C:/";
    const auto t0 = std::chrono::steady_clock::now();
    KestrelINVXSourceNode* node = create ? create(&request, &s) : nullptr;
    g_prepareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!node) {
        std::fprintf(stderr, "kestrel cant create an audio node: %s\n", engineError().c_str());
        std::exit(2);
    }
    g_nodes.push_back(node);
    return node->outputPortId();
}

// The output port of the show's pictures: the engine's node, or the test module's.
NVXId videoSource(NVXGraph g, const Options& o)
{
    // An input show selects the engine. Without one the test module makes pictures for o.seconds,
    // and the engine is not loaded for the graph.
    if (!o.infile.empty())
        return kestrelAnimation(g, o);
    return probe::testAnimation(g, o.width, o.height, o.seconds, o.highEntropy);
}

NVXId audioSource(NVXGraph g, const Options& o, int rate)
{
    // The same test as in videoSource, so pictures and sound come from the same kind of source.
    if (!o.infile.empty())
        return kestrelAudio(g, o, rate);
    return probe::testAudio(g, rate, o.seconds);
}

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Set by runGraphs before the graphs are built, so times taken from it include creating the source
// nodes as well as the work.
std::chrono::steady_clock::time_point g_start;
double g_loadBefore = -1;   // the machine's load average when the run began
// A negative value means no frame yet. NullSink or CopyingListener, whichever the run uses, fills
// it once; a run without a frame prints -1.
double g_firstFrame = -1.0; // seconds from the start of the work loop to the first frame leaving a source chain

// A sink that takes every table: the render-only figures. With `saved`, every 25th frame's rows go there.
struct NullSink
{
    // The input port's queue, handed over in connect. It is null until then, and work treats that
    // like an empty queue.
    NVXList in = nullptr;
    int64_t frames = 0;
    // Opened and closed by main for the frames sink; null otherwise, which turns saving off.
    std::FILE* saved = nullptr;
    static int32_t connect(NVXGraph, NVXId, NVXId, NVXList queue, void* user) noexcept
    {
        static_cast<NullSink*>(user)->in = queue;
        return 1;
    }
    static int32_t work(NVXGraph g, NVXId node, void* user) noexcept
    {
        auto* self = static_cast<NullSink*>(user);
        // Drains the queue on each call and stops when it is empty. Popped tables belong to this
        // loop, which releases them at its end.
        while (NVXTable t = self->in ? static_cast<NVXTable>(nvx_listPopFront(self->in)) : nullptr) {
            int64_t eos = 0;
            // The end marker is not a picture: it marks the node as finished and leaves the frame
            // count alone.
            if (nvx_tableGetInt(t, "endofstream", &eos) && eos) {
                nvx_nodeSetFinishedForNow(g, node, 1);
            } else {
                if (g_firstFrame < 0)
                    g_firstFrame = since(g_start);
                // Tested before the count goes up, so frames 0, 25, 50 and so on are saved, the
                // very first included.
                if (self->saved && self->frames % 25 == 0)
                    save(t, self->saved);
                ++self->frames;
            }
            nvx_release(t);
        }
        return 1;
    }
    static void save(NVXTable t, std::FILE* file)
    {
        int64_t width = 0, height = 0, lineDelta = 0;
        const uint8_t* data = nullptr;
        size_t size = 0;
        // The last row needs no padding, so the least size is lineDelta * (height - 1) + width *
        // 4. For a 2 by 3 picture with a lineDelta of 12 that is 12 * 2 + 8 = 32 bytes, not 36. A
        // table that lacks a value or is too small is left out of the file, yet still counted as a
        // frame.
        if (!nvx_tableGetInt(t, "width", &width) || !nvx_tableGetInt(t, "height", &height) ||
            !nvx_tableGetInt(t, "linedelta", &lineDelta) || !nvx_tableGetData(t, "data", &data, &size) || width <= 0 ||
            height <= 0 || lineDelta < width * 4 || size < static_cast<size_t>(lineDelta * (height - 1) + width * 4))
            return;
        // Written row by row without the padding, so a saved frame takes width * height * 4 bytes:
        // 3686400 for 1280x720.
        for (int64_t y = 0; y < height; ++y)
            std::fwrite(data + y * lineDelta, 4, static_cast<size_t>(width), file);
    }
};
// Global because the sink node keeps its address as user pointer, while main sets its file before
// the run and closes it afterwards.
NullSink g_sink;

void buildRenderOnly(NVXGraph g, const Options& o)
{
    const NVXId port = kestrelAnimation(g, o);
    const NVXId sink = nvx_graphNewNode(g, "sink", &g_sink, NullSink::work, nullptr);
    NVXList formats = nullptr;
    // Only the yuv sink names a format for its port; for null and frames the list stays null.
    if (o.sink == "yuv") {
        formats = nvx_newList(nvx_objectGetContext(g), -1);
        NVXTable f = nvx_newTable(nvx_objectGetContext(g));
        nvx_tableSetString(f, "format", "yuv420p");
        nvx_listPushBack(formats, f);
        nvx_release(f);
    }
    nvx_nodeAddPort(g, sink, "sink.in", NVX_PORT_IN, NVX_PORT_DATA, formats, 1, 1, NullSink::connect);
    nvx_release(formats);
    // The port the show is connected to at the end: the sink's own input, or the converter's input
    // when one is put between them.
    NVXId to = nvx_graphFindNodePort(g, sink, "sink.in");
    if (o.sink == "yuv") {
        const NVXId conv = make(g, "ffmpeg05.imageconverter");
        link(g, sink, "sink.in", conv, "ffmpeg05.imageconvert.out");
        to = nvx_graphFindNodePort(g, conv, "ffmpeg05.imageconvert.in");
    }
    if (!nvx_graphCreateConnection(g, port, to)) {
        std::fprintf(stderr, "cannot connect the show to the sink\n");
        std::exit(2);
    }
}

// The program's encode listener: takes each position and copies each picture it is handed into an RGB image.
class CopyingListener final : public contract::IProcessListener
{
public:
    // Called through both status nodes, which share this listener, so positions is a total over
    // the two.
    void setPosition(NVXId, double) override
    {
        if (g_firstFrame < 0)
            g_firstFrame = since(g_start);
        ++positions;
    }
    void setPicture(const contract::Image& image) override
    {
        if (image.width <= 0 || image.height <= 0 || !image.data)
            return;
        // The buffer is reused from picture to picture, so memory is allocated only when a larger
        // picture arrives.
        rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
        for (int y = 0; y < image.height; ++y) {
            const uint8_t* src = image.data + y * image.lineDelta;
            uint8_t* dst = &rgb[static_cast<size_t>(y) * image.width * 3];
            for (int x = 0; x < image.width; ++x) {
                // Source pixels are four bytes with blue first, the result three bytes with red
                // first. For x = 1 the source bytes 6, 5 and 4 go to 3, 4 and 5, and byte 7 is
                // dropped.
                dst[x * 3] = src[x * 4 + 2];
                dst[x * 3 + 1] = src[x * 4 + 1];
                dst[x * 3 + 2] = src[x * 4];
            }
        }
        ++pictures;
    }
    // Never asks for a stop, so the encode runs to its end or to an error.
    bool isAborted() override { return false; }
    int64_t positions = 0, pictures = 0;
    std::vector<uint8_t> rgb;
};

// What the benchmark needs to know of a container. Width and height serve when no --size is given,
// and the extension when no --out is.
struct FormatShape
{
    const char* name;
    probe::MuxShape shape;
    int width, height;
    int64_t bitrate, maxRate, audioKbits;
    int sampleRate, gop;
    const char* extension;
};

// Returns null for "wmv" as well as for an unknown name; main tells the two apart. The table is
// static, so the pointer holds for the whole run.
const FormatShape* formatShape(const std::string& name)
{
    static const FormatShape shapes[] = {
        {"mux.mpeg2", probe::programStream(), 720, 576, 6000 * 1024, 9000 * 1024, 192, 48000, 12, ".mpg"},
        {"mux.avi", probe::multiplexed("mux.avi", "mpeg4.video", "mp3.audio"), 1280, 720, 4000 * 1024, 6000 * 1024, 128,
         44100, 50, ".avi"},
        {"mux.m2ts.mpeg2.lpcm", probe::bluRay("mux.m2ts.mpeg2.lpcm", "mpeg2.video"), 1280, 720, 15000 * 1024,
         20000 * 1024, 1536, 48000, 12, ".m2ts"},
    };
    for (const FormatShape& s : shapes)
        if (name == s.name)
            return &s;
    return nullptr;
}

probe::EncodeSettings muxSettings(const FormatShape& f, const Options& o, int pass)
{
    probe::EncodeSettings s;
    // The first pass writes to a file of its own, so it does not touch the real output.
    s.out = pass == 1 ? o.out + ".first" : o.out;
    s.width = o.width;
    s.height = o.height;
    s.bitrate = f.bitrate;
    s.maxRate = f.maxRate;
    s.gopSize = f.gop;
    s.audioKbits = f.audioKbits;
    s.sampleRate = f.sampleRate;
    // The caller passes 2 for the main graph in any case; without --twopass this turns it into 0,
    // a plain single encode.
    s.pass = o.twoPass ? pass : 0;
    // The same name for both passes, since the statistics of the first are meant for the second.
    s.stats = o.out + ".firstpass";
    return s;
}

// One Run goes through the work calls of both passes, so steps and busy add up, and an error in
// the first keeps the second from starting.
struct Run
{
    bool ok = true;
    std::string error; // why the graph failed, taken when it failed (later nvx calls replace the last error)
    int64_t steps = 0;
    double busy = 0.0; // the driving thread's CPU seconds
};

void work(NVXGraph g, Run& r)
{
    const double busy0 = bench::threadCpuSeconds();
    // Drives the graph on the calling thread until it reports itself finished or a step fails.
    while (r.ok && !nvx_graphGetFinishedForNow(g)) {
        ++r.steps;
        if (!nvx_graphWork(g)) {
            r.ok = false;
            NVXString e = nvx_getLastError(nvx_objectGetContext(g));
            r.error = nvx_stringGetValue(e);
            nvx_release(e);
        }
    }
    // Counts this thread's CPU time alone. Time spent in threads of the encoders shows in the
    // process total, not here.
    r.busy += bench::threadCpuSeconds() - busy0;
}

void printStatus(NVXGraph g)
{
    NVXTable st = nvx_graphGetStatusTable(g);
    for (int32_t i = 0, n = nvx_tableGetKeyCount(st); i < n; ++i) {
        const char* key = nvx_tableGetKeyAt(st, i);
        // Entries of the status table that are not tables themselves are skipped. Only the outer
        // table is released at the end.
        NVXTable node = key ? nvx_tableGetTable(st, key) : nullptr;
        if (!node)
            continue;
        int64_t us = 0, out = 0;
        nvx_tableGetInt(node, "worktimeus", &us);
        nvx_tableGetInt(node, "tablesout", &out);
        const char* name = nvx_tableGetString(node, "name");
        // The rate is measured against the node's own work time: 250 tables in 500000 us print as
        // 500 tables/s. A node with no work time prints 0 instead of dividing by zero.
        std::printf("  %-28s work %8.3f s  %7lld tables out  %9.1f tables/s of its own time\n", name ? name : key,
                    static_cast<double>(us) / 1e6, static_cast<long long>(out),
                    us ? static_cast<double>(out) * 1e6 / static_cast<double>(us) : 0.0);
    }
    nvx_release(st);
}

void printCounters()
{
    // An optional export: an engine library without it simply prints no counters.
    auto counters = reinterpret_cast<const char* (*)()>(dlsym(engine(), "KestrelBench_renderCounters"));
    if (counters)
        std::printf("render counters: %s\n", counters());
}

// Loads the modules, builds and drives one graph or two, prints the figures, tears everything down
// and then probes the output. Returns 2 when a module cannot be loaded, 1 when the encode or the
// probe fails and 0 otherwise. The builders may also end the process themselves.
int runGraphs(Options& o)
{
    NVXContext ctx = nullptr;
    nvx_create(&ctx);
    for (const char* m : {"zvk_ffmpeg05.dll", "zvk_wmf.dll", "zvk_m2tsmux.dll", "zvk_testsource.so"})
        if (!nvx_loadPluginModule(ctx, m)) {
            std::fprintf(stderr, "cannot load %s\n", m);
            return 2;
        }
    // Loaded ahead of the clock, so opening the library does not count in the wall time.
    if (!o.infile.empty())
        engine();
    // Declared before the status nodes that hold its address, so it outlives them.
    CopyingListener listener;
    std::vector<std::unique_ptr<contract::StatusNodeRGB>> status;
    for (const char* name : {"nvxstatus.0", "nvxstatus.1"}) {
        status.push_back(std::make_unique<contract::StatusNodeRGB>(ctx, name, [] {
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
        }));
        status.back()->fillFormats();
        status.back()->setListener(&listener);
    }

    const FormatShape* mux = formatShape(o.format);
    // The baselines are taken after the modules are loaded and before the first graph is built.
    const double cpu0 = bench::cpuSeconds();
    g_loadBefore = bench::loadAverage();
    g_start = std::chrono::steady_clock::now();
    Run run;
    std::vector<NVXGraph> graphs;
    if (mux && o.twoPass && o.sink.empty()) {
        // The ffmpeg builder's first pass: the video chain into the file writer, with the statistics.
        NVXGraph first = nvx_newGraph(ctx, 0);
        // Entered before it is built and driven, so that it is released at the end even if its
        // work fails.
        graphs.push_back(first);
        probe::buildFirstPass(first, mux->shape.videoCodec, muxSettings(*mux, o, 1), videoSource(first, o));
        work(first, run);
    }
    // Made even after a failed first pass, because printStatus below reads this graph in either
    // case.
    NVXGraph g = nvx_newGraph(ctx, 0);
    graphs.push_back(g);
    if (run.ok) {
        if (!o.sink.empty()) {
            buildRenderOnly(g, o);
        } else if (mux) {
            probe::buildMuxGraph(g, mux->shape, muxSettings(*mux, o, 2), videoSource(g, o),
                                 audioSource(g, o, mux->sampleRate));
        } else {
            probe::WmfSettings s;
            s.out = o.out;
            s.bitrate = 4000 * 1024;
            s.maxRate = 6000 * 1024;
            s.audioKbits = 128;
            s.sampleRate = 44100;
            // Two passes work differently here than for the mux formats: one graph gets two video
            // sources, where those run two graphs one after the other.
            std::vector<NVXId> video{videoSource(g, o)};
            if (o.twoPass)
                video.push_back(videoSource(g, o));
            probe::buildWmfGraph(g, s, video, audioSource(g, o, 44100));
        }
        work(g, run);
    }
    // Taken before the reports and the teardown, so neither adds to the figure.
    const double wall = since(g_start);
    const double cpu = bench::cpuSeconds() - cpu0;
    // Worked out from the length at 25 frames a second, not counted: 10 s make 250 frames.
    const double frames = std::round(o.seconds * 25);
    const long rss = bench::peakRssKiB();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s %s%s %dx%d %.1f s%s, %ld cores (%s; %s); load average %.2f before, %.2f after (%ld cores)\n",
                o.infile.empty() ? "test source" : o.infile.c_str(),
                o.sink.empty() ? o.format.c_str() : ("sink " + o.sink).c_str(), o.twoPass ? " two passes" : "", o.width,
                o.height, o.seconds, o.highEntropy ? " high entropy" : "", bench::usableCores(),
                bench::cpuModel().c_str(), bench::vectorWidth().c_str(), g_loadBefore, bench::loadAverage(),
                sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("result %s, %lld steps\n", run.ok ? "ok" : "FAILED", static_cast<long long>(run.steps));
    // With two passes the show is rendered twice. 250 frames in 5 s then print as 50 frames/s and
    // 100 rendered frames/s.
    const double passes = o.twoPass ? 2.0 : 1.0;
    std::printf("wall %.3f s, cpu %.3f s (%.0f %%), peak rss %ld MiB, %.1f frames/s (%.1f rendered frames/s), "
                "driving thread busy %.0f %%\n",
                wall, cpu, 100.0 * cpu / wall, rss / 1024, frames / wall, frames * passes / wall,
                100.0 * run.busy / wall);
    // These counts cover the whole process since its start, so loading the modules is part of
    // them.
    std::printf("page faults: %ld minor (%.1f a frame), %ld major\n", usage.ru_minflt,
                static_cast<double>(usage.ru_minflt) / std::max(1.0, frames * passes), usage.ru_majflt);
    const bench::PainterFigures painted = bench::painterFigures();
    std::printf("prepared in %.3f s (%d documents painted in %.3f s); first frame %.3f s after the start\n",
                g_prepareSeconds, painted.documents, painted.seconds, g_firstFrame);
    if (o.sink.empty())
        std::printf("status listener: %lld positions, %lld pictures copied\n",
                    static_cast<long long>(listener.positions), static_cast<long long>(listener.pictures));
    // Shows the last graph only; the first pass of a two-pass mux run is not listed.
    printStatus(g);
    if (!o.infile.empty())
        printCounters();
    if (!run.ok)
        std::fprintf(stderr, "the encode failed: %s\n", run.error.empty() ? "no reason given" : run.error.c_str());
    // One line with fixed keys for a program to read. It is printed after a failed run too, so the
    // exit code has to be looked at as well.
    if (o.machine)
        std::printf("RESULT wall=%.6f cpu=%.6f rss=%ld frames=%.0f busy=%.6f\n", wall, cpu, rss, frames, run.busy);
    // Teardown runs from users to owners: source nodes, graphs, status nodes, and last the context
    // they were made from.
    for (KestrelINVXSourceNode* node : g_nodes)
        node->release();
    g_nodes.clear();
    for (NVXGraph graph : graphs)
        nvx_release(graph);
    status.clear();
    nvx_destroy(ctx);
    // Runs after graphs and context are gone. An output that cannot be probed turns a good run
    // into exit code 1.
    if (run.ok && o.sink.empty() && o.probe) {
        const bench::Probed p = bench::probeOutput(o.out);
        if (!p.ok) {
            std::fprintf(stderr, "the output does not probe: %s\n", p.error.c_str());
            return 1;
        }
        std::printf("output %s: %s, %s %dx%d, %ld frames (%.2f s), %s\n", o.out.c_str(), p.container.c_str(),
                    p.videoCodec.c_str(), p.width, p.height, p.frames, p.seconds, p.audioCodec.c_str());
    }
    return run.ok ? 0 : 1;
}

// The show cut to its first `seconds` (both lists end there).
std::string cutShow(std::string text, double seconds)
{
    for (const char* list : {"<videotracklist", "<audiotracklist"}) {
        const size_t at = text.find(list);
        // A list that is not in the text passes npos on, and the test below skips it.
        const size_t d = at == std::string::npos ? at : text.find("duration=\"", at);
        if (d == std::string::npos)
            continue;
        // duration=" is 10 characters long, so d + 10 is the first character of the value. With 5
        // seconds, duration="60.5" becomes duration="5". The first duration after the list's tag
        // is the one replaced, so the tag itself must carry it.
        const size_t end = text.find('"', d + 10);
        char value[32];
        std::snprintf(value, sizeof value, "%g", seconds);
        text.replace(d + 10, end - d - 10, value);
    }
    return text;
}

// Returns the exit code for a bad command line, so main can write "return usage()".
int usage()
{
    std::fprintf(stderr,
                 "usage: engine_bench --make-fixture DIR [--size WxH] [--highentropy] [--count N]\n"
                 "       engine_bench --make-long-fixture DIR [--minutes N]\n"
                 "       engine_bench [--infile SHOW.xml] [--format wmv|mux.mpeg2|mux.avi|mux.m2ts.mpeg2.lpcm | "
                 "--sink null|yuv|frames] [--twopass] [--seconds N] [--size WxH] [--highentropy] [--out FILE]\n"
                 "       engine_bench --infile DIR/show.xml --compare [--twopass] [--runs N] [--size WxH]\n"
                 "       engine_bench --grabber\n"
                 "       any of them with --vector-bits 128|256|512\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    std::string fixtureDir, longFixtureDir;
    double minutes = 30.0;
    bench::FixtureOptions fixture;
    // Whether --seconds was given. The value alone cannot tell, because o.seconds is also used
    // when the option is absent.
    bool seconds = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but stands last fails its test, falls through the chain and
        // ends in usage().
        const bool more = i + 1 < argc;
        if (a == "--make-fixture" && more)
            fixtureDir = argv[++i];
        else if (a == "--make-long-fixture" && more)
            longFixtureDir = argv[++i];
        else if (a == "--minutes" && more)
            minutes = std::atof(argv[++i]);
        else if (a == "--infile" && more)
            o.infile = argv[++i];
        else if (a == "--sink" && more)
            o.sink = argv[++i];
        else if (a == "--format" && more)
            o.format = argv[++i];
        else if (a == "--twopass")
            o.twoPass = true;
        else if (a == "--highentropy")
            o.highEntropy = true;
        else if (a == "--seconds" && more) {
            o.seconds = std::atof(argv[++i]);
            seconds = true;
        } else if (a == "--size" && more)
            std::sscanf(argv[++i], "%dx%d", &o.width, &o.height);
        else if (a == "--count" && more)
            fixture.pictures = std::max(1, std::atoi(argv[++i]));
        else if (a == "--pictures" && more)
            std::sscanf(argv[++i], "%dx%d", &fixture.pictureWidth, &fixture.pictureHeight);
        else if (a == "--out" && more)
            o.out = argv[++i];
        else if (a == "--compare")
            o.compare = true;
        else if (a == "--runs" && more)
            o.runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--peer" && more)
            o.peer = argv[++i];
        else if (a == "--grabber")
            o.grabber = true;
        else if (a == "--machine")
            o.machine = true;
        else if (a == "--no-probe")
            o.probe = false;
        else if (a == "--vector-bits" && more) {
            const std::string bits = argv[++i];
            if (bits != "128" && bits != "256" && bits != "512")
                return usage();
            setenv("ZVK_VECTOR_BITS", bits.c_str(), 1); // read once by each of the engine's objects as it loads
        } else
            return usage();
    }
    // A width of 0 means no --size was given and passes here; the size is filled in further down.
    // Sizes must be even because yuv420p stores colour at half the width and height.
    if (o.width < 0 || o.height < 0 || o.width > 1920 || o.height > 1080 || o.width % 2 || o.height % 2) {
        std::fprintf(stderr, "--size takes even sizes up to 1920x1080\n");
        return 2;
    }
    // The fixture modes and the grabber return before a show is read or a format is checked.
    if (!fixtureDir.empty()) {
        // Without --size the fixture keeps its own default size.
        if (o.width) {
            fixture.width = o.width;
            fixture.height = o.height;
        }
        fixture.highEntropy = o.highEntropy;
        std::string error;
        const auto t0 = std::chrono::steady_clock::now();
        if (!bench::makeFixture(fixtureDir, fixture, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("fixture in %s made in %.1f s\n", fixtureDir.c_str(), since(t0));
        return 0;
    }
    if (!longFixtureDir.empty()) {
        std::string error;
        const auto t0 = std::chrono::steady_clock::now();
        if (!bench::makeLongFixture(longFixtureDir, minutes, 20, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("long show in %s/long.xml made in %.1f s\n", longFixtureDir.c_str(), since(t0));
        return 0;
    }
    if (o.grabber)
        return bench::runGrabber();
    if (!o.infile.empty()) {
        std::ifstream in(o.infile);
        std::stringstream text;
        text << in.rdbuf();
        o.showText = text.str();
        if (!in || o.showText.empty()) {
            std::fprintf(stderr, "cannot read %s\n", o.infile.c_str());
            return 2;
        }
        // Leaves o.seconds equal to what is really rendered, as the frame figures are worked out
        // from it. For a 60 s show, --seconds 10 cuts it to 10 s, while --seconds 90 is set back
        // to 60.
        const double length = bench::showSeconds(o.showText);
        if (seconds && o.seconds < length)
            o.showText = cutShow(o.showText, o.seconds);
        else
            o.seconds = length;
    }
    // A sink renders a show, so the test source will not do. Other sink names are refused here,
    // which lets buildRenderOnly tell yuv from the rest by one comparison.
    if (!o.sink.empty() && (o.infile.empty() || (o.sink != "null" && o.sink != "yuv" && o.sink != "frames"))) {
        std::fprintf(stderr, "--sink null|yuv|frames renders a show given with --infile\n");
        return 2;
    }
    // The file is opened before the run, so a bad path fails at once, and "wb" empties a file left
    // from an earlier run.
    if (o.sink == "frames") {
        if (o.out.empty()) {
            std::fprintf(stderr, "--sink frames writes to the file given with --out\n");
            return 2;
        }
        g_sink.saved = std::fopen(o.out.c_str(), "wb");
        if (!g_sink.saved) {
            std::fprintf(stderr, "cannot write %s: %s\n", o.out.c_str(), std::strerror(errno));
            return 1;
        }
    }
    const bool wmv = o.format == "wmv";
    const FormatShape* mux = formatShape(o.format);
    // Past this test mux is null only for wmv, which is what the uses of mux-> below rely on.
    if (!wmv && !mux) {
        std::fprintf(stderr, "unknown format %s\n", o.format.c_str());
        return 2;
    }
    if (!o.width) {
        o.width = wmv ? 1280 : mux->width;
        o.height = wmv ? 720 : mux->height;
    }
    if (o.out.empty())
        o.out = std::string("/tmp/engine_bench") + (wmv ? ".wmv" : mux->extension);
    // The graphs take file URIs, which name absolute paths.
    o.out = std::filesystem::absolute(o.out).lexically_normal().string();
    if (o.compare) {
        if (o.infile.empty() || !wmv || !o.sink.empty()) {
            std::fprintf(stderr, "--compare runs the WMV show of a fixture given with --infile\n");
            return 2;
        }
        // An explicit --peer wins over the script path set at build time.
        if (o.peer.empty())
            o.peer = ENGINE_BENCH_PEER_SCRIPT;
        return bench::compare(o, argv[0]);
    }
    const int result = runGraphs(o);
    // Frames are written through a buffer, so a full disk may show up only when the file is
    // closed. In that case the result of the run gives way to 1.
    if (g_sink.saved && std::fclose(g_sink.saved) != 0) {
        std::fprintf(stderr, "cannot write %s\n", o.out.c_str());
        return 1;
    }
    return result;
}
