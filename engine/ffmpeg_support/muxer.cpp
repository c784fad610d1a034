// The multiplexer node of "ffmpeg05.muxxer" and "m2tsmux": up to 16 streams into one libavformat output. Streams
// are taken in time order, so a stream that runs ahead waits in its queue instead of piling up in the container's
// buffers.
#include "engine/ffmpeg_support/muxer.h"
#include "engine/ffmpeg_support/packets.h"
#include "engine/ffmpeg_support/support.h"

#include "engine/media/media_error.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace zvk {

namespace {

// What the node keeps for one input stream. It takes part once it has both a description, from its
// write command, and a queue, from the connection of its data port. The header is the first table
// taken off that queue, and stream is set once start has added it to the output. The queue is
// borrowed and the AVStream belongs to the output, so neither is released with this struct.
struct MuxStream
{
    NVXId commandPort = 0, dataPort = 0;
    NVXList queue = nullptr;
    NVXTable description = nullptr; // the write command's stream table (owned)
    NVXTable header = nullptr;      // owned
    AVStream* stream = nullptr;
    AVRational timeBase{0, 1};
    // Seconds of the last packet written. Minus infinity puts a stream that has delivered nothing
    // behind the others, so they wait for its first packet.
    double lastTime = -std::numeric_limits<double>::infinity();
    bool ended = false;
};

// The node's state, which moves one way: commands fill in the format, path and descriptions, work
// collects one header per active stream, start opens the output, then each work call takes at most
// one table until the streams have ended and the output is finished. Setting failed stops this for
// good, as work then returns 0 at once.
struct Muxer
{
    NVXGraph graph = nullptr;
    NVXId node = 0, commandPort = 0;
    std::vector<MuxStream> streams; // in the order of the layout's stream ports
    std::string label;              // the plug-in's name, for messages
    std::string format, path;
    // -1 means no count was given, which keeps the check in work from warning.
    int64_t streamCount = -1;
    kestrel::media::AvOutputPtr output;
    bool started = false, finished = false, failed = false;

    ~Muxer()
    {
        // A failed or aborted encode leaves a partial file: it is closed here so that the caller can delete it.
        output.reset();
        for (MuxStream& s : streams) {
            nvx_release(s.description);
            nvx_release(s.header);
        }
    }

    NVXContext context() const { return nvx_objectGetContext(graph); }

    // Returns false so that a bool method can report and leave in one statement.
    bool fail(const std::string& what)
    {
        nvx_setLastError(context(), "%s: %s", label.c_str(), what.c_str());
        failed = true;
        return false;
    }

    MuxStream* byPort(NVXId port)
    {
        for (MuxStream& s : streams)
            if (s.commandPort == port || s.dataPort == port)
                return &s;
        return nullptr;
    }

    // Null for an unknown name. start turns that into a failure, so a wrong format shows up only
    // when the output is opened, not when the command arrives.
    static const char* containerFor(const std::string& f)
    {
        if (f == "mux.avi")
            return "avi";
        if (f == "mux.mpeg1")
            return "mpeg";
        if (f == "mux.mpeg2" || f == "mux.mpeg2.ac3")
            return "vob";
        // A prefix test: any name that begins with mux.m2ts gets the transport stream container.
        if (f.rfind("mux.m2ts", 0) == 0)
            return "mpegts";
        return nullptr;
    }

