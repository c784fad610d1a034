// The worker proxies over the real socket transport, against a worker that answers by a script
// (tests/worker/scripted_worker.cpp): the calls and their texts as the worker receives them, a run
// with its callbacks, the abort, wrong answers, a crashing worker, a refused impostor.
#include "render/encode/slv_boxed.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cmake/test_main/test_paths.h"
#include "framework/core/io/pathes.h"
#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"
#include "render/encode/graph_builder_factory.h"

namespace {

using namespace mge::slv;

// Keeps what the callbacks of a run deliver, so that a test can compare it once run has returned.
class CRecordingListener : public ::kestrel::nvxstatus::IProcessListener, public peru::CObject
{
public:
    explicit CRecordingListener(bool abort = false) : m_abort(abort) {}
    void setPosition(NVXId node, double seconds) override
    {
        EXPECT_EQ(node, 0u);
        positions.push_back(seconds);
    }
    void setPicture(::kestrel::nvxstatus::IImage* image) override
    {
        pictures.push_back(std::to_string(image->width()) + "x" + std::to_string(image->height()));
        // An image that does not offer the YUV420 interface is recorded by its size alone.
        if (auto* yuv = peru::interfaceCast<::kestrel::nvxstatus::IYUV420Image>(image))
            firstBytes.push_back(yuv->yPlane()[0]);
    }
    // The answer is fixed at construction, so an aborting listener asks for the end from the first
    // poll on.
    bool isAborted() override { return m_abort; }

