#pragma once
// The process-wide system service (getSystem()): process, memory, processor and display
// questions, operating-system identity, sub-systems, path conversion; the root worker manager.
#include <cstdint>

#include "framework/core/data/worker.h"
#include "framework/core/object/object.h"

namespace peru {

struct IURI;
struct IEnum;
struct IArray;

struct OSVersion
{
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    // 2 = NT.
    std::uint32_t platformId = 0;
    std::uint32_t servicePackMajor = 0;
    std::uint32_t servicePackMinor = 0;
    bool isNT = false;
    String description;
};

// Bytes.
struct MemoryStatus
{
    std::uint64_t totalVirtual = 0;
    std::uint64_t availableVirtual = 0;
    std::uint64_t totalPhysical = 0;
    std::uint64_t availablePhysical = 0;
};

struct IVersion : virtual IBase
{
    virtual std::int32_t getMajor() = 0;
    virtual std::int32_t getMinor() = 0;
    // The fourth number.
    virtual std::int32_t getRevision() = 0;
    // The third number.
    virtual std::int32_t getBuild() = 0;
    virtual std::int32_t getReserved() = 0;
    virtual std::int32_t getKind() = 0;
};

// Milliseconds since 1900-01-01 00:00 UTC.
struct IFileTimes : virtual IBase
{
    virtual std::int64_t getCreationTime() = 0;
    virtual std::int64_t getLastAccessTime() = 0;
    virtual std::int64_t getLastWriteTime() = 0;
};

struct IFileInformation : virtual IBase
{
    virtual String getCompanyName() = 0;
    virtual String getLegalCopyright() = 0;
    virtual String getLegalTrademarks() = 0;
    virtual String getOriginalFilename() = 0;
    virtual String getProductName() = 0;
    virtual String getProductVersion() = 0;
    virtual String getFileDescription() = 0;
    virtual String getInternalName() = 0;
    // Null when the file has no version.
    virtual P<IVersion> getFileVersion() = 0;
    virtual std::int64_t getSize() = 0;
    virtual P<IFileTimes> getFileTimes() = 0;
};

struct IProcessorInformation : virtual IBase
{
    virtual String getVendor() = 0;
    virtual String getBrand() = 0;
    virtual std::int32_t getStepping() = 0;
    virtual std::int32_t getModel() = 0;
    virtual std::int32_t getFamily() = 0;
    virtual std::int32_t getProcessorType() = 0;
    virtual std::int32_t getExtendedModel() = 0;
    virtual std::int32_t getExtendedFamily() = 0;
    virtual std::int32_t getBrandIndex() = 0;
    virtual std::int32_t getL2CacheLineSize() = 0;
    virtual std::int32_t getL2Associativity() = 0;
    virtual std::int32_t getL2CacheSize() = 0;
    virtual std::int32_t getLogicalProcessorCount() = 0;
    virtual std::int32_t getCoresPerPackage() = 0;
};

struct IDisplaySetting : virtual IBase
{
    virtual std::int32_t getWidth() = 0;
    virtual std::int32_t getHeight() = 0;
    virtual std::int32_t getFrequency() = 0;
    virtual std::int32_t getBitsPerPixel() = 0;
    virtual std::int32_t getPositionX() = 0;
    virtual std::int32_t getPositionY() = 0;
    virtual std::int32_t getLogPixels() = 0;
};

struct IDisplayInformation : virtual IBase
{
    virtual String getName() = 0;
    virtual P<IDisplaySetting> getCurrentSetting() = 0;
    // Of IDisplaySetting.
    virtual P<IArray> getSettings() = 0;
};

struct IProcessInformation : virtual IBase
{
    virtual std::uint32_t getProcessId() = 0;
    virtual std::uint32_t getParentProcessId() = 0;
    virtual String getExeName() = 0;
};

// Work handed to the GUI thread (postAction).
struct IAction : virtual IBase
{
    virtual void run() = 0;
};

// Told each time the GUI thread's queue runs empty.
struct IWorkLoopListener : virtual IBase
{
    virtual void onIdle() = 0;
};

// One entry of the idle-callback list (getIdleCallbacks): its owner links and unlinks it.
struct IdleCallback
{
    IBase* object = nullptr;
    // The entry keeps a reference to object; the system releases it when it frees the list.
    bool holdsRef = false;
    void (*callback)(void* context) = nullptr;
    void* context = nullptr;
    IdleCallback* next = nullptr;
};

struct ISystem : virtual IWorkerManager
{
    virtual std::uint32_t getProcessId() = 0;
    virtual String getOSInfo() = 0;
    virtual OSVersion& getOSVersion(OSVersion& record) = 0;
    virtual void getMemoryStatus(MemoryStatus& record) = 0;
    virtual std::int32_t getProcessorCount() = 0;
    virtual P<IProcessorInformation> createProcessorInformation() = 0;
    // Opens a web address in the browser or a file or folder with its application; anything else
    // is refused. True when the system took the address; false when it was refused or nothing could open it.
    virtual bool shellExecute(const IURI& uri) = 0;
    virtual void registerSubSystem(const String& type, IBase* object) = 0;
    virtual bool unregisterSubSystem(const String& type, IBase* object) = 0;
    // Raises CNoSuchObjectError when there is none.
    virtual P<IBase> getSubSystem(const String& type) = 0;
    virtual P<IBase> findSubSystem(const String& type) = 0;
    virtual P<IEnum> enumSubSystems(const String& type) = 0;
    virtual P<IURI> getExecutableURI() = 0;
    // The application that opens the file, or null.
    virtual P<IURI> getDefaultApplication(const IURI& file) = 0;
    virtual String getUserName() = 0;
    virtual String getLineSeparator() = 0;
    virtual P<IFileInformation> createFileInformation(const IURI& file) = 0;
    virtual String uriToPath(const IURI& uri, bool allowOtherSchemes) = 0;
    virtual P<IURI> pathToURI(const String& path) = 0;
    virtual bool hasTouchInput() = 0;
    // Of IDisplayInformation.
    virtual P<IArray> getDisplayDevices() = 0;
    virtual P<IFileTimes> createFileTimes(const IURI& file) = 0;

