// Video clips as sources: which source frame a track shows (in-points, cuts, the media-time origin), the clip's
// crop, mirrors and turns, nested descriptions by id, themes, the shared decoder and its failures.
#include "engine/media/bgra_frame.h"
#include "engine/media/media_log.h"
#include "engine/render/audio_mixer.h"
#include "engine/render/render_pool.h"
#include "engine/render/renderer.h"
#include "engine/render/tests/test_effects.h"
#include "engine/render/video_source.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace kestrel::render {
namespace {

namespace gen = media::testgen;

// Opaque black in the 0xAARRGGBB form of pixel(). The tests compare whole pixels with it, so alpha
// has to match as well, and the bars beside a picture count as opaque in the finished frame.
constexpr uint32_t kVideoSourceBlack = 0xFF000000u;

// Log lines of the media layer while a test runs.
std::mutex g_logMutex;
// Guarded by g_logMutex, because frames may be rendered, and lines logged, on pool threads. SetUp
// empties it before each test.
std::vector<std::string> g_log;

// The sink SetUp installs. It ignores the first argument, so a line is kept whatever its level,
// and copies the text into a string of its own.
void videoSourceCollect(int, const char* line)
{
    std::lock_guard lock(g_logMutex);
    g_log.emplace_back(line);
}

// Finds the part anywhere within a single line. The log holds everything since the test began, so
// a check that something was not logged has to come before the step that logs it.
bool logged(const std::string& part)
{
    std::lock_guard lock(g_logMutex);
    for (const auto& line : g_log)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

std::string num(double v)
{
    // %g keeps six significant digits, enough for 1.5708 or 0.5. Track indices go through
    // std::to_string instead: with %g both -100000000 and -99999999 would print as -1e+08 and the
    // two pieces would share an index.
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string track(double start, double duration, int index, const std::string& item, const std::string& geometry = {})
{
    // The geometry is pasted in as ready attribute text, such as x="0.5" width="0.5". Left empty,
    // the track has no placement attributes.
    return "<track duration=\"" + num(duration) + "\" " + geometry + " start=\"" + num(start) + "\" index=\"" +
           std::to_string(index) + "\" enabled=\"1\">" + item + "</track>";
}

// A video item as the writers print it: attributes in their order, then the clipping rectangle.
std::string video(const std::string& src, double startTime, double duration, const std::string& extra = {},
                  const std::string& children = {})
{
    // An empty src leaves the attribute out altogether instead of writing an empty one.
    return "<video duration=\"" + num(duration) + "\" starttime=\"" + num(startTime) + "\" " +
           (src.empty() ? "" : "src=\"" + src + "\" ") + extra + ">" + children + "</video>";
}

// An item that names its source by infile-id in place of src. It starts at the nested show's time
// 0, so a test that needs another start writes the item out itself.
std::string nestedVideo(const std::string& id, double duration)
{
    return "<video duration=\"" + num(duration) + "\" starttime=\"0\" infile-id=\"" + id +
           "\" rotation=\"0\" mirrorvertical=\"0\" mirrorhorizontal=\"0\"/>";
}

std::string flags(int mirrorVertical = 0, int mirrorHorizontal = 0, double rotation = 0)
{
    return "rotation=\"" + num(rotation) + "\" mirrorvertical=\"" + std::to_string(mirrorVertical) +
           "\" mirrorhorizontal=\"" + std::to_string(mirrorHorizontal) + "\"";
}

bool videoSourceSameBytes(const media::CBgraFrame& a, const media::CBgraFrame& b)
{
    // The sizes must be compared first, since the loop below reads b by a's dimensions.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    // Compares only the width * 4 bytes of pixels in each row, so any padding at the row ends
    // cannot make equal pictures differ.
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<size_t>(a.width()) * 4) != 0)
            return false;
    return true;
}

bool videoSourceUniform(const media::CBgraFrame& frame, uint32_t colour)
{
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.pixel(x, y) != colour)
                return false;
    return true;
}

