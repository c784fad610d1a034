// "framerateconvert": frames at a constant rate taken from downstream. Output frame n is the input frame shown at
// n / rate (duplicated or dropped as needed), so its times sit exactly on the grid.
#include "engine/nvx/builtins.h"

#include <cmath>
#include <deque>
#include <new>
#include <string_view>

namespace {

// Times closer than this are the same instant (sources compute n / rate in slightly different ways).
constexpr double kTimeEpsilon = 1e-6;

// Resamples timed frames onto a constant-rate grid. A frame is held until the next one arrives,
// since only then is it known how many grid slots it covers; those slots become copies in a
// pending queue, which is flushed as the output accepts them. The rate is asked of downstream at
// the first table that is not an end marker; without a usable rate, tables pass through unchanged.
// A skip command drops the queued and held frames, then discards input before the target time.
struct FrameRateConverter
{
    NVXGraph graph = nullptr;
    NVXId node = 0, inPort = 0, outPort = 0;
    NVXList in = nullptr, out = nullptr; // borrowed connection queues

    // Not cleared by reset(), so the rate found first stays in force after a seek.
    bool rateKnown = false;
    bool passThrough = false;
    // Frames per second as a fraction, for example 30000/1001. Both are positive whenever a frame
    // is held.
    int64_t num = 0, den = 1;

    NVXTable held = nullptr; // the frame on screen now
    double heldTime = 0.0;
    // Gap between the last two input frames, used as the length of the final frame if that has no
    // duration.
    double lastInterval = 0.0;
    int64_t next = 0; // grid index of the next output frame
    std::deque<NVXTable> pending;
    bool ended = false;
    bool skipping = false;
    double skipTo = 0.0;

    ~FrameRateConverter() { reset(); }

    // The grid index needs no reset: with no frame held, the next timed frame sets it afresh.
    void reset()
    {
        nvx_release(held);
        held = nullptr;
        for (NVXTable t : pending)
            nvx_release(t);
        pending.clear();
        ended = false;
    }

    // Worked out from the index each time, so rounding errors do not add up: slot 90 at 30000/1001
    // is 90 * 1001 / 30000 = 3.003.
    double slotTime(int64_t n) const { return static_cast<double>(n) * static_cast<double>(den) / num; }

    void resolveRate()
    {
        rateKnown = true;
        passThrough = true;
        NVXValue v = nullptr;
        if (!nvx_portFindDownstreamFormat(graph, outPort, "framerate", &v))
            return; // downstream takes any rate
        NVXContext ctx = nvx_objectGetContext(graph);
        NVXTable probe = nvx_newTable(ctx);
        int64_t whole = 0, n = 0, d = 0;
        // The value goes through a scratch table so that it can be read as whole part and
        // fraction: 29 and 971/1001 become (29 * 1001 + 971) / 1001 = 30000/1001. Zero or negative
        // rates are refused, because num is later a divisor.
        if (probe && nvx_tableSet(probe, "framerate", v) && nvx_tableGetFract(probe, "framerate", &whole, &n, &d) &&
            d > 0 && whole * d + n > 0) {
            num = whole * d + n;
            den = d;
            passThrough = false;
        } else {
            nvx_logWrite(ctx, NVX_LOG_WARNING, "framerateconvert: downstream frame rate unusable; passing frames on");
        }
        nvx_release(probe);
    }

    bool emit(int64_t n)
    {
        // A clone for each slot, because the held frame may be shown again with another time and
        // index.
        NVXTable t = nvx_tableClone(held);
        if (!t)
            return false;
        nvx_tableSetDouble(t, "presentationtime", slotTime(n));
        nvx_tableSetInt(t, "frameindex", n);
        nvx_tableSetFract(t, "framerate", 0, num, den);
        // Rewritten to one slot's length, but not added to frames that came without a duration.
        if (nvx_tableHas(t, "duration"))
            nvx_tableSetDouble(t, "duration", static_cast<double>(den) / num);
        pending.push_back(t);
        return true;
    }

    // Output slots up to (not including) time end show the held frame.
    bool emitUntil(double end)
    {
        // The end is exclusive. At 25 frames per second and end 0.12, slots 0, 0.04 and 0.08 are
        // filled and the one at 0.12 is left to the next frame. The tolerance keeps that so if end
        // comes out a hair above 0.12.
        while (slotTime(next) < end - kTimeEpsilon) {
            if (!emit(next))
                return false;
            ++next;
        }
        return true;
    }

