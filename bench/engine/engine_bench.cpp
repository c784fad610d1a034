// engine_bench: figures of the engine's graphs.
//   engine_bench --make-fixture DIR          the benchmark's pictures, music, DIR/show.xml and the peer's filters
//   engine_bench --infile SHOW.xml [--format wmv|mux.mpeg2] [--twopass] [--size WxH] [--out FILE]
//   engine_bench --infile SHOW.xml --sink null|yuv [--size WxH]   render only / render and convert
//   engine_bench [--format ...] [--seconds N] [--highentropy]   encode only, fed by the test source module
// Reports wall time, CPU time, peak RSS, frames per second, the driving thread's busy share and each node's work
// time (from the status table).
#include "bench/engine/fixture.h"
#include "engine/include/kestrel_abi.h"
#include "engine/include/nvx.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options
{
    std::string infile; // empty: the test source module
    std::string showText;
    std::string sink;    // null or yuv: no encoder
    std::string format = "wmv";
    bool twoPass = false;
    bool highEntropy = false;
    double seconds = 9.0;
    int width = 0, height = 0;
    std::string out;
};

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

void link(NVXGraph g, NVXId a, const char* pa, NVXId b, const char* pb)
{
    if (!nvx_graphCreateConnection(g, nvx_graphFindNodePort(g, a, pa), nvx_graphFindNodePort(g, b, pb))) {
        std::fprintf(stderr, "cannot connect %s to %s\n", pa, pb);
        std::exit(2);
    }
}

void command(NVXGraph g, const char* cmd, NVXTable t, const char* name, NVXId node, const char* portName)
{
    NVXNode n = nullptr;
    nvx_graphAddNewStaticCommandNode(g, cmd, t, name, &n);
    const NVXId id = nvx_nodeGetID(n);
    nvx_release(n);
    link(g, node, portName, id, name);
}

std::string exeFolder()
{
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./engine_bench");
    return path.substr(0, path.rfind('/'));
}

