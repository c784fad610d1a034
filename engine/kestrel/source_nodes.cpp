#include "engine/kestrel/source_nodes.h"

#include "engine/include/nvx.h"
#include "engine/kestrel/context.h"
#include "engine/kestrel/engine_error.h"
#include "engine/kestrel/kestrel_log.h"
#include "engine/kestrel/prepared_descriptions.h"
#include "engine/kestrel/ref_object.h"
#include "engine/media/colour.h"
#include "engine/media/kernels.h"
#include "engine/render/audio_mixer.h"
#include "engine/render/effects.h"
#include "engine/render/render_error.h"
#include "engine/render/render_pool.h"
#include "engine/render/renderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrel::engine {
namespace {

// How long a work call waits for the next frame or block before it hands control back to the driving thread.
constexpr auto kMaxWait = std::chrono::milliseconds(20);

NVXTable endOfStream(NVXContext context, const char* type)
{
    NVXTable t = nvx_newTable(context);
    nvx_tableSetInt(t, "endofstream", 1);
    nvx_tableSetString(t, "mediatype", type);
    return t;
}

// What both nodes share: the nvx node's side (work, connect, destroy) and the object's side (release).
// The graph's node and the builder's object each hold a reference; whichever goes last frees it.
class CNodeCore : public std::enable_shared_from_this<CNodeCore>
{
public:
    virtual ~CNodeCore() = default;

    NVXGraph graph = nullptr;
    NVXId node = 0;
    NVXId outPort = 0;
    NVXList out = nullptr;

    // The builder released its object: no more pool work, and the node fails its next work call.
    void stop()
    {
        std::unique_lock lock(m_mutex);
        m_stopped = true;
        m_wake.notify_all();
        m_wake.wait(lock, [&] { return m_tasks == 0; });
        dropAhead();
    }

    int32_t work()
    {
        if (m_stopped) {
            nvx_setLastError(context(), "%s: its node object was released before the graph", name());
            return 0;
        }
        if (!out || m_ended)
            return 1;
        if (!m_waiting) {
            // Nothing is made while nothing downstream wants it.
            if (!nvx_portHasDownstreamDemand(graph, outPort))
                return 1;
            std::string error;
            m_waiting = next(error);
            if (!error.empty()) {
                nvx_setLastError(context(), "%s: %s", name(), error.c_str());
                return 0;
            }
            if (!m_waiting) {
                nvx_nodeReportWaiting(graph, node);
                return 1;
            }
        }
        if (nvx_listPushBack(out, m_waiting)) {
            int64_t eos = 0;
            if (nvx_tableGetInt(m_waiting, "endofstream", &eos) && eos) {
                m_ended = true;
                nvx_nodeSetFinishedForNow(graph, node, 1);
            }
            nvx_release(m_waiting);
            m_waiting = nullptr;
        }
        return 1;
    }

    void destroyed()
    {
        stop();
        nvx_release(m_waiting);
        m_waiting = nullptr;
        graph = nullptr;
        out = nullptr;
    }

protected:
    NVXContext context() const { return nvx_objectGetContext(graph); }
    virtual const char* name() const = 0;
    // The next table, nullptr when it is not ready within the wait, or an error.
    virtual NVXTable next(std::string& error) = 0;
    virtual void dropAhead() {}

    // Runs a task on the process's pool, counted so that stop() can wait for it.
    template <class F> void post(F&& task)
    {
        ++m_tasks; // under m_mutex
        render::CRenderPool::shared().post([self = shared_from_this(), task = std::forward<F>(task)]() mutable {
            task();
            std::lock_guard lock(self->m_mutex);
            --self->m_tasks;
            self->m_wake.notify_all();
        });
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    int m_tasks = 0;
    bool m_ended = false;
    NVXTable m_waiting = nullptr;
};

// ---- kestrel.animation -----------------------------------------------------------------------------------------

class CAnimationCore final : public CNodeCore
{
public:
    static constexpr int kRing = 8;
    // Frames done ahead only wait while the encoder is the slower side, each with its picture and planes (11 MB at
    // 1080p): the ring holds no more frames than fit in these bytes. Four 1080p frames still keep the encoders fed;
    // smaller frames get the whole ring.
    static constexpr size_t kRingBytes = size_t(48) << 20;
    static constexpr int kReleaseEvery = 25;

