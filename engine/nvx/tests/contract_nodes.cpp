/*
 * Implements two graph nodes on the C interface alone: a pass-through that reports positions and
 * pictures to a listener, and a sink that copies the frames it receives. Each class registers a
 * plug-in with itself as user data, and the static callbacks cast that pointer back. Creating a
 * node adds its ports, connecting hands over the queues, and the work callbacks then move tables
 * from queue to queue. Nodes keep raw pointers to these objects, so a graph must be gone before
 * the object behind its nodes is destroyed.
 */
#include "engine/nvx/tests/contract_nodes.h"

#include <cstring>
#include <new>

namespace contract {

// State of one node, while the owner is shared by all nodes made from its plug-in. createNode
// allocates it and destroyNode frees it. The queues are borrowed: they are stored without adding a
// reference and are never released here.
struct StatusNodeRGB::Record
{
    StatusNodeRGB* owner = nullptr;
    NVXList in = nullptr, out = nullptr;
    NVXId inPort = 0;
    NVXId node = 0;
    bool endOfStream = false;
    uint64_t lastPicture = 0; // 0: the first picture goes out at once
};

// Registers the plug-in under the given name with an empty format list. Call fillFormats before
// creating nodes, because createNode hands that list to both ports.
StatusNodeRGB::StatusNodeRGB(NVXContext ctx, const std::string& name, std::function<uint64_t()> tickCount)
    : ctx_(ctx), name_(name), inName_(name + ".in"), outName_(name + ".out"), tickCount_(std::move(tickCount))
{
    formats_ = nvx_newList(ctx, -1);
    plugin_ = nvx_newPlugin(ctx, name.c_str());
    nvx_pluginSetUserData(plugin_, this);
    nvx_pluginSetDestroyCallback(plugin_, destroyPlugin);
    nvx_pluginSetCreateNodeCallback(plugin_, createNode);
    nvx_addPlugin(ctx, plugin_);
}

StatusNodeRGB::~StatusNodeRGB()
{
    nvx_release(formats_);
    nvx_removePlugin(ctx_, plugin_);
    nvx_release(plugin_);
}

// Describes 32-bit pixels with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. Size and
// frame rate are left out. The chain stops at the first call that fails, and then nothing is added
// to the list. Each successful call adds another entry.
void StatusNodeRGB::fillFormats()
{
    NVXTable t = nvx_newTable(ctx_);
    bool ok = t && nvx_tableSetString(t, "portclass", "data") && nvx_tableSetString(t, "mediatype", "video") &&
              nvx_tableSetString(t, "format", "rgb.interleaved") && nvx_tableSetInt(t, "bitsperpixel", 32) &&
              nvx_tableSetInt(t, "rgb.bits.r", 8) && nvx_tableSetInt(t, "rgb.bits.g", 8) &&
              nvx_tableSetInt(t, "rgb.bits.b", 8) && nvx_tableSetInt(t, "rgb.offset.r", 16) &&
              nvx_tableSetInt(t, "rgb.offset.g", 8) && nvx_tableSetInt(t, "rgb.offset.b", 0);
    if (ok)
        nvx_listPushBack(formats_, t);
    nvx_release(t);
}

// Clears the pointer so that a later createNode sees null and refuses with 0 instead of using a
// destroyed owner.
void StatusNodeRGB::destroyPlugin(NVXPlugin plugin, void*) noexcept
{
    nvx_pluginSetUserData(plugin, nullptr);
}

NVXId StatusNodeRGB::createNode(NVXPlugin plugin, NVXGraph graph, const char*, int32_t, void* user) noexcept
{
    auto* self = static_cast<StatusNodeRGB*>(user);
    if (!self)
        return 0;
    auto* record = new (std::nothrow) Record;
    if (!record)
        return 0;
    record->owner = self;
    // Once this succeeds the record belongs to the node and destroyNode frees it. That is why only
    // the failure branch below deletes it, and a failed port further down just returns 0.
    NVXId node = nvx_graphNewNode(graph, self->name_.c_str(), record, work, destroyNode);
    if (!node) {
        delete record;
        return 0;
    }
    record->node = node;
    NVXId out = nvx_nodeAddPort(graph, node, self->outName_.c_str(), 1, 0, self->formats_, 1, 1, connect);
    record->inPort = nvx_nodeAddPort(graph, node, self->inName_.c_str(), 0, 0, self->formats_, 1, 1, connect);
    (void)plugin;
    return out && record->inPort ? node : 0;
}

// Called per port with its queue, or with null to take the queue back. Any port other than inPort
// counts as the output. Capacity 1 lets at most one table wait on each side, which holds the
// upstream node to this node's pace.
int32_t StatusNodeRGB::connect(NVXGraph, NVXId port, NVXId, NVXList queue, void* user) noexcept
{
    auto* record = static_cast<Record*>(user);
    if (queue)
        nvx_listSetCapacity(queue, 1);
    (port == record->inPort ? record->in : record->out) = queue;
    return 1;
}

void StatusNodeRGB::destroyNode(void* user) noexcept
{
    delete static_cast<Record*>(user);
}

int32_t StatusNodeRGB::work(NVXGraph graph, NVXId node, void* user) noexcept
{
    auto* record = static_cast<Record*>(user);
    StatusNodeRGB* self = record->owner;
    IProcessListener* listener = self->listener_;
    // Checked before anything is popped, so an abort takes no further table. Returning 0 makes the
    // graph's work step fail.
    if (listener && listener->isAborted())
        return 0;
    // A table is taken only when the output queue is empty, so the push below always finds room
    // within its capacity of 1.
    if (!record->endOfStream && record->in && record->out && nvx_listGetCount(record->out) == 0) {
        if (auto* table = static_cast<NVXTable>(nvx_listPopFront(record->in))) {
            int64_t eos = 0;
            // The end table is still passed on like the others; the flag only suppresses the
            // reports and stops later steps from taking tables.
            record->endOfStream = nvx_tableGetInt(table, "endofstream", &eos) && eos;
            double t = 0.0;
            nvx_tableGetDouble(table, "presentationtime", &t);
            if (listener && !record->endOfStream) {
                listener->setPosition(node, t);
                int64_t height = 0;
                nvx_tableGetInt(table, "height", &height);
                // The bounds are exclusive: 700 lines give 250 ms, 701 give 1000, 1000 still give
                // 1000 and 1001 give 4000. A table without a height counts as 0 lines.
                uint64_t interval = height > 1000 ? 4000 : height > 700 ? 1000 : 250;
                uint64_t now = self->tickCount_();
                // Strictly less: after a picture at 10040 with 250 ms, a frame at 10280 is too
                // early and one at 10320 goes out. Adding to lastPicture avoids an unsigned wrap
                // if the clock ever steps back.
                if (record->lastPicture + interval < now) {
                    self->handPicture(table);
                    record->lastPicture = now;
                }
            }
            if (self->observer_ && !record->endOfStream)
                self->observer_(node, table);
            int32_t pushed = nvx_listPushBack(record->out, table);
            // Drops the reference the pop handed over, after the push and before the failure
            // check, so both outcomes release it.
            nvx_release(table);
            if (!pushed)
                return 0;
        }
    }
    // Set on each successful step, so a flag cleared from outside is restored on the next one.
    nvx_nodeSetFinishedForNow(graph, node, record->endOfStream ? 1 : 0);
    return 1;
}

// Needs a listener, which work has checked. The image points straight into the table's data, moved
// to the first line, so it holds only while work still has the table.
void StatusNodeRGB::handPicture(NVXTable table)
{
    int64_t width = -1, height = -1, offset = 0, lineDelta = 0;
    nvx_tableGetInt(table, "width", &width);
    nvx_tableGetInt(table, "height", &height);
    nvx_tableGetInt(table, "firstlineoffset", &offset);
    nvx_tableGetInt(table, "linedelta", &lineDelta);
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!nvx_tableGetData(table, "data", &data, &size) || !data)
        return;
    Image image;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.data = data + offset;
    image.lineDelta = lineDelta;
    listener_->setPicture(image);
}