    // Port 0 or the node's own command port carries the output settings; any other port must
    // belong to a stream. Keys absent from a settings command keep their earlier values, so the
    // settings may arrive in several commands.
    int32_t command(NVXGraph g, NVXId port, NVXTable cmd)
    {
        if (port == 0 || port == commandPort) {
            if (const char* f = nvx_tableGetString(cmd, "format"))
                format = f;
            if (const char* u = nvx_tableGetString(cmd, "uri"))
                path = pathFromUri(u);
            streamCount = tableInt(cmd, "mux.streamcount", streamCount);
            if (nvx_tableHas(cmd, "muxer.metadatauri"))
                nvx_logWrite(context(), NVX_LOG_INFO, "%s: a metadata URI is not used", label.c_str());
            return 1;
        }
        MuxStream* s = byPort(port);
        NVXTable description = s ? nvx_tableGetTable(cmd, "contentdescription") : nullptr;
        if (!description) {
            fail("a write command without a \"contentdescription\" table");
            return 0;
        }
        nvx_release(s->description);
        s->description = nvx_tableClone(description);
        // The encoder in front configures itself from this table (2.7).
        NVXList formats = nvx_newList(context(), -1);
        const int32_t ok = formats && s->description && nvx_listPushBack(formats, s->description) &&
                           nvx_portSetFormats(g, s->dataPort, formats);
        nvx_release(formats);
        return ok;
    }

    // Runs once the active streams have their headers, because a container's streams must be known
    // before its header is written. Streams without a header are skipped, so a stream's index in
    // the output can be lower than its position in streams.
    bool start()
    {
        const char* container = containerFor(format);
        if (!container)
            return fail("unknown format \"" + format + "\"");
        if (path.empty())
            return fail("no output \"uri\"");
        AVFormatContext* raw = nullptr;
        const int r = avformat_alloc_output_context2(&raw, nullptr, container, path.c_str());
        if (r < 0 || !raw)
            return fail("cannot create a " + std::string(container) + " output: " + kestrel::media::avErrorText(r));
        // From here the output owns the context, so the failure returns below need no cleanup of
        // their own.
        output.reset(raw);
        // A muxer option, so it has to be set before startOutput. It selects the 192-byte packets
        // of M2TS, each with a 4-byte timestamp in front.
        if (format.rfind("mux.m2ts", 0) == 0)
            av_opt_set_int(raw->priv_data, "mpegts_m2ts_mode", 1, 0);
        nvx_logBindObject(context(), raw);
        for (MuxStream& s : streams) {
            if (!s.header)
                continue;
            const AVCodecParameters* params = headerParameters(s.header);
            AVStream* st = avformat_new_stream(raw, nullptr);
            if (!params || !st || avcodec_parameters_copy(st->codecpar, params) < 0)
                return fail("cannot add a stream");
            // Only a request: the muxer may choose another time base when the header is written.
            st->time_base = s.timeBase = tableTimeBase(s.header);
            if (const char* lang = nvx_tableGetString(s.description, "languageiso639"))
                av_dict_set(&st->metadata, "language", lang, 0);
            // Takes one tick of the header's time base as one frame: 1/25 gives 25/1 frames per
            // second.
            if (params->codec_type == AVMEDIA_TYPE_VIDEO)
                st->avg_frame_rate = st->r_frame_rate = av_inv_q(s.timeBase);
            const int64_t maxRate = tableInt(s.header, "rc.maxrate", 0);
            const int64_t buffer = tableInt(s.header, "rc.buffersize", 0);
            // Either value is enough to pass the encoder's buffer model on to the muxer; a missing
            // one stays 0.
            if (maxRate > 0 || buffer > 0) {
                auto* cpb = reinterpret_cast<AVCPBProperties*>(
                    av_stream_new_side_data(st, AV_PKT_DATA_CPB_PROPERTIES, sizeof(AVCPBProperties)));
                if (cpb) {
                    std::memset(cpb, 0, sizeof *cpb);
                    cpb->max_bitrate = maxRate;
                    cpb->min_bitrate = tableInt(s.header, "rc.minrate", 0);
                    cpb->avg_bitrate = params->bit_rate;
                    cpb->buffer_size = buffer;
                    // FFmpeg's value for an unknown delay.
                    cpb->vbv_delay = UINT64_MAX;
                }
            }
            s.stream = st;
        }
        if (const std::string error = startOutput(raw, path); !error.empty())
            return fail(error);
        // The streams' time bases may have changed.
        for (MuxStream& s : streams)
            if (s.stream)
                s.timeBase = s.stream->time_base;
        started = true;
        return true;
    }

