// Graph builders over the real engine and modules: a small slideshow of three moving pictures and a tone is encoded
// into every multiplexed format and into WMV, in one and two passes, and the files are probed; the graphs are read
// back as XML; the file lists, the failures and the abort are checked on real builds.
#include "render/encode/ffmpeg_graph_builder.h"
#include "render/encode/wmf_graph_builder.h"

#include "render/encode/tests/builder_test_support.h"
#include "tests/support/held_files.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/tests/encode_support/encode_graphs.h"
#include "engine/tests/media_gen/media_gen.h"
#include "render/description/infile.h"
#include "render/description/node_text.h"
#include "render/description/track_items.h"

namespace {

using namespace mge::kestrel;
namespace infile = kestrel::infilexml;
namespace testgen = kestrel::media::testgen;
namespace fs = std::filesystem;

using namespace buildertest;

// The show's two descriptions, made once.
const ShowTexts& show()
{
    // A function-local static is built on the first call and then shared, so the show is generated
    // once per process, and not at all if no test asks for it.
    static const ShowTexts made = makeGoodShow(testgen::makeTempFolder("builder_show"));
    return made;
}

VideoEncoderInfo videoInfo(const peru::P<GraphBuilderListener>& listener)
{
    return buildertest::videoInfo(listener, show().video);
}

// The packet size is passed through. Only the Blu-ray tests ask for 240, which their graph test
// reads back as pcm.framesperpacket.
AudioEncoderInfo audioInfo(int framesPerPacket = 0)
{
    return buildertest::audioInfo(show().audio, framesPerPacket);
}

std::string folder(const char* name)
{
    return testgen::makeTempFolder(name);
}

// Creates an empty file, or empties an existing one. The fatal assertion leaves only this helper,
// so the calling test continues after a failure.
void touch(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fclose(file);
}

// Turns the URIs into text, keeping order and duplicates, so that whole lists can be compared by
// value and printed when they differ.
std::vector<std::string> texts(const std::vector<peru::P<peru::IURI>>& uris)
{
    std::vector<std::string> out;
    for (const auto& uri : uris)
        out.push_back(uri->toASCIIString().str());
    return out;
}

// ---- encodes ---------------------------------------------------------------------------------------------------

struct MuxCase
{
    // The format goes to the builder and the extension into the file name; the two codec names are
    // what the probe must report for the finished file.
    const char* format;
    const char* extension;
    const char* videoCodec;
    const char* audioCodec;
};

const MuxCase kMuxCases[] = {
    {"mux.avi", ".avi", "mpeg4", "mp3"},
    {"mux.mpeg1", ".mpg", "mpeg1video", "mp2"},
    {"mux.mpeg2", ".mpg", "mpeg2video", "mp2"},
    {"mux.mpeg2.ac3", ".vob", "mpeg2video", "ac3"},
};

TEST(MultiplexerBuilder, EncodesEveryFormatInOneAndTwoPasses)
{
    const std::string dir = folder("mux_encodes");
    for (const MuxCase& c : kMuxCases) {
        for (bool twoPass : {false, true}) {
            SCOPED_TRACE(std::string(c.format) + (twoPass ? " two-pass" : " one pass"));
            GraphBuilderContext context;
            // The name holds a space on purpose of the path handling: two passes of mux.avi write
            // "show mux.avi-2.avi", which has to survive the way into a URI and back to a path.
            const std::string out = dir + "/show " + c.format + (twoPass ? "-2" : "-1") + c.extension;
            peru::P<GraphBuilderListener> listener = peru::adoptPtr(new GraphBuilderListener);
            peru::P<CFfmpegGraphBuilder> builder = peru::adoptPtr(
                new CFfmpegGraphBuilder(context.ctx, 0, fileUri(out), c.format, fileUri(dir + "/"), twoPass));
            // A second video entry is counted for the multiplexer but gets no chain.
            peru::P<mge::IEncoder> encoder =
                builder->createEncoder({videoInfo(listener), videoInfo(listener)}, {audioInfo()}, nullptr);
            // Two passes mean two graphs, one that gathers the statistics and the main one; a
            // single pass has the main graph only.
            EXPECT_EQ(peru::P<CFfmpegEncoder>(dynamic_cast<CFfmpegEncoder*>(encoder.get()))->getGraphs().size(),
                      twoPass ? 2u : 1u);
            // A failed run throws, so the engine's own log is put into the test message here;
            // otherwise only the exception would be seen.
            try {
                ASSERT_TRUE(encoder->run(nullptr));
            } catch (const mge::IError& e) {
                FAIL() << e.getAdditionalErrorString() << "\n" << e.getNvxLog();
            }
            EXPECT_NE(context.log().find("1 counted streams got no write command"), std::string::npos)
                << "the stream count holds both lists";
            // The second pass plays the show from the start again, so the reported time jumps back
            // exactly once in two passes and not at all in one.
            EXPECT_EQ(listener->timesBack(), twoPass ? 1 : 0);
            // The extension is compared as a std::string, since comparing two char pointers would
            // compare addresses. The .mpg and .vob cases both expect the "mpeg" container.
            probe::expectStreams(probe::probeFile(out),
                                 {c.extension == std::string(".avi") ? "avi" : "mpeg", c.videoCodec, kWidth, kHeight,
                                  kFrames, c.audioCodec, 48000, 2, kSeconds, 0.05});
            // Three entries stand for two files: the statistics file is listed twice and the first
            // pass's output once, as TwoPassFilesAreListedAndDeletedOnce spells out.
            EXPECT_EQ(builder->getTemporaryFiles().size(), twoPass ? 3u : 0u);
            for (const auto& uri : builder->getTemporaryFiles())
                EXPECT_TRUE(fs::exists(uri->getPath().str())) << uri->getPath().str();
            builder->deleteTemporaryFiles();
            // The temporary folder is the output folder in this test, so the temporary names are
            // the output path plus a suffix.
            for (const char* suffix : {".video.first", ".video.firstpass"})
                EXPECT_FALSE(fs::exists(out + suffix));
            EXPECT_TRUE(fs::exists(out)) << "only the temporary files go";
        }
    }
}

// Unlike the multiplexer, this builder runs both passes in one graph, with one status node per
// pass reporting to the same listener. The listener therefore sees the whole show twice within a
// single run.
TEST(WmfBuilder, EncodesInOneAndTwoPassesAndTheSecondPassRestartsTheTime)
{
    const std::string dir = folder("wmf_encodes");
    for (bool twoPass : {false, true}) {
        SCOPED_TRACE(twoPass ? "two-pass" : "one pass");
        GraphBuilderContext context;
        const std::string out = dir + (twoPass ? "/two.wmv" : "/one.wmv");
        peru::P<GraphBuilderListener> listener = peru::adoptPtr(new GraphBuilderListener);
        peru::P<CWmfGraphBuilder> builder = peru::adoptPtr(new CWmfGraphBuilder(context.ctx, 0, fileUri(out), twoPass));
        AudioEncoderInfo audio = audioInfo();
        // The rate is changed from the helper's value, and the probe below must find the same
        // 44100 in the file.
        audio.sampleRate = 44100;
        peru::P<mge::IEncoder> encoder = builder->createEncoder({videoInfo(listener)}, {audio}, nullptr);
        try {
            ASSERT_TRUE(encoder->run(nullptr));
        } catch (const mge::IError& e) {
            FAIL() << e.getAdditionalErrorString() << "\n" << e.getNvxLog();
        }
        EXPECT_EQ(listener->timesBack(), twoPass ? 1 : 0) << "the listener notices the second pass once";
        // One position is reported per picture and pass, so two passes give 2 * kFrames entries.
        EXPECT_EQ(listener->times.size(), static_cast<std::size_t>(twoPass ? 2 * kFrames : kFrames));
        probe::expectStreams(probe::probeFile(out),
                             {"asf", "wmv2", kWidth, kHeight, kFrames, "wmav2", 44100, 2, kSeconds, 0.1});
        EXPECT_EQ(texts(builder->getOutputFiles()), std::vector<std::string>{fileUri(out)->toASCIIString().str()});
        // The list is empty for two passes as well: both feed the same encoder node, and no
        // statistics file is listed.
        EXPECT_TRUE(builder->getTemporaryFiles().empty());
    }
}

TEST(BlurayBuilders, WriteTransportStreamsWithTheSoundOnStreamOne)
{
    const std::string dir = folder("m2ts_encodes");
    for (bool h264 : {false, true}) {
        SCOPED_TRACE(h264 ? "H.264" : "MPEG-2");
        GraphBuilderContext context;
        const std::string out = dir + (h264 ? "/h264.m2ts" : "/mpeg2.m2ts");
        peru::P<GraphBuilderListener> listener = peru::adoptPtr(new GraphBuilderListener);
        // The two branches create different classes, and a conditional expression needs one common
        // type, so each is converted to the base pointer explicitly.
        peru::P<CFfmpegGraphBuilder> builder =
            h264 ? peru::P<CFfmpegGraphBuilder>(peru::adoptPtr(
                       new CBlurayM2TSH264GraphBuilder(context.ctx, 0, fileUri(out), fileUri(dir + "/"), false)))
                 : peru::P<CFfmpegGraphBuilder>(peru::adoptPtr(
                       new CBlurayM2TSGraphBuilder(context.ctx, 0, fileUri(out), fileUri(dir + "/"), false)));
        peru::P<mge::IEncoder> encoder = builder->createEncoder({videoInfo(listener)}, {audioInfo(240)}, nullptr);
        try {
            ASSERT_TRUE(encoder->run(nullptr));
        } catch (const mge::IError& e) {
            FAIL() << e.getAdditionalErrorString() << "\n" << e.getNvxLog();
        }
        ASSERT_TRUE(fs::exists(out));
        // An M2TS packet is a 188-byte transport packet with a 4-byte header in front, 192 bytes
        // in all. A remainder would mean that the file ends inside a packet.
        EXPECT_EQ(fs::file_size(out) % 192, 0u);
        const probe::File file = probe::probeFile(out);
        probe::expectStreams(file, {"mpegts", h264 ? "h264" : "mpeg2video", kWidth, kHeight, kFrames, "pcm_bluray",
                                    48000, 2, kSeconds, 0.05});
        // Exactly two streams are expected, the pictures at index 0 and the sound at index 1,
        // matching the multiplexer's stream ports in the graph test below.
        EXPECT_EQ(file.streams, 2u);
        EXPECT_EQ(file.video.index, 0);
        EXPECT_EQ(file.audio.index, 1);
    }
}

// ---- graphs read back ------------------------------------------------------------------------------------------

struct GraphShape
{
    std::vector<std::string> nodes;       // names in creation order
    std::vector<std::string> connections; // "port|port", the two port names sorted, in creation order
    // Runs parallel to the node names: entry i tells whether node i was made in a box.
    std::vector<bool> boxed;
    // Stream tables published on data inputs, by port name: key -> text.
    std::map<std::string, std::map<std::string, std::string>> formats;
};

// Flattens the engine's XML into lists that can be compared whole. Nodes are read before
// connections, because a connection refers to its ports by id and the names for those ids are
// collected on the way through the nodes.
GraphShape readGraph(NVXGraph graph)
{
    NVXString text = nvx_graphToXMLString(graph);
    TiXmlDocument document;
    document.Parse(nvx_stringGetValue(text));
    // The parser has built its own tree by now, so the engine's string can be released before the
    // tree is read.
    nvx_release(text);
    GraphShape shape;
    std::map<std::string, std::string> portNames;
    const TiXmlElement* root = document.RootElement();
    // The failure is recorded without ending the test; the empty shape then fails the caller's
    // comparisons or its lookups with at().
    if (!root) {
        ADD_FAILURE() << "no graph XML";
        return shape;
    }
    for (const TiXmlElement* node = root->FirstChildElement("node"); node; node = node->NextSiblingElement("node")) {
        shape.nodes.push_back(node->Attribute("name"));
        shape.boxed.push_back(std::string(node->Attribute("box")) == "1");
        for (const TiXmlElement* port = node->FirstChildElement("port"); port;
             port = port->NextSiblingElement("port")) {
            // The name is stored for every port, before the filter below, since connections also
            // use outputs and inputs without a table.
            portNames[port->Attribute("id")] = port->Attribute("name");
            const TiXmlElement* format = port->FirstChildElement("format");
            const TiXmlElement* table = format ? format->FirstChildElement("table") : nullptr;
            if (!table || std::string(port->Attribute("direction")) != "in")
                continue;
            // The file writer publishes its whole write command.
            for (const TiXmlElement* value = table->FirstChildElement("value"); value;
                 value = value->NextSiblingElement("value"))
                if (std::string(value->Attribute("key")) == "contentdescription" && value->FirstChildElement("table"))
                    table = value->FirstChildElement("table");
            // The key is the port name alone, so ports of the same name on two nodes would share
            // one entry, with later values replacing earlier ones.
            auto& keys = shape.formats[port->Attribute("name")];
            // GetText gives null for an element that does not start with text, and a string cannot
            // be made from null, so such a value is kept as an empty text.
            for (const TiXmlElement* value = table->FirstChildElement("value"); value;
                 value = value->NextSiblingElement("value"))
                keys[value->Attribute("key")] = value->GetText() ? value->GetText() : "";
        }
    }
    for (const TiXmlElement* c = root->FirstChildElement("connection"); c; c = c->NextSiblingElement("connection")) {
        // An id without a known port gives an empty name here, so such a connection would show up
        // as "|name" in the comparison and not be lost.
        std::string a = portNames[c->Attribute("from")], b = portNames[c->Attribute("to")];
        // Sorting the two names makes the text independent of the direction in which the
        // connection was stored. That is why "ffmpeg05.encoder.in|framerateconvert.out" names the
        // receiving port first: the order is alphabetical, not the flow of data.
        if (b < a)
            std::swap(a, b);
        shape.connections.push_back(a + "|" + b);
    }
    return shape;
}

// The list runs against the flow of pictures, from the encoder's input back over rate conversion,
// resizing and image conversion to the status node and the animation. The %d stands for the number
// of the status plug-in.
const std::vector<std::string> kVideoConnections = {
    "ffmpeg05.encoder.in|framerateconvert.out",
    "ffmpeg05.imageresize.out|framerateconvert.in",
    "ffmpeg05.imageconvert.out|ffmpeg05.imageresize.in",
    "ffmpeg05.imageconvert.in|nvxstatus.%d.out",
    "kestrel.animation.out|nvxstatus.%d.in",
};

// Fills in the number of the status plug-in: for 1 the fourth entry becomes
// "ffmpeg05.imageconvert.in|nvxstatus.1.out". Entries without the placeholder are passed on
// unchanged.
std::vector<std::string> videoConnections(int status)
{
    std::vector<std::string> out;
    // Each entry is taken by value, because the replacement must not alter the shared constant.
    for (std::string c : kVideoConnections) {
        const auto at = c.find("%d");
        if (at != std::string::npos)
            c.replace(at, 2, std::to_string(status));
        out.push_back(c);
    }
    return out;
}

// Creating the encoder already builds the graphs of both passes, so they can be read back without
// encoding anything. Whole lists are compared, which makes the order of creation part of the
// expectation: a builder that adds the same nodes in another order fails here.
TEST(MultiplexerBuilder, GraphsHoldTheNodesConnectionsAndStreamTablesInOrder)
{
    GraphBuilderContext context;
    const std::string dir = folder("mux_graphs");
    peru::P<GraphBuilderListener> listener = peru::adoptPtr(new GraphBuilderListener);
    peru::P<CFfmpegGraphBuilder> builder = peru::adoptPtr(
        new CFfmpegGraphBuilder(context.ctx, 0, fileUri(dir + "/out.mpg"), "mux.mpeg2", fileUri(dir + "/"), true));
    VideoEncoderInfo info = videoInfo(listener);
    // The tolerance must be nonzero for the check below to mean anything: with zero the key would
    // be missing even in a single pass, as the first case of the next test shows.
    info.bitrateTolerance = 1000;
    peru::P<mge::IEncoder> encoder = builder->createEncoder({info}, {audioInfo()}, nullptr);
    const auto& graphs = dynamic_cast<CFfmpegEncoder&>(*encoder).getGraphs();
    ASSERT_EQ(graphs.size(), 2u);

    const GraphShape first = readGraph(graphs[0]);
    // The first pass has no multiplexer and no sound: the encoder writes straight into a file
    // writer. Nodes are created from the source towards the encoder, while the connections below
    // are made from the encoder back to the source.
    EXPECT_EQ(first.nodes, (std::vector<std::string>{"kestrel.animation", "nvxstatus.0", "ffmpeg05.imageresizer",
                                                     "ffmpeg05.imageconverter", "framerateconvert", "ffmpeg05.encoder",
                                                     "command:write", "filewriter"}));
    std::vector<std::string> expected = {"command:write|filewriter.commandin",
                                         "ffmpeg05.encoder.out|filewriter.datain"};
    for (const std::string& c : videoConnections(0))
        expected.push_back(c);
    EXPECT_EQ(first.connections, expected);

    const GraphShape main = readGraph(graphs[1]);
    // The multiplexer and its properties come first, then the video chain, then the sound chain.
    // The encoder and write command names therefore appear twice, once per stream. The status node
    // is now nvxstatus.1, as number 0 belongs to the first pass.
    EXPECT_EQ(main.nodes,
              (std::vector<std::string>{"ffmpeg05.muxxer", "command::muxxer.properties", "kestrel.animation",
                                        "nvxstatus.1", "ffmpeg05.imageresizer", "ffmpeg05.imageconverter",
                                        "framerateconvert", "ffmpeg05.encoder", "command:write", "kestrel.audio",
                                        "ffmpeg05.encoder", "command:write", "ffmpeg05.audioconvert"}));
    expected = {"command::muxxer.properties|ffmpeg05.muxxer.commandin",
                "command:write|ffmpeg05.muxxer.video.0.commandin", "ffmpeg05.encoder.out|ffmpeg05.muxxer.video.0.in"};
    for (const std::string& c : videoConnections(1))
        expected.push_back(c);
    // The sound chain is connected in the same backward order, from the multiplexer to
    // kestrel.audio, and has no status node.
    for (const char* c :
         {"command:write|ffmpeg05.muxxer.audio.0.commandin", "ffmpeg05.encoder.out|ffmpeg05.muxxer.audio.0.in",
          "ffmpeg05.audioconvert.out|ffmpeg05.encoder.in", "ffmpeg05.audioconvert.in|kestrel.audio.out"})
        expected.push_back(c);
    EXPECT_EQ(main.connections, expected);
    EXPECT_TRUE(std::none_of(main.boxed.begin(), main.boxed.end(), [](bool b) { return b; }));

    // Both passes share the statistics file; only a single pass may carry the tolerance.
    const auto& pass1 = first.formats.at("filewriter.datain");
    // The two passes publish their tables on different ports, the file writer's input and the
    // multiplexer's. A missing table makes at() throw, which fails the test.
    const auto& pass2 = main.formats.at("ffmpeg05.muxxer.video.0.in");
    // The first pass writes this file and the second reads it, so both tables must name the same
    // URI, made of the temporary folder, the output name and a suffix.
    const std::string statistics = fileUri(dir + "/out.mpg.video.firstpass")->toASCIIString().str();
    EXPECT_EQ(pass1.at("twopass.pass"), "1");
    EXPECT_EQ(pass2.at("twopass.pass"), "2");
    EXPECT_EQ(pass1.at("twopass.loguri"), statistics);
    EXPECT_EQ(pass2.at("twopass.loguri"), statistics);
    // Apart from the pass number, the two passes must describe the video alike, so one set of
    // checks runs over both tables.
    for (const auto* table : {&pass1, &pass2}) {
        EXPECT_EQ(table->count("bitrate.tolerance"), 0u);
        EXPECT_EQ(table->at("format"), "mpeg2.video");
        EXPECT_EQ(table->at("gopsize"), "12");
        EXPECT_EQ(table->at("vbvbuffersize"), "1835008");
        EXPECT_EQ(table->at("usebframes"), "1") << "mpeg2.video always asks for B-frames";
        EXPECT_EQ(table->at("bframe.countpernonbframe"), "1");
        EXPECT_EQ(table->at("bitrate"), std::to_string(400 * 1024));
        EXPECT_EQ(table->at("bitrate.max"), std::to_string(800 * 1024));
        // Profile keys are absent here; the H.264 Blu-ray graph below is where they are expected.
        EXPECT_EQ(table->count("mpeg2.profile"), 0u);
    }
    // In ISO 639 "mul" is the code for multiple languages.
    EXPECT_EQ(main.formats.at("ffmpeg05.muxxer.audio.0.in").at("languageiso639"), "mul");
}

TEST(MultiplexerBuilder, StreamTableKeysFollowTheStreamDescription)
{
    struct Case
    {
        const char* format;
        // These four values are written into the video description; the fields after them hold
        // what the table must then contain.
        int gopSize, vbvBufferSize, bFrames, tolerance;
        const char* gop;
        const char* vbv;
        const char* bFramesKey; // null: no B-frame keys
        bool withTolerance;
    };
    // Zero and negative values both count as not given: the group size falls back to 12, the
    // buffer to 1835008, and the tolerance and B-frame keys are left out. The second row passes
    // every value through. The last row mixes both, with its own group size of 6 and B-frame count
    // of 3 beside the default buffer.
    const Case cases[] = {
        {"mux.avi", 0, 0, 0, 0, "12", "1835008", nullptr, false},
        {"mux.avi", 25, 4096, 2, 500, "25", "4096", "2", true},
        {"mux.mpeg1", -1, -1, -1, -1, "12", "1835008", nullptr, false},
        {"mux.mpeg2", 6, 0, 3, 0, "6", "1835008", "3", false},
    };
    const std::string dir = folder("mux_tables");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " gop " + std::to_string(c.gopSize));
        GraphBuilderContext context;
        peru::P<GraphBuilderListener> listener = peru::adoptPtr(new GraphBuilderListener);
        peru::P<CFfmpegGraphBuilder> builder = peru::adoptPtr(
            new CFfmpegGraphBuilder(context.ctx, 0, fileUri(dir + "/t.avi"), c.format, fileUri(dir + "/"), false));
        VideoEncoderInfo info = videoInfo(listener);
        info.gopSize = c.gopSize;
        info.vbvBufferSize = c.vbvBufferSize;
        info.bFrameCount = c.bFrames;
        info.bitrateTolerance = c.tolerance;
        // The encoder is not run, since creating it publishes the tables. One output name can
        // therefore serve all the formats. The empty sound list leaves the video port as the one
        // to look at.
        peru::P<mge::IEncoder> encoder = builder->createEncoder({info}, {}, nullptr);
        const auto& graphs = dynamic_cast<CFfmpegEncoder&>(*encoder).getGraphs();
        ASSERT_EQ(graphs.size(), 1u);
        // The table has to be copied, because the graph shape it comes from is a temporary that is
        // gone at the end of this statement; a reference would dangle.
        const auto table = readGraph(graphs[0]).formats.at("ffmpeg05.muxxer.video.0.in");
        EXPECT_EQ(table.at("gopsize"), c.gop);
        EXPECT_EQ(table.at("vbvbuffersize"), c.vbv);
        EXPECT_EQ(table.count("bitrate.tolerance"), c.withTolerance ? 1u : 0u);
        // Every case is a single pass, so no pass number may appear, even where the tolerance
        // does.
        EXPECT_EQ(table.count("twopass.pass"), 0u);
        if (c.bFramesKey) {
            EXPECT_EQ(table.at("usebframes"), "1");
            EXPECT_EQ(table.at("bframe.countpernonbframe"), c.bFramesKey);
        } else {
            EXPECT_EQ(table.count("usebframes"), 0u);
            EXPECT_EQ(table.count("bframe.countpernonbframe"), 0u);
        }
    }
}