    // Folders, as "file" URIs ending with "/"; null where there is none.
    virtual P<IURI> getLocalAppDataFolder() = 0;
    virtual P<IURI> getDesktopFolder() = 0;
    // Raises when the current folder cannot be read.
    virtual P<IURI> getCurrentFolder() = 0;
    // 0 and 4 documents, 1 music, 2 videos, 3 pictures, 5 startup, 6 common pictures, 7 common
    // videos, 8 the user's home; a kind without a folder falls back to the documents.
    virtual P<IURI> getUserFolder(std::int32_t kind) = 0;
    virtual P<IURI> getWindowsFolder() = 0;
    virtual P<IURI> getTempFolder() = 0;

    // The GUI thread's loop. Workers and posted actions run on the thread that created the system.
    // The head of the idle-callback list.
    virtual IdleCallback** getIdleCallbacks() = 0;
    // Runs the GUI thread's loop until quit is requested.
    virtual void runMessageLoop() = 0;
    // Waits for one event of the GUI thread and dispatches it.
    virtual void waitForMessage() = 0;
    // From any thread; runs on the GUI thread at the next tick, after those posted before it.
    virtual void postAction(IAction* action) = 0;
    virtual void requestQuit() = 0;
    virtual bool isQuitRequested() = 0;
    virtual void setQuitValue(std::int32_t value) = 0;
    virtual std::int32_t getQuitValue() = 0;
    virtual void enableWorkerTimer(bool enable) = 0;
    // Kept without a reference; on the GUI thread.
    virtual void addWorkLoopListener(IWorkLoopListener* listener) = 0;
    virtual void addOwnedWorkLoopListener(IWorkLoopListener* listener) = 0;
    virtual bool removeWorkLoopListener(IWorkLoopListener* listener) = 0;

    // Files and folders by "file" URIs (or URIs without a scheme). Delete operations answer false
    // for what is already gone; folder URIs end with "/".
    virtual bool probePath(const IURI& uri) = 0;
    virtual bool isFolder(const IURI& uri) = 0;
    // Raises CFileNotFoundError when there is no such file.
    virtual std::uint64_t getFileSize(const IURI& uri) = 0;
    // A replaced destination is only given up once the move has succeeded.
    virtual void moveFile(const IURI& source, const IURI& destination, bool replace) = 0;
    virtual void moveFolder(const IURI& source, const IURI& destination, bool replace) = 0;
    virtual void copyFile(const IURI& source, const IURI& destination, bool replace) = 0;
    virtual bool deleteFileByURI(const IURI& uri) = 0;
    // Only an empty folder.
    virtual bool removeFolderByURI(const IURI& uri) = 0;
    // The whole tree; symbolic links are removed, never followed.
    virtual bool deleteFolderByURI(const IURI& uri) = 0;
    // To the recycle bin; never a permanent deletion.
    virtual bool deleteFileViaShell(const IURI& uri) = 0;
    virtual bool deleteFolderViaShell(const IURI& uri) = 0;
    // Creates every missing level.
    virtual void createFolder(const IURI& uri, bool failIfExists) = 0;
    // prefix, eight upper-case hexadecimal digits, suffix; the new empty file or folder.
    virtual P<IURI> createUniqueFile(const IURI& folder, const String& prefix, const String& suffix) = 0;
    virtual P<IURI> createUniqueFolder(const IURI& folder, const String& prefix, const String& suffix) = 0;
    virtual P<IURI> createTempFile(const String& prefix, const String& suffix) = 0;
    virtual P<IURI> createTempFolder(const String& prefix, const String& suffix) = 0;

    // The names other callers use for the same operations.
    bool fileExists(const IURI& uri) { return probePath(uri); }
    std::uint64_t findFile(const IURI& uri) { return getFileSize(uri); }
    // Whether the file or folder exists.
    bool getFileAttributes(const IURI& uri) { return probePath(uri); }
};

// The system's conversions (getSystem()). Other schemes give their own text when
// allowOtherSchemes is set, else the null String.
void uriToPathViaSystem(String& out, const P<IURI>& uri, bool allowOtherSchemes);
P<IURI> pathToURIViaSystem(const String& path);

} // namespace peru
