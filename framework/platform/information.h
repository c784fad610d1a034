/*
 * Holds what the system says about versions, displays, files, processors and processes in objects
 * whose getters only return stored members. The work is done in the constructors, so an object is
 * a snapshot: to see a changed file or display, build a new one. CFileInformation contains a
 * CFileVersion and a CFileTimes, and CDisplayInformation wraps the plain DisplayMode records of a
 * DisplayDevice in CDisplaySetting objects. The program's own version constants stand here too,
 * and CFileInformation reports them for the running executable.
 */
#pragma once
// Small read-only information objects, filled completely when they are built.
#include <cstdint>
#include <vector>

#include "framework/core/data/array.h"
#include "framework/core/system/system.h"

namespace peru::win32 {

// Our own executable's version, compiled in where Windows keeps a version resource.
inline constexpr std::int32_t kProgramVersion[4] = {1, 0, 2, 12};
// Written out by hand as the first three numbers of kProgramVersion; change the two together.
inline constexpr const char* kProgramProductVersion = "1.0.2";
// Repeats all four numbers of kProgramVersion, so it too must follow a change there.
inline constexpr const char* kProgramFileVersionText = "1.0.2.12 (0666)";
// CFileInformation gives this both as product name and as file description.
inline constexpr const char* kProgramProductName = "Tarvolen Lumetta 2013";
inline constexpr const char* kProgramCompanyName = "Tarvolen";

class CFileVersion : public CObject, public virtual IVersion
{
public:
    // Build comes before revision, as in kProgramVersion: {1, 0, 2, 12} makes build 2 and revision
    // 12. Swapping the two would still compile.
    CFileVersion(std::int32_t major, std::int32_t minor, std::int32_t build, std::int32_t revision);

    std::int32_t getMajor() override { return m_major; }
    std::int32_t getMinor() override { return m_minor; }
    std::int32_t getRevision() override { return m_revision; }
    std::int32_t getBuild() override { return m_build; }
    std::int32_t getReserved() override { return 0; }
    std::int32_t getKind() override { return 5; }
    // "major.minor.build.revision".
    String toString() const override;

private:
    std::int32_t m_major;
    std::int32_t m_minor;
    std::int32_t m_build;
    std::int32_t m_revision;
};

// One display mode.
struct DisplayMode
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frequency = 0;
    std::int32_t bitsPerPixel = 0;
    std::int32_t positionX = 0;
    std::int32_t positionY = 0;
    std::int32_t logPixels = 0;
};

// Keeps its own copy of the mode, so the DisplayDevice it came from may change or go away.
class CDisplaySetting : public CObject, public virtual IDisplaySetting
{
public:
    explicit CDisplaySetting(const DisplayMode& mode) : m_mode(mode) {}

    std::int32_t getWidth() override { return m_mode.width; }
    std::int32_t getHeight() override { return m_mode.height; }
    std::int32_t getFrequency() override { return m_mode.frequency; }
    std::int32_t getBitsPerPixel() override { return m_mode.bitsPerPixel; }
    std::int32_t getPositionX() override { return m_mode.positionX; }
    std::int32_t getPositionY() override { return m_mode.positionY; }
    std::int32_t getLogPixels() override { return m_mode.logPixels; }

private:
    DisplayMode m_mode;
};

// One display adapter as the toolkit reports it.
struct DisplayDevice
{
    // May carry blanks around it; CDisplayInformation trims them when it takes the name over.
    String name;
    // A mode of its own, not an index into modes, so it need not appear in that list.
    DisplayMode current;
    std::vector<DisplayMode> modes;
};

class CDisplayInformation : public CObject, public virtual IDisplayInformation
{
public:
    explicit CDisplayInformation(const DisplayDevice& device);

    String getName() override { return m_name; }
    P<IDisplaySetting> getCurrentSetting() override { return m_current; }
    P<IArray> getSettings() override { return m_settings; }

private:
    String m_name;
    P<IDisplaySetting> m_current;
    // In the order of DisplayDevice::modes, and empty rather than null when there are none.
    P<IArray> m_settings;
};

// Creation (the birth time where the file system keeps one, else the last write), last access
// and last write; all 0 when the file cannot be read.
class CFileTimes : public CObject, public virtual IFileTimes
{
public:
    explicit CFileTimes(const IURI& file);

    std::int64_t getCreationTime() override { return m_creation; }
    std::int64_t getLastAccessTime() override { return m_lastAccess; }
    std::int64_t getLastWriteTime() override { return m_lastWrite; }

private:
    std::int64_t m_creation = 0;
    std::int64_t m_lastAccess = 0;
    std::int64_t m_lastWrite = 0;
};

