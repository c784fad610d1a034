/*
 * Times the engine against an ffmpeg peer and prints the figures as a Markdown report. The
 * comparison starts this same program and the peer script as child processes in turn, collects
 * their samples into medians and ranges, then probes the two result files and scores chosen frames
 * against each other. It needs a fixture folder whose peer filter was made for the same output
 * size. The grabber run stays in this process: it times a node graph that fetches a short window
 * of a generated clip, then the cost of two swscale flag sets. The small functions at the top read
 * figures of the calling process or of the machine.
 */
#include "bench/engine/runs.h"

#include "bench/engine/fixture.h"
#include "bench/engine/outputs.h"
#include "engine/include/nvx.h"
#include "engine/nvx/tests/contract_nodes.h"
#include "engine/tests/media_gen/media_gen.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace bench {

// User plus system time of all threads of this process since it started, so a stretch of work is
// the difference of two calls. Child processes are not included.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts the calling thread alone; both readings of an interval must come from the same thread.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A high-water mark that never falls during the life of the process, which is why each measured
// run needs a process of its own. Linux gives it in KiB.
long peakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Follows the affinity mask, so a process started on two cores of a larger machine gets 2; the
// count of online processors is only the fallback when the mask cannot be read.
long usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return sysconf(_SC_NPROCESSORS_ONLN);
}

std::string cpuModel()
{
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("model name", 0) == 0) {
            const size_t colon = line.find(':');
            // Skips the colon and the blank after it, so "model name : X" gives "X".
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown CPU";
}

std::string vectorWidth()
{
    const char* bits = std::getenv("ZVK_VECTOR_BITS");
    return bits ? std::string("kernels at most ") + bits + " bits"
                : std::string("kernels as wide as the processor has");
}

// The first field of the file is the one-minute average; -1 tells that it could not be read.
double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = -1;
    return in >> load ? load : -1;
}

// A plain text search instead of XML parsing: it takes the first duration attribute after the
// start of the track list. The 10 is the length of the searched text up to and including its
// opening quote, and atof stops at the closing one, so duration="36.4" gives 36.4. Without a list
// or an attribute the result is 0.
double showSeconds(const std::string& text)
{
    const size_t list = text.find("<videotracklist");
    const size_t at = list == std::string::npos ? list : text.find("duration=\"", list);
    return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 10);
}

namespace {

// One measured run; the figures count only when ok is set.
struct Sample
{
    bool ok = false;
    double wall = 0, cpu = 0, rssMiB = 0, fps = 0;
};

// The first `count` of the cores this process may use (all of them when it may use no more).
std::vector<int> firstCores(int count)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE && static_cast<int>(cores.size()) < count; ++c)
            if (CPU_ISSET(c, &set))
                cores.push_back(c);
    return cores;
}

// Restricts the calling process to the first `count` cores it may use (count 0: leaves it as it is), so that a run
// started on a set of cores (taskset) stays on them.
void restrictCores(int count)
{
    if (count <= 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : firstCores(count))
        CPU_SET(c, &set);
    // An empty mask means the cores could not be read, and the affinity is then left alone. A mask
    // set here survives exec and is inherited by child processes, so whatever the peer script
    // starts is bound by it too.
    if (CPU_COUNT(&set) > 0)
        sched_setaffinity(0, sizeof set, &set);
}

// A steady clock, so that setting the system time during a run cannot distort a difference; its
// zero point means nothing.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Our side in a process of its own (so that its peak RSS is its own), reporting through its RESULT line.
Sample runOurs(const std::vector<std::string>& args, int cores, double frames)
{
    Sample s;
    int fds[2];
    if (pipe(fds) != 0)
        return s;
    const pid_t pid = fork();
    if (pid == 0) {
        restrictCores(cores);
        // Only standard output goes into the pipe; the child's error messages still reach the
        // caller's stderr.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves the stdio buffers copied from the parent
        // unwritten, so pending report text is not printed twice.
        _exit(127);
    }
    // The parent has to give up its own write end, or the read loop below would never see the end
    // of the pipe.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    // Reads to the end before waiting: a child that filled the pipe while the parent sat in
    // waitpid would block for good.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t at = text.find("RESULT ");
    // A RESULT line alone is not enough, since the child may still fail after printing it.
    if (at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "our run failed:\n%s\n", text.c_str());
        return s;
    }
    double wall = 0, cpu = 0, busy = 0, shown = 0;
    long rss = 0;
    // The field order is a contract with the child's output, and all five values must parse. The
    // last two are read but not used.
    if (std::sscanf(text.c_str() + at, "RESULT wall=%lf cpu=%lf rss=%ld frames=%lf busy=%lf", &wall, &cpu, &rss, &shown,
                    &busy) != 5)
        return s;
    s.ok = true;
    s.wall = wall;
    s.cpu = cpu;
    s.rssMiB = static_cast<double>(rss) / 1024.0;
    // Divides by the frame count the caller passed in, the same one the peer gets, so both rates
    // rest on the same amount of work.
    s.fps = frames / wall;
    return s;
}