    // Decoding time in seconds, or presentation time when there is no dts. Seconds make streams
    // with different time bases comparable: 3600 at 1/90000 is 0.04, 1024 at 1/48000 is about
    // 0.021, so the second goes first.
    double timeOf(NVXTable t) const
    {
        int64_t dts = 0;
        if (!nvx_tableGetInt(t, "dts", &dts) || dts == AV_NOPTS_VALUE)
            nvx_tableGetInt(t, "pts", &dts);
        return av_q2d(tableTimeBase(t)) * static_cast<double>(dts);
    }

    bool write(MuxStream& s, NVXTable t)
    {
        const uint8_t* data = nullptr;
        size_t size = 0;
        nvx_tableGetData(t, "data", &data, &size);
        kestrel::media::AvPacketPtr packet = kestrel::media::allocPacket();
        // The payload stays with the table; the muxer copies what it keeps.
        packet->data = const_cast<uint8_t*>(data);
        packet->size = static_cast<int>(size);
        packet->pts = tableInt(t, "pts", AV_NOPTS_VALUE);
        packet->dts = tableInt(t, "dts", AV_NOPTS_VALUE);
        packet->duration = tableInt(t, "duration", 0);
        if (tableInt(t, "keyframe", 0))
            packet->flags |= AV_PKT_FLAG_KEY;
        packet->stream_index = s.stream->index;
        // Needed because the table counts in its own time base: pts 3 at 1/25 becomes 10800 at
        // 1/90000. Missing timestamps stay AV_NOPTS_VALUE.
        av_packet_rescale_ts(packet.get(), tableTimeBase(t), s.stream->time_base);
        s.lastTime = timeOf(t);
        const int r = av_interleaved_write_frame(output.get(), packet.get());
        return r >= 0 || fail("cannot write to " + path + ": " + kestrel::media::avErrorText(r));
    }

