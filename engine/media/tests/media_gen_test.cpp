// The generated fixtures are what the other tests assume they are.
#include "engine/media/av_ptr.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <filesystem>

extern "C" {
#include <libavutil/display.h>
}

using namespace kestrel::media;

namespace {

// Opens a file and reads its stream details, handing the caller ownership of the context. The
// checks are EXPECT because ASSERT returns without a value, which a function returning a pointer
// cannot do.
AvInputPtr probe(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    EXPECT_GE(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), 0) << path;
    AvInputPtr format(raw);
    EXPECT_GE(avformat_find_stream_info(format.get(), nullptr), 0);
    return format;
}

TEST(MediaGen, FixturesProbeAsDescribed)
{
    // The level is global to the process. At this one FFmpeg's warnings are dropped and its errors
    // still show.
    av_log_set_level(AV_LOG_ERROR);
    const std::string folder = testgen::makeTempFolder("mediagen");
    const testgen::ToneSpec tone{44100, 2, 440.0, 0.5, 4.0};
    testgen::writeMp3(folder + "/plain.mp3", tone, true, false);
    testgen::writeMp3(folder + "/xing.mp3", tone, true, true);
    // Without the header the duration can only be guessed from the bit rate.
    EXPECT_EQ(probe(folder + "/plain.mp3")->duration_estimation_method, AVFMT_DURATION_FROM_BITRATE);
    EXPECT_NE(probe(folder + "/xing.mp3")->duration_estimation_method, AVFMT_DURATION_FROM_BITRATE);

    testgen::ClipSpec spec;
    spec.seconds = 1;
    spec.rotation = 90;
    spec.startTime = 1.4;
    testgen::writeClip(folder + "/c.mp4", spec);
    // Kept in a variable because the stream and matrix pointers below point into this context and
    // die with it.
    AvInputPtr clip = probe(folder + "/c.mp4");
    // Stops the test here if a stream is missing, before streams[1] is indexed.
    ASSERT_EQ(clip->nb_streams, 2u);
    const AVStream* video = clip->streams[0];
    EXPECT_EQ(video->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(clip->streams[1]->codecpar->codec_id, AV_CODEC_ID_AAC);
    // start_time counts ticks of the stream's time base: at 1/1000, for instance, 1400 ticks make
    // 1.4 s.
    EXPECT_NEAR(video->start_time * av_q2d(video->time_base), 1.4, 1e-3);
    const uint8_t* matrix = av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    ASSERT_NE(matrix, nullptr);
    // FFmpeg reports the turn counter-clockwise: a clip shown turned right reads -90.
    EXPECT_NEAR(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)), -90.0, 0.01);

    // The same spec is reused, so the turn and late start set for the MP4 are cleared; the length
    // stays 1.
    spec.container = testgen::EContainer::Avi;
    spec.rotation = 0;
    spec.startTime = 0;
    testgen::writeClip(folder + "/c.avi", spec);
    AvInputPtr avi = probe(folder + "/c.avi");
    EXPECT_EQ(avi->streams[0]->codecpar->codec_id, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(avi->streams[1]->codecpar->codec_id, AV_CODEC_ID_MP3);
    std::filesystem::remove_all(folder);
}

} // namespace