    CAnimationCore(std::shared_ptr<render::CRenderer> renderer, double pixelAspect)
        : m_renderer(std::move(renderer)), m_pixelAspect(pixelAspect), m_frames(m_renderer->frameCount()),
          m_depth(ringDepth(m_renderer->format().width, m_renderer->format().height))
    {}

    // The frames rendered ahead at once for frames of width x height: as many as fit in kRingBytes, 2 to kRing.
    static int ringDepth(int width, int height)
    {
        const auto rows = [](int w, int h) { return static_cast<size_t>(media::bgraStride(w)) * std::max(h, 0); };
        const int chromaWidth = ((std::max(width, 0) + 1) / 2 + 63) / 64 * 16;
        const size_t frame = rows(width, height) + rows((std::max(width, 0) + 63) / 64 * 16, height) +
                             2 * rows(chromaWidth, (height + 1) / 2);
        return static_cast<int>(std::clamp<size_t>(kRingBytes / std::max<size_t>(frame, 1), 2, kRing));
    }
    ~CAnimationCore() override { dropAhead(); }

    const render::RenderFormat& format() const { return m_renderer->format(); }

protected:
    const char* name() const override { return "kestrel.animation"; }

    void dropAhead() override
    {
        for (Slot& slot : m_slots)
            slot.clear();
    }

    NVXTable next(std::string& error) override
    {
        if (m_emit >= m_frames) {
            releaseAtEnd();
            return endOfStream(context(), "video");
        }
        std::unique_lock lock(m_mutex);
        schedule();
        const auto deadline = std::chrono::steady_clock::now() + kMaxWait;
        Slot& slot = m_slots[static_cast<size_t>(m_emit % kRing)];
        while (!(slot.frame == m_emit && slot.state == Slot::Done)) {
            // Waiting is wasted on a small pool: render a frame here instead.
            if (m_claim < m_posted) {
                renderClaimed(lock);
                continue;
            }
            if (m_wake.wait_until(lock, deadline) == std::cv_status::timeout &&
                !(slot.frame == m_emit && slot.state == Slot::Done))
                return nullptr;
        }
        if (!slot.error.empty()) {
            error = slot.error;
            return nullptr;
        }
        NVXTable table = makeTable(slot);
        slot.clear();
        ++m_emit;
        schedule();
        // Every frame still to come lies at or after m_emit: tracks that ended before it free their clip
        // decoders and canvases.
        if (m_emit % kReleaseEvery == 0) {
            const int64_t from = m_emit;
            lock.unlock();
            m_renderer->releaseOutside(from, INT64_MAX);
        }
        return table;
    }

private:
    struct Slot
    {
        enum EState { Free, Rendering, Done };
        int64_t frame = -1;
        EState state = Free;
        std::array<NVXData, 4> data{}; // BGRA, Y, U, V
        int stride = 0, strideY = 0, strideC = 0;
        media::EColorMatrix matrix{};
        std::string error;
        void clear()
        {
            for (NVXData& d : data) {
                nvx_release(d);
                d = nullptr;
            }
            frame = -1;
            state = Free;
            error.clear();
        }
    };

    // Every frame is handed on: the canvases of the last tracks and the idle planes go now, not with the graph. The
    // second pass of an encode shares the renderer and starts from its first frame, so until it comes back to the
    // last tracks they would only be held beside its own.
    void releaseAtEnd()
    {
        if (m_released)
            return;
        m_released = true;
        m_renderer->releaseOutside(INT64_MAX, INT64_MIN);
        m_planes.clear();
    }

    // Posts renders up to the ring's end (under m_mutex).
    void schedule()
    {
        const int64_t limit = std::min(m_frames, m_emit + m_depth);
        while (m_posted < limit) {
            ++m_posted;
            post([this] {
                std::unique_lock lock(m_mutex);
                if (!m_stopped && m_claim < m_posted)
                    renderClaimed(lock);
            });
        }
    }

    // Claims the lowest frame nobody renders yet and renders it with the lock released.
    void renderClaimed(std::unique_lock<std::mutex>& lock)
    {
        const int64_t n = m_claim++;
        Slot& slot = m_slots[static_cast<size_t>(n % kRing)];
        slot.frame = n;
        slot.state = Slot::Rendering;
        lock.unlock();
        // Pictures of tracks that begin within the next two seconds decode meanwhile on other pool threads.
        const auto& f = format();
        m_renderer->prepareAhead(n, n + std::max<int64_t>(1, 2 * f.rateNum / f.rateDen));
        Slot result;
        try {
            render(n, result);
        } catch (const std::exception& e) {
            result.error = std::string("frame ") + std::to_string(n) + " does not render: " + e.what();
        }
        lock.lock();
        if (m_stopped || slot.frame != n) {
            result.clear();
            return;
        }
        slot.data = result.data;
        slot.stride = result.stride;
        slot.strideY = result.strideY;
        slot.strideC = result.strideC;
        slot.matrix = result.matrix;
        slot.error = result.error;
        slot.state = Slot::Done;
        m_wake.notify_all();
    }

