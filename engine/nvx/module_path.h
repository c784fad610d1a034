// Finding plug-in modules: the program keeps the original ".dll" names.
#pragma once

#include <string>
#include <vector>

namespace nvx {

// "zvk_ffmpeg05.dll" -> "zvk_ffmpeg05.so" (any case); a trailing ".exe" is dropped; other names stay.
std::string mapModuleName(const std::string& name);
// Folders searched before the system's own search: $ZVK_ENGINE_DIR, the folder of libzvk_nvx.so, the folder of
// the executable (in that order, duplicates removed).
std::vector<std::string> moduleSearchFolders();
// dlopen(RTLD_NOW | RTLD_LOCAL) of the mapped name along the search order; nullptr and error on failure.
void* openModule(const std::string& name, std::string& error);

} // namespace nvx
