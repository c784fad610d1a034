// Graphic documents painted by the host's rasteriser (KestrelHostServices): when and where it is called, what
// the engine does with its answers, and encodes of shows with credits and subtitles, probed with libavformat.
#include "engine/include/nvx.h"
#include "engine/kestrel/tests/engine_loader.h"
#include "engine/media/bgra_frame.h"
#include "engine/media/media_decoder.h"
#include "engine/nvx/tests/test_nodes.h"
#include "engine/tests/encode_support/probe.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using kestreltest::Ref;
using probe::connect;
namespace gen = kestrel::media::testgen;

// One temporary folder for the whole test program, made on the first call. It is also the default
// work folder of setHost.
const std::string& folder()
{
    static const std::string path = gen::makeTempFolder("documents_host");
    return path;
}

// The host's stub: paints `<graphicdocument top bottom color/>` (rows top% .. bottom% of the target in the
// premultiplied colour AARRGGBB) and records every call.
struct Stub
{
    // Paint gives a valid answer. AnswerZero returns 0 and leaves the result untouched, WrongWidth
    // delivers two pixels more per row than requested, and NarrowStride claims a stride four bytes
    // shorter than a row needs.
    enum EMode { Paint, AnswerZero, WrongWidth, NarrowStride };
    EMode mode = Paint;
    // Guards the recorded vectors, which grow together so that one index describes one call.
    // `mode` and `inside` are read without it, so tests set them before the engine can call.
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<std::string> xml, attachments, states, skins;
    std::vector<int> noAlpha;
    std::function<void()> inside; // run from inside the first call

    int calls()
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(threads.size());
    }

    // Matches the calloc in rasterize. It receives only the result and no user pointer, which is
    // why the two counters are static. They add up over all tests in the process, so only their
    // equality says something, not their values.
    static void freeResult(KestrelRasterResult* result) noexcept
    {
        std::free(result->bgraPremultiplied);
        result->bgraPremultiplied = nullptr;
        ++frees;
    }
    static std::atomic<int> results;
    static std::atomic<int> frees;

    static int32_t rasterize(void* user, const KestrelRasterRequest* r, KestrelRasterResult* out) noexcept
    {
        auto& stub = *static_cast<Stub*>(user);
        bool first;
        {
            // The lock must end before `inside` runs: a node created there enters rasterize again
            // on the same thread, and std::mutex cannot be locked twice by one thread.
            std::lock_guard lock(stub.mutex);
            first = stub.threads.empty();
            stub.threads.push_back(std::this_thread::get_id());
            stub.xml.emplace_back(r->documentXml);
            // Null strings are recorded as "(none)", because a std::string must not be built from
            // a null pointer and a skipped entry would shift the later indexes.
            stub.attachments.emplace_back(r->attachmentsUri ? r->attachmentsUri : "(none)");
            stub.states.emplace_back(r->state ? r->state : "(none)");
            stub.skins.emplace_back(r->skinPath ? r->skinPath : "(none)");
            stub.noAlpha.push_back(r->noAlpha);
        }
        if (first && stub.inside)
            stub.inside();
        if (stub.mode == AnswerZero)
            return 0;
        TiXmlDocument doc;
        doc.Parse(r->documentXml);
        const TiXmlElement* root = doc.RootElement();
        // A document that does not parse, or lacks the attributes, keeps the empty range 0 to 0
        // and yields a fully transparent picture.
        int top = 0, bottom = 0;
        uint32_t colour = 0;
        if (root) {
            root->QueryIntAttribute("top", &top);
            root->QueryIntAttribute("bottom", &bottom);
            if (const char* c = root->Attribute("color"))
                colour = static_cast<uint32_t>(std::strtoul(c, nullptr, 16));
        }
        const int width = r->targetWidth + (stub.mode == WrongWidth ? 2 : 0);
        // A request without a positive height leaves the choice to the rasteriser, and the stub
        // then answers with 40 rows.
        const int height = r->targetHeight > 0 ? r->targetHeight : 40;
        // For a width of 160 the normal stride is 656 bytes, 16 more than the pixels take, so a
        // reader that assumes packed rows would show a skewed picture. NarrowStride gives 636
        // where 640 are needed.
        const int stride = stub.mode == NarrowStride ? width * 4 - 4 : width * 4 + 16;
        // calloc leaves the rows outside the band at zero, which is transparent in premultiplied
        // colour.
        auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride) * height + 16, 1));
        // Integer division rounds the band edges down: with 90 rows, 75 to 100 percent covers rows
        // 67 to 89. The inner limit keeps a narrow row's pixels within its own stride.
        for (int y = height * top / 100; y < height * bottom / 100; ++y)
            for (int x = 0; x < std::min(width, stride / 4); ++x)
                std::memcpy(pixels + y * stride + x * 4, &colour, 4);
        out->width = width;
        out->height = height;
        out->stride = stride;
        out->bgraPremultiplied = pixels;
        out->freeResult = freeResult;
        // Counted only when a buffer is really handed over; the AnswerZero path has returned
        // before this, so nothing is expected to be freed for it.
        ++results;
        return 1;
    }
};
std::atomic<int> Stub::results{0};
std::atomic<int> Stub::frees{0};