    // The frame and its limited-range yuv420p planes, written by the thread that composed it. The composed
    // frame and the planes go to the tables as they are: pooled buffers that the data's release returns.
    void render(int64_t n, Slot& out)
    {
        media::CBgraFrame frame = m_renderer->renderFrame(n);
        const int width = frame.width();
        const int height = frame.height();
        NVXContext ctx = nvx_objectGetContext(graph);
        const int chromaRows = (height + 1) / 2;
        // Plane rows of a multiple of 64 bytes: pool frames of a quarter of that width have exactly that stride.
        media::CBgraFrame y = m_planes.acquire((width + 63) / 64 * 16, height);
        media::CBgraFrame u = m_planes.acquire(((width + 1) / 2 + 63) / 64 * 16, chromaRows);
        media::CBgraFrame v = m_planes.acquire(((width + 1) / 2 + 63) / 64 * 16, chromaRows);
        out.stride = frame.stride();
        out.strideY = y.stride();
        out.strideC = u.stride();
        out.matrix = media::matrixForSize(width, height);
        media::kernels::bgraToYuv420p(
            media::kernels::ImageView(frame),
            media::kernels::YuvPlanes{y.data(), u.data(), v.data(), out.strideY, out.strideC, out.strideC}, out.matrix);
        out.data[0] = handOver(ctx, std::move(frame));
        out.data[1] = handOver(ctx, std::move(y));
        out.data[2] = handOver(ctx, std::move(u));
        out.data[3] = handOver(ctx, std::move(v));
        for (NVXData d : out.data)
            if (!d)
                throw std::bad_alloc();
    }

    // The pixels as nvx data without a copy; nullptr when nvx cannot take them.
    static NVXData handOver(NVXContext ctx, media::CBgraFrame frame)
    {
        auto* held = new media::CBgraFrame(std::move(frame));
        NVXData d = nvx_wrapData(ctx, held->data(), static_cast<size_t>(held->stride()) * held->height(),
                                 [](void* user) noexcept {
                                     auto* frame = static_cast<media::CBgraFrame*>(user);
                                     media::releasePooledFrame(std::move(*frame));
                                     delete frame;
                                 },
                                 held);
        if (!d)
            delete held;
        return d;
    }

    NVXTable makeTable(const Slot& slot) const
    {
        const auto& f = format();
        NVXTable t = nvx_newTable(context());
        nvx_tableSetString(t, "mediatype", "video");
        nvx_tableSetString(t, "format", "rgb.interleaved");
        nvx_tableSetInt(t, "bitsperpixel", 32);
        nvx_tableSetInt(t, "rgb.offset.r", 16);
        nvx_tableSetInt(t, "rgb.offset.g", 8);
        nvx_tableSetInt(t, "rgb.offset.b", 0);
        nvx_tableSetInt(t, "width", f.width);
        nvx_tableSetInt(t, "height", f.height);
        nvx_tableSetData(t, "data", slot.data[0]);
        nvx_tableSetInt(t, "linedelta", slot.stride);
        nvx_tableSetInt(t, "firstlineoffset", 0);
        nvx_tableSetDouble(t, "presentationtime", static_cast<double>(slot.frame) * f.rateDen / f.rateNum);
        nvx_tableSetDouble(t, "duration", static_cast<double>(f.rateDen) / f.rateNum);
        nvx_tableSetInt(t, "frameindex", slot.frame);
        nvx_tableSetFract(t, "framerate", 0, f.rateNum, f.rateDen);
        nvx_tableSetDouble(t, "pixelaspectratio", m_pixelAspect);
        nvx_tableSetString(t, "alt.format", "yuv420p");
        nvx_tableSetData(t, "alt.data", slot.data[1]);
        nvx_tableSetData(t, "alt.data.1", slot.data[2]);
        nvx_tableSetData(t, "alt.data.2", slot.data[3]);
        nvx_tableSetInt(t, "alt.linedelta", slot.strideY);
        nvx_tableSetInt(t, "alt.linedelta.1", slot.strideC);
        nvx_tableSetInt(t, "alt.linedelta.2", slot.strideC);
        nvx_tableSetString(t, "alt.colorspace", media::matrixName(slot.matrix));
        return t;
    }

