/*
 * Mixes the enabled audio tracks of a description into interleaved float frames at one output rate
 * and channel count, and converts float samples to 16 bits. The constructor turns tracks into
 * sources with frame ranges; read() then walks the mix from a current position, and the sources
 * that overlap the block add their part to it. Inside a source, samples go from the decoder,
 * through a resampler if the formats differ, into a byte FIFO, and from there to a scratch buffer
 * that is added with its fade gain. Seeking only moves the position: a source finds out at its
 * next fetch, when the frame asked for is not the one its FIFO has reached.
 */
#include "engine/render/audio_mixer.h"

#include "engine/media/file_reference.h"
#include "engine/media/media_decoder.h"
#include "engine/media/media_log.h"
#include "engine/media/resampler.h"
#include "engine/render/render_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrel::render {

// One track's sound: its decoder and resampler, positioned lazily, so a seek costs nothing until the track is
// heard again and a track that has ended holds no decoder.
class CAudioMixer::CSource
{
public:
    // The range [start, end) is in output frames of the show and must not be empty; the mixer
    // creates no source otherwise. That keeps m_length above zero, which the modulo in mix()
    // needs.
    CSource(const Item& item, bool loop, int64_t start, int64_t end, int rate, int channels)
        : m_item(item), m_loop(loop), m_start(start), m_end(end), m_rate(rate), m_channels(channels)
    {
        const int64_t span = end - start;
        // An item of 2.5 s at 48000 Hz gives 120000 frames. With no duration, or one that rounds
        // to zero frames, the item takes the track's whole span, so a loop of it has no second
        // repetition inside the track.
        m_length = item.duration > 0.0 ? std::llround(item.duration * rate) : span;
        if (m_length <= 0)
            m_length = span;
        // Cutting to the span makes a fade-out finish at the track's end when the item is longer
        // than the track. A loop keeps its full length, since that is its period.
        if (!loop)
            m_length = std::min(m_length, span);
        m_fadeIn = item.fadeIn > 0.0 ? item.fadeIn * rate : 0.0;
        m_fadeOut = item.fadeOut > 0.0 ? item.fadeOut * rate : 0.0;
    }

    int64_t start() const { return m_start; }
    int64_t end() const { return m_end; }

    // Adds frames [from, from + count) of the show (all inside the track) to `out`.
    void mix(int64_t from, int count, float* out, std::vector<float>& scratch)
    {
        if (m_item.silent() || m_length <= 0)
            return;
        int64_t local = from - m_start;
        // Each pass stops at the end of a repetition. With m_length 48000, local 47900 and count
        // 300, the first pass mixes 100 frames from inner 47900 and the second 200 from inner 0.
        while (count > 0) {
            const int64_t inner = m_loop ? local % m_length : local;
            if (inner >= m_length)
                return; // past the item: silence
            const int n = static_cast<int>(std::min<int64_t>(count, m_length - inner));
            scratch.resize(static_cast<size_t>(n) * m_channels);
            fetch(inner, n, scratch.data());
            for (int i = 0; i < n; ++i) {
                const float gain = static_cast<float>(gainAt(inner + i));
                const float* src = scratch.data() + static_cast<size_t>(i) * m_channels;
                float* dst = out + static_cast<size_t>(i) * m_channels;
                for (int c = 0; c < m_channels; ++c)
                    dst[c] += src[c] * gain;
            }
            out += static_cast<size_t>(n) * m_channels;
            local += n;
            count -= n;
        }
    }

    void close()
    {
        m_decoder.reset();
        m_resampler.reset();
        m_fifo.clear();
        m_readOffset = 0;
        // No inner frame equals -1, so the next fetch must go through reposition(), which also
        // clears m_ended. m_failed is kept, so a source that failed is not tried again.
        m_next = -1;
    }

private:
    // Fades are measured within the item, so a loop fades in each repetition. Where both fades
    // overlap, the smaller gain wins. With m_length 1000 and m_fadeOut 200, inner 900 gives (1000
    // - 900) / 200 = 0.5.
    double gainAt(int64_t inner) const
    {
        double gain = 1.0;
        if (m_fadeIn > 0.0)
            gain = std::min(gain, static_cast<double>(inner) / m_fadeIn);
        if (m_fadeOut > 0.0)
            gain = std::min(gain, static_cast<double>(m_length - inner) / m_fadeOut);
        return std::clamp(gain, 0.0, 1.0);
    }