    // Returns 1 also when it has to wait for input, and 0 only on failure.
    int32_t work()
    {
        if (failed)
            return 0;
        std::vector<MuxStream*> active;
        int64_t withCommand = 0;
        for (MuxStream& s : streams)
            if (s.description && s.queue) {
                active.push_back(&s);
                ++withCommand;
            }
        if (!started) {
            if (streamCount > withCommand) {
                nvx_logWrite(context(), NVX_LOG_WARNING,
                             "%s: %lld counted streams got no write command; they are left out", label.c_str(),
                             static_cast<long long>(streamCount - withCommand));
                // Lowered so that the warning appears once: with 3 counted and 2 commanded, it
                // reports 1 and later calls find 2 against 2.
                streamCount = withCommand;
            }
            // With no active stream there is nothing to open yet, so this starts out false and the
            // call waits.
            bool all = !active.empty();
            for (MuxStream* s : active) {
                // Headers may arrive over several calls; one already held must not be followed by
                // another pop, which would take a packet.
                if (s->header)
                    continue;
                auto* t = static_cast<NVXTable>(nvx_listPopFront(s->queue));
                if (t && isStreamHeader(t)) {
                    s->header = t;
                } else {
                    nvx_release(t);
                    if (t) {
                        fail("a stream began without a stream header");
                        return 0;
                    }
                    all = false;
                }
            }
            if (!all)
                return 1;
            if (!start())
                return 0;
        }
        // The stream furthest behind goes next; one that has nothing queued yet holds the others back.
        MuxStream* next = nullptr;
        // An empty queue counts with its last written time and an end marker with minus infinity,
        // so ends are taken at once. On a tie a stream with data wins: if video is empty after
        // 0.04, audio at 0.04 is still written but audio at 0.08 waits.
        double best = std::numeric_limits<double>::infinity();
        bool bestHasData = false;
        for (MuxStream* s : active) {
            if (s->ended)
                continue;
            auto* t = static_cast<NVXTable>(nvx_listPeekFront(s->queue));
            const double time = !t                 ? s->lastTime
                                : isEndOfStream(t) ? -std::numeric_limits<double>::infinity()
                                                   : timeOf(t);
            if (!next || time < best || (time == best && t && !bestHasData)) {
                best = time;
                bestHasData = t != nullptr;
                next = s;
            }
        }
        if (next && !bestHasData)
            next = nullptr; // the stream furthest behind has nothing yet: wait for it
        // A table that is neither an end marker nor flagged as a packet is dropped unwritten.
        if (next) {
            auto* t = static_cast<NVXTable>(nvx_listPopFront(next->queue));
            bool ok = true;
            if (isEndOfStream(t))
                next->ended = true;
            else if (tableInt(t, "packet", 0))
                ok = write(*next, t);
            // Only after write has returned, since the packet points into this table's data.
            nvx_release(t);
            if (!ok)
                return 0;
        }
        bool allEnded = true;
        for (MuxStream* s : active)
            allEnded = allEnded && s->ended;
        if (allEnded && !finished) {
            const int r = finishOutput(output);
            // Set before the result is checked, so the output is finished only once even if that
            // fails.
            finished = true;
            if (r < 0) {
                fail("cannot finish " + path + ": " + kestrel::media::avErrorText(r));
                return 0;
            }
            nvx_nodeSetFinishedForNow(graph, node, 1);
        }
        return 1;
    }
};

// Command ports share this callback, but only a data port's queue is kept.
int32_t muxConnect(NVXGraph, NVXId port, NVXId, NVXList queue, void* user) noexcept
{
    auto* m = static_cast<Muxer*>(user);
    if (MuxStream* s = m->byPort(port); s && s->dataPort == port)
        s->queue = queue;
    return 1;
}

// Exceptions must stop here: one that left a noexcept function would end the process.
int32_t muxCommand(NVXGraph graph, NVXId, NVXId port, NVXTable cmd, void* user) noexcept
{
    auto* m = static_cast<Muxer*>(user);
    try {
        return m->command(graph, port, cmd);
    } catch (const std::exception& e) {
        m->fail(e.what());
    } catch (...) {
        m->fail("unknown failure");
    }
    return 0;
}

void muxDestroy(void* user) noexcept
{
    auto* m = static_cast<Muxer*>(user);
    // Unbound while the context still exists, because deleting the Muxer frees it.
    if (m->output)
        nvx_logUnbindObject(m->output.get());
    delete m;
}

} // namespace

// Returns 0 when the node or one of its ports cannot be made; the loop stops at the first port
// that fails.
NVXId createMuxerNode(NVXGraph graph, const char* nodeName, const MuxerLayout& layout) noexcept
{
    auto* m = newNode<Muxer>(graph, nodeName, muxDestroy);
    if (!m)
        return 0;
    nvx_nodeSetCommandCallback(graph, m->node, muxCommand);
    bool ok = true;
    try {
        m->label = layout.label;
        m->commandPort = nvx_nodeAddPort(graph, m->node, layout.commandPort.c_str(), NVX_PORT_IN, NVX_PORT_COMMAND,
                                         nullptr, 0, 1, muxConnect);
        ok = m->commandPort != 0;
        // Sized before the stream ports are added and not resized afterwards, so pointers from
        // byPort stay valid.
        m->streams.resize(layout.streams.size());
        for (size_t i = 0; i < layout.streams.size() && ok; ++i) {
            MuxStream& s = m->streams[i];
            s.commandPort = nvx_nodeAddPort(graph, m->node, layout.streams[i].first.c_str(), NVX_PORT_IN,
                                            NVX_PORT_COMMAND, nullptr, 0, 1, muxConnect);
            s.dataPort = nvx_nodeAddPort(graph, m->node, layout.streams[i].second.c_str(), NVX_PORT_IN,
                                         NVX_PORT_DATA, nullptr, 0, 1, muxConnect);
            ok = s.commandPort && s.dataPort;
        }
    } catch (...) {
        ok = false;
    }
    return ok ? m->node : 0;
}

} // namespace zvk
