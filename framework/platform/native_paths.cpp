/*
 * Answers questions about native paths with stat calls, where a failed call counts as no, and
 * builds trimmed paths and "file" URIs.
 */
#include "framework/platform/native_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/io/pathes.h"
#include "framework/core/text/native_path.h"

namespace peru::win32 {

std::string withoutTrailingSlash(std::string path)
{
    // The size test keeps the root: "//" shrinks to "/" and stops there.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

P<IURI> fileUriOf(const std::string& path)
{
    P<IURI> uri;
    pathToURI(uri, fromNativePath(path));
    return uri;
}

bool pathExists(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0;
}

bool isFolderPath(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isPrivateFolder(const std::string& path)
{
    struct stat info
    {
    };
    // Mode 0700 passes and 0750 fails, since 077 covers the group and other bits.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

} // namespace peru::win32
