// The built-in "filewriter": a write command names the file, packets are written as they come.
#include "engine/nvx/tests/test_nodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace nvxtest;
namespace fs = std::filesystem;

namespace {

// The table holds its own reference to the data, so the local one is dropped here; the caller gets
// the table's single reference.
NVXTable packet(NVXContext ctx, const std::string& bytes)
{
    NVXTable t = nvx_newTable(ctx);
    NVXData d = nvx_newData(ctx, bytes.size());
    std::copy(bytes.begin(), bytes.end(), nvx_dataGetPointer(d));
    nvx_tableSetInt(t, "packet", 1);
    nvx_tableSetData(t, "data", d);
    nvx_release(d);
    return t;
}

// The extra key is written only when its name is given; with a null name the value is ignored. So
// a header for pass 2 carries "streamheader" 1 and "twopass.pass" 2, and one for pass 0 carries
// "streamheader" alone.
NVXTable flagged(NVXContext ctx, const char* key, const char* extra = nullptr, int64_t value = 0)
{
    NVXTable t = nvx_newTable(ctx);
    nvx_tableSetInt(t, key, 1);
    if (extra)
        nvx_tableSetInt(t, extra, value);
    return t;
}

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(NvxFileWriter, WritesWhatItIsFed)
{
    const char* tmp = std::getenv("TMPDIR");
    fs::path dir = fs::path(tmp ? tmp : "/tmp") / "nvx filewriter";
    fs::create_directories(dir);
    struct Case
    {
        const char* what;
        std::string uri;
        int64_t pass; // 0: no two-pass key
        std::string expected;
        const char* error;
    };
    const std::string plain = (dir / "plain.bin").string();
    // The packets "abc" and "defgh" must come out joined, with nothing between them: "abcdefgh".
    // In the URI cases "%20" has to become a blank and "localhost" must not end up in the path.
    // The folder "no" is not created, so the last case cannot open its file.
    const Case cases[] = {
        {"plain path", plain, 0, "abcdefgh", nullptr},
        {"escaped file URI", "file://" + (dir / "").string() + "esc%20aped.bin", 2, "abcdefgh", nullptr},
        {"first pass: created, empty", "file://localhost" + (dir / "first.bin").string(), 1, "", nullptr},
        {"missing folder", (dir / "no" / "such.bin").string(), 0, "", "filewriter: cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NVXContext ctx = nullptr;
        ASSERT_EQ(nvx_create(&ctx), 1);
        NVXGraph graph = nvx_newGraph(ctx, 0);
        TestNode source(TestNode::Source);
        addNode(graph, source, "t.encoder");
        NVXTable header = flagged(ctx, "streamheader", c.pass ? "twopass.pass" : nullptr, c.pass);
        source.script = {header, packet(ctx, "abc"), packet(ctx, "defgh"), flagged(ctx, "endofstream")};

        NVXId writer = nvx_graphDirectCreateNode(graph, "filewriter", 0);
        ASSERT_NE(writer, 0u) << lastError(ctx);
        NVXTable write = nvx_newTable(ctx);
        nvx_tableSetString(write, "uri", c.uri.c_str());
        nvx_tableSetString(write, "contentdescription", "video");
        ASSERT_EQ(nvx_graphAddNewStaticCommandNode(graph, "write", write, "command:write", nullptr), 1);
        nvx_release(write);
        NVXId dataIn = nvx_graphFindNodePort(graph, writer, "filewriter.datain");
        // Connecting delivers the write command at once, so the formats read from the data input
        // below already come from it. That is why this connection is made before the encoder's.
        ASSERT_EQ(nvx_graphCreateConnection(
                      graph, nvx_graphFindNodePort(graph, nvx_graphFindNode(graph, "command:write"), "command:write"),
                      nvx_graphFindNodePort(graph, writer, "filewriter.commandin")),
                  1)
            << lastError(ctx);
        // The stream table of the write command is published on the data input for the encoder in front.
        NVXList published = nvx_portGetFormats(graph, dataIn);
        ASSERT_EQ(nvx_listGetCount(published), 1);
        EXPECT_STREQ(nvx_tableGetString(static_cast<NVXTable>(nvx_listGetAt(published, 0)), "contentdescription"),
                     "video");
        ASSERT_EQ(nvx_graphCreateConnection(graph, source.out, dataIn), 1);

        int result = 1;
        // Stops on the first failed step or once the graph is finished; 100 steps only bound the
        // loop, as the script has four tables.
        for (int i = 0; i < 100 && result && !nvx_graphGetFinishedForNow(graph); ++i)
            result = nvx_graphWork(graph);
        if (c.error) {
            // A path that cannot be created does not fail the command connection above; the error
            // comes out of a work step.
            EXPECT_EQ(result, 0);
            EXPECT_NE(lastError(ctx).find(c.error), std::string::npos) << lastError(ctx);
        } else {
            ASSERT_EQ(result, 1) << lastError(ctx);
            EXPECT_EQ(nvx_graphGetFinishedForNow(graph), 1);
            fs::path file = c.uri.find("esc") != std::string::npos ? dir / "esc aped.bin"
                            : c.pass == 1                          ? dir / "first.bin"
                                                                   : fs::path(c.uri);
            // Needed for the first pass: readFile gives an empty string for a missing file too, so
            // comparing contents alone would pass without any file.
            ASSERT_TRUE(fs::exists(file)) << file;
            EXPECT_EQ(readFile(file), c.expected);
        }
        // The source is a local of the loop body and so still exists when the graph calls its
        // destroy callback.
        nvx_release(graph);
        nvx_destroy(ctx);
    }
    fs::remove_all(dir);
}

TEST(NvxFileWriter, DataBeforeAWriteCommandFails)
{
    NVXContext ctx = nullptr;
    ASSERT_EQ(nvx_create(&ctx), 1);
    NVXGraph graph = nvx_newGraph(ctx, 0);
    TestNode source(TestNode::Source);
    addNode(graph, source, "t.encoder");
    source.script = {packet(ctx, "x")};
    NVXId writer = nvx_graphDirectCreateNode(graph, "filewriter", 0);
    // The data connection is accepted without a command; it is the packet arriving in the first
    // step that is refused.
    ASSERT_EQ(nvx_graphCreateConnection(graph, source.out, nvx_graphFindNodePort(graph, writer, "filewriter.datain")),
              1);
    EXPECT_EQ(nvx_graphWork(graph), 0);
    EXPECT_NE(lastError(ctx).find("before a write command"), std::string::npos) << lastError(ctx);
    nvx_release(graph);
    nvx_destroy(ctx);
}