TEST(BlurayBuilders, GraphUsesTheTransportMultiplexerWithProfileAndLevel)
{
    GraphBuilderContext context;
    const std::string dir = folder("m2ts_graph");
    peru::P<GraphBuilderListener> listener = peru::adoptPtr(new GraphBuilderListener);
    peru::P<CFfmpegGraphBuilder> builder = peru::adoptPtr(
        new CBlurayM2TSH264GraphBuilder(context.ctx, 0, fileUri(dir + "/b.m2ts"), fileUri(dir + "/"), false));
    // No format was passed to this constructor; the class itself supplies the name.
    EXPECT_EQ(builder->getFormatName(), "mux.m2ts.h264.lpcm");
    peru::P<mge::IEncoder> encoder = builder->createEncoder({videoInfo(listener)}, {audioInfo(240)}, nullptr);
    const GraphShape g = readGraph(dynamic_cast<CFfmpegEncoder&>(*encoder).getGraphs().at(0));
    EXPECT_EQ(g.nodes.front(), "m2tsmux");
    // This multiplexer numbers its streams across both kinds, video 0 and sound 1, where the
    // ffmpeg one counts video.0 and audio.0 separately. Counting to exactly one also catches a
    // stream that is connected twice.
    EXPECT_EQ(std::count(g.connections.begin(), g.connections.end(), "command:write|m2tsmux.muxer.stream.0.commandin"),
              1);
    EXPECT_EQ(std::count(g.connections.begin(), g.connections.end(), "command:write|m2tsmux.muxer.stream.1.commandin"),
              1);
    EXPECT_EQ(g.connections.front(), "command::muxxer.properties|m2tsmux.commandin");
    const auto& video = g.formats.at("m2tsmux.muxer.stream.0.data");
    EXPECT_EQ(video.at("format"), "h264.video");
    // Profile and level travel under mpeg2 keys although the format is H.264, so a search for h264
    // keys would find nothing.
    EXPECT_EQ(video.at("mpeg2.profile"), "4");
    EXPECT_EQ(video.at("mpeg2.profile.level"), "6");
    EXPECT_EQ(video.count("usebframes"), 0u);
    EXPECT_EQ(g.formats.at("m2tsmux.muxer.stream.1.data").at("format"), "lpcm.audio");
    EXPECT_EQ(g.formats.at("m2tsmux.muxer.stream.1.data").at("pcm.framesperpacket"), "240");
}

