/*
 * Answers file system questions about "file" and "shellid" URIs: volumes, roots, paths, cursors,
 * file objects and icons. Most volume and cursor calls first bring the URI to its "file" form
 * through toFileURI(), which raises for other schemes, and then work on the native path. Mount
 * news travels from GIO through CGioVolumeMonitor to the CFileSystem as its sink, and on to the
 * listeners. The monitor is started by the first listener and stopped by the destructor. m_mutex
 * guards the listener list and the making of the monitor.
 */
#include "framework/platform/native_file_system.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <vector>

#include "framework/core/error/uri_error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/object/services.h"
#include "framework/core/object/singleton.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/native_path.h"
#include "framework/platform/file_object.h"
#include "framework/platform/file_types.h"
#include "framework/platform/icon.h"
#include "framework/platform/information.h"
#include "framework/platform/native_paths.h"
#include "framework/platform/shell_namespace.h"
#include "framework/platform/system.h"

namespace peru::win32 {

namespace {

// Turns GIO's mount signals into sink calls. GIO and the sink are linked by plain pointers, so
// stop() must run before either this object or the sink goes; the destructor covers the first, the
// sink's owner the second.
class CGioVolumeMonitor : public CObject, public virtual IVolumeMonitor
{
public:
    ~CGioVolumeMonitor() override { stop(); }

    void start(IVolumeNoticeSink* sink) override
    {
        // A second start() would otherwise leave the old handlers connected and report each mount
        // twice.
        stop();
        m_sink = sink;
        // This reference is ours and is given back in stop().
        m_monitor = g_volume_monitor_get();
        if (!m_monitor)
            return;
        g_signal_connect(m_monitor, "mount-added", G_CALLBACK(&CGioVolumeMonitor::onAdded), this);
        g_signal_connect(m_monitor, "mount-removed", G_CALLBACK(&CGioVolumeMonitor::onRemoved), this);
    }

    void stop() override
    {
        if (m_monitor) {
            // Must come before the unref: GIO shares one monitor in the process, which may live on
            // and would call into a dead object. Matching by data removes both handlers at once.
            g_signal_handlers_disconnect_by_data(m_monitor, this);
            g_object_unref(m_monitor);
            m_monitor = nullptr;
        }
        // Outside the test, because start() sets the sink even when GIO gives no monitor.
        m_sink = nullptr;
    }

private:
    static void onAdded(GVolumeMonitor*, GMount*, gpointer self)
    {
        // The cast must name the very type start() passed as this, since a void pointer cannot be
        // adjusted for base classes.
        if (IVolumeNoticeSink* sink = static_cast<CGioVolumeMonitor*>(self)->m_sink)
            sink->onVolumeArrived();
    }
    static void onRemoved(GVolumeMonitor*, GMount*, gpointer self)
    {
        if (IVolumeNoticeSink* sink = static_cast<CGioVolumeMonitor*>(self)->m_sink)
            sink->onVolumeRemoved();
    }