    std::vector<double> positions;
    std::vector<std::string> pictures;
    std::vector<int> firstBytes;

private:
    bool m_abort;
};

// Counts the work callbacks of a run and checks that each one comes with an encoder.
struct CountingWork : mge::IGraphWorkListener
{
    void onGraphWork(mge::IEncoder* encoder) override
    {
        EXPECT_NE(encoder, nullptr);
        ++steps;
    }
    int steps = 0;
};

peru::P<peru::IURI> slvLinkUri(const std::string& text)
{
    return peru::parseURI(peru::String(text));
}

// A factory whose worker is the scripted one, told which script to follow.
peru::P<mge::kestrel::CGraphBuilderFactory> factory(const char* script)
{
    ::setenv("SLV_SCRIPT", script, 1);
    // The script name is already in the environment here, before a builder call can start a
    // worker. Setting it overwrites the name left by an earlier test.
    peru::P<mge::kestrel::CGraphBuilderFactory> made =
        peru::adoptPtr(new mge::kestrel::CGraphBuilderFactory(nullptr, 0));
    // This has to come before the first builder is created, since creating one starts the worker.
    made->setWorkerExecutable(slvLinkUri(std::string("file://") + lumetta::test::path("SCRIPTED_WORKER")));
    return made;
}

// Reaches the proxy behind the public builder interface, which gives access to its handle and its
// process manager.
peru::P<CBoxedGraphBuilder> boxed(const peru::P<mge::IGraphBuilder>& builder)
{
    return peru::P<CBoxedGraphBuilder>(peru::interfaceCast<CBoxedGraphBuilder>(builder.get()));
}

// Reads the worker's log as it stands at the moment of the call, so it is called after the
// exchange of interest and while the builder is still alive. A file that cannot be opened gives an
// empty text, and a search in it then fails.
std::string logOf(const CBoxedGraphBuilder& builder)
{
    peru::String path;
    peru::uriToPath(path, *builder.getProcessManager()->getLogFileUri(), false);
    std::ifstream file(path.str());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The listener is kept beside the stream descriptions so that a test can read its records after
// the run.
struct Streams
{
    std::vector<VideoEncoderInfo> video;
    std::vector<AudioEncoderInfo> audio;
    peru::P<CRecordingListener> listener;
};

// Builds two video streams and one audio stream. Only the first video stream has a listener, so
// callbacks can be told apart from streams that want none.
Streams streams(bool abort = false)
{
    Streams s;
    s.listener = peru::adoptPtr(new CRecordingListener(abort));
    VideoEncoderInfo first;
    first.width = 320;
    first.height = 240;
    first.bitrate = 1000;
    // The two bounds differ so that the log shows which is which: 700 is expected as maxbitrate
    // and 2000 as minbitrate.
    first.bitrateLow = 700;
    first.bitrateHigh = 2000;
    // The text holds angle brackets, double quotes and a two-byte UTF-8 letter, so both the
    // escaping and the encoding on the link are exercised.
    first.renderDescription = "<infile title=\"caf\xc3\xa9\"/>";
    first.baseUri = "file:///C:/";
    first.listener = s.listener;
    // The second stream repeats the first except for a missing listener and a null base URI, which
    // covers both absent values.
    VideoEncoderInfo second = first;
    second.listener = nullptr;
    second.baseUri = nullptr;
    s.video = {first, second};
    AudioEncoderInfo sound;
    sound.bitrate = 192;
    sound.sampleRate = 48000;
    sound.channelCount = 2;
    sound.renderDescription = "<infile/>";
    sound.baseUri = "file:///C:/";
    s.audio = {sound};
    return s;
}

// Tests take this path while the builder lives and use it after the builder has gone, to look for
// the file or to remove it.
std::string logPathOf(const CBoxedGraphBuilder& builder)
{
    peru::String path;
    peru::uriToPath(path, *builder.getProcessManager()->getLogFileUri(), false);
    return path.str();
}

bool fileExists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

// The program's log lines while the object lives.
class CProgramLog : public peru::CLogBase
{
public:
    // The log manager is given this object's address, so the destructor has to take it out again.
    CProgramLog() { peru::getLogManager()->addLog(peru::String::null(), this); }
    ~CProgramLog() override { peru::getLogManager()->removeLog(peru::String::null(), this); }
    void setLogLevel(std::int32_t) override {}
    std::int32_t getLogLevel() override { return 0; }
    void enterArea(std::int32_t, const peru::String&, const peru::String&, std::int64_t) override {}
    void leaveArea(std::int32_t, const peru::String&, const peru::String&, std::int64_t) override {}
    void write(std::int32_t, const peru::String&, const peru::String& line, std::int64_t) override
    {
        // Each line gets its own newline, which lets a test search the whole text with one find.
        text += line.str() + "\n";
    }
    std::string text;
};

// Returns the text of a CSlvError, or "no error" when the action completes. Other exception types
// pass through and fail the test.
std::string slvError(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CSlvError& error) {
        return error.getText().str();
    }
    return "no error";
}

// Follows one builder through its whole life: creation, encoder, run with callbacks, output calls,
// and the end of the worker. The worker writes down each call it receives, so the log is compared
// with what the program sent.
TEST(SlvLink, BuilderCallsRunAndCallbacksReachTheWorkerAndBack)
{
    peru::P<mge::IGraphBuilder> builder = factory("serve")->createFfmpegBuilder(
        true, slvLinkUri("file:///tmp/out.avi"), "mux.avi", slvLinkUri("file:///tmp/work/"), true);
    peru::P<CBoxedGraphBuilder> proxy = boxed(builder);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->getHandle(), 1);
    // The pid is taken now because it is needed after the proxies are gone.
    const pid_t worker = proxy->getProcessManager()->getWorkerPid();
    ASSERT_GT(worker, 0);

    // Sent before the encoder is created; the log is checked further down for exactly that order.
    builder->setLogFileUri(slvLinkUri("file:///tmp/encode.log"));
    Streams s = streams();
    peru::P<mge::IEncoder> encoder = builder->createEncoder(s.video, s.audio, nullptr);
    CountingWork work;
    EXPECT_TRUE(encoder->run(&work));
    EXPECT_EQ(work.steps, 1);
    // The listener is shown one position and one picture, the 4x2 one whose first luma byte is 1.
    EXPECT_EQ(s.listener->positions, std::vector<double>{1.5});
    // The picture for an unknown listener was read off the link and dropped.
    EXPECT_EQ(s.listener->pictures, std::vector<std::string>{"4x2"});
    EXPECT_EQ(s.listener->firstBytes, std::vector<int>{1});
    builder->setMetadataUri(slvLinkUri("file:///tmp/meta.xml"));
    builder->deleteOutputFiles();

