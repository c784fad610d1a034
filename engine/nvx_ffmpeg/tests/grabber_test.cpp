// zvk.avdecoder in the frame grabber's graph, driven by a test copy of the grabber's loop, seek rule and frame
// handler, with the test copy of its "dump" sink.
#include "engine/nvx/tests/contract_nodes.h"
#include "engine/tests/encode_support/probe.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

namespace testgen = kestrel::media::testgen;
using kestrel::media::CBgraFrame;

// One picture the grabber hands out: the sink's pixels, or the blank picture past the end.
struct Shot
{
    // Seconds after the first frame of the clip, not the stream's own time. It stays -1 for the
    // blank picture.
    double time = -1.0;
    bool blank = false;
    double pixelAspect = 1.0;
    std::vector<uint8_t> pixels; // 90 x 50 BGRA
    // Gives the frame number drawn into the test clip, or -2 when there are no 90 x 50 pixels to
    // read, as with the blank picture. At 25 fps the frame at 3.0 s carries code 75.
    int code() const
    {
        // Enlarged twice by nearest neighbour: the code blocks of a 180 x 100 clip come back at their size.
        if (pixels.size() != 90u * 50 * 4)
            return -2;
        CBgraFrame big = CBgraFrame::allocate(180, 100);
        // Halving both coordinates picks the source pixel: x = 101, y = 51 reads column 50 of row
        // 25, at byte (25 * 90 + 50) * 4 = 9200.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 180; ++x)
                std::memcpy(big.row(y) + 4 * x, pixels.data() + ((y / 2) * 90 + x / 2) * 4, 4);
        return testgen::readFrameCode(big);
    }
};

// The grabber as the program runs it: open, prime, seek with "skiptotime" to the decoder and the frame-rate
// converter, one work step at a time, the frame handler on every table the sink takes.
class Grabber
{
public:
    explicit Grabber(std::string path) : m_path(std::move(path)) {}
    ~Grabber() { close(); }

    // open() comes before the resets because priming a clip without frames already leaves a blank
    // picture and the end-of-stream flag behind. seek() then clears that flag, and the loop works
    // until handleNew() has stored a picture, real or blank.
    Shot getFrameBitmap(double x)
    {
        m_rangeEnd = 0;
        open();
        m_current = Shot{};
        m_haveCurrent = false;
        m_rangeMode = false;
        seek(x);
        loop([&] { return m_endOfStream || m_haveCurrent; });
        return m_current;
    }

    // Collects the frames from s to e, both ends included. The loop stops at the first frame past
    // e, which is not kept, or at the end of the stream; no blank picture is added in that case.
    std::vector<Shot> getFrames(double s, double e)
    {
        open();
        m_frames.clear();
        m_rangeEnd = e;
        m_rangeMode = true;
        m_rangeDone = false;
        seek(s);
        loop([&] { return m_endOfStream || m_rangeDone; });
        m_rangeMode = false;
        return m_frames;
    }