TEST(WmfBuilder, GraphHasOneBoxedEncoderFedTwiceAndDefaultSound)
{
    GraphBuilderContext context;
    const std::string dir = folder("wmf_graph");
    peru::P<GraphBuilderListener> listener = peru::adoptPtr(new GraphBuilderListener);
    peru::P<CWmfGraphBuilder> builder =
        peru::adoptPtr(new CWmfGraphBuilder(context.ctx, 0, fileUri(dir + "/w.wmv"), true));
    builder->setMetadataUri(fileUri(dir + "/meta.xml"));
    peru::P<mge::IEncoder> encoder = builder->createEncoder({videoInfo(listener)}, {}, nullptr);
    const GraphShape g = readGraph(dynamic_cast<CWmfEncoder&>(*encoder).getGraph());
    // Twelve nodes are expected: the encoder with its properties, then five for each pass.
    std::vector<std::string> nodes = {"wmf.encoder", "command::properties"};
    // Each chain converts the picture twice, before and after the rate conversion, hence the
    // repeated converter name. The status node is created last although it sits directly behind
    // the animation in the connections.
    for (const char* status : {"nvxstatus.0", "nvxstatus.1"})
        for (const char* n :
             {"kestrel.animation", "ffmpeg05.imageconverter", "framerateconvert", "ffmpeg05.imageconverter", status})
            nodes.push_back(n);
    EXPECT_EQ(g.nodes, nodes) << "no sound chain without sound";
    // A fatal check, because the next line reads an element that an empty list does not have.
    ASSERT_EQ(g.boxed.size(), nodes.size());
    EXPECT_TRUE(g.boxed[0]);
    EXPECT_EQ(std::count(g.boxed.begin(), g.boxed.end(), true), 1) << "only the encoder is made in a box";
    std::vector<std::string> expected = {"command::properties|wmf.encoder.command.in"};
    // Both passes end in the same encoder node and differ in the port: the second uses the input
    // with the "secondpass" suffix and the status plug-in numbered 1.
    for (int pass = 0; pass < 2; ++pass) {
        const std::string status = "nvxstatus." + std::to_string(pass);
        for (std::string c : {std::string(pass ? "ffmpeg05.imageconvert.out|wmf.encoder.video.in.secondpass"
                                               : "ffmpeg05.imageconvert.out|wmf.encoder.video.in"),
                              std::string("ffmpeg05.imageconvert.in|framerateconvert.out"),
                              std::string("ffmpeg05.imageconvert.out|framerateconvert.in"),
                              "ffmpeg05.imageconvert.in|" + status + ".out", "kestrel.animation.out|" + status + ".in"})
            expected.push_back(c);
    }
    EXPECT_EQ(g.connections, expected);
}