int videoSourceLuma(uint32_t pixel)
{
    // The plain mean of the three colour channels, without alpha: white gives 255 and black 0.
    return static_cast<int>(((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3);
}

// Copies a rectangle into a frame of its own, so that readFrameCode and orientFrame can work on a
// picture placed inside a larger one. The rectangle must lie within the frame, because whole row
// pieces are copied; x0 is multiplied by 4 for the four bytes of a pixel.
media::CBgraFrame region(const media::CBgraFrame& frame, int x0, int y0, int w, int h)
{
    media::CBgraFrame out = media::CBgraFrame::allocate(w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.row(y), frame.row(y0 + y) + x0 * 4, static_cast<size_t>(w) * 4);
    return out;
}

// The clips are generated once for the whole suite and only read by the tests, while the log and
// its sink are set up anew for each test.
class VideoSource : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        av_log_set_level(AV_LOG_QUIET);
        test::registerTestEffects();
        // Has to be set before the first call of path(), which dereferences it.
        s_folder = new std::string(gen::makeTempFolder("clips"));
        gen::writeClip(path("clip.mp4"), gen::ClipSpec{});
        gen::ClipSpec late;
        // The streams begin at 1.4 s instead of 0. At 25 frames a second that is 35 frames, so a
        // position taken from raw timestamps would show a clearly different code.
        late.startTime = 1.4;
        gen::writeClip(path("late.mp4"), late);
        gen::ClipSpec turned;
        // The stored picture stays 160 x 90 and is displayed turned, as 90 x 160.
        turned.rotation = 90;
        turned.seconds = 2;
        gen::writeClip(path("turned.mp4"), turned);
        gen::ClipSpec brief;
        brief.seconds = 2;
        // Two seconds are 50 frames, so groups of 12 leave frames such as 40 and 29 between key
        // frames, and a seek to them has to decode forward.
        brief.gop = 12;
        brief.audio = false;
        gen::writeClip(path("short.mp4"), brief);
        gen::ClipSpec cut;
        cut.container = gen::EContainer::Avi;
        cut.seconds = 4;
        cut.audio = false;
        gen::writeClip(path("cut.avi"), cut);
        // Keeps the first half of the bytes: the file still opens and yields its early frames, but
        // the data stops before the 4 s are over.
        std::filesystem::resize_file(path("cut.avi"), std::filesystem::file_size(path("cut.avi")) / 2);
        std::FILE* junk = std::fopen(path("junk.mp4").c_str(), "wb");
        // A fixed byte pattern, the same on every run, that forms no media file.
        for (int i = 0; i < 4096; ++i)
            std::fputc((i * 7919) & 0xFF, junk);
        std::fclose(junk);
    }
    static void TearDownTestSuite()
    {
        // The folder goes first, as its name lives in the string deleted next.
        std::filesystem::remove_all(*s_folder);
        delete s_folder;
    }
    void SetUp() override
    {
        {
            // Cleared before the sink is installed, so lines of an earlier test cannot satisfy
            // logged(). The inner block releases the mutex before the sink is set.
            std::lock_guard lock(g_logMutex);
            g_log.clear();
        }
        media::setMediaLogSink(&videoSourceCollect);
    }
    void TearDown() override { media::setMediaLogSink(nullptr); }

    static std::string path(const std::string& name) { return *s_folder + "/" + name; }
    static std::string uri(const std::string& name) { return "file://" + path(name); }

    // Renders at 25 frames a second, so timeline frame n stands for n / 25 s. With the duration
    // left at 0 the length follows from the tracks: the cut clip's 10 s give 250 frames.
    static std::unique_ptr<CRenderer> renderer(const std::string& tracks, int width = 160, int height = 90,
                                               const InfileRegistry& infiles = {}, double duration = 0)
    {
        RenderOptions options;
        options.infiles = infiles;
        return test::makeRenderer(test::show(tracks, duration), width, height, 25, options);
    }
    // Maps each id to its parsed description, the key an infile-id refers to. A repeated id would
    // replace the earlier entry.
    static InfileRegistry registry(const std::vector<std::pair<std::string, std::string>>& texts)
    {
        InfileRegistry out;
        for (const auto& [id, text] : texts)
            out[id] = test::parseResolved(text);
        return out;
    }

    static std::string* s_folder;
};
std::string* VideoSource::s_folder = nullptr;

