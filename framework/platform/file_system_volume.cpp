/*
 * Finds out which volumes are mounted by reading the system's mount table, and answers for one
 * volume its id, label, folders, free space and device. CVolumeManager turns the table into
 * entries and matches them by path, by mount point or by unique name. CFileSystemVolume holds only
 * a name or a path and resolves it to an entry again for each question, so the answers follow
 * mounts that come and go. Labels and UUIDs come from folders of links to block devices, compared
 * by device number.
 */
#include "framework/platform/file_system_volume.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include "framework/core/error/uri_error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/text/native_path.h"
#include "framework/platform/device_manager.h"
#include "framework/platform/native_paths.h"
#include "framework/platform/system_error.h"

namespace peru::win32 {

namespace {

// The table writes blanks, tabs, line breaks and backslashes as three octal digits.
std::string unescapeOctal(const std::string& text)
{
    // A backslash without three octal digits after it is copied as it stands. "my\040disk" becomes
    // "my disk": 040 octal is 32, the blank.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                // With the loop's own step this passes all four characters of the escape.
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// udev writes unsafe characters of labels as "\xHH".
std::string unescapeHex(const std::string& text)
{
    // "My\x20Disk" becomes "My Disk"; a backslash not followed by x and two hex digits stays in
    // the text.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const std::string digits = text.substr(i + 2, 2);
            if (digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 16));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string withTrailingSlash(std::string path)
{
    // An empty path becomes "/".
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// The real path of the path's nearest existing folder or file, with the rest appended.
std::string realPathOf(const std::string& path)
{
    // realpath fails for a path that does not exist, so names are moved from the end of the path
    // to rest until it succeeds. If only "/mnt/usb" exists, "/mnt/usb/new/a.txt" gives rest
    // "/a.txt", then "/new/a.txt", and the links in "/mnt/usb" are still followed.
    std::string existing = withoutTrailingSlash(path);
    std::string rest;
    char resolved[PATH_MAX];
    while (!existing.empty()) {
        if (::realpath(existing.c_str(), resolved))
            return std::string(resolved) + rest;
        const auto slash = existing.rfind('/');
        // A relative name with no existing part cannot be resolved and is returned unchanged.
        if (slash == std::string::npos)
            break;
        rest = existing.substr(slash) + rest;
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
        if (existing == "/" && rest.empty())
            break;
    }
    return path;
}

// Whether mountPoint is the path or one of its folders.
bool isPrefixFolder(const std::string& mountPoint, const std::string& path)
{
    // The root needs its own case: the check below looks for a slash after the mount point, and
    // "/" already ends in one.
    if (mountPoint == "/")
        return !path.empty() && path[0] == '/';
    // The character after the prefix must be a slash, or "/mnt/usb" would count as a folder of
    // "/mnt/usb2".
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// These types are left out even when they have a device number, as a squashfs image on a loop
// device does.
constexpr const char* kPseudoTypes[] = {
    "proc",     "sysfs",    "cgroup",     "cgroup2",    "devtmpfs",        "devpts",      "tmpfs",
    "ramfs",    "overlay",  "squashfs",   "securityfs", "debugfs",         "tracefs",     "pstore",
    "bpf",      "configfs", "fusectl",    "mqueue",     "hugetlbfs",       "autofs",      "binfmt_misc",
    "efivarfs", "nsfs",     "rpc_pipefs", "selinuxfs",  "fuse.gvfsd-fuse", "fuse.portal", "nfsd",
};

// File systems without a device of their own that still hold a user's files.
constexpr const char* kDevicelessTypes[] = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "virtiofs", "zfs", "fuse.sshfs",
};

template <std::size_t N> bool isOneOf(const std::string& type, const char* const (&list)[N])
{
    // Whole names are compared, so a fuse type counts only when its full name is in the list.
    for (const char* entry : list)
        if (type == entry)
            return true;
    return false;
}

// The names of the links in folder that lead to the block device major:minor.
std::vector<std::string> linksToDevice(const std::string& folder, std::uint32_t major, std::uint32_t minor)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened, as when no device has a label, counts as having no links.
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info
        {
        };
        // stat follows the link to the device node. st_rdev is the number of the device the node
        // stands for; st_dev would be that of the file system the node lies on.
        if (::stat((folder + "/" + name).c_str(), &info) == 0 && S_ISBLK(info.st_mode) &&
            ::major(info.st_rdev) == major && ::minor(info.st_rdev) == minor)
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting lets callers that take the first name get the same one
    // each time.
    std::sort(names.begin(), names.end());
    return names;
}

// Whether this root has the mount point at all; one it may not look into still counts.
bool mountPointIsSeen(const std::string& mountPoint)
{
    struct stat info
    {
    };
    // Only an answer that the path is not there rules it out; a refusal such as EACCES does not.
    return ::stat(mountPoint.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// The root as the system shows it, for a table that does not list it.
MountEntry unlistedRoot()
{
    // Type and source are not filled in, so listVolumes accepts the root by its mount point and
    // not by its type.
    MountEntry root;
    root.root = "/";
    root.mountPoint = "/";
    struct stat info
    {
    };
    if (::stat("/", &info) == 0) {
        root.major = ::major(info.st_dev);
        root.minor = ::minor(info.st_dev);
    }
    return root;
}

} // namespace

// Reads lines such as "25 1 8:2 / /home rw shared:1 - ext4 /dev/sda2 rw", which gives major 8,
// minor 2, root "/", mount point "/home", type "ext4" and source "/dev/sda2". Lines that lack a
// needed field are skipped, and the rest of the table still counts.
std::vector<MountEntry> parseMountInfo(const std::string& text)
{
    std::vector<MountEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, options;
        if (!(fields >> id >> parent >> device >> root >> mountPoint >> options))
            continue;
        std::string field;
        // The number of optional fields before the lone "-" varies, from none upwards, so the type
        // can only be found by looking for that mark.
        while (fields >> field && field != "-") {
        }
        MountEntry entry;
        if (!(fields >> entry.type))
            continue;
        fields >> entry.source;
        const auto colon = device.find(':');
        if (colon == std::string::npos)
            continue;
        entry.major = static_cast<std::uint32_t>(std::strtoul(device.c_str(), nullptr, 10));
        entry.minor = static_cast<std::uint32_t>(std::strtoul(device.c_str() + colon + 1, nullptr, 10));
        // Decoding must come after the line is split, or a blank in a folder name would cut the
        // field in two.
        entry.root = unescapeOctal(root);
        entry.mountPoint = withoutTrailingSlash(unescapeOctal(mountPoint));
        entry.source = unescapeOctal(entry.source);
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/')
            continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

CVolumeManager::CVolumeManager(VolumeSources sources) : m_sources(std::move(sources)) {}

std::vector<MountEntry> CVolumeManager::readMounts() const
{
    // A table that cannot be opened leaves the text empty, and the result is then the root alone.
    std::ifstream in(m_sources.mountInfo);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<MountEntry> all = parseMountInfo(text.str());
    // A later mount on the same point covers the earlier one. A changed root (a chroot, a
    // container) may be given a table that names folders it does not have: those mounts are not
    // here to be used.
    std::vector<MountEntry> visible;
    for (MountEntry& entry : all) {
        if (!mountPointIsSeen(entry.mountPoint))
            continue;
        bool replaced = false;
        for (MountEntry& seen : visible) {
            if (seen.mountPoint == entry.mountPoint) {
                // The covering mount takes the place of the earlier one, so a mount point occurs
                // only once in the result.
                seen = entry;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            visible.push_back(std::move(entry));
    }
    // The root file system is always mounted, though the table of a changed root leaves it out
    // (or cannot be read when /proc is not mounted there).
    if (std::none_of(visible.begin(), visible.end(), [](const MountEntry& m) { return m.mountPoint == "/"; }))
        visible.insert(visible.begin(), unlistedRoot());
    return visible;
}

bool CVolumeManager::isRealFileSystem(const MountEntry& mount)
{
    if (isOneOf(mount.type, kPseudoTypes))
        return false;
    // Major 0 marks a file system without a block device of its own. Some disk file systems, such
    // as btrfs, report it too, so a source under "/dev/" also counts.
    return mount.major != 0 || mount.source.rfind("/dev/", 0) == 0 || isOneOf(mount.type, kDevicelessTypes);
}

std::vector<MountEntry> CVolumeManager::listVolumes() const
{
    std::vector<MountEntry> volumes;
    // The root is listed whatever its type, since in a container it may be an overlay. The folder
    // check leaves out mounts that lie on a single file.
    for (const MountEntry& mount : readMounts())
        if ((mount.mountPoint == "/" || isRealFileSystem(mount)) && isFolderPath(mount.mountPoint))
            volumes.push_back(mount);
    return volumes;
}

bool CVolumeManager::findMountOf(const std::string& path, MountEntry& out) const
{
    const std::string real = realPathOf(path);
    bool found = false;
    for (const MountEntry& mount : readMounts()) {
        // The longest mount point wins: for "/mnt/usb/a" both "/" and "/mnt/usb" match, and the
        // second is taken. Links were resolved before, so a link into another volume finds the
        // volume it leads to.
        if (isPrefixFolder(mount.mountPoint, real) && (!found || mount.mountPoint.size() >= out.mountPoint.size())) {
            out = mount;
            found = true;
        }
    }
    return found;
}

bool CVolumeManager::findMountPoint(const std::string& mountPoint, MountEntry& out) const
{
    // Only the mount point itself matches, not a folder below it; findMountOf serves those.
    const std::string wanted = withoutTrailingSlash(mountPoint);
    for (const MountEntry& mount : readMounts()) {
        if (mount.mountPoint == wanted) {
            out = mount;
            return true;
        }
    }
    return false;
}

std::string CVolumeManager::getUniqueName(const MountEntry& mount) const
{
    // The UUID stays the same when the device gets another number. Without one the name is built
    // from the numbers, as in "dev:8:2".
    if (mount.major != 0) {
        const std::vector<std::string> uuids = linksToDevice(m_sources.byUuid, mount.major, mount.minor);
        if (!uuids.empty())
            return uuids.front();
    }
    return "dev:" + std::to_string(mount.major) + ":" + std::to_string(mount.minor);
}

bool CVolumeManager::findByUniqueName(const std::string& name, MountEntry& out) const
{
    // Mounts of the same device share a unique name, and the first one in the list is taken.
    for (const MountEntry& mount : listVolumes()) {
        if (getUniqueName(mount) == name) {
            out = mount;
            return true;
        }
    }
    // Volumes left out of the list (a temporary file system, say) still answer to their name.
    for (const MountEntry& mount : readMounts()) {
        if (getUniqueName(mount) == name) {
            out = mount;
            return true;
        }
    }
    return false;
}

std::string CVolumeManager::getLabel(const MountEntry& mount) const
{
    // Without a block device there is no link to look for.
    if (mount.major == 0)
        return std::string();
    const std::vector<std::string> labels = linksToDevice(m_sources.byLabel, mount.major, mount.minor);
    return labels.empty() ? std::string() : unescapeHex(labels.front());
}

std::vector<std::string> CVolumeManager::getMountPaths(const MountEntry& mount) const
{
    std::vector<std::string> paths;
    // One device may be mounted at several folders, and each of them is returned, whichever of
    // them the given entry names.
    for (const MountEntry& other : readMounts())
        if (other.major == mount.major && other.minor == mount.minor && isFolderPath(other.mountPoint))
            paths.push_back(withTrailingSlash(other.mountPoint));
    return paths;
}

void CVolumeManager::getFreeSpace(const std::string& path, std::int64_t* freeForCaller, std::int64_t* totalFree)
{
    struct statvfs info
    {
    };
    if (::statvfs(path.c_str(), &info) != 0)
        throwErrno(errno, String::null(), nullptr);
    // The block counts are in units of f_frsize; f_bsize stands in when that is zero.
    const auto unit = static_cast<std::int64_t>(info.f_frsize ? info.f_frsize : info.f_bsize);
    // f_bavail leaves out the blocks reserved for the superuser, f_bfree counts them. With units
    // of 4096, 800 available and 1000 free blocks give 3276800 bytes for the caller and 4096000 in
    // total.
    if (freeForCaller)
        *freeForCaller = static_cast<std::int64_t>(info.f_bavail) * unit;
    if (totalFree)
        *totalFree = static_cast<std::int64_t>(info.f_bfree) * unit;
}

CFileSystemVolume::CFileSystemVolume(const String& idOrPath, CVolumeManager manager) : m_manager(std::move(manager))
{
    std::string text = toNativePath(idOrPath);
    if (text.rfind(kVolumeIdPrefix, 0) == 0) {
        // What follows the five characters of "osfs:" is a path if it starts with a slash, and a
        // unique name otherwise. "osfs:/mnt/x" sets m_path to "/mnt/x/", "osfs:dev:8:2" sets
        // m_uniqueName to "dev:8:2"; only one of the two is ever set.
        text.erase(0, 5);
        if (text.empty() || text[0] != '/') {
            m_uniqueName = text;
            return;
        }
    }
    m_path = withTrailingSlash(text);
}

bool CFileSystemVolume::resolve(MountEntry& out) const
{
    // Both are empty for a bare "osfs:", which matches no volume, as unique names are not empty.
    if (!m_uniqueName.empty() || m_path.empty())
        return m_manager.findByUniqueName(m_uniqueName, out);
    // A path that is gone raises an error, while false means a folder that exists but is not a
    // mount point.
    if (!pathExists(m_path))
        throw CFileNotFoundError();
    return m_manager.findMountPoint(m_path, out);
}

std::string CFileSystemVolume::statPath() const
{
    MountEntry mount;
    if (resolve(mount))
        return mount.mountPoint;
    if (m_path.empty())
        throw CFileNotFoundError();
    // An ordinary folder will do for statvfs, which reports on the file system that holds it.
    return m_path;
}

String CFileSystemVolume::getId()
{
    // A volume made from a unique name gives it back without looking at the mounts, so its id can
    // be read even after it is unmounted.
    if (!m_uniqueName.empty() || m_path.empty())
        return fromNativePath(kVolumeIdPrefix + m_uniqueName);
    MountEntry mount;
    if (resolve(mount))
        return fromNativePath(kVolumeIdPrefix + m_manager.getUniqueName(mount));
    // The constructor takes this form as a path again, so the id leads back to the same folder.
    return fromNativePath(kVolumeIdPrefix + m_path);
}

String CFileSystemVolume::getLabel()
{
    MountEntry mount;
    return resolve(mount) ? String(m_manager.getLabel(mount)) : String();
}

P<IEnum> CFileSystemVolume::getRootURIs()
{
    P<IArray> list;
    createInto<CArray>(list);
    MountEntry mount;
    if (resolve(mount)) {
        // All mount points of the device are given, not just the one this volume was made from.
        for (const std::string& path : m_manager.getMountPaths(mount))
            list->add(fileUriOf(path).get());
    } else if (!m_path.empty()) {
        // A folder that is not a mount point stands for itself; an unknown unique name leaves the
        // list empty.
        list->add(fileUriOf(m_path).get());
    }
    return list->createEnum();
}

std::int64_t CFileSystemVolume::getTotalFreeSpace()
{
    std::int64_t total = 0;
    CVolumeManager::getFreeSpace(statPath(), nullptr, &total);
    return total;
}

std::int64_t CFileSystemVolume::getFreeSpace()
{
    std::int64_t forCaller = 0;
    CVolumeManager::getFreeSpace(statPath(), &forCaller, nullptr);
    return forCaller;
}

String CFileSystemVolume::getDeviceText()
{
    MountEntry mount;
    // Major 0 belongs to no drive, so the device manager is not asked.
    if (!resolve(mount) || mount.major == 0)
        return String();
    return CDeviceManager().getDeviceText(mount.major, mount.minor);
}

} // namespace peru::win32
