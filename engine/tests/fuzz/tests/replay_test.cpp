// The inputs the fuzzers found faults with, kept after the fault was mended, and the golden descriptions, replayed
// through the fuzz targets in the ordinary builds (the sanitizer build among them).
#include "engine/tests/fuzz/fuzz_targets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cmake/test_main/test_paths.h"

namespace {

namespace fs = std::filesystem;

// A folder that does not exist gives an empty list, so a target without kept inputs passes. Names
// starting with a dot are left out. The order is the directory's and does not matter, since each
// input is replayed by itself.
std::vector<fs::path> replayInputs(const fs::path& folder)
{
    std::vector<fs::path> paths;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                paths.push_back(entry.path());
    return paths;
}

std::string replayRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ASSERT_TRUE returns from this function when the engine cannot be loaded, so the test fails once
// and not again for each input.
void replay(int (*target)(const std::uint8_t*, std::size_t), const std::vector<fs::path>& inputs)
{
    ASSERT_TRUE(enginefuzz::setUp(lumetta::test::path("LUMETTA_DATA")));
    for (const fs::path& input : inputs) {
        // Adds the input's path to the message of a failed expectation below.
        SCOPED_TRACE(input.string());
        const std::string bytes = replayRead(input);
        EXPECT_EQ(target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

// Initialised before main runs, so path() has to work that early.
const fs::path kRegressions = lumetta::test::path("FUZZ_REGRESSIONS");

TEST(FuzzReplay, DescriptionsRenderTheirFirstAndLastFrame)
{
    std::vector<fs::path> inputs = replayInputs(kRegressions / "description");
    for (const fs::path& golden : replayInputs(lumetta::test::path("GOLDEN_DESCRIPTIONS")))
        inputs.push_back(golden);
    // An empty list would pass without rendering anything. The golden descriptions should always
    // be there, while the other tests accept having no inputs.
    EXPECT_FALSE(inputs.empty());
    replay(&enginefuzz::description, inputs);
}

TEST(FuzzReplay, MediaInformationOfKeptInputs)
{
    replay(&enginefuzz::mediaInfo, replayInputs(kRegressions / "media_info"));
}

TEST(FuzzReplay, PicturesOfKeptInputs)
{
    replay(&enginefuzz::slideshowPicture, replayInputs(kRegressions / "slideshow_picture"));
}

TEST(FuzzReplay, ContextTextsOfKeptInputs)
{
    replay(&enginefuzz::context, replayInputs(kRegressions / "context"));
}

} // namespace
