/*
 * Turns a Windows-style module name into a Linux file name and loads it with dlopen. openModule
 * maps the name first; a name containing a slash is opened directly, and any other is looked for
 * in the search folders, then passed bare to the system's own search. The folder list is rebuilt
 * for each such lookup. On failure the result is nullptr and error holds dlerror's text; on
 * success error is left as it was.
 */
#include "engine/nvx/module_path.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace nvx {

namespace {

bool endsWithNoCase(const std::string& s, const char* suffix)
{
    size_t n = std::char_traits<char>::length(suffix);
    // The name must be longer than the suffix, so a bare ".dll" is not mapped to ".so".
    return s.size() > n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::string mapModuleName(const std::string& name)
{
    if (endsWithNoCase(name, ".dll"))
        return name.substr(0, name.size() - 4) + ".so";
    if (endsWithNoCase(name, ".exe"))
        return name.substr(0, name.size() - 4);
    return name;
}

std::vector<std::string> moduleSearchFolders()
{
    std::vector<std::string> folders;
    auto add = [&](std::string f) {
        if (!f.empty() && std::find(folders.begin(), folders.end(), f) == folders.end())
            folders.push_back(std::move(f));
    };
    if (const char* env = std::getenv("ZVK_ENGINE_DIR"))
        add(env);
    Dl_info info{};
    // Asks the loader which file contains this very function, which gives the library's own folder
    // wherever it was installed.
    if (dladdr(reinterpret_cast<void*>(&moduleSearchFolders), &info) && info.dli_fname)
        add(folderOf(info.dli_fname));
    char exe[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0)
        add(folderOf(std::string(exe, static_cast<size_t>(n))));
    return folders;
}

void* openModule(const std::string& name, std::string& error)
{
    std::string file = mapModuleName(name);
    if (file.find('/') != std::string::npos) {
        void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h)
            error = dlerror();
        return h;
    }
    for (const std::string& folder : moduleSearchFolders()) {
        std::string path = folder + "/" + file;
        if (access(path.c_str(), F_OK) != 0)
            continue;
        // The first file found is the one meant; a broken one is reported, not skipped.
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h)
            error = dlerror();
        return h;
    }
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        error = dlerror();
    return h;
}

} // namespace nvx