// ---- dump sink ---------------------------------------------------------------------------------------------------

DumpSink::DumpSink(NVXContext ctx, int width, int height) : ctx_(ctx)
{
    formats_ = nvx_newList(ctx, -1);
    NVXTable t = nvx_newTable(ctx);
    nvx_tableSetString(t, "portclass", "data");
    nvx_tableSetString(t, "mediatype", "video");
    nvx_tableSetString(t, "format", "rgb.interleaved");
    nvx_tableSetInt(t, "bitsperpixel", 32);
    for (const char* key : {"rgb.bits.r", "rgb.bits.g", "rgb.bits.b"})
        nvx_tableSetInt(t, key, 8);
    nvx_tableSetInt(t, "rgb.offset.r", 16);
    nvx_tableSetInt(t, "rgb.offset.g", 8);
    nvx_tableSetInt(t, "rgb.offset.b", 0);
    nvx_tableSetFract(t, "framerate", 0, 25, 1);
    nvx_tableSetInt(t, "width", width);
    nvx_tableSetInt(t, "height", height);
    nvx_listPushBack(formats_, t);
    nvx_release(t);
    plugin_ = nvx_newPlugin(ctx, "dump");
    nvx_pluginSetUserData(plugin_, this);
    nvx_pluginSetCreateNodeCallback(plugin_, createNode);
    nvx_addPlugin(ctx, plugin_);
}

