/*
 * Answers questions about the process, its user, folders, memory, versions and displays, and runs
 * the work loop of the GUI thread. The thread that constructs CSystem owns that loop: other
 * threads post actions or change workers under m_mutex and wake it, and ticks and posted actions
 * run there. What needs a GUI toolkit goes through the function table of systemToolkit(), which
 * may be filled in after construction, so ensureWorkerTimer tries again to attach and to create
 * the timer. Folder queries turn shell folder ids into XDG paths and then into folder URIs.
 */
#include "framework/platform/system.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/data/array.h"
#include "framework/core/data/enum.h"
#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/error/system_error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
#include "framework/core/object/singleton.h"
#include "framework/core/system/time_manager.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/native_path.h"
#include "framework/platform/folders.h"
#include "framework/platform/os_info.h"
#include "framework/platform/system_error.h"

namespace peru::win32 {

SystemToolkit& systemToolkit()
{
    static constinit SystemToolkit toolkit;
    return toolkit;
}

// A period of 0 gives 100 ms, and anything else is at least 20: 5 becomes 20, 50 stays 50, and a
// negative period becomes 20 too.
std::int32_t timerIntervalForPeriod(std::int32_t period) noexcept
{
    if (period == 0)
        return 100;
    return period < 20 ? 20 : period;
}

void logSystemLine(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

namespace {

void tickSystem(void* context)
{
    static_cast<CSystem*>(context)->work();
}


std::string ownExecutablePath()
{
    std::string buffer(1000, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        // readlink cuts a long path off without an error and adds no terminator. A result shorter
        // than the buffer is complete, but one of exactly 1000 bytes may be cut, so the buffer
        // grows to 2000 and the link is read again.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The URI's scheme in lower case, empty when it has none.
std::string schemeOf(const IURI& uri)
{
    if (!uri.hasScheme())
        return std::string();
    std::string scheme = uri.getScheme().str();
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme;
}

// Error texts show a local file by its native path, anything else by its own text.
String systemUriToText(IURI* uri)
{
    P<ISystem>& system = getSystem();
    if (!uri || !system)
        return uri ? uri->toString() : String::null();
    String text;
    uriToPathViaSystem(text, P<IURI>(uri), true);
    return text.isEmpty() ? uri->toString() : text;
}

} // namespace

// The constructing thread becomes the owner thread. The mutex and the list of posted actions must
// exist before ensureWorkerTimer, which locks the one and reads the other, and the interval must
// be set before it is handed to the timer.
CSystem::CSystem() : m_lineSeparator("\r\n"), m_ownerThread(::gettid())
{
    m_pathes = getPathes();
    createMutex(m_mutex);
    createInto<CArray>(m_postedActions);
    createInto<CPartitionedBucket>(m_subSystems);
    const std::string exe = ownExecutablePath();
    if (!exe.empty())
        m_pathes->pathToURI(m_executableURI, fromNativePath(exe));
    applyTimerInterval();
    ensureWorkerTimer();
    setUriToTextHook(&systemUriToText);
}

// A hook that someone else has set since is left in place. The timer stops before the workers go,
// so no tick meets a half-emptied list.
CSystem::~CSystem()
{
    if (getUriToTextHook() == &systemUriToText)
        setUriToTextHook(nullptr);
    if (m_timer)
        m_timer->stop();
    {
        CMutexLocker lock(m_mutex);
        while (workerCount() > 0) {
            P<IWorker> first = workerAt(0);
            if (!first)
                break;
            // The base's own removal: the timer is stopped already, and a wake-up would reach a dying object.
            CWorkerManager::removeWorker(first.get());
        }
    }
    // The head moves on before the release, so code run by the release does not find the entry.
    // Entries are freed with delete and must therefore come from new; holdsRef tells whether the
    // entry owns a reference to its object.
    while (IdleCallback* entry = m_idleCallbacks) {
        m_idleCallbacks = entry->next;
        if (entry->holdsRef && entry->object)
            entry->object->release();
        delete entry;
    }
}

bool CSystem::onOwnerThread() const noexcept
{
    return ::gettid() == m_ownerThread;
}

// Can be called repeatedly: it does only what is still missing, so a toolkit that fills in its
// table after construction is picked up by the next call from enableWorkerTimer or runMessageLoop.
// On another thread it does nothing.
void CSystem::ensureWorkerTimer()
{
    if (!onOwnerThread())
        return;
    SystemToolkit& toolkit = systemToolkit();
    if (!m_toolkitAttached && toolkit.attachSystem) {
        m_toolkitAttached = toolkit.attachSystem(this);
        // Actions posted before the toolkit came woke nothing.
        bool waiting = false;
        {
            CMutexLocker lock(m_mutex);
            waiting = !m_postedActions->isEmpty();
        }
        if (m_toolkitAttached && waiting)
            wakeUp();
    }
    if (!m_timer && toolkit.createTimer)
        toolkit.createTimer(m_timer, &tickSystem, this);
    syncWorkerTimer();
}

// Records the interval only; syncWorkerTimer hands it to the timer on the owner thread. The value
// is atomic because workerChanged can set it from another thread.
void CSystem::applyTimerInterval()
{
    m_timerInterval = timerIntervalForPeriod(CWorkerManager::getPeriod());
}

// Only the owner thread syncs the timer. A change from elsewhere wakes that thread, and onWakeUp
// does the sync there.
void CSystem::workerTimerChanged()
{
    if (onOwnerThread())
        syncWorkerTimer();
    else
        wakeUp();
}

void CSystem::syncWorkerTimer()
{
    // With nothing to tick for, the GUI thread is not woken: posted actions bring their own wake-up.
    if (!m_timer || !onOwnerThread())
        return;
    CMutexLocker lock(m_mutex);
    const std::int32_t interval = m_timerInterval.load();
    if (interval != m_appliedInterval) {
        m_timer->setInterval(interval);
        m_appliedInterval = interval;
    }
    // The timer runs while it is enabled and at least one worker is listed: adding the first
    // worker starts it, and removing the last one stops it.
    const bool wanted = m_workerTimerEnabled && workerCount() > 0;
    if (wanted && !m_timer->isRunning())
        m_timer->start();
    else if (!wanted && m_timer->isRunning())
        m_timer->stop();
}

bool CSystem::isWorkerTimerRunning()
{
    return m_timer && onOwnerThread() && m_timer->isRunning();
}

void CSystem::onWakeUp()
{
    if (!onOwnerThread())
        return;
    syncWorkerTimer();
    // The toolkit's idle event that follows runs the idle callbacks.
    CMutexLocker lock(m_mutex);
    runPostedActions();
}

// The caller holds m_mutex; the lock is given up around each action, so an action can post others
// and other threads are not held up. The list is read afresh on each round, so an action posted by
// a running one still runs in this call. Returns how many ran; an entry that is no IAction is
// dropped and not counted.
std::int32_t CSystem::runPostedActions()
{
    std::int32_t ran = 0;
    while (!m_postedActions->isEmpty()) {
        P<IBase> first(const_cast<IBase*>(m_postedActions->get(0)));
        // Removed before it runs, so an action that throws is not run again; the local reference
        // keeps it alive.
        m_postedActions->removeAt(0);
        P<IAction> action(interfaceCast<IAction>(first.get()));
        if (!action)
            continue;
        m_mutex->unlock();
        try {
            action->run();
        } catch (...) {
            // The caller's locker unlocks when the exception passes it, so the mutex must be held
            // again by then.
            m_mutex->lock();
            throw;
        }
        ++ran;
        m_mutex->lock();
    }
    return ran;
}

// One tick: the workers, then the toolkit's pending events, then the posted actions. The idle
// callbacks follow only if events or actions were handled, so a tick that ran nothing but workers
// leaves them out.
void CSystem::work()
{
    // Workers and posted actions belong to the GUI thread.
    if (!onOwnerThread())
        return;
    P<ITimeManager>& time = getTimeManager();
    CMutexLocker lock(m_mutex);
    if (time)
        setLastWorkTime(time->getCurrentTimeMillis());
    // Going backwards lets a worker remove itself without another being skipped. As the mutex is
    // free during the worker's call, the list can shrink: with 3 workers, if the last one removes
    // itself and another, the count is 1, so index 1 is passed over and index 0 runs next.
    for (std::int32_t i = workerCount() - 1; i >= 0; --i) {
        if (i >= workerCount())
            continue;
        P<IWorker> worker = workerAt(i);
        if (!worker)
            continue;
        m_mutex->unlock();
        try {
            worker->work();
        } catch (...) {
            m_mutex->lock();
            throw;
        }
        m_mutex->lock();
    }
    // Events are dispatched without the mutex, so other threads can add workers or post actions
    // meanwhile.
    m_mutex->unlock();
    std::int32_t handled = 0;
    try {
        if (SystemToolkit& toolkit = systemToolkit(); toolkit.dispatchPending)
            handled += toolkit.dispatchPending();
    } catch (...) {
        m_mutex->lock();
        throw;
    }
    m_mutex->lock();
    if (time)
        setLastWorkTime(time->getCurrentTimeMillis());
    handled += runPostedActions();
    if (handled > 0)
        runIdleCallbacks();
}

void CSystem::runIdleCallbacks()
{
    // The next entry is read first, so a callback may unlink and delete its own entry. Both
    // callers hold m_mutex while the callbacks run.
    for (IdleCallback* entry = m_idleCallbacks; entry;) {
        IdleCallback* next = entry->next;
        if (entry->callback)
            entry->callback(entry->context);
        entry = next;
    }
}

void CSystem::runIdleWork()
{
    CMutexLocker lock(m_mutex);
    runIdleCallbacks();
    // The count is read anew on each round, as the list may change during a callback. The
    // reference in held keeps the listener alive through onIdle, and an entry whose listener is
    // null is skipped.
    for (std::int32_t i = 0; i < m_workLoopListeners.getCount(); ++i) {
        PFrail<IWorkLoopListener> listener = m_workLoopListeners.get(i);
        if (listener.get()) {
            P<IWorkLoopListener> held(listener.get());
            held->onIdle();
        }
    }
}

IdleCallback** CSystem::getIdleCallbacks()
{
    return &m_idleCallbacks;
}

void CSystem::runMessageLoop()
{
    if (!onOwnerThread())
        return;
    ensureWorkerTimer();
    SystemToolkit& toolkit = systemToolkit();
    if (toolkit.runLoop && m_toolkitAttached) {
        // A quit requested before the loop began must keep it from starting.
        if (!isQuitRequested())
            toolkit.runLoop(this);
        return;
    }
    // Without the toolkit the loop is the worker tick alone, woken early by a quit request.
    while (!isQuitRequested()) {
        work();
        std::unique_lock<std::mutex> lock(m_wakeGuard);
        // The wait tests the quit flag under m_wakeGuard before sleeping, so a request made since
        // the test above ends it at once. A posted action does not end it: it runs on the next
        // tick, up to 100 ms later with a period of 0.
        m_wake.wait_for(lock, std::chrono::milliseconds(m_timerInterval > 0 ? m_timerInterval.load() : 100),
                        [this] { return m_quitRequested.load(); });
    }
}

void CSystem::waitForMessage()
{
    SystemToolkit& toolkit = systemToolkit();
    if (!onOwnerThread() || !toolkit.waitForEvent || !m_toolkitAttached)
        return;
    CMutexLocker lock(m_mutex);
    toolkit.waitForEvent();
}

bool CSystem::processPendingMessage()
{
    SystemToolkit& toolkit = systemToolkit();
    if (!onOwnerThread() || !toolkit.dispatchOne || !m_toolkitAttached)
        return false;
    CMutexLocker lock(m_mutex);
    return toolkit.dispatchOne();
}

void CSystem::postAction(IAction* action)
{
    if (!action)
        return;
    {
        CMutexLocker lock(m_mutex);
        m_postedActions->add(action);
    }
    wakeUp();
}

void CSystem::wakeUp()
{
    {
        // Taking and leaving the guard makes sure that a waiter which has just tested its
        // condition is really asleep, and so hears the notification.
        std::lock_guard<std::mutex> lock(m_wakeGuard);
    }
    m_wake.notify_all();
    if (SystemToolkit& toolkit = systemToolkit(); toolkit.wakeUp && m_toolkitAttached)
        toolkit.wakeUp();
}

void CSystem::requestQuit()
{
    {
        CMutexLocker lock(m_mutex);
        // The flag changes under m_wakeGuard too: changed between the fallback loop's test and its
        // sleep, it would go unnoticed until the interval ran out.
        std::lock_guard<std::mutex> wakeLock(m_wakeGuard);
        m_quitRequested = true;
    }
    wakeUp();
}

bool CSystem::isQuitRequested()
{
    return m_quitRequested.load();
}

void CSystem::setQuitValue(std::int32_t value)
{
    CMutexLocker lock(m_mutex);
    m_quitValue = value;
}

std::int32_t CSystem::getQuitValue()
{
    CMutexLocker lock(m_mutex);
    return m_quitValue;
}

void CSystem::enableWorkerTimer(bool enable)
{
    m_workerTimerEnabled = enable;
    ensureWorkerTimer();
    workerTimerChanged();
}

void CSystem::addWorkLoopListener(IWorkLoopListener* listener)
{
    m_workLoopListeners.add(PFrail<IWorkLoopListener>(listener, false));
}

void CSystem::addOwnedWorkLoopListener(IWorkLoopListener* listener)
{
    m_workLoopListeners.add(PFrail<IWorkLoopListener>(listener, true));
}

bool CSystem::removeWorkLoopListener(IWorkLoopListener* listener)
{
    return m_workLoopListeners.remove(listener);
}

std::int64_t CSystem::getLastWorkTime()
{
    CMutexLocker lock(m_mutex);
    return CWorkerManager::getLastWorkTime();
}

std::int32_t CSystem::getPeriod()
{
    CMutexLocker lock(m_mutex);
    return CWorkerManager::getPeriod();
}

void CSystem::attach(IWorkerManager* manager)
{
    CMutexLocker lock(m_mutex);
    CWorkerManager::attach(manager);
}

void CSystem::detach(IWorkerManager* manager)
{
    CMutexLocker lock(m_mutex);
    CWorkerManager::detach(manager);
}

// The timer follows the worker list outside the mutex: a wake-up from another thread takes the toolkit's locks.
void CSystem::addWorker(IWorker* worker)
{
    {
        CMutexLocker lock(m_mutex);
        CWorkerManager::addWorker(worker);
    }
    workerTimerChanged();
}

void CSystem::addOwnedWorker(IWorker* worker)
{
    {
        CMutexLocker lock(m_mutex);
        CWorkerManager::addOwnedWorker(worker);
    }
    workerTimerChanged();
}

void CSystem::removeWorker(IWorker* worker)
{
    {
        CMutexLocker lock(m_mutex);
        CWorkerManager::removeWorker(worker);
    }
    workerTimerChanged();
}

void CSystem::workerChanged(IWorker* worker)
{
    {
        CMutexLocker lock(m_mutex);
        CWorkerManager::workerChanged(worker);
        // Adding and removing workers leaves the interval alone; a worker's change sets it.
        applyTimerInterval();
    }
    workerTimerChanged();
}

std::uint32_t CSystem::getProcessId()
{
    return static_cast<std::uint32_t>(::getpid());
}

String CSystem::getOSInfo()
{
    return osInfoText();
}

OSVersion& CSystem::getOSVersion(OSVersion& record)
{
    record.description = String();
    record.majorVersion = kOSMajorVersion;
    record.minorVersion = kOSMinorVersion;
    record.buildNumber = kOSBuildNumber;
    record.platformId = kOSPlatformNT;
    record.description = getOSInfo();
    record.isNT = record.platformId == kOSPlatformNT;
    record.servicePackMajor = 1;
    record.servicePackMinor = 0;
    return record;
}

void CSystem::getMemoryStatus(MemoryStatus& record)
{
    // The file has lines such as "MemTotal: 8000000 kB", which gives 8192000000 bytes. getline
    // takes the rest of the line, with or without a unit, so that the next read starts at a key.
    // If the file cannot be opened, the sums stay 0.
    std::ifstream meminfo("/proc/meminfo");
    std::uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0;
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    while (meminfo >> key >> value) {
        std::getline(meminfo, unit);
        if (key == "MemTotal:")
            total = value * 1024;
        else if (key == "MemAvailable:")
            available = value * 1024;
        else if (key == "SwapTotal:")
            swapTotal = value * 1024;
        else if (key == "SwapFree:")
            swapFree = value * 1024;
    }
    record.totalPhysical = total;
    record.availablePhysical = available;
    record.totalVirtual = total + swapTotal;
    record.availableVirtual = available + swapFree;
}

std::int32_t CSystem::getProcessorCount()
{
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<std::int32_t>(online > 0 ? online : 1);
}

P<IProcessorInformation> CSystem::createProcessorInformation()
{
    P<IProcessorInformation> out;
    createInto<CProcessorInformation>(out);
    return out;
}

bool CSystem::shellExecute(const IURI& uri)
{
    // Only a web address or an existing file or folder is opened, and never through a shell:
    // any other address could run a command or a script.
    SystemToolkit& toolkit = systemToolkit();
    const std::string scheme = schemeOf(uri);
    if (scheme == "http" || scheme == "https") {
        const std::string address = uri.toString().str();
        if (toolkit.openWebAddress && toolkit.openWebAddress(address))
            return true;
        logSystemLine("Could not open the address " + address + ".");
        return false;
    }
    if (scheme.empty() || scheme == "file") {
        const std::string path = nativePath(uri);
        // stat follows symbolic links, so a link whose target is gone is refused as well.
        struct stat info{};
        if (path.empty() || ::stat(path.c_str(), &info) != 0) {
            logSystemLine("Refused to open " + uri.toString().str() + ": no such file or folder.");
            return false;
        }
        if (toolkit.openLocalFile && toolkit.openLocalFile(path))
            return true;
        logSystemLine("Could not open " + path + ".");
        return false;
    }
    logSystemLine("Refused to open " + uri.toString().str() + ": only web addresses, files and folders are opened.");
    return false;
}

void CSystem::registerSubSystem(const String& type, IBase* object)
{
    CMutexLocker lock(m_mutex);
    m_subSystems->add(type, object);
}

bool CSystem::unregisterSubSystem(const String& type, IBase* object)
{
    CMutexLocker lock(m_mutex);
    return m_subSystems->remove(type, object);
}

// Gives the first object that the enumeration yields for the type, or null for none; getSubSystem
// turns that null into an error.
P<IBase> CSystem::findSubSystem(const String& type)
{
    CMutexLocker lock(m_mutex);
    P<IEnum> all = m_subSystems->createEnum(type);
    P<IBase> first;
    if (all && all->hasNext())
        all->next(first);
    return first;
}

P<IBase> CSystem::getSubSystem(const String& type)
{
    P<IBase> found = findSubSystem(type);
    if (!found) {
        String text = localize("peru.win32.CSystem.NoSuchSubSystem", "No sub system of type %TYPE% was found.");
        P<IString> replaced;
        text->replaceAll(replaced, *String("%TYPE%").get(), *type.get());
        throw CNoSuchObjectError(String(std::move(replaced)));
    }
    return found;
}

P<IEnum> CSystem::enumSubSystems(const String& type)
{
    // The lock covers only the creation of the enumeration, not the caller's walk through it.
    CMutexLocker lock(m_mutex);
    return m_subSystems->createEnum(type);
}

P<IURI> CSystem::getExecutableURI()
{
    return m_executableURI;
}

P<IURI> CSystem::getDefaultApplication(const IURI& file)
{
    SystemToolkit& toolkit = systemToolkit();
    const std::string path = nativePath(file);
    if (path.empty() || !toolkit.getDefaultApplication)
        return nullptr;
    const std::string application = toolkit.getDefaultApplication(path);
    return application.empty() ? nullptr : pathToURI(fromNativePath(application));
}

String CSystem::getUserName()
{
    // There are no domains here: the bare login name.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(static_cast<std::size_t>(size > 0 ? size : 16384), '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A missing entry is not an error for getpwuid_r: it returns 0 and leaves found null, so
    // ENOENT is reported when USER gives no name either. The entry's strings lie in buffer, so the
    // name is copied before returning.
    const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (found)
        return String(std::string(found->pw_name));
    if (const char* user = std::getenv("USER"); user && *user)
        return String(std::string(user));
    throwSystemError(errorCodeFromErrno(error != 0 ? error : ENOENT), String::null(), nullptr);
}

String CSystem::getLineSeparator()
{
    return m_lineSeparator;
}

P<IFileInformation> CSystem::createFileInformation(const IURI& file)
{
    P<IFileInformation> out;
    createInto<CFileInformation>(out, file);
    return out;
}

String CSystem::uriToPath(const IURI& uri, bool allowOtherSchemes)
{
    String path;
    m_pathes->uriToPath(path, uri, allowOtherSchemes);
    return path;
}

P<IURI> CSystem::pathToURI(const String& path)
{
    P<IURI> uri;
    m_pathes->pathToURI(uri, path);
    return uri;
}

bool CSystem::hasTouchInput()
{
    SystemToolkit& toolkit = systemToolkit();
    return toolkit.hasTouchInput && toolkit.hasTouchInput();
}

P<IArray> CSystem::getDisplayDevices()
{
    P<IArray> devices;
    createInto<CArray>(devices);
    SystemToolkit& toolkit = systemToolkit();
    if (!toolkit.getDisplayDevices)
        return devices;
    std::vector<DisplayDevice> found;
    toolkit.getDisplayDevices(found);
    for (const DisplayDevice& device : found) {
        P<IDisplayInformation> information;
        createInto<CDisplayInformation>(information, device);
        devices->add(information.get());
    }
    return devices;
}

P<IFileTimes> CSystem::createFileTimes(const IURI& file)
{
    P<IFileTimes> out;
    createInto<CFileTimes>(out, file);
    return out;
}

std::uint32_t CSystem::getDllVersion(const String& name)
{
    // The shell's libraries answer as those of Windows 7; nothing else has a version here.
    if (name.isNull())
        return 0;
    std::string lower = name.str();
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "shell32.dll" || lower == "shlwapi.dll" || lower == "comctl32.dll")
        return kShellDllVersion;
    return 0;
}

std::uint32_t CSystem::cachedDllVersion(std::atomic<std::int64_t>& cache, const char* name)
{
    // -1 means not asked yet, which the 64-bit cache can tell from any 32-bit version. An unknown
    // library counts as 0x40000, which is 4.0. Two threads may both look it up; they store the
    // same value.
    std::int64_t value = cache.load();
    if (value == -1) {
        value = getDllVersion(String(name));
        if (value == 0)
            value = 0x40000;
        cache.store(value);
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t CSystem::getShell32Version()
{
    return cachedDllVersion(m_shell32Version, "shell32.dll");
}

std::uint32_t CSystem::getShlwapiVersion()
{
    return cachedDllVersion(m_shlwapiVersion, "shlwapi.dll");
}

std::uint32_t CSystem::getComctl32Version()
{
    return cachedDllVersion(m_comctl32Version, "comctl32.dll");
}

bool CSystem::isShell32VersionAtLeast(std::uint32_t major, std::uint32_t minor)
{
    // The major version lies in the upper 16 bits and the minor in the lower: 6.1 is 6 * 65536 + 1
    // = 393217. minor must stay below 65536, or it would spill into the major part.
    return getShell32Version() >= major * 65536u + minor;
}

bool CSystem::isShlwapiVersionAtLeast(std::uint32_t major, std::uint32_t minor)
{
    return getShlwapiVersion() >= major * 65536u + minor;
}

bool CSystem::isComctl32VersionAtLeast(std::uint32_t major, std::uint32_t minor)
{
    return getComctl32Version() >= major * 65536u + minor;
}

bool CSystem::isWindowsNT()
{
    return win32::isWindowsNT();
}

bool CSystem::isWindows2000Or98()
{
    return isWindowsVersionAtLeast(5, 0, 4, 10);
}

bool CSystem::isWindows2000OrMe()
{
    return isWindowsVersionAtLeast(5, 0, 4, 90);
}

bool CSystem::isWindows2000OrLater()
{
    return isWindowsVersionAtLeast(5, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

bool CSystem::isWindowsXPFamily()
{
    return isWindowsNTVersion(5, 1);
}

bool CSystem::isWindowsXPOrLater()
{
    return isWindowsVersionAtLeast(5, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

bool CSystem::isWindowsVistaOrLater()
{
    return isWindowsVersionAtLeast(6, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

bool CSystem::isWindows7OrLater()
{
    return isWindowsVersionAtLeast(6, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

// The closing "/" marks the URI as a folder's: "/tmp" becomes "/tmp/", and "/" stays as it is. An
// empty path gives null, which callers use as the sign to try the next source.
P<IURI> CSystem::folderURI(std::string path)
{
    if (path.empty())
        return nullptr;
    if (path.back() != '/')
        path += '/';
    return pathToURI(fromNativePath(path));
}

String CSystem::readShellFolder(const String& name, const String& defaultValue)
{
    // Answered from the desktop's folders, never stored.
    const std::string wanted = name.isNull() ? std::string() : name.str();
    if (wanted == "Local AppData")
        return fromNativePath(xdgDataHome());
    if (wanted == "AppData")
        return fromNativePath(xdgConfigHome());
    if (wanted == "Desktop")
        return fromNativePath(xdgUserDir("DESKTOP"));
    if (wanted == "Personal")
        return fromNativePath(xdgUserDir("DOCUMENTS"));
    return defaultValue;
}

P<IURI> CSystem::getSpecialFolder(std::int32_t folderId)
{
    // The cases are Windows shell folder ids, answered with the XDG folders and the home folder.
    // If the path found is empty, folderURI makes the result null.
    switch (folderId) {
    case 5:
        return folderURI(xdgUserDir("DOCUMENTS"));
    case 7:
        return folderURI(xdgConfigHome() + "/autostart");
    case 13:
        return folderURI(xdgUserDir("MUSIC"));
    case 14:
        return folderURI(xdgUserDir("VIDEOS"));
    case 16:
        return folderURI(xdgUserDir("DESKTOP"));
    case 28:
        return folderURI(xdgDataHome());
    case 39:
        return folderURI(xdgUserDir("PICTURES"));
    case 40:
        return folderURI(homeFolder());
    default:
        // Common pictures and videos (54, 55) and the rest have no folder here.
        return nullptr;
    }
}

P<IURI> CSystem::getLocalAppDataFolder()
{
    if (P<IURI> folder = getSpecialFolder(28))
        return folder;
    String text = readShellFolder("Local AppData", String::null());
    if (text.isNull())
        text = readShellFolder("AppData", String::null());
    return text.isEmpty() ? nullptr : folderURI(toNativePath(text));
}

P<IURI> CSystem::getDesktopFolder()
{
    if (P<IURI> folder = getSpecialFolder(16))
        return folder;
    const String text = readShellFolder("Desktop", String::null());
    return text.isNull() ? nullptr : folderURI(toNativePath(text));
}

P<IURI> CSystem::getCurrentFolder()
{
    std::string buffer(4096, '\0');
    // getcwd fails with ERANGE when the path does not fit, so the buffer goes from 4096 to 8192
    // and on; other errors are raised. c_str below cuts the text at its terminator, dropping the
    // unused rest of the buffer.
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            throwErrno(errno, String::null(), nullptr);
        buffer.resize(buffer.size() * 2);
    }
    return folderURI(buffer.c_str());
}

P<IURI> CSystem::getUserFolder(std::int32_t kind)
{
    static const std::int32_t kFolderIds[] = {5, 13, 14, 39, 5, 7, 54, 55, 40};
    // As an unsigned number a negative kind becomes very large, so one comparison keeps it off the
    // table: -1 turns into 4294967295.
    const auto index = static_cast<std::uint32_t>(kind);
    if (index <= 8) {
        if (P<IURI> folder = getSpecialFolder(kFolderIds[index]))
            return folder;
    }
    // Kinds 0 and 4 have already tried folder 5. Others fall back to it: kind 6 maps to 54, which
    // has no folder, so the result is the documents folder; kind 99 goes there directly.
    if (kind != 0 && kind != 4) {
        if (P<IURI> folder = getSpecialFolder(5))
            return folder;
    }
    const String personal = readShellFolder("Personal", String::null());
    if (!personal.isNull()) {
        if (P<IURI> folder = folderURI(toNativePath(personal)))
            return folder;
    }
    return nullptr;
}

P<IURI> CSystem::getWindowsFolder()
{
    return nullptr;
}

P<IURI> CSystem::getTempFolder()
{
    // TMPDIR counts only as an absolute path, since a relative one would depend on the current
    // folder: "/var/tmp" gives "/var/tmp/", while "work" or an empty value gives "/tmp/".
    const char* tmp = std::getenv("TMPDIR");
    return folderURI(tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp"));
}

} // namespace peru::win32
