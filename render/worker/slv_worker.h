#pragma once
// The encoding worker's side of the link: it builds graph builders and encoders on the program's behalf,
// runs them, and calls back for every work step, progress, picture and the abort question.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "render/encode/graph_builder.h"
#include "render/encode/slv_packets.h"

namespace mge::slv {

// "mge_slv-%08x-%08x-%08x" with lower-case hex digits: nothing else may name the worker's socket.
bool isWorkerPipeName(const std::string& name);

// The program sends the XML texts as one character per byte; false when a character is above 255.
bool bytesFromLatin1(const peru::String& text, std::string& bytes);

// The streams of function 8 as the builders take them; the texts the records point into live here.
struct StreamDescriptions
{
    std::vector<VideoEncoderInfo> video;
    std::vector<std::int32_t> listenerIds; // per video entry
    std::vector<AudioEncoderInfo> audio;
    std::deque<std::string> texts;
};

// Reads both encoder-info documents; "maxbitrate" goes to bitrateLow and "minbitrate" to bitrateHigh,
// as the program wrote them. False with the reason in error.
bool readEncoderInfo(const std::string& videoXml, const std::string& audioXml, StreamDescriptions& out,
                     std::string& error);

class CWorker : private IGraphWorkListener
{
public:
    // The context must outlive the worker.
    CWorker(peru::IInStream& in, peru::IOutStream& out, NVXContext context);
    ~CWorker();
    CWorker(const CWorker&) = delete;
    CWorker& operator=(const CWorker&) = delete;

    // Answers the program's calls until the link ends; the process's exit code: 0 at the end of the stream,
    // 1 after a packet that did not decode or a broken link.
    int serve();

    // The listeners' calls back to the program; during a run only.
    void sendProgress(std::int32_t listenerId, double seconds);
    void sendPicture(std::int32_t listenerId, ::kestrel::nvxstatus::IImage* image);
    bool askAbort(std::int32_t listenerId);

private:
    struct EncoderRecord
    {
        // Declared first, so that it outlives the encoder that uses it.
        mge::kestrel::TKestrelRef<::kestrel::IContext> engineContext;
        peru::P<IEncoder> encoder;
        std::int32_t builder = 0;
        StreamDescriptions streams;
    };

    // Raised when the link can no longer be used; serve ends.
    struct LinkLost
    {
    };

    void dispatch(const CFunctionCallPacket& call);
    std::int32_t createBuilder(const CFunctionCallPacket& call);
    std::int32_t createEncoder(const CFunctionCallPacket& call);
    void run(const CFunctionCallPacket& call);
    peru::P<IGraphBuilder> findBuilder(const CFunctionCallPacket& call);
    void onGraphWork(IEncoder* encoder) override;

    void send(const IDataPacket& packet);
    peru::P<IDataPacket> receive();
    void sendResult(std::int32_t result);
    void sendAck();
    void expectAck();
    bool callsAllowed() const { return m_running && !m_aborted && !m_linkLost; }

    peru::IInStream& m_in;
    peru::IOutStream& m_out;
    NVXContext m_context;
    std::map<std::int32_t, peru::P<IGraphBuilder>> m_builders;
    std::map<std::int32_t, EncoderRecord> m_encoders;
    std::int32_t m_nextBuilder = 1;
    std::int32_t m_nextEncoder = 1;
    bool m_running = false;
    bool m_aborted = false;
    bool m_linkLost = false;
};

} // namespace mge::slv
