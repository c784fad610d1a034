/*
 * Serves one program's encode requests over a pair of streams: it reads a function call packet,
 * acts on it and answers before it reads the next. Graph builders and encoders are kept in maps
 * under integer handles, and a builder must exist before its encoder, an encoder before its run.
 * During a run the direction turns round: callbacks from the encode send calls over the same
 * streams and wait for the reply. A broken link or a reply out of turn sets a flag and raises
 * LinkLost, which ends the serving loop.
 */
#include "render/worker/slv_worker.h"

#include <tinyxml.h>

#include "render/description/node_text.h"
#include "render/encode/ffmpeg_graph_builder.h"
#include "render/encode/kestrel_handler.h"
#include "render/encode/wmf_graph_builder.h"
#include "render/worker/worker_log.h"

namespace mge::slv {

namespace {

// These field names are part of the protocol: the program must use the same spelling, so a change
// here needs the same change there.
const peru::String kWorkerBuilderHandle("graphbuilderhandle");
const peru::String kWorkerIntResult("intresult");
const peru::String kWorkerListenerId("encoderlistenerid");

// Capitals are refused, so a number has only one accepted spelling.
bool workerIsLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

std::string workerErrorText(const peru::CException& error)
{
    return error.getText().str();
}

// The program's listener, reached over the link.
class CWorkerProxyListener : public peru::CObject, public ::kestrel::nvxstatus::IProcessListener
{
public:
    // Holds the worker by reference, so a listener must not be called once the worker is gone.
    CWorkerProxyListener(CWorker& worker, std::int32_t id) : m_worker(worker), m_id(id) {}
    // Each of these callbacks can be a round trip over the link that blocks the encode until the
    // program replies, and each can throw LinkLost through the engine's code. The engine's own id
    // is dropped; m_id tells the program which stream is meant.
    void setPosition(NVXId, double seconds) override { m_worker.sendProgress(m_id, seconds); }
    void setPicture(::kestrel::nvxstatus::IImage* image) override { m_worker.sendPicture(m_id, image); }
    bool isAborted() override { return m_worker.askAbort(m_id); }

private:
    CWorker& m_worker;
    std::int32_t m_id;
};

// Keeps the text and hands out a pointer that lives as long as the descriptions.
const char* workerKeep(StreamDescriptions& out, const char* text)
{
    // Null stays null, so a missing attribute can still be told from an empty one.
    if (!text)
        return nullptr;
    // The result points into the stored string itself. The container must therefore not move its
    // strings when it grows or when the descriptions are moved, or pointers handed out earlier
    // would dangle.
    out.texts.emplace_back(text);
    return out.texts.back().c_str();
}

std::int32_t workerIntAttribute(const TiXmlElement& element, const char* name, std::int32_t fallback)
{
    // An absent attribute and one that does not read as an integer both end in the fallback.
    int value = fallback;
    return element.QueryIntAttribute(name, &value) == TIXML_SUCCESS ? value : fallback;
}

// Returns null for text nested too deeply, for a syntax error and for a root of another name. The
// element belongs to the document, so the caller must keep the document alive while using it.
const TiXmlElement* workerParseRoot(TiXmlDocument& document, const std::string& text, const char* rootName)
{
    // TinyXML takes a UTF-8 lead byte's length on trust, also in the text's last bytes, and steps over the end: the
    // padding keeps every such step inside the text.
    // The parser and the tree it builds recurse once per level: text nested deeper than any
    // description goes no further.
    try {
        ::kestrel::infilexml::checkTextNestingDepth(text.data(), text.size(), true);
    } catch (const peru::CException& error) {
        workerLog(std::string(rootName) + " refused: " + error.getText().str());
        return nullptr;
    }
    std::string padded = text;
    // The parser stops at the first zero byte, so the padding adds nothing to the document.
    padded.append(4, '\0');
    // Naming the encoding here makes the parser read UTF-8 whatever the XML declaration says.
    document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.Error() ? nullptr : document.RootElement();
    return root && root->ValueStr() == rootName ? root : nullptr;
}

// The engine context as the program serialised it; null for an empty text. Raises CError on failure.
mge::kestrel::TKestrelRef<::kestrel::IContext> workerRebuildContext(const std::string& text)
{
    // No text is a valid request for an encoder without an engine context; text that is present
    // but unreadable is an error.
    if (text.empty())
        return {};
    TiXmlDocument document;
    const TiXmlElement* root = workerParseRoot(document, text, "kestrel-context");
    if (!root)
        throw peru::CError(peru::String("The engine context text is not readable."), peru::String::null());
    mge::kestrel::TKestrelRef<::kestrel::IContext> context{
        ::kestrel::getPluginLoader()->createContext(workerIntAttribute(*root, "kind", 0))};
    if (!context)
        throw peru::CError(peru::String("The engine made no context."), peru::String::null());
    int count = 0;
    for (const TiXmlElement* infile = root->FirstChildElement("infile"); infile;
         infile = infile->NextSiblingElement("infile")) {
        const char* id = infile->Attribute("id");
        const char* description = infile->GetText();
        // Attribute and GetText give null when there is nothing to return, so both are replaced by
        // an empty text before the call.
        if (!context->addInfile(id ? id : "", description ? description : ""))
            throw peru::CError(peru::String("The engine refused a description of the context."), peru::String::null());
        ++count;
    }
    context->setPlainFile(workerIntAttribute(*root, "plainfile", 0) != 0);
    workerLog("engine context of kind " + std::to_string(context->kind()) + " with " + std::to_string(count) +
              " descriptions");
    return context;
}

} // namespace

// Accepts the prefix and three groups of a hyphen and eight lower-case hex digits, such as
// mge_slv-0012ab34-0000ffff-9c8d7e6f.
bool isWorkerPipeName(const std::string& name)
{
    static const std::string prefix = "mge_slv";
    // The exact length, 7 + 3 * 9 = 34, is checked first; the indexing below relies on it.
    if (name.size() != prefix.size() + 3 * 9 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t group = 0; group < 3; ++group) {
        // The groups start at 7, 16 and 25, so the last digit read is at 25 + 8 = 33, the final
        // index.
        const std::size_t at = prefix.size() + group * 9;
        if (name[at] != '-')
            return false;
        for (std::size_t i = 1; i <= 8; ++i)
            if (!workerIsLowerHex(name[at + i]))
                return false;
    }
    return true;
}

// Unpacks a text in which each character stands for one byte. The characters U+00C3 and U+00A9
// become the bytes C3 A9, which the XML parser then reads as one UTF-8 character. On false, bytes
// holds only the part before the character that did not fit.
bool bytesFromLatin1(const peru::String& text, std::string& bytes)
{
    bytes.clear();
    for (wchar_t c : peru::toWideText(text)) {
        if (static_cast<std::uint32_t>(c) > 255)
            return false;
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return true;
}

bool readEncoderInfo(const std::string& videoXml, const std::string& audioXml, StreamDescriptions& out,
                     std::string& error)
{
    // The root elements point into these documents, which end with this function. Every text that
    // has to live longer is copied into out by workerKeep.
    TiXmlDocument videoDocument;
    const TiXmlElement* videoRoot = workerParseRoot(videoDocument, videoXml, "videoencoderinfo");
    TiXmlDocument audioDocument;
    const TiXmlElement* audioRoot = workerParseRoot(audioDocument, audioXml, "audioencoderinfo");
    // If both are unreadable, the video info is the one reported. Nothing has been added to out at
    // this point.
    if (!videoRoot || !audioRoot) {
        error = videoRoot ? "the audio encoder info is not readable" : "the video encoder info is not readable";
        return false;
    }
    // A root without entries is accepted and leaves the list empty.
    for (const TiXmlElement* entry = videoRoot->FirstChildElement("entry"); entry;
         entry = entry->NextSiblingElement("entry")) {
        VideoEncoderInfo info;
        info.width = workerIntAttribute(*entry, "width", 0);
        info.height = workerIntAttribute(*entry, "height", 0);
        info.bitrate = workerIntAttribute(*entry, "bitrate", 0);
        // Written field by field under these names: the names do not say what they carry.
        info.bitrateLow = workerIntAttribute(*entry, "maxbitrate", 0);
        info.bitrateHigh = workerIntAttribute(*entry, "minbitrate", 0);
        info.vbvBufferSize = workerIntAttribute(*entry, "vbvbufsize", 0);
        info.bFrameCount = workerIntAttribute(*entry, "numofbframes", 0);
        info.gopSize = workerIntAttribute(*entry, "gopsize", 0);
        info.bitrateTolerance = workerIntAttribute(*entry, "bitratetolerance", 0);
        // A missing rate means 25/1 and a missing pixel aspect 1/1, so leaving an attribute out
        // does not produce a zero denominator.
        info.frameRateNum = workerIntAttribute(*entry, "framerate_num", 25);
        info.frameRateDen = workerIntAttribute(*entry, "framerate_den", 1);
        // The description is never null: a missing infile becomes an empty text, while the URIs
        // below stay null when absent.
        info.renderDescription = workerKeep(out, entry->Attribute("infile") ? entry->Attribute("infile") : "");
        info.baseUri = workerKeep(out, entry->Attribute("baseuri"));
        info.filterBaseUri = workerKeep(out, entry->Attribute("filterbaseuri"));
        info.animationBaseUri = workerKeep(out, entry->Attribute("animationbaseuri"));
        info.themeBaseUri = workerKeep(out, entry->Attribute("themebaseuri"));
        info.shaderUri = workerKeep(out, entry->Attribute("shaderuri"));
        info.tempUri = workerKeep(out, entry->Attribute("tempuri"));
        info.pixelAspectNum = workerIntAttribute(*entry, "pixelaspect_num", 1);
        info.pixelAspectDen = workerIntAttribute(*entry, "pixelaspect_den", 1);
        // Must come before the push of the entry, while the size is still this entry's index: a
        // third entry without an id gets listener 2. Both lists grow together, and createEncoder
        // pairs them by index.
        out.listenerIds.push_back(workerIntAttribute(*entry, "listener_id", static_cast<int>(out.video.size())));
        out.video.push_back(info);
    }
    for (const TiXmlElement* entry = audioRoot->FirstChildElement("entry"); entry;
         entry = entry->NextSiblingElement("entry")) {
        AudioEncoderInfo info;
        info.bitrate = workerIntAttribute(*entry, "bitrate", 0);
        info.sampleRate = workerIntAttribute(*entry, "samplerate", 0);
        info.channelCount = workerIntAttribute(*entry, "channelcount", 0);
        info.pcmFramesPerPacket = workerIntAttribute(*entry, "pcmframesperpacket", 0);
        info.renderDescription = workerKeep(out, entry->Attribute("infile") ? entry->Attribute("infile") : "");
        info.baseUri = workerKeep(out, entry->Attribute("baseuri"));
        out.audio.push_back(info);
    }
    return true;
}

CWorker::CWorker(peru::IInStream& in, peru::IOutStream& out, NVXContext context)
    : m_in(in), m_out(out), m_context(context)
{}

CWorker::~CWorker()
{
    // Encoders before their builders, the engine contexts last.
    for (auto& [handle, record] : m_encoders) {
        // The encoder was created with a bare pointer to this record's engine context, so it has
        // to go before the context does.
        record.encoder = nullptr;
        record.engineContext.reset();
    }
    m_encoders.clear();
    m_builders.clear();
}

void CWorker::send(const IDataPacket& packet)
{
    // After the first failure nothing more is written: the stream may have stopped inside a
    // packet, and further bytes would be read as part of it.
    if (m_linkLost)
        throw LinkLost();
    try {
        writePacket(m_out, packet);
    } catch (const peru::CException& error) {
        workerLog("the link to the program broke: " + workerErrorText(error));
        m_linkLost = true;
        throw LinkLost();
    }
}

// Reads a reply that is awaited in the middle of a request. The serving loop calls readPacket
// itself, because there the end of the link is a normal end, while here it is a loss.
peru::P<IDataPacket> CWorker::receive()
{
    if (m_linkLost)
        throw LinkLost();
    try {
        return readPacket(m_in);
    } catch (const CSlvError& error) {
        // Nothing tells where the next packet starts.
        workerLog("a packet did not decode: " + workerErrorText(error));
    } catch (const peru::CException& error) {
        workerLog("the link to the program ended: " + workerErrorText(error));
    }
    // Both handlers above continue here, so a packet that did not decode is treated like a broken
    // link.
    m_linkLost = true;
    throw LinkLost();
}

// Carries the answer to a creation, a handle or 0 for failure, and the answer to a run, 1 or 0.
void CWorker::sendResult(std::int32_t result)
{
    CFunctionCallPacket call(kResult);
    call.setInt(kWorkerIntResult, result);
    send(call);
}

void CWorker::sendAck()
{
    send(CAckPacket());
}

// Callbacks and replies alternate strictly. After a reply of the wrong type, later ones could be
// matched to the wrong calls, so the link is given up instead of skipping the packet.
void CWorker::expectAck()
{
    peru::P<IDataPacket> answer = receive();
    if (!(answer->getTypeName() == peru::String("CAckPacket"))) {
        workerLog("expected an acknowledgement, got " + answer->getTypeName().str());
        m_linkLost = true;
        throw LinkLost();
    }
}

// Returns 0 when the link ends between two requests, and 1 when a packet does not decode or the
// link is lost inside a request.
int CWorker::serve()
{
    try {
        for (;;) {
            peru::P<IDataPacket> packet;
            try {
                packet = readPacket(m_in);
            } catch (const CSlvError& error) {
                workerLog("a packet did not decode: " + workerErrorText(error));
                return 1;
            } catch (const peru::CException&) {
                workerLog("the program closed the link");
                return 0;
            }
            auto* call = peru::interfaceCast<CFunctionCallPacket>(packet.get());
            if (!call) {
                // The packet has been read whole, so the next read starts at a packet boundary and
                // the loop can go on.
                workerLog("ignored a packet of type " + packet->getTypeName().str());
                continue;
            }
            dispatch(*call);
        }
    } catch (const LinkLost&) {
        return 1;
    }
}

peru::P<IGraphBuilder> CWorker::findBuilder(const CFunctionCallPacket& call)
{
    const std::int32_t handle = call.getInt(kWorkerBuilderHandle);
    const auto found = m_builders.find(handle);
    if (found != m_builders.end())
        return found->second;
    workerLog("function " + std::to_string(call.getId()) + ": no graph builder " + std::to_string(handle));
    return nullptr;
}

void CWorker::dispatch(const CFunctionCallPacket& call)
{
    // Creations are answered with a handle and settings with an acknowledgement; run sends its own
    // answer, or none after an abort.
    switch (call.getId()) {
    case kCreateWmfBuilder:
    case kCreateFfmpegBuilder:
    case kCreateBlurayBuilder:
        sendResult(createBuilder(call));
        return;
    case kSetMetadataUri:
    case kDeleteOutputFiles:
    case kSetLogFileUri:
        // An unknown handle or a failed call is only logged. The acknowledgement below goes out
        // regardless, so the program gets its one reply but does not learn of the failure from it.
        if (peru::P<IGraphBuilder> builder = findBuilder(call)) {
            try {
                if (call.getId() == kSetMetadataUri)
                    builder->setMetadataUri(peru::parseFileURIText(call.getString(peru::String("outputfileuri"))));
                else if (call.getId() == kSetLogFileUri)
                    builder->setLogFileUri(peru::parseFileURIText(call.getString(peru::String("logfileuri"))));
                else
                    builder->deleteOutputFiles();
            } catch (const peru::CException& error) {
                workerLog("function " + std::to_string(call.getId()) + " failed: " + workerErrorText(error));
            }
        }
        sendAck();
        return;
    case kCreateEncoder:
        sendResult(createEncoder(call));
        return;
    case kRun:
        run(call);
        return;
    default:
        // Not a request: answering it could be read as the answer to the program's next one.
        workerLog("ignored function call id " + std::to_string(call.getId()));
        return;
    }
}

std::int32_t CWorker::createBuilder(const CFunctionCallPacket& call)
{
    const peru::String output = call.getString(peru::String("outputfileuri"));
    const peru::String temp = call.getString(peru::String("temppathuri"));
    const bool twoPass = call.getInt(peru::String("twopassencoding")) != 0;
    // Named as soon as the kind is known, before the constructor runs, so that the log can say
    // which builder failed. It is still empty if one of the URIs is at fault.
    std::string what;
    try {
        // Thrown inside the try, so that a missing path takes the same way out as a malformed one:
        // logged and answered with 0.
        if (output.isEmpty())
            throw peru::CError(peru::String("no output file"), peru::String::null());
        const peru::P<peru::IURI> outputUri = peru::parseFileURIText(output);
        const peru::P<peru::IURI> tempUri = temp.isEmpty() ? nullptr : peru::parseFileURIText(temp);
        peru::P<IGraphBuilder> builder;
        if (call.getId() == kCreateWmfBuilder) {
            what = "Windows Media";
            builder = peru::adoptPtr<IGraphBuilder>(new kestrel::CWmfGraphBuilder(m_context, 0, outputUri, twoPass));
        } else if (call.getId() == kCreateFfmpegBuilder) {
            const std::string format = call.getString(peru::String("nvxformatname")).str();
            what = "ffmpeg " + format;
            builder = peru::adoptPtr<IGraphBuilder>(
                new kestrel::CFfmpegGraphBuilder(m_context, 0, outputUri, format, tempUri, twoPass));
        } else {
            // Both disc variants send this call; MPEG-2 is what every player of the format reads.
            what = "Blu-ray MPEG-2";
            builder = peru::adoptPtr<IGraphBuilder>(
                new kestrel::CBlurayM2TSGraphBuilder(m_context, 0, outputUri, tempUri, twoPass));
        }
        // The handle is taken only after the constructor has succeeded, so a failure uses up no
        // number. As 0 is the answer for failure, the counter must start above it.
        const std::int32_t handle = m_nextBuilder++;
        m_builders[handle] = builder;
        workerLog("graph builder " + std::to_string(handle) + ": " + what + (twoPass ? ", two passes" : ""));
        return handle;
    } catch (const peru::CException& error) {
        workerLog("could not create the " + what + " graph builder: " + workerErrorText(error));
    } catch (const mge::IError& error) {
        workerLog("could not create the " + what + " graph builder: " + error.getAdditionalErrorString());
    }
    return 0;
}

std::int32_t CWorker::createEncoder(const CFunctionCallPacket& call)
{
    peru::P<IGraphBuilder> builder = findBuilder(call);
    if (!builder)
        return 0;
    // Filled here and moved into the map only once the encoder exists, so an early return leaves
    // no half-built entry behind.
    EncoderRecord record;
    record.builder = call.getInt(kWorkerBuilderHandle);
    std::string videoXml;
    std::string audioXml;
    std::string error;
    if (!bytesFromLatin1(call.getString(peru::String("serializedvideoinfo")), videoXml) ||
        !bytesFromLatin1(call.getString(peru::String("serializedaudioinfo")), audioXml)) {
        workerLog("could not create the encoder: the encoder info holds a character above 255");
        return 0;
    }
    if (!readEncoderInfo(videoXml, audioXml, record.streams, error)) {
        workerLog("could not create the encoder: " + error);
        return 0;
    }
    // The XML carries only listener ids; the objects that turn them into calls over the link are
    // attached here, by the index both lists share.
    for (std::size_t i = 0; i < record.streams.video.size(); ++i)
        record.streams.video[i].listener = peru::adoptPtr<::kestrel::nvxstatus::IProcessListener>(
            new CWorkerProxyListener(*this, record.streams.listenerIds[i]));
    try {
        // The context has to be stored in the record first: the encoder receives only a bare
        // pointer, and the record is what keeps the context alive.
        record.engineContext = workerRebuildContext(call.getString(peru::String("serializedkestrelcontext")).str());
        record.encoder = builder->createEncoder(record.streams.video, record.streams.audio, record.engineContext.get());
    } catch (const mge::IError& failure) {
        workerLog(std::string("could not create the encoder: ") + failure.getErrorString() + " " +
                  failure.getAdditionalErrorString() + "\n" + failure.getNvxLog());
    } catch (const peru::CException& failure) {
        workerLog("could not create the encoder: " + workerErrorText(failure));
    }
    // Catches both an exception above, which leaves the encoder null, and a builder that returned
    // null without throwing.
    if (!record.encoder)
        return 0;
    const std::int32_t handle = m_nextEncoder++;
    m_encoders[handle] = std::move(record);
    // The builder's handle is read back from the map because record has been moved from.
    workerLog("encoder " + std::to_string(handle) + " of graph builder " + std::to_string(m_encoders[handle].builder));
    return handle;
}

void CWorker::run(const CFunctionCallPacket& call)
{
    const std::int32_t handle = call.getInt(peru::String("encoderhandle"));
    const auto found = m_encoders.find(handle);
    if (found == m_encoders.end() || !found->second.encoder) {
        workerLog("run: no encoder " + std::to_string(handle));
        sendResult(0);
        return;
    }
    // A reference of its own keeps the encoder alive for the whole run.
    peru::P<IEncoder> encoder = found->second.encoder;
    const auto builder = m_builders.find(found->second.builder);
    // askAbort puts its question only while m_running is set. m_aborted is cleared because it
    // would otherwise carry over from an earlier run and stop this one at once.
    m_running = true;
    m_aborted = false;
    bool succeeded = false;
    try {
        succeeded = encoder->run(this);
    } catch (const LinkLost&) {
    } catch (const mge::IError& failure) {
        // Stopping the encode can itself surface as an engine error, so after an abort or a lost
        // link it is not logged as a failure.
        if (!m_aborted && !m_linkLost)
            workerLog(std::string("the encode failed: ") + failure.getErrorString() + " " +
                      failure.getAdditionalErrorString() + "\n" + failure.getNvxLog());
    } catch (const peru::CException& failure) {
        workerLog("the encode failed: " + workerErrorText(failure));
    }
    m_running = false;
    if (builder != m_builders.end()) {
        // Temporary files go whatever the outcome. The output is deleted only after an abort, not
        // after a failure.
        builder->second->deleteTemporaryFiles();
        // The program has already returned from an aborted run and will not use what is left of it.
        if (m_aborted)
            builder->second->deleteOutputFiles();
    }
    // Raised again only now, so that the cleanup above also happens when the program is gone.
    // Testing the flag also covers a LinkLost that did not get through the engine's code.
    if (m_linkLost)
        throw LinkLost();
    if (m_aborted) {
        workerLog("encoder " + std::to_string(handle) + " aborted, its output deleted");
        // No result is sent: the program no longer waits for one and could take it as the answer
        // to its next request.
        return;
    }
    workerLog("encoder " + std::to_string(handle) + (succeeded ? " finished" : " failed"));
    sendResult(succeeded ? 1 : 0);
}

void CWorker::onGraphWork(IEncoder*)
{
    // Returns without a word when no call may be made, so the encode goes on undisturbed.
    if (!callsAllowed())
        return;
    send(CFunctionCallPacket(kGraphWork));
    expectAck();
}

void CWorker::sendProgress(std::int32_t listenerId, double seconds)
{
    if (!callsAllowed())
        return;
    CFunctionCallPacket call(kProgress);
    call.setInt(kWorkerListenerId, listenerId);
    call.setDouble(peru::String("timestamp"), seconds);
    send(call);
    // The encode waits here until the program has taken the position, so progress calls cannot
    // pile up in the pipe.
    expectAck();
}

void CWorker::sendPicture(std::int32_t listenerId, ::kestrel::nvxstatus::IImage* image)
{
    if (!callsAllowed() || !image)
        return;
    CFunctionCallPacket call(kPicture);
    call.setInt(kWorkerListenerId, listenerId);
    // The kind is announced ahead of the data, so the reader knows what follows. Every image that
    // is not YUV 4:2:0 is announced as RGB.
    const bool yuv = dynamic_cast<::kestrel::nvxstatus::IYUV420Image*>(image) != nullptr;
    call.setString(peru::String("imagetype"), peru::String(yuv ? "IYUV420Image" : "IRGBImage"));
    send(call);
    try {
        // The picture follows its packet on the same stream without passing through send, so the
        // handling of a broken link is repeated here. A picture cut short leaves the reader no
        // place to resume.
        image->write(m_out);
    } catch (const peru::CException& error) {
        workerLog("the link to the program broke: " + workerErrorText(error));
        m_linkLost = true;
        throw LinkLost();
    }
    // One acknowledgement covers the packet and the picture data together.
    expectAck();
}

bool CWorker::askAbort(std::int32_t listenerId)
{
    // Once given, a yes holds until the next run without asking again. A lost link also counts as
    // yes, which lets the engine stop by its normal way instead of by an exception.
    if (m_aborted || m_linkLost)
        return true;
    if (!m_running)
        return false;
    CFunctionCallPacket call(kAbortQuestion);
    call.setInt(kWorkerListenerId, listenerId);
    send(call);
    peru::P<IDataPacket> answer = receive();
    auto* result = peru::interfaceCast<CFunctionCallPacket>(answer.get());
    // Only a result packet answers this question; even an acknowledgement means that the two sides
    // are out of step.
    if (!result || result->getId() != kResult) {
        workerLog("expected the answer to the abort question, got " + answer->getTypeName().str());
        m_linkLost = true;
        throw LinkLost();
    }
    // Only 1 means abort; with any other number the encode goes on.
    m_aborted = result->getInt(kWorkerIntResult) == 1;
    if (m_aborted)
        workerLog("the program aborted the encode");
    return m_aborted;
}

} // namespace mge::slv
