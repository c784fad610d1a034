/*
 * Gives each thread its own table of cells, one cell per slot number. A CThreadLocalStorage owns
 * one slot and forwards to the manager, which finds the calling thread's table through m_tls; the
 * first write creates the table, and a write beyond its end enlarges it. The tables are also
 * linked in m_threads, so that freeSlot, removeThread and the destructor can reach those of other
 * threads. m_mutex guards that list, the slot numbers and the replacement of a cell array. The
 * exit hook drops a thread's table when the thread ends.
 */
#include "framework/core/thread/thread_local_storage.h"

#include <algorithm>
#include <cstring>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "framework/core/object/singleton.h"
#include "framework/core/thread/thread.h"

namespace peru {

namespace {
void removeEndingThread(std::uint64_t threadId)
{
    // Without a manager there is no table left to remove.
    if (P<CThreadLocalStorageManager>& manager = getThreadLocalStorageManager())
        manager->removeThread(threadId);
}
} // namespace

CThreadLocalStorageManager::CThreadLocalStorageManager()
{
    P<ISimpleThreadLocalStorageFactory>& factory = getThreadLocalStorageFactory();
    if (!factory)
        throw CError("The thread-local storage factory is no longer available.", String::null());
    factory->createThreadLocalStorage(m_tls);
    initMutexMember(m_mutex);
}

CThreadLocalStorageManager::~CThreadLocalStorageManager()
{
    while (ThreadEntry* entry = m_threads) {
        // The list moves on first, because freeEntry deletes the entry that holds next.
        m_threads = entry->next;
        freeEntry(entry);
    }
    delete[] m_freeMarks;
}

std::uint64_t CThreadLocalStorageManager::currentThreadId()
{
    P<IThreadManager>& threads = getThreadManager();
    return threads ? threads->getCurrentThreadId() : 0;
}

void CThreadLocalStorageManager::freeEntry(ThreadEntry* entry) noexcept
{
    for (std::int32_t i = 0; i < entry->cellCount; ++i) {
        // The cell is emptied before the release, so code run by the release cannot find the dying
        // object in it.
        if (IBase* object = std::exchange(entry->cells[i].object, nullptr))
            object->release();
    }
    delete[] entry->cells;
    delete entry;
}

std::int32_t CThreadLocalStorageManager::allocateSlot()
{
    CMutexLocker lock(m_mutex);
    return m_slotCount++;
}

// Clearing the cells makes a reused number read 0 again. With slots 0 to 3 in use, freeing 1 and
// then 2 only marks them; freeing 3 lowers the count to 3, and the loop takes back 2 and 1, so the
// next allocateSlot returns 1.
void CThreadLocalStorageManager::freeSlot(std::int32_t slot)
{
    CMutexLocker lock(m_mutex);
    for (ThreadEntry* entry = m_threads; entry; entry = entry->next) {
        if (entry->cellCount > slot) {
            Cell& cell = entry->cells[slot];
            cell.value = 0;
            if (IBase* object = std::exchange(cell.object, nullptr))
                object->release();
        }
    }
    if (slot == m_slotCount - 1) {
        m_slotCount = slot;
        // The marks may be shorter than m_slotCount, since allocateSlot does not enlarge them; a
        // slot beyond their end counts as in use.
        while (m_slotCount > 0 && m_slotCount - 1 < m_freeMarksSize && m_freeMarks[m_slotCount - 1]) {
            m_freeMarks[m_slotCount - 1] = 0;
            --m_slotCount;
        }
        return;
    }
    if (slot >= m_freeMarksSize) {
        const std::int32_t size = std::max(m_slotCount, slot + 1);
        // The trailing parentheses zero the array, so slots not copied from the old marks start as
        // in use.
        auto* marks = new unsigned char[static_cast<std::size_t>(size)]();
        if (m_freeMarksSize > 0)
            std::memcpy(marks, m_freeMarks, static_cast<std::size_t>(m_freeMarksSize));
        delete[] m_freeMarks;
        m_freeMarks = marks;
        m_freeMarksSize = size;
    }
    m_freeMarks[slot] = 1;
}

// Returns the caller's table with room for slot, which must be a number from allocateSlot.
CThreadLocalStorageManager::ThreadEntry* CThreadLocalStorageManager::entryForWrite(std::int32_t slot)
{
    auto* entry = static_cast<ThreadEntry*>(m_tls->getValue());
    if (!entry) {
        auto* created = new ThreadEntry;
        created->threadId = currentThreadId();
        // removeThread locks m_mutex again, so this relies on the mutex being recursive for its
        // owner.
        CMutexLocker lock(m_mutex);
        // A thread that ended without clean-up may have left an entry under a reused id.
        removeThread(created->threadId);
        created->next = m_threads;
        m_threads = created;
        m_tls->setValue(created);
        entry = created;
    }
    if (slot >= entry->cellCount) {
        // Only the owning thread replaces its cell array, but freeSlot on another thread may be
        // walking it, hence the lock.
        CMutexLocker lock(m_mutex);
        // Sized for every slot handed out so far: with m_slotCount 5, a first write to slot 2
        // makes five cells, and a later write to slot 4 allocates nothing.
        const std::int32_t count = std::max(m_slotCount, slot + 1);
        Cell* cells = new Cell[static_cast<std::size_t>(count)]();
        // The object references move over with the raw pointers; deleting the old array releases
        // nothing, so no count changes.
        std::copy(entry->cells, entry->cells + entry->cellCount, cells);
        delete[] entry->cells;
        entry->cells = cells;
        entry->cellCount = count;
    }
    return entry;
}

const CThreadLocalStorageManager::Cell* CThreadLocalStorageManager::cellForRead(std::int32_t slot)
{
    const auto* entry = static_cast<const ThreadEntry*>(m_tls->getValue());
    // A slot newer than the thread's table has no cell yet; the getters turn the null into 0 or a
    // null object.
    if (!entry || slot < 0 || entry->cellCount <= slot)
        return nullptr;
    return &entry->cells[slot];
}

void CThreadLocalStorageManager::setValue(std::int32_t slot, std::int32_t value)
{
    entryForWrite(slot)->cells[slot].value = value;
}

void CThreadLocalStorageManager::setObject(std::int32_t slot, IBase* object)
{
    Cell& cell = entryForWrite(slot)->cells[slot];
    // The new reference first: the object may be the one already stored.
    if (object)
        object->addRef();
    if (IBase* old = std::exchange(cell.object, object))
        old->release();
}

std::int32_t CThreadLocalStorageManager::getValue(std::int32_t slot)
{
    const Cell* cell = cellForRead(slot);
    return cell ? cell->value : 0;
}

IBase* CThreadLocalStorageManager::getObject(std::int32_t slot)
{
    const Cell* cell = cellForRead(slot);
    return cell ? cell->object : nullptr;
}

// Another thread's m_tls cannot be cleared from here, so a foreign id must belong to a thread that
// no longer uses its table. An id without a table does nothing.
void CThreadLocalStorageManager::removeThread(std::uint64_t threadId)
{
    const std::uint64_t self = currentThreadId();
    if (threadId == kCurrentThread)
        threadId = self;
    ThreadEntry* found = nullptr;
    {
        CMutexLocker lock(m_mutex);
        // link is the address of the pointer leading to the entry, so the head and later entries
        // are unlinked the same way.
        for (ThreadEntry** link = &m_threads; *link; link = &(*link)->next) {
            if ((*link)->threadId == threadId) {
                found = *link;
                *link = found->next;
                break;
            }
        }
        // The caller's own index must not keep pointing at the freed table: objects released
        // below may still use thread-local slots on their way out.
        if (found && threadId == self && m_tls->getValue() == found)
            m_tls->setValue(nullptr);
    }
    // Freed after this method's own lock has ended, as releasing objects may run arbitrary
    // destructors.
    if (found)
        freeEntry(found);
}

// Keeps its own pointer to the manager, so the destructor and the forwarding methods need not ask
// the singleton again.
CThreadLocalStorage::CThreadLocalStorage() : m_slot(0), m_manager(getThreadLocalStorageManager())
{
    if (!m_manager)
        throw CError("The thread-local storage manager is no longer available.", String::null());
    m_slot = m_manager->allocateSlot();
}

CThreadLocalStorage::~CThreadLocalStorage()
{
    m_manager->freeSlot(m_slot);
}

void CThreadLocalStorage::setValue(std::int32_t value)
{
    m_manager->setValue(m_slot, value);
}

std::int32_t CThreadLocalStorage::getValue()
{
    return m_manager->getValue(m_slot);
}

void CThreadLocalStorage::setObject(IBase* object)
{
    m_manager->setObject(m_slot, object);
}

IBase* CThreadLocalStorage::getObject()
{
    return m_manager->getObject(m_slot);
}

void createThreadLocalStorageManager(P<CThreadLocalStorageManager>& out)
{
    // The hook follows the creation, so if that throws, the earlier hook stays in place.
    createInto<CThreadLocalStorageManager>(out);
    // Framework threads leave the process-wide manager's tables behind them when they end.
    setThreadExitHook(&removeEndingThread);
}

P<CThreadLocalStorageManager>& getThreadLocalStorageManager()
{
    return singletonInstance<CThreadLocalStorageManager, &createThreadLocalStorageManager>();
}

namespace {
void createExceptionTextStorage(P<IThreadLocalStorage>& out)
{
    createInto<CThreadLocalStorage>(out);
}
} // namespace

P<IThreadLocalStorage>& getExceptionTextStorage()
{
    return singletonInstance<IThreadLocalStorage, &createExceptionTextStorage>();
}

} // namespace peru
