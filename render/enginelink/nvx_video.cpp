/*
 * Grabs single pictures or a run of them from a video file through an engine graph that ends in a
 * sink of our own. A request reports the grabber to the manager, takes its lock, opens the graph
 * if needed, seeks, and steps the graph until the wanted picture has come. The sink's callbacks
 * run inside those steps and hand the tables to handleTable, which stores pictures in members the
 * request then empties. The manager closes graphs left idle, and the next request builds a new
 * one. Its lock is taken before a grabber's, not after.
 */
#include "render/enginelink/nvx_video.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "render/model/host.h"

namespace med {

namespace {

constexpr const char* kSinkName = "dump";
constexpr const char* kSinkPort = "dump.videoin";
constexpr const char* kImageConverter = "ffmpeg05.imageconverter";
constexpr const char* kFrameRateConverter = "framerateconvert";
constexpr const char* kImageResizer = "ffmpeg05.imageresizer";
// Larger pictures are not taken from a table.
constexpr std::int64_t kMaxSide = 16384;
// Times from the graph are sums of doubles: a frame meant to lie at a time may come out a hair before it.
constexpr double kTimeSlack = 1e-6;
constexpr int kMaxStepsWithoutFrame = 10000;
constexpr std::uint32_t kIdleMilliseconds = 30000;

// "file://" and the path, its bytes outside the unreserved set escaped.
std::string fileUri(const wxFileName& file)
{
    const wxString path = file.GetFullPath();
    const wxScopedCharBuffer utf8 = path.utf8_str();
    std::string uri = "file://";
    static const char* hex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < utf8.length(); ++i) {
        const auto c = static_cast<unsigned char>(utf8.data()[i]);
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::int64_t intOf(NVXTable table, const char* key, std::int64_t fallback)
{
    std::int64_t value = 0;
    return nvx_tableGetInt(table, key, &value) ? value : fallback;
}

// The count of milliseconds is cut to 32 bits and wraps after about 49.7 days; cleanUp takes
// differences in the same width, which come out right across the wrap.
std::uint32_t systemTicks()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

[[noreturn]] void raiseError(const std::string& text)
{
    throw peru::CError(peru::String(text), peru::String::null());
}

// The application object's engine handler (raising when there is none), and its grabber manager.
peru::P<CKestrelHandler> hostHandler(peru::P<CNVXVideoManager>& manager)
{
    const IHost* host = getHost();
    const peru::P<peru::IBase> engine = host ? host->getEngineHandler() : nullptr;
    peru::P<CKestrelHandler> handler(dynamic_cast<CKestrelHandler*>(engine.get()));
    if (!handler)
        raiseError("CNVXVideo: the media engine is not available");
    const peru::P<peru::IBase> videos = host->getVideoManager();
    manager = peru::P<CNVXVideoManager>(dynamic_cast<CNVXVideoManager*>(videos.get()));
    return handler;
}

} // namespace

// One per sink node; the graph owns it.
struct CNVXVideo::CSinkNode
{
    CNVXVideo* grabber = nullptr;
    NVXId id = 0;
    std::vector<NVXList> queues;
};

CNVXVideo::CNVXVideo(const wxFileName& file, std::int32_t sizeMode) : m_file(file), m_sizeMode(sizeMode)
{
    initialise(*hostHandler(m_manager));
}

CNVXVideo::CNVXVideo(const wxFileName& file, std::int32_t sizeMode, const peru::P<CKestrelHandlerMovieInfo>& movieInfo)
    : m_file(file), m_sizeMode(sizeMode)
{
    // The address is passed even when movieInfo holds null: that a pointer is there tells
    // initialise not to probe the file again.
    initialise(*hostHandler(m_manager), &movieInfo);
}

CNVXVideo::CNVXVideo(const wxFileName& file, std::int32_t sizeMode, CKestrelHandler& handler,
                     const peru::P<CNVXVideoManager>& manager)
    : m_file(file), m_sizeMode(sizeMode), m_manager(manager)
{
    initialise(handler);
}

void CNVXVideo::initialise(CKestrelHandler& handler, const peru::P<CKestrelHandlerMovieInfo>* movieInfo)
{
    m_display = handler.queryDisplayInfo();
    // Flag 1 asks for a licence-free video decoder. A null answer does not fail the construction;
    // open raises later, when there is no decoder name to build the chain with.
    m_movieInfo = movieInfo ? *movieInfo : handler.readMediaInfo(m_file.GetFullPath(), 0, 0, 0.0, 1, nullptr);
    m_modules.Add("zvk_ffmpeg05.dll");
    if (m_movieInfo && !m_movieInfo->getVideoDecoderModule().empty())
        m_modules.Add(m_movieInfo->getVideoDecoderModule());

    const double aspect = m_display->getAspectRatio() > 0 ? m_display->getAspectRatio() : 4.0 / 3.0;
    const std::int32_t width = m_sizeMode == 1   ? 96
                               : m_sizeMode == 2 ? 90
                               : m_sizeMode == 3 ? 50
                                                 : m_display->getOutputWidth();
    m_sinkWidth = width;
    // At 4:3, mode 1 gives 96 x 72 as computed. The other modes round up to an even height: mode 2
    // has 90 / 1.333 = 67.5, cut to 67 and raised to 68.
    m_sinkHeight = m_sizeMode == 1 ? static_cast<std::int32_t>(width / aspect)
                                   : ((static_cast<std::int32_t>(width / aspect) + 1) & ~1);
}

CNVXVideo::~CNVXVideo()
{
    // First, so that a clean-up pass that is closing this grabber ends before its members do.
    if (m_manager)
        m_manager->unregister(this);
    close();
}

bool CNVXVideo::isOpen() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_open;
}

void CNVXVideo::open()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    openLocked();
}

