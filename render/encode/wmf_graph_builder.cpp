/*
 * Builds the graph that encodes one film, and optionally its sound, into a WMF file and hands it
 * over inside an encoder object. The encoder node comes first and gets its settings through a
 * command node. Then each pass gets its own chain of animation, status node, image converter,
 * frame rate converter and second image converter, ending at the encoder's port for that pass.
 * Sound is attached once at the end. Any step that fails raises CError, so a half-connected graph
 * is never returned.
 */
#include "render/encode/wmf_graph_builder.h"

namespace mge::kestrel {

namespace {

// An id of 0 counts as a failed connection, so the port lookups below go unchecked until they
// arrive here. The two ends may come in either order, and callers use both.
void connectOrRaise(NVXGraph graph, NVXId a, NVXId b, const char* message)
{
    if (!a || !b || !nvx_graphCreateConnection(graph, a, b))
        throw CError(kCouldNotBuildGraph, message, graph);
}

} // namespace

CWmfGraphBuilder::CWmfGraphBuilder(NVXContext context, std::uintptr_t engineHandle,
                                   const peru::P<peru::IURI>& outputFile, bool twoPass)
    : CGraphBuilder(context, engineHandle), m_outputFile(outputFile), m_twoPass(twoPass)
{}

// Only the first entry of each list is used. Video is required, while an empty audio list gives a
// film without sound.
peru::P<IEncoder> CWmfGraphBuilder::createEncoder(std::vector<VideoEncoderInfo> video,
                                                  std::vector<AudioEncoderInfo> audio,
                                                  ::kestrel::IContext* engineContext)
{
    if (video.empty())
        throw CError(kCouldNotBuildGraph, "no video stream");
    const VideoEncoderInfo& info = video[0];

    CGraphRef graph(nvx_newGraph(getContext(), 0));
    if (!graph.get())
        throw CError(kCouldNotBuildGraph, "could not create a graph");
    NVXGraph g = graph.get();
    const NVXId encoder = createNode(g, "wmf.encoder", true);
    const NVXId commandIn = nvx_graphFindNodePort(g, encoder, "wmf.encoder.command.in");

    // The encoder gets audio settings even without sound; a bitrate of 0 then goes with the
    // defaults of 44100 Hz and two channels.
    std::int64_t audioBitrate = 0, sampleRate = 44100, channels = 2;
    if (!audio.empty()) {
        audioBitrate = audio[0].bitrate;
        sampleRate = audio[0].sampleRate;
        channels = audio[0].channelCount;
    }
    addOutputFile(m_outputFile);

    const CTableRef held(nvx_newTable(getContext()));
    const NVXTable table = held.get();
    // The system's code page keeps the ASCII form's bytes as they are.
    const std::string uri = m_outputFile->toASCIIString().str();
    // The chain stops at the first value that can't be set, and a null table stops it before any
    // setter is called.
    const bool filled =
        table && nvx_tableSetInt(table, "bitrate", info.bitrate) &&
        nvx_tableSetInt(table, "bitrate.max", info.bitrateHigh) && nvx_tableSetString(table, "uri", uri.c_str()) &&
        nvx_tableSetInt(table, "bitrate.audio", audioBitrate) && nvx_tableSetInt(table, "samplerate", sampleRate) &&
        nvx_tableSetInt(table, "channels", channels);
    if (!filled)
        throw CError(kCouldNotBuildGraph, "could not set all command.in node properties");
    const std::int32_t added = nvx_graphAddNewStaticCommandNode(g, "read", table, "command::properties", nullptr);
    // A failure here passes on as 0 through both lookups, so connectOrRaise is the one place that
    // reports it.
    const NVXId commandNode = added ? nvx_graphFindNode(g, "command::properties") : 0;
    const NVXId commandPort = commandNode ? nvx_graphFindNodePort(g, commandNode, "command::properties") : 0;
    connectOrRaise(g, commandIn, commandPort, "could not connect commandport to encoder");

    const NVXId videoIn[2] = {nvx_graphFindNodePort(g, encoder, "wmf.encoder.video.in"),
                              nvx_graphFindNodePort(g, encoder, "wmf.encoder.video.in.secondpass")};
    const NVXId audioIn = nvx_graphFindNodePort(g, encoder, "wmf.encoder.audio.in");

    // With two passes the whole chain is built twice, since each pass draws the film from its own
    // animation node; pass 0 feeds the first port and pass 1 the second.
    for (int pass = 0; pass < (m_twoPass ? 2 : 1); ++pass) {
        const NVXId animation = addAnimationNode(g, info, engineContext);
        const Ports first = addImageConverter(g);
        const Ports frameRate = addFrameRateConverter(g);
        const Ports second = addImageConverter(g);
        // The status node sits right behind the animation, so the listener sees pictures before
        // any conversion or change of frame rate. Both passes report to the same listener.
        const Ports status = addStatusNode(g, info.listener);
        connectOrRaise(g, videoIn[pass], second.out, "cant attach wmf.videoencoderport1 to statusport");
        connectOrRaise(g, frameRate.out, second.in, "cant attach imageconverter to framerateconverter");
        connectOrRaise(g, first.out, frameRate.in, "cant attach framerateconverter to imageconverter");
        connectOrRaise(g, status.out, first.in, "cant attach imageconverterplugin to kestrel animationport");
        connectOrRaise(g, animation, status.in, "cant attach imageconverterplugin to kestrel animationport");
    }

    // Stands outside the loop: the encoder has one audio port, fed once even with two passes.
    if (!audio.empty()) {
        const NVXId source = addAudioNode(g, audio[0], engineContext);
        const Ports converter = addAudioConverter(g);
        connectOrRaise(g, audioIn, converter.out, "cant attach audioconverter to encoderaudioin");
        connectOrRaise(g, converter.in, source, "cant attach audiosource to audioconverter");
    }
    // release() gives up the local hold on the graph, which until here covers every throw above;
    // from now on the encoder has it.
    return peru::adoptPtr<IEncoder>(new CWmfEncoder(graph.release()));
}

} // namespace mge::kestrel
