/*
 * Turns queued tables into frames for an ICodecQueue, fills codec contexts, and predicts which bit
 * rates a second pass can meet. EncoderInput::feed() peeks at a table and pops it only once the
 * codec took its frame, so a full FIFO loses nothing. PassTwoPlan parses the first pass's
 * statistics into entries and replays the rate control on them: accepts() calls expectedBits() for
 * each trial factor, with one Search state carried through diffLimited() and modified().
 * passTwoRates() shares a budget among several plans, then raises rates that a plan refuses.
 */
#include "engine/ffmpeg_support/encoder_feed.h"

#include "engine/ffmpeg_support/support.h"
#include "engine/media/media_error.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zvk {

using kestrel::media::AvFramePtr;

// Rounded down to whole milliseconds and 0 once the end has passed, which
// CodecThread::waitForRoom() takes as a look without waiting.
int WorkBudget::remainingMs() const
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::max<int64_t>(0, left));
}

void EncoderInput::setVideo(AVPixelFormat format, int width, int height, AVRational rate)
{
    m_type = AVMEDIA_TYPE_VIDEO;
    m_pixelFormat = format;
    m_width = width;
    m_height = height;
    m_rate = rate;
}

void EncoderInput::setAudio(AVSampleFormat format, int rate, int channels, int frameSize, bool anySize)
{
    m_type = AVMEDIA_TYPE_AUDIO;
    m_sampleFormat = format;
    m_sampleRate = rate;
    m_channels = channels;
    m_frameSize = frameSize;
    m_anySize = anySize;
}

// Nothing is converted here: a frame of another size or format throws, naming both sides.
AvFramePtr EncoderInput::videoFrame(NVXTable t) const
{
    const AVPixelFormat f = pixelFormatOf(nvx_tableGetString(t, "format"));
    const int w = static_cast<int>(tableInt(t, "width", 0)), h = static_cast<int>(tableInt(t, "height", 0));
    if (f != m_pixelFormat || w != m_width || h != m_height) {
        const char* name = nvx_tableGetString(t, "format");
        throw std::runtime_error("frame " + std::to_string(m_taken) + " is " + std::to_string(w) + "x" +
                                 std::to_string(h) + " " + (name ? name : "?") + "; the encoder takes " +
                                 std::to_string(m_width) + "x" + std::to_string(m_height) + " " +
                                 pixelFormatName(m_pixelFormat));
    }
    AvFramePtr frame = encoderVideoFrame(t, f, w, h, m_rate);
    if (!frame)
        throw std::runtime_error("the planes of frame " + std::to_string(m_taken) + " are missing or too small");
    return frame;
}

AvFramePtr EncoderInput::audioFrame(NVXTable t) const
{
    const AVSampleFormat f = sampleFormatOf(nvx_tableGetString(t, "format"));
    if (f != m_sampleFormat || tableInt(t, "samplerate", 0) != m_sampleRate || tableInt(t, "channels", 0) != m_channels)
        throw std::runtime_error(std::string("an audio block is not ") + sampleFormatName(m_sampleFormat) + " at " +
                                 std::to_string(m_sampleRate) + " Hz with " + std::to_string(m_channels) + " channels");
    AvFramePtr frame = audioFrameFromTable(t, f, m_sampleRate, m_channels);
    if (!frame)
        throw std::runtime_error("an audio block's samples are missing or too short");
    // With m_frameSize 1024, a block of 600 samples is padded to 1024 and one of 1500 throws.
    // Codecs that take any size skip this.
    if (!m_anySize && frame->nb_samples != m_frameSize) {
        if (frame->nb_samples > m_frameSize)
            throw std::runtime_error("an audio block of " + std::to_string(frame->nb_samples) +
                                     " samples is longer than the encoder's frame of " + std::to_string(m_frameSize));
        frame = padAudioFrame(*frame, f, m_sampleRate, m_channels, m_frameSize);
    }
    // Counted in samples, which fits the 1/rate time base that setAudioBasics() sets.
    frame->pts = m_nextSample;
    return frame;
}