    int opens = 0;
    // Includes the primed frames and those dropped for lying before the requested time. It lives
    // here rather than in the sink, so it survives a reopen.
    std::vector<contract::DumpSink::Frame> all; // every table the sink took, in order

private:
    // Builds the engine, sink and graph if there is no graph yet. The first time it also works the
    // graph until a frame has set m_baseTime; later calls reuse that value, so a reopen needs no
    // priming.
    void open()
    {
        if (m_graph)
            return;
        ++opens;
        m_engine = std::make_unique<probe::Engine>();
        NVXContext ctx = m_engine->ctx;
        m_dump = std::make_unique<contract::DumpSink>(ctx, 90, 50);
        m_graph = nvx_newGraph(ctx, 1);
        NVXTable read = nvx_newTable(ctx);
        nvx_tableSetString(read, "uri", ("file://" + m_path).c_str());
        nvx_tableSetDouble(read, "wantvideo", 1.0);
        nvx_tableSetDouble(read, "wantaudio", 0.0);
        const NVXId dump = nvx_graphDirectCreateNode(m_graph, "dump", 0);
        NVXNode command = nullptr;
        ASSERT_EQ(nvx_graphAddNewStaticCommandNode(m_graph, "read", read, "command:read", &command), 1);
        nvx_release(read);
        // The handle serves only to get the id; the connection below uses the id after the handle
        // is released.
        const NVXId commandNode = nvx_nodeGetID(command);
        nvx_release(command);
        m_decoder = nvx_graphDirectCreateNodeInBox(m_graph, "zvk.avdecoder", 0);
        ASSERT_NE(m_decoder, 0u) << probe::lastError(ctx);
        // The decoder gets its video port from the read command, so this connection has to precede
        // the ones to "zvk.avdecoder.video.0".
        probe::connect(m_graph, m_decoder, "zvk.avdecoder.commandin", commandNode, "command:read");
        const NVXId b = nvx_graphDirectCreateNode(m_graph, "ffmpeg05.imageconverter", 0);
        m_frc = nvx_graphDirectCreateNode(m_graph, "framerateconvert", 0);
        const NVXId resize = nvx_graphDirectCreateNode(m_graph, "ffmpeg05.imageresizer", 0);
        const NVXId a = nvx_graphDirectCreateNode(m_graph, "ffmpeg05.imageconverter", 0);
        ASSERT_NE(probe::port(m_graph, m_decoder, "zvk.avdecoder.video.0"), 0u) << "made by the read command";
        probe::connect(m_graph, m_decoder, "zvk.avdecoder.video.0", b, "ffmpeg05.imageconvert.in");
        probe::connect(m_graph, b, "ffmpeg05.imageconvert.out", m_frc, "framerateconvert.in");
        probe::connect(m_graph, m_frc, "framerateconvert.out", resize, "ffmpeg05.imageresize.in");
        probe::connect(m_graph, resize, "ffmpeg05.imageresize.out", a, "ffmpeg05.imageconvert.in");
        probe::connect(m_graph, a, "ffmpeg05.imageconvert.out", dump, "dump.videoin");
        // The new sink starts with an empty frame list. An index kept from the old one would skip
        // that many new frames.
        m_seen = 0;
        if (m_baseTime < 0) {
            m_priming = true;
            loop([&] { return m_baseTime >= 0 || m_endOfStream; });
            // The stream ended without a single frame. Zero stops later calls from priming again.
            if (m_baseTime < 0)
                m_baseTime = 0.0;
            m_priming = false;
        }
    }

    void close()
    {
        // The graph goes first, then the sink, and last the engine whose context both were made
        // with. m_baseTime and m_lastFrameTime are kept for the next open().
        nvx_release(m_graph);
        m_graph = nullptr;
        m_dump.reset();
        m_engine.reset();
    }

    // Moves the graph to one second before x and leaves it to handleNew() to drop the frames in
    // between. x counts from the first frame; the nodes want stream time, hence the added
    // m_baseTime.
    void seek(double x)
    {
        m_endOfStream = false;
        // Reopens when the last frame lies beyond the point to skip to. With the last frame at 3.0
        // s, a request for 3.5 s skips to 2.5 s and so reopens, while one for 7.0 s skips to 6.0 s
        // and goes on in the same graph. A last time of 0 means only the first frame has been
        // taken, which needs no reopen.
        if (m_lastFrameTime > 0 && m_lastFrameTime > x - 1.0) {
            close();
            open();
        }
        m_requested = x;
        NVXTable skip = nvx_newTable(m_engine->ctx);
        nvx_tableSetString(skip, "command", "skiptotime");
        // With a base of 1.4 s, a request for 3.0 s skips to 3.4 s. A request for 0.0 s with base
        // 0 would give -1 and is raised to 0.
        nvx_tableSetDouble(skip, "presentationtime", std::max(0.0, x - 1.0 + m_baseTime));
        EXPECT_EQ(nvx_graphDoNodeCommand(m_graph, m_decoder, skip), 1) << probe::lastError(m_engine->ctx);
        EXPECT_EQ(nvx_graphDoNodeCommand(m_graph, m_frc, skip), 1) << probe::lastError(m_engine->ctx);
        nvx_release(skip);
    }

    // The stop condition is tested before each step, so callers must reset what it looks at first,
    // or the loop ends without any work. 10000 steps bound a graph that neither finishes nor
    // delivers.
    template <class Stop> void loop(Stop stop)
    {
        // The previous loop may have left the nodes marked as finished, which would end this one
        // at once.
        nvx_graphSetAllFinishedForNow(m_graph, 0);
        for (int steps = 0; steps < 10000 && !nvx_graphGetFinishedForNow(m_graph) && !stop(); ++steps) {
            ASSERT_EQ(nvx_graphWork(m_graph), 1) << probe::lastError(m_engine->ctx);
            handleNew();
        }
        if (!nvx_graphGetFinishedForNow(m_graph))
            nvx_graphSetAllFinishedForNow(m_graph, 1);
    }

