// "ffmpeg05.audioconvert": sample format, rate, channels and block size from downstream (2.7); soxr resampling
// and re-blocking to the encoder's frame size. The output is exactly as long as the input at the new rate.
#include "engine/ffmpeg_support/support.h"
#include "engine/nvx_ffmpeg/nodes.h"

#include "engine/media/resampler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace zvk {

namespace {

// Each input block goes through take, which appends converted, interleaved samples to buffer, and
// then through emit, which cuts buffer into output tables built by makeBlock. The first block
// settles everything: resolve asks downstream what it wants, and configure fills the gaps from the
// block itself. Later blocks must match that first format. drain flushes the resampler at the end
// and sets the total length, using the two frame counters.
struct AudioConverter final : FilterNode
{
    bool resolved = false;
    AVSampleFormat target = AV_SAMPLE_FMT_NONE; // NONE: the input's
    int rate = 0, channels = 0, block = 0;      // 0: the input's / as it comes

    bool configured = false;
    AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
    int inRate = 0, inChannels = 0;
    AVSampleFormat outFormat = AV_SAMPLE_FMT_NONE; // what we emit (maybe planar)
    int outRate = 0, outChannels = 0;
    kestrel::media::CResampler resampler;
    bool identity = false;
    std::vector<uint8_t> buffer; // interleaved output not yet emitted
    // framesIn counts at the input rate and framesOut at the output rate, so they cannot be
    // compared without converting. framesOut covers only frames already put into tables, not those
    // still in buffer.
    int64_t framesIn = 0, framesOut = 0;
    double startTime = 0.0;

    // Runs once, on the first block, so later changes downstream are not seen. A value outside its
    // range is ignored and the field keeps its default: a request for 12 channels leaves 0,
    // meaning the input's count.
    void resolve()
    {
        resolved = true;
        if (auto f = downstreamString(graph, outPort, "format"))
            target = sampleFormatOf(f->c_str());
        if (auto r = downstreamInt(graph, outPort, "samplerate"); r && *r > 0)
            rate = static_cast<int>(*r);
        if (auto c = downstreamInt(graph, outPort, "channels"); c && *c > 0 && *c <= 8)
            channels = static_cast<int>(*c);
        if (auto b = downstreamInt(graph, outPort, "samples"); b && *b > 0)
            block = static_cast<int>(*b);
    }

    // The size of one sample for all channels together, which is 4 bytes for 16-bit stereo. It is
    // the same for planar and interleaved output and serves to measure buffer.
    int frameBytes() const { return av_get_bytes_per_sample(outFormat) * outChannels; }

    bool configure(NVXTable t)
    {
        inFormat = sampleFormatOf(nvx_tableGetString(t, "format"));
        inRate = static_cast<int>(tableInt(t, "samplerate", 0));
        inChannels = static_cast<int>(tableInt(t, "channels", 0));
        // Only interleaved input with 1 to 8 channels is accepted, since take reads everything
        // from the single "data" entry.
        if (inFormat == AV_SAMPLE_FMT_NONE || av_sample_fmt_is_planar(inFormat) || inRate <= 0 || inChannels <= 0 ||
            inChannels > 8) {
            const char* f = nvx_tableGetString(t, "format");
            nvx_setLastError(context(), "%s: unsupported audio block (format %s, %d Hz, %d channels)", label,
                             f ? f : "none", inRate, inChannels);
            return false;
        }
        outFormat = target == AV_SAMPLE_FMT_NONE ? inFormat : target;
        outRate = rate ? rate : inRate;
        outChannels = channels ? channels : inChannels;
        startTime = tableDouble(t, "presentationtime", 0.0);
        // The buffer is interleaved even when the output is planar, so the resampler is given the
        // packed form of the format and makeBlock splits the channels later.
        const AVSampleFormat packed = av_get_packed_sample_fmt(outFormat);
        // The packed form is what gets compared, so going from interleaved to planar 16-bit at the
        // same rate and channel count bypasses the resampler and needs only the split.
        identity = packed == inFormat && outRate == inRate && outChannels == inChannels;
        if (!identity) {
            try {
                kestrel::media::AudioFormat from{inFormat, inRate, inChannels, {}};
                kestrel::media::AudioFormat to{packed, outRate, outChannels, {}};
                resampler.configure(from, to, true);
            } catch (const std::exception& e) {
                nvx_setLastError(context(), "%s: %s", label, e.what());
                return false;
            }
        }
        configured = true;
        return true;
    }

    // Takes over the reference to t and releases it on success and on failure alike. If take
    // fails, emit is not called.
    bool transform(NVXTable t, std::deque<NVXTable>& outbox) override
    {
        const bool ok = take(t) && emit(outbox, false);
        nvx_release(t);
        return ok;
    }

    bool take(NVXTable t)
    {
        if (!resolved)
            resolve();
        if (!configured && !configure(t))
            return false;
        const int64_t samples = tableInt(t, "samples", 0);
        const uint8_t* data = nullptr;
        size_t size = 0;
        const size_t inBytes = static_cast<size_t>(av_get_bytes_per_sample(inFormat)) * inChannels;
        // An empty block is accepted and not counted, but as the first block it has already fixed
        // the format and the start time.
        if (samples <= 0)
            return true;
        // The samples must be fully present: 1024 frames of 16-bit stereo need 4096 bytes, and
        // extra bytes are ignored. A change of format, channels or rate is refused because the
        // resampler and both counters are tied to the first block's values.
        if (!nvx_tableGetData(t, "data", &data, &size) || size < inBytes * samples ||
            sampleFormatOf(nvx_tableGetString(t, "format")) != inFormat || tableInt(t, "channels", 0) != inChannels ||
            tableInt(t, "samplerate", 0) != inRate) {
            nvx_setLastError(context(), "%s: an audio block is short or changes its format", label);
            return false;
        }
        framesIn += samples;
        try {
            if (identity)
                buffer.insert(buffer.end(), data, data + inBytes * samples);
            else
                resampler.convert(&data, static_cast<int>(samples), buffer);
        } catch (const std::exception& e) {
            nvx_setLastError(context(), "%s: %s", label, e.what());
            return false;
        }
        return true;
    }