// Idle means an empty queue or no room within the budget. In the second case the table stays
// queued and its frame is built again at the next call.
EncoderInput::Step EncoderInput::feed(NVXList queue, ICodecQueue& codec, const WorkBudget& budget)
{
    auto* t = queue ? static_cast<NVXTable>(nvx_listPeekFront(queue)) : nullptr;
    if (!t)
        return Step::Idle;
    if (isEndOfStream(t)) {
        // The marker is consumed here, but calling finish() on the codec is left to the caller.
        nvx_release(nvx_listPopFront(queue));
        return Step::Ended;
    }
    // A negative m_frameLimit means no limit.
    if (m_type == AVMEDIA_TYPE_VIDEO && m_frameLimit >= 0 && m_taken >= m_frameLimit)
        throw std::runtime_error("the second pass has more frames than the first pass's statistics (" +
                                 std::to_string(m_frameLimit) + "); both passes must encode the same frames");
    AvFramePtr frame = m_type == AVMEDIA_TYPE_VIDEO ? videoFrame(t) : audioFrame(t);
    // Read before submit(), which moves the frame away when it accepts it.
    const int samples = frame->nb_samples;
    if (!codec.submit(frame) && !(codec.waitForRoom(budget.remainingMs()) && codec.submit(frame)))
        return Step::Idle;
    // Advanced only after the codec took the frame, so a retried block gets the same pts. Padding
    // counts too, as samples is the padded length.
    if (m_type == AVMEDIA_TYPE_AUDIO)
        m_nextSample += samples;
    m_lastTime = tableDouble(t, "presentationtime", m_lastTime);
    ++m_taken;
    nvx_release(nvx_listPopFront(queue));
    return Step::Took;
}

void setVideoBasics(AVCodecContext* c, int width, int height, AVPixelFormat format, AVRational rate, double pixelAspect)
{
    c->width = width;
    c->height = height;
    c->pix_fmt = format;
    // One tick lasts one frame: a rate of 30000/1001 gives a time base of 1001/30000.
    c->time_base = av_inv_q(rate);
    c->framerate = rate;
    c->sample_aspect_ratio = av_d2q(pixelAspect > 0 ? pixelAspect : 1.0, 1000);
}

void setAudioBasics(AVCodecContext* c, AVSampleFormat format, int rate, int channels, int64_t bitRate)
{
    c->sample_fmt = format;
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->time_base = AVRational{1, rate};
    c->bit_rate = bitRate;
}

void setPass(AVCodecContext* c, int pass, const std::string& statsIn)
{
    if (pass == 1) {
        c->flags |= AV_CODEC_FLAG_PASS1;
    } else if (pass == 2) {
        c->flags |= AV_CODEC_FLAG_PASS2;
        // The context keeps this pointer, not a copy, so statsIn has to outlive the codec's use of
        // it.
        c->stats_in = const_cast<char*>(statsIn.c_str());
    }
}

std::string readStats(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // An empty file fails like an unreadable one.
    if (!file || text.str().empty())
        throw std::runtime_error("cannot read the first pass's statistics " + path);
    return text.str();
}

int64_t statsFrameCount(const std::string& stats)
{
    // Each record ends with ';', so counting them counts frames without parsing.
    return std::count(stats.begin(), stats.end(), ';');
}

namespace {

// A missing option and a value of 0 or less both give the fallback, whereas privateDouble()
// returns a 0 that was set.
double privateOption(const AVCodecContext* c, const char* name, double fallback)
{
    int64_t value = 0;
    if (c->priv_data && av_opt_get_int(c->priv_data, name, 0, &value) >= 0 && value > 0)
        return static_cast<double>(value);
    return fallback;
}

double privateDouble(const AVCodecContext* c, const char* name, double fallback)
{
    double value = 0;
    if (c->priv_data && av_opt_get_double(c->priv_data, name, 0, &value) >= 0)
        return value;
    return fallback;
}

} // namespace