void CNVXVideo::close()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    closeLocked();
}

// Builds the graph from nothing, with m_lock held by the caller; an open graph is kept. If a step
// raises, what was built so far is torn down before the error goes on, so the next call starts
// afresh.
void CNVXVideo::openLocked()
{
    if (m_open)
        return;
    if (!nvx_create(m_context.put()) || !m_context) {
        m_context.release();
        raiseError("CNVXVideo: cannot create NVXContext object");
    }
    try {
        for (const wxString& module : m_modules)
            nvx_loadPluginModule(m_context.get(), module.utf8_str());
        m_graph.reset(nvx_newGraph(m_context.get(), 1));
        if (!m_graph)
            raiseError("CNVXVideo: cannot create NVXGraph object");
        const mge::kestrel::CTableRef read(nvx_newTable(m_context.get()));
        if (!read)
            raiseError("CNVXVideo: cannot create NVXTable object");
        nvx_tableSetString(read.get(), "uri", fileUri(m_file).c_str());
        nvx_tableSetDouble(read.get(), "wantvideo", 1.0);
        nvx_tableSetDouble(read.get(), "wantaudio", 0.0);
        // Before the chain is built, because buildDecoderChain looks the sink up by its name.
        addSinkNode();
        mge::kestrel::CNodeRef readNode;
        const std::int32_t added =
            nvx_graphAddNewStaticCommandNode(m_graph.get(), "read", read.get(), "command:read", readNode.put());
        const NVXId readId = added && readNode ? nvx_nodeGetID(readNode.get()) : 0;
        if (!readId)
            raiseError("CNVXVideo: cannot add new command node for input parameters");
        const wxString decoder = m_movieInfo ? m_movieInfo->getVideoDecoder() : wxString();
        m_ffmpegDecoder = decoder.Contains("ffmpeg");
        if (!buildDecoderChain(readId))
            raiseError("CNVXVideo: could not build NVX Graph with decoder: " + std::string(decoder.utf8_str()));
    } catch (...) {
        closeLocked();
        throw;
    }
    // Set before priming: should the graph fail there, work closes it and clears m_open, and
    // setting it afterwards would claim a graph that is gone.
    m_open = true;
    // -1 means the file's first frame time is not known yet. closeLocked keeps the value, so a
    // reopened graph is not primed again.
    if (m_baseTime == -1.0)
        prime();
}

