/*
 * Checks how the engine's answers turn into the render side's own objects, and how a probe ends
 * when its read hangs. The first tests feed scripted XML, pictures and file types straight into
 * the converting code, so they need no engine. The handler tests then load the real engine, or
 * fail to, and ask it for file types, display data and media information on generated files. The
 * last fixture holds a file's read, lets the time limit or the progress sink end the probe, and
 * releases the read before it tears anything down.
 */
#include "render/enginelink/kestrel_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/error/app_error.h"
#include "framework/core/thread/reading_threads.h"
#include "render/encode/kestrel_handler.h"
#include "render/enginelink/kestrel_error.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_read.h"

namespace {

namespace gen = kestrel::media::testgen;

// An engine answer given by the test.
struct ScriptedMediaInfo : kestrel::IMediaInfo
{
    // The pointer from getXml points into this string, so a test that assigns new text builds a
    // new movie info from it instead of reusing the old one.
    std::string xml;
    KestrelImage picture{};
    // The value -1 means that no picture was asked for, which tells it apart from a request for
    // size 0.
    int askedWidth = -1, askedHeight = -1;

    // Counting is left empty because the tests keep this object on the stack, where no release may
    // delete it.
    void addRef() noexcept override {}
    void release() noexcept override {}
    const char* getXml() const noexcept override { return xml.c_str(); }
    const KestrelImage* renderPicture(int32_t w, int32_t h) noexcept override
    {
        askedWidth = w;
        askedHeight = h;
        // A picture without pixels is answered as null, so a test that sets only the XML also
        // covers the case of an engine without a picture.
        return picture.bgra ? &picture : nullptr;
    }
};

struct ScriptedFileTypes : kestrel::IFileTypeList
{
    std::vector<std::pair<int32_t, std::u16string>> entries;
    size_t at = 0;

    void addRef() noexcept override {}
    void release() noexcept override {}
    void startOver() noexcept override { at = 0; }
    // At the end of the list both outputs stay untouched. The extension pointer points into
    // entries, so it holds only as long as the list is not changed.
    bool next(int32_t* kind, const char16_t** ext) noexcept override
    {
        if (at >= entries.size())
            return false;
        *kind = entries[at].first;
        *ext = entries[at].second.c_str();
        ++at;
        return true;
    }
};

// The width and height are what the caller asks for. They become the reported video size only when
// the XML yields none.
peru::P<med::CKestrelHandlerMovieInfo> movieInfo(ScriptedMediaInfo& engine, int width = 0, int height = 0)
{
    peru::P<med::CKestrelHandlerMovieInfo> info;
    peru::createInto<med::CKestrelHandlerMovieInfo>(info, engine, width, height);
    return info;
}

TEST(MediaInfoXml, ReadsSizesDurationsAndDecoders)
{
    ScriptedMediaInfo engine;
    engine.xml = R"(<media-info><video width="720" height="576" duration="12.5"/></media-info>)";
    // The request says 64 x 64, but the XML names 720 x 576. That size wins, both in the getters
    // and in the picture request to the engine.
    peru::P<med::CKestrelHandlerMovieInfo> info = movieInfo(engine, 64, 64);
    EXPECT_EQ(info->getVideoWidth(), 720);
    EXPECT_EQ(info->getVideoHeight(), 576);
    EXPECT_DOUBLE_EQ(info->getVideoDuration(), 12.5);
    EXPECT_DOUBLE_EQ(info->getAudioDuration(), 0.0);
    EXPECT_EQ(engine.askedWidth, 720);
    EXPECT_EQ(engine.askedHeight, 576);
    EXPECT_FALSE(info->getPicture().IsOk());

    // The video element is the same as before but sits under another root, so nothing of it
    // counts: the size falls back to 64 x 48 and the duration to 0.
    engine.xml = R"(<other><video width="720" height="576" duration="12.5"/></other>)";
    info = movieInfo(engine, 64, 48);
    EXPECT_EQ(info->getVideoWidth(), 64);
    EXPECT_EQ(info->getVideoHeight(), 48);
    EXPECT_DOUBLE_EQ(info->getVideoDuration(), 0.0);

    // The duration "3,25" has a decimal comma and must still read as 3.25. The two decoders
    // disagree on seeking, which shows whose answer is kept.
    engine.xml = R"(<media-info><video width="1280" height="720" duration="3,25"/><audio duration="4.5"/>
        <decodeinfo-video decoder="ffmpeg05.decoder" seek-supported="1" dll="zvk_ffmpeg05.dll" width="1280"
                          height="720" aspect-ratio="16:9" licensefree="1"/>
        <decodeinfo-audio decoder="ffmpeg05.audiodecoder" seek-supported="0" dll="zvk_ffmpeg05.dll" licensefree="1">
          <metadata><bool key="dmoused" value="1"/></metadata></decodeinfo-audio></media-info>)";
    info = movieInfo(engine);
    EXPECT_DOUBLE_EQ(info->getVideoDuration(), 3.25);
    EXPECT_DOUBLE_EQ(info->getAudioDuration(), 4.5);
    EXPECT_EQ(info->getVideoDecoder(), "ffmpeg05.decoder");
    EXPECT_EQ(info->getVideoDecoderModule(), "zvk_ffmpeg05.dll");
    EXPECT_EQ(info->getAudioDecoder(), "ffmpeg05.audiodecoder");
    EXPECT_EQ(info->getDecodeSize(), wxSize(1280, 720));
    EXPECT_EQ(info->getAspectRatioText(), "16:9");
    EXPECT_FALSE(info->isSeekSupported()) << "the audio decoder's answer comes last";
    EXPECT_FALSE(info->isDmoUsed()) << "only the custom decoder reports its DMO";

