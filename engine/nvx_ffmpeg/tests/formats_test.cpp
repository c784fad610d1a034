// Every multiplexed format of the multiplexer builder in one and two passes: the pass-1 graph writes the
// statistics and an empty elementary stream, the main graph reads them back; the files are probed.
#include "engine/tests/encode_support/encode_graphs.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <sys/stat.h>

namespace {

using namespace probe;

// A row holds both the names a graph is built from and the names the probe must find afterwards.
// They differ: the builder is given "mpeg1.video", while libavformat reports "mpeg1video".
struct Format
{
    const char* name;       // nvx format name
    const char* videoCodec; // codec names of the format table
    const char* audioCodec;
    const char* videoProbe; // what libavformat reports
    const char* audioProbe;
    const char* container;
    int64_t audioKbits;
    // Asked of the encoder and expected in the file. mainGraph feeds 44100 Hz sound for all rows,
    // so the two 48000 rows also need the rate changed on the way.
    int sampleRate;
};

const Format kFormats[] = {
    {"mux.avi", "mpeg4.video", "mp3.audio", "mpeg4", "mp3", "avi", 128, 44100},
    {"mux.mpeg1", "mpeg1.video", "mp2.audio", "mpeg1video", "mp2", "mpeg", 192, 44100},
    {"mux.mpeg2", "mpeg2.video", "mp2.audio", "mpeg2video", "mp2", "mpeg", 192, 48000},
    {"mux.mpeg2.ac3", "mpeg2.video", "ac3.audio", "mpeg2video", "ac3", "mpeg", 192, 48000},
};

// The paths derive from folder and name, so folder must be set before a graph is built. Both
// passes must get the same values, or the second looks for its statistics under another path. The
// defaults give 2 s, which is 50 frames at 25 fps.
struct EncodeRun
{
    int width = 352, height = 288;
    double seconds = 2.0;
    bool highEntropy = false;
    int64_t bitrate = 1500 * 1024, maxRate = 2500 * 1024;
    std::string folder, name = "show";
    std::string out() const { return folder + "/" + name + ".out"; }
    std::string first() const { return folder + "/" + name + ".video.first"; }
    std::string stats() const { return folder + "/" + name + ".video.firstpass"; }
};

EncodeSettings encodeSettings(const Format& f, const EncodeRun& r, int pass)
{
    EncodeSettings s;
    // Pass 1 writes to a file of its own; passes 0 and 2 write the multiplexed result.
    s.out = pass == 1 ? r.first() : r.out();
    s.width = r.width;
    s.height = r.height;
    s.bitrate = r.bitrate;
    s.maxRate = r.maxRate;
    s.audioKbits = f.audioKbits;
    s.sampleRate = f.sampleRate;
    s.status.clear();
    s.pass = pass;
    s.stats = r.stats();
    return s;
}

// Pass 1: the video chain into the file writer, which keeps the stream but writes no payload.
bool firstPass(NVXContext ctx, const Format& f, const EncodeRun& r)
{
    NVXGraph g = nvx_newGraph(ctx, 0);
    // The picture source takes the same size, length and entropy as in mainGraph. The statistics
    // hold one entry per frame, so a second pass with more frames than this one would fail.
    buildFirstPass(g, f.videoCodec, encodeSettings(f, r, 1),
                   testAnimation(g, r.width, r.height, r.seconds, r.highEntropy));
    const bool ok = run(g, 200000);
    nvx_release(g);
    return ok;
}

// The main graph: video and sound into the multiplexer; pass 2 reads the statistics back.
bool mainGraph(NVXContext ctx, const Format& f, const EncodeRun& r, int pass)
{
    NVXGraph g = nvx_newGraph(ctx, 0);
    buildMuxGraph(g, multiplexed(f.name, f.videoCodec, f.audioCodec), encodeSettings(f, r, pass),
                  testAnimation(g, r.width, r.height, r.seconds, r.highEntropy), testAudio(g, 44100, r.seconds));
    const bool ok = run(g, 400000);
    nvx_release(g);
    return ok;
}

void expectProbed(const Format& f, const EncodeRun& r)
{
    const File file = probeFile(r.out());
    // Rounded rather than cut, so a product just below a whole number still gives the right frame
    // count. 0.04 s is one frame at 25 fps.
    expectStreams(file, {f.container, f.videoProbe, r.width, r.height, std::llround(r.seconds * 25), f.audioProbe,
                         f.sampleRate, 2, r.seconds, 0.04});
    if (std::string(f.name) == "mux.avi") {
        EXPECT_EQ(file.video.tag, "FMP4");
    }
}

class Formats : public ::testing::TestWithParam<std::tuple<Format, int>>
{
};

TEST_P(Formats, EncodeAndProbe)
{
    const auto [f, passes] = GetParam();
    // Whatever the umask lets through, the pass files are their owner's alone and the video others may read.
    const struct OpenUmask
    {
        // With the mask at 0 the files show exactly the mode they were created with. Under a
        // common mask of 022 a file created as 0666 would also read 0644 and the check below would
        // pass wrongly. The destructor restores the mask even when an ASSERT leaves the test
        // early.
        const mode_t before = ::umask(0);
        ~OpenUmask() { ::umask(before); }
    } open;
    Engine engine;
    EncodeRun r;
    r.folder = kestrel::media::testgen::makeTempFolder(std::string(f.name) + "-" + std::to_string(passes));
    if (passes == 2) {
        ASSERT_TRUE(firstPass(engine.ctx, f, r)) << lastError(engine.ctx) << "\n" << logText(engine.ctx);
        ASSERT_TRUE(std::filesystem::exists(r.stats()));
        EXPECT_GT(std::filesystem::file_size(r.stats()), 0u);
        ASSERT_TRUE(std::filesystem::exists(r.first()));
        EXPECT_EQ(std::filesystem::file_size(r.first()), 0u) << "the first pass's stream keeps no payload";
    }
    // A single-pass run is pass 0, not 1, because pass 1 means writing statistics.
    ASSERT_TRUE(mainGraph(engine.ctx, f, r, passes == 2 ? 2 : 0)) << lastError(engine.ctx) << "\n"
                                                                  << logText(engine.ctx);
    expectProbed(f, r);
    EXPECT_EQ(std::filesystem::status(r.out()).permissions(), std::filesystem::perms(0644));
    if (passes == 2) {
        EXPECT_EQ(std::filesystem::status(r.stats()).permissions(), std::filesystem::perms(0600));
        EXPECT_EQ(std::filesystem::status(r.first()).permissions(), std::filesystem::perms(0600));
        // remove() returns true only if there was a file to delete, so this also shows that the
        // main graph left the pass files in place.
        EXPECT_TRUE(std::filesystem::remove(r.stats()));
        EXPECT_TRUE(std::filesystem::remove(r.first()));
    }
}

INSTANTIATE_TEST_SUITE_P(All, Formats, ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::Values(1, 2)),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).name;
                             // GoogleTest allows only letters, digits and underscores here, so
                             // "mux.mpeg2.ac3" with 2 passes becomes "mux_mpeg2_ac3_TwoPasses".
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name + (std::get<1>(info.param) == 2 ? "_TwoPasses" : "_OnePass");
                         });

