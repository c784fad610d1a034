#pragma once
// The file-system manager: forwards each request to the mounted file system that serves it and
// passes the volume notices of its file systems on to its own listeners.
#include "framework/core/object/array.h"
#include "framework/core/thread/thread.h"
#include "framework/platform/file_system.h"

namespace peru {

class CFileSystemManager : public CObject, public virtual IFileSystemManager, public virtual IFileSystemVolumeListener
{
public:
    CFileSystemManager();
    ~CFileSystemManager() override;

    bool canHandle(const IURI& uri) override;
    bool ownsVolumeId(const String& id) override;
    P<IFileSystemVolume> getVolume(const IURI& uri) override;
    P<IFileSystemVolume> getVolumeById(const String& id) override;
    P<IConstEnum> getVolumeIds(const String& scheme) override;
    void addVolumeListener(IFileSystemVolumeListener* listener) override;
    void addOwnedVolumeListener(IFileSystemVolumeListener* listener) override;
    void removeVolumeListener(IFileSystemVolumeListener* listener) override;
    std::int64_t getFreeSpace(const IURI& uri) override;
    P<IConstEnum> getRoots() override;
    P<IEnum> getPathURIs(const IURI& uri) override;
    P<IFileObjectCursor> createFolderCursor(const IURI& folder, const String& pattern) override;
    P<IFileObjectCursor> createShellFolderCursor(const IURI& folder) override;
    bool isVirtual(const IURI& uri) override;
    P<IFileObject> getFileObject(const IURI& uri) override;

    void mount(IFileSystem* fileSystem) override;
    void unmount(IFileSystem* fileSystem) override;

    void volumeArrived(IFileSystem& source) override;
    void volumeRemoved(IFileSystem& source) override;

private:
    // The file system that serves the URI, the most recently mounted first; raises
    // CURITypeNotSupportedError when none does. Call with the mutex held.
    IFileSystem& handlerOf(const IURI& uri);
    void addListener(IFileSystemVolumeListener* listener, bool holdsRef);
    // Registers or unregisters this manager with every file system, the most recently mounted first.
    void listenToFileSystems(bool listen);
    IFileSystem* fileSystemAt(std::int32_t index) const;

    P<IMutex> m_mutex;
    P<IArray> m_fileSystems;
    TFrailArray<IFileSystemVolumeListener> m_listeners;
};

} // namespace peru