// The movie writer's pieces of a clip with in-point 2, duration 10 and the cut (5, 7): (0, 2, 3) and (3, 7, 7),
// each with its sound.
std::string cutClip(const std::string& src)
{
    // Timeline time t shows source time 2 + t before the cut and 7 + (t - 3) after it, so t = 2
    // shows 4 s and t = 4 shows 8 s. The source's 5 s to 7 s never appear.
    return track(0, 3, -100000000, video(src, 2, 3, flags())) + track(3, 7, -99999999, video(src, 7, 7, flags()));
}

std::string cutClipSound(const std::string& src)
{
    // Starts, durations and in-points must stay equal to those in cutClip, as the phase test
    // compares the two pieces by pieces.
    return "<infile><audiotracklist duration=\"0\" id=\"\">" +
           track(0, 3, -100000000, "<audio duration=\"3\" starttime=\"2\" fade-in=\"1\" src=\"" + src + "\"/>") +
           track(3, 7, -99999999,
                 "<audio duration=\"7\" starttime=\"7\" fade-in=\"1\" fade-out=\"1\" src=\"" + src + "\"/>") +
           "</audiotracklist></infile>";
}

TEST_F(VideoSource, CutPiecesShowTheirSourceFramesWhereverTheStreamsStart)
{
    for (const char* name : {"clip.mp4", "late.mp4"}) {
        SCOPED_TRACE(name);
        const auto show = renderer(cutClip(uri(name)));
        EXPECT_EQ(show->frameCount(), 250);
        // Timeline 3.04 s is 0.04 s into the second piece, which starts at the source's 7 s.
        EXPECT_EQ(gen::readFrameCode(show->renderFrame(76)), 176);
        // Frame 0 is source time 2 s, code 50. Frames 74 and 75 stand on either side of the cut:
        // 2.96 s shows 4.96 s, code 124, and 3 s shows 7 s, code 175.
        EXPECT_EQ(gen::readFrameCode(show->renderFrame(0)), 50);
        EXPECT_EQ(gen::readFrameCode(show->renderFrame(74)), 124);
        EXPECT_EQ(gen::readFrameCode(show->renderFrame(75)), 175);
    }
}

// Phase (radians) of a sine of known frequency in a block of samples.
double phaseOf(const std::vector<float>& mono, double frequency, int rate)
{
    // A tone sin(w + p) equals sin(w) cos(p) + cos(w) sin(p), so s grows with cos(p) and c with
    // sin(p). Their atan2 gives p between -pi and pi, whatever the volume.
    double s = 0, c = 0;
    for (size_t n = 0; n < mono.size(); ++n) {
        const double w = 2 * M_PI * frequency * static_cast<double>(n) / rate;
        s += mono[n] * std::sin(w);
        c += mono[n] * std::cos(w);
    }
    return std::atan2(c, s);
}

