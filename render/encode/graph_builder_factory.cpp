/*
 * Creates graph builders either in this process or behind a boxed builder that talks to a worker
 * executable. The in-process path constructs the builder directly with the factory's context and
 * engine handle. The worker path instead packs the arguments by name into a function call packet,
 * with URIs as ASCII text, and passes it on together with the worker's location. Both paths return
 * the same interface, so callers differ only in the inWorker flag.
 */
#include "render/encode/graph_builder_factory.h"

#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "render/encode/ffmpeg_graph_builder.h"
#include "render/encode/kestrel_handler.h"
#include "render/encode/slv_boxed.h"
#include "render/encode/wmf_graph_builder.h"

namespace mge::kestrel {

namespace {

// A null URI becomes an empty text, so an absent file or folder can still be put into a packet.
peru::String asciiText(const peru::P<peru::IURI>& uri)
{
    return uri ? uri->toASCIIString() : peru::String();
}

// Holds the arguments common to the worker calls; the callers add the format name or temporary
// folder where their builder takes one. The keys are part of the agreement with the worker and
// must match on both sides.
slv::CFunctionCallPacket builderCall(std::int32_t id, const peru::P<peru::IURI>& outputFile, bool twoPass)
{
    slv::CFunctionCallPacket call(id);
    call.setString(peru::String("outputfileuri"), asciiText(outputFile));
    call.setBool(peru::String("twopassencoding"), twoPass);
    return call;
}

} // namespace

CGraphBuilderFactory::CGraphBuilderFactory(NVXContext context, std::uint32_t engineHandle)
    : m_context(context), m_engineHandle(engineHandle)
{}

peru::P<peru::IURI> CGraphBuilderFactory::getWorkerExecutable() const
{
    // The default is worked out anew on each call and not stored, so a location set later takes
    // effect for the next builder.
    if (m_workerExecutable)
        return m_workerExecutable;
    peru::P<peru::IURI> program = peru::getSystem()->getExecutableURI();
    return peru::adoptPtr<peru::IURI>(new peru::CURI(*program, *peru::parseURI(peru::String("mge_slv"))));
}

peru::P<IGraphBuilder> CGraphBuilderFactory::createWmfBuilder(bool inWorker, const peru::P<peru::IURI>& outputFile,
                                                              bool twoPass)
{
    if (inWorker)
        return slv::createBoxedGraphBuilder(getWorkerExecutable(),
                                            builderCall(slv::kCreateWmfBuilder, outputFile, twoPass));
    return peru::adoptPtr<IGraphBuilder>(new CWmfGraphBuilder(m_context, m_engineHandle, outputFile, twoPass));
}

peru::P<IGraphBuilder> CGraphBuilderFactory::createFfmpegBuilder(bool inWorker, const peru::P<peru::IURI>& outputFile,
                                                                 const char* formatName,
                                                                 const peru::P<peru::IURI>& tempFolder, bool twoPass)
{
    if (inWorker) {
        slv::CFunctionCallPacket call = builderCall(slv::kCreateFfmpegBuilder, outputFile, twoPass);
        // formatName may be null, but a string must not be constructed from a null pointer; the
        // in-process path below makes the same substitution.
        call.setString(peru::String("nvxformatname"), peru::String(formatName ? formatName : ""));
        call.setString(peru::String("temppathuri"), asciiText(tempFolder));
        return slv::createBoxedGraphBuilder(getWorkerExecutable(), call);
    }
    return peru::adoptPtr<IGraphBuilder>(new CFfmpegGraphBuilder(m_context, m_engineHandle, outputFile,
                                                                 formatName ? formatName : "", tempFolder, twoPass));
}

peru::P<IGraphBuilder> CGraphBuilderFactory::createBlurayM2TSBuilder(bool inWorker,
                                                                     const peru::P<peru::IURI>& outputFile,
                                                                     const peru::P<peru::IURI>& tempFolder,
                                                                     bool twoPass)
{
    if (inWorker) {
        slv::CFunctionCallPacket call = builderCall(slv::kCreateBlurayBuilder, outputFile, twoPass);
        call.setString(peru::String("temppathuri"), asciiText(tempFolder));
        return slv::createBoxedGraphBuilder(getWorkerExecutable(), call);
    }
    // Passes no format name, since the class supplies its own.
    return peru::adoptPtr<IGraphBuilder>(
        new CBlurayM2TSGraphBuilder(m_context, m_engineHandle, outputFile, tempFolder, twoPass));
}

peru::P<IGraphBuilder> CGraphBuilderFactory::createBlurayM2TSH264Builder(bool inWorker,
                                                                         const peru::P<peru::IURI>& outputFile,
                                                                         const peru::P<peru::IURI>& tempFolder,
                                                                         bool twoPass)
{
    // The worker is told no variant: it builds MPEG-2 for both.
    if (inWorker)
        return createBlurayM2TSBuilder(true, outputFile, tempFolder, twoPass);
    return peru::adoptPtr<IGraphBuilder>(
        new CBlurayM2TSH264GraphBuilder(m_context, m_engineHandle, outputFile, tempFolder, twoPass));
}

void CGraphBuilderFactory::setFocusWindow(std::uint32_t window)
{
    ::kestrel::getPluginLoader()->setFocusWindow(window);
}

peru::P<IGraphBuilderFactory> createGraphBuilderFactory(NVXContext context, std::uint32_t engineHandle)
{
    return peru::adoptPtr<IGraphBuilderFactory>(new CGraphBuilderFactory(context, engineHandle));
}

} // namespace mge::kestrel
