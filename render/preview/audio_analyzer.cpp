/*
 * Turns queued audio packets into a picture of level bars with peak marks, frame by frame.
 * addPacket() fills a queue; nextFrame() moves the clock, drops packets that have passed, sends up
 * to 1024 samples through analyzeAudio(), feeds the levels to two caches and draws from them.
 * lockFrame() then lends the pixels out until unlockFrame(). m_queueLock guards the queue, the
 * clock and the caches, m_imageLock the picture and its size. Where both are held, m_queueLock is
 * taken first, and new code must keep that order to avoid a deadlock.
 */
#include "render/preview/audio_analyzer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/preview/preview_helpers.h"
#include "render/preview/skin_manager.h"

namespace kestrel::wx::preview {

namespace {

// Counts single samples over all channels, so two channels give 512 frames for one analysis.
constexpr std::int32_t kSamplesPerAnalysis = 1024;

// Radix-2 transform of real input, scaled by 1/n, in the half-complex layout: re[k] at k for k = 0 .. n/2 and
// im[k] at n/2 + k for k = 1 .. n/2 - 1.
std::vector<double> realTransform(const std::vector<double>& input)
{
    // n must be a power of two, which analyzeAudio() sees to; the bit reversal and the halving of
    // spans below depend on it.
    const std::size_t n = input.size();
    std::vector<double> re(input), im(n, 0.0);
    std::size_t bits = 0;
    while ((std::size_t(1) << bits) < n)
        ++bits;
    // Puts the input into bit-reversed order, so that the passes below can work in place. With n =
    // 8, index 1 (001) trades places with 4 (100).
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t reversed = 0;
        for (std::size_t b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        // Swaps each pair once; without this test the second visit would undo the first. The
        // imaginary parts are all zero here and need no swap.
        if (reversed > i)
            std::swap(re[i], re[reversed]);
    }
    // One table serves every pass. The largest index used is (span / 2 - 1) * n / span, which is
    // below n / 2.
    std::vector<double> cosines(n / 2 + 1), sines(n / 2 + 1);
    for (std::size_t k = 0; k < cosines.size(); ++k) {
        cosines[k] = std::cos(2 * std::numbers::pi * double(k) / double(n));
        sines[k] = std::sin(2 * std::numbers::pi * double(k) / double(n));
    }
    // Each pass joins two neighbouring transforms of half length into one of length span. The
    // stride maps the angle onto the table: with n = 8, span = 4 and j = 1, k is 2, and 2 pi * 2 /
    // 8 is the wanted quarter turn.
    for (std::size_t span = 2; span <= n; span *= 2) {
        const std::size_t half = span / 2, stride = n / span;
        for (std::size_t start = 0; start < n; start += span)
            for (std::size_t j = 0; j < half; ++j) {
                // e^{-2 pi i j / span}
                const std::size_t k = j * stride;
                const double c = cosines[k];
                const double s = -sines[k];
                const std::size_t a = start + j, b = a + half;
                const double tr = re[b] * c - im[b] * s;
                const double ti = re[b] * s + im[b] * c;
                // Element b is written first, because it needs the old value of a, which the two
                // lines after it change.
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
    }
    std::vector<double> out(n);
    const double scale = 1.0 / double(n);
    // The test k < n matters for empty input, where n / 2 is 0 but out has no element 0.
    for (std::size_t k = 0; k <= n / 2 && k < n; ++k)
        out[k] = re[k] * scale;
    // For real input the imaginary parts at 0 and n / 2 are zero, so they have no slot; that is
    // how n numbers hold the whole result.
    for (std::size_t k = 1; k < n / 2; ++k)
        out[n / 2 + k] = im[k] * scale;
    return out;
}

// Packs the colour as 0xAARRGGBB with full alpha; the colour's own alpha is dropped.
std::uint32_t opaque(const wxColour& c)
{
    return 0xFF000000u | (std::uint32_t(c.Red()) << 16) | (std::uint32_t(c.Green()) << 8) | c.Blue();
}

// The channel between two colours at y of h, as the toolkit's linear gradient steps it.
std::uint32_t gradientChannel(std::uint32_t from, std::uint32_t to, std::int32_t y, std::int32_t h)
{
    // Two branches keep the unsigned difference from going below zero. From 200 to 100 at y = 1 of
    // h = 4 gives 200 - 25 = 175. y = 0 gives exactly from, and h must not be 0.
    return from > to ? from - (from - to) * std::uint32_t(y) / std::uint32_t(h)
                     : from + (to - from) * std::uint32_t(y) / std::uint32_t(h);
}

// Mixes white into each colour channel, with opacity from 0 to 255. A channel of 100 at opacity 50
// gives (100 * 205 + 255 * 50) / 255 = 130. The result is opaque whatever the alpha of word.
std::uint32_t blendWhite(std::uint32_t word, std::uint32_t opacity)
{
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c = (word >> shift) & 0xFF;
        out |= ((c * (255 - opacity) + 255 * opacity) / 255) << shift;
    }
    return out;
}

} // namespace

// m_values and m_ticks are built from m_size and m_tick, so the class must declare those two
// earlier: members are initialised in order of declaration. A negative size counts as 0, and
// without a tick source tickCount is used.
CAudioAnalyzerCache::CAudioAnalyzerCache(std::int32_t size, std::int32_t holdTime, std::int32_t decay, TickSource tick)
    : m_size(std::max(size, 0)), m_holdTime(holdTime), m_decay(decay), m_tick(tick ? tick : &tickCount),
      m_values(std::size_t(m_size), 0), m_ticks(std::size_t(m_size), m_tick())
{}

// Lets values rise at once but never lowers them; falling is left to decayStep(). Fractions are
// cut off, so 41.9 is stored as 41. Entries beyond either size are ignored.
void CAudioAnalyzerCache::update(const float* values, std::int32_t n)
{
    const std::uint32_t now = m_tick();
    for (std::int32_t i = 0; i < std::min(n, m_size); ++i) {
        const auto v = static_cast<std::int32_t>(values[i]);
        // An equal value does not renew the tick, so a steady level starts to decay once its hold
        // time is over and is then raised again by the next update.
        if (m_values[std::size_t(i)] < v) {
            m_values[std::size_t(i)] = v;
            m_ticks[std::size_t(i)] = now;
        }
    }
}

// Lowers each value whose last rise is longer ago than the hold time, stopping at 0. The tick
// stays as it is, so the value falls further on every later call.
void CAudioAnalyzerCache::decayStep()
{
    const std::uint32_t now = m_tick();
    for (std::size_t i = 0; i < m_values.size(); ++i)
        if (now - m_ticks[i] > std::uint32_t(m_holdTime))
            m_values[i] = std::max(m_values[i] - m_decay, 0);
}

void CAudioAnalyzerCache::reset()
{
    std::fill(m_values.begin(), m_values.end(), 0);
    std::fill(m_ticks.begin(), m_ticks.end(), m_tick());
}

// Logarithmic scale with 40 levels for each factor of ten above 100: 100 gives 0, 1000 gives 40
// and 10000 gives 80. A magnitude of 0 has the logarithm minus infinity and also ends up at 0.
float magnitudeToLevel(double magnitude)
{
    const double m = std::log10(magnitude);
    return m > 2 ? static_cast<float>((m - 2) * 40) : 0.0f;
}

// Mixes the packets down to one signal, transforms it and turns each magnitude into a level. The
// result has n / 2 levels, low frequencies first, and none at all when n is 1.
peru::P<CAudioAnalyzerResult> analyzeAudio(const std::vector<AnalyzerSamples>& packets, std::int32_t channels)
{
    const std::int32_t c = std::max(channels, 1);
    std::int64_t frames = 0;
    for (const AnalyzerSamples& p : packets)
        frames += std::max(p.sampleCount, 0) / c;
    // Finds the largest power of two below the frame count, and at least 1. It is strictly below:
    // 1024 frames give n = 512, and 1025 give 1024. Frames after the first n are not used.
    std::int64_t n = 1;
    while (n * 2 < frames)
        n *= 2;

    // A frame's second sample may lie in the next packet (one channel).
    const auto sampleAfter = [&](std::size_t packet, std::int32_t index) -> double {
        // Moving to the next packet restarts at its first sample, which also skips empty packets.
        // After the last packet the value is 0.
        for (; packet < packets.size(); ++packet, index = 0)
            if (index < packets[packet].sampleCount)
                return packets[packet].data[index];
        return 0.0;
    };
    std::vector<double> input;
    input.reserve(std::size_t(n));
    // Each frame gives its first sample plus half of the sample after it. With two channels that
    // is left-over-right mixing within the frame; with one channel it is the following sample.
    // Channels from the third on have no part in it.
    for (std::size_t p = 0; p < packets.size() && std::int64_t(input.size()) < n; ++p)
        for (std::int32_t f = 0; f < packets[p].sampleCount / c && std::int64_t(input.size()) < n; ++f)
            input.push_back(packets[p].data[f * c] + 0.5 * sampleAfter(p, f * c + 1));
    // Has an effect when there are no frames at all: n is then 1 and the single input becomes 0.
    input.resize(std::size_t(n), 0.0);

    const std::vector<double> spectrum = realTransform(input);
    peru::P<CAudioAnalyzerResult> result;
    peru::createInto<CAudioAnalyzerResult>(result);
    result->count = static_cast<std::int32_t>(n / 2);
    result->values.resize(std::size_t(result->count));
    for (std::int64_t k = 0; k < n / 2; ++k) {
        const double re = spectrum[std::size_t(k)];
        // For k = 0 the slot n / 2 holds the real part of the middle frequency, not an imaginary
        // part, so it must not be read as one.
        const double im = k >= 1 ? spectrum[std::size_t(n / 2 + k)] : 0.0;
        result->values[std::size_t(k)] = magnitudeToLevel(std::sqrt(re * re + im * im));
    }
    return result;
}

CAudioAnalyzerAnimationExtractor::CAudioAnalyzerQueue::CAudioAnalyzerQueue(double time, kestrel::IAudioPacket* packet)
    : m_time(time), m_packet(mge::kestrel::TKestrelRef<kestrel::IAudioPacket>::share(packet))
{}

CAudioAnalyzerAnimationExtractor::CAudioAnalyzerAnimationExtractor(double length, std::int32_t width,
                                                                   std::int32_t height)
    : CAudioAnalyzerAnimationExtractor(length, width, height, CSkinManager::getInstance(), &tickCount)
{}

// Width and height are at least 1, so a background once built is never empty, and drawLocked() can
// take an empty one to mean that it has yet to be built.
CAudioAnalyzerAnimationExtractor::CAudioAnalyzerAnimationExtractor(double length, std::int32_t width,
                                                                   std::int32_t height,
                                                                   const peru::P<CSkinManager>& skin, TickSource tick)
    : m_length(length), m_tick(tick ? tick : &tickCount), m_width(std::max(width, 1)), m_height(std::max(height, 1))
{
    // The player thread may not touch bitmaps: it works from an image taken here, on the GUI thread.
    // Without a skin: the built-in colours over black.
    peru::P<CSkinManager> colours = skin;
    if (colours) {
        const wxBitmap& background = skin->getImage("background.png");
        if (background.IsOk())
            m_backgroundSource = background.ConvertToImage();
    } else {
        peru::createInto<CSkinManager>(colours);
    }
    m_top = colours->getColour("audio_analyzer_top");
    m_bottom = colours->getColour("audio_analyzer_bottom");
    m_peak = colours->getColour("audio_analyzer_peak");
}

CAudioAnalyzerAnimationExtractor::~CAudioAnalyzerAnimationExtractor() = default;

// Goes back to time 0. The caches are emptied but kept, so the bar count stays the same. The two
// locks are taken one after the other, not nested, and with m_hasImage cleared the next
// lockFrame() shows black.
void CAudioAnalyzerAnimationExtractor::rewind() noexcept
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_queueLock);
        m_queue.clear();
        if (m_peakCache)
            m_peakCache->reset();
        if (m_barCache)
            m_barCache->reset();
        m_time = 0.0;
    }
    std::lock_guard<std::recursive_mutex> lock(m_imageLock);
    m_hasImage = false;
}