TEST_F(VideoSource, TheClipsSoundStaysInPhaseWithItsFrames)
{
    const std::string src = uri("late.mp4");
    const auto show = renderer(cutClip(src));
    CAudioMixer mixer(test::parseResolved(cutClipSound(src)), 48000, 2);
    // At each of these times the picture shows the source frame of media time m, and the tone (which began
    // with the first frame) must be at the phase of m too.
    for (double timeline : {1.6, 4.4, 5.8}) {
        SCOPED_TRACE(timeline);
        // Rounded, since a product such as 4.4 * 25 need not come out as an exact whole number.
        const int64_t frame = std::llround(timeline * 25);
        const int code = gen::readFrameCode(show->renderFrame(frame));
        // The same mapping as in cutClip: 1.6 s gives 3.6 s and code 90, 4.4 s gives 8.4 s and
        // code 210, 5.8 s gives 9.8 s and code 245.
        const double media = timeline < 3 ? 2 + timeline : 7 + (timeline - 3);
        EXPECT_EQ(code, std::lround(media * 25));
        // Without the seek, read() would go on from the end of the previous block.
        mixer.seek(timeline);
        std::vector<float> stereo(2048 * 2), mono(2048);
        ASSERT_EQ(mixer.read(stereo.data(), 2048), 2048);
        // The samples are interleaved, so every second one is the first channel.
        for (int i = 0; i < 2048; ++i)
            mono[i] = stereo[size_t(i) * 2];
        // Derived from the code on the picture, so sound and frames are checked against each
        // other. For code 90 the tone has run 440 * 90 / 25 = 1584 whole cycles and the expected
        // phase is 0.
        const double expected = std::remainder(2 * M_PI * 440.0 * code / 25.0, 2 * M_PI);
        const double oneSample = 2 * M_PI * 440.0 / 48000;
        // The difference is wrapped again, because phases just below pi and just above -pi are
        // close together. One sample is about 0.058 radians, so the limit is about 0.115, which
        // also covers the small error of a block that holds no whole number of cycles.
        EXPECT_LT(std::abs(std::remainder(phaseOf(mono, 440.0, 48000) - expected, 2 * M_PI)), 2 * oneSample);
    }
}

TEST_F(VideoSource, MirrorsFlipTheCodeBlocks)
{
    const std::string src = uri("clip.mp4");
    const auto plain = renderer(track(0, 4, 0, video(src, 1, 4, flags())))->renderFrame(10);
    // Start time 1 s plus 10 frames is 1.4 s, code 35. The mirrored frames are judged against this
    // one, so the test stops if it is wrong.
    ASSERT_EQ(gen::readFrameCode(plain), 35);
    struct Case
    {
        int vertical, horizontal, orientation;
    };
    // Orientations 2, 4 and 3 are the horizontal flip, the vertical flip and the half turn. Each
    // undoes itself, so applying it to the mirrored frame must give back the plain bytes.
    for (const Case c : {Case{0, 1, 2}, Case{1, 0, 4}, Case{1, 1, 3}}) {
        SCOPED_TRACE(c.orientation);
        const auto frame = renderer(track(0, 4, 0, video(src, 1, 4, flags(c.vertical, c.horizontal))))->renderFrame(10);
        EXPECT_FALSE(videoSourceSameBytes(frame, plain));
        EXPECT_TRUE(videoSourceSameBytes(media::orientFrame(frame, c.orientation), plain));
    }
}

TEST_F(VideoSource, ClippingRectangleShowsOnlyTheNamedBlocks)
{
    // Code bits 0 to 3 of frame 5 (white, black, white, black), 32 x 8 source pixels, fitted into 160 x 90 as
    // 160 x 40 between transparent bars.
    const auto frame = renderer(track(0, 1, 0,
                                      video(uri("clip.mp4"), 0, 1, flags(),
                                            "<clippingrect x=\"8\" y=\"8\" width=\"32\" height=\"8\"/>")))
                           ->renderFrame(5);
    // The crop is enlarged five times, so an 8 pixel block becomes 40 wide and 20 + 40 * bit is
    // its centre. Code 5 is binary 0101, which makes bits 0 and 2 white. The limits 200 and 40
    // leave room for lossy coding.
    for (int bit = 0; bit < 4; ++bit) {
        SCOPED_TRACE(bit);
        const int level = videoSourceLuma(frame.pixel(20 + 40 * bit, 45));
        if (bit % 2 == 0)
            EXPECT_GT(level, 200);
        else
            EXPECT_LT(level, 40);
    }
    // The picture is 40 rows high in 90, so it covers rows 25 to 64, with bars at 24 and 65. Row
    // 26 must differ from the bars over the dark blocks too, so those do not decode to exactly
    // 0xFF000000.
    for (int x = 0; x < 160; x += 7) {
        EXPECT_EQ(frame.pixel(x, 24), kVideoSourceBlack);
        EXPECT_EQ(frame.pixel(x, 65), kVideoSourceBlack);
        EXPECT_NE(frame.pixel(x, 26), kVideoSourceBlack);
    }
}

