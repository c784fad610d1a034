#include "render/encode/encoder.h"

namespace mge::kestrel {

const char* errorCodeName(std::int32_t code)
{
    switch (code) {
    case kNoError:
        return "NoError";
    case kCantCreateContext:
        return "CantCreateContext";
    case kCouldNotBuildGraph:
        return "CouldNotBuildGraph";
    case kKestrelDllError:
        return "KestrelDllError";
    case kSlaveError:
        return "SlaveError";
    case kUnknownFormat:
        return "UnknownFormat";
    case kNVXGraphError:
        return "NVXGraphError";
    default:
        return "";
    }
}

CError::CError(std::int32_t code, std::string message, NVXGraph graph) : m_code(code), m_message(std::move(message))
{
    if (!graph)
        return;
    m_graphXml = takeText(nvx_graphToXMLString(graph));
    NVXContext context = nvx_objectGetContext(graph);
    m_log = logText(context);
    if (const CTableRef status{nvx_graphGetStatusTable(graph)})
        m_log += takeText(nvx_tableToXMLString(context, status.get()));
}

const char* CError::getErrorString() const
{
    return errorCodeName(m_code);
}

bool CWmfEncoder::run(IGraphWorkListener* listener)
{
    // Let go when the run ends, however it ends: its writer closes the file only then, and the file of a failed or
    // cancelled run is deleted right after, which must give the disk its space back at once.
    const CGraphRef graph = std::move(m_graph);
    if (!graph)
        return true;
    while (!nvx_graphGetFinishedForNow(graph.get())) {
        if (listener)
            listener->onGraphWork(this);
        if (!nvx_graphWork(graph.get()))
            throw CError(kNVXGraphError, "Error during wmv-encode", graph.get());
    }
    return true;
}

void CFfmpegEncoder::addGraph(NVXGraph graph)
{
    m_graphs.push_back(CGraphRef::share(graph));
}

std::vector<NVXGraph> CFfmpegEncoder::getGraphs() const
{
    std::vector<NVXGraph> graphs;
    for (const CGraphRef& graph : m_graphs)
        graphs.push_back(graph.get());
    return graphs;
}

bool CFfmpegEncoder::run(IGraphWorkListener* listener)
{
    for (std::size_t i = 0; i < m_graphs.size(); ++i) {
        // Each pass is let go once worked, the later ones too when it fails.
        const CGraphRef graph = std::move(m_graphs[i]);
        bool failed = false;
        while (!nvx_graphGetFinishedForNow(graph.get())) {
            if (listener)
                listener->onGraphWork(this);
            if (!nvx_graphWork(graph.get())) {
                failed = true;
                break;
            }
        }
        if (failed) {
            // Taken while the graph still lives.
            CError error(kNVXGraphError, "Error during ffmpeg-encode", graph.get());
            m_graphs.clear();
            throw error;
        }
    }
    m_graphs.clear();
    return true;
}

} // namespace mge::kestrel
