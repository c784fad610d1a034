/*
 * Declares the interface through which callers obtain a graph builder for an output format, and
 * the factory that implements it. Each create method takes a flag choosing between a builder in
 * this process and one in the worker. The factory keeps the context, the engine handle and an
 * optional worker location, and uses them whenever a builder is requested.
 */
#pragma once
// Chooses the graph builder of an output format, built in this process or in the encoding worker.
#include <cstdint>

#include "render/encode/graph_builder.h"

namespace mge {

// Callers need only this interface; the worker's location can be set only on the concrete class.
struct IGraphBuilderFactory : public virtual peru::IBase
{
    virtual peru::P<IGraphBuilder> createWmfBuilder(bool inWorker, const peru::P<peru::IURI>& outputFile,
                                                    bool twoPass) = 0;
    // formatName may be null and is then treated as an empty text.
    virtual peru::P<IGraphBuilder> createFfmpegBuilder(bool inWorker, const peru::P<peru::IURI>& outputFile,
                                                       const char* formatName, const peru::P<peru::IURI>& tempFolder,
                                                       bool twoPass) = 0;
    // MPEG-2 video.
    virtual peru::P<IGraphBuilder> createBlurayM2TSBuilder(bool inWorker, const peru::P<peru::IURI>& outputFile,
                                                           const peru::P<peru::IURI>& tempFolder, bool twoPass) = 0;
    // H.264 video.
    virtual peru::P<IGraphBuilder> createBlurayM2TSH264Builder(bool inWorker, const peru::P<peru::IURI>& outputFile,
                                                               const peru::P<peru::IURI>& tempFolder, bool twoPass) = 0;
    // Needs the engine plug-in in this process, so the first call may load it and raise its load
    // error.
    virtual void setFocusWindow(std::uint32_t window) = 0;
};

namespace kestrel {

// Must be outlived by its context and outlives the builders it made.
class CGraphBuilderFactory : public peru::CObject, public IGraphBuilderFactory
{
public:
    CGraphBuilderFactory(NVXContext context, std::uint32_t engineHandle);

    peru::P<IGraphBuilder> createWmfBuilder(bool inWorker, const peru::P<peru::IURI>& outputFile,
                                            bool twoPass) override;
    peru::P<IGraphBuilder> createFfmpegBuilder(bool inWorker, const peru::P<peru::IURI>& outputFile,
                                               const char* formatName, const peru::P<peru::IURI>& tempFolder,
                                               bool twoPass) override;
    peru::P<IGraphBuilder> createBlurayM2TSBuilder(bool inWorker, const peru::P<peru::IURI>& outputFile,
                                                   const peru::P<peru::IURI>& tempFolder, bool twoPass) override;
    peru::P<IGraphBuilder> createBlurayM2TSH264Builder(bool inWorker, const peru::P<peru::IURI>& outputFile,
                                                       const peru::P<peru::IURI>& tempFolder, bool twoPass) override;
    // Forwards to the engine plug-in's loader.
    void setFocusWindow(std::uint32_t window) override;

    // The worker's executable; by default "mge_slv" in the program's folder.
    void setWorkerExecutable(const peru::P<peru::IURI>& executable) { m_workerExecutable = executable; }
    // Never null-checked by the create methods, which pass the result straight to the boxed
    // builder.
    peru::P<peru::IURI> getWorkerExecutable() const;

private:
    // Used only for builders made in this process; the packets sent to the worker do not contain
    // it.
    NVXContext m_context;
    std::uint32_t m_engineHandle;
    // Null means the default location, so setting null brings the default back.
    peru::P<peru::IURI> m_workerExecutable;
};

peru::P<IGraphBuilderFactory> createGraphBuilderFactory(NVXContext context, std::uint32_t engineHandle);

} // namespace kestrel
} // namespace mge