TEST_F(VideoSource, TurnedClipFitsAsPortraitIntoAWideTrack)
{
    // Displayed 90 x 160; in a 284 x 160 track it fits at its own size, centred.
    const auto frame = renderer(track(0, 2, 0, video(uri("turned.mp4"), 0, 2, flags())), 284, 160)->renderFrame(25);
    // (284 - 90) / 2 = 97, so the picture covers columns 97 to 186, and 96 and 187 are the bars
    // next to it.
    for (int y = 0; y < 160; y += 9) {
        EXPECT_EQ(frame.pixel(96, y), kVideoSourceBlack);
        EXPECT_NE(frame.pixel(97, y), kVideoSourceBlack);
        EXPECT_NE(frame.pixel(186, y), kVideoSourceBlack);
        EXPECT_EQ(frame.pixel(187, y), kVideoSourceBlack);
    }
    // As displayed the code runs down the right edge; a quarter turn back gives the stored picture.
    EXPECT_EQ(gen::readFrameCode(media::orientFrame(region(frame, 97, 0, 90, 160), 8)), 25);

    // A quarter turn of the item itself (pi/2 as the writers print it) turns the plain clip to the left: a quarter
    // turn to the right gives the stored picture back.
    const auto turnedItem =
        renderer(track(0, 2, 0, video(uri("clip.mp4"), 0, 2, flags(0, 0, 1.5708))), 284, 160)->renderFrame(25);
    EXPECT_EQ(turnedItem.pixel(96, 80), kVideoSourceBlack);
    EXPECT_EQ(gen::readFrameCode(media::orientFrame(region(turnedItem, 97, 0, 90, 160), 6)), 25);
}

TEST_F(VideoSource, UnregisteredDescriptionShowsBlackAndIsLogged)
{
    const auto frame = renderer(track(0, 1, 0, nestedVideo("nowhere", 1)))->renderFrame(3);
    EXPECT_TRUE(videoSourceUniform(frame, kVideoSourceBlack));
    EXPECT_TRUE(logged("\"nowhere\" is not registered"));
}

TEST_F(VideoSource, NestedDescriptionsRenderAtTheTracksSizeFromTheirStartTime)
{
    // The nested item starts at 3 s, so the outer frame 1 is the nested 3.04 s, in the second
    // piece of the cut: source time 7.04 s, code 176.
    const InfileRegistry infiles = registry({{"movie1", test::show(cutClip(uri("clip.mp4")))}});
    const std::string item = "<video duration=\"2\" starttime=\"3\" infile-id=\"movie1\" rotation=\"0\" "
                             "mirrorvertical=\"0\" mirrorhorizontal=\"0\"/>";
    // The right half of a 320 x 90 frame: the nested show at 160 x 90, from its own 3 s on.
    const auto frame = renderer(track(0, 2, 0, item, "x=\"0.5\" width=\"0.5\""), 320, 90, infiles)->renderFrame(1);
    EXPECT_EQ(gen::readFrameCode(region(frame, 160, 0, 160, 90)), 176);
    EXPECT_EQ(frame.pixel(100, 40), kVideoSourceBlack);
}