    // Takes the tables that arrived since the last call, then the end of the stream. m_seen makes
    // sure that a table is handled once, however many a single work step delivers.
    void handleNew()
    {
        for (; m_seen < m_dump->frames.size(); ++m_seen) {
            const contract::DumpSink::Frame& f = m_dump->frames[m_seen];
            all.push_back(f);
            if (m_baseTime < 0)
                m_baseTime = f.time;
            const double t = f.time - m_baseTime;
            m_lastFrameTime = t;
            // The small margin keeps a frame whose time, after subtracting the base, falls just
            // short of the request through rounding. Before the first seek m_requested is -1 and
            // filters nothing.
            if (m_priming || (m_requested >= 0 && t < m_requested - 1e-9))
                continue;
            // For a range up to 4.0 s the frame at 4.00 is still kept, and the one at 4.04 ends
            // the range.
            if (m_rangeMode && t > m_rangeEnd + 1e-9) {
                m_rangeDone = true;
                continue;
            }
            Shot shot{t, false, f.pixelAspect, f.pixels};
            if (m_rangeMode) {
                m_frames.push_back(shot);
            } else {
                m_current = shot;
                m_haveCurrent = true;
            }
        }
        if (m_dump->endOfStream && !m_endOfStream) {
            m_endOfStream = true;
            // Cleared in the sink so that a further end, after another seek in the same graph, is
            // noticed as a new one.
            m_dump->endOfStream = false;
            m_current = Shot{};
            m_current.blank = true;
            m_haveCurrent = true;
        }
    }

    std::string m_path;
    std::unique_ptr<probe::Engine> m_engine;
    std::unique_ptr<contract::DumpSink> m_dump;
    NVXGraph m_graph = nullptr;
    NVXId m_decoder = 0, m_frc = 0;
    size_t m_seen = 0;
    // m_baseTime is in stream time, the other three count from it. A negative base means that no
    // frame has been seen yet.
    double m_requested = -1.0, m_rangeEnd = 0, m_lastFrameTime = -1.0, m_baseTime = -1.0;
    bool m_priming = false, m_endOfStream = false, m_rangeMode = false, m_rangeDone = false;
    bool m_haveCurrent = false;
    Shot m_current;
    std::vector<Shot> m_frames;
};

class GrabberDecoder : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The clips are written once for the whole suite. One ClipSpec is reused, so a value set
        // for one clip holds for the following ones until changed: vga.mp4 keeps the 1 s of
        // turned.mp4, and the rotation must be set back to 0 before it.
        s_folder = new std::string(testgen::makeTempFolder("grabber"));
        testgen::ClipSpec clip;
        clip.width = 180;
        clip.height = 100;
        clip.seconds = 6.0;
        clip.audio = false;
        testgen::writeClip(path("clip.mp4"), clip);
        clip.startTime = 1.4;
        testgen::writeClip(path("late.mp4"), clip);
        clip.startTime = 0.0;
        clip.container = testgen::EContainer::Avi;
        testgen::writeClip(path("clip.avi"), clip);
        clip.container = testgen::EContainer::Mp4;
        clip.seconds = 1.0;
        clip.rotation = 90;
        testgen::writeClip(path("turned.mp4"), clip);
        clip.rotation = 0;
        clip.width = 640;
        clip.height = 480;
        testgen::writeClip(path("vga.mp4"), clip);
        clip.width = 180;
        clip.height = 100;
        clip.seconds = 2.0;
        clip.startTime = 1.4;
        clip.audio = true;
        testgen::writeClip(path("sound.mp4"), clip);
        testgen::writeFullRangeColourClip(path("colours.mp4"), kColours, 3, 128, 96);
        static constexpr int kLevels[] = {255, 16, 128};
        testgen::writeFullRangeGreyClip(path("fullrange.avi"), kLevels, 3, 128, 96);
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*s_folder);
        delete s_folder;
    }
    static std::string path(const std::string& name) { return *s_folder + "/" + name; }
    static std::string* s_folder;
    // Red is in the high byte: 0xC83C1E is red 200, green 60, blue 30.
    static constexpr uint32_t kColours[] = {0xC83C1E, 0x1EA0DC, 0xF0F0F0};
};
std::string* GrabberDecoder::s_folder = nullptr;

