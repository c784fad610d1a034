#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sys/types.h>
#include <typeinfo>
#include <vector>

#include "framework/core/data/partitioned_bucket.h"
#include "framework/core/io/pathes.h"
#include "framework/core/system/system.h"
#include "framework/core/thread/thread.h"
#include "framework/platform/information.h"

namespace peru::win32 {

struct ItemIDList;

// What only Windows callers asked of the system; here the version answers of NT 6.1.
struct IWin32System : virtual ISystem
{
    // (major << 16) | minor; 0 when it cannot be read.
    virtual std::uint32_t getDllVersion(const String& name) = 0;
    virtual std::uint32_t getShell32Version() = 0;
    virtual std::uint32_t getShlwapiVersion() = 0;
    virtual std::uint32_t getComctl32Version() = 0;
    virtual bool isShell32VersionAtLeast(std::uint32_t major, std::uint32_t minor) = 0;
    virtual bool isShlwapiVersionAtLeast(std::uint32_t major, std::uint32_t minor) = 0;
    virtual bool isComctl32VersionAtLeast(std::uint32_t major, std::uint32_t minor) = 0;

    // Item-id lists of the shell namespace (shell_namespace.h). Every list these operations hand
    // out comes from allocShellMemory and is freed by the caller with freeShellMemory.
    // The parent list; with lastItem, the last item as a list of its own there.
    virtual ItemIDList* splitItemIDList(const ItemIDList* list, ItemIDList** lastItem) = 0;
    // The namespace here has no folder objects to hand out: these four raise
    // CMethodNotImplementedError.
    virtual P<IBase> getParentFolder(const ItemIDList* list, const std::type_info& interfaceType,
                                     ItemIDList** lastItem) = 0;
    virtual P<IBase> bindToFolder(const ItemIDList* list, const std::type_info& interfaceType) = 0;
    virtual P<IBase> getUIObject(const ItemIDList* list, const std::type_info& interfaceType,
                                 std::uintptr_t ownerWindow) = 0;
    // The list of a symbolic link's target; null for anything else, or a copy with fallBackToCopy.
    virtual ItemIDList* getLinkTarget(const ItemIDList* list, bool fallBackToCopy) = 0;
    virtual P<IBase> getDesktopShellFolder() = 0;
    // A folder's path ends in "/"; the null String when the list names no path.
    virtual String getPathFromItemIDList(const ItemIDList* list, bool resolveLink) = 0;
    virtual P<IURI> getURIFromItemIDList(const ItemIDList* list, bool resolveLink) = 0;
    virtual ItemIDList* copyItemIDList(const ItemIDList* list) = 0;
    virtual void freeShellMemory(void* memory) = 0;
    virtual void* allocShellMemory(std::size_t size) = 0;

    virtual bool isWindowsNT() = 0;
    virtual bool isWindows2000Or98() = 0;
    virtual bool isWindows2000OrMe() = 0;
    virtual bool isWindows2000OrLater() = 0;
    virtual bool isWindowsXPFamily() = 0;
    virtual bool isWindowsXPOrLater() = 0;
    virtual bool isWindowsVistaOrLater() = 0;
    virtual bool isWindows7OrLater() = 0;
    // A shell folder id (CSIDL); null for one that has no folder here.
    virtual P<IURI> getSpecialFolder(std::int32_t folderId) = 0;
};

// A timer on the GUI thread that the toolkit library provides.
struct ISystemTimer : virtual IBase
{
    // Milliseconds, above 0.
    virtual void setInterval(std::int32_t milliseconds) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() = 0;
};

class CSystem;

// The message the system posts to wake its loop: posted actions, quit requests and worker timer changes.
inline constexpr std::uint32_t kWakeUpMessage = 0x54D;

// The system object's toolkit-backed pieces. The toolkit library fills them at start-up; a
// program without it (the encoding worker) leaves them empty: no timer, no displays, no touch,
// and nothing is opened.
struct SystemToolkit
{
    // A timer calling tick(context) at each expiry; left null while the toolkit application does
    // not exist yet. Called on the GUI thread only.
    void (*createTimer)(P<ISystemTimer>& out, void (*tick)(void* context), void* context) = nullptr;
    void (*getDisplayDevices)(std::vector<DisplayDevice>& out) = nullptr;
    bool (*hasTouchInput)() = nullptr;
    // The native path of the application that opens a file, empty when none.
    std::string (*getDefaultApplication)(const std::string& path) = nullptr;
    // An http or https address in the browser; true when it started.
    bool (*openWebAddress)(const std::string& address) = nullptr;
    // An existing file or folder with its application; true when it started.
    bool (*openLocalFile)(const std::string& path) = nullptr;
    // On the GUI thread once the toolkit application exists: the system's idle work joins the
    // toolkit's idle event and its wake-up window is made. False when that cannot be done yet.
    bool (*attachSystem)(CSystem* system) = nullptr;
    // From any thread: wakes the GUI thread, which then calls the system's onWakeUp and leaves runLoop when quit
    // is requested.
    void (*wakeUp)() = nullptr;
    // A nested toolkit loop, left once the system's quit is requested.
    void (*runLoop)(CSystem* system) = nullptr;
    // Waits for one toolkit event and dispatches it.
    void (*waitForEvent)() = nullptr;
    // Dispatches the toolkit's waiting events; the number dispatched.
    std::int32_t (*dispatchPending)() = nullptr;
    // Dispatches at most one waiting event; false when none was waiting.
    bool (*dispatchOne)() = nullptr;
};

SystemToolkit& systemToolkit();

// The timer interval for a worker period: 0 gives 100 ms, below 20 gives 20 ms.
std::int32_t timerIntervalForPeriod(std::int32_t period) noexcept;

class CSystem : public CWorkerManager, public virtual IWin32System
{
public:
    CSystem();
    ~CSystem() override;