// ---- files and failures ----------------------------------------------------------------------------------------

TEST(GraphBuilderFiles, TwoPassFilesAreListedAndDeletedOnce)
{
    GraphBuilderContext context;
    const std::string dir = folder("builder_files");
    const std::string out = dir + "/my show.avi";
    peru::P<GraphBuilderListener> listener = peru::adoptPtr(new GraphBuilderListener);
    // The temporary folder is given without a closing slash and does not exist yet. The listed
    // names must still lie inside it, and creating the encoder must not depend on it.
    peru::P<CFfmpegGraphBuilder> builder =
        peru::adoptPtr(new CFfmpegGraphBuilder(context.ctx, 0, fileUri(out), "mux.avi", fileUri(dir + "/temp"), true));
    peru::P<mge::IEncoder> encoder = builder->createEncoder({videoInfo(listener)}, {}, nullptr);
    // A successful lookup gives a reference that has to be released, or the plug-in would outlive
    // the builder and spoil the last checks of this test.
    NVXPlugin second = nvx_findPluginWithName(context.ctx, "nvxstatus.1");
    EXPECT_NE(second, nullptr);
    if (second)
        nvx_release(second);
    // The name is escaped again in the temporary folder's URIs.
    const std::string first = fileUri(dir + "/temp/my%20show.avi.video.first")->toASCIIString().str();
    const std::string stats = fileUri(dir + "/temp/my%20show.avi.video.firstpass")->toASCIIString().str();
    // The statistics file appears twice, so deleting has to cope with an entry whose file is
    // already gone.
    EXPECT_EQ(texts(builder->getTemporaryFiles()), (std::vector<std::string>{stats, first, stats}));
    EXPECT_EQ(texts(builder->getOutputFiles()), std::vector<std::string>{fileUri(out)->toASCIIString().str()});

    fs::create_directories(dir + "/temp");
    // Nothing was encoded here, so the files to be deleted are made by hand.
    for (const std::string& path : {dir + "/temp/my show.avi.video.first", out})
        touch(path);
    // The statistics file is missing: it is skipped, the others go.
    builder->deleteTemporaryFiles();
    EXPECT_FALSE(fs::exists(dir + "/temp/my show.avi.video.first"));
    // Deleting also empties the list, while the output file is left to its own list and its own
    // call.
    EXPECT_TRUE(builder->getTemporaryFiles().empty());
    EXPECT_TRUE(fs::exists(out));
    builder->deleteOutputFiles();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(builder->getOutputFiles().empty());
    // The file is made again under the same name: it survives the second call only because the
    // list was emptied by the first one.
    touch(out);
    builder->deleteOutputFiles();
    builder->deleteTemporaryFiles();
    EXPECT_TRUE(fs::exists(out)) << "a second delete has nothing left to delete";

    // Both are released while the context is still alive, so that the lookups below can ask it
    // what is left.
    encoder = nullptr;
    builder = nullptr;
    EXPECT_EQ(nvx_findPluginWithName(context.ctx, "nvxstatus.0"), nullptr) << "the status plug-ins go with the builder";
    EXPECT_EQ(nvx_findPluginWithName(context.ctx, "nvxstatus.1"), nullptr);
}