PassTwoPlan::PassTwoPlan(const std::string& stats, const AVCodecContext* c)
{
    // A time base of 1/50 with 2 ticks per frame gives 25 frames a second.
    m_fps = 1.0 / av_q2d(c->time_base) / std::max(c->ticks_per_frame, 1);
    // Written as a negation so that NaN fails too; a zero time base gives infinity and is caught
    // by the second test.
    if (!(m_fps > 0) || !std::isfinite(m_fps))
        throw std::runtime_error("the second pass has no frame rate");
    m_lmin = privateOption(c, "lmin", 2 * FF_QP2LAMBDA);
    m_lmax = std::max(m_lmin, privateOption(c, "lmax", 31 * FF_QP2LAMBDA));
    m_iFactor = c->i_quant_factor;
    m_iOffset = c->i_quant_offset;
    m_bFactor = c->b_quant_factor;
    m_bOffset = c->b_quant_offset;
    m_qcompress = c->qcompress;
    m_qblur = c->qblur;
    m_maxQDiff = c->max_qdiff;
    m_bufferSize = c->rc_buffer_size;
    // Rates are kept in bits per frame: 1,000,000 bit/s at 25 fps is 40,000.
    m_minRate = static_cast<double>(c->rc_min_rate) / m_fps;
    m_maxRate = static_cast<double>(c->rc_max_rate) / m_fps;
    m_maxVbvUse = c->rc_max_available_vbv_use;
    // The share of the buffer one frame may use when none was set. A maximum rate of 4,000,000
    // with a buffer of 2,000,000 at 25 fps gives 0.08, raised to 1/3; without a maximum rate the
    // whole buffer may be used.
    if (m_maxVbvUse == 0 && c->rc_buffer_size)
        m_maxVbvUse = c->rc_max_rate
                          ? std::clamp(static_cast<double>(c->rc_max_rate) / (c->rc_buffer_size * m_fps), 1.0 / 3, 1.0)
                          : 1.0;
    m_minVbvOverflowUse = c->rc_min_vbv_overflow_use;
    m_aggressivity = privateDouble(c, "rc_buf_aggressivity", 1.0);
    m_mpeg4 = c->codec_id == AV_CODEC_ID_MPEG4;
    // Refused rather than ignored: the simulation has no step for these settings, so its answer
    // would differ from the encoder's.
    if (privateDouble(c, "rc_qsquish", 0) != 0 || privateOption(c, "rc_qmod_freq", 0) != 0 || c->rc_override_count)
        throw std::runtime_error("the second pass's rate control has settings this plan does not follow");
    if (uint8_t* eq = nullptr; c->priv_data && av_opt_get(c->priv_data, "rc_eq", 0, &eq) >= 0 && eq) {
        const bool plain = eq[0] == 0 || std::strcmp(reinterpret_cast<char*>(eq), "tex^qComp") == 0;
        av_free(eq);
        if (!plain)
            throw std::runtime_error("the second pass's rate control has settings this plan does not follow");
    }
    // As the rate control reads them: one entry per ';', more for the B-frames it may hold back, each first a
    // skipped P-frame; then entry "in:" of every record gets the record.
    const int64_t records = statsFrameCount(stats);
    const int64_t count = records + std::max(0, c->max_b_frames);
    // The upper bound also limits the size of the entries vector.
    if (records <= 0 || count > (int64_t{1} << 24))
        throw std::runtime_error("the first pass's statistics hold no frames");
    // Rounded up to whole 16x16 blocks: 1920x1080 gives 120 * 68 = 8160.
    const int64_t macroblocks = static_cast<int64_t>((c->width + 15) / 16) * ((c->height + 15) / 16);
    m_entries.assign(static_cast<size_t>(count),
                     Entry{AV_PICTURE_TYPE_P, 2.0 * FF_QP2LAMBDA, 0, static_cast<double>(macroblocks + 10)});
    size_t at = 0;
    for (int64_t n = 0; n < records; ++n) {
        // Text after the last ';' is never read, as the loop runs once for each ';'.
        const size_t end = stats.find(';', at);
        const std::string record = stats.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? stats.size() : end + 1;
        int number = -1, type = 0, itex = 0, ptex = 0, mv = 0, misc = 0, fcode = 0, bcode = 0, icount = 0, skip = 0,
            hbits = 0;
        float q = 0;
        int64_t mcVar = 0, var = 0;
        // "%*d" skips the "out:" number without storing it, so a complete record yields 14 fields,
        // not 15.
        const int fields = std::sscanf(record.c_str(),
                                       " in:%d out:%*d type:%d q:%f itex:%d ptex:%d mv:%d misc:%d fcode:%d bcode:%d "
                                       "mc-var:%" SCNd64 " var:%" SCNd64 " icount:%d skipcount:%d hbits:%d",
                                       &number, &type, &q, &itex, &ptex, &mv, &misc, &fcode, &bcode, &mcVar, &var,
                                       &icount, &skip, &hbits);
        if (fields != 14 || number < 0 || number >= count || type < AV_PICTURE_TYPE_I || type > AV_PICTURE_TYPE_B)
            throw std::runtime_error("the first pass's statistics are damaged at frame " + std::to_string(n));
        // Placed by its "in:" number, not by its position in the text, so records may come in any
        // order; a repeated number overwrites the earlier record.
        Entry& e = m_entries[static_cast<size_t>(number)];
        e.type = type;
        e.qscale = q;
        e.tex = static_cast<double>(itex) + ptex;
        e.fixedBits = static_cast<double>(mv) + misc;
    }
}

