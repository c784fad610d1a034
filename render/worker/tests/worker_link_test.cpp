// The worker's side of the link, seen from a program of the test's own: its start-up checks, the peer checks of
// both ends, the bytes it sends, and its end with the link or the parent.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cmake/test_main/test_paths.h"
#include "engine/tests/encode_support/encode_graphs.h"
#include "framework/platform/pipe_server.h"
#include "render/encode/slv_boxed.h"
#include "render/worker/slv_worker.h"
#include "render/worker/tests/worker_show.h"

// Starts the real worker as a child process and talks to it over a Unix socket, with hand-built
// bytes where the exact form matters and with the packet classes elsewhere. CLinkSession fixes the
// order of a start: the server creates the socket, its callback spawns the worker and names that
// pid as the expected peer, and the accepted link is kept for the test. The worker's output and
// log share one file, which the tests read to learn why it ended. Its exit status separates a
// normal end of the link (0), a broken or refused one (1) and malformed arguments (2). Two tests
// start no process and call the worker's parsing functions directly.
extern char** environ;

namespace {

using namespace mge::slv;
namespace fs = std::filesystem;

// The pid keeps test processes running side by side apart, the counter the sessions within one.
// Process 4660 gets "mge_slv-00001234-00000001-0000feed" first, which is the form the worker
// insists on.
std::string linkTestPipeName()
{
    static unsigned counter = 0;
    char name[64];
    std::snprintf(name, sizeof name, "mge_slv-%08x-%08x-%08x", static_cast<unsigned>(::getpid()), ++counter, 0xfeedu);
    return name;
}

// Starts from the beginning at each call, so a growing log can be polled. A file that cannot be
// opened gives an empty text.
std::string linkTestReadFile(const std::string& path)
{
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, count);
        std::fclose(file);
    }
    return text;
}

// Creates the file and does not merely name it: the spawn below opens it without O_CREAT and would
// fail on a missing one.
std::string linkTestLogFile()
{
    std::string pattern = kestrel::media::testgen::makeTempFolder("worker_link") + "/mgeslv_XXXXXXXX_log";
    // The 4 is the length of "_log". The six X before that suffix are replaced in place, so the
    // string then holds the real name; the first two X stay.
    const int fd = ::mkstemps(pattern.data(), 4);
    EXPECT_GE(fd, 0);
    ::close(fd);
    return pattern;
}