TEST_F(VideoSource, SelfNestingAndDeepChainsStopWithBlack)
{
    const std::string red = test::solidTrack(0, 1, 0, "#FF0000");
    {
        // A holds B and B holds A: the repeat of A shows black over B's red.
        const InfileRegistry infiles =
            registry({{"B", test::show(red + track(0, 1, 1, nestedVideo("A", 1), "x=\"0.5\" width=\"0.5\""))}});
        RenderOptions options;
        options.infiles = infiles;
        const auto show = test::makeRenderer("<infile id=\"A\"><videotracklist duration=\"0\" id=\"\">" +
                                                 track(0, 1, 0, nestedVideo("B", 1)) + "</videotracklist></infile>",
                                             64, 36, 25, options);
        const auto frame = show->renderFrame(0);
        // Pixel 10 lies in the left half, where B's red shows. Pixel 50 lies in the right half,
        // where the repeat of A covers that red with opaque black instead of leaving it visible.
        EXPECT_EQ(frame.pixel(10, 10), 0xFFFF0000u);
        EXPECT_EQ(frame.pixel(50, 10), kVideoSourceBlack);
        EXPECT_TRUE(logged("\"A\" contains itself"));
    }
    // Level i shows its colour and, above it, level i + 1.
    const auto chain = [&](int levels) {
        // Red is 10 * i and green 255 - 10 * i, so the visible colour tells which level was drawn
        // last: level 16 gives A0 and 5F.
        std::vector<std::pair<std::string, std::string>> texts;
        for (int i = 1; i <= levels; ++i) {
            char colour[16];
            std::snprintf(colour, sizeof colour, "#%02X%02X00", (i * 10) & 0xFF, (255 - i * 10) & 0xFF);
            std::string tracks = test::solidTrack(0, 1, 0, colour);
            // The last level holds no further item, so its own colour stays on top.
            if (i < levels)
                tracks += track(0, 1, 1, nestedVideo("level" + std::to_string(i + 1), 1));
            texts.emplace_back("level" + std::to_string(i), test::show(tracks));
        }
        return renderer(track(0, 1, 0, nestedVideo("level1", 1)), 64, 36, registry(texts))->renderFrame(0);
    };
    EXPECT_EQ(chain(16).pixel(5, 5), 0xFFA05F00u); // level 16's own colour
    // Must stand before chain(17), whose message would remain in the log.
    EXPECT_FALSE(logged("deeper than 16 levels"));
    // Level 17 is replaced by black, which covers level 16's colour.
    EXPECT_EQ(chain(17).pixel(5, 5), kVideoSourceBlack);
    EXPECT_TRUE(logged("\"level17\" lies deeper than 16 levels"));
}

TEST_F(VideoSource, ThemePlaysItsMoviesInTurnAndLoops)
{
    // The 2 s clip, then a 1 s green description, repeated over 7 s.
    const InfileRegistry infiles = registry({{"green", test::show(test::solidTrack(0, 1, 0, "#00FF00"))}});
    const std::string theme = "<theme duration=\"7\" src=\"theme.xml\"><movie src=\"" + uri("short.mp4") +
                              "\"/><movie infile-id=\"green\"/></theme>";
    // One round is 3 s or 75 frames: 0 to 49 the clip, 50 to 74 green. The second round starts at
    // 75 and the third at 150, so frame 140 is position 65, green, and frame 155 is position 5.
    // The track ends at 175, within the third round.
    const auto show = renderer(track(0, 7, 0, theme), 160, 90, infiles);
    EXPECT_EQ(show->frameCount(), 175);
    EXPECT_EQ(gen::readFrameCode(show->renderFrame(12)), 12);
    EXPECT_EQ(gen::readFrameCode(show->renderFrame(49)), 49);
    EXPECT_EQ(show->renderFrame(50).pixel(80, 45), 0xFF00FF00u);
    EXPECT_EQ(gen::readFrameCode(show->renderFrame(75)), 0);
    EXPECT_EQ(gen::readFrameCode(show->renderFrame(100)), 25);
    EXPECT_EQ(show->renderFrame(140).pixel(80, 45), 0xFF00FF00u);
    EXPECT_EQ(gen::readFrameCode(show->renderFrame(155)), 5);
}