    // The log has to be read before the proxies are dropped, because a worker that ends normally
    // takes its log with it.
    const std::string log = logOf(*proxy);
    EXPECT_NE(log.find("call 3 nvxformatname=mux.avi outputfileuri=file:///tmp/out.avi "
                       "temppathuri=file:///tmp/work/ twopassencoding=1\n"),
              std::string::npos)
        << log;
    // The number after "call" tells the kind of call, not its turn: call 9 sets the log file and
    // has to appear before call 8, which creates the encoder.
    const auto logCall = log.find("call 9 graphbuilderhandle=1 logfileuri=file:///tmp/encode.log\n");
    const auto encoderCall = log.find("call 8 graphbuilderhandle=1 serializedaudioinfo=");
    ASSERT_NE(logCall, std::string::npos) << log;
    ASSERT_NE(encoderCall, std::string::npos) << log;
    EXPECT_LT(logCall, encoderCall);
    // The description sits inside an XML attribute, so its angle brackets arrive as entities.
    EXPECT_NE(log.find("<entry bitrate=\"192\" samplerate=\"48000\" channelcount=\"2\" pcmframesperpacket=\"0\" "
                       "infile=\"&lt;infile/&gt;\" baseuri=\"file:///C:/\" />"),
              std::string::npos)
        << log;
    // The UTF-8 description arrives byte for byte; the bit-rate bounds keep their wire names.
    EXPECT_NE(log.find("\t<entry width=\"320\" height=\"240\" bitrate=\"1000\" maxbitrate=\"700\" minbitrate=\"2000\" "
                       "vbvbufsize=\"0\" numofbframes=\"0\" gopsize=\"0\" bitratetolerance=\"0\" framerate_num=\"25\" "
                       "framerate_den=\"1\" infile='&lt;infile title=&quot;caf\xc3\xa9&quot;/&gt;' "
                       "baseuri=\"file:///C:/\" pixelaspect_num=\"1\" pixelaspect_den=\"1\" listener_id=\"0\" />\n"),
              std::string::npos)
        << log;
    // The second stream has no listener but still gets the next id, 1. The closing tag right
    // behind it shows that it is the last entry.
    EXPECT_NE(log.find("pixelaspect_den=\"1\" listener_id=\"1\" />\n</videoencoderinfo>"), std::string::npos) << log;
    // createEncoder was given null as its third argument, and the context field arrives empty.
    EXPECT_NE(log.find("serializedkestrelcontext= serializedvideoinfo=<videoencoderinfo>\n"), std::string::npos);
    // The run names both the encoder, by the handle 5, and the builder it came from, by the handle
    // 1.
    EXPECT_NE(log.find("call 10 encoderhandle=5 graphbuilderhandle=1\n"), std::string::npos) << log;
    // The metadata file travels under the field name outputfileuri; the call number 5 is what sets
    // it apart.
    EXPECT_NE(log.find("call 5 graphbuilderhandle=1 outputfileuri=file:///tmp/meta.xml\n"), std::string::npos) << log;
    EXPECT_NE(log.find("call 7 graphbuilderhandle=1\n"), std::string::npos) << log;

