#pragma once
// The user's folders as the desktop names them (XDG), read without the toolkit.
#include <string>

namespace peru::win32 {

// $XDG_CONFIG_HOME, else ~/.config.
std::string xdgConfigHome();
// $XDG_DATA_HOME, else ~/.local/share.
std::string xdgDataHome();
std::string homeFolder();
// A folder of user-dirs.dirs ("DESKTOP", "DOCUMENTS", "MUSIC", "PICTURES", "VIDEOS") when it is
// named there and exists, else the home folder, as the toolkit's user folders answer.
std::string xdgUserDir(const std::string& name);

} // namespace peru::win32
