/*
 * Finds the user's folders from the environment, with fallbacks based on the home folder, and
 * makes private folders of mode 0700. The XDG functions build on homeFolder(), and xdgUserDir()
 * also reads the desktop's list in the configuration folder. sharedPrivateFolder() tries a row of
 * names through makePrivateFolder(), whose empty answer means success.
 */
#include "framework/platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/error/error.h"

namespace peru::win32 {

namespace {

// The XDG rules take only absolute paths, so a relative value counts as unset.
std::string absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value == '/' ? std::string(value) : std::string();
}

bool isFolder(const std::string& path)
{
    struct stat info{};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string homeFolder()
{
    std::string home = absoluteEnv("HOME");
    if (!home.empty())
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::string xdgConfigHome()
{
    const std::string config = absoluteEnv("XDG_CONFIG_HOME");
    return config.empty() ? homeFolder() + "/.config" : config;
}

std::string xdgDataHome()
{
    const std::string data = absoluteEnv("XDG_DATA_HOME");
    return data.empty() ? homeFolder() + "/.local/share" : data;
}

std::string xdgUserDir(const std::string& name)
{
    const std::string home = homeFolder();
    std::ifstream dirs(xdgConfigHome() + "/user-dirs.dirs");
    const std::string key = "XDG_" + name + "_DIR=";
    std::string line;
    while (std::getline(dirs, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        std::string path;
        for (char c : value)
            if (c != '"')
                path += c;
        while (!path.empty() && (path.back() == ' ' || path.back() == '\t' || path.back() == '\r'))
            path.pop_back();
        // With the home folder "/home/u", the value "$HOME/Music" becomes "/home/u/Music"; 5 is
        // the length of "$HOME".
        if (path.rfind("$HOME", 0) == 0)
            path = home + path.substr(5);
        if (!path.empty() && path[0] == '/' && isFolder(path))
            return path;
        // The first line with the key decides: if its folder is unusable, the home folder is
        // returned.
        break;
    }
    return home;
}

std::string makePrivateFolder(const std::string& path)
{
    // An existing entry is no failure yet; the checks below find out what it is.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return "\"" + path + "\" cannot be made: " + std::strerror(errno);
    // Opened without following a link, so that the checks and the mode change meet the same folder.
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        // Saved before lstat can overwrite errno. A link can also give ENOTDIR, so the link test
        // has to come first.
        const int error = errno;
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            return "\"" + path + "\" is a link, not a folder";
        if (error == ENOTDIR)
            return "\"" + path + "\" is not a folder";
        return "\"" + path + "\" cannot be opened: " + std::strerror(error);
    }
    struct stat info
    {
    };
    std::string problem;
    // Ownership is checked before the mode is changed. The mode is compared even after a fresh
    // mkdir, as the umask may have removed bits.
    if (::fstat(folder, &info) != 0)
        problem = "\"" + path + "\" cannot be read: " + std::strerror(errno);
    else if (info.st_uid != ::getuid())
        problem = "\"" + path + "\" belongs to another user";
    else if ((info.st_mode & 07777) != 0700 && ::fchmod(folder, 0700) != 0)
        problem = "\"" + path + "\" cannot be made private: " + std::strerror(errno);
    ::close(folder);
    return problem;
}

// For base "/tmp/", stem "app" and user 1000 the names are "/tmp/app-1000", then "/tmp/app-1000.1"
// to "/tmp/app-1000.9". The first that can be made private wins; if none can, the error gives the
// reason for the unnumbered name.
std::string sharedPrivateFolder(const std::string& base, const std::string& stem)
{
    std::string root = base;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const std::string name = root + "/" + stem + "-" + std::to_string(::getuid());
    std::string first;
    for (int next = 0; next < 10; ++next) {
        const std::string path = next == 0 ? name : name + "." + std::to_string(next);
        const std::string problem = makePrivateFolder(path);
        if (problem.empty())
            return path;
        if (first.empty())
            first = problem;
    }
    throw CError(String("No private folder of this user could be had in \"" + root + "\": " + first + "."),
                 String::null());
}

} // namespace peru::win32