TEST_F(GrabberDecoder, FrameAtATimeAlsoWhenTheStreamsStartLate)
{
    for (const char* name : {"clip.mp4", "clip.avi", "late.mp4"}) {
        SCOPED_TRACE(name);
        Grabber grabber(path(name));
        const Shot shot = grabber.getFrameBitmap(3.0);
        ASSERT_FALSE(shot.blank);
        EXPECT_NEAR(shot.time, 3.0, 1e-6);
        // 3.0 s * 25 fps = 75, also for late.mp4, because times count from its first frame and not
        // from zero.
        EXPECT_EQ(shot.code(), 75);
        EXPECT_TRUE(grabber.getFrameBitmap(7.0).blank) << "past the end: the blank picture";
        for (const auto& f : grabber.all) {
            EXPECT_EQ(f.width, 90);
            EXPECT_EQ(f.height, 50);
            EXPECT_EQ(f.firstLineOffset, 0);
            EXPECT_GT(f.lineDelta, 0);
            EXPECT_EQ(f.rateNum, 25);
            EXPECT_EQ(f.rateDen, 1);
        }
    }
}

// Codes, not reopen counts: whichever seek rule the program keeps, the frames are the right ones.
TEST_F(GrabberDecoder, ForwardAndBackwardSeeksGiveTheRightFrames)
{
    Grabber grabber(path("clip.mp4"));
    EXPECT_EQ(grabber.getFrameBitmap(3.0).code(), 75);
    // The first frame at or after the time: 3.5 s lies between frames 87 (3.48 s) and 88 (3.52 s).
    EXPECT_EQ(grabber.getFrameBitmap(3.5).code(), 88) << "+0.5 s";
    // 1.5 s falls between frame 37 (1.48 s) and frame 38 (1.52 s), so the later one is due. The
    // next request hits 1.48 s exactly and must give 37.
    EXPECT_EQ(grabber.getFrameBitmap(1.5).code(), 38) << "2 s back";
    EXPECT_EQ(grabber.getFrameBitmap(1.48).code(), 37);
    EXPECT_EQ(grabber.getFrameBitmap(5.96).code(), 149) << "the last frame";
}

TEST_F(GrabberDecoder, RangeGivesEveryFrameOnTheGrid)
{
    Grabber grabber(path("clip.mp4"));
    const std::vector<Shot> frames = grabber.getFrames(2.0, 4.0);
    // Frames 50 to 100, both ends included.
    ASSERT_EQ(frames.size(), 51u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].code(), 50 + static_cast<int>(i));
        EXPECT_NEAR(frames[i].time, 2.0 + 0.04 * static_cast<double>(i), 1e-6) << "on the 25 fps grid";
    }
}

TEST_F(GrabberDecoder, PixelAspectAndTurnsReachTheSink)
{
    {
        Grabber grabber(path("vga.mp4"));
        const Shot shot = grabber.getFrameBitmap(0.0);
        // The picture's shape divided by the sink's: (4 / 3) / (90 / 50) = 0.741.
        EXPECT_NEAR(shot.pixelAspect, 0.741, 0.001) << "4:3 shown in a 90 x 50 picture";
    }
    {
        Grabber grabber(path("turned.mp4"));
        const Shot shot = grabber.getFrameBitmap(0.0);
        ASSERT_FALSE(shot.blank);
        EXPECT_LT(90 * shot.pixelAspect / 50, 1.0) << "portrait: the decoder turned the 180 x 100 frames";
        // 90 * aspect / 50 is the shape as displayed. Turned by 90 degrees, 180 x 100 becomes 100
        // x 180, or 0.556.
        EXPECT_NEAR(90 * shot.pixelAspect / 50, 100.0 / 180.0, 0.01);
    }
}