// The lambda range for a picture type. With m_lmin 236, a factor of -0.8 and offset 0, the low
// bound is floor(188.8 + 0.5) = 189. P-frames use the range unscaled.
void PassTwoPlan::bounds(int type, double& low, double& high) const
{
    double factor = 1, offset = 0;
    if (type == AV_PICTURE_TYPE_I) {
        factor = m_iFactor;
        offset = m_iOffset;
    } else if (type == AV_PICTURE_TYPE_B) {
        factor = m_bFactor;
        offset = m_bOffset;
    }
    constexpr double kLambdaMax = 256 * 128 - 1;
    low = m_lmin;
    high = m_lmax;
    if (type != AV_PICTURE_TYPE_P) {
        low = std::floor(low * std::fabs(factor) + offset + 0.5);
        high = std::floor(high * std::fabs(factor) + offset + 0.5);
    }
    low = std::clamp(low, 1.0, kLambdaMax);
    // High is never below low, which the std::clamp calls on these bounds require.
    high = std::max(std::clamp(high, 1.0, kLambdaMax), low);
}

double PassTwoPlan::typeLambda(int type, double lambda) const
{
    double low = 0, high = 0;
    bounds(type, low, high);
    if (type == AV_PICTURE_TYPE_I)
        lambda = lambda * std::fabs(m_iFactor) + m_iOffset;
    else if (type == AV_PICTURE_TYPE_B)
        lambda = lambda * std::fabs(m_bFactor) + m_bOffset;
    return std::clamp(lambda, low, high);
}

// Scales each frame's texture bits by first-pass quantiser over new quantiser and leaves the fixed
// bits alone: qscale 236 and tex 999 at lambda 472 give 500 bits plus fixedBits. The sum never
// rises as lambda grows, which the bisection in passTwoRates() relies on.
double PassTwoPlan::bitsAt(double lambda) const
{
    double bits = 0;
    for (const Entry& e : m_entries)
        bits += e.qscale * (e.tex + 1) / typeLambda(e.type, lambda) + e.fixedBits;
    return bits;
}