void CNVXVideo::closeLocked()
{
    // The graph first: its sink node still reaches this object until then.
    m_graph.reset();
    if (m_sinkPlugin) {
        nvx_pluginSetUserData(m_sinkPlugin.get(), nullptr);
        nvx_removePlugin(m_context.get(), m_sinkPlugin.get());
    }
    m_sinkPlugin.reset();
    m_sinkFormats.reset();
    // After the plugin, whose removal needs it. The times m_baseTime and m_lastFrameTime outlive
    // the context, as seek compares and converts with them.
    m_context.reset();
    m_current = wxImage();
    m_decoder = 0;
    m_frameRateConverter = 0;
    m_open = false;
}

// Describes the pictures the sink accepts, registers the sink's plugin and creates its node. The
// list must be complete first, since creating the node runs createSinkNode, which gives the list
// to the port.
void CNVXVideo::addSinkNode()
{
    m_sinkFormats.reset(nvx_newList(m_context.get(), -1));
    const mge::kestrel::CTableRef held(nvx_newTable(m_context.get()));
    const NVXTable format = held.get();
    if (m_sinkFormats && format) {
        nvx_tableSetString(format, "portclass", "data");
        nvx_tableSetString(format, "mediatype", "video");
        nvx_tableSetString(format, "format", "rgb.interleaved");
        nvx_tableSetInt(format, "bitsperpixel", 32);
        nvx_tableSetInt(format, "rgb.bits.r", 8);
        nvx_tableSetInt(format, "rgb.bits.g", 8);
        nvx_tableSetInt(format, "rgb.bits.b", 8);
        // Offsets within the 32-bit pixel: blue lies lowest, so on a little-endian machine the
        // bytes come as B, G, R and an unused one, the order pictureOf reads.
        nvx_tableSetInt(format, "rgb.offset.r", 16);
        nvx_tableSetInt(format, "rgb.offset.g", 8);
        nvx_tableSetInt(format, "rgb.offset.b", 0);
        nvx_tableSetFract(format, "framerate", 0, 25, 1);
        nvx_tableSetInt(format, "width", m_sinkWidth);
        nvx_tableSetInt(format, "height", m_sinkHeight);
        nvx_listPushBack(m_sinkFormats.get(), format);
    }
    m_sinkPlugin.reset(nvx_newPlugin(m_context.get(), kSinkName));
    if (m_sinkPlugin) {
        nvx_pluginSetUserData(m_sinkPlugin.get(), this);
        nvx_pluginSetCreateNodeCallback(m_sinkPlugin.get(), &createSinkNode);
        nvx_addPlugin(m_context.get(), m_sinkPlugin.get());
    }
    // A sink that cannot be made shows as a chain that cannot be connected to it.
    nvx_graphDirectCreateNode(m_graph.get(), kSinkName, 0);
}

NVXId CNVXVideo::createSinkNode(NVXPlugin plugin, NVXGraph graph, const char*, std::int32_t, void*) noexcept
{
    auto* grabber = static_cast<CNVXVideo*>(nvx_pluginGetUserData(plugin));
    if (!grabber)
        return 0;
    auto* record = new (std::nothrow) CSinkNode;
    if (!record)
        return 0;
    record->grabber = grabber;
    // From a successful return on, the graph owns the record and frees it through destroySinkNode;
    // until then it is deleted here.
    const NVXId id = nvx_graphNewNode(graph, kSinkName, record, &workSink, &destroySinkNode);
    if (!id) {
        delete record;
        return 0;
    }
    record->id = id;
    nvx_nodeAddPort(graph, id, kSinkPort, NVX_PORT_IN, NVX_PORT_DATA, grabber->m_sinkFormats.get(), 0, -1,
                    &connectSink);
    return id;
}

