// The main of every test executable: before any test runs, the process gets a private HOME,
// XDG folders and temporary folder under the build tree, and the null audio device, so no test
// touches the real user's files or sound card, whichever runner starts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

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

void usePrivateEnvironment()
{
    const std::string home = LUMETTA_TEST_HOME;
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
    ::setenv("LUMETTA_AUDIO_DEVICE", "null", 1);
}

} // namespace

int main(int argc, char** argv)
{
    usePrivateEnvironment();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