// The builder is asked for two passes but gets no video. The first pass only analyses pictures, so
// a single graph remains and no temporary file is listed.
TEST(GraphBuilderFiles, WithoutVideoTheOutputIsListedToo)
{
    GraphBuilderContext context;
    const std::string dir = folder("builder_audio_only");
    peru::P<CFfmpegGraphBuilder> builder = peru::adoptPtr(
        new CFfmpegGraphBuilder(context.ctx, 0, fileUri(dir + "/a.mpg"), "mux.mpeg1", fileUri(dir + "/"), true));
    peru::P<mge::IEncoder> encoder = builder->createEncoder({}, {audioInfo()}, nullptr);
    EXPECT_EQ(dynamic_cast<CFfmpegEncoder&>(*encoder).getGraphs().size(), 1u) << "no first pass without video";
    EXPECT_EQ(texts(builder->getOutputFiles()),
              std::vector<std::string>{fileUri(dir + "/a.mpg")->toASCIIString().str()})
        << "the multiplexer writes the file of a sound-only encode as well";
    EXPECT_TRUE(builder->getTemporaryFiles().empty());
}

// Runs the action and returns the code of the mge::IError it throws, or -1 if it throws nothing,
// which matches none of the expected codes. The two texts are written only on an error and
// otherwise keep what the previous call left. Other exceptions pass through.
std::int32_t errorOf(const std::function<void()>& action, std::string& message, std::string& xml)
{
    try {
        action();
    } catch (const mge::IError& e) {
        // The texts are copied into the caller's strings because the exception is gone once the
        // handler ends.
        message = e.getAdditionalErrorString();
        xml = e.getGraphXml();
        return e.getErrorCode();
    }
    return -1;
}