    // IWorker and IWorkerManager, under the system mutex.
    void work() override;
    std::int64_t getLastWorkTime() override;
    std::int32_t getPeriod() override;
    void attach(IWorkerManager* manager) override;
    void detach(IWorkerManager* manager) override;
    void addWorker(IWorker* worker) override;
    void addOwnedWorker(IWorker* worker) override;
    void removeWorker(IWorker* worker) override;
    void workerChanged(IWorker* worker) override;

    std::uint32_t getProcessId() override;
    String getOSInfo() override;
    OSVersion& getOSVersion(OSVersion& record) override;
    void getMemoryStatus(MemoryStatus& record) override;
    std::int32_t getProcessorCount() override;
    P<IProcessorInformation> createProcessorInformation() override;
    bool shellExecute(const IURI& uri) override;
    void registerSubSystem(const String& type, IBase* object) override;
    bool unregisterSubSystem(const String& type, IBase* object) override;
    P<IBase> getSubSystem(const String& type) override;
    P<IBase> findSubSystem(const String& type) override;
    P<IEnum> enumSubSystems(const String& type) override;
    P<IURI> getExecutableURI() override;
    P<IURI> getDefaultApplication(const IURI& file) override;
    String getUserName() override;
    String getLineSeparator() override;
    P<IFileInformation> createFileInformation(const IURI& file) override;
    String uriToPath(const IURI& uri, bool allowOtherSchemes) override;
    P<IURI> pathToURI(const String& path) override;
    bool hasTouchInput() override;
    P<IArray> getDisplayDevices() override;
    P<IFileTimes> createFileTimes(const IURI& file) override;

    std::uint32_t getDllVersion(const String& name) override;
    std::uint32_t getShell32Version() override;
    std::uint32_t getShlwapiVersion() override;
    std::uint32_t getComctl32Version() override;
    bool isShell32VersionAtLeast(std::uint32_t major, std::uint32_t minor) override;
    bool isShlwapiVersionAtLeast(std::uint32_t major, std::uint32_t minor) override;
    bool isComctl32VersionAtLeast(std::uint32_t major, std::uint32_t minor) override;
    ItemIDList* splitItemIDList(const ItemIDList* list, ItemIDList** lastItem) override;
    P<IBase> getParentFolder(const ItemIDList* list, const std::type_info& interfaceType,
                             ItemIDList** lastItem) override;
    P<IBase> bindToFolder(const ItemIDList* list, const std::type_info& interfaceType) override;
    P<IBase> getUIObject(const ItemIDList* list, const std::type_info& interfaceType,
                         std::uintptr_t ownerWindow) override;
    ItemIDList* getLinkTarget(const ItemIDList* list, bool fallBackToCopy) override;
    P<IBase> getDesktopShellFolder() override;
    String getPathFromItemIDList(const ItemIDList* list, bool resolveLink) override;
    P<IURI> getURIFromItemIDList(const ItemIDList* list, bool resolveLink) override;
    ItemIDList* copyItemIDList(const ItemIDList* list) override;
    void freeShellMemory(void* memory) override;
    void* allocShellMemory(std::size_t size) override;
    bool isWindowsNT() override;
    bool isWindows2000Or98() override;
    bool isWindows2000OrMe() override;
    bool isWindows2000OrLater() override;
    bool isWindowsXPFamily() override;
    bool isWindowsXPOrLater() override;
    bool isWindowsVistaOrLater() override;
    bool isWindows7OrLater() override;
    P<IURI> getSpecialFolder(std::int32_t folderId) override;

    P<IURI> getLocalAppDataFolder() override;
    P<IURI> getDesktopFolder() override;
    P<IURI> getCurrentFolder() override;
    P<IURI> getUserFolder(std::int32_t kind) override;
    P<IURI> getWindowsFolder() override;
    P<IURI> getTempFolder() override;
    // The current folder under the name other callers use.
    P<IURI> getAbsolutePath() { return getCurrentFolder(); }

