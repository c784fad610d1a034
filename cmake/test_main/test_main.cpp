// The main of every test executable: before any test runs, the process gets a private HOME and
// XDG folders under the build tree, a temporary folder and state, settings and data folders of its own, and the null
// audio device, so no test touches the real user's files or sound card, whichever runner starts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ftw.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <utility>

#include "../linked_services/linked_services.h"
#include "test_paths.h"

namespace {

void makeFolder(const std::string& path, mode_t mode)
{
    std::string partial;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            ::mkdir(partial.c_str(), mode);
        }
    }
}

std::string g_temporaryFolder;

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path);
    return 0;
}

// ctest runs every case as a process, in parallel: each gets its own temporary folder, removed when
// its tests end so the runs leave no media behind. It sits directly under /tmp because Unix socket
// paths made under it must stay within their 108 bytes, however deep the build folder is.
void useOwnTemporaryFolder()
{
    char pattern[] = "/tmp/lumetta-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return;
    g_temporaryFolder = pattern;
    ::setenv("TMPDIR", pattern, 1);
}

void removeTemporaryFolder()
{
    if (!g_temporaryFolder.empty())
        ::nftw(g_temporaryFolder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void usePrivateEnvironment()
{
    const std::string home = lumetta::test::path("LUMETTA_TEST_HOME");
    // A test program started by a test (a program killed and started again) keeps the settings and the state
    // folder of the test that started it.
    const char* inheritedState = std::getenv("XDG_STATE_HOME");
    const bool startedByATest = inheritedState && std::string(inheritedState).rfind("/tmp/lumetta-test-", 0) == 0;
    const char* inheritedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string config = startedByATest && inheritedConfig ? inheritedConfig : std::string();
    const char* inheritedData = std::getenv("XDG_DATA_HOME");
    const std::string data = startedByATest && inheritedData ? inheritedData : std::string();
    const struct
    {
        const char* name;
        const char* folder;
    } folders[] = {
        {"HOME", ""},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_RUNTIME_DIR", "/runtime"},
        {"TMPDIR", "/tmp"},
    };
    for (const auto& f : folders) {
        const std::string path = home + f.folder;
        makeFolder(path, 0700);
        ::chmod(path.c_str(), 0700);
        ::setenv(f.name, path.c_str(), 1);
    }
    useOwnTemporaryFolder();
    // The state folder holds the autosave, the settings folder the settings, the data folder the user's own files
    // (the Ken Burns templates): each process gets its own, since suites of one test program run side by
    // side and would otherwise take, recover and remove each other's autosave, and write each other's settings and
    // files between a test's write and its read.
    if (startedByATest) {
        if (!config.empty())
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        if (!data.empty())
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    } else if (!g_temporaryFolder.empty()) {
        for (const auto& [name, folder] :
             {std::pair{"XDG_STATE_HOME", "/state"}, std::pair{"XDG_CONFIG_HOME", "/config"},
              std::pair{"XDG_DATA_HOME", "/data"}}) {
            const std::string path = g_temporaryFolder + folder;
            makeFolder(path, 0700);
            ::setenv(name, path.c_str(), 1);
        }
    }
    ::setenv("LUMETTA_AUDIO_DEVICE", "null", 1);
}

} // namespace

int main(int argc, char** argv)
{
    lumetta::registerLinkedServices();
    usePrivateEnvironment();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    removeTemporaryFolder();
    return result;
}
