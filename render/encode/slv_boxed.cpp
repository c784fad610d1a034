/*
 * Drives graph builders and encoders in a worker process over a packet link.
 * createBoxedGraphBuilder connects a process manager and asks for a builder handle; the builder
 * puts that handle into its calls, and createEncoder sends the stream descriptions as XML and
 * wraps the encoder handle that comes back. Builder and encoders share one process manager, whose
 * lock keeps a request and its reply together. During a run the direction turns round: the worker
 * calls, and the listener ids written into the video XML lead those calls back to the local
 * listeners.
 */
#include "render/encode/slv_boxed.h"

#include <tinyxml.h>

namespace mge::slv {

namespace {

// Parameter names on the link. kIntResult serves both directions: replies are read from it, and
// the answer to the abort question is written to it.
const peru::String kBuilderHandle("graphbuilderhandle");
const peru::String kIntResult("intresult");
const peru::String kListenerId("encoderlistenerid");

// Returns a copy of the text, since Str() only refers to the printer's own buffer, which ends with
// this function.
std::string printXml(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    return printer.Str();
}

// Leaves the attribute out for null, so the XML keeps an absent value apart from an empty one.
void setOptional(TiXmlElement& entry, const char* name, const char* value)
{
    if (value)
        entry.SetAttribute(name, value);
}

// The printed bytes become the parameter as Latin-1 characters; the worker turns them back.
peru::String asLatin1(const std::string& bytes)
{
    return peru::String(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// For places where the next packet has to be a function call; run() uses the plain cast instead,
// because it skips other packets.
peru::P<CFunctionCallPacket> expectCall(const peru::P<IDataPacket>& packet)
{
    return peru::P<CFunctionCallPacket>(peru::checkedInterfaceCast<CFunctionCallPacket>(packet.get()));
}

} // namespace

// Fills two things that must agree: the XML carries a stream's index as its listener id, and the
// table holds the listener under the same index.
std::string writeVideoEncoderInfo(const std::vector<VideoEncoderInfo>& video, ListenerTable& listeners)
{
    TiXmlDocument document;
    // LinkEndChild passes ownership to the parent, so the document frees the root and its entries
    // when it goes out of scope.
    auto* root = new TiXmlElement("videoencoderinfo");
    document.LinkEndChild(root);
    for (std::size_t i = 0; i < video.size(); ++i) {
        const VideoEncoderInfo& info = video[i];
        auto* entry = new TiXmlElement("entry");
        root->LinkEndChild(entry);
        entry->SetAttribute("width", info.width);
        entry->SetAttribute("height", info.height);
        entry->SetAttribute("bitrate", info.bitrate);
        // The worker reads these two back field by field; the names stay as it expects them.
        entry->SetAttribute("maxbitrate", info.bitrateLow);
        entry->SetAttribute("minbitrate", info.bitrateHigh);
        entry->SetAttribute("vbvbufsize", info.vbvBufferSize);
        entry->SetAttribute("numofbframes", info.bFrameCount);
        entry->SetAttribute("gopsize", info.gopSize);
        entry->SetAttribute("bitratetolerance", info.bitrateTolerance);
        entry->SetAttribute("framerate_num", info.frameRateNum);
        entry->SetAttribute("framerate_den", info.frameRateDen);
        // Written even when null, as an empty text; the null check is needed because TinyXML
        // builds a string from the pointer.
        entry->SetAttribute("infile", info.renderDescription ? info.renderDescription : "");
        setOptional(*entry, "baseuri", info.baseUri);
        setOptional(*entry, "filterbaseuri", info.filterBaseUri);
        setOptional(*entry, "animationbaseuri", info.animationBaseUri);
        setOptional(*entry, "themebaseuri", info.themeBaseUri);
        setOptional(*entry, "shaderuri", info.shaderUri);
        setOptional(*entry, "tempuri", info.tempUri);
        entry->SetAttribute("pixelaspect_num", info.pixelAspectNum);
        entry->SetAttribute("pixelaspect_den", info.pixelAspectDen);
        // The second stream gets listener_id 1 and its listener goes to listeners[1], where run()
        // finds it when the worker sends that id back.
        entry->SetAttribute("listener_id", static_cast<int>(i));
        listeners[static_cast<std::int32_t>(i)] = info.listener;
    }
    return printXml(document);
}

// Audio entries carry no listener id, so progress, pictures and abort questions are matched to
// video streams only. Unlike in the video XML, a null baseuri is written as an empty text here.
std::string writeAudioEncoderInfo(const std::vector<AudioEncoderInfo>& audio)
{
    TiXmlDocument document;
    auto* root = new TiXmlElement("audioencoderinfo");
    document.LinkEndChild(root);
    for (const AudioEncoderInfo& info : audio) {
        auto* entry = new TiXmlElement("entry");
        root->LinkEndChild(entry);
        entry->SetAttribute("bitrate", info.bitrate);
        entry->SetAttribute("samplerate", info.sampleRate);
        entry->SetAttribute("channelcount", info.channelCount);
        entry->SetAttribute("pcmframesperpacket", info.pcmFramesPerPacket);
        entry->SetAttribute("infile", info.renderDescription ? info.renderDescription : "");
        entry->SetAttribute("baseuri", info.baseUri ? info.baseUri : "");
    }
    return printXml(document);
}

// Holds its own reference to the manager, so the link stays available to the encoder even if the
// builder is released first.
CBoxedEncoder::CBoxedEncoder(std::int32_t handle, std::int32_t builderHandle, ListenerTable listeners,
                             const peru::P<CProcessManager>& manager)
    : m_handle(handle), m_builderHandle(builderHandle), m_manager(manager), m_listeners(std::move(listeners))
{}

void CBoxedEncoder::sendAck()
{
    m_manager->sendPacket(CAckPacket());
}

// Sends the run call and then serves the worker's calls on this thread until a result or an abort
// ends the loop. Listeners are called from inside the loop with the manager locked, so a slow
// listener holds up the exchange.
bool CBoxedEncoder::run(IGraphWorkListener* listener)
{
    CFunctionCallPacket call(kRun);
    call.setInt(kBuilderHandle, m_builderHandle);
    call.setInt(peru::String("encoderhandle"), m_handle);
    // Held for the whole run, so another thread that takes the lock cannot slip its packets
    // between the worker's calls and their answers.
    std::lock_guard<CProcessManager> guard(*m_manager);
    m_manager->sendPacket(call);
    for (;;) {
        peru::P<IDataPacket> packet = m_manager->receivePacket();
        auto* received = peru::interfaceCast<CFunctionCallPacket>(packet.get());
        if (!received)
            continue;
        // A call without this parameter reads as id 0, the id of the first video stream.
        const std::int32_t id = received->getInt(kListenerId);
        const auto found = m_listeners.find(id);
        // Null both for an unknown id and for a stream that was given no listener, so the cases
        // below test it before use.
        const peru::P<::kestrel::nvxstatus::IProcessListener> target =
            found == m_listeners.end() ? nullptr : found->second;
        switch (received->getId()) {
        case kResult:
            return received->getInt(kIntResult) != 0;
        case kGraphWork:
            if (listener)
                listener->onGraphWork(this);
            // Sent after the listener has returned, and also when there is none, so the worker
            // gets its acknowledgement either way.
            sendAck();
            break;
        case kProgress:
            if (target)
                target->setPosition(0, received->getDouble(peru::String("timestamp")));
            sendAck();
            break;
        // Answered with a result packet instead of an acknowledgement; without a listener the
        // answer is 0. The answer goes out before an abort leaves the loop.
        case kAbortQuestion: {
            const bool abort = target && target->isAborted();
            CFunctionCallPacket answer(kResult);
            answer.setString(kIntResult, peru::String(abort ? "1" : "0"));
            m_manager->sendPacket(answer);
            if (abort)
                return false;
            break;
        }
        case kPicture: {
            const peru::String type = received->getString(peru::String("imagetype"));
            // The image is read before the target is tested, so it is taken from the manager even
            // when no listener wants it. An unknown type leaves the image null and is only
            // acknowledged.
            peru::P<::kestrel::nvxstatus::IImage> image;
            if (type == peru::String("IYUV420Image"))
                image = m_manager->readYUV420Image();
            else if (type == peru::String("IRGBImage"))
                image = m_manager->readRGBImage();
            if (target && image)
                target->setPicture(image.get());
            sendAck();
            break;
        }
        // Other ids are passed over without an answer, and the loop waits for the next packet.
        default:
            break;
        }
    }
}

CBoxedGraphBuilder::CBoxedGraphBuilder(std::int32_t handle, const peru::P<CProcessManager>& manager)
    : m_handle(handle), m_manager(manager)
{}

// Starts a call that already names this builder, so callers add just the parameters of their own
// operation.
CFunctionCallPacket CBoxedGraphBuilder::makeCall(std::int32_t id) const
{
    CFunctionCallPacket call(id);
    call.setInt(kBuilderHandle, m_handle);
    return call;
}

// A null URI is sent as an empty text, and the call is still made.
void CBoxedGraphBuilder::setMetadataUri(const peru::P<peru::IURI>& uri)
{
    CFunctionCallPacket call = makeCall(kSetMetadataUri);
    call.setString(peru::String("outputfileuri"), uri ? uri->toString() : peru::String());
    std::lock_guard<CProcessManager> guard(*m_manager);
    m_manager->sendPacketBlocking(call);
}

// Only stores a copy; nothing reaches the worker until createEncoder sends it. It therefore has to
// be set before the encoder is created, and null means no log call.
void CBoxedGraphBuilder::setLogFileUri(const peru::P<peru::IURI>& uri)
{
    m_logFileUri = uri ? peru::adoptPtr<peru::IURI>(new peru::CURI(*uri)) : nullptr;
}

// The video XML is written first because that step also fills the listener table, which moves into
// the new encoder at the end. The log file goes to the worker ahead of the create call.
peru::P<IEncoder> CBoxedGraphBuilder::createEncoder(std::vector<VideoEncoderInfo> video,
                                                    std::vector<AudioEncoderInfo> audio,
                                                    ::kestrel::IContext* engineContext)
{
    ListenerTable listeners;
    const std::string videoXml = writeVideoEncoderInfo(video, listeners);
    const std::string audioXml = writeAudioEncoderInfo(audio);
    // Null without an engine context or when serialising yields nothing; both are sent as an empty
    // text.
    const char* contextText = engineContext ? engineContext->serialize() : nullptr;

    if (m_logFileUri) {
        CFunctionCallPacket logCall = makeCall(kSetLogFileUri);
        logCall.setString(peru::String("logfileuri"), m_logFileUri->toASCIIString());
        m_manager->sendPacketBlocking(logCall);
    }

    CFunctionCallPacket call = makeCall(kCreateEncoder);
    call.setString(peru::String("serializedvideoinfo"), asLatin1(videoXml));
    call.setString(peru::String("serializedaudioinfo"), asLatin1(audioXml));
    call.setString(peru::String("serializedkestrelcontext"),
                   contextText ? peru::String(std::string(contextText)) : peru::String());
    // The lock spans the send and the receive, so the packet read here is the reply to this call
    // and not to another thread's. It is released before the encoder is built.
    std::int32_t encoderHandle = 0;
    {
        std::lock_guard<CProcessManager> guard(*m_manager);
        m_manager->sendPacket(call);
        encoderHandle = expectCall(m_manager->receivePacket())->getInt(kIntResult);
    }
    return peru::adoptPtr<IEncoder>(new CBoxedEncoder(encoderHandle, m_handle, std::move(listeners), m_manager));
}

// The running test is made under the same lock as the send, so no other locked exchange comes
// between them.
void CBoxedGraphBuilder::deleteOutputFiles()
{
    std::lock_guard<CProcessManager> guard(*m_manager);
    if (m_manager->isRunning())
        m_manager->sendPacketBlocking(makeCall(kDeleteOutputFiles));
}

// The link must be connected before the first packet. No lock is taken because the manager is
// still known to this function alone; the builder then keeps it together with the handle from the
// reply.
peru::P<IGraphBuilder> createBoxedGraphBuilder(const peru::P<peru::IURI>& executable, const CFunctionCallPacket& call)
{
    peru::P<CProcessManager> manager = peru::adoptPtr(new CProcessManager(executable));
    manager->connect();
    manager->sendPacket(call);
    const std::int32_t handle = expectCall(manager->receivePacket())->getInt(kIntResult);
    return peru::adoptPtr<IGraphBuilder>(new CBoxedGraphBuilder(handle, manager));
}

} // namespace mge::slv
