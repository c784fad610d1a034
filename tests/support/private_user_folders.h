#pragma once
// A start of the program in a test: home, XDG and work folders of its own under the test's TMPDIR, and the
// null audio device, so cases of one test program can run side by side.
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

struct PrivateUserFolders
{
    std::string root;
    std::string workFolder;
    std::string settingsFile;
    std::string autosaveFile;
};

// Empty root when TMPDIR is not set.
inline PrivateUserFolders makePrivateUserFolders()
{
    PrivateUserFolders folders;
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp)
        return folders;
    folders.root = tmp;
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const std::string folder = folders.root + "/" + name;
        ::mkdir(folder.c_str(), 0700);
        ::setenv(name, folder.c_str(), 1);
    }
    folders.workFolder = folders.root + "/zvk_tmp-" + std::to_string(::getuid());
    ::mkdir(folders.workFolder.c_str(), 0700);
    folders.settingsFile = folders.root + "/XDG_CONFIG_HOME/Tarvolen/Tarvolen Lumetta 2013/registry";
    folders.autosaveFile = folders.root + "/XDG_STATE_HOME/Tarvolen/Tarvolen Lumetta 2013/autosave.tmp";
    ::setenv("LUMETTA_AUDIO_DEVICE", "null", 1);
    return folders;
}

} // namespace testsupport