    // Blocks of `block` frames (or everything at hand when downstream names no size); the rest at the end.
    bool emit(std::deque<NVXTable>& outbox, bool last)
    {
        const size_t fb = static_cast<size_t>(frameBytes());
        size_t available = buffer.size() / fb;
        size_t offset = 0;
        while (available > 0) {
            // With a block size of 1152 and 3000 frames in buffer, two blocks go out and 696
            // frames wait for more input. On the last call those 696 go out as a short block.
            size_t n = block ? static_cast<size_t>(block) : available;
            if (n > available) {
                if (!last)
                    break;
                n = available;
            }
            NVXTable out = makeBlock(buffer.data() + offset * fb, n);
            if (!out)
                return false;
            outbox.push_back(out);
            offset += n;
            available -= n;
        }
        // The emitted bytes are removed once after the loop, so the remainder is moved a single
        // time and starts at the front for the next call.
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(offset * fb));
        return true;
    }

    // The time stamp is computed from the total of frames emitted so far instead of adding up
    // block lengths, so rounding does not build up. With a start at 2.0 seconds and 44100 frames
    // already out at 44100 Hz, the block is stamped 3.0.
    NVXTable makeBlock(const uint8_t* interleaved, size_t frames)
    {
        NVXTable t = nvx_newTable(context());
        const bool planar = av_sample_fmt_is_planar(outFormat);
        const size_t bps = static_cast<size_t>(av_get_bytes_per_sample(outFormat));
        bool ok = t && nvx_tableSetString(t, "mediatype", "audio") &&
                  nvx_tableSetString(t, "format", sampleFormatName(outFormat)) &&
                  nvx_tableSetInt(t, "samplerate", outRate) && nvx_tableSetInt(t, "channels", outChannels) &&
                  nvx_tableSetInt(t, "samples", static_cast<int64_t>(frames)) &&
                  nvx_tableSetDouble(t, "presentationtime", startTime + static_cast<double>(framesOut) / outRate);
        // Planar output stores one buffer per channel, named "data", "data.1" and so on, while
        // interleaved output makes a single pass with all channels. The loop stops at the first
        // failure.
        for (int c = 0; ok && c < (planar ? outChannels : 1); ++c) {
            const size_t bytes = frames * bps * (planar ? 1 : outChannels);
            NVXData d = nvx_newData(context(), bytes);
            ok = d != nullptr;
            if (ok) {
                uint8_t* p = nvx_dataGetPointer(d);
                if (!planar) {
                    std::memcpy(p, interleaved, bytes);
                } else {
                    // Sample i of channel c lies (i * outChannels + c) samples into the block. For
                    // 16-bit stereo, sample 3 of channel 1 starts at byte 14.
                    for (size_t i = 0; i < frames; ++i)
                        std::memcpy(p + i * bps, interleaved + (i * outChannels + c) * bps, bps);
                }
                ok = nvx_tableSetData(t, c == 0 ? "data" : ("data." + std::to_string(c)).c_str(), d);
            }
            // The table keeps its own reference to the data, so ours is given up in either case.
            nvx_release(d);
        }
        if (!ok) {
            nvx_release(t);
            nvx_setLastError(context(), "%s: out of memory", label);
            return nullptr;
        }
        // Counted only once the table is complete, because the next time stamp and the final
        // length in drain both depend on it.
        framesOut += static_cast<int64_t>(frames);
        return t;
    }

    bool drain(std::deque<NVXTable>& outbox) override
    {
        // Without a first block there is no output to complete, and inRate is still 0, which would
        // be a division by zero below.
        if (!configured)
            return true;
        try {
            // A null input makes the resampler hand over the samples it still holds.
            if (!identity)
                resampler.convert(nullptr, 0, buffer);
        } catch (const std::exception& e) {
            nvx_setLastError(context(), "%s: %s", label, e.what());
            return false;
        }
        // Exactly the input's length at the new rate: trim the resampler's tail or pad what it kept back.
        const int64_t expected = (framesIn * outRate + inRate / 2) / inRate;
        const size_t fb = static_cast<size_t>(frameBytes());
        // Frames already emitted are subtracted, so keep is what buffer should still hold. The
        // lower bound of 0 covers the case where more has gone out than expected.
        const int64_t keep = std::max<int64_t>(0, expected - framesOut);
        buffer.resize(static_cast<size_t>(keep) * fb, 0);
        return emit(outbox, true);
    }
};

} // namespace

NVXId createAudioConverter(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    // The function is noexcept, so an allocation that threw would end the program. This form gives
    // nullptr, which becomes the id 0.
    auto* n = new (std::nothrow) AudioConverter;
    if (!n)
        return 0;
    // The label opens the error messages set by the converter, so it must be in place before any
    // block arrives.
    n->label = "ffmpeg05.audioconvert";
    return n->install(graph, nodeName, "ffmpeg05.audioconvert.in", "ffmpeg05.audioconvert.out");
}

} // namespace zvk
