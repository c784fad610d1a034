/*
 * Supplies what the in-process graph builders share: creating graph nodes, keeping alive the
 * objects the graphs use, and deleting the files an encode left. Node helpers look up a node by
 * name, find its ports and throw a CError when one is missing, so a returned id is non-zero.
 * Engine source nodes and status plug-ins are stored in the builder as they are made, because the
 * graph may use them while the encode runs. The destructor takes the status plug-ins out of the
 * context again, which is why the context has to outlive the builder.
 */
#include "render/encode/graph_builder.h"

#include <cstdarg>
#include <cstdio>

#include "framework/core/object/services.h"
#include "framework/core/system/system.h"

namespace mge::kestrel {

// Formats twice: the first pass only measures, the second writes into a text of the right size. A
// negative length, which signals a formatting error, gives an empty text just as a zero length
// does.
std::string formatText(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::va_list copy;
    // Measuring consumes an argument list, so it runs on a copy and leaves args intact for the
    // real write.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // vsnprintf also writes a terminating null, so one extra character is reserved and then
        // cut off. For "%d" with 12 the length is 2, the buffer 3 and the final text 2.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}

CGraphBuilder::CGraphBuilder(NVXContext context, std::uintptr_t engineHandle)
    : m_context(context), m_engineHandle(engineHandle), m_handler(::kestrel::getPluginLoader())
{}

CGraphBuilder::~CGraphBuilder()
{
    // A node of a status plug-in may still hold the plug-in object; the context must forget it now.
    for (const auto& status : m_statusNodes) {
        if (const CPluginRef plugin{nvx_findPluginWithName(m_context, status->getName().c_str())})
            nvx_removePlugin(m_context, plugin.get());
    }
    // The status objects and the handler are members, so they are destroyed only after this body
    // and are still alive here.
    m_engineNodes.clear();
}

void CGraphBuilder::deleteFiles(std::vector<peru::P<peru::IURI>>& files)
{
    peru::P<peru::ISystem>& system = peru::getSystem();
    for (const peru::P<peru::IURI>& uri : files) {
        try {
            // The existence check is inside the try as well, so a lookup that throws costs only
            // that one file. Null entries are skipped.
            if (uri && system->fileExists(*uri))
                system->deleteFileByURI(*uri);
        } catch (...) {
            // One file that cannot go must not keep the others.
        }
    }
    files.clear();
}

void CGraphBuilder::deleteTemporaryFiles()
{
    deleteFiles(m_temporaryFiles);
}

void CGraphBuilder::deleteOutputFiles()
{
    deleteFiles(m_outputFiles);
}

NVXId CGraphBuilder::createNode(NVXGraph graph, const std::string& name, bool inBox)
{
    const NVXId node = inBox ? nvx_graphDirectCreateNodeInBox(graph, name.c_str(), 0)
                             : nvx_graphDirectCreateNode(graph, name.c_str(), 0);
    if (!node)
        throw CError(kCouldNotBuildGraph, "Could not find " + name + " node");
    return node;
}

CGraphBuilder::Ports CGraphBuilder::addConverter(NVXGraph graph, const char* nodeName, const char* in, const char* out,
                                                 const char* message)
{
    const NVXId node = nvx_graphDirectCreateNode(graph, nodeName, 0);
    // Both ports start at 0 and stay so when the node could not be created, so the one check below
    // covers all three failures.
    Ports ports;
    if (node) {
        ports.in = nvx_graphFindNodePort(graph, node, in);
        ports.out = nvx_graphFindNodePort(graph, node, out);
    }
    if (!node || !ports.in || !ports.out)
        throw CError(kCouldNotBuildGraph, message, graph);
    return ports;
}

CGraphBuilder::Ports CGraphBuilder::addFrameRateConverter(NVXGraph graph)
{
    return addConverter(graph, "framerateconvert", "framerateconvert.in", "framerateconvert.out",
                        "Could not add framerateconvertnode");
}

CGraphBuilder::Ports CGraphBuilder::addImageResizer(NVXGraph graph)
{
    return addConverter(graph, "ffmpeg05.imageresizer", "ffmpeg05.imageresize.in", "ffmpeg05.imageresize.out",
                        "Could not add imageresizenode");
}

CGraphBuilder::Ports CGraphBuilder::addImageConverter(NVXGraph graph)
{
    return addConverter(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out",
                        "Could not add imageconvertnode");
}

CGraphBuilder::Ports CGraphBuilder::addAudioConverter(NVXGraph graph)
{
    return addConverter(graph, "ffmpeg05.audioconvert", "ffmpeg05.audioconvert.in", "ffmpeg05.audioconvert.out",
                        "Could not add audioconvertnode");
}

CGraphBuilder::Ports CGraphBuilder::addStatusNode(NVXGraph graph,
                                                  const peru::P<::kestrel::nvxstatus::IProcessListener>& listener)
{
    // Numbered by the status nodes this builder already has: nvxstatus.0, then nvxstatus.1. The
    // count is unique only within this builder, hence the lookup in the context.
    const std::string name = "nvxstatus." + std::to_string(m_statusNodes.size());
    // A plug-in of that name from elsewhere would make nodes that report to someone else's listener.
    if (const CPluginRef taken{nvx_findPluginWithName(m_context, name.c_str())})
        throw CError(kCouldNotBuildGraph, "Could not add statusnode", graph);
    peru::P<::kestrel::nvxstatus::CNVXStatusNodeRGB> status =
        peru::adoptPtr(new ::kestrel::nvxstatus::CNVXStatusNodeRGB(m_context, name));
    status->fillFormats();
    status->setListener(listener);
    // Stored before the graph node is created, so that the destructor still removes the plug-in if
    // one of the steps below throws.
    m_statusNodes.push_back(status);

    Ports ports;
    const NVXId node = nvx_graphDirectCreateNode(graph, name.c_str(), 0);
    if (node) {
        ports.in = nvx_graphFindNodePort(graph, node, status->getInputPortName().c_str());
        ports.out = nvx_graphFindNodePort(graph, node, status->getOutputPortName().c_str());
    }
    if (!node || !ports.in || !ports.out)
        throw CError(kCouldNotBuildGraph, "Could not add statusnode", graph);
    return ports;
}

NVXId CGraphBuilder::addSourceNode(::kestrel::INVXSourceNode* node)
{
    if (!node)
        throw CError(kCouldNotBuildGraph, "kestrel cant create an animation node");
    // Held before the port is checked; a node without an output port is then still released with
    // the builder. Null never gets into the list.
    m_engineNodes.emplace_back(node);
    const NVXId port = node->outputPortId();
    if (!port)
        throw CError(kCouldNotBuildGraph, "kestrel cant create an animation node");
    return port;
}

NVXId CGraphBuilder::addAnimationNode(NVXGraph graph, const VideoEncoderInfo& info, ::kestrel::IContext* engineContext)
{
    KestrelNodeRequest request{};
    request.engineHandle = m_engineHandle;
    request.graph = graph;
    request.context = engineContext;
    // Carries only what rendering needs. Bitrates, GOP size and the other encoder values of the
    // description are not passed to the engine.
    KestrelVideoNodeSettings settings{};
    settings.height = info.height;
    settings.width = info.width;
    settings.renderDescription = info.renderDescription;
    settings.baseUri = info.baseUri;
    settings.frameRateNum = info.frameRateNum;
    settings.frameRateDen = info.frameRateDen;
    settings.filterBaseUri = info.filterBaseUri;
    settings.animationBaseUri = info.animationBaseUri;
    settings.themeBaseUri = info.themeBaseUri;
    settings.pixelAspectNum = info.pixelAspectNum;
    settings.pixelAspectDen = info.pixelAspectDen;
    return addSourceNode(m_handler->getAnimationNVXNode(request, settings));
}

NVXId CGraphBuilder::addAudioNode(NVXGraph graph, const AudioEncoderInfo& info, ::kestrel::IContext* engineContext)
{
    KestrelNodeRequest request{};
    request.engineHandle = m_engineHandle;
    request.graph = graph;
    request.context = engineContext;
    // The channel count and the packet size are not passed on to the source node.
    KestrelAudioNodeSettings settings{};
    settings.sampleRate = info.sampleRate;
    settings.bitrate = info.bitrate;
    settings.renderDescription = info.renderDescription;
    settings.baseUri = info.baseUri;
    return addSourceNode(m_handler->getAudioNVXNode(request, settings));
}

} // namespace mge::kestrel