// The moving fixture in two passes: the second pass spends the target within 10 % and never more than the
// maximum in any second.
class FormatsRate : public ::testing::TestWithParam<Format>
{
};

TEST_P(FormatsRate, SecondPassHoldsTheTargetOnAMovingPicture)
{
    Engine engine;
    const Format f = GetParam();
    EncodeRun r;
    r.folder = kestrel::media::testgen::makeTempFolder(std::string("rate-") + f.name);
    r.width = 720;
    r.height = 576;
    r.seconds = 9.0;
    r.highEntropy = true;
    r.bitrate = 4000 * 1024;
    r.maxRate = 6000 * 1024;
    ASSERT_TRUE(firstPass(engine.ctx, f, r)) << lastError(engine.ctx);
    ASSERT_TRUE(mainGraph(engine.ctx, f, r, 2)) << lastError(engine.ctx) << "\n" << logText(engine.ctx);
    const File file = probeFile(r.out());
    const double peak = peakBitsPerSecond(file.video), mean = meanBitsPerSecond(file.video);
    EXPECT_LE(peak, static_cast<double>(r.maxRate)) << "mean " << mean;
    // The target is 4096000 bit/s, so the mean must lie between 3686400 and 4505600, while no peak
    // may pass 6144000.
    EXPECT_NEAR(mean, static_cast<double>(r.bitrate), 0.10 * r.bitrate) << "peak " << peak;
}

INSTANTIATE_TEST_SUITE_P(All, FormatsRate, ::testing::ValuesIn(kFormats), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '.')
            c = '_';
    return name;
});

} // namespace