// Files carry no version resource here; only our own executable has its compiled-in one.
// Raises CFileNotFoundError for a missing file.
class CFileInformation : public CObject, public virtual IFileInformation
{
public:
    explicit CFileInformation(const IURI& file);

    String getCompanyName() override { return m_strings[0]; }
    String getLegalCopyright() override { return m_strings[1]; }
    String getLegalTrademarks() override { return m_strings[2]; }
    String getOriginalFilename() override { return m_strings[3]; }
    String getProductName() override { return m_strings[4]; }
    String getProductVersion() override { return m_strings[5]; }
    String getFileDescription() override { return m_strings[6]; }
    String getInternalName() override { return m_strings[7]; }
    P<IVersion> getFileVersion() override { return m_version; }
    std::int64_t getSize() override { return m_size; }
    P<IFileTimes> getFileTimes() override { return m_times; }

private:
    String m_strings[8];
    // Null for every file but the running executable; callers of getFileVersion() must test it.
    P<IVersion> m_version;
    // In bytes.
    std::int64_t m_size = 0;
    // Set for every file that was found, even when the times in it are all 0.
    P<IFileTimes> m_times;
};

// CPUID where the processor has it (x86), else what /proc/cpuinfo names; the logical processor
// count is the system's.
class CProcessorInformation : public CObject, public virtual IProcessorInformation
{
public:
    // Does not raise when the processor withholds something; the member concerned keeps its
    // default.
    CProcessorInformation();

    String getVendor() override { return m_vendor; }
    String getBrand() override { return m_brand; }
    std::int32_t getStepping() override { return m_stepping; }
    std::int32_t getModel() override { return m_model; }
    std::int32_t getFamily() override { return m_family; }
    std::int32_t getProcessorType() override { return m_processorType; }
    // Not yet combined with getModel(). For family 6 the usual model number is extended model * 16
    // + model, so 9 and 14 make 158.
    std::int32_t getExtendedModel() override { return m_extendedModel; }
    std::int32_t getExtendedFamily() override { return m_extendedFamily; }
    std::int32_t getBrandIndex() override { return m_brandIndex; }
    std::int32_t getL2CacheLineSize() override { return m_l2LineSize; }
    std::int32_t getL2Associativity() override { return m_l2Associativity; }
    std::int32_t getL2CacheSize() override { return m_l2Size; }
    std::int32_t getLogicalProcessorCount() override { return m_logicalProcessors; }
    std::int32_t getCoresPerPackage() override { return m_coresPerPackage; }

private:
    String m_vendor;
    String m_brand;
    // In the numbers from here to m_l2Size, and in m_coresPerPackage, 0 can mean that nothing was
    // reported. Without CPUID they all stay 0, since /proc/cpuinfo is read for vendor and brand
    // only.
    std::int32_t m_stepping = 0;
    std::int32_t m_model = 0;
    std::int32_t m_family = 0;
    std::int32_t m_processorType = 0;
    std::int32_t m_extendedModel = 0;
    std::int32_t m_extendedFamily = 0;
    std::int32_t m_brandIndex = 0;
    std::int32_t m_l2LineSize = 0;
    // The processor's four-bit code, not the number of ways: code 6, for instance, stands for 8
    // ways.
    std::int32_t m_l2Associativity = 0;
    // In units of 1024 bytes.
    std::int32_t m_l2Size = 0;
    // At least 1 once the constructor has run.
    std::int32_t m_logicalProcessors = 0;
    std::int32_t m_coresPerPackage = 0;
};

// Looks nothing up itself: whoever lists the processes passes the values in, and they stay even
// after the process has ended.
class CProcessInformation : public CObject, public virtual IProcessInformation
{
public:
    CProcessInformation(std::uint32_t processId, std::uint32_t parentProcessId, const String& exeName)
        : m_processId(processId), m_parentProcessId(parentProcessId), m_exeName(exeName)
    {
    }

    std::uint32_t getProcessId() override { return m_processId; }
    std::uint32_t getParentProcessId() override { return m_parentProcessId; }
    String getExeName() override { return m_exeName; }

private:
    std::uint32_t m_processId;
    std::uint32_t m_parentProcessId;
    String m_exeName;
};

// The native path of a "file" URI (path service), empty for anything else.
std::string nativePath(const IURI& uri);

} // namespace peru::win32
