// A movie with clips encoded through the engine's source nodes: a file that cannot be decoded, a clip cut short
// and a nested description registered on the context. The encode finishes, with black, the held last frame
// and the nested picture where they belong, and kestrel.log names both faulty files.
#include "engine/include/nvx.h"
#include "engine/kestrel/tests/engine_loader.h"
#include "engine/media/bgra_frame.h"
#include "engine/nvx/tests/contract_nodes.h"
#include "engine/tests/encode_support/encode_graphs.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using kestreltest::Ref;
using probe::connect;
using probe::copyFrame;
using probe::tableInt;
namespace gen = kestrel::media::testgen;

// The show lasts 4 s at 25 frames a second.
constexpr int64_t kVideoEncodeFrames = 100;

// Ignores positions and pictures and never asks to abort, so the encode runs to its end. The test
// gets its pictures through the status node's frame observer instead.
class VideoEncodeListener : public contract::IProcessListener
{
public:
    void setPosition(NVXId, double) override {}
    void setPicture(const contract::Image&) override {}
    bool isAborted() override { return false; }
};

// The mask drops the top byte, alpha, so 0xFF000000 counts as black. A frame without pixels counts
// as black too.
bool black(const kestrel::media::CBgraFrame& frame)
{
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if ((frame.pixel(x, y) & 0xFFFFFFu) != 0)
                return false;
    return true;
}

// Reads the whole file unchanged; one that cannot be opened gives an empty text, so the searches
// in it fail.
std::string videoEncodeReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds one track with one video item. `attributes` begins inside the open starttime quote and
// must leave its own last quote closed: 0" infile-id="movie7" becomes starttime="0"
// infile-id="movie7". That way the same helper serves file sources and nested descriptions.
std::string videoTrack(double start, double duration, int index, const std::string& attributes)
{
    // Only numbers are printed into the fixed buffers. The attributes, which may hold a long path,
    // are joined as std::string and cannot be cut off.
    char head[160];
    std::snprintf(head, sizeof head, "<track duration=\"%g\" start=\"%g\" index=\"%d\" enabled=\"1\">", duration, start,
                  index);
    char item[96];
    std::snprintf(item, sizeof item, "<video duration=\"%g\" starttime=\"", duration);
    // The parentheses make item + attributes a std::string first; two char arrays cannot be added.
    return head + (item + attributes) + " rotation=\"0\" mirrorvertical=\"0\" mirrorhorizontal=\"0\"/></track>";
}