// The peer: peer.sh with ffmpeg in its place, measured by wait4 on its process.
Sample runPeer(const std::string& script, const std::string& dir, const std::string& out, bool twoPass, int cores,
               double frames)
{
    Sample s;
    const double t0 = now();
    const pid_t pid = fork();
    if (pid == 0) {
        restrictCores(cores);
        // Set after the fork, so the parent's environment does not change between runs.
        setenv("PEER_BARE", "1", 1);
        setenv("PEER_PASSES", twoPass ? "2" : "1", 1);
        // Keeps the script's standard output out of the report; its errors stay visible.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl("/bin/bash", "bash", script.c_str(), dir.c_str(), out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage u{};
    // The usage covers the child and the descendants it has waited for. Times add up over them,
    // but the peak RSS is that of the largest single process.
    wait4(pid, &status, 0, &u);
    s.wall = now() - t0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the peer failed (status %d)\n", status);
        return s;
    }
    s.ok = true;
    s.cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    s.rssMiB = static_cast<double>(u.ru_maxrss) / 1024.0;
    s.fps = frames / s.wall;
    return s;
}

struct Spread
{
    double median = 0, min = 0, max = 0;
};

// Takes a copy, since sorting must not disturb the caller's order of runs. An even count averages
// the middle two: 10, 12, 20 and 30 give a median of 16. No values give zeros.
Spread spread(std::vector<double> v)
{
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return s;
}

// Builds "median (min–max)", such as "24.6 (23.9–25.1)". The format must take exactly one double.
std::string cell(const Spread& s, const char* format)
{
    char a[32], b[32], c[32];
    std::snprintf(a, sizeof a, format, s.median);
    std::snprintf(b, sizeof b, format, s.min);
    std::snprintf(c, sizeof c, format, s.max);
    return std::string(a) + " (" + b + "–" + c + ")";
}

std::string ffmpegVersion()
{
    FILE* p = popen("ffmpeg -version 2>/dev/null", "r");
    if (!p)
        return "unknown";
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    std::string text = got ? line : "unknown";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const size_t copyright = text.find(" Copyright");
    return copyright == std::string::npos ? text : text.substr(0, copyright);
}

// The plane averaged over 4 x 4 blocks (an empty plane stays empty).
std::vector<unsigned char> quarterSize(const std::vector<unsigned char>& plane, int width, int height)
{
    // Integer division drops up to three columns and rows at the right and bottom; 1280 x 720
    // becomes 320 x 180.
    const int w = width / 4, h = height / 4;
    std::vector<unsigned char> out;
    if (plane.size() < static_cast<size_t>(width) * height)
        return out;
    out.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    sum += plane[static_cast<size_t>(y * 4 + j) * width + x * 4 + i];
            // Adding 8 rounds to nearest: a sum of 1000 is 62.5 a pixel and becomes 63.
            out[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>((sum + 8) / 16);
        }
    return out;
}

} // namespace