    // The flag is found by its key and not by its place: another bool with the value 0 stands
    // before it. The same flag was ignored above for a different decoder name.
    engine.xml = R"(<media-info><decodeinfo-audio decoder="customds.decoder" seek-supported="1">
        <metadata><bool key="other" value="0"/><bool key="dmoused" value="1"/></metadata></decodeinfo-audio></media-info>)";
    info = movieInfo(engine);
    EXPECT_TRUE(info->isDmoUsed());
    EXPECT_TRUE(info->isSeekSupported());

    // Empty, truncated and plain text must neither throw nor leave half-read values; the requested
    // 10 x 20 remains.
    for (const char* broken : {"", "<media-info><video width=", "not xml"}) {
        engine.xml = broken;
        info = movieInfo(engine, 10, 20);
        EXPECT_EQ(info->getVideoWidth(), 10) << broken;
        EXPECT_EQ(info->getVideoHeight(), 20) << broken;
    }
}

TEST(MediaInfoXml, LicenceFlagsRefuseDecodersThatAreNotFree)
{
    ScriptedMediaInfo engine;
    // The video decoder is not free and the audio decoder is. Flag 1 asks about video and is
    // refused, 2 asks about audio and passes, 0 asks nothing, and 3 asks both and fails on the
    // video.
    engine.xml = R"(<media-info><decodeinfo-video decoder="v" licensefree="0"/>
        <decodeinfo-audio decoder="a" licensefree="1"/></media-info>)";
    peru::P<med::CKestrelHandlerMovieInfo> info = movieInfo(engine);
    EXPECT_FALSE(info->meetsLicenceFlags(1));
    EXPECT_TRUE(info->meetsLicenceFlags(2));
    EXPECT_TRUE(info->meetsLicenceFlags(0));
    EXPECT_FALSE(info->meetsLicenceFlags(3));
}

TEST(MediaInfoXml, TheEnginesBgraPictureBecomesRgb)
{
    // Each row is 12 bytes long: two pixels of 4 bytes and 4 bytes of padding. The second row thus
    // starts at byte 12 with 70, 80, 90, which makes red 90 at (0, 1). A reader that took rows of
    // 8 bytes would return the padding's 9 there.
    const uint8_t bgra[] = {10, 20, 30, 255, 40, 50, 60, 0, /* stride padding */ 9, 9, 9, 9, 70, 80, 90, 255,
                            1,  2,  3,  4,   9,  9,  9,  9};
    ScriptedMediaInfo engine;
    engine.picture = KestrelImage{2, 2, 12, bgra};
    const peru::P<med::CKestrelHandlerMovieInfo> info = movieInfo(engine, 2, 2);
    const wxImage& image = info->getPicture();
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetRed(0, 0), 30);
    EXPECT_EQ(image.GetGreen(0, 0), 20);
    EXPECT_EQ(image.GetBlue(0, 0), 10);
    EXPECT_EQ(image.GetRed(1, 0), 60);
    EXPECT_EQ(image.GetRed(0, 1), 90);
    EXPECT_EQ(image.GetBlue(1, 1), 1);
}