// Spawns argv[0] as the program spawns the worker, its output appended to the log.
pid_t linkTestSpawn(const std::vector<std::string>& args, const std::string& log)
{
    // The pointers lead into args, which therefore has to stay unchanged until the spawn has
    // returned.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Append mode matters because the worker is also given this file as its log: each write goes
    // to the current end and overwrites nothing.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_APPEND, 0);
    // The actions run in the order they were added, so descriptor 1 must already be the log when
    // it is copied to 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    // args[0] is taken as a path as it stands; PATH is not searched.
    EXPECT_EQ(::posix_spawn(&child, args[0].c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The exit status once the process has ended; -1 when it did not end within 20 s (it is then killed).
int linkTestWait(pid_t pid)
{
    int status = 0;
    // 2000 rounds of 10 ms make the 20 s.
    for (int i = 0; i < 2000; ++i) {
        // With WNOHANG the call returns 0 while the child still runs. The raw status is returned,
        // to be taken apart with the W macros.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // The macros read -1 as neither exited nor signalled, so the callers' checks fail on a worker
    // that hung.
    return -1;
}

// A pipe server whose peer check may be shown other credentials for the first peer.
class CLinkTestServer : public peru::win32::CPipeServer
{
public:
    enum class Fake { None, OtherUser, OtherProcess };
    CLinkTestServer(const std::string& name, Fake fake) : CPipeServer(peru::String(name)), m_fake(fake) {}

protected:
    // Asks the real check first and then alters its answer, so the server's own comparison is what
    // refuses the peer.
    bool getPeerCredentials(int socket, PeerCredentials& out) override
    {
        if (!CPipeServer::getPeerCredentials(socket, out))
            return false;
        if (m_fake == Fake::OtherUser)
            out.uid += 1;
        else if (m_fake == Fake::OtherProcess)
            out.pid = 1;
        // Used up by the first peer whose credentials could be read: the impostor gets the altered
        // ones, and the worker behind it is seen as it is.
        m_fake = Fake::None;
        return true;
    }

private:
    Fake m_fake;
};

// The program's end of one worker: the server, the spawned worker and the accepted link.
class CLinkSession : public peru::CObject, public peru::IPipeServer::IPipeCreatedListener
{
public:
    // The name and the log must exist before the body runs, since the server calls back into this
    // object from within run.
    explicit CLinkSession(CLinkTestServer::Fake fake = CLinkTestServer::Fake::None, bool impostor = false)
        : name(linkTestPipeName()), log(linkTestLogFile()), m_impostor(impostor)
    {
        // Stored before run is called, because onPipeCreated uses this member for the socket's
        // path and the expected pid.
        server = peru::adoptPtr(new CLinkTestServer(name, fake));
        // Stays null when no peer was accepted, so the tests check it before they use the streams.
        link = server->run(this, 20000);
    }
    ~CLinkSession() override
    {
        if (m_impostorSocket >= 0)
            ::close(m_impostorSocket);
        // Only a result of 0 means that the child still runs. One that a test has already waited
        // for gives -1 and is not signalled, as its pid may belong to another process by then.
        if (worker > 0 && ::waitpid(worker, nullptr, WNOHANG) == 0) {
            ::kill(worker, SIGKILL);
            ::waitpid(worker, nullptr, 0);
        }
    }

    // Runs when the socket exists and before the worker does, which is the moment to inspect the
    // socket and to get an impostor in ahead of the worker.
    bool onPipeCreated() override
    {
        const std::string path = server->getFullPipeName().str();
        struct stat info
        {
        };
        // lstat looks at the entry itself, so a symbolic link to a socket would not pass as one. A
        // failed call leaves 0, which the mode checks reject.
        socketMode = ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
        folderMode = ::lstat(fs::path(path).parent_path().c_str(), &info) == 0 ? info.st_mode : 0;
        if (m_impostor) {
            // Connects before the worker is spawned and so is first in the queue. A listening
            // socket completes the connection without an accept, so this does not block although
            // the server is still inside this callback.
            m_impostorSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // At most one byte less than the field is copied into a zeroed structure, so the path
            // stays terminated.
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            EXPECT_EQ(::connect(m_impostorSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        // The worker's arguments are the pid of its parent, the pipe name and the log's address.
        worker =
            linkTestSpawn({lumetta::test::path("MGE_SLV"), std::to_string(::getpid()), name, "file://" + log}, log);
        // The pid is known only after the spawn, and it has to be set before the worker's
        // connection is checked.
        server->setExpectedPeerPid(worker);
        return worker > 0;
    }

    // True when the server closed the impostor's connection.
    bool impostorRefused() const
    {
        // recv waits until something happens and returns 0 only at an orderly end of the stream.
        // Without an impostor the answer is false.
        char byte = 0;
        return m_impostorSocket >= 0 && ::recv(m_impostorSocket, &byte, 1, 0) == 0;
    }

    std::string readLog() const { return linkTestReadFile(log); }
    peru::IInStream& in() { return *link->getInStream(); }
    peru::IOutStream& out() { return *link->getOutStream(); }
    // Waits until all the bytes are there; a link that ends earlier raises an exception.
    std::string readBytes(int count)
    {
        std::string bytes(static_cast<std::size_t>(count), '\0');
        link->readExactly(bytes.data(), count);
        return bytes;
    }
    // Ends the program's side: the link, then the server, which removes the socket.
    void close()
    {
        link->close();
        server->stop();
    }

    std::string name;
    std::string log;
    peru::P<CLinkTestServer> server;
    peru::P<peru::IPipeClient> link;
    // 0 until a worker was spawned, which keeps the destructor from waiting for or killing
    // anything.
    pid_t worker = 0;
    mode_t socketMode = 0;
    mode_t folderMode = 0;

private:
    bool m_impostor;
    int m_impostorSocket = -1;
};

// The link's form of a text: the byte count in four bytes, lowest first, then the bytes without a
// terminator. "CAckPacket" becomes 0a 00 00 00 and its 10 letters.
std::string linkTestText(const std::string& text)
{
    std::string bytes(4, '\0');
    const auto length = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * i));
    return bytes + text;
}

// Takes the four length bytes of an empty text and overwrites them with the value as it lies in
// memory, so 11 gives 0b 00 00 00 on a little-endian machine.
std::string linkTestInt(std::int32_t value)
{
    return linkTestText(std::string()).replace(0, 4, std::string(reinterpret_cast<const char*>(&value), 4));
}

// The returned pointer keeps the packet alive after the caller's temporary is gone. A packet of
// another type is recorded as a failure and gives null.
peru::P<CFunctionCallPacket> linkTestCall(const peru::P<IDataPacket>& packet)
{
    auto* call = peru::interfaceCast<CFunctionCallPacket>(packet.get());
    EXPECT_NE(call, nullptr) << packet->getTypeName().str();
    return peru::P<CFunctionCallPacket>(call);
}

// An acknowledgement is its type name and nothing else: 4 + 10 = 14 bytes, the count the tests
// read.
const std::string kAck = linkTestText("CAckPacket");
// A call is its type name, the function id and the number of parameters, followed by key and value
// texts. Here that is 4 + 19 + 4 + 4 = 31 bytes, as a work step has no parameters.
const std::string kGraphWorkCall = linkTestText("CFunctionCallPacket") + linkTestInt(11) + linkTestInt(0);

TEST(WorkerLink, PipeNamesOfAnotherFormAreRefused)
{
    EXPECT_TRUE(isWorkerPipeName("mge_slv-0000a1b2-00000001-deadbeef"));
    // The wrong names include a digit too few and one too many, upper-case hex, a wrong separator
    // and a wrong first letter. A slash matters most: the name becomes part of a socket path and
    // must not lead to another folder.
    for (const char* name : {"", "mge_slv-0000a1b2-00000001-deadbee", "mge_slv-0000A1B2-00000001-deadbeef",
                             "mge_slv-0000a1b2-00000001-deadbeef0", "mge_slv-0000a1b2_00000001-deadbeef",
                             "../mge_slv-0000a1b2-00000001-deadbe", "mge_slv-0000a1b2-00000001-dead/eef",
                             "xge_slv-0000a1b2-00000001-deadbeef"})
        EXPECT_FALSE(isWorkerPipeName(name)) << name;
}

TEST(WorkerLink, EncoderInfoComesBackFromTheProgramsLatin1FormFieldByField)
{
    // Quotes, line breaks, a tab and characters of two and three UTF-8 bytes all have to survive
    // as text inside another XML document.
    const std::string description = "<infile title=\"Grüße \xe2\x82\xac\">\n\t<a/>\n</infile>";
    VideoEncoderInfo video;
    video.width = 320;
    video.height = 240;
    video.bitrate = 1000;
    // The two limits cross the link under each other's names, the low one as "maxbitrate".
    // Different values on both sides would expose an exchange that is not undone on reading.
    video.bitrateLow = 700;
    video.bitrateHigh = 1500;
    video.gopSize = 12;
    video.frameRateNum = 30000;
    video.frameRateDen = 1001;
    video.renderDescription = description.c_str();
    video.themeBaseUri = "file:///themes/";
    video.pixelAspectNum = 16;
    video.pixelAspectDen = 15;
    AudioEncoderInfo audio{192, 44100, 2, 1152, "<audio/>", "file:///C:/"};
    ListenerTable listeners;
    // The same record twice still gives two entries, numbered 0 and 1, although neither has a
    // listener.
    const std::string videoXml = writeVideoEncoderInfo({video, video}, listeners);
    const std::string audioXml = writeAudioEncoderInfo({audio});
    // The program hands the bytes on as characters of the same number.
    std::string videoBack;
    std::string audioBack;
    // Built from a pointer and a length, the string gets one character per byte, so the euro sign
    // travels as three characters below 256.
    ASSERT_TRUE(bytesFromLatin1(peru::String(videoXml.data(), static_cast<std::int32_t>(videoXml.size())), videoBack));
    ASSERT_TRUE(bytesFromLatin1(peru::String(audioXml.data(), static_cast<std::int32_t>(audioXml.size())), audioBack));
    // Owns the texts that the records point into, so the pointers checked below are valid only
    // while it lives.
    StreamDescriptions read;
    std::string error;
    ASSERT_TRUE(readEncoderInfo(videoBack, audioBack, read, error)) << error;
    ASSERT_EQ(read.video.size(), 2u);
    // The second entry is the one compared, which shows that reading goes on past the first.
    const VideoEncoderInfo& v = read.video[1];
    EXPECT_EQ(read.listenerIds, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(std::vector<int>({v.width, v.height, v.bitrate, v.bitrateLow, v.bitrateHigh, v.gopSize, v.frameRateNum,
                                v.frameRateDen, v.pixelAspectNum, v.pixelAspectDen}),
              std::vector<int>({320, 240, 1000, 700, 1500, 12, 30000, 1001, 16, 15}));
    EXPECT_EQ(std::string(v.renderDescription), description);
    EXPECT_EQ(std::string(v.themeBaseUri), "file:///themes/");
    // An address that was never set comes back as null and not as an empty text.
    EXPECT_EQ(v.baseUri, nullptr);
    ASSERT_EQ(read.audio.size(), 1u);
    EXPECT_EQ(std::vector<int>({read.audio[0].bitrate, read.audio[0].sampleRate, read.audio[0].channelCount,
                                read.audio[0].pcmFramesPerPacket}),
              std::vector<int>({192, 44100, 2, 1152}));
    EXPECT_EQ(std::string(read.audio[0].renderDescription), "<audio/>");

    std::string bytes;
    // Built from a std::string, the same three bytes are decoded to one character, 0x20AC or 8364,
    // which does not fit into a byte.
    EXPECT_FALSE(bytesFromLatin1(peru::String(std::string("\xe2\x82\xac")), bytes)) << "a character above 255";
    StreamDescriptions none;
    // Well-formed XML with the wrong root element is refused; the next line has the right name in
    // a tag that never closes.
    EXPECT_FALSE(readEncoderInfo("<audioencoderinfo/>", audioBack, none, error));
    EXPECT_FALSE(readEncoderInfo(videoBack, "<audioencoderinfo", none, error));

    // The parser recurses once per level: a description nested 200000 deep is refused unread.
    std::string deep = "<videoencoderinfo>";
    for (int i = 0; i < 200000; ++i)
        deep += "<entry>";
    deep += "</videoencoderinfo>";
    EXPECT_FALSE(readEncoderInfo(deep, audioBack, none, error));
    EXPECT_EQ(error, "the video encoder info is not readable");
}

TEST(WorkerLink, ALinkClosedBeforeTheFirstRequestEndsTheWorkerCleanly)
{
    // The worker finds no streams on a link the program already closed; it ends without touching them.
    for (int i = 0; i < 3; ++i) {
        // How far the worker has come when the link closes differs from round to round, so the
        // start is repeated.
        peru::P<CLinkSession> session = peru::adoptPtr(new CLinkSession());
        ASSERT_TRUE(session->link) << session->readLog();
        session->close();
        const int status = linkTestWait(session->worker);
        // Only an exit of its own is required, with no particular code: a worker ended by a signal
        // or still running after 20 s fails.
        EXPECT_TRUE(WIFEXITED(status)) << status << "\n" << session->readLog();
    }
}

TEST(WorkerLink, ForeignPeersAreRefusedTheWorkerConnectsAndEndsWithTheLink)
{
    for (const auto fake : {CLinkTestServer::Fake::OtherUser, CLinkTestServer::Fake::OtherProcess}) {
        SCOPED_TRACE(fake == CLinkTestServer::Fake::OtherUser ? "another user" : "another process");
        peru::P<CLinkSession> session = peru::adoptPtr(new CLinkSession(fake, true));
        // A link in spite of the refused impostor shows that the server went on to the next peer,
        // the worker.
        ASSERT_TRUE(session->link) << session->readLog();
        EXPECT_TRUE(session->impostorRefused());
        EXPECT_TRUE(S_ISSOCK(session->socketMode));
        // Only the owner may connect to the socket, and only the owner may enter its folder.
        EXPECT_EQ(session->socketMode & 0777, 0600u);
        EXPECT_EQ(session->folderMode & 0777, 0700u);
        // An unknown builder is logged and still acknowledged: the program waits for the acknowledgement.
        CFunctionCallPacket call(kDeleteOutputFiles);
        // No builder was created in this worker, so 9 names none.
        call.setInt(peru::String("graphbuilderhandle"), 9);
        writePacket(session->out(), call);
        EXPECT_EQ(session->readBytes(14), kAck);
        // Fetched before close, since the path is needed after the server has stopped.
        const std::string path = session->server->getFullPipeName().str();
        session->close();
        // symlink_status does not follow links, so even a dangling link left at this path would
        // count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "the socket goes with the server";
        const int status = linkTestWait(session->worker);
        // The link ended between two packets, which is the normal end and gives 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << session->readLog();
        EXPECT_NE(session->readLog().find("no graph builder 9"), std::string::npos) << session->readLog();
    }
}

TEST(WorkerLink, TrafficOfARunHasTheLinksExactBytesAndNothingUnasked)
{
    const workertest::Show& show = workertest::show(0.2);
    const std::string dir = kestrel::media::testgen::makeTempFolder("worker_traffic");
    const std::string out = dir + "/show.avi";
    peru::P<CLinkSession> session = peru::adoptPtr(new CLinkSession());
    ASSERT_TRUE(session->link) << session->readLog();

    // A format named twice: the later value counts.
    const std::string duplicate = linkTestText("CFunctionCallPacket") + linkTestInt(kCreateFfmpegBuilder) +
                                  linkTestInt(4) + linkTestText("nvxformatname") + linkTestText("mux.mpeg2") +
                                  linkTestText("nvxformatname") + linkTestText("mux.avi") +
                                  linkTestText("outputfileuri") + linkTestText("file://" + out) +
                                  linkTestText("twopassencoding") + linkTestText("0");
    // Sent as raw bytes, since setting a key twice on a packet object would not show how the
    // worker reads a repeated one. The count of 4 includes both format names.
    ASSERT_TRUE(session->link->write(duplicate.data(), static_cast<std::int32_t>(duplicate.size())));
    EXPECT_EQ(linkTestCall(readPacket(session->in()))->getInt(peru::String("intresult")), 1) << "handles start at 1";
    EXPECT_NE(session->readLog().find("graph builder 1: ffmpeg mux.avi"), std::string::npos) << session->readLog();

    // A builder without an output file fails, answered 0.
    writePacket(session->out(), CFunctionCallPacket(kCreateWmfBuilder));
    // The failure is an ordinary answer: the worker stays and serves the next call.
    EXPECT_EQ(linkTestCall(readPacket(session->in()))->getString(peru::String("intresult")).str(), "0");

    VideoEncoderInfo video;
    video.width = 176;
    video.height = 144;
    video.bitrate = 400 * 1024;
    video.renderDescription = show.video.c_str();
    video.baseUri = "file:///C:/";
    ListenerTable listeners;
    const std::string videoXml = writeVideoEncoderInfo({video}, listeners);
    const std::string audioXml = writeAudioEncoderInfo({{192, 48000, 2, 0, show.audio.c_str(), "file:///C:/"}});
    CFunctionCallPacket create(kCreateEncoder);
    create.setInt(peru::String("graphbuilderhandle"), 1);
    create.setString(peru::String("serializedvideoinfo"),
                     peru::String(videoXml.data(), static_cast<std::int32_t>(videoXml.size())));
    create.setString(peru::String("serializedaudioinfo"),
                     peru::String(audioXml.data(), static_cast<std::int32_t>(audioXml.size())));
    // A context text that does not parse fails the encoder; the next one gets the first handle.
    create.setString(peru::String("serializedkestrelcontext"), peru::String("<kestrel-context kind=\"2\""));
    writePacket(session->out(), create);
    EXPECT_EQ(linkTestCall(readPacket(session->in()))->getString(peru::String("intresult")).str(), "0");
    EXPECT_NE(session->readLog().find("The engine context text is not readable."), std::string::npos);
    // Setting the key again replaces its value, so the same packet goes out with everything else
    // unchanged.
    create.setString(peru::String("serializedkestrelcontext"), peru::String());
    writePacket(session->out(), create);
    EXPECT_EQ(linkTestCall(readPacket(session->in()))->getInt(peru::String("intresult")), 1);

    CFunctionCallPacket run(kRun);
    run.setInt(peru::String("graphbuilderhandle"), 1);
    run.setInt(peru::String("encoderhandle"), 1);
    writePacket(session->out(), run);
    // Read as raw bytes to pin down the exact form; the later calls go through the packet classes.
    ASSERT_EQ(session->readBytes(31), kGraphWorkCall) << "a run starts with a work step";
    // The worker waits for the answer to each of its calls, so a missing acknowledgement would
    // stop the run for good.
    writePacket(session->out(), CAckPacket());
    // Starts at 1 for the step that was read just above.
    int steps = 1;
    int progress = 0;
    int questions = 0;
    int pictures = 0;
    // A result is 0 or 1, so a negative value means that none has arrived yet.
    std::int32_t result = -1;
    while (result < 0) {
        peru::P<CFunctionCallPacket> call = linkTestCall(readPacket(session->in()));
        ASSERT_TRUE(call);
        switch (call->getId()) {
        // The result ends the loop and is not acknowledged; an extra packet would be read by the
        // worker as the next request.
        case kResult:
            result = call->getInt(peru::String("intresult"));
            continue;
        case kGraphWork:
            ++steps;
            break;
        case kProgress:
            ++progress;
            EXPECT_EQ(call->getInt(peru::String("encoderlistenerid")), 0);
            break;
        // A question is answered with a result packet in place of an acknowledgement, hence the
        // continue past the common answer. "0" lets the run go on.
        case kAbortQuestion: {
            ++questions;
            CFunctionCallPacket answer(kResult);
            answer.setString(peru::String("intresult"), peru::String("0"));
            writePacket(session->out(), answer);
            continue;
        }
        // The image follows the call packet on the same stream. It has to be read completely
        // before the acknowledgement, or its bytes would be taken for the next packet.
        case kPicture: {
            ++pictures;
            ASSERT_EQ(call->getString(peru::String("imagetype")).str(), "IRGBImage");
            kestrel::nvxstatus::CRGBImage image;
            image.read(session->in());
            EXPECT_EQ(image.width(), 176);
            EXPECT_EQ(image.height(), 144);
            break;
        }
        default:
            FAIL() << "unexpected function " << call->getId();
        }
        // The common answer to work steps, progress and pictures.
        writePacket(session->out(), CAckPacket());
    }
    EXPECT_EQ(result, 1) << session->readLog();
    // One pass reports each frame exactly once; two passes would double the number.
    EXPECT_EQ(progress, show.frames);
    // The worker asks about an abort at least as often as it reports progress.
    EXPECT_GE(questions, progress);
    EXPECT_GT(pictures, 0);
    EXPECT_GE(steps, progress);
    probe::expectStreams(probe::probeFile(out),
                         {"avi", "mpeg4", 176, 144, show.frames, "mp3", 48000, 2, show.seconds, 0.05});

    // An id out of range cannot be skipped: the worker logs it and ends without another byte.
    const std::string invalid = linkTestText("CFunctionCallPacket") + linkTestInt(15) + linkTestInt(0);
    // The session is still usable after the run, so the end that follows comes from this packet
    // alone.
    ASSERT_TRUE(session->link->write(invalid.data(), static_cast<std::int32_t>(invalid.size())));
    char byte = 0;
    // The exception is the link's end. If a byte did arrive, the message shows its value.
    EXPECT_THROW(session->link->readExactly(&byte, 1), peru::CException) << "got " << int(byte);
    const int status = linkTestWait(session->worker);
    // Unlike a link closed between packets, one that did not decode ends the worker with 1.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(session->readLog().find("invalid function call id: 15"), std::string::npos) << session->readLog();
}

TEST(WorkerLink, StartUpRefusesForeignArgumentsAndAServerThatIsNotItsParent)
{
    const std::string valid = linkTestPipeName();
    struct Case
    {
        std::string pid, pipe, logged;
        int exitCode;
    };
    // Malformed arguments give 2, well-formed ones that do not fit the real parent give 1. "12ab"
    // must be refused as a whole and not read as 12.
    const Case cases[] = {
        {std::to_string(::getpid()), "../../tmp/x", "invalid pipe name: ../../tmp/x", 2},
        {std::to_string(::getpid()), "mge_slv-0000000g-00000000-00000000", "invalid pipe name", 2},
        {"12ab", valid, "invalid process id: 12ab", 2},
        {"1", valid, "not started by process 1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        const std::string log = linkTestLogFile();
        // No server listens on these names, so the logged reason shows that the worker refused
        // before it tried to connect.
        const int status =
            linkTestWait(linkTestSpawn({lumetta::test::path("MGE_SLV"), c.pid, c.pipe, "file://" + log}, log));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << status;
        EXPECT_NE(linkTestReadFile(log).find(c.logged), std::string::npos) << linkTestReadFile(log);
    }

    // A shell between us and the worker is its parent, so this server is not the one that started it.
    struct CShellStart : peru::CObject, peru::IPipeServer::IPipeCreatedListener
    {
        std::string name, log;
        pid_t shell = 0;
        bool onPipeCreated() override
        {
            // Inside the script $0 is the worker, $$ the shell's pid, $1 the pipe name and $2 the
            // log's address. The pid argument is thus the true parent and passes the first check.
            // The commands after the worker keep the shell from replacing itself with it, and they
            // hand on its exit code.
            shell = linkTestSpawn({"/bin/sh", "-c", "\"$0\" $$ \"$1\" \"$2\"; status=$?; exit $status",
                                   lumetta::test::path("MGE_SLV"), name, "file://" + log},
                                  log);
            return shell > 0;
        }
    };
    peru::P<CShellStart> start = peru::adoptPtr(new CShellStart);
    start->name = valid;
    start->log = linkTestLogFile();
    peru::P<peru::IPipeServer> server;
    peru::getPipeManager()->createServer(server, peru::String(valid));
    // The server is given no expected pid here, so it accepts the connection and the refusal is
    // left to the worker.
    peru::P<peru::IPipeClient> link = server->run(start.get(), 20000);
    ASSERT_TRUE(link);
    char byte = 0;
    // The worker leaves without having sent a byte, which ends the read with an exception.
    EXPECT_THROW(link->readExactly(&byte, 1), peru::CException);
    // Waits for the shell, whose exit status is that of the worker.
    const int status = linkTestWait(start->shell);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(linkTestReadFile(start->log).find("is not the program that started this worker"), std::string::npos)
        << linkTestReadFile(start->log);
    server->stop();
}

TEST(WorkerLink, WorkerEndsWhenItsParentDiesEvenWithTheLinkHeldOpen)
{
    // Orphans come to this process, so the worker can be reaped here.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string name = linkTestPipeName();
    // Computed without a server object, because the forked parent below binds the socket itself.
    const std::string path = peru::win32::pipeSocketPath(peru::String(name));
    const std::string log = linkTestLogFile();
    const std::string logUri = "file://" + log;
    // Brings the pids of the two grandchildren back to the test, which could not learn them
    // otherwise.
    int notify[2];
    ASSERT_EQ(::pipe(notify), 0);
    const pid_t parent = ::fork();
    if (parent == 0) {
        // Only plain system calls from here on.
        ::close(notify[0]);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // Bound and listening before the worker is forked, so its connection cannot come too
        // early.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0)
            ::_exit(5);
        char pidText[16];
        int length = 0;
        char digits[16];
        // Yields the digits from the last to the first, so 4660 is stored as 0, 6, 6, 4 and the
        // loop below turns it round. A pid is above 0, so there is at least one digit.
        for (unsigned value = static_cast<unsigned>(::getpid()); value > 0; value /= 10)
            digits[length++] = static_cast<char>('0' + value % 10);
        for (int i = 0; i < length; ++i)
            pidText[i] = digits[length - 1 - i];
        pidText[length] = '\0';
        const std::string program = lumetta::test::path("MGE_SLV");
        // Forked from this process, so the pid text names the worker's real parent.
        const pid_t worker = ::fork();
        if (worker == 0) {
            const int logFd = ::open(log.c_str(), O_WRONLY | O_APPEND);
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
            char* argv[] = {const_cast<char*>("mge_slv"), pidText, const_cast<char*>(name.c_str()),
                            const_cast<char*>(logUri.c_str()), nullptr};
            ::execv(program.c_str(), argv);
            ::_exit(127);
        }
        // Waits for the worker to connect, so the process forked next inherits an open link.
        const int connection = ::accept(listener, nullptr, nullptr);
        // A process that keeps the link open after the parent has gone.
        const pid_t holder = ::fork();
        // Its copy of the connection keeps the stream open when the parent is killed, so the
        // worker cannot learn of the death from the end of the link.
        if (holder == 0) {
            for (;;)
                ::pause();
        }
        const pid_t pids[2] = {worker, holder};
        // Two pids are far below the size up to which a pipe write is atomic, so the reader gets
        // both in one piece.
        if (::write(notify[1], pids, sizeof pids) != static_cast<ssize_t>(sizeof pids) || connection < 0)
            ::_exit(6);
        for (;;)
            ::pause();
    }
    ::close(notify[1]);
    pid_t pids[2] = {0, 0};
    // Blocks until the parent has both children running and the link accepted.
    ASSERT_EQ(::read(notify[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
    ::close(notify[0]);
    // The worker has checked its server once its log says it is connected.
    for (int i = 0; i < 2000 && linkTestReadFile(log).find("connected to process") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Killing the parent earlier could end the worker during its start-up checks, which is not the
    // case tested here.
    ASSERT_NE(linkTestReadFile(log).find("connected to process"), std::string::npos) << linkTestReadFile(log);
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
    // The worker was a grandchild; waiting for it works because orphans are handed to this
    // process.
    const int status = linkTestWait(pids[0]);
    ::kill(pids[1], SIGKILL);
    ::waitpid(pids[1], nullptr, 0);
    ::unlink(path.c_str());
    // The worker must have been ended by SIGTERM. The test itself sends only SIGKILL, so the
    // signal can only stem from the parent's death.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << linkTestReadFile(log);
}

} // namespace
