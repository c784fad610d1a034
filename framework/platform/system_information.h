#pragma once
// Monitors, the desktop's work area and the running processes (getSystemInformation()).
// Monitors come from the toolkit, which registers its queries here; processes from /proc.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/data/array.h"
#include "framework/core/object/object.h"

namespace peru {

struct ISystemInformation : virtual IBase
{
    // Monitor queries raise CError when the monitors cannot be read.
    virtual std::int32_t getMonitorCount() = 0;
    // index below getMonitorCount().
    virtual void getMonitorRect(std::int32_t index, std::int32_t& left, std::int32_t& top, std::int32_t& width,
                                std::int32_t& height) = 0;
    virtual void getWorkArea(std::int32_t& left, std::int32_t& top, std::int32_t& width, std::int32_t& height) = 0;
    virtual std::int32_t getMonitorBitsPerPixel(std::int32_t index) = 0;
    virtual std::int32_t getMonitorDpi(std::int32_t index) = 0;
    // Of IProcessInformation, every process of the machine.
    virtual P<IArray> getProcesses() = 0;
};

P<ISystemInformation>& getSystemInformation();
void createSystemInformation(P<ISystemInformation>& out);

namespace win32 {

struct MonitorRecord
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    std::int32_t horizontalDpi = 0;
};

struct Rectangle
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The toolkit's monitor queries; GUI thread only. Each answers false when it cannot.
struct MonitorToolkit
{
    bool (*getMonitors)(std::vector<MonitorRecord>& out) = nullptr;
    bool (*getWorkArea)(Rectangle& out) = nullptr;
};

MonitorToolkit& monitorToolkit();

// One process of /proc/<pid>/stat: its id, its parent's id and its executable's name.
struct ProcessEntry
{
    std::uint32_t processId = 0;
    std::uint32_t parentProcessId = 0;
    std::string exeName;
};

// Reads the "stat" line of one process; false when it does not parse.
bool parseProcessStat(const std::string& line, ProcessEntry& out);
// Every process in procRoot (normally "/proc"); processes that end while it reads are left out.
std::vector<ProcessEntry> listProcesses(const std::string& procRoot = "/proc");

class CSystemInformation : public CObject, public virtual ISystemInformation
{
public:
    std::int32_t getMonitorCount() override;
    void getMonitorRect(std::int32_t index, std::int32_t& left, std::int32_t& top, std::int32_t& width,
                        std::int32_t& height) override;
    void getWorkArea(std::int32_t& left, std::int32_t& top, std::int32_t& width, std::int32_t& height) override;
    std::int32_t getMonitorBitsPerPixel(std::int32_t index) override;
    std::int32_t getMonitorDpi(std::int32_t index) override;
    P<IArray> getProcesses() override;

private:
    void enumerateMonitors();
    const MonitorRecord& monitorAt(std::int32_t index);

    std::vector<MonitorRecord> m_monitors;
};

} // namespace win32
} // namespace peru