TEST(FileExtensions, EngineTypesJoinOnceWhateverTheirCase)
{
    ScriptedFileTypes engine;
    // The caller's kind 2 corresponds to the engine's kind 3. Of the three distinct spellings left
    // under it, ".JPG" is already present as ".jpg" and ".WEBP" repeats ".webp", so one entry is
    // added; the kinds 1 and 2 are passed over.
    engine.entries = {{3, u".JPG"}, {3, u".webp"}, {1, u".mkv"}, {3, u".WEBP"}, {2, u".flac"}};
    wxArrayString extensions;
    extensions.Add(".jpg");
    med::mergeEngineFileTypes(2, engine, extensions);
    ASSERT_EQ(extensions.GetCount(), 2u);
    EXPECT_EQ(extensions[1], ".webp");

    // Kind 5 matches no engine kind, so the merge leaves the list empty although the engine has
    // entries to offer.
    extensions.Clear();
    med::mergeEngineFileTypes(5, engine, extensions);
    EXPECT_TRUE(extensions.IsEmpty());
}

// Restores the default engine path after a test that moved it.
struct PluginPath
{
    // The string is local to a static function so that get, which has no object to refer to, can
    // reach it.
    static std::string& path()
    {
        static std::string value;
        return value;
    }
    static std::string get() { return path(); }
    explicit PluginPath(const std::string& p)
    {
        // The path is stored before the function is installed, so a call to get cannot see an
        // earlier test's path.
        path() = p;
        kestrel::setPluginPathFunction(&get);
    }
    ~PluginPath() { kestrel::setPluginPathFunction(nullptr); }
};

TEST(KestrelHandler, AMissingEngineIsErrorNine)
{
    // Loading happens in the handler's constructor, so that is where the error comes from. The
    // message has a fixed library name, whatever path was tried.
    PluginPath moved("/no-such-folder/kestrelplugin.so");
    try {
        med::CKestrelHandler handler;
        FAIL() << "loaded";
    } catch (const med::CError& e) {
        EXPECT_EQ(e.getCode(), 9);
        EXPECT_STREQ(e.getMessage(), "Could not load kestrelplugin.dll");
    }
}

TEST(KestrelHandler, FileTypesOfTheRealEngine)
{
    med::CKestrelHandler handler;
    int32_t defaults = -1;
    wxArrayString extensions;
    // The program's own extensions come first and defaults counts them; what the engine adds
    // follows behind. For kind 2 the first 12 entries are thus the defaults, and the total may be
    // larger.
    handler.getFileExtensions(2, defaults, extensions);
    EXPECT_EQ(defaults, 12);
    ASSERT_GE(extensions.GetCount(), 12u);
    EXPECT_EQ(extensions[0], ".bmp");
    // The comparison ignores case, so ".JPG" beside ".jpg" would count as a duplicate.
    for (size_t i = 0; i < extensions.GetCount(); ++i)
        for (size_t j = i + 1; j < extensions.GetCount(); ++j)
            EXPECT_FALSE(extensions[i].IsSameAs(extensions[j], false)) << extensions[i];

    // The leftover entry shows that the call replaces the list's contents: an unknown kind must
    // give an empty list and not the caller's old one.
    extensions.Add("stale");
    handler.getFileExtensions(5, defaults, extensions);
    EXPECT_EQ(defaults, 0);
    EXPECT_TRUE(extensions.IsEmpty());

    handler.getFileExtensions(0, defaults, extensions);
    EXPECT_EQ(defaults, 3);
    ASSERT_GE(extensions.GetCount(), 3u);
    EXPECT_EQ(extensions[2], ".wav");
}

TEST(KestrelHandler, DisplayInformationAndItsRefusal)
{
    med::CKestrelHandler handler;
    peru::P<med::CKestrelHandlerDisplaySystemInfo> display = handler.queryDisplayInfo(0, 1, 1);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->getOutputWidth(), 720);
    EXPECT_NEAR(display->getSecondsPerFrame(), 1.0 / 25, 1e-12);
    EXPECT_NEAR(display->getAspectRatio(), 16.0 / 9, 1e-12);

    // A refused mode arrives as an exception and not as an empty pointer. Its details hold the
    // engine's markup, and a copy must carry the same text, as exceptions may be copied while they
    // are thrown.
    try {
        handler.queryDisplayInfo(5, 1, 1);
        FAIL() << "accepted";
    } catch (const med::CKestrelError& e) {
        EXPECT_NE(e.getCode(), 0);
        EXPECT_NE(std::string(e.getMessage()).find("unknown output mode 5"), std::string::npos);
        EXPECT_NE(std::string(e.getDetails()).find('<'), std::string::npos);
        const med::CKestrelError copy(e);
        EXPECT_STREQ(copy.getDetails(), e.getDetails());
    }
}

// The stop is asked for by the negative answer to a decoder report; the reading reports let the
// work go on.
struct StoppingSink : kestrel::IDecoderProgress
{
    int reports = 0;
    void probeBegin() noexcept override {}
    void probeEnd() noexcept override {}
    int32_t decoderProgress(const char*, const char*) noexcept override
    {
        ++reports;
        return -1;
    }
    int32_t readProgress(int64_t, int64_t) noexcept override { return 0; }
};

