// engine_bench: encode-only figures of the engine's graphs fed by the test source module (no renderer yet).
//   engine_bench [--format wmv|mux.mpeg2] [--twopass] [--seconds N] [--size WxH] [--highentropy] [--out FILE]
// Reports wall time, CPU time, peak RSS, frames per second and each node's work time (from the status table).
#include "engine/include/nvx.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options
{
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

NVXId animation(NVXGraph g, const Options& o)
{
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

NVXId audioSource(NVXGraph g, const Options& o, int rate)
{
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
        const NVXId a = animation(g, o), c1 = make(g, "ffmpeg05.imageconverter"), f = make(g, "framerateconvert"),
                    c2 = make(g, "ffmpeg05.imageconverter");
        link(g, enc, pass ? "wmf.encoder.video.in.secondpass" : "wmf.encoder.video.in", c2,
             "ffmpeg05.imageconvert.out");
        link(g, f, "framerateconvert.out", c2, "ffmpeg05.imageconvert.in");
        link(g, c1, "ffmpeg05.imageconvert.out", f, "framerateconvert.in");
        link(g, a, "kestrel.animation.out", c1, "ffmpeg05.imageconvert.in");
    }
    const NVXId au = audioSource(g, o, 44100), ac = make(g, "ffmpeg05.audioconvert");
    link(g, enc, "wmf.encoder.audio.in", ac, "ffmpeg05.audioconvert.out");
    link(g, ac, "ffmpeg05.audioconvert.in", au, "kestrel.audio.out");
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
                rs = make(g, "ffmpeg05.imageresizer"), cv = make(g, "ffmpeg05.imageconverter"), a = animation(g, o);
    link(g, mux, "ffmpeg05.muxxer.video.0.in", venc, "ffmpeg05.encoder.out");
    link(g, venc, "ffmpeg05.encoder.in", frc, "framerateconvert.out");
    link(g, frc, "framerateconvert.in", rs, "ffmpeg05.imageresize.out");
    link(g, rs, "ffmpeg05.imageresize.in", cv, "ffmpeg05.imageconvert.out");
    link(g, cv, "ffmpeg05.imageconvert.in", a, "kestrel.animation.out");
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
    const NVXId aenc = make(g, "ffmpeg05.encoder"), ac = make(g, "ffmpeg05.audioconvert"),
                au = audioSource(g, o, 48000);
    link(g, mux, "ffmpeg05.muxxer.audio.0.in", aenc, "ffmpeg05.encoder.out");
    link(g, aenc, "ffmpeg05.encoder.in", ac, "ffmpeg05.audioconvert.out");
    link(g, ac, "ffmpeg05.audioconvert.in", au, "kestrel.audio.out");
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
        if (a == "--format" && i + 1 < argc)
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
            std::fprintf(stderr, "usage: engine_bench [--format wmv|mux.mpeg2] [--twopass] [--seconds N] "
                                 "[--size WxH] [--highentropy] [--out FILE]\n");
            return 2;
        }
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
    if (wmv)
        buildWmv(g, o);
    else
        buildMpeg2(g, o);

    const double cpu0 = cpuSeconds();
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
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const double frames = o.seconds * 25 * (o.twoPass ? 2 : 1);
    std::printf("format %s%s %dx%d %.1f s%s\n", o.format.c_str(), o.twoPass ? " two passes" : "", o.width, o.height,
                o.seconds, o.highEntropy ? " high entropy" : "");
    std::printf("result %s, %lld steps\n", ok ? "ok" : "FAILED", static_cast<long long>(steps));
    std::printf("wall %.3f s, cpu %.3f s (%.0f %%), peak rss %ld MiB, %.1f frames/s\n", wall, cpu, 100.0 * cpu / wall,
                u.ru_maxrss / 1024, frames / wall);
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
    nvx_release(g);
    nvx_destroy(ctx);
    return ok ? 0 : 1;
}
