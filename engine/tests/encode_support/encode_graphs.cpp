/*
 * Builds node graphs that encode test pictures and sound into a file, steps them to the end and
 * checks what was written. The test sources hand back output ports, which the graph builders take
 * as videoOut and audioOut. Each builder starts from the sink: it creates the writing node, sends
 * its commands, then links encoder and converters back to those ports. runLikeTheEncoder then
 * works the graph and gathers diagnostics when a step fails, while expectStreams and probeDetail
 * judge the resulting file. A node or connection that cannot be made is recorded as a test failure
 * without stopping the build.
 */
#include "engine/tests/encode_support/encode_graphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace probe {

// The node's callback is fixed to return 0, and its formats are filled before the listener is
// attached. Only the listener's address is handed over, so the caller keeps ownership of it.
std::unique_ptr<contract::StatusNodeRGB> statusPlugin(NVXContext ctx, const std::string& name,
                                                      contract::IProcessListener& listener)
{
    auto status = std::make_unique<contract::StatusNodeRGB>(ctx, name, [] { return uint64_t{0}; });
    status->fillFormats();
    status->setListener(&listener);
    return status;
}

int64_t tableInt(NVXTable t, const char* key)
{
    // The lookup's result is ignored, so a key it does not write reads as 0.
    int64_t v = 0;
    nvx_tableGetInt(t, key, &v);
    return v;
}

// Copies row by row because the source stride may exceed the picture's own row. With width 2,
// height 3 and stride 16 the data must hold 48 bytes, and 8 bytes are taken at each of the offsets
// 0, 16 and 32. If the data is absent or shorter than that, no row is copied and the frame comes
// back as allocated.
kestrel::media::CBgraFrame copyFrame(NVXTable t)
{
    const int width = static_cast<int>(tableInt(t, "width")), height = static_cast<int>(tableInt(t, "height"));
    const int64_t stride = tableInt(t, "linedelta");
    const uint8_t* data = nullptr;
    size_t size = 0;
    auto frame = kestrel::media::CBgraFrame::allocate(width, height);
    if (nvx_tableGetData(t, "data", &data, &size) == 1 && size >= static_cast<size_t>(stride * height))
        for (int y = 0; y < height; ++y)
            std::memcpy(frame.row(y), data + y * stride, static_cast<size_t>(width) * 4);
    return frame;
}

NVXId make(NVXGraph g, const char* plugin)
{
    const NVXId id = nvx_graphDirectCreateNode(g, plugin, 0);
    // An id of 0 means the node was not created. The expectation is non-fatal, so the 0 still
    // reaches the caller.
    EXPECT_NE(id, 0u) << plugin << ": " << lastError(nvx_objectGetContext(g));
    return id;
}

// Returns the node's output port rather than the node, ready to pass to a builder as videoOut. The
// rate is fixed at 25/1, which expectStreams relies on.
NVXId testAnimation(NVXGraph g, int width, int height, double seconds, bool highEntropy)
{
    const NVXId node = make(g, "test.animation");
    NVXTable s = nvx_newTable(nvx_objectGetContext(g));
    nvx_tableSetInt(s, "width", width);
    nvx_tableSetInt(s, "height", height);
    nvx_tableSetFract(s, "framerate", 0, 25, 1);
    nvx_tableSetDouble(s, "length", seconds);
    if (highEntropy)
        nvx_tableSetInt(s, "highentropy", 1);
    settings(g, node, s);
    nvx_release(s);
    return port(g, node, "kestrel.animation.out");
}

// Returns the output port; the node itself is available only through `id`, which may be null when
// the caller has no use for it.
NVXId testAudio(NVXGraph g, int sampleRate, double seconds, NVXId* id)
{
    const NVXId node = make(g, "test.audio");
    if (id)
        *id = node;
    NVXTable s = nvx_newTable(nvx_objectGetContext(g));
    nvx_tableSetInt(s, "samplerate", sampleRate);
    nvx_tableSetDouble(s, "length", seconds);
    settings(g, node, s);
    nvx_release(s);
    return port(g, node, "kestrel.audio.out");
}

// The initializer is positional: format, the two codecs, the muxer node, then for each stream its
// command port before its data port, and last the flag that buildMuxGraph passes to videoStream as
// bluRayLevels.
MuxShape multiplexed(const char* format, const char* videoCodec, const char* audioCodec)
{
    return {format,
            videoCodec,
            audioCodec,
            "ffmpeg05.muxxer",
            "ffmpeg05.muxxer.video.0.commandin",
            "ffmpeg05.muxxer.video.0.in",
            "ffmpeg05.muxxer.audio.0.commandin",
            "ffmpeg05.muxxer.audio.0.in",
            false};
}

