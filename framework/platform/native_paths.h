#pragma once
// Small helpers the platform layer's file code shares for native (POSIX) paths.
#include <string>

#include "framework/core/io/uri.h"

namespace peru::win32 {

// The path without trailing "/" characters; the root "/" stays as it is.
std::string withoutTrailingSlash(std::string path);
// The "file" URI of a native path.
P<IURI> fileUriOf(const std::string& path);
// Whether something exists under the path (links followed).
bool pathExists(const std::string& path);
// Whether the path is a folder (links followed).
bool isFolderPath(const std::string& path);
// Whether the path is a folder of this user's that no one else may enter. A link in the folder's place does not
// count: it may have been planted there.
bool isPrivateFolder(const std::string& path);

} // namespace peru::win32