TEST(VideoEncode, FaultyClipsAndNestedDescriptionsStillEncode)
{
    const std::string folder = gen::makeTempFolder("videoencode");
    gen::ClipSpec good;
    good.seconds = 2;
    good.width = 128;
    good.height = 72;
    gen::writeClip(folder + "/good.mp4", good);
    gen::ClipSpec shortened;
    shortened.container = gen::EContainer::Avi;
    shortened.seconds = 4;
    shortened.audio = false;
    gen::writeClip(folder + "/cut.avi", shortened);
    // Half the bytes of a 4 s clip leave roughly its first 2 s, while the track below asks for
    // seconds 1 to 3.
    std::filesystem::resize_file(folder + "/cut.avi", std::filesystem::file_size(folder + "/cut.avi") / 2);
    {
        // The inner scope closes the stream, so the bytes are in the file before the engine opens
        // it.
        std::ofstream junk(folder + "/junk.mp4", std::ios::binary);
        junk << std::string(4096, 'x');
    }
    // The engine writes kestrel.log into this folder, where the end of the test looks for it.
    ASSERT_TRUE(kestreltest::setWorkFolder(folder));

    // 0-1 s the undecodable file, 1-3 s the cut clip from its 1 s (it ends near 2 s), 3-4 s the nested one.
    const std::string show = "<infile><videotracklist duration=\"4\" id=\"\">" +
                             videoTrack(0, 1, 0, "0\" src=\"file://" + folder + "/junk.mp4\"") +
                             videoTrack(1, 2, 1, "1\" src=\"file://" + folder + "/cut.avi\"") +
                             videoTrack(3, 1, 2, "0\" infile-id=\"movie7\"") +
                             "</videotracklist><audiotracklist duration=\"4\" id=\"\">"
                             "<track duration=\"2\" start=\"0\" index=\"0\" enabled=\"1\"><audio duration=\"2\" "
                             "starttime=\"0\" src=\"file://" +
                             folder +
                             "/good.mp4\"/></track>"
                             "</audiotracklist></infile>";
    // Lasts 2 s, though the track that refers to it shows only its first second.
    const std::string nested = "<infile id=\"movie7\"><videotracklist duration=\"2\" id=\"\">" +
                               videoTrack(0, 2, 0, "0\" src=\"file://" + folder + "/good.mp4\"") +
                               "</videotracklist></infile>";
    Ref<kestrel::IContext> context(Kestrel(createContext)(0, 1));
    ASSERT_TRUE(context);
    // The name has to match the track's infile-id, and it is registered before any node is
    // requested with this context.
    ASSERT_TRUE(context->addInfile("movie7", nested.c_str()));

    probe::Engine engine;
    NVXContext ctx = engine.ctx;
    VideoEncodeListener listener;
    contract::StatusNodeRGB status(ctx, "nvxstatus.0", [] { return uint64_t{0}; });
    status.fillFormats();
    status.setListener(&listener);
    // Declared before the graph is built and read after its release, because the observer writes
    // into it by reference while the graph runs.
    std::map<int64_t, kestrel::media::CBgraFrame> seen;
    status.setFrameObserver([&](NVXId, NVXTable f) {
        const int64_t n = tableInt(f, "frameindex");
        // One or two frames for each part of the show: 12 is 0.48 s (undecodable file), 30 is 1.2
        // s (cut clip, still good), 60 and 70 are 2.4 s and 2.8 s (past its end), 90 is 3.6 s
        // (nested). Keeping only these saves memory, as each takes 720 * 576 * 4 = 1658880 bytes.
        if (n == 12 || n == 30 || n == 60 || n == 70 || n == 90)
            seen[n] = copyFrame(f);
    });
    const std::string out = folder + "/movie.mpg";

    NVXGraph g = nvx_newGraph(ctx, 0);
    const NVXId mux = nvx_graphDirectCreateNode(g, "ffmpeg05.muxxer", 0);
    NVXTable props = nvx_newTable(ctx);
    nvx_tableSetString(props, "portclass", "staticcommand");
    nvx_tableSetString(props, "format", "mux.mpeg2");
    // One video and one audio stream, matching the video.0 and audio.0 ports used below.
    nvx_tableSetInt(props, "mux.streamcount", 2);
    nvx_tableSetString(props, "uri", ("file://" + out).c_str());
    // The properties are sent before any of the muxer's stream ports is asked for.
    probe::command(g, "read", props, "command::muxxer.properties", mux, "ffmpeg05.muxxer.commandin");
    nvx_release(props);

    // Both source nodes are requested with this, so they share the graph and the context that
    // knows the nested description.
    KestrelNodeRequest request{0, g, context.get()};
    KestrelVideoNodeSettings vs{};
    vs.width = 720;
    vs.height = 576;
    // The audio node gets the same text; each node takes its own track list from it.
    vs.renderDescription = show.c_str();
    vs.baseUri = "file:///C:/";
    vs.frameRateNum = 25;
    vs.frameRateDen = 1;
    vs.filterBaseUri = "";
    vs.animationBaseUri = "";
    vs.themeBaseUri = "";
    Ref<KestrelINVXSourceNode> anim(Kestrel(getAnimationNVXNode)(&request, &vs));
    ASSERT_TRUE(anim) << kestreltest::lastError().message;
    const NVXId stat = nvx_graphDirectCreateNode(g, "nvxstatus.0", 0);
    const NVXId conv = nvx_graphDirectCreateNode(g, "ffmpeg05.imageconverter", 0);
    const NVXId frc = nvx_graphDirectCreateNode(g, "framerateconvert", 0);
    const NVXId venc = nvx_graphDirectCreateNode(g, "ffmpeg05.encoder", 0);
    NVXTable vstream = probe::videoStreamTable(ctx, "mpeg2.video", 720, 576, 6000 * 1024, 8000 * 1024);
    NVXTable vwrite = probe::writeCommand(ctx, vstream, "video", "file://" + out + ".video");
    probe::command(g, "write", vwrite, "command:write", mux, "ffmpeg05.muxxer.video.0.commandin");
    nvx_release(vwrite);
    nvx_release(vstream);
    // The chain is wired from the muxer back to the source, with the receiving port named first in
    // each call. Frames run the other way: source, status node, image converter, frame rate
    // converter, encoder, muxer.
    connect(g, mux, "ffmpeg05.muxxer.video.0.in", venc, "ffmpeg05.encoder.out");
    connect(g, venc, "ffmpeg05.encoder.in", frc, "framerateconvert.out");
    // The node is created as ffmpeg05.imageconverter, but its ports start with
    // ffmpeg05.imageconvert; both spellings are needed.
    connect(g, frc, "framerateconvert.in", conv, "ffmpeg05.imageconvert.out");
    connect(g, conv, "ffmpeg05.imageconvert.in", stat, "nvxstatus.0.out");
    // The status node comes straight after the source, so the observer sees the frames as
    // rendered, before conversion and encoding.
    ASSERT_TRUE(nvx_graphCreateConnection(g, anim->outputPortId(), probe::port(g, stat, "nvxstatus.0.in")));

    KestrelAudioNodeSettings as{};
    as.sampleRate = 48000;
    as.bitrate = 128;
    as.renderDescription = show.c_str();
    as.baseUri = "file:///C:/";
    Ref<KestrelINVXSourceNode> audio(Kestrel(getAudioNVXNode)(&request, &as));
    ASSERT_TRUE(audio) << kestreltest::lastError().message;
    const NVXId aenc = nvx_graphDirectCreateNode(g, "ffmpeg05.encoder", 0);
    NVXTable astream = probe::audioStreamTable(ctx, "mp2.audio", 192, 48000, 2);
    NVXTable awrite = probe::writeCommand(ctx, astream, "audio", "");
    probe::command(g, "write", awrite, "command:write", mux, "ffmpeg05.muxxer.audio.0.commandin");
    nvx_release(awrite);
    nvx_release(astream);
    const NVXId aconv = nvx_graphDirectCreateNode(g, "ffmpeg05.audioconvert", 0);
    connect(g, mux, "ffmpeg05.muxxer.audio.0.in", aenc, "ffmpeg05.encoder.out");
    connect(g, aenc, "ffmpeg05.encoder.in", aconv, "ffmpeg05.audioconvert.out");
    ASSERT_TRUE(nvx_graphCreateConnection(g, audio->outputPortId(), probe::port(g, aconv, "ffmpeg05.audioconvert.in")));
    // The result is kept so that the graph is released whether or not the run succeeded; a failing
    // ASSERT leaves the function at once. The bound stops a run that never ends.
    const bool ok = probe::run(g, 2000000);
    nvx_release(g);
    ASSERT_TRUE(ok) << probe::lastError(ctx) << "\n" << probe::logText(ctx);

    const probe::File f = probe::probeFile(out);
    ASSERT_TRUE(f.video.present);
    EXPECT_EQ(f.video.codec, "mpeg2video");
    // 4 s at 25 frames a second, with one frame of leeway.
    EXPECT_NEAR(static_cast<double>(f.video.frames), static_cast<double>(kVideoEncodeFrames), 1.0);
    ASSERT_TRUE(f.audio.present);

    // Checked before the lookups, because seen[n] would silently add a default frame for an index
    // that never came.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_TRUE(black(seen[12])) << "the undecodable file shows black";
    EXPECT_FALSE(black(seen[30]));
    // Past the cut clip's end its last good frame stays.
    for (int y = 0; y < 576; ++y)
        ASSERT_EQ(std::memcmp(seen[60].row(y), seen[70].row(y), 720 * 4), 0) << y;
    // Two equal black frames would pass the comparison above, so the held frame must also show a
    // picture.
    EXPECT_FALSE(black(seen[70]));
    EXPECT_FALSE(black(seen[90])) << "the nested description renders through the context";

    const std::string log = videoEncodeReadFile(folder + "/kestrel.log");
    EXPECT_NE(log.find("junk.mp4\" cannot be decoded"), std::string::npos) << log;
    EXPECT_NE(log.find("cut.avi\" ends at"), std::string::npos) << log;
    // The engine is pointed away from the folder before the folder is deleted.
    kestreltest::setWorkFolder({});
    std::filesystem::remove_all(folder);
}

} // namespace