    IdleCallback** getIdleCallbacks() override;
    void runMessageLoop() override;
    void waitForMessage() override;
    void postAction(IAction* action) override;
    void requestQuit() override;
    bool isQuitRequested() override;
    void setQuitValue(std::int32_t value) override;
    std::int32_t getQuitValue() override;
    void enableWorkerTimer(bool enable) override;
    void addWorkLoopListener(IWorkLoopListener* listener) override;
    void addOwnedWorkLoopListener(IWorkLoopListener* listener) override;
    bool removeWorkLoopListener(IWorkLoopListener* listener) override;

    bool probePath(const IURI& uri) override;
    bool isFolder(const IURI& uri) override;
    std::uint64_t getFileSize(const IURI& uri) override;
    void moveFile(const IURI& source, const IURI& destination, bool replace) override;
    void moveFolder(const IURI& source, const IURI& destination, bool replace) override;
    void copyFile(const IURI& source, const IURI& destination, bool replace) override;
    bool deleteFileByURI(const IURI& uri) override;
    bool removeFolderByURI(const IURI& uri) override;
    bool deleteFolderByURI(const IURI& uri) override;
    bool deleteFileViaShell(const IURI& uri) override;
    bool deleteFolderViaShell(const IURI& uri) override;
    void createFolder(const IURI& uri, bool failIfExists) override;
    P<IURI> createUniqueFile(const IURI& folder, const String& prefix, const String& suffix) override;
    P<IURI> createUniqueFolder(const IURI& folder, const String& prefix, const String& suffix) override;
    P<IURI> createTempFile(const String& prefix, const String& suffix) override;
    P<IURI> createTempFolder(const String& prefix, const String& suffix) override;

    // Native paths. deleteFile and removeFolder answer false when the path is gone;
    // deleteFolderTree takes the folder's path and removes links inside it as links.
    bool deleteFile(const String& path);
    bool removeFolder(const String& path);
    bool deleteFolderTree(const String& path);
    // The recycle bin: 0, or the trash's error code.
    std::int32_t shellDelete(const IURI& uri);

    // Handles at most one waiting event of the GUI thread; false when none was waiting.
    bool processPendingMessage();
    // Joins the toolkit once its application exists: the worker timer, idle work and wake-ups.
    // On the GUI thread; does nothing elsewhere or when already done.
    void ensureWorkerTimer();
    // The GUI thread's side of a wake-up: the worker timer follows the workers, and the posted actions run.
    void onWakeUp();
    // Whether the worker timer is running: only while it is enabled and a worker is registered.
    bool isWorkerTimerRunning();
    // The idle callbacks, then every work-loop listener (the toolkit's idle event).
    void runIdleWork();
    // The interval last given to the worker timer, milliseconds.
    std::int32_t getTimerInterval() const noexcept { return m_timerInterval.load(); }
    // Whether the calling thread is the one that created the system (the GUI thread).
    bool onOwnerThread() const noexcept;

private:
    // A folder path as a URI ending with "/"; null for an empty path.
    P<IURI> folderURI(std::string path);
    // The answer for a "Shell Folders" value, from the XDG folders; null for an unknown name.
    String readShellFolder(const String& name, const String& defaultValue);
    void applyTimerInterval();
    // From any thread: brings the worker timer in line with the workers, on the GUI thread.
    void workerTimerChanged();
    void syncWorkerTimer();
    // The posted actions, oldest first; the number run. With the mutex held, released around each action.
    std::int32_t runPostedActions();
    void runIdleCallbacks();
    void wakeUp();
    std::uint32_t cachedDllVersion(std::atomic<std::int64_t>& cache, const char* name);

    P<IPathes> m_pathes;
    std::atomic<bool> m_workerTimerEnabled{true};
    P<ISystemTimer> m_timer;
    // The interval the timer was last given; GUI thread only.
    std::int32_t m_appliedInterval = 0;
    P<IMutex> m_mutex;
    P<CPartitionedBucket> m_subSystems;
    P<IURI> m_executableURI;
    String m_lineSeparator;
    std::atomic<std::int64_t> m_shell32Version{-1};
    std::atomic<std::int64_t> m_shlwapiVersion{-1};
    std::atomic<std::int64_t> m_comctl32Version{-1};
    pid_t m_ownerThread;
    std::atomic<bool> m_toolkitAttached{false};
    std::atomic<bool> m_quitRequested{false};
    std::int32_t m_quitValue = 0;
    P<IArray> m_postedActions;
    IdleCallback* m_idleCallbacks = nullptr;
    TFrailArray<IWorkLoopListener> m_workLoopListeners;
    std::atomic<std::int32_t> m_timerInterval{0};
    // Wakes the loop that runs without the toolkit.
    std::mutex m_wakeGuard;
    std::condition_variable m_wake;
};

// The system's one line for a refused or failed request (standard error until the log exists).
void logSystemLine(const std::string& line);

} // namespace peru::win32
