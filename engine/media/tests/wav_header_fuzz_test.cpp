// The WAV header reader's fuzz target, replayed in the ordinary builds: over the header shapes recorders write, whole
// and cut short at every byte of their headers, and over the inputs the fuzzer found faults with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "cmake/test_main/test_paths.h"
#include "engine/tests/fuzz/wav_header_target.h"
#include "engine/tests/media_gen/media_gen.h"

namespace {

namespace fs = std::filesystem;
namespace testgen = kestrel::media::testgen;

// Copies every byte up to the end of the stream into a string. A path that does not open gives an
// empty string, not an error.
std::string wavFuzzRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gathers all inputs in memory first, then hands each to the fuzz target in this process and
// expects 0 back.
TEST(WavHeaderFuzz, HeadersWholeAndCutShortAndKeptInputsKeepTheReadersPromises)
{
    // The process id keeps test processes running at the same time out of each other's files.
    const fs::path scratch = fs::temp_directory_path() / ("wav-header-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    // The length is given because the bytes hold zeros, where a plain C string would end. The
    // list's size is 0x12 = 18: 4 for INFO, 8 for the INAM header, 6 for the text; its own 8-byte
    // header makes 26.
    const std::string texts("LIST\x12\0\0\0INFOINAM\x06\0\0\0Sunday", 26);
    // Sizes within a spec must agree unless the case is about a wrong one. In the last, 512 data
    // bytes at 256 a block are 2 blocks of 505 samples, so its fact chunk says 0x3F2 = 1010.
    const testgen::RecordingSpec recordings[] = {
        {.dataSize = 400, .dataBytes = 400},
        {.riff = "RF64",
         .riffSize = testgen::kUnwrittenSize,
         .ds64DataSize = 400,
         .dataSize = testgen::kUnwrittenSize,
         .dataBytes = 400},
        {.riffSize = 0, .extensible = true, .channels = 1, .rate = 8000, .bits = 24, .dataBytes = 300},
        {.riffSize = testgen::kUnwrittenSize,
         .formatCode = 3,
         .bits = 32,
         .dataSize = testgen::kUnwrittenSize,
         .dataBytes = 256},
        {.riffSize = 36 + 400 + 26, .dataSize = 400, .dataBytes = 400, .after = texts, .fileBytes = 4000},
        {.dataSize = 400, .dataBytes = 400, .before = std::string("list\xFC\xFF\xFF\x7FINFO", 12)},
        {.dataSize = 400, .dataBytes = 400, .before = std::string("JUNK\x03\0\0\0abc\0JUNK\x04\0\0\0wxyz", 24)},
        {.dataSize = 400,
         .dataBytes = 400,
         .before = std::string("LIST\x1E\0\0\0INFOINAM\x07\0\0\0Sunday\0\0IART\x02\0\0\0x\0", 38)},
        {.riffSize = testgen::kUnwrittenSize,
         .formatCode = 0x11,
         .channels = 1,
         .bits = 4,
         .blockAlign = 256,
         .samplesPerBlock = 505,
         .dataSize = 512,
         .dataBytes = 512,
         .before = std::string("fact\x04\0\0\0\xF2\x03\0\0", 12),
         .after = std::string("LIST\x14\0\0\0INFOIART\x07\0\0\0Quartet\0", 28)},
    };
    std::vector<std::string> inputs;
    for (const testgen::RecordingSpec& spec : recordings) {
        // Each round uses the same name, so the bytes are read back before the next recording is
        // written.
        const fs::path file = scratch / "r.wav";
        testgen::writeRecording(file.string(), spec);
        const std::string whole = wavFuzzRead(file);
        inputs.push_back(whole);
        // Starts at the empty input and stays below the full size, so the whole is not added
        // twice; a 444-byte file gives prefixes of 0 to 95 bytes.
        for (std::size_t cut = 0; cut < std::min<std::size_t>(whole.size(), 96); ++cut)
            inputs.push_back(whole.substr(0, cut));
    }
    const fs::path kept = fs::path(lumetta::test::path("WAV_FUZZ_REGRESSIONS"));
    // Without this directory the test still runs on the generated inputs.
    if (fs::is_directory(kept))
        for (const auto& entry : fs::directory_iterator(kept))
            if (entry.is_regular_file())
                inputs.push_back(wavFuzzRead(entry.path()));
    // A failed EXPECT_EQ does not end the loop, so later inputs still run and the scratch
    // directory is still removed.
    for (const std::string& input : inputs)
        EXPECT_EQ(enginefuzz::wavHeader(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
    fs::remove_all(scratch);
}

} // namespace
