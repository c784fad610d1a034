// Encodes through the worker as the program asks for them, with no display: the factory spawns the worker, the
// proxies carry progress, pictures and the abort, and the files are probed; a worker that dies mid-run reaches the
// program with its log.
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cmake/test_main/test_paths.h"
#include "engine/tests/encode_support/encode_graphs.h"
#include "framework/core/io/pathes.h"
#include "render/encode/graph_builder_factory.h"
#include "render/encode/kestrel_handler.h"
#include "render/encode/slv_boxed.h"
#include "render/worker/tests/worker_show.h"

namespace {

namespace fs = std::filesystem;
using workertest::show;
using workertest::Show;

// Compares separate views of one encode: the calls the listener recorded, the streams a probe
// finds in the output, and the text of the worker's log. A test takes a builder from the fixture's
// factory, gives it the stream descriptions to get an encoder, and calls run, during which the
// listener is called back. The listener's counts are never reset, so a new one is made for each
// run. The size constants serve both as the size asked for and as the size the probe must find.
constexpr int kWidth = 176;
constexpr int kHeight = 144;

// Positions and pictures as the program's listener sees them; a hook may act on a position.
struct EncodeListener : peru::CObject, kestrel::nvxstatus::IProcessListener
{
    // In order of arrival and never cleared: its size is the number of positions so far, and a
    // second pass shows as a step back.
    std::vector<double> times;
    int pictures = 0;
    // Negative means that the run is never aborted.
    int abortAfter = -1;
    // Gets the number of positions including the one just recorded, so the first call passes 1.
    std::function<void(std::size_t)> onPosition;
    void setPosition(NVXId, double seconds) override
    {
        times.push_back(seconds);
        if (onPosition)
            onPosition(times.size());
    }
    void setPicture(kestrel::nvxstatus::IImage* image) override
    {
        // A null or empty image leaves the count alone, so a count above 0 proves that a picture
        // with real dimensions arrived.
        pictures += image && image->width() > 0 && image->height() > 0 ? 1 : 0;
    }
    // With abortAfter at 3 the answer stays false after two positions and is true from the third
    // on.
    bool isAborted() override { return abortAfter >= 0 && static_cast<int>(times.size()) >= abortAfter; }
    int timesBack() const
    {
        // Positions 0, 1, 2, 0, 1 give 1. Equal neighbours do not count, and fewer than two
        // positions give 0.
        int back = 0;
        for (std::size_t i = 1; i < times.size(); ++i)
            back += times[i] < times[i - 1] ? 1 : 0;
        return back;
    }
};

// Handed to run as a plain pointer from the test's stack, so it has to outlive the run.
struct EncodeWorkSteps : mge::IGraphWorkListener
{
    int steps = 0;
    void onGraphWork(mge::IEncoder*) override { ++steps; }
};

peru::P<peru::IURI> encodeFileUri(const std::string& path)
{
    return peru::parseURI(peru::String("file://" + path));
}

// renderDescription points into the show's own text, so the show must live as long as the returned
// record is used.
VideoEncoderInfo encodeVideoInfo(const Show& s, const peru::P<EncodeListener>& listener)
{
    VideoEncoderInfo info;
    info.width = kWidth;
    info.height = kHeight;
    info.bitrate = 400 * 1024;
    info.bitrateLow = 280 * 1024;
    info.bitrateHigh = 800 * 1024;
    info.renderDescription = s.video.c_str();
    info.baseUri = "file:///C:/";
    info.listener = listener;
    return info;
}

// The record is filled by position: bitrate, sample rate, channels, PCM frames per packet, then
// the texts. The description is again a pointer into the show.
AudioEncoderInfo encodeAudioInfo(const Show& s, int sampleRate = 48000, int framesPerPacket = 0)
{
    return {192, sampleRate, 2, framesPerPacket, s.audio.c_str(), "file:///C:/"};
}

// The factory of the program, pointed at the worker built beside the tests; no display anywhere.
class WorkerEncode : public ::testing::Test
{
protected:
    // The display variables are removed from the whole test process and are not put back
    // afterwards. A failed assertion in here skips the test's body.
    void SetUp() override
    {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ASSERT_EQ(nvx_create(&m_context), 1);
        peru::P<mge::IGraphBuilderFactory> made = mge::kestrel::createGraphBuilderFactory(m_context, 0);
        // The worker's path is set through the concrete class, hence the cast from the interface
        // that the create function returns.
        factory =
            peru::P<mge::kestrel::CGraphBuilderFactory>(dynamic_cast<mge::kestrel::CGraphBuilderFactory*>(made.get()));
        // Has to come before the first builder is made: the worker is already running when a
        // create call returns, which the kill test uses to take its pid.
        factory->setWorkerExecutable(encodeFileUri(lumetta::test::path("MGE_SLV")));
        dir = kestrel::media::testgen::makeTempFolder("worker_encodes");
    }
    void TearDown() override { nvx_destroy(m_context); }

