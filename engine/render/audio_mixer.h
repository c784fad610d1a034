// The audio half of a render description mixed to interleaved float: every track's source decoded, resampled
// with soxr to the output rate, its fades applied, and all of them summed in float. Nothing is clipped here;
// the output stage does that once (floatToS16), so overlapping loud sources only clip where they leave.
#pragma once

#include "engine/render/description.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kestrel::render {

class CAudioMixer
{
public:
    // Throws CRenderError(1) for a rate or channel count without sound.
    CAudioMixer(std::shared_ptr<const Description> description, int rate, int channels = 2);
    ~CAudioMixer();
    CAudioMixer(const CAudioMixer&) = delete;
    CAudioMixer& operator=(const CAudioMixer&) = delete;

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    // round(length x rate): the list's duration, or its last track's end when that is 0.
    int64_t frameCount() const { return m_frameCount; }
    int64_t position() const { return m_position; }

    // The next read starts at the sample nearest to `seconds` (clamped to the show).
    void seek(double seconds);
    void seekFrame(int64_t frame);

    // Mixes up to `frames` interleaved frames into `out`; returns how many, 0 at the end of the show.
    int read(float* out, int frames);

private:
    class CSource;
    std::shared_ptr<const Description> m_description;
    int m_rate;
    int m_channels;
    int64_t m_frameCount = 0;
    int64_t m_position = 0;
    std::vector<std::unique_ptr<CSource>> m_sources;
    std::vector<float> m_scratch;
};

// The output stage: float to signed 16 bits, clipped, rounded to nearest.
void floatToS16(const float* in, int16_t* out, size_t samples);

} // namespace kestrel::render