std::int32_t CNVXVideo::connectSink(NVXGraph, NVXId, NVXId, NVXList queue, void* nodeUser) noexcept
{
    auto* record = static_cast<CSinkNode*>(nodeUser);
    // A null queue takes back a connection that did not come about; this sink keeps only what it accepted,
    // and the refused one was the last it was told of.
    if (!queue) {
        if (!record->queues.empty())
            record->queues.pop_back();
        return 1;
    }
    try {
        record->queues.push_back(queue);
    } catch (...) {
        return 0;
    }
    nvx_listSetCapacity(queue, 1);
    return 1;
}

std::int32_t CNVXVideo::workSink(NVXGraph graph, NVXId node, void* nodeUser) noexcept
{
    auto* record = static_cast<CSinkNode*>(nodeUser);
    try {
        for (NVXList queue : record->queues) {
            if (const mge::kestrel::CTableRef table{static_cast<NVXTable>(nvx_listPopFront(queue))}) {
                const bool end = intOf(table.get(), "endofstream", 0) != 0;
                record->grabber->handleTable(table.get());
                if (end)
                    nvx_nodeSetFinishedForNow(graph, node, 1);
            }
        }
        return 1;
    } catch (...) {
        // Whatever handleTable or a listener raises is turned into the engine's error here; the
        // failed step then makes work close the graph.
        nvx_setLastError(nvx_objectGetContext(graph), "CNVXVideo: the frame could not be taken");
        return 0;
    }
}

void CNVXVideo::destroySinkNode(void* nodeUser) noexcept
{
    delete static_cast<CSinkNode*>(nodeUser);
}

// Connects read command, decoder, converter, frame rate converter, resizer, converter and sink in
// that order. An id of 0 stands for a missing node or port; port and connect pass it on as a
// failure, so the checks can wait until the connections are made. False makes openLocked raise and
// clear away the partial graph.
bool CNVXVideo::buildDecoderChain(NVXId readNode)
{
    const std::string decoderName = m_movieInfo ? std::string(m_movieInfo->getVideoDecoder().utf8_str()) : "";
    if (decoderName.empty())
        return false;
    const NVXId decoder = nvx_graphDirectCreateNodeInBox(m_graph.get(), decoderName.c_str(), 0);
    if (!decoder)
        return false;
    const auto port = [this](NVXId node, const std::string& name) {
        return node ? nvx_graphFindNodePort(m_graph.get(), node, name.c_str()) : NVXId(0);
    };
    const auto connect = [this](NVXId a, NVXId b) { return a && b && nvx_graphCreateConnection(m_graph.get(), a, b); };
    if (!connect(port(decoder, decoderName + ".commandin"), port(readNode, "command:read")))
        return false;
    const NVXId decoded = port(decoder, decoderName + ".video.0");
    if (!decoded)
        return false;
    const NVXId converterB = nvx_graphDirectCreateNode(m_graph.get(), kImageConverter, 0);
    const NVXId frameRate = nvx_graphDirectCreateNode(m_graph.get(), kFrameRateConverter, 0);
    const NVXId resizer = nvx_graphDirectCreateNode(m_graph.get(), kImageResizer, 0);
    const NVXId converterA = nvx_graphDirectCreateNode(m_graph.get(), kImageConverter, 0);
    const NVXId sink = nvx_graphFindNode(m_graph.get(), kSinkName);
    const NVXId bOut = port(converterB, "ffmpeg05.imageconvert.out");
    const NVXId frameRateOut = port(frameRate, "framerateconvert.out");
    const NVXId resizerOut = port(resizer, "ffmpeg05.imageresize.out");
    const NVXId aOut = port(converterA, "ffmpeg05.imageconvert.out");
    if (!connect(decoded, port(converterB, "ffmpeg05.imageconvert.in")) ||
        !connect(bOut, port(frameRate, "framerateconvert.in")) ||
        !connect(frameRateOut, port(resizer, "ffmpeg05.imageresize.in")) ||
        !connect(resizerOut, port(converterA, "ffmpeg05.imageconvert.in")) || !connect(aOut, port(sink, kSinkPort)))
        return false;
    m_decoder = decoder;
    m_frameRateConverter = frameRate;
    return true;
}