    // Reads the file anew at each call, so it gives what was logged up to that moment. The builder
    // must be a boxed one; a log that cannot be opened gives an empty text.
    static std::string logOf(const peru::P<mge::IGraphBuilder>& builder)
    {
        auto* boxed = dynamic_cast<mge::slv::CBoxedGraphBuilder*>(builder.get());
        peru::String path;
        peru::uriToPath(path, *boxed->getProcessManager()->getLogFileUri(), false);
        std::string text;
        if (std::FILE* file = std::fopen(path.str().c_str(), "rb")) {
            char buffer[4096];
            std::size_t count;
            while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                text.append(buffer, count);
            std::fclose(file);
        }
        return text;
    }

    peru::P<mge::kestrel::CGraphBuilderFactory> factory;
    std::string dir;

private:
    NVXContext m_context = nullptr;
};

// Turns an exception into a recorded failure and false, so that the caller's assertion can still
// add the worker's log. Tests that expect an abort or an exception call run directly instead.
bool encodeRun(const peru::P<mge::IEncoder>& encoder, mge::IGraphWorkListener* steps = nullptr)
{
    try {
        return encoder->run(steps);
    } catch (const mge::IError& e) {
        ADD_FAILURE() << e.getAdditionalErrorString() << "\n" << e.getNvxLog();
    } catch (const peru::CException& e) {
        ADD_FAILURE() << e.getText().str();
    }
    return false;
}

TEST_F(WorkerEncode, ProgramStreamOfThreePicturesWithProgressPicturesAndWorkSteps)
{
    const Show& s = show(3.0);
    const std::string out = dir + "/show.mpg";
    peru::P<EncodeListener> listener = peru::adoptPtr(new EncodeListener);
    peru::P<mge::IGraphBuilder> builder =
        factory->createFfmpegBuilder(true, encodeFileUri(out), "mux.mpeg2", encodeFileUri(dir + "/"), false);
    peru::P<mge::IEncoder> encoder =
        builder->createEncoder({encodeVideoInfo(s, listener)}, {encodeAudioInfo(s)}, nullptr);
    EncodeWorkSteps steps;
    ASSERT_TRUE(encodeRun(encoder, &steps)) << logOf(builder);
    EXPECT_GE(listener->times.size(), 225u);
    // A single pass only moves forward, so no position may be smaller than the one before it.
    EXPECT_EQ(listener->timesBack(), 0);
    EXPECT_GT(listener->pictures, 0);
    EXPECT_GE(steps.steps, static_cast<int>(listener->times.size())) << "a work step is announced before each";
    probe::expectStreams(probe::probeFile(out),
                         {"mpeg", "mpeg2video", kWidth, kHeight, s.frames, "mp2", 48000, 2, s.seconds, 0.05});
    // The number is the worker's own handle, which starts at 1 in every new worker process.
    EXPECT_NE(logOf(builder).find("graph builder 1: ffmpeg mux.mpeg2"), std::string::npos) << logOf(builder);
}

TEST_F(WorkerEncode, TwoPassWindowsMediaWithAnEngineContextGoesBackInTimeOnce)
{
    const Show& s = show(0.2);
    const std::string out = dir + "/two.wmv";
    peru::P<EncodeListener> listener = peru::adoptPtr(new EncodeListener);
    peru::P<mge::IGraphBuilder> builder = factory->createWmfBuilder(true, encodeFileUri(out), true);
    // The worker rebuilds the context from its text: the nested descriptions and the kind come across.
    ::kestrel::IContext* context = ::kestrel::getPluginLoader()->createContext(2);
    // This one description is what the log line below has to count.
    ASSERT_TRUE(context->addInfile("nested", s.video.c_str()));
    peru::P<mge::IEncoder> encoder =
        builder->createEncoder({encodeVideoInfo(s, listener)}, {encodeAudioInfo(s, 44100)}, context);
    // The run starts after this reference is gone, so it passes only if the encode does not need
    // the caller to keep the context.
    context->release();
    ASSERT_TRUE(encodeRun(encoder)) << logOf(builder);
    EXPECT_NE(logOf(builder).find("engine context of kind 2 with 1 descriptions"), std::string::npos) << logOf(builder);
    EXPECT_EQ(listener->timesBack(), 1);
    // Both passes report every frame: 10 frames would give 20 positions, with the single step back
    // between the 10th and the 11th.
    EXPECT_EQ(listener->times.size(), static_cast<std::size_t>(2 * s.frames));
    probe::expectStreams(probe::probeFile(out),
                         {"asf", "wmv2", kWidth, kHeight, s.frames, "wmav2", 44100, 2, s.seconds, 0.1});
}

TEST_F(WorkerEncode, DiscBuildersOfBothVideoKindsWriteMpeg2TransportStreams)
{
    const Show& s = show(0.2);
    // Both builders are held to the same result: the one asked for H.264 also has to deliver an
    // mpeg2video stream.
    for (bool h264 : {false, true}) {
        SCOPED_TRACE(h264 ? "H.264 asked" : "MPEG-2 asked");
        const std::string out = dir + (h264 ? "/h264.m2ts" : "/mpeg2.m2ts");
        peru::P<EncodeListener> listener = peru::adoptPtr(new EncodeListener);
        peru::P<mge::IGraphBuilder> builder =
            h264 ? factory->createBlurayM2TSH264Builder(true, encodeFileUri(out), encodeFileUri(dir + "/"), false)
                 : factory->createBlurayM2TSBuilder(true, encodeFileUri(out), encodeFileUri(dir + "/"), false);
        // 240 frames at 48000 per second make packets of 5 ms.
        peru::P<mge::IEncoder> encoder =
            builder->createEncoder({encodeVideoInfo(s, listener)}, {encodeAudioInfo(s, 48000, 240)}, nullptr);
        ASSERT_TRUE(encodeRun(encoder)) << logOf(builder);
        ASSERT_TRUE(fs::exists(out));
        // An M2TS file consists of 192-byte units, a 4-byte header before each 188-byte transport
        // packet, so a remainder would mean a cut packet.
        EXPECT_EQ(fs::file_size(out) % 192, 0u);
        probe::expectStreams(probe::probeFile(out), {"mpegts", "mpeg2video", kWidth, kHeight, s.frames, "pcm_bluray",
                                                     48000, 2, s.seconds, 0.05});
    }
}

TEST_F(WorkerEncode, AbortEndsTheRunAndTheNextDeleteIsAcknowledged)
{
    const Show& s = show(0.2);
    const std::string out = dir + "/aborted.mpg";
    peru::P<EncodeListener> listener = peru::adoptPtr(new EncodeListener);
    // The first abort question after the third position is answered with yes.
    listener->abortAfter = 3;
    peru::P<mge::IGraphBuilder> builder =
        factory->createFfmpegBuilder(true, encodeFileUri(out), "mux.mpeg2", encodeFileUri(dir + "/"), true);
    peru::P<mge::IEncoder> encoder =
        builder->createEncoder({encodeVideoInfo(s, listener)}, {encodeAudioInfo(s)}, nullptr);
    // An abort is an ordinary outcome: run returns false and does not throw. It also accepts a
    // null work listener.
    EXPECT_FALSE(encoder->run(nullptr));
    // A result the worker sent after the abort would be taken for this call's answer and fail it.
    EXPECT_NO_THROW(builder->deleteOutputFiles());
    EXPECT_FALSE(fs::exists(out));
    // The builder was asked for two passes, whose intermediate files would stand beside the output
    // under its full name, as in "aborted.mpg.video.first".
    for (const char* suffix : {".video.first", ".video.firstpass"})
        EXPECT_FALSE(fs::exists(out + suffix)) << suffix;
    EXPECT_NE(logOf(builder).find("aborted, its output deleted"), std::string::npos) << logOf(builder);
}

TEST_F(WorkerEncode, WorkerKilledMidRunRaisesItsLog)
{
    const Show& s = show(0.2);
    struct Case
    {
        int signal;
        // SIGKILL cannot be caught, so the worker leaves no report; SIGSEGV can be handled, and
        // the log must then name the signal.
        bool crashReport;
    };
    for (const Case c : {Case{SIGKILL, false}, Case{SIGSEGV, true}}) {
        SCOPED_TRACE("signal " + std::to_string(c.signal));
        peru::P<EncodeListener> listener = peru::adoptPtr(new EncodeListener);
        peru::P<mge::IGraphBuilder> builder = factory->createFfmpegBuilder(
            true, encodeFileUri(dir + "/killed.mpg"), "mux.mpeg2", encodeFileUri(dir + "/"), false);
        // Taken before the run, because the hook below needs it while run is still busy.
        const pid_t worker =
            dynamic_cast<mge::slv::CBoxedGraphBuilder*>(builder.get())->getProcessManager()->getWorkerPid();
        // The test for exactly 2 sends the signal once, in the middle of the run. The captured
        // locals outlive the run, which ends inside this scope.
        listener->onPosition = [&](std::size_t count) {
            if (count == 2)
                ::kill(worker, c.signal);
        };
        peru::P<mge::IEncoder> encoder =
            builder->createEncoder({encodeVideoInfo(s, listener)}, {encodeAudioInfo(s)}, nullptr);
        // Stays empty when nothing is thrown, so the checks below fail as well.
        std::string text;
        try {
            encoder->run(nullptr);
            ADD_FAILURE() << "the run went on without its worker";
        } catch (const mge::slv::CSlvError& error) {
            text = error.getText().str();
        }
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(text.rfind("Error in mge_slv:\n\n", 0), 0u) << text;
        EXPECT_NE(text.find("connected to process"), std::string::npos) << text;
        // Checks both directions: the report must be there after SIGSEGV, which is 11 on Linux,
        // and must be absent after SIGKILL.
        EXPECT_EQ(text.find("fatal signal 11\n") != std::string::npos, c.crashReport) << text;
        if (c.crashReport) {
            EXPECT_NE(text.find("[0x"), std::string::npos) << "a backtrace follows:\n" << text;
        }
    }
}

} // namespace
