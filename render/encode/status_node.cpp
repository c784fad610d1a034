/*
 * Registers a plug-in whose nodes move tables one by one from an input queue to an output queue
 * and tell a listener about them on the way. The constructor hands the callbacks to the library.
 * createNode then makes a node with its own CNode record, and work finds that record again and
 * runs workNode on it. Queues, end-of-stream flag and picture timing belong to the record, while
 * names, format list and listener are shared by the nodes through its owner reference. A derived
 * class supplies the accepted formats and turns a table into a picture.
 */
#include "render/encode/status_node.h"

#include <atomic>
#include <chrono>

namespace kestrel::nvxstatus {

namespace {

// Null selects systemTicks(). Being atomic, it can be replaced while a work call reads it.
std::atomic<TickFunction> g_ticks{nullptr};

std::uint32_t systemTicks()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the value wraps after about 49.7 days; workNode's
    // unsigned subtraction copes with that.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::uint32_t ticks()
{
    // Loaded once, so the pointer tested is the pointer called even when another one is stored in
    // between.
    const TickFunction function = g_ticks.load();
    return function ? function() : systemTicks();
}

std::int64_t intOf(NVXTable table, const char* key, std::int64_t fallback)
{
    std::int64_t value = 0;
    return nvx_tableGetInt(table, key, &value) ? value : fallback;
}

} // namespace

void setTickFunction(TickFunction function)
{
    g_ticks.store(function);
}

// One per node the plug-in makes; the graph owns it.
struct CNVXStatusNode::CNode
{
    // The node may outlive the builder's hold on this object: it keeps it.
    peru::P<CNVXStatusNode> owner;
    NVXList input = nullptr;
    NVXList output = nullptr;
    NVXId inPort = 0;
    NVXId outPort = 0;
    NVXId id = 0;
    // Stays set once a table carried the mark; workNode then takes nothing more from the input.
    bool endOfStream = false;
    // Lets the first picture through whatever the clock says, since 0 in lastPicture is also a
    // possible tick value.
    bool pictureShown = false;
    std::uint32_t lastPicture = 0;
};

CNVXStatusNode::CNVXStatusNode(NVXContext context, const std::string& name)
    : m_context(context), m_name(name), m_inPortName(name + ".in"), m_outPortName(name + ".out"),
      m_formats(nvx_newList(context, -1))
{
    m_plugin.reset(nvx_newPlugin(context, name.c_str()));
    if (!m_plugin)
        return;
    nvx_pluginSetUserData(m_plugin.get(), this);
    nvx_pluginSetDestroyCallback(m_plugin.get(), &destroyPlugin);
    nvx_pluginSetCreateNodeCallback(m_plugin.get(), &createNode);
    // Added last, so the context gets a plug-in that already has its user data and callbacks.
    nvx_addPlugin(context, m_plugin.get());
}

CNVXStatusNode::~CNVXStatusNode()
{
    m_formats.reset();
    if (m_plugin) {
        // Nodes made before stay until their graph dies; they no longer reach this object.
        nvx_pluginSetUserData(m_plugin.get(), nullptr);
        nvx_removePlugin(m_context, m_plugin.get());
    }
}

// Kept out of the constructor, where a virtual call could not yet reach the derived class's
// addFormats.
void CNVXStatusNode::fillFormats()
{
    addFormats(m_formats.get());
}

// Milliseconds, longer for taller pictures: 1080 gives 4000, 720 gives 1000, 480 gives 250. The
// limits themselves fall to the shorter interval, so 700 gives 250, and so does the -1 of a table
// without a height.
std::uint32_t CNVXStatusNode::pictureInterval(std::int64_t height)
{
    if (height > 1000)
        return 4000;
    if (height > 700)
        return 1000;
    return 250;
}

NVXId CNVXStatusNode::createNode(NVXPlugin plugin, NVXGraph graph, const char*, std::int32_t, void*) noexcept
{
    auto* self = static_cast<CNVXStatusNode*>(nvx_pluginGetUserData(plugin));
    // The user data is null once destroyPlugin or the destructor has cleared it; 0 then reports
    // that no node was made.
    if (!self)
        return 0;
    try {
        return self->makeNode(graph);
    } catch (...) {
        // An exception leaving this noexcept callback would end the process, so it becomes the
        // same 0 that makeNode returns on failure.
        return 0;
    }
}

void CNVXStatusNode::destroyPlugin(NVXPlugin plugin, void*) noexcept
{
    nvx_pluginSetUserData(plugin, nullptr);
}

NVXId CNVXStatusNode::makeNode(NVXGraph graph)
{
    auto* record = new CNode;
    record->owner = peru::P<CNVXStatusNode>(this);
    const NVXId id = nvx_graphNewNode(graph, m_name.c_str(), record, &work, &destroyNode);
    if (!id) {
        delete record;
        return 0;
    }
    record->id = id;
    // From here on the graph owns the record, also when a port cannot be made.
    record->outPort =
        nvx_nodeAddPort(graph, id, m_outPortName.c_str(), NVX_PORT_OUT, NVX_PORT_DATA, m_formats.get(), 1, 1, nullptr);
    record->inPort =
        nvx_nodeAddPort(graph, id, m_inPortName.c_str(), NVX_PORT_IN, NVX_PORT_DATA, m_formats.get(), 1, 1, nullptr);
    return record->outPort && record->inPort ? id : 0;
}

std::int32_t CNVXStatusNode::work(NVXGraph graph, NVXId node, void* nodeUser) noexcept
{
    auto* record = static_cast<CNode*>(nodeUser);
    try {
        return record->owner ? record->owner->workNode(graph, *record) : 0;
    } catch (...) {
        nvx_setLastError(nvx_objectGetContext(graph), "status node %llu failed", static_cast<unsigned long long>(node));
        return 0;
    }
}

void CNVXStatusNode::destroyNode(void* nodeUser) noexcept
{
    delete static_cast<CNode*>(nodeUser);
}

// One work step, moving at most one table. It returns 0 only to fail the graph; having nothing to
// move is still a success.
std::int32_t CNVXStatusNode::workNode(NVXGraph graph, CNode& node)
{
    IProcessListener* listener = m_listener.get();
    // Asked before the queues are touched, so no table is taken once the abort is seen. The fault
    // table test looks for "aborted" in the log.
    if (listener && listener->isAborted()) {
        nvx_setLastError(nvx_objectGetContext(graph), "%s: the encode was aborted", m_name.c_str());
        return 0;
    }
    if (!node.input)
        node.input = nvx_portGetQueue(graph, node.inPort, 0);
    if (!node.output)
        node.output = nvx_portGetQueue(graph, node.outPort, 0);
    // Waiting for an empty output keeps this node from piling up tables ahead of the next one.
    if (!node.endOfStream && node.input && node.output && nvx_listGetCount(node.output) == 0) {
        if (const mge::kestrel::CTableRef held{static_cast<NVXTable>(nvx_listPopFront(node.input))}) {
            const NVXTable table = held.get();
            // The table with the end mark is still passed on, but reports no position and no
            // picture.
            node.endOfStream = intOf(table, "endofstream", 0) != 0;
            double time = 0;
            if (!nvx_tableGetDouble(table, "presentationtime", &time))
                time = 0;
            if (listener && !node.endOfStream) {
                listener->setPosition(node.id, time);
                const std::uint32_t now = ticks();
                const std::uint32_t interval = pictureInterval(intOf(table, "height", -1));
                // Unsigned subtraction survives the wrap: from 4294967200 to 200 is 296, which is
                // over 250, so the picture is due. Exactly 250 is not enough.
                if (!node.pictureShown || static_cast<std::uint32_t>(now - node.lastPicture) > interval) {
                    handPicture(table, listener);
                    node.lastPicture = now;
                    node.pictureShown = true;
                }
            }
            if (!nvx_listPushBack(node.output, table))
                return 0;
        }
    }
    nvx_nodeSetFinishedForNow(graph, node.id, node.endOfStream ? 1 : 0);
    return 1;
}

void CNVXStatusNodeRGB::addFormats(NVXList formats)
{
    const mge::kestrel::CTableRef held(nvx_newTable(nvx_objectGetContext(formats)));
    const NVXTable format = held.get();
    if (!format)
        return;
    // The offsets are bit positions in the 32-bit pixel: red 0x33, green 0x66 and blue 0xCC make
    // 0x3366CC. The chain stops at the first failed set, and an incomplete format is not added.
    const bool ok =
        nvx_tableSetString(format, "portclass", "data") && nvx_tableSetString(format, "mediatype", "video") &&
        nvx_tableSetString(format, "format", "rgb.interleaved") && nvx_tableSetInt(format, "bitsperpixel", 32) &&
        nvx_tableSetInt(format, "rgb.bits.r", 8) && nvx_tableSetInt(format, "rgb.bits.g", 8) &&
        nvx_tableSetInt(format, "rgb.bits.b", 8) && nvx_tableSetInt(format, "rgb.offset.r", 16) &&
        nvx_tableSetInt(format, "rgb.offset.g", 8) && nvx_tableSetInt(format, "rgb.offset.b", 0);
    if (ok)
        nvx_listPushBack(formats, format);
}

void CNVXStatusNodeRGB::handPicture(NVXTable table, IProcessListener* listener)
{
    // The fallbacks make a table without width, height or line delta fail the checks below, while
    // a missing first line offset means 0.
    const std::int64_t width = intOf(table, "width", -1);
    const std::int64_t height = intOf(table, "height", -1);
    const std::int64_t offset = intOf(table, "firstlineoffset", 0);
    const std::int64_t lineDelta = intOf(table, "linedelta", 0);
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!nvx_tableGetData(table, "data", &data, &size) || !data)
        return;
    // Rows that would reach outside the data are not shown.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide || offset < 0 ||
        lineDelta < width * 4 ||
        static_cast<std::uint64_t>(offset + lineDelta * (height - 1) + width * 4) > static_cast<std::uint64_t>(size))
        return;
    // The last row needs only its pixels, not a full line delta: 176 x 144 with a delta of 704
    // needs 704 * 143 + 704 = 101376 bytes from the offset.
    peru::P<CRGBImage> image =
        peru::adoptPtr(new CRGBImage(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), data + offset,
                                     static_cast<std::int32_t>(lineDelta)));
    listener->setPicture(image.get());
}

} // namespace kestrel::nvxstatus
