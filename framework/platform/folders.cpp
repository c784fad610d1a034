#include "framework/platform/folders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace peru::win32 {

namespace {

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
        if (path.rfind("$HOME", 0) == 0)
            path = home + path.substr(5);
        if (!path.empty() && path[0] == '/' && isFolder(path))
            return path;
        break;
    }
    return home;
}

} // namespace peru::win32