// Returns 0 when both outputs probe equal, 1 when a run fails or the outputs differ, and 2 when
// the fixture or the program's own path is unusable. The SSIM values are printed for the reader
// and do not change the result.
int compare(const Options& o, const char* argv0)
{
    (void)argv0;
    // The fixture folder is where the show file lies: "shows/a.xml" gives "shows", and a bare
    // "a.xml" gives the current folder.
    const std::string dir = o.infile.substr(0, o.infile.rfind('/') == std::string::npos ? 0 : o.infile.rfind('/'));
    const std::string folder = dir.empty() ? "." : dir;
    {
        std::ifstream in(folder + "/peer.filter");
        std::stringstream text;
        text << in.rdbuf();
        // The peer's size is written into its filter graph, so a mismatch must stop the comparison
        // before anything is timed. The closing colon keeps 1280x720 from matching 1280x7200.
        const std::string size = "s=" + std::to_string(o.width) + "x" + std::to_string(o.height) + ":";
        if (!in || text.str().find(size) == std::string::npos) {
            std::fprintf(stderr, "%s/peer.filter is not for %dx%d: make the fixture with --size %dx%d\n",
                         folder.c_str(), o.width, o.height, o.width, o.height);
            return 2;
        }
    }
    // readlink adds no terminating zero; the cleared buffer and the spare byte provide it.
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 2;
    // Both names come from the requested output: "a.wmv" leads to "a.ours.wmv" and "a.peer.wmv".
    // Every run gets the same two paths, so the checks at the end look at what the last runs left
    // there.
    const std::string ours = o.out.substr(0, o.out.rfind('.')) + ".ours.wmv";
    const std::string peer = o.out.substr(0, o.out.rfind('.')) + ".peer.wmv";
    std::vector<std::string> args = {self,
                                     "--infile",
                                     o.infile,
                                     "--format",
                                     "wmv",
                                     "--size",
                                     std::to_string(o.width) + "x" + std::to_string(o.height),
                                     "--out",
                                     ours,
                                     "--machine",
                                     "--no-probe"};
    if (o.twoPass)
        args.push_back("--twopass");
    // Rounded because a product such as 36.4 x 25 may land just beside 910 in floating point.
    const double frames = std::round(o.seconds * 25);

    std::printf("## WMV %dx%d, %s, %.0f frames: ours beside the ffmpeg peer\n\n", o.width, o.height,
                o.twoPass ? "two passes (the peer in two passes too)" : "one pass", frames);
    std::printf("Machine: nproc %ld, %s (%s); %s. One warm-up, then %d interleaved runs each; fps = frames of the show "
                "/ wall time. Other work on the machine adds noise: the load is the machine's load average over the "
                "last minute before each run (runnable threads; %ld cores).\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), cpuModel().c_str(), vectorWidth().c_str(), ffmpegVersion().c_str(),
                o.runs, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("| cores | side | fps, median (min–max) | wall s | CPU s | peak RSS MiB | load |\n"
                "|---|---|---|---|---|---|---|\n");
    // Shows the heading before the long runs start, even when the output goes to a file.
    std::fflush(stdout);
    bool ok = true;
    // 0 stands for no restriction. On eight usable cores both settings are run, on two only the
    // second.
    for (const int cores : {0, 2}) {
        // On two usable cores or fewer, "all" and "two" are the same run.
        if (cores == 0 && usableCores() <= 2)
            continue;
        std::string label = "all " + std::to_string(usableCores());
        if (cores) {
            const std::vector<int> two = firstCores(cores);
            // Names the cores really used, so a process confined to cores 4 and 5 is labelled "2
            // (taskset -c 4,5)" and the run can be repeated by hand.
            label = std::to_string(two.size()) + " (taskset -c";
            for (size_t i = 0; i < two.size(); ++i)
                label += (i ? "," : " ") + std::to_string(two[i]);
            label += ")";
        }
        // The warm-up samples are thrown away, but a failure here already ends the comparison. The
        // call stands left of && so that it is made whatever ok holds.
        ok = runOurs(args, cores, frames).ok && ok;
        ok = runPeer(o.peer, folder, peer, o.twoPass, cores, frames).ok && ok;
        // Index 0 is our side and index 1 the peer, here and in the loops below.
        std::vector<double> fps[2], wall[2], cpu[2], rss[2], load[2];
        for (int r = 0; r < o.runs && ok; ++r) {
            // Read just before each run, so that the run's own threads are not yet in it, although
            // the average still carries part of the run before.
            load[0].push_back(loadAverage());
            const Sample ours = runOurs(args, cores, frames);
            load[1].push_back(loadAverage());
            // The peer starts only after our run has ended. Taking turns spreads a slow drift of
            // the machine, such as heat or other work, over both sides.
            const Sample s[2] = {ours, runPeer(o.peer, folder, peer, o.twoPass, cores, frames)};
            for (int side = 0; side < 2; ++side) {
                ok = ok && s[side].ok;
                fps[side].push_back(s[side].fps);
                wall[side].push_back(s[side].wall);
                cpu[side].push_back(s[side].cpu);
                rss[side].push_back(s[side].rssMiB);
            }
        }
        if (!ok)
            break;
        for (int side = 0; side < 2; ++side)
            std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", label.c_str(), side ? "ffmpeg peer" : "ours",
                        cell(spread(fps[side]), "%.1f").c_str(), cell(spread(wall[side]), "%.2f").c_str(),
                        cell(spread(cpu[side]), "%.2f").c_str(), cell(spread(rss[side]), "%.0f").c_str(),
                        cell(spread(load[side]), "%.1f").c_str());
        // For fps a ratio above 1 means our side is faster: 50 against 40 gives 1.25. For wall
        // time, CPU and memory in the same row, below 1 is the better figure.
        const double ratio = spread(fps[0]).median / spread(fps[1]).median;
        std::printf("| %s | ours / peer | **%.2f×** | %.2f× | %.2f× | %.2f× | |\n", label.c_str(), ratio,
                    spread(wall[0]).median / spread(wall[1]).median, spread(cpu[0]).median / spread(cpu[1]).median,
                    spread(rss[0]).median / spread(rss[1]).median);
        std::fflush(stdout);
    }
    if (!ok) {
        std::fprintf(stderr, "a run failed; no figures\n");
        return 1;
    }

    // Both results must be the same kind of file, and show the same pictures with the same framing.
    const Probed a = probeOutput(ours), b = probeOutput(peer);
    std::printf("\nOutputs: ours %s %s+%s %dx%d %ld frames (%.2f s); peer %s %s+%s %dx%d %ld frames (%.2f s)\n",
                a.container.c_str(), a.videoCodec.c_str(), a.audioCodec.c_str(), a.width, a.height, a.frames, a.seconds,
                b.container.c_str(), b.videoCodec.c_str(), b.audioCodec.c_str(), b.width, b.height, b.frames,
                b.seconds);
    // Names and sizes must match exactly, while the frame count may differ by one. Two files
    // without audio also agree, as both names are empty.
    const bool equal = a.ok && b.ok && a.container == b.container && a.videoCodec == b.videoCodec &&
                       a.audioCodec == b.audioCodec && a.width == b.width && a.height == b.height &&
                       std::labs(a.frames - b.frames) <= 1;
    std::printf("Probe: %s\n", equal ? "equal (container, codecs, size, duration ± 1 frame)" : "DIFFERENT");
    const std::vector<int> probeFrames = pictureProbeFrames(folder);
    int wa = 0, ha = 0, wb = 0, hb = 0;
    // Both calls get the same index list, so entry k of each result is the same moment of the
    // show.
    const auto la = lumaFrames(ours, probeFrames, wa, ha), lb = lumaFrames(peer, probeFrames, wb, hb);
    std::printf("SSIM (luma) of the first frame of each picture without transition:");
    double lowest = 1.0;
    for (size_t k = 0; k < probeFrames.size(); ++k) {
        // Planes of different sizes cannot be compared pixel by pixel and count as 0; a frame
        // missing from one file also gets 0, through the size check in ssim.
        const double v = wa == wb && ha == hb ? ssim(la[k], lb[k], wa, ha) : 0.0;
        lowest = std::min(lowest, v);
        std::printf(" %.3f", v);
    }
    std::printf(" (lowest %.3f, expected > 0.95)\n", lowest);
    // Grain and detail a few pixels wide make the full-size SSIM hang on filtering differences of a fraction of a
    // pixel; at a quarter of the size it shows the picture and its framing.
    std::printf("SSIM (luma) of the same frames at a quarter of the size:");
    // Started afresh, or the full-size minimum would carry over into this line.
    lowest = 1.0;
    for (size_t k = 0; k < probeFrames.size(); ++k) {
        const double v =
            wa == wb && ha == hb ? ssim(quarterSize(la[k], wa, ha), quarterSize(lb[k], wb, hb), wa / 4, ha / 4) : 0.0;
        lowest = std::min(lowest, v);
        std::printf(" %.3f", v);
    }
    std::printf(" (lowest %.3f)\n", lowest);
    return equal ? 0 : 1;
}