// The engine as the program loads it, and the node objects the builders hold until the graph is done.
void* engine()
{
    static void* handle = [] {
        void* h = dlopen((exeFolder() + "/kestrelplugin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "%s\n", dlerror());
            std::exit(2);
        }
        return h;
    }();
    return handle;
}
std::vector<KestrelINVXSourceNode*> g_nodes;

std::string engineError()
{
    auto getLastError = reinterpret_cast<decltype(&Kestrel_getLastError)>(dlsym(engine(), "Kestrel_getLastError"));
    KestrelIError* e = getLastError ? getLastError() : nullptr;
    const std::string text = e ? e->getString() : "unknown error";
    if (e)
        e->release();
    return text;
}

NVXId kestrelAnimation(NVXGraph g, const Options& o, NVXId* port)
{
    static const std::string animations = "file://" + exeFolder() + "/animations/";
    static const std::string filters = "file://" + exeFolder() + "/filter/";
    auto create =
        reinterpret_cast<decltype(&Kestrel_getAnimationNVXNode)>(dlsym(engine(), "Kestrel_getAnimationNVXNode"));
    KestrelNodeRequest request{0, g, nullptr};
    KestrelVideoNodeSettings s{};
    s.width = o.width;
    s.height = o.height;
    s.renderDescription = o.showText.c_str();
    s.baseUri = "file:///C:/";
    s.frameRateNum = 25;
    s.frameRateDen = 1;
    s.filterBaseUri = filters.c_str();
    s.animationBaseUri = animations.c_str();
    s.themeBaseUri = "";
    KestrelINVXSourceNode* node = create ? create(&request, &s) : nullptr;
    if (!node) {
        std::fprintf(stderr, "kestrel cant create an animation node: %s\n", engineError().c_str());
        std::exit(2);
    }
    g_nodes.push_back(node);
    *port = node->outputPortId();
    return node->nodeId();
}

NVXId kestrelAudio(NVXGraph g, const Options& o, int rate, NVXId* port)
{
    auto create = reinterpret_cast<decltype(&Kestrel_getAudioNVXNode)>(dlsym(engine(), "Kestrel_getAudioNVXNode"));
    KestrelNodeRequest request{0, g, nullptr};
    KestrelAudioNodeSettings s{};
    s.sampleRate = rate;
    s.bitrate = 128;
    s.renderDescription = o.showText.c_str();
    s.baseUri = "file:///C:/";
    KestrelINVXSourceNode* node = create ? create(&request, &s) : nullptr;
    if (!node) {
        std::fprintf(stderr, "kestrel cant create an audio node: %s\n", engineError().c_str());
        std::exit(2);
    }
    g_nodes.push_back(node);
    *port = node->outputPortId();
    return node->nodeId();
}

// Connects a source's output (the engine's node or the test module's) to a port of another node.
void linkSource(NVXGraph g, NVXId source, NVXId sourcePort, NVXId b, const char* pb)
{
    const NVXId out = sourcePort ? sourcePort : nvx_graphFindNodePort(g, source, "kestrel.animation.out")
                                                    ? nvx_graphFindNodePort(g, source, "kestrel.animation.out")
                                                    : nvx_graphFindNodePort(g, source, "kestrel.audio.out");
    if (!nvx_graphCreateConnection(g, out, nvx_graphFindNodePort(g, b, pb))) {
        std::fprintf(stderr, "cannot connect the source to %s\n", pb);
        std::exit(2);
    }
}

// A sink that takes every table: the render-only figures.
struct NullSink
{
    NVXList in = nullptr;
    int64_t frames = 0;
    static int32_t connect(NVXGraph, NVXId, NVXId, NVXList queue, void* user) noexcept
    {
        static_cast<NullSink*>(user)->in = queue;
        return 1;
    }
    static int32_t work(NVXGraph g, NVXId node, void* user) noexcept
    {
        auto* self = static_cast<NullSink*>(user);
        while (NVXTable t = self->in ? static_cast<NVXTable>(nvx_listPopFront(self->in)) : nullptr) {
            int64_t eos = 0;
            if (nvx_tableGetInt(t, "endofstream", &eos) && eos)
                nvx_nodeSetFinishedForNow(g, node, 1);
            else
                ++self->frames;
            nvx_release(t);
        }
        return 1;
    }
};
NullSink g_sink;

void buildRenderOnly(NVXGraph g, const Options& o)
{
    NVXId port = 0;
    const NVXId a = kestrelAnimation(g, o, &port);
    const NVXId sink = nvx_graphNewNode(g, "sink", &g_sink, NullSink::work, nullptr);
    NVXList formats = nullptr;
    if (o.sink == "yuv") {
        formats = nvx_newList(nvx_objectGetContext(g), -1);
        NVXTable f = nvx_newTable(nvx_objectGetContext(g));
        nvx_tableSetString(f, "format", "yuv420p");
        nvx_listPushBack(formats, f);
        nvx_release(f);
    }
    nvx_nodeAddPort(g, sink, "sink.in", NVX_PORT_IN, NVX_PORT_DATA, formats, 1, 1, NullSink::connect);
    nvx_release(formats);
    if (o.sink == "yuv") {
        const NVXId conv = make(g, "ffmpeg05.imageconverter");
        link(g, sink, "sink.in", conv, "ffmpeg05.imageconvert.out");
        linkSource(g, a, port, conv, "ffmpeg05.imageconvert.in");
    } else {
        linkSource(g, a, port, sink, "sink.in");
    }
}

NVXId animation(NVXGraph g, const Options& o, NVXId* port)
{
    *port = 0;
    if (!o.infile.empty())
        return kestrelAnimation(g, o, port);
    const NVXId id = make(g, "test.animation");
    NVXTable s = nvx_newTable(nvx_objectGetContext(g));
    nvx_tableSetString(s, "command", "settings");
    nvx_tableSetInt(s, "width", o.width);
    nvx_tableSetInt(s, "height", o.height);
    nvx_tableSetFract(s, "framerate", 0, 25, 1);
    nvx_tableSetDouble(s, "length", o.seconds);
    nvx_tableSetInt(s, "highentropy", o.highEntropy ? 1 : 0);
    nvx_graphDoNodeCommand(g, id, s);
    nvx_release(s);
    return id;
}

NVXId audioSource(NVXGraph g, const Options& o, int rate, NVXId* port)
{
    *port = 0;
    if (!o.infile.empty())
        return kestrelAudio(g, o, rate, port);
    const NVXId id = make(g, "test.audio");
    NVXTable s = nvx_newTable(nvx_objectGetContext(g));
    nvx_tableSetString(s, "command", "settings");
    nvx_tableSetInt(s, "samplerate", rate);
    nvx_tableSetDouble(s, "length", o.seconds);
    nvx_graphDoNodeCommand(g, id, s);
    nvx_release(s);
    return id;
}

void buildWmv(NVXGraph g, const Options& o)
{
    NVXContext ctx = nvx_objectGetContext(g);
    const NVXId enc = make(g, "wmf.encoder");
    NVXTable p = nvx_newTable(ctx);
    nvx_tableSetInt(p, "bitrate", 4000 * 1024);
    nvx_tableSetInt(p, "bitrate.max", 6000 * 1024);
    nvx_tableSetString(p, "uri", o.out.c_str());
    nvx_tableSetInt(p, "bitrate.audio", 128);
    nvx_tableSetInt(p, "samplerate", 44100);
    nvx_tableSetInt(p, "channels", 2);
    command(g, "read", p, "command::properties", enc, "wmf.encoder.command.in");
    nvx_release(p);
    for (int pass = 0; pass < (o.twoPass ? 2 : 1); ++pass) {
        NVXId port = 0;
        const NVXId a = animation(g, o, &port), c1 = make(g, "ffmpeg05.imageconverter"),
                    f = make(g, "framerateconvert"), c2 = make(g, "ffmpeg05.imageconverter");
        link(g, enc, pass ? "wmf.encoder.video.in.secondpass" : "wmf.encoder.video.in", c2,
             "ffmpeg05.imageconvert.out");
        link(g, f, "framerateconvert.out", c2, "ffmpeg05.imageconvert.in");
        link(g, c1, "ffmpeg05.imageconvert.out", f, "framerateconvert.in");
        linkSource(g, a, port, c1, "ffmpeg05.imageconvert.in");
    }
    NVXId aport = 0;
    const NVXId au = audioSource(g, o, 44100, &aport), ac = make(g, "ffmpeg05.audioconvert");
    link(g, enc, "wmf.encoder.audio.in", ac, "ffmpeg05.audioconvert.out");
    linkSource(g, au, aport, ac, "ffmpeg05.audioconvert.in");
}

void buildMpeg2(NVXGraph g, const Options& o)
{
    NVXContext ctx = nvx_objectGetContext(g);
    const NVXId mux = make(g, "ffmpeg05.muxxer");
    NVXTable p = nvx_newTable(ctx);
    nvx_tableSetString(p, "format", "mux.mpeg2");
    nvx_tableSetInt(p, "mux.streamcount", 2);
    nvx_tableSetString(p, "uri", o.out.c_str());
    command(g, "read", p, "command::muxxer.properties", mux, "ffmpeg05.muxxer.commandin");
    nvx_release(p);
    NVXTable v = nvx_newTable(ctx);
    nvx_tableSetString(v, "mediatype", "video");
    nvx_tableSetString(v, "format", "mpeg2.video");
    nvx_tableSetInt(v, "bitrate", 6000 * 1024);
    nvx_tableSetInt(v, "bitrate.max", 9000 * 1024);
    nvx_tableSetInt(v, "width", o.width);
    nvx_tableSetInt(v, "height", o.height);
    nvx_tableSetFract(v, "framerate", 0, 25, 1);
    nvx_tableSetInt(v, "usebframes", 1);
    nvx_tableSetInt(v, "bframe.countpernonbframe", 1);
    nvx_tableSetInt(v, "gopsize", 12);
    nvx_tableSetInt(v, "vbr", 1);
    nvx_tableSetInt(v, "vbvbuffersize", 1835008);
    NVXTable w = nvx_newTable(ctx);
    nvx_tableSet(w, "contentdescription", nvx_asValue(v));
    command(g, "write", w, "command:write", mux, "ffmpeg05.muxxer.video.0.commandin");
    nvx_release(w);
    nvx_release(v);
    const NVXId venc = make(g, "ffmpeg05.encoder"), frc = make(g, "framerateconvert"),
                rs = make(g, "ffmpeg05.imageresizer"), cv = make(g, "ffmpeg05.imageconverter");
    NVXId port = 0;
    const NVXId a = animation(g, o, &port);
    link(g, mux, "ffmpeg05.muxxer.video.0.in", venc, "ffmpeg05.encoder.out");
    link(g, venc, "ffmpeg05.encoder.in", frc, "framerateconvert.out");
    link(g, frc, "framerateconvert.in", rs, "ffmpeg05.imageresize.out");
    link(g, rs, "ffmpeg05.imageresize.in", cv, "ffmpeg05.imageconvert.out");
    linkSource(g, a, port, cv, "ffmpeg05.imageconvert.in");
    NVXTable as = nvx_newTable(ctx);
    nvx_tableSetString(as, "mediatype", "audio");
    nvx_tableSetString(as, "format", "mp2.audio");
    nvx_tableSetInt(as, "bitrate", 192);
    nvx_tableSetInt(as, "samplerate", 48000);
    nvx_tableSetInt(as, "channels", 2);
    w = nvx_newTable(ctx);
    nvx_tableSet(w, "contentdescription", nvx_asValue(as));
    command(g, "write", w, "command:write", mux, "ffmpeg05.muxxer.audio.0.commandin");
    nvx_release(w);
    nvx_release(as);
    NVXId aport = 0;
    const NVXId aenc = make(g, "ffmpeg05.encoder"), ac = make(g, "ffmpeg05.audioconvert"),
                au = audioSource(g, o, 48000, &aport);
    link(g, mux, "ffmpeg05.muxxer.audio.0.in", aenc, "ffmpeg05.encoder.out");
    link(g, aenc, "ffmpeg05.encoder.in", ac, "ffmpeg05.audioconvert.out");
    linkSource(g, au, aport, ac, "ffmpeg05.audioconvert.in");
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The show's length: the video list's duration (the benchmark's shows set it).
double showSeconds(const std::string& text)
{
    const size_t list = text.find("<videotracklist");
    const size_t at = list == std::string::npos ? list : text.find("duration=\"", list);
    return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 10);
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--make-fixture" && i + 1 < argc) {
            std::string error;
            if (!bench::makeFixture(argv[++i], error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            return 0;
        } else if (a == "--infile" && i + 1 < argc)
            o.infile = argv[++i];
        else if (a == "--sink" && i + 1 < argc)
            o.sink = argv[++i];
        else if (a == "--format" && i + 1 < argc)
            o.format = argv[++i];
        else if (a == "--twopass")
            o.twoPass = true;
        else if (a == "--highentropy")
            o.highEntropy = true;
        else if (a == "--seconds" && i + 1 < argc)
            o.seconds = std::atof(argv[++i]);
        else if (a == "--size" && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &o.width, &o.height);
        else if (a == "--out" && i + 1 < argc)
            o.out = argv[++i];
        else {
            std::fprintf(stderr, "usage: engine_bench --make-fixture DIR\n"
                                 "       engine_bench [--infile SHOW.xml] [--format wmv|mux.mpeg2 | --sink null|yuv] "
                                 "[--twopass] [--seconds N] [--size WxH] [--highentropy] [--out FILE]\n");
            return 2;
        }
    }
    if (!o.infile.empty()) {
        std::ifstream in(o.infile);
        std::stringstream text;
        text << in.rdbuf();
        o.showText = text.str();
        if (!in || o.showText.empty()) {
            std::fprintf(stderr, "cannot read %s\n", o.infile.c_str());
            return 2;
        }
        o.seconds = showSeconds(o.showText);
    }
    if (!o.sink.empty() && (o.infile.empty() || (o.sink != "null" && o.sink != "yuv"))) {
        std::fprintf(stderr, "--sink null|yuv renders a show given with --infile\n");
        return 2;
    }
    const bool wmv = o.format == "wmv";
    if (!wmv && o.format != "mux.mpeg2") {
        std::fprintf(stderr, "unknown format %s\n", o.format.c_str());
        return 2;
    }
    if (!o.width) {
        o.width = wmv ? 1280 : 720;
        o.height = wmv ? 720 : 576;
    }
    if (o.out.empty())
        o.out = std::string("/tmp/engine_bench") + (wmv ? ".wmv" : ".mpg");

    NVXContext ctx = nullptr;
    nvx_create(&ctx);
    for (const char* m : {"zvk_ffmpeg05.dll", "zvk_wmf.dll", "zvk_testsource.so"})
        if (!nvx_loadPluginModule(ctx, m)) {
            std::fprintf(stderr, "cannot load %s\n", m);
            return 2;
        }
    NVXGraph g = nvx_newGraph(ctx, 0);
    if (!o.sink.empty())
        buildRenderOnly(g, o);
    else if (wmv)
        buildWmv(g, o);
    else
        buildMpeg2(g, o);

    const double cpu0 = cpuSeconds();
    const double busy0 = threadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    int64_t steps = 0;
    bool ok = true;
    while (!nvx_graphGetFinishedForNow(g)) {
        ++steps;
        if (!nvx_graphWork(g)) {
            ok = false;
            break;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpuSeconds() - cpu0;
    const double busy = threadCpuSeconds() - busy0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const double frames = std::round(o.seconds * 25) * (o.twoPass ? 2 : 1);
    std::printf("%s %s%s %dx%d %.1f s%s, %ld cores\n", o.infile.empty() ? "test source" : o.infile.c_str(),
                o.sink.empty() ? o.format.c_str() : ("sink " + o.sink).c_str(), o.twoPass ? " two passes" : "",
                o.width, o.height, o.seconds, o.highEntropy ? " high entropy" : "", sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("result %s, %lld steps\n", ok ? "ok" : "FAILED", static_cast<long long>(steps));
    std::printf("wall %.3f s, cpu %.3f s (%.0f %%), peak rss %ld MiB, %.1f frames/s, driving thread busy %.0f %%\n",
                wall, cpu, 100.0 * cpu / wall, u.ru_maxrss / 1024, frames / wall, 100.0 * busy / wall);
    NVXTable st = nvx_graphGetStatusTable(g);
    for (int32_t i = 0, n = nvx_tableGetKeyCount(st); i < n; ++i) {
        const char* key = nvx_tableGetKeyAt(st, i);
        NVXTable node = key ? nvx_tableGetTable(st, key) : nullptr;
        if (!node)
            continue;
        int64_t us = 0, calls = 0, out = 0;
        nvx_tableGetInt(node, "worktimeus", &us);
        nvx_tableGetInt(node, "workcalls", &calls);
        nvx_tableGetInt(node, "tablesout", &out);
        const char* name = nvx_tableGetString(node, "name");
        std::printf("  %-28s work %8.3f s  %7lld tables out  %8.1f tables/s of its own time\n", name ? name : key,
                    static_cast<double>(us) / 1e6, static_cast<long long>(out),
                    us ? static_cast<double>(out) * 1e6 / static_cast<double>(us) : 0.0);
    }
    nvx_release(st);
    if (!ok) {
        NVXString e = nvx_getLastError(ctx);
        std::fprintf(stderr, "%s\n", nvx_stringGetValue(e));
        nvx_release(e);
    }
    for (KestrelINVXSourceNode* node : g_nodes)
        node->release();
    nvx_release(g);
    nvx_destroy(ctx);
    return ok ? 0 : 1;
}
