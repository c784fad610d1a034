// The graph builder factory: the builder class, format name and engine handle of every in-process
// create operation, the focus window without builders, and a builder in the (scripted) worker.
#include "render/encode/graph_builder_factory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cmake/test_main/test_paths.h"
#include "render/encode/ffmpeg_graph_builder.h"
#include "render/encode/slv_boxed.h"
#include "render/encode/wmf_graph_builder.h"

namespace {

using namespace mge::kestrel;

peru::P<peru::IURI> factoryUri(const std::string& text)
{
    return peru::parseURI(peru::String(text));
}

// Owns one engine context for a test's scope. It is declared before the factory and the builders,
// so reverse destruction releases those first and the context last.
struct FactoryContext
{
    // A fatal assertion cannot be used in a constructor, so a failed creation is only recorded
    // here and the test goes on.
    FactoryContext() { EXPECT_EQ(nvx_create(&ctx), 1); }
    ~FactoryContext() { nvx_destroy(ctx); }
    NVXContext ctx = nullptr;
};

// A dynamic_cast alone would also accept a subclass: a CBlurayM2TSGraphBuilder casts to
// CFfmpegGraphBuilder, as the loop below relies on. The typeid comparison rules that out. A
// subclass is recorded as a failure but still returned; only a failed cast gives null. The
// caller's smart pointer keeps ownership.
template <class Builder> Builder* exactly(const peru::P<mge::IGraphBuilder>& builder)
{
    auto* typed = dynamic_cast<Builder*>(builder.get());
    EXPECT_TRUE(typed && typeid(*typed) == typeid(Builder));
    return typed;
}

TEST(GraphBuilderFactory, InProcessBuildersHaveTheirClassFormatAndEngineHandle)
{
    FactoryContext context;
    peru::P<mge::IGraphBuilderFactory> factory = createGraphBuilderFactory(context.ctx, 0);
    const peru::P<peru::IURI> out = factoryUri("file:///tmp/out.bin");
    const peru::P<peru::IURI> temp = factoryUri("file:///tmp/");

    const peru::P<mge::IGraphBuilder> wmfBuilder = factory->createWmfBuilder(false, out, true);
    auto* wmf = exactly<CWmfGraphBuilder>(wmfBuilder);
    ASSERT_NE(wmf, nullptr);
    EXPECT_EQ(wmf->getEngineHandle(), 0u);

    struct Case
    {
        peru::P<mge::IGraphBuilder> builder;
        const char* format;
    };
    // The array owns the builders, so they live through the checks and the loop. Only the first is
    // told its format; the two Blu-ray classes supply their own name.
    const Case cases[] = {
        {factory->createFfmpegBuilder(false, out, "mux.mpeg2.ac3", temp, false), "mux.mpeg2.ac3"},
        {factory->createBlurayM2TSBuilder(false, out, temp, true), "mux.m2ts.mpeg2.lpcm"},
        {factory->createBlurayM2TSH264Builder(false, out, temp, true), "mux.m2ts.h264.lpcm"},
    };
    EXPECT_NE(exactly<CFfmpegGraphBuilder>(cases[0].builder), nullptr);
    EXPECT_NE(exactly<CBlurayM2TSGraphBuilder>(cases[1].builder), nullptr);
    EXPECT_NE(exactly<CBlurayM2TSH264GraphBuilder>(cases[2].builder), nullptr);
    for (const Case& c : cases) {
        // The cast to the shared base is enough here, since the exact classes were checked above.
        auto* builder = dynamic_cast<CFfmpegGraphBuilder*>(c.builder.get());
        ASSERT_NE(builder, nullptr) << c.format;
        EXPECT_EQ(builder->getFormatName(), c.format);
        EXPECT_EQ(builder->getEngineHandle(), 0u);
    }
}

TEST(GraphBuilderFactory, FocusWindowReachesThePluginLoaderWithoutBuilders)
{
    // A null context will do, because no builder is created from this factory.
    peru::P<mge::IGraphBuilderFactory> factory = createGraphBuilderFactory(nullptr, 0);
    factory->setFocusWindow(0x1234);
    EXPECT_EQ(::kestrel::getPluginLoader()->getFocusWindow(), 0x1234u);
    // The plug-in loader is reached through a global function, so setting zero also keeps 0x1234
    // from reaching later tests.
    factory->setFocusWindow(0);
    EXPECT_EQ(::kestrel::getPluginLoader()->getFocusWindow(), 0u);
}

TEST(GraphBuilderFactory, WorkerBuildersAreProxiesOfTheWorkerNamedByTheSetter)
{
    peru::P<CGraphBuilderFactory> factory = peru::adoptPtr(new CGraphBuilderFactory(nullptr, 0));
    const std::string defaultWorker = factory->getWorkerExecutable()->toASCIIString().str();
    // Only the part from the last slash on is compared, because the folder depends on where the
    // tests run.
    EXPECT_EQ(defaultWorker.substr(defaultWorker.rfind('/')), "/mge_slv");

    ::setenv("SLV_SCRIPT", "serve", 1);
    // The script variable is set before the builder is created, because a worker process takes
    // over the environment it is started with.
    factory->setWorkerExecutable(factoryUri(std::string("file://") + lumetta::test::path("SCRIPTED_WORKER")));
    peru::P<mge::IGraphBuilder> builder = factory->createFfmpegBuilder(true, factoryUri("file:///tmp/out.avi"),
                                                                       "mux.avi", factoryUri("file:///tmp/"), false);
    // With true as first argument the factory hands out a proxy, so the cast goes to the boxed
    // class and not to CFfmpegGraphBuilder.
    auto* proxy = peru::interfaceCast<mge::slv::CBoxedGraphBuilder>(builder.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->getHandle(), 1);
    EXPECT_TRUE(proxy->getProcessManager()->isRunning());
}

} // namespace