TEST(GraphBuilderFailures, UnknownFormatsMissingModulesAndMissingVideo)
{
    const std::string dir = folder("builder_failures");
    peru::P<GraphBuilderListener> listener = peru::adoptPtr(new GraphBuilderListener);
    std::string message, xml;
    {
        // Each block has a context of its own, declared first so that it outlives its builder. One
        // case therefore cannot leave modules or plug-ins behind for the next.
        GraphBuilderContext context;
        peru::P<CFfmpegGraphBuilder> builder = peru::adoptPtr(
            new CFfmpegGraphBuilder(context.ctx, 0, fileUri(dir + "/x"), "mux.nothing", fileUri(dir + "/"), false));
        // The constructor accepts the unknown name; the error comes only when an encoder is
        // created. It has code 4, where the other failures in this test have 1, and carries no
        // graph text.
        EXPECT_EQ(errorOf([&] { builder->createEncoder({videoInfo(listener)}, {}, nullptr); }, message, xml), 4);
        EXPECT_EQ(message, "Could not get video codec for format: mux.nothing");
        EXPECT_EQ(xml, "");
    }
    {
        // The list names the modules that are present, not those left out. With this one alone
        // wmf.encoder can be made, as the XML shows, and building stops at the image converter.
        GraphBuilderContext context({"zvk_wmf.dll"});
        peru::P<CWmfGraphBuilder> builder =
            peru::adoptPtr(new CWmfGraphBuilder(context.ctx, 0, fileUri(dir + "/x.wmv"), false));
        EXPECT_EQ(errorOf([&] { builder->createEncoder({videoInfo(listener)}, {audioInfo()}, nullptr); }, message, xml),
                  1);
        EXPECT_EQ(message, "Could not add imageconvertnode");
        EXPECT_NE(xml.find("wmf.encoder"), std::string::npos) << xml;
        // The same builder is asked again after its failure. Without video it refuses, where the
        // multiplexer builder accepts a show of sound only.
        EXPECT_EQ(errorOf([&] { builder->createEncoder({}, {audioInfo()}, nullptr); }, message, xml), 1);
        EXPECT_EQ(message, "no video stream");
    }
    {
        // Here the ffmpeg module is present and the transport multiplexer is not, so the failure
        // names the m2tsmux node.
        GraphBuilderContext context({"zvk_ffmpeg05.dll"});
        peru::P<CFfmpegGraphBuilder> builder = peru::adoptPtr(
            new CBlurayM2TSGraphBuilder(context.ctx, 0, fileUri(dir + "/x.m2ts"), fileUri(dir + "/"), false));
        EXPECT_EQ(errorOf([&] { builder->createEncoder({videoInfo(listener)}, {}, nullptr); }, message, xml), 1);
        EXPECT_EQ(message, "Could not find m2tsmux node");
    }
    {
        // Nodes of a status plug-in registered by someone else would report to that one's listener.
        GraphBuilderContext context;
        // This plug-in takes the name before the builder can, and it stays registered as long as
        // the pointer is held.
        peru::P<kestrel::nvxstatus::CNVXStatusNodeRGB> other =
            peru::adoptPtr(new kestrel::nvxstatus::CNVXStatusNodeRGB(context.ctx, "nvxstatus.0"));
        peru::P<CWmfGraphBuilder> builder =
            peru::adoptPtr(new CWmfGraphBuilder(context.ctx, 0, fileUri(dir + "/y.wmv"), false));
        EXPECT_EQ(errorOf([&] { builder->createEncoder({videoInfo(listener)}, {}, nullptr); }, message, xml), 1);
        EXPECT_EQ(message, "Could not add statusnode");
        // The encoder is already in the graph when the status node fails, so the error shows a
        // partly built graph.
        EXPECT_NE(xml.find("wmf.encoder"), std::string::npos);
        // The builder goes while the foreign plug-in is still held, so the lookup below shows
        // whether its cleanup touched a plug-in that it did not register.
        builder = nullptr;
        NVXPlugin kept = nvx_findPluginWithName(context.ctx, "nvxstatus.0");
        EXPECT_NE(kept, nullptr) << "a dying builder leaves the plug-ins of others";
        if (kept)
            nvx_release(kept);
    }
}

