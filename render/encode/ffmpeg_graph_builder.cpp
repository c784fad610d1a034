/*
 * Builds the nvx graphs that encode a rendered animation and its sound and multiplex them into one
 * file. createEncoder() leads to buildEncoder(), which makes an optional first-pass graph ending
 * in a file writer and then the main graph around the multiplexer. Within a graph each chain is
 * linked from its sink back to its source. The two passes share a statistics file, whose name both
 * derive from the temporary folder and the output name. Port lookups report a failure as id 0,
 * which the connecting step turns into a CError.
 */
#include "render/encode/ffmpeg_graph_builder.h"

namespace mge::kestrel {

namespace {

// Raises instead of returning null, so callers fill the table without a check.
CTableRef newTable(NVXContext context)
{
    CTableRef table(nvx_newTable(context));
    if (!table)
        throw CError(kCouldNotBuildGraph, "could not create a table");
    return table;
}

std::string asciiText(const peru::IURI& uri)
{
    return uri.toASCIIString().str();
}

NVXId portOf(NVXGraph graph, NVXNode node, const char* name)
{
    return node ? nvx_graphFindNodePort(graph, nvx_nodeGetID(node), name) : 0;
}

// Callers may pass the result of a port lookup unchecked: an id of 0 fails here with the message
// of that connection. The graph goes into the error so that its XML and log are captured before it
// is released.
void connectOrRaise(NVXGraph graph, NVXId a, NVXId b, const std::string& message)
{
    if (!a || !b || !nvx_graphCreateConnection(graph, a, b))
        throw CError(kCouldNotBuildGraph, message, graph);
}

} // namespace

CFfmpegGraphBuilder::CFfmpegGraphBuilder(NVXContext context, std::uintptr_t engineHandle,
                                         const peru::P<peru::IURI>& outputFile, const std::string& formatName,
                                         const peru::P<peru::IURI>& tempFolder, bool twoPass)
    : CGraphBuilder(context, engineHandle), m_outputFile(outputFile), m_tempFolder(tempFolder),
      m_formatName(formatName), m_twoPass(twoPass)
{}

// Asks the library on each call, so an unsuitable format name is noticed when a video stream is
// described, not in the constructor. A format that yields no video codec raises the same error as
// an unknown one.
std::string CFfmpegGraphBuilder::videoCodec() const
{
    const char* video = nullptr;
    const char* audio = nullptr;
    if (!nvx_formatGetCodecs(m_formatName.c_str(), &video, &audio) || !video)
        throw CError(kUnknownFormat, "Could not get video codec for format: " + m_formatName);
    return video;
}

std::string CFfmpegGraphBuilder::audioCodec() const
{
    const char* video = nullptr;
    const char* audio = nullptr;
    if (!nvx_formatGetCodecs(m_formatName.c_str(), &video, &audio) || !audio)
        throw CError(kUnknownFormat, "Could not get audio codec for format: " + m_formatName);
    return audio;
}

// Names a file in the temporary folder after the output file: for the name clip and the suffix
// ".firstpass", a folder ending in work gives work/clip.video.firstpass.
std::string CFfmpegGraphBuilder::temporaryFileText(const char* suffix) const
{
    // The folder's URI may lack its closing slash; resolving against it would then leave the folder.
    peru::P<peru::IURI> folder = m_tempFolder->clone();
    if (!folder->endsWithSlash())
        folder = peru::parseFileURIText(peru::String(asciiText(*folder) + "/"));
    // Built from the decoded name, so that characters with a meaning in URIs are escaped again.
    const peru::P<peru::IURI> name =
        peru::createURI(peru::String::null(), peru::String("./") + m_outputFile->getName(), peru::String::null(),
                        peru::String::null(), peru::String::null(), peru::String::null(), peru::String::null());
    // The leading "./" keeps a name with a colon from being read as a scheme; resolving removes it
    // again.
    const peru::CURI resolved(*folder, *name);
    return formatText("%s%s%s", asciiText(resolved).c_str(), ".video", suffix);
}

CTableRef CFfmpegGraphBuilder::createVideoStreamTable(const VideoEncoderInfo& info, int pass)
{
    const std::string codec = videoCodec();
    CTableRef table = newTable(getContext());
    NVXTable t = table.get();
    nvx_tableSetString(t, "portclass", "data");
    nvx_tableSetString(t, "mediatype", "video");
    nvx_tableSetString(t, "format", codec.c_str());
    nvx_tableSetInt(t, "bitrate", info.bitrate);
    nvx_tableSetInt(t, "bitrate.min", 0);
    nvx_tableSetInt(t, "bitrate.max", info.bitrateHigh);
    nvx_tableSetFract(t, "pixelaspectratio", 0, info.pixelAspectNum, info.pixelAspectDen);
    nvx_tableSetInt(t, "width", info.width);
    nvx_tableSetInt(t, "height", info.height);
    nvx_tableSetFract(t, "framerate", 0, info.frameRateNum, info.frameRateDen);
    // MPEG-2 starts with one B-frame per other frame; the bFrameCount block below replaces that 1
    // when the count is above 0. With a count of 0, MPEG-2 keeps the 1 and other codecs get
    // neither key.
    if (codec == "mpeg2.video") {
        nvx_tableSetInt(t, "usebframes", 1);
        nvx_tableSetInt(t, "bframe.countpernonbframe", 1);
    }
    nvx_tableSetInt(t, "gopsize", info.gopSize > 0 ? info.gopSize : 12);
    // The tolerance is left out of both passes of a two-pass encode.
    if (info.bitrateTolerance > 0 && pass == kSinglePass)
        nvx_tableSetInt(t, "bitrate.tolerance", info.bitrateTolerance);
    if (info.bFrameCount > 0) {
        nvx_tableSetInt(t, "usebframes", 1);
        nvx_tableSetInt(t, "bframe.countpernonbframe", info.bFrameCount);
    }
    if (pass != kSinglePass) {
        // The name does not depend on the pass, so the second pass is pointed at the statistics of
        // the first. The file is therefore registered as temporary once per pass, under the same
        // URI.
        const std::string statistics = temporaryFileText(".firstpass");
        nvx_tableSetString(t, "twopass.loguri", statistics.c_str());
        nvx_tableSetInt(t, "twopass.pass", pass);
        addTemporaryFile(peru::parseFileURIText(peru::String(statistics)));
    }
    nvx_tableSetInt(t, "vbr", 1);
    // Without a size above 0 the buffer gets 1792 * 1024 = 1835008.
    nvx_tableSetInt(t, "vbvbuffersize", info.vbvBufferSize > 0 ? info.vbvBufferSize : 1792 * 1024);
    if (const peru::P<peru::IURI> metadata = getMetadataUri())
        nvx_tableSetString(t, "muxer.metadatauri", metadata->toString().str().c_str());
    return table;
}

CTableRef CFfmpegGraphBuilder::createAudioStreamTable(const AudioEncoderInfo& info)
{
    const std::string codec = audioCodec();
    CTableRef table = newTable(getContext());
    NVXTable t = table.get();
    nvx_tableSetString(t, "portclass", "data");
    nvx_tableSetString(t, "mediatype", "audio");
    nvx_tableSetString(t, "format", codec.c_str());
    nvx_tableSetInt(t, "bitrate", info.bitrate);
    nvx_tableSetInt(t, "samplerate", info.sampleRate);
    nvx_tableSetInt(t, "channels", info.channelCount);
    nvx_tableSetInt(t, "pcm.framesperpacket", info.pcmFramesPerPacket);
    // Fixed whatever the sound holds: "mul" is the ISO 639 code for multiple languages.
    nvx_tableSetString(t, "languageiso639", "mul");
    return table;
}

// Returns the id of the command's port, or 0 if the node could not be made. It does not raise, so
// the caller has to connect the port through a step that checks it.
NVXId CFfmpegGraphBuilder::addWriteCommand(NVXGraph graph, NVXTable command)
{
    CNodeRef node;
    if (!nvx_graphAddNewStaticCommandNode(graph, "write", command, "command:write", node.put()))
        node.release();
    return portOf(graph, node.get(), "command:write");
}

NVXId CFfmpegGraphBuilder::createVideoWriteCommand(NVXGraph graph, const VideoEncoderInfo& info, int pass)
{
    const CTableRef stream = createVideoStreamTable(info, pass);
    const CTableRef command = newTable(getContext());
    peru::P<peru::IURI> file;
    std::string text;
    // The first pass writes its encoded data to a temporary file of its own, apart from the
    // statistics in ".firstpass". The other passes feed the multiplexer, whose command in
    // addMuxProperties() holds the output URI; for them an output of a.m2ts gives the text
    // a.m2ts.video.
    if (pass == kFirstPass) {
        text = temporaryFileText(".first");
        file = peru::parseFileURIText(peru::String(text));
        addTemporaryFile(file);
    } else {
        text = asciiText(*m_outputFile) + ".video";
    }
    nvx_tableSet(command.get(), "contentdescription", nvx_asValue(stream.get()));
    nvx_tableSetString(command.get(), "uri", text.c_str());
    nvx_tableSetString(command.get(), "mediatype", "video");
    return addWriteCommand(graph, command.get());
}

NVXId CFfmpegGraphBuilder::createAudioWriteCommand(NVXGraph graph, const AudioEncoderInfo& info)
{
    const CTableRef stream = createAudioStreamTable(info);
    const CTableRef command = newTable(getContext());
    nvx_tableSet(command.get(), "contentdescription", nvx_asValue(stream.get()));
    nvx_tableSetString(command.get(), "mediatype", "audio");
    return addWriteCommand(graph, command.get());
}

// Gives the multiplexer its format and output through a static command node. If that node cannot
// be made, its port is 0 and the connection at the end raises.
void CFfmpegGraphBuilder::addMuxProperties(NVXGraph graph, NVXId mux, std::int64_t streamCount)
{
    const CTableRef table = newTable(getContext());
    nvx_tableSetString(table.get(), "portclass", "staticcommand");
    nvx_tableSetString(table.get(), "format", m_formatName.c_str());
    nvx_tableSetInt(table.get(), "mux.streamcount", streamCount);
    nvx_tableSetString(table.get(), "uri", asciiText(*m_outputFile).c_str());
    // The multiplexer writes the output whatever streams it takes, sound alone included.
    addOutputFile(m_outputFile);
    CNodeRef node;
    if (!nvx_graphAddNewStaticCommandNode(graph, "read", table.get(), "command::muxxer.properties", node.put()))
        node.release();
    const NVXId port = portOf(graph, node.get(), "command::muxxer.properties");
    connectOrRaise(graph, nvx_graphFindNodePort(graph, mux, getMuxCommandPortName()), port,
                   "cant connect the commandport to ffmpeg05.muxxer.commandin");
}

// Both port names are made by putting the stream number into a format. The command is connected
// before the data port is looked up, so the caller gets a port whose stream is already described.
NVXId CFfmpegGraphBuilder::connectStream(NVXGraph graph, NVXId mux, const char* commandFormat, const char* inFormat,
                                         int stream, NVXId commandPort)
{
    const std::string commandName = formatText(commandFormat, stream);
    const NVXId muxCommand = nvx_graphFindNodePort(graph, mux, commandName.c_str());
    if (!muxCommand)
        throw CError(kCouldNotBuildGraph, "could not find port " + commandName + " on ffmpeg muxxer", graph);
    if (!commandPort || !nvx_graphCreateConnection(graph, muxCommand, commandPort))
        throw CError(kCouldNotBuildGraph, "could not connect the commandnode \"" + commandName + "\" to the muxxer",
                     graph);
    const std::string inName = formatText(inFormat, stream);
    const NVXId in = nvx_graphFindNodePort(graph, mux, inName.c_str());
    if (!in)
        throw CError(kCouldNotBuildGraph, "could not find port " + inName + " on ffmpeg muxxer", graph);
    return in;
}

// Takes the multiplexer's place in the first pass. The returned data port may be 0;
// addVideoChain() checks it when it connects the encoder.
NVXId CFfmpegGraphBuilder::addFileWriter(NVXGraph graph, const VideoEncoderInfo& info)
{
    const NVXId command = createVideoWriteCommand(graph, info, kFirstPass);
    const NVXId writer = createNode(graph, "filewriter", false);
    connectOrRaise(graph, command, nvx_graphFindNodePort(graph, writer, "filewriter.commandin"),
                   "could not connect the filewritercommandport to the writer");
    return nvx_graphFindNodePort(graph, writer, "filewriter.datain");
}

// Frames run from the animation through status node, image converter, resizer and frame rate
// converter to the encoder. With a null graph a new one is made and handed to the caller;
// otherwise the chain joins the given graph and the result is one more reference to it. In the
// first pass mux and stream are not used.
CGraphRef CFfmpegGraphBuilder::addVideoChain(const VideoEncoderInfo& info, int pass, NVXGraph graph, NVXId mux,
                                             int stream, ::kestrel::IContext* engineContext)
{
    // Owns a new graph from the start, so an error in a later step releases it; stays empty when
    // the caller supplied one.
    CGraphRef made(graph ? nullptr : nvx_newGraph(getContext(), 0));
    if (!graph) {
        if (!made.get())
            throw CError(kCouldNotBuildGraph, "could not create a graph");
        graph = made.get();
    }
    const NVXId animation = addAnimationNode(graph, info, engineContext);
    const Ports status = addStatusNode(graph, info.listener);
    const Ports resizer = addImageResizer(graph);
    const Ports converter = addImageConverter(graph);
    const Ports frameRate = addFrameRateConverter(graph);
    const NVXId encoder = createNode(graph, "ffmpeg05.encoder", false);
    const NVXId encoderIn = nvx_graphFindNodePort(graph, encoder, "ffmpeg05.encoder.in");
    const NVXId encoderOut = nvx_graphFindNodePort(graph, encoder, "ffmpeg05.encoder.out");

    NVXId writer = 0;
    if (pass == kFirstPass)
        writer = addFileWriter(graph, info);
    else
        writer = connectStream(graph, mux, getVideoCommandPortFormat(), getVideoInPortFormat(), stream,
                               createVideoWriteCommand(graph, info, pass));

    // From the writer backwards: the encoder reads its stream table from the port it writes to.
    connectOrRaise(graph, writer, encoderOut, "could not connect the writerinport to the encoder outport");
    connectOrRaise(graph, encoderIn, frameRate.out, "could not connect the encoderinport to the frameratconverter");
    connectOrRaise(graph, frameRate.in, resizer.out, "could not connect the framerateconverter to the imageresizer");
    connectOrRaise(graph, resizer.in, converter.out, "could not connect the imageresizer to the imageconverter");
    connectOrRaise(graph, converter.in, status.out, "could not connect the imageconverter to the statusnode");
    connectOrRaise(graph, status.in, animation, "could not connect the statusnode to the animationport");
    if (made.get())
        return made;
    return CGraphRef::share(graph);
}

// Sound runs from the source through the audio converter to the encoder and into the multiplexer's
// numbered port. As in the video chain, the write command is connected before the encoder.
void CFfmpegGraphBuilder::addAudioChain(const AudioEncoderInfo& info, NVXGraph graph, NVXId mux, int stream,
                                        ::kestrel::IContext* engineContext)
{
    const NVXId source = addAudioNode(graph, info, engineContext);
    const NVXId encoder = createNode(graph, "ffmpeg05.encoder", false);
    const NVXId encoderIn = nvx_graphFindNodePort(graph, encoder, "ffmpeg05.encoder.in");
    const NVXId encoderOut = nvx_graphFindNodePort(graph, encoder, "ffmpeg05.encoder.out");
    const NVXId muxIn = connectStream(graph, mux, getAudioCommandPortFormat(), getAudioInPortFormat(), stream,
                                      createAudioWriteCommand(graph, info));
    const Ports converter = addAudioConverter(graph);
    connectOrRaise(graph, muxIn, encoderOut, "could not connect the audiowriter to the encodernode");
    connectOrRaise(graph, encoderIn, converter.out, "could not connect the encodernode to the audioconverter");
    connectOrRaise(graph, converter.in, source, "could not connect the audioconverter to the audioextractornode");
}

// Graphs are added in the order in which CFfmpegEncoder works them, so the first pass must go in
// before the main graph.
peru::P<IEncoder> CFfmpegGraphBuilder::buildEncoder(const std::vector<VideoEncoderInfo>& video,
                                                    const std::vector<AudioEncoderInfo>& audio,
                                                    ::kestrel::IContext* engineContext, int audioStreamIndex)
{
    peru::P<CFfmpegEncoder> encoder = peru::adoptPtr(new CFfmpegEncoder);
    int mainPass = kSinglePass;
    // Two passes need video: with sound alone there is one graph, even if two passes were asked
    // for.
    if (m_twoPass && !video.empty()) {
        // No graph and no multiplexer are passed, so the chain makes its own graph. addGraph()
        // takes a reference of its own, which lets first go at the end of the block.
        CGraphRef first = addVideoChain(video[0], kFirstPass, nullptr, 0, 0, engineContext);
        encoder->addGraph(first.get());
        mainPass = kSecondPass;
    }
    CGraphRef main(nvx_newGraph(getContext(), 0));
    if (!main.get())
        throw CError(kCouldNotBuildGraph, "could not create a graph");
    const NVXId mux = createNode(main.get(), getMuxNodeName(), false);
    addMuxProperties(main.get(), mux, static_cast<std::int64_t>(video.size() + audio.size()));
    if (!video.empty())
        addVideoChain(video[0], mainPass, main.get(), mux, 0, engineContext);
    if (!audio.empty())
        addAudioChain(audio[0], main.get(), mux, audioStreamIndex, engineContext);
    encoder->addGraph(main.get());
    return encoder;
}

peru::P<IEncoder> CFfmpegGraphBuilder::createEncoder(std::vector<VideoEncoderInfo> video,
                                                     std::vector<AudioEncoderInfo> audio,
                                                     ::kestrel::IContext* engineContext)
{
    // Video and sound may both use number 0, as their port names come from separate format
    // methods.
    return buildEncoder(video, audio, engineContext, 0);
}

CTableRef CBlurayM2TSGraphBuilder::createVideoStreamTable(const VideoEncoderInfo& info, int pass)
{
    // The base table is filled first and its settings stay; the two MPEG-2 entries are added to
    // it.
    CTableRef table = CFfmpegGraphBuilder::createVideoStreamTable(info, pass);
    nvx_tableSetInt(table.get(), "mpeg2.profile", 4);
    nvx_tableSetInt(table.get(), "mpeg2.profile.level", 6);
    return table;
}

peru::P<IEncoder> CBlurayM2TSGraphBuilder::createEncoder(std::vector<VideoEncoderInfo> video,
                                                         std::vector<AudioEncoderInfo> audio,
                                                         ::kestrel::IContext* engineContext)
{
    // Sound takes number 1 here, while buildEncoder() gives the video chain 0.
    return buildEncoder(video, audio, engineContext, 1);
}

} // namespace mge::kestrel