    std::shared_ptr<render::CRenderer> m_renderer;
    double m_pixelAspect;
    int64_t m_frames;
    const int m_depth;    // frames rendered ahead at once, at most kRing
    int64_t m_emit = 0;   // the next frame to hand on
    int64_t m_posted = 0; // frames a pool task was posted for
    int64_t m_claim = 0;  // the next frame nobody renders yet
    bool m_released = false;
    std::array<Slot, kRing> m_slots;
    media::CFramePool m_planes{4};
};

// ---- kestrel.audio ---------------------------------------------------------------------------------------------

class CAudioCore final : public CNodeCore
{
public:
    static constexpr int kBlock = 1024;

    explicit CAudioCore(std::unique_ptr<render::CAudioMixer> mixer) : m_mixer(std::move(mixer)) {}

protected:
    const char* name() const override { return "kestrel.audio"; }

    void dropAhead() override { m_blocks.clear(); }

    NVXTable next(std::string& error) override
    {
        if (m_float < 0)
            m_float = downstreamWantsFloat() ? 1 : 0;
        std::unique_lock lock(m_mutex);
        const auto deadline = std::chrono::steady_clock::now() + kMaxWait;
        for (;;) {
            if (!m_error.empty()) {
                error = m_error;
                return nullptr;
            }
            if (!m_blocks.empty())
                break;
            if (m_mixedAll)
                return endOfStream(context(), "audio");
            if (!m_mixing) {
                mixBlocks(lock, 1); // the pool is busy elsewhere: mix the one needed now here
                continue;
            }
            if (m_wake.wait_until(lock, deadline) == std::cv_status::timeout && m_blocks.empty() && !m_mixedAll &&
                m_error.empty())
                return nullptr;
        }
        Block block = std::move(m_blocks.front());
        m_blocks.pop_front();
        m_queued -= block.frames;
        scheduleMix();
        lock.unlock();
        return makeTable(block);
    }

private:
    struct Block
    {
        int64_t start = 0;
        int frames = 0;
        std::vector<float> samples;
    };

    bool downstreamWantsFloat() const
    {
        NVXValue v = nullptr;
        if (!nvx_portFindDownstreamFormat(graph, outPort, "format", &v))
            return false;
        NVXTable probe = nvx_newTable(context());
        nvx_tableSet(probe, "format", v);
        const char* f = nvx_tableGetString(probe, "format");
        const bool isFloat = f && (std::strncmp(f, "flt", 3) == 0 || std::strncmp(f, "dbl", 3) == 0);
        nvx_release(probe);
        return isFloat;
    }

    // Keeps one second mixed ahead, on the pool (under m_mutex).
    void scheduleMix()
    {
        if (m_mixing || m_mixedAll || m_queued >= m_mixer->rate() || !m_error.empty())
            return;
        m_mixing = true;
        post([this] {
            std::unique_lock lock(m_mutex);
            m_mixing = false;
            if (!m_stopped)
                mixBlocks(lock, INT32_MAX);
        });
    }

    // Mixes up to `count` blocks, or until a second is queued, with the lock released while mixing.
    void mixBlocks(std::unique_lock<std::mutex>& lock, int count)
    {
        m_mixing = true;
        for (int i = 0; i < count && m_queued < m_mixer->rate() && !m_mixedAll && !m_stopped; ++i) {
            Block block;
            block.start = m_mixer->position();
            block.samples.resize(static_cast<size_t>(kBlock) * m_mixer->channels());
            lock.unlock();
            try {
                block.frames = m_mixer->read(block.samples.data(), kBlock);
            } catch (const std::exception& e) {
                lock.lock();
                m_error = std::string("the sound does not mix: ") + e.what();
                break;
            }
            lock.lock();
            if (block.frames == 0) {
                m_mixedAll = true;
                break;
            }
            m_queued += block.frames;
            m_blocks.push_back(std::move(block));
            m_wake.notify_all();
        }
        m_mixing = false;
        m_wake.notify_all();
    }