DumpSink::~DumpSink()
{
    nvx_removePlugin(ctx_, plugin_);
    nvx_release(plugin_);
    nvx_release(formats_);
}

// The sink itself is the node's user data and no destroy callback is given, because whoever made
// the sink owns it. Nodes made from one sink share its queues and frames.
NVXId DumpSink::createNode(NVXPlugin, NVXGraph graph, const char*, int32_t, void* user) noexcept
{
    auto* self = static_cast<DumpSink*>(user);
    NVXId node = nvx_graphNewNode(graph, "dump", self, work, nullptr);
    if (!node || !nvx_nodeAddPort(graph, node, "dump.videoin", 0, 0, self->formats_, 0, -1, connect))
        return 0;
    return node;
}

int32_t DumpSink::connect(NVXGraph, NVXId, NVXId, NVXList queue, void* user) noexcept
{
    auto* self = static_cast<DumpSink*>(user);
    if (!queue)
        return 1; // taken back after a later refusal; this sink keeps only what it accepted
    nvx_listSetCapacity(queue, 1);
    self->queues_.push_back(queue);
    return 1;
}

// Takes at most one table from each queue per step. It never reports itself finished, so a driving
// loop has to watch endOfStream too.
int32_t DumpSink::work(NVXGraph, NVXId, void* user) noexcept
{
    auto* self = static_cast<DumpSink*>(user);
    for (NVXList q : self->queues_) {
        if (auto* t = static_cast<NVXTable>(nvx_listPopFront(q))) {
            self->handle(t);
            nvx_release(t);
        }
    }
    return 1;
}

void DumpSink::handle(NVXTable t)
{
    int64_t eos = 0;
    if (nvx_tableGetInt(t, "endofstream", &eos) && eos) {
        endOfStream = true;
        return;
    }
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!nvx_tableGetData(t, "data", &data, &size))
        return;
    Frame f;
    nvx_tableGetDouble(t, "presentationtime", &f.time);
    nvx_tableGetInt(t, "width", &f.width);
    nvx_tableGetInt(t, "height", &f.height);
    nvx_tableGetInt(t, "linedelta", &f.lineDelta);
    nvx_tableGetInt(t, "firstlineoffset", &f.firstLineOffset);
    nvx_tableGetInt(t, "frameindex", &f.frameIndex);
    nvx_tableGetInt(t, "seq", &f.seq);
    int64_t whole = 0;
    nvx_tableGetFract(t, "framerate", &whole, &f.rateNum, &f.rateDen);
    // Folds the whole part into the numerator: 0 and 25/1 stay 25/1, while 29 and 97/100 would
    // become 2997/100.
    f.rateNum += whole * f.rateDen;
    f.firstByte = size ? data[0] : 0;
    nvx_tableGetDouble(t, "pixelaspectratio", &f.pixelAspect);
    // The last row needs only its pixels, not a full stride: 96 x 54 with a stride of 400 needs
    // 400 * 53 + 384 = 21584 bytes. If the check fails, the frame is still recorded, with empty
    // pixels.
    if (f.width > 0 && f.height > 0 && f.lineDelta >= f.width * 4 &&
        static_cast<size_t>(f.lineDelta * (f.height - 1) + f.width * 4) <= size) {
        f.pixels.resize(static_cast<size_t>(f.width * f.height * 4));
        for (int64_t y = 0; y < f.height; ++y)
            std::memcpy(f.pixels.data() + y * f.width * 4, data + y * f.lineDelta, static_cast<size_t>(f.width * 4));
    }
    frames.push_back(f);
}

} // namespace contract
