// The probe that the program's tests read produced files with: a sound file reads clean, and a damaged one shows
// in what FFmpeg said while decoding it, so a test that expects no complaint can trust an empty list.
#include "engine/tests/encode_support/probe.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace testgen = kestrel::media::testgen;

TEST(Probe, ASoundClipReadsCleanAndADamagedOneShowsWhatTheDecoderSaid)
{
    const std::string folder = testgen::makeTempFolder("probe_damage");
    const std::string path = folder + "/clip.mp4";
    testgen::ClipSpec spec;
    spec.seconds = 4.0;
    spec.gop = 250; // one key frame: damage anywhere after it breaks the pictures that follow
    testgen::writeClip(path, spec);

    const probe::File sound = probe::probeFile(path);
    EXPECT_EQ(sound.video.frames, 100);
    EXPECT_EQ(sound.decodeErrors, 0);
    EXPECT_EQ(sound.warnings, std::vector<std::string>{});

    // Noise over the middle of the file: the pictures' data, while the index at the end still finds them.
    const auto size = std::filesystem::file_size(path);
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, static_cast<long>(size * 2 / 5), SEEK_SET), 0);
    unsigned state = 12345;
    for (std::uintmax_t i = 0; i < size / 5; ++i) {
        state = state * 1103515245u + 12345u;
        std::fputc(static_cast<int>(state >> 24), file);
    }
    std::fclose(file);

    const probe::File damaged = probe::probeFile(path);
    EXPECT_FALSE(damaged.warnings.empty()) << damaged.decodeErrors << " decode errors";
    for (const std::string& line : damaged.warnings)
        EXPECT_TRUE(line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0) << line;
    std::filesystem::remove_all(folder);
}

} // namespace