    // Letting go of the last proxy ends the worker and reaps it.
    encoder = nullptr;
    // Encoder, proxy and builder are all dropped, since any one still held could keep the worker
    // alive.
    proxy = nullptr;
    builder = nullptr;
    // Cleared so that an ECHILD left by an earlier call cannot pass for the result of this one.
    errno = 0;
    // With WNOHANG a running child would give 0 and an ended but unreaped one its pid. Only -1
    // with ECHILD shows that the program has already collected it.
    EXPECT_EQ(::waitpid(worker, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(SlvLink, AnAbortEndsTheRunAtOnceAndTheLinkStaysInStep)
{
    peru::P<mge::IGraphBuilder> builder =
        factory("serve")->createWmfBuilder(true, slvLinkUri("file:///tmp/o.wmv"), false);
    // The listener of the first stream answers every poll with an abort.
    Streams s = streams(true);
    peru::P<mge::IEncoder> encoder = builder->createEncoder(s.video, s.audio, nullptr);
    // An abort is reported by the return value false and not by an exception. The work listener
    // may be null.
    EXPECT_FALSE(encoder->run(nullptr));
    // The next exchange gets its own answer: no late result of the aborted run is waiting.
    builder->deleteOutputFiles();
    const std::string log = logOf(*boxed(builder));
    EXPECT_NE(log.find("call 2 outputfileuri=file:///tmp/o.wmv twopassencoding=0\n"), std::string::npos) << log;
    // The worker's note of the abort is followed directly by call 7, so nothing else went over the
    // link in between.
    EXPECT_NE(log.find("aborted\ncall 7"), std::string::npos) << log;
}

// Each block starts its own worker with another script, and the error text shows at which point
// the exchange broke.
TEST(SlvLink, WrongAnswersAndAFailingWorkerAreReported)
{
    {
        peru::P<mge::IGraphBuilder> builder =
            factory("wrongack")
                ->createBlurayM2TSH264Builder(true, slvLinkUri("file:///tmp/o.m2ts"), slvLinkUri("file:///tmp/"), true);
        EXPECT_NE(logOf(*boxed(builder))
                      .find("call 4 outputfileuri=file:///tmp/o.m2ts temppathuri=file:///tmp/ "
                            "twopassencoding=1\n"),
                  std::string::npos);
        // This call stands outside slvError and must still succeed under the script; the wrong
        // answer is expected for the encoder call.
        builder->setLogFileUri(slvLinkUri("file:///tmp/x.log"));
        Streams s = streams();
        EXPECT_EQ(slvError([&] { builder->createEncoder(s.video, s.audio, nullptr); }),
                  "sendPacketBlocking, no ack packet returned");
    }
    {
        peru::P<mge::IGraphBuilder> builder = factory("crash")->createBlurayM2TSBuilder(
            true, slvLinkUri("file:///tmp/o.m2ts"), slvLinkUri("file:///tmp/"), false);
        Streams s = streams();
        const std::string error = slvError([&] { builder->createEncoder(s.video, s.audio, nullptr); });
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix. The worker's log follows the heading, beginning with its "started" line.
        EXPECT_EQ(error.rfind("Error in mge_slv:\n\nstarted ", 0), 0u) << error;
        EXPECT_NE(error.find("worker fault: the graph broke\n"), std::string::npos) << error;
        // The worker has gone: nothing more is sent.
        EXPECT_NO_THROW(builder->deleteOutputFiles());
    }
    {
        peru::P<mge::IGraphBuilder> builder =
            factory("bigpicture")->createWmfBuilder(true, slvLinkUri("file:///o.wmv"), false);
        Streams s = streams();
        peru::P<mge::IEncoder> encoder = builder->createEncoder(s.video, s.audio, nullptr);
        // Builder and encoder are created without trouble; the size is refused when the picture
        // comes in during the run.
        EXPECT_EQ(slvError([&] { encoder->run(nullptr); }), "Picture size invalid: 70000 x 70000");
    }
}

// A worker that dies between two packets is seen either while a packet goes out or comes in, or as a link
// already gone before the next call; each way the program gets the worker's log.
TEST(SlvLink, AWorkerGoneBeforeTheNextPacketIsReportedByItsLog)
{
    // The three entries cover a packet going out, a packet coming in and a picture being read, as
    // each of them can be the first to meet the dead worker.
    const std::vector<std::pair<const char*, std::function<void(CProcessManager&)>>> calls = {
        {"send", [](CProcessManager& m) { m.sendPacket(CAckPacket()); }},
        {"receive", [](CProcessManager& m) { m.receivePacket(); }},
        {"picture", [](CProcessManager& m) { m.readYUV420Image(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        peru::P<mge::IGraphBuilder> builder =
            factory("serve")->createWmfBuilder(true, slvLinkUri("file:///tmp/o.wmv"), false);
        // The manager is held directly so that the test can drive the link without going through a
        // builder call.
        const peru::P<CProcessManager> manager = boxed(builder)->getProcessManager();
        const std::string log = logPathOf(*boxed(builder));
        // SIGKILL cannot be caught, so the worker has no chance to send or log a farewell.
        ASSERT_EQ(::kill(manager->getWorkerPid(), SIGKILL), 0);
        // Waits for the manager to notice the death, at most 1000 rounds of 10 ms, about 10 s.
        for (int i = 0; i < 1000 && manager->isRunning(); ++i)
            ::usleep(10000);
        ASSERT_FALSE(manager->isRunning());
        // The init capture gives the lambda a real variable, because a structured binding cannot
        // be captured by a plain reference in C++17.
        const std::string error = slvError([&, &call = call] { call(*manager); });
        EXPECT_EQ(error.rfind("Error in mge_slv:\n\nstarted ", 0), 0u) << error;
        // The log holds the builder call made before the kill, so the error carries what the
        // worker wrote while it was alive.
        EXPECT_NE(error.find("call 2 outputfileuri=file:///tmp/o.wmv"), std::string::npos) << error;
        builder = nullptr;
        ::unlink(log.c_str());
    }
}

TEST(SlvLink, OnlyTheSpawnedWorkerIsAcceptedAndNothingIsSentWithoutOne)
{
    // The worker lets a forked process of the same user connect first; it answers the builder call
    // with 7 only when that process was closed by the program.
    peru::P<mge::IGraphBuilder> builder =
        factory("impostor")->createWmfBuilder(true, slvLinkUri("file:///o.wmv"), true);
    // The handle is the worker's answer to the builder call, so 7 proves that the other process
    // was turned away and the right one was served.
    EXPECT_EQ(boxed(builder)->getHandle(), 7);

    // This manager never connects, so sending and receiving must both fail before anything touches
    // a link.
    peru::P<CProcessManager> idle = peru::adoptPtr(new CProcessManager(slvLinkUri("file:///nonexistent/mge_slv")));
    EXPECT_FALSE(idle->isRunning());
    const char* notRunning = "Can't send packet, because there is no slave process running";
    EXPECT_EQ(slvError([&] { idle->sendPacket(CAckPacket()); }), notRunning);
    EXPECT_EQ(slvError([&] { idle->receivePacket(); }), notRunning);
    // The executable does not exist, and the error code 2 is ENOENT.
    EXPECT_EQ(slvError([&] { idle->connect(); }), "Error while executing slave. Errorcode: 2");

    // A worker that never connects is given up and ended.
    ::setenv("SLV_SCRIPT", "silent", 1);
    peru::P<CProcessManager> silent = peru::adoptPtr(
        new CProcessManager(slvLinkUri(std::string("file://") + lumetta::test::path("SCRIPTED_WORKER"))));
    // A small limit keeps the test short. The expected message names 30 s all the same, so its
    // text does not follow this setting.
    silent->setConnectTimeout(200);
    EXPECT_EQ(slvError([&] { silent->connect(); }), "mge_slv did not connect within 30 s");
    // Pid 0 shows that the manager has let go of the worker it gave up on.
    EXPECT_EQ(silent->getWorkerPid(), 0);
    EXPECT_FALSE(silent->isRunning());
}

// The worker's log in the temporary folder goes with a worker that ended normally; a failed worker's log
// stays and the program's log names it.
TEST(SlvLink, TheWorkerLogGoesAfterANormalEndAndStaysAfterAFailure)
{
    // Declared before the builders, so it is still registered when they are destroyed and the fate
    // of the worker's log is decided.
    CProgramLog programLog;
    std::string normalLog;
    {
        peru::P<mge::IGraphBuilder> builder =
            factory("serve")->createWmfBuilder(true, slvLinkUri("file:///tmp/o.wmv"), false);
        // The path is copied while the builder lives; the check for the file comes after the scope
        // has ended the worker.
        normalLog = logPathOf(*boxed(builder));
        EXPECT_TRUE(fileExists(normalLog));
        builder->deleteOutputFiles();
    }
    EXPECT_FALSE(fileExists(normalLog)) << normalLog << "\n" << programLog.text;
    // A normal end leaves no mention of the worker's log in the program's log either.
    EXPECT_EQ(programLog.text.find(normalLog), std::string::npos) << programLog.text;

    std::string failedLog;
    {
        peru::P<mge::IGraphBuilder> builder = factory("crash")->createBlurayM2TSBuilder(
            true, slvLinkUri("file:///tmp/o.m2ts"), slvLinkUri("file:///tmp/"), false);
        failedLog = logPathOf(*boxed(builder));
        Streams s = streams();
        // Any CSlvError will do here, since the error text itself is checked in another test.
        EXPECT_NE(slvError([&] { builder->createEncoder(s.video, s.audio, nullptr); }), "no error");
    }
    // The builder has been destroyed by now, so the file has survived the clean-up that removes
    // the log of a normal worker.
    EXPECT_TRUE(fileExists(failedLog)) << failedLog;
    EXPECT_NE(programLog.text.find("its log is kept: " + failedLog), std::string::npos) << programLog.text;
    ::unlink(failedLog.c_str());
}

} // namespace
