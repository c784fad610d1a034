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

// Makes `path` a private folder of this user: created with mode 0700, or, when it is already a folder of
// this user, its mode set to 0700. Returns why it cannot be (a link, not a folder, another user's, the
// system's error), or an empty text when the folder is ours and private.
std::string makePrivateFolder(const std::string& path);

// The user's own folder "<stem>-<uid>" in a folder all users share (such as /tmp), made private. When
// that name is held by someone else or by something that is not our folder, the next of "<stem>-<uid>.1"
// to ".9" serves, the same for every process of this user. CError naming the reason when none can be had.
std::string sharedPrivateFolder(const std::string& base, const std::string& stem);

} // namespace peru::win32