// Cut to whole bits: 1,000,000 bit/s over 250 entries at 25 fps gives 10,000,000.
double PassTwoPlan::availableBits(int64_t bitRate) const
{
    return static_cast<double>(static_cast<uint64_t>(static_cast<double>(bitRate) * entries() / m_fps));
}

// The rate control's limits on the quantiser from one frame to the next of its type.
double PassTwoPlan::diffLimited(const Entry& e, double q, Search& state) const
{
    const int type = e.type;
    // With a positive factor the I-frame's own estimate is discarded and its quantiser follows the
    // last P-frame's; B-frames likewise follow the last frame that was not a B-frame.
    if (type == AV_PICTURE_TYPE_I && (m_iFactor > 0 || state.lastNonB == AV_PICTURE_TYPE_P))
        q = state.lastQ[AV_PICTURE_TYPE_P] * std::fabs(m_iFactor) + m_iOffset;
    else if (type == AV_PICTURE_TYPE_B && m_bFactor > 0)
        q = state.lastQ[state.lastNonB] * m_bFactor + m_bOffset;
    q = std::max(q, 1.0);
    // An I-frame that follows another type may jump freely. Otherwise, with m_maxQDiff 3, a last
    // value of 500 allows 146 to 854, since FF_QP2LAMBDA is 118.
    if (state.lastNonB == type || type != AV_PICTURE_TYPE_I) {
        const double last = state.lastQ[type], maxDiff = FF_QP2LAMBDA * m_maxQDiff;
        q = std::clamp(q, last - maxDiff, last + maxDiff);
    }
    // Later entries are limited against this value, so the result depends on the order of the
    // calls.
    state.lastQ[type] = q;
    if (type != AV_PICTURE_TYPE_B)
        state.lastNonB = type;
    return q;
}

// The buffer's limits and the type's quantiser bounds.
double PassTwoPlan::modified(const Entry& e, double q, Search& state) const
{
    // The inverse of the bit estimate: the quantiser at which this frame's texture takes the given
    // bits.
    const auto bitsToQ = [&e](double bits) { return e.qscale * (e.tex + 1) / bits; };
    if (m_bufferSize) {
        if (m_minRate) {
            // Up to half full, d is 1 and q stays. At three quarters full d is 0.5, which halves q
            // at aggressivity 1, so the frame spends more and the buffer does not overflow.
            const double d = std::clamp(2 * (m_bufferSize - state.buffer) / m_bufferSize, 0.0001, 1.0);
            q *= std::pow(d, 1.0 / m_aggressivity);
            q = std::min(q, bitsToQ(std::max((m_minRate - m_bufferSize + state.buffer) * m_minVbvOverflowUse, 1.0)));
        }
        if (m_maxRate) {
            // The mirror case: at a quarter full d is 0.5 and q doubles, which saves bits before
            // the buffer runs dry.
            const double d = std::clamp(2 * state.buffer / m_bufferSize, 0.0001, 1.0);
            q /= std::pow(d, 1.0 / m_aggressivity);
            q = std::max(q, bitsToQ(std::max(state.buffer * m_maxVbvUse, 1.0)));
        }
    }
    double low = 0, high = 0;
    bounds(e.type, low, high);
    // Applied last, so the type's range wins over the buffer's limits.
    return std::clamp(q, low, high);
}

