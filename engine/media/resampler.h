// swresample behind a context that is rebuilt only when the formats change.
#pragma once

#include "engine/media/av_ptr.h"

#include <vector>

namespace kestrel::media {

struct AudioFormat
{
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int rate = 0;
    int channels = 0; // the default layout for this count; `layout` wins when set
    AVChannelLayout layout{};

    bool sameAs(const AudioFormat& other) const;
};

class CResampler
{
public:
    CResampler() = default;
    CResampler(const CResampler&) = delete;
    CResampler& operator=(const CResampler&) = delete;
    ~CResampler();

    // Output is interleaved (`out.format` must be a packed format). `soxr` picks the SoX engine
    // when the library has it (falls back to swresample's own).
    void configure(const AudioFormat& in, const AudioFormat& out, bool soxr = false);

    // Converts `count` input frames (nullptr, 0: flush) and appends the result to `out` as bytes.
    // Returns the frames appended. `out` keeps its capacity, so steady use allocates nothing.
    int convert(const uint8_t* const* in, int count, std::vector<uint8_t>& out);
    int convert(const AVFrame* frame, std::vector<uint8_t>& out)
    {
        return convert(frame->extended_data, frame->nb_samples, out);
    }

    const AudioFormat& output() const noexcept { return m_out; }
    int64_t delay() const; // buffered frames, in output frames

private:
    SwrContextPtr m_context;
    AudioFormat m_in;
    AudioFormat m_out;
    bool m_soxr = false;
};

} // namespace kestrel::media