// ---- grabber ------------------------------------------------------------------------------------------------------

int runGrabber()
{
    namespace testgen = kestrel::media::testgen;
    const std::string folder = testgen::makeTempFolder("engine_bench_grabber");
    const std::string clip = folder + "/clip.mp4";
    testgen::ClipSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.seconds = 6.0;
    spec.gop = 50;
    // Only the picture path is measured, so the clip has no sound.
    spec.audio = false;
    testgen::writeClip(clip, spec);

    NVXContext ctx = nullptr;
    nvx_create(&ctx);
    if (!nvx_loadPluginModule(ctx, "zvk_ffmpeg05.dll")) {
        std::fprintf(stderr, "cannot load zvk_ffmpeg05.dll\n");
        return 2;
    }
    // The track list's resolver grabs pictures at a thumbnail size; the window is [2.5 s, 4.5 s).
    auto dump = std::make_unique<contract::DumpSink>(ctx, 320, 180);
    // Starts after the clip is written, the plugin loaded and the sink made; building the graph,
    // opening the file and decoding all count.
    const auto t0 = std::chrono::steady_clock::now();
    NVXGraph g = nvx_newGraph(ctx, 1);
    NVXTable read = nvx_newTable(ctx);
    nvx_tableSetString(read, "uri", ("file://" + clip).c_str());
    nvx_tableSetDouble(read, "wantvideo", 1.0);
    nvx_tableSetDouble(read, "wantaudio", 0.0);
    const NVXId sink = nvx_graphDirectCreateNode(g, "dump", 0);
    NVXNode command = nullptr;
    nvx_graphAddNewStaticCommandNode(g, "read", read, "command:read", &command);
    nvx_release(read);
    // The connections below work with node ids, so the id is fetched before this handle is
    // released.
    const NVXId commandNode = nvx_nodeGetID(command);
    nvx_release(command);
    const NVXId decoder = nvx_graphDirectCreateNodeInBox(g, "zvk.avdecoder", 0);
    // Reports success only when the graph answers 1. The order of the two ends is not fixed: the
    // first call below names the receiving port first, the others the sending one.
    auto connect = [&](NVXId a, const char* pa, NVXId b, const char* pb) {
        return nvx_graphCreateConnection(g, nvx_graphFindNodePort(g, a, pa), nvx_graphFindNodePort(g, b, pb)) == 1;
    };
    const NVXId conv1 = nvx_graphDirectCreateNode(g, "ffmpeg05.imageconverter", 0);
    const NVXId frc = nvx_graphDirectCreateNode(g, "framerateconvert", 0);
    const NVXId resize = nvx_graphDirectCreateNode(g, "ffmpeg05.imageresizer", 0);
    const NVXId conv2 = nvx_graphDirectCreateNode(g, "ffmpeg05.imageconverter", 0);
    // Pictures run from the decoder through a converter, the frame rate converter, the resizer and
    // a second converter into the sink. The chain stops at the first failed link, and ok then also
    // skips the commands and the work loop, leaving the failure to be reported after the cleanup.
    bool ok = decoder && connect(decoder, "zvk.avdecoder.commandin", commandNode, "command:read") &&
              connect(decoder, "zvk.avdecoder.video.0", conv1, "ffmpeg05.imageconvert.in") &&
              connect(conv1, "ffmpeg05.imageconvert.out", frc, "framerateconvert.in") &&
              connect(frc, "framerateconvert.out", resize, "ffmpeg05.imageresize.in") &&
              connect(resize, "ffmpeg05.imageresize.out", conv2, "ffmpeg05.imageconvert.in") &&
              connect(conv2, "ffmpeg05.imageconvert.out", sink, "dump.videoin");
    NVXTable skip = nvx_newTable(ctx);
    nvx_tableSetString(skip, "command", "skiptotime");
    nvx_tableSetDouble(skip, "presentationtime", 1.5); // the grabber asks for a second before the window
    // The decoder and the frame rate converter both get the skip, and both must accept it.
    ok = ok && nvx_graphDoNodeCommand(g, decoder, skip) == 1 && nvx_graphDoNodeCommand(g, frc, skip) == 1;
    nvx_release(skip);
    size_t inWindow = 0;
    // The step limit ends the loop even if the graph never reports that it is finished.
    for (int steps = 0; ok && steps < 100000 && !nvx_graphGetFinishedForNow(g); ++steps) {
        ok = nvx_graphWork(g) == 1;
        // The sink keeps its frames from step to step, so the count is rebuilt from zero each time
        // instead of added to.
        inWindow = 0;
        bool past = false;
        for (const auto& f : dump->frames) {
            // The small tolerance keeps rounding from moving a frame across an edge: one at
            // 2.4999999999 is counted, one at 4.4999999999 is not.
            inWindow += f.time >= 2.5 - 1e-9 && f.time < 4.5 - 1e-9 ? 1 : 0;
            past = past || f.time >= 4.5 - 1e-9;
        }
        // A frame at or beyond 4.5 s shows that the window is complete, so the rest of the clip is
        // not decoded.
        if (past)
            break;
    }
    // Taken before the teardown, which is not part of the figure.
    const double grab = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The graph goes before the sink it delivers to, and the context last, since both were created
    // from it.
    nvx_release(g);
    dump.reset();
    nvx_destroy(ctx);
    // Two seconds at 25 frames a second, from 2.50 to 4.46 s, are exactly 50 frames; another count
    // makes the timing meaningless.
    if (!ok || inWindow != 50) {
        std::fprintf(stderr, "the grabber failed (%zu frames in the window)\n", inWindow);
        return 1;
    }
    std::printf("grabber: 2 s window of 1920x1080 H.264 (GOP 50) at 320x180: %.3f s for %zu frames, opening and "
                "decoding from the keyframe included\n",
                grab, inWindow);

    // BGRA decodes: the accurate, bit-exact bicubic conversion against the plain one, per 1080p frame.
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, clip.c_str(), nullptr, nullptr) < 0)
        return 1;
    avformat_find_stream_info(f, nullptr);
    const int video = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(f->streams[video]->codecpar->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, f->streams[video]->codecpar);
    avcodec_open2(c, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Four bytes a pixel at the clip's fixed size, reused for every conversion; a larger clip
    // would need a larger buffer.
    std::vector<uint8_t> bgra(1920u * 1080 * 4);
    // Index 0 is the accurate set and index 1 the plain one; the differences printed below depend
    // on this order.
    const int flagSets[2] = {SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, SWS_BICUBIC};
    double seconds[2] = {0, 0};
    int decoded = 0;
    // The limit is tested in both loops because a single packet may release several frames.
    while (decoded < 50 && av_read_frame(f, pkt) >= 0) {
        if (pkt->stream_index == video && avcodec_send_packet(c, pkt) == 0)
            while (decoded < 50 && avcodec_receive_frame(c, frame) == 0) {
                ++decoded;
                for (int k = 0; k < 2; ++k) {
                    SwsContext* sws = sws_getContext(
                        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                        frame->height, AV_PIX_FMT_BGRA, flagSets[k], nullptr, nullptr, nullptr);
                    uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
                    const int dstStride[4] = {frame->width * 4, 0, 0, 0};
                    // The clock runs around sws_scale alone. Both flag sets convert the same
                    // decoded frame, and making and freeing the context stays outside the figure.
                    const auto s0 = std::chrono::steady_clock::now();
                    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
                    seconds[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
                    sws_freeContext(sws);
                }
            }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    avformat_close_input(&f);
    // The last value scales the difference per frame to the 50 frames of the grabber's window.
    // With totals of 0.10 s and 0.06 s over 50 frames this prints 2.00 and 1.20 ms a frame, 0.80
    // ms more, and 40.00 ms over the window.
    std::printf("BGRA decode at 1920x1080 (swscale, %d frames): bicubic with the accurate, bit-exact flags %.2f "
                "ms a frame, plain bicubic %.2f ms a frame (%.2f ms more, %.2f ms over the window)\n",
                decoded, 1e3 * seconds[0] / decoded, 1e3 * seconds[1] / decoded,
                1e3 * (seconds[0] - seconds[1]) / decoded, 50 * 1e3 * (seconds[0] - seconds[1]) / decoded);
    std::filesystem::remove_all(folder);
    return 0;
}

} // namespace bench
