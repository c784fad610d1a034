#include "engine/render/audio_mixer.h"
#include "engine/render/description.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kestrel::render {
namespace {

namespace gen = media::testgen;

constexpr int kRate = 48000;

struct Fixtures
{
    std::string tone1k;   // 1 kHz, 48 kHz stereo, 30 s, amplitude 0.5
    std::string tone2k;   // 2 kHz, 44.1 kHz mono, 25 s, amplitude 0.5 (resampled and upmixed)
    std::string loud;     // 1 kHz, 48 kHz stereo, 4 s, amplitude 0.9
    std::string inverted; // the same with the opposite sign
};

const Fixtures& fixtures()
{
    static const Fixtures files = [] {
        const std::string folder = gen::makeTempFolder("audio_mixer");
        Fixtures f{folder + "/tone1k.wav", folder + "/tone2k.wav", folder + "/loud.wav", folder + "/inverted.wav"};
        gen::writeWav(f.tone1k, {kRate, 2, 1000.0, 0.5, 30.0});
        gen::writeWav(f.tone2k, {44100, 1, 2000.0, 0.5, 25.0});
        gen::writeWav(f.loud, {kRate, 2, 1000.0, 0.9, 4.0});
        gen::writeWav(f.inverted, {kRate, 2, 1000.0, -0.9, 4.0});
        return f;
    }();
    return files;
}

// The item lasts as long as its track unless itemDuration says otherwise.
std::string audioTrack(double start, double duration, const std::string& src, double startTime = 0.0,
                       double fadeIn = 0.0, double fadeOut = 0.0, int index = 0, double itemDuration = 0.0)
{
    return "<track start=\"" + std::to_string(start) + "\" duration=\"" + std::to_string(duration) + "\" index=\"" +
           std::to_string(index) + "\"><audio duration=\"" +
           std::to_string(itemDuration > 0.0 ? itemDuration : duration) + "\" starttime=\"" +
           std::to_string(startTime) + "\" fade-in=\"" + std::to_string(fadeIn) + "\" fade-out=\"" +
           std::to_string(fadeOut) + "\" src=\"" + src + "\"/></track>";
}

std::unique_ptr<CAudioMixer> mixer(const std::string& tracks, double duration = 0.0)
{
    return std::make_unique<CAudioMixer>(
        parseDescription("<infile><audiotracklist duration=\"" + std::to_string(duration) + "\">" + tracks +
                         "</audiotracklist></infile>"),
        kRate);
}

// The whole mix, read in blocks of an odd size so that block edges fall everywhere.
std::vector<float> readAll(CAudioMixer& mix)
{
    std::vector<float> all;
    std::vector<float> block(999 * 2);
    while (const int n = mix.read(block.data(), 999))
        all.insert(all.end(), block.begin(), block.begin() + n * 2);
    return all;
}

// RMS of the left channel over [from, to) seconds.
double rms(const std::vector<float>& mix, double from, double to)
{
    const size_t a = static_cast<size_t>(std::llround(from * kRate));
    const size_t b = static_cast<size_t>(std::llround(to * kRate));
    double sum = 0.0;
    for (size_t i = a; i < b; ++i)
        sum += static_cast<double>(mix[i * 2]) * mix[i * 2];
    return std::sqrt(sum / static_cast<double>(b - a));
}

int zeroCrossings(const std::vector<float>& mix, double from, double to)
{
    int count = 0;
    for (size_t i = static_cast<size_t>(from * kRate) + 1; i < static_cast<size_t>(to * kRate); ++i)
        count += (mix[(i - 1) * 2] < 0.0f) != (mix[i * 2] < 0.0f);
    return count;
}

TEST(AudioMixer, MusicTracksRampAtEveryBoundaryAndLastExactly)
{
    const auto& f = fixtures();
    auto mix = mixer(audioTrack(0, 30, f.tone1k, 0, 1, 1, 0) + audioTrack(30, 20, f.tone1k, 0, 1, 1, 1) +
                     audioTrack(50, 25, f.tone2k, 0, 1, 1, 2));
    ASSERT_EQ(mix->frameCount(), 75 * kRate);
    const auto all = readAll(*mix);
    ASSERT_EQ(all.size(), static_cast<size_t>(75 * kRate * 2));

    // The mono source is spread over both channels at -3 dB, as swresample upmixes.
    for (const auto& [start, end, full] : {std::tuple{0.0, 30.0, 0.5 / std::sqrt(2.0)},
                                           {30.0, 50.0, 0.5 / std::sqrt(2.0)}, {50.0, 75.0, 0.25}}) {
        SCOPED_TRACE(start);
        EXPECT_LT(rms(all, start, start + 0.05), 0.05 * full) << "a fade-in starts silent";
        EXPECT_NEAR(rms(all, start + 0.45, start + 0.55), 0.5 * full, 0.03 * full) << "halfway up the ramp";
        EXPECT_NEAR(rms(all, start + 1.1, start + 1.9), full, 0.02 * full) << "full level after the ramp";
        EXPECT_NEAR(rms(all, end - 0.55, end - 0.45), 0.5 * full, 0.03 * full) << "halfway down the ramp";
        EXPECT_LT(rms(all, end - 0.05, end), 0.05 * full) << "a fade-out ends silent";
    }
    // The third track was resampled from 44.1 kHz mono: still 2 kHz, on both channels.
    EXPECT_NEAR(zeroCrossings(all, 60, 61), 4000, 4);
    EXPECT_NEAR(zeroCrossings(all, 10, 11), 2000, 4);
    EXPECT_FLOAT_EQ(all[static_cast<size_t>(60.3 * kRate) * 2], all[static_cast<size_t>(60.3 * kRate) * 2 + 1]);
}

// The writers give an item different fade-in and fade-out lengths: each ramp keeps its own. A song longer than its
// place is cut at the end of its track, where its fade-out ends, and the show is silent after it.
TEST(AudioMixer, UnequalFadesRampEachOverItsOwnLength)
{
    const auto& f = fixtures();
    const double full = 0.5 / std::sqrt(2.0);
    const double end = 10.0;
    const struct
    {
        double fadeIn, fadeOut;
        double item; // the item's own length
    } cases[] = {{0.5, 2.0, end}, {2.0, 0.5, end}, {0.0, 1.5, end}, {1.5, 0.0, end}, {1.0, 1.0, 25.0}};
    for (const auto& [fadeIn, fadeOut, item] : cases) {
        SCOPED_TRACE(testing::Message() << "fade-in " << fadeIn << ", fade-out " << fadeOut << ", item " << item);
        auto mix = mixer(audioTrack(0, end, f.tone1k, 0, fadeIn, fadeOut, 0, item), end + 1);
        const auto all = readAll(*mix);
        ASSERT_EQ(all.size(), static_cast<size_t>((end + 1) * kRate * 2));
        if (fadeIn > 0.0) {
            EXPECT_LT(rms(all, 0.0, fadeIn / 20), 0.05 * full) << "the fade-in starts silent";
            EXPECT_NEAR(rms(all, fadeIn / 2 - 0.05, fadeIn / 2 + 0.05), 0.5 * full, 0.03 * full)
                << "halfway up the ramp";
        } else {
            EXPECT_NEAR(rms(all, 0.0, 0.1), full, 0.02 * full) << "no fade-in";
        }
        EXPECT_NEAR(rms(all, fadeIn + 0.1, end - fadeOut - 0.1), full, 0.02 * full) << "full level between";
        if (fadeOut > 0.0) {
            EXPECT_NEAR(rms(all, end - fadeOut / 2 - 0.05, end - fadeOut / 2 + 0.05), 0.5 * full, 0.03 * full)
                << "halfway down the ramp";
            EXPECT_LT(rms(all, end - fadeOut / 20, end), 0.05 * full) << "the fade-out ends silent";
        } else {
            EXPECT_NEAR(rms(all, end - 0.1, end), full, 0.02 * full) << "no fade-out";
        }
        EXPECT_EQ(rms(all, end, end + 1), 0.0) << "nothing after the track";
    }
}

TEST(AudioMixer, SilentItemsAndMissingFilesGiveZerosForTheirWholeLength)
{
    for (const char* src : {"silent", "file:///no/such/file.wav"}) {
        SCOPED_TRACE(src);
        auto mix = mixer(audioTrack(0, 3, src));
        const auto all = readAll(*mix);
        ASSERT_EQ(all.size(), static_cast<size_t>(3 * kRate * 2));
        for (float sample : all)
            ASSERT_EQ(sample, 0.0f);
    }
    // The list's duration sets the length even past its last track.
    EXPECT_EQ(mixer(audioTrack(0, 1, "silent"), 2.5)->frameCount(), std::llround(2.5 * kRate));
    EXPECT_EQ(CAudioMixer(parseDescription("<infile/>"), kRate).frameCount(), 0);
}

TEST(AudioMixer, SeekGivesTheSamplesOfThatTime)
{
    const auto& f = fixtures();
    // Direct (same rate) and resampled sources.
    for (const std::string& src : {f.tone1k, f.tone2k}) {
        SCOPED_TRACE(src);
        auto mix = mixer(audioTrack(0, 5, src, 0, 1, 1) + audioTrack(2, 2, src, 3.0, 0, 0, 1));
        const auto all = readAll(*mix);
        mix->seek(2.5);
        EXPECT_EQ(mix->position(), 2.5 * kRate);
        std::vector<float> after(kRate / 2 * 2);
        ASSERT_EQ(mix->read(after.data(), kRate / 2), kRate / 2);
        const size_t base = static_cast<size_t>(2.5 * kRate) * 2;
        const bool direct = src == f.tone1k;
        // A resampler that starts again after a seek needs a few samples to settle.
        for (size_t i = direct ? 0 : 2 * 96; i < after.size(); ++i)
            ASSERT_NEAR(after[i], all[base + i], direct ? 0.0f : 2e-3f) << "sample " << i / 2;
    }
}

TEST(AudioMixer, OffsetsAndLoopsPlayTheRightPartOfTheSource)
{
    const auto& f = fixtures();
    // An item that starts 0.5004 s into its file, on a track that starts at 1 s.
    auto plain = mixer(audioTrack(0, 4, f.loud));
    const auto source = readAll(*plain);
    auto offset = mixer(audioTrack(1, 2, f.loud, 0.5004));
    const auto shifted = readAll(*offset);
    for (size_t i = 0; i < static_cast<size_t>(kRate); ++i)
        ASSERT_EQ(shifted[i * 2], 0.0f) << "nothing before the track";
    const size_t lead = static_cast<size_t>(std::llround(0.5004 * kRate));
    for (size_t i = 0; i < static_cast<size_t>(2 * kRate); i += 7)
        ASSERT_EQ(shifted[(kRate + i) * 2], source[(lead + i) * 2]) << "frame " << i;

    // A loop of a 0.3 s item repeats it for the whole track.
    auto looped = std::make_unique<CAudioMixer>(
        parseDescription("<infile><audiotracklist><track start=\"0\" duration=\"2\" index=\"0\"><loop><audio "
                         "duration=\"0.3\" starttime=\"0\" src=\"" +
                         f.loud + "\"/></loop></track></audiotracklist></infile>"),
        kRate);
    const auto loops = readAll(*looped);
    const size_t period = static_cast<size_t>(0.3 * kRate);
    ASSERT_EQ(loops.size(), static_cast<size_t>(2 * kRate * 2));
    for (size_t i = 0; i + 5 * period < static_cast<size_t>(2 * kRate); i += 13)
        ASSERT_EQ(loops[(i + 5 * period) * 2], source[(i % period) * 2]) << "frame " << i;
}

TEST(AudioMixer, LoudSourcesClipOnlyAtTheOutput)
{
    const auto& f = fixtures();
    // 0.9 + 0.9 - 0.9: a mix clipped on the way would not come back to the 0.9 tone.
    auto cancelled = mixer(audioTrack(0, 1, f.loud) + audioTrack(0, 1, f.loud, 0, 0, 0, 1) +
                           audioTrack(0, 1, f.inverted, 0, 0, 0, 2));
    auto single = mixer(audioTrack(0, 1, f.loud));
    const auto sum = readAll(*cancelled);
    const auto one = readAll(*single);
    ASSERT_EQ(sum.size(), one.size());
    for (size_t i = 0; i < sum.size(); ++i)
        ASSERT_NEAR(sum[i], one[i], 1e-4f);

    auto doubled = mixer(audioTrack(0, 1, f.loud) + audioTrack(0, 1, f.loud, 0, 0, 0, 1));
    const auto twice = readAll(*doubled);
    float peak = 0.0f;
    for (float s : twice)
        peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 1.75f) << "the float mix keeps what is above full scale";
    std::vector<int16_t> pcm(twice.size());
    floatToS16(twice.data(), pcm.data(), twice.size());
    EXPECT_EQ(*std::max_element(pcm.begin(), pcm.end()), 32767);
    EXPECT_EQ(*std::min_element(pcm.begin(), pcm.end()), -32768);
    const float quiet[] = {0.0f, 0.5f, -0.5f, 1.0f / 32768.0f};
    int16_t out[4];
    floatToS16(quiet, out, 4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 16384);
    EXPECT_EQ(out[2], -16384);
    EXPECT_EQ(out[3], 1);
}

} // namespace
} // namespace kestrel::render