    // Takes over the reference on t: it ends up held, pending or released on each path. False
    // means a copy could not be made.
    bool process(NVXTable t)
    {
        int64_t eos = 0;
        if (nvx_tableGetInt(t, "endofstream", &eos) && eos) {
            bool ok = true;
            if (held) {
                double shown = 0.0;
                // No later frame marks the end of this one, so its length comes from its duration,
                // else the last gap, else one slot.
                if (!nvx_tableGetDouble(held, "duration", &shown) || shown <= 0.0)
                    shown = lastInterval > 0.0 ? lastInterval : static_cast<double>(den) / num;
                ok = emitUntil(heldTime + shown);
                nvx_release(held);
                held = nullptr;
            }
            // Queued behind the last copies, so downstream sees the end marker after them.
            pending.push_back(t);
            ended = true;
            return ok;
        }
        if (!rateKnown)
            resolveRate();
        double time = 0.0;
        const bool timed = nvx_tableGetDouble(t, "presentationtime", &time) != 0;
        // Untimed tables are let through while skipping; the first timed one at or after the
        // target ends it.
        if (skipping && timed && time < skipTo - kTimeEpsilon) {
            nvx_release(t);
            return true;
        }
        if (timed)
            skipping = false;
        if (passThrough || !timed) {
            pending.push_back(t);
            return true;
        }
        if (!held || time < heldTime - kTimeEpsilon) {
            // First frame, or time went back (a seek upstream): the grid starts again at this frame.
            nvx_release(held);
            held = t;
            heldTime = time;
            lastInterval = 0.0;
            // The nearest slot, so the output may start slightly off the input: at 25 frames per
            // second, 1.01 gives 25.25, slot 25, shown at 1.0.
            next = std::llround(time * num / den);
            return true;
        }
        // Fills the slots the old frame covered. From 50 to 25 frames per second, the frame at 0
        // fills slot 0; the one at 0.02 covers no slot before 0.04 and is dropped. With input 0.08
        // apart, each frame fills two slots.
        bool ok = emitUntil(time);
        lastInterval = time - heldTime;
        nvx_release(held);
        held = t;
        heldTime = time;
        return ok;
    }

    void flush()
    {
        // Stops at the first refusal, normally a full output queue, and keeps the order for the
        // next call. The queue adds its own reference, so ours is dropped after the push.
        while (!pending.empty() && nvx_listPushBack(out, pending.front())) {
            nvx_release(pending.front());
            pending.pop_front();
        }
    }
};

int32_t frcConnect(NVXGraph, NVXId port, NVXId, NVXList queue, void* user) noexcept
{
    auto* f = static_cast<FrameRateConverter*>(user);
    (port == f->inPort ? f->in : f->out) = queue;
    return 1;
}

int32_t frcWork(NVXGraph graph, NVXId node, void* user) noexcept
{
    auto* f = static_cast<FrameRateConverter*>(user);
    if (!f->in || !f->out)
        return 1;
    f->flush();
    // New input is taken only once the earlier output has gone, which limits the backlog to what
    // one input table produces. After the end marker nothing more is read until a skip resets the
    // state.
    if (f->pending.empty() && !f->ended) {
        if (auto* t = static_cast<NVXTable>(nvx_listPopFront(f->in))) {
            if (!f->process(t)) {
                nvx_setLastError(nvx_objectGetContext(graph), "framerateconvert: out of memory");
                return 0;
            }
            f->flush();
        }
    }
    // Finished only when the end marker itself has been handed over, not when it was read.
    if (f->ended && f->pending.empty())
        nvx_nodeSetFinishedForNow(graph, node, 1);
    return 1;
}

int32_t frcCommand(NVXGraph graph, NVXId node, NVXId, NVXTable cmd, void* user) noexcept
{
    auto* f = static_cast<FrameRateConverter*>(user);
    const char* name = nvx_tableGetString(cmd, "command");
    if (!name || std::string_view(name) != "skiptotime")
        return 1; // nothing else concerns this node
    double time = 0.0;
    // Checked before anything is discarded, so a faulty command leaves the stream as it was.
    if (!nvx_tableGetDouble(cmd, "presentationtime", &time)) {
        nvx_setLastError(nvx_objectGetContext(graph), "framerateconvert: skiptotime without \"presentationtime\"");
        return 0;
    }
    // Whatever waits in the input queue was made before the seek.
    if (f->in)
        while (NVXObject o = nvx_listPopFront(f->in))
            nvx_release(o);
    f->reset();
    f->skipping = true;
    f->skipTo = time;
    // An earlier end of stream may have marked the node finished; it has to work again after the
    // skip.
    nvx_nodeSetFinishedForNow(graph, node, 0);
    return 1;
}

// The destructor releases the held frame and anything still pending; the connection queues are
// borrowed and left alone.
void frcDestroy(void* user) noexcept
{
    delete static_cast<FrameRateConverter*>(user);
}

} // namespace

NVXId nvx::createFrameRateConverter(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    auto* f = new (std::nothrow) FrameRateConverter;
    if (!f) {
        nvx_setLastError(nvx_objectGetContext(graph), "framerateconvert: out of memory");
        return 0;
    }
    f->graph = graph;
    f->node = nvx_graphNewNode(graph, nodeName, f, frcWork, frcDestroy);
    // No node took charge of f, so it is deleted here; later failures leave it to frcDestroy.
    if (!f->node) {
        delete f;
        return 0;
    }
    nvx_nodeSetCommandCallback(graph, f->node, frcCommand);
    f->inPort =
        nvx_nodeAddPort(graph, f->node, "framerateconvert.in", NVX_PORT_IN, NVX_PORT_DATA, nullptr, 1, 1, frcConnect);
    f->outPort =
        nvx_nodeAddPort(graph, f->node, "framerateconvert.out", NVX_PORT_OUT, NVX_PORT_DATA, nullptr, 1, 1, frcConnect);
    return f->inPort && f->outPort ? f->node : 0;
}