// Registers the stub for the whole process, or with a null stub a host that has a work folder but
// no rasteriser. The stub's address comes back as `user` in each call, so it has to outlive its
// registration.
bool setHost(Stub* stub, const std::string& work = folder())
{
    KestrelHostServices services{};
    services.size = sizeof services;
    services.version = 1;
    services.rasterize = stub ? Stub::rasterize : nullptr;
    services.rasterizeUser = stub;
    services.workFolderUtf8 = work.c_str();
    return Kestrel(setHostServices)(&services) == 1;
}

std::string base64(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The casts to uint8_t stop bytes above 0x7F from sign-extending over the rest of the
        // 24-bit group. "PK" gives v = 0x504B00, whose six-bit parts 20, 4 and 44 become "UEs",
        // with one "=" for the missing third byte.
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<uint8_t>(bytes[i + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += i + 1 < bytes.size() ? alphabet[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

// The stub ignores `tag`. It only makes the text unique, so that a document painted for one test
// is not found already painted by another.
std::string document(int top, int bottom, const char* colour, const std::string& tag = {})
{
    return "<graphicdocument top=\"" + std::to_string(top) + "\" bottom=\"" + std::to_string(bottom) + "\" color=\"" +
           colour + "\" tag=\"" + tag + "\"/>";
}

std::string track(double start, double duration, int index, const std::string& src, const std::string& params)
{
    std::ostringstream out;
    out << "<track start=\"" << start << "\" duration=\"" << duration << "\" index=\"" << index
        << "\"><filter duration=\"" << duration << "\" src=\"" << src << "\">" << params << "</filter></track>";
    return out.str();
}

// A subtitle takes two tracks over the same time: the filter at index n and its merge at n + 2.
// Shows with several subtitles therefore step n by 3, which gives the pairs 10000000 and 10000002,
// then 10000003 and 10000005.
std::string subtitle(double start, double duration, int n, const std::string& doc)
{
    return track(start, duration, n, "subtitlefilter\\filter_subtitle.filter",
                 "<passthrough name=\"plugindata\">" + base64(doc) + "</passthrough>") +
           track(start, duration, n + 2, "mergefilter\\filter_merge.filter", "");
}

// 2 s: credits over a blue background with a white band at the top, a subtitle with a yellow band at the bottom.
std::string creditsShow(const std::string& tag)
{
    // Holds two different documents, so preparing it once costs two rasteriser calls. The credits'
    // index lies just below the subtitle's, and the middle half of the picture is covered by
    // neither band.
    return "<infile><videotracklist duration=\"2\">" +
           track(0, 2, 9999999, "creditsfilter\\filter_credits.filter",
                 "<uri name=\"skinpath\" value=\"\"/><string name=\"backgroundtype\" value=\"bt_singlecolor\"/>"
                 "<string name=\"type\" value=\"ct_fading\"/><string name=\"color\" value=\"#2050C0\"/>"
                 "<passthrough name=\"plugindata_0\">" +
                     base64(document(0, 25, "FFFFFFFF", tag)) + "</passthrough>") +
           subtitle(0, 2, 10000000, document(75, 100, "FFFFFF00", tag)) + "</videotracklist></infile>";
}

// Returns null when the engine refuses the request, with the reason in kestreltest::lastError. The
// rate is fixed at 25 pictures a second, on which the expected frame counts rest. Callers put the
// result into a Ref.
KestrelINVXSourceNode* animationNode(NVXGraph graph, const std::string& text, int width = 160, int height = 90)
{
    KestrelNodeRequest request{0, graph, nullptr};
    KestrelVideoNodeSettings settings{};
    settings.width = width;
    settings.height = height;
    settings.renderDescription = text.c_str();
    settings.baseUri = "file:///C:/";
    settings.frameRateNum = 25;
    settings.frameRateDen = 1;
    settings.filterBaseUri = "";
    settings.animationBaseUri = "";
    settings.themeBaseUri = "";
    return Kestrel(getAnimationNVXNode)(&request, &settings);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A failure is recorded without ending the test, and 0 is returned to the caller.
NVXId make(NVXGraph g, const char* plugin)
{
    const NVXId id = nvx_graphDirectCreateNode(g, plugin, 0);
    EXPECT_NE(id, 0u) << plugin << ": " << probe::lastError(nvx_objectGetContext(g));
    return id;
}

// The show encoded to WMV at 320 x 180 in one or two passes (the builder's node and port names); false when the
// graph fails. `created` runs once every source node exists.
bool encodeWmv(NVXContext ctx, const std::string& text, const std::string& out, int passes,
               const std::function<void()>& created = {})
{
    NVXGraph g = nvx_newGraph(ctx, 0);
    const NVXId enc = nvx_graphDirectCreateNodeInBox(g, "wmf.encoder", 0);
    EXPECT_NE(enc, 0u) << probe::lastError(ctx);
    NVXTable props = nvx_newTable(ctx);
    nvx_tableSetInt(props, "bitrate", 1000 * 1024);
    nvx_tableSetInt(props, "bitrate.max", 1500 * 1024);
    nvx_tableSetString(props, "uri", ("file://" + out).c_str());
    probe::command(g, "read", props, "command::properties", enc, "wmf.encoder.command.in");
    nvx_release(props);
    // Keeps the source node of each pass alive until the graph has run.
    std::vector<std::unique_ptr<Ref<KestrelINVXSourceNode>>> nodes;
    bool ok = true;
    // Each pass gets its own source node and converter chain, and all of them feed the one
    // encoder. Data flows from the source through conv1, frc and conv2; the second pass enters the
    // encoder by a port of its own.
    for (int pass = 0; pass < passes && ok; ++pass) {
        nodes.push_back(std::make_unique<Ref<KestrelINVXSourceNode>>(animationNode(g, text, 320, 180)));
        ok = static_cast<bool>(*nodes.back());
        EXPECT_TRUE(ok) << kestreltest::lastError().message;
        if (!ok)
            break;
        const NVXId conv1 = make(g, "ffmpeg05.imageconverter");
        const NVXId frc = make(g, "framerateconvert");
        const NVXId conv2 = make(g, "ffmpeg05.imageconverter");
        connect(g, enc, pass ? "wmf.encoder.video.in.secondpass" : "wmf.encoder.video.in", conv2,
                "ffmpeg05.imageconvert.out");
        connect(g, frc, "framerateconvert.out", conv2, "ffmpeg05.imageconvert.in");
        connect(g, conv1, "ffmpeg05.imageconvert.out", frc, "framerateconvert.in");
        ok = nvx_graphCreateConnection(g, (*nodes.back())->outputPortId(),
                                       probe::port(g, conv1, "ffmpeg05.imageconvert.in")) == 1;
    }
    // Runs between building and running the graph, so a caller can tell what was painted during
    // creation from what was painted while encoding. It is skipped when a node or connection
    // failed.
    if (ok && created)
        created();
    ok = ok && probe::run(g, 2000000);
    EXPECT_TRUE(ok) << probe::lastError(ctx) << "\n" << probe::logText(ctx);
    // The source nodes are let go before the graph they belong to.
    nodes.clear();
    nvx_release(g);
    return ok;
}

// The mean colour of a block of the file's picture n, as 0xRRGGBB.
uint32_t meanColour(const std::string& path, int64_t n, int x0, int y0, int w, int h)
{
    // A fresh decoder starts at the first picture, so reaching picture n means decoding n + 1 of
    // them in order; n = 25 takes 26.
    kestrel::media::CVideoDecoder decoder(path);
    kestrel::media::CFramePool pool;
    kestrel::media::CBgraFrame frame;
    for (int64_t i = 0; i <= n; ++i)
        EXPECT_TRUE(decoder.nextBgra(frame, pool)) << "picture " << i;
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                sum += frame.row(y)[x * 4 + c];
        // Byte 0 of a BGRA pixel is blue and lands in the lowest bits, so the result reads as
        // 0xRRGGBB. Averaging over a block evens out the noise of lossy compression.
        out |= static_cast<uint32_t>(std::lround(sum / (w * h))) << (8 * c);
    }
    return out;
}

::testing::AssertionResult near(uint32_t actual, uint32_t expected, int tolerance)
{
    // Compares blue, green and red one by one and leaves out the top byte, so expected values may
    // be written with or without alpha. With a tolerance of 24, 0xF0 passes for 0xFF, being 15
    // away.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>(actual >> shift & 0xFF) - static_cast<int>(expected >> shift & 0xFF)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
    return ::testing::AssertionSuccess();
}

// Each test starts with an empty stub. TearDown takes it out of the process-wide host services
// before the members are destroyed, so the engine keeps no pointer to a dead stub. A test may call
// setHost again to replace the registration.
class HostDocuments : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(setHost(&stub)); }
    void TearDown() override { setHost(nullptr); }
    Stub stub;
    probe::Engine engine;
};

TEST_F(HostDocuments, OneCallPerDistinctDocumentOnTheCreatingThreadAndReentrant)
{
    NVXGraph g = nvx_newGraph(engine.ctx, 0);
    const std::string a = document(0, 50, "FFFF0000", "reentrant-a");
    // Three subtitles but two distinct documents: `a` appears at 0 s and again at 2 s, and its
    // second use must not cause another call.
    const std::string text = "<infile><videotracklist duration=\"3\">" + subtitle(0, 1, 10000000, a) +
                             subtitle(1, 1, 10000003, document(0, 50, "FF00FF00", "reentrant-b")) +
                             subtitle(2, 1, 10000006, a) + "</videotracklist></infile>";
    // The host paints on the creating thread; from there it may create nodes itself (no engine lock is held).
    KestrelINVXSourceNode* nested = nullptr;
    const std::string nestedText = "<infile><videotracklist duration=\"1\">" +
                                   subtitle(0, 1, 10000000, document(0, 10, "FF0000FF", "reentrant-nested")) +
                                   "</videotracklist></infile>";
    // Runs within the first rasteriser call, while the outer node is still being created. The
    // nested show has a document of its own, so it must enter the rasteriser again.
    stub.inside = [&] { nested = animationNode(g, nestedText); };
    std::thread::id creator;
    KestrelINVXSourceNode* node = nullptr;
    // A thread of its own gives the creator an id different from the test's main thread, so
    // painting on the wrong one would show. After join the results can be read without a lock.
    std::thread thread([&] {
        creator = std::this_thread::get_id();
        node = animationNode(g, text);
    });
    thread.join();
    Ref<KestrelINVXSourceNode> held(node), heldNested(nested);
    ASSERT_TRUE(node) << kestreltest::lastError().message;
    ASSERT_TRUE(nested) << "a node created from inside the rasteriser returns";
    ASSERT_EQ(stub.calls(), 3) << "two documents of the show and the nested node's one";
    for (const auto& id : stub.threads)
        EXPECT_EQ(id, creator);
    // A call is recorded before `inside` runs, so entry 0 belongs to the outer show even though
    // the nested call finishes first.
    EXPECT_EQ(stub.xml[0], a) << "the Base64 is decoded";
    EXPECT_EQ(stub.attachments[0], "(none)");
    nvx_release(g);
}

TEST_F(HostDocuments, AuthoringHandsSkinStateAndAttachmentsToTheHost)
{
    NVXGraph g = nvx_newGraph(engine.ctx, 0);
    const std::string zip = folder() + "/pages.zip";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a node refers to it. The stub never opens it, hence two bytes will do.
    std::ofstream(zip) << "PK";
    // Only `noalpha` varies between the nodes below. The empty skinpath is expected to reach the
    // host as a null pointer, recorded as "(none)".
    const auto text = [&](int noAlpha) {
        return "<infile><videotracklist duration=\"1\">" +
               track(0, 1, 0, "authoringfilter\\filter_authoring.filter",
                     "<string name=\"skinpath\" value=\"\"/><passthrough name=\"plugindata\">" +
                         base64("<?xml version=\"1.0\"?>" + document(0, 50, "80800000", "authoring")) +
                         "</passthrough><boolean name=\"noalpha\" value=\"" + std::to_string(noAlpha) +
                         "\"/><string name=\"attachments\" value=\"file://" + zip +
                         "\"/><string name=\"state\" value=\"hover_low\"/>") +
               "</videotracklist></infile>";
    };
    {
        // The node is released at the end of this block, so the next one shows that the painted
        // document outlives the node it was painted for.
        Ref<KestrelINVXSourceNode> node(animationNode(g, text(1)));
        ASSERT_TRUE(node);
    }
    ASSERT_EQ(stub.calls(), 1);
    EXPECT_EQ(stub.attachments[0], "file://" + zip);
    EXPECT_EQ(stub.states[0], "hover_low");
    EXPECT_EQ(stub.skins[0], "(none)");
    EXPECT_EQ(stub.noAlpha[0], 1);
    {
        Ref<KestrelINVXSourceNode> again(animationNode(g, text(1)));
        EXPECT_EQ(stub.calls(), 1) << "painted before";
    }
    // The attachment's address stays the same while its content grows from 2 to 13 bytes, so the
    // edit is visible in more than the file time.
    std::ofstream(zip) << "PK, rewritten";
    Ref<KestrelINVXSourceNode> edited(animationNode(g, text(1)));
    EXPECT_EQ(stub.calls(), 2) << "the archive changed";
    // The same document and archive with the other `noalpha` value count as a different picture
    // and are painted anew.
    Ref<KestrelINVXSourceNode> overlay(animationNode(g, text(0)));
    EXPECT_EQ(stub.calls(), 3);
    EXPECT_EQ(stub.noAlpha[2], 0);
    nvx_release(g);
}

// Faulty answers render the documents transparent, with warning 9 in kestrel.log, and every result is freed.
TEST_F(HostDocuments, FaultyAnswersRenderTransparentWithTheWarning)
{
    // A work folder of its own keeps the warnings of other tests out of the log, which makes the
    // exact count below possible.
    const std::string work = gen::makeTempFolder("documents_faults");
    ASSERT_TRUE(setHost(&stub, work));
    int variant = 0;
    for (const Stub::EMode mode : {Stub::AnswerZero, Stub::WrongWidth, Stub::NarrowStride}) {
        stub.mode = mode;
        NVXGraph g = nvx_newGraph(engine.ctx, 0);
        nvxtest::TestNode sink{nvxtest::TestNode::Sink};
        nvxtest::addNode(g, sink, "sink");
        // A new tag for each mode gives new documents, so the outcome of the previous mode cannot
        // be reused and the stub is really asked.
        const std::string text = creditsShow("fault-" + std::to_string(variant++));
        auto node = std::make_unique<Ref<KestrelINVXSourceNode>>(animationNode(g, text, 64, 36));
        ASSERT_TRUE(*node) << kestreltest::lastError().message;
        ASSERT_TRUE(nvx_graphCreateConnection(g, (*node)->outputPortId(), sink.in));
        // The step limit ends the test when the graph stops delivering instead of letting it hang.
        for (int step = 0; step < 100000 && sink.received.size() < 3; ++step)
            ASSERT_TRUE(nvx_graphWork(g));
        ASSERT_GE(sink.received.size(), 3u);
        const uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(nvx_tableGetData(sink.received[2], "data", &data, &size), 1);
        int64_t stride = 0;
        nvx_tableGetInt(sink.received[2], "linedelta", &stride);
        // At 36 rows the bands would cover rows 0 to 8 and 27 to 35, so rows 2 and 34 would be
        // white and yellow had the answers been accepted. Row 18 is background either way.
        for (int y : {2, 18, 34}) {
            uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + 10 * 4, 4);
            EXPECT_EQ(pixel, 0xFF2050C0u) << "mode " << mode << ", row " << y << ": only the background";
        }
        node.reset();
        nvx_release(g);
    }
    const std::string log = readFile(work + "/kestrel.log");
    // Each show has two faulty documents but is expected to log one warning, so three modes make
    // three. Searching on from at + 1 finds the next occurrence rather than the same one.
    size_t count = 0;
    for (size_t at = log.find("warning 9"); at != std::string::npos; at = log.find("warning 9", at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << "one per description:\n" << log;
    EXPECT_NE(log.find("answered 0"), std::string::npos);
    EXPECT_NE(log.find("stride"), std::string::npos);
    // Covers refused answers as well: the buffers of WrongWidth and NarrowStride are never shown,
    // yet they have to go back through freeResult.
    EXPECT_EQ(Stub::frees.load(), Stub::results.load()) << "every answer is freed";
}

TEST_F(HostDocuments, TwoPassWindowsMediaPreparesOnceAndShowsCreditsAndSubtitle)
{
    const std::string out = folder() + "/credits.wmv";
    // No real count is negative, so -1 would reveal a callback that never ran.
    int callsOnceCreated = -1;
    ASSERT_TRUE(encodeWmv(engine.ctx, creditsShow("two-pass"), out, 2, [&] { callsOnceCreated = stub.calls(); }));
    EXPECT_EQ(callsOnceCreated, 2) << "both passes share one prepared description: one call per document";
    EXPECT_EQ(stub.calls(), 2) << "encoding paints nothing";
    const probe::File f = probe::probeFile(out);
    EXPECT_EQ(f.container, "asf");
    ASSERT_TRUE(f.video.present);
    EXPECT_EQ(f.video.codec, "wmv2");
    EXPECT_EQ(f.video.width, 320);
    // Two seconds at 25 pictures a second make 50, with one picture of leeway for the container's
    // timing.
    EXPECT_NEAR(static_cast<double>(f.video.frames), 50.0, 1.0);
    // White page band at the top, the blue background in the middle, the yellow subtitle band at the bottom.
    EXPECT_TRUE(near(meanColour(out, 25, 100, 8, 120, 20), 0xFFFFFF, 24));
    // At 180 rows the white band covers rows 0 to 44 and the yellow one rows 135 to 179. The
    // sampled blocks, rows 8 to 27, 80 to 99 and 150 to 169, stay clear of the edges, where
    // compression mixes colours. Picture 25 lies one second in, the middle of the show.
    EXPECT_TRUE(near(meanColour(out, 25, 100, 80, 120, 20), 0x2050C0, 24));
    EXPECT_TRUE(near(meanColour(out, 25, 100, 150, 120, 20), 0xFFFF00, 24));
}

TEST_F(HostDocuments, WithoutARasteriserTheEncodeFinishesWithTransparentDocumentsAndTheWarning)
{
    const std::string work = gen::makeTempFolder("documents_headless");
    // Replaces the stub that SetUp registered, so the engine has no rasteriser while it still has
    // a folder to log to.
    ASSERT_TRUE(setHost(nullptr, work));
    const std::string out = folder() + "/headless.wmv";
    ASSERT_TRUE(encodeWmv(engine.ctx, creditsShow("headless"), out, 2));
    const probe::File f = probe::probeFile(out);
    ASSERT_TRUE(f.video.present);
    EXPECT_NEAR(static_cast<double>(f.video.frames), 50.0, 1.0);
    // The same blocks as in the two-pass test; here the top and bottom ones must show the
    // background too.
    for (int y : {8, 80, 150})
        EXPECT_TRUE(near(meanColour(out, 25, 100, y, 120, 20), 0x2050C0, 24)) << "row " << y;
    const std::string log = readFile(work + "/kestrel.log");
    const size_t first = log.find("warning 9 (NoRasterizer)");
    EXPECT_NE(first, std::string::npos) << log;
    // Starts one character after the first hit, so any further warning 9 fails the test, whatever
    // its reason in brackets.
    EXPECT_EQ(log.find("warning 9", first + 1), std::string::npos) << "both passes share one description:\n" << log;
}

TEST_F(HostDocuments, ExtractorsPaintOnTheirCreatingThreadAndShareThePreparationWithNodes)
{
    // A tag of its own for each run: painted documents outlive the test in the engine's cache.
    static int run = 0;
    const std::string tag = "extractor-shared-" + std::to_string(++run);
    const std::string text = "<infile><videotracklist duration=\"1\">" +
                             subtitle(0, 1, 10000000, document(0, 50, "FFFF0000", tag)) +
                             "</videotracklist></infile>";
    KestrelAnimationRequest request{};
    request.height = 90;
    request.width = 160;
    request.infileText = text.c_str();
    request.cachePath = "C:\\";
    request.frameRateNum = 25;
    request.frameRateDen = 1;
    request.filterBaseUri = request.animationBaseUri = request.themeBaseUri = "";
    std::thread::id creator;
    kestrel::IAnimationExtractor* first = nullptr;
    // The first extractor is made on a worker thread, so its id tells painting on the creating
    // thread apart from painting on the main thread. The later extractor and node are made on the
    // main thread and must not paint at all.
    std::thread worker([&] {
        creator = std::this_thread::get_id();
        first = Kestrel(getAnimationExtractor)(0, nullptr, &request, 1, 0, nullptr);
    });
    worker.join();
    Ref<kestrel::IAnimationExtractor> held(first);
    ASSERT_TRUE(first) << kestreltest::lastError().message;
    ASSERT_EQ(stub.calls(), 1);
    EXPECT_EQ(stub.threads[0], creator);

    Ref<kestrel::IAnimationExtractor> second(Kestrel(getAnimationExtractor)(0, nullptr, &request, 1, 0, nullptr));
    NVXGraph g = nvx_newGraph(engine.ctx, 0);
    Ref<KestrelINVXSourceNode> node(animationNode(g, text));
    ASSERT_TRUE(second && node);
    // The node matches the extractors in size, rate, text and bases: animationNode defaults to 160
    // x 90 at 25 pictures a second, the values of this request.
    EXPECT_EQ(stub.calls(), 1) << "two extractors and a node of one text prepare it once";

    // The painted document shows in the top half of the frames.
    first->start();
    ASSERT_TRUE(first->nextFrame());
    const uint8_t* pixels = nullptr;
    int32_t stride = 0;
    ASSERT_TRUE(first->lockFrame(&pixels, &stride));
    uint32_t top = 0, bottom = 0;
    // The pixels are copied out while the frame is locked, since the pointer is not to be used
    // after unlockFrame. The document fills rows 0 to 44 of 90, so row 10 lies inside it and row
    // 80 below it.
    std::memcpy(&top, pixels + 10 * stride + 80 * 4, 4);
    std::memcpy(&bottom, pixels + 80 * stride + 80 * 4, 4);
    first->unlockFrame();
    EXPECT_TRUE(near(top, 0xFFFF0000, 2));
    // No track paints a background here, so the lower half is expected black. `near` skips alpha,
    // so this checks the colour alone.
    EXPECT_TRUE(near(bottom, 0xFF000000, 2));
    nvx_release(g);
}

} // namespace
