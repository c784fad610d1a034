/*
 * Converts audio between sample formats, rates and channel layouts through one swresample context.
 * configure must succeed before convert: it keeps the context while formats and engine stay the
 * same, and otherwise builds a new one and swaps it in last. convert sizes its output from the
 * format that configure stored.
 */
#include "engine/media/resampler.h"

#include "engine/media/media_error.h"
#include "engine/media/media_log.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace kestrel::media {
namespace {
// The caller must release the result with av_channel_layout_uninit, as a custom channel order can
// own heap memory.
AVChannelLayout layoutOf(const AudioFormat& f)
{
    AVChannelLayout layout{};
    if (f.layout.nb_channels > 0)
        av_channel_layout_copy(&layout, &f.layout);
    else
        av_channel_layout_default(&layout, f.channels);
    return layout;
}
} // namespace

bool AudioFormat::sameAs(const AudioFormat& other) const
{
    if (format != other.format || rate != other.rate)
        return false;
    AVChannelLayout a = layoutOf(*this);
    AVChannelLayout b = layoutOf(other);
    const bool same = av_channel_layout_compare(&a, &b) == 0;
    av_channel_layout_uninit(&a);
    av_channel_layout_uninit(&b);
    return same;
}

CResampler::~CResampler()
{
    av_channel_layout_uninit(&m_in.layout);
    av_channel_layout_uninit(&m_out.layout);
}

void CResampler::configure(const AudioFormat& in, const AudioFormat& out, bool soxr)
{
    // Returning here keeps the samples still buffered in the context; a rebuild drops them.
    if (m_context && soxr == m_soxr && in.sameAs(m_in) && out.sameAs(m_out))
        return;
    if (av_sample_fmt_is_planar(out.format))
        throw CMediaError("the resampler writes interleaved samples only");
    AVChannelLayout inLayout = layoutOf(in);
    AVChannelLayout outLayout = layoutOf(out);
    SwrContext* raw = nullptr;
    int result = swr_alloc_set_opts2(&raw, &outLayout, out.format, out.rate, &inLayout, in.format, in.rate, 0, nullptr);
    SwrContextPtr context(raw);
    // The trial swr_init shows whether soxr is available; if not, the swr_init below starts the
    // context with the other engine.
    if (result >= 0 && soxr && in.rate != out.rate) {
        av_opt_set_int(context.get(), "resampler", SWR_ENGINE_SOXR, 0);
        if (swr_init(context.get()) < 0) {
            mediaLog(LOG_VERBOSE, "soxr resampler unavailable, using swresample's own");
            av_opt_set_int(context.get(), "resampler", SWR_ENGINE_SWR, 0);
        }
    }
    if (result >= 0)
        result = swr_init(context.get());
    if (result < 0) {
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        checkAv(result, "cannot set up audio conversion");
    }
    // Members change only from here on, so a failed setup leaves the former context and formats in
    // place.
    m_context = std::move(context);
    av_channel_layout_uninit(&m_in.layout);
    av_channel_layout_uninit(&m_out.layout);
    // The struct copies hand the layouts over to the members, so they are not released here.
    m_in = {in.format, in.rate, inLayout.nb_channels, inLayout};
    m_out = {out.format, out.rate, outLayout.nb_channels, outLayout};
    m_soxr = soxr;
}

int CResampler::convert(const uint8_t* const* in, int count, std::vector<uint8_t>& out)
{
    if (!m_context)
        throw CMediaError("audio conversion used before it was set up");
    const int capacity = swr_get_out_samples(m_context.get(), count);
    if (capacity <= 0)
        return 0;
    const int frameBytes = av_get_bytes_per_sample(m_out.format) * m_out.channels;
    const size_t used = out.size();
    // Grows to the upper bound, trimmed later: stereo S16 has 2 * 2 = 4 bytes a frame, so capacity
    // 1056 adds 4224 bytes and done 1024 keeps 4096.
    out.resize(used + static_cast<size_t>(capacity) * frameBytes);
    // Taken after the resize, which may move the buffer.
    uint8_t* target = out.data() + used;
    const int done = swr_convert(m_context.get(), &target, capacity, const_cast<const uint8_t**>(in), count);
    if (done < 0) {
        out.resize(used);
        checkAv(done, "audio conversion failed");
    }
    out.resize(used + static_cast<size_t>(done) * frameBytes);
    return done;
}

int64_t CResampler::delay() const
{
    return m_context ? swr_get_delay(m_context.get(), m_out.rate) : 0;
}

} // namespace kestrel::media