TEST(GraphBuilderFailures, AnAbortEndsTheRunAndTheOutputFileCanBeDeleted)
{
    GraphBuilderContext context;
    const std::string dir = folder("builder_abort");
    const std::string out = dir + "/aborted.avi";
    peru::P<GraphBuilderListener> listener = peru::adoptPtr(new GraphBuilderListener);
    // The listener asks for the abort from its fourth position on, and the count at the end
    // confirms that no fifth one arrives.
    listener->abortAfter = 4;
    peru::P<CFfmpegGraphBuilder> builder =
        peru::adoptPtr(new CFfmpegGraphBuilder(context.ctx, 0, fileUri(out), "mux.avi", fileUri(dir + "/"), false));
    peru::P<mge::IEncoder> encoder = builder->createEncoder({videoInfo(listener)}, {audioInfo()}, nullptr);
    try {
        encoder->run(nullptr);
        // This returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "not aborted";
    } catch (const mge::IError& e) {
        EXPECT_EQ(e.getErrorCode(), 5);
        EXPECT_STREQ(e.getAdditionalErrorString(), "Error during ffmpeg-encode");
        // The error carries the graph as it was during the run, recognisable by its status node.
        EXPECT_NE(std::string(e.getGraphXml()).find("nvxstatus.0"), std::string::npos);
        const std::string log = e.getNvxLog();
        EXPECT_NE(log.find("aborted"), std::string::npos) << log;
        EXPECT_NE(log.find("graph.state"), std::string::npos) << "the status table follows the log";
    }
    EXPECT_EQ(listener->times.size(), 4u);
    // The encoder is released before anything is deleted here; the case where it is still held has
    // its own test below.
    encoder = nullptr;
    // A single pass lists no temporary files, so this call must leave the partial output alone.
    builder->deleteTemporaryFiles();
    EXPECT_TRUE(fs::exists(out)) << "the partial file stays until the output files are deleted";
    builder->deleteOutputFiles();
    EXPECT_FALSE(fs::exists(out));
}

} // namespace