// One trial of the search: a quantiser for each frame from rateFactor, limited between neighbours,
// blurred, then run through the buffer model. Only state.buffer is reset here; lastNonB carries
// over from the previous trial, so trials cannot be reordered freely.
double PassTwoPlan::expectedBits(double rateFactor, Search& state) const
{
    const size_t n = m_entries.size();
    std::vector<double> q(n), blurred(n);
    state.buffer = static_cast<double>(static_cast<int>(m_bufferSize) / 2);
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = m_entries[i];
        // m_qcompress 0 gives each frame the same bits; 1 gives bits in proportion to its
        // complexity.
        double bits = std::pow(e.tex * e.qscale, m_qcompress) * rateFactor;
        // The added bit keeps the division below away from zero.
        bits = std::max(bits, 0.0) + 1.0;
        double v = e.qscale * (e.tex + 1) / bits;
        // A negative factor scales the frame's own estimate; positive ones are handled in
        // diffLimited().
        if (e.type == AV_PICTURE_TYPE_I && m_iFactor < 0)
            v = -v * m_iFactor + m_iOffset;
        else if (e.type == AV_PICTURE_TYPE_B && m_bFactor < 0)
            v = -v * m_bFactor + m_bOffset;
        q[i] = std::max(v, 1.0);
        state.lastQ[e.type] = q[i];
    }
    // This forward run over at most the last 300 entries settles lastQ and lastNonB for the
    // backward run, which starts at the last entry. With 1000 entries it begins at 700.
    for (size_t i = n > 300 ? n - 300 : 0; i < n; ++i)
        q[i] = diffLimited(m_entries[i], q[i], state);
    for (size_t i = n; i-- > 0;)
        q[i] = diffLimited(m_entries[i], q[i], state);
    // Forced odd so the window is centred: m_qblur 0.5 gives 3, covering i - 1 to i + 1.
    const int filter = static_cast<int>(m_qblur * 4) | 1;
    for (size_t i = 0; i < n; ++i) {
        double sum = 0, weight = 0;
        for (int j = 0; j < filter; ++j) {
            const int64_t index = static_cast<int64_t>(i) + j - filter / 2;
            const double d = static_cast<double>(index) - static_cast<double>(i);
            const double coeff = m_qblur == 0 ? 1.0 : std::exp(-d * d / (m_qblur * m_qblur));
            // Only frames of the same type are averaged. Entry i itself always counts with
            // coefficient 1, so weight is never zero.
            if (index < 0 || index >= static_cast<int64_t>(n) ||
                m_entries[static_cast<size_t>(index)].type != m_entries[i].type)
                continue;
            sum += q[static_cast<size_t>(index)] * coeff;
            weight += coeff;
        }
        blurred[i] = sum / weight;
    }
    double expected = 0;
    // Has to go forward in frame order, as each frame's limits depend on the buffer the earlier
    // ones left.
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = m_entries[i];
        const double newQ = modified(e, blurred[i], state);
        double bits = e.qscale * (e.tex + 1) / newQ + e.fixedBits;
        if (m_bufferSize) {
            // The buffer model: drained by the frame (in whole bits), filled at the rate, stuffed when it
            // overflows.
            state.buffer -= static_cast<int>(bits);
            if (state.buffer < 0)
                state.buffer = 0;
            const int left = static_cast<int>(m_bufferSize - state.buffer - 1);
            state.buffer += std::clamp(left, static_cast<int>(m_minRate), static_cast<int>(m_maxRate));
            // Reached when the minimum rate puts in more than the room left. An excess of 20 bits
            // needs 3 bytes, raised to 4 for MPEG-4; those 32 bits leave the buffer and are
            // charged to the frame.
            if (state.buffer > m_bufferSize) {
                int stuffing = static_cast<int>(std::ceil((state.buffer - m_bufferSize) / 8));
                if (stuffing < 4 && m_mpeg4)
                    stuffing = 4;
                state.buffer -= 8 * stuffing;
                bits += 8 * stuffing;
            }
        }
        expected += bits;
    }
    return expected;
}

