// A stand-in for the encoding worker that speaks the link's packets by a fixed script, chosen by the
// environment variable SLV_SCRIPT. It prints every call it receives to its standard output, which
// the program has pointed at the worker's log file, so that tests can read what arrived.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmake/linked_services/linked_services.h"
#include "framework/platform/pipe_client.h"
#include "render/encode/slv_packets.h"
#include "render/encode/status_images.h"

namespace {

using namespace mge::slv;

// The one connection that in() and out() use; main sets it before the first packet.
peru::P<peru::IPipeClient> g_client;
std::string g_script;

// A link the program has closed has no streams left: that is the end of the work.
[[noreturn]] void linkClosed()
{
    // _Exit doesn't flush stdio, so lines still in the buffer would be missing from the log.
    std::fflush(stdout);
    std::_Exit(0);
}

// Fetches the stream anew at each use, because the program may close the link between two packets;
// a missing stream ends the process with code 0.
peru::IOutStream& out()
{
    peru::IOutStream* stream = g_client->getOutStream().get();
    if (!stream)
        linkClosed();
    return *stream;
}

peru::IInStream& in()
{
    peru::IInStream* stream = g_client->getInStream().get();
    if (!stream)
        linkClosed();
    return *stream;
}

// The program sends the XML texts as Latin-1 characters of their bytes.
std::string bytesOf(const peru::String& text)
{
    // Turns each character back into the one byte it stands for, so the log holds the XML as it
    // was before sending. This works only for characters up to 0xFF.
    std::string bytes;
    for (wchar_t c : peru::toWideText(text))
        bytes.push_back(static_cast<char>(c));
    return bytes;
}

// Writes one line for each call, such as "call 11 intresult=1", with the parameters in the order
// the packet keeps them.
void print(const CFunctionCallPacket& call)
{
    std::string line = "call " + std::to_string(call.getId());
    for (const auto& [name, value] : call.getParameters()) {
        const bool xml = name == peru::String("serializedvideoinfo") || name == peru::String("serializedaudioinfo");
        line += " " + name.str() + "=" + (xml ? bytesOf(value) : value.str());
    }
    std::printf("%s\n", line.c_str());
    // Output to a file is buffered in blocks; flushing after every call keeps the lines even when
    // the script later ends the process abruptly.
    std::fflush(stdout);
}

// Each call sent from run() must be answered by an ack before the next one goes out. Any other
// packet ends the worker with code 4.
void expectAck()
{
    peru::P<IDataPacket> answer = readPacket(in());
    if (!(answer->getTypeName() == peru::String("CAckPacket"))) {
        std::printf("expected an ack\n");
        std::exit(4);
    }
}

void sendCall(std::int32_t id, std::int32_t listener)
{
    CFunctionCallPacket call(id);
    call.setInt(peru::String("encoderlistenerid"), listener);
    if (id == kProgress)
        call.setDouble(peru::String("timestamp"), 1.5);
    writePacket(out(), call);
}

// A picture is a call followed directly by the raw image on the same stream, with no packet around
// it. The reader must take the image before it reads the next packet, or the two sides lose step.
void sendPicture(std::int32_t listener, const char* type)
{
    CFunctionCallPacket call(kPicture);
    call.setInt(peru::String("encoderlistenerid"), listener);
    call.setString(peru::String("imagetype"), peru::String(type));
    writePacket(out(), call);
    // Sends a header announcing 70000 x 70000 and no pixels, so that the receiver has to decide on
    // the size alone.
    if (g_script == "bigpicture") {
        writeInt32(out(), 70000);
        writeInt32(out(), 70000);
        return;
    }
    // The 2 x 2 RGB picture uses the first 16 bytes. The 4 x 2 YUV picture takes its three planes
    // from the same start, 8 bytes of luma and 2 for each chroma plane.
    const std::uint8_t pixels[64] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    if (std::strcmp(type, "IRGBImage") == 0) {
        kestrel::nvxstatus::CRGBImage image(2, 2, pixels, 8);
        image.write(out());
    } else {
        kestrel::nvxstatus::CYUV420Image image(4, 2, pixels, 4, pixels, 2, pixels, 2);
        image.write(out());
    }
}

void reply(std::int32_t result)
{
    CFunctionCallPacket call(kResult);
    call.setInt(peru::String("intresult"), result);
    writePacket(out(), call);
}

// The worker's side of one encoding run: work, progress and pictures, each waiting for its ack,
// then the question whether to abort. Listener ids 7 and 9 must be acknowledged just like 0.
void run()
{
    sendCall(kGraphWork, 0);
    expectAck();
    sendCall(kProgress, 0);
    expectAck();
    sendCall(kProgress, 7);
    expectAck();
    sendPicture(9, "IRGBImage");
    expectAck();
    sendPicture(0, "IYUV420Image");
    expectAck();
    sendCall(kAbortQuestion, 0);
    peru::P<IDataPacket> answer = readPacket(in());
    auto* call = peru::interfaceCast<CFunctionCallPacket>(answer.get());
    // The abort question is answered by a call and not by an ack. Anything but the text "1" means
    // going on.
    if (call && call->getString(peru::String("intresult")) == peru::String("1")) {
        std::printf("aborted\n");
        std::fflush(stdout);
        return; // no result after an abort
    }
    reply(1);
}

// A second process of this user connects first; the program must close it.
bool impostorRefused(const char* pipe)
{
    // The child is a process of its own with another pid. It leaves through _exit, so it doesn't
    // write out the parent's buffered output a second time.
    const pid_t child = ::fork();
    if (child == 0) {
        peru::P<peru::IPipeClient> client;
        peru::getPipeManager()->createClient(client, peru::String(pipe));
        if (!client->connect())
            ::_exit(2);
        char byte;
        try {
            // Blocks until the program closes the pipe, which gives code 0, or sends a byte, which
            // gives 1. A failed connection gives 2, and only 0 counts as refused.
            client->readExactly(&byte, 1);
        } catch (const peru::CException&) {
            ::_exit(0); // closed by the program
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    lumetta::registerLinkedServices();
    // Three arguments are required; the second is the name of the pipe to connect to.
    if (argc != 4)
        return 2;
    const char* script = std::getenv("SLV_SCRIPT");
    g_script = script ? script : "serve";
    std::printf("started %s %s %s\n", argv[1], argv[2], argv[3]);
    std::fflush(stdout);
    if (g_script == "silent") {
        ::sleep(60); // never connects
        return 0;
    }
    // Has to happen before this process connects, as the test needs the other process to be first
    // on the pipe.
    const bool refused = g_script == "impostor" && impostorRefused(argv[2]);
    peru::getPipeManager()->createClient(g_client, peru::String(argv[2]));
    if (!g_client->connect())
        return 2;
    try {
        // Serves calls until reading fails or the link is gone; packets that aren't calls are
        // passed over without an answer.
        for (;;) {
            peru::P<IDataPacket> packet = readPacket(in());
            auto* call = peru::interfaceCast<CFunctionCallPacket>(packet.get());
            if (!call)
                continue;
            print(*call);
            switch (call->getId()) {
            case kCreateWmfBuilder:
            case kCreateFfmpegBuilder:
            case kCreateBlurayBuilder:
                // The impostor script reports its outcome through the builder id: 7 if the other
                // process was refused, 0 if not. All other scripts answer 1.
                reply(g_script == "impostor" ? (refused ? 7 : 0) : 1);
                break;
            case kCreateEncoder:
                // Leaves a message in the log and dies without a reply, so the program sees the
                // link break in the middle of a call.
                if (g_script == "crash") {
                    std::printf("worker fault: the graph broke\n");
                    std::fflush(stdout);
                    ::_exit(3);
                }
                reply(5);
                break;
            case kSetLogFileUri:
                // Answers with a text packet where an ack is due.
                if (g_script == "wrongack")
                    writePacket(out(), CStringPacket(peru::String("no")));
                else
                    writePacket(out(), CAckPacket());
                break;
            case kRun:
                run();
                break;
            default:
                writePacket(out(), CAckPacket());
                break;
            }
        }
    } catch (const CSlvError& error) {
        // Bytes that break the protocol end in code 1, apart from a link that merely closed, which
        // ends in code 0.
        std::printf("protocol error: %s\n", error.getText().str().c_str());
        std::fflush(stdout);
        std::_Exit(1);
    } catch (const peru::CException&) {
        linkClosed();
    }
}
