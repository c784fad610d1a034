#pragma once
// File systems, volumes and file objects. Folder browsing, volume lists, free space and file
// objects are reached through the process-wide file-system manager (getFileSystemManager()),
// which forwards each request to the mounted file system that serves the URI or volume id.
#include <cstdint>

#include "framework/core/data/array.h"
#include "framework/core/data/enum.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/object.h"

namespace peru {

struct IFileSystem;
struct IIcon;

// Told when a volume arrives or goes away; source is the file system whose volumes changed (for
// listeners of the manager, the manager itself).
struct IFileSystemVolumeListener : virtual IBase
{
    virtual void volumeArrived(IFileSystem& source) = 0;
    virtual void volumeRemoved(IFileSystem& source) = 0;
};

// One mounted volume. The operations ask the system again each time.
struct IFileSystemVolume : virtual IBase
{
    // "osfs:" and the volume's unique name, or its mount point when it has none.
    virtual String getId() = 0;
    virtual String getLabel() = 0;
    // The "file" URIs of the folders at which the volume is mounted.
    virtual P<IEnum> getRootURIs() = 0;
    // Free bytes for all users.
    virtual std::int64_t getTotalFreeSpace() = 0;
    // About the disk drive that holds the volume; empty when there is none.
    virtual String getDeviceText() = 0;

    // The names other callers use. getFreeSpace here is the total for all users; the volume's
    // IWin32FileSystemVolume face names the caller's share getFreeSpace as well.
    String getID() { return getId(); }
    P<IArray> getMountPoints();
    std::int64_t getFreeSpace() { return getTotalFreeSpace(); }
};

// Flags of a file object.
inline constexpr std::int32_t kFileFlagHidden = 1;
inline constexpr std::int32_t kFileFlagReadOnly = 2;

// A file or folder. Times are microseconds since 1900-01-01 00:00 UTC.
struct IFileObject : virtual IBase
{
    // 0 file, 1 folder (-1 for a shell item not filled yet).
    virtual std::int32_t getType() = 0;
    virtual bool isFile() = 0;
    virtual bool isFolder() = 0;
    virtual bool hasChildren() = 0;
    virtual bool hasFileSystemChildren() = 0;
    // The object's own name, no folder part.
    virtual String getName() = 0;
    virtual std::int64_t getSize() = 0;
    virtual std::int64_t getLastAccessTime() = 0;
    virtual std::int64_t getLastWriteTime() = 0;
    virtual std::int64_t getCreationTime() = 0;
    virtual void setCreationTime(std::int64_t time) = 0;
    virtual std::int32_t getFlags() = 0;
    virtual void setFlags(std::int32_t flags) = 0;
    virtual P<IURI> getURI() = 0;
    // Null when there is none; open asks for the opened form of a folder icon.
    virtual P<IIcon> getIcon(bool open) = 0;
    // Empty when the file types know no such type.
    virtual String getTypeDescription() = 0;
};

// A folder enumeration; its file-object face describes the current entry. next is called once
// before the first entry is read.
struct IFileObjectCursor : virtual IFileObject
{
    virtual bool next() = 0;
    virtual P<IFileObjectCursor> openChildCursor() = 0;
};

struct IFileSystem : virtual IBase
{
    virtual bool canHandle(const IURI& uri) = 0;
    virtual bool ownsVolumeId(const String& id) = 0;
    virtual P<IFileSystemVolume> getVolume(const IURI& uri) = 0;
    virtual P<IFileSystemVolume> getVolumeById(const String& id) = 0;
    // Of String objects; a snapshot.
    virtual P<IConstEnum> getVolumeIds(const String& scheme) = 0;
    // Kept without a reference.
    virtual void addVolumeListener(IFileSystemVolumeListener* listener) = 0;
    // Kept with a reference until removed.
    virtual void addOwnedVolumeListener(IFileSystemVolumeListener* listener) = 0;
    virtual void removeVolumeListener(IFileSystemVolumeListener* listener) = 0;
    // Free bytes available to the calling user on the URI's volume.
    virtual std::int64_t getFreeSpace(const IURI& uri) = 0;
    // Of IURI: the file system's top objects.
    virtual P<IConstEnum> getRoots() = 0;
    // Of IURI: from the file system's top object down to the item itself.
    virtual P<IEnum> getPathURIs(const IURI& uri) = 0;
    // An empty pattern means all entries.
    virtual P<IFileObjectCursor> createFolderCursor(const IURI& folder, const String& pattern) = 0;
    virtual P<IFileObjectCursor> createShellFolderCursor(const IURI& folder) = 0;
    virtual bool isVirtual(const IURI& uri) = 0;
    virtual P<IFileObject> getFileObject(const IURI& uri) = 0;
};

struct IFileSystemManager : virtual IFileSystem
{
    virtual void mount(IFileSystem* fileSystem) = 0;
    virtual void unmount(IFileSystem* fileSystem) = 0;
};

// The process-wide manager, created on first use with the system's file system mounted.
P<IFileSystemManager>& getFileSystemManager();
void createFileSystemManager(P<IFileSystemManager>& out);

namespace win32 {

struct IWin32FileSystemVolume : virtual IFileSystemVolume
{
    // Free bytes available to the calling user (what the file system's getFreeSpace reports).
    // Hides the volume's total of the same name on purpose: through this face the name means
    // the caller's share.
    virtual std::int64_t getFreeSpace() = 0;
    std::int64_t getFreeSpaceForCaller() { return getFreeSpace(); }
};

} // namespace win32
} // namespace peru