// The decoder's own tables: the decoder's pixel format, turned, rows from "data" on, absolute times; a skip
// drops exactly what starts before its time; sound in float blocks; the end of stream at the end of the file.
TEST_F(GrabberDecoder, DecoderTablesAsTheContractSays)
{
    for (const char* name : {"sound.mp4", "turned.mp4"}) {
        SCOPED_TRACE(name);
        const bool turned = std::string(name) == "turned.mp4";
        probe::Engine engine;
        NVXContext ctx = engine.ctx;
        NVXGraph g = nvx_newGraph(ctx, 1);
        NVXTable read = nvx_newTable(ctx);
        nvx_tableSetString(read, "uri", path(name).c_str());
        nvx_tableSetDouble(read, "wantvideo", 1.0);
        nvx_tableSetDouble(read, "wantaudio", 1.0);
        const NVXId decoder = nvx_graphDirectCreateNode(g, "zvk.avdecoder", 0);
        probe::command(g, "read", read, "command:read", decoder, "zvk.avdecoder.commandin");
        nvx_release(read);
        probe::Sink pictures(g, "pictures", nullptr);
        probe::connect(g, decoder, "zvk.avdecoder.video.0", pictures.node, "pictures.in");
        const bool hasSound = !turned;
        EXPECT_EQ(nvx_graphFindNodePort(g, decoder, "zvk.avdecoder.audio.0") != 0, hasSound) << "only when present";
        // Optional because the sink can be connected only when the clip has a sound port.
        std::optional<probe::Sink> sound;
        if (hasSound) {
            sound.emplace(g, "sound", nullptr);
            probe::connect(g, decoder, "zvk.avdecoder.audio.0", sound->node, "sound.in");
        }
        if (!turned) {
            NVXTable skip = nvx_newTable(ctx);
            nvx_tableSetString(skip, "command", "skiptotime");
            // Commands sent straight to the decoder use stream time, so one second into a clip
            // that starts at 1.4 s is 2.4 s.
            nvx_tableSetDouble(skip, "presentationtime", 1.4 + 1.0);
            ASSERT_EQ(nvx_graphDoNodeCommand(g, decoder, skip), 1) << probe::lastError(ctx);
            nvx_release(skip);
        }
        ASSERT_TRUE(probe::run(g, 100000)) << probe::lastError(ctx);
        ASSERT_FALSE(pictures.tables.empty());
        EXPECT_TRUE(pictures.ended);
        double first = -1;
        nvx_tableGetDouble(pictures.tables.front(), "presentationtime", &first);
        EXPECT_NEAR(first, turned ? 0.0 : 2.4, 1e-6) << "absolute time; nothing before the skip";
        // Both clips end up with 25: turned.mp4 is 1 s long, and sound.mp4 loses the first of its
        // 2 s to the skip.
        EXPECT_EQ(pictures.tables.size(), 25u);
        for (NVXTable t : pictures.tables) {
            int64_t width = 0, height = 0, offset = -1, stride = 0;
            nvx_tableGetInt(t, "width", &width);
            nvx_tableGetInt(t, "height", &height);
            nvx_tableGetInt(t, "firstlineoffset", &offset);
            nvx_tableGetInt(t, "linedelta", &stride);
            EXPECT_STREQ(nvx_tableGetString(t, "format"), "yuv420p");
            EXPECT_EQ(width, turned ? 100 : 180);
            EXPECT_EQ(height, turned ? 180 : 100);
            EXPECT_EQ(offset, 0);
            EXPECT_GE(stride, width);
        }
        if (hasSound) {
            ASSERT_FALSE(sound->tables.empty());
            EXPECT_TRUE(sound->ended);
            double soundStart = -1;
            nvx_tableGetDouble(sound->tables.front(), "presentationtime", &soundStart);
            // The margin is 1024 samples, about 0.021 s, since sound comes in blocks that need not
            // start exactly at the skip time.
            EXPECT_NEAR(soundStart, 2.4, 1024.0 / 48000) << "the skip drops sound before its time too";
            EXPECT_STREQ(nvx_tableGetString(sound->tables.front(), "format"), "flt");
            int64_t rate = 0, channels = 0;
            nvx_tableGetInt(sound->tables.front(), "samplerate", &rate);
            nvx_tableGetInt(sound->tables.front(), "channels", &channels);
            EXPECT_EQ(rate, 48000);
            EXPECT_EQ(channels, 2);
        }
        nvx_release(g);
    }
}

// Converter A takes the source's own matrix and range: a full-range BT.709 clip keeps its colours.
TEST_F(GrabberDecoder, FullRangeBt709ColoursSurviveTheChain)
{
    Grabber grabber(path("colours.mp4"));
    const std::vector<Shot> frames = grabber.getFrames(0.0, 0.08);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The pixel in the middle of the picture, column 45 of row 25.
        const uint8_t* p = frames[i].pixels.data() + (25 * 90 + 45) * 4;
        // Taken from the low byte up to match the byte order of BGRA: 0xC83C1E gives 30, 60, 200.
        const int rgb[3] = {static_cast<int>(kColours[i] & 0xFF), static_cast<int>((kColours[i] >> 8) & 0xFF),
                            static_cast<int>(kColours[i] >> 16)}; // B, G, R
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], rgb[c], 2) << "frame " << i << " channel " << c;
    }
}

TEST_F(GrabberDecoder, FullRangeLevelsSurviveTheChain)
{
    Grabber grabber(path("fullrange.avi"));
    const std::vector<Shot> frames = grabber.getFrames(0.0, 0.08);
    ASSERT_EQ(frames.size(), 3u);
    // 16 is the telling level: read as limited range it would turn into 0, while 255 would stay
    // 255 and 128 would move only to about 130, still within the margin.
    const int levels[] = {255, 16, 128};
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t* p = frames[i].pixels.data() + (25 * 90 + 45) * 4;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], levels[i], 2) << "frame " << i << " channel " << c;
    }
}

} // namespace
