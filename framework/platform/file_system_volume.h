#pragma once
// Volumes: the mounted file systems of the mount table, their unique names, labels, mount points
// and free space. A volume id is "osfs:" followed by a mount point ending in "/" (the form the
// volume list gives) or by the volume's unique name (the form a volume gives of itself).
#include <cstdint>
#include <string>
#include <vector>

#include "framework/platform/file_system.h"

namespace peru::win32 {

// One mount of the mount table.
struct MountEntry
{
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    // The folder of the file system that appears at the mount point ("/" unless bind-mounted).
    std::string root;
    // Absolute, without a trailing "/" except for "/" itself.
    std::string mountPoint;
    std::string type;
    std::string source;
};

// Where the volume facts are read; tests give their own.
struct VolumeSources
{
    std::string mountInfo = "/proc/self/mountinfo";
    std::string byUuid = "/dev/disk/by-uuid";
    std::string byLabel = "/dev/disk/by-label";
};

// The prefix of every volume id.
inline constexpr const char* kVolumeIdPrefix = "osfs:";

// Reads the mount table afresh for every question.
class CVolumeManager
{
public:
    explicit CVolumeManager(VolumeSources sources = VolumeSources());

    const VolumeSources& getSources() const noexcept { return m_sources; }

    // Every mount point once, as the last (visible) mount there, in the table's order. Mount points
    // this root does not have are left out; the root is always there, first when the table does
    // not name it.
    std::vector<MountEntry> readMounts() const;
    // The volumes a user would call drives: real file systems mounted on folders, the root always.
    std::vector<MountEntry> listVolumes() const;
    // The mount that holds the path: the longest mount point that prefixes its real path (the
    // nearest existing folder's, for a path that does not exist yet).
    bool findMountOf(const std::string& path, MountEntry& out) const;
    bool findMountPoint(const std::string& mountPoint, MountEntry& out) const;
    // The file system's UUID when the system names one, else "dev:MAJOR:MINOR".
    std::string getUniqueName(const MountEntry& mount) const;
    bool findByUniqueName(const std::string& name, MountEntry& out) const;
    // Empty when the file system has none.
    std::string getLabel(const MountEntry& mount) const;
    // The folders at which the same file system is mounted (whole or in part), each ending in "/".
    std::vector<std::string> getMountPaths(const MountEntry& mount) const;
    // statvfs of the path; raises the system error when it fails. Either output may be null.
    static void getFreeSpace(const std::string& path, std::int64_t* freeForCaller, std::int64_t* totalFree);

    // Not a pseudo file system (proc, sysfs, cgroup, devtmpfs, tmpfs, overlay, ...) and backed by a
    // device or a network share.
    static bool isRealFileSystem(const MountEntry& mount);

private:
    VolumeSources m_sources;
};

// Parses the text of a mount table (the format of /proc/self/mountinfo); every entry in order.
std::vector<MountEntry> parseMountInfo(const std::string& text);

class CFileSystemVolume : public CObject, public virtual IWin32FileSystemVolume
{
public:
    // A volume id ("osfs:" and a mount point or a unique name) or a bare mount point.
    explicit CFileSystemVolume(const String& idOrPath, CVolumeManager manager = CVolumeManager());

    String getId() override;
    String getLabel() override;
    P<IEnum> getRootURIs() override;
    std::int64_t getTotalFreeSpace() override;
    String getDeviceText() override;
    std::int64_t getFreeSpace() override;

    // The mount point this volume was made for ("" when made from a unique name).
    const std::string& getPath() const noexcept { return m_path; }

private:
    // The mount behind the volume; false when the path is no mount point or the unique name is
    // not mounted. Raises CFileNotFoundError when the volume's path does not exist.
    bool resolve(MountEntry& out) const;
    // Where statvfs asks: the mount point, or the volume's own path.
    std::string statPath() const;

    std::string m_path;
    std::string m_uniqueName;
    CVolumeManager m_manager;
};

} // namespace peru::win32