// Works like rewind() but sets the clock to the given time. The queue is emptied, so packets for
// the new position have to be added after this call.
bool CAudioAnalyzerAnimationExtractor::seek(double seconds, bool) noexcept
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_queueLock);
        if (m_peakCache)
            m_peakCache->reset();
        if (m_barCache)
            m_barCache->reset();
        m_time = seconds;
        m_queue.clear();
    }
    std::lock_guard<std::recursive_mutex> lock(m_imageLock);
    m_hasImage = false;
    return true;
}

double CAudioAnalyzerAnimationExtractor::currentTime() const noexcept
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    return m_time;
}

bool CAudioAnalyzerAnimationExtractor::nextFrame() noexcept
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    // The clock moves by a fixed 0.04 for each call, that is 25 frames a second, whatever the real
    // time between calls.
    m_time += 0.04;
    if (m_time > m_analysisStart && !m_queue.empty()) {
        // Drops packets that begin before the current time; at 0.08, those from 0.00 and 0.05 go
        // and one from 0.10 stays. Looking at the front alone is enough as long as packets are
        // added in order of time.
        while (!m_queue.empty() && m_queue.front()->getTime() < m_time)
            m_queue.pop_front();
        std::vector<AnalyzerSamples> collected;
        std::int32_t sum = 0, channels = 1;
        for (const peru::P<CAudioAnalyzerQueue>& entry : m_queue) {
            if (sum >= kSamplesPerAnalysis)
                break;
            kestrel::IAudioPacket* packet = entry->getPacket();
            if (!packet)
                continue;
            // Cuts the last packet to what is still wanted: two packets of 600 samples contribute
            // 600 and 424.
            const std::int32_t count = std::min(std::max(packet->sampleCount(), 0), kSamplesPerAnalysis - sum);
            // Stores a bare pointer into the packet. The queue entry keeps its reference to the
            // packet, and m_queueLock keeps the entry in the queue until the analysis is done.
            collected.push_back({packet->data(), count});
            sum += count;
            // One channel count goes to the whole analysis, that of the last packet taken, so
            // packets analysed together should agree on it.
            channels = packet->channelCount();
        }
        if (!collected.empty()) {
            const peru::P<CAudioAnalyzerResult> result = analyzeAudio(collected, channels);
            // Shows the lower half of the frequencies: 1024 samples of one channel give n = 512,
            // 256 levels and 128 bars.
            const std::int32_t shown = result->count / 2;
            // The first analysis fixes the bar count; later ones with more or fewer levels are
            // fitted by update(). Peaks hold for 1000 ticks and bars for 10, and both then fall by
            // 3 for each frame.
            if (!m_peakCache)
                peru::createInto<CAudioAnalyzerCache>(m_peakCache, shown, 1000, 3, m_tick);
            if (!m_barCache)
                peru::createInto<CAudioAnalyzerCache>(m_barCache, shown, 10, 3, m_tick);
            m_peakCache->update(result->values.data(), shown);
            m_barCache->update(result->values.data(), shown);
            std::lock_guard<std::recursive_mutex> imageLock(m_imageLock);
            drawLocked();
        }
    }
    // Runs after the drawing, so a new level is shown at full height once. The caches also decay
    // in frames without an analysis, although the picture is not redrawn then.
    if (m_peakCache)
        m_peakCache->decayStep();
    if (m_barCache)
        m_barCache->decayStep();
    // False once the clock reaches the length; with a length of 0.1 the third call, at 0.12, is
    // the first to return it.
    return m_length > m_time;
}