    NVXTable makeTable(const Block& block) const
    {
        const int channels = m_mixer->channels();
        const size_t samples = static_cast<size_t>(block.frames) * channels;
        NVXData data = nvx_newData(context(), samples * (m_float ? sizeof(float) : sizeof(int16_t)));
        if (!data)
            throw std::bad_alloc();
        if (m_float)
            std::memcpy(nvx_dataGetPointer(data), block.samples.data(), samples * sizeof(float));
        else
            render::floatToS16(block.samples.data(), reinterpret_cast<int16_t*>(nvx_dataGetPointer(data)), samples);
        NVXTable t = nvx_newTable(context());
        nvx_tableSetString(t, "mediatype", "audio");
        nvx_tableSetString(t, "format", m_float ? "flt" : "pcm.s16");
        nvx_tableSetInt(t, "samplerate", m_mixer->rate());
        nvx_tableSetInt(t, "channels", channels);
        nvx_tableSetInt(t, "samples", block.frames);
        nvx_tableSetData(t, "data", data);
        nvx_tableSetDouble(t, "presentationtime", static_cast<double>(block.start) / m_mixer->rate());
        nvx_release(data);
        return t;
    }

    std::unique_ptr<render::CAudioMixer> m_mixer; // used by one thread at a time (m_mixing)
    int m_float = -1;
    std::deque<Block> m_blocks;
    int64_t m_queued = 0;
    bool m_mixing = false;
    bool m_mixedAll = false;
    std::string m_error;
};

// ---- glue ------------------------------------------------------------------------------------------------------

struct NodeHolder
{
    std::shared_ptr<CNodeCore> core;
};

int32_t nodeConnect(NVXGraph, NVXId, NVXId, NVXList queue, void* user) noexcept
{
    static_cast<NodeHolder*>(user)->core->out = queue;
    return 1;
}

int32_t nodeWork(NVXGraph, NVXId, void* user) noexcept
{
    auto& core = *static_cast<NodeHolder*>(user)->core;
    try {
        return core.work();
    } catch (const std::exception& e) {
        nvx_setLastError(nvx_objectGetContext(core.graph), "source node: %s", e.what());
        return 0;
    }
}

void nodeDestroy(void* user) noexcept
{
    auto* holder = static_cast<NodeHolder*>(user);
    holder->core->destroyed();
    delete holder;
}

class CSourceNodeObject final : public TRefObject<INVXSourceNode>
{
public:
    CSourceNodeObject(std::shared_ptr<CNodeCore> core, NVXId node, NVXId port)
        : m_core(std::move(core)), m_node(node), m_port(port)
    {}
    uint64_t outputPortId() const noexcept override { return m_port; }
    uint64_t nodeId() const noexcept override { return m_node; }

protected:
    ~CSourceNodeObject() override { m_core->stop(); }

private:
    std::shared_ptr<CNodeCore> m_core;
    NVXId m_node;
    NVXId m_port;
};

NVXList portFormats(NVXContext ctx, NVXTable format)
{
    NVXList list = nvx_newList(ctx, -1);
    nvx_listPushBack(list, format);
    nvx_release(format);
    return list;
}

INVXSourceNode* addNode(NVXGraph graph, std::shared_ptr<CNodeCore> core, const char* nodeName, const char* portName,
                        NVXTable format)
{
    core->graph = graph;
    auto* holder = new NodeHolder{core};
    core->node = nvx_graphNewNode(graph, nodeName, holder, nodeWork, nodeDestroy);
    if (!core->node) {
        delete holder;
        nvx_release(format);
        throw CEngineError(KESTREL_ERR_INTERNAL, std::string("cannot create the node ") + nodeName);
    }
    // From here on the graph owns the holder and frees it with the node.
    NVXList formats = portFormats(nvx_objectGetContext(graph), format);
    core->outPort =
        nvx_nodeAddPort(graph, core->node, portName, NVX_PORT_OUT, NVX_PORT_DATA, formats, 1, 1, nodeConnect);
    nvx_release(formats);
    if (!core->outPort)
        throw CEngineError(KESTREL_ERR_INTERNAL, std::string("cannot add the port ") + portName);
    const NVXId node = core->node;
    const NVXId outPort = core->outPort;
    return new CSourceNodeObject(std::move(core), node, outPort);
}

} // namespace

// The sound half of a description needs no effects: only the picture half is resolved.
std::shared_ptr<render::Description> readDescription(const char* text, bool resolve, const char* filterBase,
                                                     const char* animationBase)
{
    if (!text)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "no render description");
    try {
        auto description = render::parseDescription(text);
        if (!resolve)
            return description;
        render::EffectBases bases;
        bases.filterBase = filterBase ? filterBase : "";
        bases.animationBase = animationBase ? animationBase : "";
        bases.programFolder = hostServices().programFolder;
        render::resolveEffects(*description, bases);
        return description;
    } catch (const render::CRenderError& error) {
        throw CEngineError(error.code(), error.what());
    }
}

