#include "render/encode/encoder.h"

namespace mge::kestrel {

namespace {

// The text of a library string, released.
std::string take(NVXString text)
{
    if (!text)
        return {};
    const char* value = nvx_stringGetValue(text);
    std::string copy = value ? value : "";
    nvx_release(text);
    return copy;
}

} // namespace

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
    m_graphXml = take(nvx_graphToXMLString(graph));
    NVXContext context = nvx_objectGetContext(graph);
    if (NVXLog log = nvx_getLog(context)) {
        m_log = take(nvx_logGetText(log));
        nvx_release(log);
    }
    if (NVXTable status = nvx_graphGetStatusTable(graph)) {
        m_log += take(nvx_tableToXMLString(context, status));
        nvx_release(status);
    }
}

const char* CError::getErrorString() const
{
    return errorCodeName(m_code);
}

CWmfEncoder::~CWmfEncoder()
{
    if (m_graph)
        nvx_release(m_graph);
}

bool CWmfEncoder::run(IGraphWorkListener* listener)
{
    while (!nvx_graphGetFinishedForNow(m_graph)) {
        if (listener)
            listener->onGraphWork(this);
        if (!nvx_graphWork(m_graph))
            throw CError(kNVXGraphError, "Error during wmv-encode", m_graph);
    }
    return true;
}

CFfmpegEncoder::~CFfmpegEncoder()
{
    releaseGraphs(0);
}

void CFfmpegEncoder::addGraph(NVXGraph graph)
{
    nvx_addRef(graph);
    m_graphs.push_back(graph);
}

void CFfmpegEncoder::releaseGraphs(std::size_t from)
{
    for (std::size_t i = from; i < m_graphs.size(); ++i)
        if (m_graphs[i])
            nvx_release(m_graphs[i]);
    m_graphs.clear();
}

bool CFfmpegEncoder::run(IGraphWorkListener* listener)
{
    for (std::size_t i = 0; i < m_graphs.size(); ++i) {
        NVXGraph graph = m_graphs[i];
        bool failed = false;
        while (!nvx_graphGetFinishedForNow(graph)) {
            if (listener)
                listener->onGraphWork(this);
            if (!nvx_graphWork(graph)) {
                failed = true;
                break;
            }
        }
        if (failed) {
            // Taken while the graph still lives.
            CError error(kNVXGraphError, "Error during ffmpeg-encode", graph);
            m_graphs[i] = nullptr;
            nvx_release(graph);
            releaseGraphs(i + 1);
            throw error;
        }
        m_graphs[i] = nullptr;
        nvx_release(graph);
    }
    m_graphs.clear();
    return true;
}

} // namespace mge::kestrel