// Needs both locks held by the caller: m_imageLock for the picture and size, m_queueLock for the
// caches.
void CAudioAnalyzerAnimationExtractor::drawLocked()
{
    const std::int32_t w = m_width, h = m_height;
    // The scaled background is kept and rebuilt when the size has changed, which saves scaling it
    // for every frame.
    if (m_background.empty() || m_backgroundWidth != w || m_backgroundHeight != h) {
        const wxImage cover = scaleToCover(m_backgroundSource, wxSize(w, h));
        m_background.assign(std::size_t(w) * std::size_t(h), 0xFF000000u);
        const unsigned char* rgb = cover.GetData();
        const unsigned char* alpha = cover.GetAlpha();
        // Over black, as drawing it onto a new picture does.
        for (std::size_t i = 0; i < m_background.size(); ++i) {
            // Without an alpha plane each pixel counts as opaque. With one, a channel of 200 at
            // alpha 128 becomes 100.
            const std::uint32_t a = alpha ? alpha[i] : 255;
            m_background[i] = 0xFF000000u | ((rgb[i * 3] * a / 255) << 16) | ((rgb[i * 3 + 1] * a / 255) << 8) |
                              (rgb[i * 3 + 2] * a / 255);
        }
        m_backgroundWidth = w;
        m_backgroundHeight = h;
    }
    // Starting from a fresh copy of the background removes the bars of the previous frame.
    m_image = m_background;
    m_hasImage = true;
    const std::int32_t n = m_barCache ? m_barCache->getSize() : 0;
    if (n <= 0)
        return;

    // Clips each pixel, so bars that are taller than the picture or reach past its edge do no harm
    // to the buffer.
    const auto put = [&](std::int32_t x, std::int32_t y, std::uint32_t word) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            m_image[std::size_t(y) * std::size_t(w) + std::size_t(x)] = word;
    };
    // Leaves 8 pixels on either side and one after each bar. With w = 400 and n = 64 a bar is 5
    // wide and the step is 6. The step keeps its fraction in x, so rounding does not add up across
    // the bars.
    const double barWidth = double(w - 16 - n) / n;
    const std::int32_t baseline = h - 8 - m_bottomMargin;
    double x = 8.0;
    for (std::int32_t i = 0; i < n; ++i, x += barWidth + 1) {
        std::int32_t v = m_barCache->getValue(i);
        std::int32_t topRed = m_top.Red(), topGreen = m_top.Green(), topBlue = m_top.Blue();
        if (v > 50) {
            // Above level 50 the top colour moves towards a dark red, fully so from 80 on. At 65,
            // t is 0.5 and a is 127, so a green of 255 becomes 255 - 126 = 129 and a red of 255
            // becomes 228.
            const double t = std::min((v - 50) / 30.0, 1.0);
            const auto a = static_cast<std::int32_t>(t * 255);
            topRed = std::min(topRed - (((topRed - 200) * a) >> 8), 255);
            topGreen = std::min(topGreen - ((topGreen * a) >> 8), 255);
            topBlue = std::min(topBlue - ((topBlue * a) >> 8), 255);
        }
        // A silent bar still shows one row. One level is one pixel of height.
        v = std::max(v, 1);
        const std::int32_t barW = std::max(static_cast<std::int32_t>(barWidth), 1);
        const std::int32_t left = static_cast<std::int32_t>(x), top = baseline - v;
        const std::uint32_t fromRgb[3] = {std::uint32_t(topRed), std::uint32_t(topGreen), std::uint32_t(topBlue)};
        const std::uint32_t toRgb[3] = {m_bottom.Red(), m_bottom.Green(), m_bottom.Blue()};
        for (std::int32_t row = 0; row < v; ++row) {
            std::uint32_t word = 0xFF000000u;
            for (int c = 0; c < 3; ++c)
                word |= gradientChannel(fromRgb[c], toRgb[c], row, v) << (16 - 8 * c);
            // White bands 2 rows high every 4 rows up from the bar's foot.
            const std::int32_t fromFoot = v - row;
            // The lowest row has fromFoot = 1, so the bands lie on rows 3 and 4, 7 and 8, 11 and
            // 12 and so on. They stay in place while the bar grows.
            const bool band = fromFoot >= 3 && (fromFoot - 3) % 4 <= 1;
            for (std::int32_t col = left; col < left + barW; ++col)
                put(col, top + row, band ? blendWhite(word, 50) : word);
        }
    }
    x = 8.0;
    const std::uint32_t peak = opaque(m_peak);
    // Drawn after the bars so that the marks lie on top. The row baseline - p is the top row of a
    // bar of the same level. The peak cache exists here because it is created and dropped together
    // with the bar cache.
    for (std::int32_t i = 0; i < m_peakCache->getSize() && i < n; ++i, x += barWidth + 1) {
        const std::int32_t p = std::max(m_peakCache->getValue(i), 1);
        const std::int32_t left = static_cast<std::int32_t>(x);
        for (std::int32_t col = left; col < left + static_cast<std::int32_t>(barWidth); ++col)
            put(col, baseline - p, peak);
    }
}

