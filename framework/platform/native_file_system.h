#pragma once
// The system's file system, the one the file-system manager mounts: "file" URIs for paths,
// "shellid" URIs for items of the shell namespace (shell_namespace.h), and volume ids beginning
// with "osfs:" (file_system_volume.h).
#include "framework/core/object/array.h"
#include "framework/core/thread/thread.h"
#include "framework/platform/file_system.h"
#include "framework/platform/file_system_volume.h"

namespace peru::win32 {

// Told by a volume monitor, on the thread that started it.
struct IVolumeNoticeSink
{
    virtual void onVolumeArrived() = 0;
    virtual void onVolumeRemoved() = 0;

protected:
    ~IVolumeNoticeSink() = default;
};

// A source of volume arrivals and removals.
struct IVolumeMonitor : virtual IBase
{
    // The sink is told until stop(); it must outlive that.
    virtual void start(IVolumeNoticeSink* sink) = 0;
    virtual void stop() = 0;
};

using VolumeMonitorFactory = void (*)(P<IVolumeMonitor>& out);

// GIO's volume monitor: its mount notices arrive through the main loop of the thread that
// started it (the GUI thread's, in the program).
void createGioVolumeMonitor(P<IVolumeMonitor>& out);

class CFileSystem : public CObject, public virtual IFileSystem, private IVolumeNoticeSink
{
public:
    explicit CFileSystem(VolumeMonitorFactory monitorFactory = &createGioVolumeMonitor,
                         CVolumeManager volumes = CVolumeManager());
    ~CFileSystem() override;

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

    // A "file" URI as it is; a "shellid" URI as the "file" URI of its item's path (a folder's
    // ending in "/" when the shell URI does). CURITypeNotSupportedError without a URI for any other.
    static P<IURI> toFileURI(const IURI& uri);

    // Whether a volume monitor runs (it starts with the first listener and is kept).
    bool isMonitoring() const;

private:
    void addListener(IFileSystemVolumeListener* listener, bool holdsRef);
    void onVolumeArrived() override;
    void onVolumeRemoved() override;
    void tellListeners(bool arrived);

    CVolumeManager m_volumes;
    P<IMutex> m_mutex;
    TFrailArray<IFileSystemVolumeListener> m_listeners;
    VolumeMonitorFactory m_monitorFactory;
    P<IVolumeMonitor> m_monitor;
};

// The small icon the desktop shows for the file or folder; null when there is none or no toolkit
// loads icons. Never raises.
P<IIcon> getShellIcon(const IURI& uri, bool open);
// A stock icon of the icon factory by kind; null when there is none.
P<IIcon> getStockIcon(std::int32_t kind);

} // namespace peru::win32