TEST_F(VideoSource, SharedDecoderDecodesEachFrameOnceAndFramesDoNotDependOnThreads)
{
    const std::string tracks = track(0, 2, 0, video(uri("short.mp4"), 0, 2, flags()));
    std::vector<media::CBgraFrame> single;
    {
        // Renders in order on one thread for reference. The block ends this renderer before the
        // second one is made.
        const auto show = renderer(tracks);
        for (int64_t n = 0; n < show->frameCount(); ++n)
            single.push_back(show->renderFrame(n));
    }
    ASSERT_EQ(single.size(), 50u);
    for (int n = 0; n < 50; n += 7)
        EXPECT_EQ(gen::readFrameCode(single[n]), n);

    // Seven threads (six of the pool and this one) render consecutive frames, seven at a time.
    const auto show = renderer(tracks);
    CRenderPool pool(6);
    std::vector<media::CBgraFrame> parallel(50);
    // The counter also includes earlier decoding, so only the difference counts. The clip has 50
    // frames and 50 are requested, so a frame decoded twice would raise it above 50.
    const uint64_t before = decodedVideoFrames();
    // Batches start at 0, 7 and so on to 49, the last holding a single frame. The vector has its
    // full size beforehand, so each task writes only its own element.
    for (size_t first = 0; first < parallel.size(); first += 7)
        pool.parallelFor(std::min<size_t>(7, parallel.size() - first),
                         [&](size_t i) { parallel[first + i] = show->renderFrame(static_cast<int64_t>(first + i)); });
    EXPECT_EQ(decodedVideoFrames() - before, 50u);
    for (size_t n = 0; n < parallel.size(); ++n)
        EXPECT_TRUE(videoSourceSameBytes(parallel[n], single[n])) << n;

    // After seeks both ways, and after the decoder was closed, the frames are the same bytes.
    for (int64_t n : {40, 3, 29, 49, 0}) {
        EXPECT_TRUE(videoSourceSameBytes(show->renderFrame(n), single[static_cast<size_t>(n)])) << n;
        if (n == 29) {
            // The show has frames 0 to 49, so nothing lies within 100 to 200 and every track is
            // released. Frames 49 and 0 then need the source opened again.
            show->releaseOutside(100, 200);
            EXPECT_EQ(show->residentTracks(), 0);
        }
    }
}

TEST_F(VideoSource, UndecodableFileShowsBlackAndTruncatedClipHoldsItsLastFrame)
{
    const auto broken = renderer(track(0, 1, 0, video(uri("junk.mp4"), 0, 1, flags())));
    EXPECT_TRUE(videoSourceUniform(broken->renderFrame(0), kVideoSourceBlack));
    EXPECT_TRUE(videoSourceUniform(broken->renderFrame(24), kVideoSourceBlack));
    EXPECT_TRUE(logged("junk.mp4\" cannot be decoded"));

    const auto truncated = renderer(track(0, 4, 0, video(uri("cut.avi"), 0, 4, flags())));
    int last = -1;
    int64_t lastFrame = -1;
    // While data lasts the code rises with n; afterwards the last frame is repeated. A code may
    // stay the same but never fall, and a held frame must still be readable, so black would not
    // pass.
    for (int64_t n = 0; n < 100; ++n) {
        const int code = gen::readFrameCode(truncated->renderFrame(n));
        ASSERT_GE(code, 0) << n;
        if (code == last)
            continue;
        EXPECT_GT(code, last);
        last = code;
        lastFrame = n;
    }
    // Half of the bytes need not be half of the 100 frames, so the bounds are wide.
    EXPECT_GT(last, 10);
    EXPECT_LT(last, 90);
    // The last new picture must appear at its own time: if the data ended with code 47, frame 47
    // would show it first and frames 48 to 99 would hold it.
    EXPECT_EQ(lastFrame, last);
    EXPECT_TRUE(logged("cut.avi\" ends at")) << [] {
        std::string all;
        for (const auto& line : g_log)
            all += line + "\n";
        return all;
    }();
}

} // namespace
} // namespace kestrel::render