MuxShape programStream()
{
    return multiplexed("mux.mpeg2", "mpeg2.video", "mp2.audio");
}

// Sound is LPCM whatever the video codec. The closing true makes videoStream add profile and
// level, which happens only if the codec is mpeg2.video.
MuxShape bluRay(const char* format, const char* videoCodec)
{
    return {format,
            videoCodec,
            "lpcm.audio",
            "m2tsmux",
            "m2tsmux.muxer.stream.0.commandin",
            "m2tsmux.muxer.stream.0.data",
            "m2tsmux.muxer.stream.1.commandin",
            "m2tsmux.muxer.stream.1.data",
            true};
}

namespace {

// For sources the caller supplies: `sourcePort` is already a port id, so only the receiving side
// is looked up by name.
void connectTo(NVXGraph g, NVXId sourcePort, NVXId node, const char* portName)
{
    EXPECT_EQ(nvx_graphCreateConnection(g, sourcePort, port(g, node, portName)), 1)
        << portName << ": " << lastError(nvx_objectGetContext(g));
}

// The caller owns the returned table and must release it.
NVXTable videoStream(NVXContext ctx, const std::string& codec, const EncodeSettings& s, bool bluRayLevels)
{
    NVXTable t = videoStreamTable(ctx, codec.c_str(), s.width, s.height, s.bitrate, s.maxRate);
    nvx_tableSetInt(t, "gopsize", s.gopSize);
    if (bluRayLevels && codec == "mpeg2.video") {
        nvx_tableSetInt(t, "mpeg2.profile", 4);
        nvx_tableSetInt(t, "mpeg2.profile.level", 6);
    }
    // Pass 0 means single-pass encoding and leaves both keys out. Otherwise the statistics
    // location goes in too, so `s.stats` must be set, with the same path for both passes if the
    // second is to find the first one's figures.
    if (s.pass) {
        nvx_tableSetInt(t, "twopass.pass", s.pass);
        nvx_tableSetString(t, "twopass.loguri", ("file://" + s.stats).c_str());
    }
    return t;
}

// [status →] converter → resizer → frc → encoder → the writer's port, which already has its write command.
void videoChain(NVXGraph g, const EncodeSettings& s, NVXId writer, const char* writerPort, NVXId videoOut)
{
    const NVXId stat = s.status.empty() ? 0 : make(g, s.status.c_str());
    const NVXId conv = make(g, "ffmpeg05.imageconverter");
    const NVXId resize = make(g, "ffmpeg05.imageresizer");
    const NVXId frc = make(g, "framerateconvert");
    const NVXId enc = make(g, "ffmpeg05.encoder");
    // Links run from the writer back to the source, so each call names the receiving port first.
    connect(g, writer, writerPort, enc, "ffmpeg05.encoder.out");
    connect(g, enc, "ffmpeg05.encoder.in", frc, "framerateconvert.out");
    connect(g, frc, "framerateconvert.in", resize, "ffmpeg05.imageresize.out");
    connect(g, resize, "ffmpeg05.imageresize.in", conv, "ffmpeg05.imageconvert.out");
    // Without a status node the source feeds the converter directly; with one, the status node
    // sits between them and its port names derive from its own name.
    if (!stat) {
        connectTo(g, videoOut, conv, "ffmpeg05.imageconvert.in");
        return;
    }
    connect(g, conv, "ffmpeg05.imageconvert.in", stat, (s.status + ".out").c_str());
    connectTo(g, videoOut, stat, (s.status + ".in").c_str());
}

} // namespace

