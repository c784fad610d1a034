// Encoders over real graphs of the graph library, with nodes that finish after a number of steps or fail.
#include "render/encode/encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A node that finishes for now after `steps` work calls, or fails at that call.
struct Steps
{
    int steps = 1;
    bool fail = false;
    int calls = 0;
};

// With steps 3 the first two calls just succeed and the third finishes the node. With fail set,
// the call that would finish leaves an error text and returns 0 instead.
int32_t workSteps(NVXGraph graph, NVXId node, void* user) noexcept
{
    auto* s = static_cast<Steps*>(user);
    ++s->calls;
    if (s->calls >= s->steps) {
        if (s->fail) {
            nvx_setLastError(nvx_objectGetContext(graph), "steps node gave up");
            return 0;
        }
        nvx_nodeSetFinishedForNow(graph, node, 1);
    }
    return 1;
}

// Tests declare it first, so it is destroyed last, after the encoders that still hold graphs of
// this context.
struct Context
{
    Context() { nvx_create(&ctx); }
    ~Context() { nvx_destroy(ctx); }
    // A new graph with one steps node (the caller's reference).
    NVXGraph graph(Steps& steps, const char* name)
    {
        NVXGraph g = nvx_newGraph(ctx, 0);
        // The node gets a pointer to the caller's Steps and no destroy callback, so the Steps must
        // outlive the graph's work and stays readable for the checks.
        EXPECT_NE(nvx_graphNewNode(g, name, &steps, workSteps, nullptr), 0u);
        return g;
    }
    NVXContext ctx = nullptr;
};

// Keeps the encoder of each call, so the size of the list is the number of steps announced.
struct Counting : mge::IGraphWorkListener
{
    std::vector<mge::IEncoder*> calls;
    void onGraphWork(mge::IEncoder* encoder) override { calls.push_back(encoder); }
};

TEST(Encoders, GraphsAreWorkedOneAfterTheOtherWithTheListenerBeforeEachStep)
{
    Context c;
    Steps first{3}, second{2};
    NVXGraph a = c.graph(first, "first");
    NVXGraph b = c.graph(second, "second");
    peru::P<mge::kestrel::CFfmpegEncoder> encoder = peru::adoptPtr(new mge::kestrel::CFfmpegEncoder);
    encoder->addGraph(a);
    encoder->addGraph(b);
    // The test gives up its own references before the run; the encoder must keep the graphs alive
    // with those it took in addGraph.
    nvx_release(a);
    nvx_release(b);
    Counting listener;
    EXPECT_TRUE(encoder->run(&listener));
    EXPECT_EQ(first.calls, 3);
    EXPECT_EQ(second.calls, 2);
    // One call per work step over both graphs: 3 + 2 = 5.
    ASSERT_EQ(listener.calls.size(), 5u);
    EXPECT_EQ(listener.calls[0], encoder.get());
    EXPECT_TRUE(encoder->run(&listener)) << "a second run has nothing left";
    EXPECT_EQ(listener.calls.size(), 5u);

    peru::P<mge::kestrel::CFfmpegEncoder> empty = peru::adoptPtr(new mge::kestrel::CFfmpegEncoder);
    // No graphs and no listener still count as a successful run.
    EXPECT_TRUE(empty->run(nullptr));

    Steps single{4};
    // Unlike addGraph, this constructor takes over the caller's reference, so no release follows.
    peru::P<mge::kestrel::CWmfEncoder> wmf = peru::adoptPtr(new mge::kestrel::CWmfEncoder(c.graph(single, "wmf")));
    EXPECT_TRUE(wmf->run(nullptr)) << "no listener";
    EXPECT_EQ(single.calls, 4);
    EXPECT_TRUE(wmf->run(&listener)) << "a finished graph needs no step";
    EXPECT_EQ(single.calls, 4);
    EXPECT_EQ(listener.calls.size(), 5u);
}