    GVolumeMonitor* m_monitor = nullptr;
    IVolumeNoticeSink* m_sink = nullptr;
};

std::string folderPathOf(const P<IURI>& uri)
{
    // Drops the trailing slash so that paths can be compared as text; a null URI gives an empty
    // path.
    return uri ? withoutTrailingSlash(nativePath(*uri)) : std::string();
}

// Stock icon kinds of the icon factory.
constexpr std::int32_t kUnknownDocumentIcon = 0;
constexpr std::int32_t kNativeClosedFolderIcon = 3;
constexpr std::int32_t kOpenFolderIcon = 4;
constexpr std::int32_t kNativeDesktopIcon = 5;
constexpr std::int32_t kNativeHomeIcon = 7;

} // namespace

void createGioVolumeMonitor(P<IVolumeMonitor>& out)
{
    createInto<CGioVolumeMonitor>(out);
}

// An icon is a mere extra to its callers, so a missing toolkit and every error alike end as null.
P<IIcon> getStockIcon(std::int32_t kind)
{
    try {
        P<IIconFactory>& factory = getIconFactory();
        if (!factory)
            return nullptr;
        P<IURI> uri = factory->getStockIconURI(kind);
        return uri ? factory->loadIcon(*uri) : P<IIcon>();
    } catch (...) {
        return nullptr;
    }
}

// Chooses by what is on disk: home folder, desktop folder, other folder, then file type. Gives
// null when the path is empty or the file cannot be reached.
P<IIcon> getShellIcon(const IURI& uri, bool open)
{
    try {
        P<IIconFactory>& factory = getIconFactory();
        if (!factory)
            return nullptr;
        const std::string path = withoutTrailingSlash(nativePath(uri));
        struct stat info
        {
        };
        // stat follows links, so a link to a folder gets a folder icon.
        if (path.empty() || ::stat(path.c_str(), &info) != 0)
            return nullptr;
        if (S_ISDIR(info.st_mode)) {
            P<ISystem>& system = getSystem();
            // The special folders are matched by path text before the general case; a link that
            // leads to the home folder under another name gets the plain folder icon. The open
            // flag matters only for plain folders.
            if (system && path == folderPathOf(system->getUserFolder(8)))
                return getStockIcon(kNativeHomeIcon);
            if (system && path == folderPathOf(system->getDesktopFolder()))
                return getStockIcon(kNativeDesktopIcon);
            return getStockIcon(open ? kOpenFolderIcon : kNativeClosedFolderIcon);
        }
        P<IFileType> type = getFileTypesManager()->getFileTypeForURI(uri);
        P<IURI> icon = type ? type->getIconURI() : P<IURI>();
        // A file without a known type, or whose type has no icon, gets the unknown document icon.
        return icon ? factory->loadIcon(*icon) : getStockIcon(kUnknownDocumentIcon);
    } catch (...) {
        return nullptr;
    }
}

// Starts no monitor yet; addListener() does that, so a program without listeners never touches GIO
// here.
CFileSystem::CFileSystem(VolumeMonitorFactory monitorFactory, CVolumeManager volumes)
    : m_volumes(std::move(volumes)), m_monitorFactory(monitorFactory)
{
    initMutexMember(m_mutex);
}

CFileSystem::~CFileSystem()
{
    // The monitor holds a plain pointer to this object as its sink and may be referenced
    // elsewhere, so it has to let go first.
    if (m_monitor)
        m_monitor->stop();
}

bool CFileSystem::canHandle(const IURI& uri)
{
    return uri.isScheme("file") || uri.isScheme("shellid");
}

bool CFileSystem::ownsVolumeId(const String& id)
{
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    return !id.isNull() && id.str().rfind(kVolumeIdPrefix, 0) == 0;
}

// Gives a "file" URI back as a copy. A "shellid" item with no file form ends in an exception,
// which getPathURIs() catches.
P<IURI> CFileSystem::toFileURI(const IURI& uri)
{
    if (uri.isScheme("file"))
        return uri.clone();
    if (!uri.isScheme("shellid"))
        throw CURITypeNotSupportedError(nullptr);
    P<CItemIDList> list = uriToItemIDList(uri);
    // The desktop itself stands for the desktop folder.
    return itemIDListToFileURI(*list, list->isEmpty() || uri.endsWithSlash());
}

P<IFileSystemVolume> CFileSystem::getVolume(const IURI& uri)
{
    const std::string path = nativePath(*toFileURI(uri));
    MountEntry mount;
    if (path.empty() || path[0] != '/' || !m_volumes.findMountOf(path, mount))
        throw CURITypeNotSupportedError(nullptr);
    P<IFileSystemVolume> volume;
    // Volume paths end in exactly one slash: "/media/disk" becomes "/media/disk/", while "/" stays
    // as it is.
    createInto<CFileSystemVolume>(
        volume, fromNativePath(mount.mountPoint == "/" ? mount.mountPoint : mount.mountPoint + "/"), m_volumes);
    return volume;
}

P<IFileSystemVolume> CFileSystem::getVolumeById(const String& id)
{
    if (!ownsVolumeId(id))
        throw CInvalidVolumeIDError(id);
    P<IFileSystemVolume> volume;
    createInto<CFileSystemVolume>(volume, id, m_volumes);
    return volume;
}

P<IConstEnum> CFileSystem::getVolumeIds(const String& scheme)
{
    P<IConstArray> ids;
    createInto<CConstArray>(ids);
    // A null scheme means "file". Case is ignored for ASCII letters, so "FILE" works too; any
    // other scheme gives an empty enumeration, not an error.
    std::string name = scheme.isNull() ? std::string("file") : scheme.str();
    for (char& c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name == "file") {
        for (const MountEntry& volume : m_volumes.listVolumes()) {
            // Builds the ids that ownsVolumeId() accepts: the prefix and the mount point with one
            // slash at its end, so "/home" gives the prefix and "/home/".
            const String id(kVolumeIdPrefix + volume.mountPoint + (volume.mountPoint == "/" ? "" : "/"));
            ids->add(id.get());
        }
    }
    return ids->createConstEnum();
}

void CFileSystem::addListener(IFileSystemVolumeListener* listener, bool holdsRef)
{
    if (!listener)
        return;
    CMutexLocker lock(m_mutex);
    m_listeners.add(PFrail<IFileSystemVolumeListener>(listener, holdsRef));
    // Done under the lock so that two first listeners cannot each make a monitor. If the factory
    // yields none, the next listener tries again.
    if (!m_monitor && m_monitorFactory) {
        m_monitorFactory(m_monitor);
        if (m_monitor)
            m_monitor->start(this);
    }
}

void CFileSystem::addVolumeListener(IFileSystemVolumeListener* listener)
{
    addListener(listener, false);
}

void CFileSystem::addOwnedVolumeListener(IFileSystemVolumeListener* listener)
{
    addListener(listener, true);
}

void CFileSystem::removeVolumeListener(IFileSystemVolumeListener* listener)
{
    // The monitor keeps running even when the last listener leaves.
    CMutexLocker lock(m_mutex);
    m_listeners.remove(listener);
}

bool CFileSystem::isMonitoring() const
{
    return m_monitor != nullptr;
}

// Tells the newest listener first: added as 1, 2, 3, they are called as 3, 2, 1. The round works
// on a copy, so a listener removed during it may still be called, and one added during it waits
// for the next.
void CFileSystem::tellListeners(bool arrived)
{
    std::vector<PFrail<IFileSystemVolumeListener>> listeners;
    {
        CMutexLocker lock(m_mutex);
        for (std::int32_t i = 0; i < m_listeners.getCount(); ++i)
            listeners.push_back(m_listeners.get(i));
    }
    // Outside the lock: a listener may add or remove listeners.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
        if (!*it)
            continue;
        if (arrived)
            (*it)->volumeArrived(*this);
        else
            (*it)->volumeRemoved(*this);
    }
}