void CNVXVideo::prime()
{
    m_priming = true;
    work([this] { return m_baseTime >= 0 || m_endOfStream; }, kMaxStepsWithoutFrame);
    // A file that gave no frame counts from 0, which also keeps the next opening from priming once
    // more.
    if (m_baseTime < 0)
        m_baseTime = 0.0;
    m_priming = false;
}

void CNVXVideo::seek(double seconds)
{
    // An end met by the last request would otherwise stop the new run before its first step.
    m_endOfStream = false;
    // A decoder of ours moves backwards on "skiptotime" too; still, going back starts from a fresh graph, so
    // that nothing of the later position is left in it.
    if (m_ffmpegDecoder || (m_lastFrameTime > 0 && seconds < m_lastFrameTime)) {
        closeLocked();
        openLocked();
        if (!m_open)
            return;
    }
    m_requested = seconds;
    const mge::kestrel::CTableRef command(nvx_newTable(m_context.get()));
    if (!command)
        return;
    nvx_tableSetString(command.get(), "command", "skiptotime");
    // Aims one second early, in the graph's own time, and leaves it to handleTable to drop the
    // frames before the wanted one. For 10 s with a first frame at 0.5 s the command says 9.5; for
    // 0.2 s and a base of 0 it is held at 0.
    nvx_tableSetDouble(command.get(), "presentationtime", std::max(0.0, seconds - 1.0 + m_baseTime));
    nvx_graphDoNodeCommand(m_graph.get(), m_decoder, command.get());
    nvx_graphDoNodeCommand(m_graph.get(), m_frameRateConverter, command.get());
}

// Steps the graph until it is finished, stop agrees or too many steps pass without a table. False
// is returned for that last case alone; after a failed step the answer is true and m_open is
// false.
bool CNVXVideo::work(const std::function<bool()>& stop, int maxIdleSteps)
{
    nvx_graphSetAllFinishedForNow(m_graph.get(), 0);
    int idle = 0;
    bool limited = false;
    while (!nvx_graphGetFinishedForNow(m_graph.get()) && !stop()) {
        if (idle > maxIdleSteps) {
            limited = true;
            break;
        }
        // Tables are counted even if handleTable drops them, so skipping a long stretch before the
        // wanted time does not count as idling.
        const std::uint64_t taken = m_tablesTaken;
        if (!nvx_graphWork(m_graph.get())) {
            std::fputs(mge::kestrel::logText(m_context.get()).c_str(), stdout);
            std::fflush(stdout);
            // A failed graph stays failed: the next request starts a fresh one.
            closeLocked();
            return true;
        }
        idle = m_tablesTaken == taken ? idle + 1 : 0;
    }
    if (!nvx_graphGetFinishedForNow(m_graph.get()))
        nvx_graphSetAllFinishedForNow(m_graph.get(), 1);
    return !limited;
}

void CNVXVideo::handleTable(NVXTable table)
{
    ++m_tablesTaken;
    if (intOf(table, "endofstream", 0) != 0) {
        m_current = blankPicture();
        m_endOfStream = true;
        return;
    }
    if (!nvx_tableHas(table, "data"))
        return;
    double time = 0;
    nvx_tableGetDouble(table, "presentationtime", &time);
    if (m_baseTime < 0)
        m_baseTime = time;
    const double t = time - m_baseTime;
    // Noted before frames are dropped, since seek judges by it how far the graph has run.
    m_lastFrameTime = t;
    // Frames between the early seek target and the request end here. For a request of 2.0, 1.96 is
    // dropped and 1.9999995 is kept, thanks to the slack.
    if (m_priming || (m_requested >= 0 && t < m_requested - kTimeSlack))
        return;
    // The first frame past the end closes the range and is not delivered; a frame at the end
    // itself still is.
    if (m_rangeMode && t > m_rangeEnd + kTimeSlack) {
        m_rangeDone = true;
        return;
    }
    wxImage picture = pictureOf(table, intOf(table, "width", 0), intOf(table, "height", 0));
    if (!picture.IsOk())
        return;
    if (!m_rangeMode) {
        m_current = picture;
        return;
    }
    Frame record{t, picture};
    if (!m_listener) {
        m_frames.push_back(std::move(record));
        return;
    }
    bool stopRange = false;
    // The listener's answer decides whether the frame is kept, stopRange whether it was the last;
    // the two are independent, so a final frame can still be kept.
    if (m_listener->frame(record, stopRange))
        m_frames.push_back(std::move(record));
    if (stopRange)
        m_rangeDone = true;
}