// The muxer gets its properties first, then each stream's write command before that stream's
// encoder is connected. An `audioOut` of 0 builds a graph with video only.
void buildMuxGraph(NVXGraph g, const MuxShape& shape, const EncodeSettings& s, NVXId videoOut, NVXId audioOut)
{
    NVXContext ctx = nvx_objectGetContext(g);
    const NVXId mux = make(g, shape.muxer.c_str());
    NVXTable props = nvx_newTable(ctx);
    nvx_tableSetString(props, "portclass", "staticcommand");
    nvx_tableSetString(props, "format", shape.format.c_str());
    // Must agree with the write commands sent below: one for video, and a second only when there
    // is an audio source.
    nvx_tableSetInt(props, "mux.streamcount", audioOut ? 2 : 1);
    nvx_tableSetString(props, "uri", ("file://" + s.out).c_str());
    command(g, "read", props, "command::muxxer.properties", mux, (shape.muxer + ".commandin").c_str());
    nvx_release(props);

    NVXTable vstream = videoStream(ctx, shape.videoCodec, s, shape.bluRay);
    NVXTable vwrite = writeCommand(ctx, vstream, "video", "");
    command(g, "write", vwrite, "command:write", mux, shape.videoCommand.c_str());
    nvx_release(vwrite);
    nvx_release(vstream);
    videoChain(g, s, mux, shape.videoIn.c_str(), videoOut);

    if (!audioOut)
        return;
    const NVXId aenc = make(g, "ffmpeg05.encoder");
    NVXTable astream = audioStreamTable(ctx, shape.audioCodec.c_str(), s.audioKbits, s.sampleRate, 2);
    NVXTable awrite = writeCommand(ctx, astream, "audio", "");
    command(g, "write", awrite, "command:write", mux, shape.audioCommand.c_str());
    nvx_release(awrite);
    nvx_release(astream);
    const NVXId aconv = make(g, "ffmpeg05.audioconvert");
    connect(g, mux, shape.audioIn.c_str(), aenc, "ffmpeg05.encoder.out");
    connect(g, aenc, "ffmpeg05.encoder.in", aconv, "ffmpeg05.audioconvert.out");
    connectTo(g, audioOut, aconv, "ffmpeg05.audioconvert.in");
}

// Video only, through a plain file writer instead of a muxer. The pass number is not forced here:
// the caller sets `s.pass` and `s.stats`. Blu-ray levels are never applied.
void buildFirstPass(NVXGraph g, const std::string& videoCodec, const EncodeSettings& s, NVXId videoOut)
{
    NVXContext ctx = nvx_objectGetContext(g);
    const NVXId writer = make(g, "filewriter");
    NVXTable stream = videoStream(ctx, videoCodec, s, false);
    // The output path travels with the write command here, whereas buildMuxGraph gives it to the
    // muxer as a property.
    NVXTable write = writeCommand(ctx, stream, "video", "file://" + s.out);
    command(g, "write", write, "command:write", writer, "filewriter.commandin");
    nvx_release(write);
    nvx_release(stream);
    videoChain(g, s, writer, "filewriter.datain", videoOut);
}

WmfGraph buildWmfGraph(NVXGraph g, const WmfSettings& s, const std::vector<NVXId>& videoOuts, NVXId audioOut)
{
    NVXContext ctx = nvx_objectGetContext(g);
    WmfGraph w;
    // Created through the in-box call, which `make` does not use, hence the separate check of the
    // id.
    w.encoder = nvx_graphDirectCreateNodeInBox(g, "wmf.encoder", 0);
    EXPECT_NE(w.encoder, 0u) << lastError(ctx);
    NVXTable props = nvx_newTable(ctx);
    nvx_tableSetInt(props, "bitrate", s.bitrate);
    nvx_tableSetInt(props, "bitrate.max", s.maxRate);
    nvx_tableSetString(props, "uri", ("file://" + s.out).c_str());
    nvx_tableSetInt(props, "bitrate.audio", s.audioKbits);
    nvx_tableSetInt(props, "samplerate", s.sampleRate);
    nvx_tableSetInt(props, "channels", 2);
    command(g, "read", props, "command::properties", w.encoder, "wmf.encoder.command.in");
    nvx_release(props);

    // One source port per pass, each with its own chain; entries after the second are ignored.
    // Pass 0 uses nvxstatus.0 and the plain video input, pass 1 uses nvxstatus.1 and the
    // second-pass input.
    for (size_t pass = 0; pass < videoOuts.size() && pass < 2; ++pass) {
        const NVXId conv1 = make(g, "ffmpeg05.imageconverter");
        const NVXId frc = make(g, "framerateconvert");
        const NVXId conv2 = make(g, "ffmpeg05.imageconverter");
        const std::string name = "nvxstatus." + std::to_string(pass);
        w.status[pass] = make(g, name.c_str());
        w.lastConverter[pass] = conv2;
        // Unlike in videoChain, a converter sits on both sides of the frame rate node, and the one
        // next to the encoder is kept in lastConverter.
        connect(g, w.encoder, pass ? "wmf.encoder.video.in.secondpass" : "wmf.encoder.video.in", conv2,
                "ffmpeg05.imageconvert.out");
        connect(g, frc, "framerateconvert.out", conv2, "ffmpeg05.imageconvert.in");
        connect(g, conv1, "ffmpeg05.imageconvert.out", frc, "framerateconvert.in");
        connect(g, w.status[pass], (name + ".out").c_str(), conv1, "ffmpeg05.imageconvert.in");
        connectTo(g, videoOuts[pass], w.status[pass], (name + ".in").c_str());
    }
    if (audioOut) {
        const NVXId aconv = make(g, "ffmpeg05.audioconvert");
        connect(g, w.encoder, "wmf.encoder.audio.in", aconv, "ffmpeg05.audioconvert.out");
        connectTo(g, audioOut, aconv, "ffmpeg05.audioconvert.in");
    }
    return w;
}