// Replays the search for the rate factor by halving steps, keeping a step only when the expected
// bits fit. True when the result lands within 1% of the budget, or when no trial exceeded it.
bool PassTwoPlan::accepts(int64_t bitRate) const
{
    const double available = availableBits(bitRate);
    double fixedBits = 0;
    for (const Entry& e : m_entries)
        if (e.type != AV_PICTURE_TYPE_S && e.type <= AV_PICTURE_TYPE_B)
            fixedBits += e.fixedBits;
    // Fixed bits do not shrink with a coarser quantiser, so no factor could meet this budget.
    if (available < fixedBits)
        return false;
    Search state{};
    for (double& q : state.lastQ)
        q = FF_QP2LAMBDA * 5;
    state.lastNonB = AV_PICTURE_TYPE_NONE;
    int tooBig = 0;
    double rateFactor = 0, expected = 0;
    // From 65536 down to about 0.00000012 this makes 40 steps, so tooBig reaches 40 only when none
    // fitted and the factor fell back to 0.
    for (double step = 256 * 256; step > 0.0000001; step *= 0.5) {
        rateFactor += step;
        expected = expectedBits(rateFactor, state);
        if (expected > available) {
            rateFactor -= step;
            ++tooBig;
        }
    }
    if (tooBig == 0)
        return true;
    return tooBig < 40 && std::fabs(expected / available - 1.0) <= 0.01;
}

// Returns 0 when no rate up to maxRate qualifies.
int64_t PassTwoPlan::lowestRate(int64_t maxRate) const
{
    // From the bits at the coarsest quantisers up, in steps of 3%, to the first rate it accepts twice over.
    double rate = std::max(1.0, bitsAt(m_lmax) * m_fps / static_cast<double>(entries()));
    for (; rate <= static_cast<double>(maxRate); rate *= 1.03) {
        const auto r = static_cast<int64_t>(rate);
        if (accepts(r) && accepts(static_cast<int64_t>(rate * 1.03)))
            return r;
    }
    return 0;
}

// A single plan starts from the given rate, and so do several whose finest quantisers fit the
// joint budget. Otherwise each gets the rate its own pictures need at one common lambda.
std::vector<int64_t> passTwoRates(const std::vector<PassTwoPlan>& plans, int64_t rate, int64_t maxRate)
{
    std::vector<int64_t> rates(plans.size(), rate);
    if (plans.size() > 1) {
        double budget = 0, atFinest = 0;
        for (const PassTwoPlan& p : plans) {
            budget += p.availableBits(rate);
            atFinest += p.bitsAt(p.lambdaMin());
        }
        if (atFinest > budget) {
            // The one lambda at which all frames together spend the budget (bits fall as lambda grows).
            double low = plans.front().lambdaMin(), high = plans.front().lambdaMax();
            for (int step = 0; step < 60; ++step) {
                // The geometric mean halves the range by ratio: 236 and 3658 give about 929. The
                // range is the first plan's, so the plans should share their lambda limits.
                const double mid = std::sqrt(low * high);
                double bits = 0;
                for (const PassTwoPlan& p : plans)
                    bits += p.bitsAt(mid);
                (bits > budget ? low : high) = mid;
            }
            // `high` moves only to a lambda whose bits fit the budget, so it is used rather than
            // `low`.
            for (size_t i = 0; i < plans.size(); ++i)
                rates[i] = static_cast<int64_t>(plans[i].bitsAt(high) / plans[i].seconds());
        }
    }
    // Raising one plan takes nothing from the others, so the total may end above the shared
    // budget.
    for (size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].accepts(rates[i]))
            continue;
        const int64_t lowest = plans[i].lowestRate(maxRate);
        if (lowest <= 0)
            throw std::runtime_error("the pictures need more than " + std::to_string(maxRate) +
                                     " bit/s in the second pass");
        rates[i] = std::max(rates[i], lowest);
    }
    return rates;
}

// Binds the codec to the log context just for the open call and unbinds it before a failure is
// thrown. The caller keeps ownership of c either way.
void openEncoder(NVXContext ctx, AVCodecContext* c, const AVCodec* codec)
{
    nvx_logBindObject(ctx, c);
    const int result = avcodec_open2(c, codec, nullptr);
    nvx_logUnbindObject(c);
    if (result < 0)
        throw std::runtime_error(std::string("cannot open ") + codec->name + ": " +
                                 kestrel::media::avErrorText(result));
}

} // namespace zvk