    bool open()
    {
        if (m_failed)
            return false;
        if (m_decoder)
            return true;
        const std::string path = media::resolveFileReference(m_item.src);
        try {
            if (path.empty())
                throw std::runtime_error("it names no local file");
            m_decoder = std::make_unique<media::CAudioDecoder>(path);
            m_sourceRate = m_decoder->sampleRate();
            m_sourceChannels = m_decoder->channels();
        } catch (const std::exception& e) {
            media::mediaLog(media::LOG_WARNING, "the sound of \"%s\" cannot be played (%s); it plays as silence",
                            m_item.src.c_str(), e.what());
            m_decoder.reset();
            m_failed = true;
            return false;
        }
        // The new decoder has not been read yet, which lets reposition() leave out the seek when
        // the item is wanted from its very beginning.
        m_fresh = true;
        return true;
    }

    void reposition(int64_t inner)
    {
        const double offset = static_cast<double>(inner) / m_rate;
        if (!(m_fresh && m_item.startTime == 0.0 && inner == 0))
            m_decoder->seek(m_item.startTime + offset);
        m_fresh = false;
        m_fifo.clear();
        m_readOffset = 0;
        m_ended = false;
        // The resampler holds samples from before the jump; dropping it keeps them out of the new
        // position's sound. pull() builds another when it needs one.
        m_resampler.reset();
        m_next = inner;
    }

    size_t available() const { return (m_fifo.size() - m_readOffset) / (sizeof(float) * m_channels); }

    // Decodes one more chunk into the FIFO at the output rate and layout.
    void pull()
    {
        constexpr int kChunk = 2048;
        m_input.resize(static_cast<size_t>(kChunk) * m_sourceChannels);
        const int got = m_decoder->read(m_input.data(), kChunk);
        const bool direct = m_sourceRate == m_rate && m_sourceChannels == m_channels;
        // Consumed bytes are erased only once they make up at least half of the FIFO, so the
        // remaining samples are not moved on every pull.
        if (m_readOffset > 0 && m_readOffset * 2 >= m_fifo.size()) {
            m_fifo.erase(m_fifo.begin(), m_fifo.begin() + static_cast<ptrdiff_t>(m_readOffset));
            m_readOffset = 0;
        }
        if (direct) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(m_input.data());
            m_fifo.insert(m_fifo.end(), bytes, bytes + static_cast<size_t>(got) * m_channels * sizeof(float));
            m_ended = got == 0;
            return;
        }
        if (!m_resampler) {
            m_resampler = std::make_unique<media::CResampler>();
            media::AudioFormat in{AV_SAMPLE_FMT_FLT, m_sourceRate, m_sourceChannels, {}};
            media::AudioFormat out{AV_SAMPLE_FMT_FLT, m_rate, m_channels, {}};
            m_resampler->configure(in, out, true);
        }
        if (got == 0) {
            m_resampler->convert(nullptr, 0, m_fifo); // the filter's tail
            m_ended = true;
            return;
        }
        const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(m_input.data())};
        m_resampler->convert(planes, got, m_fifo);
    }

    // Frames [inner, inner + count) of the item at the output rate; silence where the source has none.
    void fetch(int64_t inner, int count, float* dst)
    {
        int done = 0;
        if (open()) {
            try {
                // Consecutive blocks match m_next and decode straight on. A seek does not, nor
                // does a loop's wrap, where m_next is m_length and inner is 0.
                if (inner != m_next)
                    reposition(inner);
                while (static_cast<int>(available()) < count && !m_ended)
                    pull();
                done = static_cast<int>(std::min<size_t>(available(), static_cast<size_t>(count)));
                const size_t bytes = static_cast<size_t>(done) * m_channels * sizeof(float);
                std::memcpy(dst, m_fifo.data() + m_readOffset, bytes);
                m_readOffset += bytes;
                // Advances by count even if the source gave fewer frames. After the source has
                // ended, later blocks therefore still match and get silence, without a seek and
                // another decode each time.
                m_next = inner + count;
            } catch (const std::exception& e) {
                media::mediaLog(media::LOG_WARNING, "the sound of \"%s\" stops here (%s)", m_item.src.c_str(),
                                e.what());
                // The whole block becomes silence, and m_failed makes open() refuse from here on,
                // so the warning is logged once and the other tracks play on.
                close();
                m_failed = true;
                done = 0;
            }
        }
        std::fill(dst + static_cast<size_t>(done) * m_channels, dst + static_cast<size_t>(count) * m_channels, 0.0f);
    }

    // Points into the description, which the mixer's m_description keeps alive; a source must not
    // outlive it.
    const Item& m_item;
    bool m_loop;
    int64_t m_start;
    int64_t m_end;
    int m_rate;
    int m_channels;
    int64_t m_length = 0; // the item's frames (one repetition of a loop)
    double m_fadeIn = 0.0;
    double m_fadeOut = 0.0;

    std::unique_ptr<media::CAudioDecoder> m_decoder;
    std::unique_ptr<media::CResampler> m_resampler;
    int m_sourceRate = 0;
    int m_sourceChannels = 0;
    bool m_failed = false;
    bool m_fresh = false;
    bool m_ended = false;
    int64_t m_next = -1; // the inner frame the FIFO's head holds
    std::vector<float> m_input;
    std::vector<uint8_t> m_fifo; // output frames as bytes
    size_t m_readOffset = 0;
};

