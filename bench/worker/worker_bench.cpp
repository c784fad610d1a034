// worker_bench [--size WxH] [--seconds S] [--format NAME] [--runs N] [--dir DIR]
// Encodes a show of three moving pictures and a tone once in this process and once through the encoding worker
// (mge_slv beside this program), N times each, and prints the median and range of the frames per second of both
// and the worker's cost per frame. Every frame costs the worker round trips to the program: a work step, the abort
// question and the progress.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cmake/linked_services/linked_services.h"
#include "engine/tests/media_gen/media_gen.h"
#include "render/description/infile.h"
#include "render/description/node_text.h"
#include "render/description/track_items.h"
#include "render/encode/graph_builder_factory.h"

namespace {

namespace infile = kestrel::infilexml;
namespace testgen = kestrel::media::testgen;

// Holds the defaults that main overwrites from the command line. An empty dir makes main create a
// temporary folder, which then receives the pictures, the tone and the encoded output.
struct Options
{
    int width = 1280;
    int height = 720;
    double seconds = 9.0;
    std::string format = "mux.mpeg2";
    int runs = 3;
    std::string dir;
};

// Counts the progress calls of one encode, and encodeOnce takes that count as the number of
// frames. The abort question is always answered with no, so an encode runs to its end.
struct Counter : peru::CObject, kestrel::nvxstatus::IProcessListener
{
    int positions = 0;
    void setPosition(NVXId, double) override { ++positions; }
    void setPicture(kestrel::nvxstatus::IImage*) override {}
    bool isAborted() override { return false; }
};

// Counts the work steps of one run; encodeOnce makes a new one each time, so the count never adds
// up over several encodes.
struct Steps : mge::IGraphWorkListener
{
    long count = 0;
    void onGraphWork(mge::IEncoder*) override { ++count; }
};

// Overwritten by each encode, so what main prints belongs to the last one, which is a worker
// encode because the inner loop ends with true.
long g_workSteps = 0;

// Owns the two description texts. encodeOnce hands out bare pointers into them, so a Show must
// outlive every encode that uses it.
struct Show
{
    std::string video;
    std::string audio;
};

// Writes the media files into o.dir and returns descriptions that name them by URI, so the files
// must stay in place until the last encode.
Show makeShow(const Options& o)
{
    Show s;
    peru::P<infile::CInfile> description = infile::CInfile::create();
    peru::P<infile::CVideoTracklist> video = description->getVideoTracklist();
    video->setDuration(o.seconds);
    // With the default 9 seconds each is 3, and the three tracks start at 0, 3 and 6 seconds
    // without gap or overlap.
    const double each = o.seconds / 3;
    const std::uint32_t colours[] = {0x3366CC, 0xCC6633, 0x33CC66};
    for (int i = 0; i < 3; ++i) {
        const std::string path = o.dir + "/picture" + std::to_string(i) + ".png";
        testgen::writePicture(path, {1920, 1080, colours[i], 1});
        peru::P<infile::CPicture> picture = infile::CPicture::create();
        picture->setUri(peru::parseURI(peru::String("file://" + path)));
        // Start and end differ, so the picture moves during its track instead of standing still.
        picture->setStart({0, 0, 0});
        picture->setEnd({0.05, 0.05, 0.2});
        peru::P<infile::CTrack> track = infile::CTrack::create(i, each * i, each);
        track->setItem(picture);
        video->addTrack(track);
    }
    const std::string tone = o.dir + "/tone.wav";
    testgen::writeWav(tone, {48000, 2, 440.0, 0.5, o.seconds});
    peru::P<infile::CAudioTracklist> audio = description->getAudioTracklist();
    audio->setDuration(o.seconds);
    peru::P<infile::CTrack> track = infile::CTrack::create(0, 0, o.seconds);
    track->setItem(infile::CAudio::create(0, o.seconds, peru::String("file://" + tone)));
    audio->addTrack(track);
    s.video = infile::textBytes(description->toVideoOnlyText());
    s.audio = infile::textBytes(description->toAudioOnlyText());
    return s;
}

// The path is joined on unescaped and should be absolute, because in a file URI the text between
// the two slashes and the next one is the host.
peru::P<peru::IURI> fileUri(const std::string& path)
{
    return peru::parseURI(peru::String("file://" + path));
}

// Seconds of one encode, and its frames; the seconds until the builder was made are added to startup.
double encodeOnce(mge::IGraphBuilderFactory& factory, bool inWorker, const Show& show, const Options& o, int& frames,
                  double* startup = nullptr)
{
    // Each kind has its own output name, which its later runs use again.
    const std::string out = o.dir + (inWorker ? "/worker.out" : "/process.out");
    peru::P<Counter> counter = peru::adoptPtr(new Counter);
    VideoEncoderInfo video;
    video.width = o.width;
    video.height = o.height;
    video.bitrate = 8000 * 1024;
    video.bitrateLow = 6000 * 1024;
    video.bitrateHigh = 12000 * 1024;
    // Only a pointer is stored here; show owns the characters.
    video.renderDescription = show.video.c_str();
    video.baseUri = "file:///C:/";
    video.listener = counter;
    AudioEncoderInfo audio{192, 48000, 2, 0, show.audio.c_str(), "file:///C:/"};
    // The clock starts before the builder is made and stops after builder and encoder are
    // released, so the result includes set-up and shutdown as well as the encoding itself.
    const auto start = std::chrono::steady_clock::now();
    peru::P<mge::IGraphBuilder> builder =
        o.format == "wmv"
            ? factory.createWmfBuilder(inWorker, fileUri(out), false)
            : factory.createFfmpegBuilder(inWorker, fileUri(out), o.format.c_str(), fileUri(o.dir + "/"), false);
    if (startup)
        *startup += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peru::P<mge::IEncoder> encoder = builder->createEncoder({video}, {audio}, nullptr);
    Steps steps;
    // A failed encode has no meaningful speed, so the whole program ends here rather than print
    // figures that include it.
    if (!encoder->run(&steps)) {
        std::fprintf(stderr, "the encode failed\n");
        std::exit(1);
    }
    // Both references are dropped before the clock is read, which puts the end of the worker
    // inside the measured time.
    builder = nullptr;
    encoder = nullptr; // the worker ends with its last holder
    frames = counter->positions;
    g_workSteps = steps.count;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string programFolder()
{
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. On
    // failure the length counts as 0 and the folder comes out empty.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return std::filesystem::path(std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0))
        .parent_path()
        .string();
}

} // namespace

int main(int argc, char** argv)
{
    lumetta::registerLinkedServices();
    Options o;
    // Options are read as pairs of key and value, hence the step of two; a last key with no value
    // after it is not looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--size")
            std::sscanf(value, "%dx%d", &o.width, &o.height);
        else if (key == "--seconds")
            o.seconds = std::atof(value);
        else if (key == "--format")
            o.format = value;
        else if (key == "--runs")
            o.runs = std::max(1, std::atoi(value));
        else if (key == "--dir")
            o.dir = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            return 2;
        }
    }
    if (o.dir.empty())
        o.dir = testgen::makeTempFolder("worker_bench");
    // The show is made once, so all encodes of both kinds read the same input.
    const Show show = makeShow(o);
    NVXContext context = nullptr;
    nvx_create(&context);
    for (const char* module : {"zvk_ffmpeg05.dll", "zvk_wmf.dll", "zvk_m2tsmux.dll"})
        nvx_loadPluginModule(context, module);
    peru::P<mge::IGraphBuilderFactory> made = mge::kestrel::createGraphBuilderFactory(context, 0);
    // setWorkerExecutable is called on the concrete class, hence the cast. The pointer is only
    // borrowed from made and is valid until made is cleared.
    auto* factory = dynamic_cast<mge::kestrel::CGraphBuilderFactory*>(made.get());
    factory->setWorkerExecutable(fileUri(programFolder() + "/mge_slv"));

    std::printf("%s %dx%d, %.1f s, %d runs each after one warm-up, %ld cores\n", o.format.c_str(), o.width, o.height,
                o.seconds, o.runs, ::sysconf(_SC_NPROCESSORS_ONLN));
    // The two kinds take turns, so that both see the same load of the machine.
    int frames = 0;
    // Index 0 stands for in process and index 1 for the worker, here and in startup and medians.
    std::vector<double> fps[2];
    double startup[2] = {0, 0};
    // One warm-up of each kind; their times enter neither fps nor startup.
    encodeOnce(*factory, false, show, o, frames);
    encodeOnce(*factory, true, show, o, frames);
    for (int r = 0; r < o.runs; ++r)
        for (bool inWorker : {false, true})
            fps[inWorker ? 1 : 0].push_back(
                frames / encodeOnce(*factory, inWorker, show, o, frames, &startup[inWorker ? 1 : 0]));
    double medians[2] = {0, 0};
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<double>& all = fps[kind];
        std::sort(all.begin(), all.end());
        // With 3 runs this is element 1, the middle one; with an even number such as 4 it is
        // element 2, the upper of the two middle values.
        medians[kind] = all[all.size() / 2];
        std::printf("%-10s %4d frames  median %7.2f fps  (min %7.2f, max %7.2f), builder made in %.1f ms\n",
                    kind ? "worker" : "in process", frames, medians[kind], all.front(), all.back(),
                    1000.0 * startup[kind] / o.runs);
    }
    // Each work step, progress and abort question is a round trip between the two processes.
    const double trips = static_cast<double>(g_workSteps) + 2.0 * frames;
    std::printf("%ld work steps, %.0f round trips an encode\n", g_workSteps, trips);
    // 1000 divided by frames per second gives milliseconds per frame. Medians of 100 and 80 fps
    // give 12.5 - 10 = +2.5 ms and 100 * (100 / 80 - 1) = +25 %. The difference also carries each
    // frame's share of starting and ending the worker.
    std::printf("worker cost per frame: %+.3f ms (%+.1f %%)\n", 1000.0 / medians[1] - 1000.0 / medians[0],
                100.0 * (medians[0] / medians[1] - 1.0));
    // The factory was created from the context, so it is released before the context is destroyed.
    made = nullptr;
    nvx_destroy(context);
    return 0;
}