wxImage CNVXVideo::pictureOf(NVXTable table, std::int64_t width, std::int64_t height) const
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const std::int64_t lineDelta = intOf(table, "linedelta", 0);
    // The last row need not be padded, so the data must hold linedelta x (height - 1) + 4 x width
    // bytes: 96 x 72 with a linedelta of 384 needs 27648.
    if (!nvx_tableGetData(table, "data", &data, &size) || !data || width <= 0 || height <= 0 || width > kMaxSide ||
        height > kMaxSide || lineDelta < width * 4 ||
        static_cast<std::uint64_t>(lineDelta * (height - 1) + width * 4) > static_cast<std::uint64_t>(size))
        return wxImage();
    // The sink asked for B, G, R, X bytes; the image holds R, G, B.
    wxImage picture(static_cast<int>(width), static_cast<int>(height), false);
    unsigned char* out = picture.GetData();
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* in = data + y * lineDelta;
        for (std::int64_t x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }

    const double aspect = m_display->getAspectRatio() > 0 ? m_display->getAspectRatio() : 4.0 / 3.0;
    const int w = std::min(static_cast<int>(width), static_cast<int>(m_display->getOutputWidth()));
    const int h = std::max(1, static_cast<int>(w / aspect));
    double pixelAspect = 1.0;
    // The negated comparison also catches NaN, which would pass a plain test for <= 0.
    if (!nvx_tableGetDouble(table, "pixelaspectratio", &pixelAspect) || !(pixelAspect > 0) ||
        !std::isfinite(pixelAspect))
        pixelAspect = 1.0;
    const int scaledWidth = std::clamp(static_cast<int>(w * pixelAspect), 1, static_cast<int>(kMaxSide));
    if (scaledWidth != picture.GetWidth() || h != picture.GetHeight())
        picture.Rescale(scaledWidth, h, wxIMAGE_QUALITY_BILINEAR);
    if (scaledWidth == w)
        return picture;
    // Centred on a canvas of the frame's width; what the picture leaves open is transparent.
    wxImage canvas(w, h, true);
    // InitAlpha makes an image without a mask opaque, so the alpha is cleared before the picture's
    // part is set to 255.
    canvas.InitAlpha();
    std::memset(canvas.GetAlpha(), 0, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // Negative for a picture wider than the canvas, whose sides are then cut: with 96 and 120,
    // left is -12 and columns 12 to 107 are shown. With 72 it is 12, and 12 columns stay open on
    // each side.
    const int left = (w - scaledWidth) / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = std::max(0, left); x < std::min(w, left + scaledWidth); ++x) {
            const unsigned char* from =
                picture.GetData() + (static_cast<std::size_t>(y) * scaledWidth + (x - left)) * 3;
            unsigned char* to = canvas.GetData() + (static_cast<std::size_t>(y) * w + x) * 3;
            std::memcpy(to, from, 3);
            canvas.GetAlpha()[static_cast<std::size_t>(y) * w + x] = 255;
        }
    }
    return canvas;
}

wxImage CNVXVideo::blankPicture() const
{
    const double aspect = m_display->getAspectRatio() > 0 ? m_display->getAspectRatio() : 4.0 / 3.0;
    const int width = std::max(1, static_cast<int>(m_display->getOutputWidth()));
    return wxImage(width, std::max(1, static_cast<int>(width / aspect)), true);
}