namespace {

// Aborts once the output file was started, not after a count of positions: on a starved machine the encoder may
// open the file only after several pictures went past the status node.
struct AbortOnceStartedListener : GraphBuilderListener
{
    // The path to watch for; it has to be set before the run starts.
    std::string file;
    // Both conditions must hold, so more positions than abortAfter may go by before the run ends.
    // The test below therefore does not check their number.
    bool isAborted() override { return GraphBuilderListener::isAborted() && fs::exists(file); }
};

// A run that ends early lets go of its file at once, while the caller still holds the encoder (the status window
// holds it while it shows the failure): deleting the partial file then gives the disk its space back, a full disk
// included, instead of when the encoder goes.
TEST(GraphBuilderFailures, AnAbortedRunLetsGoOfItsFileAtOnce)
{
    for (const bool wmv : {false, true}) {
        SCOPED_TRACE(wmv ? "wmv" : "avi");
        GraphBuilderContext context;
        const std::string dir = folder("builder_let_go");
        const std::string out = dir + (wmv ? "/aborted.wmv" : "/aborted.avi");
        const peru::P<AbortOnceStartedListener> listener = peru::adoptPtr(new AbortOnceStartedListener);
        listener->abortAfter = 4;
        listener->file = out;
        // The interface pointer lets both builders share the rest of the test, which needs nothing
        // specific to either class.
        peru::P<mge::IGraphBuilder> builder;
        if (wmv)
            builder = peru::adoptPtr(new CWmfGraphBuilder(context.ctx, 0, fileUri(out), false));
        else
            builder = peru::adoptPtr(
                new CFfmpegGraphBuilder(context.ctx, 0, fileUri(out), "mux.avi", fileUri(dir + "/"), false));
        AudioEncoderInfo audio = audioInfo();
        audio.sampleRate = 44100;
        // The encoder stays held until the end of the loop body, past the deletion. Releasing it
        // earlier would close the file anyway, and the last check would prove nothing.
        const peru::P<mge::IEncoder> encoder = builder->createEncoder({videoInfo(listener)}, {audio}, nullptr);
        EXPECT_THROW(encoder->run(nullptr), mge::IError) << "aborted once the file was started";
        // Without a started file the checks after the deletion would succeed without testing
        // anything, so the test stops here.
        ASSERT_TRUE(fs::exists(out)) << "the partial file was started";
        builder->deleteTemporaryFiles();
        builder->deleteOutputFiles();
        EXPECT_FALSE(fs::exists(out));
        // A vanished name is not enough: on POSIX systems an unlinked file keeps its disk space
        // until the last open descriptor is closed. The process's own open files are therefore
        // checked as well.
        EXPECT_FALSE(testsupport::processHoldsFile(out)) << "no descriptor keeps the deleted file's space";
    }
}

} // namespace