// The caller must hold m_imageLock. m_hasImage is left alone, so the black picture does not count
// as a drawn one.
void CAudioAnalyzerAnimationExtractor::clearImageLocked()
{
    m_image.assign(std::size_t(m_width) * std::size_t(m_height), 0xFF000000u);
}

std::int32_t CAudioAnalyzerAnimationExtractor::width() const noexcept
{
    std::lock_guard<std::recursive_mutex> lock(m_imageLock);
    return m_width;
}

std::int32_t CAudioAnalyzerAnimationExtractor::height() const noexcept
{
    std::lock_guard<std::recursive_mutex> lock(m_imageLock);
    return m_height;
}

// Returns with m_imageLock still held, so each call needs one unlockFrame() on the same thread.
// The pixels are valid until then. Calling a method that takes m_queueLock in between would
// reverse the lock order used by nextFrame().
bool CAudioAnalyzerAnimationExtractor::lockFrame(const std::uint8_t** pixels, std::int32_t* strideBytes) noexcept
{
    m_imageLock.lock();
    // Between a rewind or seek and the next analysis the picture is a cleared one of the current size.
    if (!m_hasImage || m_image.size() != std::size_t(m_width) * std::size_t(m_height))
        clearImageLocked();
    if (pixels)
        *pixels = reinterpret_cast<const std::uint8_t*>(m_image.data());
    if (strideBytes)
        *strideBytes = m_width * 4;
    return true;
}

