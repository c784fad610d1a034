#pragma once
// Encoders work the graphs of a graph builder to their end; their failures carry what is needed to
// diagnose a graph: its XML, the graph library's log and the graph's status table.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/include/nvx.h"
#include "framework/core/object/object.h"
#include "render/encode/nvx_ref.h"

namespace mge {

struct IEncoder;

struct IGraphWorkListener
{
    // Before every work step, with the running encoder: the caller's chance to process its events.
    virtual void onGraphWork(IEncoder* encoder) = 0;

protected:
    ~IGraphWorkListener() = default;
};

struct IEncoder : public virtual peru::IBase
{
    // True once every graph has finished; a failed work step raises mge::kestrel::CError (code 5).
    virtual bool run(IGraphWorkListener* listener) = 0;
};

// Errors of graph building and encoding; caught as this interface.
struct IError
{
    virtual ~IError() = default;
    // The name of the code, empty for a code without one.
    virtual const char* getErrorString() const = 0;
    virtual const char* getAdditionalErrorString() const = 0;
    // The graph's XML, or empty.
    virtual const char* getGraphXml() const = 0;
    // The library's log followed by the XML of the graph's status table, or empty.
    virtual const char* getNvxLog() const = 0;
    virtual std::int32_t getErrorCode() const = 0;
};

namespace kestrel {

enum ErrorCode : std::int32_t {
    kNoError = -1,
    kCantCreateContext = 0,
    kCouldNotBuildGraph = 1,
    kKestrelDllError = 2,
    kSlaveError = 3,
    kUnknownFormat = 4,
    kNVXGraphError = 5,
};

class CError : public IError
{
public:
    // With a graph, its XML, its context's log and its status table are taken at once.
    CError(std::int32_t code, std::string message, NVXGraph graph = nullptr);

    const char* getErrorString() const override;
    const char* getAdditionalErrorString() const override { return m_message.c_str(); }
    const char* getGraphXml() const override { return m_graphXml.c_str(); }
    const char* getNvxLog() const override { return m_log.c_str(); }
    std::int32_t getErrorCode() const override { return m_code; }

private:
    std::int32_t m_code;
    std::string m_message;
    std::string m_graphXml;
    std::string m_log;
};

// The name of an error code; empty for a code without one.
const char* errorCodeName(std::int32_t code);

// One graph, kept until it is run, and let go when its run ends: a second run has nothing left to do.
class CWmfEncoder : public peru::CObject, public IEncoder
{
public:
    // Takes over the caller's reference.
    explicit CWmfEncoder(NVXGraph graph) : m_graph(graph) {}
    CWmfEncoder(const CWmfEncoder&) = delete;
    CWmfEncoder& operator=(const CWmfEncoder&) = delete;

    bool run(IGraphWorkListener* listener) override;
    // Borrowed, until it is run; for diagnostics.
    NVXGraph getGraph() const { return m_graph.get(); }

private:
    CGraphRef m_graph;
};

// One graph per pass, worked strictly one after the other and let go once worked: a second run has
// nothing left to do.
class CFfmpegEncoder : public IEncoder, public peru::CObject
{
public:
    CFfmpegEncoder() = default;
    CFfmpegEncoder(const CFfmpegEncoder&) = delete;
    CFfmpegEncoder& operator=(const CFfmpegEncoder&) = delete;

    // Takes a reference of its own.
    void addGraph(NVXGraph graph);
    bool run(IGraphWorkListener* listener) override;
    // Borrowed, in pass order, until they are worked; for diagnostics.
    std::vector<NVXGraph> getGraphs() const;

private:
    std::vector<CGraphRef> m_graphs;
};

} // namespace kestrel
} // namespace mge
