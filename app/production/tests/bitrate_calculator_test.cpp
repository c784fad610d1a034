/*
 * Checks how the bitrate calculator turns profile entries, a duration and a frame rate into file
 * sizes, and how it picks a video and audio pair for a target size. Small in-memory profile
 * classes supply the entries, listed from best to worst. Sizes are in units of 1048576 bytes and
 * bitrates in units of 1024 bits per second, so 128 over 60 s takes 128 * 1024 * 60 / 8388608 =
 * 0.9375. What the target leaves after audio and per-frame overhead goes to the picture. The last
 * test runs the same calculation over the shipped profiles.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/production/bitrate_calculator.h"
#include "cmake/test_main/test_paths.h"

namespace {

using med::CBitrateCalculator;
using med::CBitrateCalculatorResult;
using namespace med::profile;
using peru::P;

// Profiles built in the test through the profile interfaces.
class Parameters : public IMediaParameter, public peru::CObject
{
public:
    explicit Parameters(std::map<std::string, double> values) : m_values(std::move(values)) {}
    int getInt(const char* name, int defaultValue) const override
    {
        // All values are held as doubles; an integer read drops the fraction, and a missing name
        // gives the caller's default.
        return static_cast<int>(getDouble(name, defaultValue));
    }
    double getDouble(const char* name, double defaultValue) const override
    {
        const auto it = m_values.find(name);
        return it == m_values.end() ? defaultValue : it->second;
    }
    const char* getString(const char*, const char* defaultValue) const override { return defaultValue; }

private:
    std::map<std::string, double> m_values;
};

class VideoQuality : public IVideoQuality, public peru::CObject
{
public:
    VideoQuality(int width, int height, double quality, std::map<std::string, double> parameters)
        : m_width(width), m_height(height), m_quality(quality),
          m_parameters(peru::adoptPtr(new Parameters(std::move(parameters))))
    {}
    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    double getQuality() const override { return m_quality; }
    P<IMediaParameter> getParameters() const override { return m_parameters; }

private:
    int m_width, m_height;
    double m_quality;
    P<IMediaParameter> m_parameters;
};

class VideoAspect : public IVideoAspect, public peru::CObject
{
public:
    VideoAspect(std::vector<P<IVideoQuality>> qualities, std::map<std::string, double> parameters)
        : m_qualities(std::move(qualities)), m_parameters(peru::adoptPtr(new Parameters(std::move(parameters))))
    {}
    int getQualityCount() const override { return static_cast<int>(m_qualities.size()); }
    // The stored handle is returned on each call, so a test can tell which entry was chosen by
    // comparing handles. at() throws on an index past the end, so a search that runs off the list
    // fails the test instead of reading stray memory.
    P<IVideoQuality> getQuality(int index) const override { return m_qualities.at(index); }
    P<IMediaParameter> getParameters() const override { return m_parameters; }

private:
    std::vector<P<IVideoQuality>> m_qualities;
    P<IMediaParameter> m_parameters;
};

class AudioQuality : public IAudioQuality, public peru::CObject
{
public:
    AudioQuality(int bitrate, double quality) : m_bitrate(bitrate), m_quality(quality) {}
    // Sample rate and channels are fixed, since the expected audio sizes follow from the bitrate
    // and the duration alone.
    int getSampleRate() const override { return 44100; }
    int getChannels() const override { return 2; }
    int getBitrate() const override { return m_bitrate; }
    double getQuality() const override { return m_quality; }
    P<IMediaParameter> getParameters() const override { return peru::adoptPtr(new Parameters({})); }

private:
    int m_bitrate;
    double m_quality;
};

class Audio : public IAudio, public peru::CObject
{
public:
    explicit Audio(std::vector<P<IAudioQuality>> qualities) : m_qualities(std::move(qualities)) {}
    int getType() const override { return audioUnknown; }
    int getQualityCount() const override { return static_cast<int>(m_qualities.size()); }
    P<IAudioQuality> getQuality(int index) const override { return m_qualities.at(index); }
    P<IMediaParameter> getParameters() const override { return peru::adoptPtr(new Parameters({})); }

private:
    std::vector<P<IAudioQuality>> m_qualities;
};

P<IVideoQuality> video(int width, int height, double quality, std::map<std::string, double> parameters = {})
{
    return peru::adoptPtr<IVideoQuality>(new VideoQuality(width, height, quality, std::move(parameters)));
}

P<IVideoAspect> aspect(std::vector<P<IVideoQuality>> qualities, std::map<std::string, double> parameters = {})
{
    return peru::adoptPtr<IVideoAspect>(new VideoAspect(std::move(qualities), std::move(parameters)));
}

P<IAudioQuality> sound(int bitrate, double quality)
{
    return peru::adoptPtr<IAudioQuality>(new AudioQuality(bitrate, quality));
}

P<IAudio> audio(std::vector<P<IAudioQuality>> qualities)
{
    return peru::adoptPtr<IAudio>(new Audio(std::move(qualities)));
}

// 60 s at PAL: 1500 frames.
P<CBitrateCalculator> pal60(const P<IVideoAspect>& videoAspect, const P<IAudio>& audioEntry)
{
    // The frame rate is passed with the denominator first: 1, 25 means 25 frames per second.
    return CBitrateCalculator::create(videoAspect, audioEntry, 60.0, 1, 25);
}

TEST(BitrateCalculator, CountsFramesByTheTelevisionNorm)
{
    const struct
    {
        double duration;
        int denominator, numerator;
        std::int64_t frames;
    } cases[] = {
        {60.0, 1, 25, 1500},     // PAL
        {60.0, 100, 2997, 1798}, // NTSC, 1798.2 truncated
        {60.0, -1, -1, 60},      // any other norm: one frame per second
        {60.9, -1, -1, 60},      // truncated
        {0.0, 1, 25, 0},
    };
    // No profile is needed to count frames, so both entries are null. The count is duration *
    // numerator / denominator without its fraction: 60 * 2997 / 100 = 1798.2 gives 1798.
    for (const auto& c : cases) {
        const P<CBitrateCalculator> calculator =
            CBitrateCalculator::create(nullptr, nullptr, c.duration, c.denominator, c.numerator);
        EXPECT_EQ(calculator->getFrames(), c.frames) << c.duration << " s at " << c.numerator << "/" << c.denominator;
    }
}

TEST(BitrateCalculator, SmallestAndLargestSizesWithAndWithoutTheByteCap)
{
    // Only the last audio entry enters the smallest size, so 128 counts here and 192 does not.
    const P<IAudio> sounds = audio({sound(192, 1.0), sound(128, 0.8)});
    const struct
    {
        const char* name;
        std::map<std::string, double> bestParameters;
        double maxSize;
    } cases[] = {
        {"no cap", {{"maxbpp", 0.3}}, 49.4384765625},
        {"cap of 0", {{"maxbpp", 0.3}, {"maxsizebytes", 0}}, 49.4384765625},
        {"cap too small to count", {{"maxbpp", 0.3}, {"maxsizebytes", 0.00005}}, 49.4384765625},
        {"cap above the computed maximum", {{"maxbpp", 0.3}, {"maxsizebytes", 100.0 * 1048576}}, 49.4384765625},
        {"cap below the computed maximum", {{"maxbpp", 0.3}, {"maxsizebytes", 10.0 * 1048576}}, 10.0},
        {"no maxbpp", {}, -1280.0 * 720 * 1500 / 8388608},
    };
    // The largest size comes from the first video entry's picture alone, without audio or
    // overhead: 1280 * 720 * 1500 frames * 0.3 bits / 8388608 = 49.4384765625. maxsizebytes can
    // only lower it, so 100 MB changes nothing and 10 MB gives 10. Without maxbpp a factor of -1
    // is used, which makes the size negative.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const P<CBitrateCalculator> calculator =
            pal60(aspect({video(1280, 720, 1.0, c.bestParameters), video(854, 480, 0.7),
                          video(640, 360, 0.4, {{"minbpp", 0.04}})},
                         {{"overheadperframe", 0.0002}}),
                  sounds);
        // The smallest picture is 640 * 360 * 1500 * 0.04 / 8388608 = 1.64794921875. The overhead
        // is 0.0002 for each of 1500 frames, 0.3 in all, and the smallest size is the sum of
        // picture, audio and overhead.
        EXPECT_DOUBLE_EQ(calculator->minVideoSize(), 1.64794921875) << "the last, smallest entry";
        EXPECT_DOUBLE_EQ(calculator->audioSize(), 0.9375) << "the last audio entry";
        EXPECT_DOUBLE_EQ(calculator->overheadSize(), 0.3);
        EXPECT_DOUBLE_EQ(calculator->minSize(), 1.64794921875 + 0.9375 + 0.3);
        EXPECT_DOUBLE_EQ(calculator->maxSize(), c.maxSize);
    }
}

TEST(BitrateCalculator, EmptyListsGiveMinusOne)
{
    const P<CBitrateCalculator> noVideo = pal60(aspect({}, {{"overheadperframe", 0.0002}}), audio({sound(128, 1.0)}));
    EXPECT_EQ(noVideo->minVideoSize(), -1);
    EXPECT_EQ(noVideo->maxSize(), -1);
    EXPECT_DOUBLE_EQ(noVideo->minSize(), -1 + 0.9375 + 0.3) << "the -1 enters the sum as it is";
    // calculate answers null when either list is empty, however large the target, so a caller has
    // to test the result before using it.
    EXPECT_FALSE(noVideo->calculate(100, aspect({}), audio({sound(128, 1.0)})));

    const P<CBitrateCalculator> noAudio = pal60(aspect({video(640, 360, 1.0, {{"minbpp", 0.04}})}), audio({}));
    EXPECT_EQ(noAudio->audioSize(), -1);
    EXPECT_DOUBLE_EQ(noAudio->minSize(), 1.64794921875 - 1);
    EXPECT_FALSE(noAudio->calculate(100, aspect({video(640, 360, 1.0)}), audio({})));

    const P<CBitrateCalculator> nothing = pal60(nullptr, nullptr);
    // Picture and audio each give -1, and without parameters the overhead is 0.
    EXPECT_EQ(nothing->minSize(), -2) << "null entries count as empty lists";
    EXPECT_EQ(nothing->maxSize(), -1);
}

TEST(BitrateCalculator, BitsPerPixelOfTheVideoShare)
{
    const P<IVideoAspect> videos = aspect({video(1280, 720, 1.0), video(0, 720, 0.5)}, {{"overheadperframe", 0.0002}});
    const P<IAudioQuality> a = sound(128, 1.0);
    const P<CBitrateCalculator> calculator = pal60(videos, audio({a}));
    // Of the 10 MB, 0.3 go to overhead and 0.9375 to audio. The remaining 8.7625 * 8388608 bits
    // spread over 1280 * 720 * 1500 pixels give about 0.0532. In the next check 1.0 - 1.2375 is
    // negative, and the answer is 0 rather than a negative value.
    EXPECT_DOUBLE_EQ(calculator->bitsPerPixel(10, *videos->getQuality(0), *a), 0.05317214814814814);
    EXPECT_EQ(calculator->bitsPerPixel(1.0, *videos->getQuality(0), *a), 0) << "below overhead and audio";
    EXPECT_EQ(calculator->bitsPerPixel(10, *videos->getQuality(1), *a), 0) << "a picture without width";

    const P<CBitrateCalculator> noFrames = CBitrateCalculator::create(videos, audio({a}), 0.0, 1, 25);
    EXPECT_EQ(noFrames->bitsPerPixel(10, *videos->getQuality(0), *a), 0) << "a show without frames";
    // With a duration of 0 a pair is still chosen, because the entry sets no minbppcalculation;
    // only the bitrate falls back to 0.
    const P<CBitrateCalculatorResult> result = noFrames->calculate(10, videos, audio({a}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->getVideoBitrate(), 0) << "a show without length";
}

TEST(BitrateCalculator, LargeTargetKeepsTheBestPair)
{
    const P<IVideoAspect> videos = aspect(
        {video(1280, 720, 1.0, {{"minbppcalculation", 0.08}}), video(640, 360, 0.4, {{"minbppcalculation", 0.08}})},
        {{"overheadperframe", 0.0002}});
    const P<IAudio> sounds = audio({sound(192, 0.9), sound(96, 0.5)});
    const P<CBitrateCalculatorResult> result = pal60(videos, sounds)->calculate(1000, videos, sounds);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->getVideoQuality(), videos->getQuality(0));
    EXPECT_EQ(result->getAudioQuality(), sounds->getQuality(0));
    EXPECT_DOUBLE_EQ(result->getQuality(), 0.9) << "the smaller of the two";
    // Audio at 192 takes 1.40625 and overhead 0.3, which leaves 998.29375 for the picture. Times
    // 8388608 / (60 * 1024) that is 136300.4, and the fraction is dropped.
    EXPECT_EQ(result->getVideoBitrate(), 136300);
    EXPECT_EQ(result->getAudioBitrate(), 192);
}

// The first video entry can never be met, the second always: the steps taken show in the pair chosen.
TEST(BitrateCalculator, StepsTheListThatLosesLessQuality)
{
    // A target of 50 gives a 640 x 360 picture roughly 1.2 bits per pixel, so a demand of 1e9
    // keeps the search going while the later entries' -1 is met at once. The search thus ends on
    // the step that first leaves video entry 0.
    const double never = 1e9;
    const struct
    {
        const char* name;
        std::vector<double> videoQualities;
        std::vector<double> audioQualities;
        int video, audio;
    } cases[] = {
        {"audio loses less first", {1.0, 0.7, 0.4}, {1.0, 0.9, 0.5}, 1, 1},
        {"video loses less", {1.0, 0.9}, {1.0, 0.5}, 1, 0},
        {"a tie steps the video", {1.0, 0.8}, {1.0, 0.8}, 1, 0},
        {"a list at its end scores worst", {1.0, 0.1}, {1.0, 0.95, 0.9}, 1, 2},
    };
    // In the first case the next video entry offers 0.7 and the next audio entry 0.9, so audio
    // steps first. Then 0.7 stands against 0.5, so video steps, and the pair (1, 1) is accepted.
    // In the last case audio steps twice, as 0.95 and 0.9 both beat 0.1; with its list used up,
    // only video can step.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<P<IVideoQuality>> videoList;
        for (std::size_t k = 0; k < c.videoQualities.size(); ++k)
            videoList.push_back(video(640, 360, c.videoQualities[k], {{"minbppcalculation", k == 0 ? never : -1.0}}));
        std::vector<P<IAudioQuality>> audioList;
        for (const double q : c.audioQualities)
            audioList.push_back(sound(128, q));
        const P<IVideoAspect> videos = aspect(videoList);
        const P<IAudio> sounds = audio(audioList);
        const P<CBitrateCalculatorResult> result = pal60(videos, sounds)->calculate(50, videos, sounds);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->getVideoQuality(), videos->getQuality(c.video));
        EXPECT_EQ(result->getAudioQuality(), sounds->getQuality(c.audio));
    }

    // Neither list has a next entry: the worst pair stays.
    const P<IVideoAspect> one = aspect({video(640, 360, 1.0, {{"minbppcalculation", never}})});
    const P<IAudio> sounds = audio({sound(128, 1.0)});
    const P<CBitrateCalculatorResult> result = pal60(one, sounds)->calculate(50, one, sounds);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->getVideoQuality(), one->getQuality(0));
}

TEST(BitrateCalculator, BelowTheWorstPairTheQualityScalesLinearly)
{
    // minbpp sets the size at which the quality reaches 0, here 1.64794921875, and
    // minbppcalculation the size from which the full 0.6 holds, twice as much. Between them the
    // quality rises in a straight line, so half way gives 0.3.
    const P<IVideoAspect> videos = aspect({video(640, 360, 0.6, {{"minbpp", 0.04}, {"minbppcalculation", 0.08}})});
    const P<IAudio> sounds = audio({sound(128, 0.9)});
    const P<CBitrateCalculator> calculator = pal60(videos, sounds);
    const struct
    {
        double target, quality;
    } cases[] = {
        {0.9375 + 1.64794921875, 0.0},                      // the smallest video size
        {0.9375 + (1.64794921875 + 3.2958984375) / 2, 0.3}, // half way
        {0.9375 + 3.2958984375, 0.6},                       // just what the entry needs
        {20.0, 0.6},                                        // more than it needs
    };
    for (const auto& c : cases) {
        const P<CBitrateCalculatorResult> result = calculator->calculate(c.target, videos, sounds);
        ASSERT_TRUE(result);
        EXPECT_NEAR(result->getQuality(), c.quality, 1e-9) << c.target;
    }
    // Half way the picture gets 2.471923828125, which is 20736000 bits. Over 60 s that makes
    // 345600 bits per second, or 337.5 units of 1024, cut to 337.
    EXPECT_EQ(calculator->calculate(0.9375 + (1.64794921875 + 3.2958984375) / 2, videos, sounds)->getVideoBitrate(),
              337);
}

TEST(BitrateCalculator, WithoutMinbppcalculationTheSearchStopsAtOnce)
{
    const P<IVideoAspect> videos = aspect({video(1280, 720, 1.0, {{"minbpp", 0.04}}), video(640, 360, 0.5)});
    const P<IAudio> sounds = audio({sound(192, 0.8), sound(96, 0.4)});
    // The target of 0.5 is less than the 1.40625 that the first audio entry takes, yet the first
    // pair is accepted: minbpp alone is no demand the search tests. The quality is the smaller of
    // 1.0 and 0.8.
    const P<CBitrateCalculatorResult> result = pal60(videos, sounds)->calculate(0.5, videos, sounds);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->getVideoQuality(), videos->getQuality(0));
    EXPECT_EQ(result->getAudioQuality(), sounds->getQuality(0));
    EXPECT_DOUBLE_EQ(result->getQuality(), 0.8) << "never scaled down";
    EXPECT_LT(result->getVideoBitrate(), 0) << "a target below the audio share is not guarded";
}

// Every shipped profile, for every quality the wizard's slider gives (the size between the smallest and the
// largest, as the wizard forms it): a positive size and a video bitrate within the profile's own bits per pixel.
TEST(ShippedProfiles, EveryProfileGivesPositiveSizesAndBitratesWithinItsBitsPerPixel)
{
    const P<IMediaFormats> formats =
        loadMediaFormats(lumetta::test::path("LUMETTA_DATA") + "/profile/mediaformats.xml");
    // Stops here when the profiles cannot be loaded, since the loops below read through this
    // handle.
    ASSERT_TRUE(formats);
    for (int f = 0; f < formats->getFormatCount(); ++f) {
        const P<IMediaFormat> format = formats->getFormat(f);
        for (int p = 0; p < format->getProfileCount(); ++p) {
            const P<IProfile> profile = format->getProfile(p);
            SCOPED_TRACE(profile->getTextId());
            const P<IVideo> video = profile->getVideo(0);
            // Both picture shapes are tried, with the first video and first audio entry of the
            // profile.
            for (const P<IVideoAspect>& shape : {video->getAspect16To9(), video->getAspect4To3()}) {
                const P<IAudio> sounds = profile->getAudio(0);
                const P<CBitrateCalculator> calculator = CBitrateCalculator::create(shape, sounds, 60.0, 1, 25);
                EXPECT_GT(calculator->minSize(), 0);
                EXPECT_GT(calculator->maxSize(), calculator->minSize());
                for (const double q : {0.0, 0.5, 1.0}) {
                    SCOPED_TRACE(q);
                    // A slider value of 0 gives the smallest size and 1 the largest, so both ends
                    // of the range are tested as well as the middle.
                    const double size = calculator->minSize() + (calculator->maxSize() - calculator->minSize()) * q;
                    const P<CBitrateCalculatorResult> result = calculator->calculate(size, shape, sounds);
                    ASSERT_TRUE(result);
                    const P<IVideoQuality> chosen = result->getVideoQuality();
                    const P<IMediaParameter> parameters = chosen->getParameters();
                    const double pixelsPerSecond = 25.0 * chosen->getWidth() * chosen->getHeight();
                    EXPECT_GT(result->getVideoBitrate(), 0);
                    // The bounds use 25 frames per second to match the 1, 25 passed above, and
                    // leave a tenth of room on either side. The defaults make a missing parameter
                    // fail: without minbpp the picture would need nearly a whole bit per pixel,
                    // and without maxbpp the upper bound would be 0, which a positive bitrate
                    // cannot meet.
                    EXPECT_GE(result->getVideoBitrate() * 1024.0,
                              pixelsPerSecond * parameters->getDouble("minbpp", 1) * 0.9);
                    EXPECT_LE(result->getVideoBitrate() * 1024.0,
                              pixelsPerSecond * parameters->getDouble("maxbpp", 0) * 1.1);
                }
            }
        }
    }
}

} // namespace