void CFileSystem::onVolumeArrived()
{
    tellListeners(true);
}

void CFileSystem::onVolumeRemoved()
{
    tellListeners(false);
}

std::int64_t CFileSystem::getFreeSpace(const IURI& uri)
{
    P<IFileSystemVolume> volume = getVolume(uri);
    // The free space is not part of the general volume interface, hence the cast to the platform's
    // own.
    return checkedInterfaceCast<IWin32FileSystemVolume>(volume.get())->getFreeSpace();
}

P<IConstEnum> CFileSystem::getRoots()
{
    P<IConstArray> roots;
    createInto<CConstArray>(roots);
    roots->add(desktopShellURI().get());
    return roots->createConstEnum();
}

// Lists the steps from the desktop down to the URI itself. An item list of three items gives four
// URIs: the desktop and the prefixes of length 1, 2 and 3.
P<IEnum> CFileSystem::getPathURIs(const IURI& uri)
{
    P<CItemIDList> list;
    if (uri.isScheme("file")) {
        String path;
        uriToPath(path, uri, false);
        list = pathToItemIDList(path);
    } else if (uri.isScheme("shellid")) {
        list = uriToItemIDList(uri);
    } else {
        throw CURITypeNotSupportedError(nullptr);
    }
    P<IArray> uris;
    createInto<CArray>(uris);
    uris->add(desktopShellURI().get());
    // Starts at 1 because the empty prefix is the desktop, already added above.
    for (std::size_t count = 1; count <= list->getItemCount(); ++count) {
        P<CItemIDList> part = list->prefix(count);
        P<IURI> shellURI = itemIDListToURI(*part, itemIDListIsFolder(*part));
        // A step with no file form keeps its shell URI, so one such step does not lose the whole
        // path.
        try {
            uris->add(toFileURI(*shellURI).get());
        } catch (const CException&) {
            uris->add(shellURI.get());
        }
    }
    return uris->createEnum();
}

P<IFileObjectCursor> CFileSystem::createFolderCursor(const IURI& folder, const String& pattern)
{
    P<IFileObjectCursor> cursor;
    // The conversion runs first, so a folder of another scheme raises here and no cursor is made.
    createInto<CFileSystemFolderCursor>(cursor, *toFileURI(folder), pattern);
    return cursor;
}

P<IFileObjectCursor> CFileSystem::createShellFolderCursor(const IURI& folder)
{
    P<IFileObjectCursor> cursor;
    // Takes the URI unconverted, unlike createFolderCursor(), so a folder need not have a file
    // form.
    createInto<CShellFolderCursor>(cursor, folder);
    return cursor;
}

bool CFileSystem::isVirtual(const IURI& uri)
{
    return !uri.isScheme("file");
}

P<IFileObject> CFileSystem::getFileObject(const IURI& uri)
{
    P<IFileObject> object;
    if (uri.isScheme("file")) {
        createInto<CFileSystemFileObject>(object, uri);
        return object;
    }
    // Anything but a "file" URI is read as an item list and split into the parent folder and the
    // last item.
    P<CItemIDList> list = uriToItemIDList(uri);
    P<CItemIDList> parent;
    P<CItemIDList> child;
    list->split(parent, child);
    // Without a parent the list names the desktop itself, which has its own object.
    if (!parent) {
        createInto<CDesktopFileObject>(object);
        return object;
    }
    // The item is described relative to its parent, so the object needs both the folder and the
    // child list.
    P<CShellFolder> folder = adoptPtr(new CShellFolder(*parent));
    createInto<CShellFileObject>(object, folder.get(), child.get());
    return object;
}

} // namespace peru::win32