void CAudioAnalyzerAnimationExtractor::unlockFrame() noexcept
{
    m_imageLock.unlock();
}

// Packets belong in the queue in order of time, because nextFrame() drops them from the front. The
// entry is built before the lock is taken, which keeps the lock short.
void CAudioAnalyzerAnimationExtractor::addPacket(double time, kestrel::IAudioPacket* packet)
{
    peru::P<CAudioAnalyzerQueue> entry;
    peru::createInto<CAudioAnalyzerQueue>(entry, time, packet);
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    m_queue.push_back(entry);
}

// Lifts the foot of the bars by this many pixels from the next drawing on; the present picture is
// not changed.
void CAudioAnalyzerAnimationExtractor::setBottomMargin(std::int32_t margin)
{
    std::lock_guard<std::recursive_mutex> lock(m_imageLock);
    m_bottomMargin = margin;
}

// Drops the caches as well, so the next analysis chooses the bar count anew. The image lock is
// released before the queue lock is taken, since nesting them this way round could deadlock with
// nextFrame(). drawLocked() notices the new size and rebuilds the background.
void CAudioAnalyzerAnimationExtractor::resize(std::int32_t width, std::int32_t height)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_imageLock);
        m_width = std::max(width, 1);
        m_height = std::max(height, 1);
        clearImageLocked();
        m_hasImage = false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    m_peakCache.reset();
    m_barCache.reset();
}

// Gives 0 until the first analysis, and again after resize() until the next one.
std::int32_t CAudioAnalyzerAnimationExtractor::getBarCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    return m_barCache ? m_barCache->getSize() : 0;
}

// An index outside the bars gives 0, as does a missing cache, so callers need not check the count
// first.
std::int32_t CAudioAnalyzerAnimationExtractor::getBarLevel(std::int32_t i) const
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    return m_barCache && i >= 0 && i < m_barCache->getSize() ? m_barCache->getValue(i) : 0;
}

std::int32_t CAudioAnalyzerAnimationExtractor::getPeakLevel(std::int32_t i) const
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    return m_peakCache && i >= 0 && i < m_peakCache->getSize() ? m_peakCache->getValue(i) : 0;
}

} // namespace kestrel::wx::preview