// Works the graph until it reports finished, a step fails (code 5) or `maxSteps` is used up (code
// -1). A failed step also captures the graph, log and status table as they stand at that moment.
RunResult runLikeTheEncoder(NVXGraph g, int64_t maxSteps)
{
    RunResult r;
    NVXContext ctx = nvx_objectGetContext(g);
    for (int64_t steps = 0; !nvx_graphGetFinishedForNow(g) && steps < maxSteps; ++steps) {
        if (nvx_graphWork(g))
            continue;
        r.code = 5;
        NVXString xml = nvx_graphToXMLString(g);
        r.graphXml = xml ? nvx_stringGetValue(xml) : "";
        nvx_release(xml);
        r.log = logText(ctx);
        NVXTable status = nvx_graphGetStatusTable(g);
        NVXString text = status ? nvx_tableToXMLString(ctx, status) : nullptr;
        r.statusXml = text ? nvx_stringGetValue(text) : "";
        nvx_release(text);
        nvx_release(status);
        return r;
    }
    // Asked again because the loop may also end on the step limit; a graph that finishes on its
    // very last allowed step is not a timeout.
    if (!nvx_graphGetFinishedForNow(g)) {
        r.code = -1;
        r.log = logText(ctx);
    }
    return r;
}

void expectStreams(const File& f, const Expected& e)
{
    EXPECT_EQ(f.container, e.container);
    // ASSERT leaves only this function, so the calling test carries on after a missing stream.
    ASSERT_TRUE(f.video.present);
    EXPECT_EQ(f.video.codec, e.videoCodec);
    EXPECT_EQ(f.video.width, e.width);
    EXPECT_EQ(f.video.height, e.height);
    EXPECT_DOUBLE_EQ(f.video.fps, 25.0);
    // One frame of tolerance either way: 50 expected frames accept 49 to 51.
    EXPECT_NEAR(static_cast<double>(f.video.frames), static_cast<double>(e.frames), 1.0);
    ASSERT_EQ(f.audio.present, !e.audioCodec.empty());
    if (e.audioCodec.empty())
        return;
    EXPECT_EQ(f.audio.codec, e.audioCodec);
    EXPECT_EQ(f.audio.sampleRate, e.sampleRate);
    EXPECT_EQ(f.audio.channels, e.channels);
    // Audio frames are samples per channel here, so 96000 at 48000 Hz compare as 2.0 seconds.
    EXPECT_NEAR(static_cast<double>(f.audio.frames) / e.sampleRate, e.seconds, e.audioSlack);
}

Detail probeDetail(const std::string& path)
{
    Detail d;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return d;
    }
    // Reads ahead in the file to fill in codec parameters that the container header alone may not
    // give.
    avformat_find_stream_info(f, nullptr);
    int video = -1;
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVCodecParameters* p = f->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            video = static_cast<int>(i);
            d.videoProfile = p->profile;
            d.videoLevel = p->level;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            // Falls back to the coded sample size when the raw one is 0, meaning unknown.
            d.bitsPerSample = p->bits_per_raw_sample ? p->bits_per_raw_sample : p->bits_per_coded_sample;
        }
    }
    AVPacket* pkt = av_packet_alloc();
    int run = 0;
    while (av_read_frame(f, pkt) >= 0) {
        if (pkt->stream_index == video) {
            // A key packet closes the group before it; `run > 0` keeps the very first one from
            // closing an empty group. For key, other, other, key, other, the second key records 3
            // and a run of 2 is left over.
            if ((pkt->flags & AV_PKT_FLAG_KEY) && run > 0) {
                d.longestGop = std::max(d.longestGop, run);
                run = 0;
            }
            ++run;
        }
        // Each successful read hands over a new reference, which must be dropped before the packet
        // is reused.
        av_packet_unref(pkt);
    }
    // No key packet follows the last group, so it is counted here; a file with a single key packet
    // is measured only by this line.
    d.longestGop = std::max(d.longestGop, run);
    av_packet_free(&pkt);
    avformat_close_input(&f);
    return d;
}

} // namespace probe