TEST(KestrelHandler, MediaInformationOfRealFiles)
{
    const std::string folder = gen::makeTempFolder("render_engine_media_info");
    med::CKestrelHandler handler;

    gen::ClipSpec clip;
    clip.width = 1280;
    clip.height = 720;
    clip.seconds = 10.0;
    clip.tone.seconds = 10.0;
    const std::string clipPath = folder + "/clip.mp4";
    gen::writeClip(clipPath, clip);
    // The requested 64 x 64 does not replace the clip's own size in the result.
    peru::P<med::CKestrelHandlerMovieInfo> info = handler.readMediaInfo(clipPath, 64, 64, 0.0, 0, nullptr);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getVideoWidth(), 1280);
    EXPECT_EQ(info->getVideoHeight(), 720);
    EXPECT_NEAR(info->getVideoDuration(), 10.0, 0.1);
    EXPECT_NEAR(info->getAudioDuration(), 10.0, 0.1);
    EXPECT_FALSE(info->getVideoDecoder().empty());
    EXPECT_FALSE(info->getAudioDecoder().empty());
    EXPECT_TRUE(info->getPicture().IsOk());

    const uint32_t red = 0xE01010;
    // The colour is 224, 16, 16 in red, green and blue. Swapped channels would miss by about 200,
    // far beyond the tolerance of 8 that lossy video coding needs.
    const std::string redPath = folder + "/red.mp4";
    gen::writeFullRangeColourClip(redPath, &red, 1);
    info = handler.readMediaInfo(redPath, 0, 0, 0.0, 0, nullptr);
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->getPicture().IsOk());
    const wxImage& picture = info->getPicture();
    EXPECT_NEAR(picture.GetRed(32, 32), 0xE0, 8);
    EXPECT_NEAR(picture.GetGreen(32, 32), 0x10, 8);
    EXPECT_NEAR(picture.GetBlue(32, 32), 0x10, 8);

    gen::PictureSpec pictureSpec;
    const std::string picturePath = folder + "/picture.png";
    gen::writePicture(picturePath, pictureSpec);
    info = handler.readMediaInfo(picturePath, 0, 0, 0.0, 0, nullptr);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getVideoWidth(), 320);
    EXPECT_EQ(info->getVideoHeight(), 180);

    // A file that is not there gives an empty pointer, not an exception.
    EXPECT_FALSE(handler.readMediaInfo(folder + "/missing.mp4", 0, 0, 0.0, 0, nullptr));

    // The answer is empty as for a missing file, so the count of reports is what shows that the
    // probe had begun on the decoders and was stopped there.
    StoppingSink sink;
    EXPECT_FALSE(handler.readMediaInfo(clipPath, 64, 64, 0.0, 0, &sink));
    EXPECT_GT(sink.reports, 0);
}

// Guards against a hang; never a measure of speed.
constexpr auto kHeldProbeHang = std::chrono::seconds(20);
// A probe whose limit is a fraction of a second has answered well within this, however busy the machine.
constexpr auto kHeldProbeShortLimitAnswer = std::chrono::seconds(5);