std::shared_ptr<render::CRenderer> preparedRenderer(IContext* context, const char* text, const char* filterBase,
                                                    const char* animationBase, const render::RenderFormat& format,
                                                    bool forExport)
{
    // Both passes of an encode (and a preview of the same show) share one prepared description: its documents
    // are painted once, here, on the creating thread. The descriptions registered on the context are part of what
    // was prepared, so they are part of the key.
    const auto infileTexts = registeredInfiles(context);
    const std::string ownText = text ? text : "";
    std::string keyText = std::to_string(ownText.size()) + ":" + ownText;
    for (const auto& [id, infile] : infileTexts)
        keyText += "|" + std::to_string(id.size()) + ":" + id + std::to_string(infile.size()) + ":" + infile;
    const auto prepare = [&](std::shared_ptr<render::CDocumentSource> documents) {
        auto description = readDescription(text, true, filterBase, animationBase);
        render::RenderOptions options;
        for (const auto& [id, infile] : infileTexts)
            options.infiles[id] = readDescription(infile.c_str(), true, filterBase, animationBase);
        options.documents = std::move(documents);
        options.keepDecodedPictures = !forExport;
        try {
            return std::make_shared<render::CRenderer>(std::move(description), format, options);
        } catch (const render::CRenderError& error) {
            throw CEngineError(error.code(), error.what());
        }
    };
    // An export's renderer keeps no decoded pictures, a preview's does: the two are not shared.
    return sharedRenderer(preparedKey(keyText.c_str(), filterBase, animationBase, format) +
                              (forExport ? "|export" : "|preview"),
                          prepare);
}

INVXSourceNode* createAnimationNode(const KestrelNodeRequest* request, const KestrelVideoNodeSettings* settings)
{
    if (!request || !request->graph || !settings)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "an animation node needs a graph and its settings");
    if (!settings->renderDescription)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "no render description");
    render::RenderFormat format;
    if (settings->width > 0 && settings->height > 0) {
        format.width = settings->width;
        format.height = settings->height;
    }
    if (settings->frameRateNum > 0 && settings->frameRateDen > 0) {
        format.rateNum = settings->frameRateNum;
        format.rateDen = settings->frameRateDen;
    }
    double pixelAspect = 1.0;
    if (settings->pixelAspectNum > 0 && settings->pixelAspectDen > 0)
        pixelAspect = static_cast<double>(settings->pixelAspectNum) / settings->pixelAspectDen;
    std::shared_ptr<render::CRenderer> renderer =
        preparedRenderer(request->context, settings->renderDescription, settings->filterBaseUri,
                         settings->animationBaseUri, format, true);
    NVXContext ctx = nvx_objectGetContext(request->graph);
    NVXTable port = nvx_newTable(ctx);
    nvx_tableSetString(port, "mediatype", "video");
    nvx_tableSetString(port, "format", "rgb.interleaved");
    nvx_tableSetInt(port, "bitsperpixel", 32);
    nvx_tableSetInt(port, "width", format.width);
    nvx_tableSetInt(port, "height", format.height);
    nvx_tableSetFract(port, "framerate", 0, format.rateNum, format.rateDen);
    return addNode(request->graph, std::make_shared<CAnimationCore>(std::move(renderer), pixelAspect),
                   "kestrel.animation", "kestrel.animation.out", port);
}

INVXSourceNode* createAudioNode(const KestrelNodeRequest* request, const KestrelAudioNodeSettings* settings)
{
    if (!request || !request->graph || !settings)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "an audio node needs a graph and its settings");
    auto description = readDescription(settings->renderDescription, false, nullptr, nullptr);
    const int rate = settings->sampleRate > 0 ? settings->sampleRate : 44100;
    auto mixer = std::make_unique<render::CAudioMixer>(std::move(description), rate, 2);
    NVXContext ctx = nvx_objectGetContext(request->graph);
    NVXTable port = nvx_newTable(ctx);
    nvx_tableSetString(port, "mediatype", "audio");
    nvx_tableSetInt(port, "samplerate", rate);
    nvx_tableSetInt(port, "channels", 2);
    return addNode(request->graph, std::make_shared<CAudioCore>(std::move(mixer)), "kestrel.audio",
                   "kestrel.audio.out", port);
}

} // namespace kestrel::engine
