// The first inputs of the program's fuzz targets (made by the program's own writers, and the packages and language
// files the build makes) and the inputs the fuzzers found faults with, kept after the fault was mended, replayed
// through the targets in the ordinary build.
#include "tests/fuzz/program_fuzz_seeds.h"
#include "tests/fuzz/program_fuzz_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cmake/test_main/test_paths.h"

namespace {

namespace fs = std::filesystem;

std::string replayRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of the folder (and its sub-folders) whose names end so; none when it does not exist.
std::vector<fs::path> replayFiles(const fs::path& folder, const std::string& ending = "")
{
    std::vector<fs::path> paths;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name[0] != '.' && name.size() >= ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                paths.push_back(entry.path());
        }
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct ReplayTarget
{
    const char* name;
    int (*function)(const std::uint8_t*, std::size_t);
    const char* builtEnding; // the build's own files of the kind, under its program folder
};

const ReplayTarget kTargets[] = {
    {"project_file", &programfuzz::projectFile, nullptr},
    {"document", &programfuzz::document, nullptr},
    {"clipboard_document", &programfuzz::clipboardDocument, nullptr},
    {"credits", &programfuzz::credits, nullptr},
    {"ken_burns_templates", &programfuzz::kenBurnsTemplates, nullptr},
    {"theme_package", &programfuzz::themePackage, ".medtheme"},
    {"skin_package", &programfuzz::skinPackage, ".grskn"},
    {"menu_theme_package", &programfuzz::menuThemePackage, ".authedtheme"},
    {"picture", &programfuzz::picture, nullptr},
    {"language_pack", &programfuzz::languagePack, ".zvkLang"},
    {"http_response", &programfuzz::httpResponse, nullptr},
    {"jpeg_end", &programfuzz::jpegEnd, nullptr},
    {"numbers_and_nesting", &programfuzz::numbersAndNesting, nullptr},
    {"zip_animation", &programfuzz::zipAnimation, nullptr},
    {"settings_file", &programfuzz::settingsFile, nullptr},
    {"file_drop_list", &programfuzz::fileDropList, nullptr},
    {"clipboard_text", &programfuzz::clipboardText, nullptr},
    {"rich_text", &programfuzz::richText, nullptr},
};

class ProgramFuzzReplay : public testing::TestWithParam<ReplayTarget>
{
};

TEST_P(ProgramFuzzReplay, SeedsAndKeptInputsLoadWithoutFault)
{
    const ReplayTarget& target = GetParam();
    std::vector<std::string> inputs;
    const fs::path folder = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "program-fuzz-seeds";
    fs::create_directories(folder);
    for (const auto& seed : programfuzz::makeSeeds(target.name, folder.string()))
        inputs.push_back(seed.second);
    if (target.builtEnding)
        for (const fs::path& built : replayFiles(lumetta::test::path("BUILD_PROGRAM_FOLDER"), target.builtEnding))
            inputs.push_back(replayRead(built));
    for (const fs::path& kept : replayFiles(fs::path(lumetta::test::path("FUZZ_REGRESSIONS")) / target.name))
        inputs.push_back(replayRead(kept));
    ASSERT_FALSE(inputs.empty());
    for (const std::string& bytes : inputs) {
        EXPECT_EQ(target.function(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
        // Cut short, as a damaged file is.
        EXPECT_EQ(target.function(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() / 2), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ProgramFuzzReplay, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<ReplayTarget>& info) { return std::string(info.param.name); });

} // namespace