// Polls until no reading thread is left or the time is up. The count is looked at once more after
// the loop, so a thread that ends at the last moment still counts as ended.
bool readingThreadsEnd()
{
    const auto until = std::chrono::steady_clock::now() + kHeldProbeHang;
    while (peru::readingThreadsUnderWay() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return peru::readingThreadsUnderWay() == 0;
}

// Says stop once told to, and counts every call.
struct StopWhenTold : kestrel::IDecoderProgress
{
    // Both members are atomic because the test sets and reads them while a probe may be calling
    // the sink from another thread.
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    void probeBegin() noexcept override { ++calls; }
    void probeEnd() noexcept override { ++calls; }
    int32_t decoderProgress(const char*, const char*) noexcept override
    {
        ++calls;
        return stop ? -1 : 0;
    }
    int32_t readProgress(int64_t, int64_t) noexcept override
    {
        ++calls;
        return stop ? -1 : 0;
    }
};

// A sound file whose every read never returns: on a file system that holds reads (a hung network share), where the
// machine allows one, else behind the handler's hold before the engine reads.
class HeldProbe : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        const std::string folder = gen::makeTempFolder("render_engine_held_probe");
        const std::string tone = folder + "/tone.wav";
        gen::writeWav(tone, {22050, 1, 440.0, 0.5, 2.0});
        if (GetParam()) {
            std::string reason;
            m_system = testsupport::CHeldFileSystem::mount(folder, reason);
            // The skip leaves SetUp here, but TearDown still runs. It therefore has to cope with
            // an empty m_system.
            if (!m_system)
                GTEST_SKIP() << reason;
            std::ifstream in(tone, std::ios::binary);
            m_system->addFile("tone.wav", std::string(std::istreambuf_iterator<char>(in), {}), true);
            m_path = m_system->pathOf("tone.wav");
        } else {
            m_path = tone;
            // Only the path under test is held, so other files would pass. The function captures
            // the fixture, which is why TearDown waits for the reading threads before the members
            // are destroyed.
            m_handler.setProbeHold([this](const std::string& path) {
                if (path == m_path)
                    m_held.hold();
            });
        }
    }
    // The order matters: the reads are let go first, then the threads can end, and only then is
    // the file system taken down. Waiting before the release would last the full 20 seconds and
    // fail.
    void TearDown() override
    {
        letGo();
        EXPECT_TRUE(readingThreadsEnd()) << "the probe's thread ended once its read let go";
        m_system.reset();
    }

    // That many reads are held now.
    bool readsAreHeld(int count)
    {
        return m_system ? m_system->waitForWaitingReads(count, kHeldProbeHang)
                        : m_held.waitUntilHeld(count, kHeldProbeHang);
    }
    int heldReads() const { return m_system ? m_system->waitingReads() : m_held.waiting(); }
    // Runs twice in a test that reaches its end, once from the test and once from TearDown, so
    // releasing again has to be harmless.
    void letGo()
    {
        if (m_system)
            m_system->release();
        m_held.release();
    }

    med::CKestrelHandler m_handler;
    std::unique_ptr<testsupport::CHeldFileSystem> m_system;
    testsupport::CHeldRead m_held;
    std::string m_path;
};

// The probe waits for its read on a thread of its own: readMediaInfo answers (null) once its progress says stop, and
// once its time limit has passed, while the read is still held; the progress hears nothing after that, and the thread
// ends on its own when the read lets go.
TEST_P(HeldProbe, AnswersAtTheTimeLimitAndAtStopWhileTheReadIsHeld)
{
    // Both sinks live outside the loop because the first probe's thread is still held during the
    // second round, and because their counts are compared after the reads are let go.
    StopWhenTold sinks[2];
    for (const int i : {0, 1}) {
        const bool byStop = i == 1;
        SCOPED_TRACE(byStop ? "stop" : "time limit");
        StopWhenTold& sink = sinks[i];
        // In the stop round the limit of 30 s is longer than the 20 s the test waits, so an answer
        // in time can only come from the stop. In the other round the sink does not ask to stop,
        // so only the 300 ms can end the probe.
        m_handler.setProbeTimeLimit(byStop ? std::chrono::milliseconds(30000) : std::chrono::milliseconds(300));
        auto probed = std::async(std::launch::async, [this, &sink] {
            return m_handler.readMediaInfo(wxString::FromUTF8(m_path), 0, 0, 0.0, 2, &sink);
        });
        // The first round's read stays held, so one read is expected in round one and two in round
        // two. Waiting for this also makes sure that the stop comes while the read hangs and not
        // before it began.
        ASSERT_TRUE(readsAreHeld(i + 1));
        if (byStop)
            sink.stop = true;
        // At its limit the probe gives the engine no more grace than the limit itself: 0.6 s here, not the 10 s a
        // long limit may have.
        ASSERT_EQ(probed.wait_for(byStop ? kHeldProbeHang : kHeldProbeShortLimitAnswer), std::future_status::ready)
            << "the probe answered";
        EXPECT_FALSE(probed.get());
        EXPECT_EQ(heldReads(), i + 1) << "without waiting for the read";
    }
    // The counts are taken after both probes have answered but before the reads go on. A call made
    // by a thread that wakes up late would therefore show as a difference.
    const int heard[2] = {sinks[0].calls, sinks[1].calls};
    letGo();
    ASSERT_TRUE(readingThreadsEnd());
    EXPECT_EQ(sinks[0].calls, heard[0]) << "the progress heard nothing once the probe had answered";
    EXPECT_EQ(sinks[1].calls, heard[1]) << "the progress heard nothing once the probe had answered";
}

// The parameter picks the way of holding: false uses the handler's hold and runs on machines that
// cannot mount the file system, true uses the mounted one.
INSTANTIATE_TEST_SUITE_P(HeldReads, HeldProbe, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnAFileSystemThatHoldsReads" : "BehindTheProbesHold";
                         });

} // namespace