CAudioMixer::CAudioMixer(std::shared_ptr<const Description> description, int rate, int channels)
    : m_description(std::move(description)), m_rate(rate), m_channels(channels)
{
    if (rate <= 0 || channels <= 0 || channels > 8)
        throw CRenderError(RENDER_ERR_INVALID_ARGUMENT, "an audio mix needs a sample rate and 1 to 8 channels");
    const TrackList* list = m_description ? m_description->audio.get() : nullptr;
    if (!list)
        return;
    // A positive list duration fixes the length of the mix. Otherwise it is the latest track end,
    // and disabled or soundless tracks count too, because this comes before they are skipped.
    double length = list->duration;
    for (const Track& track : list->tracks) {
        if (list->duration <= 0.0)
            length = std::max(length, track.start + track.duration);
        if (!track.enabled || !track.item)
            continue;
        const Item* item = track.item.get();
        bool loop = false;
        // Nested loops collapse into one flag, and only the innermost item's duration and fades
        // are used.
        while (item && item->kind == EItemKind::Loop) {
            loop = true;
            item = item->child.get();
        }
        if (!item || item->kind != EItemKind::Audio)
            continue;
        const int64_t start = std::llround(track.start * rate);
        // The end is rounded from its absolute time rather than from a rounded duration, so a
        // track that starts at that same time begins on exactly this frame, without gap or
        // overlap.
        const int64_t end = std::llround((track.start + track.duration) * rate);
        if (end > start)
            m_sources.push_back(std::make_unique<CSource>(*item, loop, start, end, rate, channels));
    }
    m_frameCount = std::max<int64_t>(0, std::llround(length * rate));
}

CAudioMixer::~CAudioMixer() = default;

void CAudioMixer::seek(double seconds)
{
    seekFrame(std::llround(seconds * m_rate));
}

void CAudioMixer::seekFrame(int64_t frame)
{
    m_position = std::clamp<int64_t>(frame, 0, m_frameCount);
}

int CAudioMixer::read(float* out, int frames)
{
    // Near the end fewer frames than asked are returned, and 0 at the end; the rest of `out` is
    // left untouched. A negative request counts as zero.
    const int n = static_cast<int>(std::clamp<int64_t>(m_frameCount - m_position, 0, std::max(frames, 0)));
    std::fill(out, out + static_cast<size_t>(n) * m_channels, 0.0f);
    const int64_t first = m_position;
    const int64_t last = first + n;
    for (auto& source : m_sources) {
        if (source->end() <= first) {
            source->close(); // heard to its end; a seek back opens it again
            continue;
        }
        // For a block of frames 1000 to 1512 and a track starting at 1200, mixing begins at 1200,
        // which is 200 frames into `out`.
        const int64_t from = std::max(first, source->start());
        const int64_t to = std::min(last, source->end());
        if (from < to)
            source->mix(from, static_cast<int>(to - from), out + static_cast<size_t>(from - first) * m_channels,
                        m_scratch);
    }
    m_position = last;
    return n;
}

void floatToS16(const float* in, int16_t* out, size_t samples)
{
    for (size_t i = 0; i < samples; ++i) {
        // The sum of several tracks can exceed full scale, so it is limited here. 1.0 scales to
        // 32768, one more than an int16_t holds, and becomes 32767; -1.0 fits exactly as -32768.
        const float scaled = std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f);
        out[i] = static_cast<int16_t>(std::lrintf(scaled));
    }
}

} // namespace kestrel::render