wxImage CNVXVideo::getFrameBitmap(double seconds)
{
    // Before m_lock is taken: cleanUp holds the manager's lock while it closes grabbers, so asking
    // for the two in the other order could lock both threads up.
    if (m_manager)
        m_manager->touch(this);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_rangeEnd = 0;
    openLocked();
    // A leftover picture would satisfy the stop condition at once.
    m_current = wxImage();
    m_rangeMode = false;
    if (m_open)
        seek(seconds);
    if (!m_open)
        return wxImage();
    // A graph that idles too long gives a black 100 x 100 picture, a failed one an invalid image.
    const bool delivered = work([this] { return m_endOfStream || m_current.IsOk(); }, kMaxStepsWithoutFrame);
    if (!delivered && !m_current.IsOk())
        m_current = wxImage(100, 100, true);
    // The caller gets the only reference: images are not shared between threads.
    wxImage result = m_current;
    m_current = wxImage();
    return result;
}

// Collects the frames from start to end, both included. If the graph fails on the way, what was
// gathered so far is still returned.
std::vector<CNVXVideo::Frame> CNVXVideo::getFrames(double start, double end, IBitmapRangeListener* listener)
{
    if (m_manager)
        m_manager->touch(this);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    openLocked();
    m_frames.clear();
    m_rangeEnd = end;
    m_rangeMode = true;
    m_rangeDone = false;
    m_listener = listener;
    if (m_open)
        seek(start);
    if (m_open)
        work([this] { return m_endOfStream || m_rangeDone; }, kMaxStepsWithoutFrame);
    m_listener = nullptr;
    m_rangeMode = false;
    std::vector<Frame> result;
    result.swap(m_frames);
    return result;
}

// ---- manager --------------------------------------------------------------------------------------------------

CNVXVideoManager::CNVXVideoManager() = default;

CNVXVideoManager::~CNVXVideoManager()
{
    stopCleanupThread();
}

void CNVXVideoManager::setClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_clock = std::move(clock);
}

std::uint32_t CNVXVideoManager::now() const
{
    return m_clock ? m_clock() : systemTicks();
}

// Enters a grabber or renews its time; one that cleanUp closed and removed is entered again by its
// next request.
void CNVXVideoManager::touch(CNVXVideo* grabber)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_lastUse[grabber] = now();
}

void CNVXVideoManager::unregister(CNVXVideo* grabber)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_lastUse.erase(grabber);
}

bool CNVXVideoManager::isRegistered(CNVXVideo* grabber) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastUse.count(grabber) != 0;
}

void CNVXVideoManager::cleanUp()
{
    std::lock_guard<std::mutex> lock(m_lock);
    const std::uint32_t current = now();
    for (auto it = m_lastUse.begin(); it != m_lastUse.end();) {
        // Unsigned arithmetic carries over a wrapped clock: last use 4294967000 and now 30000
        // differ by 30296, so the graph is closed. At exactly 30000 it stays open.
        if (static_cast<std::uint32_t>(current - it->second) > kIdleMilliseconds) {
            // Waits for a request in progress on that grabber. m_lock is held meanwhile, so
            // unregister, and with it the grabber's destructor, cannot get past a pass that still
            // uses the pointer.
            it->first->close();
            it = m_lastUse.erase(it);
        } else {
            ++it;
        }
    }
}

void CNVXVideoManager::startCleanupThread()
{
    if (m_thread)
        return;
    peru::createSignal(m_stop);
    peru::getThreadManager()->createThread(m_thread, peru::makeThreadFunction(this, &CNVXVideoManager::run, false));
}

void CNVXVideoManager::stopCleanupThread()
{
    if (!m_thread)
        return;
    m_stop->set();
    m_thread->join();
    m_thread.reset();
    m_stop.reset();
}

void CNVXVideoManager::run()
{
    try {
        for (;;) {
            // A pass follows every 100 waits; the signal ends any of them early, so stopping does
            // not have to sit out the whole interval.
            for (int wait = 0; wait < 100; ++wait)
                if (m_stop->wait(m_waitStep.load()))
                    return;
            cleanUp();
        }
    } catch (...) {
        // Grabbers close without raising; should one fail, idle graphs merely stay open.
    }
}

} // namespace med