TEST(Encoders, AFailedGraphEndsTheRunWithItsXmlLogAndStatus)
{
    Context c;
    // The first graph works once and fails at its second call; the second would finish at once if
    // it were ever reached.
    Steps failing{2, true}, never{1};
    NVXGraph a = c.graph(failing, "failing-pass");
    NVXGraph b = c.graph(never, "second-pass");
    peru::P<mge::kestrel::CFfmpegEncoder> encoder = peru::adoptPtr(new mge::kestrel::CFfmpegEncoder);
    encoder->addGraph(a);
    encoder->addGraph(b);
    nvx_release(a);
    nvx_release(b);
    try {
        encoder->run(nullptr);
        FAIL() << "no error";
    } catch (const mge::IError& e) {
        EXPECT_EQ(e.getErrorCode(), 5);
        EXPECT_STREQ(e.getErrorString(), "NVXGraphError");
        EXPECT_STREQ(e.getAdditionalErrorString(), "Error during ffmpeg-encode");
        // Copied into strings, so the searches below do not depend on the error's own buffers.
        const std::string xml = e.getGraphXml(), log = e.getNvxLog();
        EXPECT_NE(xml.find("failing-pass"), std::string::npos) << xml;
        // The XML describes only the graph that failed, not the others waiting in the encoder.
        EXPECT_EQ(xml.find("second-pass"), std::string::npos);
        // The text the node set as last error has to arrive in the log, since it is the only hint
        // at the cause.
        EXPECT_NE(log.find("steps node gave up"), std::string::npos) << log;
        EXPECT_NE(log.find("<table>"), std::string::npos) << "the status table follows the log";
        EXPECT_NE(log.find("graph.state"), std::string::npos);
    }
    EXPECT_EQ(failing.calls, 2);
    EXPECT_EQ(never.calls, 0) << "the second graph is never worked";
    // Success here means the failed run also dropped the second graph, which would otherwise be
    // worked now.
    EXPECT_TRUE(encoder->run(nullptr)) << "the graphs are gone after a failed run too";

    // Fails at the very first call, so no step succeeds before the error.
    Steps wmfFailing{1, true};
    peru::P<mge::kestrel::CWmfEncoder> wmf =
        peru::adoptPtr(new mge::kestrel::CWmfEncoder(c.graph(wmfFailing, "wmf-pass")));
    try {
        wmf->run(nullptr);
        FAIL() << "no error";
    } catch (const mge::kestrel::CError& e) {
        EXPECT_STREQ(e.getAdditionalErrorString(), "Error during wmv-encode");
        EXPECT_NE(std::string(e.getGraphXml()).find("wmf-pass"), std::string::npos);
    }
}

TEST(Encoders, ErrorNamesAndErrorsWithoutAGraph)
{
    const struct
    {
        // Codes on either side of the known range, 9 and -2, must give an empty name; a null
        // pointer would fail EXPECT_STREQ.
        int code;
        const char* name;
    } names[] = {{-1, "NoError"},   {0, "CantCreateContext"}, {1, "CouldNotBuildGraph"}, {2, "KestrelDllError"},
                 {3, "SlaveError"}, {4, "UnknownFormat"},     {5, "NVXGraphError"},      {9, ""},
                 {-2, ""}};
    for (const auto& n : names)
        EXPECT_STREQ(mge::kestrel::CError(n.code, "m").getErrorString(), n.name) << n.code;
    // An error made without a graph answers with empty texts, not null, for XML and log, and a
    // copy keeps both code and message.
    const mge::kestrel::CError bare(1, "could not build");
    const mge::kestrel::CError copy = bare;
    EXPECT_STREQ(copy.getAdditionalErrorString(), "could not build");
    EXPECT_STREQ(copy.getGraphXml(), "");
    EXPECT_STREQ(copy.getNvxLog(), "");
    EXPECT_EQ(copy.getErrorCode(), 1);
}

} // namespace
