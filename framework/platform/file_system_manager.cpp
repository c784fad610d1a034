/*
 * Keeps the mounted file systems in one list, in mount order, and answers each request by asking
 * them which one serves the URI or volume id. Lookups under the mutex walk the list from the
 * newest mount back, while the lists of ids and roots are joined in mount order. For volume
 * notices the manager stands between both sides: it registers with the file systems only while it
 * has listeners of its own, and passes their notices on under its own name. One mutex guards both
 * lists and stays held while a request or a notice is forwarded.
 */
#include "framework/platform/file_system_manager.h"

#include <algorithm>

#include "framework/core/error/uri_error.h"
#include "framework/core/object/singleton.h"
#include "framework/platform/native_file_system.h"

namespace peru {

void createFileSystemManager(P<IFileSystemManager>& out)
{
    // The manager must exist before the native file system can be mounted through it.
    createInto<CFileSystemManager>(out);
    P<IFileSystem> fileSystem;
    createInto<win32::CFileSystem>(fileSystem);
    out->mount(fileSystem.get());
}

P<IFileSystemManager>& getFileSystemManager()
{
    return singletonInstance<IFileSystemManager, &createFileSystemManager>();
}

P<IArray> IFileSystemVolume::getMountPoints()
{
    P<IArray> list;
    createInto<CArray>(list);
    // The list is built anew on each call, so a caller may change it without touching the volume.
    list->addAll(getRootURIs().get());
    return list;
}

CFileSystemManager::CFileSystemManager()
{
    initMutexMember(m_mutex);
    createInto<CArray>(m_fileSystems);
}

CFileSystemManager::~CFileSystemManager()
{
    // The file systems may outlive the manager: they must not keep calling it.
    if (m_listeners.getCount() > 0)
        listenToFileSystems(false);
}

IFileSystem* CFileSystemManager::fileSystemAt(std::int32_t index) const
{
    // IFileSystem derives virtually from IBase, and a static_cast cannot go down from a virtual
    // base. The result carries no reference of its own.
    return dynamic_cast<IFileSystem*>(static_cast<const IArray&>(*m_fileSystems).get(index));
}

IFileSystem& CFileSystemManager::handlerOf(const IURI& uri)
{
    // With two file systems that both handle the URI, index 1 is asked before index 0, so a later
    // mount can take over URIs from an earlier one.
    for (std::int32_t i = m_fileSystems->getCount() - 1; i >= 0; --i) {
        IFileSystem* fileSystem = fileSystemAt(i);
        if (fileSystem->canHandle(uri))
            return *fileSystem;
    }
    // The error gets a copy, as the caller's URI may be gone by the time it is caught.
    throw CURITypeNotSupportedError(uri.clone());
}

bool CFileSystemManager::canHandle(const IURI& uri)
{
    CMutexLocker lock(m_mutex);
    for (std::int32_t i = m_fileSystems->getCount() - 1; i >= 0; --i)
        if (fileSystemAt(i)->canHandle(uri))
            return true;
    return false;
}

bool CFileSystemManager::ownsVolumeId(const String& id)
{
    CMutexLocker lock(m_mutex);
    for (std::int32_t i = m_fileSystems->getCount() - 1; i >= 0; --i)
        if (fileSystemAt(i)->ownsVolumeId(id))
            return true;
    return false;
}

P<IFileSystemVolume> CFileSystemManager::getVolume(const IURI& uri)
{
    CMutexLocker lock(m_mutex);
    // The file system works under the manager's mutex here, so a slow one holds up requests to the
    // others too.
    return handlerOf(uri).getVolume(uri);
}

P<IFileSystemVolume> CFileSystemManager::getVolumeById(const String& id)
{
    CMutexLocker lock(m_mutex);
    for (std::int32_t i = m_fileSystems->getCount() - 1; i >= 0; --i) {
        IFileSystem* fileSystem = fileSystemAt(i);
        if (fileSystem->ownsVolumeId(id))
            return fileSystem->getVolumeById(id);
    }
    throw CInvalidVolumeIDError(id);
}

P<IConstEnum> CFileSystemManager::getVolumeIds(const String& scheme)
{
    CMutexLocker lock(m_mutex);
    P<IConstArray> all;
    createInto<CConstArray>(all);
    // The results go into an array of this call, so the caller can walk them after the mutex is
    // released.
    for (std::int32_t i = 0; i < m_fileSystems->getCount(); ++i)
        all->addAll(fileSystemAt(i)->getVolumeIds(scheme).get());
    return all->createConstEnum();
}

P<IConstEnum> CFileSystemManager::getRoots()
{
    CMutexLocker lock(m_mutex);
    P<IConstArray> all;
    createInto<CConstArray>(all);
    for (std::int32_t i = 0; i < m_fileSystems->getCount(); ++i)
        all->addAll(fileSystemAt(i)->getRoots().get());
    return all->createConstEnum();
}

std::int64_t CFileSystemManager::getFreeSpace(const IURI& uri)
{
    CMutexLocker lock(m_mutex);
    return handlerOf(uri).getFreeSpace(uri);
}

P<IEnum> CFileSystemManager::getPathURIs(const IURI& uri)
{
    CMutexLocker lock(m_mutex);
    return handlerOf(uri).getPathURIs(uri);
}

P<IFileObjectCursor> CFileSystemManager::createFolderCursor(const IURI& folder, const String& pattern)
{
    CMutexLocker lock(m_mutex);
    return handlerOf(folder).createFolderCursor(folder, pattern);
}

P<IFileObjectCursor> CFileSystemManager::createShellFolderCursor(const IURI& folder)
{
    CMutexLocker lock(m_mutex);
    return handlerOf(folder).createShellFolderCursor(folder);
}

bool CFileSystemManager::isVirtual(const IURI& uri)
{
    // Without the mutex and in mount order.
    for (std::int32_t i = 0; i < m_fileSystems->getCount(); ++i) {
        IFileSystem* fileSystem = fileSystemAt(i);
        if (fileSystem->canHandle(uri))
            return fileSystem->isVirtual(uri);
    }
    throw CURITypeNotSupportedError(uri.clone());
}

P<IFileObject> CFileSystemManager::getFileObject(const IURI& uri)
{
    CMutexLocker lock(m_mutex);
    return handlerOf(uri).getFileObject(uri);
}

void CFileSystemManager::mount(IFileSystem* fileSystem)
{
    if (!fileSystem)
        return;
    CMutexLocker lock(m_mutex);
    m_fileSystems->add(fileSystem);
    // Without listeners the manager is registered nowhere; addListener then makes up for it when
    // the first one comes.
    if (m_listeners.getCount() > 0)
        fileSystem->addVolumeListener(this);
}

void CFileSystemManager::unmount(IFileSystem* fileSystem)
{
    CMutexLocker lock(m_mutex);
    // Held until the file system no longer knows this manager.
    P<IFileSystem> keep(fileSystem);
    // A file system that was not mounted here is left alone.
    if (m_fileSystems->remove(fileSystem))
        fileSystem->removeVolumeListener(this);
}

void CFileSystemManager::listenToFileSystems(bool listen)
{
    for (std::int32_t i = m_fileSystems->getCount() - 1; i >= 0; --i) {
        IFileSystem* fileSystem = fileSystemAt(i);
        if (listen)
            fileSystem->addVolumeListener(this);
        else
            fileSystem->removeVolumeListener(this);
    }
}

void CFileSystemManager::addListener(IFileSystemVolumeListener* listener, bool holdsRef)
{
    if (!listener)
        return;
    CMutexLocker lock(m_mutex);
    m_listeners.add(PFrail<IFileSystemVolumeListener>(listener, holdsRef));
    // Only the step from none to one registers the manager; doing it for a second listener would
    // register it twice with each file system.
    if (m_listeners.getCount() == 1)
        listenToFileSystems(true);
}

void CFileSystemManager::addVolumeListener(IFileSystemVolumeListener* listener)
{
    addListener(listener, false);
}

void CFileSystemManager::addOwnedVolumeListener(IFileSystemVolumeListener* listener)
{
    addListener(listener, true);
}

void CFileSystemManager::removeVolumeListener(IFileSystemVolumeListener* listener)
{
    CMutexLocker lock(m_mutex);
    // A listener that was not in the list changes nothing, even when the list is already empty.
    if (m_listeners.remove(listener) && m_listeners.getCount() == 0)
        listenToFileSystems(false);
}

void CFileSystemManager::volumeArrived(IFileSystem&)
{
    CMutexLocker lock(m_mutex);
    // The list may shrink while a listener runs, so the index is cut to the new count. At index 4,
    // if only 2 listeners are left, the next index is min(4, 2) - 1 = 1. A listener that yields
    // null is skipped.
    for (std::int32_t i = m_listeners.getCount() - 1; i >= 0; i = std::min(i, m_listeners.getCount()) - 1)
        if (PFrail<IFileSystemVolumeListener> listener = m_listeners.get(i))
            listener->volumeArrived(*this);
}

void CFileSystemManager::volumeRemoved(IFileSystem&)
{
    CMutexLocker lock(m_mutex);
    // The same walk as for arrivals: the newest listener first, with the mutex held while it runs.
    for (std::int32_t i = m_listeners.getCount() - 1; i >= 0; i = std::min(i, m_listeners.getCount()) - 1)
        if (PFrail<IFileSystemVolumeListener> listener = m_listeners.get(i))
            listener->volumeRemoved(*this);
}

} // namespace peru
